/*
 * Reads .xls workbooks through FreeXL, and retries on a patched copy when FreeXL cannot decode a
 * file's texts. The patch takes the workbook stream out of the compound file, declares a code page
 * in it and wraps it in a new minimal compound file. That file is written to a temporary file,
 * which the object keeps until close. open must come before loadSheet, and loadSheet before cell.
 * close also runs from open and the destructor; it releases the handle and the temporary file and
 * resets all state.
 */
#include "sources/xlsworkbook.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtEndian>
#include <cstring>
#include <vector>

#include <freexl.h>

namespace {

// Markers in FAT and directory fields: the end of a chain, a free sector, a sector that holds the
// FAT, and an absent directory link.
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr quint32 FatSector = 0xFFFFFFFD;
constexpr quint32 NoStream = 0xFFFFFFFF;
constexpr char Signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// Larger .xls files are not old enough to lack a code page.
constexpr qint64 MaxPatchedFile = 64 * 1024 * 1024;

inline quint16 le16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

inline quint32 le32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

// The workbook stream ("Workbook", or "Book" in Excel 5/95 files) of a
// compound file. Every index is checked: the file may be damaged.
bool readWorkbookStream(const QByteArray &file, QString &streamName, QByteArray &stream)
{
    // The header fills the first sector, and sectors are numbered from the one after it, so sector
    // s starts at (s + 1) * sectorSize, as the sector lambda computes.
    if (file.size() < 512 || std::memcmp(file.constData(), Signature, 8) != 0)
        return false;
    const char *h = file.constData();
    // The value at 0x1E is the sector size as a power of two; only 9 (512 bytes) or 12 (4096
    // bytes) is accepted.
    const int shift = le16(h + 0x1E);
    if ((shift != 9 && shift != 12) || le16(h + 0x20) != 6)
        return false;
    const qint64 sectorSize = qint64(1) << shift;
    // Example: a 5120-byte file with 512-byte sectors has (5120 - 512) / 512 = 9 sectors after the
    // header; a trailing partial sector is not counted.
    const qint64 sectorCount = (file.size() - sectorSize) / sectorSize;
    const quint32 fatCount = le32(h + 0x2C);
    const quint32 firstDir = le32(h + 0x30);
    const quint32 cutoff = le32(h + 0x38);
    const quint32 firstMiniFat = le32(h + 0x3C);
    quint32 difat = le32(h + 0x44);
    if (sectorCount <= 0 || fatCount > quint64(sectorCount))
        return false;
    // Returns null for any sector number past the file, so each later lookup fails instead of
    // reading outside `file`.
    const auto sector = [&](quint32 s) -> const char * {
        return qint64(s) < sectorCount ? h + (qint64(s) + 1) * sectorSize : nullptr;
    };

    QVector<quint32> fatSectors;
    // The header lists up to 109 FAT sector numbers from offset 0x4C; any further ones come from
    // the DIFAT chain.
    for (int i = 0; i < 109 && quint32(fatSectors.size()) < fatCount; ++i)
        fatSectors << le32(h + 0x4C + 4 * i);
    // Each DIFAT sector gives sectorSize / 4 - 1 FAT sector numbers and names the next DIFAT
    // sector in its last four bytes; guard ends a looping chain after sectorCount steps.
    for (qint64 guard = 0; quint32(fatSectors.size()) < fatCount && guard < sectorCount; ++guard) {
        const char *s = sector(difat);
        if (!s)
            return false;
        for (qint64 i = 0; i < sectorSize / 4 - 1 && quint32(fatSectors.size()) < fatCount; ++i)
            fatSectors << le32(s + 4 * i);
        difat = le32(s + sectorSize - 4);
    }
    if (quint32(fatSectors.size()) < fatCount)
        return false;
    QVector<quint32> fat;
    for (quint32 fs : qAsConst(fatSectors)) {
        const char *s = sector(fs);
        if (!s)
            return false;
        for (qint64 i = 0; i < sectorSize / 4; ++i)
            fat << le32(s + 4 * i);
    }
    // Appends whole sectors from start to EndOfChain. n counts the steps, and more steps than
    // there are FAT entries means a cycle, so the chain fails, as it does for a sector number that
    // is not a FAT index.
    const auto chain = [&](quint32 start, QByteArray &out) {
        for (quint32 s = start, n = 0; s != EndOfChain; s = fat.at(int(s))) {
            const char *p = sector(s);
            if (!p || s >= quint32(fat.size()) || ++n > quint32(fat.size()))
                return false;
            out.append(p, int(sectorSize));
        }
        return true;
    };

    QByteArray dir;
    if (!chain(firstDir, dir))
        return false;
    quint32 rootStart = EndOfChain, start = EndOfChain;
    quint64 size = 0;
    // Entries are 128 bytes. The UTF-16 name's byte length at 0x40 counts the terminator, hence
    // nameBytes / 2 - 1 characters. Type 5 is the root entry, whose chain holds the mini stream,
    // and type 2 is a stream.
    for (int off = 0; off + 128 <= dir.size(); off += 128) {
        const char *e = dir.constData() + off;
        const int nameBytes = qMin<int>(le16(e + 0x40), 64);
        const QString name = QString::fromUtf16(reinterpret_cast<const ushort *>(e), qMax(0, nameBytes / 2 - 1));
        const quint8 type = quint8(e[0x42]);
        if (type == 5) {
            rootStart = le32(e + 0x74);
        } else if (type == 2 && (name.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) == 0
                                 || (streamName.isEmpty() && name.compare(QLatin1String("Book"), Qt::CaseInsensitive) == 0))) {
            streamName = name;
            start = le32(e + 0x74);
            size = le32(e + 0x78);
        }
    }
    // A stream larger than the whole file cannot be real, so it is rejected along with an empty
    // one.
    if (streamName.isEmpty() || size == 0 || size > quint64(file.size()))
        return false;

