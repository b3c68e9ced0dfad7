/*
 * Turns a CSV file's bytes into decoded lines. CsvEncoding fixes the code-unit size and byte order
 * from the coder, and readMark may replace them from a leading byte-order mark; readMark is called
 * first, while the device is at the start. CsvLineReader reads fixed pieces and finds line ends a
 * whole unit at a time. It hands each line's text and raw bytes to the receiver. Bytes after a
 * piece's last line end wait in carry for the next piece, and at the end of the data they are left
 * for restText. The reader keeps the encoding by reference, so the encoding must outlive it.
 */
#include "sources/csvtext.h"

#include "sources/sourcesettings.h"

#include <QIODevice>
#include <QTextCodec>
#include <QtEndian>

namespace {

// Read in pieces of this size (a multiple of every unit size).
const int pieceSize = 1 << 20;

QTextCodec *utf8Codec()
{
    // Looked up on first use and kept for all later calls.
    static QTextCodec *const codec = QTextCodec::codecForMib(106);
    return codec;
}

bool startsWith(const QByteArray &bytes, const char *mark, int size)
{
    return bytes.size() >= size && bytes.startsWith(QByteArray::fromRawData(mark, size));
}

} // namespace

CsvEncoding::CsvEncoding(const QString &coder)
{
    const QByteArray name = codecNameForCoder(coder);
    if (name == "ASCII") {
        kind = Ascii;
        unit = 1;
    } else if (name == "UTF-8") {
        kind = Utf8;
        unit = 1;
    } else {
        kind = Utf16;
        unit = 2;
        bigEndian = QSysInfo::ByteOrder == QSysInfo::BigEndian;
    }
}

QByteArray CsvEncoding::readMark(QIODevice &device)
{
    // The marks in the order a text stream tries them: UTF-32 before UTF-16,
    // whose little-endian mark begins the little-endian UTF-32 one.
    const QByteArray start = device.peek(4);
    struct Mark
    {
        const char *bytes;
        int size;
        Kind kind;
        bool bigEndian;
    };
    static const Mark marks[] = {{"\x00\x00\xFE\xFF", 4, Utf32, true}, {"\xFF\xFE\x00\x00", 4, Utf32, false},
                                 {"\xFE\xFF", 2, Utf16, true},         {"\xFF\xFE", 2, Utf16, false},
                                 {"\xEF\xBB\xBF", 3, Utf8, false}};
    // The first match wins, so a four-byte mark is never taken for the two-byte mark it begins
    // with; peek moved nothing, and only the matched mark's bytes are consumed.
    for (const Mark &mark : marks) {
        if (!startsWith(start, mark.bytes, mark.size))
            continue;
        kind = mark.kind;
        bigEndian = mark.bigEndian;
        // A UTF-8 mark gives one-byte units whatever the coder chose.
        unit = kind == Utf32 ? 4 : kind == Utf16 ? 2 : 1;
        return device.read(mark.size);
    }
    // No mark: the coder's encoding stays and the device is where it was.
    return QByteArray();
}

quint32 CsvEncoding::unitAt(const char *p) const
{
    // Builds one code unit from raw bytes in the file's byte order.
    switch (unit) {
    case 1:
        return uchar(*p);
    case 2:
        return bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    default:
        return bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    }
}

bool CsvEncoding::isLineEnd(const char *unitBytes) const
{
    // Compared as a whole unit, so a byte equal to LF inside a wider unit, such as half of a
    // UTF-16 unit, is not taken for a line end.
    const quint32 u = unitAt(unitBytes);
    return u == '\n' || u == '\r';
}

QString CsvEncoding::decode(const char *data, int size, bool ended) const
{
    QString text = decodeUnits(data, size, ended);
    int marks = 0;
    // Every leading U+FEFF goes, so FEFF FEFF 'a' becomes "a"; a U+FEFF later in the line stays.
    while (marks < text.size() && text.at(marks) == QChar(QChar::ByteOrderMark))
        ++marks;
    if (marks > 0)
        text.remove(0, marks);
    return text;
}

