#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

extern const QString maxPrintCountKey;        // "Configuration/Printing/MaxPrintCount"
extern const QString adminPasswordKey;        // "Configuration/Access/AdminPassword"
extern const QString disableTableEditingKey;  // "Configuration/Access/DisableTableEditing"

// What a start makes of the INI file's bytes. The file is never rewritten
// whole: the missing keys are added at its end with their defaults and every
// plain administrator password is replaced by its hash on its own line; every
// other byte stays as it was. Qt's reading runs across lines (an open double
// quote or a line ending in "\" takes the next lines in), so the program's own
// three keys are read each from its own line, as Qt reads that line alone
// (the password as written; see README), and the other keys by Qt with those
// lines left out.
struct ConfigurationFile
{
    enum Problem {
        NoProblem,
        NotUtf8,       // a password whose bytes are not UTF-8 text
        BadQuotes,     // the quotes do not close (in a password also: a quote or backslash inside that is no escape)
        JoinsNextLine, // the line ends in a backslash, which takes the next line in
        UnknownForm,   // Qt's reading of the whole file finds the key where no line names it
    };
    // A line of one of the program's keys that cannot be read.
    struct Unreadable
    {
        Problem problem = NoProblem;
        int line = 0; // 1-based; 0 for UnknownForm
    };

    QByteArray text;                      // the file as it is to be written back
    QHash<QString, QVariant> values;      // every key of the file, as the cache holds it
    QHash<QString, Unreadable> unreadable; // by key: the program's keys whose line cannot be read
};

// Creates the INI file when missing, completes it (see ConfigurationFile),
// writes it back when that changed it, and reads every key into the cache.
// False when the file cannot be read (the cache stays empty) or when the
// write-back failed: the file then stays exactly as it was, the cache holds
// what was read, and configurationWriteProblem says why.
bool loadConfiguration();
ConfigurationFile completeConfiguration(const QByteArray &content, int hashIterations = 100000);
// The cached value of the key, or the default when the cache does not hold it.
QVariant configValue(const QString &key, const QVariant &defaultValue = QVariant());
// Why the administrator password line of the last load cannot be read, for the
// operator; empty when it can. Such a password keeps the lock on: no entry opens it.
QString adminPasswordProblem();
// Why the print limit line of the last load cannot be read, for the operator;
// empty when it can. While it cannot, nothing is printed. (A table editing
// line that cannot be read keeps the cells read-only.)
QString printLimitProblem();
// Why the last load could not write the file back, for the operator; empty when it could.
QString configurationWriteProblem();
// Path of the INI file ("QuintaraConfig.ini" in the configuration directory), empty on failure.
QString configurationFilePath();

// The administrator password is kept as "pbkdf2-sha256$<iterations>$<salt>$<key>"
// (salt and key in base64); a stored plain text is still accepted.
bool isHashedPassword(const QString &stored);
QString hashPassword(const QString &password, int iterations = 100000);
// Compares in constant time for a given stored value; case-sensitive.
bool verifyPassword(const QString &entered, const QString &stored);