    // Streams below the header's cut-off lie in 64-byte mini sectors inside the root entry's
    // chain, linked by the mini FAT; larger ones follow the FAT directly.
    if (size < cutoff) {
        QByteArray container, miniFatBytes;
        if (!chain(rootStart, container) || !chain(firstMiniFat, miniFatBytes))
            return false;
        const int miniCount = miniFatBytes.size() / 4;
        for (quint32 s = start, n = 0; s != EndOfChain; s = le32(miniFatBytes.constData() + 4 * s)) {
            if (s >= quint32(miniCount) || ++n > quint32(miniCount) || qint64(s) * 64 + 64 > container.size())
                return false;
            stream.append(container.constData() + qint64(s) * 64, 64);
        }
    } else if (!chain(start, stream)) {
        return false;
    }
    if (quint64(stream.size()) < size)
        return false;
    // Chains end on whole sectors, so the stream is cut back to the size in its directory entry.
    stream.truncate(int(size));
    return true;
}

// Declares the code page in the workbook globals: the CODEPAGE record is set,
// or added after the BOF record, moving the sheet offsets of BOUNDSHEET along.
bool setCodePage(QByteArray &stream, int codePage)
{
    // Reads the id and length of the record at pos; fails when its 4-byte header or its data would
    // run past the stream.
    const auto record = [&](int pos, quint16 &id, quint16 &length) {
        if (pos + 4 > stream.size())
            return false;
        id = le16(stream.constData() + pos);
        length = le16(stream.constData() + pos + 2);
        return pos + 4 + length <= stream.size();
    };
    quint16 id = 0, length = 0;
    // The first record's id must have 0x09 in its low byte, which this code takes as the BOF
    // record.
    if (!record(0, id, length) || (id & 0xFF) != 0x09)
        return false;
    const int afterBof = 4 + length;
    QVector<int> sheetRecords;
    // The walk stops at the first record it cannot read whole, or at id 0x000A.
    for (int pos = afterBof; record(pos, id, length); pos += 4 + length) {
        // An existing code-page record with at least two data bytes is overwritten in place, so no
        // size or offset changes.
        if (id == 0x0042 && length >= 2) {
            qToLittleEndian<quint16>(quint16(codePage), stream.data() + pos + 4);
            return true;
        }
        // These records hold a sheet's stream offset in their first four data bytes; their
        // positions are kept so the offsets can be moved after the insert.
        if (id == 0x0085 && length >= 4)
            sheetRecords << pos;
        if (id == 0x000A)
            break;
    }
    // The new record is 6 bytes: id 0x0042, length 2, then the code page.
    QByteArray codePageRecord(6, '\0');
    qToLittleEndian<quint16>(0x0042, codePageRecord.data());
    qToLittleEndian<quint16>(2, codePageRecord.data() + 2);
    qToLittleEndian<quint16>(quint16(codePage), codePageRecord.data() + 4);
    stream.insert(afterBof, codePageRecord);
    // Each kept position lies after afterBof, so the insert moved it by 6 bytes. pos + 6 is the
    // record now and + 4 is its data, whose offset also grows by 6; for example, 1000 becomes
    // 1006.
    for (int pos : qAsConst(sheetRecords)) {
        char *offset = stream.data() + pos + 6 + 4;
        qToLittleEndian<quint32>(le32(offset) + 6, offset);
    }
    return true;
}

