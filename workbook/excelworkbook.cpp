/*
 * Reads an opened Excel workbook through one of two back ends, an XlsxDocument or an XlsWorkbook,
 * and turns their cells into Qt values and display text. open() creates the back end for the
 * format and picks a starting sheet. selectSheet() must then load a sheet before any cell accessor
 * returns data. Every accessor checks which back end pointer is set: for .xlsx it goes through a
 * copied Cell, and for .xls it asks XlsWorkbook::cell() directly. Free helpers convert Excel day
 * serials to dates, times and elapsed totals, and numberText() formats plain numbers.
 */
#include "workbook/excelworkbook.h"

#include "workbook/xlsworkbook.h"
#include "workbook/xlsxdocument.h"

#include <QFileInfo>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// Used to turn day serials into integral milliseconds, so that the day and the time of day are
// split without floating-point error.
constexpr qint64 MsecsPerDay = 86400000;

QDate epoch(bool date1904)
{
    // Day 0 of each system, so serial 1 in the 1900 system is 1 January 1900.
    return date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 31);
}

bool splitSerial(double serial, bool date1904, QDate &date, QTime &time)
{
    // The 3e6-day cap keeps serial * MsecsPerDay within qint64 and keeps the remainder below it
    // within int. Dates past 9999 are then rejected at the return.
    if (!std::isfinite(serial) || serial < 0 || serial > 3.0e6)
        return false;
    // Rounds before splitting, so 0.99999999999 becomes the next midnight rather than
    // 23:59:59.999.
    const qint64 ms = qRound64(serial * MsecsPerDay);
    qint64 days = ms / MsecsPerDay;
    // Excel counts a 29 February 1900, so every later 1900-system serial is a day ahead.
    if (!date1904 && days > 60)
        --days;
    // Example: serial 61 becomes days 60 and 1899-12-31 + 60 = 1900-03-01. Serial 60 is not
    // shifted, so it lands on the same day.
    date = epoch(date1904).addDays(days);
    // The remainder is non-negative because negative serials were refused above.
    time = QTime::fromMSecsSinceStartOfDay(int(ms % MsecsPerDay));
    return date.isValid() && date.year() <= 9999;
}

QDateTime localDateTime(const QDate &date, const QTime &time)
{
    QDateTime local(date, time);
    // When the wall-clock time cannot be expressed locally (a daylight-saving gap), the same date
    // and clock are kept in UTC rather than returning an invalid value.
    return local.isValid() ? local : QDateTime(date, time, Qt::UTC);
}

QString dateText(const QDate &date, const QTime &time, bool timeOnly)
{
    if (timeOnly)
        return time.toString(QStringLiteral("HH:mm:ss"));
    // A date cell at exactly midnight prints without a clock part.
    if (time.msecsSinceStartOfDay() == 0)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

// The text of an elapsed time as the sheet shows it: the total in the
// format's largest unit, then the smaller units, to the second.
QString elapsedText(double serial, ushort unit)
{
    // Example: 12.3 days is 1062720 seconds. 'h' gives 295:12:00, 'm' gives 17712:00 and 's' gives
    // 1062720.
    const qint64 seconds = qRound64(serial * 86400);
    const auto twoDigits = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (unit == 'h')
        return QString::number(seconds / 3600) + QLatin1Char(':') + twoDigits(seconds / 60 % 60) + QLatin1Char(':')
            + twoDigits(seconds % 60);
    if (unit == 'm')
        return QString::number(seconds / 60) + QLatin1Char(':') + twoDigits(seconds % 60);
    return QString::number(seconds);
}

// The date and time an .xls date cell shows: the date alone, the time of day
// alone (on day 0; elapsed times too) or both, to the second.
bool xlsDateParts(XlsWorkbook::Kind kind, double serial, bool date1904, QDate &date, QTime &time)
{
    // Kinds ordered before Date are not date formats. Serials outside 0 .. 9999 also fail, so the
    // caller falls back to numberText().
    if (kind < XlsWorkbook::Date || !splitSerial(serial, date1904, date, time))
        return false;
    // A pure date drops the clock, and other kinds drop the milliseconds the cell text does not
    // show.
    time = kind == XlsWorkbook::Date ? QTime(0, 0) : QTime(time.hour(), time.minute(), time.second());
    // Kinds from Time onward report the epoch day as their date.
    if (kind >= XlsWorkbook::Time)
        date = epoch(date1904);
    return true;
}

ushort elapsedUnit(XlsWorkbook::Kind kind)
{
    switch (kind) {
    case XlsWorkbook::ElapsedHours: return 'h';
    case XlsWorkbook::ElapsedMinutes: return 'm';
    case XlsWorkbook::ElapsedSeconds: return 's';
    default: return 0;
    }
}

ushort elapsedUnit(XlsxDocument::Shown shown)
{
    switch (shown) {
    case XlsxDocument::AsElapsedHours: return 'h';
    case XlsxDocument::AsElapsedMinutes: return 'm';
    case XlsxDocument::AsElapsedSeconds: return 's';
    default: return 0;
    }
}

} // namespace

