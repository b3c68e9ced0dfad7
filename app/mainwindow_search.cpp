// The search box above the rows table: a background search over the field
// columns, the show-all, and print-when-found for a single match.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/rowsearch.h"
#include "store/rowmodel.h"

#include <QThreadPool>
#include <QtConcurrent>

void MainWindow::initSearch()
{
    ui->searchProgressBar->hide();
    qRegisterMetaType<QMap<int, bool>>("QMap<int, bool>");
    connect(this, &MainWindow::hideProgressBar, ui->searchProgressBar, &QWidget::hide, Qt::QueuedConnection);
    connect(this, &MainWindow::toggleRows, this, &MainWindow::on_toggleRows_received, Qt::QueuedConnection);
    connect(&searchWatcher, &QFutureWatcherBase::started, ui->searchProgressBar, &QWidget::show);
    connect(&searchWatcher, &QFutureWatcherBase::finished, ui->searchProgressBar, &QWidget::hide);
    connect(&searchWatcher, &QFutureWatcherBase::progressRangeChanged, ui->searchProgressBar,
            &QProgressBar::setRange);
    connect(&searchWatcher, &QFutureWatcherBase::progressValueChanged, ui->searchProgressBar,
            &QProgressBar::setValue);
}

void MainWindow::on_searchLineEdit_returnPressed()
{
    QAbstractItemModel *model = ui->tableView->model();
    if (!model)
        return;
    const QString text = ui->searchLineEdit->text();
    if (text.isEmpty()) {
        requestShowAll(true);
        return;
    }
    if (text.size() <= 2)
        return;

    const int request = searchRequests.start(model);
    // The task never touches the model: it gets a copy of the field texts.
    SearchSnapshot rows;
    try {
        rows = SearchSnapshot::take(model, firstFieldColumn(currentSource.type), model->columnCount() - 2);
    } catch (...) {
        // No copy, no search (no memory for it): the rows stay as they are.
        return;
    }
    // Each task first waits for the one before it, so that waiting for the
    // latest future (at shutdown) waits for every task that may still post
    // its result to this window.
    const QFuture<void> previous = searchFuture;
    searchFuture = QtConcurrent::run(QThreadPool::globalInstance(), [this, text, rows, request, previous]() {
        QFuture<void>(previous).waitForFinished();
        searchRows(text, rows, request);
    });
    searchWatcher.setFuture(searchFuture);
}

void MainWindow::searchRows(const QString &text, const SearchSnapshot &rows, int request)
{
    try {
        const QMap<int, bool> result = searchResultOf(findMatchingRows(rows, text));
        // Back to the GUI thread, where a newer request makes this result stale.
        QMetaObject::invokeMethod(
            this, [this, request, result]() { deliverSearchResult(request, result); }, Qt::QueuedConnection);
    } catch (...) {
        // A search that fails (no memory for it) ends without a result, the
        // rows staying as they are; nothing may leave the pool thread, nor
        // wait in the future for the shutdown to rethrow.
    }
}

void MainWindow::deliverSearchResult(int request, const QMap<int, bool> &result)
{
    if (searchRequests.send(request, ui->tableView->model(), true))
        emit toggleRows(result);
}

// After a print the rows come back without print-when-found, which would
// otherwise print a one-row table again.
void MainWindow::showAllRows()
{
    requestShowAll(false);
}

void MainWindow::requestShowAll(bool mayPrint)
{
    QAbstractItemModel *model = ui->tableView->model();
    const QMap<int, bool> result = showAllResult(model ? model->rowCount() : 0);
    const int request = searchRequests.start(model);
    emit hideProgressBar();
    searchRequests.send(request, model, mayPrint);
    emit toggleRows(result);
}

void MainWindow::on_toggleRows_received(QMap<int, bool> result)
{
    QAbstractItemModel *model = ui->tableView->model();
    bool mayPrint = true;
    // Another request or another table came since: this result is stale.
    if (!searchRequests.receive(model, mayPrint))
        return;
    if (!model)
        return;

    // Only rows whose state changes are touched, with updates off: otherwise
    // every row hidden or shown recomputes the position of every other row.
    QTableView *view = ui->tableView;
    const bool updates = view->updatesEnabled();
    view->setUpdatesEnabled(false);
    int matches = 0;
    int matchedRow = -1;
    forEachRun(result, model->rowCount(), [&](int begin, int end, bool match) {
        for (int row = begin; row < end; ++row) {
            if (view->isRowHidden(row) == match)
                view->setRowHidden(row, !match);
        }
        if (match) {
            matches += end - begin;
            matchedRow = begin;
        }
    });
    view->setUpdatesEnabled(updates);

    if (!mayPrint || matches != 1 || !ui->printWhenFoundCheckBox->isChecked())
        return;
    model->setData(model->index(matchedRow, checkColumn(currentSource.type)), Qt::Checked, Qt::CheckStateRole);
    on_printBtn_clicked();
}

void MainWindow::on_clearSearchLineEdit_clicked()
{
    ui->searchLineEdit->clear();
    ui->searchLineEdit->setFocus(Qt::OtherFocusReason);
    requestShowAll(true);
}
