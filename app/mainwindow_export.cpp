// Export of the rows table's field columns to a CSV file.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "sources/prompts.h"
#include "store/rowmodel.h"

#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

void MainWindow::saveTableToCsv()
{
    QAbstractItemModel *model = ui->tableView->model();
    const int columns = model ? model->columnCount() : 0;
    if (columns <= 2) {
        QMessageBox::warning(this, QCoreApplication::translate("QObject", "Warning"),
                             QCoreApplication::translate("QObject", "No data to save"), QMessageBox::Ok);
        return;
    }

    const QString fileName =
        QFileDialog::getSaveFileName(this, tr("Save to CSV file"), QString(), tr("CSV file (*.csv)"));
    if (fileName.isEmpty())
        return;

    QInputDialog input(this);
    input.setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    input.setCancelButtonText(QStringLiteral("Отмена"));
    input.setOkButtonText(QCoreApplication::translate("QObject", "Ok"));
    input.setLabelText(QCoreApplication::translate("QObject", "Separator: "));
    input.setTextValue(QStringLiteral(";"));
    input.setWindowTitle(QCoreApplication::translate("QObject", "Input separator"));
    input.setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    makeRoomForTitle(&input);
    if (input.exec() != QDialog::Accepted)
        return;
    const QString separator = input.textValue().left(1);

    // The operator must not take a file that was never written for an export.
    QFile file(fileName);
    const auto reportFailure = [this, &file, &fileName]() {
        QMessageBox::critical(this, QCoreApplication::translate("QObject", "Error"),
                              QCoreApplication::translate("QObject", "Cannot write the file %1: %2")
                                  .arg(QDir::toNativeSeparators(fileName), file.errorString()),
                              QMessageBox::Ok);
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        reportFailure();
        return;
    }
    const int first = firstFieldColumn(currentSource.type);
    const int last = columns - 2;
    QStringList header;
    for (int column = first; column <= last; ++column)
        header << model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    bool written = file.write((header.join(separator) + QStringLiteral("\r\n")).toLocal8Bit()) >= 0;
    for (int row = 0; row < model->rowCount() && written; ++row) {
        QStringList cells;
        for (int column = first; column <= last; ++column)
            cells << model->index(row, column).data(Qt::DisplayRole).toString();
        written = file.write((cells.join(separator) + QStringLiteral("\r\n")).toLocal8Bit()) >= 0;
    }
    if (!file.flush())
        written = false;
    file.close();
    if (!written) {
        reportFailure();
    }
}
