#include "store/configuration.h"

#include "store/directories.h"
#include "store/translation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryFile>
#include <QVector>

const QString maxPrintCountKey = QStringLiteral("Configuration/Printing/MaxPrintCount");
const QString adminPasswordKey = QStringLiteral("Configuration/Access/AdminPassword");
const QString disableTableEditingKey = QStringLiteral("Configuration/Access/DisableTableEditing");

namespace {

const QString hashPrefix = QStringLiteral("pbkdf2-sha256$");

QHash<QString, QVariant> &cache()
{
    static QHash<QString, QVariant> values;
    return values;
}

QByteArray pbkdf2(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, salt, iterations, quint64(length));
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// A password line that cannot be read: a hash that no entry matches, so the
// lock stays on.
const QString unreadablePassword = hashPrefix + QStringLiteral("unreadable");

QString &passwordProblemText()
{
    static QString text;
    return text;
}

// One line of the INI file as the password reader sees it.
struct IniLine
{
    int start = 0;       // its first byte
    int end = 0;         // after its last byte, before the line break
    int valueStart = -1; // after the "=" of a key line; -1 for any other line
    QString key;         // the full key path of a key line
};

// The file's lines, broken at "\n", "\r" or "\r\n" as Qt breaks them. A line
// "[group]" starts a group ("General" is none); a line "name=value" is a key
// line, its path the group's and the name's with "\" read as "/".
QVector<IniLine> iniLines(const QByteArray &content)
{
    QVector<IniLine> lines;
    QString section;
    int pos = 0;
    while (pos < content.size()) {
        IniLine line;
        line.start = pos;
        line.end = pos;
        while (line.end < content.size() && content.at(line.end) != '\n' && content.at(line.end) != '\r')
            ++line.end;
        pos = line.end;
        if (pos < content.size())
            pos += content.mid(pos, 2) == "\r\n" ? 2 : 1;

        const QByteArray bytes = content.mid(line.start, line.end - line.start);
        QString text = QString::fromUtf8(bytes).trimmed();
        if (text.startsWith(QChar(0xfeff)))
            text = text.mid(1).trimmed();
        if (text.startsWith(QLatin1Char('['))) {
            const int close = text.indexOf(QLatin1Char(']'));
            section = text.mid(1, close < 0 ? -1 : close - 1).trimmed();
            section.replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (section == QLatin1String("General"))
                section.clear();
        } else if (!text.startsWith(QLatin1Char(';'))) {
            const int equals = bytes.indexOf('=');
            QString name = equals < 0 ? QString() : QString::fromUtf8(bytes.left(equals)).trimmed();
            if (name.startsWith(QChar(0xfeff)))
                name = name.mid(1).trimmed();
            if (!name.isEmpty()) {
                name.replace(QLatin1Char('\\'), QLatin1Char('/'));
                line.key = section.isEmpty() ? name : section + QLatin1Char('/') + name;
                line.valueStart = line.start + equals + 1;
            }
        }
        lines << line;
    }
    return lines;
}

// Index of the last line of the key, or -1.
int lastLineOf(const QVector<IniLine> &lines, const QString &key)
{
    for (int i = lines.size() - 1; i >= 0; --i) {
        if (lines.at(i).key == key)
            return i;
    }
    return -1;
}

// A value as written on its line, without the blanks around it. A value in
// double quotes loses them, and \" and \\ inside stand for the quote and the
// backslash (Qt writes its quoted strings so); any other quote or backslash
// inside makes the quoted value unreadable.
ConfigurationFile::PasswordProblem valueAsWritten(const QByteArray &bytes, QString &value)
{
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes)
        return ConfigurationFile::NotUtf8;
    const QString written = text.trimmed();
    if (!written.startsWith(QLatin1Char('"'))) {
        value = written;
        return ConfigurationFile::NoProblem;
    }
    value.clear();
    for (int i = 1; i < written.size(); ++i) {
        const QChar c = written.at(i);
        if (c == QLatin1Char('"')) {
            if (i != written.size() - 1)
                break;
            return ConfigurationFile::NoProblem;
        }
        if (c == QLatin1Char('\\')) {
            if (++i == written.size() || (written.at(i) != QLatin1Char('"') && written.at(i) != QLatin1Char('\\')))
                break;
        }
        value += written.at(i);
    }
    value.clear();
    return ConfigurationFile::BadQuotes;
}

