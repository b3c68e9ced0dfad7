// Label templates: adding, editing, copying and deleting them, the hand-over
// to the driver's label designer, and the preview of one row through it.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/errorbox.h"
#include "documents/globalfields.h"
#include "documents/previewdocument.h"
#include "documents/templatedocument.h"
#include "printing/designer.h"
#include "sources/prompts.h"
#include "store/rowmodel.h"
#include "store/stores.h"
#include "store/tableaccess.h"
#include "store/translation.h"

#include <QCoreApplication>
#include <QIcon>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QStandardItemModel>

namespace {

// The resolution the designer is opened with.
const QString designerResolution = QStringLiteral("203");

} // namespace

void MainWindow::on_addTemplateBtn_clicked()
{
    if (sources.isEmpty()) {
        showError(this, QStringLiteral("Нет добавленных источников печати..."));
        return;
    }
    const PrintQueue::Hold hold(printQueue);
    QString document;
    QString name;
    if (openDesigner(buildDataDescription(QString()), GeneralContext::tr("New template"), document, name))
        addTemplate(name, document);
}

void MainWindow::on_copyTemplateBtn_clicked()
{
    // rfid items keep their ids, so a template stored before its ids were
    // checked would be copied with them.
    const QString document = renewItemIds(currentTemplate.xml);
    const QString problem = designerDocumentProblem(document);
    if (!problem.isEmpty()) {
        showError(this, problem);
        return;
    }
    const QString name = askTemplateName(currentTemplate.name);
    if (name.isEmpty())
        return;
    addTemplate(name, document);
}

void MainWindow::addTemplate(const QString &name, const QString &document)
{
    LabelTemplate added;
    added.id = generateId();
    added.name = name;
    added.xml = document;
    added.fields = syncTemplateFields(database, added.id, document);

    QStringList headers{QStringLiteral("number"), GeneralContext::tr("Print")};
    for (const Field &field : qAsConst(added.fields))
        headers << field.name;
    headers << GeneralContext::tr("Count");

    for (DataSource &source : sources) {
        if (source.type != Inside)
            continue;
        source.fields.append(bindTemplateFieldsToSource(added, source.id));
        const auto model = QSharedPointer<QStandardItemModel>::create();
        model->setHorizontalHeaderLabels(headers);
        source.tables.insert(added.id, model);

        if (!beginTransaction(source.db)) {
            showError(this, databaseErrorText(source.db));
            continue;
        }
        QString error;
        if (!source.createDataTable(added, error))
            showError(this, error);
        if (!commitTransaction(source.db)) {
            // Read the message before the rollback replaces it.
            const QString message = databaseErrorText(source.db);
            rollbackTransaction(source.db);
            showError(this, message);
        }
    }

    templates.append(added);
    ui->templateComboBox->addItem(added.name);
    ui->templateComboBox->setEnabled(true);
    ui->editTemplateBtn->setEnabled(true);
    ui->copyTemplateBtn->setEnabled(true);
    ui->deleteTemplateBtn->setEnabled(true);

    QString error;
    if (!insertTemplate(database, added, error))
        showError(this, error);
}

void MainWindow::on_editTemplateBtn_clicked()
{
    // The document in memory carries the data description until the edit is
    // stored or cancelled; nothing may print meanwhile.
    const PrintQueue::Hold hold(printQueue);
    const QString described = buildDataDescription(currentTemplate.xml);
    if (!described.isEmpty())
        currentTemplate.xml = described;
    QString document;
    QString name;
    if (!openDesigner(currentTemplate.xml, currentTemplate.name, document, name)) {
        currentTemplate.xml = removeDataDescription(currentTemplate.xml);
        return;
    }
    if (!storeEditedTemplate(name, document))
        currentTemplate.xml = removeDataDescription(currentTemplate.xml);
}

bool MainWindow::storeEditedTemplate(const QString &name, const QString &document)
{
    LabelTemplate edited;
    edited.id = currentTemplate.id;
    edited.name = name;
    edited.xml = document;

    // The document and its fields are stored together or not at all. What
    // follows must not go on without them: a data table rebuilt without a
    // field that stays stored stops the next start.
    QString error;
    if (!beginTransaction(database)) {
        showError(this, databaseErrorText(database));
        return false;
    }
    edited.fields = syncTemplateFields(database, edited.id, document);
    if (!updateTemplate(database, edited, error) || !commitTransaction(database)) {
        if (error.isEmpty())
            error = databaseErrorText(database);
        rollbackTransaction(database);
        showError(this, error);
        return false;
    }

    bool changed = false;
    for (const Field &old : qAsConst(currentTemplate.fields)) {
        if (fieldIndex(edited.fields, old.id) < 0) {
            changed = true;
            removeTemplateFieldBounds(edited.id, old.id);
            QString ignored;
            deleteField(database, edited.id, old, ignored);
        } else if (!edited.fields.contains(old)) {
            changed = true; // renamed
        }
    }
    for (const Field &field : qAsConst(edited.fields)) {
        if (fieldIndex(currentTemplate.fields, field.id) < 0)
            addTemplateFieldToInternalSources(field, edited);
    }
    // The write-back and the print find a field's cells by its place in the
    // template's fields, so the models take that order also when fields were
    // only added (their columns were appended) or moved.
    const bool reordered = edited.fields != currentTemplate.fields;
    // The window's events run while rows load; the reload below runs at the return.
    const RowsLoading loading(this);
    for (DataSource &source : sources) {
        if (source.type != Inside)
            continue;
        if (changed)
            source.rebuildDataTable(database, edited, fieldBounds);
        else if (reordered)
            source.reloadDataModel(edited);
    }

    currentTemplate = edited;
    const int index = ui->templateComboBox->currentIndex();
    if (index >= 0 && index < templates.size())
        templates[index] = edited;
    // The item keeps its place and stays current, so no reload runs from here.
    if (index >= 0)
        ui->templateComboBox->setItemText(index, edited.name);
    reloadSource();
    return true;
}

