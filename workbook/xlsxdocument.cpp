#include "workbook/xlsxdocument.h"

#include "workbook/excelworkbook.h"
#include "workbook/workbooklimits.h"
#include "workbook/xlsxsheet.h"
#include "files/regularfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace {

// Excel's own limits; a reference beyond them is damage, not data.
constexpr quint32 MaxRows = 1048576;
constexpr quint32 MaxColumns = 16384;
// What a workbook may expand to: far more than a table of a million rows
// shows, far less than what a made-up file could make us allocate (sixteen
// bytes a cell); its texts are bounded by WorkbookLimits.
constexpr size_t MaxCells = 16 * 1024 * 1024;
constexpr int MaxSharedStrings = WorkbookLimits::MaxSharedStrings;
constexpr qint64 MaxTextCharacters = WorkbookLimits::MaxTextCharacters;
constexpr qint64 MaxSheetPartBytes = qint64(1) << 30;  // unpacked
// The fewest bytes of sheet XML that give a cell a value: <c><v/></c>.
constexpr qint64 MinCellBytes = 11;
constexpr qint64 MaxSharedStringsPartBytes = qint64(128) << 20;

// A part as it is unpacked, cut off (a read error) once it grows beyond its
// bound: a few kilobytes of zip can unpack to gigabytes.
class BoundedPart : public QIODevice
{
public:
    BoundedPart(QIODevice &source, qint64 limit) : source(source), limit(limit)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return exceeded || source.atEnd(); }
    bool exceeded = false;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (exceeded)
            return -1;
        const qint64 n = source.read(data, maxSize);
        if (n > 0 && (total += n) > limit) {
            exceeded = true;
            return -1;
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &source;
    qint64 limit;
    qint64 total = 0;
};

// Unpacks a part on a thread of its own, a few blocks ahead of the one who
// reads it, so that unpacking and reading go on side by side. Nothing else
// may use the source (nor the zip it belongs to) while this object lives.
class ReadAhead : public QIODevice
{
public:
    explicit ReadAhead(QIODevice &source) : source(source)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        worker = std::thread([this]() { unpack(); });
    }
    ~ReadAhead() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        worker.join();
    }
    bool isSequential() const override { return true; }
    bool atEnd() const override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return finished && ready.empty();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this]() { return !ready.empty() || finished; });
        if (ready.empty())
            return failed ? -1 : 0;
        const QByteArray &block = ready.front();
        const qint64 n = qMin(maxSize, qint64(block.size()) - offset);
        std::memcpy(data, block.constData() + offset, size_t(n));
        offset += n;
        if (offset == block.size()) {
            ready.pop_front();
            offset = 0;
            changed.notify_all();
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    static constexpr int BlockSize = 256 * 1024;
    static constexpr size_t BlocksAhead = 8;

    void unpack()
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [this]() { return stopping || ready.size() < BlocksAhead; });
                if (stopping)
                    return;
            }
            QByteArray block;
            qint64 n = -1;
            try {
                block.resize(BlockSize);
                n = source.read(block.data(), BlockSize);
                if (n > 0)
                    block.resize(int(n));
            } catch (const std::bad_alloc &) {
                n = -1;
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (n > 0) {
                ready.push_back(std::move(block));
            } else {
                finished = true;
                failed = n < 0;
            }
            changed.notify_all();
            if (finished)
                return;
        }
    }

    QIODevice &source;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<QByteArray> ready;
    qint64 offset = 0;  // in the first block ready
    bool finished = false;
    bool failed = false;
    bool stopping = false;
    std::thread worker;  // last: it starts once the members above are set
};

// Reads a part through `read`, unpacked ahead on a thread of its own when it
// is large enough for that to pay (by its unpacked size as the zip gives it).
template <typename Read>
auto readUnpacked(QIODevice &part, qint64 size, const Read &read)
{
    constexpr qint64 ReadAheadFrom = 1 << 20;
    if (size < ReadAheadFrom)
        return read(part);
    ReadAhead ahead(part);
    return read(ahead);
}

// The unpacked size that the zip gives for its current part, at most `most`.
qint64 currentPartSize(QuaZip &zip, qint64 most)
{
    QuaZipFileInfo64 info;
    return zip.getCurrentFileInfo(&info) ? qint64(qMin<quint64>(info.uncompressedSize, quint64(most))) : 0;
}

// Closes a part read to its end: false when it did not unpack whole and
// right (the checksum is compared on close).
bool closedWhole(QuaZipFile &file)
{
    int zipError = file.getZipError();
    file.close();
    if (zipError == UNZ_OK)
        zipError = file.getZipError();
    return zipError == UNZ_OK;
}

