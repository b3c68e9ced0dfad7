#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

// The watcher database keeps, per watched file name, the lines already seen,
// so that only lines added later count as new. Its statements go through the
// store's table access like every other.
extern const QString watcherDatabaseFileName; // "AutoUpdateCSVFile.sqlite"
extern const QString watcherTableName;        // "DATA"
extern const QString watcherIdColumn;         // "id": the file name without directory
extern const QString watcherLineColumn;       // "line": one line as read
extern const QStringList watcherColumns;      // id, line

// The key a watched file's lines are kept under: its name without the directory.
QString watcherKey(const QString &path);

// Deletes the database file in the directory, opens it anew and creates its
// table; false when the table could not be made. The file lives for one run
// of the program only, so its commits do not wait for the disk.
bool createWatcherDatabase(QSqlDatabase &db, const QString &directory);

// Each line recorded under the key, as the table gives it back, in table
// order; `line` returns false to take no more. False when the lines could
// not be read.
bool forEachRecordedLine(QSqlDatabase &db, const QString &key, const std::function<bool(const QString &)> &line);
bool recordLines(QSqlDatabase &db, const QString &key, const QStringList &lines);
bool forgetRecordedLines(QSqlDatabase &db, const QString &key);
