#include "sources/sourceexceldialog.h"
#include "ui_sourceexceldialog.h"

#include "workbook/excelworkbook.h"
#include "sources/errorbox.h"
#include "sources/excelcolumns.h"
#include "sources/sourcecsvdialog.h"
#include "sources/sourcesettings.h"
#include "files/regularfile.h"
#include "store/tableaccess.h"
#include "store/translation.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QSignalBlocker>

namespace {

void reportOpenFailure(QWidget *parent, const QString &error)
{
    showError(parent, GeneralContext::tr("Cannot open Excel file: %1").arg(error));
}

} // namespace

QByteArray SourceExcelDialog::xlsCharset()
{
    return QLocale::system().name().compare(QLatin1String("ru_RU"), Qt::CaseInsensitive) == 0
        ? QByteArrayLiteral("windows-1251")
        : QByteArrayLiteral("UTF-8");
}

SourceExcelDialog::SourceExcelDialog(DataSource source, const QString &title, QWidget *parent)
    : QDialog(parent), ui(new Ui_SourceExcelDialog), source(std::move(source))
{
    ui->setupUi(this);
    ui->nameLineEdit->setText(this->source.name);
    backRequested = false;
    setWindowTitle(title);
    if (this->source.path.isEmpty())
        return;

    // Lists the sheets and the columns of the first one.
    ui->pathLineEdit->setText(this->source.path);

    QDomElement root;
    if (!readDialogSettings(this, this->source.settings, root))
        return;
    ui->useFirstLineCheckBox->setChecked(settingsFlag(root, firstLineAttribute));

    // An .xls workbook that cannot be opened has had its detailed message
    // from the path; this one says the source cannot be shown.
    const QString fileName = QFileInfo(this->source.path).fileName();
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    QString openError;
    if (dot >= 0 && fileName.mid(dot + 1) == QLatin1String("xls") && !workbookFor(this->source.path, openError)) {
        showError(this, GeneralContext::tr("Can't open excel file"));
        return;
    }

    // The sheet list is already filled from the path; select the stored sheet quietly
    // and read its columns once.
    const QString sheet = root.attribute(sheetAttribute);
    {
        const QSignalBlocker blocker(ui->sheetsComboBox);
        for (int i = 0; i < ui->sheetsComboBox->count(); ++i) {
            if (ui->sheetsComboBox->itemText(i) == sheet)
                ui->sheetsComboBox->setCurrentIndex(i);
        }
    }
    refreshColumns();

    ui->useColumWithQuantityValues->setChecked(settingsFlag(root, useQuantityAttribute));
    if (ui->useColumWithQuantityValues->isChecked()) {
        ui->label_6->setEnabled(true);
        ui->qantityColumnComboBox->setEnabled(true);
        fillQuantityColumnCombo();
        ui->qantityColumnComboBox->setCurrentIndex(settingsInt(root, quantityColumnAttribute));
    }
}

SourceExcelDialog::~SourceExcelDialog()
{
    delete ui;
}

ExcelWorkbook *SourceExcelDialog::workbookFor(const QString &path, QString &error)
{
    // Read again only when the path or the file at it changed.
    const QFileInfo info(path);
    const FileStamp stamp{info.lastModified(), info.size()};
    if (path != workbookPath || stamp != workbookStamp) {
        forgetWorkbook();
        workbookPath = path;
        workbookStamp = stamp;
        // Anything not named .xlsx is tried as an .xls workbook, so a wrong file gets a message.
        const bool xlsx = ExcelWorkbook::formatOf(path) == ExcelWorkbook::Xlsx;
        auto book = std::make_unique<ExcelWorkbook>();
        if (book->open(path, xlsx ? ExcelWorkbook::Xlsx : ExcelWorkbook::Xls, workbookError, xlsCharset()))
            workbook = std::move(book);
        else
            workbookTooLarge = book->exceededLimits();
    }
    error = workbookError;
    return workbook.get();
}

void SourceExcelDialog::forgetWorkbook()
{
    workbook.reset();
    workbookPath.clear();
    workbookStamp = FileStamp();
    workbookError.clear();
    workbookTooLarge = false;
    workbookSheet = -1;
}

void SourceExcelDialog::updateReadyButton(bool hasColumns)
{
    ui->nextBtn->setEnabled(!ui->nameLineEdit->text().isEmpty() && hasColumns);
    ui->fieldsList->setEnabled(hasColumns);
    ui->sheetsComboBox->setEnabled(hasColumns);
}

void SourceExcelDialog::fillQuantityColumnCombo()
{
    if (!ui->useColumWithQuantityValues->isChecked())
        return;
    ui->qantityColumnComboBox->clear();
    for (int i = 0; i < ui->fieldsList->count(); ++i)
        ui->qantityColumnComboBox->addItem(ui->fieldsList->item(i)->text());
    ui->qantityColumnComboBox->setCurrentIndex(0);
}

void SourceExcelDialog::on_pathLineEdit_textChanged(const QString &path)
{
    forgetWorkbook();
    if (!isRegularFile(path)) {
        updateReadyButton(false);
        return;
    }
    QString error;
    QStringList names;
    if (ExcelWorkbook *book = workbookFor(path, error)) {
        names = book->sheetNames();
    } else if (ExcelWorkbook::formatOf(path) != ExcelWorkbook::Xlsx || workbookTooLarge) {
        // An unreadable .xlsx says nothing; .xls and a workbook too large for a table do.
        reportOpenFailure(this, error);
    }
    // Nothing of a workbook read before stays: no sheets, no columns, no Ready.
    {
        const QSignalBlocker blocker(ui->sheetsComboBox);
        ui->sheetsComboBox->clear();
        ui->sheetsComboBox->addItems(names);
    }
    if (names.isEmpty())
        refreshColumns();
    else
        on_sheetsComboBox_currentIndexChanged(ui->sheetsComboBox->currentIndex());
}

