/*
 * Tests for ExcelReader, the reader that turns an .xlsx or .xls sheet into rows of a
 * QStandardItemModel. Each test builds a DataSource with excelSource, names the bound columns with
 * columnIds, and calls load, which checks the settings and then hands the reader to
 * runReaderThread to get the finished model. Fixtures come from testDataPath, or are built in the
 * temporary directory with writeZip and minimalPackage. The results are compared through
 * fieldTexts and the counts helper. The tests cover settings errors, value formatting, quantity
 * rounding, sheet selection, hidden columns, the suffix that picks the format, damaged files,
 * disabled editing and injected load faults.
 */
#include "sources/excelreader.h"
#include "sources/readerprotocol.h"
#include "sources/sourcesettings.h"
#include "store/rowmodel.h"
#include "store/dataloadfault.h"
#include "sources_readerharness.h"
#include "sources_xlsxpackage.h"
#include "store_sourcerecords.h"
#include "store_faulthooks.h"
#include "testutil.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The id "xl" given here must equal the id passed to boundsFor, as in loadSettingsFailures and
// xlsValuesWrittenByLibreOffice, so that the bound columns belong to this source; fieldCount sets
// how many sheet columns the source declares.
DataSource excelSource(const QString &path, const QString &settings, int fieldCount)
{
    return sourceRecord(Excel, QStringLiteral("xl"), path, settings, sheetColumns(fieldCount));
}

// Turns field positions into the string ids that boundsFor takes, so {0, 1, 5} gives "0", "1",
// "5"; the order is kept, which lets a test bind columns in reverse.
QStringList columnIds(std::initializer_list<int> columns)
{
    QStringList ids;
    for (int c : columns)
        ids << QString::number(c);
    return ids;
}

// Reads the quantity of each row from the model's last column as an integer through the EditRole;
// the tests compare these against the quantity rules, for example a sheet value of 0 read back as
// 1.
QList<int> counts(const QStandardItemModel *model)
{
    QList<int> result;
    for (int r = 0; r < model->rowCount(); ++r)
        result << model->item(r, model->columnCount() - 1)->data(Qt::EditRole).toInt();
    return result;
}

// Builds the text a date cell is expected to show, a local QDateTime in Qt::TextDate form; hour
// and minute default to midnight, so textDate(2024, 3, 15) is the text of 15 March 2024 at 00:00.
QString textDate(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min)).toString(Qt::TextDate);
}

} // namespace

// Qt Test class whose private slots run in declaration order; a slot ending in _data supplies the
// rows for the slot of the same name without that suffix.
class TestExcelReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before every test function, so each test starts from freshly reset user directories and
    // a configuration that must load.
    void init();

    void loadSettingsFailures_data();
    void loadSettingsFailures();

    void xlsxRows();
    void xlsxStopsAtFirstEmptyRowAndReadsFromRowTwo();
    void xlsxNumbersAndQuantities();
    void xlsxLargeSheetRowsMadeWhileItIsRead_data();
    void xlsxLargeSheetRowsMadeWhileItIsRead();
    void xlsxSheetMustMatchExactly_data();
    void xlsxSheetMustMatchExactly();
    void xlsxDateFormatsAndDateSystem_data();
    void xlsxDateFormatsAndDateSystem();
    void xlsRows();
    void xlsValuesWrittenByLibreOffice_data();
    void xlsValuesWrittenByLibreOffice();
    void xlsSheetWidthAndName_data();
    void xlsSheetWidthAndName();
    void xlsHiddenColumnsAreNotFields_data();
    void xlsHiddenColumnsAreNotFields();
    void pathSuffixChoosesTheFormat_data();
    void pathSuffixChoosesTheFormat();
    void damagedWorkbooksGiveEmptyTables_data();
    void damagedWorkbooksGiveEmptyTables();
    void damagedXlsSheetsGiveEmptyTables_data();
    void damagedXlsSheetsGiveEmptyTables();
    void disabledEditing();
    void failedLoadGivesEmptyTable_data();
    void failedLoadGivesEmptyTable();

private:
    // Returns null only when loadSettings fails, after logging the error; tests that expect a
    // model therefore start with QVERIFY(model).
    std::unique_ptr<QStandardItemModel> load(const DataSource &source, const QStringList &boundColumns);
    QString copyFixture(const QString &fixture, const QString &name);
    // One temporary directory shared by all tests for copied and generated workbooks; tests reuse
    // fixed file names in it, so a file may already be there from an earlier test.
    QTemporaryDir dir;
};

void TestExcelReader::initTestCase()
{
    QVERIFY(dir.isValid());
}

void TestExcelReader::init()
{
    resetUserDirectories();
    QVERIFY(loadConfiguration());
}

// The reader is created on the heap because, once loadSettings succeeds, it is passed to
// runReaderThread and not deleted here; only the failure branch deletes it.
std::unique_ptr<QStandardItemModel> TestExcelReader::load(const DataSource &source, const QStringList &boundColumns)
{
    auto *reader = new ExcelReader(source, boundsFor(source.id, boundColumns));
    QString error;
    if (!reader->loadSettings(error)) {
        delete reader;
        qWarning() << "loadSettings failed:" << error;
        return nullptr;
    }
    return runReaderThread(reader);
}