// A compound file of 512-byte sectors holding one stream, kept out of the
// mini stream by padding it to the 4096-byte cut-off.
QByteArray compoundFile(const QString &streamName, QByteArray stream)
{
    constexpr int SectorSize = 512;
    // Padding to 4096 bytes, the cut-off written at 0x38, keeps the stream's size at or above it,
    // so readers take it from the FAT rather than the mini stream.
    if (stream.size() < 4096)
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    const int dataSectors = (stream.size() + SectorSize - 1) / SectorSize;
    stream.append(QByteArray(dataSectors * SectorSize - stream.size(), '\0'));
    // Each FAT sector holds 128 entries, which must cover the FAT sectors, the one directory
    // sector and the data. Example: a 4096-byte stream needs 8 data sectors, and one FAT sector
    // covers 1 + 1 + 8 = 10 entries.
    int fatSectors = 1;
    while (fatSectors * (SectorSize / 4) < fatSectors + 1 + dataSectors)
        ++fatSectors;
    // Only the header's 109 FAT slots are written, with no DIFAT, so a larger FAT yields an empty
    // result, which withCodePage returns as failure.
    if (fatSectors > 109)
        return {};

    // Layout: header, then FAT sectors 0 to fatSectors - 1, then the directory at sector
    // fatSectors, then data from fatSectors + 1; this vector holds everything but the data.
    std::vector<char> header(size_t(SectorSize) * (1 + fatSectors + 1), '\0');
    char *h = header.data();
    std::memcpy(h, Signature, 8);
    qToLittleEndian<quint16>(0x3E, h + 0x18);
    qToLittleEndian<quint16>(3, h + 0x1A);
    qToLittleEndian<quint16>(0xFFFE, h + 0x1C);
    qToLittleEndian<quint16>(9, h + 0x1E);
    qToLittleEndian<quint16>(6, h + 0x20);
    qToLittleEndian<quint32>(quint32(fatSectors), h + 0x2C);
    qToLittleEndian<quint32>(quint32(fatSectors), h + 0x30);  // directory follows the FAT
    qToLittleEndian<quint32>(4096, h + 0x38);
    qToLittleEndian<quint32>(EndOfChain, h + 0x3C);
    qToLittleEndian<quint32>(EndOfChain, h + 0x44);
    for (int i = 0; i < 109; ++i)
        qToLittleEndian<quint32>(i < fatSectors ? quint32(i) : FreeSector, h + 0x4C + 4 * i);

    char *fat = h + SectorSize;
    const int entries = fatSectors * SectorSize / 4;
    // Marks the FAT's own sectors and ends the one-sector directory chain at once. Each data
    // sector is linked to the next and the last to EndOfChain; the remaining entries stay free.
    for (int i = 0; i < entries; ++i) {
        quint32 v = FreeSector;
        if (i < fatSectors)
            v = FatSector;
        else if (i == fatSectors)
            v = EndOfChain;
        else if (i <= fatSectors + dataSectors)
            v = i == fatSectors + dataSectors ? EndOfChain : quint32(i + 1);
        qToLittleEndian<quint32>(v, fat + 4 * i);
    }

    char *dir = h + SectorSize * (1 + fatSectors);
    // Writes at most 31 UTF-16 characters, with a byte length that counts the terminator, matching
    // how readWorkbookStream reads names back.
    const auto entry = [](char *e, const QString &name, quint8 type, quint32 child, quint32 start, quint32 size) {
        const QString n = name.left(31);
        for (int i = 0; i < n.size(); ++i)
            qToLittleEndian<quint16>(n.at(i).unicode(), e + 2 * i);
        qToLittleEndian<quint16>(n.isEmpty() ? 0 : quint16((n.size() + 1) * 2), e + 0x40);
        e[0x42] = char(type);
        e[0x43] = 1;
        qToLittleEndian<quint32>(NoStream, e + 0x44);
        qToLittleEndian<quint32>(NoStream, e + 0x48);
        qToLittleEndian<quint32>(child, e + 0x4C);
        qToLittleEndian<quint32>(start, e + 0x74);
        qToLittleEndian<quint32>(size, e + 0x78);
    };
    // The root entry has no mini stream (EndOfChain, size 0), and its child is entry 1, the
    // workbook stream; entries 2 and 3 only fill the 512-byte sector.
    entry(dir, QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
    // The recorded size is the padded one, so the zero bytes added above belong to the stream.
    entry(dir + 128, streamName, 2, NoStream, quint32(fatSectors + 1), quint32(stream.size()));
    entry(dir + 256, QString(), 0, NoStream, 0, 0);
    entry(dir + 384, QString(), 0, NoStream, 0, 0);
    return QByteArray(header.data(), int(header.size())) + stream;
}

} // namespace

