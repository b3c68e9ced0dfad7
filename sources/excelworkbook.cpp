/*
 * Reads the cells of an Excel workbook through one of two document readers, an .xlsx one or an
 * .xls one, chosen by open() from the file's suffix or from a given format. Cell values come back
 * as QVariant values, as display text or as local date-times. open() drops any earlier document
 * and records a starting sheet index: the .xlsx active sheet, or the first .xls sheet.
 * selectSheet() loads a sheet by index or name, and the row, column and cell calls read from the
 * loaded sheet. Dates are Excel serial day numbers; the helpers that split and rebuild them share
 * one epoch and the same 1900 leap-day shift.
 */
#include "sources/excelworkbook.h"

#include "sources/xlsworkbook.h"
#include "sources/xlsxdocument.h"

#include <QFileInfo>
#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// Milliseconds in a day (24 × 60 × 60 × 1000); serial fractions are scaled by it.
constexpr qint64 MsecsPerDay = 86400000;

// Day 0 of each date system. The 1900 system counts 1 as 1900-01-01, so its zero is the day
// before; the 1904 system counts 0 as 1904-01-01.
QDate epoch(bool date1904)
{
    return date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 31);
}

// Splits a serial into a date and a time of day. It rounds to whole milliseconds first, so a
// fraction a hair under midnight rolls into the next day. Returns false for NaN, infinities,
// negatives, serials above 3e6 and years past 9999. Example: 61.5 is 5313600000 ms, day 61,
// shifted to 60, so 1900-03-01 at 12:00; serial 60 also gives 1900-03-01.
bool splitSerial(double serial, bool date1904, QDate &date, QTime &time)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 3.0e6)
        return false;
    const qint64 ms = qRound64(serial * MsecsPerDay);
    qint64 days = ms / MsecsPerDay;
    // Excel counts a 29 February 1900, so every later 1900-system serial is a day ahead.
    if (!date1904 && days > 60)
        --days;
    date = epoch(date1904).addDays(days);
    // ms is non-negative here, so the remainder is an offset within the day.
    time = QTime::fromMSecsSinceStartOfDay(int(ms % MsecsPerDay));
    // 3e6 days reaches beyond year 9999, so the serial bound alone does not keep the year within
    // four digits.
    return date.isValid() && date.year() <= 9999;
}

// When the local date-time is not valid, the same date and clock values come back as UTC rather
// than as an invalid QDateTime.
QDateTime localDateTime(const QDate &date, const QTime &time)
{
    QDateTime local(date, time);
    return local.isValid() ? local : QDateTime(date, time, Qt::UTC);
}

