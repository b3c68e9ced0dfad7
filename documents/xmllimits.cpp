/*
 * Checks a text against a nesting-depth limit and an entity-expansion limit before the DOM parser
 * sees it. LimitScanner makes one forward pass. It tracks element depth from start and end tags
 * and collects the internal general entities declared in the DOCTYPE's internal subset. It also
 * sums the expanded length of each named, non-predefined reference in content and attribute
 * values. Parameter entities, markup in entity values, references in other declarations,
 * self-reference and nesting past the limit all count as an entity breach. xmlWithinLimits turns
 * the first breach into a message, and parseXmlDocument calls setContent only when there is none.
 */
#include "documents/xmllimits.h"

#include "store/translation.h"

#include <QHash>
#include <QSet>

namespace {

// The first breach found ends the scan; run returns it, or None when the text stays within both
// limits.
enum class Breach { None, Depth, Entities };

// Expansions of entities that refer to entities are followed this deep at most.
const int maxEntityNesting = 32;

bool isNameChar(QChar c)
{
    // Any character above ASCII counts as a name character, and so do digits at the start, so this
    // accepts at least every name XML allows.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.')
        || c == QLatin1Char(':') || c.unicode() > 0x7f;
}

bool isPredefinedEntity(const QStringRef &name)
{
    return name == QLatin1String("lt") || name == QLatin1String("gt") || name == QLatin1String("amp")
        || name == QLatin1String("apos") || name == QLatin1String("quot");
}

// The code of a character reference "#65" or "#x41" (without & and ;), or -1.
long characterCode(const QStringRef &name)
{
    bool ok = false;
    // "#x41" reads "41" in base 16 and "#65" reads "65" in base 10, both giving 65; anything that
    // does not convert gives -1.
    const long code = name.startsWith(QLatin1String("#x")) ? name.mid(2).toLong(&ok, 16) : name.mid(1).toLong(&ok, 10);
    return ok ? code : -1;
}

// The name of a reference starting at the '&' at `i` of the text, or a null
// ref when no well-formed reference starts there.
QStringRef referenceName(const QString &text, int i, int *end)
{
    const int n = text.size();
    int j = i + 1;
    if (j < n && text.at(j) == QLatin1Char('#'))
        ++j;
    while (j < n && isNameChar(text.at(j)))
        ++j;
    // A reference needs at least one character between '&' and ';'; in "a&amp;b" with i at the
    // '&', the name is "amp" and end points at 'b'.
    if (j >= n || text.at(j) != QLatin1Char(';') || j == i + 1)
        return QStringRef();
    *end = j + 1;
    return text.midRef(i + 1, j - i - 1);
}

// Walks the text once, the way an XML parser sees its structure, counting the
// nesting of elements and what entity references add. It never builds
// anything and never recurses per element. Whatever is not well-formed is
// stepped over: the parser itself stops at the same place.
class LimitScanner
{
public:
    // Holds a reference to the text, so the scanner must not outlive it.
    explicit LimitScanner(const QString &text) : s(text), n(text.size()) {}

    Breach run()
    {
        int depth = 0;
        int i = 0;
        // The prefix tests below run in order: "<!--" and "<![CDATA[" are tried before "<!DOCTYPE"
        // and before the generic "<!", so an '&' in a comment, CDATA section or processing
        // instruction is never counted.
        while (i < n && breach == Breach::None) {
            const QChar c = s.at(i);
            if (c == QLatin1Char('&')) {
                i = reference(i, true);
            } else if (c != QLatin1Char('<')) {
                ++i;
            } else if (at(i, "<!--")) {
                i = past(i + 4, "-->");
            } else if (at(i, "<![CDATA[")) {
                i = past(i + 9, "]]>");
            } else if (at(i, "<?")) {
                i = past(i + 2, "?>");
            } else if (at(i, "<!DOCTYPE")) {
                i = doctype(i + 9);
            } else if (at(i, "<!")) {
                i = declarationEnd(i + 2);
            } else if (at(i, "</")) {
                // Depth never goes below zero, so stray end tags cannot buy room for deeper
                // nesting later.
                depth = qMax(0, depth - 1);
                i = past(i + 2, ">");
            } else if (i + 1 < n && isNameChar(s.at(i + 1))) {
                bool empty = false;
                i = startTag(i + 1, &empty);
                // An empty-element tag such as "<a/>" opens nothing; only the tag that lifts depth
                // past maxXmlDepth is a breach.
                if (!empty && ++depth > maxXmlDepth)
                    breach = Breach::Depth;
            } else {
                ++i;
            }
        }
        return breach;
    }

private:
    const QString &s;
    const int n;
    Breach breach = Breach::None;
    // The sum over the whole document, so many references to a modest entity break the limit as
    // surely as one huge entity does.
    qint64 added = 0;
    QHash<QString, QString> values;    // internal general entities
    QHash<QString, qint64> lengths;    // their expanded lengths, once known
    QSet<QString> expanding;

