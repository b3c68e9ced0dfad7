// Fuzzes the CSV watcher and the CSV loader against a plain model of what
// they must give: the file decoded whole (a byte-order mark at its start
// names the encoding, else the coder's), split at every CR and LF, each line
// without the U+FEFF characters at its start (files joined one after the
// other leave their marks there). After
// every change of the file the watcher must report the lines that model
// finds new (not recorded before the pass, of the right width), and a load
// of the file must show the model's rows: so a line gives the same cells
// loaded or watched. Random appends and rewrites, random bytes (line ends,
// zero bytes, byte-order marks, broken UTF-8), ASCII, UTF-8 and UTF-16,
// files whose mark names another encoding than the coder (UTF-32 too), files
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
#include "sources/csvreader.h"
#include "sources/sourcesettings.h"
#include "sources/watcherdatabase.h"
#include "store/tableaccess.h"
#include "store_sourcerecords.h"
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
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>
#include <atomic>
#include <cstdio>

namespace {

// The encodings a file can be read in: the coders' three, and what a
// byte-order mark at the start of the file names.
enum class Kind { Ascii, Utf8, Utf16, Utf32 };

struct FileEncoding
{
    Kind kind = Kind::Utf8;
    bool bigEndian = false;
    QByteArray mark; // at the start of the file, or none
};

const struct
{
    const char *bytes;
    int size;
    Kind kind;
    bool bigEndian;
} marks[] = {{"\x00\x00\xFE\xFF", 4, Kind::Utf32, true}, {"\xFF\xFE\x00\x00", 4, Kind::Utf32, false},
             {"\xFE\xFF", 2, Kind::Utf16, true},         {"\xFF\xFE", 2, Kind::Utf16, false},
             {"\xEF\xBB\xBF", 3, Kind::Utf8, false}};

FileEncoding encodingOf(const QByteArray &content, const QString &coder)
{
    for (const auto &mark : marks) {
        if (content.startsWith(QByteArray::fromRawData(mark.bytes, mark.size)))
            return {mark.kind, mark.bigEndian, QByteArray(mark.bytes, mark.size)};
    }
    const QByteArray name = codecNameForCoder(coder);
    if (name == "ASCII")
        return {Kind::Ascii, false, QByteArray()};
    if (name == "UTF-8")
        return {Kind::Utf8, false, QByteArray()};
    return {Kind::Utf16, QSysInfo::ByteOrder == QSysInfo::BigEndian, QByteArray()};
}

quint32 unitAt(const uchar *p, int size, bool bigEndian)
{
    quint32 u = 0;
    for (int i = 0; i < size; ++i)
        u |= quint32(p[i]) << (8 * (bigEndian ? size - 1 - i : i));
    return u;
}

// The whole file as text, decoded in one go (whole units only).
QString decodeWhole(const QByteArray &content, const FileEncoding &encoding)
{
    const QByteArray bytes = content.mid(encoding.mark.size());
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    switch (encoding.kind) {
    case Kind::Ascii:
        return QTextCodec::codecForName("US-ASCII")->toUnicode(bytes);
    case Kind::Utf8: {
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        return QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    }
    case Kind::Utf16: {
        QString text;
        for (int i = 0; i + 1 < bytes.size(); i += 2)
            text.append(QChar(ushort(unitAt(data + i, 2, encoding.bigEndian))));
        return text;
    }
    case Kind::Utf32:
        break;
    }
    QString text;
    for (int i = 0; i + 3 < bytes.size(); i += 4) {
        const uint code = unitAt(data + i, 4, encoding.bigEndian);
        if (code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
            text.append(QChar(QChar::ReplacementCharacter));
        else if (code > 0xFFFF)
            text.append(QChar(QChar::highSurrogate(code))).append(QChar(QChar::lowSurrogate(code)));
        else
            text.append(QChar(ushort(code)));
    }
    return text;
}

QByteArray encode(const QString &text, const FileEncoding &encoding)
{
    switch (encoding.kind) {
    case Kind::Ascii:
        return QTextCodec::codecForName("US-ASCII")->fromUnicode(text);
    case Kind::Utf8:
        return text.toUtf8();
    case Kind::Utf16:
    case Kind::Utf32:
        break;
    }
    QByteArray out;
    const QVector<uint> codes = encoding.kind == Kind::Utf32 ? text.toUcs4() : QVector<uint>();
    const int size = encoding.kind == Kind::Utf32 ? 4 : 2;
    const int count = encoding.kind == Kind::Utf32 ? codes.size() : text.size();
    for (int c = 0; c < count; ++c) {
        const quint32 u = encoding.kind == Kind::Utf32 ? codes.at(c) : text.at(c).unicode();
        for (int i = 0; i < size; ++i)
            out.append(char((u >> (8 * (encoding.bigEndian ? size - 1 - i : i))) & 0xFF));
    }
    return out;
}

// A text as a database table gives it back, asked of a table of its own.
QString throughTable(const QString &text)
{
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

// What the watcher must report for a new content, and what a load must show;
// the unterminated last part is never reported (the settle time is longer
// than a session). Lines are compared as the watcher database keeps them.
struct Model
{
    QString coder;
    bool firstLine = false;
    CsvLineCutter cutter;
    QSet<QString> recorded; // as the table gives them back

    // The parts ended by CR or LF, and what follows the last of them, each
    // without the marks at its start.
    QStringList linesOf(const QByteArray &content, QString *tail = nullptr) const
    {
        const QString text = decodeWhole(content, encodingOf(content, coder));
        auto line = [&text](int begin, int end) {
            while (begin < end && text.at(begin) == QChar(0xFEFF))
                ++begin;
            return text.mid(begin, end - begin);
        };
        QStringList parts;
        int begin = 0;
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('\r') || text.at(i) == QLatin1Char('\n')) {
                parts << line(begin, i);
                begin = i + 1;
            }
        }
        if (tail)
            *tail = line(begin, text.size());
        return parts;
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

    // The rows a load shows: every line of the right width, the last one
    // without its end too, the first of them taken for the captions.
    QList<QStringList> loaded(const QByteArray &content) const
    {
        QString tail;
        QStringList lines = linesOf(content, &tail);
        lines << tail;
        QList<QStringList> rows;
        bool captions = firstLine;
        for (const QString &line : qAsConst(lines)) {
            const QStringList cells = cutter.cut(line);
            if (line.isEmpty() || cells.size() != 2)
                continue;
            if (captions) {
                captions = false;
                continue;
            }
            rows << cells;
        }
        return rows;
    }
};

// The rows the CSV loader shows for the file, read as the main window reads
// them: on a thread of its own, the model taken when returnValues arrives.
QList<QStringList> load(const DataSource &source, const QList<FieldBound> &bounds,
                        const QSqlDatabase &watcherDatabase = QSqlDatabase())
{
    auto *reader = new CsvReader(source, bounds, watcherDatabase);
    QString error;
    if (!reader->loadSettings(error)) {
        delete reader;
        return {{QStringLiteral("<not loaded: %1>").arg(error)}};
    }
    QThread thread;
    reader->moveToThread(&thread);
    QStandardItemModel *model = nullptr;
    QObject context;
    QObject::connect(&thread, &QThread::started, reader, &SourceReader::process);
    QObject::connect(reader, &SourceReader::finished, reader, &QObject::deleteLater);
    QObject::connect(reader, &SourceReader::returnValues, &context, [&model, reader]() {
        model = reader->model;
        reader->done = true;
    });
    bool finished = false;
    QObject::connect(reader, &SourceReader::finished, &context, [&finished]() { finished = true; });
    thread.start();
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    thread.quit();
    thread.wait();
    QList<QStringList> rows;
    for (int r = 0; model && r < model->rowCount(); ++r)
        rows << QStringList{model->item(r, 1)->text(), model->item(r, 2)->text()};
    delete model;
    return rows;
}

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

    QByteArray bytes(const FileEncoding &encoding, int length)
    {
        QByteArray out = encode(text(length), encoding);
        // Now and then a raw byte that is no character at all, or a zero.
        if (random.bounded(8) == 0 && !out.isEmpty())
            out[random.bounded(out.size())] = char(random.bounded(256));
        return out;
    }

    bool session(int number)
    {
        static const QStringList coders = {QStringLiteral("ASCII"), QStringLiteral("UTF-8"), QStringLiteral("UNICODE")};
        const QString coder = coders.at(random.bounded(coders.size()));
        const bool large = random.bounded(4) == 0; // past one piece of the watcher's reading

        Model model;
        model.coder = coder;
        model.firstLine = random.bounded(3) == 0;
        const QList<Field> fields = {Field(QStringLiteral("f0"), QStringLiteral("A")),
                                     Field(QStringLiteral("f1"), QStringLiteral("B"))};
        model.cutter = CsvLineCutter(fields, QStringLiteral(";"), false);

        // Half of the files start with a byte-order mark, which may name
        // another encoding than the coder.
        QByteArray content;
        if (random.bounded(2) == 0) {
            const auto &mark = marks[random.bounded(int(sizeof marks / sizeof marks[0]))];
            content = QByteArray(mark.bytes, mark.size);
        }
        const FileEncoding encoding = encodingOf(content, coder);
        content += bytes(encoding, large ? 700000 : random.bounded(200));
        history.clear();
        history << content;

        const QString path = directory + QStringLiteral("/fuzz.csv");
        DataSource source = sourceRecord(
            Csv, QStringLiteral("s"), path, csvSettingsText(coder, QStringLiteral(";"), model.firstLine, true, false, false), fields);
        const QList<FieldBound> bounds = {FieldBound(QStringLiteral("s"), QStringLiteral("f0"), QStringLiteral("t"), QStringLiteral("a")),
                                          FieldBound(QStringLiteral("s"), QStringLiteral("f1"), QStringLiteral("t"), QStringLiteral("b"))};
        if (!write(path, content))
            return false;

        AutoUpdateCSVFile watcher;
        watcher.setSettleTime(3600 * 1000);
        // Loaded as the main window loads a tracked source: every line the
        // load read is recorded, the last one without its end too.
        load(source, bounds, watcher.database);
        {
            QString tail;
            QStringList lines = model.linesOf(content, &tail);
            lines << tail;
            for (const QString &line : qAsConst(lines))
                model.recorded.insert(throughTable(line));
        }
        if (!watcher.setParameters(path, fields, bounds, source.settings)) {
            std::fprintf(stderr, "setParameters refused\n");
            return false;
        }
        source.settings = csvSettingsText(coder, QStringLiteral(";"), model.firstLine, false, false, false);

        WatcherRun run(watcher);
        const QList<QStringList> &reported = run.reported;
        QList<QStringList> expected = model.pass(content);
        QList<QStringList> loaded = load(source, bounds);
        QList<QStringList> expectedRows = model.loaded(content);
        bool same = waitForPass(0) && settle(reported, expected) && loaded == expectedRows;

        const int steps = 25;
        for (int step = 0; same && step < steps; ++step) {
            const int before = watcherPasses();
            const QByteArray previous = content;
            const int kind = random.bounded(10);
            if (kind < 6 || content.isEmpty()) {
                content += bytes(encoding, 1 + random.bounded(large ? 3000 : 60));
            } else if (kind < 8) {
                // Something changed inside what was read already.
                const int at = random.bounded(content.size());
                content.insert(at, bytes(encoding, 1 + random.bounded(20)));
            } else {
                content.truncate(random.bounded(content.size()));
                content += bytes(encoding, random.bounded(40));
            }
            if (content.size() == previous.size())
                content += '\n';
            history << content;
            if (!write(path, content))
                return false;
            expected += model.pass(content);
            same = waitForPass(before) && settle(reported, expected);
            if (same) {
                loaded = load(source, bounds);
                expectedRows = model.loaded(content);
                same = loaded == expectedRows;
            }
        }
        run.stop();
        if (!same) {
            const QString kept = keep(number);
            std::printf("session %d (seed %u, %s%s%s): %s differ; files in %s\n", number, seed, qPrintable(coder),
                        encoding.mark.isEmpty() ? "" : qPrintable(QStringLiteral(", mark ") + QString::fromLatin1(encoding.mark.toHex())),
                        model.firstLine ? ", first line" : "", reported == expected ? "loaded rows" : "reports",
                        qPrintable(kept));
            const bool rows = reported == expected;
            const QList<QStringList> &got = rows ? loaded : reported;
            const QList<QStringList> &want = rows ? expectedRows : expected;
            for (int i = 0; i < qMax(got.size(), want.size()); ++i) {
                std::printf("  %d: got %s | expected %s\n", i, qPrintable(got.value(i).join(QLatin1Char('|'))),
                            qPrintable(want.value(i).join(QLatin1Char('|'))));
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
    countWatcherPasses();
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
