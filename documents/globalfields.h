#pragma once

#include "store/records.h"

#include <QList>
#include <QModelIndex>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>

class QSqlTableModel;

// One row of GLOBAL_FIELDS. The id is a braced UUID, not a record id.
struct GlobalField
{
    QString name;
    QVariant value;
    QString id;

    GlobalField() = default;
    GlobalField(const QString &name, const QVariant &value, const QString &id)
        : name(name), value(value), id(id) {}
};

bool createGlobalFieldsTable(QSqlDatabase db, QString &error);
// Every row in table order; `out` is left as it was when the table is empty.
bool selectGlobalFields(QSqlDatabase db, QList<GlobalField> &out, QString &error);
// Writes name, value and id of the rows whose id equals the record's id.
bool updateGlobalField(QSqlDatabase db, const GlobalField &field, QString &error);
// Writes back, in one transaction, the values `before` (as selectGlobalFields
// read them) of the fields whose value has changed since.
bool restoreGlobalFields(QSqlDatabase db, const QList<GlobalField> &before, QString &error);

// The global fields as the formulas of one print see them: read from the
// database at the first use and kept; a value stored goes to its row at once
// and into what is kept. A print of many labels thus reads the table once
// instead of once or twice per label. Only for as long as nothing else
// writes the table, as while a print document is built.
class GlobalFieldValues
{
public:
    explicit GlobalFieldValues(QSqlDatabase db) : db(db) {}
    // The fields in table order, or null with the database's message.
    const QList<GlobalField> *fields(QString &error);
    // Stores a formula result into the first field whose id matches in any
    // letter case; an id that no field has writes nothing and succeeds.
    bool save(const QString &id, const QVariant &value, QString &error);

private:
    QSqlDatabase db;
    QList<GlobalField> kept;
    bool read = false;
};

// Adds a row named "Global field N" with a new id through the view's model.
bool appendGlobalField(QSqlTableModel *model, QString &error);

// Whether to delete the field of that name although the template of that name
// uses it: the caller asks the operator.
using AskToDeleteUsedField = std::function<bool(const QString &fieldName, const QString &templateName)>;

// Removes the given rows, the one selected last first. Before removing a field
// that a template document mentions, asks once per such template; a refusal
// keeps that field and every one after it, and what was removed before stays
// removed.
bool deleteGlobalFields(QSqlTableModel *model, QModelIndexList rows, const QList<LabelTemplate> &templates,
                        const AskToDeleteUsedField &askToDelete, QString &error);