// Counts the elements of a sheet part that may give a cell a value, <c>
// with any prefix that does not close itself, and stops once there are more
// than `most`. Rough (comments count too) but quick, several times quicker
// than reading the cells: a sheet of far too many cells, which packs into
// little, is told before it is read.
qint64 countCells(QIODevice &part, qint64 most)
{
    constexpr size_t Chunk = 1 << 20;
    constexpr size_t Keep = 128;  // a tag cut at the end of what was read is looked at again
    std::vector<char> buffer(Chunk + Keep);
    const auto nameChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
            || c == '.';
    };
    qint64 count = 0;
    size_t filled = 0;
    bool atEnd = false;
    while (!atEnd) {
        const qint64 n = part.read(buffer.data() + filled, qint64(buffer.size() - filled));
        if (n <= 0)
            atEnd = true;
        else
            filled += size_t(n);
        const size_t limit = atEnd ? filled : filled > Keep ? filled - Keep : 0;
        const char *const data = buffer.data();
        const char *const end = data + filled;
        const char *p = data;
        while (p < data + limit) {
            p = static_cast<const char *>(std::memchr(p, '<', size_t(data + limit - p)));
            if (!p)
                break;
            const char *name = ++p;
            const char *q = name;
            while (q < end && q - name < 64 && nameChar(*q))
                ++q;
            if (q < end && *q == ':')
                name = q + 1;
            if (name + 1 < end && *name == 'c'
                && (name[1] == ' ' || name[1] == '>' || name[1] == '/' || name[1] == '\t' || name[1] == '\n'
                    || name[1] == '\r')) {
                const auto *close = static_cast<const char *>(std::memchr(name, '>', size_t(end - name)));
                if ((!close || close[-1] != '/') && ++count > most)
                    return count;
            }
        }
        std::memmove(buffer.data(), data + limit, filled - limit);
        filled -= limit;
    }
    return count;
}

inline quint64 cellKey(quint32 row, quint32 column)
{
    return (quint64(row) << 16) | column;
}

// "AB12" -> row 12, column 28. False for anything that is not a plain
// reference inside the sheet's limits.
bool parseCellReference(QStringView ref, quint32 &row, quint32 &column)
{
    const int n = ref.size();
    int i = 0;
    quint32 col = 0;
    while (i < n && i < 4) {
        const ushort ch = ref.at(i).unicode();
        if (ch >= 'A' && ch <= 'Z')
            col = col * 26 + (ch - 'A' + 1);
        else if (ch >= 'a' && ch <= 'z')
            col = col * 26 + (ch - 'a' + 1);
        else
            break;
        ++i;
    }
    if (i == 0 || i > 3 || col > MaxColumns)
        return false;
    const int digitsStart = i;
    quint32 r = 0;
    while (i < n) {
        const ushort ch = ref.at(i).unicode();
        if (ch < '0' || ch > '9' || i - digitsStart >= 7)
            return false;
        r = r * 10 + (ch - '0');
        ++i;
    }
    if (i == digitsStart || r == 0 || r > MaxRows)
        return false;
    row = r;
    column = col;
    return true;
}

QString partDirectory(const QString &part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// The relationships part that belongs to a part: xl/workbook.xml ->
// xl/_rels/workbook.xml.rels.
QString relationshipsPart(const QString &part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QLatin1String("_rels/") + part.mid(slash + 1) + QLatin1String(".rels");
}

QString resolveTarget(const QString &sourcePart, const QString &target)
{
    QString path = target.startsWith(QLatin1Char('/')) ? target.mid(1) : partDirectory(sourcePart) + target;
    path = QDir::cleanPath(path);
    while (path.startsWith(QLatin1String("../")))
        path = path.mid(3);
    return path;
}

bool parseBool(const QStringRef &value)
{
    return value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Days of an ISO 8601 text since the workbook's epoch; false for a text
// that is no date or one before the epoch.
bool isoToSerial(const QString &text, bool date1904, double &serial)
{
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0), Qt::UTC);
    }
    if (!dt.isValid())
        return false;
    const double days = ExcelWorkbook::serialFromDateTime(dt, date1904);
    if (days < 0)
        return false;
    serial = days;
    return true;
}


// The value of one to nine plain digits, as cells carry them; -1 for any
// other text, which the callers convert the general way.
int plainDigits(QStringView text)
{
    if (text.isEmpty() || text.size() > 9)
        return -1;
    int value = 0;
    for (const QChar c : text) {
        const uint digit = uint(c.unicode()) - '0';
        if (digit > 9)
            return -1;
        value = value * 10 + int(digit);
    }
    return value;
}

