/*
 * Keeps the lines already read from each watched file in one table with an id column and a line
 * column, keyed by the file's name alone. createWatcherDatabase must run first, and it always
 * starts from an empty file. The other functions then add, read back or drop the lines of one key,
 * each filtering the id column by that key.
 */
#include "sources/watcherdatabase.h"

#include "store/tableaccess.h"

#include <QFile>
#include <QFileInfo>

const QString watcherDatabaseFileName = QStringLiteral("AutoUpdateCSVFile.sqlite");
const QString watcherTableName = QStringLiteral("DATA");
const QString watcherIdColumn = QStringLiteral("id");
const QString watcherLineColumn = QStringLiteral("line");
const QStringList watcherColumns = {watcherIdColumn, watcherLineColumn};

QString watcherKey(const QString &path)
{
    // Two files of the same name in different directories share one key, and so one set of
    // recorded lines.
    return QFileInfo(path).fileName();
}

bool createWatcherDatabase(QSqlDatabase &db, const QString &directory)
{
    const QString path = directory + QLatin1Char('/') + watcherDatabaseFileName;
    // Removing the old file first makes each run start with no recorded lines.
    QFile::remove(path);
    if (!openDatabase(db, path))
        return false;
    stopWaitingForDisk(db);
    return createTable(db, watcherTableName, watcherColumns);
}

bool forEachRecordedLine(QSqlDatabase &db, const QString &key, const std::function<bool(const QString &)> &line)
{
    // In batches, so that a large table is never held whole; once the
    // receiver wants no more, the rest is read past.
    bool more = true;
    return selectRowsInBatches(
        db, watcherTableName, {watcherLineColumn}, 4096,
        [&](QVector<QString> &&lines) {
            // `more` lives across batches: after the receiver returns false, later batches are
            // still fetched, but none of their lines is passed on.
            for (int i = 0; more && i < lines.size(); ++i)
                more = line(lines.at(i));
        },
        {watcherIdColumn}, {key});
}

bool recordLines(QSqlDatabase &db, const QString &key, const QStringList &lines)
{
    QList<QStringList> rows;
    rows.reserve(lines.size());
    // Each row pairs the same key with one line, in the list's order.
    for (const QString &line : lines)
        rows << QStringList{key, line};
    return insertRows(db, watcherTableName, watcherColumns, rows);
}

bool forgetRecordedLines(QSqlDatabase &db, const QString &key)
{
    return deleteRows(db, watcherTableName, {watcherIdColumn}, {key});
}
