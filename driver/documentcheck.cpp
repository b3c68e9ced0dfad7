#include "documentcheck.h"

#include <QVector>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// The place of the next "&#" from `from` on, or -1: a plain loop, since the
// whole document is searched and most documents hold none.
int nextReference(const QString &text, int from)
{
    const ushort *units = reinterpret_cast<const ushort *>(text.constData());
    for (int at = from, last = text.size() - 1; at < last; ++at) {
        if (units[at] == '&' && units[at + 1] == '#')
            return at;
    }
    return -1;
}

// A scan of the text that accepts the common shape of print documents and
// gives up on everything else; see plainPrintDocument.
class PlainScan
{
public:
    // constData, not utf16: a text that borrows the caller's units is not copied.
    explicit PlainScan(const QString &text)
        : units(reinterpret_cast<const ushort *>(text.constData())), size(text.size())
    {
    }

    bool document(int maxDepth)
    {
        if (startsWith("<?xml") && at + 5 < size && isSpace(units[at + 5]) && !declaration())
            return false;
        if (!misc() || !startsWith("<") || !element(maxDepth) || !misc())
            return false;
        return at == size;
    }

private:
    struct Span
    {
        int start;
        int length;
    };

    static bool isSpace(ushort c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static ushort lower(ushort c) { return c >= 'A' && c <= 'Z' ? ushort(c + ('a' - 'A')) : c; }
    static bool isNameStart(ushort c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    static bool isNameChar(ushort c)
    {
        return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
    }

    bool startsWith(const char *literal) const
    {
        int i = at;
        for (; *literal; ++literal, ++i) {
            if (i >= size || units[i] != ushort(uchar(*literal)))
                return false;
        }
        return true;
    }

    bool skip(const char *literal)
    {
        if (!startsWith(literal))
            return false;
        at += int(qstrlen(literal));
        return true;
    }

    bool skipSpace()
    {
        const int from = at;
        while (at < size && isSpace(units[at]))
            ++at;
        return at > from;
    }

    // The units of one XML character at `at`, or 0 when there is none there.
    int character() const
    {
        const ushort c = units[at];
        if (c >= 0x20 && c < 0xd800)
            return 1;
        if (c < 0x20)
            return isSpace(c) ? 1 : 0;
        if (c < 0xdc00)
            return at + 1 < size && units[at + 1] >= 0xdc00 && units[at + 1] < 0xe000 ? 2 : 0;
        return c >= 0xe000 && c < 0xfffe ? 1 : 0;
    }

    // A name of ASCII letters, digits and "_.-"; none beginning with "xml",
    // which may declare namespaces.
    bool name(Span &span)
    {
        span.start = at;
        if (at >= size || !isNameStart(units[at]))
            return false;
        while (at < size && isNameChar(units[at]))
            ++at;
        span.length = at - span.start;
        const bool xml = span.length >= 3 && lower(units[span.start]) == 'x' && lower(units[span.start + 1]) == 'm'
            && lower(units[span.start + 2]) == 'l';
        return !xml;
    }

    bool sameName(const Span &a, const Span &b) const
    {
        return a.length == b.length
            && std::equal(units + a.start, units + a.start + a.length, units + b.start);
    }

    // A quoted value that must be exactly the given text, letter case aside.
    bool quotedValue(const char *expected)
    {
        if (at >= size || (units[at] != '"' && units[at] != '\''))
            return false;
        const ushort quote = units[at++];
        for (; *expected; ++expected, ++at) {
            if (at >= size || lower(units[at]) != lower(uchar(*expected)))
                return false;
        }
        return at < size && units[at++] == quote;
    }

    bool equalsSign()
    {
        skipSpace();
        if (!skip("="))
            return false;
        skipSpace();
        return true;
    }

    // <?xml version="1.0" encoding="UTF-8"?>, the encoding optional.
    bool declaration()
    {
        at += 5;
        skipSpace();
        if (!skip("version") || !equalsSign() || !quotedValue("1.0"))
            return false;
        const bool space = skipSpace();
        if (space && skip("encoding")) {
            if (!equalsSign() || !quotedValue("UTF-8"))
                return false;
            skipSpace();
        }
        return skip("?>");
    }

    // Blanks and comments.
    bool misc()
    {
        for (;;) {
            skipSpace();
            if (!startsWith("<!--"))
                return true;
            if (!comment())
                return false;
        }
    }

    // <!-- ... -->, without "--" inside.
    bool comment()
    {
        at += 4;
        while (at < size) {
            if (units[at] == '-' && at + 1 < size && units[at + 1] == '-') {
                if (at + 2 < size && units[at + 2] == '>') {
                    at += 3;
                    return true;
                }
                return false;
            }
            const int n = character();
            if (n == 0)
                return false;
            at += n;
        }
        return false;
    }

    // &name; of the five predefined entities, or a character reference to
    // an XML character or to U+0001-U+001F.
    bool reference()
    {
        ++at;
        if (skip("lt;") || skip("gt;") || skip("amp;") || skip("apos;") || skip("quot;"))
            return true;
        if (!skip("#"))
            return false;
        const bool hex = skip("x");
        uint code = 0;
        int digits = 0;
        for (; at < size && digits <= 8; ++at, ++digits) {
            const ushort c = units[at];
            if (c >= '0' && c <= '9')
                code = code * (hex ? 16 : 10) + (c - '0');
            else if (hex && lower(c) >= 'a' && lower(c) <= 'f')
                code = code * 16 + (lower(c) - 'a' + 10);
            else
                break;
        }
        if (digits == 0 || digits > 8 || !skip(";"))
            return false;
        return (code >= 1 && code < 0xd800) || (code >= 0xe000 && code < 0xfffe) || (code >= 0x10000 && code <= 0x10ffff);
    }

    bool attributeValue()
    {
        if (at >= size || (units[at] != '"' && units[at] != '\''))
            return false;
        const ushort quote = units[at++];
        while (at < size) {
            const ushort c = units[at];
            if (c == quote) {
                ++at;
                return true;
            }
            if (c == '<')
                return false;
            if (c == '&') {
                if (!reference())
                    return false;
                continue;
            }
            const int n = character();
            if (n == 0)
                return false;
            at += n;
        }
        return false;
    }

    // The start tag after "<": its name and attributes up to "/>" or ">".
    bool startTag(Span &tag, bool &empty)
    {
        if (!name(tag))
            return false;
        Span attributes[32];
        int count = 0;
        for (;;) {
            const bool space = skipSpace();
            if (skip("/>")) {
                empty = true;
                return true;
            }
            if (skip(">")) {
                empty = false;
                return true;
            }
            Span attribute;
            if (!space || count == 32 || !name(attribute))
                return false;
            for (int i = 0; i < count; ++i) {
                if (sameName(attributes[i], attribute))
                    return false;
            }
            attributes[count++] = attribute;
            if (!equalsSign() || !attributeValue())
                return false;
        }
    }

    // The root element at "<", with everything in it.
    bool element(int maxDepth)
    {
        QVector<Span> open;
        do {
            if (at >= size)
                return false;
            const ushort c = units[at];
            if (c == '<') {
                ++at;
                if (skip("/")) {
                    Span tag;
                    if (open.isEmpty() || !name(tag) || !sameName(tag, open.last()))
                        return false;
                    skipSpace();
                    if (!skip(">"))
                        return false;
                    open.removeLast();
                } else if (!open.isEmpty() && startsWith("!--")) {
                    --at;
                    if (!comment())
                        return false;
                } else {
                    Span tag;
                    bool empty = false;
                    if (open.size() + 1 > maxDepth || !startTag(tag, empty))
                        return false;
                    if (open.isEmpty() && !(tag.length == 4 && startsAt(tag.start, "Data")))
                        return false;
                    if (!empty)
                        open.append(tag);
                    else if (open.isEmpty())
                        return true;
                }
            } else if (c == '&') {
                if (!reference())
                    return false;
            } else {
                // "]]>" may not stand in text.
                if (c == '>' && at >= 2 && units[at - 1] == ']' && units[at - 2] == ']')
                    return false;
                const int n = character();
                if (n == 0)
                    return false;
                at += n;
            }
        } while (!open.isEmpty());
        return true;
    }

    bool startsAt(int start, const char *literal) const
    {
        for (int i = start; *literal; ++literal, ++i) {
            if (i >= size || units[i] != ushort(uchar(*literal)))
                return false;
        }
        return true;
    }

    const ushort *units;
    const int size;
    int at = 0;
};

} // namespace

// Print documents carry control characters such as the GS1 group separator
// U+001D as character references, as XML 1.1 allows for U+0001-U+001F. The
// stream reader knows XML 1.0, which forbids them, so it is given the text
// with each such reference turned into one of a plain character, of the same
// length so that the places in its messages stay right. NUL has no reference.
QString controlReferencesMasked(const QString &text)
{
    QString masked = text;
    for (int at = nextReference(masked, 0); at >= 0; at = nextReference(masked, at + 2)) {
        const bool hex = at + 2 < masked.size() && masked.at(at + 2) == QLatin1Char('x');
        const int digits = at + (hex ? 3 : 2);
        const int end = masked.indexOf(QLatin1Char(';'), digits);
        if (end <= digits)
            continue;
        bool ok = false;
        const uint code = masked.midRef(digits, end - digits).toUInt(&ok, hex ? 16 : 10);
        if (!ok || code == 0 || code > 0x1f || code == 0x9 || code == 0xa || code == 0xd)
            continue;
        const int length = end - digits;
        const QString plain = length == 1 ? QStringLiteral("9") // a tab
                                          : QString(length - 2, QLatin1Char('0')) + (hex ? "41" : "65"); // 'A'
        masked.replace(digits, length, plain);
    }
    return masked;
}

bool plainPrintDocument(const QString &text, int maxDepth)
{
    return PlainScan(text).document(maxDepth);
}

DocumentCheck readPrintDocument(const QString &text, int maxDepth, int maxEntityText)
{
    DocumentCheck check;
    const qint64 maxText = qint64(text.size()) + maxEntityText;
    QXmlStreamReader reader(controlReferencesMasked(text));
    QString root;
    int depth = 0;
    qint64 textRead = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (root.isEmpty())
                root = reader.name().toString();
            if (++depth > maxDepth) {
                check.problem = DocumentCheck::TooDeep;
                return check;
            }
            // Kept const: walking a copy of the attributes would detach it.
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute &attribute : attributes)
                textRead += attribute.value().size();
        } else if (reader.isEndElement()) {
            --depth;
        } else if (reader.isCharacters()) {
            textRead += reader.text().size();
        }
        if (textRead > maxText) {
            check.problem = DocumentCheck::TooMuchEntityText;
            return check;
        }
    }
    if (reader.hasError()) {
        check.problem = DocumentCheck::NotWellFormed;
        check.readerError = reader.errorString();
        check.line = reader.lineNumber();
        check.column = reader.columnNumber();
    } else if (root != QLatin1String("Data")) {
        check.problem = DocumentCheck::NoDataRoot;
    }
    return check;
}

DocumentCheck checkPrintDocument(const QString &text, int maxDepth, int maxEntityText)
{
    // The reader takes some 150 instructions per character; a print of ten
    // thousand labels is a few million characters.
    if (plainPrintDocument(text, maxDepth))
        return DocumentCheck();
    return readPrintDocument(text, maxDepth, maxEntityText);
}
