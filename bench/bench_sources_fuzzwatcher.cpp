// Fuzzes the CSV watcher against a plain model of what it must report: after
// every change of the file, the lines that a whole re-read would find new
// (decoded whole, split at every CR and LF, not recorded before the pass, of
// the right width). Random appends and rewrites, random bytes (line ends,
// zero bytes, byte-order marks, broken UTF-8), ASCII, UTF-8 and UTF-16, files
// past the size of one piece the watcher reads at a time.
//
// Build it with the address and undefined-behaviour sanitizers:
//   cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug \
//     -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer"
//   cmake --build build-asan --target bench_sources_fuzzwatcher
//   build-asan/bench/bench_sources_fuzzwatcher [sessions] [seed]
//
// A session that differs writes its files (the first content and each change)
// to a directory it names; such inputs become regression cases.

#include "sources/autoupdatecsvfile.h"
#include "sources/sourcesettings.h"
#include "sources/watcherdatabase.h"
#include "store/tableaccess.h"
#include "watcherrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>
#include <atomic>
#include <cstdio>

namespace {

// The whole file as text, as the watcher's readers have always decoded it.
QString decodeWhole(const QByteArray &bytes, const QString &coder)
{
    const QByteArray name = codecNameForCoder(coder);
    if (name != "UTF-16") {
        QTextCodec *codec = QTextCodec::codecForName(name);
        if (!codec)
            codec = QTextCodec::codecForLocale();
        return codec->toUnicode(bytes);
    }
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const int units = bytes.size() / 2;
    bool bigEndian = false;
    int start = 0;
    if (units > 0 && ((data[0] == 0xFE && data[1] == 0xFF) || (data[0] == 0xFF && data[1] == 0xFE))) {
        bigEndian = data[0] == 0xFE;
        start = 1;
    }
    QString text;
    for (int i = start; i < units; ++i) {
        const ushort unit = bigEndian ? ushort((data[2 * i] << 8) | data[2 * i + 1])
                                      : ushort(data[2 * i] | (data[2 * i + 1] << 8));
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

QByteArray encode(const QString &text, const QString &coder, bool bigEndian)
{
    const QByteArray name = codecNameForCoder(coder);
    if (name != "UTF-16")
        return QTextCodec::codecForName(name)->fromUnicode(text);
    QByteArray out;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (bigEndian)
            out.append(char(u >> 8)).append(char(u & 0xFF));
        else
            out.append(char(u & 0xFF)).append(char(u >> 8));
    }
    return out;
}

// A text as a database table gives it back: a byte-order mark at its start
// is not kept as it was.
QString throughTable(const QString &text)
{
    if (text.isEmpty() || (text.at(0) != QChar(0xFEFF) && text.at(0) != QChar(0xFFFE)))
        return text;
    static QSqlDatabase db = []() {
        QSqlDatabase memory = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("model"));
        memory.setDatabaseName(QStringLiteral(":memory:"));
        memory.open();
        QSqlQuery(memory).exec(QStringLiteral("CREATE TABLE T (line TEXT)"));
        return memory;
    }();
    QSqlQuery query(db);
    query.exec(QStringLiteral("DELETE FROM T"));
    query.prepare(QStringLiteral("INSERT INTO T (line) VALUES (:line)"));
    query.bindValue(QStringLiteral(":line"), text);
    query.exec();
    query.exec(QStringLiteral("SELECT line FROM T"));
    return query.next() ? query.value(0).toString() : QStringLiteral("<lost>");
}

// What the watcher must report for a new content; the unterminated last part
// is never taken (the settle time is longer than a session). Lines are
// compared as the watcher database keeps them.
struct Model
{
    QString coder;
    bool firstLine = false;
    CsvLineCutter cutter;
    QSet<QString> recorded; // as the table gives them back

