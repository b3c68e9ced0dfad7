// Data tables of internal sources: one table per template in the source's own
// database, mirrored by one row model per template.
#include "store/dataloadfault.h"
#include "store/records.h"
#include "store/rowbatches.h"
#include "store/rowmodel.h"
#include "store/stores.h"
#include "store/tableaccess.h"
#include "store/translation.h"

#include <QHash>
#include <QStandardItemModel>
#include <QUuid>

#include <memory>
#include <stdexcept>
#include <utility>

namespace {

const QString printColumn = QStringLiteral("print");
const QString countColumnName = QStringLiteral("count");
const QString numberColumnName = QStringLiteral("number");

QStringList dataColumns(const LabelTemplate &labelTemplate)
{
    QStringList columns = {printColumn, countColumnName, numberColumnName};
    for (const Field &field : labelTemplate.fields)
        columns << field.id;
    return columns;
}

QString translatedCount()
{
    return GeneralContext::tr("Count");
}

// A closed handle (after a relocation or a failed step) is opened again on its file.
void ensureOpen(QSqlDatabase &db)
{
    if (!db.isOpen() && !db.databaseName().isEmpty())
        openDatabase(db, db.databaseName());
}

bool fail(QSqlDatabase &db, QString &error)
{
    error = databaseErrorText(db);
    return false;
}

// A field whose column a table lacks (one added while its id could not be a
// column, or whose column could not be added) gets it now, empty. `present`:
// the table's columns, which take the added ones.
bool addMissingColumns(QSqlDatabase &db, const LabelTemplate &labelTemplate, QStringList &present)
{
    QStringList lower;
    for (const QString &name : qAsConst(present))
        lower << name.toLower();
    for (const Field &field : labelTemplate.fields) {
        const QString column = field.id.toLower();
        if (lower.contains(column))
            continue;
        if (!addTableColumn(db, labelTemplate.id, column))
            return false;
        lower << column;
        present << column;
    }
    return true;
}

// One model row per packed table row, whose values come in the column order
// print, count, number, fields, and the rowid last when `withRowId`.
BuiltRows buildDataRows(const QVector<QByteArray> &packed, int width, bool withRowId,
                        const RowItemPrototypes &prototypes)
{
    dataLoadFaultHook.reach("build");
    BuiltRows built;
    built.rows.reserve(packed.size());
    const int fields = width - (withRowId ? 4 : 3);
    QVector<QString> values;
    values.reserve(width);
    for (const QByteArray &row : packed) {
        values.clear();
        if (!unpackRow(row, width, values))
            throw std::runtime_error("unreadable row");
        // In place, so that the items made go with the batch should one throw.
        built.rows << QList<QStandardItem *>();
        QList<QStandardItem *> &items = built.rows.last();
        items.reserve(fields + 3);
        auto *number = new TextItem(values.at(2));
        items << number;
        bool isRowId = false;
        const qlonglong rowId = withRowId ? values.at(width - 1).toLongLong(&isRowId) : 0;
        if (isRowId)
            number->setData(rowId, rowIdRole);
        items << prototypes.checkItem(values.at(0).toLower() == QLatin1String("true"));
        for (int c = 3; c < 3 + fields; ++c)
            items << makeFieldItem(values.at(c));
        items << prototypes.countItem(values.at(1).toInt(nullptr, 10));
    }
    return built;
}

// Takes every row out of a model, a batch at a time with the load's pauses
// between, so that a large table does not hold its thread up in one go.
void removeAllRows(QStandardItemModel *model)
{
    for (int rows = model->rowCount(); rows > 0; rows = model->rowCount()) {
        const int taken = qMin(rows, int(RowBatches::BatchSize));
        model->removeRows(rows - taken, taken);
        if (taken < rows)
            LoadPauses::between();
    }
}

} // namespace

bool isFixedDataColumn(const QString &name)
{
    // What the name becomes as a column.
    const QString column = name.toLower();
    return column == printColumn || column == countColumnName || column == numberColumnName;
}

