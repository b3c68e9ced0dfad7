// Fuzzing program of the INI configuration's reading and write-back: a file
// in, a file out. Built with -DQUINTARA_FUZZ=ON as fuzz_store_configuration;
// the seeds are the INI files of tests/data (ini_*.ini). See the README's
// development notes. It stops on the first input where
// - anything but the administrator password line changed, or that line
//   changed otherwise than by its value becoming the hash of what it held,
//   or the end of the file gained more than the missing keys with their defaults;
// - a password line that cannot be read was changed or opens with some entry;
// - a second start changes the file again or reads it otherwise;
// - a password line added after the input is not read back exactly.

#include "store/configuration.h"

#include <QByteArray>
#include <QList>
#include <QSet>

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
    int changed = 0;
    for (int i = 0; i < before.size(); ++i) {
        const Line &was = before.at(i);
        const Line &now = after.at(i);
        const bool lastWithoutBreak = i == before.size() - 1 && was.lineBreak.isEmpty();
        if (now.lineBreak != was.lineBreak && !lastWithoutBreak)
            fail("a line break changed", in, out);
        if (now.text == was.text)
            continue;
        // Only the password's value, by its hash, and only when it could be read.
        const int equals = was.text.indexOf('=');
        if (++changed > 1 || equals < 0 || file.passwordProblem != ConfigurationFile::NoProblem
            || !isHashedPassword(stored) || now.text != was.text.left(equals + 1) + stored.toLatin1())
            fail("a line changed otherwise than by the password's hash", in, out);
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
    if (file.passwordProblem != ConfigurationFile::NoProblem) {
        if (file.passwordProblem != ConfigurationFile::UnknownForm && file.passwordLine <= 0)
            fail("an unreadable password line without its number", in, out);
        for (const QString &entered : {QString(), stored, QStringLiteral("a")}) {
            if (verifyPassword(entered, stored))
                fail("an unreadable password opens", in, out);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char *>(data), int(size));
    const ConfigurationFile first = completeConfiguration(in, 1);
    checkWriteBack(in, first);

    const ConfigurationFile second = completeConfiguration(first.text, 1);
    if (second.text != first.text || second.values != first.values
        || second.passwordProblem != first.passwordProblem || second.passwordLine != first.passwordLine)
        fail("the next start changed or read the file otherwise", first.text, second.text);

    // A password written on a line of its own after whatever the input holds,
    // as it is and in quotes.
    const QString password = QString::fromUtf8("p,w;d=\"x\\y\" \xd0\xbf");
    for (const QByteArray &written : {QByteArray("p,w;d=\"x\\y\" \xd0\xbf"), QByteArray("\"p,w;d=\\\"x\\\\y\\\" \xd0\xbf\"")}) {
        const QByteArray withPassword = in + "\n[Configuration]\nAccess\\AdminPassword=" + written + "\n";
        const ConfigurationFile read = completeConfiguration(withPassword, 1);
        checkWriteBack(withPassword, read);
        if (read.passwordProblem == ConfigurationFile::UnknownForm)
            continue;
        if (read.passwordProblem != ConfigurationFile::NoProblem
            || !verifyPassword(password, read.values.value(adminPasswordKey).toString()))
            fail("a password on its own line was not read as written", withPassword, read.text);
    }
    return 0;
}
