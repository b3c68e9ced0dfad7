#pragma once

// The checks PrintLabels makes on a print document before it spools it.

#include <QString>

struct DocumentCheck
{
    enum Problem { None, NotWellFormed, TooDeep, TooMuchEntityText, NoDataRoot };
    Problem problem = None;
    // For NotWellFormed: the XML reader's words and where it stopped.
    QString readerError;
    qint64 line = 0;
    qint64 column = 0;
};

// Refuses what a printer could not render, and documents that ask too much
// of the reader: nested deeper than maxDepth, or with entities that add more
// than maxEntityText characters. References to U+0001-U+001F are taken as
// XML 1.1 takes them. The document's common shape is read by a plain scan;
// whatever that is not sure of goes to the XML reader.
DocumentCheck checkPrintDocument(const QString &text, int maxDepth, int maxEntityText);

// The two readings, for the fuzzing program that compares them.

// True only when the text is certainly well-formed, its root element is
// Data, no element lies deeper than maxDepth and there is no document type
// declaration (so no entity adds text). It reads names of ASCII letters,
// digits, "_", "." and "-", attributes, text, comments, the five predefined
// entities, character references and an XML declaration of version 1.0 in
// UTF-8; anything else makes it answer false.
bool plainPrintDocument(const QString &text, int maxDepth);

// The XML reader's verdict.
DocumentCheck readPrintDocument(const QString &text, int maxDepth, int maxEntityText);

// The text with every reference to U+0001-U+001F other than tab and line ends
// turned into a reference to a plain character of the same length, for the
// reader, which knows XML 1.0 only.
QString controlReferencesMasked(const QString &text);
