#pragma once

#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The template document with every data item turned into a static item that
// shows the chosen row's value or its formula's result. Nothing is stored.
QString buildPreviewDocument(const QString &xml, const QMap<QString, QString> &valuesById,
                             const QStringList &rowValues, QSqlDatabase db, bool &ok);

// Gives the items of the edited document that were data items of the template
// (same kind, same id) their static "false" and empty value back.
QString restoreDataItems(const QString &templateXml, const QString &editedXml);

// Puts the formula display text back into the value of text and barcode items
// whose formula is "true".
QString restoreFormulaText(const QString &xml);
