#include "store/configuration.h"

#include "files/wholewrite.h"
#include "store/directories.h"
#include "store/translation.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QPasswordDigestor>
#include <QPoint>
#include <QRandomGenerator>
#include <QRect>
#include <QSaveFile>
#include <QSettings>
#include <QSize>
#include <QStringList>
#include <QTemporaryFile>
#include <QTextCodec>
#include <QVector>

#include <cstring>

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

// What the last load found, for the window to say.
struct LoadProblems
{
    QString password;
    QString printLimit;
    QString write;
};

LoadProblems &loadProblems()
{
    static LoadProblems problems;
    return problems;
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

// A UTF-8 byte order mark, which Qt skips at the start of the file.
const QByteArray byteOrderMark = "\xef\xbb\xbf";

// A password line that cannot be read: a hash that no entry matches, so the
// lock stays on.
const QString unreadablePassword = hashPrefix + QStringLiteral("unreadable");

// ---- Qt's INI reading, one line at a time ----
//
// QSettings reads a line up to its line break, unless a double quote is open
// or a backslash escapes the break; it ends a line early at a ";" outside
// quotes (a comment follows). The functions below read one physical line as
// QSettings reads it when the line stands alone in a file.

// One line of the INI file.
struct IniLine
{
    int start = 0;          // its first byte
    int end = 0;            // after its last byte, before the line break
    int equals = -1;        // the "=" after the key of a key line; -1 for any other line
    int valueEnd = 0;       // where Qt's reading of the value ends: a ";" outside quotes, or the line's end
    QString section;        // the group the line is in, as Qt keys it: "" or the path and "/"
    QString key;            // the full key path of a key line
    bool openQuote = false; // its double quotes do not close
    bool joinsNext = false; // it ends in a backslash
};

bool isIniSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A key or group name as Qt reads it: "\" is "/", "%XX" and "%UXXXX" are
// characters in hexadecimal, every other byte is a Latin-1 character.
QString iniKey(const QByteArray &key, int from, int to)
{
    QString result;
    int i = from;
    while (i < to) {
        ushort ch = uchar(key.at(i));
        if (ch == '\\') {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != '%' || i == to - 1) {
            result += QChar(ch);
            ++i;
            continue;
        }
        int digits = 2;
        int first = i + 1;
        if (key.at(i + 1) == 'U') {
            ++first;
            digits = 4;
        }
        bool ok = false;
        if (first + digits <= to)
            ch = key.mid(first, digits).toUShort(&ok, 16);
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(ch);
        i = first + digits;
    }
    return result;
}

// The file's lines, broken at "\n", "\r" or "\r\n", each read alone. A line
// whose first byte after blanks is "[" names the group of the lines after it,
// as Qt names it ("General", in any case, is none).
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

        int first = line.start == 0 && content.startsWith(byteOrderMark) ? byteOrderMark.size() : line.start;
        while (first < line.end && isIniSpace(content.at(first)))
            ++first;
        if (first == line.end || content.at(first) == ';') {
            lines << line;
            continue;
        }
        bool inQuotes = false;
        int i = first;
        line.valueEnd = line.end;
        for (; i < line.end; ++i) {
            const char c = content.at(i);
            if (c == '=' && !inQuotes && line.equals < 0) {
                line.equals = i;
            } else if (c == '"') {
                inQuotes = !inQuotes;
            } else if (c == '\\') {
                if (++i == line.end)
                    line.joinsNext = true;
            } else if (c == ';' && !inQuotes) {
                line.valueEnd = i;
                break;
            }
        }
        line.openQuote = inQuotes;

        if (content.at(first) == '[') {
            int nameEnd = first;
            while (nameEnd < line.valueEnd && content.at(nameEnd) != ']')
                ++nameEnd;
            const QByteArray name = content.mid(first + 1, nameEnd - first - 1).trimmed();
            if (qstricmp(name.constData(), "general") == 0)
                section.clear();
            else if (qstricmp(name.constData(), "%general") == 0)
                section = QLatin1String(name.constData() + 1) + QLatin1Char('/');
            else
                section = iniKey(name, 0, name.size()) + QLatin1Char('/');
            line.equals = -1;
            line.section = section;
            lines << line;
            continue;
        }
        line.section = section;
        if (line.equals >= 0) {
            int keyEnd = line.equals;
            while (keyEnd > first && (content.at(keyEnd - 1) == ' ' || content.at(keyEnd - 1) == '\t'))
                --keyEnd;
            line.key = section + iniKey(content, first, keyEnd);
        }
        lines << line;
    }
    return lines;
}

