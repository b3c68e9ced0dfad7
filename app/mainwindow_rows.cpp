// The operator's tools on the rows table: checked-rows label, check all,
// copy counts, adding and removing rows, and the write-back of every edit of
// an internal source into its data table.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/checkedrows.h"
#include "sources/errorbox.h"
#include "sources/prompts.h"
#include "store/rowmodel.h"
#include "store/tableaccess.h"
#include "store/translation.h"

#include <QIcon>
#include <QStandardItemModel>

namespace {

// Check all and set count change every row of the model, and an internal
// source's whole data table with one statement in one transaction. Meanwhile
// the write-back of single cells, called for each row the model changes,
// writes nothing.
bool bulkWriteRunning = false;

// Runs `changeModel`, then sets `column` to `value` in every row of an
// internal source's table. A failure shows one box and leaves the table as
// it was; the model keeps the change.
template <typename Body>
void changeWholeTable(QWidget *parent, bool internal, QSqlDatabase &db, const QString &table,
                      const QString &column, const QString &value, Body changeModel)
{
    bulkWriteRunning = true;
    changeModel();
    bulkWriteRunning = false;
    if (!internal)
        return;
    QString error;
    const bool inTransaction = beginTransaction(db);
    if (!inTransaction)
        error = databaseErrorText(db);
    // One statement is all or nothing, also without the transaction.
    bool written = updateAllRows(db, table, {column}, {value});
    if (!written && error.isEmpty())
        error = databaseErrorText(db);
    if (written && inTransaction && !commitTransaction(db)) {
        written = false;
        error = databaseErrorText(db);
    }
    if (!written && inTransaction)
        rollbackTransaction(db);
    if (!error.isEmpty())
        showError(parent, error);
}

} // namespace

void MainWindow::followCheckedRows()
{
    QAbstractItemModel *model = ui->tableView->model();
    const int column = checkColumn(currentSource.type);
    if (!checkedRows->follows(model, column))
        checkedRows->follow(model, column);
}

void MainWindow::updateSelectedRowsLabel()
{
    QAbstractItemModel *model = ui->tableView->model();
    if (currentTemplate.id.isEmpty() || currentSource.fields.isEmpty() || currentTemplate.fields.isEmpty()
        || columnBounds.isEmpty() || !model) {
        ui->selectedRowsCountLabel->setText(GeneralContext::tr("%n row(s) selected", nullptr, 0));
        return;
    }
    followCheckedRows();
    const int rows = model->rowCount();
    const int checked = checkedRows->count();
    ui->selectedRowsCountLabel->setText(GeneralContext::tr("%n row(s) selected", nullptr, checked));
    if (checked == 0) {
        ui->selectAllBtn->setIcon(QIcon(QStringLiteral(":/Icons/NewIcons/uncheck.jpg")));
        ui->selectAllBtn->setToolTip(GeneralContext::tr("Check all"));
    } else if (checked == rows) {
        ui->selectAllBtn->setIcon(QIcon(QStringLiteral(":/Icons/NewIcons/check.jpg")));
        ui->selectAllBtn->setToolTip(GeneralContext::tr("Uncheck all"));
    } else {
        ui->selectAllBtn->setIcon(QIcon(QStringLiteral(":/Icons/NewIcons/partially_checked.jpg")));
        ui->selectAllBtn->setToolTip(GeneralContext::tr("Uncheck all"));
    }
}

void MainWindow::recountSelectedRows(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (topLeft.column() != checkColumn(currentSource.type))
        return;
    // This listener may come before the count's own one.
    checkedRows->update(topLeft, bottomRight);
    updateSelectedRowsLabel();
}

