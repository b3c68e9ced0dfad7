// Loads a generated CSV file (100,000 rows x 8 fields, tracking on) and a
// generated .xlsx workbook (100,000 rows x 8 columns, written here with QuaZip)
// through the real readers, and measures how fast the watcher reports an
// appended line.
//
//   bench_sources_load [rows]
//
// Each kind of load runs twice in a process of its own: the first load pays
// for fresh memory, the second reuses what the first freed. Printed: the load
// times, the peak resident memory (VmHWM) and the watcher's latencies.

#include "sources/autoupdatecsvfile.h"
#include "sources/csvreader.h"
#include "sources/excelreader.h"
#include "sources/sourcesettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <cstdio>
#include <memory>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

const int columnCount = 8;

qint64 peakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Writing 5 to clear_refs resets the peak to the current size.
bool resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

QList<Field> csvFields()
{
    QList<Field> fields;
    for (int c = 0; c < columnCount; ++c)
        fields << Field(QStringLiteral("f%1").arg(c), QStringLiteral("Column %1").arg(c));
    return fields;
}

QList<FieldBound> bounds(bool excel)
{
    QList<FieldBound> result;
    for (int c = 0; c < columnCount; ++c)
        result << FieldBound(QStringLiteral("src"), excel ? QString::number(c) : QStringLiteral("f%1").arg(c),
                             QStringLiteral("tpl"), QStringLiteral("t%1").arg(c));
    return result;
}

QString cellText(int row, int column)
{
    switch (column % 4) {
    case 0: return QStringLiteral("Item %1").arg(row);
    case 1: return QString::number(4600000000000LL + row);
    case 2: return QString::number((row % 1000) / 10.0, 'f', 1);
    default: return QStringLiteral("Товар %1").arg(row % 977);
    }
}

bool writeCsv(const QString &path, int rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    out.setCodec("UTF-8");
    QStringList captions;
    for (int c = 0; c < columnCount; ++c)
        captions << QStringLiteral("Column %1").arg(c);
    out << captions.join(QLatin1Char(';')) << '\n';
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        for (int c = 0; c < columnCount; ++c)
            cells << cellText(r, c);
        out << cells.join(QLatin1Char(';')) << '\n';
    }
    return out.status() == QTextStream::Ok;
}

QString xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QString columnName(int column)
{
    return QString(QChar('A' + column));
}

bool addPart(QuaZip &zip, const QString &name, const QByteArray &data)
{
    QuaZipFile part(&zip);
    QuaZipNewInfo info(name);
    info.dateTime = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
    if (!part.open(QIODevice::WriteOnly, info))
        return false;
    const bool ok = part.write(data) == data.size();
    part.close();
    return ok && part.getZipError() == UNZ_OK;
}

// A minimal workbook: one sheet, inline strings for text, plain numbers.
bool writeXlsx(const QString &path, int rows)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
        "spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-"
        "officedocument.spreadsheetml.worksheet+xml\"/></Types>";
    const QByteArray rootRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    const QByteArray workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray workbookRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";

    QByteArray sheet;
    sheet.reserve(rows * 400);
    sheet += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (int r = 0; r <= rows; ++r) {
        const int excelRow = r + 1;
        sheet += "<row r=\"" + QByteArray::number(excelRow) + "\">";
        for (int c = 0; c < columnCount; ++c) {
            const QByteArray ref = (columnName(c) + QString::number(excelRow)).toLatin1();
            if (r == 0 || c % 4 == 0 || c % 4 == 3) {
                const QString text = r == 0 ? QStringLiteral("Column %1").arg(c) : cellText(r - 1, c);
                sheet += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + xmlEscaped(text).toUtf8() + "</t></is></c>";
            } else {
                sheet += "<c r=\"" + ref + "\"><v>" + cellText(r - 1, c).toLatin1() + "</v></c>";
            }
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";

    const bool ok = addPart(zip, QStringLiteral("[Content_Types].xml"), types)
        && addPart(zip, QStringLiteral("_rels/.rels"), rootRels)
        && addPart(zip, QStringLiteral("xl/workbook.xml"), workbook)
        && addPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels)
        && addPart(zip, QStringLiteral("xl/worksheets/sheet1.xml"), sheet);
    zip.close();
    return ok && zip.getZipError() == UNZ_OK;
}

