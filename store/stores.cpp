/*
 * Persists the main database's records (fields, field bindings, templates, data sources and
 * settings) by turning each record into a text row for the generic table helpers and back again.
 * Writes list values in the column order of the matching table constant, and reads walk the flat
 * value list from selectRows in strides of that column count. Errors reach callers through `fail`,
 * which copies the connection's recorded error text into `error`. Templates and sources own FIELD
 * rows keyed by their id, so inserting or deleting one also saves or deletes those rows. Loading
 * an internal source also opens its own database file and loads its data tables.
 */
#include "store/stores.h"

#include "store/directories.h"
#include "store/tableaccess.h"

#include <QFile>
#include <QFileInfo>
#include <QVariant>

namespace {

// Always returns false, so that callers can write `op || fail(db, error)`. databaseErrorText
// prefers the last recorded statement error of this connection over the connection's own.
bool fail(QSqlDatabase &db, QString &error)
{
    error = databaseErrorText(db);
    return false;
}

// The order matches fieldBoundTableColumns, and deleteFieldBound matches on all four values, so a
// binding's row is deleted only by its exact tuple.
QStringList boundValues(const FieldBound &bound)
{
    return {bound.sourceId, bound.sourceFieldId, bound.templateId, bound.templateFieldId};
}

// Walks the list in order; bindings matching `removed` are deleted from the
// table (a failure is ignored) and left out of the result.
template <typename Predicate>
QList<FieldBound> removeBounds(const QList<FieldBound> &bounds, QSqlDatabase db, Predicate removed)
{
    QList<FieldBound> kept;
    for (const FieldBound &bound : bounds) {
        if (removed(bound)) {
            QString ignored;
            deleteFieldBound(db, bound, ignored);
        } else {
            kept.append(bound);
        }
    }
    return kept;
}

} // namespace

// FIELD

bool createFieldTable(QSqlDatabase db, QString &error)
{
    // createTable issues a plain CREATE TABLE, so on a database that already has FIELD this
    // returns false with SQLite's error.
    return createTable(db, fieldTableName, fieldTableColumns) || fail(db, error);
}

bool saveField(QSqlDatabase db, const QString &parentId, const Field &field, QString &error)
{
    // Deleting a row that does not exist still succeeds, so a first save goes straight on to the
    // insert. A failed delete has already set `error`.
    if (!deleteField(db, parentId, field, error))
        return false;
    return insertRow(db, fieldTableName, fieldTableColumns, {parentId, field.id, field.name})
        || fail(db, error);
}

bool deleteField(QSqlDatabase db, const QString &parentId, const Field &field, QString &error)
{
    // Only parent_id and id are matched, so field.name plays no part.
    return deleteRows(db, fieldTableName, {QStringLiteral("parent_id"), QStringLiteral("id")},
                      {parentId, field.id})
        || fail(db, error);
}

bool replaceFields(QSqlDatabase db, const QString &parentId, const QList<Field> &fields, QString &error)
{
    // There is no transaction here: if the insert below fails, the owner is left with no FIELD
    // rows unless a caller's transaction rolls back.
    if (!deleteRows(db, fieldTableName, {QStringLiteral("parent_id")}, {parentId}))
        return fail(db, error);
    QList<QStringList> rows;
    for (const Field &field : fields)
        rows << QStringList{parentId, field.id, field.name};
    // An empty list needs no statement; rows.isEmpty() short-circuits to true and leaves the owner
    // without fields.
    return rows.isEmpty() || insertRows(db, fieldTableName, fieldTableColumns, rows) || fail(db, error);
}

bool selectFields(QSqlDatabase db, const QString &parentId, QList<Field> &fields, QString &error)
{
    QStringList values;
    if (!selectRows(db, fieldTableName, fieldTableColumns, values, {QStringLiteral("parent_id")},
                    {parentId}))
        return fail(db, error);
    if (values.isEmpty())
        return true;
    fields.clear();
    // Each row is parent_id, id, name, so the stride is 3 and parent_id is skipped. For example, 7
    // values give rows at 0 and 3; the seventh value is dropped because 6 + 2 < 7 fails.
    for (int i = 0; i + 2 < values.size(); i += 3)
        fields.append(Field(values.at(i + 1), values.at(i + 2)));
    return true;
}

// FIELDBOUND

