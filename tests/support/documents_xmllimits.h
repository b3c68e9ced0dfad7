#pragma once

#include <QString>

// The document with `levels` nested <g> elements put in before the first
// occurrence of `before` (for a label: "</Formatting>").
inline QString deepened(const QString &xml, int levels, const QString &before)
{
    QString copy = xml;
    const int at = copy.indexOf(before);
    copy.insert(at < 0 ? copy.size() : at,
                QStringLiteral("<g>").repeated(levels) + QStringLiteral("</g>").repeated(levels));
    return copy;
}

// Ten entities, each ten times the one before: a kilobyte of text that
// would expand to a billion characters.
inline QString billionLaughs(const QString &root)
{
    QString text = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE %1 [\n<!ENTITY lol0 \"lol\">\n").arg(root);
    for (int i = 1; i < 10; ++i)
        text += QStringLiteral("<!ENTITY lol%1 \"%2\">\n").arg(i).arg(QStringLiteral("&lol%1;").arg(i - 1).repeated(10));
    return text + QStringLiteral("]>\n<%1 a=\"&lol9;\">&lol9;</%1>\n").arg(root);
}
