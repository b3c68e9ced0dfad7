// Loading the current source's rows: the combo boxes, the reload, the reader
// threads with their hand-over, internal tables and the CSV watcher.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "sources/autoupdatecsvfile.h"
#include "sources/csvreader.h"
#include "sources/errorbox.h"
#include "sources/excelreader.h"
#include "sources/sourcesettings.h"
#include "store/rowbatches.h"
#include "store/stores.h"
#include "files/regularfile.h"
#include "store/translation.h"

#include <QCoreApplication>
#include <QBitmap>
#include <QHeaderView>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QStandardItemModel>
#include <QThread>
#include <QVBoxLayout>

namespace {

// Columns as wide as their contents, the last one taking the width left. The
// flag is switched off first: setting it while it is set does nothing, and the
// fit to contents has just narrowed the last column.
void fitColumns(QTableView *view)
{
    view->resizeColumnsToContents();
    QHeaderView *header = view->horizontalHeader();
    header->setStretchLastSection(false);
    header->setStretchLastSection(true);
}

// An internal source has one column per template field, in the template's
// field order; its bindings are stored in the order they were made, and a
// field added later has the last one.
QList<FieldBound> inTemplateFieldOrder(const QList<FieldBound> &bounds, const QList<Field> &templateFields)
{
    QList<FieldBound> ordered;
    for (const Field &field : templateFields) {
        for (const FieldBound &bound : bounds) {
            if (bound.templateFieldId == field.id)
                ordered << bound;
        }
    }
    return ordered;
}

} // namespace

void MainWindow::createCsvWatcher()
{
    csvWatcher = new AutoUpdateCSVFile;
    csvWatcherThread = new QThread(this);
    csvWatcher->moveToThread(csvWatcherThread);
    qRegisterMetaType<QStringList>("QStringList");
    qRegisterMetaType<QVector<int>>("QVector<int>");
    connect(csvWatcherThread, &QThread::started, csvWatcher, &AutoUpdateCSVFile::process);
    connect(csvWatcher, &AutoUpdateCSVFile::newValue, this, &MainWindow::on_newValueInCsvFile);
    // The watcher has no parent; it goes with its thread, which the window
    // deletes after the destructor has stopped it.
    QPointer<AutoUpdateCSVFile> watcher = csvWatcher;
    connect(csvWatcherThread, &QObject::destroyed, [watcher]() { delete watcher.data(); });
}

void MainWindow::stopCsvWatcher()
{
    stopWatcherThread(csvWatcher, csvWatcherThread);
    // Lines already on their way belong to the table being replaced.
    watchedRun = 0;
}

