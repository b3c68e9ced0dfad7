#pragma once

#include <QString>
#include <QStringList>

// The watcher database keeps, per watched file name, the lines already seen,
// so that only lines added later count as new.
extern const QString watcherDatabaseFileName; // "AutoUpdateCSVFile.sqlite"
extern const QString watcherTableName;        // "DATA"
extern const QString watcherIdColumn;         // "id": the file name without directory
extern const QString watcherLineColumn;       // "line": one line as read
extern const QStringList watcherColumns;      // id, line
