/*
 * Edits a CSV source. The constructor fills the widgets from the source and its stored XML
 * settings. Each change of path, separator, caption, encoding or fixed-width mode runs
 * refreshColumns, which rereads the file's first line and rebuilds fieldsModel, holding the id and
 * name of each column. In fixed-width mode refreshColumns lists nothing, so the columns come from
 * the stored fields and from addColumn, whose names carry their widths. Next writes path, name,
 * settings text and fields back into source and accepts; Cancel rejects with backRequested set.
 */
#include "sources/sourcecsvdialog.h"
#include "ui_sourcecsvdialog.h"

#include "sources/csvtext.h"
#include "sources/errorbox.h"
#include "sources/prompts.h"
#include "sources/sourcesettings.h"
#include "files/regularfile.h"
#include "store/tableaccess.h"
#include "store/translation.h"

#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>

namespace {

// Title of both prompts that create a fixed-width column.
const QString columnTitle = QStringLiteral("Создание колонки");

} // namespace

bool readDialogSettings(QWidget *parent, const QString &text, QDomElement &root)
{
    // An empty text means no settings: false, without a message box.
    if (text.isEmpty())
        return false;
    QString message;
    // Each failure has its own box: the parser's message for text that is not XML, and a
    // translated message for a root other than Settings.
    switch (parseSourceSettings(text, root, message)) {
    case SettingsParse::InvalidXml:
        QMessageBox::critical(parent, QStringLiteral("Error"), message, QMessageBox::Ok);
        return false;
    case SettingsParse::WrongRoot:
        showError(parent, GeneralContext::tr("NullrootElem"));
        return false;
    case SettingsParse::Ok:
        break;
    }
    return true;
}

SourceCsvDialog::SourceCsvDialog(DataSource source, const QString &title, QWidget *parent)
    : QDialog(parent), ui(new Ui_SourceCsvDialog), source(std::move(source))
{
    // Copied before source.fields is cleared at the end of the constructor, so refreshColumns can
    // still match columns against it.
    storedFields = this->source.fields;
    ui->setupUi(this);
    fieldsModel = new QStandardItemModel(this);
    resetModel();
    ui->fieldsList->setModel(fieldsModel);
    // Column 0 holds the field id and is kept out of sight; only names are shown.
    ui->fieldsList->setColumnHidden(0, true);
    ui->fieldsList->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->fieldsList->setSelectionBehavior(QAbstractItemView::SelectItems);
    ui->fieldsList->resizeColumnsToContents();
    ui->fieldsList->horizontalHeader()->setStretchLastSection(true);

    ui->nameLineEdit->setText(this->source.name);
    backRequested = false;
    setWindowTitle(title);

    // A new source has no settings, so the dialog starts in separator mode with the tracking
    // options in step, and refreshColumns sets Next and the path colour from the path shown.
    if (this->source.settings.isEmpty()) {
        on_AutoTrackChangesCheckBox_clicked();
        setFixedWidthMode(false);
        refreshColumns();
        return;
    }

    QDomElement root;
    // After a message box about unreadable settings, the widgets stay as the form built them.
    if (!readDialogSettings(this, this->source.settings, root))
        return;

    // An encoding name that is not in the list keeps the combo's current item.
    const int coder = ui->CoderComboBox->findText(root.attribute(coderAttribute), Qt::MatchExactly);
    if (coder >= 0)
        ui->CoderComboBox->setCurrentIndex(coder);
    // Setting these widgets fires their textChanged and currentIndexChanged slots, each running
    // refreshColumns while some settings are still unset; the refreshes after all of them are set
    // decide the columns.
    ui->pathLineEdit->setText(this->source.path);
    ui->separatorLineEdit->setText(root.attribute(separatorAttribute));
    ui->captionCheckBox->setChecked(settingsFlag(root, firstLineAttribute));
    ui->nameLineEdit->setText(this->source.name);
    ui->AutoTrackChangesCheckBox->setChecked(settingsFlag(root, autoTrackAttribute));
    ui->AutoPrintCheckBox->setChecked(settingsFlag(root, autoPrintAttribute));
    ui->SeparateByCharCheckBox->setChecked(settingsFlag(root, fixedWidthAttribute));
    if (!this->source.path.isEmpty())
        refreshColumns();
    // setChecked does not emit clicked, so the slots are called directly to bring the mode's
    // widgets and the tracking options in line; the first slot also rereads the columns.
    on_SeparateByCharCheckBox_clicked(ui->SeparateByCharCheckBox->isChecked());
    on_AutoTrackChangesCheckBox_clicked();
    // In fixed-width mode refreshColumns left the model empty, so the stored fields become the
    // columns, with their ids and the names that hold their widths.
    if (ui->SeparateByCharCheckBox->isChecked()) {
        for (const Field &field : qAsConst(this->source.fields))
            fieldsModel->appendRow({new QStandardItem(field.id), new QStandardItem(field.name)});
    }
    // From here on the fields live in fieldsModel; on_nextBtn_clicked rebuilds source.fields from
    // it.
    this->source.fields.clear();
}

