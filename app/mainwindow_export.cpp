// Export of the rows table's field columns to a CSV file.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "files/wholewrite.h"
#include "sources/errorbox.h"
#include "sources/prompts.h"
#include "store/rowmodel.h"
#include "store/translation.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QSaveFile>

namespace {

// Writes the header and the rows of the columns first to last. The operator
// must not take a file that was never written for an export, nor lose the
// file that was there: the export goes into a file of its own, which takes
// the chosen name only once it is whole, and is gone when that failed.
bool writeCsvFile(const QString &fileName, const QAbstractItemModel *model, int first, int last,
                  const QString &separator, QString *error)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    QStringList header;
    for (int column = first; column <= last; ++column)
        header << model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    // Lines go to the unbuffered file in pieces of some size.
    QByteArray piece = (header.join(separator) + QStringLiteral("\r\n")).toLocal8Bit();
    bool written = true;
    for (int row = 0; row < model->rowCount() && written; ++row) {
        QStringList cells;
        for (int column = first; column <= last; ++column)
            cells << model->index(row, column).data(Qt::DisplayRole).toString();
        piece += (cells.join(separator) + QStringLiteral("\r\n")).toLocal8Bit();
        if (piece.size() >= (1 << 16)) {
            written = writeWhole(file, piece);
            piece.clear();
        }
    }
    if (written && writeWhole(file, piece) && file.commit())
        return true;
    *error = file.errorString();
    return false;
}

} // namespace

void MainWindow::saveTableToCsv()
{
    QAbstractItemModel *model = ui->tableView->model();
    const int columns = model ? model->columnCount() : 0;
    if (columns <= 2) {
        QMessageBox::warning(this, GeneralContext::tr("Warning"),
                             GeneralContext::tr("No data to save"), QMessageBox::Ok);
        return;
    }

    const QString fileName =
        QFileDialog::getSaveFileName(this, tr("Save to CSV file"), QString(), tr("CSV file (*.csv)"));
    if (fileName.isEmpty())
        return;

    QInputDialog input(this);
    input.setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    input.setCancelButtonText(QStringLiteral("Отмена"));
    input.setOkButtonText(GeneralContext::tr("Ok"));
    input.setLabelText(GeneralContext::tr("Separator: "));
    input.setTextValue(QStringLiteral(";"));
    input.setWindowTitle(GeneralContext::tr("Input separator"));
    input.setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    makeRoomForTitle(&input);
    if (input.exec() != QDialog::Accepted)
        return;
    const QString separator = input.textValue().left(1);

    QString error;
    if (!writeCsvFile(fileName, model, firstFieldColumn(currentSource.type), columns - 2, separator, &error)) {
        showError(this, GeneralContext::tr("Cannot write the file %1: %2")
                            .arg(QDir::toNativeSeparators(fileName), error));
    }
}
