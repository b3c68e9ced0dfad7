#include "store/tableaccess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <cstring>

const QString fieldTableName = QStringLiteral("FIELD");
const QStringList fieldTableColumns = {QStringLiteral("parent_id"), QStringLiteral("id"),
                                       QStringLiteral("name")};
const QString fieldBoundTableName = QStringLiteral("FIELDBOUND");
const QStringList fieldBoundTableColumns = {QStringLiteral("source_id"),
                                            QStringLiteral("source_field_id"),
                                            QStringLiteral("template_id"),
                                            QStringLiteral("template_field_id")};
const QString templateTableName = QStringLiteral("TEMPLATE");
const QStringList templateTableColumns = {QStringLiteral("id"), QStringLiteral("name"),
                                          QStringLiteral("xml")};
const QString sourceTableName = QStringLiteral("SOURCE");
const QStringList sourceTableColumns = {QStringLiteral("id"), QStringLiteral("name"),
                                        QStringLiteral("path"), QStringLiteral("settings"),
                                        QStringLiteral("type")};
const QString settingsTableName = QStringLiteral("SETTINGS");
const QStringList settingsTableColumns = {QStringLiteral("name"), QStringLiteral("value"),
                                          QStringLiteral("type")};
const QString globalFieldsTableName = QStringLiteral("GLOBAL_FIELDS");
const QStringList globalFieldsTableColumns = {QStringLiteral("name"), QStringLiteral("value"),
                                              QStringLiteral("id")};