// timeOnly prints just the clock. Otherwise midnight prints the date alone, and any other time
// prints both; milliseconds are dropped either way.
QString dateText(const QDate &date, const QTime &time, bool timeOnly)
{
    if (timeOnly)
        return time.toString(QStringLiteral("HH:mm:ss"));
    if (time.msecsSinceStartOfDay() == 0)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

// .xls numbers as the reader always gave them: up to 15 significant digits,
// as QString::number(value, 'g', 15) writes them. A normal number whose
// shortest exact digits are no more than 15 rounds to just those digits, so
// they are written as they are; that spares Qt's exact rounding, which is
// slow for short decimals such as 12.3. Other numbers go the slow way.
QString xlsNumberText(double value)
{
    // Zero needs its own case because std::isnormal is false for it, which would send it to the
    // slow path.
    if (value == 0)
        return QStringLiteral("0");  // -0 too
    char shortest[32];
    // Subnormals, infinities and NaN are not normal, so they get a failed result and fall back to
    // QString::number below. The shortest scientific form of 12.3 is "1.23e+01".
    const auto converted = std::isnormal(value)
        ? std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific)
        : std::to_chars_result{shortest, std::errc::value_too_large};
    // "-d.ddde+x": the digits, then the exponent.
    char digits[20];
    int count = 0;
    const char *at = shortest;
    const bool negative = *at == '-';
    // Copies the mantissa digits, skipping the sign and the point, up to the 'e'. The count <= 15
    // test lets a sixteenth digit in, so the check below can see the form is too long.
    for (at += negative; converted.ec == std::errc() && at < converted.ptr && *at != 'e' && count <= 15; ++at) {
        if (*at != '.')
            digits[count++] = *at;
    }
    int exponent = 0;
    // Falls back when conversion failed, when more than 15 digits were found, when no exponent
    // follows or when the exponent does not parse. The '+' is skipped because from_chars takes no
    // leading plus.
    if (converted.ec != std::errc() || count > 15 || at == converted.ptr
        || std::from_chars(at + (at[1] == '+' ? 2 : 1), converted.ptr, exponent).ec != std::errc())
        return QString::number(value, 'g', 15);

    QChar text[32];
    int n = 0;
    if (negative)
        text[n++] = QLatin1Char('-');
    // Switches at the same point as 'g' with precision 15: scientific below 1e-4 or from 1e15 up,
    // with at least two exponent digits, so 1.5e20 gives "1.5e+20".
    if (exponent < -4 || exponent >= 15) {
        text[n++] = QLatin1Char(digits[0]);
        if (count > 1)
            text[n++] = QLatin1Char('.');
        for (int i = 1; i < count; ++i)
            text[n++] = QLatin1Char(digits[i]);
        text[n++] = QLatin1Char('e');
        text[n++] = QLatin1Char(exponent < 0 ? '-' : '+');
        const int magnitude = std::abs(exponent);
        if (magnitude >= 100)
            text[n++] = QLatin1Char(char('0' + magnitude / 100));
        text[n++] = QLatin1Char(char('0' + magnitude / 10 % 10));
        text[n++] = QLatin1Char(char('0' + magnitude % 10));
    } else if (exponent < 0) {
        // Below one the text is "0.", then one zero for each power past -1, then the digits;
        // 0.00123 (exponent -3) gives 0.00123.
        text[n++] = QLatin1Char('0');
        text[n++] = QLatin1Char('.');
        for (int i = -1; i > exponent; --i)
            text[n++] = QLatin1Char('0');
        for (int i = 0; i < count; ++i)
            text[n++] = QLatin1Char(digits[i]);
    } else {
        // Integer digits (zeros where the shortest form has none), then the fraction.
        for (int i = 0; i <= exponent || i < count; ++i) {
            // For 12.3 (digits 123, exponent 1) the point goes after two digits, giving 12.3. For
            // 1e6 (digit 1, exponent 6) i runs to 6 and pads with zeros to 1000000, never reaching
            // the point.
            if (i == exponent + 1)
                text[n++] = QLatin1Char('.');
            text[n++] = QLatin1Char(i < count ? digits[i] : '0');
        }
    }
    return QString(text, n);
}

// .xlsx numbers give their own text: the shortest digits that read back
// exactly, without an exponent from 1e-6 up to 1e21 (a label shows 1000000,
// not 1e+06).
QString xlsxNumberText(double value)
{
    const double magnitude = std::fabs(value);
    // 1000000 stays plain as "1000000", while 1e-7 and 1e21 go to 'g' and carry an exponent. Zero
    // counts as plain although its magnitude is below 1e-6.
    const bool plain = value == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
    return QString::number(value, plain ? 'f' : 'g', QLocale::FloatingPointShortest);
}

// The date and time an .xls date cell shows: the date alone, the time of day
// alone (on day 0) or both, to the second.
bool xlsDateParts(XlsWorkbook::Kind kind, double serial, bool date1904, QDate &date, QTime &time)
{
    // Only the three date kinds qualify. Any other kind, or a serial that splitSerial rejects,
    // leaves the caller treating the cell as a number.
    if (kind != XlsWorkbook::Date && kind != XlsWorkbook::DateTime && kind != XlsWorkbook::Time)
        return false;
    if (!splitSerial(serial, date1904, date, time))
        return false;
    // Drops milliseconds, and for a Date cell the whole time, so the parts match the second-level
    // text that cellText prints.
    time = kind == XlsWorkbook::Date ? QTime(0, 0) : QTime(time.hour(), time.minute(), time.second());
    if (kind == XlsWorkbook::Time)
        date = epoch(date1904);
    return true;
}

} // namespace

