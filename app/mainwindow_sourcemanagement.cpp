// Creating, editing and deleting sources, and choosing a file source's data file.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "sources/errorbox.h"
#include "sources/newsourcewizard.h"
#include "sources/sourcecsvdialog.h"
#include "sources/sourceexceldialog.h"
#include "store/directories.h"
#include "files/regularfile.h"
#include "store/stores.h"
#include "store/tableaccess.h"
#include "store/translation.h"

#include <QFileDialog>

namespace {

// Runs a source's edit dialog; true and `edited` replaced when accepted.
template <typename Dialog>
bool runEditDialog(DataSource &edited)
{
    Dialog dialog(edited, GeneralContext::tr("Edit source"), nullptr);
    prepareSourceDialog(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Only an accepted dialog's source is copied back; the caller still decides whether and how to
    // store it.
    edited = dialog.source;
    return true;
}

} // namespace

void MainWindow::on_addSourceBtn_clicked()
{
    setEnabled(true);
    DataSource source;
    {
        // The wizard lives only in this block, and its source is copied out before the wizard is
        // destroyed.
        CreateSourceDialog wizard(nullptr);
        prepareSourceDialog(&wizard);
        if (wizard.exec() != QDialog::Accepted)
            return;
        source = wizard.source;
    }

    if (source.type == Inside) {
        // The source gets a fresh handle, so the connection opened below is the only one it
        // carries.
        source.db = QSqlDatabase();
        bool ok = false;
        const QString directory = appDataDirectory(ok);
        // Without a data directory there is no place for the source's database.
        if (!ok) {
            showError(this, directory);
            return;
        }
        if (!openDatabase(source.db, sourceDatabasePath(directory, source.id))) {
            // The error text is read before the connection is forgotten, since it comes from that
            // connection.
            showError(this, databaseErrorText(source.db));
            forgetConnection(source.db);
            return;
        }
        // Each template adds its own bound fields, so an internal source ends up holding the
        // fields of every template.
        for (const LabelTemplate &labelTemplate : qAsConst(templates)) {
            source.fields << bindTemplateFieldsToSource(labelTemplate, source.id);
            // Such a template gets its table once its ids are changed, as at start-up.
            if (!dataColumnProblem(labelTemplate.fields).isEmpty())
                continue;
            QString error;
            source.createDataTable(labelTemplate, error);
            // Loading the new, empty table gives the model its headers and no rows.
            source.reloadDataModel(labelTemplate);
        }
    }

    // A failed insert is only reported. The source still joins the list and the combo.
    sources.append(source);
    ui->editSourceBtn->setEnabled(true);
    ui->deleteSourceBtn->setEnabled(true);
    ui->sourceComboBox->setEnabled(true);
    ui->addTemplateBtn->setEnabled(true);

    QString error;
    if (!insertSource(database, source, error))
        showError(this, error);

    ui->sourceComboBox->addItem(source.name);
    const int last = ui->sourceComboBox->count() - 1;
    // Adding to an empty combo already makes index 0 current and starts a reload. For example,
    // with 2 items and item 0 current, the new item is at index 2 and is selected here, which
    // triggers the one reload.
    if (ui->sourceComboBox->currentIndex() != last)
        ui->sourceComboBox->setCurrentIndex(last);
}

void MainWindow::on_editSourceBtn_clicked()
{
    const int idx = ui->sourceComboBox->currentIndex();
    // An empty combo reports -1, so nothing is edited.
    if (idx < 0 || idx >= sources.size())
        return;
    currentSource = sources.at(idx);
    DataSource edited = currentSource;

    // A type without a dialog counts as accepted and stores its unchanged source.
    bool accepted = true;
    switch (edited.type) {
    case Csv:
        accepted = runEditDialog<SourceCsvDialog>(edited);
        break;
    case Excel:
        accepted = runEditDialog<SourceExcelDialog>(edited);
        break;
    case Inside:
        accepted = runEditDialog<SourceInsideDialog>(edited);
        break;
    default:
        break;
    }
    if (!accepted)
        return;

    // The fields are rewritten in their new order, with the source, in one
    // transaction: a file source's columns follow the order its fields are
    // read back in, and a field renamed or added in place must keep its place.
    if (!beginTransaction(database)) {
        showError(this, databaseErrorText(database));
        return;
    }
    // The bindings are trimmed on a copy. The window's list takes that copy only after the commit,
    // so after a rollback it still matches the stored rows.
    QList<FieldBound> kept = fieldBounds;
    for (const Field &field : qAsConst(currentSource.fields)) {
        if (fieldIndex(edited.fields, field.id) < 0)
            kept = removeBoundsBySourceField(kept, currentSource.id, field.id, database);
    }
    QString error;
    // Equal fields skip the rewrite. Because of the short circuit, the source is updated only
    // after its fields are stored.
    const bool stored = (edited.fields == currentSource.fields || replaceFields(database, edited.id, edited.fields, error))
                     && updateSource(database, edited, error);
    if (!stored || !commitTransaction(database)) {
        // An empty error means the failure came from the commit or from a call that gave no text,
        // so the database's own message is shown.
        if (error.isEmpty())
            error = databaseErrorText(database);
        rollbackTransaction(database);
        showError(this, error);
        return;
    }
    fieldBounds = kept;

    sources[idx] = edited;
    // The item is removed and reinserted while the flag is set, which keeps the index-change
    // reload from starting readers. The single reload at the end then runs with the flag cleared.
    fillingCombos = true;
    ui->sourceComboBox->removeItem(idx);
    ui->sourceComboBox->insertItem(idx, edited.name);
    if (ui->sourceComboBox->currentIndex() != idx)
        ui->sourceComboBox->setCurrentIndex(idx);
    fillingCombos = false;
    reloadSource();
}

void MainWindow::on_deleteSourceBtn_clicked()
{
    const int idx = ui->sourceComboBox->currentIndex();
    if (idx < 0 || idx >= sources.size())
        return;
    DataSource source = sources.at(idx);

    QString error;
    // A failed delete is reported, but the source is still removed from memory and from the combo.
    if (!deleteSource(database, source, error))
        showError(this, error);
    fieldBounds = removeBoundsBySource(fieldBounds, source.id, database);

    sources.removeAt(idx);
    // Removing the combo item moves the current index, and that change triggers the reload for the
    // source now shown.
    currentSource = DataSource();

    ui->sourceComboBox->removeItem(idx);
    if (sources.isEmpty()) {
        ui->editSourceBtn->setEnabled(false);
        ui->deleteSourceBtn->setEnabled(false);
        ui->sourceComboBox->setEnabled(false);
        ui->dataPathLineEdit->clear();
    }
}

void MainWindow::on_dataPathLineEdit_textChanged(const QString &text)
{
    // reloadSource hides this edit before it sets the path, so its own setText comes back here
    // without storing or reloading.
    if (!ui->dataPathLineEdit->isVisibleTo(this))
        return;
    QPalette palette = ui->dataPathLineEdit->palette();
    if (!isRegularFile(text)) {
        // Empty text keeps its colour; a non-empty bad path turns red. In both cases no rows or
        // column bindings are left.
        if (!text.isEmpty()) {
            palette.setColor(QPalette::Text, Qt::red);
            ui->dataPathLineEdit->setPalette(palette);
        }
        showRows(nullptr);
        columnBounds.clear();
        return;
    }
    palette.setColor(QPalette::Text, Qt::black);
    ui->dataPathLineEdit->setPalette(palette);
    const int idx = ui->sourceComboBox->currentIndex();
    if (idx >= 0 && idx < sources.size()) {
        // The path is stored before the reload so that the reader opens the new file.
        sources[idx].path = text;
        QString error;
        if (!updateSource(database, sources.at(idx), error))
            showError(this, error);
    }
    reloadSource();
}

void MainWindow::on_setDataBtn_clicked()
{
    QString filter;
    switch (currentSource.type) {
    case Csv:
        filter = QStringLiteral("CSV files (*.csv *.txt)");
        break;
    case Excel:
        filter = QStringLiteral("Excel files (*.xlsx *.xls)");
        break;
    default:
        filter = QStringLiteral("Any file (*.*)");
        break;
    }
    const QString path = QFileDialog::getOpenFileName(
        this, GeneralContext::tr("Open Accepted file"), QString(), filter);
    // A cancelled dialog returns an empty path.
    if (path.isEmpty())
        return;
    const QString shown = ui->dataPathLineEdit->text();
    ui->dataPathLineEdit->setText(path);
    // setText signals only on a change, so choosing the path already shown needs its own reload to
    // read the file again.
    if (path == shown)
        reloadSource();
}