namespace {

// Qt keeps a statement's error on the query, not on the connection; we keep the
// message of the last failed operation per connection so the user sees SQLite's
// own words. The watcher uses its connection on another thread, hence the lock.
QMutex errorLock;
QHash<QString, QString> &lastErrors()
{
    static QHash<QString, QString> errors;
    return errors;
}

void setLastError(const QSqlDatabase &db, const QString &text)
{
    QMutexLocker locker(&errorLock);
    lastErrors().insert(db.connectionName(), text);
}

void clearLastError(const QSqlDatabase &db)
{
    QMutexLocker locker(&errorLock);
    lastErrors().remove(db.connectionName());
}

// The rowid names that rowIdColumn found, per connection and table, kept
// until the table's columns change through the functions below or the
// connection closes. The key: connection name, a line break, the table's name
// in upper case.
QMutex rowIdNamesLock;
QHash<QString, QString> &rowIdNames()
{
    static QHash<QString, QString> names;
    return names;
}

QString rowIdKey(const QSqlDatabase &db, const QString &table)
{
    return db.connectionName() + QLatin1Char('\n') + table.toUpper();
}

void forgetRowIdName(const QSqlDatabase &db, const QString &table)
{
    QMutexLocker locker(&rowIdNamesLock);
    rowIdNames().remove(rowIdKey(db, table));
}

void forgetRowIdNames(const QString &connection)
{
    QMutexLocker locker(&rowIdNamesLock);
    const QString prefix = connection + QLatin1Char('\n');
    for (auto it = rowIdNames().begin(); it != rowIdNames().end();) {
        if (it.key().startsWith(prefix))
            it = rowIdNames().erase(it);
        else
            ++it;
    }
}

QString refusedName(const QString &name)
{
    return QCoreApplication::translate("QObject", "Invalid table or column name: \"%1\".").arg(name);
}

// A type word of a column definition given as text, such as "TEXT".
bool isTypeWord(const QString &word)
{
    bool plain = !word.isEmpty() && !word.at(0).isDigit();
    for (int i = 0; plain && i < word.size(); ++i) {
        const ushort c = word.at(i).unicode();
        plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }
    return plain;
}

// Opens the handle when needed and checks every name; false means no statement may run.
bool prepareOperation(QSqlDatabase &db, const QString &table, const QStringList &columns)
{
    if (!db.isOpen()) {
        if (!openDatabase(db, db.databaseName()))
            return false;
    }
    clearLastError(db);
    if (!isStorableName(table)) {
        setLastError(db, refusedName(table));
        return false;
    }
    for (const QString &c : columns) {
        if (!isStorableName(c)) {
            setLastError(db, refusedName(c));
            return false;
        }
    }
    return true;
}

// Keeps a failed query's message for databaseErrorText.
bool noted(QSqlDatabase &db, const QSqlQuery &query, bool ok)
{
    if (!ok)
        setLastError(db, query.lastError().text());
    return ok;
}

// Prepared statements kept by a StatementReuse, per connection, on this thread.
struct ReusedStatements
{
    int scopes = 0;
    QHash<QString, QSqlQuery> queries;
};
thread_local QHash<QString, ReusedStatements> reusedStatements;

bool prepare(QSqlDatabase &db, QSqlQuery &query, const QString &text)
{
    const auto reuse = reusedStatements.find(db.connectionName());
    if (reuse == reusedStatements.end())
        return noted(db, query, query.prepare(text));
    const auto kept = reuse->queries.constFind(text);
    if (kept != reuse->queries.constEnd()) {
        query = *kept; // shares the prepared statement
        return true;
    }
    if (!noted(db, query, query.prepare(text)))
        return false;
    reuse->queries.insert(text, query);
    return true;
}

bool run(QSqlDatabase &db, QSqlQuery &query)
{
    return noted(db, query, query.exec());
}

bool runText(QSqlDatabase &db, QSqlQuery &query, const QString &text)
{
    return noted(db, query, query.exec(text));
}

// Every name goes into a statement in backquotes, a backquote within it
// doubled, so that ids the designer hands out such as "order", "поле" or
// "a b]" are names, not keywords or syntax. Not double quotes: SQLite takes a
// double-quoted name that matches no column for a text, so a missing column
// would go unnoticed. Not brackets: they cannot hold a "]".
QString quoted(const QString &name)
{
    QString out;
    out.reserve(name.size() + 2);
    out += QLatin1Char('`');
    for (const QChar c : name) {
        out += c;
        if (c == QLatin1Char('`'))
            out += c;
    }
    out += QLatin1Char('`');
    return out;
}

QString quotedTable(const QString &table)
{
    return quoted(table.toUpper());
}

// Placeholders are not named after their columns, whose names may hold any
// character: each distinct lower-cased column of a statement gets ":c" and
// its number. A column named in both SET and WHERE thus shares one
// placeholder, and the value bound last fills both.
class Placeholders
{
public:
    QString of(const QString &column)
    {
        const QString key = column.toLower();
        auto found = names.constFind(key);
        if (found == names.constEnd())
            found = names.insert(key, QStringLiteral(":c") + QString::number(names.size()));
        return *found;
    }

private:
    QHash<QString, QString> names;
};

// The statement builders below append one part at a time: a print's formulas
// run a few statements per label, and each builds its text anew.

// Column names lower-cased and quoted, joined by ", ".
QString quotedColumns(const QStringList &columns)
{
    QString out;
    out.reserve(columns.size() * 16);
    for (int i = 0; i < columns.size(); ++i) {
        if (i > 0)
            out += QLatin1String(", ");
        out += quoted(columns.at(i).toLower());
    }
    return out;
}

// "`column` <operator> :cN" for each column, lower-cased, joined by the separator.
QString terms(Placeholders &placeholders, const QStringList &columns, const QString &separator,
              const QString &comparison = QStringLiteral(" = "))
{
    QString out;
    out.reserve(columns.size() * 24);
    for (int i = 0; i < columns.size(); ++i) {
        if (i > 0)
            out += separator;
        out += quoted(columns.at(i).toLower());
        out += comparison;
        out += placeholders.of(columns.at(i));
    }
    return out;
}

QString whereClause(Placeholders &placeholders, const QStringList &whereColumns)
{
    if (whereColumns.isEmpty())
        return QString();
    return QStringLiteral(" WHERE ") + terms(placeholders, whereColumns, QStringLiteral(" AND "));
}

// Every value is a text. Qt binds a null QString as NULL, which a condition
// never matches and which is no text; it stands for the empty text.
QVariant boundText(const QString &value)
{
    static const QString empty = QStringLiteral("");
    return QVariant(value.isNull() ? empty : value);
}

void bindAll(QSqlQuery &query, Placeholders &placeholders, const QStringList &columns,
             const QStringList &values)
{
    for (int i = 0; i < columns.size() && i < values.size(); ++i)
        query.bindValue(placeholders.of(columns.at(i)), boundText(values.at(i)), QSql::In);
}

// A handle that names a file without being registered.
class UnregisteredHandle : public QSqlDatabase
{
public:
    explicit UnregisteredHandle(const QString &path) : QSqlDatabase(QStringLiteral("QSQLITE"))
    {
        setDatabaseName(path);
    }
};

} // namespace

