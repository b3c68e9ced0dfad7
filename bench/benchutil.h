#pragma once

// Small helpers shared by the benchmark programs: the process's memory as
// Linux reports it, and the parts of a generated .xlsx package.

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace benchutil {

// A line of /proc/self/status in kB, e.g. "VmRSS:" (now) or "VmHWM:" (peak); -1 when unknown.
inline qint64 memoryKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Writing 5 to clear_refs resets the peak to the current size.
inline bool resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// One part of a zip package, stamped with a fixed date so that a new run gives the same bytes.
inline bool addZipPart(QuaZip &zip, const QString &name, const QByteArray &data)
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

// A workbook package of one sheet, "Data", with the sheet part given and,
// when given, a shared-string table.
inline bool writeXlsxPackage(const QString &path, const QByteArray &sheet, const QByteArray &sharedStrings = {})
{
    const bool shared = !sharedStrings.isEmpty();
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
        "officedocument.spreadsheetml.worksheet+xml\"/>"
        + QByteArray(shared ? "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
                              "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
                            : "")
        + "</Types>";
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
        "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        + QByteArray(shared ? "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                              "2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                            : "")
        + "</Relationships>";
    bool ok = addZipPart(zip, QStringLiteral("[Content_Types].xml"), types)
        && addZipPart(zip, QStringLiteral("_rels/.rels"), rootRels)
        && addZipPart(zip, QStringLiteral("xl/workbook.xml"), workbook)
        && addZipPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels)
        && addZipPart(zip, QStringLiteral("xl/worksheets/sheet1.xml"), sheet);
    if (shared)
        ok = ok && addZipPart(zip, QStringLiteral("xl/sharedStrings.xml"), sharedStrings);
    zip.close();
    return ok && zip.getZipError() == UNZ_OK;
}

} // namespace benchutil