SourceCsvDialog::~SourceCsvDialog()
{
    delete ui;
}

void SourceCsvDialog::resetModel()
{
    // Clearing also removes the header labels, so they are set again on each reset.
    fieldsModel->clear();
    fieldsModel->setHorizontalHeaderLabels({QStringLiteral("id"), QStringLiteral("Поле")});
    if (ui->fieldsList->model())
        ui->fieldsList->setColumnHidden(0, true);
}

void SourceCsvDialog::setFixedWidthMode(bool fixedWidth)
{
    // Fixed-width columns are cut by widths, not at a separator, so the buttons that add and
    // delete hand-made columns replace the separator and caption widgets.
    ui->label_3->setVisible(!fixedWidth);
    ui->separatorLineEdit->setVisible(!fixedWidth);
    ui->captionCheckBox->setVisible(!fixedWidth);
    ui->addColumn->setVisible(fixedWidth);
    ui->deleteColumn->setVisible(fixedWidth);
}

void SourceCsvDialog::setPathColour(const QColor &colour)
{
    QPalette palette = ui->pathLineEdit->palette();
    palette.setColor(QPalette::Text, colour);
    ui->pathLineEdit->setPalette(palette);
}

// Next is turned off for a path that is not a regular file (shown in red) or a file with no first
// line, and turned on only when a name is also given.
void SourceCsvDialog::refreshColumns()
{
    resetModel();
    const QString path = ui->pathLineEdit->text();
    if (!isRegularFile(path)) {
        ui->nextBtn->setEnabled(false);
        setPathColour(Qt::red);
        return;
    }
    setPathColour(Qt::black);
    QFile file(path);
    if (!openRegularFile(file))
        return;
    // The first line as the loader reads it. The three items carry the same
    // texts in every language, so the shown text names the encoding.
    CsvEncoding encoding(ui->CoderComboBox->currentText());
    encoding.readMark(file);
    CsvLineReader lines(file, encoding);
    QString line;
    // The callback keeps the first line and returns false to stop reading there; when read returns
    // true, the text left in the reader is taken as the line instead.
    if (lines.read([&line](const QString &first, const char *, int, qint64) {
            line = first;
            return false;
        }))
        line = lines.restText();
    if (line.isEmpty()) {
        ui->nextBtn->setEnabled(false);
        return;
    }
    if (!ui->nameLineEdit->text().isEmpty())
        ui->nextBtn->setEnabled(true);
    // Hand-made columns are not listed from the file; Next has already been set from the file
    // above.
    if (ui->SeparateByCharCheckBox->isChecked())
        return;

    // A separator typed as tab, in any case, splits at the tab character, and an empty one keeps
    // the whole line as one column. Example: "a;b;c" with separator ";" gives columns a, b and c
    // with captions on, or Column 0, Column 1 and Column 2 with captions off.
    const QString separator = separatorFromText(ui->separatorLineEdit->text());
    const QStringList cells = separator.isEmpty() ? QStringList{line} : line.split(separator);
    for (int i = 0; i < cells.size(); ++i) {
        const QString name = ui->captionCheckBox->isChecked() ? cells.at(i)
                                                              : QStringLiteral("Column ") + QString::number(i);
        // A column keeps a stored id only when the stored field at the same index has the same
        // name. Example: stored field 1 named b and a second cell b keep that id; any other column
        // gets a new id.
        const bool same = i < storedFields.size() && storedFields.at(i).name == name;
        fieldsModel->appendRow({new QStandardItem(same ? storedFields.at(i).id : generateId()), new QStandardItem(name)});
    }
}