// QString::toDouble, quicker for numbers as cells hold them
// (-?digits(.digits)?(e[+-]?digits)?); both round correctly, and the rest
// is left to it (signs, spaces, non-finite, subnormal numbers).
double cellNumber(const QString &text, bool *ok)
{
    const int n = text.size();
    char bytes[32];
    if (n > 0 && n < int(sizeof bytes)) {
        int i = 0;
        bool zero = true;  // no digit of the mantissa but zeros: a true 0
        const auto digits = [&](bool mantissa) {
            const int first = i;
            for (; i < n && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
                bytes[i] = char(text.at(i).unicode());
                zero = zero && (!mantissa || bytes[i] == '0');
            }
            return i > first;
        };
        const auto take = [&](char c) {
            if (i == n || text.at(i) != QLatin1Char(c))
                return false;
            bytes[i++] = c;
            return true;
        };
        take('-');
        bool form = digits(true);
        if (form && take('.'))
            form = digits(true);
        if (form && (take('e') || take('E'))) {
            if (!take('+'))
                take('-');
            form = digits(false);
        }
        double value = 0;
        if (form && i == n) {
            const auto result = std::from_chars(bytes, bytes + n, value);
            if (result.ec == std::errc() && result.ptr == bytes + n && (std::isnormal(value) || (value == 0 && zero))) {
                *ok = true;
                return value;
            }
        }
    }
    return text.toDouble(ok);
}

} // namespace

using xlsxml::is;
using xlsxml::more;

XlsxDocument::XlsxDocument() = default;
XlsxDocument::~XlsxDocument() = default;

QString XlsxDocument::decodeEscapes(const QString &text)
{
    // Most texts have none; this look is quicker than contains().
    const QChar *const data = text.constData();
    const int n = text.size();
    int at = 0;
    while (at + 1 < n && !(data[at] == QLatin1Char('_') && data[at + 1] == QLatin1Char('x')))
        ++at;
    if (at + 1 >= n)
        return text;
    QString out;
    out.reserve(n);
    for (int i = 0; i < n;) {
        if (text.at(i) == QLatin1Char('_') && i + 6 < n && text.at(i + 1) == QLatin1Char('x')
            && text.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const ushort code = text.midRef(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 7;
                continue;
            }
        }
        out += text.at(i++);
    }
    return out;
}

XlsxDocument::Shown XlsxDocument::numberFormatShows(const QString &code)
{
    bool date = false;     // a letter of a date or a time
    bool calendar = false; // a letter only dates have
    ushort elapsed = 0;    // the unit of the first [h], [m] or [s]
    const int n = code.size();
    for (int i = 0; i < n; ++i) {
        const QChar ch = code.at(i);
        if (ch == QLatin1Char('"')) {
            const int close = code.indexOf(QLatin1Char('"'), i + 1);
            if (close < 0)
                break;
            i = close;
        } else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
            ++i;  // the next character is shown as it is, or is padding
        } else if (ch == QLatin1Char('[')) {
            const int close = code.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0)
                break;
            // [h], [mm], [ss]: elapsed time; anything else is colour, locale or condition.
            const QString inner = code.mid(i + 1, close - i - 1).toLower();
            if (!inner.isEmpty() && inner.count(inner.at(0)) == inner.size()
                && QStringLiteral("hms").contains(inner.at(0)) && !elapsed)
                elapsed = inner.at(0).unicode();
            i = close;
        } else {
            switch (ch.toLower().unicode()) {
            case 'd': case 'y':
                calendar = true;
                date = true;
                break;
            case 'm': case 'h': case 's':
                date = true;
                break;
            default:
                break;
            }
        }
    }
    if (elapsed && !calendar)
        return elapsed == 'h' ? AsElapsedHours : elapsed == 'm' ? AsElapsedMinutes : AsElapsedSeconds;
    return date || elapsed ? AsDate : AsNumber;
}

bool XlsxDocument::readPart(const QString &part, bool optional, QString &error,
                            const std::function<bool(QXmlStreamReader &, QString &)> &parse, qint64 limit)
{
    if (!zip->setCurrentFile(part, QuaZip::csInsensitive)) {
        if (optional)
            return true;
        error = tr("The workbook is incomplete: the part \"%1\" is missing.").arg(part);
        return false;
    }
    QuaZipFile file(zip.get());
    if (!openPart(file, part, limit, error))
        return false;
    BoundedPart bounded(file, limit);
    QXmlStreamReader xml(&bounded);
    QString parseError;
    const bool parsed = parse(xml, parseError);
    if (bounded.exceeded)
        return refusePart(part, limit, error);
    int zipError = file.getZipError();
    file.close();
    if (zipError == UNZ_OK && !xml.hasError() && parsed)
        zipError = file.getZipError();  // the checksum is compared on close
    if (zipError != UNZ_OK) {
        error = damagedPart(part);
        return false;
    }
    if (!parsed) {
        error = parseError;
        return false;
    }
    if (xml.hasError()) {
        if (xml.error() == QXmlStreamReader::CustomError)
            error = xml.errorString();
        else
            error = tr("The workbook is damaged: the part \"%1\" is not valid XML (%2, line %3, column %4).")
                        .arg(part, xml.errorString())
                        .arg(xml.lineNumber())
                        .arg(xml.columnNumber());
        return false;
    }
    return true;
}