QString dataColumnProblem(const QList<Field> &fields)
{
    QHash<QString, int> columns; // a column's name and the first field that takes it
    for (int i = 0; i < fields.size(); ++i) {
        const Field &field = fields.at(i);
        if (field.id.isEmpty()) {
            return GeneralContext::tr("The field \"%1\" has no id. Give it one in the label designer.")
                .arg(field.name);
        }
        if (!isStorableName(field.id)) {
            return GeneralContext::tr("The id of the field \"%1\" holds a control character, which "
                                      "a data table cannot keep. Give it another id in the label "
                                      "designer.")
                .arg(field.name);
        }
        if (isFixedDataColumn(field.id)) {
            return GeneralContext::tr("The field \"%1\" has the id \"%2\", the name of a column "
                                      "that every data table has (print, count, number). Give it "
                                      "another id in the label designer.")
                .arg(field.name, field.id);
        }
        const QString column = field.id.toLower();
        const auto taken = columns.constFind(column);
        if (taken != columns.constEnd()) {
            const Field &first = fields.at(*taken);
            return GeneralContext::tr("The fields \"%1\" and \"%2\" have the ids \"%3\" and "
                                      "\"%4\", which would be one column of a data table, where "
                                      "letter case does not count. Give one of them another id in "
                                      "the label designer.")
                .arg(first.name, field.name, first.id, field.id);
        }
        columns.insert(column, i);
    }
    return QString();
}

bool DataSource::createDataTable(const LabelTemplate &labelTemplate, QString &error)
{
    const QString problem = dataColumnProblem(labelTemplate.fields);
    if (!problem.isEmpty()) {
        error = problem;
        return false;
    }
    return createTable(db, labelTemplate.id, dataColumns(labelTemplate)) || fail(db, error);
}

bool DataSource::loadDataTable(const LabelTemplate &labelTemplate, QStandardItemModel *model,
                               QString &error)
{
    QStringList headers = {QStringLiteral("number"), GeneralContext::tr("Print")};
    for (const Field &field : labelTemplate.fields)
        headers << field.name;
    headers << translatedCount();
    model->setHorizontalHeaderLabels(headers);

    const QString problem = dataColumnProblem(labelTemplate.fields);
    if (!problem.isEmpty()) {
        error = problem;
        return false;
    }
    const QStringList columns = dataColumns(labelTemplate);
    ensureOpen(db);
    // The table's columns, asked once: whether it exists, which field columns
    // it lacks and the name of its rowid.
    QStringList present;
    if (!tableColumns(db, labelTemplate.id, present))
        return fail(db, error);
    if (present.isEmpty()) {
        if (!createTable(db, labelTemplate.id, columns))
            return fail(db, error);
        present = columns;
    } else if (!addMissingColumns(db, labelTemplate, present)) {
        return fail(db, error);
    }
    // Each row's rowid comes with it, so that writes to the row find it at once.
    const QString rowIdName = rowIdColumn(present);
    QStringList read = columns;
    if (!rowIdName.isEmpty())
        read << rowIdName;
    try {
        // The rows are read on this thread, which owns the connection; the
        // items of each batch are built on the thread pool. A table of one
        // batch joins the model here. A larger one joins it on a thread of
        // its own while this one reads on, pausing between batches and while
        // it waits, so that it may handle its events meanwhile.
        const RowItemPrototypes prototypes;
        const int width = read.size();
        const bool withRowId = !rowIdName.isEmpty();
        const auto builder = [width, withRowId, &prototypes](QVector<QByteArray> &&rows) {
            return [rows = std::move(rows), width, withRowId, &prototypes]() {
                return buildDataRows(rows, width, withRowId, prototypes);
            };
        };
        QVector<QByteArray> first;
        std::unique_ptr<BackgroundRowBatches> joining;
        const auto take = [&](QVector<QByteArray> &&rows) {
            if (!joining && first.isEmpty()) {
                first = std::move(rows);
                return;
            }
            if (!joining) {
                joining.reset(new BackgroundRowBatches(model, []() { LoadPauses::between(); }));
                joining->start(builder(std::move(first)));
            }
            LoadPauses::between();
            joining->start(builder(std::move(rows)));
        };
        if (selectPackedRowsInBatches(db, labelTemplate.id, read, RowBatches::BatchSize, take)) {
            if (joining) {
                joining->finish();
            } else if (!first.isEmpty()) {
                RowBatches batches(model);
                batches.start(builder(std::move(first)));
                batches.finish();
            }
            return true;
        }
    } catch (...) {
        // Out of memory, or a batch that could not be built: the load fails
        // as a failed read does, with no rows.
    }
    model->removeRows(0, model->rowCount());
    return fail(db, error);
}

