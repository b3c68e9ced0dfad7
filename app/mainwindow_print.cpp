// Printing: the registry of opened printers, clearing a print queue, the
// print operation with its three roads (print button, copy-count prompt,
// watched CSV line) and the print options.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/checkedrows.h"
#include "documents/globalfields.h"
#include "documents/printdocument.h"
#include "printing/driverbridge.h"
#include "printing/printrequest.h"
#include "sources/errorbox.h"
#include "sources/prompts.h"
#include "sources/sourcesettings.h"
#include "store/configuration.h"
#include "store/rowmodel.h"
#include "store/stores.h"
#include "store/translation.h"

#include <QCoreApplication>
#include <QHash>
#include <QMessageBox>
#include <QSqlTableModel>

#include <new>

namespace {

const QString labelsInsteadOfCopiesOption = QStringLiteral("LabelsInsteadOfCopies");
const QString printWhenFoundOption = QStringLiteral("PrintWhenFound");
const QString resetCopyCountOption = QStringLiteral("ResetCopyCount");

// Refuses, before anything goes to the driver, a row whose value holds a
// character that no print document can carry, naming the row as the table
// numbers it and the field by its column. True when the row may be printed.
bool rowCanBePrinted(QWidget *parent, const QAbstractItemModel *model, int row, int firstField,
                     const QStringList &values)
{
    for (int i = 0; i < values.size(); ++i) {
        const int at = uncarriableCharacter(values.at(i));
        if (at < 0)
            continue;
        showError(parent, GeneralContext::tr("Row %1, field \"%2\": the value holds the character %3, which cannot "
                                             "be sent to the printer. Nothing was printed.")
                              .arg(row + 1)
                              .arg(model ? model->headerData(firstField + i, Qt::Horizontal).toString() : QString(),
                                   characterName(values.at(i), at)));
        return false;
    }
    return true;
}

} // namespace

void MainWindow::restoreStoredOptions()
{
    ui->labelsInsteadOfCopiesCheckBox->setChecked(loadBoolSetting(database, labelsInsteadOfCopiesOption));
    ui->printWhenFoundCheckBox->setChecked(loadBoolSetting(database, printWhenFoundOption));
    ui->resetCopyCountCheckBox->setChecked(loadBoolSetting(database, resetCopyCountOption));
}

void MainWindow::on_labelsInsteadOfCopiesCheckBox_clicked(bool checked)
{
    saveBoolSetting(database, labelsInsteadOfCopiesOption, checked);
}

void MainWindow::on_printWhenFoundCheckBox_clicked(bool checked)
{
    saveBoolSetting(database, printWhenFoundOption, checked);
}

void MainWindow::on_resetCopyCountCheckBox_clicked(bool checked)
{
    saveBoolSetting(database, resetCopyCountOption, checked);
}

OpenResult MainWindow::openPrinter()
{
    QString identifier;
    if (!driverOpen(identifier)) {
        showError(this, driverLastError());
        return OpenResult();
    }
    const QString printer = ui->printerComboBox->currentText();
    OpenResult result;
    result.ok = true;
    for (PrinterEntry &entry : printerEntries) {
        if (entry.printerName == printer) {
            entry.identifier = identifier;
            entry.parameters = printerParameters;
            result.entry = entry;
            return result;
        }
    }
    PrinterEntry entry;
    entry.parameters = printerParameters;
    entry.printerName = printer;
    entry.identifier = identifier;
    printerEntries.append(entry);
    result.entry = entry;
    return result;
}

void MainWindow::on_clearPrintQueueBtn_clicked()
{
    const QString printer = ui->printerComboBox->currentText();
    QString identifier;
    for (const PrinterEntry &entry : qAsConst(printerEntries)) {
        if (entry.printerName.compare(printer, Qt::CaseInsensitive) == 0) {
            identifier = entry.identifier;
            break;
        }
    }
    // Nothing was printed to this printer in this run.
    if (identifier.isEmpty())
        return;
    if (!driverClearPrintQueue(identifier))
        showError(this, driverLastError());
}

void MainWindow::expandCopiesToLabels(const QMap<QString, QStringList> &valuesById,
                                      const QList<QStringList> &columns, const QList<int> &counts,
                                      QMap<QString, QStringList> &outValuesById, QList<QStringList> &outColumns,
                                      QList<int> &outCounts)
{
    ::expandCopiesToLabels(valuesById, columns, counts, outValuesById, outColumns, outCounts);
}

