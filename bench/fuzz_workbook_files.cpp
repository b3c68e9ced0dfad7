// Fuzzing program of the workbook readers: libFuzzer hands it files, which it
// reads as the application does: open, every sheet, the cells, their texts,
// dates and hidden flags. Built twice, as fuzz_workbook_xls (the input is an
// .xls file) and fuzz_workbook_xlsx (an .xlsx file), with -DQUINTARA_FUZZ=ON;
// see the README's development notes for how to run it. An input of the
// .xlsx program that is no zip file is read as a sheet part and as a shared
// strings part, by the quick scanner and by QXmlStreamReader: where the
// scanner reads it, both must report the same cells and texts; the scanner
// reads it alike with a buffer of a few bytes. An .xlsx
// sheet is read telling of its rows as they come, as the reader reads it,
// and the cells of the rows told of must not change.

#include "workbook/excelworkbook.h"
#include "workbook/xlsxsheet.h"
#include "workbook_sheetlog.h"

#include <QBuffer>
#include <QMap>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(FUZZ_FORMAT_xlsx)
constexpr ExcelWorkbook::Format Format = ExcelWorkbook::Xlsx;
#else
constexpr ExcelWorkbook::Format Format = ExcelWorkbook::Xls;
#endif

namespace {

QString inputPath;
// Cells looked at per sheet: enough to reach every kind of cell, few enough
// for thousands of inputs a second.
constexpr int CellsPerSheet = 20000;

void readCell(const ExcelWorkbook &book, int row, int column)
{
    book.cellValue(row, column);
    book.cellText(row, column);
    book.isHiddenCell(row, column);
    if (book.isDateCell(row, column))
        book.dateTimeValue(row, column);
}

void compareReaders(const uint8_t *data, size_t size, SheetScanner::Part part)
{
    QByteArray scannerBytes(reinterpret_cast<const char *>(data), int(size));
    QBuffer scannerInput(&scannerBytes);
    scannerInput.open(QIODevice::ReadOnly);
    SheetLog scanned;
    const SheetScanner::Result result = SheetScanner(scannerInput, scanned, part).scan();
    // A small buffer puts the ends of the scanner's reads all over the
    // input: it must read the same.
    QBuffer piecesInput(&scannerBytes);
    piecesInput.open(QIODevice::ReadOnly);
    SheetLog pieces;
    const SheetScanner::Result piecesResult = SheetScanner(piecesInput, pieces, part, 1 + size % 29).scan();
    if (piecesResult != result || pieces.calls != scanned.calls || pieces.error() != scanned.error()) {
        std::fprintf(stderr, "%s read in pieces of %d bytes differs\n",
                     part == SheetScanner::Worksheet ? "sheet" : "shared strings", int(1 + size % 29));
        std::abort();
    }
    if (result == SheetScanner::NotHandled)
        return;
    QByteArray readerBytes = scannerBytes;
    QBuffer readerInput(&readerBytes);
    readerInput.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&readerInput);
    SheetLog read;
    if (part == SheetScanner::Worksheet)
        readSheetXml(xml, read);
    else
        readSharedStringsXml(xml, read);
    // A refusal may meet QXmlStreamReader's complaint about bytes it
    // decoded ahead instead; the sheet is then read again by it anyway.
    const bool agree = result == SheetScanner::Read
        ? scanned.calls == read.calls && !xml.hasError()
        : xml.error() == QXmlStreamReader::CustomError
            ? scanned.calls == read.calls && xml.errorString() == scanned.error()
            : xml.hasError() && scanned.calls.mid(0, read.calls.size()) == read.calls;
    if (!agree) {
        std::fprintf(stderr, "%s readers disagree (%s)\n", part == SheetScanner::Worksheet ? "sheet" : "shared strings",
                     qPrintable(xml.errorString()));
        std::abort();
    }
}

// Selects an .xlsx sheet telling of the rows read as they come, as the
// reader does, and takes the cells of those rows meanwhile: unless the rows
// told of were forgotten, they must be the rows of the sheet once read.
bool selectSheetWhileRead(ExcelWorkbook &book, int sheet, QString &error)
{
    QMap<QPair<int, int>, QString> taken;
    int budget = CellsPerSheet;
    const bool selected = book.selectSheet(sheet, &error, [&](int last) {
        if (last == 0) {
            taken.clear();
            return;
        }
        for (int row = qMax(1, last - 2); row <= last && budget > 0; ++row) {
            for (int column = 1; column <= book.columnCount() && budget > 0; ++column, --budget) {
                const ExcelWorkbook::Cell cell = book.cell(row, column);
                taken.insert({row, column}, cell.isNull() ? QStringLiteral("<none>") : cell.text());
            }
        }
    });
    if (!selected)
        return false;
    for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
        const ExcelWorkbook::Cell cell = book.cell(it.key().first, it.key().second);
        if ((cell.isNull() ? QStringLiteral("<none>") : cell.text()) != it.value()) {
            std::fprintf(stderr, "the cell at row %d, column %d changed after it was told of as read\n",
                         it.key().first, it.key().second);
            std::abort();
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The input goes through a file, as the readers take paths; memory-backed where there is such a place.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/quintara-fuzz-XXXXXX")
                                                                      : QDir::tempPath() + QStringLiteral("/quintara-fuzz-XXXXXX"));
    inputPath = dir.filePath(Format == ExcelWorkbook::Xlsx ? QStringLiteral("input.xlsx") : QStringLiteral("input.xls"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (Format == ExcelWorkbook::Xlsx && !(size >= 2 && data[0] == 'P' && data[1] == 'K')) {
        compareReaders(data, size, SheetScanner::Worksheet);
        compareReaders(data, size, SheetScanner::SharedStrings);
        return 0;
    }
    {
        QFile file(inputPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    ExcelWorkbook book;
    QString error;
    // Both fallbacks of 8-bit .xls texts.
    if (!book.open(inputPath, Format, error, (size & 1) ? "windows-1251" : "UTF-8"))
        return 0;
    const int sheets = book.sheetNames().size();
    book.sheetIndex(QStringLiteral("Sheet1"), Qt::CaseInsensitive);
    for (int sheet = 0; sheet < qMin(sheets, 16); ++sheet) {
        if (!(Format == ExcelWorkbook::Xlsx ? selectSheetWhileRead(book, sheet, error) : book.selectSheet(sheet, &error)))
            continue;
        int budget = CellsPerSheet;
        const int rows = book.rowCount();
        const int columns = book.columnCount();
        for (int row = 1; row <= rows && budget > 0; ++row)
            for (int column = 1; column <= columns && budget > 0; ++column, --budget)
                readCell(book, row, column);
        // Just outside the sheet.
        readCell(book, rows + 1, 1);
        readCell(book, 1, columns + 1);
        readCell(book, 0, 0);
        readCell(book, -1, 70000);
    }
    return 0;
}