QString ExcelWorkbook::numberText(double value)
{
    // Both +0 and -0 compare equal to 0 here.
    if (value == 0)
        return QStringLiteral("0");  // -0 too
    if (!std::isfinite(value))
        return QString::number(value);
    char text[40];
    char *out = text;
    // Whole numbers a double holds exactly: every digit.
    if (std::fabs(value) < 9007199254740992.0 && value == std::trunc(value)) {
        // At most 17 characters with the sign, so the 40-byte buffer is ample.
        out = std::to_chars(text, text + sizeof text, qint64(value)).ptr;
        return QString::fromLatin1(text, int(out - text));
    }

    // Up to 15 significant digits, rounded half away from zero. A normal
    // number whose shortest exact digits are no more than 15 rounds to just
    // those (it is exact to more than 15 digits), so they are taken as they
    // are; that spares the exact rounding, which is slow.
    char digits[24];
    int count = 0;
    int exponent = 0;
    char scientific[40];
    // Shortest round-trip digits, e.g. 0.30000000000000004 gives "3.0000000000000004e-01", which
    // is 17 digits.
    const auto converted = std::to_chars(scientific, scientific + sizeof scientific, value,
                                         std::chars_format::scientific);
    const auto takeDigits = [&](const char *from, const char *to) {
        // "-d.ddde+x": the digits, then the exponent.
        count = 0;
        // Skips a leading minus, since the sign is written separately from value < 0 later.
        const char *at = from + (*from == '-');
        for (; at < to && *at != 'e'; ++at) {
            if (*at != '.' && count < int(sizeof digits))
                digits[count++] = *at;
        }
        if (at < to)
            std::from_chars(at + (at[1] == '+' ? 2 : 1), to, exponent);
    };
    takeDigits(scientific, converted.ptr);
    // Falls back to 15 significant digits via the 'e' format with 14 decimals. In the example
    // above this gives "3.00000000000000e-01", and trimming below leaves the digit 3 with exponent
    // -1, printed as "0.3".
    if (converted.ec != std::errc() || count > 15 || !std::isnormal(value)) {
        const QByteArray rounded = QByteArray::number(value, 'e', 14);
        takeDigits(rounded.constData(), rounded.constData() + rounded.size());
    }
    // At least one digit is kept, so a value whose digits are all zeros still prints a digit.
    while (count > 1 && digits[count - 1] == '0')
        --count;

    if (value < 0)
        *out++ = '-';
    // Example: 1.5e-7 has exponent -7 and prints "1.5e-07". 1e21 has exponent 21 and prints
    // "1e+21", while 1e20 prints as 1 followed by twenty zeros.
    if (exponent < -6 || exponent > 20) {
        // d.ddde-07, as QString::number writes exponents.
        *out++ = digits[0];
        if (count > 1)
            *out++ = '.';
        for (int i = 1; i < count; ++i)
            *out++ = digits[i];
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        if (magnitude >= 100)
            *out++ = char('0' + magnitude / 100);
        *out++ = char('0' + magnitude / 10 % 10);
        *out++ = char('0' + magnitude % 10);
    } else if (exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        // Exponent -3 with digits 12 writes "0.0012": the first digit sits -exponent places after
        // the point.
        for (int i = -1; i > exponent; --i)
            *out++ = '0';
        for (int i = 0; i < count; ++i)
            *out++ = digits[i];
    } else {
        // Integer digits (zeros where the rounded form has none), then the fraction.
        for (int i = 0; i <= exponent || i < count; ++i) {
            // Example: digits 12345 with exponent 3 put the point after the fourth digit, giving
            // "1234.5".
            if (i == exponent + 1)
                *out++ = '.';
            *out++ = i < count ? digits[i] : '0';
        }
    }
    return QString::fromLatin1(text, int(out - text));
}

ExcelWorkbook::ExcelWorkbook() = default;
ExcelWorkbook::~ExcelWorkbook() = default;

ExcelWorkbook::Format ExcelWorkbook::formatOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return Xlsx;
    if (suffix == QLatin1String("xls"))
        return Xls;
    return UnknownFormat;
}

bool ExcelWorkbook::open(const QString &path, QString &error, const QByteArray &xlsCharset)
{
    return open(path, formatOf(path), error, xlsCharset);
}