void MainWindow::on_selectAllBtn_clicked()
{
    QAbstractItemModel *model = ui->tableView->model();
    if (!model)
        return;
    // Counting once at the end instead of once per row.
    const bool recounting =
        disconnect(model, &QAbstractItemModel::dataChanged, this, &MainWindow::recountSelectedRows);

    const bool checking = ui->selectAllBtn->toolTip() == GeneralContext::tr("Check all");
    if (checking) {
        ui->selectAllBtn->setIcon(QIcon(QStringLiteral(":/Icons/NewIcons/check.jpg")));
        ui->selectAllBtn->setToolTip(GeneralContext::tr("Uncheck all"));
    } else {
        ui->selectAllBtn->setIcon(QIcon(QStringLiteral(":/Icons/NewIcons/uncheck.jpg")));
        ui->selectAllBtn->setToolTip(GeneralContext::tr("Check all"));
    }

    // Setting a row to the state it holds changes nothing, so only the
    // others are touched: after a print only the rows that were printed.
    const int column = checkColumn(currentSource.type);
    const Qt::CheckState state = checking ? Qt::Checked : Qt::Unchecked;
    followCheckedRows();
    const QVector<int> changing = checkedRows->rowsNotHolding(state);
    changeWholeTable(this, currentSource.type == Inside, currentSource.db, currentTemplate.id,
                     QStringLiteral("print"), checking ? QStringLiteral("true") : QStringLiteral("false"), [&]() {
                         // No event runs meanwhile: the count is told at the end.
                         checkedRows->suspend();
                         for (int r : changing) {
                             if (r < model->rowCount())
                                 model->setData(model->index(r, column), state, Qt::CheckStateRole);
                         }
                         checkedRows->changed(changing, state);
                     });

    if (recounting)
        connect(model, &QAbstractItemModel::dataChanged, this, &MainWindow::recountSelectedRows,
                Qt::UniqueConnection);
    updateSelectedRowsLabel();
}

void MainWindow::on_setCountBtn_clicked()
{
    bool accepted = false;
    const int count = askInteger(this, GeneralContext::tr("Input dialog"), GeneralContext::tr("Input number: "), 0, 1,
                                 2147483647, &accepted);
    if (accepted)
        setCountForAllRows(count);
}

void MainWindow::setCountForAllRows(int count)
{
    QAbstractItemModel *model = ui->tableView->model();
    if (!model)
        return;
    const int column = countColumn(model->columnCount());
    changeWholeTable(this, currentSource.type == Inside, currentSource.db, currentTemplate.id,
                     QStringLiteral("count"), QString::number(count), [&]() {
                         for (int r = 0; r < model->rowCount(); ++r)
                             model->setData(model->index(r, column), count, Qt::EditRole);
                     });
}

void MainWindow::on_tableView_dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    Q_UNUSED(bottomRight);
    const QAbstractItemModel *model = topLeft.model();
    // A bulk change writes the whole table at once.
    if (currentSource.type != Inside || !model || bulkWriteRunning)
        return;
    const int c = topLeft.column();
    QString column;
    QString value;
    if (c == checkColumn(Inside)) {
        column = QStringLiteral("print");
        value = topLeft.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStringLiteral("true")
                                                                        : QStringLiteral("false");
    } else if (c == countColumn(model->columnCount())) {
        column = QStringLiteral("count");
        value = topLeft.data(Qt::DisplayRole).toString();
    } else if (c >= firstFieldColumn(Inside) && c - 2 < currentTemplate.fields.size()) {
        column = currentTemplate.fields.at(c - 2).id;
        value = topLeft.data(Qt::DisplayRole).toString();
    } else {
        return; // the number column is never written
    }
    QString error;
    if (!currentSource.updateDataRow(currentTemplate.id, model->index(topLeft.row(), numberColumn), {column}, {value},
                                     error))
        showError(this, error);
}

void MainWindow::on_addRowBtn_clicked()
{
    if (currentSource.type != Inside || !ui->tableView->model())
        return;
    QString error;
    if (!currentSource.addDataRow(currentTemplate, error))
        showError(this, error);
    // The row arrives whole, not as a check edit, so the label is recounted here.
    updateSelectedRowsLabel();
}

void MainWindow::on_removeRowBtn_clicked()
{
    if (currentSource.type != Inside || !ui->tableView->model())
        return;
    const QModelIndexList selected = ui->tableView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    QString error;
    if (!currentSource.removeDataRow(currentTemplate.id, selected.first().row(), error))
        showError(this, error);
    updateSelectedRowsLabel();
}