    QStringList linesOf(const QByteArray &content) const
    {
        const QString text = decodeWhole(content, coder);
        QStringList parts;
        int begin = 0;
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('\r') || text.at(i) == QLatin1Char('\n')) {
                parts << text.mid(begin, i - begin);
                begin = i + 1;
            }
        }
        return parts; // the terminated parts only
    }

    QList<QStringList> pass(const QByteArray &content)
    {
        const QStringList parts = linesOf(content);
        QList<QStringList> reports;
        QStringList added;
        for (int i = firstLine ? 1 : 0; i < parts.size(); ++i) {
            const QString &line = parts.at(i);
            if (line.isEmpty() || recorded.contains(throughTable(line)))
                continue;
            const QStringList cells = cutter.cut(line);
            if (cells.size() != 2)
                continue;
            added << line;
            reports << QStringList{QStringLiteral("true"), cells.at(0), cells.at(1), QStringLiteral("1")};
        }
        for (const QString &line : qAsConst(added))
            recorded.insert(throughTable(line));
        return reports;
    }
};

class Fuzzer
{
public:
    Fuzzer(quint32 seed, const QString &directory) : random(seed), seed(seed), directory(directory) {}

    // Random text with the characters that matter: separators, line ends,
    // several bytes a character, now and then a byte-order mark or a zero.
    QString text(int length)
    {
        static const QString alphabet = QStringLiteral("ab;;;é€Ж😀 ");
        QString out;
        for (int i = 0; i < length; ++i) {
            const int pick = random.bounded(100);
            if (pick < 12)
                out += QLatin1Char('\n');
            else if (pick < 15)
                out += QLatin1Char('\r');
            else if (pick < 16)
                out += QChar(0xFEFF);
            else
                out += alphabet.at(random.bounded(alphabet.size()));
        }
        // A lone surrogate would not survive encoding; keep pairs whole.
        for (int i = 0; i < out.size(); ++i) {
            if (out.at(i).isHighSurrogate() && (i + 1 >= out.size() || !out.at(i + 1).isLowSurrogate()))
                out[i] = QLatin1Char('x');
            if (out.at(i).isLowSurrogate() && (i == 0 || !out.at(i - 1).isHighSurrogate()))
                out[i] = QLatin1Char('x');
        }
        return out;
    }

    QByteArray bytes(const QString &coder, bool bigEndian, int length)
    {
        QByteArray out = encode(text(length), coder, bigEndian);
        // Now and then a raw byte that is no character at all, or a zero.
        if (random.bounded(8) == 0 && !out.isEmpty())
            out[random.bounded(out.size())] = char(random.bounded(256));
        return out;
    }

