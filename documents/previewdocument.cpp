#include "documents/previewdocument.h"

#include "documents/formula.h"
#include "documents/templatedocument.h"

#include <QObject>
#include <QSet>

using namespace TemplateDocument;

QString buildPreviewDocument(const QString &xml, const QMap<QString, QString> &valuesById,
                             const QStringList &rowValues, QSqlDatabase db, bool &ok)
{
    ok = true;
    QDomDocument document;
    QString message;
    if (!parse(document, xml, &message)) {
        ok = false;
        return message;
    }
    const QDomElement root = dataRoot(document);
    if (root.isNull()) {
        ok = false;
        return QString();
    }
    const QDomElement formatting = formattingElement(root);
    for (const QString &kind : itemKinds()) {
        for (QDomElement item : itemsOfKind(formatting, kind)) {
            if (!isDataItem(item))
                continue;
            const bool formula = isFormulaItem(item, kind);
            item.setAttribute(QStringLiteral("static"), QStringLiteral("true"));
            QString value;
            if (formula) {
                QString error;
                value = calculateFormula(item.attribute(QStringLiteral("jsonValue")), db, rowValues,
                                         false, error);
                if (value.isEmpty()) {
                    ok = false;
                    return QObject::tr("Failed to calculate formula for the field \"%1\". Error: ")
                               .arg(item.attribute(QStringLiteral("fieldname")))
                        + error;
                }
            } else {
                value = valuesById.value(item.attribute(QStringLiteral("id")));
            }
            item.setAttribute(QStringLiteral("value"), value);
        }
    }
    return serialise(document);
}

QString restoreDataItems(const QString &templateXml, const QString &editedXml)
{
    // What the designer returned is kept as it is when either document cannot
    // be read: losing the operator's edit would be worse than a stale item.
    QDomDocument templateDocument;
    QDomDocument edited;
    if (!parse(templateDocument, templateXml) || !parse(edited, editedXml))
        return editedXml;
    const QDomElement templateRoot = dataRoot(templateDocument);
    const QDomElement editedRoot = dataRoot(edited);
    if (templateRoot.isNull() || editedRoot.isNull())
        return editedXml;
    const QDomElement templateFormatting = formattingElement(templateRoot);
    const QDomElement editedFormatting = formattingElement(editedRoot);
    for (const QString &kind : itemKinds()) {
        QSet<QString> dataIds;
        for (const QDomElement &item : itemsOfKind(templateFormatting, kind)) {
            if (isDataItem(item))
                dataIds.insert(item.attribute(QStringLiteral("id")));
        }
        if (dataIds.isEmpty())
            continue;
        for (QDomElement item : itemsOfKind(editedFormatting, kind)) {
            if (!dataIds.contains(item.attribute(QStringLiteral("id"))))
                continue;
            item.setAttribute(QStringLiteral("static"), QStringLiteral("false"));
            item.setAttribute(QStringLiteral("value"), QString());
        }
    }
    return serialise(edited);
}

QString restoreFormulaText(const QString &xml)
{
    QDomDocument document;
    if (!parse(document, xml))
        return xml;
    const QDomElement root = dataRoot(document);
    if (root.isNull())
        return xml;
    const QDomElement formatting = formattingElement(root);
    for (const QString &kind : {QStringLiteral("text"), QStringLiteral("barcode")}) {
        for (QDomElement item : itemsOfKind(formatting, kind)) {
            if (item.attribute(QStringLiteral("formula")) != QLatin1String("true"))
                continue;
            item.setAttribute(QStringLiteral("value"), item.attribute(QStringLiteral("formulaString")));
        }
    }
    return serialise(document);
}
