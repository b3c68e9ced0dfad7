/*
 * Reads a worksheet or shared-strings part and reports its rows, cells and string items to a
 * SheetHandler in one of two ways: functions over QXmlStreamReader, or SheetScanner, a byte-level
 * scanner for the subset of XML that spreadsheet programs write. Both ways call the handler in
 * document order and raise its error text when it refuses. The scanner refills one buffer from the
 * device and parses each token from its first byte, again with more bytes whenever a token is cut
 * off, so pointers into the buffer last only while one token is handled. A stack of open element
 * names, a stack of namespace declarations and a mode (Outer, InCell, InValue, InInline,
 * InInlineText, Skipping) carry state from token to token. scan returns Read once the whole
 * document is read, Refused when the handler refuses, and NotHandled on anything it does not check
 * itself, which is then left to QXmlStreamReader.
 */
#include "workbook/xlsxsheet.h"

#include <QIODevice>
#include <QXmlStreamReader>
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace xlsxml {

// Called just after the start tag of an si or is element; joins the text of every t inside it at
// any depth, so <si><r><t>ab</t></r><t>c</t></si> gives "abc". Phonetic runs and run properties
// are skipped whole, so their text is not added.
QString readStringItem(QXmlStreamReader &xml)
{
    QString text;
    // Counts open elements other than t, since readElementText consumes t's own end tag; the loop
    // ends at the end tag of the item itself.
    int depth = 1;
    while (depth > 0 && more(xml)) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringRef name = xml.name();
            if (is(name, "t"))
                text += xml.readElementText();
            else if (is(name, "rPh") || is(name, "rPr") || is(name, "phoneticPr"))
                xml.skipCurrentElement();
            else
                ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return text;
}

} // namespace xlsxml

using xlsxml::is;
using xlsxml::more;

// Elements outside sheetData are passed over. Inside it, each row start goes to handler.row, and
// each c goes through cellStart, its v or inline text, then cellEnd. The first refusal becomes the
// reader's error with the handler's text.
void readSheetXml(QXmlStreamReader &xml, SheetHandler &handler)
{
    const auto refuse = [&]() { xml.raiseError(handler.error()); };
    bool inSheetData = false;
    QString value;
    QString inlineText;
    while (more(xml)) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (is(xml.name(), "sheetData"))
                inSheetData = false;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = xml.name();
        if (is(name, "sheetData")) {
            inSheetData = true;
            continue;
        }
        if (!inSheetData)
            continue;
        if (is(name, "row")) {
            if (!handler.row(xml.attributes().value(QLatin1String("r")))) {
                refuse();
                break;
            }
            continue;
        }
        if (!is(name, "c"))
            continue;

        const auto attrs = xml.attributes();
        if (!handler.cellStart(attrs.value(QLatin1String("r")), attrs.value(QLatin1String("t")),
                               attrs.value(QLatin1String("s")))) {
            refuse();
            break;
        }
        // value keeps its buffer from cell to cell, while inlineText is cleared because it is
        // replaced whole by readStringItem below.
        value.resize(0);  // keeps its buffer: no allocation per cell
        bool hasValue = false;
        inlineText.clear();
        bool hasInline = false;
        // Counts elements open inside this c, so the inner loop stops at the c's own end tag.
        int depth = 1;
        while (depth > 0 && more(xml)) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                const QStringRef child = xml.name();
                if (is(child, "v")) {
                    hasValue = true;
                    // A value may come in several Characters tokens (text split by comments or
                    // CDATA), so all of them are appended until the v ends.
                    while (more(xml)) {
                        const auto vt = xml.readNext();
                        if (vt == QXmlStreamReader::Characters) {
                            value.append(xml.text());
                            // The handler hears of a text's length only once it passes
                            // TextToldFrom, so short values cost no call.
                            if (value.size() > SheetHandler::TextToldFrom && !handler.textGrew(value.size()))
                                refuse();
                        } else if (vt == QXmlStreamReader::EndElement) {
                            break;
                        } else if (vt == QXmlStreamReader::StartElement) {
                            // An element inside v is no valid value; the handler is told first so
                            // that its error text says why.
                            handler.elementInValue();
                            refuse();
                        }
                    }
                } else if (is(child, "is")) {
                    inlineText = xlsxml::readStringItem(xml);
                    hasInline = true;
                    // Checked only when reading the item raised no error, so that an error already
                    // raised is not replaced.
                    if (inlineText.size() > SheetHandler::TextToldFrom && !xml.hasError()
                        && !handler.textGrew(inlineText.size()))
                        refuse();
                } else {
                    xml.skipCurrentElement();  // formulas and extensions
                }
            } else if (token == QXmlStreamReader::EndElement) {
                --depth;
            }
        }
        // A cell whose reading failed gets no cellEnd.
        if (xml.hasError())
            break;
        if (!handler.cellEnd(hasValue, value, hasInline, inlineText)) {
            refuse();
            break;
        }
    }
}

