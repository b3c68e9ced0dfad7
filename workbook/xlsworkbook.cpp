/*
 * Reads .xls workbooks in two stages over one in-memory copy of the workbook stream. read() has
 * CompoundFile pull that stream out of the compound file, then parseGlobals walks the global
 * records up to the first EOF, keeping sheet offsets and names, the code page, the date mode, the
 * shared texts and each XF's cell type. loadSheet later parses one worksheet's records with
 * SheetReading into a key-sorted cell array plus a per-row index that find() searches. open or
 * read must succeed before loadSheet, and cell and isHidden report nothing until a sheet is
 * loaded. clearSheet drops only the per-sheet state; close drops everything.
 */
#include "workbook/xlsworkbook.h"

#include "workbook/workbooklimits.h"
#include "files/regularfile.h"

#include <QFile>
#include <QHash>
#include <QTextCodec>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

// On Linux, requests of 2 MiB or more get 2 MiB alignment and a size rounded up to whole 2 MiB (5
// MiB becomes 6 MiB), and are marked for huge pages. Smaller requests, and all requests elsewhere,
// go to malloc. Returns nullptr when posix_memalign fails.
void *xlsmemory::allocate(size_t bytes)
{
#ifdef Q_OS_LINUX
    constexpr size_t HugePage = 2 * 1024 * 1024;
    if (bytes >= HugePage) {
        void *block = nullptr;
        if (posix_memalign(&block, HugePage, (bytes + HugePage - 1) / HugePage * HugePage) != 0)
            return nullptr;
        // The advice is best effort: its result is ignored and the block is usable either way.
        madvise(block, bytes, MADV_HUGEPAGE);
        return block;
    }
#endif
    // A zero-byte request asks for one byte, so that a possible null result of malloc(0) cannot
    // pass for running out of memory.
    return std::malloc(bytes ? bytes : 1);
}

// free releases blocks from both posix_memalign and malloc, so one release serves both paths of
// allocate.
void xlsmemory::release(void *block)
{
    std::free(block);
}

