/*
 * Creates a new data source in two steps. In step 1 a radio button chooses the type; a step-2
 * dialog for that type then edits a fresh DataSource and hands it back. Step 1 accepts with the
 * edited source, closes when step 2 is cancelled, and returns at its old size on Back.
 * SourceInsideDialog is the step 2 for the Inside type and asks only for the name.
 */
#include "sources/newsourcewizard.h"
#include "ui_createsourcedialog.h"
#include "ui_sourceinsidedialog.h"

#include "sources/sourcecsvdialog.h"
#include "sources/sourceexceldialog.h"
#include "store/tableaccess.h"
#include "store/translation.h"

#include <QIcon>
#include <QStandardPaths>

void prepareSourceDialog(QDialog *dialog)
{
    dialog->setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    // Leaves only the close button in the title bar of the step dialogs run from here.
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
}

namespace {

// Runs a step-2 dialog; true when accepted, `back` tells a Back from a cancel.
template <typename Dialog>
bool runStep(const DataSource &source, DataSource &result, bool &back)
{
    // Dialog must take a source, a title and a parent and must expose source and backRequested.
    // result is written only on acceptance.
    Dialog step(source, GeneralContext::tr("Creat new source. Step 2"), nullptr);
    prepareSourceDialog(&step);
    const bool accepted = step.exec() == QDialog::Accepted;
    if (accepted)
        result = step.source;
    back = step.backRequested;
    return accepted;
}

} // namespace

CreateSourceDialog::CreateSourceDialog(QWidget *parent) : QDialog(parent), ui(new Ui_CreateSourceDialog)
{
    ui->setupUi(this);
}

CreateSourceDialog::~CreateSourceDialog()
{
    delete ui;
}

void CreateSourceDialog::on_cancelBtn_clicked()
{
    reject();
}

void CreateSourceDialog::on_nextBtn_clicked()
{
    // Each Next starts from a fresh source and id, so going Back and on again never reuses the
    // earlier attempt.
    source = DataSource();
    source.id = generateId();
    source.name = GeneralContext::tr("New source");

    // Step 1 shrinks away while step 2 is open.
    const QSize remembered = size();
    // Shrinks step 1 to nothing while the modal step 2 runs. Its size is restored only on Back,
    // because the other outcomes close it.
    setMinimumSize(0, 0);
    setMaximumSize(0, 0);
    setFixedSize(0, 0);

    DataSource result;
    bool back = false;
    bool accepted = false;
    if (ui->csvRadioButton->isChecked()) {
        source.type = Csv;
        accepted = runStep<SourceCsvDialog>(source, result, back);
    } else if (ui->excelRadioButton->isChecked()) {
        source.type = Excel;
        accepted = runStep<SourceExcelDialog>(source, result, back);
    } else {
        source.type = Inside;
        // Inside sources get the writable application data folder as their path.
        source.path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        accepted = runStep<SourceInsideDialog>(source, result, back);
    }

    if (accepted) {
        source = result;
        accept();
    } else if (!back) {
        reject();
    } else {
        setMinimumSize(remembered);
        setMaximumSize(remembered);
        setFixedSize(remembered);
    }
}

SourceInsideDialog::SourceInsideDialog(DataSource source, const QString &title, QWidget *parent)
    : QDialog(parent), ui(new Ui_SourceInsideDialog), source(std::move(source))
{
    ui->setupUi(this);
    // Set after setupUi, which connects the on_ slots by name, so a change of text here runs the
    // slot and sets the Ready button.
    ui->nameLineEdit->setText(this->source.name);
    backRequested = false;
    setWindowTitle(title);
}

SourceInsideDialog::~SourceInsideDialog()
{
    delete ui;
}

void SourceInsideDialog::on_nameLineEdit_textChanged(const QString &text)
{
    ui->readyBtn->setEnabled(!text.isEmpty());
}

void SourceInsideDialog::on_readyBtn_clicked()
{
    source.name = ui->nameLineEdit->text();
    accept();
}

void SourceInsideDialog::on_backBtn_clicked()
{
    // Marks this reject as Back, so runStep does not treat it as a cancel.
    backRequested = true;
    reject();
}