bool isStorableName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.category() == QChar::Other_Control)
            return false;
        // A lone half of a surrogate pair has no UTF-8 form: SQLite would get another name.
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

bool openDatabase(QSqlDatabase &db, const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    if (!QSqlDatabase::contains(name)) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // A former connection of that name may have left these.
        clearLastError(db);
        forgetRowIdNames(name);
        db.setDatabaseName(path);
        db.open();
    }
    return db.isOpen();
}

void closeDatabase(QSqlDatabase &db)
{
    if (!db.isOpen())
        return;
    const QString name = db.connectionName();
    const QString path = db.databaseName();
    clearLastError(db);
    forgetRowIdNames(name);
    // Statements kept for reuse belong to this connection only.
    const auto reuse = reusedStatements.find(name);
    if (reuse != reusedStatements.end())
        reuse->queries.clear();
    db.close();
    // The handle keeps the file's path but leaves the registry, so the next
    // table operation on it registers and opens the same file again.
    db = UnregisteredHandle(path);
    QSqlDatabase::removeDatabase(name);
}

QString databaseErrorText(const QSqlDatabase &db)
{
    {
        QMutexLocker locker(&errorLock);
        const QString recorded = lastErrors().value(db.connectionName());
        if (!recorded.trimmed().isEmpty())
            return recorded;
    }
    const QString text = db.lastError().text();
    if (text.isEmpty() || text == QLatin1String(" "))
        return QCoreApplication::translate("QObject", "SQLite error!");
    return text;
}

// A transaction's failure is the connection's own error; an earlier statement's
// message must not stand in for it.
bool beginTransaction(QSqlDatabase &db)
{
    clearLastError(db);
    return db.transaction();
}

bool commitTransaction(QSqlDatabase &db)
{
    clearLastError(db);
    return db.commit();
}

bool rollbackTransaction(QSqlDatabase &db)
{
    clearLastError(db);
    return db.rollback();
}

QSqlDatabase databaseCopy(const QSqlDatabase &db)
{
    return QSqlDatabase::database(db.connectionName(), false);
}

bool createTable(QSqlDatabase &db, const QString &table, const QStringList &columns)
{
    if (!prepareOperation(db, table, columns))
        return false;
    forgetRowIdName(db, table);
    QString definitions;
    for (const QString &c : columns)
        definitions += quoted(c) + QStringLiteral(" TEXT, ");
    definitions = definitions.toLower();
    definitions.chop(2);
    QSqlQuery query(db);
    return runText(db, query, QStringLiteral("CREATE TABLE ") + quotedTable(table) + QStringLiteral(" (")
                                  + definitions + QStringLiteral(");"));
}

bool insertRow(QSqlDatabase &db, const QString &table, const QStringList &columns,
               const QStringList &values, qint64 *rowId)
{
    return insertRows(db, table, columns, {values}, rowId);
}

bool insertRows(QSqlDatabase &db, const QString &table, const QStringList &columns,
                const QList<QStringList> &rows, qint64 *lastRowId)
{
    if (!prepareOperation(db, table, columns))
        return false;
    Placeholders placeholders;
    QStringList values;
    for (const QString &c : columns)
        values << placeholders.of(c);
    QSqlQuery query(db);
    if (!prepare(db, query, QStringLiteral("INSERT INTO ") + quotedTable(table) + QStringLiteral(" (")
                  + quotedColumns(columns) + QStringLiteral(") VALUES (")
                  + values.join(QStringLiteral(", ")) + QStringLiteral(");")))
        return false;
    for (const QStringList &row : rows) {
        bindAll(query, placeholders, columns, row);
        if (!run(db, query))
            return false;
    }
    if (lastRowId)
        *lastRowId = query.lastInsertId().toLongLong();
    return true;
}

