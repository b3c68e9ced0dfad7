#include "documents/templatedocument.h"

#include "documents/printdocument.h"
#include "documents/xmllimits.h"
#include "store/stores.h"
#include "store/tableaccess.h"
#include "store/translation.h"

#include <QDomNodeList>
#include <QTextStream>

namespace TemplateDocument {

const QStringList &itemKinds()
{
    static const QStringList kinds = {QStringLiteral("text"), QStringLiteral("barcode"),
                                      QStringLiteral("rfid")};
    return kinds;
}

QDomElement openDocument(QDomDocument &document, const QString &text, QString *message)
{
    QString error;
    if (!parseXmlDocument(document, text, &error)) {
        if (message)
            *message = error;
        return QDomElement();
    }
    const QDomElement root = document.documentElement();
    if (root.isNull() || root.tagName() != QLatin1String("Data"))
        return QDomElement();
    return root;
}

QDomElement formattingElement(const QDomElement &root)
{
    if (root.isNull())
        return QDomElement();
    return root.elementsByTagName(QStringLiteral("Formatting")).item(0).toElement();
}

QList<QDomElement> itemsOfKind(const QDomElement &formatting, const QString &kind)
{
    QList<QDomElement> items;
    if (formatting.isNull())
        return items;
    // A node list is live: reading it after the document changes rebuilds it,
    // so copy it out before anything is modified.
    const QDomNodeList nodes = formatting.elementsByTagName(kind);
    const int count = nodes.count();
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items << nodes.item(i).toElement();
    return items;
}

bool isDataItem(const QDomElement &item)
{
    return item.hasAttribute(QStringLiteral("static"))
        && item.attribute(QStringLiteral("static")) == QLatin1String("false");
}

bool isFormulaItem(const QDomElement &item, const QString &kind)
{
    if (kind == QLatin1String("rfid") || !isDataItem(item))
        return false;
    return item.hasAttribute(QStringLiteral("formula"))
        && item.attribute(QStringLiteral("formula")) == QLatin1String("true");
}

QList<DataItem> dataItems(const QDomElement &formatting)
{
    QList<DataItem> items;
    for (const QString &kind : itemKinds()) {
        for (const QDomElement &element : itemsOfKind(formatting, kind)) {
            if (isDataItem(element))
                items << DataItem{element, isFormulaItem(element, kind)};
        }
    }
    return items;
}

QString changeTextAndBarcodeItems(const QString &xml, const std::function<void(QDomElement &)> &change)
{
    QDomDocument document;
    const QDomElement root = openDocument(document, xml);
    if (root.isNull())
        return xml;
    const QDomElement formatting = formattingElement(root);
    for (const QString &kind : {QStringLiteral("text"), QStringLiteral("barcode")}) {
        for (QDomElement item : itemsOfKind(formatting, kind))
            change(item);
    }
    return serialise(document);
}

QString formulaFailure(const QString &fieldName, const QString &error)
{
    return GeneralContext::tr("Failed to calculate formula for the field \"%1\". Error: ").arg(fieldName) + error;
}

QString serialise(const QDomDocument &document)
{
    return document.toString(1);
}

QString serialise(const QDomDocument &document, QTextCodec *&codec)
{
    // What toString does, keeping the stream: the document sets its codec.
    QString text;
    QTextStream stream(&text, QIODevice::WriteOnly);
    document.save(stream, 1);
    stream.flush();
    codec = stream.codec();
    return text;
}

} // namespace TemplateDocument

using namespace TemplateDocument;

namespace {

// The template fields of a document: its data items that carry no formula.
QList<Field> templateFields(const QDomElement &root)
{
    QList<Field> fields;
    for (const DataItem &item : dataItems(formattingElement(root))) {
        if (!item.formula)
            fields << Field(item.element.attribute(QStringLiteral("id")),
                            item.element.attribute(QStringLiteral("fieldname")));
    }
    return fields;
}

} // namespace

QList<Field> syncTemplateFields(QSqlDatabase db, const QString &templateId, const QString &xml)
{
    QDomDocument document;
    const QDomElement root = openDocument(document, xml);
    if (root.isNull())
        return {};
    const QList<Field> fields = templateFields(root);
    for (const Field &field : fields) {
        // saveField replaces the field's row. A failed write must not hide the
        // field from the caller, who keeps the list as the template's fields.
        QString error;
        saveField(db, templateId, field, error);
    }
    return fields;
}

QString renewItemIds(const QString &xml)
{
    // rfid items keep their ids: nothing compares ids across templates.
    return changeTextAndBarcodeItems(xml, [](QDomElement &item) {
        item.setAttribute(QStringLiteral("id"), generateId());
    });
}

QString designerDocumentProblem(const QString &xml)
{
    // Stored, such a document would lose the template's fields, and every
    // later reading of it would be refused.
    const QString nothingStored = QLatin1Char(' ') + GeneralContext::tr("Nothing was stored.");
    QString beyondLimits;
    if (!xmlWithinLimits(xml, &beyondLimits))
        return beyondLimits + nothingStored;
    // The reader takes U+FFFE and U+FFFF for the end of its data and stops
    // there, without a field; as references they are read as what they are,
    // so that the field that holds one can be named.
    QString readable = xml;
    readable.replace(QChar(0xFFFE), QLatin1String("&#xfffe;")).replace(QChar(0xFFFF), QLatin1String("&#xffff;"));
    QDomDocument document;
    const QDomElement root = openDocument(document, readable);
    const QList<Field> fields = templateFields(root);
    for (const Field &field : fields) {
        const int at = uncarriableCharacter(field.id);
        if (at >= 0) {
            return GeneralContext::tr("The id of the field \"%1\" holds the character %2, which a label document "
                                      "cannot keep. Give it another id in the label designer.")
                       .arg(field.name, characterName(field.id, at))
                + nothingStored;
        }
    }
    // Every template may one day meet an internal source, whose data table
    // needs a column for each of its fields.
    const QString problem = dataColumnProblem(fields);
    if (!problem.isEmpty())
        return problem + nothingStored;
    // Anywhere else such a character is lost as well, at the latest when the
    // document is written again (a reference is written as the character).
    QString text = xml;
    int at = uncarriableCharacter(text);
    if (at < 0 && !root.isNull()) {
        text = serialise(document);
        at = uncarriableCharacter(text);
    }
    if (at >= 0) {
        return GeneralContext::tr("The label document holds the character %1, which it cannot keep. Remove it in the "
                                  "label designer.")
                   .arg(characterName(text, at))
            + nothingStored;
    }
    return QString();
}

void LabelTemplate::updateStaticOnly()
{
    staticOnly = false;
    QDomDocument document;
    const QDomElement root = openDocument(document, xml);
    if (root.isNull())
        return;
    // Only the direct children of Formatting count; whitespace between
    // elements is not kept by the parser, so it is no child.
    const QDomElement formatting = root.firstChildElement(QStringLiteral("Formatting"));
    for (QDomNode child = formatting.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement())
            return;
        const QDomElement element = child.toElement();
        if (!element.hasAttribute(QStringLiteral("static"))
            || element.attribute(QStringLiteral("static")) == QLatin1String("false"))
            return;
    }
    staticOnly = true;
}
