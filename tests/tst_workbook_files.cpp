/*
 * Qt Test cases for ExcelWorkbook and the readers beneath it. They cover opening .xlsx and .xls
 * files by suffix or by a given format, choosing sheets, and reading cell values, texts, dates and
 * hidden cells. They also check that damaged files are refused, that files unpacking beyond their
 * bounds are refused, and that SheetScanner logs the same calls as QXmlStreamReader. Each test
 * opens a fixture, or writes a package into the shared QTemporaryDir (usually minimalPackage with
 * one part changed), then calls open, then selectSheet, then the cell queries in that order, since
 * a sheet's cells are read only when it is selected. Data functions feed rows through QFETCH,
 * while checkPartRefusedForSize and checkXlsTexts hold the checks that several slots share.
 * PieceDevice feeds the scanner in pieces and records the largest read asked of it, and
 * ShortTextsLog refuses long texts so that an early stop can be seen.
 */
#include "workbook/excelworkbook.h"
#include "workbook/workbooklimits.h"
#include "workbook/xlsworkbook.h"
#include "workbook/xlsxdocument.h"
#include "workbook/xlsxsheet.h"

#include "workbook_sheetlog.h"
#include "sources_xlsxpackage.h"
#include "testutil.h"
#include "workbook_xlsfile.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtEndian>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <limits>

using Patches = QList<QPair<int, quint32>>;
// Registers the list of (offset, value) pairs with the meta-type system, so QTest can carry it as
// a column of damagedCompoundFiles_data; without this, addColumn<Patches> and QFETCH would not
// compile.
Q_DECLARE_METATYPE(Patches)

namespace {

// Builds the expected date-times of the data rows, with hour, minute and second defaulting to
// midnight; this QDateTime constructor gives Qt::LocalTime, which the readers must also return.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Hands out its bytes at most 64 KB at a time, as a part is unpacked, and
// notes what the reader asks for: the most it asks at once is the size of
// its buffer.
class PieceDevice : public QIODevice
{
public:
    // Opened Unbuffered, so QIODevice keeps no buffer of its own and each read reaches readData
    // with the reader's own maxSize; largestRequest therefore records what the scanner asks for,
    // not what QIODevice asks.
    explicit PieceDevice(const QByteArray &bytes) : bytes(bytes) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    // Sequential, so a reader cannot seek back or learn the size in advance and must take the
    // bytes in the order they come.
    bool isSequential() const override { return true; }

    // The greatest maxSize seen so far; scannerKeepsLittleOfLongTexts requires it to stay at or
    // below 512 KB however long the input is.
    qint64 largestRequest = 0;
    // Bytes handed out so far. It is both the read position in bytes and, at the end, the measure
    // of how much of the input a reader took before stopping.
    qint64 given = 0;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        largestRequest = qMax(largestRequest, maxSize);
        // The least of the request, 64 KB and what is left: with 100000 bytes left and 1 MB asked,
        // 65536 bytes come back. Once given reaches the size, n is 0, which QIODevice reads as the
        // end of input.
        const qint64 n = qMin(qMin<qint64>(maxSize, 64 * 1024), bytes.size() - given);
        std::memcpy(data, bytes.constData() + given, size_t(n));
        given += n;
        return n;
    }
    // Read only: any write fails with -1.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray bytes;
};

// Reads a part with QXmlStreamReader into the log; error: its error, if any.
void readWithXmlReader(const QByteArray &xml, SheetScanner::Part part, SheetLog &log, QString &error)
{
    // QXmlStreamReader gets the whole array at once, while the scanner under test gets the same
    // bytes in pieces; this gives the reference the scanner must match.
    QXmlStreamReader reader(xml);
    if (part == SheetScanner::Worksheet)
        readSheetXml(reader, log);
    else
        readSharedStringsXml(reader, log);
    // Empty only when the reader ended without error. A handler's refusal, such as
    // ShortTextsLog's, comes back here as the reader's error string.
    error = reader.hasError() ? reader.errorString() : QString();
}

// Refuses a text of more than 100000 characters as it grows.
class ShortTextsLog : public SheetLog
{
public:
    // Called with the length the text has reached so far. Returning false stops the reading there:
    // 100000 characters pass and 100001 are refused.
    bool textGrew(int length) override
    {
        if (length <= 100000)
            return true;
        refusal = QStringLiteral("text too long");
        return false;
    }
    // The refusal, once there is one, takes the place of whatever error SheetLog itself holds.
    QString error() const override { return refusal.isEmpty() ? SheetLog::error() : refusal; }

private:
    QString refusal;
};

} // namespace

// Private slots are run by QTest in order of declaration. A slot with a _data twin runs once for
// each row of it. All slots share the one temporary directory and overwrite files there by name.
class WorkbookTest : public QObject
{
    Q_OBJECT

    QTemporaryDir temp;

    // Copies a fixture under a name of the test's choosing, so the suffix alone decides the
    // format. The earlier copy is removed first because QFile::copy does not overwrite; an empty
    // path is returned on failure, so the later open fails.
    QString copyOf(const QString &fixture, const QString &name)
    {
        const QString path = temp.filePath(name);
        QFile::remove(path);
        return QFile::copy(testDataPath(fixture), path) ? path : QString();
    }

    // The columns of the cases of checkPartRefusedForSize.
    static void partColumns()
    {
        // Shared by both data functions of checkPartRefusedForSize, so their rows have the
        // columns, and the order, that its QFETCH calls expect.
        QTest::addColumn<QString>("part");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("chunk");  // repeated `times` times after the head
        QTest::addColumn<int>("times");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<int>("unpacks");  // of the part: none when the zip gives it a size beyond its bound
        QTest::addColumn<QString>("message");
    }

    // A sheet with its closing tags cut off, ready for rows to follow; each row's tail closes it
    // again.
    static QByteArray sheetHead() { return sheetWith("").replace("</sheetData></worksheet>", ""); }

    // Writes the package with the part of the test's row (head, chunk
    // repeated, tail) and checks that it is refused with the row's message,
    // the part unpacked `unpacks` times.
    void checkPartRefusedForSize()
    {
        QFETCH(QString, part);
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, chunk);
        QFETCH(int, times);
        QFETCH(QByteArray, tail);
        QFETCH(int, unpacks);
        QFETCH(QString, message);
        // Every row writes to the same name; the file of the row before is overwritten.
        const QString path = temp.filePath(QStringLiteral("refused.xlsx"));
        // The part is head, chunk `times` over, then tail: 17 chunks of 1 MB of blanks make a
        // workbook part of 17 MB, past its bound of 16 MB.
        QVERIFY(writeZipRepeating(path, minimalPackage(), part, head, chunk, times, tail));
        // The repeated chunk packs into little, so what is refused is the size the part unpacks
        // to, not the size of the file.
        QVERIFY(QFileInfo(path).size() < 2 * 1024 * 1024);
        XlsxDocument document;
        QString error;
        // Sheet parts are unpacked only when a sheet is loaded, so the package must open and the
        // refusal must come from loadSheet. Other parts are read during open itself.
        if (part.startsWith(QLatin1String("xl/worksheets/"))) {
            QVERIFY2(document.open(path, error), qPrintable(error));
            // Counted before loading, so the difference is what loadSheet unpacked: 0 when the
            // zip's stated size was enough to refuse the part, 1 when it was refused while
            // unpacking.
            const int unpacked = document.unpackCount();
            QVERIFY(!document.loadSheet(0, error));
            QCOMPARE(document.unpackCount(), unpacked + unpacks);
        } else {
            // The same package with that part short reads it once.
            Parts reads = minimalPackage();
            // The reference package differs only in having that part short, so it opens and reads
            // each part once. Its count, less the one unpack of this part, plus the row's
            // `unpacks`, is what the refused open must show.
            reads[part] = head + tail;
            const QString readsPath = temp.filePath(QStringLiteral("reads.xlsx"));
            QVERIFY(writeZip(readsPath, reads));
            XlsxDocument reference;
            QString ignored;
            QVERIFY2(reference.open(readsPath, ignored), qPrintable(ignored));
            // Here the refusal comes from open, since the part is read while opening.
            QVERIFY(!document.open(path, error));
            // Example: if the reference opened after n unpacks, a part refused on its stated size
            // leaves the refused open at n - 1, and one refused as it expands leaves it at n.
            QCOMPARE(document.unpackCount(), reference.unpackCount() - 1 + unpacks);
        }
        // Checked last on both paths: the message names the part or the limit, and exceededLimits
        // tells refusal for size apart from damage.
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY(document.exceededLimits());
    }

    // Writes an .xls workbook of `texts` shared texts of `length` characters
    // and a cell of a text of its own, and reads it: it opens, and its sheet
    // reads, or it is refused with `message`.
    void checkXlsTexts(int texts, int length, const QString &message)
    {
        const QString path = temp.filePath(QStringLiteral("texts.xls"));
        // The cell holds "own", a text kept in the record itself rather than among the shared
        // texts, so it still reads when the shared texts are all empty.
        const QByteArray cell = xlsfile::record(
            0x0204, xlsfile::packed(quint16(0), quint16(0), quint16(15), quint16(3), quint8(0)) + "own");
        // The shared texts and that cell go into one workbook stream inside a compound file, as an
        // .xls holds them.
        QVERIFY(xlsfile::writeCompoundFile(
            path, xlsfile::workbookStream(xlsfile::repeatedSharedStrings(texts, length), cell, 1, 1)));
        ExcelWorkbook book;
        QString error;
        // Open must succeed exactly when no message is expected.
        QCOMPARE(book.open(path, error), message.isEmpty());
        if (message.isEmpty()) {
            // On success the sheet must read too, and the cell of its own text must come back at
            // row 1, column 1.
            QVERIFY2(book.selectSheet(0, &error), qPrintable(error));
            QCOMPARE(book.cellText(1, 1), QStringLiteral("own"));
            return;
        }
        // The whole error must equal the shared message of WorkbookLimits, not merely contain it,
        // so .xls and .xlsx refusals read alike.
        QCOMPARE(error, message);
        QVERIFY(book.exceededLimits());
        // A damaged workbook is no workbook too large.
        QVERIFY(!book.open(testDataPath("wb_bad_sst_cut.xls"), error));
        QVERIFY(!book.exceededLimits());
    }