// Copies a test fixture under a new name so that its suffix can differ from the fixture's; an
// empty result means the copy failed, and callers check for it.
QString TestExcelReader::copyFixture(const QString &fixture, const QString &name)
{
    const QString path = dir.filePath(name);
    // QFile::copy does not overwrite an existing file, so a file of the same name left by an
    // earlier test is removed first.
    QFile::remove(path);
    if (!QFile::copy(testDataPath(fixture), path))
        return QString();
    return path;
}

// Each row gives whether the workbook file exists, the settings text and the prefix the error
// message must start with; only the start is compared, because "Invalid XML: " is followed by the
// parser's own detail.
void TestExcelReader::loadSettingsFailures_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("expected");
    // The settings here are well formed, so the only failing check left is that the path in the
    // temporary directory names a file that was never created.
    QTest::newRow("missing file") << false << excelSettingsText("Товары", false, false, -1)
                                  << "Source file does not exist!";
    QTest::newRow("invalid xml") << true << "<Settings Sheet=\"x\"" << "Invalid XML: ";
    QTest::newRow("wrong root") << true << "<settings Sheet=\"x\"/>" << "Empty XML root element!";
}

void TestExcelReader::loadSettingsFailures()
{
    QFETCH(bool, fileExists);
    QFETCH(QString, settings);
    QFETCH(QString, expected);
    // When the file is meant to exist, a real workbook is used, so that only the broken settings
    // text can make loadSettings fail.
    const QString path = fileExists ? testDataPath(QStringLiteral("wb_sample.xlsx"))
                                    : dir.filePath(QStringLiteral("gone.xlsx"));
    ExcelReader reader(excelSource(path, settings, 2), boundsFor(QStringLiteral("xl"), columnIds({0, 1})));
    QString error;
    QVERIFY(!reader.loadSettings(error));
    QVERIFY2(error.startsWith(expected), qPrintable(error));
}

