/*
 * Stores what a window test needs and then starts the main window on it. writeRecords writes in a
 * fixed order: INI keys, data files, the main database, extra statements on that database, then
 * each source's data table. It stops at the first step that fails and keeps what it already wrote.
 * startWindow then runs init and shows the window maximized.
 */
#include "app_windowstart.h"

#include "app/mainwindow.h"
#include "store/configuration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

namespace {

bool writeIni(const QList<StoredIniValue> &values)
{
    // With no keys nothing is written, and no directory is made.
    if (values.isEmpty())
        return true;
    QDir().mkpath(QFileInfo(configurationFilePath()).path());
    QSettings settings(configurationFilePath(), QSettings::IniFormat);
    for (const StoredIniValue &value : values) {
        // A null QVariant drops the key, so start-up finds it missing.
        if (value.value.isNull())
            settings.remove(value.key);
        else
            settings.setValue(value.key, value.value);
    }
    settings.sync();
    // Write errors, such as an unwritable file, are only reported in status after sync.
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
    // An existing file at the path is replaced whole; a short write fails the same way as a failed
    // open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(stored.content) != stored.content.size()) {
        qWarning("writeRecords: %s: %s", qPrintable(stored.path), qPrintable(file.errorString()));
        return false;
    }
    return true;
}

// Through a connection of its own that is gone again before the window opens
// its own; in slices of rows, so that a large table leaves no heap full of
// holes behind for the window that reads it.
bool writeTable(const StoredRows &table)
{
    // For template fields fa and fb the columns are print, count, number, fa, fb.
    QStringList columns{QStringLiteral("print"), QStringLiteral("count"), QStringLiteral("number")};
    for (const Field &field : table.labelTemplate.fields)
        columns << field.id;
    const int listed = table.rows.size();
    // An empty makeRow ignores madeCount. With 2 listed rows and madeCount 25000, the total is
    // 25002: rows 0 and 1 come from the list, and makeRow(2) through makeRow(25001) make the rest.
    const int total = listed + (table.makeRow ? table.madeCount : 0);
    const auto row = [&](int r) {
        QStringList values = r < listed ? table.rows.at(r) : table.makeRow(r);
        // Short rows are padded with empty values up to the column count.
        while (values.size() < columns.size())
            values << QString();
        return values;
    };
    const QString &name = table.labelTemplate.id;
    QDir().mkpath(table.source.path);
    QSqlDatabase db;
    bool ok = openDatabase(db, sourceDatabasePath(table.source.path, table.source.id))
        && createTable(db, name, columns) && beginTransaction(db);
    // All slices go into one transaction. For 25002 rows they are 0–9999, 10000–19999 and
    // 20000–25001. The loop stops at the first insert that fails.
    for (int first = 0; ok && first < total; first += 10000) {
        QList<QStringList> slice;
        for (int r = first; r < qMin(total, first + 10000); ++r)
            slice << row(r);
        ok = insertRows(db, name, columns, slice);
    }
    ok = ok && commitTransaction(db);
    if (!ok)
        qWarning("writeRecords: the rows of %s for %s: %s", qPrintable(table.source.id), qPrintable(name),
                 qPrintable(databaseErrorText(db)));
    // Closed on failure too, so the window opens its own connection with this one gone.
    closeDatabase(db);
    return ok;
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
    // Statements run only after the main database holds the templates, sources and bindings, so
    // they can change those records.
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
    // When init ends the start-up, the window is never shown.
    if (!w.init())
        return false;
    w.showMaximized();
    return QTest::qWaitForWindowExposed(&w);
}

bool startWindow(MainWindow &w, const StoredRecords &records)
{
    // When writing fails, init never runs.
    return writeRecords(records) && startWindow(w);
}