// The line of the key that Qt's reading keeps, or -1: Qt reads the groups in
// the order of their names and, within a group, the lines in file order; the
// last value read wins.
int winningLine(const QVector<IniLine> &lines, const QString &key)
{
    int winner = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).key == key && (winner < 0 || !(lines.at(i).section < lines.at(winner).section)))
            winner = i;
    }
    return winner;
}

void chopTrailingBlanks(QString &text, int limit)
{
    int n = text.size() - 1;
    while (n >= limit && (text.at(n) == QLatin1Char(' ') || text.at(n) == QLatin1Char('\t')))
        text.truncate(n--);
}

ushort unitOf(char c)
{
    return uchar(c);
}

ushort unitOf(QChar c)
{
    return c.unicode();
}

// One of Qt's escapes at text[at], a backslash, before `to`: \a \b \f \n \r
// \t \v \" \? \' \\, "\x" and hexadecimal digits, or a backslash and octal
// digits (as many as follow; the character is the last 16 bits). What it
// stands for, and the characters it takes; 0 when it starts none.
template <typename Text>
int qtEscape(const Text &text, int at, int to, QChar &stands)
{
    static const char names[] = "abfnrtv\"?'\\";
    static const char meanings[] = "\a\b\f\n\r\t\v\"?'\\";
    if (at + 1 >= to)
        return 0;
    const ushort name = unitOf(text.at(at + 1));
    const char *simple = name > 0 && name < 0x80 ? std::strchr(names, name) : nullptr;
    if (simple) {
        stands = QLatin1Char(meanings[simple - names]);
        return 2;
    }
    const bool hex = name == 'x';
    const auto digit = [hex](ushort unit) {
        if (unit >= '0' && unit <= (hex ? '9' : '7'))
            return unit - '0';
        const ushort lower = unit | 0x20;
        return hex && lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
    };
    if (!hex && digit(name) < 0)
        return 0;
    int end = hex ? at + 2 : at + 1; // an octal escape's first digit is its name
    uint value = 0;
    for (; end < to && digit(unitOf(text.at(end))) >= 0; ++end)
        value = value * (hex ? 16 : 8) + uint(digit(unitOf(text.at(end))));
    if (hex && end == at + 2)
        return 0;
    stands = QChar(ushort(value & 0xffff));
    return end - at;
}

// The text of a value as Qt reads the bytes [from, to): blanks around it
// dropped, double quotes removed, escapes read, any other backslash dropped
// with the character after it; a comma outside quotes makes a list. False
// when it is no list.
bool iniText(const QByteArray &str, int from, int to, QTextCodec *codec, QString &text, QStringList &list)
{
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    int i = from;
    const auto skipBlanks = [&]() {
        while (i < to && (str.at(i) == ' ' || str.at(i) == '\t'))
            ++i;
    };
    skipBlanks();
    int chopLimit = text.size();
    while (i < to) {
        const char c = str.at(i);
        if (c == '\\') {
            QChar stands;
            const int length = qtEscape(str, i, to, stands);
            if (length > 0)
                text += stands;
            // Any other backslash goes with the character after it. Blanks
            // before an escape are kept.
            i += length > 0 ? length : 2;
            chopLimit = text.size();
            continue;
        }
        if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                chopLimit = text.size();
            }
            continue;
        }
        if (c == ',' && !inQuotes) {
            if (!quoted)
                chopTrailingBlanks(text, chopLimit);
            if (!isList) {
                isList = true;
                list.clear();
            }
            list << text;
            text.clear();
            quoted = false;
            ++i;
            skipBlanks();
            chopLimit = text.size();
            continue;
        }
        int j = i + 1;
        while (j < to && str.at(j) != '\\' && str.at(j) != '"' && str.at(j) != ',')
            ++j;
        text += codec ? codec->toUnicode(str.constData() + i, j - i) : QString::fromLatin1(str.constData() + i, j - i);
        i = j;
    }
    if (!quoted)
        chopTrailingBlanks(text, chopLimit);
    if (isList)
        list << text;
    return isList;
}

// "@Rect(1 2 3 4)" and the like: the texts between the blanks.
QStringList iniArguments(const QString &text, int open)
{
    QStringList result;
    QString item;
    for (int i = open + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(')')) {
            result << item;
        } else if (c == QLatin1Char(' ')) {
            result << item;
            item.clear();
        } else {
            item += c;
        }
    }
    return result;
}

