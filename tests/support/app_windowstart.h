#pragma once

// Window tests start the main window the way the program does: what the
// window is to find is stored first (main database, source databases, data
// files, INI file), then MainWindow::init runs the whole start-up sequence,
// which fills the combo boxes and loads the current source through
// reloadSource, and the window is shown as main() shows it. Nothing of the
// window is set up by hand; another source or template is chosen through
// its combo box, as the operator chooses it.

#include "store_databases.h"
#include "store/records.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class MainWindow;

// The data table of one template in an internal source's database, written
// through the store's table functions, so that a field id may be any text a
// column can carry.
struct StoredRows
{
    DataSource source;           // its path and id name the source database
    LabelTemplate labelTemplate; // its id names the table, its field ids the value columns
    // Each row: print, count, number, then one value per template field;
    // values missing at its end are stored empty.
    QList<QStringList> rows;
    // After those, `madeCount` rows that `makeRow` makes from their number
    // while they are written: a large table is never held whole.
    int madeCount = 0;
    std::function<QStringList(int)> makeRow;
};

// A data file, written whole; its directory is made when missing.
struct StoredFile
{
    QString path;
    QByteArray content;
};

// One key of the INI file; a null value removes the key.
struct StoredIniValue
{
    QString key;
    QVariant value;
};

struct StoredRecords
{
    QList<LabelTemplate> templates;
    QList<DataSource> sources;
    QList<FieldBound> bounds;
    QList<StoredRows> tables;
    QList<StoredFile> files;
    QList<StoredIniValue> ini;
    // Run on the main database once it holds the records above.
    QStringList statements;
};

// Writes the records into the empty per-test user directories; false, after
// a warning that names what failed, when something could not be written.
bool writeRecords(const StoredRecords &records);

// Starts the window on what is stored: init, then showMaximized and the wait
// until the window is on screen. False when init ended the start-up (the
// window then stays hidden, as main() leaves it) or the window never showed.
bool startWindow(MainWindow &w);
// The same after writing the records.
bool startWindow(MainWindow &w, const StoredRecords &records);