// Reads the sample .xlsx with captions and quantity column 3, binding fields 0, 1, 2 and 5, so the
// model has a check column, four field columns and the count column.
void TestExcelReader::xlsxRows()
{
    // Shared and inline strings, dates (built-in and custom formats), numbers,
    // an error cell, U+001D escapes, and the quantity column D.
    const auto model = load(excelSource(testDataPath(QStringLiteral("wb_sample.xlsx")),
                                        excelSettingsText(QStringLiteral("Товары"), true, true, 3), 6),
                            columnIds({0, 1, 2, 5}));
    QVERIFY(model);
    const QList<QStringList> expected = {
        {"Молоко", "59.9", textDate(2024, 3, 15), "Жирность 3,2%"},
        {"Хлеб", "25", textDate(2023, 3, 15), QStringLiteral("A") + QChar(0x1D) + QStringLiteral("B")},
        {"Сыр inline", "310.5", "44927", "Сыр inline!"}, // "0.00\\h" is no date format
        {"Масло", "1500", "#N/A", textDate(1900, 1, 1, 6, 0)}, // 1.25 as [h]:mm:ss
    };
    QCOMPARE(fieldTexts(model.get()), expected);
    // 3 stays 3; 0, a text and an empty cell give 1.
    QCOMPARE(counts(model.get()), (QList<int>{3, 1, 1, 1}));
    // The fourth model row is labelled "4", so with captions on the vertical header counts data
    // rows from 1 and not sheet rows.
    QCOMPARE(model->headerData(3, Qt::Vertical).toString(), QStringLiteral("4"));
    for (int r = 0; r < model->rowCount(); ++r) {
        // Every row's first column, the check column, must carry the same item flags, compared as
        // a raw integer, and start unchecked.
        QCOMPARE(int(model->item(r, 0)->flags()), 61);
        QCOMPARE(model->item(r, 0)->data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // The quantity column, model column 5 here, must hold an int value, not text, so that
        // counts reads a number.
        QCOMPARE(model->item(r, 5)->data(Qt::EditRole).type(), QVariant::Int);
        QVERIFY(model->item(r, 1)->isEditable());
    }
}

// Reads the same sheet twice: once without captions, binding fields 0 and 4, and once with
// captions, binding fields 3 and 0 in that order.
void TestExcelReader::xlsxStopsAtFirstEmptyRowAndReadsFromRowTwo()
{
    // Without captions the caption row is a row too; the date-time column E.
    auto model = load(excelSource(testDataPath(QStringLiteral("wb_sample.xlsx")),
                                  excelSettingsText(QStringLiteral("Товары"), false, false, -1), 6),
                      columnIds({0, 4}));
    QVERIFY(model);
    // Without captions the caption row becomes the first of five rows, which is why item(0, 1)
    // holds the caption text "Name".
    QCOMPARE(model->rowCount(), 5);
    QCOMPARE(model->item(0, 1)->text(), QStringLiteral("Name"));
    QCOMPARE(model->item(1, 2)->text(), textDate(2024, 3, 15, 10, 30));

    // Column D is empty in row 5 while A is not: the row stays, with an empty cell.
    model = load(excelSource(testDataPath(QStringLiteral("wb_sample.xlsx")),
                             excelSettingsText(QStringLiteral("Товары"), true, false, -1), 6),
                 columnIds({3, 0}));
    QVERIFY(model);
    // Field 3 comes first because it was bound first; its empty cell in the last row gives an
    // empty string, and the row is kept because field 0 in the same row has text.
    QCOMPARE(fieldTexts(model.get()),
             (QList<QStringList>{{"3", "Молоко"}, {"0", "Хлеб"}, {"abc", "Сыр inline"}, {"", "Масло"}}));
}

// Builds a one-sheet package in code, so each number reaches the reader exactly as written in the
// <v> element, with no fixture in between.
void TestExcelReader::xlsxNumbersAndQuantities()
{
    // Column A a number, column B its row's quantity.
    const QList<QPair<QByteArray, QByteArray>> cells = {
        {"4601234567890120", "4601234567890120"},  // beyond the integer range: 1
        {"123456789012345678", "3"},
        {"12345678901234567890", "-4601234567890120"},
        {"-4601234567890120", "2147483648"},
        {"0.30000000000000004", "2147483647"},
        {"0.000123", "1E+300"},
        {"1000000", "2.9"},
        {"1.2000000000000002", "-3"},
        {"1.234E-6", "-2.5"},
        {"-0", "-0.4"},
    };
    QByteArray sheetData;
    // Row i + 1 gets cell A with the first string and cell B with the second, so the first pair
    // becomes sheet row 1; with captions off, that is also model row 1.
    for (int i = 0; i < cells.size(); ++i) {
        const QByteArray row = QByteArray::number(i + 1);
        sheetData += "<row r=\"" + row + "\"><c r=\"A" + row + "\"><v>" + cells.at(i).first + "</v></c><c r=\"B" + row
                     + "\"><v>" + cells.at(i).second + "</v></c></row>";
    }
    const QString path = dir.filePath(QStringLiteral("numbers.xlsx"));
    QVERIFY(writeZip(path, minimalPackage(sheetData)));
    // One field (A) is bound and column 1 (B) is the quantity column, so counts reads B and
    // fieldTexts reads A.
    const auto model = load(excelSource(path, excelSettingsText(QStringLiteral("Data"), false, true, 1), 1),
                            columnIds({0}));
    QVERIFY(model);
    // Numbers as the sheet shows them; quantities as integers of the value,
    // only 0 becoming 1.
    QCOMPARE(fieldTexts(model.get()),
             (QList<QStringList>{{"4601234567890120"}, {"123456789012346000"}, {"12345678901234600000"},
                                 {"-4601234567890120"}, {"0.3"}, {"0.000123"}, {"1000000"}, {"1.2"},
                                 {"0.000001234"}, {"0"}}));
    // Traced from the cells: "3" gives 3; "2147483647" fits in an int and stays; "2147483648",
    // "±4601234567890120" and "1E+300" do not fit and give 1; "2.9" gives 3 and "-2.5" gives -2;
    // "-0.4" comes to 0 and so gives 1.
    QCOMPARE(counts(model.get()), (QList<int>{1, 3, 1, 1, 2147483647, 1, 3, -3, -2, 1}));
}

void TestExcelReader::xlsxLargeSheetRowsMadeWhileItIsRead_data()
{
    // 10,000 rows: A "r<row>", B <row>; rows are made while the sheet is
    // still read, and what comes later in the sheet holds.
    QTest::addColumn<QByteArray>("before");  // before row 9000
    // Inserted after all 10,000 rows, so it can repeat an earlier row number or add nothing.
    QTest::addColumn<QByteArray>("after");   // after the last row
    QTest::addColumn<int>("rows");
    // Row number whose A cell the data row overrides with "late", used in the checks; 0 means no
    // row is overridden.
    QTest::addColumn<int>("lateRow");  // a row whose A is "late", or 0
    QTest::newRow("in order") << QByteArray() << QByteArray() << 10000 << 0;
    QTest::newRow("an earlier row again at the end")
        << QByteArray() << QByteArray("<row r=\"5000\"><c r=\"A5000\" t=\"inlineStr\"><is><t>late</t></is></c></row>")
        << 10000 << 5000;
    QTest::newRow("a processing instruction, read again")
        << QByteArray("<?pi x?>") << QByteArray() << 10000 << 0;
    // The inserted row's cell reference A0 names no valid cell, and the test expects the whole
    // sheet to give no rows, even though 8998 good rows came before it.
    QTest::newRow("damaged near the end") << QByteArray("<row r=\"8999\"><c r=\"A0\"><v>1</v></c></row>")
                                          << QByteArray() << 0 << 0;
}

void TestExcelReader::xlsxLargeSheetRowsMadeWhileItIsRead()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(int, rows);
    QFETCH(int, lateRow);
    QByteArray sheetData;
    // Writes rows 1 to 10000 in order; A holds "r" plus the row number and B holds the row number,
    // so row 42 has A "r42" and B 42.
    for (int r = 1; r <= 10000; ++r) {
        // The row from the test data goes in just before row 9000, well after most rows, so a
        // fault there is met only late in reading.
        if (r == 9000)
            sheetData += before;
        const QByteArray n = QByteArray::number(r);
        // Row 6000 holds nothing in the bound columns: the table ends there.
        const QByteArray a = r == 6000 ? QByteArray() : "<c r=\"A" + n + "\" t=\"inlineStr\"><is><t>r" + n + "</t></is></c>";
        // Each row is written with B even when A is left out, so row 6000 still exists in the
        // sheet, with only B filled.
        sheetData += "<row r=\"" + n + "\">" + a + "<c r=\"B" + n + "\"><v>" + n + "</v></c></row>";
    }
    sheetData += after;
    const QString path = dir.filePath(QStringLiteral("large.xlsx"));
    QVERIFY(writeZip(path, minimalPackage(sheetData)));
    // The same file is loaded twice: bound to A and B, where row 6000 still has B; and bound to A
    // alone, where row 6000 is empty in every bound column.
    for (const bool wholeTable : {true, false}) {
        // Bound to A and B the table has every row; bound to A alone it ends at row 6000.
        const auto model = load(excelSource(path, excelSettingsText(QStringLiteral("Data"), false, false, -1), 2),
                                wholeTable ? columnIds({0, 1}) : columnIds({0}));
        QVERIFY(model);
        // For "in order", binding A and B gives 10000 rows while A alone stops at 5999, the row
        // before 6000; a row count of 0 in the test data means both loads must be empty.
        const int expected = wholeTable || rows == 0 ? rows : 5999;
        QCOMPARE(model->rowCount(), expected);
        if (expected == 0)
            continue;
        const QList<QStringList> texts = fieldTexts(model.get());
        for (int r = 1; r <= expected; ++r) {
            // Gives the expected A text for row r: "late" for the overridden row; for row 6000 an
            // empty string, since its A cell was never written; otherwise "r" plus the number.
            const QString a = r == lateRow ? QStringLiteral("late") : r == 6000 ? QString() : QStringLiteral("r%1").arg(r);
            QCOMPARE(texts.at(r - 1).first(), a);
            // With lateRow 5000, B of that row is still compared with "5000", so the late repeat
            // changes A while the B read earlier stays.
            if (wholeTable)
                QCOMPARE(texts.at(r - 1).at(1), QString::number(r));
        }
        // The vertical header's labels are set, one per row.
        for (const int r : {0, 4095, 4096, expected - 1}) {
            QVERIFY(model->verticalHeaderItem(r));
            QCOMPARE(model->verticalHeaderItem(r)->text(), QString::number(r + 1));
        }
    }
    // B as the quantity column: every row's count is its number.
    const auto model = load(excelSource(path, excelSettingsText(QStringLiteral("Data"), false, true, 1), 1),
                            columnIds({0}));
    QVERIFY(model);
    const QList<int> rowCounts = counts(model.get());
    // Bound to A alone, the table ends before row 6000 whatever column is the quantity, so there
    // are 5999 counts, each equal to its row number from B.
    QCOMPARE(rowCounts.size(), rows == 0 ? 0 : 5999);
    for (int r = 1; r <= rowCounts.size(); ++r)
        QCOMPARE(rowCounts.at(r - 1), r);
}

