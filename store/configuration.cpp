#include "store/configuration.h"

#include "store/directories.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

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
    QByteArray result;
    for (quint32 block = 1; result.size() < length; ++block) {
        QByteArray counter(4, 0);
        counter[0] = char(block >> 24);
        counter[1] = char(block >> 16);
        counter[2] = char(block >> 8);
        counter[3] = char(block);
        QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
        mac.addData(salt + counter);
        QByteArray u = mac.result();
        QByteArray t = u;
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (int j = 0; j < t.size(); ++j)
                t[j] = char(t[j] ^ u[j]);
        }
        result += t;
    }
    return result.left(length);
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

// A value in double quotes: the text between them, with \" and \\ standing for
// the quote and the backslash (Qt writes its quoted strings so).
QString unquoted(const QString &value)
{
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"')))
        return value;
    QString text;
    for (int i = 1; i < value.size() - 1; ++i) {
        if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size() - 1)
            ++i;
        text += value.at(i);
    }
    return text;
}

} // namespace

bool iniValueAsWritten(const QByteArray &content, const QString &key, QString &value)
{
    bool found = false;
    QString section;
    for (const QByteArray &bytes : content.split('\n')) {
        QString line = QString::fromUtf8(bytes).trimmed();
        if (line.startsWith(QChar(0xfeff)))
            line = line.mid(1).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            const int end = line.indexOf(QLatin1Char(']'));
            section = line.mid(1, end < 0 ? -1 : end - 1).trimmed();
            section.replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (section == QLatin1String("General"))
                section.clear();
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || line.startsWith(QLatin1Char(';')))
            continue;
        QString name = line.left(equals).trimmed();
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!section.isEmpty())
            name = section + QLatin1Char('/') + name;
        if (name == key) {
            value = unquoted(line.mid(equals + 1).trimmed());
            found = true;
        }
    }
    return found;
}

QString configurationFilePath()
{
    const QString dir = appConfigDirectory();
    if (dir.isEmpty())
        return QString();
    return dir + QStringLiteral("/QuintaraConfig.ini");
}

void writeConfigurationDefaults(QSettings &settings)
{
    settings.beginGroup(QStringLiteral("Configuration"));
    settings.beginGroup(QStringLiteral("Printing"));
    if (!settings.contains(QStringLiteral("MaxPrintCount")))
        settings.setValue(QStringLiteral("MaxPrintCount"), 0);
    settings.endGroup();
    settings.beginGroup(QStringLiteral("Access"));
    if (!settings.contains(QStringLiteral("AdminPassword")))
        settings.setValue(QStringLiteral("AdminPassword"), QString());
    if (!settings.contains(QStringLiteral("DisableTableEditing")))
        settings.setValue(QStringLiteral("DisableTableEditing"), false);
    settings.endGroup();
    settings.endGroup();
    settings.sync();
}

bool loadConfiguration()
{
    // A reload reflects the file as it is now; a failed one leaves no stale values.
    cache().clear();
    const QString path = configurationFilePath();
    if (path.isEmpty())
        return false;
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    // Read before QSettings writes the defaults: it rewrites the whole file then,
    // a password with "," or ";" already changed by its own reading.
    QByteArray content;
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            content = file.readAll();
    }
    QSettings settings(path, QSettings::IniFormat);
    writeConfigurationDefaults(settings);

    QString password;
    if (!iniValueAsWritten(content, adminPasswordKey, password))
        password = settings.value(adminPasswordKey).toStringList().join(QLatin1Char(','));
    // Never leave the administrator password readable in the file.
    if (!password.isEmpty() && !isHashedPassword(password)) {
        password = hashPassword(password);
        settings.setValue(adminPasswordKey, password);
        settings.sync();
    }

    const QStringList keys = settings.allKeys();
    for (const QString &key : keys)
        cache().insert(key, settings.value(key));
    cache().insert(adminPasswordKey, password);
    return true;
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