void MainWindow::stopCsvWatcherKeepingSentLines()
{
    stopWatcherThread(csvWatcher, csvWatcherThread);
    {
        // Lines already sent are this table's: shown, and their prints queued.
        const PrintQueue::Hold hold(printQueue);
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    watchedRun = 0;
}

void MainWindow::fillSourceAndTemplateCombos()
{
    fillingCombos = true;
    if (!sources.isEmpty()) {
        ui->editSourceBtn->setEnabled(true);
        ui->deleteSourceBtn->setEnabled(true);
        ui->sourceComboBox->setEnabled(true);
        ui->addTemplateBtn->setEnabled(true);
        for (const DataSource &source : qAsConst(sources))
            ui->sourceComboBox->addItem(source.name);
        ui->sourceComboBox->setCurrentIndex(0);
    }
    if (!templates.isEmpty()) {
        ui->templateComboBox->setEnabled(true);
        ui->editTemplateBtn->setEnabled(true);
        ui->copyTemplateBtn->setEnabled(true);
        ui->deleteTemplateBtn->setEnabled(true);
        for (const LabelTemplate &labelTemplate : qAsConst(templates))
            ui->templateComboBox->addItem(labelTemplate.name);
        ui->templateComboBox->setCurrentIndex(0);
    }
    fillingCombos = false;
}

void MainWindow::on_sourceComboBox_currentIndexChanged(int index)
{
    Q_UNUSED(index);
    reloadSource();
}

void MainWindow::on_templateComboBox_currentIndexChanged(int index)
{
    Q_UNUSED(index);
    reloadSource();
}

void MainWindow::reloadSource()
{
    // Internal rows are loading: the reload runs once they are in.
    if (rowsLoading > 0) {
        reloadPutOff = true;
        return;
    }
    ui->selectAllBtn->setEnabled(false);
    ui->setCountBtn->setEnabled(false);
    ui->previewBtn->setEnabled(false);
    ui->printBtn->setEnabled(false);
    ui->tableView->setEnabled(false);
    ui->setFieldsBtn->setEnabled(true);
    ui->dataPathLineEdit->hide();
    ui->setDataBtn->hide();
    ui->addRowBtn->hide();
    ui->removeRowBtn->hide();
    ui->setFieldsBtn->show();
    showRows(nullptr);

    stopCsvWatcher();

    const int sourceIndex = ui->sourceComboBox->currentIndex();
    currentSource = sourceIndex >= 0 && sourceIndex < sources.size() ? sources.at(sourceIndex) : DataSource();
    const int templateIndex = ui->templateComboBox->currentIndex();
    currentTemplate = templateIndex >= 0 && templateIndex < templates.size() ? templates.at(templateIndex)
                                                                              : LabelTemplate();
    columnBounds = boundsOfPair(fieldBounds, currentTemplate.id, currentSource.id);
    if (currentSource.type == Inside)
        columnBounds = inTemplateFieldOrder(columnBounds, currentTemplate.fields);

    ui->dataPathLineEdit->setText(currentSource.path);

    updateTrayIcon();
    currentTemplate.updateStaticOnly();
    if (currentTemplate.staticOnly) {
        ui->printBtn->setEnabled(true);
        return;
    }

    if (currentSource.fields.isEmpty() || currentTemplate.fields.isEmpty() || columnBounds.isEmpty()
        || fillingCombos) {
        ui->selectedRowsCountLabel->setText(QStringLiteral("---"));
        return;
    }

    setDataControlsEnabled(true);
    switch (currentSource.type) {
    case Csv:
        startCsvReader();
        break;
    case Excel:
        startExcelReader();
        break;
    case Inside:
        ui->setFieldsBtn->hide();
        showInternalSourceTable();
        break;
    default:
        break;
    }
    if (ui->dataPathLineEdit->isVisibleTo(this)) {
        QPalette palette = ui->dataPathLineEdit->palette();
        palette.setColor(QPalette::Text,
                         isRegularFile(ui->dataPathLineEdit->text()) ? Qt::black : Qt::red);
        ui->dataPathLineEdit->setPalette(palette);
    }
    updateSelectedRowsLabel();
}

QWidget *MainWindow::createWaitingWidget()
{
    auto *waiting = new QWidget(this, Qt::Window | Qt::FramelessWindowHint);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->setMinimumSize(64, 64);
    waiting->setMaximumSize(64, 64);
    waiting->setAttribute(Qt::WA_NoSystemBackground);
    waiting->setAttribute(Qt::WA_TranslucentBackground);
    // No WA_PaintOnScreen: without a paint engine of its own the widget would
    // not paint at all, and the animation would never be seen.
    waiting->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(waiting);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(waiting);
    label->setStyleSheet(QStringLiteral("QLabel { background-color : rgba(255, 255, 255, 0);}"));
    auto *movie = new QMovie(QStringLiteral(":/loading2.gif"), QByteArray(), label);
    label->setMovie(movie);
    layout->addWidget(label);
    // Without a compositing manager the translucent background is drawn black;
    // shaped to the frame's own pixels, the window shows only the spinner either way.
    connect(movie, &QMovie::frameChanged, waiting,
            [waiting, movie]() { waiting->setMask(movie->currentPixmap().mask()); });
    movie->start();
    return waiting;
}

namespace {

// Disables the window and shows the waiting animation over it.
QWidget *startWaiting(MainWindow *window)
{
    QWidget *waiting = window->createWaitingWidget();
    waiting->move(window->geometry().center() - QPoint(32, 32));
    waiting->show();
    window->setEnabled(false);
    return waiting;
}

// Ends what startWaiting began; the window is enabled again unless it was
// disabled before (a wait within another one).
void endWaiting(MainWindow *window, QWidget *waiting, bool wasEnabled)
{
    waiting->close();
    delete waiting;
    window->setEnabled(wasEnabled);
}

// Runs a reader on a thread of its own; the GUI thread keeps processing
// events, with the window disabled, until on_readerFinished took the model.
void runReader(MainWindow *window, SourceReader *reader)
{
    QString error;
    if (!reader->loadSettings(error)) {
        delete reader;
        showError(window, error);
        return;
    }

    const bool wasEnabled = window->isEnabled();
    QWidget *waiting = startWaiting(window);

    auto *thread = new QThread;
    reader->moveToThread(thread);
    QObject::connect(thread, &QThread::started, reader, &SourceReader::process);
    QObject::connect(reader, &SourceReader::finished, thread, &QThread::quit);
    QObject::connect(reader, &SourceReader::finished, reader, &QObject::deleteLater);
    QObject::connect(reader, &SourceReader::returnValues, window, &MainWindow::on_readerFinished);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);

    window->readerRunning = true;
    thread->start(QThread::InheritPriority);
    // The reader cannot end before its model is taken, so a thread that is not
    // running was never started: nothing would ever end the wait below.
    if (!thread->isRunning()) {
        window->readerRunning = false;
        delete reader;
        delete thread;
    }
    // Sleeps until events arrive instead of spinning; the queued returnValues wakes it.
    while (window->readerRunning)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);

    endWaiting(window, waiting, wasEnabled);
}

} // namespace