QString CsvEncoding::decodeUnits(const char *data, int size, bool ended) const
{
    switch (kind) {
    case Ascii: {
        QString text(size, Qt::Uninitialized);
        QChar *out = text.data();
        for (int i = 0; i < size; ++i) {
            const uchar c = uchar(data[i]);
            // Bytes 0x80 and above become one U+FFFD each.
            out[i] = c < 0x80 ? QChar(c) : QChar(QChar::ReplacementCharacter);
        }
        return text;
    }
    case Utf8: {
        // A mark stays a character here (the file's own one was taken before).
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        const QString text = utf8Codec()->toUnicode(data, size, &state);
        // remainingChars counts the trailing bytes of an unfinished sequence. With ended, each of
        // them becomes U+FFFD, so a line cut after two bytes of a three-byte character gains two;
        // otherwise they are dropped.
        if (state.remainingChars == 0 || !ended)
            return text;
        return text + QString(state.remainingChars, QChar::ReplacementCharacter);
    }
    case Utf16: {
        // Halving leaves an odd last byte out, and each unit is copied as one QChar.
        const int units = size / 2;
        QString text(units, Qt::Uninitialized);
        QChar *out = text.data();
        for (int i = 0; i < units; ++i)
            out[i] = QChar(ushort(unitAt(data + 2 * i)));
        return text;
    }
    case Utf32:
        break;
    }
    QString text;
    text.reserve(size / 4);
    for (int i = 0; i + 3 < size; i += 4) {
        const uint code = unitAt(data + i);
        // Values past U+10FFFF or in the surrogate range read as U+FFFD, values above U+FFFF
        // become a surrogate pair, and a tail shorter than four bytes is left out.
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            text += QChar(QChar::ReplacementCharacter);
        else if (QChar::requiresSurrogates(code))
            text.append(QChar(QChar::highSurrogate(code))).append(QChar(QChar::lowSurrogate(code)));
        else
            text += QChar(code);
    }
    return text;
}

bool CsvLineReader::read(const LineReceiver &line)
{
    const int unit = encoding.unitSize();
    // carry holds the head of a line that spans pieces.
    carry.clear();
    QByteArray piece(pieceSize, Qt::Uninitialized);
    for (;;) {
        qint64 got = device.read(piece.data(), pieceSize);
        if (got <= 0)
            break;
        // Part of a unit waits for the rest of it, or is dropped at the end.
        const int part = int(got % unit);
        if (part > 0) {
            got -= part;
            // With unit 2 and 5 bytes read, part is 1 and four bytes are used. The device steps
            // back one, so that byte starts the next read; if it is the file's last byte, it is
            // read alone there and dropped.
            device.seek(device.pos() - part);
            if (got == 0)
                break;
        }
        // The offset of the piece's first byte, so end is the position just past each line end.
        const qint64 pieceStart = device.pos() - got;
        const char *data = piece.constData();
        const int size = int(got);
        int begin = 0;
        for (int i = 0; i < size; i += unit) {
            if (unit == 1 ? data[i] != '\n' && data[i] != '\r' : !encoding.isLineEnd(data + i))
                continue;
            const qint64 end = pieceStart + i + unit;
            bool more;
            if (carry.isEmpty()) {
                more = line(encoding.decode(data + begin, i - begin), data + begin, i + unit - begin, end);
            } else {
                // The line's head is in carry. The rest and the line end are appended, then the
                // text is decoded without the last unit.
                carry.append(data + begin, i + unit - begin);
                more = line(encoding.decode(carry.constData(), carry.size() - unit), carry.constData(), carry.size(),
                            end);
                carry.clear();
            }
            begin = i + unit;
            if (!more)
                return false;
        }
        // After the last piece, this unfinished tail is what rest() returns.
        carry.append(data + begin, size - begin);
    }
    return true;
}