void TestExcelReader::xlsxSheetMustMatchExactly_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("firstCell");
    // wb_1904.xlsx: sheets "First" and "Active", the second one active.
    QTest::newRow("exact name") << "First" << "first";
    // A name that differs only in case does not select the sheet "First"; the reader falls back to
    // the workbook's active sheet, whose first cell the fixture makes "0".
    QTest::newRow("other case reads the active sheet") << "first" << "0";
    QTest::newRow("unknown name reads the active sheet") << "Nope" << "0";
}

void TestExcelReader::xlsxSheetMustMatchExactly()
{
    QFETCH(QString, sheet);
    QFETCH(QString, firstCell);
    const auto model = load(excelSource(testDataPath(QStringLiteral("wb_1904.xlsx")),
                                        excelSettingsText(sheet, false, false, -1), 1),
                            columnIds({0}));
    QVERIFY(model);
    QVERIFY(model->rowCount() >= 1);
    QCOMPARE(model->item(0, 1)->text(), firstCell);
}

// Each row names a fixture, a sheet and the texts expected, top to bottom, in the first bound
// column.
void TestExcelReader::xlsxDateFormatsAndDateSystem_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QStringList>("texts");
    // A date format on a value that cannot be a date shows the number; a
    // conditional format's number format is no cell format.
    QTest::newRow("openpyxl, date formats") << "wb_openpyxl_formats.xlsx" << "Data"
        << QStringList{textDate(2024, 3, 15), "-1.2", "3000000", textDate(2024, 3, 15, 10, 30), "-0.5"};
    // The 1904 system of the workbook, not of an extension.
    QTest::newRow("Excel, 1904 system") << "wb_excel_1904.xlsx" << "Dates"
        << QStringList{textDate(1904, 1, 12), textDate(1904, 1, 1)};
}

