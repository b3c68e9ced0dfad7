// Loads a generated CSV file (100,000 rows x 8 fields, tracking on), generated
// .xlsx workbooks (100,000 rows x 8 columns, written here with QuaZip in three
// shapes: plain inline strings; shared strings as spreadsheet programs write
// them; inline strings of character references as openpyxl's write-only mode
// writes them) and generated .xls workbooks (10,000 and 60,000 rows x 8
// columns, written here as LibreOffice writes BIFF8) through the real readers,
// and measures how fast the watcher reports an appended line.
//
//   bench_sources_load [rows] [--xls FILE] [--xlsx FILE] [--keep DIR]
//   bench_sources_load --load csv|xlsx|xls FILE
//   bench_sources_load --cells xlsx|xls FILE
//
// --xls FILE and --xlsx FILE also load that workbook (its sheet "Data", or its
// first sheet, 8 columns), e.g. one that LibreOffice or openpyxl wrote. --keep
// DIR writes the generated files into DIR and leaves them there, so that one
// load can be profiled alone with --load (e.g. under valgrind
// --tool=callgrind). --cells times what the workbook reading alone takes
// (open, the sheet, every cell's text, no table); it runs before each
// workbook's load, in a process of its own.
//
// Each kind of load runs twice in a process of its own: the first load pays
// for fresh memory, the second reuses what the first freed. Printed: the load
// times, the peak resident memory (VmHWM) and the watcher's latencies.

#include "benchutil.h"
#include "sources_readerharness.h"
#include "store_sourcerecords.h"
#include "workbook_xlsfile.h"
#include "sources/autoupdatecsvfile.h"
#include "sources/csvreader.h"
#include "workbook/excelworkbook.h"
#include "sources/excelreader.h"
#include "sources/sourcesettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <memory>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

// Every generated file, field list and bound list uses this width. columnName turns 0..7 into
// A..H, which the shared shape's dimension reference "A1:H…" relies on.
const int columnCount = 8;

// Fields are named f0..f7 and captioned like the header line that writeCsv writes; bounds(false)
// refers to them by these names.
QList<Field> csvFields()
{
    QList<Field> fields;
    for (int c = 0; c < columnCount; ++c)
        fields << Field(QStringLiteral("f%1").arg(c), QStringLiteral("Column %1").arg(c));
    return fields;
}

// One bound per column, from source "src" to template field t0..t7 of "tpl". The CSV reader is
// given the field name f<c>, the Excel reader the zero-based column index as text, so excel
// decides which key each bound carries.
QList<FieldBound> bounds(bool excel)
{
    QList<FieldBound> result;
    for (int c = 0; c < columnCount; ++c)
        result << FieldBound(QStringLiteral("src"), excel ? QString::number(c) : QStringLiteral("f%1").arg(c),
                             QStringLiteral("tpl"), QStringLiteral("t%1").arg(c));
    return result;
}

// Deterministic text that repeats its pattern every four columns: a label unique per row, a
// 13-digit number, a one-decimal value and a Cyrillic label that recurs every 977 rows. For row
// 1234 this gives "Item 1234", "4600000001234", "23.4" and "Товар 257".
QString cellText(int row, int column)
{
    switch (column % 4) {
    case 0: return QStringLiteral("Item %1").arg(row);
    case 1: return QString::number(4600000000000LL + row);
    case 2: return QString::number((row % 1000) / 10.0, 'f', 1);
    default: return QStringLiteral("Товар %1").arg(row % 977);
    }
}

// Writes a header of captions, then each row of cellText values joined by ';', as UTF-8, to match
// csvSource's settings. Returns false if the file cannot be opened or the stream reports an error.
// With zero rows only the header line is written.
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

// Escapes markup characters for element text; used by the Inline and Shared shapes and for the
// shared string table.
QString xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// A single letter, so only columns 0..25 get valid references; 8 columns give A..H.
QString columnName(int column)
{
    return QString(QChar('A' + column));
}

