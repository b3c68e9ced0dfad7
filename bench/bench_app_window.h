#pragma once

// Shared by the benchmarks that drive the real main window offscreen: private
// user directories, the stored state the window starts from (one template of
// eight data items, a CSV or an internal source bound to it, of generated
// rows), and timing of what the operator waits for. The records are written
// and the window is started by the window tests' fixture.

// Each program includes "ui_mainwindow.h" itself, so that the form header is
// generated for it.
#include "app/mainwindow.h"
#include "benchutil.h"

#include "app_printing.h"
#include "app_windowstart.h"
#include "sources/sourcesettings.h"
#include "store_databases.h"
#include "store_sourcerecords.h"
#include "watcherrun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <functional>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define QUINTARA_BENCH_CALLGRIND
#endif

namespace bench {

const int fieldCount = 8;
const QString templateId = QStringLiteral("be7c0de0");
const QString csvSourceId = QStringLiteral("c5b0a7c0");
const QString internalSourceId = QStringLiteral("a1b0a7c0");

// Sizes from the command line, or the given defaults.
inline QList<int> sizes(const QStringList &args, const QList<int> &defaults)
{
    QList<int> out;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i).toInt() > 0)
            out << args.at(i).toInt();
    }
    return out.isEmpty() ? defaults : out;
}

// Private user directories and an offscreen screen, set before the
// application object exists; removed at the end.
struct Environment
{
    QTemporaryDir home;
    Environment()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        const QByteArray root = home.path().toLocal8Bit();
        qputenv("HOME", root);
        qputenv("XDG_DATA_HOME", root + "/data");
        qputenv("XDG_CONFIG_HOME", root + "/config");
        qputenv("XDG_CACHE_HOME", root + "/cache");
        qputenv("VALMORIA_SPOOL_DIR", root + "/spool");
        QDir(home.path()).mkdir(QStringLiteral("runtime"));
        QFile::setPermissions(home.path() + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    }
    void clear() const
    {
        for (const char *dir : {"/data", "/config", "/cache", "/spool"})
            QDir(home.path() + QLatin1String(dir)).removeRecursively();
    }
};

inline void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // The form names slots that the window connects by hand.
    if (type != QtDebugMsg && !message.startsWith(QLatin1String("QMetaObject::connectSlotsByName"))
        && !message.contains(QLatin1String("window masks")) && !message.contains(QLatin1String("systemTrayWindowChanged")))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// "Item 0000042", a number, a price, a product name, then the same again.
inline QString cellText(int row, int column)
{
    switch (column % 4) {
    case 0: return QStringLiteral("Item %1").arg(row, 7, 10, QLatin1Char('0'));
    case 1: return QString::number(4600000000000LL + row);
    case 2: return QString::number((row % 1000) / 10.0, 'f', 1);
    default: return QStringLiteral("Товар %1").arg(row % 977);
    }
}

inline QString templateXml(const QString &formula = QString())
{
    QString items;
    for (int c = 0; c < fieldCount; ++c)
        items += QStringLiteral("<text id=\"t%1\" fieldname=\"Field %1\" static=\"false\"/>").arg(c);
    if (!formula.isEmpty()) {
        items += QStringLiteral("<text id=\"number\" fieldname=\"Number\" static=\"false\" formula=\"true\" "
                                "jsonValue=\"%1\"/>")
                     .arg(formula.toHtmlEscaped());
    }
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data><Formatting Height=\"40\" "
                          "Width=\"60\">%1</Formatting><Labels/></Data>")
        .arg(items);
}

inline LabelTemplate labelTemplate(const QString &formula = QString())
{
    LabelTemplate t;
    t.id = templateId;
    t.name = QStringLiteral("Bench");
    t.xml = templateXml(formula);
    for (int c = 0; c < fieldCount; ++c)
        t.fields << Field(QStringLiteral("t%1").arg(c), QStringLiteral("Field %1").arg(c));
    return t;
}

inline QList<FieldBound> boundsOf(const DataSource &source)
{
    QList<FieldBound> out;
    for (int c = 0; c < fieldCount; ++c)
        out << FieldBound(source.id, source.fields.at(c).id, templateId, QStringLiteral("t%1").arg(c));
    return out;
}

// The CSV file of `rows` lines (no caption line) at `path`.
inline StoredFile csvFile(const QString &path, int rows)
{
    QByteArray text;
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        for (int c = 0; c < fieldCount; ++c)
            cells << cellText(r, c);
        text += cells.join(QLatin1Char(';')).toUtf8();
        text += '\n';
    }
    return {path, text};
}

