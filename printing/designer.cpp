/*
 * Builds and edits the label designer's template XML. A new template starts from a fixed text with
 * an empty Formatting and Labels under Data. addDataDescription parses the document, finds or
 * makes an ExpressionData element, fills it with three tables of fields and puts it last in the
 * first Data element before serialising. stripDataDescription takes such elements out again.
 * driverOpenDesigner hands a document to the driver's designer and reads back the edited text.
 */
#include "printing/designer.h"

#include "documents/templatedocument.h"
#include "documents/xmllimits.h"
#include "driver/valmoriadriver.h"
#include "printing/driverbridge.h"
#include "store/translation.h"

#include <QDomDocument>

namespace {

// The application identifier the designer knows us by; the same in every document.
const QString applicationId = QStringLiteral("5B7E2C14-9A3D-4F61-8E0B-C2D47A9F1E36");

const QString dataDescriptionTag = QStringLiteral("ExpressionData");

QDomElement makeTable(QDomDocument &document, const QString &visibleName, const QString &serviceName,
                      bool availableForSaving)
{
    QDomElement table = document.createElement(QStringLiteral("Table"));
    table.setAttribute(QStringLiteral("visibleName"), visibleName);
    table.setAttribute(QStringLiteral("serviceName"), serviceName);
    table.setAttribute(QStringLiteral("availableForSaving"),
                       availableForSaving ? QStringLiteral("true") : QStringLiteral("false"));
    return table;
}

void addField(QDomDocument &document, QDomElement &table, const QString &visibleName,
              const QString &serviceName, const QString &value, const QString &type)
{
    QDomElement field = document.createElement(QStringLiteral("Field"));
    field.setAttribute(QStringLiteral("visibleName"), visibleName);
    field.setAttribute(QStringLiteral("serviceName"), serviceName);
    field.setAttribute(QStringLiteral("value"), value);
    field.setAttribute(QStringLiteral("type"), type);
    table.appendChild(field);
}

// The root when it is Data, else the first Data element below it.
QDomElement firstDataElement(const QDomDocument &dom)
{
    return dom.elementsByTagName(QStringLiteral("Data")).item(0).toElement();
}

} // namespace

QString emptyTemplateDocument()
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                          "<Data>\n"
                          "<Formatting Height=\"80\" Width=\"60\">\n"
                          "</Formatting>\n"
                          "<Labels />\n"
                          "</Data>\n");
}

QString addDataDescription(const QString &document, const QList<GlobalField> &globalFields,
                           const QStringList &sourceColumns)
{
    QDomDocument dom;
    if (!parseXmlDocument(dom, document.isEmpty() ? emptyTemplateDocument() : document))
        return QString();
    QDomElement data = firstDataElement(dom);
    // A document that parses but has no Data element also gives an empty text.
    if (data.isNull())
        return QString();

    // elementsByTagName searches at any depth, so an ExpressionData nested deeper inside Data is
    // found too, and the append below makes it a direct child of Data.
    QDomElement description = data.elementsByTagName(dataDescriptionTag).item(0).toElement();
    if (description.isNull())
        description = dom.createElement(dataDescriptionTag);
    // The identifier is set every time, replacing any appId a reused description had.
    description.setAttribute(QStringLiteral("appId"), applicationId);

    // Only the global fields table is marked available for saving; each field's value is its
    // variant converted to text.
    QDomElement global = makeTable(dom, GeneralContext::tr("Global fields"), QStringLiteral("GLOBAL_FIELDS"), true);
    for (const GlobalField &field : globalFields)
        addField(dom, global, field.name, field.id, field.value.toString(), QStringLiteral("all"));

    QDomElement common = makeTable(dom, GeneralContext::tr("Common values"), QStringLiteral("COMMON_VALUES"), false);
    // The current date field carries its translated caption as its value and has the type
    // datetime.
    addField(dom, common, GeneralContext::tr("Current date"), QStringLiteral("current_date"),
             GeneralContext::tr("Current date"), QStringLiteral("datetime"));

    QDomElement source = makeTable(dom, GeneralContext::tr("Data source"), QStringLiteral("DATA_SOURCE"), false);
    // A column's service name is its position: columns Name and Price become fields 0 and 1, each
    // with its own name as caption and value.
    for (int i = 0; i < sourceColumns.size(); ++i)
        addField(dom, source, sourceColumns.at(i), QString::number(i), sourceColumns.at(i), QStringLiteral("all"));

    description.appendChild(global);
    description.appendChild(common);
    description.appendChild(source);
    // appendChild moves a reused description from wherever it was.
    data.appendChild(description);
    return TemplateDocument::serialise(dom);
}

QString stripDataDescription(const QString &document)
{
    QDomDocument dom;
    // When the text cannot be read, data is expected to be null; firstChildElement on a null
    // element is null, so the loop removes nothing.
    parseXmlDocument(dom, document);
    QDomElement data = firstDataElement(dom);
    // Only direct children of the first Data are removed, while addDataDescription also finds a
    // deeper one.
    QDomElement description = data.firstChildElement(dataDescriptionTag);
    while (!description.isNull()) {
        // The next sibling is taken before removal, since a removed node no longer has siblings to
        // walk to.
        const QDomElement next = description.nextSiblingElement(dataDescriptionTag);
        data.removeChild(description);
        description = next;
    }
    return TemplateDocument::serialise(dom);
}

bool driverOpenDesigner(const QString &document, const QString &resolution, QString &edited)
{
    int32_t result = 0;
    const auto *units = reinterpret_cast<const char16_t *>(document.utf16());
    const auto *dpi = reinterpret_cast<const char16_t *>(resolution.utf16());
    // Both texts go to the driver as UTF-16 units with their lengths; the edited document comes
    // back in a buffer of VALMORIA_DOCUMENT_CAPACITY units.
    const QString text = readDriverText(VALMORIA_DOCUMENT_CAPACITY, [&](char16_t *buffer, int32_t *length) {
        return OpenDesigner(units, document.size(), dpi, resolution.size(), buffer, length);
    }, &result);
    // A zero result leaves edited as it was.
    if (result == 0)
        return false;
    edited = text;
    return true;
}
