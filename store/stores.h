#pragma once

#include "store/records.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Stores of the main database. The first argument is the main connection (a
// copy of the handle, the same connection). Functions that can fail return
// false and put the connection's error text into `error`; none shows a message.

// FIELD: a field row is keyed by its owner's id and its own id.
bool createFieldTable(QSqlDatabase db, QString &error);
// Replaces the (parentId, field.id) row, so saving twice leaves one row.
bool saveField(QSqlDatabase db, const QString &parentId, const Field &field, QString &error);
bool deleteField(QSqlDatabase db, const QString &parentId, const Field &field, QString &error);
// Makes `fields`, in their order, the owner's only FIELD rows; no transaction
// of its own. Fields are read back in table order, which is what a file
// source's columns follow.
bool replaceFields(QSqlDatabase db, const QString &parentId, const QList<Field> &fields, QString &error);
// Replaces `fields` when rows are found; leaves it as it was when none is.
bool selectFields(QSqlDatabase db, const QString &parentId, QList<Field> &fields, QString &error);

// FIELDBOUND
bool createFieldBoundTable(QSqlDatabase db, QString &error);
bool insertFieldBound(QSqlDatabase db, const FieldBound &bound, QString &error);
bool deleteFieldBound(QSqlDatabase db, const FieldBound &bound, QString &error);
// Replaces `bounds` when rows are found; leaves it as it was when none is.
bool selectFieldBounds(QSqlDatabase db, QList<FieldBound> &bounds, QString &error);
// The removal family returns the bindings that stay; the removed ones are
// deleted from FIELDBOUND, a failed delete being ignored.
QList<FieldBound> removeBoundsBySourceField(const QList<FieldBound> &bounds, const QString &sourceId,
                                            const QString &sourceFieldId, QSqlDatabase db);
QList<FieldBound> removeBoundsBySource(const QList<FieldBound> &bounds, const QString &sourceId,
                                       QSqlDatabase db);
QList<FieldBound> removeBoundsByTemplateField(const QList<FieldBound> &bounds,
                                              const QString &templateFieldId, QSqlDatabase db);
QList<FieldBound> removeBoundsByTemplate(const QList<FieldBound> &bounds, const QString &templateId,
                                         QSqlDatabase db);
QList<FieldBound> removeBoundsOfPair(const QList<FieldBound> &bounds, const QString &templateId,
                                     const QString &sourceId, QSqlDatabase db);
QList<FieldBound> boundsOfPair(const QList<FieldBound> &bounds, const QString &templateId,
                               const QString &sourceId);

// TEMPLATE
bool createTemplateTable(QSqlDatabase db, QString &error);
// Inserts the row and saves every field; no transaction of its own.
bool insertTemplate(QSqlDatabase db, const LabelTemplate &labelTemplate, QString &error);
bool deleteTemplate(QSqlDatabase db, const LabelTemplate &labelTemplate, QString &error);
// Appends to `templates`; staticOnly is left false.
bool selectTemplates(QSqlDatabase db, QList<LabelTemplate> &templates, QString &error);
// Writes id, name and xml; the FIELD rows are not touched.
bool updateTemplate(QSqlDatabase db, const LabelTemplate &labelTemplate, QString &error);

// SOURCE
bool createSourceTable(QSqlDatabase db, QString &error);
// One transaction: a failure leaves neither the SOURCE row nor any field row.
bool insertSource(QSqlDatabase db, const DataSource &source, QString &error);
// Deletes the row, closes the source's connection, removes its source database
// file, frees its row models and deletes its field rows. The caller removes the
// bindings (removeBoundsBySource) and drops the record from its list.
bool deleteSource(QSqlDatabase db, DataSource &source, QString &error);
// Appends every stored source; internal sources get their database opened and
// one row model per template. An internal source whose database file is found
// neither at its path nor in the application data directory gets a new empty
// source database in the data directory (so every other source stays usable);
// its name is appended to `recreated` when given.
bool loadSources(QSqlDatabase db, const QList<LabelTemplate> &templates, QList<DataSource> &sources,
                 QString &error, QStringList *recreated = nullptr);
bool updateSource(QSqlDatabase db, const DataSource &source, QString &error);
// Closes the handle's connection and removes it from the registry, also when
// it never opened, so that the same file name can be opened again later.
void forgetConnection(QSqlDatabase &db);
// Path of the source database of an internal source in the directory `directory`.
QString sourceDatabasePath(const QString &directory, const QString &sourceId);

// SETTINGS
bool createSettingsTable(QSqlDatabase db, QString &error);
bool insertSetting(QSqlDatabase db, const PrinterParameter &parameter, QString &error);
bool updateSetting(QSqlDatabase db, const PrinterParameter &parameter, QString &error);
// Appends one parameter per row with name and value; type 0 and no values.
bool selectSettings(QSqlDatabase db, QList<PrinterParameter> &parameters, QString &error);
// The stored option as QVariant::toBool reads it; false when missing or unreadable.
bool loadBoolSetting(QSqlDatabase db, const QString &name);
// Stores "true" or "false" with the type "2"; a failure is ignored.
void saveBoolSetting(QSqlDatabase db, const QString &name, bool on);
