// An Excel source of 100,000 rows x 8 columns shown by the real main window
// (offscreen), each load in a fresh process, from the start of the window
// until the table shows the rows:
//
//   bench_app_xlsx [rows ...]          (default 100000)
//   bench_app_xlsx --show FILE ROWS    (one load in this process)
//
// Two workbooks per size, written here: one with a shared-string table, as
// spreadsheet programs write it, and one with inline strings whose letters
// outside ASCII are character references, as openpyxl's write-only mode
// writes them (<is><t>&#1058;&#1086;&#1074;&#1072;&#1088; 42</t></is>).
// Each is shown three times; printed are the median and the range:
//
//   xlsx 100000 rows shown (shared strings): 650 ms (3 runs: 620-700 ms)

#include "ui_mainwindow.h"

#include "bench_app_window.h"

#include <QProcess>

namespace {

// The sheet of benchutil::writeXlsxPackage.
const QString sheetName = QStringLiteral("Data");

// Markup characters as entities; with `references`, every letter outside
// ASCII as a decimal character reference.
QByteArray xmlText(const QString &text, bool references)
{
    QByteArray out;
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            out += "&amp;";
        else if (c == QLatin1Char('<'))
            out += "&lt;";
        else if (c == QLatin1Char('>'))
            out += "&gt;";
        else if (references && c.unicode() > 0x7f)
            out += "&#" + QByteArray::number(c.unicode()) + ';';
        else
            out += QString(c).toUtf8();
    }
    return out;
}

// Row 1 holds the captions "Column 0" ... "Column 7"; then bench::cellText.
bool writeWorkbook(const QString &path, int rows, bool shared)
{
    QHash<QString, int> stringIndex;
    QStringList strings;
    int references = 0;
    QByteArray sheet;
    sheet.reserve(qint64(rows) * 420 < 0x7fff0000 ? rows * 420 : 0);
    sheet += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
             "<dimension ref=\"A1:H" + QByteArray::number(rows + 1) + "\"/><sheetData>";
    for (int r = 0; r <= rows; ++r) {
        const QByteArray number = QByteArray::number(r + 1);
        sheet += "<row r=\"" + number + "\">";
        for (int c = 0; c < bench::fieldCount; ++c) {
            const QByteArray ref = QByteArray(1, char('A' + c)) + number;
            const bool text = r == 0 || c % 4 == 0 || c % 4 == 3;
            const QString value = r == 0 ? QStringLiteral("Column %1").arg(c) : bench::cellText(r - 1, c);
            if (!text) {
                sheet += "<c r=\"" + ref + "\" t=\"n\"><v>" + value.toLatin1() + "</v></c>";
            } else if (shared) {
                ++references;
                auto at = stringIndex.constFind(value);
                if (at == stringIndex.constEnd()) {
                    at = stringIndex.insert(value, strings.size());
                    strings << value;
                }
                sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(at.value()) + "</v></c>";
            } else {
                sheet += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + xmlText(value, true) + "</t></is></c>";
            }
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";

    QByteArray sharedStrings;
    if (shared) {
        sharedStrings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\""
            + QByteArray::number(references) + "\" uniqueCount=\"" + QByteArray::number(strings.size()) + "\">";
        for (const QString &s : qAsConst(strings))
            sharedStrings += "<si><t>" + xmlText(s, false) + "</t></si>";
        sharedStrings += "</sst>";
    }

    return benchutil::writeXlsxPackage(path, sheet, sharedStrings);
}

bool storeExcelSource(const QString &file)
{
    DataSource excel = sourceRecord(Excel, QStringLiteral("e0b0a7c0"), file, excelSettingsText(sheetName, true, false, 0),
                                    sheetColumns(bench::fieldCount));
    excel.name = QStringLiteral("Bench Excel");
    return writeRecords({{bench::labelTemplate()}, {excel}, bench::boundsOf(excel), {}, {}, {}, {}});
}

// The child: one load, its time on the output alone.
int showOnce(const QString &file, int rows)
{
    bench::Environment environment;
    int argc = 1;
    char name[] = "bench_app_xlsx";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    qInstallMessageHandler(bench::quietDebug);
    bench::ModalCloser closer;
    if (!storeExcelSource(file))
        return 1;
    MainWindow w;
    bool started = false;
    const qint64 ms = bench::timed([&]() {
        started = startWindow(w);
        if (started)
            bench::drawTable(w);
    });
    QAbstractItemModel *model = w.ui->tableView->model();
    const bool ok = started && model && model->rowCount() == rows
        && model->index(rows - 1, 4).data().toString() == bench::cellText(rows - 1, 3);
    std::printf("%lld%s\n", ms, ok ? "" : " WRONG");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--show") == 0)
        return showOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]).toInt());

    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    for (int rows : bench::sizes(app.arguments(), {100000})) {
        for (const bool shared : {true, false}) {
            const QString file = dir.filePath(QStringLiteral("bench-%1-%2.xlsx").arg(rows).arg(shared));
            if (!writeWorkbook(file, rows, shared)) {
                bench::report(QStringLiteral("cannot write %1").arg(file));
                return 1;
            }
            QList<qint64> runs;
            bool ok = true;
            for (int run = 0; run < 3; ++run) {
                QProcess child;
                child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                child.start(app.applicationFilePath(), {QStringLiteral("--show"), file, QString::number(rows)});
                const QByteArray out = child.waitForFinished(120000) ? child.readAllStandardOutput().trimmed()
                                                                     : QByteArray("-1 TIMEOUT");
                runs << out.split(' ').first().toLongLong();
                ok = ok && !out.contains(' ') && child.exitCode() == 0;
            }
            bench::report(QStringLiteral("xlsx %1 rows shown (%2): %3%4")
                              .arg(rows)
                              .arg(shared ? QStringLiteral("shared strings")
                                          : QStringLiteral("inline strings, character references"),
                                   bench::medianAndRange(runs), ok ? QString() : QStringLiteral(" (WRONG RESULT)")));
        }
    }
    return 0;
}
