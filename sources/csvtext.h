#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

// How the bytes of a CSV file become lines: one rule for the loader, the
// watcher and the CSV source dialog, so that a line gives the same cells
// however it is read.
//
// The encoding is the source's coder ("ASCII", "UTF-8", anything else UTF-16
// in the host's byte order), unless the file starts with a byte-order mark:
// the mark then names the encoding (UTF-8, UTF-16 or UTF-32, either byte
// order), as a text stream finds it, and belongs to no line. Files joined
// one after the other leave their marks at the start of lines: a U+FEFF
// there is dropped too (however many follow each other), after decoding, so
// the bytes EF BB BF of an ASCII file stay what ASCII makes of them. A mark
// anywhere else is a character of its line. Every CR and every LF ends a
// line, so a CR LF pair leaves an empty line between, which readers skip. A
// byte that is no character of the encoding reads as U+FFFD.
class CsvEncoding
{
public:
    explicit CsvEncoding(const QString &coder = QString());

    // At the start of the file: reads the byte-order mark, if there is one,
    // and takes the encoding it names. Returns the mark's bytes.
    QByteArray readMark(QIODevice &device);
    // Bytes a code unit takes: 1, 2 or 4. Line ends are found unit by unit.
    int unitSize() const { return unit; }
    bool isLineEnd(const char *unitBytes) const;
    // A line's bytes without its line end, a whole number of units, as the
    // line's text: without the marks at its start. A character cut off by the
    // line end reads as U+FFFD a byte; at the end of the data (ended false) it
    // is left out, as in a text read whole.
    QString decode(const char *data, int size, bool ended = true) const;

private:
    enum Kind { Ascii, Utf8, Utf16, Utf32 };
    quint32 unitAt(const char *p) const;
    QString decodeUnits(const char *data, int size, bool ended) const;

    Kind kind = Utf16;
    bool bigEndian = false;
    int unit = 2;
};

// Reads a CSV file's lines from the device's position on, piece by piece,
// never the whole file at once.
class CsvLineReader
{
public:
    // line: the text of a line ended by CR or LF, its bytes with the line end
    // (valid during the call only) and the device position after them.
    // Returning false stops the reading.
    using LineReceiver = std::function<bool(const QString &line, const char *bytes, int size, qint64 end)>;

    CsvLineReader(QIODevice &device, const CsvEncoding &encoding) : device(device), encoding(encoding) {}

    // False when the receiver stopped it.
    bool read(const LineReceiver &line);
    // What followed the last line end when the data ended (whole units only):
    // a last line without its end, or nothing.
    const QByteArray &rest() const { return carry; }
    QString restText() const { return encoding.decode(carry.constData(), carry.size(), false); }

private:
    QIODevice &device;
    const CsvEncoding &encoding;
    QByteArray carry;
};