bool selectRowsInBatches(QSqlDatabase &db, const QString &table, const QStringList &columns, int batchRows,
                         const std::function<void(QVector<QString> &&)> &take, const QStringList &whereColumns,
                         const QStringList &whereValues)
{
    if (!prepareOperation(db, table, columns + whereColumns))
        return false;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    Placeholders placeholders;
    QString text = QStringLiteral("SELECT ");
    text += quotedColumns(columns);
    text += QLatin1String(" FROM ");
    text += quotedTable(table);
    text += whereClause(placeholders, whereColumns);
    text += QLatin1Char(';');
    if (!prepare(db, query, text))
        return false;
    bindAll(query, placeholders, whereColumns, whereValues);
    if (!run(db, query))
        return false;
    // The result holds the requested columns in their order. Not looked up by
    // name: Qt compares names by case folding, under which two distinct
    // columns such as "σ" and "ς" would be one.
    const int width = columns.size();
    const int batchSize = qMax(1, batchRows) * width;
    // A small result (most are) takes no room for a whole batch.
    QVector<QString> batch;
    while (query.next()) {
        for (int c = 0; c < width; ++c)
            batch << query.value(c).toString();
        if (batch.size() >= batchSize) {
            take(std::move(batch));
            batch = QVector<QString>();
            batch.reserve(batchSize);
        }
    }
    if (!batch.isEmpty())
        take(std::move(batch));
    return true;
}

bool selectPackedRowsInBatches(QSqlDatabase &db, const QString &table, const QStringList &columns,
                               int batchRows, const std::function<void(QVector<QByteArray> &&)> &take)
{
    if (!prepareOperation(db, table, columns))
        return false;
    // SQLite writes each row as a JSON array of texts (a NULL as null), as
    // UTF-8 bytes: Qt's driver would turn every text into UTF-16 first, one
    // value at a time, which is most of the cost of reading a large table.
    QString text = QStringLiteral("SELECT CAST(json_array(");
    for (int i = 0; i < columns.size(); ++i) {
        if (i > 0)
            text += QLatin1String(", ");
        text += QLatin1String("CAST(");
        text += quoted(columns.at(i).toLower());
        text += QLatin1String(" AS TEXT)");
    }
    text += QLatin1String(") AS BLOB) FROM ");
    text += quotedTable(table);
    text += QLatin1Char(';');
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!prepare(db, query, text) || !run(db, query))
        return false;
    const int batchSize = qMax(1, batchRows);
    QVector<QByteArray> batch;
    while (query.next()) {
        batch << query.value(0).toByteArray();
        if (batch.size() >= batchSize) {
            take(std::move(batch));
            batch = QVector<QByteArray>();
            batch.reserve(batchSize);
        }
    }
    if (!batch.isEmpty())
        take(std::move(batch));
    return noted(db, query, !query.lastError().isValid());
}

bool unpackRow(const QByteArray &packed, int columns, QVector<QString> &out)
{
    // What SQLite's json_array writes for texts and NULLs: no blanks, a text
    // in double quotes with '"', '\' and control characters escaped, other
    // characters as they are.
    const char *p = packed.constData();
    const char *const end = p + packed.size();
    const auto hex = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    if (p == end || *p++ != '[')
        return false;
    int count = 0;
    if (p != end && *p == ']')
        return ++p == end && columns == 0;
    for (;;) {
        if (p == end)
            return false;
        if (*p == 'n') {
            if (end - p < 4 || qstrncmp(p, "null", 4) != 0)
                return false;
            out << QString();
            p += 4;
        } else if (*p == '"') {
            const char *run = ++p;
            while (p != end && *p != '"' && *p != '\\')
                ++p;
            if (p == end)
                return false;
            if (*p == '"') {
                out << QString::fromUtf8(run, int(p - run));
            } else {
                // Escapes sit between runs of plain UTF-8, never inside a character.
                QString value = QString::fromUtf8(run, int(p - run));
                while (p != end && *p != '"') {
                    if (*p != '\\') {
                        run = p;
                        while (p != end && *p != '"' && *p != '\\')
                            ++p;
                        value += QString::fromUtf8(run, int(p - run));
                        continue;
                    }
                    if (++p == end)
                        return false;
                    switch (*p++) {
                    case '"': value += QLatin1Char('"'); break;
                    case '\\': value += QLatin1Char('\\'); break;
                    case '/': value += QLatin1Char('/'); break;
                    case 'b': value += QLatin1Char('\b'); break;
                    case 'f': value += QLatin1Char('\f'); break;
                    case 'n': value += QLatin1Char('\n'); break;
                    case 'r': value += QLatin1Char('\r'); break;
                    case 't': value += QLatin1Char('\t'); break;
                    case 'u': {
                        if (end - p < 4)
                            return false;
                        int unit = 0;
                        for (int i = 0; i < 4; ++i) {
                            const int digit = hex(p[i]);
                            if (digit < 0)
                                return false;
                            unit = unit * 16 + digit;
                        }
                        value += QChar(ushort(unit));
                        p += 4;
                        break;
                    }
                    default:
                        return false;
                    }
                }
                if (p == end)
                    return false;
                out << value;
            }
            ++p;
        } else {
            return false;
        }
        ++count;
        if (p == end)
            return false;
        if (*p == ']')
            return ++p == end && count == columns;
        if (*p++ != ',')
            return false;
    }
}