// A CSV source of `rows` lines (no caption line), tracked and printing new
// lines at once when asked.
inline DataSource csvSource(bool tracked = false, bool autoPrint = false)
{
    QStringList names;
    for (int c = 0; c < fieldCount; ++c)
        names << QStringLiteral("Column %1").arg(c);
    DataSource csv = sourceRecord(Csv, csvSourceId, dataDirectory() + QStringLiteral("/bench.csv"),
                                  csvSettingsText(QStringLiteral("UTF-8"), QStringLiteral(";"), false, tracked, autoPrint, false),
                                  numberedFields(QStringLiteral("f"), names));
    csv.name = QStringLiteral("Bench CSV");
    return csv;
}

// A CSV source of `rows` lines (no caption line, no tracking) as the only source.
inline bool storeCsvSource(int rows, const QString &formula = QString(), bool tracked = false,
                           bool autoPrint = false)
{
    const DataSource csv = csvSource(tracked, autoPrint);
    return writeRecords({{labelTemplate(formula)}, {csv}, boundsOf(csv), {}, {csvFile(csv.path, rows)}, {}, {}});
}

inline DataSource internalSource()
{
    QStringList names;
    for (int c = 0; c < fieldCount; ++c)
        names << QStringLiteral("Field %1").arg(c);
    DataSource source = sourceRecord(Inside, internalSourceId, dataDirectory(), QString(),
                                     numberedFields(internalSourceId + QStringLiteral("s"), names));
    source.name = QStringLiteral("Bench internal");
    return source;
}

// An internal source of `rows` rows, all checked or all unchecked, count 1;
// with `csvRows` >= 0 a CSV source of that many lines follows it in the list.
inline bool storeInternalSource(int rows, bool checked, const QString &formula = QString(), int csvRows = -1)
{
    const DataSource source = internalSource();
    StoredRecords records{{labelTemplate(formula)}, {source}, boundsOf(source), {}, {}, {}, {}};
    const QString print = checked ? QStringLiteral("true") : QStringLiteral("false");
    StoredRows table{source, records.templates.first(), {}, rows, [print](int r) {
                         QStringList row{print, QStringLiteral("1"), QStringLiteral("%1").arg(r, 32, 16, QLatin1Char('0'))};
                         for (int c = 0; c < fieldCount; ++c)
                             row << cellText(r, c);
                         return row;
                     }};
    records.tables << table;
    if (csvRows >= 0) {
        records.sources << csvSource();
        records.bounds << boundsOf(records.sources.last());
        records.files << csvFile(records.sources.last().path, csvRows);
    }
    return writeRecords(records);
}

// Under valgrind --tool=callgrind --collect-atstart=no, instructions are
// counted only while one of these lives, that is while a figure is timed;
// each figure's line ends a dump of its own (see report).
struct CountedInstructions
{
    CountedInstructions() { toggleCollect(); }
    ~CountedInstructions() { toggleCollect(); }
    CountedInstructions(const CountedInstructions &) = delete;
    CountedInstructions &operator=(const CountedInstructions &) = delete;
    static void toggleCollect()
    {
#ifdef QUINTARA_BENCH_CALLGRIND
        CALLGRIND_TOGGLE_COLLECT;
#endif
    }
};

// Milliseconds that `action` takes.
inline qint64 timed(const std::function<void()> &action)
{
    const CountedInstructions counted;
    QElapsedTimer timer;
    timer.start();
    action();
    return timer.elapsed();
}