bool ExcelWorkbook::open(const QString &path, Format format, QString &error, const QByteArray &xlsCharset)
{
    // Releases any previous back end first, so only one of xlsx and xls is ever set.
    close();
    limitsExceeded = false;
    bool ok = false;
    if (format == Xlsx) {
        xlsx = std::make_unique<XlsxDocument>();
        ok = xlsx->open(path, error);
        // Read before close() below, which keeps limitsExceeded, so exceededLimits() can still
        // explain a failed open.
        limitsExceeded = !ok && xlsx->exceededLimits();
        // A workbook without sheets opens with no current sheet (-1).
        current = ok && !xlsx->sheetNames().isEmpty() ? xlsx->activeSheet() : -1;
    } else if (format == Xls) {
        xls = std::make_unique<XlsWorkbook>();
        ok = xls->open(path, xlsCharset, error);
        limitsExceeded = !ok && xls->exceededLimits();
        current = ok && !xls->sheetNames().isEmpty() ? 0 : -1;
    } else {
        error = tr("The file \"%1\" is not an Excel workbook (.xlsx or .xls).").arg(QFileInfo(path).fileName());
    }
    if (!ok) {
        close();
        return false;
    }
    // openFormat is set only on success, which is what isOpen() tests.
    openFormat = format;
    return true;
}

void ExcelWorkbook::close()
{
    xlsx.reset();
    xls.reset();
    openFormat = UnknownFormat;
    current = -1;
}

bool ExcelWorkbook::isOpen() const
{
    return openFormat != UnknownFormat;
}

QStringList ExcelWorkbook::sheetNames() const
{
    if (xlsx)
        return xlsx->sheetNames();
    if (xls)
        return xls->sheetNames();
    return {};
}

int ExcelWorkbook::sheetIndex(const QString &name, Qt::CaseSensitivity cs) const
{
    const QStringList names = sheetNames();
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(name, cs) == 0)
            return i;
    return -1;
}

bool ExcelWorkbook::selectSheet(int index, QString *error)
{
    return selectSheet(index, error, {});
}

bool ExcelWorkbook::selectSheet(int index, QString *error, const std::function<void(int lastRow)> &rowsRead)
{
    QString message;
    limitsExceeded = false;
    if (!isOpen()) {
        message = tr("No workbook is open.");
    } else if (index < 0 || index >= sheetNames().size()) {
        message = tr("The workbook has no sheet number %1.").arg(index + 1);
    } else {
        // The selection moves before loading, so a sheet that fails to read still becomes
        // currentSheet().
        current = index;
        if (xlsx ? xlsx->loadSheet(index, message, rowsRead) : xls->loadSheet(index, message))
            return true;
        // Only a failed load sets this. A valid index that loads leaves it false, since it was
        // reset on entry.
        limitsExceeded = xlsx ? xlsx->exceededLimits() : xls->exceededLimits();
    }
    if (error)
        *error = message;
    return false;
}

bool ExcelWorkbook::selectSheet(const QString &name, QString *error)
{
    // The lookup is case-sensitive. With no workbook open, sheetNames() is empty, so the index is
    // -1 and the message below says so.
    const int index = sheetIndex(name);
    if (index < 0) {
        if (error)
            *error = isOpen() ? tr("The workbook has no sheet \"%1\".").arg(name) : tr("No workbook is open.");
        return false;
    }
    return selectSheet(index, error);
}

int ExcelWorkbook::rowCount() const
{
    return xlsx ? xlsx->lastRow() : xls ? xls->lastRow() : 0;
}

int ExcelWorkbook::columnCount() const
{
    return xlsx ? xlsx->lastColumn() : xls ? xls->lastColumn() : 0;
}

ExcelWorkbook::Cell ExcelWorkbook::cell(int row, int column) const
{
    Cell taken;
    if (xlsx) {
        // A null pointer (no value at that position) leaves the Cell null, and so does an .xls
        // workbook.
        if (const XlsxDocument::Cell *c = xlsx->cell(row, column)) {
            taken.document = xlsx.get();
            // The cell is held by value, but document still points into xlsx, so the Cell is only
            // good while that object lives.
            taken.cell = *c;
        }
    }
    return taken;
}

QVariant ExcelWorkbook::Cell::value() const
{
    if (!document)
        return {};
    switch (cell.type) {
    case XlsxDocument::Number:
        return cell.number;
    case XlsxDocument::Boolean:
        // Booleans are stored in number, with non-zero meaning true.
        return cell.number != 0;
    default:
        return document->cellString(cell);
    }
}