// A text as a value, as Qt takes it: "@@" stands for "@", "@Invalid()" for no
// value, "@ByteArray(…)", "@String(…)", "@Variant(…)", "@DateTime(…)",
// "@Rect(…)", "@Size(…)" and "@Point(…)" for values of those types.
QVariant iniVariant(const QString &text)
{
    if (!text.startsWith(QLatin1Char('@')))
        return text;
    if (text.endsWith(QLatin1Char(')'))) {
        if (text.startsWith(QLatin1String("@ByteArray(")))
            return text.midRef(11, text.size() - 12).toLatin1();
        if (text.startsWith(QLatin1String("@String(")))
            return text.mid(8, text.size() - 9);
        if (text.startsWith(QLatin1String("@Variant(")) || text.startsWith(QLatin1String("@DateTime("))) {
            const bool dateTime = text.at(1) == QLatin1Char('D');
            QByteArray bytes = text.midRef(dateTime ? 10 : 9).toLatin1();
            QDataStream stream(&bytes, QIODevice::ReadOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            QVariant value;
            stream >> value;
            return value;
        }
        if (text.startsWith(QLatin1String("@Rect("))) {
            const QStringList args = iniArguments(text, 5);
            if (args.size() == 4)
                return QRect(args.at(0).toInt(), args.at(1).toInt(), args.at(2).toInt(), args.at(3).toInt());
        } else if (text.startsWith(QLatin1String("@Size("))) {
            const QStringList args = iniArguments(text, 5);
            if (args.size() == 2)
                return QSize(args.at(0).toInt(), args.at(1).toInt());
        } else if (text.startsWith(QLatin1String("@Point("))) {
            const QStringList args = iniArguments(text, 6);
            if (args.size() == 2)
                return QPoint(args.at(0).toInt(), args.at(1).toInt());
        } else if (text == QLatin1String("@Invalid()")) {
            return QVariant();
        }
    }
    if (text.startsWith(QLatin1String("@@")))
        return text.mid(1);
    return text;
}

// The value of a key line as Qt reads the line alone.
QVariant lineValue(const QByteArray &content, const IniLine &line)
{
    static QTextCodec *const utf8 = QTextCodec::codecForName("UTF-8");
    // A byte order mark makes Qt read every value of the file as UTF-8, and Latin-1 otherwise.
    QTextCodec *codec = content.startsWith(byteOrderMark) ? utf8 : nullptr;
    QString text;
    QStringList list;
    if (!iniText(content, line.equals + 1, line.valueEnd, codec, text, list))
        return iniVariant(text);
    for (const QString &item : qAsConst(list)) {
        if (item.startsWith(QLatin1Char('@')) && !item.startsWith(QLatin1String("@@"))) {
            QVariantList values;
            for (const QString &each : qAsConst(list))
                values << iniVariant(each);
            return values;
        }
    }
    for (QString &item : list) {
        if (item.startsWith(QLatin1String("@@")))
            item.remove(0, 1);
    }
    return list;
}

// The password as its line holds it (see README): the value up to the end of
// the line, without the blanks around it, as UTF-8 text, with Qt's escapes
// read, so that what QSettings writes reads back. A value in double quotes
// loses them and must end with the closing one and hold a quote or a
// backslash only in an escape; outside quotes a quote, and a backslash that
// starts no escape, stand for themselves. A leading "@@" stands for "@", as
// QSettings writes a text that starts with "@".
ConfigurationFile::Problem passwordAsWritten(const QByteArray &bytes, QString &password)
{
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes)
        return ConfigurationFile::NotUtf8;
    const QString written = text.trimmed();
    const bool quoted = written.startsWith(QLatin1Char('"'));
    bool closed = false;
    QString value;
    for (int i = quoted ? 1 : 0; i < written.size(); ++i) {
        const QChar c = written.at(i);
        QChar stands;
        if (c == QLatin1Char('\\')) {
            const int length = qtEscape(written, i, written.size(), stands);
            if (length > 0) {
                value += stands;
                i += length - 1;
                continue;
            }
            if (quoted)
                return ConfigurationFile::BadQuotes;
        } else if (quoted && c == QLatin1Char('"')) {
            if (i != written.size() - 1)
                return ConfigurationFile::BadQuotes;
            closed = true;
            break;
        }
        value += c;
    }
    if (quoted && !closed)
        return ConfigurationFile::BadQuotes;
    if (value.startsWith(QLatin1String("@@")))
        value.remove(0, 1);
    password = value;
    return ConfigurationFile::NoProblem;
}

