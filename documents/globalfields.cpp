/*
 * Reads and writes the rows of the global fields table and edits them through a table model.
 * selectGlobalFields, updateGlobalField and restoreGlobalFields go straight to the table helpers,
 * and GlobalFieldValues builds on the first two, reading once and then writing each saved value
 * both to its row and to its kept copy. appendGlobalField and deleteGlobalFields work through the
 * view's QSqlTableModel inside a transaction, and every failure there ends in rollBack, which also
 * reads the model again.
 */
#include "documents/globalfields.h"

#include "store/tableaccess.h"
#include "store/translation.h"

#include <QSqlError>
#include <QSqlTableModel>
#include <QUuid>
#include <algorithm>

namespace {

// Ends a failed model operation: rolls back and, when even that fails, says so.
// The model is read again: a refused row stays pending in its cache otherwise,
// showing a field that is not stored and refusing every later insert or removal.
void rollBack(QSqlTableModel *model, QSqlDatabase &db, QString &error)
{
    // The caller's message is replaced only when the rollback itself fails; otherwise it still
    // names the first failure.
    if (!db.rollback())
        error = GeneralContext::tr("Rollback failed. Database error: %1").arg(db.lastError().text());
    model->select();
}

} // namespace

bool createGlobalFieldsTable(QSqlDatabase db, QString &error)
{
    if (createTable(db, globalFieldsTableName, globalFieldsTableColumns))
        return true;
    error = databaseErrorText(db);
    return false;
}

bool selectGlobalFields(QSqlDatabase db, QList<GlobalField> &out, QString &error)
{
    QStringList texts;
    if (!selectRows(db, globalFieldsTableName, globalFieldsTableColumns, texts)) {
        error = databaseErrorText(db);
        return false;
    }
    if (texts.isEmpty())
        return true;
    out.clear();
    out.reserve(texts.size() / 3);
    // The rows arrive as one flat list, three texts per row, in the order name, value, id that
    // GlobalField takes; an incomplete last row is dropped, so seven texts give the rows at 0 and
    // 3 and text 6 is ignored.
    for (int i = 0; i + 2 < texts.size(); i += 3)
        out << GlobalField(texts.at(i), QVariant(texts.at(i + 1)), texts.at(i + 2));
    return true;
}

bool updateGlobalField(QSqlDatabase db, const GlobalField &field, QString &error)
{
    // The value is written as text, and the row is found by an id column equal to the field's id.
    if (updateRows(db, globalFieldsTableName, globalFieldsTableColumns,
                   {field.name, field.value.toString(), field.id}, {QStringLiteral("id")},
                   {field.id}))
        return true;
    error = databaseErrorText(db);
    return false;
}

bool restoreGlobalFields(QSqlDatabase db, const QList<GlobalField> &before, QString &error)
{
    QList<GlobalField> now;
    if (!selectGlobalFields(db, now, error))
        return false;
    // When no transaction is started here, the updates run in whatever transaction the caller has,
    // and nothing here commits or rolls back.
    const bool ownTransaction = db.transaction();
    for (int i = 0; i < before.size(); ++i) {
        const GlobalField &field = before.at(i);
        // A field is compared with the one at the same position only; a row that has moved is
        // written even if its value is unchanged.
        if (i < now.size() && now.at(i).id == field.id && now.at(i).value == field.value)
            continue;
        if (!updateGlobalField(db, field, error)) {
            if (ownTransaction)
                db.rollback();
            return false;
        }
    }
    if (ownTransaction && !db.commit()) {
        error = databaseErrorText(db);
        db.rollback();
        return false;
    }
    return true;
}

const QList<GlobalField> *GlobalFieldValues::fields(QString &error)
{
    // A failed read leaves read false, so the next call tries the table again.
    if (!read) {
        if (!selectGlobalFields(db, kept, error))
            return nullptr;
        read = true;
    }
    return &kept;
}