void TestExcelReader::xlsxDateFormatsAndDateSystem()
{
    QFETCH(QString, fixture);
    QFETCH(QString, sheet);
    QFETCH(QStringList, texts);
    // Only the openpyxl fixture has a caption row, so captions are on for it alone; the 1904
    // fixture is read from its first row.
    const bool captions = fixture == QLatin1String("wb_openpyxl_formats.xlsx");
    const auto model = load(excelSource(testDataPath(fixture), excelSettingsText(sheet, captions, false, -1), 2),
                            columnIds({0}));
    QVERIFY(model);
    QStringList column;
    for (const QStringList &row : fieldTexts(model.get()))
        column << row.first();
    QCOMPARE(column, texts);
}

// The .xls sheet is looked up as "лист1" although the fixture's sheet is written with a capital
// letter elsewhere in this file, so .xls sheet names match regardless of case.
void TestExcelReader::xlsRows()
{
    // Cyrillic, dates as plain numbers, an empty row, truncated quantities.
    const auto model = load(excelSource(testDataPath(QStringLiteral("wb_sample.xls")),
                                        excelSettingsText(QStringLiteral("лист1"), true, true, 3), 4),
                            columnIds({0, 1, 2}));
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 4);
    const QList<QStringList> texts = fieldTexts(model.get());
    QCOMPARE(texts.at(0).mid(0, 2), (QStringList{"Молоко", "59.9"}));
    // In .xls a date cell is not turned into a date text as in .xlsx: 15 March 2024 stays the
    // serial number 45366, and a date with a time keeps its fraction, 45366.4375.
    QCOMPARE(texts.at(0).at(2), QStringLiteral("45366"));
    QCOMPARE(texts.at(1).at(2), QStringLiteral("45366.4375"));
    // The empty sheet row stays as a row of empty strings instead of ending the table, as an empty
    // row would in the .xlsx tests.
    QCOMPARE(texts.at(2), (QStringList{"", "", ""}));
    QCOMPARE(texts.at(3).at(0), QStringLiteral("Сыр"));
    QCOMPARE(texts.at(3).at(1), QString());
    // 2.9 -> 2, 0.5 -> 0 -> 1, empty -> 1, "abc" -> 1.
    QCOMPARE(counts(model.get()), (QList<int>{2, 1, 1, 1}));
}

void TestExcelReader::xlsValuesWrittenByLibreOffice_data()
{
    // wb_libreoffice.xls: every number reaches the table whole, as the sheet
    // shows it, whatever its format; quantities truncated, only 0 becoming 1.
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("fields");
    QTest::addColumn<bool>("useQuantity");
    QTest::addColumn<QList<QStringList>>("texts");
    QTest::addColumn<QList<int>>("counts");
    // Nine formatted cells in one row: with captions on and the caption row holding the same
    // values, the single model row shows each value as its plain number, for example 45366.4375
    // for a date and time.
    QTest::newRow("date, time and elapsed formats")
        << "Formats" << 9 << false
        << QList<QStringList>{{"41684.3526477431", "1.5", "12.3", "12.3", "45000.75", "12.3", "-1.2", "3000000",
                               "45366.4375"}}
        << QList<int>{1};
    // One field per row with quantity column 1; the expected counts include 12 and 2, against 3,
    // -3, -2 and 1, following truncation with 0 turned into 1.
    QTest::newRow("quantities") << "Quantities" << 1 << true
                                << QList<QStringList>{{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}}
                                << QList<int>{3, -3, -2, 1, 12, 2};
    // Quantity is off here, so every count is 1; the texts show that long integers such as
    // 4601234567890123 keep all their digits in .xls, unlike the 15 digits shown for .xlsx.
    QTest::newRow("numbers") << "Numbers" << 1 << false
                             << QList<QStringList>{{"4601234567890123"}, {"0.3"}, {"1.2"}, {"0.000001234"},
                                                   {"9007199254740990"}, {"-4601234567890123"}}
                             << QList<int>{1, 1, 1, 1, 1, 1};
}

void TestExcelReader::xlsValuesWrittenByLibreOffice()
{
    QFETCH(QString, sheet);
    QFETCH(int, fields);
    QFETCH(bool, useQuantity);
    QFETCH(QList<QStringList>, texts);
    QFETCH(QList<int>, counts);
    // Binds every field in order, 0 to fields - 1, so fieldTexts returns whole rows to compare
    // with the test data.
    QStringList columns;
    for (int c = 0; c < fields; ++c)
        columns << QString::number(c);
    // The first row of "Formats" is taken as captions, and the second holds the same.
    auto *reader = new ExcelReader(excelSource(testDataPath(QStringLiteral("wb_libreoffice.xls")),
                                               excelSettingsText(sheet, sheet == QLatin1String("Formats"),
                                                                 useQuantity, 1),
                                               fields),
                                   boundsFor(QStringLiteral("xl"), columns));
    QString error;
    // loadSettings is called here rather than through load so that a failure prints the reader's
    // error message.
    QVERIFY2(reader->loadSettings(error), qPrintable(error));
    // The reader is handed to runReaderThread only after its settings loaded.
    const auto model = runReaderThread(reader);
    QVERIFY(model);
    QCOMPARE(fieldTexts(model.get()), texts);
    QCOMPARE(::counts(model.get()), counts);
}

