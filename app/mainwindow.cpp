#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/checkedrows.h"
#include "driver/valmoriadriver.h"
#include "store/configuration.h"
#include "store/tableaccess.h"

#include <QCloseEvent>
#include <QLocale>
#include <QMenu>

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
    loadConfiguration();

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
    Done();
    event->accept();
}
