#include "app_windowstart.h"

#include "app/mainwindow.h"
#include "store/configuration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

bool writeIni(const QList<StoredIniValue> &values)
{
    if (values.isEmpty())
        return true;
    QDir().mkpath(QFileInfo(configurationFilePath()).path());
    QSettings settings(configurationFilePath(), QSettings::IniFormat);
    for (const StoredIniValue &value : values) {
        if (value.value.isNull())
            settings.remove(value.key);
        else
            settings.setValue(value.key, value.value);
    }
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qWarning("writeRecords: the INI file %s could not be written", qPrintable(configurationFilePath()));
        return false;
    }
    return true;
}

bool writeFile(const StoredFile &stored)
{
    QDir().mkpath(QFileInfo(stored.path).path());
    QFile file(stored.path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(stored.content) != stored.content.size()) {
        qWarning("writeRecords: %s: %s", qPrintable(stored.path), qPrintable(file.errorString()));
        return false;
    }
    return true;
}

// Through a private connection that is gone again before the window opens its own.
bool writeTable(const StoredRows &table)
{
    QDir().mkpath(table.source.path);
    const QString connection = QStringLiteral("storedrows");
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(sourceDatabasePath(table.source.path, table.source.id));
        QStringList columns{QStringLiteral("print"), QStringLiteral("count"), QStringLiteral("number")};
        for (const Field &field : table.labelTemplate.fields)
            columns << field.id;
        QStringList placeholders;
        for (int c = 0; c < columns.size(); ++c)
            placeholders << QStringLiteral("?");
        const QString name = table.labelTemplate.id.toUpper();
        const bool opened = db.open();
        QSqlQuery q(db);
        if (!opened)
            failure = db.lastError().text();
        else if (!q.exec(QStringLiteral("CREATE TABLE %1 (%2 TEXT)").arg(name, columns.join(QStringLiteral(" TEXT, "))))
                 || !db.transaction()
                 || !q.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(name, placeholders.join(QStringLiteral(", ")))))
            failure = q.lastError().text() + db.lastError().text();
        for (int r = 0; failure.isEmpty() && r < table.rows.size(); ++r) {
            for (int c = 0; c < columns.size(); ++c)
                q.bindValue(c, table.rows.at(r).value(c));
            if (!q.exec())
                failure = q.lastError().text();
        }
        if (failure.isEmpty() && !db.commit())
            failure = db.lastError().text();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!failure.isEmpty())
        qWarning("writeRecords: the rows of %s for %s: %s", qPrintable(table.source.id),
                 qPrintable(table.labelTemplate.id), qPrintable(failure));
    return failure.isEmpty();
}

} // namespace

bool writeRecords(const StoredRecords &records)
{
    // Without it every path below would start at the file system's root.
    if (dataDirectory().isEmpty()) {
        qWarning("writeRecords: no data directory");
        return false;
    }
    if (!writeIni(records.ini))
        return false;
    for (const StoredFile &file : records.files) {
        if (!writeFile(file))
            return false;
    }
    if (!writeMainDatabase(records.templates, records.sources, records.bounds))
        return false;
    QString message;
    if (!records.statements.isEmpty() && !runOnFile(mainDatabaseFile(), records.statements, &message)) {
        qWarning("writeRecords: %s", qPrintable(message));
        return false;
    }
    for (const StoredRows &table : records.tables) {
        if (!writeTable(table))
            return false;
    }
    return true;
}

bool startWindow(MainWindow &w)
{
    if (!w.init())
        return false;
    w.showMaximized();
    return QTest::qWaitForWindowExposed(&w);
}

bool startWindow(MainWindow &w, const StoredRecords &records)
{
    return writeRecords(records) && startWindow(w);
}