MainWindow::RowsLoading::RowsLoading(MainWindow *window)
    : window(window), hold(window->printQueue), pauses(new LoadPauses([this]() { pause(); }))
{
    if (window->rowsLoading++ == 0 && window->currentSource.type == Inside) {
        // The model shown may be refilled; it is shown again by the reload that follows.
        window->showRows(nullptr);
        window->followCheckedRows();
    }
}

MainWindow::RowsLoading::~RowsLoading()
{
    pauses.reset();
    if (waiting)
        endWaiting(window, waiting, wasEnabled);
    if (--window->rowsLoading == 0 && window->reloadPutOff) {
        window->reloadPutOff = false;
        window->reloadSource();
    }
}

void MainWindow::RowsLoading::pause()
{
    if (!waiting) {
        wasEnabled = window->isEnabled();
        waiting = startWaiting(window);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void MainWindow::startCsvReader()
{
    runReader(this, new CsvReader(currentSource, columnBounds,
                                  csvWatcher ? csvWatcher->database : QSqlDatabase()));
}

void MainWindow::startExcelReader()
{
    runReader(this, new ExcelReader(currentSource, columnBounds));
}

void MainWindow::on_readerFinished()
{
    QSharedPointer<QStandardItemModel> model;
    if (auto *reader = qobject_cast<SourceReader *>(sender())) {
        // The window owns the model from here on, like any other it shows.
        model.reset(reader->model);
        reader->done = true;
    }
    if (!model) {
        readerRunning = false;
        return;
    }

    QStringList labels;
    labels << GeneralContext::tr("Print");
    for (const FieldBound &bound : qAsConst(columnBounds)) {
        for (const Field &field : qAsConst(currentTemplate.fields)) {
            if (field.id == bound.templateFieldId)
                labels << field.name;
        }
    }
    labels << GeneralContext::tr("Count");
    model->setHorizontalHeaderLabels(labels);

    showRows(model);
    ui->tableView->setSelectionBehavior(QAbstractItemView::SelectItems);
    ui->tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    fitColumns(ui->tableView);

    readerRunning = false;

    if (settingsTrackChanges(currentSource.settings) && csvWatcher) {
        if (!csvWatcher->setParameters(currentSource.path, currentSource.fields, columnBounds,
                                       currentSource.settings, currentSource.id)) {
            showError(this, QStringLiteral("Ошибка при установке параметров потоку чтения изменений в файле!"));
            return;
        }
        watchedSourceId = currentSource.id;
        watchedRun = csvWatcher->currentRun();
        csvWatcher->clearStop();
        csvWatcherThread->start(QThread::InheritPriority);
    }

    connect(model.data(), &QAbstractItemModel::dataChanged, this, &MainWindow::recountSelectedRows);
}

void MainWindow::showInternalSourceTable()
{
    // A template without a table shows no model; nothing is added to the map.
    const QSharedPointer<QStandardItemModel> model = currentSource.tables.value(currentTemplate.id);
    showRows(model);
    ui->tableView->setSelectionBehavior(QAbstractItemView::SelectItems);
    ui->tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->tableView->hideColumn(0);
    fitColumns(ui->tableView);
    if (!model)
        return;
    connect(model.data(), &QAbstractItemModel::dataChanged, this, &MainWindow::on_tableView_dataChanged,
            Qt::UniqueConnection);
    connect(model.data(), &QAbstractItemModel::dataChanged, this, &MainWindow::recountSelectedRows,
            Qt::UniqueConnection);
}

void MainWindow::showRows(const QSharedPointer<QStandardItemModel> &rows)
{
    ui->tableView->setModel(rows.data());
    shownRows = rows;
}