bool isOwnKey(const QString &key)
{
    return key == adminPasswordKey || key == maxPrintCountKey || key == disableTableEditingKey;
}

// Every key as QSettings reads the content with the lines of the program's
// keys emptied, so that what those lines hold never changes how the other
// keys read. False when the content could not be handed to QSettings.
bool settingsValues(const QByteArray &content, QHash<QString, QVariant> &values)
{
    values.clear();
    const QVector<IniLine> lines = iniLines(content);
    QByteArray rest = content;
    for (int i = lines.size() - 1; i >= 0; --i) {
        const IniLine &line = lines.at(i);
        // The byte order mark stays: it makes Qt read the values as UTF-8.
        const int start = line.start == 0 && content.startsWith(byteOrderMark) ? byteOrderMark.size() : line.start;
        if (isOwnKey(line.key))
            rest.remove(start, line.end - start);
    }
    QTemporaryFile file;
    if (!file.open() || file.write(rest) != rest.size() || !file.flush())
        return false;
    const QSettings settings(file.fileName(), QSettings::IniFormat);
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys) {
        if (!key.isEmpty()) // a line "=value": no key QSettings can give a value for
            values.insert(key, settings.value(key));
    }
    return true;
}

struct Default
{
    QString key;     // full path
    QByteArray line; // as written in the group "Configuration"
};

// The keys in the order Qt writes them.
const QVector<Default> &defaults()
{
    static const QVector<Default> list = {
        {adminPasswordKey, "Access\\AdminPassword="},
        {disableTableEditingKey, "Access\\DisableTableEditing=false"},
        {maxPrintCountKey, "Printing\\MaxPrintCount=0"},
    };
    return list;
}

// Adds the keys that are missing from the content at its end, with their
// defaults, when Qt then still reads the other keys as before. A key counts
// as present when a line names it, also when Qt's reading of the whole file
// does not find it there (an open quote on a line before may have taken it
// in): its default must never win over what the file holds. `values` gets
// the other keys as Qt reads them, and the program's keys where Qt finds them
// while no line names them.
QByteArray writeConfigurationDefaults(const QByteArray &content, const QVector<IniLine> &lines,
                                      QHash<QString, QVariant> &values)
{
    // Without Qt's reading nobody can tell whether the added lines would
    // change the others: the file stays.
    if (!settingsValues(content, values))
        return content;
    QByteArray added;
    for (const Default &key : defaults()) {
        if (winningLine(lines, key.key) < 0 && !values.contains(key.key))
            added += key.line + '\n';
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

    QHash<QString, QVariant> after;
    if (!settingsValues(text, after) || after != values)
        return content;
    return text;
}

// Why the line of a key cannot be read; never NoProblem.
ConfigurationFile::Unreadable unreadableLine(const IniLine &line, int index)
{
    return {line.openQuote ? ConfigurationFile::BadQuotes : ConfigurationFile::JoinsNextLine, index + 1};
}

} // namespace

