// The main database at start-up, and the moves of database files that older
// installations kept beside the program or in other directories.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "documents/globalfields.h"
#include "store/directories.h"
#include "store/stores.h"
#include "store/tableaccess.h"
#include "store/translation.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

namespace {

const QString mainDatabaseFileName = QStringLiteral("sw_database.sqlite");

} // namespace

QString MainWindow::mainDatabasePath()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString old = programDir + QLatin1Char('/') + mainDatabaseFileName;
    const bool oldExists = QFileInfo::exists(old);
    bool ok = false;
    // On failure `dir` holds the error text, not a directory, so it is shown and then replaced by
    // the program directory.
    QString dir = appDataDirectory(ok);
    if (!ok) {
        QMessageBox::critical(this, GeneralContext::tr("Error"), dir, QMessageBox::Ok);
        dir = programDir;
    }
    // The returned path does not depend on whether this move succeeds.
    if (oldExists)
        moveToDataDirectory(old);
    return dir + QLatin1Char('/') + mainDatabaseFileName;
}

bool MainWindow::moveToDataDirectory(const QString &path)
{
    bool ok = false;
    const QString dir = appDataDirectory(ok);
    if (!ok) {
        QMessageBox::critical(this, GeneralContext::tr("Error"), dir, QMessageBox::Ok);
        return false;
    }
    return moveFile(path, dir + QLatin1Char('/') + QFileInfo(path).fileName());
}

bool MainWindow::moveFile(const QString &source, const QString &target)
{
    // An existing target counts as success. Nothing is copied, and the source stays where it is.
    if (QFileInfo::exists(target))
        return true;
    const QString name = QFileInfo(source).fileName();
    // The file is copied and then removed rather than renamed. If the removal fails, the new copy
    // is still used and only a warning is shown.
    if (!QFile::copy(source, target)) {
        QMessageBox::critical(this, GeneralContext::tr("Error"),
                              GeneralContext::tr("Failed to copy file %1 to new location.").arg(name),
                              QMessageBox::Ok);
        return false;
    }
    if (!QFile::remove(source)) {
        QMessageBox::warning(this, GeneralContext::tr("Warning"),
                             GeneralContext::tr("Failed to remove old copy of file %1. New copy successfully "
                                                "created, but you may have to remove old copy yourself.")
                                 .arg(name),
                             QMessageBox::Ok);
    }
    return true;
}

bool MainWindow::initDatabase()
{
    const QString path = mainDatabasePath();
    // A file of 0 bytes is what a crash during the very first start leaves
    // behind: SQLite sees an empty database in it, so it is treated as new.
    const QFileInfo file(path);
    // A missing file or a 0-byte regular file gives false. A directory at that path gives true,
    // because it exists and is not a file.
    const bool existed = file.exists() && !(file.isFile() && file.size() == 0);
    database = QSqlDatabase();
    openDatabase(database, path);

    QString error;
    bool ok = true;
    if (!existed) {
        // The tables are created only for a new file. The chain stops at the first step that
        // fails, with `error` filled in by that step.
        ok = createFieldTable(database, error) && createFieldBoundTable(database, error)
            && createTemplateTable(database, error) && createSourceTable(database, error)
            && createGlobalFieldsTable(database, error) && createSettingsTable(database, error);
    }
    QStringList recreated;
    // A creation failure skips the selects and keeps its own error text.
    ok = ok && selectFieldBounds(database, fieldBounds, error) && selectTemplates(database, templates, error);
    if (ok) {
        // The RowsLoading scope ends with this block, before any message box below.
        const RowsLoading loading(this);
        ok = loadSources(database, templates, sources, error, &recreated);
    }
    if (!ok) {
        QMessageBox::critical(this, GeneralContext::tr("Error"), error, QMessageBox::Ok);
        // The connection is forgotten and false is returned, so the window is not shown.
        forgetConnection(database);
        return false;
    }
    // This runs only after the sources are loaded, because it checks whether any of them is
    // internal.
    reportTemplatesWithoutDataTables();
    if (!recreated.isEmpty()) {
        // Their fields and bindings are still stored; only the rows were lost.
        QMessageBox::warning(
            this, GeneralContext::tr("Warning"),
            GeneralContext::tr("The database file of these internal sources was not found: %1. "
                               "Empty tables were created for them in the application data directory.")
                .arg(recreated.join(QStringLiteral(", "))),
            QMessageBox::Ok);
    }
    return true;
}

void MainWindow::reportTemplatesWithoutDataTables()
{
    // Stored before their ids were checked; the start goes on without their tables.
    bool internal = false;
    for (const DataSource &source : qAsConst(sources))
        internal = internal || source.type == Inside;
    if (!internal)
        return;
    QStringList problems;
    for (const LabelTemplate &labelTemplate : qAsConst(templates)) {
        // An empty text means the template's field ids can serve as data columns.
        const QString problem = dataColumnProblem(labelTemplate.fields);
        if (!problem.isEmpty())
            problems << QStringLiteral("\"%1\": %2").arg(labelTemplate.name, problem);
    }
    if (problems.isEmpty())
        return;
    QMessageBox::warning(this, GeneralContext::tr("Warning"),
                         GeneralContext::tr("Internal sources show no rows for these templates until their field "
                                            "ids are changed in the label designer:\n%1")
                             .arg(problems.join(QLatin1Char('\n'))),
                         QMessageBox::Ok);
}

void MainWindow::relocateSourceDatabases()
{
    bool ok = false;
    const QString dataDir = appDataDirectory(ok);
    if (!ok) {
        QMessageBox::critical(this, GeneralContext::tr("Error"), dataDir, QMessageBox::Ok);
        return;
    }
    for (DataSource &source : sources) {
        if (source.type != Inside)
            continue;
        const QString current = sourceDatabasePath(source.path, source.id);
        const QString wanted = sourceDatabasePath(dataDir, source.id);
        // Paths that are equal mean the file already sits in the data directory.
        if (current == wanted)
            continue;
        // Loading may have opened the file in the data directory already; the
        // move then finds it there and copies nothing.
        const QString opened = source.db.databaseName();
        // The handle is closed before the file is copied and its old copy removed.
        closeDatabase(source.db);
        if (!moveToDataDirectory(current)) {
            // When the move fails, the file that was open is reopened (the old path if none was),
            // and the remaining sources are left where they are.
            openDatabase(source.db, opened.isEmpty() ? current : opened);
            return;
        }
        source.path = dataDir;
        QString error;
        // The new path is stored in the main database. On failure the loop stops at this source.
        if (!updateSource(database, source, error)) {
            QMessageBox::critical(this, GeneralContext::tr("Error"),
                                  GeneralContext::tr("Failed to update path to the source."), QMessageBox::Ok);
            return;
        }
        // A failed open only warns, and the loop goes on with the next source.
        if (!openDatabase(source.db, wanted)) {
            QMessageBox::warning(this, GeneralContext::tr("Warning"),
                                 GeneralContext::tr("Failed to init database. Maybe you will have to restart "
                                                    "application, after all databases will be moved."),
                                 QMessageBox::Ok);
        }
    }
}

void MainWindow::releaseConnectionUsers()
{
    // The view drops its model before the source copy's handle goes.
    showRows(nullptr);
    // The copy's handle goes, so that closing the sources' connections next
    // finds them unused.
    currentSource = DataSource();
    // The global-fields model holds a handle of the main connection, which is
    // closed next.
    if (QAbstractItemModel *globalFields = ui->globalFieldsView->model()) {
        ui->globalFieldsView->setModel(nullptr);
        delete globalFields;
    }
}