bool selectRows(QSqlDatabase &db, const QString &table, const QStringList &columns,
                QStringList &out, const QStringList &whereColumns, const QStringList &whereValues)
{
    return selectRowsInBatches(
        db, table, columns, 1024,
        [&out](QVector<QString> &&values) {
            for (const QString &value : qAsConst(values))
                out << value;
        },
        whereColumns, whereValues);
}

bool updateRows(QSqlDatabase &db, const QString &table, const QStringList &setColumns,
                const QStringList &setValues, const QStringList &whereColumns,
                const QStringList &whereValues, int *changedRows)
{
    if (!prepareOperation(db, table, setColumns + whereColumns))
        return false;
    QSqlQuery query(db);
    Placeholders placeholders;
    QString text = QStringLiteral("UPDATE ");
    text += quotedTable(table);
    text += QLatin1String(" SET ");
    text += terms(placeholders, setColumns, QStringLiteral(", "));
    text += QLatin1String(" WHERE ");
    text += terms(placeholders, whereColumns, QStringLiteral(" AND "));
    text += QLatin1Char(';');
    if (!prepare(db, query, text))
        return false;
    bindAll(query, placeholders, setColumns, setValues);
    bindAll(query, placeholders, whereColumns, whereValues);
    if (!run(db, query))
        return false;
    if (changedRows)
        *changedRows = query.numRowsAffected();
    return true;
}

bool updateAllRows(QSqlDatabase &db, const QString &table, const QStringList &setColumns,
                   const QStringList &setValues)
{
    if (!prepareOperation(db, table, setColumns))
        return false;
    QSqlQuery query(db);
    Placeholders placeholders;
    // Rows that already hold the values are left alone, so that their pages
    // need not be written again.
    if (!prepare(db, query, QStringLiteral("UPDATE ") + quotedTable(table) + QStringLiteral(" SET ")
                  + terms(placeholders, setColumns, QStringLiteral(", ")) + QStringLiteral(" WHERE ")
                  + terms(placeholders, setColumns, QStringLiteral(" OR "), QStringLiteral(" IS NOT "))
                  + QLatin1Char(';')))
        return false;
    bindAll(query, placeholders, setColumns, setValues);
    return run(db, query);
}

bool deleteRows(QSqlDatabase &db, const QString &table, const QStringList &whereColumns,
                const QStringList &whereValues)
{
    if (!prepareOperation(db, table, whereColumns))
        return false;
    QSqlQuery query(db);
    Placeholders placeholders;
    if (!prepare(db, query, QStringLiteral("DELETE FROM ") + quotedTable(table)
                  + whereClause(placeholders, whereColumns) + QLatin1Char(';')))
        return false;
    bindAll(query, placeholders, whereColumns, whereValues);
    return run(db, query);
}