namespace {

// The FAT value that ends a sector chain; chain() stops on it.
constexpr quint32 EndOfChain = 0xFFFFFFFE;
// The eight bytes a compound file begins with, compared against the header in workbookStream.
constexpr char Signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// Computed in size_t so that the product cannot overflow int; parseSheet caps its cell reservation
// with it.
constexpr size_t MaxCells = size_t(XlsWorkbook::MaxRows) * XlsWorkbook::MaxColumns;

// Record ids of the workbook stream.
enum : quint16 {
    BofRecord = 0x0809,
    EofRecord = 0x000A,
    ContinueRecord = 0x003C,
    CodePageRecord = 0x0042,
    DateModeRecord = 0x0022,
    FilePassRecord = 0x002F,
    BoundSheetRecord = 0x0085,
    SstRecord = 0x00FC,
    FormatRecord = 0x041E,
    XfRecord = 0x00E0,
    DimensionsRecord = 0x0200,
    RowRecord = 0x0208,
    ColInfoRecord = 0x007D,
    LabelRecord = 0x0204,
    LabelSstRecord = 0x00FD,
    RStringRecord = 0x00D6,
    NumberRecord = 0x0203,
    RkRecord = 0x027E,
    MulRkRecord = 0x00BD,
    FormulaRecord = 0x0006,
    StringRecord = 0x0207,
    BoolErrRecord = 0x0205,
};

inline quint16 le16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

inline quint32 le32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

// Reads the eight bytes as a little-endian integer and copies its bits into the double, since
// memcpy is the defined way to reinterpret the bits.
inline double leDouble(const char *p)
{
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Bit 1 set: the upper 30 bits, shifted as a signed value, are an integer. Bit 1 clear: they are
// the top 30 bits of a double whose low 34 bits are zero. Bit 0 set divides the result by 100.
// Example: rk = 4 * 12345 + 3 gives 12345 / 100 = 123.45.
double rkValue(quint32 rk)
{
    double value;
    if (rk & 2) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100 : value;
}

// --- Compound file ---------------------------------------------------------

enum class Container { Ok, NotCompound, NoWorkbook, Damaged, Unreadable };

// Reads the workbook stream out of a compound file, sector runs straight into
// the stream's memory.
class CompoundFile
{
public:
    // Keeps a reference, so the device must outlive this object; the size is read once and all
    // bounds below use it.
    explicit CompoundFile(QIODevice &device) : device(device), size(device.size()) {}

    // The workbook stream: "Workbook", or "Book" as Excel 5.0/95 names it.
    Container workbookStream(LargeArray<char> &stream, bool &bookNamed);

private:
    // Fails on a negative range, a range past the file's end, a failed seek or a short read.
    bool readAt(qint64 offset, char *to, qint64 n)
    {
        if (offset < 0 || n < 0 || offset + n > size || !device.seek(offset) || device.read(to, n) != n) {
            // Sticky, and set only when the range lay inside the file, so the failure came from
            // the device. Callers then report Unreadable instead of Damaged.
            failedRead = failedRead || offset + n <= size;
            return false;
        }
        return true;
    }
    // The header fills sector slot 0, so sector s begins at (s + 1) * sectorSize: with 512-byte
    // sectors, sector 3 is at 2048.
    qint64 offsetOf(quint32 sector) const { return (qint64(sector) + 1) * sectorSize; }
    // The sectors of a chain, enough for `bytes` bytes (all of it when
    // negative); false when it leaves the table or the file, loops or is short.
    static bool chain(const std::vector<quint32> &table, quint32 start, qint64 count, qint64 bytes, int unit,
                      std::vector<quint32> &out);
    // Reads a chain from its first sector into out: `bytes` of it, or the whole chain when
    // negative.
    bool readChain(quint32 start, qint64 bytes, QByteArray &out);
    // Reads the given sectors into out, which must hold `bytes` bytes.
    bool readChain(const std::vector<quint32> &sectors, qint64 bytes, char *out);

    QIODevice &device;
    qint64 size;
    // Replaced by 512 or 4096 once workbookStream has read the header's shift.
    qint64 sectorSize = 512;
    qint64 sectorCount = 0;  // after the header; the last one may be cut short
    // One entry per sector: the number of the sector that follows it in its chain.
    std::vector<quint32> fat;
    bool failedRead = false;
};

// bound is the smaller of the table's length and the sectors that exist, so a next pointer past
// either is refused. wanted rounds up: 1000 bytes in 512-byte units need 2 sectors. Meeting
// EndOfChain before wanted is a short chain when a size was asked for, and the normal end when the
// whole chain was.
bool CompoundFile::chain(const std::vector<quint32> &table, quint32 start, qint64 count, qint64 bytes, int unit,
                         std::vector<quint32> &out)
{
    out.clear();
    const qint64 bound = qMin<qint64>(qint64(table.size()), count);
    const qint64 wanted = bytes < 0 ? bound : (bytes + unit - 1) / unit;
    std::vector<bool> seen(size_t(qMax<qint64>(bound, 0)), false);
    // table[s] is read only after s passed the bound check on the previous pass; a chain reaching
    // wanted ends without needing EndOfChain.
    for (quint32 s = start; qint64(out.size()) < wanted; s = table[s]) {
        if (s == EndOfChain)
            return bytes < 0;
        // seen stops a chain that loops back on itself.
        if (qint64(s) >= bound || seen[s])
            return false;
        seen[s] = true;
        out.push_back(s);
    }
    return true;
}

bool CompoundFile::readChain(quint32 start, qint64 bytes, QByteArray &out)
{
    std::vector<quint32> sectors;
    if (!chain(fat, start, sectorCount, bytes, int(sectorSize), sectors))
        return false;
    // For a whole chain, the length is its sectors times the sector size, but no more than lies
    // from its first sector to the file's end. Example: two 512-byte sectors, the first at offset
    // 1024 of a 1600-byte file, give min(1024, 576) = 576 bytes.
    if (bytes < 0)
        bytes = qMin(qint64(sectors.size()) * sectorSize, sectors.empty() ? 0 : size - offsetOf(sectors[0]));
    out.resize(int(bytes));
    return readChain(sectors, bytes, out.data());
}

// Groups consecutive sector numbers into one read. Example: sectors 4, 5, 6, 9 of 512 bytes read
// 1536 bytes at sector 4, then 512 at sector 9. The last read is clipped to `bytes`. Succeeds only
// when exactly `bytes` were read, so too few sectors fail.
bool CompoundFile::readChain(const std::vector<quint32> &sectors, qint64 bytes, char *out)
{
    // Runs of consecutive sectors, the usual layout, are read at once.
    qint64 done = 0;
    for (size_t i = 0; i < sectors.size() && done < bytes;) {
        size_t j = i + 1;
        while (j < sectors.size() && sectors[j] == sectors[j - 1] + 1)
            ++j;
        const qint64 n = qMin(qint64(j - i) * sectorSize, bytes - done);
        if (!readAt(offsetOf(sectors[i]), out + done, n))
            return false;
        done += n;
        i = j;
    }
    return done == bytes;
}

// Checks the header, builds the FAT from the header's and DIFAT's lists, reads the directory, and
// finds the workbook stream among the root's entries. The stream is then read through the FAT, or
// through the mini FAT when it is small. After a failed read, the result is Unreadable when the
// device failed and Damaged when the structure is at fault.
Container CompoundFile::workbookStream(LargeArray<char> &stream, bool &bookNamed)
{
    char header[512];
    // A file shorter than one header is not a compound file rather than a damaged one.
    if (size < 512 || !readAt(0, header, 512))
        return failedRead ? Container::Unreadable : Container::NotCompound;
    if (std::memcmp(header, Signature, 8) != 0)
        return Container::NotCompound;
    // Only shifts of 9 and 12 (512 and 4096 bytes) are accepted, and the field at 0x20 must be 6,
    // which fits the 64-byte mini sectors used below.
    const int shift = le16(header + 0x1E);
    if ((shift != 9 && shift != 12) || le16(header + 0x20) != 6)
        return Container::Damaged;
    sectorSize = qint64(1) << shift;
    // At least one sector must follow the header.
    if (size <= sectorSize)
        return Container::Damaged;
    // Counts the sectors after the header, including a cut-short last one: a 2000-byte file with
    // 512-byte sectors has (1999) / 512 = 3, at 512, 1024 and 1536, the last holding 464 bytes.
    sectorCount = (size - 1) / sectorSize;
    // Version 4 files give stream sizes in 64 bits; see the stream size below.
    const bool version4 = le16(header + 0x1A) == 4;
    const quint32 fatCount = le32(header + 0x2C);
    const quint32 firstDirectory = le32(header + 0x30);
    // Streams smaller than this lie in the mini stream.
    const quint32 cutoff = le32(header + 0x38);
    const quint32 firstMiniFat = le32(header + 0x3C);
    quint32 difat = le32(header + 0x44);
    // Every FAT sector is a sector of the file, so more FAT sectors than sectors, or none, is
    // damage.
    if (fatCount == 0 || fatCount > sectorCount)
        return Container::Damaged;

    // The FAT's own sectors: 109 listed in the header, the rest in the DIFAT chain.
    std::vector<quint32> fatSectors;
    fatSectors.reserve(fatCount);
    // The header lists at most 109 FAT sectors, from offset 0x4C on.
    for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(le32(header + 0x4C + 4 * i));
    // Entries of four bytes: 128 per 512-byte sector, 1024 per 4096-byte one.
    const int perSector = int(sectorSize / 4);
    std::vector<char> sector(size_t(sectorSize), 0);
    std::vector<bool> seen(size_t(sectorCount), false);
    while (fatSectors.size() < fatCount) {
        // Each DIFAT sector holds perSector - 1 FAT sector numbers and ends with the number of the
        // next DIFAT sector. A number out of range while entries are still missing, or one seen
        // before, stops a broken or looping chain.
        if (difat >= sectorCount || seen[difat] || !readAt(offsetOf(difat), sector.data(), sectorSize))
            return failedRead ? Container::Unreadable : Container::Damaged;
        seen[difat] = true;
        for (int i = 0; i < perSector - 1 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(le32(sector.data() + 4 * i));
        difat = le32(sector.data() + sectorSize - 4);
    }
    // fatSectors holds exactly fatCount numbers here, so fat gets perSector entries per FAT
    // sector.
    fat.resize(size_t(fatCount) * size_t(perSector));
    for (size_t k = 0; k < fatSectors.size(); ++k) {
        const quint32 fs = fatSectors[k];
        // FAT sector numbers come from the file, so each is checked against sectorCount before its
        // read.
        if (fs >= sectorCount || !readAt(offsetOf(fs), sector.data(), sectorSize))
            return failedRead ? Container::Unreadable : Container::Damaged;
        for (int i = 0; i < perSector; ++i)
            fat[k * size_t(perSector) + size_t(i)] = le32(sector.data() + 4 * i);
    }

    QByteArray directory;
    // At least one 128-byte entry, the root, must be there.
    if (!readChain(firstDirectory, -1, directory) || directory.size() < 128)
        return failedRead ? Container::Unreadable : Container::Damaged;
    // A partial entry at the end is ignored.
    const int entries = directory.size() / 128;
    const char *dir = directory.constData();
    if (quint8(dir[0x42]) != 5)  // the root storage comes first
        return Container::Damaged;

    // The streams of the root storage: a red-black tree of siblings below its child.
    int found = -1;
    std::vector<bool> visited(size_t(entries), false);
    // Starts at the root's child (0x4C) and, for each entry, follows its left and right siblings
    // (0x44, 0x48), but not its own child. Only the root's direct members are searched. visited
    // stops cycles, and ids past the last entry, the no-sibling value among them, are skipped.
    std::vector<quint32> pending{le32(dir + 0x4C)};
    while (!pending.empty()) {
        const quint32 id = pending.back();
        pending.pop_back();
        if (id >= quint32(entries) || visited[id])
            continue;
        visited[id] = true;
        const char *e = dir + qint64(id) * 128;
        pending.push_back(le32(e + 0x44));
        pending.push_back(le32(e + 0x48));
        // Only entries of type 2 are named and compared; other entries' siblings were still queued
        // above.
        if (quint8(e[0x42]) != 2)
            continue;
        // The byte length at 0x40 includes a two-byte terminator: 18 bytes give 8 characters. The
        // count is held to 0..31.
        const int length = qBound(0, int(le16(e + 0x40)) / 2 - 1, 31);
        QString name(length, Qt::Uninitialized);
        for (int i = 0; i < length; ++i)
            name[i] = QChar(le16(e + 2 * i));
        // Case-insensitive. "Workbook" wins whenever it appears, even after "Book" was taken;
        // "Book" is taken only while nothing was found.
        if (name.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) == 0) {
            found = int(id);
            bookNamed = false;
        } else if (found < 0 && name.compare(QLatin1String("Book"), Qt::CaseInsensitive) == 0) {
            found = int(id);
            bookNamed = true;
        }
    }
    if (found < 0)
        return Container::NoWorkbook;
    const char *e = dir + qint64(found) * 128;
    // The entry's first sector is at 0x74 and its size at 0x78.
    const quint32 start = le32(e + 0x74);
    // Version 3 files may leave garbage in the high half of the size.
    const quint64 streamSize = version4 ? qFromLittleEndian<quint64>(e + 0x78) : le32(e + 0x78);
    // An empty workbook stream counts as no workbook.
    if (streamSize == 0)
        return Container::NoWorkbook;
    // A claimed size beyond the file is refused before anything is allocated for it.
    if (streamSize > quint64(size))
        return Container::Damaged;

    if (streamSize >= cutoff) {
        std::vector<quint32> sectors;
        if (!chain(fat, start, sectorCount, qint64(streamSize), int(sectorSize), sectors))
            return Container::Damaged;
        // A failed reservation is thrown, and read() turns it into the not-enough-memory error.
        if (!stream.reserve(size_t(streamSize)))
            throw std::bad_alloc();
        stream.resize(size_t(streamSize));
        if (readChain(sectors, qint64(streamSize), stream.data()))
            return Container::Ok;
        return failedRead ? Container::Unreadable : Container::Damaged;
    }

    // A small stream lies in 64-byte sectors of the mini stream, which is
    // held in the root entry's chain and chained by the mini FAT.
    QByteArray container, miniFatBytes;
    // The root entry's own chain (its start at 0x74) holds the mini stream; the mini FAT is read
    // whole.
    if (!readChain(le32(dir + 0x74), -1, container) || !readChain(firstMiniFat, -1, miniFatBytes))
        return failedRead ? Container::Unreadable : Container::Damaged;
    // Trailing bytes short of a whole entry are dropped.
    std::vector<quint32> miniFat(size_t(miniFatBytes.size() / 4));
    for (size_t i = 0; i < miniFat.size(); ++i)
        miniFat[i] = le32(miniFatBytes.constData() + 4 * i);
    std::vector<quint32> sectors;
    // The bound is the number of whole 64-byte mini sectors in the container, so each sector taken
    // lies inside it and the copy below stays in the container.
    if (!chain(miniFat, start, container.size() / 64, qint64(streamSize), 64, sectors))
        return Container::Damaged;
    if (!stream.reserve(size_t(streamSize)))
        throw std::bad_alloc();
    stream.resize(size_t(streamSize));
    qint64 done = 0;
    for (quint32 s : sectors) {
        // The last mini sector may be copied in part: 100 bytes take 64, then 36.
        const qint64 n = qMin<qint64>(64, qint64(streamSize) - done);
        std::memcpy(stream.data() + done, container.constData() + qint64(s) * 64, size_t(n));
        done += n;
    }
    return Container::Ok;
}

// --- Records ---------------------------------------------------------------

struct Record
{
    quint16 id = 0;
    // From a 16-bit field, so 0..65535.
    int length = 0;
    // Points into the stream and stays valid while the stream is neither reset nor resized.
    const char *data = nullptr;
};

class Records
{
public:
    // Holds a raw pointer into the stream, so the stream must not change while records are read.
    Records(const LargeArray<char> &stream, qint64 start) : base(stream.data()), size(qint64(stream.size())), pos(start) {}

    // False at the end of the stream, and for a record that runs past it.
    bool next(Record &r)
    {
        // Fewer than four bytes left ends the records; zero bytes after the last record are
        // padding, anything else marks the stream as broken.
        if (pos + 4 > size) {
            broken = pos < size && !allZero(pos);
            return false;
        }
        r.id = le16(base + pos);
        r.length = le16(base + pos + 2);
        // A record whose length runs past the stream is damage, not an end.
        if (pos + 4 + r.length > size) {
            broken = true;
            return false;
        }
        r.data = base + pos + 4;
        pos += 4 + r.length;
        return true;
    }
    // Looks at the next id without moving on and without checking that its record fits; next()
    // checks that.
    bool peek(quint16 &id) const
    {
        if (pos + 4 > size)
            return false;
        id = le16(base + pos);
        return true;
    }
    // Lets a caller tell, after its loop, a stream that ran out cleanly from one cut inside a
    // record.
    bool broken = false;

private:
    bool allZero(qint64 from) const
    {
        for (qint64 i = from; i < size; ++i)
            if (base[i])
                return false;
        return true;
    }
    const char *base;
    qint64 size;
    qint64 pos;
};

// A BIFF8 structure that goes on in CONTINUE records. Characters cut at a
// record's end go on after a flag byte that tells their width again.
class Continued
{
public:
    // The data of one record: the structure's own first, then each CONTINUE after it.
    struct Segment
    {
        const char *data;
        int size;
    };

    Continued(const char *data, int size) { segments.push_back({data, size}); }
    // Takes the CONTINUE records that follow.
    void gather(Records &records)
    {
        quint16 id;
        Record r;
        while (records.peek(id) && id == ContinueRecord && records.next(r))
            segments.push_back({r.data, r.length});
    }
    // Counts flag bytes too, so it bounds the data from above.
    qint64 totalSize() const
    {
        qint64 n = 0;
        for (const Segment &s : segments)
            n += s.size;
        return n;
    }

    // Settling first lets a field that starts in the next segment be read without taking a flag
    // byte.
    bool atEnd()
    {
        settle();
        return current >= segments.size();
    }
    bool u8(quint8 &v)
    {
        if (atEnd())
            return false;
        v = quint8(segments[current].data[pos++]);
        return true;
    }
    // Built from two single bytes, so a field split between segments still reads in order.
    bool u16(quint16 &v)
    {
        quint8 a, b;
        if (!u8(a) || !u8(b))
            return false;
        v = quint16(a | (b << 8));
        return true;
    }
    bool u32(quint32 &v)
    {
        quint16 a, b;
        if (!u16(a) || !u16(b))
            return false;
        v = quint32(a) | (quint32(b) << 16);
        return true;
    }
    // Crosses segments with no flag bytes; false when the segments run out first.
    bool skip(quint64 n)
    {
        while (n > 0) {
            if (atEnd())
                return false;
            const int step = int(qMin<quint64>(n, quint64(segments[current].size - pos)));
            pos += step;
            n -= quint64(step);
        }
        return true;
    }
    // Unlike the other reads, moving to a new segment mid-text takes that segment's first byte as
    // a flag whose bit 0 sets the width. Example: ten narrow characters with four bytes left, then
    // a segment starting with flag 1, take the other six as twelve bytes of 16-bit characters.
    // False when the segments run out.
    bool chars(int count, bool wide, QString &out)
    {
        out.resize(count);
        QChar *target = out.data();
        int done = 0;
        while (done < count) {
            if (current >= segments.size())
                return false;
            const Segment &s = segments[current];
            if (pos >= s.size) {
                if (++current >= segments.size())
                    return false;
                pos = 0;
                if (segments[current].size > 0)
                    wide = segments[current].data[pos++] & 1;
                continue;
            }
            // Whole characters left in the segment; a lone byte under 16-bit characters gives 0.
            const int available = (s.size - pos) >> (wide ? 1 : 0);
            if (available == 0) {  // half a character: damage, skipped
                pos = s.size;
                continue;
            }
            const int n = qMin(available, count - done);
            const char *p = s.data + pos;
            if (wide) {
                for (int i = 0; i < n; ++i)
                    target[done + i] = QChar(le16(p + 2 * i));
            } else {
                for (int i = 0; i < n; ++i)
                    target[done + i] = QChar(quint8(p[i]));
            }
            pos += wide ? 2 * n : n;
            done += n;
        }
        return true;
    }

private:
    // Moves past used-up segments; a structure cut between its fields
    // carries no flag byte.
    void settle()
    {
        // Moves without reading a flag byte, for the reads between a structure's fields.
        while (current < segments.size() && pos >= segments[current].size) {
            ++current;
            pos = 0;
        }
    }

    std::vector<Segment> segments;
    // The segment being read, and the offset inside it.
    size_t current = 0;
    int pos = 0;
};

// XLUnicodeString (16-bit count) or ShortXLUnicodeString (8-bit count) of BIFF8.
bool readUnicodeString(Continued &in, bool shortCount, QString &out)
{
    quint16 count = 0;
    quint8 flags = 0;
    if (shortCount) {
        quint8 n;
        if (!in.u8(n))
            return false;
        count = n;
    } else if (!in.u16(count)) {
        return false;
    }
    if (count == 0) {
        out.clear();
        in.u8(flags);  // absent in some writers' empty strings
        return true;
    }
    return in.u8(flags) && in.chars(count, flags & 1, out);
}

// What a number format shows: a date, a time of day, both, an elapsed time,
// or a plain number.
XlsWorkbook::Kind formatKind(const QString &code)
{
    bool date = false, time = false;
    ushort elapsed = 0;  // the unit of the first [h], [m] or [s]
    ushort last = 0;  // the last date or time letter seen
    const int n = code.size();
    for (int i = 0; i < n; ++i) {
        // Lower-casing every character makes the letter tests case-insensitive.
        const ushort ch = code.at(i).toLower().unicode();
        // An unclosed quote ends the scan, so the letters after it are not counted.
        if (ch == '"') {
            const int close = code.indexOf(QLatin1Char('"'), i + 1);
            if (close < 0)
                break;
            i = close;
        } else if (ch == '\\' || ch == '_' || ch == '*') {
            ++i;
        } else if (ch == '[') {
            const int close = code.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0)
                break;
            const QString inner = code.mid(i + 1, close - i - 1).toLower();
            // Only a bracket of one repeated h, m or s counts, so "[mm]" gives elapsed minutes
            // while "[Red]" and conditions are ignored.
            if (!inner.isEmpty() && inner.count(inner.at(0)) == inner.size() && QStringLiteral("hms").contains(inner.at(0))) {
                time = true;  // elapsed time: [h], [mm], [ss]
                if (!elapsed)
                    elapsed = inner.at(0).unicode();
            }
            i = close;
        } else if (code.midRef(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            i += 4;
        } else if (code.midRef(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            i += 2;
        } else if (ch == 'd' || ch == 'y') {
            date = true;
            last = ch;
        } else if (ch == 'h' || ch == 's') {
            time = true;
            last = ch;
        } else if (ch == 'm') {
            // Minutes right after hours or right before seconds; a month otherwise.
            int j = i;
            // A run of m's is one token; setting i to j - 1 lets the loop's increment land right
            // after it.
            while (j < n && code.at(j).toLower() == QLatin1Char('m'))
                ++j;
            int k = j;
            // Looks past separators to the next format letter, stopping at a quote or bracket. In
            // "mm:ss" it finds "s", so the m's are minutes.
            while (k < n && !QStringLiteral("dmyhs").contains(code.at(k).toLower()) && code.at(k) != QLatin1Char('"')
                   && code.at(k) != QLatin1Char('['))
                ++k;
            const bool minutes = last == 'h' || (k < n && code.at(k).toLower() == QLatin1Char('s'));
            (minutes ? time : date) = true;
            last = ch;
            i = j - 1;
        }
    }
    // A date letter outweighs an elapsed unit, and the format then counts as a date or date-time.
    if (elapsed && !date)
        return elapsed == 'h' ? XlsWorkbook::ElapsedHours
             : elapsed == 'm' ? XlsWorkbook::ElapsedMinutes
                              : XlsWorkbook::ElapsedSeconds;
    return date && time ? XlsWorkbook::DateTime
         : date         ? XlsWorkbook::Date
         : time         ? XlsWorkbook::Time
                        : XlsWorkbook::Number;
}

// Excel's built-in number formats that show dates or times (when the file
// does not spell them out).
XlsWorkbook::Kind builtInFormatKind(int index)
{
    if (index >= 14 && index <= 17)
        return XlsWorkbook::Date;
    if (index == 22)
        return XlsWorkbook::DateTime;
    if (index == 46)
        return XlsWorkbook::ElapsedHours;  // [h]:mm:ss
    if ((index >= 18 && index <= 21) || index == 45 || index == 47)
        return XlsWorkbook::Time;
    return XlsWorkbook::Number;
}

// Candidate names are tried in order and the first codec found wins; null means the caller uses
// the fallback codec.
QTextCodec *codecForPage(int page)
{
    QList<QByteArray> candidates;
    switch (page) {
    case 367:   // ASCII: the texts are taken as undeclared
    case 1200:  // UTF-16 makes no sense for 8-bit texts
        return nullptr;
    case 10000:
    case 32768:
        candidates = {"macintosh", "Apple Roman"};
        break;
    case 32769:
        candidates = {"windows-1252"};
        break;
    case 932:
        candidates = {"Shift_JIS"};
        break;
    case 936:
        candidates = {"GBK"};
        break;
    case 949:
        candidates = {"windows-949", "cp949", "EUC-KR"};
        break;
    case 950:
        candidates = {"Big5"};
        break;
    default:
        // Also covers the -1 that parseGlobals keeps when the file has no CODEPAGE record.
        if (page <= 0)
            return nullptr;
        // Several spellings of one page: 1251 tries "windows-1251", "cp1251", "IBM1251" and "IBM
        // 1251".
        candidates = {"windows-" + QByteArray::number(page), "cp" + QByteArray::number(page),
                      "IBM" + QByteArray::number(page), "IBM " + QByteArray::number(page)};
        break;
    }
    for (const QByteArray &name : qAsConst(candidates))
        if (QTextCodec *codec = QTextCodec::codecForName(name))
            return codec;
    return nullptr;
}

} // namespace

XlsWorkbook::XlsWorkbook() = default;

XlsWorkbook::~XlsWorkbook() = default;

// Swapping with empty vectors frees their memory, which clear() would keep. loaded = -1 makes find
// and isHidden report nothing. The stream and the global tables stay for the next loadSheet.
void XlsWorkbook::clearSheet()
{
    loaded = -1;
    cells.reset();
    std::vector<quint32>().swap(rowStarts);
    localStrings = {};
    localCharacters = 0;
    hiddenColumns.reset();
    std::vector<bool>().swap(hiddenRows);
    rows = 0;
    columns = 0;
}

// biff returns to 8, the value parseGlobals assumes before a BOF says otherwise.
void XlsWorkbook::close()
{
    clearSheet();
    stream.reset();
    biff = 8;
    codec = nullptr;
    fallbackCodec = nullptr;
    names.clear();
    sheets.clear();
    is1904 = false;
    sharedStrings = {};
    sharedCharacters = 0;
    xfKinds.clear();
}

// Accepts "windows-", "cp" or "ibm" followed by one of a fixed set of pages. " CP1250 " trims and
// lower-cases to "cp1250" and gives 1250. Any other name, or a page outside the set, gives 1252.
int XlsWorkbook::codePageFor(const QByteArray &charset)
{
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

// Closing first means a failed open leaves nothing of the previous workbook.
bool XlsWorkbook::open(const QString &path, const QByteArray &charset, QString &error)
{
    close();
    tooLarge = false;
    if (!isRegularFile(path)) {
        error = tr("The file \"%1\" does not exist.").arg(path);
        return false;
    }
    QFile in(path);
    if (!openRegularFile(in)) {
        error = tr("The file does not exist or cannot be read.");
        return false;
    }
    return read(in, charset, error);
}

// The size is checked before anything is read. A bad_alloc from any reservation becomes the memory
// error. Any failure closes the workbook, so no half-parsed state remains.
bool XlsWorkbook::read(QIODevice &device, const QByteArray &charset, QString &error)
{
    if (device.size() > MaxFileSize) {
        tooLarge = true;
        error = tr("The workbook is too large to be read (more than %1 MB).").arg(MaxFileSize >> 20);
        return false;
    }
    bool ok = false;
    try {
        bool bookNamed = false;
        switch (CompoundFile(device).workbookStream(stream, bookNamed)) {
        case Container::NotCompound:
            error = tr("The file is not an Excel 97-2003 workbook (.xls).");
            break;
        case Container::NoWorkbook:
            error = tr("The file holds no Excel workbook.");
            break;
        case Container::Damaged:
            error = tr("The workbook is damaged: its file structure is broken.");
            break;
        case Container::Unreadable:
            error = tr("The file does not exist or cannot be read.");
            break;
        case Container::Ok:
            // A stream named "Book" starts as BIFF5; the BOF version in parseGlobals can still
            // change it.
            biff = bookNamed ? 5 : 8;
            // The caller's charset is used when the file names no usable code page, and as the
            // second try in decode.
            fallbackCodec = codecForPage(codePageFor(charset));
            ok = parseGlobals(error);
            break;
        }
    } catch (const std::bad_alloc &) {
        error = tr("There is not enough memory to read the workbook.");
        ok = false;
    }
    if (!ok)
        close();
    return ok;
}

// The file's codec is accepted only when it converts without invalid characters. Otherwise the
// fallback codec is used, then Latin-1. When both codecs are the same, one conversion is done.
QString XlsWorkbook::decode(const char *bytes, int length) const
{
    if (codec && codec != fallbackCodec) {
        QTextCodec::ConverterState state;
        const QString text = codec->toUnicode(bytes, length, &state);
        if (state.invalidChars == 0)
            return text;
    }
    return fallbackCodec ? fallbackCodec->toUnicode(bytes, length) : QString::fromLatin1(bytes, length);
}

// Reads the global records from the stream's start up to the first EOF. The code page and XF kinds
// are settled only after the loop, since their records may come in any order.
bool XlsWorkbook::parseGlobals(QString &error)
{
    const QString damaged = tr("The workbook is damaged: its records are broken.");
    Records records(stream, 0);
    Record r;
    if (!records.next(r) || r.id != BofRecord || r.length < 4) {
        error = tr("The file holds no Excel workbook.");
        return false;
    }
    // Versions other than these two keep the biff taken from the stream's name.
    const quint16 version = le16(r.data);
    if (version == 0x0500)
        biff = 5;
    else if (version == 0x0600)
        biff = 8;

    // Stays -1 when no CODEPAGE record appears, and codecForPage(-1) is null.
    int codePage = -1;
    QHash<int, QString> formats;
    std::vector<quint16> xfFormats;
    QList<QByteArray> rawNames;  // BIFF5: decoded once the code page is known
    bool ended = false;
    while (!ended && records.next(r)) {
        const char *d = r.data;
        switch (r.id) {
        case EofRecord:
            ended = true;
            break;
        // Stops at once; no further records are read.
        case FilePassRecord:
            error = tr("The workbook is protected by a password.");
            return false;
        case CodePageRecord:
            if (r.length >= 2)
                codePage = le16(d);
            break;
        case DateModeRecord:
            if (r.length >= 2)
                is1904 = le16(d) == 1;
            break;
        case BoundSheetRecord: {
            if (r.length < 7) {
                error = damaged;
                return false;
            }
            // The sheet's BOF offset is at 0, and a zero type byte at 5 marks a worksheet.
            // parseSheet still checks the sheet's own BOF.
            sheets.push_back({le32(d), d[5] == 0});
            if (biff == 8) {
                Continued in(d + 6, r.length - 6);
                QString name;
                if (!readUnicodeString(in, true, name)) {
                    error = damaged;
                    return false;
                }
                names << name;
            } else {
                // The length byte is trusted no further than the record's end.
                const int length = qMin(int(quint8(d[6])), r.length - 7);
                rawNames << QByteArray(d + 7, length);
            }
            break;
        }
        case FormatRecord: {
            // A short FORMAT record is skipped rather than treated as damage.
            if (r.length < 3)
                break;
            QString code;
            if (biff == 8) {
                Continued in(d + 2, r.length - 2);
                // A failed read is not damage here; whatever `code` holds is classified as it
                // stands.
                readUnicodeString(in, false, code);
            } else {
                code = QString::fromLatin1(d + 3, qMin(int(quint8(d[2])), r.length - 3));
            }
            // QHash::insert replaces, so a later record for the same index wins.
            formats.insert(le16(d), code);
            break;
        }
        case XfRecord:
            // XFs are numbered by the order of their records; cells refer to them by that number.
            if (r.length >= 4)
                xfFormats.push_back(le16(d + 2));
            break;
        case SstRecord: {
            // Only BIFF8 workbooks are read for shared texts; a short record is ignored.
            if (biff != 8 || r.length < 8)
                break;
            const quint32 unique = le32(d + 4);
            Continued in(d + 8, r.length - 8);
            // All CONTINUE records are gathered first, so totalSize bounds the reservation: a
            // claimed 10 million texts over 3,000 bytes reserve 1,000.
            in.gather(records);
            // Every text takes at least three bytes: the count is no reason to reserve more.
            sharedStrings.reserve(
                int(qMin<qint64>(qMin<qint64>(unique, in.totalSize() / 3), WorkbookLimits::MaxSharedStrings)));
            // One text for all empty ones: millions of them take no memory each.
            const QString empty = QStringLiteral("");
            QString text;
            // Stops at the claimed count or at the data's end, so fewer texts than claimed are
            // accepted.
            for (quint32 i = 0; i < unique && !in.atEnd(); ++i) {
                quint16 count = 0, runs = 0;
                quint8 flags = 0;
                quint32 extended = 0;
                const bool header = in.u16(count) && in.u8(flags);
                // Both limits are checked after the header and before any characters are read, so
                // a huge count allocates nothing.
                if (header && sharedStrings.size() >= WorkbookLimits::MaxSharedStrings) {
                    tooLarge = true;
                    error = WorkbookLimits::tooManySharedStrings();
                    return false;
                }
                if (header && sharedCharacters + count > WorkbookLimits::MaxTextCharacters) {
                    tooLarge = true;
                    error = WorkbookLimits::tooManyCharacters();
                    return false;
                }
                // Flag 0x08 adds a run count and 0x04 an extended size. After the characters, 4
                // bytes per run and the extended bytes are skipped. A short field anywhere is
                // damage.
                if (!header || ((flags & 0x08) && !in.u16(runs)) || ((flags & 0x04) && !in.u32(extended))
                    || !in.chars(count, flags & 1, text) || !in.skip(4 * quint64(runs)) || !in.skip(extended)) {
                    error = tr("The workbook is damaged: its shared texts are cut short.");
                    return false;
                }
                // Every empty text shares one QString.
                sharedStrings.append(text.isEmpty() ? empty : text);
                sharedCharacters += count;
            }
            break;
        }
        default:
            break;
        }
    }
    // A stream that ends without EOF but at a record boundary is accepted; one cut inside a record
    // is damage.
    if (records.broken) {
        error = damaged;
        return false;
    }

    codec = codecForPage(codePage);
    if (!codec)
        codec = fallbackCodec;
    // BIFF5 names are decoded only now, with the final codec.
    for (const QByteArray &raw : qAsConst(rawNames))
        names << decode(raw.constData(), raw.size());

    xfKinds.resize(xfFormats.size());
    for (size_t i = 0; i < xfFormats.size(); ++i) {
        const auto custom = formats.constFind(xfFormats[i]);
        // A FORMAT record of the file outweighs the built-in meaning of the same index. The
        // mapping below relies on the date kinds and date cell types keeping the same order, as
        // cell() relies on when mapping back.
        const Kind kind = custom != formats.constEnd() ? formatKind(*custom) : builtInFormatKind(xfFormats[i]);
        // Kind has Text between Number and the date kinds; CellType does not.
        xfKinds[i] = kind >= Date ? quint8(DateCell + (kind - Date)) : quint8(NumberCell);
    }
    return true;
}

// Also sets tooLarge, so callers can tell this failure from damage.
QString XlsWorkbook::tooLargeSheet(const QString &name)
{
    tooLarge = true;
    return tr("The sheet \"%1\" is too large to be read.").arg(name);
}

// Clears the loaded sheet first, so a failure leaves none loaded. Requires a workbook read
// successfully, and sets loaded only on success.
bool XlsWorkbook::loadSheet(int index, QString &error)
{
    clearSheet();
    tooLarge = false;
    if (stream.empty() || index < 0 || index >= int(sheets.size())) {
        error = tr("The workbook has no such sheet.");
        return false;
    }
    bool ok = false;
    try {
        ok = parseSheet(index, error);
    } catch (const std::bad_alloc &) {
        error = tr("There is not enough memory to read the workbook.");
    }
    if (!ok) {
        clearSheet();
        return false;
    }
    loaded = index;
    return true;
}

// The records of one worksheet after its BOF, up to its own EOF: its
// dimensions, its hidden rows and columns and the values of its cells, which
// go into the workbook's cells in the order the records give them.
class XlsWorkbook::SheetReading
{
public:
    // Holds references only, so all of these must outlive it, as parseSheet's locals do.
    SheetReading(XlsWorkbook &book, const QString &name, const QString &damaged, Records &records, QString &error)
        : book(book), name(name), damaged(damaged), records(records), error(error)
    {
    }

    // False with the error set when a record is damaged or a bound is passed.
    bool read();

    bool sorted = true;  // whether the cells came in the order of their keys, none twice
    // From DIMENSIONS, and 0 when there is none; indexRows raises them to fit the cells.
    int claimedRows = 0;
    int claimedColumns = 0;

private:
    // Returns false, so `return damagedRecord()` sets the error and fails in one step.
    bool damagedRecord()
    {
        error = damaged;
        return false;
    }
    // Reaching the capacity parseSheet reserved counts as a sheet too large, rather than growing
    // the array. The key packs row above column: row 2, column 3 gives 0x203. This presumes every
    // column fits in the low 8 bits, as indexRows and find also do.
    bool add(quint32 row, quint32 column, CellType type, double number, quint32 index)
    {
        if (column >= quint32(MaxColumns) || row >= quint32(MaxRows)) {
            error = tr("The sheet \"%1\" is damaged: a cell lies outside the sheet.").arg(name);
            return false;
        }
        if (book.cells.size() >= book.cells.capacity()) {
            error = book.tooLargeSheet(name);
            return false;
        }
        Cell c;
        c.key = (row << 8) | column;
        c.type = type;
        // Types ordered before SharedText carry a number; the others carry an index.
        if (type < SharedText)
            c.number = number;
        else
            c.index = index;
        // A key not above the previous one is out of order or a duplicate, and parseSheet then
        // sorts and merges.
        if (!book.cells.empty() && c.key <= lastKey)
            sorted = false;
        lastKey = c.key;
        book.cells.push_back(c);
        return true;
    }
    bool addText(quint32 row, quint32 column, const QString &text);
    // How the number of a cell with that XF is shown.
    CellType numberType(quint16 xf) const
    {
        // An XF number outside the table gives a plain number.
        return xf < book.xfKinds.size() ? CellType(book.xfKinds[xf]) : NumberCell;
    }
    // The text of a LABEL, RSTRING or STRING record from `offset` on.
    bool recordText(const Record &r, int offset, QString &text);

    void dimensions(const Record &r);
    void hideRow(const Record &r, quint32 row);
    void hideColumns(const Record &r);
    bool label(const Record &r, quint32 row, quint32 column);
    bool sharedLabel(const Record &r, quint32 row, quint32 column);
    bool mulRk(const Record &r, quint32 row, quint32 column);
    bool boolErr(const Record &r, quint32 row, quint32 column);
    bool formula(const Record &r, quint32 row, quint32 column);
    bool formulaText(const Record &r);

    XlsWorkbook &book;
    const QString &name;
    const QString &damaged;  // the error of a damaged record
    Records &records;
    QString &error;
    quint32 lastKey = 0;
    // The cell of a formula whose text follows in a STRING record.
    qint64 pendingRow = -1, pendingColumn = -1;
};

bool XlsWorkbook::SheetReading::read()
{
    int depth = 0;  // inside an embedded chart's own BOF ... EOF
    bool ended = false;
    Record r;
    while (!ended && records.next(r)) {
        const char *d = r.data;
        if (r.id == BofRecord) {
            ++depth;
            continue;
        }
        if (r.id == EofRecord) {
            // An EOF at depth 0 ends the sheet; deeper ones close an embedded stream.
            ended = depth == 0;
            --depth;
            continue;
        }
        if (depth > 0)
            continue;
        // Cell records start with row and column. Shorter records get 0, 0, and the readers below
        // check lengths themselves.
        const quint32 row = r.length >= 4 ? le16(d) : 0;
        const quint32 column = r.length >= 4 ? le16(d + 2) : 0;
        switch (r.id) {
        case LabelRecord: case LabelSstRecord: case RStringRecord: case NumberRecord:
        case RkRecord: case MulRkRecord: case FormulaRecord: case BoolErrRecord:
            pendingRow = pendingColumn = -1;  // a STRING belongs to the formula right before it
            break;
        default:
            break;
        }
        bool ok = true;
        switch (r.id) {
        case DimensionsRecord:
            dimensions(r);
            break;
        case RowRecord:
            hideRow(r, row);
            break;
        case ColInfoRecord:
            hideColumns(r);
            break;
        case LabelRecord:
        case RStringRecord:
            ok = label(r, row, column);
            break;
        case LabelSstRecord:
            ok = sharedLabel(r, row, column);
            break;
        case NumberRecord:
            // The XF is at offset 4 and the double at 6, 14 bytes in all.
            ok = r.length >= 14 ? add(row, column, numberType(le16(d + 4)), leDouble(d + 6), 0) : damagedRecord();
            break;
        case RkRecord:
            // The XF is at offset 4 and the RK value at 6.
            ok = r.length >= 10 ? add(row, column, numberType(le16(d + 4)), rkValue(le32(d + 6)), 0) : damagedRecord();
            break;
        case MulRkRecord:
            ok = mulRk(r, row, column);
            break;
        case BoolErrRecord:
            ok = boolErr(r, row, column);
            break;
        case FormulaRecord:
            ok = formula(r, row, column);
            break;
        case StringRecord:
            ok = formulaText(r);
            break;
        default:
            break;
        }
        if (!ok)
            return false;
    }
    // A stream cut inside a record makes the sheet damaged; running out after a whole record
    // without EOF is accepted.
    return !records.broken || damagedRecord();
}

bool XlsWorkbook::SheetReading::addText(quint32 row, quint32 column, const QString &text)
{
    // One limit covers the shared texts and this sheet's own texts together, checked before the
    // text is kept.
    if (book.sharedCharacters + book.localCharacters + text.size() > WorkbookLimits::MaxTextCharacters) {
        error = book.tooLargeSheet(name);
        return false;
    }
    // The index is the position the text is about to take, and the text is appended only after add
    // succeeds, so indexes and list stay in step.
    if (!add(row, column, LocalText, 0, quint32(book.localStrings.size())))
        return false;
    book.localStrings.append(text);
    book.localCharacters += text.size();
    return true;
}

// BIFF8 text is a unicode string that may go on in CONTINUE records. BIFF5 text is a 16-bit byte
// count and bytes within the record, decoded with the workbook's code page.
bool XlsWorkbook::SheetReading::recordText(const Record &r, int offset, QString &text)
{
    if (r.length < offset + 2)
        return false;
    if (book.biff == 8) {
        Continued in(r.data + offset, r.length - offset);
        in.gather(records);
        return readUnicodeString(in, false, text);
    }
    const int length = le16(r.data + offset);
    if (r.length < offset + 2 + length)
        return false;
    text = book.decode(r.data + offset + 2, length);
    return true;
}

// BIFF8 keeps 32-bit rows at offset 4 and columns at 10; other versions keep 16-bit rows at 2 and
// columns at 6. indexRows takes them as counts. Rows are capped only in the 32-bit case; columns
// in both.
void XlsWorkbook::SheetReading::dimensions(const Record &r)
{
    const char *d = r.data;
    if (book.biff == 8 && r.length >= 14) {
        claimedRows = int(qMin<quint32>(le32(d + 4), MaxRows));
        claimedColumns = qMin<int>(le16(d + 10), MaxColumns);
    } else if (r.length >= 10) {
        claimedRows = le16(d + 2);
        claimedColumns = qMin<int>(le16(d + 6), MaxColumns);
    }
}

// Bit 0x0020 at offset 12 marks a hidden row. The row table is allocated at full size only when
// the first hidden row appears, so sheets without one allocate nothing.
void XlsWorkbook::SheetReading::hideRow(const Record &r, quint32 row)
{
    if (r.length >= 14 && (le16(r.data + 12) & 0x0020)) {
        if (book.hiddenRows.empty())
            book.hiddenRows.resize(MaxRows, false);
        book.hiddenRows[row] = true;
    }
}

// First and last column are at offsets 0 and 2 and the options at 8, whose bit 0 hides them. The
// last is clamped to the sheet: first 2, last 4 hides columns 2, 3 and 4.
void XlsWorkbook::SheetReading::hideColumns(const Record &r)
{
    const char *d = r.data;
    if (r.length >= 10 && (le16(d + 8) & 0x0001))
        for (int c = le16(d), last = qMin<int>(le16(d + 2), MaxColumns - 1); c <= last; ++c)
            book.hiddenColumns.set(size_t(c));
}

// LABEL and RSTRING both keep their text from offset 6; what follows the text is not read.
bool XlsWorkbook::SheetReading::label(const Record &r, quint32 row, quint32 column)
{
    QString text;
    return recordText(r, 6, text) ? addText(row, column, text) : damagedRecord();
}

// The shared-text index is at offset 6 and is checked here, so every SharedText cell refers to an
// existing text.
bool XlsWorkbook::SheetReading::sharedLabel(const Record &r, quint32 row, quint32 column)
{
    if (r.length < 10)
        return damagedRecord();
    const quint32 index = le32(r.data + 6);
    if (index >= quint32(book.sharedStrings.size())) {
        error = tr("The sheet \"%1\" is damaged: a cell refers to a missing shared text.").arg(name);
        return false;
    }
    return add(row, column, SharedText, 0, index);
}

// After row and first column come 6-byte pairs of XF and RK, one per column. The loop runs while a
// whole pair fits, so the 2-byte field at the end is never read as one. Length 24 gives i = 0, 1,
// 2 (ending at 10, 16, 22) and three cells.
bool XlsWorkbook::SheetReading::mulRk(const Record &r, quint32 row, quint32 column)
{
    const char *d = r.data;
    bool ok = true;
    for (int i = 0; ok && 4 + 6 * i + 6 <= r.length; ++i)
        ok = add(row, column + quint32(i), numberType(le16(d + 4 + 6 * i)), rkValue(le32(d + 6 + 6 * i)), 0);
    return ok;
}

// Byte 6 holds the value and a nonzero byte 7 marks an error code. Booleans are kept as numbers 1
// or 0.
bool XlsWorkbook::SheetReading::boolErr(const Record &r, quint32 row, quint32 column)
{
    const char *d = r.data;
    if (r.length < 8)
        return damagedRecord();
    if (d[7])
        return add(row, column, ErrorCell, 0, quint8(d[6]));
    return add(row, column, NumberCell, quint8(d[6]) ? 1 : 0, 0);
}

bool XlsWorkbook::SheetReading::formula(const Record &r, quint32 row, quint32 column)
{
    const char *d = r.data;
    if (r.length < 14)
        return damagedRecord();
    // The cached result is at offset 6; anything but 0xFFFF in its last two bytes means a double.
    // The XF at offset 4 picks its type.
    if (le16(d + 12) != 0xFFFF)
        return add(row, column, numberType(le16(d + 4)), leDouble(d + 6), 0);
    // Not a number: the first byte tells a text that a STRING record brings
    // (0), a boolean (1), an error (2) or an empty text (3).
    switch (d[6]) {
    // The text comes in the STRING record that follows, so the cell is remembered until then.
    case 0:
        pendingRow = row;
        pendingColumn = column;
        return true;
    case 1:
        return add(row, column, NumberCell, quint8(d[8]) ? 1 : 0, 0);
    case 2:
        return add(row, column, ErrorCell, 0, quint8(d[8]));
    case 3:
        return addText(row, column, QString(""));
    // Other result kinds add no cell.
    default:
        return true;
    }
}

// A STRING with no formula waiting is ignored. The pending cell is cleared before reading, so a
// second STRING cannot reuse it.
bool XlsWorkbook::SheetReading::formulaText(const Record &r)
{
    if (pendingRow < 0)
        return true;
    const quint32 row = quint32(pendingRow), column = quint32(pendingColumn);
    pendingRow = pendingColumn = -1;
    QString text;
    return recordText(r, 0, text) ? addText(row, column, text) : damagedRecord();
}

bool XlsWorkbook::parseSheet(int index, QString &error)
{
    // names holds one entry per BOUNDSHEET record, like sheets, so the same index is valid in
    // both.
    const QString name = names.at(index);
    const QString damaged = tr("The sheet \"%1\" is damaged.").arg(name);
    const Sheet &sheet = sheets[size_t(index)];
    if (!sheet.worksheet)
        return true;  // chart and macro sheets hold no cells to read
    Records records(stream, sheet.offset);
    Record r;
    // An offset beyond the stream, or a first record that is not a BOF, makes the sheet damaged.
    if (sheet.offset >= stream.size() || !records.next(r) || r.id != BofRecord || r.length < 4) {
        error = damaged;
        return false;
    }
    // The BOF's type field is at offset 2; a sheet of another type loads with no cells.
    if (le16(r.data + 2) != 0x0010)
        return true;  // not a worksheet after all

    // Every cell takes at least six bytes of the stream.
    if (!cells.reserve(qMin<size_t>(MaxCells, (stream.size() - sheet.offset) / 6 + 16)))
        throw std::bad_alloc();
    // The reservation above caps the cells: 600 bytes after the sheet's offset give 600 / 6 + 16 =
    // 116, and add() reports the sheet as too large rather than grow past that.
    SheetReading reading(*this, name, damaged, records, error);
    if (!reading.read())
        return false;
    // Sorting runs only when add() saw a key out of order or repeated.
    if (!reading.sorted)
        sortCells();
    indexRows(reading.claimedRows, reading.claimedColumns);
    return true;
}

// The stable sort keeps record order among equal keys, and the merge keeps the last of them, so a
// later record for the same cell wins. Keys 5, 5, 7 leave the second 5 and the 7.
void XlsWorkbook::sortCells()
{
    std::stable_sort(cells.begin(), cells.end(), [](const Cell &a, const Cell &b) { return a.key < b.key; });
    size_t out = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (out > 0 && cells[out - 1].key == cells[i].key)
            cells[out - 1] = cells[i];
        else
            cells[out++] = cells[i];
    }
    cells.resize(out);
}

// rowStarts has lastCellRow + 2 entries; the cells of row r lie from rowStarts[r] up to
// rowStarts[r + 1]. Example: cells 0 and 1 in row 0 and cell 2 in row 2 give [0, 2, 2, 3], so row
// 1 is the empty range 2..2. With no cells it is [0].
void XlsWorkbook::indexRows(int claimedRows, int claimedColumns)
{
    rows = claimedRows;
    columns = claimedColumns;
    int lastCellRow = -1;
    // Columns come from the low 8 bits of the keys.
    for (const Cell &c : cells)
        columns = qMax(columns, int(c.key & 0xFF) + 1);
    if (!cells.empty())
        lastCellRow = int(cells.back().key >> 8);
    rows = qMax(rows, lastCellRow + 1);
    rowStarts.assign(size_t(lastCellRow + 2), 0);
    // Walking backwards leaves each row holding the index of its first cell.
    for (size_t i = cells.size(); i-- > 0;)
        rowStarts[cells[i].key >> 8] = quint32(i);
    // Rows without cells start where the next row starts.
    rowStarts[size_t(lastCellRow + 1)] = quint32(cells.size());
    // A row keeps its entry only if the cell there is in that row. An entry left at 0 for a row
    // without cells fails that test and takes the next row's start.
    for (int row = lastCellRow; row >= 0; --row) {
        const quint32 start = rowStarts[size_t(row)];
        if (start < cells.size() && int(cells[start].key >> 8) == row)
            continue;
        rowStarts[size_t(row)] = rowStarts[size_t(row) + 1];
    }
}

// Rows and columns are 1-based here; a row past the index has no cells. Within a row the cells are
// sorted by key, so a binary search finds the cell: row 3, column 2 looks for key 0x201.
const XlsWorkbook::Cell *XlsWorkbook::find(int row, int column) const
{
    if (loaded < 0 || row < 1 || column < 1 || column > MaxColumns || row > int(rowStarts.size()) - 1)
        return nullptr;
    const quint32 key = (quint32(row - 1) << 8) | quint32(column - 1);
    const Cell *begin = cells.begin() + rowStarts[size_t(row - 1)];
    const Cell *end = cells.begin() + rowStarts[size_t(row)];
    const auto it = std::lower_bound(begin, end, key, [](const Cell &c, quint32 k) { return c.key < k; });
    return it != end && it->key == key ? &*it : nullptr;
}

// Either pointer may be null, and only the one that fits the cell's kind is filled. Booleans come
// back as the Number 1 or 0.
XlsWorkbook::Kind XlsWorkbook::cell(int row, int column, double *number, QString *text) const
{
    const Cell *c = find(row, column);
    if (!c)
        return Empty;
    switch (c->type) {
    case NumberCell:
    case DateCell:
    case DateTimeCell:
    case TimeCell:
    case ElapsedHoursCell:
    case ElapsedMinutesCell:
    case ElapsedSecondsCell:
        if (number)
            *number = c->number;
        // Maps date cell types back to Kind by the same offset used when xfKinds was built.
        return c->type == NumberCell ? Number : Kind(Date + (c->type - DateCell));
    case SharedText:
        if (text)
            *text = sharedStrings.at(int(c->index));
        return Text;
    case LocalText:
        if (text)
            *text = localStrings.at(int(c->index));
        return Text;
    case ErrorCell:
        // Codes other than the listed ones show as "#ERROR!".
        if (text) {
            switch (c->index) {
            case 0x00: *text = QStringLiteral("#NULL!"); break;
            case 0x07: *text = QStringLiteral("#DIV/0!"); break;
            case 0x0F: *text = QStringLiteral("#VALUE!"); break;
            case 0x17: *text = QStringLiteral("#REF!"); break;
            case 0x1D: *text = QStringLiteral("#NAME?"); break;
            case 0x24: *text = QStringLiteral("#NUM!"); break;
            case 0x2A: *text = QStringLiteral("#N/A"); break;
            default: *text = QStringLiteral("#ERROR!"); break;
            }
        }
        return Text;
    }
    return Empty;
}

// An empty row table means that no row is hidden.
bool XlsWorkbook::isHidden(int row, int column) const
{
    if (loaded < 0 || row < 1 || column < 1 || row > MaxRows || column > MaxColumns)
        return false;
    return hiddenColumns.test(size_t(column - 1)) || (!hiddenRows.empty() && hiddenRows[size_t(row - 1)]);
}