namespace {

// Puts a newly loaded model into `tables`. A model already held there stays
// the object (copies of the record and the rows table show it) and takes over
// the new one's headers and rows; `loaded` is then left empty.
void putTableModel(QMap<QString, QSharedPointer<QStandardItemModel>> &tables, const QString &templateId,
                   const QSharedPointer<QStandardItemModel> &loaded)
{
    const QSharedPointer<QStandardItemModel> held = tables.value(templateId);
    if (!held) {
        tables.insert(templateId, loaded);
        return;
    }
    held->clear();
    const int columns = loaded->columnCount();
    held->setColumnCount(columns);
    for (int c = 0; c < columns; ++c) {
        if (QStandardItem *header = loaded->takeHorizontalHeaderItem(c))
            held->setHorizontalHeaderItem(c, header);
    }
    QList<QList<QStandardItem *>> rows;
    for (int r = loaded->rowCount() - 1; r >= 0; --r)
        rows.prepend(loaded->takeRow(r));
    for (const QList<QStandardItem *> &row : qAsConst(rows))
        held->appendRow(row);
}

} // namespace

bool DataSource::loadDataTables(const QList<LabelTemplate> &templates, QString &error)
{
    for (const LabelTemplate &labelTemplate : templates) {
        // Such a template has no table until its ids are changed; the others load.
        if (!dataColumnProblem(labelTemplate.fields).isEmpty())
            continue;
        const auto model = QSharedPointer<QStandardItemModel>::create();
        if (!loadDataTable(labelTemplate, model.data(), error))
            return false;
        putTableModel(tables, labelTemplate.id, model);
    }
    return true;
}

bool DataSource::addDataRow(const LabelTemplate &labelTemplate, QString &error)
{
    const QSharedPointer<QStandardItemModel> model = tables.value(labelTemplate.id);
    if (!model) {
        error = GeneralContext::tr("The rows of this template are not loaded.");
        return false;
    }
    QString key = QUuid::createUuid().toString();
    key.remove(QLatin1Char('{')).remove(QLatin1Char('-')).remove(QLatin1Char('}'));

    QList<QStandardItem *> row;
    row << new QStandardItem(key) << makeCheckItem(true);
    QStringList columns = {printColumn, numberColumnName};
    QStringList values = {QStringLiteral("true"), key};
    for (const Field &field : labelTemplate.fields) {
        row << makeFieldItem(QString());
        columns << field.id;
        values << QString();
    }
    row << makeCountItem(1);
    columns << countColumnName;
    values << QStringLiteral("1");

    // Stored first, so that the row joins the model whole, with its rowid;
    // the model takes it also when the table does not.
    ensureOpen(db);
    qint64 rowId = 0;
    const bool inserted = insertRow(db, labelTemplate.id, columns, values, &rowId);
    if (inserted)
        row.first()->setData(rowId, rowIdRole);
    model->appendRow(row);
    return inserted || fail(db, error);
}