// Defined here, where XlsxDocument and XlsWorkbook are complete types, as their unique_ptr members
// need for destruction.
ExcelWorkbook::ExcelWorkbook() = default;
ExcelWorkbook::~ExcelWorkbook() = default;

ExcelWorkbook::Format ExcelWorkbook::formatOf(const QString &path)
{
    // Only the suffix is compared, without regard to case: "a.XLSX" is Xlsx, and any other suffix,
    // including none, is UnknownFormat.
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
    // Drops any earlier document first, so at most one of xlsx and xls is set after this call.
    close();
    limitsExceeded = false;
    bool ok = false;
    if (format == Xlsx) {
        xlsx = std::make_unique<XlsxDocument>();
        ok = xlsx->open(path, error);
        // Only an .xlsx failure sets limitsExceeded. close() below leaves the flag alone, so
        // callers can still read it after a failed open.
        limitsExceeded = !ok && xlsx->exceededLimits();
        // A workbook with no sheets still opens, with current at -1.
        current = ok && !xlsx->sheetNames().isEmpty() ? xlsx->activeSheet() : -1;
    } else if (format == Xls) {
        xls = std::make_unique<XlsWorkbook>();
        ok = xls->open(path, xlsCharset, error);
        current = ok && !xls->sheetNames().isEmpty() ? 0 : -1;
    } else {
        // ok stays false, so close() runs and the caller gets this message.
        error = tr("The file \"%1\" is not an Excel workbook (.xlsx or .xls).").arg(QFileInfo(path).fileName());
    }
    if (!ok) {
        close();
        return false;
    }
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
    QString message;
    // The flag is cleared on every call, so it only describes this selection.
    limitsExceeded = false;
    if (!isOpen()) {
        message = tr("No workbook is open.");
    } else if (index < 0 || index >= sheetNames().size()) {
        message = tr("The workbook has no sheet number %1.").arg(index + 1);
    } else {
        // current is set before loading, so it names the requested sheet even when loadSheet
        // fails.
        current = index;
        if (xlsx ? xlsx->loadSheet(index, message) : xls->loadSheet(index, message))
            return true;
        // Only the .xlsx reader reports exceeded limits.
        limitsExceeded = xlsx && xlsx->exceededLimits();
    }
    if (error)
        *error = message;
    return false;
}

bool ExcelWorkbook::selectSheet(const QString &name, QString *error)
{
    const int index = sheetIndex(name);
    if (index < 0) {
        // A missing name is reported as such only while a workbook is open; with none open,
        // sheetNames() is empty and the message says so.
        if (error)
            *error = isOpen() ? tr("The workbook has no sheet \"%1\".").arg(name) : tr("No workbook is open.");
        return false;
    }
    return selectSheet(index, error);
}

int ExcelWorkbook::rowCount() const
{
    // Returns 0 with no workbook open, since close() resets both readers.
    return xlsx ? xlsx->lastRow() : xls ? xls->lastRow() : 0;
}

int ExcelWorkbook::columnCount() const
{
    return xlsx ? xlsx->lastColumn() : xls ? xls->lastColumn() : 0;
}

QVariant ExcelWorkbook::cellValue(int row, int column) const
{
    if (xlsx) {
        const XlsxDocument::Cell *c = xlsx->cell(row, column);
        // A null cell means nothing is stored there, which reads as an invalid QVariant.
        if (!c)
            return {};
        switch (c->type) {
        // .xlsx date cells return their raw serial here.
        case XlsxDocument::Number:
            return c->number;
        case XlsxDocument::Boolean:
            // Booleans are stored as numbers; any non-zero value is true.
            return c->number != 0;
        default:
            return xlsx->cellString(*c);
        }
    }
    if (xls) {
        double number = 0;
        QString text;
        const auto kind = xls->cell(row, column, &number, &text);
        QDate date;
        QTime time;
        switch (kind) {
        case XlsWorkbook::Empty:
            return {};
        case XlsWorkbook::Text:
            return text;
        default:
            // An .xls date cell is rebuilt into a serial that holds only what the cell shows. A
            // Date cell at 45000.75 comes back as 45000 (day 44999 after the leap shift, then
            // 45000 again on the way back), and a Time cell keeps only its fraction.
            if (xlsDateParts(kind, number, xls->date1904(), date, time))
                return serialFromDateTime(QDateTime(date, time, Qt::UTC), xls->date1904());
            return number;
        }
    }
    return {};
}