template <typename Reader>
std::unique_ptr<QStandardItemModel> runReader(Reader *reader)
{
    QStandardItemModel *model = nullptr;
    auto *thread = new QThread;
    reader->moveToThread(thread);
    QObject context;
    QObject::connect(thread, &QThread::started, reader, &Reader::process);
    QObject::connect(reader, &Reader::finished, thread, &QThread::quit);
    QObject::connect(reader, &Reader::finished, reader, &QObject::deleteLater);
    QObject::connect(reader, &Reader::returnValues, &context, [&model, reader]() {
        model = reader->model;
        reader->done = true;
    });
    thread->start();
    while (!model)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // finished quits the thread through a queued call, so keep events flowing.
    while (!thread->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    thread->wait();
    delete thread;
    return std::unique_ptr<QStandardItemModel>(model);
}

struct LoadFigures
{
    qint64 ms = 0;
    qint64 peakMb = 0;
    int rows = 0;
};

template <typename Reader>
LoadFigures measureLoad(Reader *reader)
{
    QString error;
    if (!reader->loadSettings(error)) {
        std::fprintf(stderr, "loadSettings failed: %s\n", qPrintable(error));
        delete reader;
        return {};
    }
    resetPeakMemory();
    QElapsedTimer timer;
    timer.start();
    auto model = runReader(reader);
    LoadFigures figures;
    figures.ms = timer.elapsed();
    figures.peakMb = peakMemoryKb() / 1024;
    figures.rows = model ? model->rowCount() : -1;
    return figures;
}

DataSource csvSource(const QString &path)
{
    DataSource csv;
    csv.type = Csv;
    csv.id = QStringLiteral("src");
    csv.path = path;
    csv.fields = csvFields();
    csv.settings = csvSettingsText(QStringLiteral("UTF-8"), QStringLiteral(";"), true, true, false, false);
    return csv;
}

DataSource xlsxSource(const QString &path)
{
    DataSource excel;
    excel.type = Excel;
    excel.id = QStringLiteral("src");
    excel.path = path;
    for (int c = 0; c < columnCount; ++c)
        excel.fields << Field(QString::number(c), QStringLiteral("Column %1").arg(c));
    excel.settings = excelSettingsText(QStringLiteral("Data"), true, false, -1);
    return excel;
}

// One kind of load in a process of its own: the first load pays for fresh
// memory, the second one reuses what the first freed.
int loadInThisProcess(const QString &kind, const QString &path)
{
    AutoUpdateCSVFile watcher;
    if (!watcher.isDatabaseReady()) {
        std::fprintf(stderr, "watcher database not ready\n");
        return 1;
    }
    for (int run = 1; run <= 2; ++run) {
        LoadFigures figures;
        if (kind == QLatin1String("csv"))
            figures = measureLoad(new CsvReader(csvSource(path), bounds(false), watcher.database));
        else
            figures = measureLoad(new ExcelReader(xlsxSource(path), bounds(true)));
        std::printf("%s load %s: %lld ms, peak %lld MB, %d rows\n",
                    kind == QLatin1String("csv") ? "CSV (tracking on)" : ".xlsx",
                    run == 1 ? "in a fresh process" : "again", figures.ms, figures.peakMb, figures.rows);
        std::fflush(stdout);
    }
    return 0;
}

int measureWatcher(const QString &path)
{
    AutoUpdateCSVFile watcher;
    const DataSource csv = csvSource(path);
    auto *reader = new CsvReader(csv, bounds(false), watcher.database);
    QString error;
    if (!watcher.isDatabaseReady() || !reader->loadSettings(error)) {
        std::fprintf(stderr, "cannot set up the watcher\n");
        delete reader;
        return 1;
    }
    runReader(reader);

    QThread thread;
    watcher.moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, &watcher, &AutoUpdateCSVFile::process);
    int reported = 0;
    QObject context;
    QObject::connect(&watcher, &AutoUpdateCSVFile::newValue, &context, [&reported](const QStringList &) { ++reported; });
    if (!watcher.setParameters(csv.path, csv.fields, bounds(false), csv.settings)) {
        std::fprintf(stderr, "setParameters failed\n");
        return 1;
    }
    watcher.clearStop();
    thread.start();
    // Let the first pass over the file finish before timing appends.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    qint64 worst = 0;
    qint64 total = 0;
    const int appends = 5;
    for (int i = 0; i < appends; ++i) {
        const int before = reported;
        QElapsedTimer timer;
        {
            QFile file(csv.path);
            file.open(QIODevice::WriteOnly | QIODevice::Append);
            QStringList cells;
            for (int c = 0; c < columnCount; ++c)
                cells << QStringLiteral("new%1_%2").arg(i).arg(c);
            file.write((cells.join(QLatin1Char(';')) + QLatin1Char('\n')).toUtf8());
            file.close();
            timer.start();
        }
        while (reported == before && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 latency = timer.elapsed();
        worst = qMax(worst, latency);
        total += latency;
        if (reported == before)
            std::printf("appended line %d: not reported within 10 s\n", i);
    }
    QElapsedTimer stopTimer;
    stopTimer.start();
    stopWatcherThread(&watcher, &thread);
    std::printf("watcher: appended line reported after %lld ms on average, %lld ms at worst (%d appends)\n",
                total / appends, worst, appends);
    std::printf("watcher stop: %lld ms\n", stopTimer.elapsed());
    return 0;
}

void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    qInstallMessageHandler(quietDebug);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--load"))
        return loadInThisProcess(args.at(2), args.at(3));

    const int rows = args.size() > 1 ? args.at(1).toInt() : 100000;
    QTemporaryDir dir;
    const QString csvPath = dir.filePath(QStringLiteral("bench.csv"));
    const QString xlsxPath = dir.filePath(QStringLiteral("bench.xlsx"));
    if (rows <= 0 || !writeCsv(csvPath, rows) || !writeXlsx(xlsxPath, rows)) {
        std::fprintf(stderr, "cannot write the input files\n");
        return 1;
    }
    std::printf("rows: %d x %d fields; CSV %lld bytes, .xlsx %lld bytes\n", rows, columnCount,
                QFileInfo(csvPath).size(), QFileInfo(xlsxPath).size());
    std::printf("targets: CSV < 1000 ms, .xlsx < 3000 ms, peak < 400 MB, watcher < 1500 ms\n");
    std::fflush(stdout);

    for (const QString &kind : {QStringLiteral("csv"), QStringLiteral("xlsx")}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(app.applicationFilePath(),
                    {QStringLiteral("--load"), kind, kind == QLatin1String("csv") ? csvPath : xlsxPath});
        if (!child.waitForFinished(600000) || child.exitCode() != 0)
            std::fprintf(stderr, "%s load failed\n", qPrintable(kind));
    }
    return measureWatcher(csvPath);
}