bool insertOrUpdateRow(QSqlDatabase &db, const QString &table, const QStringList &columns,
                       const QStringList &values, const QStringList &whereColumns,
                       const QStringList &whereValues)
{
    QStringList found;
    if (!selectRows(db, table, columns, found, whereColumns, whereValues))
        return false;
    if (found.isEmpty())
        return insertRow(db, table, columns, values);
    return updateRows(db, table, columns, values, whereColumns, whereValues);
}

bool addTableColumn(QSqlDatabase &db, const QString &table, const QString &column)
{
    if (!prepareOperation(db, table, {column}))
        return false;
    forgetRowIdName(db, table);
    QSqlQuery query(db);
    return runText(db, query, QStringLiteral("ALTER TABLE ") + quotedTable(table)
                                  + QStringLiteral(" ADD COLUMN ") + quoted(column.toLower())
                                  + QStringLiteral(" TEXT;"));
}

bool tableColumns(QSqlDatabase &db, const QString &table, QStringList &out)
{
    if (!prepareOperation(db, table, {}))
        return false;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The table's name is a value here, bound like any other.
    if (!prepare(db, query, QStringLiteral("SELECT name FROM pragma_table_info(:t);")))
        return false;
    query.bindValue(QStringLiteral(":t"), QVariant(table.toUpper()), QSql::In);
    if (!run(db, query))
        return false;
    while (query.next())
        out << query.value(0).toString();
    return true;
}

QString rowIdColumn(QSqlDatabase &db, const QString &table)
{
    if (!db.isOpen() && !openDatabase(db, db.databaseName()))
        return QString();
    const QString key = rowIdKey(db, table);
    {
        QMutexLocker locker(&rowIdNamesLock);
        const auto known = rowIdNames().constFind(key);
        if (known != rowIdNames().constEnd())
            return *known;
    }
    QStringList present;
    if (!tableColumns(db, table, present) || present.isEmpty())
        return QString();
    const QString name = rowIdColumn(present);
    if (!name.isEmpty()) {
        QMutexLocker locker(&rowIdNamesLock);
        rowIdNames().insert(key, name);
    }
    return name;
}

