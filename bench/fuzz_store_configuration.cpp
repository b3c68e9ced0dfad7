// Fuzzing program of the INI configuration's reading and write-back: a file
// in, a file out. Built with -DQUINTARA_FUZZ=ON as fuzz_store_configuration;
// the seeds are the INI files of tests/data (ini_*.ini). See the README's
// development notes. It stops on the first input where
// - anything but administrator password lines changed, or such a line
//   changed otherwise than by its value becoming a hash, or the end of the file gained more than
//   the missing keys with their defaults;
// - a password line that cannot be read was changed or opens with some entry;
// - a second start changes the file again or reads it otherwise;
// - a password line added after the input, written by hand or by QSettings,
//   is not read back exactly;
// - the print limit or the table editing switch comes out weaker than its own
//   lines say: QSettings reads each line that names the key alone, under its
//   group's line, and the lines together to tell which one it keeps; the
//   program must read that line's value, or, when the line alone is not
//   whole (its quote stays open or it ends in a backslash), refuse prints
//   or keep editing off.

#include "store/configuration.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QSet>
#include <QSettings>
#include <QTemporaryFile>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const QByteArray &in, const QByteArray &out)
{
    std::fprintf(stderr, "%s\n--- in:\n%s\n--- out:\n%s\n", what, in.toPercentEncoding(" =[]\\;\"").constData(),
                 out.toPercentEncoding(" =[]\\;\"").constData());
    std::abort();
}

struct Line
{
    QByteArray text;
    QByteArray lineBreak;
};

// Lines broken at "\n", "\r" or "\r\n", each with its break.
QList<Line> linesOf(const QByteArray &content)
{
    QList<Line> lines;
    int pos = 0;
    while (pos < content.size()) {
        int end = pos;
        while (end < content.size() && content.at(end) != '\n' && content.at(end) != '\r')
            ++end;
        const int next = end == content.size() ? end : end + (content.mid(end, 2) == "\r\n" ? 2 : 1);
        lines << Line{content.mid(pos, end - pos), content.mid(end, next - end)};
        pos = next;
    }
    return lines;
}

void checkWriteBack(const QByteArray &in, const ConfigurationFile &file)
{
    const QByteArray &out = file.text;
    const QList<Line> before = linesOf(in);
    const QList<Line> after = linesOf(out);
    if (after.size() < before.size())
        fail("lines were lost", in, out);
    const QString stored = file.values.value(adminPasswordKey).toString();
    const ConfigurationFile::Unreadable password = file.unreadable.value(adminPasswordKey);
    for (int i = 0; i < before.size(); ++i) {
        const Line &was = before.at(i);
        const Line &now = after.at(i);
        const bool lastWithoutBreak = i == before.size() - 1 && was.lineBreak.isEmpty();
        if (now.lineBreak != was.lineBreak && !lastWithoutBreak)
            fail("a line break changed", in, out);
        if (now.text == was.text)
            continue;
        // Only a password's value, by a hash, and only when it could be read.
        const int equals = was.text.indexOf('=');
        const QByteArray hash = now.text.mid(equals + 1);
        if (equals < 0 || i + 1 == password.line || !now.text.startsWith(was.text.left(equals + 1))
            || !isHashedPassword(QString::fromLatin1(hash)))
            fail("a line changed otherwise than by a password's hash", in, out);
    }
    static const QSet<QByteArray> added = {"", "[Configuration]", "Access\\AdminPassword=",
                                           "Access\\DisableTableEditing=false", "Printing\\MaxPrintCount=0"};
    QSet<QByteArray> seen;
    for (int i = before.size(); i < after.size(); ++i) {
        const QByteArray &text = after.at(i).text;
        if (!added.contains(text) || (text.contains('=') && seen.contains(text)))
            fail("the end gained more than the missing keys", in, out);
        seen.insert(text);
    }
    if (password.problem != ConfigurationFile::NoProblem) {
        if (password.problem != ConfigurationFile::UnknownForm && password.line <= 0)
            fail("an unreadable password line without its number", in, out);
        for (const QString &entered : {QString(), stored, QStringLiteral("a")}) {
            if (verifyPassword(entered, stored))
                fail("an unreadable password opens", in, out);
        }
    }
    for (const QString &key : {maxPrintCountKey, disableTableEditingKey}) {
        const ConfigurationFile::Unreadable unreadable = file.unreadable.value(key);
        if (unreadable.problem == ConfigurationFile::NoProblem)
            continue;
        if (unreadable.problem != ConfigurationFile::UnknownForm && unreadable.line <= 0)
            fail("an unreadable line without its number", in, out);
        if (key == maxPrintCountKey ? file.values.contains(key) : !file.values.value(key).toBool())
            fail("an unreadable limit is in force, or unreadable editing is on", in, out);
    }
}

// What QSettings reads from a file holding the content.
QHash<QString, QVariant> qtRead(const QByteArray &content)
{
    QHash<QString, QVariant> values;
    QTemporaryFile file;
    if (!file.open() || file.write(content) != content.size() || !file.flush())
        fail("no temporary file", content, QByteArray());
    const QSettings settings(file.fileName(), QSettings::IniFormat);
    for (const QString &key : settings.allKeys()) {
        if (!key.isEmpty())
            values.insert(key, settings.value(key));
    }
    return values;
}

bool isIniSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isGroupLine(const QByteArray &text)
{
    int i = 0;
    while (i < text.size() && isIniSpace(text.at(i)))
        ++i;
    return i < text.size() && text.at(i) == '[';
}