// How the texts of a generated .xlsx are kept.
enum class XlsxShape {
    Inline,      // a minimal package: inline strings, plain numbers
    Shared,      // as spreadsheet programs write it: shared strings, a dimension, row spans
    References,  // as openpyxl's write-only mode writes it: inline strings, every
                 // character beyond ASCII a character reference, t="n" numbers
};

// A text as openpyxl writes it: markup escaped, beyond ASCII "&#NNNN;".
QByteArray characterReferences(const QString &text)
{
    // Iterates UCS-4 code points, so a character outside the BMP becomes one reference rather than
    // two surrogate halves. For example, 'Т' (U+0422) becomes "&#1058;", while "Item 5" is copied
    // byte for byte.
    QByteArray out;
    for (const uint code : text.toUcs4()) {
        if (code == '<')
            out += "&lt;";
        else if (code == '>')
            out += "&gt;";
        else if (code == '&')
            out += "&amp;";
        else if (code < 0x80)
            out += char(code);
        else
            out += "&#" + QByteArray::number(code) + ';';
    }
    return out;
}

// Builds the whole worksheet XML in memory, then hands it with the string table to
// benchutil::writeXlsxPackage; the table stays empty unless the shape is Shared. Row 0 is the
// caption row, so the sheet holds rows + 1 rows. Columns 0, 3, 4 and 7 carry text and columns 1,
// 2, 5 and 6 carry numbers.
bool writeXlsx(const QString &path, int rows, XlsxShape shape)
{
    const bool shared = shape == XlsxShape::Shared;
    QStringList texts;  // shared strings
    QHash<QString, int> indexes;
    QByteArray sheet;
    // A rough per-row size guess, so that appending 100,000 rows does not keep reallocating the
    // buffer.
    sheet.reserve(rows * 400);
    sheet += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    if (shared) {
        sheet += "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                 "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                 "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x14ac\" "
                 "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\">"
                 "<dimension ref=\"A1:H" + QByteArray::number(rows + 1) + "\"/><sheetViews><sheetView "
                 "tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\" "
                 "x14ac:dyDescent=\"0.25\"/><sheetData>";
    } else {
        sheet += "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    }
    // r runs up to rows inclusive: r == 0 writes the captions, and r maps to data row r - 1 of
    // cellText.
    for (int r = 0; r <= rows; ++r) {
        const QByteArray excelRow = QByteArray::number(r + 1);
        sheet += "<row r=\"" + excelRow + (shared ? "\" spans=\"1:8\" x14ac:dyDescent=\"0.25\">" : "\">");
        for (int c = 0; c < columnCount; ++c) {
            // Spreadsheet references are 1-based; for example, column 3 at r == 0 gives "D1".
            const QByteArray ref = columnName(c).toLatin1() + excelRow;
            if (r == 0 || c % 4 == 0 || c % 4 == 3) {
                const QString text = r == 0 ? QStringLiteral("Column %1").arg(c) : cellText(r - 1, c);
                if (shared) {
                    // The first occurrence of a text takes the next index and later repeats reuse
                    // it. "Товар 5" from columns 3 and 7, and again every 977 rows, is stored
                    // once.
                    auto it = indexes.constFind(text);
                    if (it == indexes.constEnd()) {
                        it = indexes.insert(text, texts.size());
                        texts << text;
                    }
                    sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(*it) + "</v></c>";
                } else {
                    const QByteArray escaped = shape == XlsxShape::References ? characterReferences(text)
                                                                             : xmlEscaped(text).toUtf8();
                    sheet += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + escaped + "</t></is></c>";
                }
            } else {
                // Numbers are written exactly as cellText formats them; only the References shape
                // adds an explicit t="n".
                sheet += "<c r=\"" + ref + (shape == XlsxShape::References ? "\" t=\"n\"><v>" : "\"><v>")
                         + cellText(r - 1, c).toLatin1() + "</v></c>";
            }
        }
        sheet += "</row>";
    }
    sheet += "</sheetData>";
    if (shared)
        sheet += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>";
    sheet += "</worksheet>";

    QByteArray strings;
    if (shared) {
        // count is the total of string cells: four text columns per data row plus eight captions.
        // For 100,000 rows that is 400,008, while uniqueCount is the size of the deduplicated
        // table.
        strings = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                  "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\""
                  + QByteArray::number(rows * 4 + columnCount) + "\" uniqueCount=\"" + QByteArray::number(texts.size())
                  + "\">";
        for (const QString &text : qAsConst(texts))
            strings += "<si><t>" + xmlEscaped(text).toUtf8() + "</t></si>";
        strings += "</sst>";
    }

    return benchutil::writeXlsxPackage(path, sheet, strings);
}

// --- .xls: BIFF8 in a compound file ---------------------------------------

QByteArray xlsStream(int rows)
{
    using xlsfile::packed;
    using xlsfile::record;
    QStringList texts;
    QHash<QString, quint32> indexes;
    // The same deduplication as the Shared .xlsx: returns an existing index, or appends the text
    // and returns its new index.
    const auto shared = [&](const QString &text) {
        auto it = indexes.constFind(text);
        if (it != indexes.constEnd())
            return *it;
        texts << text;
        return indexes[text] = quint32(texts.size() - 1);
    };
    QByteArray cells;
    // The same layout as the .xlsx: row 0 holds the captions and row r holds data row r - 1.
    // Columns 2 and 6 are written as RK values of hundredths; for r - 1 = 123 the stored integer
    // is 1230, i.e. 12.3, the value cellText prints.
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c < columnCount; ++c) {
            // Each cell record starts with its zero-based row, its column and 15, all packed as
            // 16-bit values. This is why rows beyond 65,535 cannot be written here.
            const QByteArray cell = packed(quint16(r), quint16(c), quint16(15));
            if (r == 0 || c % 4 == 0 || c % 4 == 3) {
                const QString text = r == 0 ? QStringLiteral("Column %1").arg(c) : cellText(r - 1, c);
                // Text cells store only an index into the shared string table passed to
                // workbookStream.
                cells += record(0x00FD, cell + packed(shared(text)));
            } else if (c % 4 == 1) {
                // Column 1 (and 5) as a double holding the same value that cellText(r - 1, 1)
                // writes as text.
                cells += record(0x0203, cell + packed(double(4600000000000LL + r - 1)));
            } else {
                // Hundredths as an RK number.
                cells += record(0x027E, cell + packed(quint32(((((r - 1) % 1000) * 10) << 2) | 3)));
            }
        }
    }
    // The sheet size given is rows + 1 by 8, counting the caption row.
    return xlsfile::workbookStream(xlsfile::sharedStrings(texts), cells, rows + 1, columnCount);
}