// Checks that the declared fields plus the quantity column, when used, must equal the sheet's
// width of five columns, and that xls sheet names are matched whatever their case.
void TestExcelReader::xlsSheetWidthAndName_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("useQuantity");
    QTest::addColumn<int>("fields");
    QTest::addColumn<int>("rows");
    // The sheet is five columns wide (A..E).
    QTest::newRow("five fields") << "Лист1" << false << 5 << 5;
    // "ЛИСТ1" in capitals still finds the sheet, and four fields plus the quantity column make the
    // five columns, so all five rows are read.
    QTest::newRow("four fields and the quantity") << "ЛИСТ1" << true << 4 << 5;
    // Five fields plus the quantity column make six, which does not fit a five-column sheet, and
    // the table is empty rather than failing.
    QTest::newRow("five fields and the quantity") << "Лист1" << true << 5 << 0;
    QTest::newRow("four fields without quantity") << "Лист1" << false << 4 << 0;
    // A sheet name that does not exist gives an empty table here, unlike .xlsx, where the active
    // sheet is read instead.
    QTest::newRow("no such sheet") << "Лист2" << false << 5 << 0;
}

void TestExcelReader::xlsSheetWidthAndName()
{
    QFETCH(QString, sheet);
    QFETCH(bool, useQuantity);
    QFETCH(int, fields);
    QFETCH(int, rows);
    const auto model = load(excelSource(testDataPath(QStringLiteral("wb_sample.xls")),
                                        excelSettingsText(sheet, false, useQuantity, 3), fields),
                            columnIds({0}));
    QVERIFY(model);
    QCOMPARE(model->rowCount(), rows);
}

void TestExcelReader::xlsHiddenColumnsAreNotFields_data()
{
    // A field id and the quantity column are positions in the dialog's
    // column list, which leaves hidden columns out. Hidden cells hold
    // numbers from 71 up, which no listed column holds.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("captions");
    QTest::addColumn<int>("quantity");  // list position, -1 for none
    QTest::addColumn<int>("fields");
    QTest::addColumn<QStringList>("bound");
    QTest::addColumn<QList<QStringList>>("texts");
    QTest::addColumn<QList<int>>("counts");
    // Name of the fixture holding the sheets with hidden columns, shared by most rows below.
    const QString columns = QStringLiteral("wb_hidden_columns.xls");
    const QList<QStringList> rows{{"К1", "Ц1"}, {"К2", "Ц2"}};
    const QList<QStringList> captionAndRows{{"Код", "Цена"}, {"К1", "Ц1"}, {"К2", "Ц2"}};
    // The first four columns in each row give the fixture, sheet, captions and quantity position;
    // these go to excelSettingsText as the captions flag, the quantity flag (position >= 0) and
    // the position itself.
    QTest::newRow("hidden between the fields") << "wb_hidden.xls" << "Товары" << true << -1 << 2 << QStringList{"0", "1"}
                                               << QList<QStringList>{{"Молоко", "59.9"}, {"Хлеб", "25"}}
                                               << QList<int>{1, 1};
    QTest::newRow("hidden before the fields") << columns << "Перед" << true << -1 << 2 << QStringList{"0", "1"} << rows
                                              << QList<int>{1, 1};
    QTest::newRow("hidden before the fields, no captions") << columns << "Перед" << false << -1 << 2
                                                           << QStringList{"0", "1"} << captionAndRows
                                                           << QList<int>{1, 1, 1};
    QTest::newRow("hidden after all fields, bound in reverse")
        << columns << "После" << true << -1 << 2 << QStringList{"1", "0"}
        << QList<QStringList>{{"Ц1", "К1"}, {"Ц2", "К2"}} << QList<int>{1, 1};
    // Quantity position 1 counts only listed columns, so it reaches the column after the hidden
    // one; the counts 3 and 5 come from there, not from the hidden cells numbered from 71 up.
    QTest::newRow("quantity after a hidden column") << columns << "Количество" << true << 1 << 2
                                                    << QStringList{"0", "2"} << rows << QList<int>{3, 5};
    QTest::newRow("quantity after a hidden column, no captions") << columns << "Количество" << false << 1 << 2
                                                                 << QStringList{"0", "2"} << captionAndRows
                                                                 << QList<int>{1, 3, 5};
    QTest::newRow("several hidden columns") << columns << "Несколько" << true << 2 << 2 << QStringList{"0", "1"}
                                            << rows << QList<int>{3, 5};
    QTest::newRow("several hidden columns, one field bound") << columns << "Несколько" << true << 2 << 2
                                                             << QStringList{"1"}
                                                             << QList<QStringList>{{"Ц1"}, {"Ц2"}}
                                                             << QList<int>{3, 5};
    // Hidden columns are told by a row that is not hidden.
    QTest::newRow("hidden first row and column") << columns << "Строка" << true << -1 << 2 << QStringList{"0", "1"}
                                                 << rows << QList<int>{1, 1};
    // A hidden row alone hides no column, so the two listed columns are read as they stand,
    // captions included as the first row.
    QTest::newRow("hidden first row, no hidden column") << columns << "Без столбцов" << false << -1 << 2
                                                        << QStringList{"0", "1"} << captionAndRows
                                                        << QList<int>{1, 1, 1};
    // The hidden column is no field: a source that counts it does not fit the sheet.
    QTest::newRow("hidden column counted as a field") << "wb_hidden.xls" << "Товары" << true << -1 << 3
                                                      << QStringList{"0", "1"} << QList<QStringList>{}
                                                      << QList<int>{};
}

