#pragma once

// .xls files written by the tests and benches themselves: BIFF8 records in
// a compound file, as LibreOffice writes them.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtEndian>

namespace xlsfile {

inline QByteArray record(quint16 id, const QByteArray &data)
{
    QByteArray r(4, '\0');
    qToLittleEndian<quint16>(id, r.data());
    qToLittleEndian<quint16>(quint16(data.size()), r.data() + 2);
    return r + data;
}

template <typename... T>
QByteArray packed(T... values)
{
    QByteArray out;
    const auto add = [&out](auto v) {
        char bytes[sizeof v];
        qToLittleEndian(v, bytes);
        out.append(bytes, int(sizeof v));
    };
    (add(values), ...);
    return out;
}

// The shared strings: SST and CONTINUE records of at most 8224 bytes, texts
// cut at a record's end going on after a flag byte, as Excel writes them.
inline QByteArray sharedStrings(const QStringList &texts)
{
    const int limit = 8224;
    QList<QByteArray> records{packed(quint32(texts.size()), quint32(texts.size()))};
    for (const QString &text : texts) {
        if (limit - records.last().size() < 4)
            records << QByteArray();
        int pos = 0;
        bool first = true;
        while (first || pos < text.size()) {
            if (!first)
                records << QByteArray();
            int room = limit - records.last().size() - (first ? 3 : 1);
            const QString rest = text.mid(pos);
            bool wide = false;
            for (int i = 0; i < qMin(room, rest.size()) && !wide; ++i)
                wide = rest.at(i).unicode() > 0xFF;
            const int n = qMin(rest.size(), wide ? room / 2 : room);
            if (first)
                records.last() += packed(quint16(text.size()), quint8(wide));
            else
                records.last() += packed(quint8(wide));
            for (int i = 0; i < n; ++i) {
                if (wide)
                    records.last() += packed(quint16(rest.at(i).unicode()));
                else
                    records.last() += char(rest.at(i).unicode());
            }
            pos += n;
            first = false;
        }
    }
    QByteArray out = record(0x00FC, records.first());
    for (int i = 1; i < records.size(); ++i)
        out += record(0x003C, records.at(i));
    return out;
}

// `count` shared strings of `length` one-byte characters each, all alike,
// written straight into their records: millions of them in a moment.
inline QByteArray repeatedSharedStrings(int count, int length, char character = 'x')
{
    const int limit = 8224;  // data bytes of a record
    QByteArray out;
    out.reserve(int(qMin<qint64>(qint64(count) * (length + 3) * (limit + 5) / limit + 64, 0x7fff0000)));
    int recordStart = 0;
    const auto begin = [&](quint16 id) {
        recordStart = out.size();
        out += record(id, QByteArray());
    };
    const auto finish = [&]() {
        qToLittleEndian<quint16>(quint16(out.size() - recordStart - 4), out.data() + recordStart + 2);
    };
    const auto room = [&]() { return limit - (out.size() - recordStart - 4); };
    const auto goOn = [&]() {
        finish();
        begin(0x003C);
    };
    begin(0x00FC);
    out += packed(quint32(count), quint32(count));
    const char header[3] = {char(length & 0xFF), char((length >> 8) & 0xFF), 0};
    for (int i = 0; i < count; ++i) {
        if (room() < 4)
            goOn();
        out.append(header, 3);
        for (int left = length;;) {
            const int n = qMin(left, room());
            out.append(n, character);
            left -= n;
            if (left == 0)
                break;
            goOn();
            out.append('\0');  // the characters go on, one byte each
        }
    }
    finish();
    return out;
}

// The workbook stream of one worksheet named `name`: the globals (code page
// UTF-16, 16 plain cell formats, the sheet, the shared strings records
// given) and the sheet's records, BOF, EOF and DIMENSIONS added.
inline QByteArray workbookStream(const QByteArray &sharedStringRecords, const QByteArray &cellRecords, int rows,
                                 int columns, const QByteArray &name = QByteArrayLiteral("Data"))
{
    QByteArray stream;
    stream.reserve(sharedStringRecords.size() + cellRecords.size() + 1024);
    stream += record(0x0809, packed(quint16(0x0600), quint16(0x0005), quint32(0), quint32(0)));
    stream += record(0x0042, packed(quint16(1200)));
    for (int i = 0; i < 16; ++i)
        stream += record(0x00E0, packed(quint16(0), quint16(0), quint16(0xFFF5), quint16(0x20), quint32(0),
                                        quint32(0), quint32(0), quint16(0)));
    const int sheetOffsetAt = stream.size() + 4;
    stream += record(0x0085, packed(quint32(0), quint8(0), quint8(0), quint8(name.size()), quint8(0)) + name);
    stream += sharedStringRecords;
    stream += record(0x000A, QByteArray());
    qToLittleEndian<quint32>(quint32(stream.size()), stream.data() + sheetOffsetAt);
    stream += record(0x0809, packed(quint16(0x0600), quint16(0x0010), quint32(0), quint32(0)));
    stream += record(0x0200, packed(quint32(0), quint32(rows), quint16(0), quint16(columns), quint16(0)));
    stream += cellRecords;
    stream += record(0x000A, QByteArray());
    return stream;
}

// A version 3 compound file of 512-byte sectors holding one stream of
// `streamSize` bytes (at least 4096), its FAT sectors listed in DIFAT
// sectors beyond the header's 109: all that comes before the stream.
inline QByteArray compoundFileHead(quint32 streamSize)
{
    const quint32 EndOfChain = 0xFFFFFFFE, Free = 0xFFFFFFFF;
    const quint32 dataSectors = (streamSize + 511) / 512;
    quint32 fat = 1, difat = 0;
    for (;;) {
        difat = fat > 109 ? (fat - 109 + 126) / 127 : 0;
        if (fat * 128 >= fat + difat + 1 + dataSectors)
            break;
        ++fat;
    }
    const quint32 directory = fat + difat, firstData = directory + 1;
    QByteArray header = QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(16, '\0');
    header += packed(quint16(0x3E), quint16(3), quint16(0xFFFE), quint16(9), quint16(6)) + QByteArray(6, '\0');
    header += packed(quint32(0), fat, directory, quint32(0), quint32(4096), EndOfChain, quint32(0),
                     difat ? fat : EndOfChain, difat);
    QVector<quint32> fatSectors;
    for (quint32 i = 0; i < fat; ++i)
        fatSectors << i;
    for (int i = 0; i < 109; ++i)
        header += packed(i < fatSectors.size() ? fatSectors.at(i) : Free);
    QByteArray difatBytes;
    for (quint32 d = 0; d < difat; ++d) {
        for (int i = 0; i < 127; ++i) {
            const int k = 109 + int(d) * 127 + i;
            difatBytes += packed(k < fatSectors.size() ? fatSectors.at(k) : Free);
        }
        difatBytes += packed(d + 1 < difat ? fat + d + 1 : EndOfChain);
    }
    QByteArray table;
    table.reserve(int(fat) * 512);
    for (quint32 s = 0; s < fat * 128; ++s) {
        quint32 v = Free;
        if (s < fat)
            v = 0xFFFFFFFD;
        else if (s < directory)
            v = 0xFFFFFFFC;
        else if (s == directory)
            v = EndOfChain;
        else if (s < firstData + dataSectors)
            v = s + 1 == firstData + dataSectors ? EndOfChain : s + 1;
        table += packed(v);
    }
    const auto entry = [&](const QString &entryName, quint8 type, quint32 child, quint32 start, quint32 size) {
        QByteArray e;
        for (const QChar ch : entryName)
            e += packed(quint16(ch.unicode()));
        e += QByteArray(64 - e.size(), '\0');
        e += packed(quint16(entryName.isEmpty() ? 0 : 2 * entryName.size() + 2), type, quint8(1), Free, Free, child);
        return e + QByteArray(36, '\0') + packed(start, size, quint32(0));
    };
    const QByteArray dir = entry(QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0)
        + entry(QStringLiteral("Workbook"), 2, Free, firstData, streamSize) + entry(QString(), 0, Free, 0, 0)
        + entry(QString(), 0, Free, 0, 0);
    return header + table + difatBytes + dir;
}

// The file of one stream: the stream (at least 4096 bytes, whole sectors)
// after the compound file's head.
inline bool writeCompoundFile(const QString &path, const QByteArray &stream)
{
    const int size = qMax(stream.size(), 4096);
    const QByteArray head = compoundFileHead(quint32(size));
    const QByteArray tail(size - stream.size() + (512 - size % 512) % 512, '\0');
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(head) == head.size()
        && file.write(stream) == stream.size() && file.write(tail) == tail.size();
}

} // namespace xlsfile