QString ExcelWorkbook::cellText(int row, int column) const
{
    if (xlsx) {
        const XlsxDocument::Cell *c = xlsx->cell(row, column);
        if (!c)
            return {};
        switch (c->type) {
        case XlsxDocument::Number: {
            QDate date;
            QTime time;
            // A date cell below serial 1 that has a time of day prints the time only, so 0.25
            // gives "06:00:00". A serial that splitSerial rejects falls through to the number
            // text.
            if (c->date && splitSerial(c->number, xlsx->date1904(), date, time))
                return dateText(date, time, c->number < 1 && time.msecsSinceStartOfDay() > 0);
            return xlsxNumberText(c->number);
        }
        case XlsxDocument::Boolean:
            return c->number != 0 ? QStringLiteral("true") : QStringLiteral("false");
        default:
            return xlsx->cellString(*c);
        }
    }
    if (xls) {
        double number = 0;
        QString text;
        const auto kind = xls->cell(row, column, &number, &text);
        QDate date;
        QTime time;
        // Empty and Text both return the text the reader filled, which stays empty unless the
        // reader wrote one.
        if (kind == XlsWorkbook::Empty || kind == XlsWorkbook::Text)
            return text;
        // Non-date kinds and unconvertible dates print as numbers in the .xls style.
        if (!xlsDateParts(kind, number, xls->date1904(), date, time))
            return xlsNumberText(number);
        const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
        const QString clock = time.toString(QStringLiteral("HH:mm:ss"));
        return kind == XlsWorkbook::Date ? day : kind == XlsWorkbook::Time ? clock : day + QLatin1Char(' ') + clock;
    }
    return {};
}

bool ExcelWorkbook::isHiddenCell(int row, int column) const
{
    // .xlsx cells are never reported as hidden.
    return xls && xls->isHidden(row, column);
}

bool ExcelWorkbook::isDateCell(int row, int column) const
{
    if (xlsx) {
        const XlsxDocument::Cell *c = xlsx->cell(row, column);
        return c && c->type == XlsxDocument::Number && c->date;
    }
    if (xls) {
        double number = 0;
        QDate date;
        QTime time;
        const auto kind = xls->cell(row, column, &number, nullptr);
        // A cell counts as a date only when its serial also converts, so an out-of-range date cell
        // reads as a number, as in cellText.
        return xlsDateParts(kind, number, xls->date1904(), date, time);
    }
    return false;
}

QDateTime ExcelWorkbook::dateTimeValue(int row, int column) const
{
    QDate date;
    QTime time;
    if (xlsx) {
        const XlsxDocument::Cell *c = xlsx->cell(row, column);
        // .xlsx date-times keep their milliseconds; .xls ones are cut to seconds by xlsDateParts.
        if (c && c->type == XlsxDocument::Number && c->date && splitSerial(c->number, xlsx->date1904(), date, time))
            return localDateTime(date, time);
    } else if (xls) {
        double number = 0;
        const auto kind = xls->cell(row, column, &number, nullptr);
        if (xlsDateParts(kind, number, xls->date1904(), date, time))
            return localDateTime(date, time);
    }
    // A non-date, missing or unconvertible cell gives an invalid QDateTime.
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
    // Inverse of splitSerial. It uses the same epoch, and from day 60 up it adds one for the 1900
    // leap day, so 1900-03-01 (60 days after the epoch) gives 61. An invalid input gives 0. The
    // date is taken in dateTime's own time spec, with no conversion.
    qint64 days = epoch(date1904).daysTo(dateTime.date());
    if (!date1904 && days >= 60)
        ++days;
    return double(days) + double(dateTime.time().msecsSinceStartOfDay()) / MsecsPerDay;
}