QString XlsxDocument::damagedPart(const QString &part)
{
    return tr("The workbook is damaged: the part \"%1\" cannot be unpacked.").arg(part);
}

bool XlsxDocument::refusePart(const QString &part, qint64 limit, QString &error)
{
    tooLarge = true;
    error = tr("The workbook is too large: the part \"%1\" unpacks to more than %2 MB.").arg(part).arg(limit >> 20);
    return false;
}

bool XlsxDocument::openPart(QuaZipFile &file, const QString &part, qint64 limit, QString &error)
{
    QuaZipFileInfo64 info;
    if (zip->getCurrentFileInfo(&info) && info.uncompressedSize > quint64(limit))
        return refusePart(part, limit, error);
    ++unpacked;
    if (!file.open(QIODevice::ReadOnly)) {
        error = damagedPart(part);
        return false;
    }
    return true;
}

bool XlsxDocument::readRelationships(const QString &sourcePart, Relationships &rels, QString &error)
{
    return readPart(relationshipsPart(sourcePart), true, error, [&](QXmlStreamReader &xml, QString &) {
        while (more(xml)) {
            if (xml.readNext() != QXmlStreamReader::StartElement || !is(xml.name(), "Relationship"))
                continue;
            const auto attrs = xml.attributes();
            if (attrs.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            const QString type = attrs.value(QLatin1String("Type")).toString();
            rels.insert(attrs.value(QLatin1String("Id")).toString(),
                        {type.mid(type.lastIndexOf(QLatin1Char('/')) + 1),
                         resolveTarget(sourcePart, attrs.value(QLatin1String("Target")).toString())});
        }
        return true;
    });
}

bool XlsxDocument::readWorkbook(const QString &part, QString &error)
{
    Relationships rels;
    if (!readRelationships(part, rels, error))
        return false;

    QStringList ids;
    bool viewSeen = false;
    const bool ok = readPart(part, false, error, [&](QXmlStreamReader &xml, QString &) {
        int depth = 0;
        QString rootNamespace;
        while (more(xml)) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement)
                --depth;
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (++depth == 1)
                rootNamespace = xml.namespaceUri().toString();
            const QStringRef name = xml.name();
            const auto attrs = xml.attributes();
            if (is(name, "workbookPr")) {
                // Extensions have workbookPr elements of their own (x15:workbookPr).
                if (depth == 2 && xml.namespaceUri() == rootNamespace)
                    is1904 = parseBool(attrs.value(QLatin1String("date1904")));
            } else if (is(name, "workbookView") && !viewSeen) {
                viewSeen = true;
                active = attrs.value(QLatin1String("activeTab")).toInt();
            } else if (is(name, "sheet")) {
                QString id;
                // r:id, whatever prefix the relationships namespace has
                for (const auto &a : attrs)
                    if (is(a.name(), "id") && a.namespaceUri().contains(QLatin1String("relationships")))
                        id = a.value().toString();
                names << attrs.value(QLatin1String("name")).toString();
                ids << id;
            }
        }
        return true;
    });
    if (!ok)
        return false;

    for (int i = 0; i < ids.size(); ++i) {
        const auto rel = rels.value(ids.at(i));
        if (rel.target.isEmpty()) {
            error = tr("The workbook is damaged: the sheet \"%1\" has no part.").arg(names.at(i));
            return false;
        }
        // Chart and dialog sheets hold no cells; they read as empty sheets.
        sheetParts << (rel.type == QLatin1String("worksheet") ? rel.target : QString());
    }
    if (active < 0 || active >= names.size())
        active = 0;

    QString sharedPart = partDirectory(part) + QLatin1String("sharedStrings.xml");
    QString stylesPart = partDirectory(part) + QLatin1String("styles.xml");
    for (const auto &rel : qAsConst(rels)) {
        if (rel.type == QLatin1String("sharedStrings"))
            sharedPart = rel.target;
        else if (rel.type == QLatin1String("styles"))
            stylesPart = rel.target;
    }
    return readSharedStrings(sharedPart, error) && readStyles(stylesPart, error);
}

// The texts of a shared strings part, whichever way its XML is read.
class XlsxDocument::StringsReading : public SheetHandler
{
public:
    explicit StringsReading(XlsxDocument &document) : document(document) {}

