#pragma once

#include "workbook/xlsxdocument.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class XlsWorkbook;

// One open Excel workbook: .xlsx (Office Open XML) or .xls (Excel 97-2003).
//
// Rows and columns count from 1 in both formats, as in "A1". Typical use:
//
//     ExcelWorkbook book;
//     if (!book.open(path, error)) ...
//     int sheet = book.sheetIndex(name);            // -1 when absent
//     if (sheet < 0) sheet = book.currentSheet();   // the workbook's active sheet
//     if (!book.selectSheet(sheet, &error)) ...
//     for (int row = 1; row <= book.rowCount(); ++row) ... book.cellValue(row, 1)
//
// Cell values: texts come back as QString, numbers as double, booleans as bool
// (.xlsx; .xls booleans are the numbers 0 and 1), error cells as their text
// ("#N/A"). A date cell (a number shown with a date or time format) has its
// serial number as value, whole; isDateCell() and dateTimeValue() tell the date.
// An empty or missing cell gives a null QVariant and an empty text.
//
// All error texts are translated and meant for the operator. An object is used
// by one thread at a time; separate objects may be used on separate threads.
class ExcelWorkbook
{
    Q_DECLARE_TR_FUNCTIONS(ExcelWorkbook)

public:
    enum Format { UnknownFormat, Xlsx, Xls };

    ExcelWorkbook();
    ~ExcelWorkbook();
    ExcelWorkbook(const ExcelWorkbook &) = delete;
    ExcelWorkbook &operator=(const ExcelWorkbook &) = delete;

    // Xlsx for a ".xlsx" suffix, Xls for ".xls", compared without regard to case.
    static Format formatOf(const QString &path);

    // Opens the workbook (closing the one open before), in the format its
    // suffix names, or in `format`. xlsCharset: the character set of .xls
    // texts whose character set the file does not declare (see XlsWorkbook);
    // other texts are decoded by what the file declares. On failure: false,
    // `error` set and nothing open.
    bool open(const QString &path, QString &error, const QByteArray &xlsCharset = "UTF-8");
    bool open(const QString &path, Format format, QString &error, const QByteArray &xlsCharset = "UTF-8");
    void close();
    bool isOpen() const;
    // Whether the last open() or selectSheet() was refused because the
    // workbook expands beyond what a table can show.
    bool exceededLimits() const { return limitsExceeded; }
    Format format() const { return openFormat; }

    // Sheet names in workbook order (hidden sheets and chart sheets included;
    // a chart sheet reads as an empty sheet).
    QStringList sheetNames() const;
    int sheetIndex(const QString &name, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    // The selected sheet; right after open() the sheet that was active when
    // the workbook was saved (.xlsx) or the first (.xls), not yet read.
    int currentSheet() const { return current; }

    // Selects and reads a sheet. False when there is no such sheet (the
    // selection stays as it was) or when it cannot be read (no sheet is read
    // then; cell accessors give empty cells).
    bool selectSheet(int index, QString *error = nullptr);
    bool selectSheet(const QString &name, QString *error = nullptr);
    // The same, telling while an .xlsx sheet is read which rows can already
    // be looked at: rowsRead(lastRow) says that the cells of every row up to
    // lastRow are read; rowsRead(0) that the rows told of are to be
    // forgotten and looked at again once the sheet is read. Nothing else may
    // be done with the workbook meanwhile. An .xls sheet tells nothing.
    bool selectSheet(int index, QString *error, const std::function<void(int lastRow)> &rowsRead);

    // The last row and the last column that hold a cell in the sheet read
    // (0 when none). For .xls these are the sheet's recorded dimensions:
    // libxls's "lastrow" is rowCount() - 1 and its "lastcol" is columnCount().
    int rowCount() const;
    int columnCount() const;

    // A cell of the selected .xlsx sheet taken out of the workbook: it
    // answers as cellValue(), cellText(), isDateCell() and dateTimeValue()
    // do, on any thread, as long as the workbook stays open and no other
    // sheet is selected. Taken while the sheet is still read (see
    // selectSheet), it answers for rows already read.
    class Cell
    {
    public:
        bool isNull() const { return !document; }
        QVariant value() const;
        QString text() const;
        bool isDate() const;
        QDateTime dateTime() const;

    private:
        friend class ExcelWorkbook;
        const XlsxDocument *document = nullptr;
        XlsxDocument::Cell cell{};
    };
    // A null cell for .xls workbooks and where the sheet has no value.
    Cell cell(int row, int column) const;

    QVariant cellValue(int row, int column) const;
    // The cell as text: texts as they are; numbers by numberText(); booleans
    // "true"/"false" (.xlsx); numbers that a date or time format shows as a
    // date as "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" or, for a time of day,
    // "HH:mm:ss"; in an elapsed-time format as the total it shows
    // ("295:12:00" for 12.3 days in [h]:mm:ss, "17712:00" in [mm]:ss).
    QString cellText(int row, int column) const;
    // Whether an .xls cell lies in a hidden column or row (always false for .xlsx).
    bool isHiddenCell(int row, int column) const;
    // A number in a date or time format that can be a date: from 0 up to
    // the last day of 9999.
    bool isDateCell(int row, int column) const;
    // Local date-time of a date cell (a time of day falls on the day of serial
    // 0); invalid for other cells. A wall-clock time that does not exist in
    // the local time zone (a daylight-saving gap) comes back in UTC.
    QDateTime dateTimeValue(int row, int column) const;

    // A number as a spreadsheet shows it in a cell of general format: a whole
    // number below 2^53 in size with all its digits ("4601234567890123"),
    // any other to 15 significant digits without trailing zeros ("0.3" for
    // 0.30000000000000004); without an exponent from 1e-6 up to 1e21
    // ("0.000001234"), with one outside ("1e+21", "1.5e-07"); -0 as "0".
    static QString numberText(double value);

    // Excel's day count to a date-time: 1900 system counting the 29 February
    // 1900 that never was (serial 60 gives 1 March 1900, as 61 does), or the
    // 1904 system; milliseconds rounded. Invalid outside 0 .. 31 December 9999.
    static QDateTime dateTimeFromSerial(double serial, bool date1904 = false);
    // And back: the day count of the date and time of day the date-time
    // shows, whatever its time zone; negative before the epoch.
    static double serialFromDateTime(const QDateTime &dateTime, bool date1904 = false);

private:
    std::unique_ptr<XlsxDocument> xlsx;
    std::unique_ptr<XlsWorkbook> xls;
    Format openFormat = UnknownFormat;
    int current = -1;
    bool limitsExceeded = false;
};