bool MainWindow::print(const QMap<QString, QStringList> &valuesById, const QList<QStringList> &columns,
                       const QList<int> &counts)
{
    if (printQueue.mustWait()) {
        // Asked for from inside a running print, while the designer is open,
        // or while older prints wait: it follows them, so that the driver
        // never gets two jobs interleaved and lines keep their order.
        DeferredPrint later;
        later.valuesById = valuesById;
        later.columns = columns;
        later.counts = counts;
        printQueue.defer(later, shownPrintPair());
        return false;
    }
    return printInTurn(valuesById, columns, counts);
}

bool MainWindow::printInTurn(const QMap<QString, QStringList> &valuesById, const QList<QStringList> &columns,
                             const QList<int> &counts, bool *notBuilt)
{
    const PrintQueue::Printing printing(printQueue);
    return printNow(valuesById, columns, counts, notBuilt);
}

PrintPair MainWindow::shownPrintPair() const
{
    PrintPair pair;
    pair.sourceId = currentSource.id;
    pair.templateId = currentTemplate.id;
    for (const FieldBound &bound : qAsConst(columnBounds))
        pair.boundFieldIds << bound.templateFieldId;
    return pair;
}

void MainWindow::runDeferredPrints()
{
    // A close asked for during a print prints the rest as a close does.
    if (closeAfterPrints) {
        closeAfterPrints = false;
        close();
        return;
    }
    printWaiting(false);
}

int MainWindow::printWaiting(bool stopAtFailure)
{
    DeferredPrint request;
    // A close asked for meanwhile takes the rest, as a close does.
    while (stopAtFailure || !closeAfterPrints) {
        const PrintQueue::Next next = printQueue.takeNext(request, shownPrintPair());
        if (next == PrintQueue::Next::None)
            break;
        // Rows read for another source or template are not this table's; the
        // next load of their source shows them.
        if (next == PrintQueue::Next::Dropped)
            continue;
        bool printed = false;
        // A cancelled copy-count prompt is the operator's choice, not a failure.
        bool cancelled = false;
        // Lines joined into one job print as their own jobs would have when
        // one of them cannot be built: the others print, the failing one
        // says why.
        bool notBuilt = false;
        if (request.collectRowsLater)
            printed = printFromButton(&cancelled);
        else if (request.fromButton)
            printed = printCheckedRows(request);
        else
            printed = printInTurn(request.valuesById, request.columns, request.counts,
                                  request.counts.size() > 1 ? &notBuilt : nullptr);
        if (notBuilt)
            printQueue.takeApart(request);
        if (printed || cancelled || notBuilt)
            continue;
        if (stopAtFailure) {
            int lines = linesOf(request);
            for (const DeferredPrint &left : printQueue.takeWaiting())
                lines += linesOf(left);
            return lines;
        }
        // The print has said why; how many lines went with it is told when
        // it held more than one. Prints wait while the box is open.
        if (!request.fromButton && request.counts.size() > 1) {
            const PrintQueue::Hold hold(printQueue);
            reportLinesNotPrinted(request.counts.size());
        }
    }
    return 0;
}

void MainWindow::reportLinesNotPrinted(int lines)
{
    showError(this, tr("%n line(s) waiting to be printed were not printed.", nullptr, lines));
}

int MainWindow::linesOf(const DeferredPrint &request) const
{
    // A print from the button that has not collected its rows yet would
    // have taken the rows checked now.
    return request.collectRowsLater ? checkedRows->count() : request.counts.size();
}