void SourceExcelDialog::on_sheetsComboBox_currentIndexChanged(int)
{
    refreshColumns();
}

void SourceExcelDialog::showNoColumns()
{
    ui->fieldsList->clear();
    // The quantity column named one of the columns just cleared.
    ui->qantityColumnComboBox->clear();
    updateReadyButton(false);
}

void SourceExcelDialog::refreshColumns()
{
    const QString path = ui->pathLineEdit->text();
    if (ui->sheetsComboBox->currentIndex() < 0) {
        // No sheet to read: nothing can be listed for this path.
        showNoColumns();
        return;
    }
    if (!isRegularFile(path)) {
        // Gone from the disk since it was chosen: what was read of it is no
        // file the source could be made of.
        forgetWorkbook();
        showNoColumns();
        return;
    }
    ui->fieldsList->clear();
    setEnabled(false);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    switch (ExcelWorkbook::formatOf(path)) {
    case ExcelWorkbook::Xlsx:
        loadXlsxColumns();
        break;
    case ExcelWorkbook::Xls:
        loadXlsColumns();
        break;
    default:
        break;
    }
    setEnabled(true);
    updateReadyButton(ui->fieldsList->count() > 0);
    ui->sheetsComboBox->setEnabled(true);
    if (ui->fieldsList->count() == 0)
        ui->qantityColumnComboBox->clear();
    fillQuantityColumnCombo();
}

void SourceExcelDialog::addColumn(int position, const QString &caption)
{
    auto *item = new QListWidgetItem(ui->useFirstLineCheckBox->isChecked()
                                         ? caption
                                         : QStringLiteral("Column %1").arg(position));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    ui->fieldsList->addItem(item);
}

void SourceExcelDialog::loadColumns(bool xlsx)
{
    QString error;
    ExcelWorkbook *book = workbookFor(ui->pathLineEdit->text(), error);
    const int sheet = ui->sheetsComboBox->currentIndex();
    if (book && workbookSheet != sheet) {
        workbookSheet = -1;
        if (book->selectSheet(sheet, &error))
            workbookSheet = sheet;
        else
            workbookTooLarge = book->exceededLimits();
    }
    if (!book || workbookSheet != sheet) {
        // An unreadable .xlsx lists nothing quietly, as its sheet listing did.
        if (!xlsx || workbookTooLarge)
            reportOpenFailure(this, error);
        return;
    }
    if (xlsx) {
        // The captions end at the first empty cell of the first row.
        for (int column = 1; !book->cellValue(1, column).isNull(); ++column)
            addColumn(column, book->cellText(1, column));
    } else {
        // Hidden cells are left out; the numbers keep their gaps.
        for (int column : shownXlsColumns(*book))
            addColumn(column, book->cellText(1, column));
    }
}

void SourceExcelDialog::loadXlsxColumns()
{
    loadColumns(true);
}

void SourceExcelDialog::loadXlsColumns()
{
    loadColumns(false);
}

void SourceExcelDialog::on_cancelBtn_clicked()
{
    backRequested = true;
    reject();
}

void SourceExcelDialog::on_useFirstLineCheckBox_clicked()
{
    refreshColumns();
}

void SourceExcelDialog::on_selectFileBtn_clicked()
{
    const QString path =
        QFileDialog::getOpenFileName(this, GeneralContext::tr("Open Accepted file"), QString(),
                                     QStringLiteral("Excel files (*.xlsx *.xls)"));
    if (path.isEmpty()) {
        updateReadyButton(false);
        return;
    }
    ui->pathLineEdit->setText(path);
}

void SourceExcelDialog::on_nextBtn_clicked()
{
    if (source.id.isEmpty())
        source.id = generateId();
    source.type = Excel;
    source.path = ui->pathLineEdit->text();
    source.name = ui->nameLineEdit->text();
    const bool useQuantity = ui->useColumWithQuantityValues->isChecked();
    const int quantityColumn = ui->qantityColumnComboBox->currentIndex();
    source.settings = excelSettingsText(ui->sheetsComboBox->currentText(), ui->useFirstLineCheckBox->isChecked(),
                                        useQuantity, quantityColumn);
    source.fields.clear();
    for (int i = 0; i < ui->fieldsList->count(); ++i) {
        if (useQuantity && i == quantityColumn)
            continue;
        source.fields << Field(QString::number(i), ui->fieldsList->item(i)->text());
    }
    accept();
}

void SourceExcelDialog::on_nameLineEdit_textChanged(const QString &text)
{
    if (!text.isEmpty() && isRegularFile(ui->pathLineEdit->text())) {
        updateReadyButton(ui->fieldsList->count() > 0);
        ui->sheetsComboBox->setEnabled(ui->sheetsComboBox->count() > 0);
    } else {
        ui->nextBtn->setEnabled(false);
    }
}

void SourceExcelDialog::on_useColumWithQuantityValues_clicked(bool checked)
{
    ui->label_6->setEnabled(checked);
    ui->qantityColumnComboBox->setEnabled(checked);
    fillQuantityColumnCombo();
}
