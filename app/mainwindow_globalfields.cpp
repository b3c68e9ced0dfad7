// The global-fields view: an SQL table model on the main connection, edited in
// place, with its add and delete buttons.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "documents/globalfields.h"
#include "sources/errorbox.h"
#include "store/tableaccess.h"
#include "store/translation.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QSqlTableModel>

namespace {

// A field about to be deleted is used in a template: a warning box without
// parent, Cancel its default, asks whether to delete it all the same.
bool askToDeleteUsedField(const QString &fieldName, const QString &templateName)
{
    // The field name and the template name fill the message in that order; deleteGlobalFields
    // receives this function as its question and calls it for a field a template uses.
    const QString text = GeneralContext::tr("Global field \"%1\" is used in template \"%2\". Do you really want "
                                            "to delete it? You will have to correct all formulae that use this field.")
                             .arg(fieldName, templateName);
    // Only an explicit Ok deletes; Cancel, the default button, or any other answer returns false
    // and the field is kept.
    return QMessageBox::warning(nullptr, GeneralContext::tr("Warning"), text, QMessageBox::Ok | QMessageBox::Cancel,
                                QMessageBox::Cancel)
        == QMessageBox::Ok;
}

} // namespace

// Creates the table when it is missing, then puts an editable SQL model over it in the view; false
// only when the table could not be created, and then the view gets no model.
bool MainWindow::initGlobalFields()
{
    if (!tableExists(database, globalFieldsTableName)) {
        QString error;
        if (!createGlobalFieldsTable(database, error)) {
            showError(this, error);
            return false;
        }
    }
    // The view is the model's QObject parent, so the model lives and dies with the view.
    auto *model = new QSqlTableModel(ui->globalFieldsView, databaseCopy(database));
    model->setTable(globalFieldsTableName);
    model->select();
    // With OnFieldChange each edited cell goes to the database as soon as the edit is committed,
    // so the view has no separate save step.
    model->setEditStrategy(QSqlTableModel::OnFieldChange);
    model->setHeaderData(0, Qt::Horizontal, tr("Name"), Qt::EditRole);
    model->setHeaderData(1, Qt::Horizontal, tr("Value"), Qt::EditRole);
    ui->globalFieldsView->setModel(model);
    // The table's last column is kept from the operator; hiding it by count stays right whatever
    // number of columns the table has.
    ui->globalFieldsView->hideColumn(model->columnCount() - 1);
    ui->globalFieldsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    QHeaderView *header = ui->globalFieldsView->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    return true;
}

void MainWindow::on_addGlobalField_clicked()
{
    // The handlers need the QSqlTableModel set in initGlobalFields; any other model, or none, adds
    // nothing.
    auto *model = qobject_cast<QSqlTableModel *>(ui->globalFieldsView->model());
    if (!model) {
        QMessageBox::critical(this, tr("Error"),
                              tr("Failed to add new field! Database error: %1")
                                  .arg(tr("Convertion from abstract to sql table model failed.")),
                              QMessageBox::Ok);
        return;
    }
    QString error;
    if (!appendGlobalField(model, error))
        QMessageBox::critical(this, tr("Error"), error, QMessageBox::Ok);
}

void MainWindow::on_deleteGlobalField_clicked()
{
    QItemSelectionModel *selection = ui->globalFieldsView->selectionModel();
    // The selection model is null while the view has no model, which also ends here.
    if (!selection || !selection->hasSelection()) {
        QMessageBox::warning(this, tr("Warning"), tr("Please select one or more fields first."), QMessageBox::Ok);
        return;
    }
    auto *model = qobject_cast<QSqlTableModel *>(ui->globalFieldsView->model());
    if (!model) {
        QMessageBox::critical(this, tr("Error"), tr("Convertion from abstract to sql table model failed."),
                              QMessageBox::Ok);
        return;
    }
    QString error;
    // selectedRows(0) gives one index per fully selected row; with templates and the question,
    // deleteGlobalFields can ask before removing a field some template uses.
    if (!deleteGlobalFields(model, selection->selectedRows(0), templates, askToDeleteUsedField, error))
        QMessageBox::critical(this, tr("Error"), error, QMessageBox::Ok);
}