bool MainWindow::printNow(const QMap<QString, QStringList> &valuesById, const QList<QStringList> &columns,
                          QList<int> counts, bool *notBuilt)
{
    // The request was made for this template; other events may run below.
    const QString templateXml = currentTemplate.xml;

    // A limit line that cannot be read refuses every print: it may say anything.
    if (!printLimitProblem().isEmpty()) {
        showError(this, printLimitProblem());
        return false;
    }
    const int limit = printLimit();
    if (exceedsPrintLimit(counts, limit)) {
        QMessageBox::warning(this, GeneralContext::tr("Warning"),
                             GeneralContext::tr("Label print count exceeds max value of %1.").arg(limit),
                             QMessageBox::Ok);
        return false;
    }

    QMap<QString, QStringList> values = valuesById;
    QList<QStringList> rowColumns = columns;
    if (ui->labelsInsteadOfCopiesCheckBox->isChecked()) {
        const qint64 labels = expandedLabelCount(counts);
        if (labels > maxExpandedLabels) {
            QMessageBox::warning(
                this, GeneralContext::tr("Warning"),
                GeneralContext::tr("Too many labels: %1 were asked for, at most %2 can be printed at once.")
                    .arg(labels)
                    .arg(maxExpandedLabels),
                QMessageBox::Ok);
            return false;
        }
        QList<int> labelCounts;
        try {
            expandCopiesToLabels(valuesById, columns, counts, values, rowColumns, labelCounts);
        } catch (const std::bad_alloc &) {
            showError(this, GeneralContext::tr("There is not enough memory to print %1 labels.").arg(labels));
            return false;
        }
        counts = labelCounts;
    }

    if (!applyPrinterParameters())
        return false;

    const OpenResult opened = openPrinter();
    QCoreApplication::processEvents();
    if (!opened.ok || opened.entry.identifier.isEmpty()) {
        showError(this, GeneralContext::tr("No valid printers"));
        return false;
    }
    const QString identifier = opened.entry.identifier;

    // Building stores what the formulas save, also for the rows before a
    // failure; the lines printed one by one after a failure of all of them
    // together start from the values before.
    QList<GlobalField> globalsBefore;
    QString globalsError;
    const bool globalsRead = notBuilt && selectGlobalFields(database, globalsBefore, globalsError);
    bool built = false;
    const QString document = buildPrintDocument(templateXml, values, rowColumns, counts, database, built);
    bool templateBuilt = false;
    if (!built && notBuilt) {
        // Without lines only the template itself is checked; nothing is stored.
        buildPrintDocument(templateXml, {}, {}, {}, database, templateBuilt);
    }
    // Values that cannot be put back would number the lines again from
    // where the attempt left them: the joined print then fails as one.
    if (templateBuilt && globalsRead && restoreGlobalFields(database, globalsBefore, globalsError)) {
        *notBuilt = true;
        return false;
    }
    if (!built) {
        showError(this,
                  document.isEmpty() ? GeneralContext::tr("The label template is not a valid document.") : document);
        return false;
    }
    if (!driverInitializePrinter(identifier)) {
        showError(this, GeneralContext::tr("Print error: %1").arg(driverLastError()));
        return false;
    }
    if (!driverPrintLabels(identifier, document)) {
        showError(this, GeneralContext::tr("Print error: %1").arg(driverLastError()));
        return false;
    }

    // Formulas may have stored global fields while the document was built.
    if (auto *globals = qobject_cast<QSqlTableModel *>(ui->globalFieldsView->model()))
        globals->select();
    return true;
}

bool MainWindow::printWithCopyCount(bool *cancelled)
{
    bool accepted = false;
    const int copies = askInteger(this, QCoreApplication::applicationName(),
                                  GeneralContext::tr("Please enter copy count:"), 1, 1, 2147483647, &accepted);
    if (cancelled)
        *cancelled = !accepted;
    if (!accepted)
        return false;
    // Asked for with the button, before whatever arrived while the prompt was open.
    return printInTurn(QMap<QString, QStringList>(), QList<QStringList>(), QList<int>{copies});
}

void MainWindow::on_printBtn_clicked()
{
    // During a print the steps after it may still change the rows, and a
    // template of static items asks for its count first: both start over
    // once the wait is over.
    if (printQueue.printRunning() || (printQueue.mustWait() && currentTemplate.staticOnly)) {
        DeferredPrint later;
        later.fromButton = true;
        later.collectRowsLater = true;
        printQueue.defer(later, shownPrintPair());
        return;
    }
    if (!printQueue.mustWait()) {
        printFromButton();
        return;
    }
    // The designer is open, or other prints wait: the rows checked now
    // print after them.
    DeferredPrint request;
    if (checkedRowsRequest(request))
        printQueue.defer(request, shownPrintPair());
}

bool MainWindow::printFromButton(bool *cancelled)
{
    if (currentTemplate.staticOnly)
        return printWithCopyCount(cancelled);
    DeferredPrint request;
    return checkedRowsRequest(request) && printCheckedRows(request);
}

