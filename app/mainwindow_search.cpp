// The search box above the rows table: a background search over the field
// columns, the show-all, and print-when-found for a single match.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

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

    // The task never touches the model: it gets a copy of the field texts.
    const int first = firstFieldColumn(currentSource.type);
    const int last = model->columnCount() - 2;
    QList<QStringList> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList texts;
        for (int column = first; column <= last; ++column)
            texts << model->index(row, column).data(Qt::DisplayRole).toString();
        rows << texts;
    }

    const int request = ++searchRequest;
    followSearchModel(model);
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

void MainWindow::searchRows(const QString &text, const QList<QStringList> &rows, int request)
{
    QMap<int, bool> result;
    for (int row = 0; row < rows.size(); ++row) {
        result[row] = false;
        for (const QString &cell : rows.at(row)) {
            if (cell.indexOf(text, 0, Qt::CaseInsensitive) >= 0)
                result[row] = true;
        }
    }
    // Back to the GUI thread, where a newer request makes this result stale.
    QMetaObject::invokeMethod(
        this, [this, request, result]() { deliverSearchResult(request, result); }, Qt::QueuedConnection);
}

void MainWindow::deliverSearchResult(int request, const QMap<int, bool> &result)
{
    if (request != searchRequest || searchModel != ui->tableView->model())
        return;
    pendingSearchTags << SearchTag{request, true};
    emit toggleRows(result);
}

// Row numbers of a result only hold while the rows stay where they were:
// removed rows or a table refilled in place make a pending result stale.
void MainWindow::followSearchModel(QAbstractItemModel *model)
{
    if (searchModel == model && searchModelGuard)
        return;
    delete searchModelGuard;
    searchModelGuard = nullptr;
    searchModel = model;
    if (!model)
        return;
    searchModelGuard = new QObject(this);
    const auto invalidate = [this]() { ++searchRequest; };
    connect(model, &QAbstractItemModel::modelReset, searchModelGuard, invalidate);
    connect(model, &QAbstractItemModel::rowsRemoved, searchModelGuard, invalidate);
    connect(model, &QAbstractItemModel::rowsMoved, searchModelGuard, invalidate);
    connect(model, &QAbstractItemModel::layoutChanged, searchModelGuard, invalidate);
}

// After a print the rows come back without print-when-found, which would
// otherwise print a one-row table again.
void MainWindow::showAllRows()
{
    requestShowAll(false);
}

void MainWindow::requestShowAll(bool mayPrint)
{
    QMap<int, bool> result;
    QAbstractItemModel *model = ui->tableView->model();
    for (int row = 0; model && row < model->rowCount(); ++row)
        result[row] = true;
    const int request = ++searchRequest;
    followSearchModel(model);
    emit hideProgressBar();
    pendingSearchTags << SearchTag{request, mayPrint};
    emit toggleRows(result);
}

void MainWindow::on_toggleRows_received(QMap<int, bool> result)
{
    QAbstractItemModel *model = ui->tableView->model();
    bool mayPrint = true;
    if (!pendingSearchTags.isEmpty()) {
        const SearchTag tag = pendingSearchTags.takeFirst();
        // Another request or another table came since: this result is stale.
        if (tag.request != searchRequest || model != searchModel)
            return;
        mayPrint = tag.mayPrint;
    }
    if (!model)
        return;

    int matches = 0;
    int matchedRow = -1;
    for (auto it = result.cbegin(); it != result.cend(); ++it) {
        if (it.key() < 0 || it.key() >= model->rowCount())
            continue;
        ui->tableView->setRowHidden(it.key(), !it.value());
        if (it.value()) {
            ++matches;
            matchedRow = it.key();
        }
    }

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