// Whether Qt reads the line whole: the lines after it are read as lines of their own.
bool readsWhole(const QByteArray &before, const QByteArray &line)
{
    return qtRead(before + line + "\n[zzsentinel]\nzz=1\n").contains(QStringLiteral("zzsentinel/zz"));
}

// The print limit and the editing switch against what QSettings makes of
// their own lines.
void checkOwnLines(const QByteArray &in, const ConfigurationFile &file)
{
    const QByteArray bom = in.startsWith("\xef\xbb\xbf") ? QByteArray("\xef\xbb\xbf") : QByteArray();
    QList<Line> lines = linesOf(in.mid(bom.size()));
    if (lines.size() > 200)
        return;
    QList<int> groupOf; // the line of each line's group, or -1
    int group = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (isGroupLine(lines.at(i).text)) {
            // A group line that takes the next line in: what it says of them is not the line's own.
            if (!readsWhole(bom, lines.at(i).text))
                return;
            group = i;
        }
        groupOf << group;
    }
    for (const QString &key : {maxPrintCountKey, disableTableEditingKey}) {
        QList<int> naming;
        QList<QVariant> values;
        for (int i = 0; i < lines.size(); ++i) {
            const QByteArray &text = lines.at(i).text;
            if (isGroupLine(text) || !text.contains('='))
                continue;
            const QByteArray before = bom + (groupOf.at(i) >= 0 ? lines.at(groupOf.at(i)).text + '\n' : QByteArray());
            const QHash<QString, QVariant> alone = qtRead(before + text);
            if (alone.contains(key)) {
                naming << i;
                values << alone.value(key);
            }
        }
        if (naming.isEmpty())
            continue;
        // Which of them Qt keeps: each with a value of its own, under its group.
        QByteArray skeleton = bom;
        for (int n = 0; n < naming.size(); ++n) {
            const int i = naming.at(n);
            const QByteArray &text = lines.at(i).text;
            skeleton += (groupOf.at(i) >= 0 ? lines.at(groupOf.at(i)).text : QByteArray("[General]")) + '\n'
                + text.left(text.indexOf('=')) + "=m" + QByteArray::number(n) + '\n';
        }
        const int kept = qtRead(skeleton).value(key).toString().mid(1).toInt();
        const int line = naming.at(kept);
        const QByteArray before = bom + (groupOf.at(line) >= 0 ? lines.at(groupOf.at(line)).text + '\n' : QByteArray());
        const bool unreadable = file.unreadable.contains(key);
        if (readsWhole(before, lines.at(line).text)) {
            if (unreadable || file.values.value(key) != values.at(kept))
                fail(key == maxPrintCountKey ? "the print limit is not what its line says"
                                             : "table editing is not what its line says",
                     in, file.text);
        } else if (!unreadable || (key == disableTableEditingKey && !file.values.value(key).toBool())) {
            fail(key == maxPrintCountKey ? "a print limit line that is not whole does not refuse prints"
                                         : "a table editing line that is not whole leaves editing on",
                 in, file.text);
        }
    }
}

// The line QSettings writes for the password.
QByteArray qtWrittenValue(const QString &password)
{
    QTemporaryFile file;
    if (!file.open())
        fail("no temporary file", QByteArray(), QByteArray());
    file.close();
    {
        QSettings settings(file.fileName(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Access/AdminPassword"), password);
    }
    QFile written(file.fileName());
    if (!written.open(QIODevice::ReadOnly))
        fail("no temporary file", QByteArray(), QByteArray());
    for (const QByteArray &line : written.readAll().split('\n')) {
        if (line.startsWith("AdminPassword="))
            return line.mid(14);
    }
    fail("QSettings wrote no password", QByteArray(), QByteArray());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char *>(data), int(size));
    const ConfigurationFile first = completeConfiguration(in, 1);
    checkWriteBack(in, first);
    checkOwnLines(in, first);

    const ConfigurationFile second = completeConfiguration(first.text, 1);
    bool sameProblems = second.unreadable.size() == first.unreadable.size();
    for (auto it = first.unreadable.cbegin(); sameProblems && it != first.unreadable.cend(); ++it)
        sameProblems = second.unreadable.contains(it.key()) && second.unreadable.value(it.key()).problem == it.value().problem
            && second.unreadable.value(it.key()).line == it.value().line;
    if (second.text != first.text || second.values != first.values || !sameProblems)
        fail("the next start changed or read the file otherwise", first.text, second.text);

    // A password written on a line of its own after whatever the input holds:
    // as it is, in quotes, and as QSettings writes it. Its group sorts after
    // every other that can name the key, so Qt's reading keeps it too.
    const QString password = QString::fromUtf8("@p,w;d=\"x\\y\"\t \xd0\xbf\xf0\x9f\x98\x80");
    static const QByteArray qtWritten = qtWrittenValue(password);
    const QString plain = QString::fromUtf8("p,w;d=\"x\\y\" \xd0\xbf");
    const QList<QPair<QByteArray, QString>> written = {
        {QByteArray("p,w;d=\"x\\y\" \xd0\xbf"), plain},
        {QByteArray("\"p,w;d=\\\"x\\\\y\\\" \xd0\xbf\""), plain},
        {qtWritten, password},
    };
    for (const auto &each : written) {
        const QByteArray withPassword = in + "\n[Configuration\\Access]\nAdminPassword=" + each.first + "\n";
        const ConfigurationFile read = completeConfiguration(withPassword, 1);
        checkWriteBack(withPassword, read);
        if (read.unreadable.contains(adminPasswordKey)
            || !verifyPassword(each.second, read.values.value(adminPasswordKey).toString()))
            fail("a password on its own line was not read as written", withPassword, read.text);
    }
    return 0;
}