bool MainWindow::checkedRowsRequest(DeferredPrint &request)
{
    request = DeferredPrint();
    request.fromButton = true;
    for (const FieldBound &bound : qAsConst(columnBounds)) {
        request.valuesById.insert(bound.templateFieldId, QStringList());
        request.columns << QStringList();
    }
    QAbstractItemModel *model = ui->tableView->model();
    if (!model)
        return true;
    const int check = checkColumn(currentSource.type);
    const int first = firstFieldColumn(currentSource.type);
    const int count = countColumn(model->columnCount());
    // Room for every checked row at once: a large print holds no spare room.
    if (checkedRows->follows(model, check)) {
        request.counts.reserve(checkedRows->count());
        for (QStringList &column : request.columns)
            column.reserve(checkedRows->count());
    }
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, check).data(Qt::CheckStateRole).toInt() != Qt::Checked)
            continue;
        bool isNumber = false;
        const int copies = model->index(row, count).data(Qt::DisplayRole).toString().toInt(&isNumber);
        if (!isNumber)
            continue;
        QStringList rowValues;
        for (int i = 0; i < columnBounds.size(); ++i)
            rowValues << model->index(row, first + i).data(Qt::DisplayRole).toString();
        if (!rowCanBePrinted(this, model, row, first, rowValues))
            return false;
        request.counts << copies;
        for (int i = 0; i < columnBounds.size(); ++i)
            request.columns[i] << rowValues.at(i);
    }
    // A template field's values are its column's, so one list serves both.
    // A field bound twice, which the binding dialogs never make, collects
    // the values of both columns, row by row.
    QHash<QString, int> bindings;
    for (const FieldBound &bound : qAsConst(columnBounds))
        ++bindings[bound.templateFieldId];
    for (int i = 0; i < columnBounds.size(); ++i) {
        const QString &id = columnBounds.at(i).templateFieldId;
        if (bindings.value(id) == 1)
            request.valuesById[id] = request.columns.at(i);
    }
    for (int row = 0; bindings.size() < columnBounds.size() && row < request.counts.size(); ++row) {
        for (int i = 0; i < columnBounds.size(); ++i) {
            const QString &id = columnBounds.at(i).templateFieldId;
            if (bindings.value(id) > 1)
                request.valuesById[id] << request.columns.at(i).at(row);
        }
    }
    return true;
}

bool MainWindow::printCheckedRows(const DeferredPrint &request)
{
    // Lock what would change the source, the template or the rows meanwhile.
    // Each control gets back the state it had, so that the administrator
    // lock stays in force.
    const QList<QWidget *> locked = {ui->editSourceBtn,    ui->deleteSourceBtn,   ui->sourceComboBox,
                                     ui->addTemplateBtn,   ui->templateComboBox,  ui->editTemplateBtn,
                                     ui->copyTemplateBtn,  ui->deleteTemplateBtn};
    QList<bool> wasEnabled;
    for (QWidget *control : locked) {
        wasEnabled << control->isEnabled();
        control->setEnabled(false);
    }
    setDataControlsEnabled(false);

    const bool printed = printInTurn(request.valuesById, request.columns, request.counts);

    for (int i = 0; i < locked.size(); ++i)
        locked.at(i)->setEnabled(wasEnabled.at(i));
    setDataControlsEnabled(true);

    if (!printed)
        return false;
    if (ui->resetCopyCountCheckBox->isChecked())
        setCountForAllRows(1);
    if (ui->printWhenFoundCheckBox->isChecked())
        ui->searchLineEdit->clear();
    ui->selectAllBtn->setToolTip(GeneralContext::tr("Uncheck all"));
    on_selectAllBtn_clicked();
    showAllRows();
    return true;
}

void MainWindow::on_newValueInCsvFile(const QStringList &values, const QString &sourceId, int run)
{
    // A line read by an earlier run, or for another source, arrived after a
    // reload: it is not this table's. The next load of its source shows it.
    if (run == 0 || run != watchedRun || sourceId != watchedSourceId || sourceId != currentSource.id)
        return;
    // The line: "true", one value per binding, the count.
    QAbstractItemModel *model = ui->tableView->model();
    const int row = model ? model->rowCount() : 0;
    if (model) {
        if (model->insertRows(row, 1)) {
            for (int i = 0; i < values.size(); ++i) {
                const QModelIndex cell = model->index(row, i);
                if (i == 0) {
                    model->setData(cell, int(checkItemFlags), Qt::UserRole - 1);
                    model->setData(cell, Qt::Checked, Qt::CheckStateRole);
                } else if (i == values.size() - 1) {
                    model->setData(cell, values.at(i).toInt(), Qt::EditRole);
                } else {
                    model->setData(cell, values.at(i), Qt::EditRole);
                }
            }
        }
    }

    if (!settingsAutoPrint(currentSource.settings))
        return;
    QStringList rowValues;
    for (int i = 0; i < columnBounds.size(); ++i)
        rowValues << values.value(i + 1);
    if (!rowCanBePrinted(this, model, row, firstFieldColumn(currentSource.type), rowValues))
        return;
    QMap<QString, QStringList> valuesById;
    QList<QStringList> columns;
    for (int i = 0; i < columnBounds.size(); ++i) {
        valuesById[columnBounds.at(i).templateFieldId] << rowValues.at(i);
        columns << QStringList{rowValues.at(i)};
    }
    print(valuesById, columns, QList<int>{1});
}