private slots:
    void formatFollowsSuffix_data()
    {
        // Only .xlsx and .xls count, in any letter case. Other suffixes, and a dot in a directory
        // name with none in the file name, give UnknownFormat.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("format");
        QTest::newRow("xlsx") << "/a/data.xlsx" << int(ExcelWorkbook::Xlsx);
        QTest::newRow("upper XLSX") << "/a/data.XLSX" << int(ExcelWorkbook::Xlsx);
        QTest::newRow("mixed Xls") << "/a/data.Xls" << int(ExcelWorkbook::Xls);
        QTest::newRow("xlsm") << "/a/data.xlsm" << int(ExcelWorkbook::UnknownFormat);
        QTest::newRow("csv") << "/a/data.csv" << int(ExcelWorkbook::UnknownFormat);
        QTest::newRow("dotted dir, no suffix") << "/a.xls/data" << int(ExcelWorkbook::UnknownFormat);
    }

    void formatFollowsSuffix()
    {
        QFETCH(QString, path);
        QFETCH(int, format);
        // The enum is compared as int because the column holds an int; QTest needs no extra
        // meta-type for it.
        QCOMPARE(int(ExcelWorkbook::formatOf(path)), format);
    }

    void upperCaseSuffixOpensAndOtherSuffixesAreRefused()
    {
        ExcelWorkbook book;
        QString error;
        // copyOf gives the new path, so the upper-case suffix alone is what must be recognised.
        QVERIFY2(book.open(copyOf("wb_sample.xlsx", "DATA.XLSX"), error), qPrintable(error));
        QCOMPARE(book.format(), ExcelWorkbook::Xlsx);
        QVERIFY(book.open(copyOf("wb_sample.xls", "data.Xls"), error));
        QCOMPARE(book.format(), ExcelWorkbook::Xls);
        // The .xls sheet names come back decoded, Cyrillic included.
        QCOMPARE(book.sheetNames().first(), QStringLiteral("Лист1"));

        // The file's contents are a valid .xlsx, but the suffix is refused before they are read.
        QVERIFY(!book.open(copyOf("wb_sample.xlsx", "data.xlsm"), error));
        // A failed open also closes the workbook opened before it, leaving no sheet names.
        QVERIFY(!book.isOpen());
        QVERIFY(error.contains("data.xlsm"));
        QVERIFY(book.sheetNames().isEmpty());
        // The caller may still read it as what it is.
        QVERIFY(book.open(temp.filePath("data.xlsm"), ExcelWorkbook::Xlsx, error));
        QCOMPARE(book.sheetNames().size(), 2);
    }

    void xlsxSheetsAndSelection()
    {
        ExcelWorkbook book;
        QString error;
        QVERIFY2(book.open(testDataPath("wb_sample.xlsx"), error), qPrintable(error));
        QCOMPARE(book.sheetNames(), QStringList({"Товары", "Second"}));
        // After open the first sheet is current, though none of its cells has been read yet.
        QCOMPARE(book.currentSheet(), 0);
        QCOMPARE(book.rowCount(), 0);  // nothing read before a sheet is selected
        QVERIFY(!book.cellValue(1, 1).isValid());

        // Selecting by name reads that sheet; its first cell holds the sheet's own name.
        QVERIFY(book.selectSheet(QStringLiteral("Second"), &error));
        QCOMPARE(book.currentSheet(), 1);
        QCOMPARE(book.cellText(1, 1), QStringLiteral("Second"));

        // Names match exactly; a missing one leaves the selection and its cells.
        QVERIFY(!book.selectSheet(QStringLiteral("товары"), &error));
        QVERIFY(error.contains("товары"));
        QCOMPARE(book.currentSheet(), 1);
        QCOMPARE(book.cellText(1, 1), QStringLiteral("Second"));
        QCOMPARE(book.sheetIndex("товары"), -1);
        // Only the case-insensitive lookup finds "Товары" for "товары"; the exact one returns -1,
        // as selectSheet's failure implied.
        QCOMPARE(book.sheetIndex("товары", Qt::CaseInsensitive), 0);
        // With two sheets, index 2 and index -1 are both out of range, and neither failure moves
        // the selection from sheet 1.
        QVERIFY(!book.selectSheet(2, &error));
        QVERIFY(!book.selectSheet(-1, &error));
        QCOMPARE(book.currentSheet(), 1);

        QVERIFY(book.selectSheet(QStringLiteral("Товары"), &error));
        QCOMPARE(book.cellText(2, 1), QStringLiteral("Молоко"));
        // Counts run to the last row and column holding a cell: 7 rows and 6 columns on this
        // sheet.
        QCOMPARE(book.rowCount(), 7);
        QCOMPARE(book.columnCount(), 6);
    }

    void xlsxValues_data()
    {
        // Each row names a cell of sheet "Товары" in wb_sample.xlsx. A null value means an empty
        // cell, and text is what cellText must give.
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");

        QTest::newRow("shared string") << 1 << 1 << QVariant("Name") << "Name";
        QTest::newRow("Cyrillic shared string") << 2 << 1 << QVariant("Молоко") << "Молоко";
        // The phonetic hint of the rich text is left out of the value; only the runs are joined.
        QTest::newRow("rich text, phonetic hint left out") << 2 << 6 << QVariant("Жирность 3,2%") << "Жирность 3,2%";
        // The _x001D_ escape decodes to the control character it names.
        QTest::newRow("escaped control character") << 3 << 6 << QVariant("A\x1D" "B") << "A\x1D" "B";
        // The cell's value is the literal text "_x0041_", not the character "A": an escaped
        // underscore keeps the rest undecoded.
        QTest::newRow("escaped underscore") << 7 << 3 << QVariant("_x0041_") << "_x0041_";
        QTest::newRow("inline string with runs") << 4 << 1 << QVariant("Сыр inline") << "Сыр inline";
        QTest::newRow("formula string") << 4 << 4 << QVariant("abc") << "abc";
        // The value is the cached result of the formula, not the formula itself.
        QTest::newRow("formula string with formula") << 4 << 6 << QVariant("Сыр inline!") << "Сыр inline!";
        QTest::newRow("number") << 2 << 2 << QVariant(59.9) << "59.9";
        // Numbers are doubles; a whole number's text has no decimal part, so 3.0 shows as "3".
        QTest::newRow("integer quantity") << 2 << 4 << QVariant(3.0) << "3";
        QTest::newRow("zero quantity") << 3 << 4 << QVariant(0.0) << "0";
        QTest::newRow("exponent") << 5 << 2 << QVariant(1500.0) << "1500";
        QTest::newRow("negative") << 7 << 2 << QVariant(-2.0) << "-2";
        // Format codes with a quoted d, with colour sections, or with an escaped h must not make a
        // number a date.
        QTest::newRow("quoted d is no date") << 3 << 2 << QVariant(25.0) << "25";
        QTest::newRow("colour sections are no date") << 4 << 2 << QVariant(310.5) << "310.5";
        QTest::newRow("escaped h is no date") << 4 << 3 << QVariant(44927.0) << "44927";
        // An .xlsx boolean is a bool whose text is "true"; .xls booleans read as numbers instead
        // (see xlsSheetsAndValues).
        QTest::newRow("boolean") << 4 << 5 << QVariant(true) << "true";
        // Error values come back as their text, both for a plain error cell and for a formula
        // result.
        QTest::newRow("error value") << 5 << 3 << QVariant("#N/A") << "#N/A";
        QTest::newRow("formula error") << 7 << 4 << QVariant("#DIV/0!") << "#DIV/0!";
        // A cell with a style but no value is null, like a cell that is absent.
        QTest::newRow("styled empty cell") << 5 << 4 << QVariant() << "";
        QTest::newRow("formula without value") << 7 << 5 << QVariant() << "";
        QTest::newRow("missing row") << 6 << 1 << QVariant() << "";
        QTest::newRow("beyond last column") << 2 << 7 << QVariant() << "";
        QTest::newRow("beyond last row") << 8 << 1 << QVariant() << "";
        // Rows and columns count from 1, so row 0 has no cells.
        QTest::newRow("row 0") << 0 << 1 << QVariant() << "";
        // A position far beyond the sheet must give null, not fail.
        QTest::newRow("far beyond limits") << 2000000 << 20000 << QVariant() << "";
    }

    void xlsxValues()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        ExcelWorkbook book;
        QString error;
        QVERIFY(book.open(testDataPath("wb_sample.xlsx"), error));
        QVERIFY2(book.selectSheet(QStringLiteral("Товары"), &error), qPrintable(error));
        const QVariant actual = book.cellValue(row, column);
        // Nullness is compared first, so an empty cell matches only a null expectation. The type
        // is checked next, so 3.0 cannot pass as the string "3".
        QCOMPARE(actual.isNull(), value.isNull());
        if (!value.isNull()) {
            QCOMPARE(actual.userType(), value.userType());
            QCOMPARE(actual, value);
        }
        QCOMPARE(book.cellText(row, column), text);
        // No cell of these rows has a date format, so none may report a date.
        QVERIFY(!book.isDateCell(row, column));
        QVERIFY(!book.dateTimeValue(row, column).isValid());
    }

    void numbersAsTheSheetShowsThem_data()
    {
        // wb_numbers.xls holds the value of each row in column A; the .xlsx
        // cell holds it as spreadsheet programs write it, with 17 digits.
        QTest::addColumn<int>("row");
        // The rows show the rule both readers keep. At most 15 significant digits are shown,
        // rounded half away from zero, with zeros filling whole numbers below 1e21. An exponent is
        // used from 1e21 up and below 1e-6; for example 2^53 = 9007199254740992 shows as
        // 9007199254740990.
        QTest::addColumn<QString>("text");
        QTest::newRow("short decimal") << 1 << "12.3";
        QTest::newRow("0.1 + 0.2") << 2 << "0.3";
        QTest::newRow("one third") << 3 << "0.333333333333333";
        QTest::newRow("two thirds, rounded up") << 4 << "0.666666666666667";
        QTest::newRow("tie, away from zero") << 5 << "-197133695229185";
        QTest::newRow("tie in the fraction") << 6 << "7297984100177.13";
        QTest::newRow("16-digit whole number") << 7 << "2911769042944665";
        QTest::newRow("15 nines") << 8 << "999999999999999";
        QTest::newRow("1e15") << 9 << "1000000000000000";
        QTest::newRow("15 digits") << 10 << "123456789012345";
        QTest::newRow("0.0001") << 11 << "0.0001";
        QTest::newRow("below 0.0001") << 12 << "0.00001234";
        QTest::newRow("negative zero") << 13 << "0";
        QTest::newRow("smallest subnormal") << 14 << "4.94065645841247e-324";
        QTest::newRow("largest") << 15 << "1.79769313486232e+308";
        QTest::newRow("tiny negative") << 16 << "-2.5e-300";
        QTest::newRow("infinite") << 17 << "inf";
        QTest::newRow("not a number") << 18 << "nan";
        QTest::newRow("hundred") << 19 << "100";
        QTest::newRow("three-digit exponent") << 20 << "1e+100";
        QTest::newRow("barcode") << 21 << "4601234567890123";
        QTest::newRow("1.1 + 0.1") << 22 << "1.2";
        QTest::newRow("1.234E-6") << 23 << "0.000001234";
        QTest::newRow("2^53 - 1") << 24 << "9007199254740991";
        QTest::newRow("2^53") << 25 << "9007199254740990";
        QTest::newRow("negative barcode") << 26 << "-4601234567890123";
        QTest::newRow("1e21") << 27 << "1e+21";
        QTest::newRow("rounds up to 1e21") << 28 << "1e+21";
        QTest::newRow("1e-6") << 29 << "0.000001";
        QTest::newRow("rounds up to 1e-6") << 30 << "0.000001";
        QTest::newRow("just below 1e-6") << 31 << "9.99999999999e-07";
        QTest::newRow("17 digits") << 32 << "123456789.123457";
        QTest::newRow("1e20") << 33 << "100000000000000000000";
        QTest::newRow("20-digit whole number") << 34 << "12345678901234600000";
        QTest::newRow("0.1") << 35 << "0.1";
        QTest::newRow("small negative") << 36 << "-1.5e-07";
    }

    // .xls numbers in elapsed, date and time formats keep their value; the
    // text shows the elapsed total, the date or the time of day.
    void xlsFormatsOfElapsedTimeDateAndTime()
    {
        // The first five cells of row 1 hold 12.3 days, each in a different format.
        ExcelWorkbook xls;
        QString error;
        QVERIFY2(xls.open(testDataPath("wb_elapsed.xls"), error), qPrintable(error));
        QVERIFY2(xls.selectSheet(0, &error), qPrintable(error));
        // Worked out from 12.3: 12.3 x 24 = 295.2 hours, giving "295:12:00"; 12.3 x 1440 = 17712
        // minutes; 12.3 x 86400 = 1062720 seconds; serial 12 is 1900-01-12; and the fraction 0.3
        // of a day is 7.2 hours, giving "07:12:00".
        const QStringList texts{"295:12:00", "17712:00", "1062720", "1900-01-12", "07:12:00"};
        for (int column = 1; column <= texts.size(); ++column) {
            // The value stays 12.3 whatever the format; only the text changes.
            QCOMPARE(xls.cellValue(1, column).toDouble(), 12.3);
            QCOMPARE(xls.cellText(1, column), texts.at(column - 1));
        }
    }

    // Both readers give a number the text a spreadsheet shows for it.
    void numbersAsTheSheetShowsThem()
    {
        QFETCH(int, row);
        QFETCH(QString, text);
        ExcelWorkbook xls;
        QString error;
        QVERIFY2(xls.open(testDataPath("wb_numbers.xls"), error), qPrintable(error));
        QVERIFY2(xls.selectSheet(0, &error), qPrintable(error));
        QCOMPARE(xls.cellText(row, 1), text);
        // The value read from .xls becomes the value written into the .xlsx below.
        const double value = xls.cellValue(row, 1).toDouble();

        // 17 significant digits bring a double back exactly, so the .xlsx cell holds the very
        // value the .xls cell held, written as spreadsheet programs write it.
        const QByteArray stored = QByteArray::number(value, 'g', 17);
        const QString path = temp.filePath(QStringLiteral("number.xlsx"));
        // Each row overwrites number.xlsx with a package whose only cell is A1.
        QVERIFY(writeZip(path, minimalPackage("<row r=\"1\"><c r=\"A1\"><v>" + stored + "</v></c></row>")));
        ExcelWorkbook xlsx;
        QVERIFY2(xlsx.open(path, error), qPrintable(error));
        QVERIFY(xlsx.selectSheet(0, &error));
        // Both readers must give the same text for the same double.
        QCOMPARE(xlsx.cellText(1, 1), text);
        const double read = xlsx.cellValue(1, 1).toDouble();
        // NaN never equals itself, so two NaNs count as the same value.
        QVERIFY(read == value || (std::isnan(read) && std::isnan(value)));
    }

    void xlsxDates_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<double>("serial");
        QTest::addColumn<QDateTime>("dateTime");
        QTest::addColumn<QString>("text");
        // 45366 days after the 1900 epoch is 2024-03-15, and 0.4375 of a day is 10.5 hours, so
        // 45366.4375 is 10:30 that day.
        QTest::newRow("built-in 14") << 2 << 3 << 45366.0 << local(2024, 3, 15) << "2024-03-15";
        QTest::newRow("custom dd.mm.yyyy hh:mm") << 2 << 5 << 45366.4375 << local(2024, 3, 15, 10, 30) << "2024-03-15 10:30:00";
        QTest::newRow("custom with locale bracket") << 3 << 3 << 45000.0 << local(2023, 3, 15) << "2023-03-15";
        QTest::newRow("built-in 22") << 3 << 5 << 45366.5 << local(2024, 3, 15, 12) << "2024-03-15 12:00:00";
        // 0.75 of a day is 18:00, and with a serial below 1 the date-time falls on 1899-12-31, the
        // day of serial 0. The time format shows only the time.
        QTest::newRow("built-in 45, time of day") << 5 << 5 << 0.75 << local(1899, 12, 31, 18) << "18:00:00";
        // 1.25 days is 30 hours. As a date-time it is 06:00 on day 1, but the elapsed format shows
        // the total.
        QTest::newRow("elapsed hours, shown as their total") << 5 << 6 << 1.25 << local(1900, 1, 1, 6) << "30:00:00";
    }

    void xlsxDates()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(double, serial);
        QFETCH(QDateTime, dateTime);
        QFETCH(QString, text);
        ExcelWorkbook book;
        QString error;
        QVERIFY(book.open(testDataPath("wb_sample.xlsx"), error));
        QVERIFY(book.selectSheet(0, &error));
        QVERIFY(book.isDateCell(row, column));
        QCOMPARE(book.cellValue(row, column), QVariant(serial));
        QCOMPARE(book.dateTimeValue(row, column), dateTime);
        // Dates come back in local time, not UTC.
        QCOMPARE(book.dateTimeValue(row, column).timeSpec(), Qt::LocalTime);
        QCOMPARE(book.cellText(row, column), text);
    }

    void xlsxDatesByCellType_data()
    {
        // A cell of type "d" holds an ISO 8601 text; counted in the 1900
        // system, or kept as the text when it is no date after the epoch.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        // The date-time 10:30 on 2024-03-15 gives 45366 + 10.5 / 24 = 45366.4375.
        QTest::newRow("date and time") << QByteArray("2024-03-15T10:30:00") << QVariant(45366.4375)
                                       << "2024-03-15 10:30:00";
        QTest::newRow("date alone") << QByteArray("2024-03-15") << QVariant(45366.0) << "2024-03-15";
        // The offset is dropped: the clock time as written becomes the serial, with no shift to
        // UTC.
        QTest::newRow("offset: its own clock") << QByteArray("2024-03-15T10:30:00+03:00") << QVariant(45366.4375)
                                               << "2024-03-15 10:30:00";
        // The 1900 system counts a 29 February 1900 as serial 60, so 28 February is 59 and 1 March
        // is 61.
        QTest::newRow("before the 29 February 1900 that never was") << QByteArray("1900-02-28") << QVariant(59.0)
                                                                    << "1900-02-28";
        QTest::newRow("after it, a day more") << QByteArray("1900-03-01") << QVariant(61.0) << "1900-03-01";
        QTest::newRow("the epoch") << QByteArray("1899-12-31") << QVariant(0.0) << "1899-12-31";
        // A serial below 1 shows only its time of day, as in the built-in 45 case above.
        QTest::newRow("a time of day on the epoch") << QByteArray("1899-12-31T12:00:00") << QVariant(0.5) << "12:00:00";
        // A time before the epoch gives no serial; the cell keeps the stored text, and is no date.
        QTest::newRow("before the epoch") << QByteArray("1899-12-30T23:59:59") << QVariant("1899-12-30T23:59:59")
                                          << "1899-12-30T23:59:59";
        QTest::newRow("no date") << QByteArray("15.03.2024") << QVariant("15.03.2024") << "15.03.2024";
    }

    void xlsxDatesByCellType()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        const QString path = temp.filePath(QStringLiteral("dates.xlsx"));
        // Every row writes the same name, with its text in a cell of type "d" at A1.
        QVERIFY(writeZip(path, minimalPackage("<row r=\"1\"><c r=\"A1\" t=\"d\"><v>" + stored + "</v></c></row>")));
        ExcelWorkbook book;
        QString error;
        QVERIFY2(book.open(path, error), qPrintable(error));
        QVERIFY2(book.selectSheet(0, &error), qPrintable(error));
        QCOMPARE(book.cellValue(1, 1), value);
        // A cell counts as a date only when its text became a serial, that is, a double.
        QCOMPARE(book.isDateCell(1, 1), value.type() == QVariant::Double);
        QCOMPARE(book.cellText(1, 1), text);
    }

    void xlsxSparseRowsAndCellsWithoutReferences()
    {
        ExcelWorkbook book;
        QString error;
        QVERIFY(book.open(testDataPath("wb_sample.xlsx"), error));
        QVERIFY(book.selectSheet(1, &error));
        QCOMPARE(book.cellText(1, 1), QStringLiteral("Second"));
        QCOMPARE(book.cellValue(1, 2), QVariant(2.0));  // no reference: after A1
        QVERIFY(book.cellValue(1, 3).isNull());
        QCOMPARE(book.cellValue(1, 4), QVariant(4.0));
        QCOMPARE(book.cellValue(1, 5), QVariant(5.0));  // no reference: after D1
        QCOMPARE(book.cellValue(2, 3), QVariant(3.0));  // row without number follows row 1
        // Column 28 is AB; a boolean false shows as "false" in .xlsx.
        QCOMPARE(book.cellValue(10, 28), QVariant(false));
        QCOMPARE(book.cellText(10, 28), QStringLiteral("false"));
        // XFD is the last column, 16384.
        QCOMPARE(book.cellValue(11, 16384), QVariant(16384.0));  // XFD, row after 10
        QVERIFY(book.cellValue(12, 1).isNull());
        for (int row = 3; row <= 9; ++row)
            QVERIFY(book.cellValue(row, 1).isNull());
        // Row 11 and column XFD hold the last cells, giving 11 rows and 16384 columns.
        QCOMPARE(book.rowCount(), 11);
        QCOMPARE(book.columnCount(), 16384);
    }

    void xlsx1904ActiveTabAndPrefixedParts()
    {
        ExcelWorkbook book;
        QString error;
        QVERIFY2(book.open(testDataPath("wb_1904.xlsx"), error), qPrintable(error));
        QCOMPARE(book.sheetNames(), QStringList({"First", "Active"}));
        // The workbook marks its second sheet as the active tab, so open makes sheet 1 current
        // rather than sheet 0.
        QCOMPARE(book.currentSheet(), 1);
        QVERIFY(book.selectSheet(book.currentSheet(), &error));
        // Cells out of order, no styles part: plain numbers.
        QCOMPARE(book.cellValue(1, 1), QVariant(0.0));
        QCOMPARE(book.cellValue(1, 2), QVariant(1.0));
        QVERIFY(!book.isDateCell(1, 1));
        // A date by cell type, counted from 1904.
        QVERIFY(book.isDateCell(2, 1));
        QCOMPARE(book.dateTimeValue(2, 1), local(2024, 3, 15, 10, 30));
        // In the 1904 system, 10:30 on 2024-03-15 is 43904.4375, which is 1462 days below the
        // 45366.4375 it would be in the 1900 system.
        QCOMPARE(book.cellValue(2, 1), QVariant(43904.4375));
        QCOMPARE(book.cellText(2, 2), QStringLiteral("new"));  // the later of two equal cells
        QCOMPARE(book.rowCount(), 2);
        QCOMPARE(book.columnCount(), 2);
        QVERIFY(book.selectSheet(QStringLiteral("First"), &error));
        QCOMPARE(book.cellText(1, 1), QStringLiteral("first"));
    }

    void datesAndFormattedNumbers_data()
    {
        // The value is the cell's number, whole; the text is the one a
        // caption shows: the date, the time of day, an elapsed total, or the
        // number when it cannot be a date.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("date");
        QTest::addColumn<QDateTime>("dateTime");  // checked where valid
        QTest::addColumn<QString>("text");
        // 1904 system, an extension's workbookPr after it (as Excel writes it).
        const QString excel = QStringLiteral("wb_excel_1904.xlsx");
        // In the 1904 system day 0 is 1904-01-01, so day 11 is 1904-01-12.
        QTest::newRow("1904: day 11") << excel << "Dates" << 1 << 1 << 11.0 << true << local(1904, 1, 12) << "1904-01-12";
        QTest::newRow("1904: date and time") << excel << "Dates" << 1 << 2 << 43904.4375 << true
                                             << local(2024, 3, 15, 10, 30) << "2024-03-15 10:30:00";
        QTest::newRow("1904: day 0") << excel << "Dates" << 2 << 1 << 0.0 << true << local(1904, 1, 1) << "1904-01-01";
        // The same number without a date format is a plain number.
        QTest::newRow("1904: no date format") << excel << "Dates" << 2 << 2 << 11.0 << false << QDateTime() << "11";
        // openpyxl: date formats on numbers that cannot be dates; a
        // conditional format's number format numbered as the first date format.
        const QString openpyxl = QStringLiteral("wb_openpyxl_formats.xlsx");
        QTest::newRow("dd.mm.yyyy, the id of a conditional format too")
            << openpyxl << "Data" << 2 << 1 << 45366.0 << true << local(2024, 3, 15) << "2024-03-15";
        // A negative serial cannot be a date, so a date format shows the number.
        QTest::newRow("YY on a negative number") << openpyxl << "Data" << 3 << 1 << -1.2 << false << QDateTime() << "-1.2";
        // 3000000 lies past 2958465, the serial of 9999-12-31, so it shows as a number.
        QTest::newRow("yyyy-mm-dd beyond the year 9999")
            << openpyxl << "Data" << 4 << 1 << 3000000.0 << false << QDateTime() << "3000000";
        QTest::newRow(".xlsx date and time") << openpyxl << "Data" << 5 << 1 << 45366.4375 << true
                                             << local(2024, 3, 15, 10, 30) << "2024-03-15 10:30:00";
        QTest::newRow("hh:mm on a negative number") << openpyxl << "Data" << 6 << 1 << -0.5 << false << QDateTime() << "-0.5";
        // .xls written by LibreOffice.
        const QString libreoffice = QStringLiteral("wb_libreoffice.xls");
        QTest::newRow("M/D/YY") << libreoffice << "Formats" << 1 << 1 << 41684.35264774306 << true << local(2014, 2, 14)
                                << "2014-02-14";
        // 1.5 with a time-only format shows its time of day, 12:00; no date-time is checked for
        // rows with an invalid one.
        QTest::newRow("H:MM AM/PM") << libreoffice << "Formats" << 1 << 2 << 1.5 << true << QDateTime() << "12:00:00";
        // [H] and [HH] give the elapsed total, 12.3 days = 295.2 hours, written as "295:12:00".
        QTest::newRow("[H]:MM:SS") << libreoffice << "Formats" << 1 << 3 << 12.3 << true << QDateTime() << "295:12:00";
        QTest::newRow("[HH]") << libreoffice << "Formats" << 1 << 4 << 12.3 << true << QDateTime() << "295:12:00";
        // The date text leaves the fraction .75 out, while the value keeps it.
        QTest::newRow("YYYY-MM-DD with a fraction") << libreoffice << "Formats" << 1 << 5 << 45000.75 << true
                                                    << local(2023, 3, 15) << "2023-03-15";
        // [MM]:SS gives 12.3 x 1440 = 17712 whole minutes and 0 seconds.
        QTest::newRow("[MM]:SS") << libreoffice << "Formats" << 1 << 6 << 12.3 << true << QDateTime() << "17712:00";
        QTest::newRow(".xls date format on a negative number")
            << libreoffice << "Formats" << 1 << 7 << -1.2 << false << QDateTime() << "-1.2";
        QTest::newRow(".xls date format beyond the year 9999")
            << libreoffice << "Formats" << 1 << 8 << 3000000.0 << false << QDateTime() << "3000000";
        QTest::newRow(".xls date and time") << libreoffice << "Formats" << 1 << 9 << 45366.4375 << true
                                            << local(2024, 3, 15, 10, 30) << "2024-03-15 10:30:00";
    }

    void datesAndFormattedNumbers()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, sheet);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(double, value);
        QFETCH(bool, date);
        QFETCH(QDateTime, dateTime);
        QFETCH(QString, text);
        ExcelWorkbook book;
        QString error;
        QVERIFY2(book.open(testDataPath(fixture), error), qPrintable(error));
        QVERIFY2(book.selectSheet(sheet, &error), qPrintable(error));
        QCOMPARE(book.cellValue(row, column), QVariant(value));
        QCOMPARE(book.isDateCell(row, column), date);
        // The date-time is checked when one is expected, and also for every non-date, which must
        // give an invalid one. Date rows without an expected date-time skip the check.
        if (dateTime.isValid() || !date)
            QCOMPARE(book.dateTimeValue(row, column), dateTime);
        QCOMPARE(book.cellText(row, column), text);
    }

    void xlsxWrittenByOpenpyxl()
    {
        ExcelWorkbook book;
        QString error;
        QVERIFY2(book.open(testDataPath("wb_openpyxl.xlsx"), error), qPrintable(error));
        QCOMPARE(book.sheetNames(), QStringList({"Лист1", "Sheet2"}));
        QVERIFY(book.selectSheet(QStringLiteral("Лист1"), &error));
        QCOMPARE(book.cellText(1, 1), QStringLiteral("Наименование"));
        // The long digit string stays a text; it does not become a number.
        QCOMPARE(book.cellValue(2, 2), QVariant("4600000000011"));
        // Dates written by openpyxl follow their formats too, with and without a time.
        QCOMPARE(book.dateTimeValue(2, 3), local(2024, 5, 1));
        QCOMPARE(book.dateTimeValue(3, 3), local(2024, 5, 2, 8, 15));
        QCOMPARE(book.cellValue(3, 4), QVariant(5.0));
        QCOMPARE(book.rowCount(), 3);
        QVERIFY(book.selectSheet(QStringLiteral("Sheet2"), &error));
        QCOMPARE(book.cellValue(2, 2), QVariant(42.0));
        QCOMPARE(book.rowCount(), 2);
        QCOMPARE(book.columnCount(), 2);
    }

    void damagedFiles_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("opens");  // damage found only when the sheet is read
        QTest::addColumn<QString>("message");
        // An empty fixture stands for a path inside the temporary directory that is never created.
        QTest::newRow("missing xlsx") << "" << int(ExcelWorkbook::Xlsx) << false << "does not exist";
        QTest::newRow("missing xls") << "" << int(ExcelWorkbook::Xls) << false << "does not exist";
        // Each message is a part of the expected error, not the whole of it.
        QTest::newRow("truncated zip") << "wb_truncated.xlsx" << int(ExcelWorkbook::Xlsx) << false << "damaged";
        QTest::newRow("damaged sheet data") << "wb_corrupt.xlsx" << int(ExcelWorkbook::Xlsx) << true << "sheet1.xml";
        QTest::newRow("not a zip") << "make_workbooks.py" << int(ExcelWorkbook::Xlsx) << false << "not an Excel workbook";
        QTest::newRow("xlsx read as xls") << "wb_sample.xlsx" << int(ExcelWorkbook::Xls) << false << "not an Excel 97-2003";
        // An empty message matches any error; only a non-empty error is required.
        QTest::newRow("text read as xls") << "make_workbooks.py" << int(ExcelWorkbook::Xls) << false << "";
        QTest::newRow("xls read as xlsx") << "wb_sample.xls" << int(ExcelWorkbook::Xlsx) << false << "not an Excel workbook";
    }

    void damagedFiles()
    {
        QFETCH(QString, fixture);
        QFETCH(int, format);
        QFETCH(bool, opens);
        QFETCH(QString, message);
        // Absent files are looked for in the temporary directory, so no fixture of that name can
        // be found by mistake.
        const QString path = fixture.isEmpty() ? temp.filePath("absent.file") : testDataPath(fixture);
        ExcelWorkbook book;
        QString error;
        // The explicit format bypasses the suffix, so a script or an .xlsx can be read as the
        // wrong kind.
        QCOMPARE(book.open(path, ExcelWorkbook::Format(format), error), opens);
        if (opens) {
            // The file opened but its sheet fails; the sheet must then show no rows and no cells.
            QVERIFY(!book.selectSheet(0, &error));
            QCOMPARE(book.rowCount(), 0);
            QVERIFY(book.cellValue(1, 1).isNull());
        } else {
            QVERIFY(!book.isOpen());
        }
        // Every case, opened or not, must leave an error explaining itself.
        QVERIFY(!error.isEmpty());
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    void truncatedXls()
    {
        QFile source(testDataPath("wb_sample.xls"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QString path = temp.filePath("truncated.xls");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Only the first 3000 bytes of a valid .xls are kept.
        out.write(source.read(3000));
        out.close();
        ExcelWorkbook book;
        QString error;
        QVERIFY(!book.open(path, error));
        QVERIFY2(error.contains("damaged"), qPrintable(error));
    }

    void damagedParts_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QByteArray>("content");  // "-" removes the part
        QTest::addColumn<bool>("opens");
        // Rows that open and have a message expect selectSheet to fail with it.
        QTest::addColumn<QString>("message");  // empty: the sheet reads

        const QString wb = "xl/workbook.xml";
        const QString sheet = "xl/worksheets/sheet1.xml";
        QTest::newRow("no workbook part") << wb << QByteArray("-") << false << "xl/workbook.xml";
        QTest::newRow("workbook not XML") << wb << QByteArray("<workbook><sheets><sheet name=\"a\"") << false << "not valid XML";
        // The sheet names an r:id with no relationship, and the error must name the sheet, "Lost".
        QTest::newRow("sheet without relationship")
            << wb
            << QByteArray("<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                          "<sheets><sheet name=\"Lost\" r:id=\"rId9\"/></sheets></workbook>")
            << false << "Lost";
        QTest::newRow("shared strings not XML") << QString("xl/sharedStrings.xml") << QByteArray("<sst><si><t>a</si>") << false << "sharedStrings.xml";
        // A sheet's part is looked for only when the sheet is read, so the workbook still opens.
        QTest::newRow("no sheet part") << sheet << QByteArray("-") << true << "worksheets/sheet1.xml";
        QTest::newRow("empty sheet part") << sheet << QByteArray() << true << "not valid XML";
        QTest::newRow("unclosed cell") << sheet << sheetWith("<row r=\"1\"><c r=\"A1\"><v>1</v></row>") << true << "not valid XML";
        // XFE is one column past XFD, the last; a four-letter column lies past it too.
        QTest::newRow("column beyond XFD") << sheet << sheetWith("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>") << true << "XFE1";
        QTest::newRow("four letters") << sheet << sheetWith("<row r=\"1\"><c r=\"AAAA1\"><v>1</v></c></row>") << true << "AAAA1";
        // 1048577 is one row past the last, 1048576, whether it is given in the cell reference or
        // in the row's r attribute.
        QTest::newRow("row beyond limit") << sheet << sheetWith("<row><c r=\"A1048577\"><v>1</v></c></row>") << true << "A1048577";
        // A row number beyond the range of a 32-bit int must still be refused by name.
        QTest::newRow("huge row number") << sheet << sheetWith("<row><c r=\"A99999999999\"><v>1</v></c></row>") << true << "A99999999999";
        QTest::newRow("row attribute beyond limit") << sheet << sheetWith("<row r=\"1048577\"><c><v>1</v></c></row>") << true << "1048577";
        QTest::newRow("row 0") << sheet << sheetWith("<row r=\"1\"><c r=\"A0\"><v>1</v></c></row>") << true << "A0";
        QTest::newRow("digits first") << sheet << sheetWith("<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>") << true << "1A";
        QTest::newRow("cell before any row") << sheet << sheetWith("<c><v>1</v></c>") << true << "invalid cell reference";
        // After a cell at XFD, a cell without a reference would fall in column 16385.
        QTest::newRow("more cells than columns")
            << sheet << sheetWith("<row r=\"1\"><c r=\"XFD1\"><v>1</v></c><c><v>2</v></c></row>") << true << "invalid cell reference";
        // The cell asks for shared text 5 of the minimal package, and the error names the cell,
        // B1.
        QTest::newRow("missing shared string") << sheet << sheetWith("<row r=\"1\"><c r=\"B1\" t=\"s\"><v>5</v></c></row>") << true << "B1";
        QTest::newRow("nested value element") << sheet << sheetWith("<row r=\"1\"><c r=\"A1\"><v><b/></v></c></row>") << true << "unexpected element";
        // QXmlStreamReader decodes ahead of its parsing: the faulty bytes
        // further on are its complaint, not the cell before them.
        QTest::newRow("bad cell, then bad UTF-8")
            << sheet << sheetWith("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"1A\"><v>2</v></c>"
                                  "<c t=\"str\"><v>\xda\xe0</v></c></row>")
            << true << "incorrectly encoded";
        // The second argument of sheetWith adds bytes outside the rows; here they are a byte that
        // is never valid in UTF-8.
        QTest::newRow("bad UTF-8 after the cells") << sheet << sheetWith("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "\xff") << true << "not valid XML";
        QTest::newRow("prefixed cells")
            << sheet
            << QByteArray("<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
                          "<x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c></x:row></x:sheetData></x:worksheet>")
            << true << "";
        // A DOCTYPE is read by QXmlStreamReader, not by the quick scanner (see
        // scannerAgreesWithXmlReader), and the sheet still reads.
        QTest::newRow("document type read by QXmlStreamReader")
            << sheet << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE worksheet><worksheet><sheetData><row><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>")
            << true << "";
        // The dimension is only a claim; the cells decide.
        QTest::newRow("huge dimension claim")
            << sheet << sheetWith("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "<dimension ref=\"A1:XFD1048576\"/>") << true << "";
        // A claim beyond every limit changes nothing either: rowCount and columnCount come from
        // the one cell.
        QTest::newRow("absurd dimension claim")
            << sheet << sheetWith("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "<dimension ref=\"A1:ZZZZ99999999\"/>") << true << "";
    }

    void damagedParts()
    {
        QFETCH(QString, part);
        QFETCH(QByteArray, content);
        QFETCH(bool, opens);
        QFETCH(QString, message);
        Parts parts = minimalPackage();
        if (content == "-")
            parts.remove(part);
        else
            parts[part] = content;
        // The file is named after the row's data tag, so each row writes its own package.
        const QString path = temp.filePath(QString("case_%1.xlsx").arg(QTest::currentDataTag()));
        QVERIFY(writeZip(path, parts));

        ExcelWorkbook book;
        QString error;
        QCOMPARE(book.open(path, error), opens);
        if (!opens) {
            QVERIFY2(error.contains(message), qPrintable(error));
            return;
        }
        // The minimal package has one sheet, named "Data".
        QCOMPARE(book.sheetNames(), QStringList{"Data"});
        const bool reads = book.selectSheet(0, &error);
        QCOMPARE(reads, message.isEmpty());
        if (reads) {
            // Every row that reads holds only A1 = 1, so one row and one column.
            QCOMPARE(book.cellValue(1, 1), QVariant(1.0));
            QCOMPARE(book.rowCount(), 1);
            QCOMPARE(book.columnCount(), 1);
        } else {
            QVERIFY2(error.contains(message), qPrintable(error));
            // A sheet that fails leaves nothing behind: no rows, and a null cell.
            QCOMPARE(book.rowCount(), 0);
            QVERIFY(book.cellValue(1, 1).isNull());
        }
    }

    void xlsxExpansionIsBounded_data()
    {
        // Each case packs into little: the bounds are on what it unpacks to.
        QTest::addColumn<QString>("part");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("message");
        // 20 << 20 is 20 MB of blanks appended to a valid part; they pack into little but unpack
        // past 16 MB.
        const QByteArray blanks(20 << 20, ' ');
        QTest::newRow("workbook part of 20 MB")
            << "xl/workbook.xml" << minimalPackage().value("xl/workbook.xml") + blanks << false
            << "the part \"xl/workbook.xml\" unpacks to more than 16 MB";
        QTest::newRow("relationships of 20 MB")
            << "xl/_rels/workbook.xml.rels" << minimalPackage().value("xl/_rels/workbook.xml.rels") + blanks << false
            << "unpacks to more than 16 MB";
        QByteArray strings = "<sst>";
        // Each item "<si/>" is 5 bytes, so about 21 MB is reserved at once instead of growing the
        // array item by item.
        strings.reserve(5 * 4200000);
        // The loop runs from 0 to 4 x 1024 x 1024 inclusive: 4194305 items, one more than the
        // 4194304 allowed.
        for (int i = 0; i <= 4 * 1024 * 1024; ++i)
            strings += "<si/>";
        strings += "</sst>";
        QTest::newRow("4 million empty shared texts and one") << "xl/sharedStrings.xml" << strings << false
                                                              << "more than 4194304 shared texts";
    }

    void xlsxExpansionIsBounded()
    {
        QFETCH(QString, part);
        QFETCH(QByteArray, content);
        QFETCH(bool, opens);
        QFETCH(QString, message);
        Parts parts = minimalPackage();
        parts[part] = content;
        const QString path = temp.filePath(QStringLiteral("bounded.xlsx"));
        QVERIFY(writeZip(path, parts));
        // Each package stays under 1 MB on disk; the refusal is for what it unpacks to.
        QVERIFY(QFileInfo(path).size() < 1024 * 1024);
        ExcelWorkbook book;
        QString error;
        QCOMPARE(book.open(path, error), opens);
        QVERIFY2(error.contains(message), qPrintable(error));
        // Every refusal for size says "too large", besides naming its part or limit.
        QVERIFY(error.contains(QStringLiteral("too large")));
        QVERIFY(book.exceededLimits());
        // A damaged workbook is no workbook too large.
        QVERIFY(!book.open(testDataPath("wb_truncated.xlsx"), error));
        QVERIFY(!book.exceededLimits());
    }

    // How long the refusal takes is a line of bench_workbook_limits.
    void xlsxSheetOfTensOfMillionsOfCellsIsRefused()
    {
        // 1,000,000 rows of 30 cells: about 450 MB of sheet in 2 MB of file.
        QByteArray rows;
        // 1000 rows of 30 cells, repeated 1000 times below, make 1,000,000 rows and 30 million
        // cells. Each cell is 15 bytes, so a row is 461 bytes and the sheet about 461 MB.
        for (int r = 0; r < 1000; ++r)
            rows += "<row>" + QByteArray("<c><v>1</v></c>").repeated(30) + "</row>";
        const QString path = temp.filePath(QStringLiteral("cells.xlsx"));
        QVERIFY(writeZipRepeating(path, minimalPackage(), QStringLiteral("xl/worksheets/sheet1.xml"),
                                  sheetWith("").replace("</sheetData></worksheet>", ""), rows, 1000,
                                  "</sheetData></worksheet>"));
        QVERIFY(QFileInfo(path).size() < 3 * 1024 * 1024);
        ExcelWorkbook book;
        QString error;
        // The sheet is not read at open, so the refusal comes when it is selected.
        QVERIFY2(book.open(path, error), qPrintable(error));
        QVERIFY(!book.selectSheet(0, &error));
        QVERIFY2(error.contains(QStringLiteral("too large")), qPrintable(error));
        QVERIFY(book.exceededLimits());
        // A refused sheet leaves no partial rows.
        QCOMPARE(book.rowCount(), 0);
    }

    void xlsxLargeSheetWithinTheBoundsIsRead()
    {
        // 100,000 rows of 8 cells, each row with a comment of 2000 bytes:
        // a sheet of 200 MB, far fewer cells than a table may hold.
        QByteArray rows;
        // The comment's "--" pairs become "- ", since XML forbids "--" inside a comment; its 2000
        // bytes pad the sheet without adding cells.
        for (int r = 0; r < 100; ++r)
            rows += "<row>" + QByteArray("<c><v>7</v></c>").repeated(8) + "<!--" + QByteArray(2000, '-').replace("--", "- ")
                    + "--></row>";
        const QString path = temp.filePath(QStringLiteral("large.xlsx"));
        QVERIFY(writeZipRepeating(path, minimalPackage(), QStringLiteral("xl/worksheets/sheet1.xml"),
                                  sheetWith("").replace("</sheetData></worksheet>", ""), rows, 1000,
                                  "</sheetData></worksheet>"));
        ExcelWorkbook book;
        QString error;
        QVERIFY2(book.open(path, error), qPrintable(error));
        QVERIFY2(book.selectSheet(0, &error), qPrintable(error));
        // 100 rows repeated 1000 times make 100000 rows.
        QCOMPARE(book.rowCount(), 100000);
        QCOMPARE(book.columnCount(), 8);
        QCOMPARE(book.cellText(100000, 8), QStringLiteral("7"));
    }

    void xlsxPartBeyondItsBoundIsNotUnpacked_data()
    {
        partColumns();
        // 17 chunks of 1 MB of blanks after the part push it past its bound of 16 MB; no unpack is
        // expected.
        QTest::newRow("workbook part of 17 MB")
            << "xl/workbook.xml" << minimalPackage().value("xl/workbook.xml") << QByteArray(1 << 20, ' ') << 17
            << QByteArray() << 0 << "the part \"xl/workbook.xml\" unpacks to more than 16 MB";
        // 129 chunks of 1 MB of 'x' in one text make the shared strings part pass 128 MB.
        QTest::newRow("shared text of 129 MB") << "xl/sharedStrings.xml" << QByteArray("<sst><si><t>")
                                               << QByteArray(1 << 20, 'x') << 129 << QByteArray("</t></si></sst>") << 0
                                               << "the part \"xl/sharedStrings.xml\" unpacks to more than 128 MB";
        // Each chunk is a comment of exactly 1 MB: 4 + (2^20 - 7) + 3 bytes. 1025 of them pass the
        // sheet's bound of 1024 MB.
        QTest::newRow("sheet part of 1025 MB")
            << "xl/worksheets/sheet1.xml" << sheetHead() << "<!--" + QByteArray((1 << 20) - 7, 'x') + "-->" << 1025
            << QByteArray("</sheetData></worksheet>") << 0
            << "the part \"xl/worksheets/sheet1.xml\" unpacks to more than 1024 MB";
    }

    // The size the zip gives for a part is enough to refuse it: nothing of
    // it is unpacked.
    void xlsxPartBeyondItsBoundIsNotUnpacked() { checkPartRefusedForSize(); }

    void xlsxRefusalForSizeIsFinal_data()
    {
        partColumns();
        // 1024 empty items, 4097 times over, make 4195328 texts, 1024 past 4194304. The part is
        // under its size bound, so it is unpacked once and refused while being read.
        QTest::newRow("4 million empty shared texts and one")
            << "xl/sharedStrings.xml" << QByteArray("<sst>") << QByteArray("<si/>").repeated(1024) << 4097
            << QByteArray("</sst>") << 1 << WorkbookLimits::tooManySharedStrings();
        // A sheet of 129 MB is under its 1024 MB bound, so it is unpacked once; the one text of
        // 129 Mi characters exceeds what texts may hold, and the error names the sheet.
        QTest::newRow("a cell of more characters than the texts may hold")
            << "xl/worksheets/sheet1.xml" << sheetHead() + "<row><c t=\"inlineStr\"><is><t>" << QByteArray(1 << 20, 'x')
            << 129 << QByteArray("</t></is></c></row></sheetData></worksheet>") << 1
            << "The sheet \"Data\" is too large to be read.";
    }

    // A part refused for what it expands to is read no further and not again.
    void xlsxRefusalForSizeIsFinal() { checkPartRefusedForSize(); }

    // .xls shared texts are bounded as .xlsx ones are, with the same message.
    void xlsSharedTextsAreBoundedAsXlsxOnesAre_data()
    {
        QTest::addColumn<int>("texts");
        QTest::addColumn<bool>("opens");
        // The bound is inclusive: MaxSharedStrings texts open, and one more is refused.
        QTest::newRow("4 million empty shared texts") << WorkbookLimits::MaxSharedStrings << true;
        QTest::newRow("4 million empty shared texts and one") << WorkbookLimits::MaxSharedStrings + 1 << false;
    }

    void xlsSharedTextsAreBoundedAsXlsxOnesAre()
    {
        QFETCH(int, texts);
        QFETCH(bool, opens);
        // Length 0, so only the number of texts is tested, not their characters.
        checkXlsTexts(texts, 0, opens ? QString() : WorkbookLimits::tooManySharedStrings());
    }

    // The characters of .xls shared texts are bounded as those of .xlsx
    // texts (4097 x 32768 = 128 Mi + 32768 characters). A function of its
    // own: it takes seconds. The bound of the shared texts and the sheet's
    // own together is a case of bench_workbook_limits: it takes as long.
    void xlsSharedTextsOfMoreCharactersThanTheBoundAreRefused()
    {
        checkXlsTexts(4097, 32768, WorkbookLimits::tooManyCharacters());
    }


    void xlsSheetsAndValues()
    {
        ExcelWorkbook book;
        QString error;
        QVERIFY2(book.open(testDataPath("wb_sample.xls"), error), qPrintable(error));
        // Sheet names of the .xls are decoded from its own encoding.
        QCOMPARE(book.sheetNames(), QStringList({"Лист1", "Second"}));
        QCOMPARE(book.currentSheet(), 0);
        // Names match by exact case here too, as in .xlsx.
        QVERIFY(!book.selectSheet(QStringLiteral("лист1"), &error));
        QCOMPARE(book.sheetIndex("лист1", Qt::CaseInsensitive), 0);
        QVERIFY(book.selectSheet(0, &error));
        // libxls's lastrow is the 0-based last row, its lastcol the column count.
        QCOMPARE(book.rowCount(), 5);
        QCOMPARE(book.columnCount(), 5);

        QCOMPARE(book.cellValue(1, 1), QVariant("Наименование"));
        QCOMPARE(book.cellText(1, 4), QStringLiteral("Количество"));
        QCOMPARE(book.cellValue(2, 2), QVariant(59.9));
        QCOMPARE(book.cellText(2, 2), QStringLiteral("59.9"));
        QCOMPARE(book.cellText(2, 4), QStringLiteral("2.9"));
        QCOMPARE(book.cellText(3, 2), QStringLiteral("25"));
        QCOMPARE(book.cellText(3, 4), QStringLiteral("0.5"));
        QCOMPARE(book.cellText(5, 4), QStringLiteral("abc"));
        QCOMPARE(book.cellText(5, 5), QStringLiteral("1"));  // a boolean
        for (int column = 1; column <= 5; ++column)
            QVERIFY(book.cellValue(4, column).isNull());  // the empty row
        QVERIFY(book.cellValue(6, 1).isNull());
        QVERIFY(book.cellValue(1, 6).isNull());
        // Row 0 and column 0 lie outside the 1-based grid.
        QVERIFY(book.cellValue(0, 0).isNull());

        QVERIFY(!book.isDateCell(2, 2));
        // The cell in column C carries a date format; the one beside it does not.
        QVERIFY(book.isDateCell(2, 3));
        QCOMPARE(book.cellText(2, 3), QStringLiteral("2024-03-15"));
        QCOMPARE(book.dateTimeValue(2, 3), local(2024, 3, 15));
        QCOMPARE(book.cellValue(2, 3), QVariant(45366.0));
        QCOMPARE(book.cellText(3, 3), QStringLiteral("2024-03-15 10:30:00"));
        QCOMPARE(book.dateTimeValue(3, 3), local(2024, 3, 15, 10, 30));
        QCOMPARE(book.cellValue(3, 3), QVariant(45366.4375));
        QCOMPARE(book.cellText(5, 3), QStringLiteral("10:30:15"));
        // A time-only value falls on 1899-12-31, the day of serial 0.
        QCOMPARE(book.dateTimeValue(5, 3), local(1899, 12, 31, 10, 30, 15));

        QVERIFY(book.selectSheet(QStringLiteral("Second"), &error));
        QCOMPARE(book.cellText(1, 1), QStringLiteral("x"));
        // The second sheet's counts replace those of the first when it is selected.
        QCOMPARE(book.rowCount(), 1);
        QCOMPARE(book.columnCount(), 1);
    }

    void xlsBiff8Records_data()
    {
        // wb_biff8_records.xls, sheet "Records"; value null: an empty cell.
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("date");
        // Each row names a cell of sheet "Records"; date says whether isDateCell must hold.
        QTest::newRow("shared text") << 1 << 1 << QVariant("Name") << "Name" << false;
        QTest::newRow("label") << 1 << 3 << QVariant("Plain") << "Plain" << false;
        QTest::newRow("label, two-byte characters") << 1 << 2 << QVariant("Скрытый") << "Скрытый" << false;
        QTest::newRow("rich text label") << 1 << 4 << QVariant("Rich Жирный") << "Rich Жирный" << false;
        // Two records give the same cell; the later one's value wins.
        QTest::newRow("RK integer, the later record") << 2 << 1 << QVariant(43.0) << "43" << false;
        QTest::newRow("RK hundredths") << 2 << 2 << QVariant(12.34) << "12.34" << false;
        // A 16-digit number keeps its 15 significant digits, with a zero after them.
        QTest::newRow("number, 16 digits") << 2 << 3 << QVariant(4601234567890120.0) << "4601234567890120" << false;
        QTest::newRow("MULRK integer") << 2 << 4 << QVariant(-7.0) << "-7" << false;
        QTest::newRow("MULRK floating point") << 2 << 5 << QVariant(0.5) << "0.5" << false;
        QTest::newRow("MULRK hundredths") << 2 << 6 << QVariant(2.5) << "2.5" << false;
        QTest::newRow("formula number") << 3 << 1 << QVariant(3.5) << "3.5" << false;
        QTest::newRow("formula text from STRING") << 3 << 2 << QVariant("Формула") << "Формула" << false;
        // An .xls formula's boolean reads as 1.0, a number, unlike .xlsx's bool.
        QTest::newRow("formula boolean") << 3 << 3 << QVariant(1.0) << "1" << false;
        QTest::newRow("formula error") << 3 << 4 << QVariant("#DIV/0!") << "#DIV/0!" << false;
        QTest::newRow("formula empty text") << 3 << 5 << QVariant("") << "" << false;
        // A formula record with no cell value gives null, not an empty text.
        QTest::newRow("formula, no cell") << 3 << 6 << QVariant() << "" << false;
        // The date, time and date-time formats turn the same serials into texts, as in .xlsx.
        QTest::newRow("date format") << 4 << 1 << QVariant(45366.0) << "2024-03-15" << true;
        QTest::newRow("time format") << 4 << 2 << QVariant(0.4375) << "10:30:00" << true;
        QTest::newRow("date-time format") << 4 << 3 << QVariant(45366.4375) << "2024-03-15 10:30:00" << true;
        QTest::newRow("built-in date format") << 4 << 4 << QVariant(45000.0) << "2023-03-15" << true;
        QTest::newRow("boolean") << 4 << 5 << QVariant(0.0) << "0" << false;
        QTest::newRow("error") << 4 << 6 << QVariant("#N/A") << "#N/A" << false;
        // Cells of hidden rows are read like any others.
        QTest::newRow("in a hidden row") << 5 << 1 << QVariant("Скрытая строка") << "Скрытая строка" << false;
        QTest::newRow("beyond the cells") << 14 << 1 << QVariant() << "" << false;
    }

    void xlsBiff8Records()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QFETCH(bool, date);
        ExcelWorkbook book;
        QString error;
        QVERIFY2(book.open(testDataPath("wb_biff8_records.xls"), error), qPrintable(error));
        QVERIFY2(book.selectSheet(0, &error), qPrintable(error));
        const QVariant actual = book.cellValue(row, column);
        QCOMPARE(actual.isNull(), value.isNull());
        if (!value.isNull()) {
            QCOMPARE(actual.userType(), value.userType());
            QCOMPARE(actual, value);
        }
        QCOMPARE(book.cellText(row, column), text);
        QCOMPARE(book.isDateCell(row, column), date);
    }

    void xlsSharedTextsAcrossContinuationRecords_data()
    {
        // Cut every 40 bytes: one-byte characters going on as two-byte ones
        // and back, the cut between a header and its characters, inside
        // rich-text runs and inside phonetic data.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::newRow("one-byte, then two-byte characters") << 6 << "Split-across-records: Жёлтый цвет";
        QTest::newRow("with formatting runs") << 7 << "Жирный bold text";
        QTest::newRow("with phonetic data") << 8 << "ふりがな付き";
        QTest::newRow("across several records")
            << 9 << QString(100, QLatin1Char('x')) + QString(50, QChar(0x0416)) + QString(30, QLatin1Char('y'));
        QTest::newRow("empty") << 10 << "";
        QTest::newRow("last, runs and phonetic data after it") << 11 << "Last one";
    }

    void xlsSharedTextsAcrossContinuationRecords()
    {
        QFETCH(int, row);
        QFETCH(QString, text);
        ExcelWorkbook book;
        QString error;
        QVERIFY2(book.open(testDataPath("wb_biff8_records.xls"), error), qPrintable(error));
        QVERIFY2(book.selectSheet(0, &error), qPrintable(error));
        QCOMPARE(book.cellText(row, 1), text);
    }

    void xlsSheetsHiddenCellsAndMiniStream()
    {
        // The workbook stream is small enough to lie in the mini stream.
        QFile file(testDataPath("wb_biff8_records.xls"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The fixture's own bytes are checked first, so the reads below go through the mini stream
        // only while the fixture keeps that layout.
        QVERIFY(qFromLittleEndian<quint32>(bytes.constData() + 1024 + 128 + 0x78) < 4096);

        ExcelWorkbook book;
        QString error;
        QVERIFY2(book.open(testDataPath("wb_biff8_records.xls"), error), qPrintable(error));
        QCOMPARE(book.sheetNames(), QStringList({"Records", "Chart", "Последний"}));
        QVERIFY(book.selectSheet(0, &error));
        // 13 rows and 6 columns on "Records", counting the rows of the cross-record texts.
        QCOMPARE(book.rowCount(), 13);
        QCOMPARE(book.columnCount(), 6);
        // Column B and row 5 are hidden.
        for (int row = 1; row <= 13; ++row) {
            for (int column = 1; column <= 6; ++column)
                QCOMPARE(book.isHiddenCell(row, column), column == 2 || row == 5);
        }
        // Row 0 lies outside the sheet, so it is not hidden even in the hidden column.
        QVERIFY(!book.isHiddenCell(0, 2));
        // The chart embedded in the sheet has a cell of its own that is not the sheet's.
        QCOMPARE(book.cellText(1, 1), QStringLiteral("Name"));
        // A chart sheet reads as an empty sheet.
        QVERIFY(book.selectSheet(1, &error));
        QCOMPARE(book.rowCount(), 0);
        QCOMPARE(book.columnCount(), 0);
        // Hidden cells follow the selected sheet, so column B is no longer hidden on the chart
        // sheet.
        QVERIFY(!book.isHiddenCell(1, 2));
        QVERIFY(book.selectSheet(QStringLiteral("Последний"), &error));
        QCOMPARE(book.cellText(1, 1), QStringLiteral("last"));
        QCOMPARE(book.rowCount(), 1);

        // .xlsx knows no hidden cells.
        QVERIFY(book.open(testDataPath("wb_sample.xlsx"), error));
        QVERIFY(book.selectSheet(0, &error));
        QVERIFY(!book.isHiddenCell(1, 2));
    }

    void damagedXlsRecords_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("opens");  // damage found only when the sheet is read
        QTest::addColumn<QString>("message");
        QTest::newRow("shared text index") << "wb_bad_sst_index.xls" << true << "missing shared text";
        QTest::newRow("cells beyond column 256") << "wb_bad_column.xls" << true << "outside the sheet";
        QTest::newRow("sheet beyond the stream") << "wb_bad_sheet_offset.xls" << true << "damaged";
        QTest::newRow("record beyond the stream") << "wb_bad_record_length.xls" << true << "damaged";
        QTest::newRow("label longer than its record") << "wb_bad_label_length.xls" << true << "damaged";
        // Damage in the workbook's shared texts or its encryption is found while opening; the
        // other rows fail only when the sheet is read.
        QTest::newRow("shared texts cut short") << "wb_bad_sst_cut.xls" << false << "cut short";
        QTest::newRow("encrypted") << "wb_bad_password.xls" << false << "password";
    }

    void damagedXlsRecords()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, opens);
        QFETCH(QString, message);
        ExcelWorkbook book;
        QString error;
        QCOMPARE(book.open(testDataPath(fixture), error), opens);
        if (opens) {
            QVERIFY(!book.selectSheet(0, &error));
            // A sheet that fails leaves no rows, no columns and no cells.
            QCOMPARE(book.rowCount(), 0);
            QCOMPARE(book.columnCount(), 0);
            QVERIFY(book.cellValue(1, 1).isNull());
        }
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    void xlsCharacterSet_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<QByteArray>("decodedAs");  // the codec that gives the expected texts
        // A code page the file declares wins over the charset asked for.
        QTest::newRow("declared 1251, UTF-8 asked") << "wb_biff5_cp1251.xls" << QByteArray("UTF-8") << QByteArray("windows-1251");
        QTest::newRow("declared 1251, 1251 asked") << "wb_biff5_cp1251.xls" << QByteArray("windows-1251") << QByteArray("windows-1251");
        // A file declaring no code page is read in the one asked for.
        QTest::newRow("undeclared, 1251 asked") << "wb_biff5_nocodepage.xls" << QByteArray("windows-1251") << QByteArray("windows-1251");
        // UTF-8 has no code page of its own, so it falls back to 1252 (see
        // codePageOfCharacterSetNames).
        QTest::newRow("undeclared, UTF-8 asked") << "wb_biff5_nocodepage.xls" << QByteArray("UTF-8") << QByteArray("windows-1252");
        // A file that claims ASCII is read in the code page asked for; the claim gives way.
        QTest::newRow("ASCII claimed, 1251 asked") << "wb_biff5_ascii.xls" << QByteArray("windows-1251") << QByteArray("windows-1251");
        QTest::newRow("ASCII claimed, CP1251 asked") << "wb_biff5_ascii.xls" << QByteArray("CP1251") << QByteArray("windows-1251");
    }

    void xlsCharacterSet()
    {
        QFETCH(QString, fixture);
        QFETCH(QByteArray, charset);
        QFETCH(QByteArray, decodedAs);
        QTextCodec *cp1251 = QTextCodec::codecForName("windows-1251");
        QTextCodec *codec = QTextCodec::codecForName(decodedAs);
        QVERIFY(cp1251 && codec);
        // The fixture's texts are windows-1251 bytes, so the expected text is those bytes decoded
        // with decodedAs. With windows-1251 this is the text itself; with windows-1252 it is the
        // same bytes read as Latin letters.
        const auto expected = [&](const QString &text) { return codec->toUnicode(cp1251->fromUnicode(text)); };

        ExcelWorkbook book;
        QString error;
        QVERIFY2(book.open(testDataPath(fixture), error, charset), qPrintable(error));
        QCOMPARE(book.sheetNames(), QStringList{expected("Лист")});
        QVERIFY(book.selectSheet(0, &error));
        QCOMPARE(book.cellText(1, 1), expected("Привет"));
        QCOMPARE(book.cellText(2, 2), expected("Ёж"));
        // ASCII reads alike in every code page.
        QCOMPARE(book.cellText(3, 1), QStringLiteral("plain"));
        QCOMPARE(book.rowCount(), 3);
        QCOMPARE(book.columnCount(), 2);
    }

    // Writes value's four bytes lowest first over the four at offset, so the data keeps its size;
    // for example 0x00060001 becomes the bytes 01 00 06 00.
    static void patchLittleEndian(QByteArray &data, int offset, quint32 value)
    {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((value >> (8 * i)) & 0xFF);
        data.replace(offset, 4, bytes);
    }

    void codePageOfCharacterSetNames_data()
    {
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<int>("codePage");
        // Names of Windows and IBM code pages give their number; others, such as UTF-8 and KOI8-R,
        // fall back to 1252.
        QTest::newRow("windows-1251") << QByteArray("windows-1251") << 1251;
        QTest::newRow("IBM866") << QByteArray("IBM866") << 866;
        QTest::newRow("CP1250") << QByteArray("CP1250") << 1250;
        QTest::newRow("UTF-8") << QByteArray("UTF-8") << 1252;
        QTest::newRow("KOI8-R") << QByteArray("KOI8-R") << 1252;
    }

    void codePageOfCharacterSetNames()
    {
        QFETCH(QByteArray, charset);
        QFETCH(int, codePage);
        QCOMPARE(XlsWorkbook::codePageFor(charset), codePage);
    }

    void damagedCompoundFiles_data()
    {
        // wb_biff5_nocodepage.xls: sector 0 the FAT, 1 the directory, 2 the
        // mini FAT, 3 on the mini stream.
        // Each patch: an offset and the little-endian value written there.
        QTest::addColumn<Patches>("patches");
        QTest::addColumn<int>("change");  // bytes added (zeros) or, when negative, cut off
        QTest::newRow("directory outside the file") << Patches{{0x30, 0x7FFFFFF0}} << 0;
        QTest::newRow("FAT chain looping on itself") << Patches{{512 + 4, 1}} << 0;
        QTest::newRow("FAT chain leaving the FAT") << Patches{{512 + 4, 0x00FFFFFF}} << 0;
        QTest::newRow("no FAT sectors") << Patches{{0x2C, 0}} << 0;
        QTest::newRow("more FAT sectors than the file holds") << Patches{{0x2C, 0x10000000}} << 0;
        QTest::newRow("FAT sector outside the file") << Patches{{0x4C, 0x7FFFFFF0}} << 0;
        // 120 FAT sectors: 109 in the header, the DIFAT at sector 10 names itself as the next one.
        QTest::newRow("DIFAT chain looping on itself")
            << Patches{{0x2C, 120}, {0x44, 10}, {11 * 512 + 508, 10}} << 120 * 512;
        QTest::newRow("sector size of 2 bytes") << Patches{{0x1E, 0x00060001}} << 0;
        QTest::newRow("mini FAT chain looping on itself") << Patches{{1536, 0}} << 0;
        QTest::newRow("stream larger than the file") << Patches{{1024 + 128 + 0x78, 0x7FFFFFF0}} << 0;
        QTest::newRow("root storage missing") << Patches{{1024 + 0x40, 0x00010000}} << 0;
        // No patch: 600 bytes are cut from the end of the file.
        QTest::newRow("cut in the mini stream") << Patches{} << -600;
    }

    void damagedCompoundFiles()
    {
        QFETCH(Patches, patches);
        QFETCH(int, change);
        QFile file(testDataPath("wb_biff5_nocodepage.xls"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray data = file.readAll();
        // The size changes before the patches are written, so a patch may land in the zeros just
        // added.
        if (change > 0)
            data.append(QByteArray(change, '\0'));
        else
            data.chop(-change);
        // Patches apply in order, so a later one may overwrite an earlier one.
        for (const auto &patch : patches)
            patchLittleEndian(data, patch.first, patch.second);
        const QString path = temp.filePath("damaged.xls");
        QFile out(path);
        // Truncate, so nothing of an earlier row's longer file is left at the end.
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(data);
        out.close();
        ExcelWorkbook book;
        QString error;
        // Every kind of damage must fail with "damaged" and leave the workbook closed, not open on
        // half-read data.
        QVERIFY(!book.open(path, error, "windows-1251"));
        QVERIFY2(error.contains("damaged"), qPrintable(error));
        QVERIFY(!book.isOpen());
    }

    void serials_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QDateTime>("expected");
        // In the 1900 system, serial 1 is 1900-01-01.
        QTest::newRow("day 1") << 1.0 << false << local(1900, 1, 1);
        QTest::newRow("28 Feb 1900") << 59.0 << false << local(1900, 2, 28);
        // Serial 60 is the 29 February 1900 that never was; it is read as 1 March, the same day as
        // 61.
        QTest::newRow("the 29 Feb 1900 that never was") << 60.0 << false << local(1900, 3, 1);
        QTest::newRow("1 Mar 1900") << 61.0 << false << local(1900, 3, 1);
        QTest::newRow("time only") << 0.5 << false << local(1899, 12, 31, 12);
        // 1e-9 of a day is about 86 microseconds, so rounding to the millisecond carries the time
        // to midnight of the next day.
        QTest::newRow("rounds to the millisecond") << 45366.999999999 << false << local(2024, 3, 16);
        QTest::newRow("seconds") << 45366.0 + (10 * 3600 + 15 * 60 + 30) / 86400.0 << false << local(2024, 3, 15, 10, 15, 30);
        // 2958465 is the last serial accepted, 9999-12-31; 2958466 is refused further down.
        QTest::newRow("last day") << 2958465.0 << false << local(9999, 12, 31);
        QTest::newRow("1904 day 0") << 0.0 << true << local(1904, 1, 1);
        // 1904 is a real leap year: day 59 is 29 February, so day 60 is 1 March.
        QTest::newRow("1904 no leap day bug") << 60.0 << true << local(1904, 3, 1);
        QTest::newRow("negative") << -1.0 << false << QDateTime();
        QTest::newRow("after 9999") << 2958466.0 << false << QDateTime();
        // NaN and infinity are no dates, like negatives.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false << QDateTime();
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << false << QDateTime();
    }

    void serials()
    {
        QFETCH(double, serial);
        QFETCH(bool, date1904);
        QFETCH(QDateTime, expected);
        const QDateTime actual = ExcelWorkbook::dateTimeFromSerial(serial, date1904);
        QCOMPARE(actual, expected);
        // The reverse conversion must give the serial back within 1e-6 of a day, about 86 ms.
        // Serial 60 is skipped, since its date goes back to 61.
        if (expected.isValid() && serial != 60.0)
            QVERIFY(std::abs(ExcelWorkbook::serialFromDateTime(actual, date1904) - serial) < 1e-6);
    }

    void timeInDaylightSavingGapStaysValid()
    {
        // The former TZ is kept, so it can be restored; tzset makes the C library read the new
        // value.
        const QByteArray oldTz = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
        // The serial of 02:30 on 2024-03-31 is taken from UTC, which has that time, although local
        // Berlin time skips from 02:00 to 03:00 that night.
        const double serial = ExcelWorkbook::serialFromDateTime(QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::UTC));
        const QDateTime gap = ExcelWorkbook::dateTimeFromSerial(serial);
        // A day later 02:30 exists in Berlin, so it comes back in local time.
        const QDateTime normal = ExcelWorkbook::dateTimeFromSerial(serial + 1);
        // TZ is restored before any check, because a failing QVERIFY returns at once and would
        // leave the process in Berlin time.
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        tzset();
        QVERIFY(gap.isValid());
        QCOMPARE(gap.timeSpec(), Qt::UTC);  // 02:30 does not exist in Berlin that night
        QCOMPARE(gap.date(), QDate(2024, 3, 31));
        QCOMPARE(gap.time(), QTime(2, 30));
        QCOMPARE(normal.timeSpec(), Qt::LocalTime);
    }

    void numberFormatCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("shown");
        // XlsxDocument's enum values go into an int column; the elapsed kinds are cast where used.
        const int number = XlsxDocument::AsNumber, date = XlsxDocument::AsDate;
        QTest::newRow("date") << "dd.mm.yyyy" << date;
        QTest::newRow("date and time") << "yyyy-mm-dd h:mm:ss" << date;
        QTest::newRow("AM/PM") << "h:mm AM/PM" << date;
        QTest::newRow("elapsed hours") << "[h]:mm:ss" << int(XlsxDocument::AsElapsedHours);
        QTest::newRow("elapsed minutes only") << "[mm]" << int(XlsxDocument::AsElapsedMinutes);
        QTest::newRow("elapsed seconds") << "[ss].00" << int(XlsxDocument::AsElapsedSeconds);
        // A day beside elapsed hours makes the format a date, not elapsed.
        QTest::newRow("elapsed hours beside a day") << "d [h]:mm" << date;
        QTest::newRow("locale then date") << "[$-419]d mmmm yyyy;@" << date;
        QTest::newRow("upper case") << "DD/MM/YY" << date;
        QTest::newRow("general") << "General" << number;
        QTest::newRow("general with padding") << "General_)" << number;
        QTest::newRow("decimals") << "#,##0.00" << number;
        // A d or an h that is quoted, escaped or after * is text to show, not a date part.
        QTest::newRow("quoted unit") << "#,##0.00\" d\"" << number;
        QTest::newRow("escaped unit") << "0.00\\h" << number;
        QTest::newRow("fill character") << "0*d" << number;
        // Brackets holding colours, currency or conditions are not elapsed-time brackets.
        QTest::newRow("colours") << "[Red]0.00;[Blue]-0.00" << number;
        QTest::newRow("magenta") << "[Magenta]0" << number;
        QTest::newRow("currency") << "#,##0 [$р.-419]" << number;
        QTest::newRow("condition") << "[>=100]0;0" << number;
        QTest::newRow("scientific") << "0.0E+00" << number;
        QTest::newRow("text") << "@" << number;
        // An unclosed quote keeps the rest as text, so the "dd" after it is no date.
        QTest::newRow("unclosed quote") << "0\"dd" << number;
        QTest::newRow("empty") << "" << number;
    }

    void numberFormatCodes()
    {
        QFETCH(QString, code);
        QFETCH(int, shown);
        QCOMPARE(int(XlsxDocument::numberFormatShows(code)), shown);
    }

    void escapes_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("control") << "A_x001D_B" << "A\x1D" "B";
        QTest::newRow("carriage return") << "a_x000D_" << "a\r";
        // _x005F_ is an escaped underscore; the characters after it are kept, not decoded again.
        QTest::newRow("escaped underscore") << "_x005F_x001D_" << "_x001D_";
        // Only a lower-case x followed by four hex digits and a closing underscore is an escape;
        // the other rows stay as written.
        QTest::newRow("upper X is text") << "_X001D_" << "_X001D_";
        QTest::newRow("not hex") << "_x00G1_" << "_x00G1_";
        QTest::newRow("cut short") << "ab_x001" << "ab_x001";
        QTest::newRow("plain") << "snake_case" << "snake_case";
    }

    void escapes()
    {
        QFETCH(QString, raw);
        QFETCH(QString, decoded);
        QCOMPARE(XlsxDocument::decodeEscapes(raw), decoded);
    }

    void scannerAgreesWithXmlReader_data()
    {
        QTest::addColumn<int>("part");  // SheetScanner::Part
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("scanned");  // false: left to QXmlStreamReader

        // Wraps cells in a sheet with a declaration and the spreadsheet namespace, as spreadsheet
        // programs write it.
        const auto sheet = [](const QByteArray &cells) {
            return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                   "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                   "<sheetData>" + cells + "</sheetData></worksheet>";
        };
        QTest::newRow("plain cells") << int(SheetScanner::Worksheet) << sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"3\"><v>1.5</v></c></row>") << true;
        QTest::newRow("rows and cells without r") << int(SheetScanner::Worksheet) << sheet("<row><c><v>1</v></c><c t=\"b\"><v>1</v></c></row><row spans=\"1:2\"><c><v>2</v></c></row>") << true;
        QTest::newRow("self-closing cells and rows") << int(SheetScanner::Worksheet) << sheet("<row r=\"2\"/><row r=\"3\"><c r=\"A3\" s=\"1\"/><c r=\"B3\"/></row>") << true;
        QTest::newRow("entity and character references") << int(SheetScanner::Worksheet) << sheet("<row><c t=\"str\"><v>&lt;a&amp;b&gt; &quot;&apos; &#65;&#x42;&#x10348; &#1046;</v></c></row>") << true;
        QTest::newRow("CDATA, comments and text in pieces") << int(SheetScanner::Worksheet) << sheet("<row><c t=\"str\"><v>a<![CDATA[<&b>]]><!-- x -->c<![CDATA[]]>d</v></c></row>") << true;
        QTest::newRow("brackets in CDATA, dashes in comments") << int(SheetScanner::Worksheet) << sheet(
            "<row><c t=\"str\"><v><![CDATA[a]b]]c]]]><!-- - a-b - --><![CDATA[]]]]><![CDATA[>]]></v></c></row>") << true;
        QTest::newRow("line breaks") << int(SheetScanner::Worksheet) << sheet("<row><c t=\"str\"><v>a\r\nb\rc\nd\r\n\r\n</v></c><c t=\"str\"><v><![CDATA[x\r\ny\rz]]></v></c></row>") << true;
        QTest::newRow("white space kept") << int(SheetScanner::Worksheet) << sheet("<row><c t=\"str\"><v> \t a \n</v></c></row>") << true;
        QTest::newRow("UTF-8 texts") << int(SheetScanner::Worksheet) << sheet("<row><c t=\"str\"><v>Молоко 3,2% \xe2\x82\xac \xf0\x9f\x98\x80</v></c></row>") << true;
        QTest::newRow("inline strings with runs and hints") << int(SheetScanner::Worksheet) << sheet(
            "<row><c r=\"A1\" t=\"inlineStr\"><is><r><rPr><b/></rPr><t>Сыр</t></r><r><t xml:space=\"preserve\"> inline</t></r>"
            "<rPh sb=\"0\" eb=\"1\"><t>ヒント</t></rPh><phoneticPr fontId=\"1\"/></is></c>"
            "<c t=\"inlineStr\"><is><t>one</t></is><is><t>last</t></is></c><c t=\"inlineStr\"><is/></c></row>") << true;
        QTest::newRow("formulas and extensions skipped") << int(SheetScanner::Worksheet) << sheet(
            "<row><c t=\"str\"><f t=\"shared\" ref=\"A1:A2\" si=\"0\">CONCAT(&quot;a&quot;,\"b\")</f><v>ab</v><extLst><ext><v>no</v></ext></extLst></c></row>") << true;
        // Two values of one cell are joined into one text.
        QTest::newRow("several values joined") << int(SheetScanner::Worksheet) << sheet("<row><c><v>1</v><v>2</v></c></row>") << true;
        QTest::newRow("namespace prefixes") << int(SheetScanner::Worksheet) << QByteArray(
            "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"urn:r\">"
            "<x:sheetData><x:row r=\"4\"><x:c r=\"B4\" t=\"inlineStr\" r:id=\"q\"><x:is><x:t>pre</x:t></x:is></x:c>"
            "<x:c r=\"C4\"><x:v>7</x:v></x:c></x:row></x:sheetData></x:worksheet>") << true;
        // Rows outside sheetData and cells outside any row are ignored by both readers.
        QTest::newRow("rows outside sheetData ignored") << int(SheetScanner::Worksheet) << QByteArray(
            "<worksheet><row r=\"9\"><c r=\"A9\"><v>1</v></c></row><sheetData><row r=\"1\"><c><v>2</v></c></row></sheetData>"
            "<c r=\"A5\"><v>3</v></c></worksheet>") << true;
        QTest::newRow("byte order mark, no declaration") << int(SheetScanner::Worksheet) << QByteArray("\xef\xbb\xbf<worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>") << true;
        QTest::newRow("single quotes and spaces in tags") << int(SheetScanner::Worksheet) << QByteArray(
            "<worksheet ><sheetData\n><row r = '2' ><c r='A2' t = 'str' ><v >x</v ></c ></row></sheetData></worksheet >") << true;
        // Z9 then B9 goes back within the row, so the handler refuses a cell; the scanner must
        // return Refused with the reader's error.
        QTest::newRow("handler refuses a cell") << int(SheetScanner::Worksheet) << sheet("<row><c r=\"A9\"><v>1</v></c><c r=\"Z9\"><v>2</v></c><c r=\"B9\"><v>3</v></c></row>") << true;
        QTest::newRow("element in a value") << int(SheetScanner::Worksheet) << sheet("<row><c><v>1<b/>2</v></c></row>") << true;
        // From here on the rows hold what the scanner does not parse itself: it must return
        // NotHandled and leave the part to QXmlStreamReader.
        QTest::newRow("element in a text") << int(SheetScanner::Worksheet) << sheet("<row><c t=\"inlineStr\"><is><t>a<b/></t></is></c></row>") << false;
        // A reference of 70 letters is longer than the scanner takes in an attribute.
        QTest::newRow("long reference attribute") << int(SheetScanner::Worksheet) << sheet("<row><c r=\"" + QByteArray(70, 'A') + "1\"><v>1</v></c></row>") << false;
        QTest::newRow("reference in an attribute") << int(SheetScanner::Worksheet) << sheet("<row><c r=\"&#65;1\"><v>1</v></c></row>") << false;
        QTest::newRow("processing instruction") << int(SheetScanner::Worksheet) << sheet("<?pi x?><row><c><v>1</v></c></row>") << false;
        QTest::newRow("document type") << int(SheetScanner::Worksheet) << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY e \"E\">]><w><sheetData><row><c t=\"str\"><v>&e;</v></c></row></sheetData></w>") << false;
        QTest::newRow("other encoding") << int(SheetScanner::Worksheet) << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?><w><sheetData><row><c t=\"str\"><v>\xcc</v></c></row></sheetData></w>") << false;
        QTest::newRow("undeclared entity") << int(SheetScanner::Worksheet) << sheet("<row><c t=\"str\"><v>&nbsp;</v></c></row>") << false;
        QTest::newRow("undeclared prefix") << int(SheetScanner::Worksheet) << sheet("<row><y:c><v>1</v></y:c></row>") << false;
        QTest::newRow("attribute twice") << int(SheetScanner::Worksheet) << sheet("<row><c r=\"A1\" r=\"B1\"><v>1</v></c></row>") << false;
        QTest::newRow("mismatched end tag") << int(SheetScanner::Worksheet) << sheet("<row><c><v>1</c></v></row>") << false;
        QTest::newRow("cut short") << int(SheetScanner::Worksheet) << sheet("<row><c><v>1</v></c></row>").left(120) << false;
        QTest::newRow("text after the root") << int(SheetScanner::Worksheet) << sheet("").append("x") << false;
        QTest::newRow("invalid UTF-8") << int(SheetScanner::Worksheet) << sheet("<row><c t=\"str\"><v>\xc3\x28</v></c></row>") << false;
        QTest::newRow("control character") << int(SheetScanner::Worksheet) << sheet("<row><c t=\"str\"><v>a\x01</v></c></row>") << false;
        QTest::newRow("reference to no character") << int(SheetScanner::Worksheet) << sheet("<row><c t=\"str\"><v>&#0;&#xD800;</v></c></row>") << false;
        QTest::newRow("-- in a comment") << int(SheetScanner::Worksheet) << sheet("<row><!-- a -- b --><c><v>1</v></c></row>") << false;
        QTest::newRow("]]> in text") << int(SheetScanner::Worksheet) << sheet("<row><c t=\"str\"><v>a]]>b</v></c></row>") << false;
        QByteArray attributes;
        QByteArray declarations;
        // 65 attributes on one cell and 65 namespace declarations on one row: more than the
        // scanner keeps.
        for (int i = 0; i < 65; ++i) {
            attributes += " a" + QByteArray::number(i) + "=\"1\"";
            declarations += " xmlns:n" + QByteArray::number(i) + "=\"urn:" + QByteArray::number(i) + "\"";
        }
        QTest::newRow("many attributes") << int(SheetScanner::Worksheet) << sheet("<row><c" + attributes + "><v>1</v></c></row>") << false;
        QTest::newRow("many namespaces") << int(SheetScanner::Worksheet) << sheet("<row" + declarations + "><c><v>1</v></c></row>") << false;
        QTest::newRow("empty document") << int(SheetScanner::Worksheet) << QByteArray() << false;

        // A shared strings part with a declaration, the namespace and count attributes.
        const auto strings = [](const QByteArray &items) {
            return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                   "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"3\" "
                   "uniqueCount=\"3\">" + items + "</sst>";
        };
        QTest::newRow("shared strings: plain texts") << int(SheetScanner::SharedStrings) << strings("<si><t>Name</t></si><si><t xml:space=\"preserve\"> a b </t></si><si><t/></si>") << true;
        QTest::newRow("shared strings: rich text and phonetic hints") << int(SheetScanner::SharedStrings) << strings(
            "<si><r><rPr><b/><sz val=\"11\"/></rPr><t>Жирность</t></r><r><t xml:space=\"preserve\"> 3,2%</t></r>"
            "<rPh sb=\"0\" eb=\"1\"><t>ZZ</t></rPh><phoneticPr fontId=\"1\"/></si>") << true;
        QTest::newRow("shared strings: character references, as openpyxl writes them") << int(SheetScanner::SharedStrings) << strings(
            "<si><t>&#1095;&#1072;&#1081; &lt;&amp;&gt; &#x10348;</t></si>") << true;
        // Text in an item outside its t elements is lost, and an empty item still gives a text.
        QTest::newRow("shared strings: empty item and text outside t") << int(SheetScanner::SharedStrings) << strings("<si/><si>lost<t>kept</t>lost</si>") << true;
        // Items are found at any depth and under any prefix.
        QTest::newRow("shared strings: items anywhere, prefixes") << int(SheetScanner::SharedStrings) << QByteArray(
            "<x:sst xmlns:x=\"urn:x\"><x:extra><x:si><x:t>deep</x:t></x:si></x:extra><x:si><x:t>a</x:t><x:t>b</x:t></x:si></x:sst>") << true;
        QTest::newRow("shared strings: comments and CDATA in a text") << int(SheetScanner::SharedStrings) << strings("<si><t>a<!-- c --><![CDATA[<b>]]>c</t></si>") << true;
        QTest::newRow("shared strings: line breaks") << int(SheetScanner::SharedStrings) << strings("<si><t>a\r\nb\rc</t></si>") << true;
        // The handler refuses the second text, and the third is never reported.
        QTest::newRow("shared strings: the handler refuses a text") << int(SheetScanner::SharedStrings) << strings("<si><t>one</t></si><si><t>refuse</t></si><si><t>three</t></si>") << true;
        QTest::newRow("shared strings: element in a text") << int(SheetScanner::SharedStrings) << strings("<si><t>a<b/></t></si>") << false;
        QTest::newRow("shared strings: undeclared entity") << int(SheetScanner::SharedStrings) << strings("<si><t>&nbsp;</t></si>") << false;
        QTest::newRow("shared strings: cut short") << int(SheetScanner::SharedStrings) << strings("<si><t>a</t></si>").left(150) << false;
        QTest::newRow("shared strings: processing instruction") << int(SheetScanner::SharedStrings) << strings("<?pi x?><si><t>a</t></si>") << false;
    }

    // The quick scanner of sheet and shared strings parts reports what
    // QXmlStreamReader reads, call for call, or leaves the part to it.
    void scannerAgreesWithXmlReader()
    {
        QFETCH(int, part);
        QFETCH(QByteArray, xml);
        QFETCH(bool, scanned);

        // Each reader gets its own copy and buffer, so each starts at the first byte.
        QByteArray scannerBytes = xml;
        QBuffer scannerInput(&scannerBytes);
        QVERIFY(scannerInput.open(QIODevice::ReadOnly));
        SheetLog scannerLog;
        const SheetScanner::Result result = SheetScanner(scannerInput, scannerLog, SheetScanner::Part(part)).scan();

        QByteArray readerBytes = xml;
        QBuffer readerInput(&readerBytes);
        QVERIFY(readerInput.open(QIODevice::ReadOnly));
        QXmlStreamReader reader(&readerInput);
        SheetLog readerLog;
        if (part == SheetScanner::Worksheet)
            readSheetXml(reader, readerLog);
        else
            readSharedStringsXml(reader, readerLog);

        // NotHandled must be returned exactly for the rows marked false.
        QCOMPARE(result != SheetScanner::NotHandled, scanned);
        // Read a few bytes at a time, the same.
        for (int bufferSize = 1; bufferSize <= 24; ++bufferSize) {
            QByteArray bytes = xml;
            QBuffer input(&bytes);
            QVERIFY(input.open(QIODevice::ReadOnly));
            SheetLog log;
            QCOMPARE(SheetScanner(input, log, SheetScanner::Part(part), size_t(bufferSize)).scan(), result);
            QCOMPARE(log.calls, scannerLog.calls);
        }
        // A part left to QXmlStreamReader has no scanner output to compare.
        if (result == SheetScanner::NotHandled)
            return;
        // A handled part must log the same calls, in the same order, as QXmlStreamReader.
        QCOMPARE(scannerLog.calls, readerLog.calls);
        if (result == SheetScanner::Read) {
            QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        } else {
            // On refusal, the reader ends with CustomError, and its message is the log's error,
            // the same one the scanner reports.
            QCOMPARE(reader.error(), QXmlStreamReader::CustomError);
            QCOMPARE(reader.errorString(), scannerLog.error());
        }
    }

    void scannerKeepsLittleOfLongTexts_data()
    {
        QTest::addColumn<int>("part");  // SheetScanner::Part
        QTest::addColumn<QByteArray>("xml");

        // 1.5 MB each, far more than the scanner reads at once.
        const QByteArray blanks = QByteArray(" \t\r\n").repeated(3 << 17);
        const QByteArray text = QByteArray("Молоко &amp; 3,2%\r\n").repeated(1 << 16);
        const QByteArray comment = "<!--" + QByteArray(" - Молоко").repeated(1 << 17) + " -->";
        // The optional second argument adds content before and after the root.
        const auto sheet = [](const QByteArray &cells, const QByteArray &around = QByteArray()) {
            return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + around
                   + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + cells
                   + "</sheetData></worksheet>" + around;
        };
        const QByteArray one = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
        const QByteArray two = "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>2</t></is></c></row>";
        QTest::newRow("blanks between rows") << int(SheetScanner::Worksheet) << sheet(one + blanks + two);
        QTest::newRow("blanks inside a cell") << int(SheetScanner::Worksheet)
                                              << sheet("<row><c>" + blanks + "<v>1</v>" + blanks + "</c></row>");
        QTest::newRow("blanks inside an inline string") << int(SheetScanner::Worksheet)
            << sheet("<row><c t=\"inlineStr\"><is>" + blanks + "<t>a</t>" + blanks + "</is></c></row>");
        QTest::newRow("blanks before and after the root") << int(SheetScanner::Worksheet) << sheet(one, blanks);
        QTest::newRow("comment between cells") << int(SheetScanner::Worksheet)
                                               << sheet("<row><c><v>1</v></c>" + comment + "<c><v>2</v></c></row>");
        QTest::newRow("comment inside a value") << int(SheetScanner::Worksheet)
                                                << sheet("<row><c t=\"str\"><v>a" + comment + "b</v></c></row>");
        // Formula text is skipped, so however long it is, it is never kept.
        QTest::newRow("formula") << int(SheetScanner::Worksheet) << sheet("<row><c><f>" + text + "</f><v>1</v></c></row>");
        // Kept, as the cell's text, but not in the scanner's buffer.
        QTest::newRow("text of a value") << int(SheetScanner::Worksheet) << sheet("<row><c t=\"str\"><v>" + text + "</v></c></row>");
        QTest::newRow("CDATA section in a value")
            << int(SheetScanner::Worksheet) << sheet("<row><c t=\"str\"><v><![CDATA[" + text + "]]></v></c></row>");
        QTest::newRow("text of an inline string")
            << int(SheetScanner::Worksheet) << sheet("<row><c t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>");

        const auto strings = [](const QByteArray &items) {
            return "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + items + "</sst>";
        };
        QTest::newRow("shared strings: blanks between items")
            << int(SheetScanner::SharedStrings) << strings("<si><t>a</t></si>" + blanks + "<si><t>b</t></si>");
        QTest::newRow("shared strings: comment in an item")
            << int(SheetScanner::SharedStrings) << strings("<si>" + comment + "<t>a</t></si>");
        QTest::newRow("shared strings: text of an item")
            << int(SheetScanner::SharedStrings) << strings("<si><t>" + text + "</t></si><si><t>b</t></si>");
    }

    // Blanks, comments and texts of any length pass through a buffer of a
    // fixed size: what the scanner keeps of them is no more than the text
    // of the cell under way.
    void scannerKeepsLittleOfLongTexts()
    {
        QFETCH(int, part);
        QFETCH(QByteArray, xml);
        PieceDevice input(xml);
        SheetLog scanned;
        QCOMPARE(SheetScanner(input, scanned, SheetScanner::Part(part)).scan(), SheetScanner::Read);
        // The scanner never asks for more than 512 KB at once, though each input is at least 1.5
        // MB.
        QVERIFY2(input.largestRequest <= 1 << 19, qPrintable(QString::number(input.largestRequest)));
        // The whole input must be read, so nothing is left unscanned at the end.
        QCOMPARE(input.given, qint64(xml.size()));
        SheetLog read;
        QString error;
        readWithXmlReader(xml, SheetScanner::Part(part), read, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(scanned.calls.size(), read.calls.size());
        // Compared one call at a time, so that a failure shows the first 200 characters of the
        // call that differs, not megabytes of text.
        for (int i = 0; i < read.calls.size(); ++i)
            QVERIFY2(scanned.calls.at(i) == read.calls.at(i), qPrintable(scanned.calls.at(i).left(200)));
    }

    void scannerReadsTextsAcrossItsReads_data()
    {
        QTest::addColumn<int>("part");  // SheetScanner::Part
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<bool>("scanned");  // false: left to QXmlStreamReader
        QTest::newRow("texts, references, line breaks, CDATA and comments") << int(SheetScanner::Worksheet) << QByteArray(
            "<row><c t=\"str\"><v>a\r\nb&amp;c&#x10348;\xd0\x96\xf0\x9f\x98\x80]x<![CDATA[p]]q\r\n]]]><!-- c - d -->e\r"
            "</v></c><c t=\"inlineStr\"><is><t>\r\n&lt;\r</t></is></c></row>") << true;
        QTest::newRow("]]> in a text") << int(SheetScanner::Worksheet) << QByteArray("<row><c t=\"str\"><v>ab]]>cd</v></c></row>") << false;
        QTest::newRow("-- in a comment") << int(SheetScanner::Worksheet) << QByteArray("<row><!-- ab -- cd --></row>") << false;
        // A comment whose end is "--->" holds "--", which XML refuses.
        QTest::newRow("comment ending in -") << int(SheetScanner::Worksheet) << QByteArray("<row><!-- ab ---></row>") << false;
        // A lead byte followed by '(' is no UTF-8; the scanner must leave this to the reader even
        // when the fault comes across one of its reads.
        QTest::newRow("broken UTF-8 in a text") << int(SheetScanner::Worksheet) << QByteArray("<row><c t=\"str\"><v>ab\xd0\x28\xd0\x96</v></c></row>") << false;
        QTest::newRow("broken UTF-8 in a CDATA section") << int(SheetScanner::Worksheet) << QByteArray("<row><c t=\"str\"><v><![CDATA[ab\xd0\x28]]></v></c></row>") << false;
        QTest::newRow("shared strings: texts") << int(SheetScanner::SharedStrings) << QByteArray(
            "<si><t>a\r\nb&amp;c\xd0\x96<![CDATA[x]]]]>\r</t><!-- - --></si>") << true;
    }

    // The bytes the scanner reads at once end at every byte of the piece in
    // turn: the piece reads as QXmlStreamReader reads it, wherever it is cut.
    void scannerReadsTextsAcrossItsReads()
    {
        QFETCH(int, part);
        QFETCH(QByteArray, piece);
        QFETCH(bool, scanned);
        const bool sheet = part == SheetScanner::Worksheet;
        // The piece is wrapped in the smallest root of its part.
        const QByteArray xml = (sheet ? "<worksheet><sheetData>" : "<sst>") + piece
                               + (sheet ? "</sheetData></worksheet>" : "</sst>");
        SheetLog readerLog;
        QString error;
        readWithXmlReader(xml, SheetScanner::Part(part), readerLog, error);
        // From 1 byte up to the piece's length plus 30. Since a sheet's head is 22 bytes, the read
        // boundary falls at every byte of the piece, and the largest sizes hold the head and the
        // whole piece in one read.
        for (int bufferSize = 1; bufferSize <= piece.size() + 30; ++bufferSize) {
            // A new device for each size, so each scan starts from the first byte.
            PieceDevice input(xml);
            SheetLog scannerLog;
            const SheetScanner::Result result =
                SheetScanner(input, scannerLog, SheetScanner::Part(part), size_t(bufferSize)).scan();
            const QString at = QStringLiteral("reading %1 bytes at once").arg(bufferSize);
            QVERIFY2((result != SheetScanner::NotHandled) == scanned, qPrintable(at));
            // For pieces left to the reader, only the NotHandled result is checked.
            if (!scanned)
                continue;
            // A handled piece must read without error in both readers and log the same calls.
            QVERIFY2(result == SheetScanner::Read && error.isEmpty(), qPrintable(at + QLatin1Char(' ') + error));
            QVERIFY2(scannerLog.calls == readerLog.calls,
                     qPrintable(at + QStringLiteral(": ") + scannerLog.calls.join(QLatin1Char('|'))));
        }
    }

    void scannerRefusesATextAsItGrows_data()
    {
        QTest::addColumn<int>("part");  // SheetScanner::Part
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("refused");
        const QByteArray text = QByteArray("Молоко &amp; 3,2% ").repeated(1 << 18);  // 4 MB
        const auto sheet = [](const QByteArray &cells) {
            return "<worksheet><sheetData><row>" + cells + "</row></sheetData></worksheet>";
        };
        QTest::newRow("value") << int(SheetScanner::Worksheet) << sheet("<c t=\"str\"><v>" + text + "</v></c>") << true;
        // 60000 and 40001 digits are 100001 characters of one cell, just past the bound. The 4 MB
        // of blanks after them show whether the scanner stopped early.
        QTest::newRow("values of a cell together") << int(SheetScanner::Worksheet)
                                                   << sheet("<c><v>" + QByteArray(60000, '1') + "</v><v>" + QByteArray(40001, '2')
                                                            + "</v></c>" + QByteArray(4 << 20, ' ')) << true;
        QTest::newRow("CDATA section in a value")
            << int(SheetScanner::Worksheet) << sheet("<c t=\"str\"><v><![CDATA[" + text + "]]></v></c>") << true;
        QTest::newRow("inline string")
            << int(SheetScanner::Worksheet) << sheet("<c t=\"inlineStr\"><is><t>" + text + "</t></is></c>") << true;
        QTest::newRow("shared string") << int(SheetScanner::SharedStrings) << "<sst><si><t>" + text + "</t></si></sst>" << true;
        // Each cell holds exactly 100000 characters, in one value, two texts or two values: the
        // bound holds them, so nothing is refused.
        QTest::newRow("texts of 100000 characters")
            << int(SheetScanner::Worksheet)
            << sheet("<c t=\"str\"><v>" + QByteArray(100000, 'x') + "</v></c><c t=\"inlineStr\"><is><t>"
                     + QByteArray(50000, 'x') + "</t><t>" + QByteArray(50000, 'x') + "</t></is></c><c><v>"
                     + QByteArray(60000, '1') + "</v><v>" + QByteArray(40000, '2') + "</v></c>")
            << false;
        // A formula's text is not kept, so the bound never sees it.
        QTest::newRow("formula, not kept")
            << int(SheetScanner::Worksheet) << sheet("<c><f>" + text + "</f><v>1</v></c>") << false;
    }

    // A handler may refuse a text as it grows: the scanner stops there,
    // before the rest of it is read, and QXmlStreamReader refuses it too.
    void scannerRefusesATextAsItGrows()
    {
        QFETCH(int, part);
        QFETCH(QByteArray, xml);
        QFETCH(bool, refused);
        PieceDevice input(xml);
        ShortTextsLog scanned;
        const SheetScanner::Result result = SheetScanner(input, scanned, SheetScanner::Part(part)).scan();
        // Refused rows must stop with Refused; the others must read to the end.
        QCOMPARE(result, refused ? SheetScanner::Refused : SheetScanner::Read);
        ShortTextsLog read;
        QString error;
        readWithXmlReader(xml, SheetScanner::Part(part), read, error);
        // Both readers report the same calls up to the point of refusal.
        QCOMPARE(scanned.calls, read.calls);
        if (refused) {
            QCOMPARE(scanned.error(), QStringLiteral("text too long"));
            QCOMPARE(error, QStringLiteral("text too long"));
            // Less than half the input was handed out: the scanner stopped at the refusal instead
            // of reading the rest of the text.
            QVERIFY2(input.given < xml.size() / 2, qPrintable(QString::number(input.given)));
        } else {
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
    }

    void reopeningForgetsTheFormerWorkbook()
    {
        ExcelWorkbook book;
        QString error;
        QVERIFY(book.open(testDataPath("wb_sample.xlsx"), error));
        QVERIFY(book.selectSheet(0, &error));
        // Opening another workbook forgets the selected sheet and its cells, even without a sheet
        // selected.
        QVERIFY(book.open(testDataPath("wb_sample.xls"), error));
        QCOMPARE(book.rowCount(), 0);
        QVERIFY(book.cellValue(2, 1).isNull());
        // A failed open leaves no workbook: no sheet names, no current sheet (-1), and selectSheet
        // fails with an error.
        QVERIFY(!book.open(testDataPath("wb_truncated.xlsx"), error));
        QVERIFY(book.sheetNames().isEmpty());
        QCOMPARE(book.currentSheet(), -1);
        QVERIFY(!book.selectSheet(0, &error));
        QVERIFY(!error.isEmpty());
    }
};

// Builds main without a GUI application object and runs every private slot of WorkbookTest.
QTEST_GUILESS_MAIN(WorkbookTest)
#include "tst_workbook_files.moc"
