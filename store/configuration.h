#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

extern const QString maxPrintCountKey;        // "Configuration/Printing/MaxPrintCount"
extern const QString adminPasswordKey;        // "Configuration/Access/AdminPassword"
extern const QString disableTableEditingKey;  // "Configuration/Access/DisableTableEditing"

// Creates the INI file when missing, writes missing keys with their defaults,
// replaces a plain administrator password (read whole, as written on its line)
// by its hashed form and reads every key into the cache. False leaves the cache empty.
bool loadConfiguration();
void writeConfigurationDefaults(QSettings &settings);
// The cached value of the key, or the default when the cache does not hold it.
QVariant configValue(const QString &key, const QVariant &defaultValue = QVariant());
// The value of an INI key as written on its line (the last such line), read as
// UTF-8; a value in double quotes loses them, and \" and \\ inside stand for the
// quote and the backslash. Qt's own reading takes "ab,cd" as a list, ends a value
// at ";" and reads bytes as Latin-1, which would change a password. False when
// no line has the key.
bool iniValueAsWritten(const QByteArray &content, const QString &key, QString &value);
// Path of the INI file ("QuintaraConfig.ini" in the configuration directory), empty on failure.
QString configurationFilePath();

// The administrator password is kept as "pbkdf2-sha256$<iterations>$<salt>$<key>"
// (salt and key in base64); a stored plain text is still accepted.
bool isHashedPassword(const QString &stored);
QString hashPassword(const QString &password, int iterations = 100000);
// Compares in constant time for a given stored value; case-sensitive.
bool verifyPassword(const QString &entered, const QString &stored);
