// Workbooks of less than a few megabytes that unpack to hundreds of
// megabytes, read as the source dialog and the reader read them (open, the
// sheet, every cell's text), each in a fresh process of its own. Printed per
// case: the time of the whole process, from its start to its end, its peak
// resident memory (VmHWM), what came of it, and the target:
//
//   xlsx 200 MB of blanks (214 KB file): 1800 ms, peak 40 MB, 1 row (target <= 3000 ms, <= 300 MB)
//
//   bench_workbook_limits [CASE ...]      (default: every case)
//   bench_workbook_limits --read FILE     (one reading in this process)
//
// Cases: blanks50, blanks200, blanks900 (one cell, then that many megabytes
// of blanks inside sheetData), string (one shared text of 1 GB), cells (a
// sheet of 30 million cells, refused; also the processor time of its
// refusal), xls (an .xls of 10 million empty shared texts, refused),
// xlstexts (an .xls of shared texts and cells of texts of their own of more
// than 128 Mi characters together, its sheet refused).

#include "benchutil.h"
#include "sources_xlsxpackage.h"
#include "workbook_xlsfile.h"
#include "workbook/excelworkbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

namespace {

// Processor time of this process, all its threads.
qint64 processMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Reads the workbook as the reader does and prints one line for the parent:
// "rows=N sheet_cpu_ms=N peak_kb=N error=TEXT".
int readInThisProcess(const QString &path)
{
    ExcelWorkbook book;
    QString error;
    int rows = -1;
    qint64 sheetMs = -1;
    if (book.open(path, error)) {
        const qint64 started = processMilliseconds();
        const bool selected = book.selectSheet(0, &error);
        sheetMs = processMilliseconds() - started;
        if (selected) {
            rows = book.rowCount();
            qint64 characters = 0;
            for (int row = 1; row <= rows; ++row)
                for (int column = 1; column <= book.columnCount(); ++column)
                    characters += book.cellText(row, column).size();
            error.clear();
        }
    }
    std::printf("rows=%d sheet_cpu_ms=%lld peak_kb=%lld error=%s\n", rows, sheetMs, benchutil::memoryKb("VmHWM:"),
                qPrintable(error));
    return 0;
}

struct Case
{
    QString name;
    QString what;    // as printed
    QString target;  // as printed
    bool sheetTime;  // print the processor time of the sheet's reading too
};

const QByteArray sheetHead =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
const QByteArray sheetTail = "</sheetData></worksheet>";

bool writeCase(const QString &name, const QString &path)
{
    const QByteArray megabyte(1 << 20, ' ');
    if (name.startsWith(QLatin1String("blanks"))) {
        const int megabytes = name.mid(6).toInt();
        return writeZipRepeating(path, minimalPackage(), QStringLiteral("xl/worksheets/sheet1.xml"),
                                 sheetHead + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>",
                                 megabyte, megabytes, sheetTail);
    }
    if (name == QLatin1String("string")) {
        return writeZipRepeating(path, minimalPackage("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"),
                                 QStringLiteral("xl/sharedStrings.xml"),
                                 "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>",
                                 QByteArray(1 << 20, 'x'), 1024, "</t></si></sst>");
    }
    if (name == QLatin1String("cells")) {
        // 1,000,000 rows of 30 cells: about 450 MB of sheet.
        QByteArray rows;
        for (int r = 0; r < 1000; ++r)
            rows += "<row>" + QByteArray("<c><v>1</v></c>").repeated(30) + "</row>";
        return writeZipRepeating(path, minimalPackage(), QStringLiteral("xl/worksheets/sheet1.xml"), sheetHead, rows,
                                 1000, sheetTail);
    }
    if (name == QLatin1String("xls")) {
        using xlsfile::packed;
        const QByteArray cell = xlsfile::record(0x00FD, packed(quint16(0), quint16(0), quint16(15), quint32(0)));
        return xlsfile::writeCompoundFile(
            path, xlsfile::workbookStream(xlsfile::repeatedSharedStrings(10000000, 0), cell, 1, 1));
    }
    if (name == QLatin1String("xlstexts")) {
        // 4095 x 32768 + 5 x 8192 = 128 Mi + 8192 characters: the first
        // four cells fill the room to the last character.
        using xlsfile::packed;
        QByteArray cells;
        for (int row = 0; row < 5; ++row)
            cells += xlsfile::record(0x0204, packed(quint16(row), quint16(0), quint16(15), quint16(8192), quint8(0))
                                                 + QByteArray(8192, 'y'));
        return xlsfile::writeCompoundFile(
            path, xlsfile::workbookStream(xlsfile::repeatedSharedStrings(4095, 32768), cells, 5, 1));
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--read"))
        return readInThisProcess(args.at(2));

    const QString blanksTarget = QStringLiteral("target 200 MB <= 3000 ms, 900 MB <= 10000 ms, <= 300 MB");
    const QList<Case> cases{
        {QStringLiteral("blanks50"), QStringLiteral("xlsx 50 MB of blanks"), blanksTarget, false},
        {QStringLiteral("blanks200"), QStringLiteral("xlsx 200 MB of blanks"), blanksTarget, false},
        {QStringLiteral("blanks900"), QStringLiteral("xlsx 900 MB of blanks"), blanksTarget, false},
        {QStringLiteral("string"), QStringLiteral("xlsx shared text of 1 GB"),
         QStringLiteral("target refused <= 2000 ms, <= 300 MB"), false},
        {QStringLiteral("cells"), QStringLiteral("xlsx 30 million cells"),
         QStringLiteral("target sheet refused <= 2000 ms of processor time"), true},
        {QStringLiteral("xls"), QStringLiteral("xls 10 million empty shared texts"),
         QStringLiteral("target refused, <= 300 MB"), false},
        {QStringLiteral("xlstexts"), QStringLiteral("xls texts of 128 Mi characters and more"),
         QStringLiteral("target sheet refused"), false},
    };
    const QStringList wanted = args.mid(1);
    QTemporaryDir dir;
    for (const Case &c : cases) {
        if (!wanted.isEmpty() && !wanted.contains(c.name))
            continue;
        const QString path = dir.filePath(c.name + (c.name.startsWith(QLatin1String("xls")) ? ".xls" : ".xlsx"));
        if (!writeCase(c.name, path)) {
            std::fprintf(stderr, "cannot write the case %s\n", qPrintable(c.name));
            return 1;
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        child.start(app.applicationFilePath(), {QStringLiteral("--read"), path});
        const bool finished = child.waitForFinished(3600 * 1000);
        const qint64 ms = timer.elapsed();
        const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        if (!finished || child.exitCode() != 0) {
            std::printf("%s: failed (%s)\n", qPrintable(c.what), qPrintable(out));
            continue;
        }
        const auto field = [&out](const char *key) {
            const QString prefix = QLatin1String(key) + QLatin1Char('=');
            const int at = out.indexOf(prefix);
            if (at < 0)
                return QString();
            const int valueStart = at + prefix.size();
            const int space = prefix == QLatin1String("error=") ? out.size() : out.indexOf(QLatin1Char(' '), valueStart);
            return out.mid(valueStart, (space < 0 ? out.size() : space) - valueStart);
        };
        const int rows = field("rows").toInt();
        const QString outcome = rows >= 0 ? QStringLiteral("%1 rows").arg(rows)
                                          : QStringLiteral("refused: %1").arg(field("error"));
        const QString sheetTime =
            c.sheetTime ? QStringLiteral(", sheet %1 ms of processor time").arg(field("sheet_cpu_ms")) : QString();
        std::printf("%s (%lld KB file): %lld ms, peak %lld MB%s; %s (%s)\n", qPrintable(c.what),
                    QFileInfo(path).size() / 1024, ms, field("peak_kb").toLongLong() / 1024, qPrintable(sheetTime),
                    qPrintable(outcome), qPrintable(c.target));
        std::fflush(stdout);
        QFile::remove(path);
    }
    return 0;
}