// Each si, wherever it stands, becomes one stringItem call in document order, so an item's place
// in that order is its shared-string index.
void readSharedStringsXml(QXmlStreamReader &xml, SheetHandler &handler)
{
    while (more(xml)) {
        if (xml.readNext() != QXmlStreamReader::StartElement || !is(xml.name(), "si"))
            continue;
        const QString text = xlsxml::readStringItem(xml);
        if (xml.hasError())
            break;
        // The length is checked before the item is handed over, so an item beyond the handler's
        // bound is never stored.
        if ((text.size() > SheetHandler::TextToldFrom && !handler.textGrew(text.size())) || !handler.stringItem(text)) {
            xml.raiseError(handler.error());
            break;
        }
    }
}

namespace {

// Deeper nesting than spreadsheet programs write is left to QXmlStreamReader.
constexpr size_t MaxDepth = 256;
// Names are checked pair by pair and prefixes looked up one by one, quick
// for the few that spreadsheet programs write; more are left to it too.
constexpr size_t MaxAttributes = 64;
// Namespace declarations in scope at once; one more makes checkNames refuse.
constexpr size_t MaxNamespaces = 64;
// Bytes a reference may take from '&' through ';': "&#x10FFFF;" takes 10; one with no ';' within
// this many bytes is refused.
constexpr int MaxReferenceLength = 16;

// What a byte may be: a plain character of text (not '<', '&', ']', a line
// break, a control character or part of a non-ASCII character), a quote,
// white space, the start of a name or a later character of a name.
enum : unsigned char { PlainText = 1, QuoteChar = 2, Space = 4, NameStart = 8, NameChar = 16 };

// Byte classes worked out at compile time; every byte not set below, each at or above 0x80
// included, belongs to no class.
struct ByteClasses
{
    unsigned char of[256];
    constexpr ByteClasses() : of()
    {
        // Tab, line feed and carriage return stay out of PlainText, being below 0x20, so the text
        // scanner handles them one by one.
        for (int c = 0x20; c < 0x80; ++c)
            of[c] = c == '<' || c == '&' || c == ']' ? 0 : PlainText;
        of[int('"')] |= QuoteChar;
        of[int('\'')] |= QuoteChar;
        for (int c : {' ', '\t', '\n', '\r'})
            of[c] |= Space;
        for (int c = 'a'; c <= 'z'; ++c)
            of[c] |= NameStart | NameChar;
        for (int c = 'A'; c <= 'Z'; ++c)
            of[c] |= NameStart | NameChar;
        of[int('_')] |= NameStart | NameChar;
        for (int c = '0'; c <= '9'; ++c)
            of[c] |= NameChar;
        of[int('-')] |= NameChar;
        of[int('.')] |= NameChar;
    }
};
constexpr ByteClasses byteClasses;

inline bool is(char c, unsigned char kind)
{
    return byteClasses.of[uchar(c)] & kind;
}

inline bool isSpace(char c)
{
    return is(c, Space);
}

inline bool isNameStart(char c)
{
    return is(c, NameStart);
}

// The characters that XML 1.0 allows; surrogates and U+FFFE/U+FFFF are left out.
inline bool isXmlChar(uint c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The UTF-8 sequence at p: its length, with the character in `code`; 0
// when it is no character XML allows, -1 when the bytes end first.
int utf8Sequence(const char *p, const char *end, uint &code)
{
    // Example: bytes E2 82 AC give lead bits 0x02, then (0x02 << 6) | 0x02 = 0x82, then (0x82 <<
    // 6) | 0x2C = 0x20AC, at least 0x800, so the length is 3.
    const auto *u = reinterpret_cast<const uchar *>(p);
    const uint lead = u[0];
    int length = 0;
    uint least = 0;
    if (lead < 0x80) {
        code = lead;
        return isXmlChar(code) ? 1 : 0;
    } else if (lead < 0xC2) {
        return 0;
    } else if (lead < 0xE0) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if (lead < 0xF0) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if (lead < 0xF5) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    // Only the bytes present are checked, so a wrong continuation byte gives 0 even when the
    // sequence is cut off, and -1 means every byte so far fitted.
    const int available = int(std::min<ptrdiff_t>(end - p, length));
    for (int i = 1; i < available; ++i) {
        if ((u[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (u[i] & 0x3F);
    }
    if (available < length)
        return -1;
    // least refuses overlong forms, such as C0 80 for U+0000 (already stopped by the lead check)
    // or E0 80 80.
    return code >= least && isXmlChar(code) ? length : 0;
}

// The reference at p ('&'): its length, with the character it stands for;
// 0 when XML allows no such reference (undeclared entities included), -1
// when the bytes end first.
int reference(const char *p, const char *end, uint &code)
{
    const char *const limit = std::min(end, p + MaxReferenceLength);
    const char *const semicolon = static_cast<const char *>(std::memchr(p, ';', size_t(limit - p)));
    // Waiting for more bytes is of use only when fewer than MaxReferenceLength bytes are left; a
    // longer run without ';' can never become a reference.
    if (!semicolon)
        return limit == end && end - p < MaxReferenceLength ? -1 : 0;
    const char *q = p + 1;
    const int length = int(semicolon - p) + 1;
    // A numeric reference: "&#65;" and "&#x41;" both give 0x41 with lengths 5 and 6; "&#;", "&#x;"
    // and an upper-case X give 0.
    if (q < semicolon && *q == '#') {
        ++q;
        const bool hex = q < semicolon && *q == 'x';
        q += hex;
        if (q == semicolon)
            return 0;
        code = 0;
        for (; q < semicolon; ++q) {
            const char c = *q;
            uint digit = 0;
            if (c >= '0' && c <= '9')
                digit = uint(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                digit = uint(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                digit = uint(c - 'A' + 10);
            else
                return 0;
            code = code * (hex ? 16 : 10) + digit;
            // Stopping as soon as the value passes U+10FFFF also keeps code from overflowing on
            // long digit runs.
            if (code > 0x10FFFF)
                return 0;
        }
        return isXmlChar(code) ? length : 0;
    }
    // Only the five entities XML predefines are known, and the whole name between '&' and ';' must
    // match.
    const auto named = [&](const char *name, char c) {
        const size_t n = std::strlen(name);
        if (size_t(semicolon - q) != n || std::memcmp(q, name, n) != 0)
            return false;
        code = uint(uchar(c));
        return true;
    };
    return named("lt", '<') || named("gt", '>') || named("amp", '&') || named("apos", '\'') || named("quot", '"')
        ? length
        : 0;
}

// A name: ASCII letters, digits, '_', '-' and '.', with at most one ':'
// between a prefix and a local name. p moves past it.
enum NameResult { NameDone, NameMore, NameBad };
// Gives NameMore when the bytes end, even after a whole name, since the byte after a name decides
// where it ends.
NameResult parseName(const char *&p, const char *end, int &length, int &prefixLength)
{
    const char *const begin = p;
    prefixLength = 0;
    for (;;) {
        if (p == end)
            return NameMore;
        // The first character, and the first after the ':', must be a letter or '_'.
        if (!is(*p++, NameStart))
            return NameBad;
        while (p < end && is(*p, NameChar))
            ++p;
        if (p == end)
            return NameMore;
        // A second ':' ends the name; the caller then finds ':' where white space, '=' or '>' must
        // stand and refuses the tag.
        if (*p != ':' || prefixLength > 0)
            break;
        prefixLength = int(p - begin);
        ++p;
    }
    // Names with non-ASCII characters are refused here, and so left to QXmlStreamReader through
    // NotHandled.
    if (uchar(*p) >= 0x80)
        return NameBad;
    length = int(p - begin);
    return NameDone;
}

// Compares length and bytes with a string literal; N - 1 leaves out its terminating zero.
template <size_t N>
inline bool equals(const char *bytes, int length, const char (&text)[N])
{
    return length == int(N - 1) && std::memcmp(bytes, text, N - 1) == 0;
}

// A code point above U+FFFF takes two QChars, a surrogate pair.
void appendCharacter(QChar *&out, uint code)
{
    if (code > 0xFFFF) {
        *out++ = QChar(QChar::highSurrogate(code));
        *out++ = QChar(QChar::lowSurrogate(code));
    } else {
        *out++ = QChar(ushort(code));
    }
}

// Appends text the scanner has checked: references resolved (not in CDATA),
// line breaks made "\n" as XML wants them.
void appendText(QString &to, const char *from, const char *end, bool cdata, bool plain)
{
    const int old = to.size();
    // Keeps the string below INT_MAX / 2 characters, so the sizes worked out below cannot overflow
    // int.
    if (end - from > INT_MAX / 2 - old)
        throw std::bad_alloc();
    // Grown by half again at least: a value may come in many pieces (text,
    // CDATA sections, comments between them).
    const int needed = old + int(end - from);
    if (to.capacity() < needed)
        to.reserve(std::max(needed, old + old / 2));
    to.resize(needed);
    QChar *out = to.data() + old;
    if (plain) {
        for (const char *p = from; p < end; ++p)
            *out++ = QLatin1Char(*p);
    } else {
        uint code = 0;
        for (const char *p = from; p < end;) {
            const char c = *p;
            if (c == '\r') {
                *out++ = QLatin1Char('\n');
                // "\r\n" and a lone "\r" each become one "\n".
                p += p + 1 < end && p[1] == '\n' ? 2 : 1;
            } else if (c == '&' && !cdata) {
                // The scanner has already checked every reference and sequence here, so the
                // lengths are positive.
                p += reference(p, end, code);
                appendCharacter(out, code);
            } else if (uchar(c) < 0x80) {
                *out++ = QLatin1Char(c);
                ++p;
            } else {
                p += utf8Sequence(p, end, code);
                appendCharacter(out, code);
            }
        }
    }
    to.resize(int(out - to.constData()));
}


} // namespace

// A first buffer size of 0 would stay 0 when doubled, hence at least 1.
SheetScanner::SheetScanner(QIODevice &device, SheetHandler &handler, Part part, size_t bufferSize)
    : device(device), handler(handler), part(part), firstBufferSize(std::max<size_t>(bufferSize, 1))
{
}

bool SheetScanner::fill()
{
    if (endOfData)
        return false;
    // Bytes already handled are dropped and the unfinished token moved to the front, making room
    // without growing.
    if (start > 0) {
        std::memmove(buffer.data(), buffer.data() + start, end - start);
        end -= start;
        start = 0;
    }
    // Only a token longer than the buffer makes it grow, twice as large
    // each time, and the buffer is filled before the token is parsed again:
    // a long token costs no more than twice its length.
    if (end == buffer.size())
        buffer.resize(std::max(firstBufferSize, buffer.size() * 2));
    const size_t before = end;
    while (end < buffer.size()) {
        const qint64 n = device.read(buffer.data() + end, qint64(buffer.size() - end));
        if (n <= 0) {
            endOfData = true;
            break;
        }
        end += size_t(n);
    }
    // True only when new bytes came; the first read that gives none or fails marks the end of the
    // data.
    return end > before;
}

SheetScanner::Parse SheetScanner::parseDeclaration()
{
    const char *p = buffer.data() + start;
    const char *const limit = buffer.data() + end;
    // Three bytes are needed to tell whether a leading marker is there, unless the data ends
    // first.
    if (limit - p < 3 && !endOfData)
        return More;
    if (limit - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3;
    const char *const opening = "<?xml";
    const ptrdiff_t known = std::min<ptrdiff_t>(limit - p, 6);
    // While the bytes so far begin like "<?xml", more are waited for.
    if (known < 6 && !endOfData && std::memcmp(p, opening, size_t(std::min<ptrdiff_t>(known, 5))) == 0)
        return More;
    // "<?xml" must be followed by white space; anything else is taken as having no declaration,
    // and a processing instruction there is met later as an Other token.
    if (known < 6 || std::memcmp(p, opening, 5) != 0 || !isSpace(p[5])) {
        start = size_t(p - buffer.data());
        return Done;  // no declaration
    }
    const char *const closing = static_cast<const char *>(std::memchr(p, '>', size_t(limit - p)));
    // A declaration with no '>' within 256 bytes is refused.
    if (!closing)
        return limit - p < 256 && !endOfData ? More : Bad;
    // version="1.0", then perhaps encoding="UTF-8" and standalone="yes" or "no", in that order.
    const char *q = p + 5;
    // Reads one pseudo-attribute after white space; on failure q stays where it was, so the next
    // one is tried from the same place.
    const auto pseudoAttribute = [&](const char *name, QByteArray &value) {
        const char *r = q;
        while (r < closing && isSpace(*r))
            ++r;
        const size_t n = std::strlen(name);
        if (r == q || size_t(closing - r) < n || std::memcmp(r, name, n) != 0)
            return false;
        r += n;
        while (r < closing && isSpace(*r))
            ++r;
        if (r == closing || *r++ != '=')
            return false;
        while (r < closing && isSpace(*r))
            ++r;
        if (r == closing || (*r != '"' && *r != '\''))
            return false;
        const char quote = *r++;
        const char *const valueEnd = static_cast<const char *>(std::memchr(r, quote, size_t(closing - r)));
        if (!valueEnd)
            return false;
        value = QByteArray(r, int(valueEnd - r));
        q = valueEnd + 1;
        return true;
    };
    QByteArray version;
    QByteArray encoding;
    QByteArray standalone;
    if (!pseudoAttribute("version", version) || version != "1.0")
        return Bad;
    // Only UTF-8, in any case; another encoding makes the part NotHandled.
    if (pseudoAttribute("encoding", encoding) && encoding.toUpper() != "UTF-8")
        return Bad;
    if (pseudoAttribute("standalone", standalone) && standalone != "yes" && standalone != "no")
        return Bad;
    while (q < closing && isSpace(*q))
        ++q;
    // Only white space may stand between the last pseudo-attribute and "?>".
    if (q + 1 != closing || *q != '?')
        return Bad;
    start = size_t(closing + 1 - buffer.data());
    return Done;
}

// Scans character data up to the next '<'. plain stays true only when no byte needs decoding (tab
// and line feed are copied as they are), letting appendText copy bytes straight.
SheetScanner::Parse SheetScanner::parseText(const char *&at, bool &plain)
{
    const char *const begin = buffer.data() + start;
    const char *p = begin;
    const char *const limit = buffer.data() + end;
    plain = true;
    uint code = 0;
    // What is told so far goes on as a text of its own; the rest waits for more bytes.
    const auto more = [begin, &at](const char *told) {
        if (told == begin)
            return More;
        at = told;
        return Done;
    };
    while (p < limit) {
        if (is(*p, PlainText)) {
            ++p;
            continue;
        }
        const char c = *p;
        if (c == '<')
            break;
        int length = 1;
        if (c == '&') {
            length = reference(p, limit, code);
        } else if (c == ']') {
            // "]]>" is not allowed in text, so a ']' near the end waits for the two bytes after
            // it.
            if (limit - p < 3 && !endOfData)
                return more(p);
            if (limit - p >= 3 && p[1] == ']' && p[2] == '>')
                return Bad;
            ++p;
            continue;
        } else if (c == '\t' || c == '\n') {
            ++p;
            continue;
        } else if (c == '\r') {
            if (p + 1 == limit && !endOfData)
                return more(p);  // "\r\n" is one line break: not to be cut
        } else {
            length = utf8Sequence(p, limit, code);
        }
        if (length < 0)
            return more(p);
        if (length == 0)
            return Bad;
        plain = false;
        p += length;
    }
    // Text running to the buffer's end is given in part while more may come; at the end of data it
    // is all given.
    if (p == limit && !endOfData)
        return more(p);
    at = p;
    return Done;
}

// name and the attributes point into the buffer; startElement copies the name before the buffer
// can move.
SheetScanner::Parse SheetScanner::parseStartTag(const char *&at)
{
    const char *p = buffer.data() + start + 1;
    const char *const limit = buffer.data() + end;
    name = p;
    switch (parseName(p, limit, nameLength, prefixLength)) {
    case NameMore: return More;
    case NameBad: return Bad;
    case NameDone: break;
    }
    attributes.clear();
    namespaced = prefixLength > 0;
    uint code = 0;
    for (;;) {
        const char *const spaceStart = p;
        while (p < limit && isSpace(*p))
            ++p;
        if (p == limit)
            return More;
        if (*p == '>') {
            ++p;
            break;
        }
        if (*p == '/') {
            if (p + 1 == limit)
                return More;
            if (p[1] != '>')
                return Bad;
            p += 2;
            break;
        }
        // Attributes must be set apart by white space from the name and from each other.
        if (p == spaceStart)
            return Bad;  // attributes are set apart by white space
        Attribute attribute;
        attribute.name = p;
        switch (parseName(p, limit, attribute.nameLength, attribute.prefixLength)) {
        case NameMore: return More;
        case NameBad: return Bad;
        case NameDone: break;
        }
        // Any prefix or xmlns declaration makes checkNames do its namespace checks.
        if (attribute.prefixLength > 0 || (attribute.nameLength == 5 && std::memcmp(attribute.name, "xmlns", 5) == 0))
            namespaced = true;
        while (p < limit && isSpace(*p))
            ++p;
        if (p == limit)
            return More;
        if (*p++ != '=')
            return Bad;
        while (p < limit && isSpace(*p))
            ++p;
        if (p == limit)
            return More;
        const char quote = *p++;
        if (quote != '"' && quote != '\'')
            return Bad;
        attribute.value = p;
        attribute.plain = true;
        for (;;) {
            if (p == limit)
                return More;
            const char c = *p;
            if (c == quote)
                break;
            // ']' is allowed in attribute values; "]]>" is barred only in text.
            if (is(c, PlainText) || c == ']') {
                ++p;
                continue;
            }
            int length = 1;
            if (c == '<')
                return Bad;
            // Tab, line feed and carriage return are allowed but make the value not plain, as are
            // references and non-ASCII characters; other control characters are refused.
            if (c == '&')
                length = reference(p, limit, code);
            else if (uchar(c) >= 0x80)
                length = utf8Sequence(p, limit, code);
            else if (c != '\t' && c != '\n' && c != '\r')
                return Bad;
            if (length < 0)
                return More;
            if (length == 0)
                return Bad;
            attribute.plain = false;
            p += length;
        }
        attribute.valueLength = int(p - attribute.value);
        ++p;
        // A tag with more than MaxAttributes attributes is left to QXmlStreamReader.
        if (attributes.size() == MaxAttributes)
            return Bad;
        attributes.push_back(attribute);
    }
    at = p;
    return Done;
}

SheetScanner::Parse SheetScanner::parseEndTag(const char *&at)
{
    const char *p = buffer.data() + start + 2;
    const char *const limit = buffer.data() + end;
    // An end tag with no element open is refused.
    if (open.empty())
        return Bad;
    // The name of the element it ends, then perhaps white space.
    const Element &element = open.back();
    const size_t length = size_t(element.length);
    // One byte past the name is needed to know the name ends there, so "</c" with nothing after it
    // waits.
    if (size_t(limit - p) <= length)
        return More;
    // The name must match the open element byte for byte, prefix included.
    if (std::memcmp(p, names.data() + element.start, length) != 0)
        return Bad;
    p += length;
    while (p < limit && isSpace(*p))
        ++p;
    if (p == limit)
        return More;
    if (*p != '>')
        return Bad;
    at = p + 1;
    return Done;
}

// Looks for the mark twice in a row ("--" or "]]"), checking every byte on the way. checked tells
// how far the bytes are known to be whole characters when more are needed.
SheetScanner::Parse SheetScanner::findPair(const char *p, char mark, const char *&found, const char *&checked) const
{
    const char *const limit = buffer.data() + end;
    uint code = 0;
    while (p < limit) {
        const auto c = uchar(*p);
        if (c == uchar(mark)) {
            // Fewer than three bytes from the mark: the byte that may be '>' is not there yet.
            if (limit - p < 3) {
                checked = p;
                return More;
            }
            if (p[1] == mark) {
                found = p;
                return Done;
            }
            ++p;
        } else if (c >= 0x20 && c < 0x80) {
            ++p;
        } else {
            const int length = utf8Sequence(p, limit, code);
            if (length < 0) {
                checked = p;
                return More;
            }
            if (length == 0)
                return Bad;
            p += length;
        }
    }
    checked = p;
    return More;
}

// Reads a comment or CDATA section from where the last piece ended. closed is true when its
// closing mark was found; otherwise the text up to checked is given and the section goes on.
SheetScanner::Parse SheetScanner::parseSection(const char *&at, const char *&textEnd, bool &closed)
{
    const char *const begin = buffer.data() + start;
    const char mark = section == InComment ? '-' : ']';
    const char *p = begin;
    for (;;) {
        const char *found = nullptr;
        const char *checked = nullptr;
        const Parse result = findPair(p, mark, found, checked);
        if (result == Bad)
            return Bad;
        if (result == Done) {
            if (found[2] == '>') {
                textEnd = found;
                at = found + 3;
                closed = true;
                return Done;
            }
            // In a comment "--" may only come right before '>'.
            if (section == InComment)
                return Bad;  // "--" only ends a comment
            // In CDATA "]]" without '>' is text: for "]]]>" the first pair is passed over and the
            // second ends the section.
            p = found + 1;
            continue;
        }
        // "\r\n" is one line break: not to be cut.
        if (checked > begin && checked[-1] == '\r')
            --checked;
        if (checked == begin)
            return More;
        textEnd = at = checked;
        closed = false;
        return Done;
    }
}

// Searched from the innermost declaration out, so an inner one hides an outer one with the same
// prefix.
const std::string *SheetScanner::namespaceUri(const char *prefix, int length) const
{
    for (auto it = namespaces.rbegin(); it != namespaces.rend(); ++it) {
        if (it->prefix.size() == size_t(length) && std::memcmp(it->prefix.data(), prefix, size_t(length)) == 0)
            return &it->uri;
    }
    return nullptr;
}

// An attribute without a prefix is in no namespace; default declarations do not apply to it.
const std::string *SheetScanner::attributeNamespace(const Attribute &attribute) const
{
    static const std::string xmlNamespace = "http://www.w3.org/XML/1998/namespace";
    if (attribute.prefixLength == 0)
        return nullptr;
    if (equals(attribute.name, attribute.prefixLength, "xml"))
        return &xmlNamespace;  // bound from the start: xml:space and the like
    return namespaceUri(attribute.name, attribute.prefixLength);
}

// Refuses the tag when names break the rules: no attribute twice and, when namespaces are used,
// prefixes declared and properly bound, and no two attributes with one namespace and local name.
bool SheetScanner::checkNames()
{
    if (!namespaced) {
        // Plain names: only no attribute twice.
        for (size_t i = 1; i < attributes.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                if (attributes[i].nameLength == attributes[j].nameLength
                    && std::memcmp(attributes[i].name, attributes[j].name, size_t(attributes[i].nameLength)) == 0)
                    return false;
            }
        }
        return true;
    }
    // The depth the element will have once pushed; its declarations are recorded at that depth and
    // popped at its end tag.
    const int depth = int(open.size()) + 1;
    const auto reserved = [](const char *uri, int length) {
        return equals(uri, length, "http://www.w3.org/XML/1998/namespace")
            || equals(uri, length, "http://www.w3.org/2000/xmlns/");
    };
    const auto declares = [](const Attribute &a) {
        return a.prefixLength == 5 && std::memcmp(a.name, "xmlns", 5) == 0;
    };
    // Declarations first: they hold for the element that makes them.
    for (const Attribute &a : attributes) {
        // A default declaration is checked but not recorded: unprefixed names are never looked up.
        if (a.prefixLength == 0 && equals(a.name, a.nameLength, "xmlns")) {
            if (!a.plain || reserved(a.value, a.valueLength))
                return false;
            continue;
        }
        if (!declares(a))
            continue;
        // The prefix follows "xmlns:", six bytes.
        const char *const prefix = a.name + 6;
        const int length = a.nameLength - 6;
        // A declaration may not be empty, rebind xml or xmlns, or bind to either reserved
        // namespace.
        if (!a.plain || a.valueLength == 0 || equals(prefix, length, "xml") || equals(prefix, length, "xmlns")
            || reserved(a.value, a.valueLength))
            return false;
        // Only entries made by this element, which sit on top of the stack.
        for (auto it = namespaces.rbegin(); it != namespaces.rend() && it->depth == depth; ++it) {
            if (it->prefix.size() == size_t(length) && std::memcmp(it->prefix.data(), prefix, size_t(length)) == 0)
                return false;  // declared twice on one element
        }
        if (namespaces.size() == MaxNamespaces)
            return false;
        namespaces.push_back({std::string(prefix, size_t(length)), std::string(a.value, size_t(a.valueLength)), depth});
    }
    // The element's own prefix must be declared; xml and xmlns are not allowed for elements.
    if (prefixLength > 0 && (equals(name, prefixLength, "xml") || equals(name, prefixLength, "xmlns")
                             || !namespaceUri(name, prefixLength)))
        return false;
    for (size_t i = 0; i < attributes.size(); ++i) {
        const Attribute &a = attributes[i];
        const std::string *uri = declares(a) ? nullptr : attributeNamespace(a);
        if (a.prefixLength > 0 && !declares(a) && !uri)
            return false;  // prefix not declared
        const int local = a.nameLength - a.prefixLength;
        for (size_t j = 0; j < i; ++j) {
            const Attribute &b = attributes[j];
            if (a.nameLength == b.nameLength && std::memcmp(a.name, b.name, size_t(a.nameLength)) == 0)
                return false;
            // Two prefixes of one namespace, one local name.
            if (uri && !declares(b) && local == b.nameLength - b.prefixLength
                && std::memcmp(a.name + a.prefixLength, b.name + b.prefixLength, size_t(local)) == 0) {
                const std::string *other = attributeNamespace(b);
                if (other && *other == *uri)
                    return false;
            }
        }
    }
    return true;
}

// Copies the r, t and s values into the scanner's own arrays, so the views stay valid when the
// buffer moves, until the next row or cell. Values that need decoding or do not fit are left to
// QXmlStreamReader.
bool SheetScanner::cellAttributes(QStringView &r, QStringView &t, QStringView &s)
{
    r = t = s = QStringView();
    for (const Attribute &a : attributes) {
        if (a.nameLength != 1)
            continue;
        const int slot = a.name[0] == 'r' ? 0 : a.name[0] == 't' ? 1 : a.name[0] == 's' ? 2 : -1;
        if (slot < 0)
            continue;
        // The reader's own rules turn anything else into the texts it reports.
        if (!a.plain || a.valueLength > int(sizeof attributeText[0] / sizeof attributeText[0][0]))
            return false;
        for (int i = 0; i < a.valueLength; ++i)
            attributeText[slot][i] = char16_t(uchar(a.value[i]));
        (slot == 0 ? r : slot == 1 ? t : s) = QStringView(attributeText[slot], a.valueLength);
    }
    return true;
}

SheetScanner::Result SheetScanner::startElement(bool selfClosing)
{
    // Too deep, a second root element, or names checkNames refuses: NotHandled.
    if (open.size() >= MaxDepth || (open.empty() && rootSeen) || !checkNames())
        return NotHandled;
    rootSeen = true;
    // The name is copied to names, since the buffer it points into may move before the end tag.
    open.push_back({names.size(), nameLength, prefixLength});
    names.append(name, size_t(nameLength));

    // Elements are told apart by local name alone, whatever their namespace.
    const int skip = prefixLength > 0 ? prefixLength + 1 : 0;
    const char *const local = name + skip;
    const int localLength = nameLength - skip;
    switch (mode) {
    case Outer:
        // In shared strings each si is read like an inline string, but handed to stringItem at its
        // end.
        if (part == SharedStrings) {
            if (equals(local, localLength, "si")) {
                itemText.resize(0);
                modeDepth = 1;
                sharedItem = true;
                mode = InInline;
            }
        } else if (equals(local, localLength, "sheetData")) {
            inSheetData = true;
        } else if (inSheetData && equals(local, localLength, "row")) {
            QStringView r;
            QStringView t;
            QStringView s;
            if (!cellAttributes(r, t, s))
                return NotHandled;
            if (!handler.row(r))
                return Refused;
        } else if (inSheetData && equals(local, localLength, "c")) {
            QStringView r;
            QStringView t;
            QStringView s;
            if (!cellAttributes(r, t, s))
                return NotHandled;
            if (!handler.cellStart(r, t, s))
                return Refused;
            // Reset per cell, so no value or text carries over from the cell before.
            value.resize(0);
            inlineText.clear();
            hasValue = false;
            hasInline = false;
            mode = InCell;
        }
        break;
    case InCell:
        if (equals(local, localLength, "v")) {
            hasValue = true;
            mode = InValue;
        } else if (equals(local, localLength, "is")) {
            itemText.resize(0);
            modeDepth = 1;
            sharedItem = false;
            mode = InInline;
        } else {
            // Formulas and extensions.
            afterSkip = InCell;
            skipDepth = 1;
            mode = Skipping;
        }
        break;
    case InValue:
        handler.elementInValue();
        return Refused;
    case InInline:
        if (equals(local, localLength, "t")) {
            mode = InInlineText;
        } else if (equals(local, localLength, "rPh") || equals(local, localLength, "rPr")
                   || equals(local, localLength, "phoneticPr")) {
            afterSkip = InInline;
            skipDepth = 1;
            mode = Skipping;
        } else {
            // Other elements, such as a rich-text run, are counted so that the item ends at its
            // own end tag.
            ++modeDepth;
        }
        break;
    case InInlineText:
        return NotHandled;  // QXmlStreamReader expects character data only
    case Skipping:
        ++skipDepth;
        break;
    }
    // A self-closing tag is ended at once: <c r="A1"/> calls cellStart, then cellEnd with no
    // value.
    return selfClosing ? endElement() : Read;
}

SheetScanner::Result SheetScanner::endElement()
{
    const Element element = open.back();
    const int depth = int(open.size());
    // Declarations made by the element being closed go out of scope with it.
    while (!namespaces.empty() && namespaces.back().depth == depth)
        namespaces.pop_back();
    open.pop_back();

    switch (mode) {
    case Outer: {
        const int skip = element.prefixLength > 0 ? element.prefixLength + 1 : 0;
        if (equals(names.data() + element.start + skip, element.length - skip, "sheetData"))
            inSheetData = false;
        break;
    }
    case InCell:
        // The mode goes back before cellEnd, so a refusal leaves the scanner outside the cell.
        mode = Outer;
        if (!handler.cellEnd(hasValue, value, hasInline, inlineText))
            return Refused;
        break;
    case InValue:
        mode = InCell;
        break;
    case InInline:
        if (--modeDepth > 0)
            break;
        if (sharedItem) {
            mode = Outer;
            if (!handler.stringItem(itemText))
                return Refused;
        } else {
            // Swapping gives the text to inlineText and lets itemText reuse the old buffer for the
            // next item.
            inlineText.swap(itemText);
            hasInline = true;
            mode = InCell;
        }
        break;
    case InInlineText:
        mode = InInline;
        break;
    case Skipping:
        if (--skipDepth == 0)
            mode = afterSkip;
        break;
    }
    // The name is dropped from names with its element.
    names.resize(element.start);
    return Read;
}

SheetScanner::Result SheetScanner::text(const char *from, const char *to, bool cdata, bool plain)
{
    // Outside the root element only white space is allowed; anything else is left to
    // QXmlStreamReader.
    if (open.empty()) {
        // Outside the root element only white space.
        if (cdata)
            return NotHandled;
        for (const char *p = from; p < to; ++p) {
            if (!isSpace(*p))
                return NotHandled;
        }
        return Read;
    }
    if (from == to)
        return Read;
    // Only text in v or in an inline or shared t is kept; white space between elements and all
    // other text is dropped.
    if (mode == InValue) {
        appendText(value, from, to, cdata, plain);
        if (value.size() > SheetHandler::TextToldFrom && !handler.textGrew(value.size()))
            return Refused;
    } else if (mode == InInlineText) {
        appendText(itemText, from, to, cdata, plain);
        if (itemText.size() > SheetHandler::TextToldFrom && !handler.textGrew(itemText.size()))
            return Refused;
    }
    return Read;
}

SheetScanner::Result SheetScanner::scan()
{
    buffer.resize(firstBufferSize);
    attributes.reserve(16);
    // Runs a parse again, from the start of its token, with more bytes
    // while they come.
    const auto parse = [this](auto &&step) {
        for (;;) {
            const Parse result = step();
            if (result != More)
                return result;
            if (!fill()) {
                const Parse last = step();
                return last == More ? Bad : last;
            }
        }
    };

    // A declaration that is there but malformed, or in another encoding, leaves the whole part to
    // QXmlStreamReader.
    if (parse([this]() { return parseDeclaration(); }) != Done)
        return NotHandled;
    for (;;) {
        // The data ended: it was all read only when the root element was seen and closed and no
        // comment or CDATA section is still open.
        if (start == end && !fill())
            return rootSeen && open.empty() && section == NoSection ? Read : NotHandled;
        const char *at = nullptr;
        Result result = Read;
        if (Q_UNLIKELY(section != NoSection)) {
            const char *textEnd = nullptr;
            bool closed = false;
            if (parse([&]() { return parseSection(at, textEnd, closed); }) != Done)
                return NotHandled;
            if (section == InCData) {
                const char *const from = buffer.data() + start;
                bool plain = true;
                // CDATA has no references, so only non-ASCII bytes and carriage returns make it
                // need decoding; a comment's text is dropped.
                for (const char *p = from; p < textEnd && plain; ++p)
                    plain = uchar(*p) < 0x80 && *p != '\r';
                result = text(from, textEnd, true, plain);
            }
            if (closed)
                section = NoSection;
        } else if (buffer[start] != '<') {
            bool plain = true;
            if (parse([&]() { return parseText(at, plain); }) != Done)
                return NotHandled;
            result = text(buffer.data() + start, at, false, plain);
        } else {
            // What the '<' opens.
            enum { StartTag, EndTag, Comment, CData, Other } kind = Other;
            // Tells what the '<' opens from as few bytes as that needs; "<!" waits for up to nine
            // bytes while they may still start a comment or CDATA section.
            const Parse known = parse([&]() {
                const char *p = buffer.data() + start;
                const size_t available = end - start;
                if (available < 2)
                    return More;
                if (p[1] == '/') {
                    kind = EndTag;
                } else if (p[1] == '!') {
                    if (available >= 4 && std::memcmp(p, "<!--", 4) == 0)
                        kind = Comment;
                    else if (available >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0)
                        kind = CData;
                    else if (available < 9 && (std::memcmp(p, "<!--", std::min<size_t>(available, 4)) == 0
                                               || std::memcmp(p, "<![CDATA[", available) == 0))
                        return More;
                } else if (isNameStart(p[1])) {
                    kind = StartTag;
                }
                return Done;
            });
            if (known != Done)
                return NotHandled;
            switch (kind) {
            case StartTag: {
                if (parse([&]() { return parseStartTag(at); }) != Done)
                    return NotHandled;
                // at points just past the tag, so a tag ended by "/>" has '/' two bytes back.
                const bool selfClosing = at[-2] == '/';
                result = startElement(selfClosing);
                break;
            }
            case EndTag:
                if (parse([&]() { return parseEndTag(at); }) != Done)
                    return NotHandled;
                result = endElement();
                break;
            case Comment:
                // Its text is read piece by piece, as it comes.
                section = InComment;
                // The section's text starts after "<!--"; its pieces come in the following turns
                // of the loop.
                at = buffer.data() + start + 4;
                break;
            case CData:
                // CDATA outside the root element is left to QXmlStreamReader.
                if (open.empty())
                    return NotHandled;
                section = InCData;
                at = buffer.data() + start + 9;
                break;
            case Other:
                // Processing instructions, a document type: QXmlStreamReader's part.
                return NotHandled;
            }
        }
        // Refused or NotHandled ends the scan at this token.
        if (result != Read)
            return result;
        // The token is done; the next fill may drop its bytes.
        start = size_t(at - buffer.data());
    }
}