    bool stringItem(const QString &text) override
    {
        if (document.sharedStrings.size() >= MaxSharedStrings)
            return refuse(WorkbookLimits::tooManySharedStrings());
        document.sharedStrings.append(decodeEscapes(text));
        document.sharedCharacters += document.sharedStrings.constLast().size();
        return document.sharedCharacters <= MaxTextCharacters || refuse(WorkbookLimits::tooManyCharacters());
    }
    bool textGrew(int length) override
    {
        return document.sharedCharacters + length <= MaxTextCharacters || refuse(WorkbookLimits::tooManyCharacters());
    }
    bool row(QStringView) override { return true; }
    bool cellStart(QStringView, QStringView, QStringView) override { return true; }
    bool cellEnd(bool, const QString &, bool, const QString &) override { return true; }
    void elementInValue() override {}
    QString error() const override { return message; }

private:
    bool refuse(const QString &why)
    {
        document.tooLarge = true;
        message = why;
        return false;
    }

    XlsxDocument &document;
    QString message;
};

// As a sheet part: the scanner first, QXmlStreamReader for what it leaves.
bool XlsxDocument::readSharedStrings(const QString &part, QString &error)
{
    if (!zip->setCurrentFile(part, QuaZip::csInsensitive))
        return true;  // a workbook without shared texts
    {
        QuaZipFile file(zip.get());
        if (!openPart(file, part, MaxSharedStringsPartBytes, error))
            return false;
        BoundedPart bounded(file, MaxSharedStringsPartBytes);
        StringsReading reading(*this);
        const SheetScanner::Result result =
            readUnpacked(bounded, currentPartSize(*zip, MaxSharedStringsPartBytes), [&](QIODevice &input) {
                return SheetScanner(input, reading, SheetScanner::SharedStrings).scan();
            });
        // A refusal for size is final: reading again would come to it too.
        if (bounded.exceeded)
            return refusePart(part, MaxSharedStringsPartBytes, error);
        if (result == SheetScanner::Refused && tooLarge) {
            error = reading.error();
            return false;
        }
        if (result == SheetScanner::Read) {
            if (closedWhole(file))
                return true;
            error = damagedPart(part);
            return false;
        }
    }
    sharedStrings = {};
    sharedCharacters = 0;
    tooLarge = false;
    return readPart(part, true, error, [&](QXmlStreamReader &xml, QString &) {
        StringsReading reading(*this);
        readSharedStringsXml(xml, reading);
        return true;
    }, MaxSharedStringsPartBytes);
}

bool XlsxDocument::readStyles(const QString &part, QString &error)
{
    QHash<int, QString> formats;
    QVector<int> xfFormats;
    const bool ok = readPart(part, true, error, [&](QXmlStreamReader &xml, QString &) {
        // Only the style sheet's own numFmts and cellXfs count: the
        // differential formats of conditional formatting (dxfs) have
        // numFmt elements too, numbered like the cells' ones.
        int depth = 0;
        bool inNumFmts = false;
        bool inCellXfs = false;
        while (more(xml)) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement) {
                if (--depth == 1)
                    inNumFmts = inCellXfs = false;
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            ++depth;
            const QStringRef name = xml.name();
            const auto attrs = xml.attributes();
            if (depth == 2) {
                inNumFmts = is(name, "numFmts");
                inCellXfs = is(name, "cellXfs");
            } else if (depth == 3 && inNumFmts && is(name, "numFmt")) {
                formats.insert(attrs.value(QLatin1String("numFmtId")).toInt(),
                               attrs.value(QLatin1String("formatCode")).toString());
            } else if (depth == 3 && inCellXfs && is(name, "xf")) {
                xfFormats << attrs.value(QLatin1String("numFmtId")).toInt();
            }
        }
        return true;
    });
    if (!ok)
        return false;
    dateStyles.resize(xfFormats.size());
    for (int i = 0; i < xfFormats.size(); ++i) {
        const int id = xfFormats.at(i);
        const auto custom = formats.constFind(id);
        if (custom != formats.constEnd())
            dateStyles[i] = numberFormatShows(*custom);
        else if (id == 46)
            dateStyles[i] = AsElapsedHours;  // [h]:mm:ss
        else
            dateStyles[i] = (id >= 14 && id <= 22) || id == 45 || id == 47 ? AsDate : AsNumber;
    }
    return true;
}

bool XlsxDocument::open(const QString &path, QString &error)
{
    reset();
    tooLarge = false;
    const QFileInfo info(path);
    if (!isRegularFile(path)) {
        error = tr("The file \"%1\" does not exist.").arg(path);
        return false;
    }
    fileName = info.fileName();
    // Opened here rather than by name in QuaZip, so that nothing waits on a
    // path that has turned into a FIFO meanwhile.
    device = std::make_unique<QFile>(path);
    if (!openRegularFile(*device)) {
        error = tr("The file \"%1\" cannot be read.").arg(fileName);
        device.reset();
        return false;
    }
    zip = std::make_unique<QuaZip>(device.get());
    if (!zip->open(QuaZip::mdUnzip)) {
        error = tr("The file \"%1\" is not an Excel workbook (.xlsx) or it is damaged.").arg(fileName);
        zip.reset();
        device.reset();
        return false;
    }

    // The package's own relationships name the workbook part; xl/workbook.xml
    // is where every writer puts it.
    Relationships rootRels;
    if (!readRelationships(QString(), rootRels, error)) {
        reset();
        return false;
    }
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    for (const auto &rel : qAsConst(rootRels))
        if (rel.type == QLatin1String("officeDocument"))
            workbookPart = rel.target;
    if (!readWorkbook(workbookPart, error)) {
        reset();
        return false;
    }
    return true;
}