    // midRef clamps at the end of the text, so a prefix cut off by the end simply compares
    // unequal.
    bool at(int i, const char *text) const { return s.midRef(i, int(qstrlen(text))) == QLatin1String(text); }

    int past(int from, const char *end) const
    {
        const int found = s.indexOf(QLatin1String(end), from);
        // An unterminated construct returns n, which ends the scan.
        return found < 0 ? n : found + int(qstrlen(end));
    }

    // After the closing quote of a quoted text starting at `from`.
    int pastQuoted(int from) const
    {
        // The character at `from` is the opening quote; the same character closes it.
        const int found = s.indexOf(s.at(from), from + 1);
        return found < 0 ? n : found + 1;
    }

    // Past the '>' of a declaration, quoted texts skipped.
    int declarationEnd(int i) const
    {
        while (i < n) {
            const QChar c = s.at(i);
            if (c == QLatin1Char('"') || c == QLatin1Char('\''))
                i = pastQuoted(i);
            else if (c == QLatin1Char('>'))
                return i + 1;
            else
                ++i;
        }
        return n;
    }

    // A reference in content or in an attribute value: what it adds is counted.
    int reference(int i, bool counted)
    {
        int end = i + 1;
        const QStringRef name = referenceName(s, i, &end);
        if (name.isNull())
            return i + 1;
        // Character references and the five predefined entities are not counted here; each expands
        // to a single character.
        if (counted && !name.startsWith(QLatin1Char('#')) && !isPredefinedEntity(name)) {
            added += expandedLength(name.toString(), 0);
            if (added > maxXmlEntityExpansion)
                breach = Breach::Entities;
        }
        return end;
    }

    int startTag(int i, bool *empty)
    {
        QChar quote;
        while (i < n && breach == Breach::None) {
            const QChar c = s.at(i);
            // Inside a quoted attribute value, '>' does not end the tag, and references are
            // counted because the parser expands them.
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                else if (c == QLatin1Char('&')) {
                    i = reference(i, true);
                    continue;
                }
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                *empty = s.at(i - 1) == QLatin1Char('/');
                return i + 1;
            }
            ++i;
        }
        return n;
    }

    int doctype(int i)
    {
        while (i < n && breach == Breach::None) {
            const QChar c = s.at(i);
            if (c == QLatin1Char('"') || c == QLatin1Char('\''))
                i = pastQuoted(i);
            else if (c == QLatin1Char('['))
                i = internalSubset(i + 1);
            else if (c == QLatin1Char('>'))
                return i + 1;
            else
                ++i;
        }
        return n;
    }

    int internalSubset(int i)
    {
        while (i < n && breach == Breach::None) {
            const QChar c = s.at(i);
            if (c == QLatin1Char(']'))
                return i + 1;
            if (at(i, "<!--")) {
                i = past(i + 4, "-->");
            } else if (at(i, "<?")) {
                i = past(i + 2, "?>");
            } else if (at(i, "<!ENTITY")) {
                i = entityDeclaration(i + 8);
            } else if (at(i, "<!")) {
                // Defaults of attribute lists could carry references into every element.
                const int end = declarationEnd(i + 2);
                // Any '&' in an ATTLIST or other declaration is refused rather than followed.
                if (s.midRef(i, end - i).contains(QLatin1Char('&')))
                    breach = Breach::Entities;
                i = end;
            } else if (c == QLatin1Char('%')) {
                breach = Breach::Entities; // parameter entities are not followed
            } else {
                ++i;
            }
        }
        return n;
    }