bool writeXls(const QString &path, int rows)
{
    return xlsfile::writeCompoundFile(path, xlsStream(rows));
}

// All figures stay 0 when loadSettings fails. rows is -1 when runReaderThread returns no model.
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
    // The reader is deleted here only on this failure path; otherwise it is handed to
    // runReaderThread.
    if (!reader->loadSettings(error)) {
        std::fprintf(stderr, "loadSettings failed: %s\n", qPrintable(error));
        delete reader;
        return {};
    }
    // The peak is reset right before the load, so that VmHWM reflects this load rather than an
    // earlier run in the same process. Megabytes are truncated by the integer division.
    benchutil::resetPeakMemory();
    QElapsedTimer timer;
    timer.start();
    auto model = runReaderThread(reader, {}, -1);
    LoadFigures figures;
    // The time covers the whole runReaderThread call, until it returns the model.
    figures.ms = timer.elapsed();
    figures.peakMb = benchutil::memoryKb("VmHWM:") / 1024;
    figures.rows = model ? model->rowCount() : -1;
    return figures;
}

DataSource csvSource(const QString &path)
{
    return sourceRecord(Csv, QStringLiteral("src"), path,
                        csvSettingsText(QStringLiteral("UTF-8"), QStringLiteral(";"), true, true, false, false), csvFields());
}