void XlsxDocument::clearSheet()
{
    loaded = -1;
    std::vector<Cell>().swap(cells);
    std::vector<quint32>().swap(rowStarts);
    localText.clear();
    maxRow = 0;
    maxColumn = 0;
}

void XlsxDocument::reset()
{
    clearSheet();
    zip.reset();
    device.reset();
    fileName.clear();
    names.clear();
    sheetParts.clear();
    active = 0;
    is1904 = false;
    sharedStrings = {};
    sharedCharacters = 0;
    dateStyles = {};
}

bool XlsxDocument::loadSheet(int index, QString &error, const RowsRead &rowsRead)
{
    clearSheet();
    tooLarge = false;
    if (!zip || index < 0 || index >= names.size()) {
        error = tr("The workbook has no sheet number %1.").arg(index + 1);
        return false;
    }
    const QString part = sheetParts.at(index);
    if (!part.isEmpty() && !readSheet(part, names.at(index), error, rowsRead)) {
        // Rows told of may still be looked at by the caller's threads: they
        // are taken back before the cells they look at go.
        if (rowsRead)
            rowsRead(0);
        clearSheet();
        return false;
    }
    loaded = index;
    return true;
}

// The cells of a sheet as its XML gives them; both ways of reading the XML
// come here, so that they agree on every cell and every error.
class XlsxDocument::SheetReading : public SheetHandler
{
public:
    SheetReading(XlsxDocument &document, const QString &sheetName, const RowsRead &rowsRead)
        : document(document), sheetName(sheetName), sharedCount(document.sharedStrings.size()), rowsRead(rowsRead)
    {
        if (rowsRead)
            document.rowStarts.assign(1, 0);
    }

    // Whether rows were told of as read.
    bool toldRows() const { return toldUpTo > 0; }

    bool row(QStringView r) override
    {
        // A row without its number follows the one before.
        if (r.isEmpty()) {
            ++rowNumber;
        } else {
            const int digits = plainDigits(r);
            bool ok = digits >= 0;
            rowNumber = ok ? quint32(digits) : r.toUInt(&ok);
            if (!ok)
                rowNumber = 0;
        }
        if (rowNumber == 0 || rowNumber > MaxRows) {
            message = tr("The sheet \"%1\" is damaged: invalid row number \"%2\".")
                          .arg(sheetName, r.isEmpty() ? QString::number(rowNumber) : r.toString());
            return false;
        }
        nextColumn = 1;
        return true;
    }

    bool cellStart(QStringView r, QStringView t, QStringView s) override
    {
        // A cell without a reference follows the one before it.
        ref = r;
        cellRow = rowNumber;
        column = nextColumn;
        if (!r.isEmpty()) {
            if (!parseCellReference(r, cellRow, column)) {
                message = invalidReference(r.toString());
                return false;
            }
        } else if (rowNumber == 0 || column > MaxColumns) {
            message = invalidReference(QString());
            return false;
        }
        nextColumn = column + 1;
        // One character decides but for "str" and "inlineStr"; "n" and
        // anything unknown are numbers.
        type = NumberType;
        if (t.size() == 1) {
            switch (t.front().unicode()) {
            case 's': type = SharedType; break;
            case 'b': type = BooleanType; break;
            case 'e': type = ErrorType; break;
            case 'd': type = DateType; break;
            default: break;
            }
        } else if (t == QLatin1String("inlineStr")) {
            type = InlineType;
        } else if (t == QLatin1String("str")) {
            type = FormulaType;
        }
        style = s.isEmpty() ? 0 : plainDigits(s);
        if (style < 0)
            style = s.toInt();
        return true;
    }

