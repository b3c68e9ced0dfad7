#pragma once

#include <QString>
#include <QStringView>
#include <QXmlStreamReader>
#include <string>
#include <vector>

class QIODevice;

namespace xlsxml {

// Also stops on a premature end: a device that fails to inflate never
// reaches its end, and the reader would wait for more data for ever.
inline bool more(const QXmlStreamReader &xml)
{
    return !xml.atEnd() && !xml.hasError();
}

inline bool is(const QStringRef &name, const char *expected)
{
    return name == QLatin1String(expected);
}

// Concatenates the <t> texts of a string item (<si> or <is>), leaving out
// phonetic hints; the reader stands on the item's start element.
QString readStringItem(QXmlStreamReader &xml);

} // namespace xlsxml

// What the cells of a worksheet part (.xlsx) come to, whichever way its XML
// is read, or the texts of a shared strings part. Called in document order;
// a false return stops the reading and error() tells why.
class SheetHandler
{
public:
    virtual ~SheetHandler() = default;
    // A shared strings part: the text of an <si>, its <t> texts joined
    // (phonetic hints left out), as readStringItem gives it.
    virtual bool stringItem(const QString &) { return true; }
    // A <row> inside <sheetData>; r is its "r" attribute, empty when it has none.
    virtual bool row(QStringView r) = 0;
    // A <c> inside <sheetData>, with its "r", "t" and "s" attributes.
    virtual bool cellStart(QStringView r, QStringView t, QStringView s) = 0;
    // The end of that cell: the texts of its <v> children, joined (hasValue:
    // it has one), and the text of its last <is> (hasInline: it has one).
    virtual bool cellEnd(bool hasValue, const QString &value, bool hasInline, const QString &inlineText) = 0;
    // The text of the value or string item under way (a <v>, an <is> or an
    // <si>) has come to `length` characters, more than TextToldFrom; told
    // again as more come, the last time with its whole length. False stops
    // the reading there, before the rest of a text too long is kept.
    static constexpr int TextToldFrom = 1 << 16;
    virtual bool textGrew(int length)
    {
        Q_UNUSED(length);
        return true;
    }
    // An element inside a <v>: the reading stops, error() tells why.
    virtual void elementInValue() = 0;
    virtual QString error() const = 0;
};

// Reads a worksheet part with QXmlStreamReader: any XML, every error with
// the reader's own message. A refusal of the handler becomes the reader's
// custom error.
void readSheetXml(QXmlStreamReader &xml, SheetHandler &handler);
// The same for a shared strings part: every <si>, wherever it stands.
void readSharedStringsXml(QXmlStreamReader &xml, SheetHandler &handler);

// Reads a worksheet part several times faster than readSheetXml (a shared
// strings part than readSharedStringsXml), giving the handler the same calls,
// for the XML that spreadsheet programs write:
// UTF-8, elements and attributes (namespace prefixes included), character
// and entity references, CDATA sections and comments. Anything else, and
// anything that is not well-formed, gives NotHandled: the caller then reads
// the part again with readSheetXml, which tells the exact error or reads
// what this one leaves alone (a document type, processing instructions,
// other encodings, non-ASCII names). It keeps no more of the part than the
// token it reads and the texts of the cell under way: texts, comments and
// CDATA sections of any length go through a buffer of a fixed size.
class SheetScanner
{
public:
    enum Result { Read, Refused, NotHandled };
    // What the part holds: a worksheet's cells, or shared strings (as
    // readSharedStringsXml reads them).
    enum Part { Worksheet, SharedStrings };

    // The buffer holds `bufferSize` bytes at first, and grows only for a
    // token longer than that; any size reads the same (a small one puts the
    // ends of its reads everywhere in the part).
    static constexpr size_t DefaultBufferSize = 256 * 1024;
    SheetScanner(QIODevice &device, SheetHandler &handler, Part part = Worksheet,
                 size_t bufferSize = DefaultBufferSize);
    Result scan();

private:
    enum Parse { Done, More, Bad };
    enum Mode { Outer, InCell, InValue, InInline, InInlineText, Skipping };
    // A comment or CDATA section whose start is read and whose end is yet to come.
    enum Section { NoSection, InComment, InCData };
    struct Attribute
    {
        const char *name;
        int nameLength;
        int prefixLength;  // 0 without a prefix
        const char *value;
        int valueLength;
        bool plain;  // ASCII without references or line breaks: the value is its bytes
    };
    struct Namespace
    {
        std::string prefix;
        std::string uri;
        int depth;
    };

    bool fill();
    Parse parseDeclaration();
    Parse parseStartTag(const char *&at);
    Parse parseEndTag(const char *&at);
    // The first two `mark`s in a row from p, among characters XML allows;
    // Done leaves at least three bytes from `found`. More tells in `checked`
    // how far the bytes are allowed and hold no such pair.
    Parse findPair(const char *p, char mark, const char *&found, const char *&checked) const;
    // The rest of the open section, or as much of it as the bytes read hold:
    // its text up to `textEnd`, `at` after it; `closed` when its end came.
    Parse parseSection(const char *&at, const char *&textEnd, bool &closed);
    // Text up to the next '<', or as much of it as can be told from the
    // bytes read: the rest comes as a text of its own.
    Parse parseText(const char *&at, bool &plain);
    bool checkNames();
    const std::string *namespaceUri(const char *prefix, int length) const;
    const std::string *attributeNamespace(const Attribute &attribute) const;
    bool cellAttributes(QStringView &r, QStringView &t, QStringView &s);

    Result startElement(bool selfClosing);
    Result endElement();
    Result text(const char *from, const char *to, bool cdata, bool plain);

    QIODevice &device;
    SheetHandler &handler;
    const Part part;
    const size_t firstBufferSize;
    std::vector<char> buffer;
    size_t start = 0;  // of the token being read
    size_t end = 0;    // of the bytes read
    bool endOfData = false;
    Section section = NoSection;

    // The open elements, their names one after the other in `names`.
    struct Element
    {
        size_t start;
        int length;
        int prefixLength;
    };
    std::vector<Element> open;
    std::string names;
    std::vector<Namespace> namespaces;
    bool rootSeen = false;
    const char *name = nullptr;  // of the element just started
    int nameLength = 0;
    int prefixLength = 0;
    bool namespaced = false;  // a prefix or a declaration among the names of the tag
    std::vector<Attribute> attributes;
    char16_t attributeText[3][64];

    Mode mode = Outer;
    Mode afterSkip = Outer;
    int modeDepth = 0;  // of the string item being read
    bool sharedItem = false;  // the string item is an <si>, not a cell's <is>
    int skipDepth = 0;
    bool inSheetData = false;
    bool hasValue = false;
    bool hasInline = false;
    QString value;
    QString inlineText;
    QString itemText;
};