// The content with every password line emptied, so that Qt's reading of the
// other keys does not depend on what a password line holds.
QByteArray withoutPasswordLines(const QByteArray &content, const QVector<IniLine> &lines)
{
    QByteArray out = content;
    for (int i = lines.size() - 1; i >= 0; --i) {
        if (lines.at(i).key == adminPasswordKey)
            out.remove(lines.at(i).start, lines.at(i).end - lines.at(i).start);
    }
    return out;
}

// Every key as QSettings reads the text, password lines left out.
QHash<QString, QVariant> settingsValues(const QByteArray &content)
{
    QHash<QString, QVariant> values;
    QTemporaryFile file;
    if (!file.open() || file.write(withoutPasswordLines(content, iniLines(content))) < 0 || !file.flush())
        return values;
    const QSettings settings(file.fileName(), QSettings::IniFormat);
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys) {
        if (!key.isEmpty()) // a line "=value": no key QSettings can give a value for
            values.insert(key, settings.value(key));
    }
    return values;
}

struct Default
{
    QString key;     // full path
    QByteArray line; // as written in the group "Configuration"
    QVariant value;  // as QSettings reads the line back
};

// The keys in the order Qt writes them.
const QVector<Default> &defaults()
{
    static const QVector<Default> list = {
        {adminPasswordKey, "Access\\AdminPassword=", QString()},
        {disableTableEditingKey, "Access\\DisableTableEditing=false", QStringLiteral("false")},
        {maxPrintCountKey, "Printing\\MaxPrintCount=0", QStringLiteral("0")},
    };
    return list;
}

// Adds the keys that are missing from the content at its end, with their
// defaults, when the other keys then still read as before. A key counts as
// present when a line names it, also when Qt's reading does not find it there
// (an open quote on a line before may have taken it in): its default must
// never win over what the file holds. `values` gets the keys as read afterwards.
QByteArray writeConfigurationDefaults(const QByteArray &content, const QVector<IniLine> &lines,
                                      QHash<QString, QVariant> &values)
{
    values = settingsValues(content);
    QByteArray added;
    QHash<QString, QVariant> expected = values;
    for (const Default &key : defaults()) {
        if (lastLineOf(lines, key.key) >= 0 || values.contains(key.key))
            continue;
        added += key.line + '\n';
        if (key.key != adminPasswordKey)
            expected.insert(key.key, key.value);
    }
    if (added.isEmpty())
        return content;

    // The file's own line break (its last one), so that an "\n" never joins a
    // "\r" at the end into one break.
    QByteArray lineBreak = "\n";
    for (int i = content.size() - 1; i >= 0; --i) {
        if (content.at(i) == '\n' || content.at(i) == '\r') {
            lineBreak = content.at(i) == '\r' ? "\r" : i > 0 && content.at(i - 1) == '\r' ? "\r\n" : "\n";
            break;
        }
    }
    added.replace("\n", lineBreak);
    QByteArray text = content;
    if (!text.isEmpty() && !text.endsWith('\n') && !text.endsWith('\r'))
        text += lineBreak;
    if (!text.isEmpty())
        text += lineBreak;
    text += "[Configuration]" + lineBreak + added;

    QHash<QString, QVariant> after = settingsValues(text);
    if (after != expected)
        return content;
    values = after;
    return text;
}

} // namespace