bool createFieldBoundTable(QSqlDatabase db, QString &error)
{
    return createTable(db, fieldBoundTableName, fieldBoundTableColumns) || fail(db, error);
}

bool insertFieldBound(QSqlDatabase db, const FieldBound &bound, QString &error)
{
    return insertRow(db, fieldBoundTableName, fieldBoundTableColumns, boundValues(bound))
        || fail(db, error);
}

bool deleteFieldBound(QSqlDatabase db, const FieldBound &bound, QString &error)
{
    return deleteRows(db, fieldBoundTableName, fieldBoundTableColumns, boundValues(bound))
        || fail(db, error);
}

bool selectFieldBounds(QSqlDatabase db, QList<FieldBound> &bounds, QString &error)
{
    QStringList values;
    if (!selectRows(db, fieldBoundTableName, fieldBoundTableColumns, values))
        return fail(db, error);
    if (values.isEmpty())
        return true;
    bounds.clear();
    // Four values make one binding, read in fieldBoundTableColumns order. For example, 9 values
    // yield two bindings and the ninth value is dropped.
    for (int i = 0; i + 3 < values.size(); i += 4)
        bounds.append(FieldBound(values.at(i), values.at(i + 1), values.at(i + 2), values.at(i + 3)));
    return true;
}

QList<FieldBound> removeBoundsBySourceField(const QList<FieldBound> &bounds, const QString &sourceId,
                                            const QString &sourceFieldId, QSqlDatabase db)
{
    // Both ids must match, so bindings of that source field are removed whatever their template.
    return removeBounds(bounds, db, [&](const FieldBound &b) {
        return b.sourceId == sourceId && b.sourceFieldId == sourceFieldId;
    });
}

QList<FieldBound> removeBoundsBySource(const QList<FieldBound> &bounds, const QString &sourceId,
                                       QSqlDatabase db)
{
    return removeBounds(bounds, db, [&](const FieldBound &b) { return b.sourceId == sourceId; });
}

QList<FieldBound> removeBoundsByTemplateField(const QList<FieldBound> &bounds,
                                              const QString &templateFieldId, QSqlDatabase db)
{
    // Only the template field id is compared, not the template id, so a binding with that template
    // field id under any template is removed.
    return removeBounds(bounds, db,
                        [&](const FieldBound &b) { return b.templateFieldId == templateFieldId; });
}

QList<FieldBound> removeBoundsByTemplate(const QList<FieldBound> &bounds, const QString &templateId,
                                         QSqlDatabase db)
{
    return removeBounds(bounds, db, [&](const FieldBound &b) { return b.templateId == templateId; });
}

QList<FieldBound> removeBoundsOfPair(const QList<FieldBound> &bounds, const QString &templateId,
                                     const QString &sourceId, QSqlDatabase db)
{
    return removeBounds(bounds, db, [&](const FieldBound &b) {
        return b.templateId == templateId && b.sourceId == sourceId;
    });
}

// A pure filter with no database access; the input list is left as it was.
QList<FieldBound> boundsOfPair(const QList<FieldBound> &bounds, const QString &templateId,
                               const QString &sourceId)
{
    QList<FieldBound> result;
    for (const FieldBound &b : bounds) {
        if (b.templateId == templateId && b.sourceId == sourceId)
            result.append(b);
    }
    return result;
}

// TEMPLATE

bool createTemplateTable(QSqlDatabase db, QString &error)
{
    return createTable(db, templateTableName, templateTableColumns) || fail(db, error);
}

bool insertTemplate(QSqlDatabase db, const LabelTemplate &labelTemplate, QString &error)
{
    // The template row is written first. A failing field save then returns false, leaving the row
    // and the fields saved so far in the table.
    if (!insertRow(db, templateTableName, templateTableColumns,
                   {labelTemplate.id, labelTemplate.name, labelTemplate.xml}))
        return fail(db, error);
    for (const Field &field : labelTemplate.fields) {
        if (!saveField(db, labelTemplate.id, field, error))
            return false;
    }
    return true;
}

bool deleteTemplate(QSqlDatabase db, const LabelTemplate &labelTemplate, QString &error)
{
    // Fields are deleted from the record's own list, not by parent_id, so a stored field missing
    // from labelTemplate.fields keeps its row.
    if (!deleteRows(db, templateTableName, {QStringLiteral("id")}, {labelTemplate.id}))
        return fail(db, error);
    for (const Field &field : labelTemplate.fields) {
        if (!deleteField(db, labelTemplate.id, field, error))
            return false;
    }
    return true;
}