void MainWindow::removeTemplateFieldBounds(const QString &templateId, const QString &templateFieldId)
{
    // Item ids are unique only within a document (a copy keeps its rfid ids),
    // so the bindings of other templates are left alone.
    QList<FieldBound> kept;
    for (const FieldBound &bound : qAsConst(fieldBounds)) {
        if (bound.templateId == templateId && bound.templateFieldId == templateFieldId) {
            QString ignored;
            deleteFieldBound(database, bound, ignored);
        } else {
            kept.append(bound);
        }
    }
    fieldBounds = kept;
}

void MainWindow::on_deleteTemplateBtn_clicked()
{
    const int index = ui->templateComboBox->currentIndex();
    if (index < 0 || index >= templates.size())
        return;
    const LabelTemplate removed = templates.at(index);

    // The template's rows go together or stay; a template still stored must
    // keep its bindings and the rows that internal sources hold for it.
    QString error;
    if (!beginTransaction(database)) {
        showError(this, databaseErrorText(database));
        return;
    }
    if (!deleteTemplate(database, removed, error) || !commitTransaction(database)) {
        if (error.isEmpty())
            error = databaseErrorText(database);
        rollbackTransaction(database);
        showError(this, error);
        return;
    }
    fieldBounds = removeBoundsByTemplate(fieldBounds, removed.id, database);

    for (DataSource &source : sources) {
        if (source.type != Inside)
            continue;
        QString ignored;
        source.dropDataTable(removed.id, ignored);
        source.tables.remove(removed.id);
    }

    templates.removeAt(index);
    ui->templateComboBox->removeItem(index);
    reloadSource();

    if (templates.isEmpty()) {
        ui->editTemplateBtn->setEnabled(false);
        ui->copyTemplateBtn->setEnabled(false);
        ui->deleteTemplateBtn->setEnabled(false);
        ui->templateComboBox->setEnabled(false);
    }
}

QString MainWindow::buildDataDescription(const QString &document)
{
    QList<GlobalField> globalFields;
    QString error;
    if (!selectGlobalFields(database, globalFields, error)) {
        showError(this, GeneralContext::tr("Failed to retrieve global fiedls."));
        return QString();
    }

    QStringList columns;
    if (const QAbstractItemModel *model = ui->tableView->model()) {
        const int first = firstFieldColumn(currentSource.type);
        if (model->columnCount() >= first + 2) {
            for (int c = first; c < countColumn(model->columnCount()); ++c)
                columns << model->headerData(c, Qt::Horizontal).toString();
        }
    }
    return addDataDescription(document, globalFields, columns);
}

QString MainWindow::removeDataDescription(const QString &document)
{
    return stripDataDescription(document);
}

bool MainWindow::openDesigner(const QString &document, const QString &name, QString &outDocument,
                              QString &outName, const std::function<QString(const QString &)> &stored)
{
    QString shown = document;
    QString kept;
    for (;;) {
        setEnabled(false);
        QCoreApplication::processEvents();
        QString edited;
        const bool accepted = driverOpenDesigner(shown, designerResolution, edited);
        setEnabled(true);
        if (!accepted)
            return false;
        // Refused before the name is asked; the operator goes on from what
        // the designer gave back, so nothing typed there is lost.
        kept = stored ? stored(edited) : edited;
        const QString problem = designerDocumentProblem(kept);
        if (problem.isEmpty())
            break;
        showError(this, problem);
        shown = edited;
    }

    const QString answer = askTemplateName(name);
    if (answer.isEmpty())
        return false;
    outName = answer;
    outDocument = kept;
    return true;
}

QString MainWindow::askTemplateName(const QString &name)
{
    QInputDialog dialog(this, Qt::Dialog | Qt::WindowCloseButtonHint);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    dialog.setOkButtonText(GeneralContext::tr("Ok"));
    dialog.setLabelText(GeneralContext::tr("Name: "));
    dialog.setWindowTitle(GeneralContext::tr("Input name"));
    dialog.setTextValue(name);
    makeRoomForTitle(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.textValue();
}

void MainWindow::on_previewBtn_clicked()
{
    if (!ui->tableView->selectionModel())
        return;
    const QModelIndexList selected = ui->tableView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    previewRow(selected.first().row());
}

void MainWindow::previewRow(int row)
{
    const QAbstractItemModel *model = ui->tableView->model();
    if (!model || row < 0 || row >= model->rowCount())
        return;

    QMap<QString, QString> valuesById;
    QStringList rowValues;
    const int first = firstFieldColumn(currentSource.type);
    for (int c = first, i = 0; c < countColumn(model->columnCount()); ++c, ++i) {
        const QString value = model->index(row, c).data(Qt::DisplayRole).toString();
        if (i < columnBounds.size())
            valuesById.insert(columnBounds.at(i).templateFieldId, value);
        rowValues << value;
    }

    bool ok = false;
    const QString preview = buildPreviewDocument(currentTemplate.xml, valuesById, rowValues, database, ok);
    if (!ok) {
        showError(this, preview);
        return;
    }
    const PrintQueue::Hold hold(printQueue);
    QString document;
    QString name;
    // What is stored, and so checked, is the template the preview becomes again.
    const QString templateXml = currentTemplate.xml;
    const auto restored = [&templateXml](const QString &edited) {
        return restoreFormulaText(restoreDataItems(templateXml, edited));
    };
    if (!openDesigner(preview, currentTemplate.name, document, name, restored))
        return;
    storeEditedTemplate(name, document);
}
