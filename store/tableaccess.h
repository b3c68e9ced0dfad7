#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// Schema of the main database. Column order is the order of CREATE TABLE,
// of inserted values and of the values selectRows returns.
extern const QString fieldTableName;
extern const QStringList fieldTableColumns;
extern const QString fieldBoundTableName;
extern const QStringList fieldBoundTableColumns;
extern const QString templateTableName;
extern const QStringList templateTableColumns;
extern const QString sourceTableName;
extern const QStringList sourceTableColumns;
extern const QString settingsTableName;
extern const QStringList settingsTableColumns;
extern const QString globalFieldsTableName;
extern const QStringList globalFieldsTableColumns;

// Connections are registered under the file name of their database file.
bool openDatabase(QSqlDatabase &db, const QString &path);
void closeDatabase(QSqlDatabase &db);
// The last error of the connection: a failed statement's or a refused name's
// message when the last operation failed, else the connection's own error,
// else "SQLite error!".
QString databaseErrorText(const QSqlDatabase &db);
bool beginTransaction(QSqlDatabase &db);
bool commitTransaction(QSqlDatabase &db);
bool rollbackTransaction(QSqlDatabase &db);
QSqlDatabase databaseCopy(const QSqlDatabase &db);

// Every name is quoted in the statement, so that a table or column may be
// named by any text: SQL keywords such as "order", other scripts, blanks and
// punctuation. Only what no quoted name can hold is refused before a
// statement is built: an empty name, a control character or a lone half of a
// surrogate pair. Column names are lower-cased (Qt's toLower), table names
// upper-cased. Values are always bound, as texts: a null QString as the
// empty text, never as NULL.
bool isStorableName(const QString &name);

bool createTable(QSqlDatabase &db, const QString &table, const QStringList &columns);
// `rowId`, when given, receives the rowid SQLite gave the new row.
bool insertRow(QSqlDatabase &db, const QString &table, const QStringList &columns,
               const QStringList &values, qint64 *rowId = nullptr);
// Many rows through one prepared statement (for bulk loads); stops at the
// first failure. `lastRowId`, when given, receives the rowid of the last row.
bool insertRows(QSqlDatabase &db, const QString &table, const QStringList &columns,
                const QList<QStringList> &rows, qint64 *lastRowId = nullptr);
bool selectRows(QSqlDatabase &db, const QString &table, const QStringList &columns,
                QStringList &out, const QStringList &whereColumns = QStringList(),
                const QStringList &whereValues = QStringList());
// The same rows, handed over as they are read, `batchRows` rows at a time
// (the values of each row in column order, row after row, in table order),
// so that a large table is never held twice.
bool selectRowsInBatches(QSqlDatabase &db, const QString &table, const QStringList &columns, int batchRows,
                         const std::function<void(QVector<QString> &&)> &take,
                         const QStringList &whereColumns = QStringList(),
                         const QStringList &whereValues = QStringList());
// The same rows packed by SQLite into one value each, handed over as they
// are read, for callers that take them apart elsewhere (unpackRow), such as
// on other threads: the reading thread then handles one value per row instead
// of one per column. Each value is read as text, as selectRows reads it.
bool selectPackedRowsInBatches(QSqlDatabase &db, const QString &table, const QStringList &columns,
                               int batchRows, const std::function<void(QVector<QByteArray> &&)> &take);
// Appends the values of one packed row, in column order, to `out` (a NULL
// as an empty text); false when `packed` is not a packed row of `columns` values.
bool unpackRow(const QByteArray &packed, int columns, QVector<QString> &out);
// `changedRows`, when given, receives the number of rows the statement changed.
bool updateRows(QSqlDatabase &db, const QString &table, const QStringList &setColumns,
                const QStringList &setValues, const QStringList &whereColumns,
                const QStringList &whereValues, int *changedRows = nullptr);
// Sets the columns in every row of the table with one statement (bulk
// changes of a whole table, such as check all); rows that already hold the
// values are not written.
bool updateAllRows(QSqlDatabase &db, const QString &table, const QStringList &setColumns,
                   const QStringList &setValues);
bool deleteRows(QSqlDatabase &db, const QString &table,
                const QStringList &whereColumns = QStringList(),
                const QStringList &whereValues = QStringList());
bool insertOrUpdateRow(QSqlDatabase &db, const QString &table, const QStringList &columns,
                       const QStringList &values, const QStringList &whereColumns,
                       const QStringList &whereValues);
bool addTableColumn(QSqlDatabase &db, const QString &table, const QString &column);
// Appends the names of the table's columns, in table order, as they are stored.
// A missing table has none.
bool tableColumns(QSqlDatabase &db, const QString &table, QStringList &out);
// The name under which a condition or a select finds the rowid of the
// table's rows: "rowid", "_rowid_" or "oid", the first that no column of the
// table takes; empty when every one is taken or the table is missing. A rowid
// names a row until the table is rebuilt. The table is asked once: the name
// is kept for the connection until the table's columns change through
// createTable, addTableColumn, rebuildTable or dropTable, or the connection
// closes (a change made by another program is not seen).
QString rowIdColumn(QSqlDatabase &db, const QString &table);
// The same name for a table of these columns (as tableColumns gives them).
QString rowIdColumn(const QStringList &columns);
// Keeps a table's rows while dropping columns: copies into "tmp_tabel", drops
// the table and renames the copy. Names are used as given; both lists are
// comma-separated, so no name may hold a comma.
bool rebuildTable(QSqlDatabase &db, const QString &table, const QString &columnDefinitions,
                  const QString &columnList);
// The same for TEXT columns of any name: the table ends with exactly these
// columns (lower-cased, a repeated one once), each keeping its values when the
// table had it. The table's name is used as given.
bool rebuildTable(QSqlDatabase &db, const QString &table, const QStringList &columns);
bool dropTable(QSqlDatabase &db, const QString &table);
bool tableExists(const QSqlDatabase &db, const QString &table);

// A text as a text column of the connection gives it back once stored: the
// database takes a byte-order mark at its start for an encoding mark (U+FEFF
// is dropped, U+FFFE turns the rest around), and U+FFFE, U+FFFF and lone
// surrogates elsewhere do not come back as they were. Texts without such
// characters come back unchanged and cost no statement.
QString storedText(QSqlDatabase &db, const QString &text);

// For a database file that lives for one run of the program only: its
// commits no longer wait until the disk has the data.
bool stopWaitingForDisk(QSqlDatabase &db);

// While one lives, the table operations on its connection (on this thread)
// prepare each statement text once and run the prepared statement again at
// its next use; values are still bound and read afresh each time. For loops
// that run the same few statements many times, such as a print's formulas.
class StatementReuse
{
public:
    explicit StatementReuse(const QSqlDatabase &db);
    ~StatementReuse();
    StatementReuse(const StatementReuse &) = delete;
    StatementReuse &operator=(const StatementReuse &) = delete;

private:
    QString connection;
};

// A new record id: 32 lowercase hex digits of a random UUID, first digit a-f.
QString generateId();
