#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

extern const QString maxPrintCountKey;        // "Configuration/Printing/MaxPrintCount"
extern const QString adminPasswordKey;        // "Configuration/Access/AdminPassword"
extern const QString disableTableEditingKey;  // "Configuration/Access/DisableTableEditing"

// What a start makes of the INI file's bytes. The file is never rewritten
// whole: the missing keys are added at its end with their defaults and a plain
// administrator password is replaced by its hash on its own line; every other
// byte stays as it was. Qt's reading runs across lines (an open double quote
// or a line ending in "\" takes the next lines in), so the other keys are read
// with the password lines left out, and the password from its line, as written.
struct ConfigurationFile
{
    enum PasswordProblem {
        NoProblem,
        NotUtf8,     // the value's bytes are not UTF-8 text
        BadQuotes,   // the quotes do not close, or a quote or backslash inside is not escaped
        UnknownForm, // Qt's reading finds the key where the line reader does not
    };

    QByteArray text;                 // the file as it is to be written back
    QHash<QString, QVariant> values; // every key of the file, as the cache holds it
    PasswordProblem passwordProblem = NoProblem;
    int passwordLine = 0;            // 1-based line of the password that cannot be read; 0 when unknown
};

// Creates the INI file when missing, completes it (see ConfigurationFile) and
// reads every key into the cache. False leaves the cache empty.
bool loadConfiguration();
ConfigurationFile completeConfiguration(const QByteArray &content, int hashIterations = 100000);
// The cached value of the key, or the default when the cache does not hold it.
QVariant configValue(const QString &key, const QVariant &defaultValue = QVariant());
// Why the administrator password line of the last load cannot be read, for the
// operator; empty when it can. Such a password keeps the lock on: no entry opens it.
QString adminPasswordProblem();
// Path of the INI file ("QuintaraConfig.ini" in the configuration directory), empty on failure.
QString configurationFilePath();

// The administrator password is kept as "pbkdf2-sha256$<iterations>$<salt>$<key>"
// (salt and key in base64); a stored plain text is still accepted.
bool isHashedPassword(const QString &stored);
QString hashPassword(const QString &password, int iterations = 100000);
// Compares in constant time for a given stored value; case-sensitive.
bool verifyPassword(const QString &entered, const QString &stored);