    int entityDeclaration(int i)
    {
        while (i < n && s.at(i).isSpace())
            ++i;
        if (i < n && s.at(i) == QLatin1Char('%')) {
            breach = Breach::Entities;
            // A parameter entity declaration stops the scan at once, with the entity breach.
            return n;
        }
        const int nameStart = i;
        while (i < n && isNameChar(s.at(i)))
            ++i;
        const QString name = s.mid(nameStart, i - nameStart);
        while (i < n && s.at(i).isSpace())
            ++i;
        if (i < n && (s.at(i) == QLatin1Char('"') || s.at(i) == QLatin1Char('\''))) {
            const int end = pastQuoted(i);
            // The value excludes both quotes: for "\"ab\"" starting at i, end is i + 4 and the
            // value is "ab".
            const QString value = s.mid(i + 1, end - i - 2);
            if (holdsMarkup(value))
                breach = Breach::Entities;
            // As in XML, a later declaration of the same name is ignored.
            if (!values.contains(name)) // the first declaration binds
                values.insert(name, value);
            i = end;
        } else if (!values.contains(name)) {
            // An entity with an external identifier keeps an empty value and so adds nothing.
            values.insert(name, QString()); // external: the parser does not fetch it
        }
        return declarationEnd(i);
    }

    // Markup in an entity would nest elements where no tag can be seen; "&#60;"
    // and "&#38;" turn into markup once the declaration is read.
    static bool holdsMarkup(const QString &value)
    {
        if (value.contains(QLatin1Char('<')) || value.contains(QLatin1Char('%')))
            return true;
        // Character references are decoded, because "&#60;" in a declared value becomes '<' once
        // the declaration is read.
        for (int i = value.indexOf(QLatin1String("&#")); i >= 0; i = value.indexOf(QLatin1String("&#"), i + 2)) {
            const int end = value.indexOf(QLatin1Char(';'), i);
            if (end < 0)
                return true;
            const long code = characterCode(value.midRef(i + 1, end - i - 1));
            if (code == '<' || code == '&' || code == '%')
                return true;
        }
        return false;
    }

    // Lengths are memoised per name. For a="xx" and b="&a;&a;", b gives 2 + 2 = 4, and a is
    // computed once. Each non-entity character, character reference or predefined reference adds
    // 1.
    qint64 expandedLength(const QString &name, int nesting)
    {
        const auto known = lengths.constFind(name);
        if (known != lengths.constEnd())
            return *known;
        if (!values.contains(name))
            return 0; // undeclared: the parser reports it
        if (nesting > maxEntityNesting || expanding.contains(name)) {
            breach = Breach::Entities;
            // Returning just over the limit guarantees that the caller's running total also
            // exceeds it.
            return maxXmlEntityExpansion + 1;
        }
        expanding.insert(name);
        const QString value = values.value(name);
        qint64 length = 0;
        // The loop stops once the length passes the limit, so a huge value is not walked to its
        // end.
        for (int i = 0; i < value.size() && length <= maxXmlEntityExpansion;) {
            int end = i + 1;
            const QStringRef inner = value.at(i) == QLatin1Char('&') ? referenceName(value, i, &end) : QStringRef();
            if (inner.isNull()) {
                ++length;
                ++i;
                continue;
            }
            if (inner.startsWith(QLatin1Char('#')) || isPredefinedEntity(inner))
                ++length;
            else
                length += expandedLength(inner.toString(), nesting + 1);
            i = end;
        }
        expanding.remove(name);
        lengths.insert(name, length);
        return length;
    }
};

} // namespace

bool xmlWithinLimits(const QString &text, QString *message)
{
    // The scan runs on every call; nothing is kept between texts.
    const Breach breach = LimitScanner(text).run();
    if (breach == Breach::None)
        return true;
    // The message is written only when a breach is found and the caller passed a place for it.
    if (message) {
        *message = breach == Breach::Depth
            ? GeneralContext::tr("The document is nested more than %1 levels deep.").arg(maxXmlDepth)
            : GeneralContext::tr("The document's entities are not read: they hold markup, are parameter entities, "
                                 "refer to themselves or add more than %1 characters.")
                  .arg(maxXmlEntityExpansion);
    }
    return false;
}

bool parseXmlDocument(QDomDocument &document, const QString &text, QString *message)
{
    if (!xmlWithinLimits(text, message))
        return false;
    // Namespace processing is off; the parser writes its own error into `message`.
    return document.setContent(text, false, message);
}