ConfigurationFile completeConfiguration(const QByteArray &content, int hashIterations)
{
    ConfigurationFile file;
    file.text = writeConfigurationDefaults(content, iniLines(content), file.values);
    // The added defaults are lines of their own; the lines before them keep their places.
    const QVector<IniLine> lines = iniLines(file.text);

    // The print limit and the editing switch: from the line Qt keeps, read alone.
    for (const QString &key : {maxPrintCountKey, disableTableEditingKey}) {
        const int winner = winningLine(lines, key);
        if (winner < 0) {
            if (file.values.contains(key))
                file.unreadable.insert(key, {ConfigurationFile::UnknownForm, 0});
        } else if (lines.at(winner).openQuote || lines.at(winner).joinsNext) {
            file.unreadable.insert(key, unreadableLine(lines.at(winner), winner));
        } else {
            file.values.insert(key, lineValue(file.text, lines.at(winner)));
        }
        if (file.unreadable.contains(key))
            file.values.remove(key);
    }
    // Editing that cannot be read stays off.
    if (file.unreadable.contains(disableTableEditingKey))
        file.values.insert(disableTableEditingKey, QStringLiteral("true"));

    // The password: every plain one is replaced by its hash on its line, the
    // one Qt keeps counts. From the last line on, so that the places of the
    // lines before stay.
    const int winner = winningLine(lines, adminPasswordKey);
    ConfigurationFile::Unreadable unreadable;
    if (winner < 0 && file.values.contains(adminPasswordKey))
        unreadable.problem = ConfigurationFile::UnknownForm;
    QString password;
    for (int i = lines.size() - 1; i >= 0; --i) {
        const IniLine &line = lines.at(i);
        if (line.key != adminPasswordKey)
            continue;
        const int valueStart = line.equals + 1;
        QString value;
        const ConfigurationFile::Problem problem =
            passwordAsWritten(file.text.mid(valueStart, line.end - valueStart), value);
        // Never leave an administrator password readable in the file.
        if (problem == ConfigurationFile::NoProblem && !value.isEmpty() && !isHashedPassword(value)) {
            value = hashPassword(value, hashIterations);
            file.text.replace(valueStart, line.end - valueStart, value.toLatin1());
        }
        if (i == winner) {
            password = value;
            if (problem != ConfigurationFile::NoProblem)
                unreadable = {problem, i + 1};
        }
    }
    if (unreadable.problem != ConfigurationFile::NoProblem) {
        file.unreadable.insert(adminPasswordKey, unreadable);
        password = unreadablePassword;
    }
    file.values.insert(adminPasswordKey, password);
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

QString passwordProblemFor(const ConfigurationFile::Unreadable &unreadable, const QString &where)
{
    QString reason;
    switch (unreadable.problem) {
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
    case ConfigurationFile::JoinsNextLine:
        reason = GeneralContext::tr("Its double quotes do not close, or a quote inside them is not written as \\\" "
                                    "or a backslash inside them starts no escape such as \\\\ or \\x43f.");
        break;
    }
    return GeneralContext::tr("The administrator password on line %1 of %2 cannot be read: %3 The buttons that change "
                              "sources and templates stay locked until the line is corrected.")
        .arg(unreadable.line)
        .arg(where, reason);
}

QString printLimitProblemFor(const ConfigurationFile::Unreadable &unreadable, const QString &where)
{
    QString reason;
    switch (unreadable.problem) {
    case ConfigurationFile::NoProblem:
        return QString();
    case ConfigurationFile::UnknownForm:
        return GeneralContext::tr("The print limit in %1 is written in a form that cannot be read as written. "
                                  "Nothing is printed until it is written as Printing\\MaxPrintCount=… in the group "
                                  "[Configuration].")
            .arg(where);
    case ConfigurationFile::NotUtf8:
    case ConfigurationFile::BadQuotes:
        reason = GeneralContext::tr("Its double quotes do not close.");
        break;
    case ConfigurationFile::JoinsNextLine:
        reason = GeneralContext::tr("It ends in a backslash, which joins the next line to it.");
        break;
    }
    return GeneralContext::tr("The print limit on line %1 of %2 cannot be read: %3 Nothing is printed until the line "
                              "is corrected.")
        .arg(unreadable.line)
        .arg(where, reason);
}

// Replaces the file by the text only when all of it was written (see writeWhole).
bool replaceFile(const QString &path, const QByteArray &text, QString &error)
{
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && writeWhole(out, text) && out.commit())
        return true;
    error = out.errorString();
    return false; // the QSaveFile removes what it wrote
}

} // namespace

bool loadConfiguration()
{
    // A reload reflects the file as it is now; a failed one leaves no stale values.
    cache().clear();
    loadProblems() = LoadProblems();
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
    const QString where = QDir::toNativeSeparators(path);
    // What was read is in force for this run, also when it cannot be written back.
    cache() = completed.values;
    loadProblems().password = passwordProblemFor(completed.unreadable.value(adminPasswordKey), where);
    loadProblems().printLimit = printLimitProblemFor(completed.unreadable.value(maxPrintCountKey), where);
    QString error;
    if (completed.text == content || replaceFile(path, completed.text, error))
        return true;
    loadProblems().write = GeneralContext::tr("The configuration file %1 could not be written (%2). The settings read "
                                              "from it are used for this run; the file stays as it was.")
                               .arg(where, error);
    return false;
}

QString adminPasswordProblem()
{
    return loadProblems().password;
}

QString printLimitProblem()
{
    return loadProblems().printLimit;
}

QString configurationWriteProblem()
{
    return loadProblems().write;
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
