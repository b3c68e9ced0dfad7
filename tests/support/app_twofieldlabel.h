#pragma once

// Shared by the window tests of search, extras and bindings.

#include <QString>

// A template whose two data items are the fields fa "A" and fb "B" of InternalSetup.
inline QString twoFieldLabelXml()
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<Data><Formatting Height=\"40\" Width=\"60\">"
                          "<text id=\"fa\" fieldname=\"A\" static=\"false\"/>"
                          "<text id=\"fb\" fieldname=\"B\" static=\"false\"/>"
                          "</Formatting><Labels/></Data>");
}