void TestExcelReader::xlsHiddenColumnsAreNotFields()
{
    QFETCH(QString, fixture);
    QFETCH(QString, sheet);
    QFETCH(bool, captions);
    QFETCH(int, quantity);
    QFETCH(int, fields);
    QFETCH(QStringList, bound);
    QFETCH(QList<QStringList>, texts);
    QFETCH(QList<int>, counts);
    // The quantity flag is derived from the position, so -1 in the test data turns the quantity
    // column off rather than pointing at a column.
    const auto model = load(excelSource(testDataPath(fixture),
                                        excelSettingsText(sheet, captions, quantity >= 0, quantity), fields),
                            bound);
    QVERIFY(model);
    QCOMPARE(fieldTexts(model.get()), texts);
    QCOMPARE(::counts(model.get()), counts);
}

// The same fixture is copied under different names to show that the file's suffix, not its
// content, selects the parser.
void TestExcelReader::pathSuffixChoosesTheFormat_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("rows");
    QTest::newRow("upper-case XLSX") << "wb_sample.xlsx" << "data.XLSX" << "Товары" << 4;
    QTest::newRow("mixed-case Xls") << "wb_sample.xls" << "data.Xls" << "Лист1" << 4;
    // The .xlsm suffix is not read as .xlsx, so the table is empty although the content is a valid
    // .xlsx workbook.
    QTest::newRow("xlsm") << "wb_sample.xlsx" << "data.xlsm" << "Товары" << 0;
    // The last letter decides: an .xls file named .xlsx is not read as .xls.
    QTest::newRow("xls named xlsx") << "wb_sample.xls" << "wrong.xlsx" << "Лист1" << 0;
}

void TestExcelReader::pathSuffixChoosesTheFormat()
{
    QFETCH(QString, fixture);
    QFETCH(QString, name);
    QFETCH(QString, sheet);
    QFETCH(int, rows);
    const QString path = copyFixture(fixture, name);
    QVERIFY(!path.isEmpty());
    // The .xls fixture declares four fields and uses the quantity column, making five columns; the
    // .xlsx fixture declares six fields without quantity.
    const int fields = fixture.endsWith(QLatin1String(".xls")) ? 4 : 6;
    const auto model = load(excelSource(path, excelSettingsText(sheet, true, fixture.endsWith(QLatin1String(".xls")), 3),
                                        fields),
                            columnIds({0}));
    QVERIFY(model);
    QCOMPARE(model->rowCount(), rows);
}

// Each row gives a fixture, or an empty string when the test writes the file itself, and the name
// it is saved under; every case must give a model with no rows.
void TestExcelReader::damagedWorkbooksGiveEmptyTables_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("name");
    QTest::newRow("truncated xlsx") << "wb_truncated.xlsx" << "t.xlsx";
    QTest::newRow("corrupt xlsx") << "wb_corrupt.xlsx" << "c.xlsx";
    QTest::newRow("csv named xls") << "csv_utf8.csv" << "c.xls";
    // Built by the test from the first half of the bytes of the sample .xls.
    QTest::newRow("truncated xls") << "" << "half.xls";
    QTest::newRow("empty xlsx") << "" << "empty.xlsx";
    // A package whose workbook part is padded so that it unpacks to far more than its compressed
    // size.
    QTest::newRow("xlsx unpacking beyond its bounds") << "" << "bomb.xlsx";
}

void TestExcelReader::damagedXlsSheetsGiveEmptyTables_data()
{
    // Sheet "S", two columns, one row.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("rows");
    // The one undamaged fixture shows that the sheet, two columns and bound fields give a row, so
    // a 0 in the other rows comes from the damage alone.
    QTest::newRow("undamaged") << "wb_small.xls" << 1;
    QTest::newRow("missing shared text") << "wb_bad_sst_index.xls" << 0;
    QTest::newRow("cells beyond column 256") << "wb_bad_column.xls" << 0;
    QTest::newRow("record beyond the stream") << "wb_bad_record_length.xls" << 0;
    QTest::newRow("shared texts cut short") << "wb_bad_sst_cut.xls" << 0;
    // An encrypted workbook is treated like a damaged one: an empty table, not a failed load.
    QTest::newRow("encrypted") << "wb_bad_password.xls" << 0;
}

