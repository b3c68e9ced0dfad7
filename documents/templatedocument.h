#pragma once

#include "store/records.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

class QTextCodec;

// Vocabulary of the template document shared by the template, print and
// preview documents.
namespace TemplateDocument {

// Item kinds in the order every operation visits them.
const QStringList &itemKinds();

// Parses the text without namespace processing and returns its root when
// that is named exactly "Data". A null element when the text does not parse
// or breaks the limits of xmllimits.h (`message` gets the parser's or the
// limit's words) or has another root (`message` stays).
QDomElement openDocument(QDomDocument &document, const QString &text, QString *message = nullptr);
// The first element named Formatting below the root, at any depth.
QDomElement formattingElement(const QDomElement &root);
// Every element of that name below Formatting, at any depth, in document order.
// Taken once, so that the caller may change the document while walking it.
QList<QDomElement> itemsOfKind(const QDomElement &formatting, const QString &kind);

bool isDataItem(const QDomElement &item);
// A text or barcode data item whose formula is exactly "true".
bool isFormulaItem(const QDomElement &item, const QString &kind);

struct DataItem
{
    QDomElement element;
    bool formula = false;
};
// The data items below Formatting: all text items, then barcode, then rfid,
// each kind in document order.
QList<DataItem> dataItems(const QDomElement &formatting);

// Hands every text item, then every barcode item, in document order, to
// `change` and returns the changed document; a text that is no template
// document comes back as it is.
QString changeTextAndBarcodeItems(const QString &xml, const std::function<void(QDomElement &)> &change);

// What the print and the preview report when a formula item gives nothing.
QString formulaFailure(const QString &fieldName, const QString &error);

// The whole document with an indentation of one space.
QString serialise(const QDomDocument &document);
// The same, and the codec of the document's declared encoding (UTF-8 when it
// declares none): characters it cannot encode were written as character
// references.
QString serialise(const QDomDocument &document, QTextCodec *&codec);

} // namespace TemplateDocument

// Lists the template fields of the document (text, barcode, then rfid data
// items that carry no formula) and stores each as a FIELD row of the template.
QList<Field> syncTemplateFields(QSqlDatabase db, const QString &templateId, const QString &xml);

// The document of a copied template: every text and barcode item gets a new id.
QString renewItemIds(const QString &xml);

// Why a document the label designer gave back must not replace or become a
// template, as a message for the operator; empty when it may.
QString designerDocumentProblem(const QString &xml);