// Runs `action` and waits until the window has applied the next `results`
// search or show-all results and has drawn the table once more.
inline qint64 timedUntilApplied(MainWindow &w, const std::function<void()> &action, int results = 1)
{
    QEventLoop loop;
    int seen = 0;
    // Queued after the window's own receiver, so it runs once that one is done.
    const QMetaObject::Connection applied = QObject::connect(
        &w, &MainWindow::toggleRows, &loop,
        [&]() {
            if (++seen == results)
                loop.quit();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    const CountedInstructions counted;
    QElapsedTimer timer;
    timer.start();
    action();
    loop.exec();
    QObject::disconnect(applied);
    w.ui->tableView->viewport()->repaint();
    QCoreApplication::processEvents();
    return timer.elapsed();
}

// -1, as tableRows, when the table has no model (a load that failed).
inline int hiddenRows(MainWindow &w)
{
    if (!w.ui->tableView->model())
        return -1;
    int hidden = 0;
    for (int r = 0; r < w.ui->tableView->model()->rowCount(); ++r)
        hidden += w.ui->tableView->isRowHidden(r) ? 1 : 0;
    return hidden;
}

inline int checkedRows(MainWindow &w)
{
    QAbstractItemModel *model = w.ui->tableView->model();
    if (!model)
        return -1;
    const int column = w.currentSource.type == Inside ? 1 : 0;
    int checked = 0;
    for (int r = 0; r < model->rowCount(); ++r)
        checked += model->index(r, column).data(Qt::CheckStateRole).toInt() == Qt::Checked ? 1 : 0;
    return checked;
}

// The rows the window's table shows; -1 when it has no table model.
inline int tableRows(MainWindow &w)
{
    const QAbstractItemModel *model = w.ui->tableView->model();
    return model ? model->rowCount() : -1;
}

// Megabytes that `action` adds to the process at its peak, over what it held
// before: the peak is first brought down to the present size.
inline qint64 peakGrowthMb(const std::function<void()> &action)
{
    benchutil::resetPeakMemory();
    const qint64 before = benchutil::memoryKb("VmRSS:");
    action();
    return (benchutil::memoryKb("VmHWM:") - before + 512) / 1024;
}

// Processes events until `done` holds or `timeoutMs` passed; whether it holds.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Draws the rows table now, as the operator would see it.
inline void drawTable(MainWindow &w)
{
    w.ui->tableView->viewport()->repaint();
    w.ui->selectedRowsCountLabel->repaint();
}

// Median and range of several runs of one figure, "150 ms (140-170 ms)".
inline QString medianAndRange(QList<qint64> ms)
{
    std::sort(ms.begin(), ms.end());
    if (ms.isEmpty())
        return QString();
    return QStringLiteral("%1 ms (%2 runs: %3-%4 ms)")
        .arg(ms.at(ms.size() / 2))
        .arg(ms.size())
        .arg(ms.first())
        .arg(ms.last());
}

// Clicks the check box of a cell as the operator does.
inline void clickCheckBox(QTableView *view, const QModelIndex &index)
{
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = Qt::CheckState(index.data(Qt::CheckStateRole).toInt());
    const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
}

inline void report(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
#ifdef QUINTARA_BENCH_CALLGRIND
    // The instructions counted since the last figure, under the figure's line.
    CALLGRIND_DUMP_STATS_AT(qPrintable(line));
#endif
}

// Starts the window on what was stored, expecting `rows` rows, reports how
// long the load took and leaves the rows table's tab in front.
inline bool startAndReportLoad(MainWindow &w, int rows, const QString &what)
{
    bool started = false;
    const qint64 load = timed([&]() { started = startWindow(w); });
    if (!started || tableRows(w) != rows) {
        report(QStringLiteral("cannot load %1 rows").arg(rows));
        return false;
    }
    report(QStringLiteral("load %1 %2 rows: %3 ms").arg(what).arg(rows).arg(load));
    w.ui->tabWidget->setCurrentIndex(0);
    return true;
}

// As startAndReportLoad for a tracked CSV source, then waits for the
// watcher's first pass, which reads the file as it was loaded.
inline bool startWatchedAndReportLoad(MainWindow &w, int rows)
{
    watcherPasses() = 0;
    if (!startAndReportLoad(w, rows, QStringLiteral("tracked CSV")))
        return false;
    if (!waitFor([]() { return watcherPasses() > 0; })) {
        report(QStringLiteral("the watcher does not run"));
        return false;
    }
    return true;
}

// Closes a dialog that the bench did not ask for (a refused print, a failed
// load) so that the run goes on, and says what it showed.
struct ModalCloser
{
    QTimer timer;
    ModalCloser()
    {
        QObject::connect(&timer, &QTimer::timeout, []() {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            const auto *box = qobject_cast<QMessageBox *>(modal);
            report(QStringLiteral("dialog closed: %1").arg(box ? box->text() : modal->windowTitle()));
            modal->close();
        });
        timer.start(200);
    }
};

// One line per figure, "<name> <what>: <ms> ms"; remembers the slowest, so
// that a size that took too long ends the run before a larger one.
struct Figures
{
    QString what;
    qint64 slowest = 0;
    explicit Figures(const QString &what = QString()) : what(what) {}
    void add(const QString &name, qint64 ms, bool ok)
    {
        slowest = qMax(slowest, ms);
        report(QStringLiteral("%1%2: %3 ms%4")
                   .arg(name, what.isEmpty() ? QString() : QLatin1Char(' ') + what)
                   .arg(ms)
                   .arg(ok ? QString() : QStringLiteral(" (WRONG RESULT)")));
    }
    bool worthGoingOn() const { return slowest < 30000; }
};

// The program: each size from the command line (or the defaults) in turn,
// each in a fresh process of its own (so that one size's memory does not
// weigh on the next), until one took so long that runSize returned false.
inline int runSizes(int argc, char *argv[], const QList<int> &defaults,
                    const std::function<bool(Environment &, int)> &runSize,
                    QtMessageHandler handler = quietDebug)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QList<int> all = sizes(args, defaults);
    if (all.size() > 1) {
        QCoreApplication app(argc, argv);
        for (int rows : all) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(app.applicationFilePath(), {QString::number(rows)});
            if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit) {
                report(QStringLiteral("the run of %1 rows failed").arg(rows));
                return 1;
            }
            if (child.exitCode() != 0)
                break;
        }
        return 0;
    }
    Environment environment;
    QApplication app(argc, argv);
    qInstallMessageHandler(handler);
    ModalCloser closer;
    return runSize(environment, all.first()) ? 0 : 2;
}

} // namespace bench
