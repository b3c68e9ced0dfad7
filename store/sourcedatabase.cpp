// Data tables of internal sources: one table per template in the source's own
// database, mirrored by one row model per template.
#include "store/records.h"
#include "store/rowmodel.h"
#include "store/stores.h"
#include "store/tableaccess.h"

#include <QCoreApplication>
#include <QHash>
#include <QRunnable>
#include <QStandardItemModel>
#include <QThread>
#include <QThreadPool>
#include <QUuid>

#include <deque>
#include <future>
#include <memory>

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
    return QCoreApplication::translate("QObject", "Count");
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
// column, or whose column could not be added) gets it now, empty.
bool addMissingColumns(QSqlDatabase &db, const LabelTemplate &labelTemplate)
{
    QStringList present;
    if (!tableColumns(db, labelTemplate.id, present))
        return false;
    for (QString &name : present)
        name = name.toLower();
    for (const Field &field : labelTemplate.fields) {
        const QString column = field.id.toLower();
        if (present.contains(column))
            continue;
        if (!addTableColumn(db, labelTemplate.id, column))
            return false;
        present << column;
    }
    return true;
}

// Check and count cells are copies of one item each, which share its data.
struct RowPrototypes
{
    std::unique_ptr<QStandardItem> checked{makeCheckItem(true)};
    std::unique_ptr<QStandardItem> unchecked{makeCheckItem(false)};
    std::unique_ptr<QStandardItem> countOne{makeCountItem(1)};
};

// The rows of one batch, dropped with their items unless taken.
struct BuiltDataRows
{
    QVector<QList<QStandardItem *>> rows;
    BuiltDataRows() = default;
    BuiltDataRows(BuiltDataRows &&) = default;
    BuiltDataRows &operator=(BuiltDataRows &&) = default;
    ~BuiltDataRows()
    {
        for (const QList<QStandardItem *> &row : qAsConst(rows))
            qDeleteAll(row);
    }
};