    bool cellEnd(bool hasValue, const QString &value, bool hasInline, const QString &inlineText) override
    {
        Cell c;
        c.row = cellRow;
        c.column = quint16(column);
        c.type = Empty;
        c.date = AsNumber;
        c.number = 0;
        bool tooManyCharacters = false;
        const auto addLocal = [&](const QString &text, CellType type = LocalString) {
            if (document.sharedCharacters + document.localText.size() + text.size() > MaxTextCharacters) {
                tooManyCharacters = true;
                return;
            }
            c.type = type;
            c.text = document.localText.add(text);
        };
        if (type == InlineType) {
            if (hasInline)
                addLocal(decodeEscapes(inlineText));
            else if (hasValue)
                addLocal(decodeEscapes(value));
        } else if (!hasValue) {
            // styled but empty: nothing to keep
        } else if (type == SharedType) {
            const int digits = plainDigits(value);
            bool ok = digits >= 0;
            const uint index = ok ? uint(digits) : value.toUInt(&ok);
            if (!ok || index >= uint(sharedCount)) {
                message = tr("The sheet \"%1\" is damaged: the cell %2 refers to a missing shared text.")
                              .arg(sheetName, ref.toString());
                return false;
            }
            c.type = SharedString;
            c.index = index;
        } else if (type == FormulaType) {
            addLocal(decodeEscapes(value));
        } else if (type == BooleanType) {
            c.type = Boolean;
            c.number = parseBool(QStringRef(&value)) ? 1 : 0;
        } else if (type == ErrorType) {
            addLocal(value, Error);
        } else if (type == DateType) {
            if (isoToSerial(value.trimmed(), document.is1904, c.number)) {
                c.type = Number;
                c.date = AsDate;
            } else {
                addLocal(value);
            }
        } else {
            bool ok = false;
            c.number = cellNumber(value, &ok);
            if (ok) {
                c.type = Number;
                c.date = style >= 0 && style < document.dateStyles.size() ? document.dateStyles.at(style) : AsNumber;
            } else {
                addLocal(value);  // a number cell holding text: keep what it says
            }
        }
        if (c.type == Empty && !tooManyCharacters)
            return true;
        if (document.cells.size() >= MaxCells || tooManyCharacters)
            return refuseAsTooLarge();
        const quint64 key = cellKey(c.row, c.column);
        if (key <= lastKey && sorted) {
            sorted = false;
            if (toldRows())
                rowsRead(0);  // the rows told of may still change
        }
        lastKey = key;
        document.cells.push_back(c);
        document.maxColumn = qMax(document.maxColumn, int(column));
        if (rowsRead && sorted && c.row > lastCellRow)
            rowBegins(c.row);
        return true;
    }

    // A text longer than the room left for texts is refused as it comes,
    // before the rest of it is kept.
    bool textGrew(int length) override
    {
        return document.sharedCharacters + document.localText.size() + length <= MaxTextCharacters
            || refuseAsTooLarge();
    }

    void elementInValue() override
    {
        message = tr("The sheet \"%1\" is damaged: unexpected element in a cell value.").arg(sheetName);
    }

    QString error() const override { return message; }

    // After the last cell.
    void finish()
    {
        std::vector<Cell> &cells = document.cells;
        if (!sorted) {
            // Out of order or repeated: order them, the later of two equal cells wins.
            std::stable_sort(cells.begin(), cells.end(), [](const Cell &a, const Cell &b) {
                return cellKey(a.row, a.column) < cellKey(b.row, b.column);
            });
            size_t out = 0;
            for (size_t i = 0; i < cells.size(); ++i) {
                if (out > 0 && cellKey(cells[out - 1].row, cells[out - 1].column) == cellKey(cells[i].row, cells[i].column))
                    cells[out - 1] = cells[i];
                else
                    cells[out++] = cells[i];
            }
            cells.resize(out);
        }
        if (cells.capacity() - cells.size() > cells.size() / 8)
            cells.shrink_to_fit();
        document.maxRow = cells.empty() ? 0 : int(cells.back().row);
        std::vector<quint32> &starts = document.rowStarts;
        starts.resize(size_t(document.maxRow) + 2);
        size_t at = 0;
        for (size_t row = 0; row < starts.size(); ++row) {
            while (at < cells.size() && cells[at].row < row)
                ++at;
            starts[row] = quint32(at);
        }
    }

private:
    // The first cell of a row has come: the rows before it are complete.
    void rowBegins(quint32 row)
    {
        std::vector<quint32> &starts = document.rowStarts;
        starts.resize(size_t(row) + 1, quint32(document.cells.size() - 1));
        lastCellRow = row;
        document.maxRow = int(row) - 1;
        if (row - 1 > toldUpTo) {
            toldUpTo = row - 1;
            rowsRead(int(toldUpTo));
        }
    }

    bool refuseAsTooLarge()
    {
        document.tooLarge = true;
        message = tr("The sheet \"%1\" is too large to be read.").arg(sheetName);
        return false;
    }

    QString invalidReference(const QString &text) const
    {
        return tr("The sheet \"%1\" is damaged: invalid cell reference \"%2\".").arg(sheetName, text);
    }

