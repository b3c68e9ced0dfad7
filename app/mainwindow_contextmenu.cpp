// The rows table's context menu: preview of a row, CSV export and the
// clearing of an internal source's data table.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include <QCursor>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

void MainWindow::on_customContextMenu_requested(const QPoint &pos)
{
    contextMenu->clear();
    const QModelIndex index = ui->tableView->indexAt(pos);
    // The administrator lock hides the preview button for the whole run.
    if (index.row() >= 0 && !ui->previewBtn->isHidden()) {
        ui->tableView->setCurrentIndex(index);
        contextMenu->addAction(QCoreApplication::translate("QObject", "Preview"));
    }
    contextMenu->addAction(QCoreApplication::translate("QObject", "Save table to CSV"));
    if (currentSource.type == Inside)
        contextMenu->addAction(QCoreApplication::translate("QObject", "Clear table"));
    contextMenu->exec(QCursor::pos());
}

void MainWindow::on_contextMenu_triggered(QAction *action)
{
    const QString text = action->text();
    if (text.contains(QCoreApplication::translate("QObject", "Preview"))) {
        const QModelIndex current = ui->tableView->currentIndex();
        if (current.isValid())
            previewRow(current.row());
    } else if (text.contains(QCoreApplication::translate("QObject", "Save table to CSV"))) {
        saveTableToCsv();
    } else if (text.contains(QCoreApplication::translate("QObject", "Clear table"))) {
        clearTable();
    }
}

void MainWindow::clearTable()
{
    QMessageBox question(QMessageBox::Question, QCoreApplication::translate("QObject", "VALMORIA Quintara"),
                         QCoreApplication::translate("QObject", "Delete all data?"),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.button(QMessageBox::Yes)->setText(QCoreApplication::translate("QObject", "Yes"));
    question.button(QMessageBox::No)->setText(QCoreApplication::translate("QObject", "No"));
    if (question.exec() != QMessageBox::Yes)
        return;

    const int index = ui->sourceComboBox->currentIndex();
    if (index < 0 || index >= sources.size() || sources.at(index).type != Inside)
        return;
    DataSource &source = sources[index];
    QString error;
    source.dropDataTable(currentTemplate.id, error);
    if (!source.createDataTable(currentTemplate, error))
        QMessageBox::critical(this, QCoreApplication::translate("QObject", "Error"), error, QMessageBox::Ok);
    // The model object stays the same (copies of the source share it); it takes the empty table.
    // The window's events run while its rows go; the reload below runs at the return.
    const RowsLoading loading(this);
    source.reloadDataModel(currentTemplate);
    reloadSource();
}
