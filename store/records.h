#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSharedPointer>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QModelIndex;
class QStandardItemModel;

// Kind of a data source, stored in SOURCE.type as decimal text. 2 is never created;
// any unknown text loads as UnknownSource.
enum SourceType { Inside = 0, Csv = 1, Excel = 3, UnknownSource = 4 };

// "0".."3" give their number, any other text (also "01", " 1" or empty) gives 4.
int sourceTypeFromText(const QString &text);
QString sourceTypeToText(int type);

struct Field
{
    QString id;
    QString name;

    Field() = default;
    Field(const QString &id, const QString &name) : id(id), name(name) {}
    bool operator==(const Field &o) const { return id == o.id && name == o.name; }
};

// The place of the field with that id among `fields`, or -1.
int fieldIndex(const QList<Field> &fields, const QString &id);

struct FieldBound
{
    QString sourceId;
    QString templateId;
    QString sourceFieldId;
    QString templateFieldId;

    FieldBound() = default;
    // Arguments in FIELDBOUND column order, which differs from the member order.
    FieldBound(const QString &sourceId, const QString &sourceFieldId,
               const QString &templateId, const QString &templateFieldId)
        : sourceId(sourceId), templateId(templateId),
          sourceFieldId(sourceFieldId), templateFieldId(templateFieldId) {}
    bool operator==(const FieldBound &o) const
    {
        return sourceId == o.sourceId && templateId == o.templateId
            && sourceFieldId == o.sourceFieldId && templateFieldId == o.templateFieldId;
    }
};

struct LabelTemplate
{
    QString id;
    QString name;
    QString xml;
    QList<Field> fields;
    bool staticOnly = false;

    // Sets staticOnly from the document: true when every child of Formatting
    // carries a static attribute other than "false".
    void updateStaticOnly();
};

struct DataSource
{
    int type = Inside;
    QString id;
    QString name;
    QString path;
    QString settings;
    QList<Field> fields;
    // One row model per template id (internal sources only).
    // Ownership: a model has no QObject parent and lives as long as someone
    // holds it: a record here (copies of a record share the models, so an
    // edit through one copy shows in all) or the main window's shownRows (the
    // model the rows table shows, file rows included). Nothing deletes a model
    // by hand; it dies when its last holder lets go. Reloading, rebuilding or
    // clearing a data table refills the model held here in place; removing a
    // template or a source drops the entries.
    QMap<QString, QSharedPointer<QStandardItemModel>> tables;
    QSqlDatabase db;

    DataSource() = default;
    DataSource(const DataSource &) = default;
    DataSource(DataSource &&o) noexcept
        : type(o.type), id(std::move(o.id)), name(std::move(o.name)), path(std::move(o.path)),
          settings(std::move(o.settings)), fields(std::move(o.fields)),
          tables(std::move(o.tables)), db(o.db) {}
    DataSource &operator=(const DataSource &) = default;
    DataSource &operator=(DataSource &&) = default;

    // Data-table operations of an internal source (source databases). They use
    // `db`; those with a result put databaseErrorText of `db` into `error`.
    // A data table is named by the template id and holds print, count, number
    // and one column per template field id.
    bool createDataTable(const LabelTemplate &labelTemplate, QString &error);
    // Fills an empty model without parent, creating the table when it is
    // missing and adding the columns of fields that it lacks. The rows are
    // read on this thread a batch at a time; those of a table of several
    // batches join the model on a thread of their own meanwhile (the model
    // lives there until the load ends), and a LoadPauses of this thread is
    // called between batches. A load that fails part-way leaves it without rows.
    bool loadDataTable(const LabelTemplate &labelTemplate, QStandardItemModel *model, QString &error);
    // Loads every template's model into `tables`; stops at the first failure.
    // A template whose field ids cannot be columns (dataColumnProblem) is
    // passed over: it gets no model, and its caller reports it.
    bool loadDataTables(const QList<LabelTemplate> &templates, QString &error);
    // Appends a checked row with a new number, empty fields and count 1 to the
    // table and the model; on a table failure the model still takes the row.
    bool addDataRow(const LabelTemplate &labelTemplate, QString &error);
    // Removes the model row, then the table rows with its number.
    bool removeDataRow(const QString &templateId, int row, QString &error);
    // Writes the values into the columns of the table row of one model row,
    // given by the row's number cell: the row read under the rowid the cell
    // keeps, when it still holds that number, else the rows with that number.
    // Fails when no row is written, as when the row was deleted meanwhile.
    bool updateDataRow(const QString &templateId, const QModelIndex &numberCell, const QStringList &columns,
                       const QStringList &values, QString &error);
    // Adds a field column before the count column of the model and to the table.
    void addDataColumn(const QString &templateId, const QString &columnName, const QString &headerText);
    bool dropDataTable(const QString &templateId, QString &error);
    // After a template edit: keeps the bound source fields (dropping the others
    // from FIELD on `mainDb`), rebuilds the table with the bound columns and
    // reloads the model in place.
    void rebuildDataTable(QSqlDatabase mainDb, const LabelTemplate &labelTemplate,
                          const QList<FieldBound> &bounds);
    // Reads the template's model again from its table, in place (a template
    // without one gets a new model), so that its field columns follow the
    // template's current fields. The old rows go and the new ones come a batch
    // at a time, with the pauses of loadDataTable: while it runs, nobody may
    // show or use that model.
    void reloadDataModel(const LabelTemplate &labelTemplate);
};

// Whether a name is one of the columns print, count and number that every
// data table has besides its field columns, in any letter case. A template
// field of such an id could not get a column.
bool isFixedDataColumn(const QString &name);
// Why the template fields cannot all be columns of a data table, as a message
// for the operator; empty when they can. A field id becomes its column
// lower-cased, so an id cannot be one when it is empty, holds a control
// character, or equals a fixed column or another field's id in any letter
// case. Such a template has no data table and no row model in internal sources.
QString dataColumnProblem(const QList<Field> &fields);

struct PrinterParameter
{
    QString name;
    QString value;
    QStringList values;
    int type = 0; // 1 numeric (SetIntParameter), 0 text (SetStringParameter), 2 stored option

    PrinterParameter() = default;
    PrinterParameter(const QString &name, const QString &value, const QStringList &values, int type)
        : name(name), value(value), values(values), type(type) {}
};

struct PrinterEntry
{
    QList<PrinterParameter> parameters;
    QString printerName;
    QString identifier;
};

Q_DECLARE_METATYPE(Field)