    XlsxDocument &document;
    const QString &sheetName;
    const int sharedCount;
    QString message;
    quint32 rowNumber = 0;
    quint32 nextColumn = 1;
    quint64 lastKey = 0;
    bool sorted = true;
    const RowsRead &rowsRead;
    quint32 lastCellRow = 0;  // the row of the last cell, while the cells come in order
    quint32 toldUpTo = 0;     // the last row told of as read
    // The cell under way.
    enum { NumberType, SharedType, InlineType, FormulaType, BooleanType, ErrorType, DateType } type = NumberType;
    QStringView ref;  // valid until the cell ends
    quint32 cellRow = 0;
    quint32 column = 0;
    int style = 0;
};

// The sheet part is read by the scanner; what it leaves or refuses as
// damaged is read again, from the start, with QXmlStreamReader.
bool XlsxDocument::readSheet(const QString &part, const QString &sheetName, QString &error, const RowsRead &rowsRead)
{
    if (zip->setCurrentFile(part, QuaZip::csInsensitive)) {
        // A part large enough to hold more cells than a sheet may have has
        // its cells counted first: reading them would take far longer.
        const qint64 size = currentPartSize(*zip, MaxSheetPartBytes);
        // Room for the cells the part will likely give (cells as spreadsheet
        // programs write them take 24 bytes at least), so that the cells are
        // not moved again and again as they come.
        qint64 expected = qMin(size / 24, qint64(MaxCells));
        if (size > qint64(MaxCells) * MinCellBytes) {
            QuaZipFile counted(zip.get());
            if (!openPart(counted, part, MaxSheetPartBytes, error))
                return false;
            BoundedPart bounded(counted, MaxSheetPartBytes);
            expected = readUnpacked(bounded, size, [](QIODevice &input) { return countCells(input, qint64(MaxCells)); });
            if (expected > qint64(MaxCells)) {
                tooLarge = true;
                error = tr("The sheet \"%1\" is too large to be read.").arg(sheetName);
                return false;
            }
        }
        cells.reserve(size_t(expected));
        QuaZipFile file(zip.get());
        if (!openPart(file, part, MaxSheetPartBytes, error))
            return false;
        BoundedPart bounded(file, MaxSheetPartBytes);
        SheetReading reading(*this, sheetName, rowsRead);
        const SheetScanner::Result result =
            readUnpacked(bounded, size, [&](QIODevice &input) { return SheetScanner(input, reading).scan(); });
        // A refusal for size is final: reading again would come to it too.
        // Anything else is read again, a cell refused as damaged too: the
        // scanner reads further ahead than QXmlStreamReader, which may meet
        // another fault first, and the message is to stay its own.
        if (bounded.exceeded)
            return refusePart(part, MaxSheetPartBytes, error);
        if (result == SheetScanner::Refused && tooLarge) {
            error = reading.error();
            return false;
        }
        if (result == SheetScanner::Read) {
            if (!closedWhole(file)) {
                error = damagedPart(part);
                return false;
            }
            reading.finish();
            return true;
        }
        if (reading.toldRows())
            rowsRead(0);
        clearSheet();
        tooLarge = false;
    }
    return readPart(part, false, error, [&](QXmlStreamReader &xml, QString &) {
        SheetReading reading(*this, sheetName, rowsRead);
        readSheetXml(xml, reading);
        if (!xml.hasError())
            reading.finish();
        return true;
    }, MaxSheetPartBytes);
}

const QChar *XlsxDocument::TextStore::add(const QString &text)
{
    constexpr int BlockSize = 1 << 16;
    const int needed = text.size() + 2;
    if (needed > room - used) {
        room = qMax(BlockSize, needed);
        blocks.push_back(std::unique_ptr<QChar[]>(new QChar[size_t(room)]));
        used = 0;
    }
    QChar *at = blocks.back().get() + used;
    at[0] = QChar(ushort(uint(text.size()) >> 16));
    at[1] = QChar(ushort(uint(text.size()) & 0xFFFF));
    std::copy(text.constData(), text.constData() + text.size(), at + 2);
    used += needed;
    characters += text.size();
    return at + 2;
}

void XlsxDocument::TextStore::clear()
{
    blocks.clear();
    used = room = 0;
    characters = 0;
}

const XlsxDocument::Cell *XlsxDocument::cell(int row, int column) const
{
    if (row < 1 || column < 1 || row > maxRow || column > maxColumn)
        return nullptr;
    const auto begin = cells.begin() + rowStarts[size_t(row)];
    const auto end = cells.begin() + rowStarts[size_t(row) + 1];
    const auto it = std::lower_bound(begin, end, quint32(column), [](const Cell &c, quint32 k) { return c.column < k; });
    return it != end && it->column == quint32(column) ? &*it : nullptr;
}

QString XlsxDocument::cellString(const Cell &c) const
{
    switch (c.type) {
    case SharedString:
        return sharedStrings.value(int(c.index));
    case LocalString:
    case Error:
        return QString(c.text, TextStore::length(c.text));
    default:
        return QString();
    }
}
