/*
 * Builds test .xlsx packages as a map from part path to bytes and writes them as a zip archive. A
 * case takes minimalPackage, replaces, adds or removes entries of the map, and passes it to
 * writeZip. The workbook's sheet points through its relationship rId1 at the worksheet part built
 * by sheetWith.
 */
#pragma once

// Small .xlsx packages written by the tests themselves: one sheet "Data",
// its sheet data given, other parts changed by the case.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

using Parts = QMap<QString, QByteArray>;

inline QByteArray sheetWith(const QByteArray &sheetData, const QByteArray &before = QByteArray())
{
    // `before` goes inside <worksheet>, ahead of <sheetData>, so a case can put elements there
    // without rewriting the sheet.
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + before + "<sheetData>"
           + sheetData + "</sheetData></worksheet>";
}

// A minimal, valid package with one sheet; cases change one part of it.
inline Parts minimalPackage(const QByteArray &sheetData = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")
{
    Parts parts;
    parts["xl/workbook.xml"] =
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // The Target is relative to the xl/ folder, so it names the part stored as
    // xl/worksheets/sheet1.xml below.
    parts["xl/_rels/workbook.xml.rels"] =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    parts["xl/worksheets/sheet1.xml"] = sheetWith(sheetData);
    return parts;
}

inline bool writeZip(const QString &path, const Parts &parts)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    // QMap iterates in key order, so entries are stored sorted by path:
    // xl/_rels/workbook.xml.rels, then xl/workbook.xml, then xl/worksheets/sheet1.xml.
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        QuaZipFile file(&zip);
        // A part counts as failed when its entry cannot be opened or fewer bytes are written than
        // the part holds.
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(it.key())) || file.write(it.value()) != it.value().size())
            return false;
        file.close();
    }
    zip.close();
    // The zip is only checked after closing, so true means every entry was written and the archive
    // was closed without an error.
    return zip.getZipError() == 0;
}