DataSource excelSource(const QString &path, const QString &sheet = QStringLiteral("Data"))
{
    // The sheet defaults to "Data", the name the generated workbooks are expected to use. Columns
    // come from sheetColumns for the eight columns.
    return sourceRecord(Excel, QStringLiteral("src"), path, excelSettingsText(sheet, true, false, -1),
                        sheetColumns(columnCount));
}

// The sheet a workbook of someone else's brings: "Data", or its first.
QString sheetOf(const QString &path, ExcelWorkbook::Format format)
{
    // Falls back to "Data" when the workbook cannot be opened or has no sheets.
    ExcelWorkbook book;
    QString error;
    if (!book.open(path, format, error) || book.sheetNames().isEmpty())
        return QStringLiteral("Data");
    return book.sheetIndex(QStringLiteral("Data")) >= 0 ? QStringLiteral("Data") : book.sheetNames().first();
}

QString xlsSheet(const QString &path)
{
    return sheetOf(path, ExcelWorkbook::Xls);
}

QString xlsxSheet(const QString &path)
{
    return sheetOf(path, ExcelWorkbook::Xlsx);
}

// What the reader asks of the workbook, without the table model: open, the
// sheet, the text of every cell.
qint64 readCells(const QString &path, ExcelWorkbook::Format format, int &rows)
{
    // The timer starts before open, so opening and selecting the sheet are part of the figure.
    // qMax picks sheet 0 when sheetIndex gives a negative result for a missing "Data".
    QElapsedTimer timer;
    timer.start();
    ExcelWorkbook book;
    QString error;
    rows = -1;
    if (!book.open(path, format, error) || book.sheetNames().isEmpty())
        return -1;
    if (!book.selectSheet(qMax(0, book.sheetIndex(QStringLiteral("Data"))), &error))
        return -1;
    qint64 characters = 0;
    // Rows and columns are 1-based here; row 1 holds the captions and is skipped, so rows reports
    // rowCount - 1. Summing text lengths uses each cellText result, and a total of zero yields -1
    // instead of a time.
    for (int row = 2; row <= book.rowCount(); ++row)
        for (int column = 1; column <= columnCount; ++column)
            characters += book.cellText(row, column).size();
    rows = book.rowCount() - 1;
    return characters > 0 ? timer.elapsed() : -1;
}

// The workbook's cells alone, twice, in a process of its own.
int cellsInThisProcess(const QString &kind, const QString &path)
{
    // Any kind other than "xls" is read as .xlsx.
    const auto format = kind == QLatin1String("xls") ? ExcelWorkbook::Xls : ExcelWorkbook::Xlsx;
    for (int run = 1; run <= 2; ++run) {
        int rows = 0;
        const qint64 ms = readCells(path, format, rows);
        std::printf(".%s read, every cell's text, no table %s (%s): %lld ms, %d rows\n", qPrintable(kind),
                    run == 1 ? "in a fresh process" : "again", qPrintable(QFileInfo(path).fileName()), ms, rows);
    }
    std::fflush(stdout);
    return 0;
}