bool GlobalFieldValues::save(const QString &id, const QVariant &value, QString &error)
{
    if (!fields(error))
        return false;
    for (const GlobalField &field : qAsConst(kept)) {
        // The match ignores letter case, but the rows written and updated below are those whose id
        // equals this field's id exactly.
        if (field.id.compare(id, Qt::CaseInsensitive) != 0)
            continue;
        GlobalField written = field;
        written.value = value;
        if (!updateGlobalField(db, written, error))
            return false;
        // The update wrote every row of that very id, as a new read would show.
        for (GlobalField &row : kept) {
            if (row.id == written.id) {
                row.name = written.name;
                // Kept as text, the type a fresh read gives, so comparisons with values read later
                // behave alike.
                row.value = QVariant(value.toString());
            }
        }
        return true;
    }
    return true;
}

bool appendGlobalField(QSqlTableModel *model, QString &error)
{
    QSqlDatabase db = model->database();
    if (!db.transaction()) {
        error = GeneralContext::tr("Failed to start transaction! Database error: %1").arg(db.lastError().text());
        return false;
    }
    // The new row goes last; its id sits in the last column and its name in column 0, numbered by
    // the row count at that point, which includes the inserted row.
    const int row = model->rowCount();
    bool ok = false;
    // Each step runs only when the one before succeeded, so the message names the first step that
    // failed.
    if (!model->insertRows(row, 1)) {
        error = GeneralContext::tr("Failed to add new field! Database error: %1").arg(model->lastError().text());
    } else if (!model->setData(model->index(row, model->columnCount() - 1),
                               QUuid::createUuid().toString())) {
        error = GeneralContext::tr("Failed to initialize field. Database error: %1").arg(model->lastError().text());
    } else if (!model->setData(model->index(row, 0),
                               GeneralContext::tr("Global field %1").arg(model->rowCount()))) {
        error = GeneralContext::tr("Failed to set field name. Database error: %1").arg(model->lastError().text());
    } else if (!model->submitAll()) {
        error = GeneralContext::tr("Failed to submit changes. Database error: %1").arg(model->lastError().text());
    } else if (!db.commit()) {
        error = GeneralContext::tr("Failed to commit changes. Database error: %1").arg(db.lastError().text());
    } else {
        ok = true;
    }
    if (!ok)
        rollBack(model, db, error);
    return ok;
}

bool deleteGlobalFields(QSqlTableModel *model, QModelIndexList rows, const QList<LabelTemplate> &templates,
                        const AskToDeleteUsedField &askToDelete, QString &error)
{
    QSqlDatabase db = model->database();
    if (!db.transaction()) {
        error = GeneralContext::tr("Failed to start transaction! Database error: %1").arg(db.lastError().text());
        return false;
    }
    // The row selected last goes first; removed rows keep their place until the
    // model is selected again, so the other indexes stay valid.
    std::reverse(rows.begin(), rows.end());
    const int idColumn = model->columnCount() - 1;
    bool cancelled = false;
    for (const QModelIndex &index : qAsConst(rows)) {
        const int row = index.row();
        // Rows with no id are passed over and neither asked about nor removed.
        const QString id = model->data(model->index(row, idColumn), Qt::EditRole).toString();
        if (id.isEmpty())
            continue;
        const QString name = model->data(model->index(row, 0), Qt::EditRole).toString();
        for (const LabelTemplate &labelTemplate : templates) {
            // A template counts as using the field when its XML contains the id in any letter
            // case; the operator is asked once per such template.
            if (labelTemplate.xml.contains(id, Qt::CaseInsensitive)
                && !askToDelete(name, labelTemplate.name)) {
                cancelled = true;
                break;
            }
        }
        // A refusal stops the loop but still submits and commits the removals made before it.
        if (cancelled)
            break;
        // A failed removal rolls back all removals of this call, including those before it.
        if (!model->removeRows(row, 1)) {
            error = GeneralContext::tr("Failed to remove field!");
            rollBack(model, db, error);
            return false;
        }
    }
    if (!model->submitAll()) {
        error = GeneralContext::tr("Failed to submit changes. Database error: %1").arg(model->lastError().text());
        rollBack(model, db, error);
        return false;
    }
    if (!db.commit()) {
        error = GeneralContext::tr("Failed to commit changes. Database error: %1").arg(db.lastError().text());
        rollBack(model, db, error);
        return false;
    }
    // Reading again drops the removed rows, which until now kept their places.
    model->select();
    return true;
}