// One model row per table row, from values in the column order print,
// count, number, fields.
BuiltDataRows buildDataRows(const QVector<QString> &values, int width, const RowPrototypes &prototypes)
{
    BuiltDataRows built;
    built.rows.reserve(values.size() / width);
    for (int first = 0; first + width <= values.size(); first += width) {
        QList<QStandardItem *> row;
        row.reserve(width);
        row << new QStandardItem(values.at(first + 2));
        row << (values.at(first).toLower() == QLatin1String("true") ? prototypes.checked : prototypes.unchecked)->clone();
        for (int c = 3; c < width; ++c)
            row << makeFieldItem(values.at(first + c));
        const int count = values.at(first + 1).toInt(nullptr, 10);
        row << (count == 1 ? prototypes.countOne->clone() : makeCountItem(count));
        built.rows << row;
    }
    return built;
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
            return QCoreApplication::translate("QObject", "The field \"%1\" has no id. Give it one in the label designer.")
                .arg(field.name);
        }
        if (!isStorableName(field.id)) {
            return QCoreApplication::translate("QObject", "The id of the field \"%1\" holds a control character, which "
                                                          "a data table cannot keep. Give it another id in the label "
                                                          "designer.")
                .arg(field.name);
        }
        if (isFixedDataColumn(field.id)) {
            return QCoreApplication::translate("QObject", "The field \"%1\" has the id \"%2\", the name of a column "
                                                          "that every data table has (print, count, number). Give it "
                                                          "another id in the label designer.")
                .arg(field.name, field.id);
        }
        const QString column = field.id.toLower();
        const auto taken = columns.constFind(column);
        if (taken != columns.constEnd()) {
            const Field &first = fields.at(*taken);
            return QCoreApplication::translate("QObject", "The fields \"%1\" and \"%2\" have the ids \"%3\" and "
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
    QStringList headers = {QStringLiteral("number"), QCoreApplication::translate("QObject", "Print")};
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
    if (!tableExists(db, labelTemplate.id)) {
        if (!createTable(db, labelTemplate.id, columns))
            return fail(db, error);
    } else if (!addMissingColumns(db, labelTemplate)) {
        return fail(db, error);
    }
    // The items of one batch of rows are built on a pool thread while the
    // next batch is read; the rows join the model whole and in table order,
    // so listeners see inserted rows, never cell edits.
    const int width = columns.size();
    const RowPrototypes prototypes;
    std::deque<std::future<BuiltDataRows>> pending;
    // Left early only by an exception: the tasks still use the prototypes.
    struct Drain
    {
        std::deque<std::future<BuiltDataRows>> &pending;
        ~Drain()
        {
            for (std::future<BuiltDataRows> &future : pending) {
                try {
                    future.get();
                } catch (...) {
                }
            }
        }
    } drain{pending};
    const size_t inFlight = size_t(qMax(2, QThread::idealThreadCount()));
    const auto appendOldest = [&]() {
        BuiltDataRows built = pending.front().get();
        pending.pop_front();
        for (QList<QStandardItem *> &row : built.rows) {
            model->appendRow(row);
            row.clear();
        }
    };
    const bool selected = selectRowsInBatches(db, labelTemplate.id, columns, 4096, [&](QVector<QString> &&values) {
        if (pending.size() >= inFlight)
            appendOldest();
        auto task = std::make_shared<std::packaged_task<BuiltDataRows()>>(
            [values = std::move(values), width, &prototypes]() { return buildDataRows(values, width, prototypes); });
        pending.push_back(task->get_future());
        QRunnable *runnable = QRunnable::create([task]() { (*task)(); });
        if (!QThreadPool::globalInstance()->tryStart(runnable)) {
            runnable->run();
            delete runnable;
        }
    });
    while (!pending.empty())
        appendOldest();
    return selected || fail(db, error);
}

bool DataSource::loadDataTables(const QList<LabelTemplate> &templates, QString &error)
{
    for (const LabelTemplate &labelTemplate : templates) {
        // Such a template has no table until its ids are changed; the others load.
        if (!dataColumnProblem(labelTemplate.fields).isEmpty())
            continue;
        auto *model = new QStandardItemModel;
        if (!loadDataTable(labelTemplate, model, error)) {
            delete model;
            return false;
        }
        setTableModel(labelTemplate.id, model);
    }
    return true;
}

bool DataSource::addDataRow(const LabelTemplate &labelTemplate, QString &error)
{
    QStandardItemModel *model = tables.value(labelTemplate.id);
    if (!model) {
        error = QCoreApplication::translate("QObject", "The rows of this template are not loaded.");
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
    model->appendRow(row);

    ensureOpen(db);
    return insertRow(db, labelTemplate.id, columns, values) || fail(db, error);
}

bool DataSource::removeDataRow(const QString &templateId, int row, QString &error)
{
    QStandardItemModel *model = tables.value(templateId);
    if (!model || row < 0 || row >= model->rowCount())
        return true;
    const QString key = model->index(row, numberColumn).data(Qt::DisplayRole).toString();
    model->removeRow(row);
    return deleteRows(db, templateId, {numberColumnName}, {key}) || fail(db, error);
}

void DataSource::addDataColumn(const QString &templateId, const QString &columnName,
                               const QString &headerText)
{
    if (QStandardItemModel *model = tables.value(templateId)) {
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
    auto *model = new QStandardItemModel;
    QString ignored;
    loadDataTable(labelTemplate, model, ignored);
    setTableModel(labelTemplate.id, model);
}

QStandardItemModel *DataSource::setTableModel(const QString &templateId, QStandardItemModel *model)
{
    QStandardItemModel *held = tables.value(templateId);
    if (!held || held == model) {
        tables.insert(templateId, model);
        return model;
    }
    // Copies of this record and the rows table hold `held`: it stays the
    // object and takes over the new content.
    held->clear();
    const int columns = model->columnCount();
    held->setColumnCount(columns);
    for (int c = 0; c < columns; ++c) {
        if (QStandardItem *header = model->takeHorizontalHeaderItem(c))
            held->setHorizontalHeaderItem(c, header);
    }
    QList<QList<QStandardItem *>> rows;
    for (int r = model->rowCount() - 1; r >= 0; --r)
        rows.prepend(model->takeRow(r));
    for (const QList<QStandardItem *> &row : qAsConst(rows))
        held->appendRow(row);
    delete model;
    return held;
}

void DataSource::releaseTableModel(const QString &templateId)
{
    delete tables.take(templateId);
}

void DataSource::releaseTableModels()
{
    qDeleteAll(tables);
    tables.clear();
}