// One kind of load in a process of its own: the first load pays for fresh
// memory, the second one reuses what the first freed.
int loadInThisProcess(const QString &kind, const QString &path)
{
    // One watcher serves both runs. Its database is passed to the CSV reader, and even the
    // workbook loads stop here if that database is not ready.
    AutoUpdateCSVFile watcher;
    if (!watcher.isDatabaseReady()) {
        std::fprintf(stderr, "watcher database not ready\n");
        return 1;
    }
    // The sheet name is worked out while the reader's arguments are built, before measureLoad
    // starts its timer, so that extra open is not part of the load time.
    for (int run = 1; run <= 2; ++run) {
        LoadFigures figures;
        if (kind == QLatin1String("csv"))
            figures = measureLoad(new CsvReader(csvSource(path), bounds(false), watcher.database));
        else if (kind == QLatin1String("xls"))
            figures = measureLoad(new ExcelReader(excelSource(path, xlsSheet(path)), bounds(true)));
        else
            figures = measureLoad(new ExcelReader(excelSource(path, xlsxSheet(path)), bounds(true)));
        const QString what = kind == QLatin1String("csv") ? QStringLiteral("CSV (tracking on)") : QLatin1Char('.') + kind;
        std::printf("%s load %s (%s): %lld ms, peak %lld MB, %d rows\n", qPrintable(what),
                    run == 1 ? "in a fresh process" : "again", qPrintable(QFileInfo(path).fileName()), figures.ms,
                    figures.peakMb, figures.rows);
        std::fflush(stdout);
    }
    return 0;
}

// Loads the CSV through a CsvReader that shares the watcher's database, then runs the watcher's
// process on its own thread. It appends five lines and times how long each takes to come back
// through newValue.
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
    runReaderThread(reader, {}, -1);

    QThread thread;
    // The watcher must be moved before the thread starts, so that process, connected to started,
    // runs on that thread.
    watcher.moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, &watcher, &AutoUpdateCSVFile::process);
    int reported = 0;
    QObject context;
    // newValue is emitted on the watcher's thread while context lives in this one, so the lambda
    // is queued. reported only changes while processEvents runs, which is why every wait below
    // spins the event loop.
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
    // Spins the event loop for 2 s without timing anything.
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
            // Each appended line has texts not found in the generated rows, such as "new0_3".
            file.write((cells.join(QLatin1Char(';')) + QLatin1Char('\n')).toUtf8());
            file.close();
            // The timer starts after the file is closed, so the latency excludes writing the line.
            timer.start();
        }
        // Polls for up to 10 s. An append that is never reported still adds about 10,000 ms to
        // both the average and the worst case.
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
    // Stopping is timed separately, from just before stopWatcherThread until it returns.
    stopWatcherThread(&watcher, &thread);
    std::printf("watcher: appended line reported after %lld ms on average, %lld ms at worst (%d appends)\n",
                total / appends, worst, appends);
    std::printf("watcher stop: %lld ms\n", stopTimer.elapsed());
    return 0;
}

