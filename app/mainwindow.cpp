#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/checkedrows.h"
#include "driver/valmoriadriver.h"
#include "store/configuration.h"
#include "store/tableaccess.h"
#include "store/translation.h"

#include <QCloseEvent>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui_MainWindow), checkedRows(new CheckedRows(this))
{
    ui->setupUi(this);
}

MainWindow::~MainWindow()
{
    stopCsvWatcher();
    searchFuture.waitForFinished();
    releaseConnectionUsers();
    for (DataSource &source : sources)
        closeDatabase(source.db);
    closeDatabase(database);
    delete ui;
}

bool MainWindow::init()
{
    // Start-up goes on with what was read, also when it could not be written back.
    if (!loadConfiguration() && !configurationWriteProblem().isEmpty())
        QMessageBox::warning(this, GeneralContext::tr("Warning"), configurationWriteProblem(), QMessageBox::Ok);

    const QString locale = QLocale().name();
    Init(reinterpret_cast<const char16_t *>(locale.utf16()), locale.size());

    adjustUi();

    contextMenu = new QMenu(this);
    ui->tableView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->tableView, &QWidget::customContextMenuRequested, this,
            &MainWindow::on_customContextMenu_requested);
    connect(contextMenu, &QMenu::triggered, this, &MainWindow::on_contextMenu_triggered);

    createTrayIcon();
    initSearch();
    setAboutText();
    createCsvWatcher();

    if (!initDatabase())
        return false;
    if (!sources.isEmpty())
        relocateSourceDatabases();
    if (!initGlobalFields())
        return false;

    fillSourceAndTemplateCombos();
    reloadSource();

    if (!loadPrinterSettings())
        return false;

    restoreStoredOptions();

    updateExtendedSettings();
    checkAdminAccess();
    return true;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Asked for from inside a print (its event pass or one of its boxes),
    // while the designer is open or while rows load: the close follows once
    // that is over.
    if (printQueue.busy()) {
        closeAfterPrints = true;
        printQueue.offerWhenFree();
        event->ignore();
        return;
    }
    finishWaitingPrints();
    Done();
    event->accept();
}

void MainWindow::finishWaitingPrints()
{
    // No line comes after this; those already sent wait behind the others.
    stopCsvWatcherKeepingSentLines();
    if (!printQueue.hasWaiting())
        return;
    // Busy as during a print, while the lines print.
    ui->centralWidget->setEnabled(false);
    setCursor(Qt::WaitCursor);
    const int notPrinted = printWaiting(true);
    unsetCursor();
    ui->centralWidget->setEnabled(true);
    // The load shows a CSV file's lines unchecked, so after this run nothing
    // tells which lines were printed.
    if (notPrinted > 0)
        reportLinesNotPrinted(notPrinted);
}
