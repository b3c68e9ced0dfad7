#include "sources/watcherdatabase.h"

const QString watcherDatabaseFileName = QStringLiteral("AutoUpdateCSVFile.sqlite");
const QString watcherTableName = QStringLiteral("DATA");
const QString watcherIdColumn = QStringLiteral("id");
const QString watcherLineColumn = QStringLiteral("line");
const QStringList watcherColumns = {watcherIdColumn, watcherLineColumn};