QString ExcelWorkbook::Cell::text() const
{
    if (!document)
        return {};
    switch (cell.type) {
    case XlsxDocument::Number: {
        QDate date;
        QTime time;
        // A non-zero cell.date marks a date or time format. Numbers outside 0 .. 9999 fall through
        // to plain numberText().
        if (cell.date && splitSerial(cell.number, document->date1904(), date, time)) {
            if (const ushort unit = elapsedUnit(cell.date))
                return elapsedText(cell.number, unit);
            // Only serials below 1 with a clock part print as a bare time, so 0.5 gives
            // "12:00:00", 1.5 gives "1900-01-01 12:00:00" and 0 gives "1899-12-31".
            return dateText(date, time, cell.number < 1 && time.msecsSinceStartOfDay() > 0);
        }
        return numberText(cell.number);
    }
    case XlsxDocument::Boolean:
        return cell.number != 0 ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return document->cellString(cell);
    }
}

bool ExcelWorkbook::Cell::isDate() const
{
    // Only numbers from 0 up to the last day of 9999 can be dates.
    QDate date;
    QTime time;
    return document && cell.type == XlsxDocument::Number && cell.date
        && splitSerial(cell.number, document->date1904(), date, time);
}

QDateTime ExcelWorkbook::Cell::dateTime() const
{
    if (!document || cell.type != XlsxDocument::Number || !cell.date)
        return {};
    return dateTimeFromSerial(cell.number, document->date1904());
}

QVariant ExcelWorkbook::cellValue(int row, int column) const
{
    if (xlsx)
        return cell(row, column).value();
    if (xls) {
        double number = 0;
        QString text;
        // Every non-empty, non-text kind, including dates and booleans, is returned as its number.
        switch (xls->cell(row, column, &number, &text)) {
        case XlsWorkbook::Empty:
            return {};
        case XlsWorkbook::Text:
            return text;
        default:
            return number;
        }
    }
    return {};
}

QString ExcelWorkbook::cellText(int row, int column) const
{
    if (xlsx)
        return cell(row, column).text();
    if (xls) {
        double number = 0;
        QString text;
        const auto kind = xls->cell(row, column, &number, &text);
        QDate date;
        QTime time;
        // An empty cell returns the text that was passed in, which starts out empty.
        if (kind == XlsWorkbook::Empty || kind == XlsWorkbook::Text)
            return text;
        // Date kinds whose serial is out of range also print as plain numbers.
        if (!xlsDateParts(kind, number, xls->date1904(), date, time))
            return numberText(number);
        if (const ushort unit = elapsedUnit(kind))
            return elapsedText(number, unit);
        const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
        const QString clock = time.toString(QStringLiteral("HH:mm:ss"));
        // Time kinds print just the clock, on the epoch day that xlsDateParts set.
        return kind == XlsWorkbook::Date ? day : kind == XlsWorkbook::Time ? clock : day + QLatin1Char(' ') + clock;
    }
    return {};
}

bool ExcelWorkbook::isHiddenCell(int row, int column) const
{
    return xls && xls->isHidden(row, column);
}

bool ExcelWorkbook::isDateCell(int row, int column) const
{
    if (xlsx)
        return cell(row, column).isDate();
    if (xls) {
        double number = 0;
        QDate date;
        QTime time;
        // No text buffer is passed, since only the kind and number matter here.
        const auto kind = xls->cell(row, column, &number, nullptr);
        return xlsDateParts(kind, number, xls->date1904(), date, time);
    }
    return false;
}

QDateTime ExcelWorkbook::dateTimeValue(int row, int column) const
{
    if (xlsx)
        return cell(row, column).dateTime();
    QDate date;
    QTime time;
    if (xls) {
        double number = 0;
        const auto kind = xls->cell(row, column, &number, nullptr);
        // The .xls result is whole seconds, because xlsDateParts drops milliseconds. The .xlsx
        // path keeps them.
        if (xlsDateParts(kind, number, xls->date1904(), date, time))
            return localDateTime(date, time);
    }
    return {};
}

QDateTime ExcelWorkbook::dateTimeFromSerial(double serial, bool date1904)
{
    QDate date;
    QTime time;
    if (!splitSerial(serial, date1904, date, time))
        return {};
    return localDateTime(date, time);
}

double ExcelWorkbook::serialFromDateTime(const QDateTime &dateTime, bool date1904)
{
    if (!dateTime.isValid())
        return 0;
    // The date and time are taken as the date-time shows them, without conversion to local time or
    // UTC.
    qint64 days = epoch(date1904).daysTo(dateTime.date());
    // The inverse of the shift in splitSerial: 1900-03-01 is 60 days after the epoch and becomes
    // 61, while 1900-02-28 stays 59.
    if (!date1904 && days >= 60)
        ++days;
    // The time of day becomes the fraction, so 1900-01-01 12:00 gives 1.5.
    return double(days) + double(dateTime.time().msecsSinceStartOfDay()) / MsecsPerDay;
}