    bool session(int number)
    {
        static const QStringList coders = {QStringLiteral("ASCII"), QStringLiteral("UTF-8"), QStringLiteral("UNICODE")};
        const QString coder = coders.at(random.bounded(coders.size()));
        const bool wide = codecNameForCoder(coder) == "UTF-16";
        const bool bigEndian = wide && random.bounded(2) == 1;
        const bool large = random.bounded(4) == 0; // past one piece of the watcher's reading

        Model model;
        model.coder = coder;
        model.firstLine = random.bounded(3) == 0;
        const QList<Field> fields = {Field(QStringLiteral("f0"), QStringLiteral("A")),
                                     Field(QStringLiteral("f1"), QStringLiteral("B"))};
        model.cutter = CsvLineCutter(fields, QStringLiteral(";"), false);

        const QString path = directory + QStringLiteral("/fuzz.csv");
        QByteArray content;
        if (wide && random.bounded(2) == 0)
            content = bigEndian ? QByteArray("\xfe\xff", 2) : QByteArray("\xff\xfe", 2);
        content += bytes(coder, bigEndian, large ? 700000 : random.bounded(200));
        history.clear();
        history << content;

        AutoUpdateCSVFile watcher;
        watcher.setSettleTime(3600 * 1000);
        // Recorded as a load would record them: the lines of the first content.
        {
            const QString key = QFileInfo(path).fileName();
            QList<QStringList> rows;
            for (const QString &line : model.linesOf(content)) {
                if (!line.isEmpty())
                    rows << QStringList{key, line};
                model.recorded.insert(throughTable(line));
            }
            beginTransaction(watcher.database);
            insertRows(watcher.database, watcherTableName, watcherColumns, rows);
            commitTransaction(watcher.database);
        }
        if (!write(path, content))
            return false;
        const QList<FieldBound> bounds = {FieldBound(QStringLiteral("s"), QStringLiteral("f0"), QStringLiteral("t"), QStringLiteral("a")),
                                          FieldBound(QStringLiteral("s"), QStringLiteral("f1"), QStringLiteral("t"), QStringLiteral("b"))};
        if (!watcher.setParameters(path, fields, bounds,
                                   csvSettingsText(coder, QStringLiteral(";"), model.firstLine, true, false, false))) {
            std::fprintf(stderr, "setParameters refused\n");
            return false;
        }
        WatcherRun run(watcher);
        const QList<QStringList> &reported = run.reported;
        QList<QStringList> expected = model.pass(content);
        bool same = waitForPass(0) && settle(reported, expected);

        const int steps = 25;
        for (int step = 0; same && step < steps; ++step) {
            const int before = watcherPasses();
            const QByteArray previous = content;
            const int kind = random.bounded(10);
            if (kind < 6 || content.isEmpty()) {
                content += bytes(coder, bigEndian, 1 + random.bounded(large ? 3000 : 60));
            } else if (kind < 8) {
                // Something changed inside what was read already.
                const int at = random.bounded(content.size());
                content.insert(at, bytes(coder, bigEndian, 1 + random.bounded(20)));
            } else {
                content.truncate(random.bounded(content.size()));
                content += bytes(coder, bigEndian, random.bounded(40));
            }
            if (content.size() == previous.size())
                content += '\n';
            history << content;
            if (!write(path, content))
                return false;
            expected += model.pass(content);
            same = waitForPass(before) && settle(reported, expected);
        }
        run.stop();
        if (!same) {
            const QString kept = keep(number);
            std::printf("session %d (seed %u, %s%s%s): reports differ; files in %s\n", number, seed,
                        qPrintable(coder), bigEndian ? " big-endian" : "", model.firstLine ? ", first line" : "",
                        qPrintable(kept));
            for (int i = 0; i < qMax(reported.size(), expected.size()); ++i) {
                std::printf("  %d: got %s | expected %s\n", i,
                            qPrintable(reported.value(i).join(QLatin1Char('|'))),
                            qPrintable(expected.value(i).join(QLatin1Char('|'))));
            }
        }
        return same;
    }

private:
    static bool write(const QString &path, const QByteArray &content)
    {
        // Whole at once: the watcher never sees the file half written.
        QSaveFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
    }

    static bool waitForPass(int before)
    {
        QElapsedTimer timer;
        timer.start();
        while (watcherPasses() <= before && timer.elapsed() < 10000)
            QThread::msleep(1);
        return watcherPasses() > before;
    }

    // The reports of the pass were sent before it ended; take them in.
    static bool settle(const QList<QStringList> &reported, const QList<QStringList> &expected)
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return reported == expected;
    }

    QString keep(int number) const
    {
        const QString dir = QDir::currentPath() + QStringLiteral("/fuzzwatcher-%1-%2").arg(seed).arg(number);
        QDir().mkpath(dir);
        for (int i = 0; i < history.size(); ++i) {
            QFile file(dir + QStringLiteral("/content-%1.csv").arg(i, 3, 10, QLatin1Char('0')));
            if (file.open(QIODevice::WriteOnly))
                file.write(history.at(i));
        }
        return dir;
    }

    QRandomGenerator random;
    const quint32 seed;
    const QString directory;
    QList<QByteArray> history;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    qInstallMessageHandler(countWatcherPasses);
    const int sessions = argc > 1 ? QByteArray(argv[1]).toInt() : 60;
    const quint32 seed = argc > 2 ? QByteArray(argv[2]).toUInt() : QRandomGenerator::global()->generate();
    QTemporaryDir dir;
    Fuzzer fuzzer(seed, dir.path());
    int failed = 0;
    for (int i = 0; i < sessions; ++i) {
        if (!fuzzer.session(i))
            ++failed;
    }
    std::printf("watcher fuzz: %d sessions, seed %u, %d differing\n", sessions, seed, failed);
    return failed == 0 ? 0 : 1;
}