QString rowIdColumn(const QStringList &columns)
{
    QStringList present;
    for (const QString &column : columns)
        present << column.toLower();
    for (const QString &name : {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")}) {
        if (!present.contains(name))
            return name;
    }
    return QString();
}

namespace {

// The four statements of a rebuild; each runs only when the one before it succeeded.
bool rebuild(QSqlDatabase &db, const QString &table, const QStringList &definitions, const QString &copy)
{
    const QString name = quoted(table);
    QSqlQuery query(db);
    return runText(db, query, QStringLiteral("CREATE TABLE tmp_tabel (") + definitions.join(QStringLiteral(", "))
                                  + QStringLiteral(");"))
        && (copy.isEmpty() || runText(db, query, copy))
        && runText(db, query, QStringLiteral("DROP TABLE ") + name + QStringLiteral(";"))
        && runText(db, query, QStringLiteral("ALTER TABLE tmp_tabel RENAME TO ") + name + QStringLiteral(";"));
}

} // namespace

bool rebuildTable(QSqlDatabase &db, const QString &table, const QString &columnDefinitions,
                  const QString &columnList)
{
    // Both lists are comma-separated names; a definition may add a type
    // word. They are taken apart so that every name can be quoted.
    QStringList names;
    QStringList copied;
    for (const QString &part : columnList.split(QLatin1Char(','))) {
        names << part.trimmed();
        copied << quoted(part.trimmed());
    }
    QStringList definitions;
    for (const QString &part : columnDefinitions.split(QLatin1Char(','))) {
        const QStringList words = part.simplified().split(QLatin1Char(' '));
        names << words.first();
        if (words.size() > 2 || (words.size() == 2 && !isTypeWord(words.at(1))))
            names << part.trimmed();
        definitions << quoted(words.first()) + (words.size() == 2 ? QLatin1Char(' ') + words.at(1) : QString());
    }
    if (!prepareOperation(db, table, names))
        return false;
    forgetRowIdName(db, table);
    return rebuild(db, table, definitions,
                   QStringLiteral("INSERT INTO tmp_tabel SELECT ") + copied.join(QStringLiteral(", "))
                       + QStringLiteral(" FROM ") + quoted(table) + QStringLiteral(";"));
}

bool rebuildTable(QSqlDatabase &db, const QString &table, const QStringList &columns)
{
    if (!prepareOperation(db, table, columns))
        return false;
    forgetRowIdName(db, table);
    QStringList present;
    if (!tableColumns(db, table, present))
        return false;
    if (present.isEmpty()) {
        setLastError(db, QStringLiteral("no such table: ") + table);
        return false;
    }
    for (QString &name : present)
        name = name.toLower();
    QStringList kept;
    QStringList definitions;
    QStringList copied;
    for (const QString &column : columns) {
        const QString name = column.toLower();
        if (kept.contains(name))
            continue;
        kept << name;
        definitions << quoted(name) + QStringLiteral(" TEXT");
        if (present.contains(name))
            copied << quoted(name);
    }
    QString copy;
    if (!copied.isEmpty()) {
        const QString list = copied.join(QStringLiteral(", "));
        copy = QStringLiteral("INSERT INTO tmp_tabel (") + list + QStringLiteral(") SELECT ") + list
             + QStringLiteral(" FROM ") + quoted(table) + QLatin1Char(';');
    }
    return rebuild(db, table, definitions, copy);
}

bool dropTable(QSqlDatabase &db, const QString &table)
{
    if (!prepareOperation(db, table, {}))
        return false;
    forgetRowIdName(db, table);
    QSqlQuery query(db);
    return runText(db, query, QStringLiteral("DROP TABLE ") + quotedTable(table) + QStringLiteral(";"));
}

bool tableExists(const QSqlDatabase &db, const QString &table)
{
    return db.tables(QSql::Tables).contains(table.toUpper(), Qt::CaseSensitive);
}

namespace {

// Whether the database may give the text back otherwise than it was stored.
bool storingMayChange(const QString &text)
{
    if (text.isEmpty())
        return false;
    if (text.at(0).unicode() == 0xFEFF)
        return true;
    const QChar *c = text.constData();
    const QChar *end = c + text.size();
    for (; c < end; ++c) {
        // Four characters at a time while none of them reaches U+8000: the
        // watcher asks this of every line it reads.
        while (end - c >= 4) {
            quint64 four;
            std::memcpy(&four, c, sizeof four);
            if (four & Q_UINT64_C(0x8000800080008000))
                break;
            c += 4;
        }
        if (c == end)
            break;
        const ushort u = c->unicode();
        if (u < 0xD800)
            continue;
        if (u == 0xFFFE || u == 0xFFFF)
            return true;
        if (u <= 0xDBFF && c + 1 < end && (c + 1)->isLowSurrogate()) {
            ++c;
            continue;
        }
        if (u <= 0xDFFF)
            return true;
    }
    return false;
}

} // namespace

QString storedText(QSqlDatabase &db, const QString &text)
{
    if (!storingMayChange(text))
        return text;
    // A bound value is turned into the database's encoding as a stored one
    // is, so selecting it gives the text as the table would.
    if (!db.isOpen() && !openDatabase(db, db.databaseName()))
        return text;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!prepare(db, query, QStringLiteral("SELECT :value;")))
        return text;
    query.bindValue(QStringLiteral(":value"), QVariant(text), QSql::In);
    if (!run(db, query) || !query.next())
        return text;
    const QString stored = query.value(0).toString();
    query.finish();
    return stored;
}

bool stopWaitingForDisk(QSqlDatabase &db)
{
    if (!db.isOpen() && !openDatabase(db, db.databaseName()))
        return false;
    clearLastError(db);
    QSqlQuery query(db);
    return runText(db, query, QStringLiteral("PRAGMA synchronous = OFF;"));
}

StatementReuse::StatementReuse(const QSqlDatabase &db) : connection(db.connectionName())
{
    ++reusedStatements[connection].scopes;
}

StatementReuse::~StatementReuse()
{
    const auto reuse = reusedStatements.find(connection);
    if (reuse != reusedStatements.end() && --reuse->scopes <= 0)
        reusedStatements.erase(reuse);
}

QString generateId()
{
    QUuid uuid;
    do {
        uuid = QUuid::createUuid();
    } while ((uuid.data1 >> 28) < 10);
    return uuid.toString(QUuid::Id128);
}