void TestExcelReader::damagedXlsSheetsGiveEmptyTables()
{
    QFETCH(QString, fixture);
    QFETCH(int, rows);
    const auto model = load(excelSource(testDataPath(fixture), excelSettingsText(QStringLiteral("S"), false, false, -1), 2),
                            columnIds({0, 1}));
    QVERIFY(model);
    QCOMPARE(model->rowCount(), rows);
}

// Every file here must still give a model, only with zero rows, so damage never makes load return
// null.
void TestExcelReader::damagedWorkbooksGiveEmptyTables()
{
    QFETCH(QString, fixture);
    QFETCH(QString, name);
    QString path;
    // Halving the bytes cuts the .xls stream part-way, leaving a file whose start is valid.
    if (name == QLatin1String("half.xls")) {
        QFile in(testDataPath(QStringLiteral("wb_sample.xls")));
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        path = dir.filePath(name);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes.left(bytes.size() / 2));
    } else if (name == QLatin1String("bomb.xlsx")) {
        path = dir.filePath(name);
        Parts parts = minimalPackage();
        // Appends 20 << 20, that is 20,971,520 spaces, to the workbook part before zipping.
        parts["xl/workbook.xml"].append(QByteArray(20 << 20, ' '));
        QVERIFY(writeZip(path, parts));
    } else if (fixture.isEmpty()) {
        path = dir.filePath(name);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    } else {
        path = copyFixture(fixture, name);
    }
    const auto model = load(excelSource(path, excelSettingsText(QStringLiteral("Товары"), false, false, -1), 6),
                            columnIds({0, 1}));
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 0);
}

// Loads both formats with table editing disabled and then enables it again, so the later tests see
// editing on.
void TestExcelReader::disabledEditing()
{
    setDisableTableEditing(true);
    for (const QString &fixture : {QStringLiteral("wb_sample.xlsx"), QStringLiteral("wb_sample.xls")}) {
        const bool xls = fixture.endsWith(QLatin1String(".xls"));
        const auto model = load(excelSource(testDataPath(fixture),
                                            excelSettingsText(xls ? "Лист1" : "Товары", true, true, 3), xls ? 4 : 6),
                                columnIds({0, 1}));
        QVERIFY(model);
        QVERIFY(model->rowCount() > 0);
        // The two bound field cells, model columns 1 and 2, get the same non-editable flags,
        // compared as a raw integer.
        QCOMPARE(int(model->item(0, 1)->flags()), 33);
        QCOMPARE(int(model->item(0, 2)->flags()), 33);
        // The check column keeps the same flags it has when editing is enabled, as in xlsxRows.
        QCOMPARE(int(model->item(0, 0)->flags()), 61);
        // Model column 3 is the quantity column after the two fields, and it stays editable while
        // the fields do not.
        QVERIFY(model->item(0, 3)->isEditable());
    }
    setDisableTableEditing(false);
}

void TestExcelReader::failedLoadGivesEmptyTable_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("fields");
    QTest::addColumn<QByteArray>("point");
    // Each row names the place where dataLoadFaultHook throws: "excel" for the reader and "batch"
    // for a batch of rows, tested for both formats.
    QTest::newRow(".xlsx, the reader throws") << "wb_sample.xlsx" << "Товары" << 6 << QByteArray("excel");
    QTest::newRow(".xlsx, a row batch throws") << "wb_sample.xlsx" << "Товары" << 6 << QByteArray("batch");
    QTest::newRow(".xls, the reader throws") << "wb_sample.xls" << "лист1" << 4 << QByteArray("excel");
    QTest::newRow(".xls, a row batch throws") << "wb_sample.xls" << "лист1" << 4 << QByteArray("batch");
}

// A load that throws part-way ends as an empty table; the next one is whole.
void TestExcelReader::failedLoadGivesEmptyTable()
{
    QFETCH(QString, fixture);
    QFETCH(QString, sheet);
    QFETCH(int, fields);
    QFETCH(QByteArray, point);
    const DataSource source = excelSource(testDataPath(fixture), excelSettingsText(sheet, true, true, 3), fields);
    std::unique_ptr<QStandardItemModel> model;
    {
        // The fault is active only while this scoped object exists, so just the load inside the
        // braces is hit.
        const InjectedFault fault(dataLoadFaultHook, point.constData());
        model = load(source, columnIds({0, 1, 2}));
    }
    QVERIFY(model);
    // A load that throws part-way still yields a model, with every row dropped rather than part of
    // them kept.
    QCOMPARE(model->rowCount(), 0);
    // The second load runs with the fault gone and the same source, so its four rows show that the
    // failed load left nothing behind that stops the next one.
    model = load(source, columnIds({0, 1, 2}));
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 4);
}

// Builds a main that runs the test without creating a GUI application.
QTEST_GUILESS_MAIN(TestExcelReader)
#include "tst_sources_excelreader.moc"
