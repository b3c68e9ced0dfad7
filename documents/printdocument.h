#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <atomic>

// The document the driver prints: the template document with one Label per
// printed row, and in it one Record per data item. Formulas are evaluated row
// by row with saving on. Control characters go out as character references;
// a value holding a character that no document can carry is refused. On
// failure `ok` is false and the text is the message.
QString buildPrintDocument(const QString &xml, const QMap<QString, QStringList> &valuesById,
                           const QList<QStringList> &columns, const QList<int> &counts,
                           QSqlDatabase db, bool &ok);

// The position of the first character of the text that no print document can
// carry (NUL, U+FFFE, U+FFFF or a lone surrogate), or -1.
int uncarriableCharacter(const QString &text);
// The character at the position as "U+001D".
QString characterName(const QString &text, int at);

// A new Record (not yet attached) carrying the item's value of the given row,
// or "" when the map has no such id.
QDomElement makeRecordElement(const QString &fieldName, const QString &itemId,
                              const QMap<QString, QStringList> &valuesById, QDomDocument &document,
                              int row);

// Test-only: when set, called with each value of every label as the labels
// are written into the document, after all of them were measured. A test
// changes the value to make the writing disagree with the measure. The
// application never sets it.
using PrintDocumentWriteHook = void (*)(QString &value);
extern std::atomic<PrintDocumentWriteHook> printDocumentWriteHook;