// Drops only qDebug output; every other message goes to stderr without its context.
void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // In test mode, QStandardPaths locations resolve to Qt's test directories rather than the
    // user's own.
    QStandardPaths::setTestModeEnabled(true);
    qInstallMessageHandler(quietDebug);
    const QStringList args = app.arguments();
    // The child modes need exactly three arguments after the program name; any other shape runs
    // the full benchmark.
    if (args.size() == 4 && args.at(1) == QLatin1String("--load"))
        return loadInThisProcess(args.at(2), args.at(3));
    if (args.size() == 4 && args.at(1) == QLatin1String("--cells"))
        return cellsInThisProcess(args.at(2), args.at(3));

    const int xlsArg = args.indexOf(QStringLiteral("--xls"));
    const QString foreignXls = xlsArg > 0 && xlsArg + 1 < args.size() ? args.at(xlsArg + 1) : QString();
    const int xlsxArg = args.indexOf(QStringLiteral("--xlsx"));
    const QString foreignXlsx = xlsxArg > 0 && xlsxArg + 1 < args.size() ? args.at(xlsxArg + 1) : QString();
    const int keepArg = args.indexOf(QStringLiteral("--keep"));
    // The row count is read only from the first argument; a non-numeric value gives 0, which makes
    // the CSV write step fail below.
    const int rows = args.size() > 1 && !args.at(1).startsWith(QLatin1String("--")) ? args.at(1).toInt() : 100000;
    QTemporaryDir temporary;
    // With --keep, the files go to that directory and remain; otherwise they live in the temporary
    // directory and disappear with it.
    const QDir dir(keepArg > 0 && keepArg + 1 < args.size() ? args.at(keepArg + 1) : temporary.path());
    if (!dir.exists() && !dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot make the directory %s\n", qPrintable(dir.path()));
        return 1;
    }
    const QString csvPath = dir.filePath(QStringLiteral("bench.csv"));
    const QList<QPair<QString, XlsxShape>> xlsxFiles{
        {dir.filePath(QStringLiteral("bench.xlsx")), XlsxShape::Inline},
        {dir.filePath(QStringLiteral("bench_shared.xlsx")), XlsxShape::Shared},
        {dir.filePath(QStringLiteral("bench_references.xlsx")), XlsxShape::References},
    };
    // .xls sheets end at 65,536 rows.
    QStringList xlsPaths;
    // The .xls files are written whatever the rows argument says.
    for (int xlsRows : {10000, 60000}) {
        xlsPaths << dir.filePath(QStringLiteral("bench_%1.xls").arg(xlsRows));
        if (!writeXls(xlsPaths.last(), xlsRows)) {
            std::fprintf(stderr, "cannot write the .xls files\n");
            return 1;
        }
    }
    if (!foreignXls.isEmpty())
        xlsPaths << foreignXls;
    // The && chain stops at the first write that fails, leaving the later .xlsx files unwritten.
    bool written = rows > 0 && writeCsv(csvPath, rows);
    for (const auto &xlsx : xlsxFiles)
        written = written && writeXlsx(xlsx.first, rows, xlsx.second);
    if (!written) {
        std::fprintf(stderr, "cannot write the input files\n");
        return 1;
    }
    std::printf("rows: %d x %d fields; CSV %lld bytes, .xlsx %lld, %lld (shared strings) and %lld bytes "
                "(character references)\n",
                rows, columnCount, QFileInfo(csvPath).size(), QFileInfo(xlsxFiles.at(0).first).size(),
                QFileInfo(xlsxFiles.at(1).first).size(), QFileInfo(xlsxFiles.at(2).first).size());
    // The targets are only printed; nothing below compares the figures with them.
    std::printf("targets: CSV < 1000 ms, .xlsx <= 700 ms, .xls 60000 rows <= 300 ms, peak < 400 MB, "
                "watcher < 1500 ms\n");
    std::fflush(stdout);

    QList<QPair<QString, QString>> loads{{QStringLiteral("csv"), csvPath}};
    for (const auto &xlsx : xlsxFiles)
        loads.append({QStringLiteral("xlsx"), xlsx.first});
    if (!foreignXlsx.isEmpty())
        loads.append({QStringLiteral("xlsx"), foreignXlsx});
    for (const QString &xls : qAsConst(xlsPaths))
        loads.append({QStringLiteral("xls"), xls});
    // Each load runs in fresh child processes of this same program, with --cells before --load for
    // workbooks. Their output goes straight to this console, each gets up to 10 minutes, and a
    // failure is reported without stopping the remaining loads.
    for (const auto &load : qAsConst(loads)) {
        QStringList modes{QStringLiteral("--load")};
        if (load.first != QLatin1String("csv"))
            modes.prepend(QStringLiteral("--cells"));
        for (const QString &mode : qAsConst(modes)) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(app.applicationFilePath(), {mode, load.first, load.second});
            if (!child.waitForFinished(600000) || child.exitCode() != 0)
                std::fprintf(stderr, "%s %s failed\n", qPrintable(load.first), qPrintable(mode));
        }
    }
    // The watcher runs last, in this process, on the generated CSV, and its result is the
    // program's exit code.
    return measureWatcher(csvPath);
}