void SourceCsvDialog::on_cancelBtn_clicked()
{
    // Rejects with backRequested set, for the code that opened the dialog to read.
    backRequested = true;
    reject();
}

void SourceCsvDialog::on_nextBtn_clicked()
{
    // An edited source keeps its id; only a new source gets one.
    if (source.id.isEmpty())
        source.id = generateId();
    source.type = Csv;
    source.path = ui->pathLineEdit->text();
    source.name = ui->nameLineEdit->text();
    // Only widget states go into the settings; fixed widths live in the field names.
    source.settings = csvSettingsText(ui->CoderComboBox->currentText(), ui->separatorLineEdit->text(),
                                      ui->captionCheckBox->isChecked(), ui->AutoTrackChangesCheckBox->isChecked(),
                                      ui->AutoPrintCheckBox->isChecked(), ui->SeparateByCharCheckBox->isChecked());
    source.fields.clear();
    // Column 0 gives each field's id and column 1 its name, in the order listed.
    for (int row = 0; row < fieldsModel->rowCount(); ++row)
        source.fields << Field(fieldsModel->index(row, 0).data().toString(),
                               fieldsModel->index(row, 1).data().toString());
    accept();
}

void SourceCsvDialog::on_selectBtn_clicked()
{
    const QString path =
        QFileDialog::getOpenFileName(this, GeneralContext::tr("Open Accepted file"), QString(),
                                     QStringLiteral("CSV files (*.csv *.txt)"));
    // A cancelled file dialog returns an empty path and changes nothing.
    if (path.isEmpty())
        return;
    ui->pathLineEdit->setText(path);
    // setText triggers a refresh only when the path differs; this call also rereads a file chosen
    // again.
    refreshColumns();
}

void SourceCsvDialog::on_separatorLineEdit_textChanged(const QString &)
{
    refreshColumns();
}

void SourceCsvDialog::on_pathLineEdit_textChanged(const QString &)
{
    refreshColumns();
}

void SourceCsvDialog::on_captionCheckBox_clicked()
{
    refreshColumns();
}

void SourceCsvDialog::on_CoderComboBox_currentIndexChanged(int)
{
    refreshColumns();
}

void SourceCsvDialog::on_nameLineEdit_textChanged(const QString &text)
{
    // Next needs a name, a regular file and at least one column.
    ui->nextBtn->setEnabled(!text.isEmpty() && isRegularFile(ui->pathLineEdit->text())
                            && fieldsModel->rowCount() > 0);
}

void SourceCsvDialog::on_SeparateByCharCheckBox_clicked(bool checked)
{
    setFixedWidthMode(checked);
    refreshColumns();
}

void SourceCsvDialog::on_AutoTrackChangesCheckBox_clicked()
{
    // Auto print is offered only while tracking is on; turning tracking off also unchecks auto
    // print.
    const bool track = ui->AutoTrackChangesCheckBox->isChecked();
    ui->AutoPrintCheckBox->setEnabled(track);
    if (!track)
        ui->AutoPrintCheckBox->setChecked(false);
}

void SourceCsvDialog::on_addColumn_clicked()
{
    const int n = fieldsModel->rowCount();
    bool ok = false;
    const QString name = askText(nullptr, columnTitle, QStringLiteral("Укажите имя колонки:"), QLineEdit::Normal,
                                 QStringLiteral("Column ") + QString::number(n), &ok);
    // Cancelling either prompt adds no column.
    if (!ok)
        return;
    const int width = askInteger(nullptr, columnTitle, QStringLiteral("Укажите количество символов в колонке:"), 0, 1,
                                 1000000, &ok);
    if (!ok)
        return;
    // The width is stored in the name: the name, the marker, the width and ")]". Example: Code
    // with width 5 becomes Code, the marker and 5)], which CsvLineCutter reads back as width 5.
    fieldsModel->appendRow({new QStandardItem(generateId()),
                            new QStandardItem(name + fixedWidthMarker + QString::number(width) + QStringLiteral(")]"))});
}

void SourceCsvDialog::on_deleteColumn_clicked()
{
    // With single selection at most one cell is selected; its row is removed, and nothing is
    // removed when none is selected.
    const QModelIndexList selected = ui->fieldsList->selectionModel()->selectedIndexes();
    if (!selected.isEmpty())
        fieldsModel->removeRow(selected.first().row());
}
