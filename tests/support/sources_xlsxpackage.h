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
    parts["xl/_rels/workbook.xml.rels"] =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    parts["xl/worksheets/sheet1.xml"] = sheetWith(sheetData);
    return parts;
}

inline bool addParts(QuaZip &zip, const Parts &parts)
{
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(it.key())) || file.write(it.value()) != it.value().size())
            return false;
        file.close();
    }
    return true;
}

inline bool writeZip(const QString &path, const Parts &parts)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate) || !addParts(zip, parts))
        return false;
    zip.close();
    return zip.getZipError() == 0;
}

#include <zlib.h>

// Deflates one piece of a part alone, so that its bytes decode to the same
// text wherever they stand in the part's deflated stream.
inline QByteArray deflatedPiece(const QByteArray &text, bool last)
{
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    QByteArray out(int(deflateBound(&stream, uLong(text.size()))) + 64, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.constData()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return result == (last ? Z_STREAM_END : Z_OK) ? out : QByteArray();
}

// A package whose part `name` is head, then `times` copies of chunk, then
// tail: the chunk is deflated once and its bytes written `times` times, so
// a part of hundreds of megabytes is written in a moment.
inline bool writeZipRepeating(const QString &path, Parts parts, const QString &name, const QByteArray &head,
                              const QByteArray &chunk, int times, const QByteArray &tail)
{
    parts.remove(name);
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate) || !addParts(zip, parts))
        return false;
    const auto crcOf = [](const QByteArray &text) {
        return crc32(0, reinterpret_cast<const Bytef *>(text.constData()), uInt(text.size()));
    };
    uLong crc = crcOf(head);
    const uLong chunkCrc = crcOf(chunk);
    for (int i = 0; i < times; ++i)
        crc = crc32_combine(crc, chunkCrc, z_off_t(chunk.size()));
    crc = crc32_combine(crc, crcOf(tail), z_off_t(tail.size()));
    QuaZipNewInfo info(name);
    info.uncompressedSize = ulong(head.size()) + ulong(chunk.size()) * ulong(times) + ulong(tail.size());
    const QByteArray deflatedHead = deflatedPiece(head, false);
    const QByteArray deflatedChunk = deflatedPiece(chunk, false);
    const QByteArray deflatedTail = deflatedPiece(tail, true);
    QuaZipFile file(&zip);
    if (deflatedHead.isEmpty() || deflatedChunk.isEmpty() || deflatedTail.isEmpty()
        || !file.open(QIODevice::WriteOnly, info, nullptr, quint32(crc), Z_DEFLATED, 9, true))
        return false;
    bool ok = file.write(deflatedHead) == deflatedHead.size();
    for (int i = 0; ok && i < times; ++i)
        ok = file.write(deflatedChunk) == deflatedChunk.size();
    ok = ok && file.write(deflatedTail) == deflatedTail.size();
    file.close();
    zip.close();
    return ok && file.getZipError() == 0 && zip.getZipError() == 0;
}
