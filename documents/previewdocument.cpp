/*
 * Turns a template document into a preview and undoes that change on what the designer returns.
 * buildPreviewDocument makes every data item static with its value; restoreDataItems makes the
 * template's data items dynamic and empty again, and restoreFormulaText puts formula display text
 * back into item values.
 */
#include "documents/previewdocument.h"

#include "documents/formula.h"
#include "documents/templatedocument.h"

#include <QSet>

using namespace TemplateDocument;

QString buildPreviewDocument(const QString &xml, const QMap<QString, QString> &valuesById,
                             const QStringList &rowValues, QSqlDatabase db, bool &ok)
{
    QDomDocument document;
    QString message;
    const QDomElement root = openDocument(document, xml, &message);
    // When the document cannot be opened, the message is returned in place of a document.
    ok = !root.isNull();
    if (!ok)
        return message;
    for (const DataItem &dataItem : dataItems(formattingElement(root))) {
        QDomElement item = dataItem.element;
        item.setAttribute(QStringLiteral("static"), QStringLiteral("true"));
        QString value;
        if (dataItem.formula) {
            QString error;
            // Results are not saved, so a preview never writes a global field.
            value = calculateFormula(item.attribute(QStringLiteral("jsonValue")), db, rowValues, false,
                                     error);
            // An empty result is a failure: the first failing formula refuses the whole preview.
            if (value.isEmpty()) {
                ok = false;
                return formulaFailure(item.attribute(QStringLiteral("fieldname")), error);
            }
        } else {
            // An id with no entry in the map gives an empty value.
            value = valuesById.value(item.attribute(QStringLiteral("id")));
        }
        item.setAttribute(QStringLiteral("value"), value);
    }
    return serialise(document);
}

QString restoreDataItems(const QString &templateXml, const QString &editedXml)
{
    // What the designer returned is kept as it is when either document cannot
    // be read: losing the operator's edit would be worse than a stale item.
    QDomDocument templateDocument;
    QDomDocument edited;
    const QDomElement templateRoot = openDocument(templateDocument, templateXml);
    const QDomElement editedRoot = openDocument(edited, editedXml);
    if (templateRoot.isNull() || editedRoot.isNull())
        return editedXml;
    const QDomElement templateFormatting = formattingElement(templateRoot);
    const QDomElement editedFormatting = formattingElement(editedRoot);
    for (const QString &kind : itemKinds()) {
        QSet<QString> dataIds;
        for (const QDomElement &item : itemsOfKind(templateFormatting, kind)) {
            // Ids are gathered per kind, so an edited item matches only a data item of its own
            // kind.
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
    // rfid items are never formula items.
    return changeTextAndBarcodeItems(xml, [](QDomElement &item) {
        // Only the exact text "true" counts; any other value leaves the item as it is.
        if (item.attribute(QStringLiteral("formula")) == QLatin1String("true"))
            item.setAttribute(QStringLiteral("value"), item.attribute(QStringLiteral("formulaString")));
    });
}