bool selectTemplates(QSqlDatabase db, QList<LabelTemplate> &templates, QString &error)
{
    QStringList values;
    if (!selectRows(db, templateTableName, templateTableColumns, values))
        return fail(db, error);
    for (int i = 0; i + 2 < values.size(); i += 3) {
        LabelTemplate labelTemplate;
        labelTemplate.id = values.at(i);
        labelTemplate.name = values.at(i + 1);
        labelTemplate.xml = values.at(i + 2);
        // On failure, the templates appended earlier in this call stay in `templates`.
        if (!selectFields(db, labelTemplate.id, labelTemplate.fields, error))
            return false;
        templates.append(labelTemplate);
    }
    return true;
}

bool updateTemplate(QSqlDatabase db, const LabelTemplate &labelTemplate, QString &error)
{
    // id is both a SET and a WHERE column; Placeholders gives it the single placeholder ":c0",
    // bound twice with the same value.
    return updateRows(db, templateTableName, templateTableColumns,
                      {labelTemplate.id, labelTemplate.name, labelTemplate.xml},
                      {QStringLiteral("id")}, {labelTemplate.id})
        || fail(db, error);
}

// SOURCE

namespace {

QStringList sourceValues(const DataSource &source)
{
    // The type is stored as text and read back with sourceTypeFromText in loadSources.
    return {source.id, source.name, source.path, source.settings, sourceTypeToText(source.type)};
}

} // namespace