ConfigurationFile completeConfiguration(const QByteArray &content, int hashIterations)
{
    ConfigurationFile file;
    const QVector<IniLine> lines = iniLines(content);
    file.text = writeConfigurationDefaults(content, lines, file.values);

    QString password;
    const int passwordIndex = lastLineOf(lines, adminPasswordKey);
    if (file.values.contains(adminPasswordKey)) {
        // Written in a form the line reader does not take, e.g. with "%" escapes.
        file.values.remove(adminPasswordKey);
        file.passwordProblem = ConfigurationFile::UnknownForm;
    } else if (passwordIndex >= 0) {
        const IniLine &line = lines.at(passwordIndex);
        file.passwordProblem = valueAsWritten(content.mid(line.valueStart, line.end - line.valueStart), password);
        if (file.passwordProblem != ConfigurationFile::NoProblem)
            file.passwordLine = passwordIndex + 1;
        // Never leave the administrator password readable in the file.
        if (file.passwordProblem == ConfigurationFile::NoProblem && !password.isEmpty()
            && !isHashedPassword(password)) {
            password = hashPassword(password, hashIterations);
            file.text.replace(line.valueStart, line.end - line.valueStart, password.toLatin1());
        }
    }
    file.values.insert(adminPasswordKey,
                       file.passwordProblem == ConfigurationFile::NoProblem ? password : unreadablePassword);
    return file;
}

QString configurationFilePath()
{
    const QString dir = appConfigDirectory();
    if (dir.isEmpty())
        return QString();
    return dir + QStringLiteral("/QuintaraConfig.ini");
}

namespace {

QString passwordProblemFor(const ConfigurationFile &file, const QString &path)
{
    const QString where = QDir::toNativeSeparators(path);
    QString reason;
    switch (file.passwordProblem) {
    case ConfigurationFile::NoProblem:
        return QString();
    case ConfigurationFile::UnknownForm:
        return GeneralContext::tr("The administrator password in %1 is written in a form that cannot be read as "
                                  "written. The buttons that change sources and templates stay locked until it is "
                                  "written as Access\\AdminPassword=… in the group [Configuration].")
            .arg(where);
    case ConfigurationFile::NotUtf8:
        reason = GeneralContext::tr("It is not UTF-8 text.");
        break;
    case ConfigurationFile::BadQuotes:
        reason = GeneralContext::tr("Its double quotes do not close, or a quote or a backslash inside them is not "
                                    "written as \\\" or \\\\.");
        break;
    }
    return GeneralContext::tr("The administrator password on line %1 of %2 cannot be read: %3 The buttons that change "
                              "sources and templates stay locked until the line is corrected.")
        .arg(file.passwordLine)
        .arg(where, reason);
}

} // namespace

bool loadConfiguration()
{
    // A reload reflects the file as it is now; a failed one leaves no stale values.
    cache().clear();
    passwordProblemText().clear();
    const QString path = configurationFilePath();
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.exists() && !file.open(QIODevice::WriteOnly))
        return false;
    file.close();
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    file.close();

    const ConfigurationFile completed = completeConfiguration(content);
    if (completed.text != content) {
        // A failed write is not detected: the values read stay in force for this run.
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly) && out.write(completed.text) == completed.text.size())
            out.commit();
    }
    cache() = completed.values;
    passwordProblemText() = passwordProblemFor(completed, path);
    return true;
}

QString adminPasswordProblem()
{
    return passwordProblemText();
}

QVariant configValue(const QString &key, const QVariant &defaultValue)
{
    const auto it = cache().constFind(key);
    return it == cache().constEnd() ? defaultValue : it.value();
}

bool isHashedPassword(const QString &stored)
{
    return stored.startsWith(hashPrefix);
}

QString hashPassword(const QString &password, int iterations)
{
    QByteArray salt(16, 0);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    const QByteArray key = pbkdf2(password.toUtf8(), salt, iterations, 32);
    return hashPrefix + QString::number(iterations) + QLatin1Char('$')
        + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

bool verifyPassword(const QString &entered, const QString &stored)
{
    if (!isHashedPassword(stored))
        return constantTimeEquals(
            QCryptographicHash::hash(entered.toUtf8(), QCryptographicHash::Sha256),
            QCryptographicHash::hash(stored.toUtf8(), QCryptographicHash::Sha256));
    const QStringList parts = stored.mid(hashPrefix.size()).split(QLatin1Char('$'));
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int iterations = parts.at(0).toInt(&ok);
    if (!ok || iterations < 1 || iterations > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts.at(1).toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts.at(2).toLatin1());
    if (expected.isEmpty())
        return false;
    return constantTimeEquals(pbkdf2(entered.toUtf8(), salt, iterations, expected.size()), expected);
}
