#pragma once

#include "store/records.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Vocabulary of the template document shared by the template, print and
// preview documents.
namespace TemplateDocument {

// Item kinds in the order every operation visits them.
const QStringList &itemKinds();

// Parses the text without namespace processing; false (with the parser's
// message) when it does not parse.
bool parse(QDomDocument &document, const QString &text, QString *message = nullptr);
// The root element when it is named exactly "Data", else a null element.
QDomElement dataRoot(const QDomDocument &document);
// The first element named Formatting below the root, at any depth.
QDomElement formattingElement(const QDomElement &root);
// Every element of that name below Formatting, at any depth, in document order.
// Taken once, so that the caller may change the document while walking it.
QList<QDomElement> itemsOfKind(const QDomElement &formatting, const QString &kind);

bool isDataItem(const QDomElement &item);
// A text or barcode data item whose formula is exactly "true".
bool isFormulaItem(const QDomElement &item, const QString &kind);

// The whole document with an indentation of one space.
QString serialise(const QDomDocument &document);

} // namespace TemplateDocument

// Lists the template fields of the document (text, barcode, then rfid data
// items that carry no formula) and stores each as a FIELD row of the template.
QList<Field> syncTemplateFields(QSqlDatabase db, const QString &templateId, const QString &xml);

// The document of a copied template: every text and barcode item gets a new id.
QString renewItemIds(const QString &xml);
