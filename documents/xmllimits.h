#pragma once

#include <QDomDocument>
#include <QString>

// What an XML text may ask of the DOM parser. The parser recurses once per
// level of nesting, so a document some ten thousand levels deep overflows the
// stack; entities could blow a small text up to gigabytes.
const int maxXmlDepth = 256;
// Characters that entity references may add to a document, all together.
const int maxXmlEntityExpansion = 1 << 20;

// True when the text stays within the limits. Otherwise false, and `message`
// (when given) says which limit it broke. Texts that are not XML at all pass:
// the parser reports those itself.
bool xmlWithinLimits(const QString &text, QString *message = nullptr);

// Every DOM parse of the application goes through here: the limits are
// checked first, then the text is parsed without namespace processing.
// `message` receives the limit's or the parser's words on failure.
bool parseXmlDocument(QDomDocument &document, const QString &text, QString *message = nullptr);