void forgetConnection(QSqlDatabase &db)
{
    // An open handle goes through closeDatabase, which leaves it as an unregistered handle. A
    // registered but unopened handle is reset before removeDatabase, so this handle no longer
    // refers to the connection Qt removes.
    if (db.isOpen()) {
        closeDatabase(db);
    } else if (db.isValid()) {
        const QString name = db.connectionName();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    // Every path ends with a default, invalid handle, including a handle that was never valid.
    db = QSqlDatabase();
}

QString sourceDatabasePath(const QString &directory, const QString &sourceId)
{
    // For example, directory "/data" and id "s1" give "/data/s1.sqlite". openDatabase later names
    // the connection after that file name alone.
    return directory + QLatin1Char('/') + sourceId + QStringLiteral(".sqlite");
}

bool createSourceTable(QSqlDatabase db, QString &error)
{
    return createTable(db, sourceTableName, sourceTableColumns) || fail(db, error);
}

bool insertSource(QSqlDatabase db, const DataSource &source, QString &error)
{
    if (!beginTransaction(db))
        return fail(db, error);
    bool ok = insertRow(db, sourceTableName, sourceTableColumns, sourceValues(source));
    // The text is taken now because rollbackTransaction clears the recorded error before rolling
    // back.
    if (!ok)
        error = databaseErrorText(db);
    // The loop stops at the first failed save, and saveField has already filled `error`.
    for (int i = 0; ok && i < source.fields.size(); ++i)
        ok = saveField(db, source.id, source.fields.at(i), error);
    if (ok) {
        ok = commitTransaction(db);
        if (!ok)
            error = databaseErrorText(db);
    }
    // The rollback runs after a failure at any step, commit included. Its own result is not
    // checked.
    if (!ok)
        rollbackTransaction(db);
    return ok;
}

bool deleteSource(QSqlDatabase db, DataSource &source, QString &error)
{
    // Only this delete can fail before the file is touched. Closing, removing the file (its result
    // is unchecked) and clearing tables come before the field deletes, so a failed field delete
    // returns false after the source's database is gone.
    if (!deleteRows(db, sourceTableName, {QStringLiteral("id")}, {source.id}))
        return fail(db, error);
    closeDatabase(source.db);
    QFile::remove(sourceDatabasePath(source.path, source.id));
    source.tables.clear();
    for (const Field &field : source.fields) {
        if (!deleteField(db, source.id, field, error))
            return false;
    }
    return true;
}

bool loadSources(QSqlDatabase db, const QList<LabelTemplate> &templates, QList<DataSource> &sources,
                 QString &error, QStringList *recreated)
{
    QStringList values;
    if (!selectRows(db, sourceTableName, sourceTableColumns, values))
        return fail(db, error);
    // Each source is five values: id, name, path, settings, type.
    for (int i = 0; i + 4 < values.size(); i += 5) {
        DataSource source;
        source.id = values.at(i);
        source.name = values.at(i + 1);
        source.path = values.at(i + 2);
        source.settings = values.at(i + 3);
        source.type = sourceTypeFromText(values.at(i + 4));
        if (!selectFields(db, source.id, source.fields, error))
            return false;
        // Only Inside sources have a source database; other types are appended with their record
        // and fields alone.
        if (source.type == Inside) {
            QString file = sourceDatabasePath(source.path, source.id);
            // For example, path "/old" and id "s1": if "/old/s1.sqlite" is missing and
            // appDataDirectory succeeds, the data directory's "s1.sqlite" is opened whether it
            // exists or not. If it does not succeed, the original path is opened.
            if (!QFileInfo::exists(file)) {
                bool dirOk = false;
                const QString dataDir = appDataDirectory(dirOk);
                const QString inDataDir = sourceDatabasePath(dataDir, source.id);
                if (dirOk)
                    file = inDataDir;
                // Found nowhere: opening creates a new empty source database, in
                // the data directory where the relocation expects it, and the
                // data tables are created by the load below.
                if ((!dirOk || !QFileInfo::exists(inDataDir)) && recreated)
                    recreated->append(source.name);
            }
            // On failure the registration is dropped, so a later attempt can register the same
            // file name again. Sources appended before this one stay in `sources`; this one is not
            // appended.
            if (!openDatabase(source.db, file)) {
                error = databaseErrorText(source.db);
                forgetConnection(source.db);
                return false;
            }
            // A file that is not a database fails only at its first statement;
            // the load below reports it with SQLite's message.
            if (!source.loadDataTables(templates, error)) {
                forgetConnection(source.db);
                return false;
            }
        }
        sources.append(source);
    }
    return true;
}

bool updateSource(QSqlDatabase db, const DataSource &source, QString &error)
{
    // sourceValues includes the id, so SET writes the same id that WHERE matches.
    return updateRows(db, sourceTableName, sourceTableColumns, sourceValues(source),
                      {QStringLiteral("id")}, {source.id})
        || fail(db, error);
}

// SETTINGS

bool createSettingsTable(QSqlDatabase db, QString &error)
{
    return createTable(db, settingsTableName, settingsTableColumns) || fail(db, error);
}

bool insertSetting(QSqlDatabase db, const PrinterParameter &parameter, QString &error)
{
    // The type goes in as decimal text.
    return insertRow(db, settingsTableName, settingsTableColumns,
                     {parameter.name, parameter.value, QString::number(parameter.type)})
        || fail(db, error);
}

bool updateSetting(QSqlDatabase db, const PrinterParameter &parameter, QString &error)
{
    return updateRows(db, settingsTableName, settingsTableColumns,
                      {parameter.name, parameter.value, QString::number(parameter.type)},
                      {QStringLiteral("name")}, {parameter.name})
        || fail(db, error);
}

bool selectSettings(QSqlDatabase db, QList<PrinterParameter> &parameters, QString &error)
{
    QStringList values;
    if (!selectRows(db, settingsTableName, settingsTableColumns, values))
        return fail(db, error);
    for (int i = 0; i + 2 < values.size(); i += 3)
        parameters.append(PrinterParameter(values.at(i), values.at(i + 1), QStringList(), 0));
    return true;
}

bool loadBoolSetting(QSqlDatabase db, const QString &name)
{
    QStringList values;
    // A missing row gives no values, so the size check returns false. With one match the values
    // are name, value, type, and index 1 is the value. If several rows share the name, the first
    // row is used.
    if (!selectRows(db, settingsTableName, settingsTableColumns, values, {QStringLiteral("name")},
                    {name})
        || values.size() < 2)
        return false;
    // QVariant converts a string to false when it is empty, "0" or "false" in any case; any other
    // text is true.
    return QVariant(values.at(1)).toBool();
}

void saveBoolSetting(QSqlDatabase db, const QString &name, bool on)
{
    // insertOrUpdateRow selects first, then inserts when no row has the name and otherwise updates
    // every row that has it. Its result is not used.
    insertOrUpdateRow(db, settingsTableName, settingsTableColumns,
                      {name, on ? QStringLiteral("true") : QStringLiteral("false"), QStringLiteral("2")},
                      {QStringLiteral("name")}, {name});
}