XlsWorkbook::XlsWorkbook() = default;

XlsWorkbook::~XlsWorkbook()
{
    close();
}

// The handle is closed before patched is reset, so the temporary file goes only after FreeXL's
// handle on it is closed.
void XlsWorkbook::close()
{
    if (handle)
        freexl_close(handle);
    handle = nullptr;
    patched.reset();
    names.clear();
    is1904 = false;
    // -1 means no sheet is loaded, and cell then returns Empty for every position.
    loaded = -1;
    rows = 0;
    columns = 0;
}

int XlsWorkbook::codePageFor(const QByteArray &charset)
{
    // Examples: " Windows-1251" gives 1251, "cp866" gives 866 and "IBM874" gives 874; "utf-8",
    // "koi8-r" or "cp1259" fall back to 1252.
    const QByteArray name = charset.trimmed().toLower();
    for (const char *prefix : {"windows-", "cp", "ibm"}) {
        if (name.startsWith(prefix)) {
            bool ok = false;
            const int page = name.mid(int(std::strlen(prefix))).toInt(&ok);
            if (ok && ((page >= 1250 && page <= 1258) || page == 866 || page == 874))
                return page;
        }
    }
    return 1252;
}

QByteArray XlsWorkbook::withCodePage(const QByteArray &data, int codePage)
{
    QString streamName;
    QByteArray stream;
    // Empty when the stream cannot be found, its first record is not taken as BOF, or the new file
    // cannot be built.
    if (!readWorkbookStream(data, streamName, stream) || !setCodePage(stream, codePage))
        return {};
    return compoundFile(streamName, stream);
}

QString XlsWorkbook::errorText(int freexlError)
{
    switch (freexlError) {
    case FREEXL_FILE_NOT_FOUND:
        return tr("The file does not exist or cannot be read.");
    case FREEXL_INSUFFICIENT_MEMORY:
        return tr("There is not enough memory to read the workbook.");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
        return tr("The file is not an Excel 97-2003 workbook (.xls).");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return tr("The file holds no Excel workbook.");
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
        return tr("The workbook has no such sheet.");
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET:
        return tr("The texts of the workbook are in a character set that cannot be read.");
    // Every structural error in the file shares one message that carries FreeXL's code.
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
    case FREEXL_CFBF_EMPTY_FAT_CHAIN:
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
    case FREEXL_BIFF_INVALID_BOF:
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_BIFF_ILLEGAL_SST_INDEX:
    case FREEXL_ILLEGAL_RK_VALUE:
    case FREEXL_INVALID_MINI_STREAM:
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
    case FREEXL_CRAFTED_FILE:
        return tr("The workbook is damaged (error %1).").arg(freexlError);
    default:
        return tr("The workbook cannot be read (error %1).").arg(freexlError);
    }
}

