// How fast the CSV watcher reports a line appended to a tracked file whose
// lines (10k, 100k, 1M, 8 fields each) are already recorded, as after a load,
// and how much memory a pass over the whole file takes.
//
//   bench_sources_watcher [lines...]
//
// Printed per size: the first pass of a run (recorded lines read, whole file
// compared), the time from an appended line to its report (average of five
// appends), and the peak memory the watcher added while it ran.

#include "benchutil.h"
#include "sources/autoupdatecsvfile.h"
#include "sources/sourcesettings.h"
#include "sources/watcherdatabase.h"
#include "store/tableaccess.h"
#include "watcherrun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <cstdio>

namespace {

const int columnCount = 8;

QString lineText(int row)
{
    QStringList cells;
    for (int c = 0; c < columnCount; ++c) {
        switch (c % 4) {
        case 0: cells << QStringLiteral("Item %1").arg(row); break;
        case 1: cells << QString::number(4600000000000LL + row); break;
        case 2: cells << QString::number((row % 1000) / 10.0, 'f', 1); break;
        default: cells << QStringLiteral("Товар %1").arg(row % 977); break;
        }
    }
    return cells.join(QLatin1Char(';'));
}

// Writes the file and records its lines as a load of the tracked source does.
bool prepare(AutoUpdateCSVFile &watcher, const QString &path, int lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QString key = QFileInfo(path).fileName();
    QList<QStringList> rows;
    if (!beginTransaction(watcher.database))
        return false;
    for (int r = 0; r < lines; ++r) {
        const QString line = lineText(r);
        file.write(line.toUtf8() + '\n');
        rows << QStringList{key, line};
        if (rows.size() == 10000 || r == lines - 1) {
            if (!insertRows(watcher.database, watcherTableName, watcherColumns, rows))
                return false;
            rows.clear();
        }
    }
    return commitTransaction(watcher.database) && file.flush();
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    return done();
}

int measure(int lines, const QString &directory)
{
    const QString path = directory + QStringLiteral("/watched%1.csv").arg(lines);
    AutoUpdateCSVFile watcher;
    if (!watcher.isDatabaseReady() || !prepare(watcher, path, lines)) {
        std::fprintf(stderr, "cannot prepare %d lines\n", lines);
        return 1;
    }
    QList<Field> fields;
    QList<FieldBound> bounds;
    for (int c = 0; c < columnCount; ++c) {
        fields << Field(QStringLiteral("f%1").arg(c), QStringLiteral("Column %1").arg(c));
        bounds << FieldBound(QStringLiteral("src"), QStringLiteral("f%1").arg(c), QStringLiteral("tpl"),
                             QStringLiteral("t%1").arg(c));
    }
    const QString settings =
        csvSettingsText(QStringLiteral("UTF-8"), QStringLiteral(";"), false, true, false, false);
    if (!watcher.setParameters(path, fields, bounds, settings)) {
        std::fprintf(stderr, "setParameters failed\n");
        return 1;
    }

    const qint64 residentBefore = benchutil::memoryKb("VmRSS:");
    benchutil::resetPeakMemory();
    QElapsedTimer firstPass;
    firstPass.start();
    WatcherRun run(watcher);
    const QList<QStringList> &reported = run.reported;
    if (!waitFor([]() { return watcherPasses() > 0; }, 120000)) {
        std::fprintf(stderr, "first pass over %d lines did not end\n", lines);
        return 1;
    }
    const qint64 firstPassMs = firstPass.elapsed();

    const int appends = 5;
    qint64 total = 0;
    QStringList expected;
    for (int i = 0; i < appends; ++i) {
        const int before = reported.size();
        const QString line = lineText(lines + i);
        expected << line;
        QElapsedTimer timer;
        {
            QFile file(path);
            file.open(QIODevice::WriteOnly | QIODevice::Append);
            file.write(line.toUtf8() + '\n');
            file.close();
            timer.start();
        }
        if (!waitFor([&]() { return reported.size() > before; }, 30000))
            std::printf("appended line %d of %d lines: not reported within 30 s\n", i, lines);
        total += timer.elapsed();
    }
    // Exactly once and whole: one report per line, with every cell.
    waitFor([]() { return false; }, 300);
    QStringList got;
    for (const QStringList &data : qAsConst(reported))
        got << data.mid(1, columnCount).join(QLatin1Char(';'));
    const bool exact = got == expected;
    const qint64 peakKb = benchutil::memoryKb("VmHWM:");
    run.stop();

    std::printf("watcher first pass %d lines: %lld ms\n", lines, firstPassMs);
    std::printf("watcher append->reported %d lines: %lld ms%s\n", lines, total / appends,
                exact ? "" : " (NOT exactly once)");
    std::printf("watcher peak memory added %d lines (file %lld MB): %lld MB\n", lines,
                QFileInfo(path).size() / (1024 * 1024), (peakKb - residentBefore) / 1024);
    std::fflush(stdout);
    QFile::remove(path);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    countWatcherPasses();
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {10000, 100000, 1000000};
    QTemporaryDir dir;
    int result = 0;
    for (int lines : sizes)
        result |= measure(lines, dir.path());
    return result;
}