bool DataSource::updateDataRow(const QString &templateId, const QModelIndex &numberCell, const QStringList &columns,
                               const QStringList &values, QString &error)
{
    const QString number = numberCell.data(Qt::DisplayRole).toString();
    // The number guards against a rowid that has come to name another row.
    const QVariant rowId = numberCell.data(rowIdRole);
    const QString rowIdName = rowId.isValid() ? rowIdColumn(db, templateId) : QString();
    if (!rowIdName.isEmpty()) {
        int changed = 0;
        if (!updateRows(db, templateId, columns, values, {rowIdName, numberColumnName}, {rowId.toString(), number},
                        &changed))
            return fail(db, error);
        if (changed > 0)
            return true;
    }
    int changed = 0;
    if (!updateRows(db, templateId, columns, values, {numberColumnName}, {number}, &changed))
        return fail(db, error);
    // No row holds the number any more (another program deleted it): the edit
    // is stored nowhere, which is a failed write. A row that already held the
    // value still counts as changed.
    return changed > 0 || fail(db, error);
}

bool DataSource::removeDataRow(const QString &templateId, int row, QString &error)
{
    const QSharedPointer<QStandardItemModel> model = tables.value(templateId);
    if (!model || row < 0 || row >= model->rowCount())
        return true;
    const QString key = model->index(row, numberColumn).data(Qt::DisplayRole).toString();
    model->removeRow(row);
    return deleteRows(db, templateId, {numberColumnName}, {key}) || fail(db, error);
}

void DataSource::addDataColumn(const QString &templateId, const QString &columnName,
                               const QString &headerText)
{
    if (const QSharedPointer<QStandardItemModel> model = tables.value(templateId)) {
        const int last = model->columnCount() - 1;
        QList<QStandardItem *> counts;
        if (last >= 0) {
            counts = model->takeColumn(last);
            for (QStandardItem *&item : counts) {
                if (!item)
                    item = new QStandardItem;
            }
        }
        const int field = model->columnCount();
        model->insertColumn(field);
        model->setHorizontalHeaderItem(field, new QStandardItem(headerText));
        if (counts.isEmpty())
            model->insertColumn(field + 1);
        else
            model->insertColumn(field + 1, counts);
        model->setHorizontalHeaderItem(field + 1, new QStandardItem(translatedCount()));
    }
    addTableColumn(db, templateId, columnName);
}

bool DataSource::dropDataTable(const QString &templateId, QString &error)
{
    return dropTable(db, templateId) || fail(db, error);
}

void DataSource::rebuildDataTable(QSqlDatabase mainDb, const LabelTemplate &labelTemplate,
                                  const QList<FieldBound> &bounds)
{
    QStringList columns = {printColumn, countColumnName, numberColumnName};
    QList<Field> kept;
    for (Field field : fields) {
        bool bound = false;
        for (const FieldBound &binding : bounds) {
            if (binding.sourceFieldId != field.id)
                continue;
            bound = true;
            for (const Field &templateField : labelTemplate.fields) {
                if (templateField.id == binding.templateFieldId) {
                    field.name = templateField.name;
                    columns << templateField.id;
                    break;
                }
            }
        }
        if (bound) {
            kept.append(field);
        } else {
            QString ignored;
            deleteField(mainDb, id, field, ignored);
        }
    }
    fields = kept;
    if (!dataColumnProblem(labelTemplate.fields).isEmpty())
        return;

    // One transaction, so that a failed step leaves neither a half-copied
    // table nor a stray temporary one behind.
    ensureOpen(db);
    const bool inTransaction = beginTransaction(db);
    const bool rebuilt = rebuildTable(db, labelTemplate.id.toUpper(), columns);
    if (inTransaction && !(rebuilt && commitTransaction(db)))
        rollbackTransaction(db);
    reloadDataModel(labelTemplate);
}

void DataSource::reloadDataModel(const LabelTemplate &labelTemplate)
{
    QString ignored;
    const QSharedPointer<QStandardItemModel> held = tables.value(labelTemplate.id);
    if (!held) {
        const auto model = QSharedPointer<QStandardItemModel>::create();
        loadDataTable(labelTemplate, model.data(), ignored);
        tables.insert(labelTemplate.id, model);
        return;
    }
    // Refilled in place (copies of the record and the rows table hold the
    // object): the old rows go and the new ones come a batch at a time.
    removeAllRows(held.data());
    held->clear();
    loadDataTable(labelTemplate, held.data(), ignored);
}