bool XlsWorkbook::open(const QString &path, const QByteArray &charset, QString &error)
{
    close();
    const QFileInfo info(path);
    // Checked before FreeXL so that a missing path or a directory gets its own message.
    if (!info.exists() || info.isDir()) {
        error = tr("The file \"%1\" does not exist.").arg(path);
        return false;
    }
    const void *h = nullptr;
    int rc = freexl_open(QFile::encodeName(path).constData(), &h);
    // FreeXL gives up, sometimes with "success" and no handle, on texts of a
    // code page it does not know.
    const bool undecodable = (rc == FREEXL_OK && !h) || rc == FREEXL_UNSUPPORTED_CHARSET
                             || rc == FREEXL_INVALID_CHARACTER;
    if (undecodable) {
        if (h)
            freexl_close(h);
        h = nullptr;
        // Preset so that each failing step of the retry below reports an unreadable character set.
        rc = FREEXL_UNSUPPORTED_CHARSET;
        QFile file(path);
        // The whole file is read into memory, hence the size limit; files above it, or ones that
        // cannot be opened, keep the character-set error.
        if (info.size() <= MaxPatchedFile && file.open(QIODevice::ReadOnly)) {
            const QByteArray fixed = withCodePage(file.readAll(), codePageFor(charset));
            // The temporary file must outlive the handle, so it is held in `patched` and dropped
            // on every failure below.
            patched = std::make_unique<QTemporaryFile>();
            if (!fixed.isEmpty() && patched->open() && patched->write(fixed) == fixed.size() && patched->flush()) {
                rc = freexl_open(QFile::encodeName(patched->fileName()).constData(), &h);
                if (rc == FREEXL_OK && !h)
                    rc = FREEXL_UNSUPPORTED_CHARSET;
            }
        }
    }
    if (rc != FREEXL_OK || !h) {
        if (h)
            freexl_close(h);
        patched.reset();
        error = errorText(rc);
        return false;
    }
    handle = h;

    unsigned int value = 0;
    // A workbook that FreeXL reports as password-protected is closed again before any sheet is
    // read.
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &value) == FREEXL_OK && value == FREEXL_BIFF_OBFUSCATED) {
        close();
        error = tr("The workbook is protected by a password.");
        return false;
    }
    if (freexl_get_info(handle, FREEXL_BIFF_DATEMODE, &value) == FREEXL_OK)
        is1904 = value == FREEXL_BIFF_DATEMODE_1904;
    unsigned int count = 0;
    rc = freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
    if (rc != FREEXL_OK) {
        close();
        error = errorText(rc);
        return false;
    }
    // FreeXL takes the sheet index as 16 bits, so at most 65536 names are read; a missing name
    // becomes empty text.
    for (unsigned int i = 0; i < count && i <= 0xFFFF; ++i) {
        const char *name = nullptr;
        rc = freexl_get_worksheet_name(handle, quint16(i), &name);
        if (rc != FREEXL_OK) {
            close();
            error = errorText(rc);
            return false;
        }
        names << QString::fromUtf8(name ? name : "");
    }
    return true;
}

bool XlsWorkbook::loadSheet(int index, QString &error)
{
    // Cleared first, so a failed load leaves no sheet loaded, even if another one was before.
    loaded = -1;
    rows = 0;
    columns = 0;
    if (!handle || index < 0 || index >= names.size()) {
        error = errorText(FREEXL_BIFF_ILLEGAL_SHEET_INDEX);
        return false;
    }
    int rc = freexl_select_active_worksheet(handle, quint16(index));
    if (rc == FREEXL_OK)
        rc = freexl_worksheet_dimensions(handle, &rows, &columns);
    if (rc != FREEXL_OK) {
        rows = 0;
        columns = 0;
        error = errorText(rc);
        return false;
    }
    loaded = index;
    return true;
}

XlsWorkbook::Kind XlsWorkbook::cell(int row, int column, double *number, QString *text) const
{
    // Rows and columns count from 1 here and from 0 in FreeXL; any position outside the loaded
    // sheet's dimensions is Empty without asking FreeXL.
    if (loaded < 0 || row < 1 || column < 1 || unsigned(row) > rows || column > int(columns))
        return Empty;
    FreeXL_CellValue value;
    if (freexl_get_cell_value(handle, unsigned(row - 1), quint16(column - 1), &value) != FREEXL_OK)
        return Empty;
    // Integers come back as doubles. Dates and times stay FreeXL's text and differ only in the
    // Kind, and any other cell type is Empty.
    switch (value.type) {
    case FREEXL_CELL_INT:
        if (number)
            *number = value.value.int_value;
        return Number;
    case FREEXL_CELL_DOUBLE:
        if (number)
            *number = value.value.double_value;
        return Number;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        if (text)
            *text = QString::fromUtf8(value.value.text_value ? value.value.text_value : "");
        return value.type == FREEXL_CELL_DATE       ? Date
               : value.type == FREEXL_CELL_DATETIME ? DateTime
               : value.type == FREEXL_CELL_TIME     ? Time
                                                    : Text;
    default:
        return Empty;
    }
}
