/*
 * A Qt Test suite that drives the data-source dialogs (CSV, Excel, internal source, the creation
 * wizard, the field-binding dialog and the field chooser) the way an operator does, by typing,
 * clicking and pressing keys. It then checks what each dialog shows and the DataSource it writes
 * when accepted. Modal dialogs opened by a click are answered ahead of time through whenModal
 * callbacks, and message boxes are recorded by MessageBoxLog or MessageBoxCatcher. The helpers at
 * the top read rows back from models and lists, build pre-filled dialogs for the Enter-key tests,
 * and close stray modal windows so a failing test does not hang. Files written during a run go
 * into one temporary directory shared by every slot; the fixed fixtures come from testDataPath.
 */
#include "sources/excelreader.h"
#include "sources/fieldbinding.h"
#include "sources/newsourcewizard.h"
#include "sources/sourcecsvdialog.h"
#include "sources/sourceexceldialog.h"
#include "sources/sourcesettings.h"
#include "ui_createsourcedialog.h"
#include "ui_selectfielddialog.h"
#include "ui_setfieldboundsdialog.h"
#include "ui_sourcecsvdialog.h"
#include "ui_sourceexceldialog.h"
#include "ui_sourceinsidedialog.h"
#include "sources_readerharness.h"
#include "sources_xlsxpackage.h"
#include "store_sourcerecords.h"
#include "files_nonregular.h"
#include "testutil.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextCodec>

#include <functional>
#include <memory>

namespace {

DataSource newSource(int type)
{
    // The fixed id "a0new" lets later checks prove that accepting a dialog keeps the source's id
    // instead of making a new one.
    return newSourceRecord(type, QStringLiteral("a0new"));
}

QStringList columnNames(const SourceCsvDialog &d)
{
    // Column 1 of the CSV dialog's model holds the visible names. Column 0 holds the ids and is
    // hidden, so the two helpers below read them apart.
    QStringList out;
    for (int r = 0; r < d.fieldsModel->rowCount(); ++r)
        out << d.fieldsModel->index(r, 1).data().toString();
    return out;
}

QStringList columnIds(const SourceCsvDialog &d)
{
    // Ids are read from column 0 in row order, so a list taken before Ready can be compared with
    // the accepted fields position by position.
    QStringList out;
    for (int r = 0; r < d.fieldsModel->rowCount(); ++r)
        out << d.fieldsModel->index(r, 0).data().toString();
    return out;
}

QStringList listNames(const SourceExcelDialog &d)
{
    // The Excel dialog keeps no separate model, so names are taken from the list widget's items in
    // display order.
    QStringList out;
    for (int i = 0; i < d.ui->fieldsList->count(); ++i)
        out << d.ui->fieldsList->item(i)->text();
    return out;
}

QStringList comboItems(const QComboBox *box)
{
    // Item texts in index order, so both the order and the content of a combo box can be compared
    // with one QCOMPARE.
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

QStringList fieldIds(const QList<Field> &fields)
{
    // Ids in list order; an empty list of fields gives an empty QStringList.
    QStringList out;
    for (const Field &f : fields)
        out << f.id;
    return out;
}

QStringList fieldNames(const QList<Field> &fields)
{
    // Names in list order, the counterpart of fieldIds for comparing accepted fields with what the
    // dialog listed.
    QStringList out;
    for (const Field &f : fields)
        out << f.name;
    return out;
}

QDomElement settingsRoot(const QString &text)
{
    QDomElement root;
    QString message;
    // When parsing fails, a warning carrying the text is printed and root is returned as the
    // parser left it. The attribute checks that follow then fail, and the warning explains why.
    if (parseSourceSettings(text, root, message) != SettingsParse::Ok)
        qWarning("settings do not parse: %s", qPrintable(text));
    return root;
}

// A step-2 dialog of a new source, its name field to type into, its Back flag and the name it gives.
template <typename Dialog>
Dialog *nameStep(int type, QWidget *&focus, std::function<bool()> &back, std::function<QString()> &name)
{
    // The dialog is allocated on the heap and the caller takes ownership, through shown.reset. The
    // lambdas capture the raw pointer, so they may only be called while that owner keeps the
    // dialog alive.
    auto *d = new Dialog(newSource(type), QStringLiteral("Step 2"));
    focus = d->ui->nameLineEdit;
    // Both callbacks read the dialog's state when they are called, after Enter has been pressed,
    // not when they are made.
    back = [d]() { return d->backRequested; };
    name = [d]() { return d->source.name; };
    return d;
}

// Answers the next file dialog as an operator does: the path typed into its
// file name line, then Return.
void typeIntoFileDialog(const QString &path)
{
    // The path is captured by value because the callback runs later, once the file dialog opens
    // modally from a button click.
    whenModal<QFileDialog>([path](QFileDialog *dialog) { typeFileName(dialog, path); });
}

// Steps through a closed combo box with the arrow key, as an operator does,
// until it shows `text`; false when no entry does.
bool chooseWithKeys(QComboBox *box, const QString &text)
{
    // The box takes focus first so that the key clicks reach it as an operator's would.
    box->setFocus();
    // Home moves to the first entry, so the search always starts from the top. Down is pressed at
    // most count() times; that bound stops the loop when no entry matches. With entries A, B, C
    // and text C: Home shows A, one Down shows B, another shows C, and the loop ends.
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < box->count() && box->currentText() != text; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    return box->currentText() == text;
}

// Clicks a check box on its box, at its left end: the middle of a wide one is
// beyond its text, where a click does nothing.
void tick(QAbstractButton *box)
{
    // The click lands 6 pixels in from the left edge, at half the widget's height, where the
    // indicator of a left-aligned check box sits.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}

QColor pathColour(QLineEdit *edit)
{
    // The text colour of the Active palette group. The CSV tests expect red for a path with no
    // readable file and black otherwise.
    return edit->palette().color(QPalette::Active, QPalette::Text);
}

// A dialog as the operator has filled it in, its default button enabled
// unless `accepts` is false, and what it gives when that button is pressed.
struct FilledDialog
{
    // Owns the dialog. The callbacks below hold raw pointers into it, so they are valid only while
    // this member lives.
    std::unique_ptr<QDialog> dialog;
    // Copied from the enabled state of the default button after filling. When it is false, Enter
    // must leave the dialog open and unanswered.
    bool accepts = true;
    // Dialogs that have no Back action keep this default, which always reports false.
    std::function<bool()> backRequested = []() { return false; };
    // Read after Enter, and compared with expected.
    std::function<QStringList()> result;
    QStringList expected;
    bool opensStepTwo = false; // the wizard's default button opens step 2
};

QStringList boundPairs(const QList<FieldBound> &bounds)
{
    // Each binding becomes "source->template". For example, FieldBound(.., "s2", .., "f1") gives
    // "s2->f1", so whole binding lists compare as strings.
    QStringList out;
    for (const FieldBound &b : bounds)
        out << b.sourceFieldId + QLatin1String("->") + b.templateFieldId;
    return out;
}

// Each entry must match a branch of filledDialog. "field chooser", like any other text no branch
// names, falls through to the final else and builds the field chooser.
const QStringList filledDialogKinds = {"internal source", "CSV source",  "CSV source, fixed width", "CSV source, no file",
                                       "Excel source",    "new source",  "bindings",                "field chooser"};

FilledDialog filledDialog(const QString &kind)
{
    FilledDialog filled;
    // Two template fields shared by the bindings and chooser branches. The chooser selects row 1,
    // so it must return "f2".
    const QList<Field> fields = {Field(QStringLiteral("f1"), QStringLiteral("One")),
                                 Field(QStringLiteral("f2"), QStringLiteral("Two"))};
    if (kind == QLatin1String("internal source")) {
        auto *d = new SourceInsideDialog(newSource(Inside), QString());
        filled.backRequested = [d]() { return d->backRequested; };
        filled.result = [d]() { return QStringList{d->source.name}; };
        // "New source" is the name a new source starts with; the wizard test also expects it in
        // the step-2 name field.
        filled.expected = QStringList{"New source"};
        filled.dialog.reset(d);
    } else if (kind.startsWith(QLatin1String("CSV source"))) {
        auto *d = new SourceCsvDialog(newSource(Csv), QString());
        // The "no file" kind leaves the path empty, so Ready stays disabled and accepts below
        // becomes false.
        if (kind != QLatin1String("CSV source, no file"))
            d->ui->pathLineEdit->setText(testDataPath(QStringLiteral("csv_ascii.csv")));
        // The names the model lists before Enter are what the accepted fields must carry, whatever
        // the file holds.
        filled.expected = columnNames(*d);
        if (kind == QLatin1String("CSV source, fixed width")) {
            // Switching to fixed-width columns empties the model (see
            // csvFixedWidthColumnsKeepTheirIds), so one column is added straight to the model,
            // with the width suffix the dialog itself would write.
            d->ui->SeparateByCharCheckBox->click();
            d->fieldsModel->appendRow({new QStandardItem(QStringLiteral("c1")),
                                       new QStandardItem(QStringLiteral("Code[Символов(4)]"))});
            d->ui->fieldsList->setCurrentIndex(d->fieldsModel->index(0, 1));
            filled.expected = QStringList{"Code[Символов(4)]"};
        }
        // Taken after filling in, so it records whether this particular set-up can be finished at
        // all.
        filled.accepts = d->ui->nextBtn->isEnabled();
        filled.backRequested = [d]() { return d->backRequested; };
        filled.result = [d]() { return fieldNames(d->source.fields); };
        filled.dialog.reset(d);
    } else if (kind == QLatin1String("Excel source")) {
        auto *d = new SourceExcelDialog(newSource(Excel), QString());
        d->ui->pathLineEdit->setText(testDataPath(QStringLiteral("wb_sample.xlsx")));
        filled.expected = listNames(*d);
        filled.backRequested = [d]() { return d->backRequested; };
        filled.result = [d]() { return fieldNames(d->source.fields); };
        filled.dialog.reset(d);
    } else if (kind == QLatin1String("new source")) {
        auto *d = new CreateSourceDialog;
        filled.opensStepTwo = true;
        // The wizard reports its type as a number, so type and name fit the same QStringList
        // result.
        filled.result = [d]() { return QStringList{QString::number(d->source.type), d->source.name}; };
        // The wizard starts on the internal-source choice (see wizardInternalSourceWithBack), so
        // Enter followed by Ready at step 2 gives type Inside and the default name.
        filled.expected = QStringList{QString::number(Inside), "New source"};
        filled.dialog.reset(d);
    } else if (kind == QLatin1String("bindings")) {
        DataSource source = newSource(Csv);
        source.fields = {Field(QStringLiteral("s1"), QStringLiteral("Code")), Field(QStringLiteral("s2"), QStringLiteral("Name"))};
        LabelTemplate labelTemplate;
        labelTemplate.id = QStringLiteral("t1");
        labelTemplate.fields = fields;
        // One binding already exists. Enter must accept without changing it, so expected is
        // computed from this same list.
        const QList<FieldBound> bound = {FieldBound(source.id, QStringLiteral("s2"), labelTemplate.id, QStringLiteral("f1"))};
        auto *d = new SetFieldBoundsDialog(source, labelTemplate, bound);
        // A row is selected so a table row is current when the buttons are reached.
        d->ui->tempTableWidget->selectRow(0);
        filled.result = [d]() { return boundPairs(d->bindings); };
        filled.expected = boundPairs(bound);
        filled.dialog.reset(d);
    } else {
        auto *d = new SelectFieldDialog(fields, QStringLiteral("Select template field"));
        // With row 1 current, accepting must give the id of the second field, "f2".
        d->ui->listWidget->setCurrentRow(1);
        filled.result = [d]() { return QStringList{d->selectedId}; };
        filled.expected = QStringList{"f2"};
        filled.dialog.reset(d);
    }
    return filled;
}

// Closes every modal dialog but `expected` and the wizard's step 2 (when
// allowed) as soon as it shows, and keeps their class names: a test that
// Enter opened one fails instead of waiting.
struct UnexpectedDialogs
{
    QStringList opened;
    QTimer timer;
    UnexpectedDialogs(QWidget *expected, bool stepTwoAllowed)
    {
        // The lambda captures this. It is safe only because the timer is a member and stops when
        // this object is destroyed.
        QObject::connect(&timer, &QTimer::timeout, [this, expected, stepTwoAllowed]() {
            // Polled every 10 ms: whatever modal widget is active is checked against the windows
            // the test allows.
            QWidget *modal = QApplication::activeModalWidget();
            // Nothing is recorded when no modal widget is active, when it is the dialog under
            // test, or when it is step 2 and step 2 is allowed.
            if (!modal || modal == expected || (stepTwoAllowed && qobject_cast<SourceInsideDialog *>(modal)))
                return;
            // The class name is kept so the failing comparison names the window that Enter wrongly
            // opened.
            opened << QString::fromLatin1(modal->metaObject()->className());
            // A QDialog is rejected so that its exec() returns; any other modal widget is only
            // hidden.
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->hide();
        });
        // A 10 ms period is short enough that a stray dialog closes before the test waits on it.
        timer.start(10);
    }
};

} // namespace

// Each private slot is one test. A slot ending in _data fills the rows for the slot of the same
// name, and QTest runs that slot once per row.
class SourceDialogsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Writes into the directory shared by all slots and returns the full path, or an empty string
    // when the file cannot be opened. Opening WriteOnly truncates, so a name reused by a later
    // test replaces the older contents.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(bytes);
        return file.fileName();
    }

private slots:
    // The slots run in the order declared here. Later tests reuse some file names in the shared
    // directory, which is why some of them remove a path before making it.
    void csvColumnsFollowFileSeparatorAndCaptions_data();
    void csvColumnsFollowFileSeparatorAndCaptions();
    void csvReadyWritesSettingsAndFields();
    void csvMissingFileAndEmptyFirstLine();
    void pathsThatNameNoFile_data();
    void pathsThatNameNoFile();
    void csvFixedWidthColumnsKeepTheirIds();
    void csvStoredSettingsAreShownAndBrokenOnesReported();
    void csvSeparatorModeKeepsTheIdsOfUnchangedColumns_data();
    void csvSeparatorModeKeepsTheIdsOfUnchangedColumns();
    void excelListsSheetsAndColumns();
    void excelQuantityColumnAndReopen();
    void excelXlsAndUnreadableFiles();
    void excelHiddenFirstRowCellsLeaveGaps();
    void excelHiddenColumnsLoadUnderTheirOwnFields_data();
    void excelHiddenColumnsLoadUnderTheirOwnFields();
    void excelXlsCaptionsShowDatesTimesAndElapsedTotals();
    void excelFailedXlsClearsTheFormerWorkbook_data();
    void excelFailedXlsClearsTheFormerWorkbook();
    void excelStoredXlsThatCannotBeOpened_data();
    void excelStoredXlsThatCannotBeOpened();
    void errorBoxesAreCriticalWithOkOverTheirDialog_data();
    void errorBoxesAreCriticalWithOkOverTheirDialog();
    void excelWorkbookOpenedOncePerPath_data();
    void excelWorkbookOpenedOncePerPath();
    void excelWorkbookGoneFromDisk_data();
    void excelWorkbookGoneFromDisk();
    void excelDamagedFileClearsTheQuantityColumn_data();
    void excelDamagedFileClearsTheQuantityColumn();
    void excelTooLargeXlsxIsReported();
    void filesChosenInTheFileDialog();
    void wizardInternalSourceWithBack();
    void wizardCsvAndExcelSteps();
    void wizardClosingStepTwoCancelsAll();
    void enterPressesTheAcceptingButton_data();
    void enterPressesTheAcceptingButton();
    void enterWalksTheWizardForwardKeepingTheName();
    void enterInTheChooserBindsTheField();
    void enterOnAnyButtonPressesTheDefaultButton_data();
    void enterOnAnyButtonPressesTheDefaultButton();
    void enterAfterAChooserClosedPressesTheDefaultButton_data();
    void enterAfterAChooserClosedPressesTheDefaultButton();
};

void SourceDialogsTest::csvColumnsFollowFileSeparatorAndCaptions_data()
{
    // content holds the raw bytes of the file, separator is typed into its field, captions says
    // whether the first line gives the names, and names is the expected list.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("captions");
    QTest::addColumn<QStringList>("names");

    // An empty cell between two separators still makes a column, with an empty name.
    QTest::newRow("empty middle cell, captions") << QByteArray("a,,c\n1,2,3\n") << "," << true
                                                 << QStringList{"a", "", "c"};
    // Without captions, columns are numbered from 0 and the first line only sets how many there
    // are.
    QTest::newRow("empty middle cell, numbered") << QByteArray("a,,c\n") << "," << false
                                                 << QStringList{"Column 0", "Column 1", "Column 2"};
    // An empty separator never splits, so the whole first line is one column.
    QTest::newRow("no separator, captions") << QByteArray("a;b;c\n") << "" << true << QStringList{"a;b;c"};
    QTest::newRow("no separator, numbered") << QByteArray("a;b;c\n") << "" << false << QStringList{"Column 0"};
    // The word TAB stands for the tab character. The ';' is then plain text, which gives "x" and
    // "y;z". The CR LF ending is no part of the last name.
    QTest::newRow("TAB word") << QByteArray("x\ty;z\r\n") << "TAB" << true << QStringList{"x", "y;z"};
    // The separator matches as a whole string. "a||b|c" splits only at "||", so the lone '|' stays
    // in the second name.
    QTest::newRow("multi-character separator") << QByteArray("a||b|c\n") << "||" << true
                                               << QStringList{"a", "b|c"};
    // The first line ends where the loader ends it: at a CR as well.
    QTest::newRow("CR line ends") << QByteArray("Name;Code\rx;1\r") << ";" << true << QStringList{"Name", "Code"};
    // Both line ends end the first line, and the LF after the CR does not start an extra line that
    // takes over the names.
    QTest::newRow("CR CR LF") << QByteArray("Name;Code\r\r\nx;1\r\n") << ";" << true
                              << QStringList{"Name", "Code"};
    // A second mark after the file's own one (files joined one after the
    // other) is no part of the first caption, in whatever encoding the mark names.
    QTest::newRow("UTF-8, two marks") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFName;Code\n") << ";" << true
                                      << QStringList{"Name", "Code"};
    // The length 12 is given because the UTF-16 bytes contain zero bytes, which would otherwise
    // end the literal early.
    QTest::newRow("UTF-16LE, two marks") << QByteArray("\xFF\xFE\xFF\xFEN\0;\0C\0\n\0", 12) << ";" << true
                                         << QStringList{"N", "C"};
    // The big-endian form of the same case, with the same expected names.
    QTest::newRow("UTF-16BE, two marks") << QByteArray("\xFE\xFF\xFE\xFF\0N\0;\0C\0\n", 12) << ";" << true
                                         << QStringList{"N", "C"};
    // A little-endian mark followed by a big-endian one. Only the first mark is dropped; the
    // second is read as the character U+FFFE and stays at the front of the first name.
    QTest::newRow("reversed mark stays") << QByteArray("\xFF\xFE\xFE\xFFN\0;\0C\0\n\0", 12) << ";" << true
                                         << QStringList{QStringLiteral("\uFFFEN"), "C"};
}

void SourceDialogsTest::csvColumnsFollowFileSeparatorAndCaptions()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, separator);
    QFETCH(bool, captions);
    QFETCH(QStringList, names);

    const QString path = writeFile(QStringLiteral("columns.csv"), content);
    // The title passed to the constructor becomes the window title, which the test checks.
    SourceCsvDialog d(newSource(Csv), QStringLiteral("Step 2"));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(d.windowTitle(), QStringLiteral("Step 2"));
    // In separator mode the separator field is shown and the button for adding fixed-width columns
    // is hidden. Printing stays disabled until tracking is on.
    QVERIFY(d.ui->separatorLineEdit->isVisible());
    QVERIFY(!d.ui->addColumn->isVisible());
    QVERIFY(!d.ui->AutoPrintCheckBox->isEnabled());

    // The field is cleared and then typed into key by key, as an operator would, so that the
    // dialog's own edit handling runs.
    d.ui->separatorLineEdit->clear();
    QTest::keyClicks(d.ui->separatorLineEdit, separator);
    QCOMPARE(d.ui->separatorLineEdit->text(), separator);
    // Clicking turns captions on; the dialog starts with captions off.
    if (captions)
        d.ui->captionCheckBox->click();
    // The path is typed last, so columns are built from the separator and caption settings already
    // in place.
    QTest::keyClicks(d.ui->pathLineEdit, path);
    QCOMPARE(columnNames(d), names);
    // The id column stays hidden from the operator; only names are shown.
    QVERIFY(d.ui->fieldsList->isColumnHidden(0));
    QCOMPARE(d.fieldsModel->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Поле"));
    // A file with columns and a name is enough for Ready.
    QVERIFY(d.ui->nextBtn->isEnabled());
    // Every column has its own new id.
    const QStringList ids = columnIds(d);
    // Building a set drops duplicates. A set the size of names therefore proves that no two
    // columns share an id.
    QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), names.size());
}

void SourceDialogsTest::csvReadyWritesSettingsAndFields()
{
    SourceCsvDialog d(newSource(Csv), QStringLiteral("Step 2"));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Index 1 of the encoding list is written to the settings as "UTF-8", as checked below.
    d.ui->CoderComboBox->setCurrentIndex(1);
    d.ui->captionCheckBox->click();
    d.ui->pathLineEdit->setText(testDataPath(QStringLiteral("csv_utf8.csv")));
    QCOMPARE(columnNames(d), QStringList({"Name", "Code", "Price"}));

    // Tracking on allows printing; tracking off unchecks and disables it again.
    d.ui->AutoTrackChangesCheckBox->click();
    // Auto-print depends on change tracking: it can only be enabled while tracking is checked.
    QVERIFY(d.ui->AutoPrintCheckBox->isEnabled());
    d.ui->AutoPrintCheckBox->click();
    d.ui->AutoTrackChangesCheckBox->click();
    QVERIFY(!d.ui->AutoPrintCheckBox->isEnabled());
    QVERIFY(!d.ui->AutoPrintCheckBox->isChecked());
    // Tracking and printing are turned on again, so the stored settings must show both as true.
    d.ui->AutoTrackChangesCheckBox->click();
    d.ui->AutoPrintCheckBox->click();

    // An empty name disables Ready; typing one enables it again.
    d.ui->nameLineEdit->clear();
    // A name is required for Ready, just like a file with columns.
    QVERIFY(!d.ui->nextBtn->isEnabled());
    QTest::keyClicks(d.ui->nameLineEdit, QStringLiteral("Goods"));
    QVERIFY(d.ui->nextBtn->isEnabled());

    // Ids are taken before Ready because accepting must copy them into the fields unchanged.
    const QStringList ids = columnIds(d);
    QTest::mouseClick(d.ui->nextBtn, Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.source.id, QStringLiteral("a0new"));
    QCOMPARE(d.source.type, int(Csv));
    QCOMPARE(d.source.name, QStringLiteral("Goods"));
    QCOMPARE(d.source.path, testDataPath(QStringLiteral("csv_utf8.csv")));
    QCOMPARE(fieldIds(d.source.fields), ids);
    QCOMPARE(fieldNames(d.source.fields), QStringList({"Name", "Code", "Price"}));
    // The settings are an XML document whose root element carries one attribute per choice in the
    // dialog.
    QVERIFY(d.source.settings.startsWith(QStringLiteral("<!DOCTYPE Settings>")));
    const QDomElement root = settingsRoot(d.source.settings);
    QCOMPARE(root.attribute("Coder"), QStringLiteral("UTF-8"));
    QCOMPARE(root.attribute("Separator"), QStringLiteral(";"));
    // FirstLine records the caption check box, and SeparateByCharCheckBox stays false in separator
    // mode.
    QCOMPARE(root.attribute("FirstLine"), QStringLiteral("true"));
    QCOMPARE(root.attribute("AutoTrackChangesCheckBox"), QStringLiteral("true"));
    QCOMPARE(root.attribute("AutoPrintCheckBox"), QStringLiteral("true"));
    QCOMPARE(root.attribute("SeparateByCharCheckBox"), QStringLiteral("false"));

    // The encoding matters: the UTF-16 file read as UNICODE gives its captions.
    // Without a byte-order mark only the chosen codec can get them right.
    SourceCsvDialog utf16(newSource(Csv), QString());
    // Index 2 of the encoding list is the one shown as "UNICODE".
    utf16.ui->CoderComboBox->setCurrentIndex(2);
    QCOMPARE(utf16.ui->CoderComboBox->currentText(), QStringLiteral("UNICODE"));
    // setChecked is enough here because this dialog is never shown; the path is set afterwards, so
    // the captions apply to it.
    utf16.ui->captionCheckBox->setChecked(true);
    utf16.ui->pathLineEdit->setText(testDataPath(QStringLiteral("csv_utf16le.csv")));
    QCOMPARE(columnNames(utf16), QStringList({"Name", "Code", "Price"}));
    // With one, the mark is not part of the first caption.
    utf16.ui->pathLineEdit->setText(testDataPath(QStringLiteral("csv_utf16le_bom.csv")));
    // Loading a second path replaces the columns read from the first.
    QCOMPARE(columnNames(utf16), QStringList({"Name", "Code", "Price"}));
}

void SourceDialogsTest::csvMissingFileAndEmptyFirstLine()
{
    SourceCsvDialog d(newSource(Csv), QString());
    d.ui->pathLineEdit->setText(dir.filePath(QStringLiteral("missing.csv")));
    // A path with no file turns the path text red, lists no columns, and disables Ready.
    QCOMPARE(pathColour(d.ui->pathLineEdit), QColor(Qt::red));
    QVERIFY(!d.ui->nextBtn->isEnabled());
    QCOMPARE(d.fieldsModel->rowCount(), 0);

    d.ui->pathLineEdit->setText(testDataPath(QStringLiteral("csv_ascii.csv")));
    // A readable file turns the text black again. csv_ascii.csv gives three columns.
    QCOMPARE(pathColour(d.ui->pathLineEdit), QColor(Qt::black));
    QCOMPARE(d.fieldsModel->rowCount(), 3);
    QVERIFY(d.ui->nextBtn->isEnabled());

    // An empty first line lists nothing, whatever follows.
    d.ui->pathLineEdit->setText(writeFile(QStringLiteral("empty-first.csv"), "\na;b\n"));
    // With no first-line text there are no columns, so Ready goes off even though the file exists.
    QCOMPARE(d.fieldsModel->rowCount(), 0);
    QVERIFY(!d.ui->nextBtn->isEnabled());

    // Back asks for step 1.
    QVERIFY(!d.backRequested);
    d.show();
    QTest::mouseClick(d.ui->cancelBtn, Qt::LeftButton);
    // The cancel button acts as Back: it sets backRequested and rejects, so the wizard can show
    // step 1 again.
    QVERIFY(d.backRequested);
    QCOMPARE(d.result(), int(QDialog::Rejected));
}

void SourceDialogsTest::pathsThatNameNoFile_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("kind");
    // Every combination of the three suffixes and each kind of non-regular file is one row, named
    // like "xls, fifo".
    for (const char *suffix : {"csv", "xlsx", "xls"}) {
        for (const QString &kind : nonRegularFileKinds())
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(suffix), kind))) << suffix << kind;
    }
}

void SourceDialogsTest::pathsThatNameNoFile()
{
    // A path that names no regular file is a missing file to both dialogs:
    // nothing is listed, Ready is off, and nothing waits on a FIFO.
    QFETCH(QString, suffix);
    QFETCH(QString, kind);
    const QString path = dir.filePath(QStringLiteral("nofile.") + suffix);
    // Anything left at this path from an earlier row or run is removed before the non-regular file
    // is made.
    removeNonRegularFile(path);
    QVERIFY(makeNonRegularFile(kind, path));
    // Records every message box shown while it lives; the test requires that none appears.
    MessageBoxLog boxes;
    if (suffix == QLatin1String("csv")) {
        SourceCsvDialog d(newSource(Csv), QString());
        // A good file is loaded first, so the test shows that a bad path also clears what was
        // listed before.
        d.ui->pathLineEdit->setText(testDataPath(QStringLiteral("csv_ascii.csv")));
        QVERIFY(d.ui->nextBtn->isEnabled());
        d.ui->pathLineEdit->setText(path);
        QCOMPARE(pathColour(d.ui->pathLineEdit), QColor(Qt::red));
        QCOMPARE(d.fieldsModel->rowCount(), 0);
        QVERIFY(!d.ui->nextBtn->isEnabled());
    } else {
        SourceExcelDialog d(newSource(Excel), QString());
        // The same-named fixture exists for both Excel suffixes, so each row first loads a working
        // workbook of its own type.
        d.ui->pathLineEdit->setText(testDataPath(QStringLiteral("wb_sample.") + suffix));
        QVERIFY(d.ui->nextBtn->isEnabled());
        d.ui->pathLineEdit->setText(path);
        QVERIFY(!d.ui->nextBtn->isEnabled());
        QVERIFY(!d.ui->sheetsComboBox->isEnabled());
        QVERIFY(!d.ui->fieldsList->isEnabled());
        // Toggling captions makes the dialog read the path again, which must still list nothing.
        d.ui->useFirstLineCheckBox->click();
        QCOMPARE(d.ui->fieldsList->count(), 0);
        QVERIFY(!d.ui->nextBtn->isEnabled());
    }
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QLatin1Char('|'))));
    // The non-regular file is removed so later rows and tests find the path free.
    removeNonRegularFile(path);
}

void SourceDialogsTest::csvFixedWidthColumnsKeepTheirIds()
{
    SourceCsvDialog d(newSource(Csv), QString());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.ui->pathLineEdit->setText(testDataPath(QStringLiteral("csv_fixed.txt")));
    QVERIFY(d.fieldsModel->rowCount() > 0);
    // Switching to fixed widths drops the columns read by separator. It shows the add button and
    // hides the separator and caption controls.
    d.ui->SeparateByCharCheckBox->click();
    QCOMPARE(d.fieldsModel->rowCount(), 0);
    QVERIFY(d.ui->addColumn->isVisible());
    QVERIFY(!d.ui->separatorLineEdit->isVisible());
    QVERIFY(!d.ui->captionCheckBox->isVisible());

    QString proposed;
    // Adding a column opens two input dialogs in turn, first the name and then the width. The
    // width responder is armed inside the name responder, so it answers only the second dialog.
    auto addColumn = [&](const QString &name, int width) {
        whenModal<QInputDialog>([&proposed, name, width](QInputDialog *input) {
            // The proposed name is saved before it is replaced, to check that it numbers from the
            // rows already there.
            proposed = input->textValue();
            QCOMPARE(input->windowTitle(), QStringLiteral("Создание колонки"));
            input->setTextValue(name);
            input->accept();
            whenModal<QInputDialog>([width](QInputDialog *count) {
                // A width below 1 is not accepted by the dialog's spin box.
                QCOMPARE(count->intMinimum(), 1);
                count->setIntValue(width);
                count->accept();
            });
        });
        QTest::mouseClick(d.ui->addColumn, Qt::LeftButton);
    };
    addColumn(QStringLiteral("Name"), 6);
    // With no rows yet the proposal is "Column 0". With two rows it is "Column 2", as checked
    // after the third column.
    QCOMPARE(proposed, QStringLiteral("Column 0"));
    addColumn(QStringLiteral("Code"), 4);
    addColumn(QStringLiteral("Spare"), 1);
    QCOMPARE(proposed, QStringLiteral("Column 2"));
    // Each name carries its width in the bracketed suffix, so 6, 4 and 1 show up in the names.
    QCOMPARE(columnNames(d), QStringList({"Name[Символов(6)]", "Code[Символов(4)]", "Spare[Символов(1)]"}));

    // A cancelled name adds nothing.
    whenModal<QInputDialog>([](QInputDialog *input) { input->reject(); });
    // Only the name dialog is answered here. Once it is rejected no width is asked for and no row
    // is added.
    QTest::mouseClick(d.ui->addColumn, Qt::LeftButton);
    QCOMPARE(d.fieldsModel->rowCount(), 3);

    // The third column, "Spare", is made current so that the delete button removes it.
    d.ui->fieldsList->setCurrentIndex(d.fieldsModel->index(2, 1));
    QTest::mouseClick(d.ui->deleteColumn, Qt::LeftButton);
    QCOMPARE(d.fieldsModel->rowCount(), 2);

    const QStringList ids = columnIds(d);
    QTest::mouseClick(d.ui->nextBtn, Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // The accepted fields take the ids the model held.
    QCOMPARE(fieldIds(d.source.fields), ids);
    QCOMPARE(settingsRoot(d.source.settings).attribute("SeparateByCharCheckBox"), QStringLiteral("true"));

    // Opening the dialog on the stored source shows the same columns with their ids.
    SourceCsvDialog again(d.source, QStringLiteral("Edit source"));
    QVERIFY(again.ui->SeparateByCharCheckBox->isChecked());
    QCOMPARE(again.ui->pathLineEdit->text(), testDataPath(QStringLiteral("csv_fixed.txt")));
    QCOMPARE(columnIds(again), ids);
    QCOMPARE(columnNames(again), QStringList({"Name[Символов(6)]", "Code[Символов(4)]"}));
    // The copy of the source inside the dialog has no fields until Ready is pressed again.
    QVERIFY(again.source.fields.isEmpty());
    again.show();
    QTest::mouseClick(again.ui->nextBtn, Qt::LeftButton);
    QCOMPARE(fieldIds(again.source.fields), ids);
    // Accepting an existing source keeps its id.
    QCOMPARE(again.source.id, QStringLiteral("a0new"));
}

void SourceDialogsTest::csvStoredSettingsAreShownAndBrokenOnesReported()
{
    DataSource stored = newSource(Csv);
    stored.name = QStringLiteral("Stored");
    stored.path = testDataPath(QStringLiteral("csv_ascii.csv"));
    // The stored settings name UNICODE and the separator word "tab", with captions off and
    // tracking and printing on, as the checks below show.
    stored.settings = csvSettingsText(QStringLiteral("UNICODE"), QStringLiteral("tab"), false, true, true, false);
    stored.fields = {Field("x1", "Column 0")};
    {
        SourceCsvDialog d(stored, QString());
        QCOMPARE(d.ui->CoderComboBox->currentText(), QStringLiteral("UNICODE"));
        QCOMPARE(d.ui->separatorLineEdit->text(), QStringLiteral("tab"));
        QVERIFY(!d.ui->captionCheckBox->isChecked());
        QVERIFY(d.ui->AutoTrackChangesCheckBox->isChecked());
        QVERIFY(d.ui->AutoPrintCheckBox->isChecked());
        // Printing is enabled on opening because tracking is stored as on.
        QVERIFY(d.ui->AutoPrintCheckBox->isEnabled());
        // Changing the encoding re-reads the file before Ready.
        d.ui->CoderComboBox->setCurrentIndex(0);
        d.show();
        QTest::mouseClick(d.ui->nextBtn, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // Still one column named "Column 0" in the first place: it keeps its field.
        QCOMPARE(d.source.fields, QList<Field>{Field("x1", "Column 0")});
        QCOMPARE(settingsRoot(d.source.settings).attribute("Separator"), QStringLiteral("tab"));
    }

    // Settings that do not parse, or whose root is wrong, are reported; the name stays.
    MessageBoxCatcher catcher;
    // The catcher is armed before construction, because the constructor reports broken settings.
    // QTRY_VERIFY then waits until the box has been seen.
    catcher.arm();
    stored.settings = QStringLiteral("<Settings");
    SourceCsvDialog broken(stored, QString());
    QTRY_VERIFY(catcher.seen);
    QCOMPARE(catcher.title, QStringLiteral("Error"));
    // The name is shown even though the settings failed, but no path is filled in.
    QCOMPARE(broken.ui->nameLineEdit->text(), QStringLiteral("Stored"));
    QVERIFY(broken.ui->pathLineEdit->text().isEmpty());

    MessageBoxCatcher rootCatcher;
    rootCatcher.arm();
    // The text is valid XML, but its root element is not Settings.
    stored.settings = QStringLiteral("<!DOCTYPE Settings><Other Coder=\"UTF-8\"/>");
    SourceCsvDialog wrongRoot(stored, QString());
    QTRY_VERIFY(rootCatcher.seen);
    // The report for a wrong root carries the text "NullrootElem".
    QCOMPARE(rootCatcher.text, QStringLiteral("NullrootElem"));
}

// A column of the first line whose name and position equal a stored field's
// keeps that field's id, so its bindings stay; every other column gets a new id.
void SourceDialogsTest::csvSeparatorModeKeepsTheIdsOfUnchangedColumns_data()
{
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<QString>("change");
    // Each entry is the index of the stored field whose id the column keeps, or -1 when the column
    // gets a new id.
    QTest::addColumn<QList<int>>("kept"); // per column: the stored field it keeps, -1 for a new id
    QTest::newRow("nothing changed") << QByteArray("Name;Code;Price") << "" << QList<int>{0, 1, 2};
    QTest::newRow("tracking ticked") << QByteArray("Name;Code;Price") << "track" << QList<int>{0, 1, 2};
    QTest::newRow("encoding chosen") << QByteArray("Name;Code;Price") << "coder" << QList<int>{0, 1, 2};
    // Only the renamed middle column loses its id; the columns before and after it keep theirs.
    QTest::newRow("caption renamed") << QByteArray("Name;Kod;Price") << "" << QList<int>{0, -1, 2};
    // An inserted column moves every later column, so only the first one still matches both name
    // and place.
    QTest::newRow("column inserted") << QByteArray("Name;New;Code;Price") << "" << QList<int>{0, -1, -1, -1};
    // Dropping the last column leaves the first two exactly as stored.
    QTest::newRow("last column gone") << QByteArray("Name;Code") << "" << QList<int>{0, 1};
    // With captions off the names become numbered ones, so none of them matches a stored field.
    QTest::newRow("captions off") << QByteArray("Name;Code;Price") << "captions" << QList<int>{-1, -1, -1};
    // Changing the separator to "," leaves the line unsplit: one column, with a new id.
    QTest::newRow("separator changed") << QByteArray("Name;Code;Price") << "separator" << QList<int>{-1};
}

void SourceDialogsTest::csvSeparatorModeKeepsTheIdsOfUnchangedColumns()
{
    QFETCH(QByteArray, firstLine);
    QFETCH(QString, change);
    QFETCH(QList<int>, kept);
    DataSource stored = newSource(Csv);
    // The data row follows firstLine, so only the first line changes from row to row.
    stored.path = writeFile(QStringLiteral("kept.csv"), firstLine + "\nMilk;4601;55.5\n");
    // The stored settings use ';' as separator with captions on, and the three stored fields match
    // "Name;Code;Price".
    stored.settings = csvSettingsText(QStringLiteral("ASCII"), QStringLiteral(";"), true, false, false, false);
    stored.fields = {Field("k0", "Name"), Field("k1", "Code"), Field("k2", "Price")};
    SourceCsvDialog d(stored, QStringLiteral("Edit source"));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    if (change == QLatin1String("track")) {
        // A real mouse click on the box, not a programmatic change, so that the dialog's own click
        // handling runs.
        QTest::mouseClick(d.ui->AutoTrackChangesCheckBox, Qt::LeftButton);
        QVERIFY(d.ui->AutoTrackChangesCheckBox->isChecked());
    } else if (change == QLatin1String("coder")) {
        d.ui->CoderComboBox->setCurrentIndex(1);
    } else if (change == QLatin1String("captions")) {
        QTest::mouseClick(d.ui->captionCheckBox, Qt::LeftButton);
        QVERIFY(!d.ui->captionCheckBox->isChecked());
    } else if (change == QLatin1String("separator")) {
        // The text is selected first, so the typed "," replaces the stored separator instead of
        // adding to it.
        d.ui->separatorLineEdit->selectAll();
        QTest::keyClicks(d.ui->separatorLineEdit, QStringLiteral(","));
        QCOMPARE(d.ui->separatorLineEdit->text(), QStringLiteral(","));
    }
    QTest::mouseClick(d.ui->nextBtn, Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));

    QCOMPARE(d.source.fields.size(), kept.size());
    QSet<QString> ids;
    for (int i = 0; i < kept.size(); ++i) {
        const QString id = d.source.fields.at(i).id;
        if (kept.at(i) >= 0) {
            // A kept column must equal the stored field in full, both id and name.
            QCOMPARE(d.source.fields.at(i), stored.fields.at(kept.at(i)));
        } else {
            // A new id must not reuse any stored id, or a binding of another field would move to
            // this column.
            QVERIFY2(!fieldIds(stored.fields).contains(id), qPrintable(id));
            // New ids are 32 lowercase hex characters whose first character is a letter from a to
            // f.
            QVERIFY(QRegularExpression("^[a-f][0-9a-f]{31}$").match(id).hasMatch());
        }
        ids << id;
    }
    // A set of the same size as kept proves that all ids in the result differ.
    QCOMPARE(ids.size(), kept.size());
}

void SourceDialogsTest::excelListsSheetsAndColumns()
{
    SourceExcelDialog d(newSource(Excel), QStringLiteral("Step 2"));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Before a workbook is read, Ready and the sheet list are disabled.
    QVERIFY(!d.ui->nextBtn->isEnabled());
    QVERIFY(!d.ui->sheetsComboBox->isEnabled());

    // Captions are turned on before the path, so the first load already lists names from the first
    // row.
    d.ui->useFirstLineCheckBox->click();
    d.ui->pathLineEdit->setText(testDataPath(QStringLiteral("wb_sample.xlsx")));
    // The sheets are listed in workbook order, and the first one is chosen.
    QCOMPARE(comboItems(d.ui->sheetsComboBox), QStringList({"Товары", "Second"}));
    QVERIFY(d.ui->sheetsComboBox->isEnabled());
    QCOMPARE(listNames(d), QStringList({"Name", "Price", "Date", "Quantity", "Made", "Note"}));
    QVERIFY(d.ui->nextBtn->isEnabled());
    // Each listed column can be checked by the operator.
    QVERIFY(d.ui->fieldsList->item(0)->flags() & Qt::ItemIsUserCheckable);

    d.ui->useFirstLineCheckBox->click();
    // Without captions Excel columns are numbered from 1, unlike the CSV dialog, which starts at
    // 0.
    QCOMPARE(listNames(d).mid(0, 2), QStringList({"Column 1", "Column 2"}));

    // The second sheet's first row breaks off at its first empty cell.
    d.ui->sheetsComboBox->setCurrentIndex(1);
    // Choosing another sheet re-reads the columns for that sheet.
    QCOMPARE(listNames(d), QStringList({"Column 1", "Column 2"}));

    // Ready: one field per column, ids by position.
    QTest::mouseClick(d.ui->nextBtn, Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.source.type, int(Excel));
    // Ids are the positions of the columns in the list, written as strings.
    QCOMPARE(fieldIds(d.source.fields), QStringList({"0", "1"}));
    const QDomElement root = settingsRoot(d.source.settings);
    QCOMPARE(root.attribute("Sheet"), QStringLiteral("Second"));
    QCOMPARE(root.attribute("FirstLine"), QStringLiteral("false"));
    QCOMPARE(root.attribute("UseColumnWithQuantityValues"), QStringLiteral("false"));
    // With the quantity option off, the column index is stored as -1.
    QCOMPARE(root.attribute("QuantityColumn"), QStringLiteral("-1"));
}

void SourceDialogsTest::excelQuantityColumnAndReopen()
{
    DataSource chosen;
    {
        SourceExcelDialog d(newSource(Excel), QString());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // setChecked before the path is set, so the first read already uses captions.
        d.ui->useFirstLineCheckBox->setChecked(true);
        d.ui->pathLineEdit->setText(testDataPath(QStringLiteral("wb_sample.xlsx")));
        d.ui->useColumWithQuantityValues->click();
        // Turning the option on enables the quantity combo and its label. The combo offers the
        // same entries as the field list.
        QVERIFY(d.ui->qantityColumnComboBox->isEnabled());
        QVERIFY(d.ui->label_6->isEnabled());
        QCOMPARE(comboItems(d.ui->qantityColumnComboBox), listNames(d));
        // Entry 1 is "Price". As the quantity column it leaves the fields, which is why the ids
        // jump from 0 to 2.
        d.ui->qantityColumnComboBox->setCurrentIndex(1);
        QTest::mouseClick(d.ui->nextBtn, Qt::LeftButton);
        QCOMPARE(fieldIds(d.source.fields), QStringList({"0", "2", "3", "4", "5"}));
        QCOMPARE(fieldNames(d.source.fields), QStringList({"Name", "Date", "Quantity", "Made", "Note"}));
        const QDomElement root = settingsRoot(d.source.settings);
        QCOMPARE(root.attribute("Sheet"), QStringLiteral("Товары"));
        QCOMPARE(root.attribute("UseColumnWithQuantityValues"), QStringLiteral("true"));
        QCOMPARE(root.attribute("QuantityColumn"), QStringLiteral("1"));
        // The accepted source is copied out before the dialog goes out of scope, so the edit
        // dialog below can be opened on it.
        chosen = d.source;
    }

    // Reopened, the dialog shows the stored choices, and accepting keeps the fields.
    SourceExcelDialog d(chosen, QStringLiteral("Edit source"));
    // An edit dialog reopens the stored sheet, captions, option and column index.
    d.show();
    QCOMPARE(d.ui->nameLineEdit->text(), QStringLiteral("New source"));
    QCOMPARE(d.ui->sheetsComboBox->currentText(), QStringLiteral("Товары"));
    QVERIFY(d.ui->useFirstLineCheckBox->isChecked());
    QVERIFY(d.ui->useColumWithQuantityValues->isChecked());
    QCOMPARE(d.ui->qantityColumnComboBox->currentIndex(), 1);
    QTest::mouseClick(d.ui->nextBtn, Qt::LeftButton);
    // Accepting without changes must give back exactly the same fields and settings text.
    QCOMPARE(d.source.fields, chosen.fields);
    QCOMPARE(d.source.settings, chosen.settings);

    // A stored sheet other than the first is selected again.
    DataSource second = chosen;
    // Sheet "Second", with captions and quantity off and no quantity column.
    second.settings = excelSettingsText(QStringLiteral("Second"), false, false, -1);
    SourceExcelDialog other(second, QString());
    QCOMPARE(other.ui->sheetsComboBox->currentText(), QStringLiteral("Second"));
    QCOMPARE(listNames(other), QStringList({"Column 1", "Column 2"}));
}

void SourceDialogsTest::excelXlsAndUnreadableFiles()
{
    SourceExcelDialog d(newSource(Excel), QString());
    d.ui->useFirstLineCheckBox->setChecked(true);
    d.ui->pathLineEdit->setText(testDataPath(QStringLiteral("wb_sample.xls")));
    // An .xls workbook is read as well, with its sheet names and first-row captions.
    QCOMPARE(d.ui->sheetsComboBox->itemText(0), QStringLiteral("Лист1"));
    QCOMPARE(listNames(d).mid(0, 4), QStringList({"Наименование", "Цена", "Дата", "Количество"}));
    QVERIFY(d.ui->nextBtn->isEnabled());

    // A missing file disables Ready and the lists.
    d.ui->pathLineEdit->setText(dir.filePath(QStringLiteral("gone.xlsx")));
    // A path with no file disables Ready and both lists.
    QVERIFY(!d.ui->nextBtn->isEnabled());
    QVERIFY(!d.ui->fieldsList->isEnabled());
    QVERIFY(!d.ui->sheetsComboBox->isEnabled());

    // A damaged .xls is reported; an unreadable .xlsx lists nothing and says nothing.
    MessageBoxCatcher catcher;
    catcher.arm();
    // 600 bytes of 'x' with an .xls name is not a workbook. Opening it shows one Error box whose
    // text starts with the fixed prefix.
    d.ui->pathLineEdit->setText(writeFile(QStringLiteral("broken.xls"), QByteArray(600, 'x')));
    QVERIFY(catcher.seen);
    QCOMPARE(catcher.title, QStringLiteral("Error"));
    QVERIFY(catcher.text.startsWith(QStringLiteral("Cannot open Excel file: ")));

    // A truncated .xlsx shows no box; it lists no sheets and no columns.
    d.ui->pathLineEdit->setText(testDataPath(QStringLiteral("wb_truncated.xlsx")));
    QCOMPARE(d.ui->sheetsComboBox->count(), 0);
    QCOMPARE(d.ui->fieldsList->count(), 0);
    QVERIFY(!d.ui->nextBtn->isEnabled());
}

void SourceDialogsTest::excelHiddenFirstRowCellsLeaveGaps()
{
    // wb_hidden.xls: three columns, the second one hidden.
    SourceExcelDialog d(newSource(Excel), QString());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.ui->pathLineEdit->setText(testDataPath(QStringLiteral("wb_hidden.xls")));
    // The hidden second column is left out. The numbering keeps each column's own place in the
    // sheet, so it skips from 1 to 3.
    QCOMPARE(listNames(d), QStringList({"Column 1", "Column 3"}));
    d.ui->useFirstLineCheckBox->click();
    QCOMPARE(listNames(d), QStringList({"Код", "Цена"}));
    QTest::mouseClick(d.ui->nextBtn, Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // Field ids follow the place in the list, not the sheet column, so the two fields are "0" and
    // "1".
    QCOMPARE(fieldIds(d.source.fields), QStringList({"0", "1"}));
    QCOMPARE(fieldNames(d.source.fields), QStringList({"Код", "Цена"}));
}

void SourceDialogsTest::excelHiddenColumnsLoadUnderTheirOwnFields_data()
{
    // The list leaves hidden columns out and numbers fields by their place
    // in it; loaded, each field shows its own column's values. Hidden cells
    // hold numbers from 71 up, which no listed column holds.
    QTest::addColumn<QString>("fixture");
    // fixture is the workbook, where empty means an .xlsx built in the test. sheet, captions and
    // quantity are the operator's choices, and listed and ids are what the dialog lists and
    // stores.
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("captions");
    QTest::addColumn<QString>("quantity");  // the entry chosen, "" for none
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("ids");
    // texts are the loaded rows, one string per field. counts are the values in the last model
    // column, one per row.
    QTest::addColumn<QList<QStringList>>("texts");
    QTest::addColumn<QList<int>>("counts");
    const QString columns = QStringLiteral("wb_hidden_columns.xls");
    // Rows as loaded when captions are on, and, below, with the caption row loaded as data when
    // they are off.
    const QList<QStringList> rows{{"К1", "Ц1"}, {"К2", "Ц2"}};
    const QList<QStringList> captionAndRows{{"Код", "Цена"}, {"К1", "Ц1"}, {"К2", "Ц2"}};
    QTest::newRow("hidden between the fields") << "wb_hidden.xls" << "Товары" << true << ""
                                               << QStringList{"Код", "Цена"} << QStringList{"0", "1"}
                                               << QList<QStringList>{{"Молоко", "59.9"}, {"Хлеб", "25"}}
                                               << QList<int>{1, 1};
    QTest::newRow("hidden before the fields, no captions") << columns << "Перед" << false << ""
                                                           << QStringList{"Column 2", "Column 3"}
                                                           << QStringList{"0", "1"} << captionAndRows
                                                           << QList<int>{1, 1, 1};
    QTest::newRow("hidden after all fields") << columns << "После" << true << "" << QStringList{"Код", "Цена"}
                                             << QStringList{"0", "1"} << rows << QList<int>{1, 1};
    // The quantity entry takes no field id, so the ids skip its place in the list. The counts come
    // from that column, 3 and 5.
    QTest::newRow("quantity after a hidden column") << columns << "Количество" << true << "Кол-во"
                                                    << QStringList{"Код", "Кол-во", "Цена"}
                                                    << QStringList{"0", "2"} << rows << QList<int>{3, 5};
    // Three hidden columns before, between and after the listed ones. The chosen quantity column
    // supplies 1, 3 and 5.
    QTest::newRow("several hidden columns, no captions")
        << columns << "Несколько" << false << "Column 7" << QStringList{"Column 2", "Column 5", "Column 7"}
        << QStringList{"0", "1"} << captionAndRows << QList<int>{1, 3, 5};
    // An .xlsx sheet lists its hidden columns like any other.
    QTest::newRow(".xlsx, hidden column listed") << "" << "Data" << true << "" << QStringList{"Код", "Скрыто", "Цена"}
                                                 << QStringList{"0", "1", "2"}
                                                 << QList<QStringList>{{"К1", "71", "Ц1"}, {"К2", "81", "Ц2"}}
                                                 << QList<int>{1, 1};
}

void SourceDialogsTest::excelHiddenColumnsLoadUnderTheirOwnFields()
{
    QFETCH(QString, fixture);
    QFETCH(QString, sheet);
    QFETCH(bool, captions);
    QFETCH(QString, quantity);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, ids);
    QFETCH(QList<QStringList>, texts);
    QFETCH(QList<int>, counts);

    QString path = testDataPath(fixture);
    // An empty fixture means a workbook built in place: inline-string cells, with numeric cells in
    // column B.
    if (fixture.isEmpty()) {
        auto cell = [](const char *ref, const QString &text) {
            return "<c r=\"" + QByteArray(ref) + "\" t=\"inlineStr\"><is><t>" + text.toUtf8() + "</t></is></c>";
        };
        const QByteArray rows = "<row r=\"1\">" + cell("A1", "Код") + cell("B1", "Скрыто") + cell("C1", "Цена")
                                + "</row><row r=\"2\">" + cell("A2", "К1") + "<c r=\"B2\"><v>71</v></c>"
                                + cell("C2", "Ц1") + "</row><row r=\"3\">" + cell("A3", "К2")
                                + "<c r=\"B3\"><v>81</v></c>" + cell("C3", "Ц2") + "</row>";
        Parts parts = minimalPackage();
        // The cols element hides column 2, that is B, which holds 71 and 81. The expected row
        // shows that .xlsx still lists it.
        parts["xl/worksheets/sheet1.xml"] = sheetWith(rows, "<cols><col min=\"2\" max=\"2\" hidden=\"1\"/></cols>");
        path = dir.filePath(QStringLiteral("hidden.xlsx"));
        QVERIFY(writeZip(path, parts));
    }
    SourceExcelDialog d(newSource(Excel), QStringLiteral("Step 2"));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The answer is registered before the click, because the file dialog is modal and blocks until
    // it is answered.
    typeIntoFileDialog(path);
    QTest::mouseClick(d.ui->selectFileBtn, Qt::LeftButton);
    // The sheet and quantity entries are chosen by keyboard, so the combo's own key handling takes
    // part in the test.
    QVERIFY(chooseWithKeys(d.ui->sheetsComboBox, sheet));
    if (captions)
        tick(d.ui->useFirstLineCheckBox);
    QCOMPARE(listNames(d), listed);
    if (!quantity.isEmpty()) {
        tick(d.ui->useColumWithQuantityValues);
        QVERIFY(chooseWithKeys(d.ui->qantityColumnComboBox, quantity));
    }
    QTest::mouseClick(d.ui->nextBtn, Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(fieldIds(d.source.fields), ids);

    // Every field bound, in the order of the list.
    QList<FieldBound> bounds;
    for (const Field &field : qAsConst(d.source.fields))
        bounds << FieldBound(d.source.id, field.id, QStringLiteral("t1"), QStringLiteral("f") + field.id);
    auto *reader = new ExcelReader(d.source, bounds);
    QString error;
    // loadSettings must succeed, or the reader's error text is shown in the failure.
    QVERIFY2(reader->loadSettings(error), qPrintable(error));
    const auto model = runReaderThread(reader);
    QVERIFY(model);
    // fieldTexts returns the loaded rows. Each value must come from the field's own column, never
    // from a hidden neighbour.
    QCOMPARE(fieldTexts(model.get()), texts);
    for (int r = 0; r < counts.size(); ++r)
        QCOMPARE(model->item(r, model->columnCount() - 1)->data(Qt::EditRole).toInt(), counts.at(r));
}

void SourceDialogsTest::excelXlsCaptionsShowDatesTimesAndElapsedTotals()
{
    // wb_libreoffice.xls, sheet "Formats": numbers in date, time and elapsed formats.
    SourceExcelDialog d(newSource(Excel), QString());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.ui->useFirstLineCheckBox->click();
    // Captions are on before loading, so the formatted values of the first row become the names.
    d.ui->pathLineEdit->setText(testDataPath(QStringLiteral("wb_libreoffice.xls")));
    QCOMPARE(d.ui->sheetsComboBox->currentText(), QStringLiteral("Formats"));
    // Dates, times, elapsed totals past 24 hours, negative and large numbers, and a date with
    // time: each appears as text in the format the cell uses.
    QCOMPARE(listNames(d), QStringList({"2014-02-14", "12:00:00", "295:12:00", "295:12:00", "2023-03-15", "17712:00",
                                        "-1.2", "3000000", "2024-03-15 10:30:00"}));
}

void SourceDialogsTest::excelFailedXlsClearsTheFormerWorkbook_data()
{
    QTest::addColumn<QString>("good");
    // A fixture name, or empty for 2000 bytes of 'x' written as nothing.xls.
    QTest::addColumn<QString>("bad");  // a fixture, or empty for bytes that are no workbook
    QTest::newRow(".xlsx, then no workbook") << "wb_sample.xlsx" << "";
    QTest::newRow(".xls, then no workbook") << "wb_sample.xls" << "";
    QTest::newRow(".xls, then a damaged one") << "wb_sample.xls" << "wb_bad_sst_cut.xls";
    // An encrypted .xls is a failure case too; it follows a workbook with a hidden column.
    QTest::newRow(".xls, then an encrypted one") << "wb_hidden.xls" << "wb_bad_password.xls";
}

void SourceDialogsTest::excelFailedXlsClearsTheFormerWorkbook()
{
    QFETCH(QString, good);
    QFETCH(QString, bad);
    const QString badPath = bad.isEmpty() ? writeFile(QStringLiteral("nothing.xls"), QByteArray(2000, 'x'))
                                          : testDataPath(bad);
    SourceExcelDialog d(newSource(Excel), QString());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // A good workbook is chosen through the file dialog first, so the lists hold sheets and
    // columns that the failure has to clear.
    typeIntoFileDialog(testDataPath(good));
    QTest::mouseClick(d.ui->selectFileBtn, Qt::LeftButton);
    QVERIFY(d.ui->sheetsComboBox->count() > 0);
    QVERIFY(d.ui->fieldsList->count() > 0);
    QVERIFY(d.ui->nextBtn->isEnabled());

    MessageBoxLog boxes;
    typeIntoFileDialog(badPath);
    QTest::mouseClick(d.ui->selectFileBtn, Qt::LeftButton);
    // The path of the failed file stays in the field, so the operator sees what was tried.
    QCOMPARE(d.ui->pathLineEdit->text(), badPath);
    // Exactly one Error box is shown for the failure.
    QCOMPARE(boxes.titles, QStringList{"Error"});
    QVERIFY2(boxes.texts.first().startsWith(QStringLiteral("Cannot open Excel file: ")), qPrintable(boxes.texts.first()));
    // Nothing of the former workbook remains: both lists are empty and disabled, and Ready is off.
    QCOMPARE(d.ui->sheetsComboBox->count(), 0);
    QCOMPARE(d.ui->fieldsList->count(), 0);
    QVERIFY(!d.ui->nextBtn->isEnabled());
    QVERIFY(!d.ui->sheetsComboBox->isEnabled());
    QVERIFY(!d.ui->fieldsList->isEnabled());
}

void SourceDialogsTest::excelStoredXlsThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("name");
    // Empty bytes means that no file is written at the path.
    QTest::addColumn<QByteArray>("bytes");  // empty: no such file
    QTest::addColumn<QString>("kind");      // a kind of non-regular file made at the path instead
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("damaged") << "stored.xls" << QByteArray(3000, '\x01') << ""
                             << QStringList{"Cannot open Excel file: ", "Can't open excel file"};
    QTest::newRow("missing") << "gone.xls" << QByteArray() << "" << QStringList{"Can't open excel file"};
    // No regular file is a missing file: nothing waits on it, and it is told of as one.
    QTest::newRow("fifo") << "fifo.xls" << QByteArray() << "fifo" << QStringList{"Can't open excel file"};
    QTest::newRow("directory") << "folder.xls" << QByteArray() << "directory" << QStringList{"Can't open excel file"};
    // A missing or non-regular .xlsx path shows no box at all.
    QTest::newRow("missing .xlsx") << "gone.xlsx" << QByteArray() << "" << QStringList{};
    QTest::newRow("fifo as .xlsx") << "fifo.xlsx" << QByteArray() << "fifo" << QStringList{};
}

void SourceDialogsTest::excelStoredXlsThatCannotBeOpened()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    QFETCH(QStringList, texts);
    DataSource stored = newSource(Excel);
    // With no bytes, the path names a file that does not exist.
    stored.path = bytes.isEmpty() ? dir.filePath(name) : writeFile(name, bytes);
    if (!kind.isEmpty()) {
        // A kind replaces the path with a non-regular file of that kind, after removing any
        // leftover.
        removeNonRegularFile(stored.path);
        QVERIFY(makeNonRegularFile(kind, stored.path));
    }
    // Stored settings for sheet "Лист1" with captions on, so the constructor tries to read the
    // workbook at once.
    stored.settings = excelSettingsText(QStringLiteral("Лист1"), true, false, -1);
    stored.fields = {Field(QStringLiteral("0"), QStringLiteral("Наименование"))};
    MessageBoxLog boxes;
    SourceExcelDialog d(stored, QStringLiteral("Edit source"));
    // Boxes are checked right after construction, because the stored path is read while the dialog
    // is being built.
    QCOMPARE(boxes.texts.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(boxes.titles.at(i), QStringLiteral("Error"));
        QVERIFY2(boxes.texts.at(i).startsWith(texts.at(i)), qPrintable(boxes.texts.at(i)));
    }
    // The path stays in its field even when it cannot be opened.
    QCOMPARE(d.ui->pathLineEdit->text(), stored.path);
    QCOMPARE(d.ui->sheetsComboBox->count(), 0);
    QCOMPARE(d.ui->fieldsList->count(), 0);
    QVERIFY(!d.ui->nextBtn->isEnabled());
    // The non-regular file is removed so the name is free for later rows.
    if (!kind.isEmpty())
        removeNonRegularFile(stored.path);
}

// The dialogs' error boxes are those of the window: the critical icon, the one
// button Ok, the dialog as parent.
void SourceDialogsTest::errorBoxesAreCriticalWithOkOverTheirDialog_data()
{
    // type picks the dialog, settings are the stored settings, and texts are the expected starts
    // of the box texts, in order.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("fixture"); // the source's file; empty: a damaged .xls
    QTest::addColumn<bool>("chosen");      // the file chosen in the open dialog rather than stored
    QTest::addColumn<QStringList>("texts");
    const QString wrongRoot = QStringLiteral("<!DOCTYPE Settings><Other Coder=\"UTF-8\"/>");
    const QString sheet = excelSettingsText(QStringLiteral("Лист1"), true, false, -1);
    // An empty expected start matches any text: one box of any wording.
    QTest::newRow("CSV settings that do not parse")
        << int(Csv) << "<Settings" << "csv_ascii.csv" << false << QStringList{""};
    QTest::newRow("CSV settings of another root")
        << int(Csv) << wrongRoot << "csv_ascii.csv" << false << QStringList{"NullrootElem"};
    QTest::newRow("Excel settings of another root")
        << int(Excel) << wrongRoot << "wb_sample.xlsx" << false << QStringList{"NullrootElem"};
    QTest::newRow("stored .xls damaged") << int(Excel) << sheet << "" << false
                                         << QStringList{"Cannot open Excel file: ", "Can't open excel file"};
    // The chosen case has no stored path; the file is set after construction, as an operator's
    // choice would be.
    QTest::newRow("chosen .xls damaged") << int(Excel) << QString() << "" << true
                                         << QStringList{"Cannot open Excel file: "};
}

void SourceDialogsTest::errorBoxesAreCriticalWithOkOverTheirDialog()
{
    QFETCH(int, type);
    QFETCH(QString, settings);
    QFETCH(QString, fixture);
    QFETCH(bool, chosen);
    QFETCH(QStringList, texts);
    DataSource source = newSource(type);
    // Without a fixture, 3000 bytes of 0x01 with an .xls name serve as the damaged workbook.
    const QString path = fixture.isEmpty() ? writeFile(QStringLiteral("damaged.xls"), QByteArray(3000, '\x01'))
                                           : testDataPath(fixture);
    if (!chosen) {
        source.path = path;
        source.settings = settings;
    }
    MessageBoxLog boxes;
    // One owner for either dialog, so the parent check below compares with the same pointer.
    std::unique_ptr<QDialog> dialog;
    if (type == Csv) {
        dialog = std::make_unique<SourceCsvDialog>(source, QString());
    } else {
        auto excel = std::make_unique<SourceExcelDialog>(source, QString());
        if (chosen)
            excel->ui->pathLineEdit->setText(path);
        // The Excel path is set before ownership moves, while the typed pointer is still at hand.
        dialog = std::move(excel);
    }
    QCOMPARE(boxes.texts.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        QVERIFY2(boxes.texts.at(i).startsWith(texts.at(i)), qPrintable(boxes.texts.at(i)));
        QCOMPARE(boxes.titles.at(i), QStringLiteral("Error"));
        QCOMPARE(boxes.icons.at(i), QMessageBox::Critical);
        QCOMPARE(boxes.buttons.at(i), QMessageBox::StandardButtons(QMessageBox::Ok));
        // Each box must be parented to the dialog, so that it stays over that window.
        QCOMPARE(boxes.parents.at(i), dialog.get());
    }
}

void SourceDialogsTest::excelWorkbookOpenedOncePerPath_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("sheets");
    QTest::newRow(".xlsx") << "wb_sample.xlsx" << QStringList{"Товары", "Second"};
    QTest::newRow(".xls") << "wb_sample.xls" << QStringList{"Лист1", "Second"};
}

void SourceDialogsTest::excelWorkbookOpenedOncePerPath()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, sheets);
    // A copy under a name of its own, so that replacing it does not touch the fixture.
    const QString path = dir.filePath(QStringLiteral("once.") + QFileInfo(fixture).suffix());
    QFile::remove(path);
    QVERIFY(QFile::copy(testDataPath(fixture), path));
    SourceExcelDialog d(newSource(Excel), QString());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.ui->useFirstLineCheckBox->click();
    d.ui->pathLineEdit->setText(path);
    // The captions of the first load are kept to compare after the file has been swapped.
    const QStringList captions = listNames(d);
    QVERIFY(captions.size() > 1);

    // Another file of the same size and time put in its place: what was
    // opened for this path is still what the dialog reads.
    MessageBoxLog boxes;
    // The size and modification time of the original, which the replacement is made to match.
    const QFileInfo before(path);
    const QString other = dir.filePath(QStringLiteral("other.bin"));
    {
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A replacement of 'x' bytes with exactly the original's size.
        QCOMPARE(file.write(QByteArray(int(before.size()), 'x')), before.size());
        file.close();
        // setFileTime needs an open file, so the file is opened again after close to set its time.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(before.lastModified(), QFileDevice::FileModificationTime));
    }
    QVERIFY(QFile::remove(path));
    // The replacement takes the workbook's path. Only the contents differ; size and time match.
    QVERIFY(QFile::rename(other, path));
    // Toggling captions, switching sheets and switching back must all still use the workbook read
    // first. No error may appear, and the same captions return.
    d.ui->useFirstLineCheckBox->click();
    QCOMPARE(listNames(d).size(), captions.size());
    d.ui->sheetsComboBox->setCurrentIndex(1);
    QCOMPARE(comboItems(d.ui->sheetsComboBox), sheets);
    QVERIFY(d.ui->fieldsList->count() > 0);
    d.ui->sheetsComboBox->setCurrentIndex(0);
    d.ui->useFirstLineCheckBox->click();
    QCOMPARE(listNames(d), captions);
    QVERIFY(d.ui->nextBtn->isEnabled());
    QVERIFY(boxes.texts.isEmpty());
}

void SourceDialogsTest::excelWorkbookGoneFromDisk_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("change");  // what is changed once the file is gone
    QTest::newRow(".xlsx, captions") << "wb_sample.xlsx" << "captions";
    QTest::newRow(".xlsx, sheet") << "wb_sample.xlsx" << "sheet";
    QTest::newRow(".xls, captions") << "wb_sample.xls" << "captions";
    QTest::newRow(".xls, sheet") << "wb_sample.xls" << "sheet";
}

void SourceDialogsTest::excelWorkbookGoneFromDisk()
{
    // A path that names no file any more lists nothing and offers no Ready,
    // whatever was read from it before; the workbook put back is read anew.
    QFETCH(QString, fixture);
    QFETCH(QString, change);
    // A name of its own: other cases take "gone" for a file that is not there.
    const QString path = dir.filePath(QStringLiteral("vanishing.") + QFileInfo(fixture).suffix());
    // Any copy left by an earlier row is removed before copying the fixture.
    QFile::remove(path);
    QVERIFY(QFile::copy(testDataPath(fixture), path));
    SourceExcelDialog d(newSource(Excel), QString());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.ui->pathLineEdit->setText(path);
    // The quantity option is turned on, so its combo must empty too once the file is gone.
    d.ui->useColumWithQuantityValues->click();
    QVERIFY(d.ui->fieldsList->count() > 1);
    QVERIFY(d.ui->nextBtn->isEnabled());

    MessageBoxLog boxes;
    // The file is removed and then one control is changed, which makes the dialog read the path
    // again.
    QVERIFY(QFile::remove(path));
    if (change == QLatin1String("sheet"))
        d.ui->sheetsComboBox->setCurrentIndex(1);
    else
        d.ui->useFirstLineCheckBox->click();
    // The lists empty out silently: no message box appears for a path that is simply gone.
    QCOMPARE(d.ui->fieldsList->count(), 0);
    QCOMPARE(d.ui->qantityColumnComboBox->count(), 0);
    QVERIFY(!d.ui->nextBtn->isEnabled());
    QVERIFY(!d.ui->fieldsList->isEnabled());
    QVERIFY(boxes.texts.isEmpty());

    // With the file back, the same change is undone, and the dialog reads it anew and lists
    // columns again.
    QVERIFY(QFile::copy(testDataPath(fixture), path));
    if (change == QLatin1String("sheet"))
        d.ui->sheetsComboBox->setCurrentIndex(0);
    else
        d.ui->useFirstLineCheckBox->click();
    QVERIFY(d.ui->fieldsList->count() > 1);
    QVERIFY(d.ui->nextBtn->isEnabled());
    // The quantity combo is refilled with the same entries as the field list.
    QCOMPARE(comboItems(d.ui->qantityColumnComboBox), listNames(d));
}

void SourceDialogsTest::excelDamagedFileClearsTheQuantityColumn_data()
{
    QTest::addColumn<QString>("damaged");  // a fixture, or empty for bytes that are no workbook
    QTest::addColumn<bool>("quantityOn");
    QTest::newRow("no workbook, option on") << "" << true;
    QTest::newRow("no workbook, option off") << "" << false;
    QTest::newRow("damaged .xls, option on") << "wb_bad_sst_cut.xls" << true;
    QTest::newRow("unreadable .xlsx, option on") << "wb_truncated.xlsx" << true;
}

void SourceDialogsTest::excelDamagedFileClearsTheQuantityColumn()
{
    QFETCH(QString, damaged);
    QFETCH(bool, quantityOn);
    SourceExcelDialog d(newSource(Excel), QString());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.ui->useFirstLineCheckBox->click();
    d.ui->pathLineEdit->setText(testDataPath(QStringLiteral("wb_sample.xlsx")));
    d.ui->useColumWithQuantityValues->click();
    // Entry 1 is "Price". It is chosen so that a remaining current text would show after the
    // failure.
    d.ui->qantityColumnComboBox->setCurrentIndex(1);
    QCOMPARE(d.ui->qantityColumnComboBox->currentText(), QStringLiteral("Price"));
    // The option is turned off in one row, to show the combo is cleared whether or not it is in
    // use.
    if (!quantityOn)
        d.ui->useColumWithQuantityValues->click();

    MessageBoxLog boxes;
    // Empty means 2000 bytes of 'x' as nothing.xls; otherwise a damaged or truncated fixture.
    d.ui->pathLineEdit->setText(damaged.isEmpty() ? writeFile(QStringLiteral("nothing.xls"), QByteArray(2000, 'x'))
                                                  : testDataPath(damaged));
    QCOMPARE(d.ui->fieldsList->count(), 0);
    QCOMPARE(d.ui->qantityColumnComboBox->count(), 0);
    // No stale current text is left behind after a failed load.
    QCOMPARE(d.ui->qantityColumnComboBox->currentText(), QString());
    QVERIFY(!d.ui->nextBtn->isEnabled());
}

void SourceDialogsTest::excelTooLargeXlsxIsReported()
{
    // 20 MB of blanks in the workbook part pack into a few kilobytes.
    Parts parts = minimalPackage();
    // 20 << 20 is 20971520 spaces added to the workbook part, which compress to a small archive.
    parts["xl/workbook.xml"].append(QByteArray(20 << 20, ' '));
    const QString path = dir.filePath(QStringLiteral("bomb.xlsx"));
    QVERIFY(writeZip(path, parts));
    // The archive stays under 100000 bytes on disk, so any refusal must come from the unpacked
    // size.
    QVERIFY(QFileInfo(path).size() < 100000);
    SourceExcelDialog d(newSource(Excel), QString());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    MessageBoxLog boxes;
    d.ui->pathLineEdit->setText(path);
    // One Error box whose text says the file is too large; no sheets are listed.
    QCOMPARE(boxes.titles, QStringList{"Error"});
    QVERIFY2(boxes.texts.first().contains(QStringLiteral("too large")), qPrintable(boxes.texts.first()));
    QCOMPARE(d.ui->sheetsComboBox->count(), 0);
    QVERIFY(!d.ui->nextBtn->isEnabled());
}

void SourceDialogsTest::filesChosenInTheFileDialog()
{
    SourceCsvDialog csv(newSource(Csv), QString());
    csv.show();
    QVERIFY(QTest::qWaitForWindowExposed(&csv));
    whenModal<QFileDialog>([](QFileDialog *d) {
        // The CSV picker has its own title and offers .csv and .txt files.
        QCOMPARE(d->windowTitle(), QStringLiteral("Open Accepted file"));
        QCOMPARE(d->nameFilters(), QStringList{"CSV files (*.csv *.txt)"});
        typeFileName(d, testDataPath(QStringLiteral("csv_ascii.csv")));
    });
    QTest::mouseClick(csv.ui->selectBtn, Qt::LeftButton);
    // The chosen path goes into the path field and loads three columns.
    QCOMPARE(csv.ui->pathLineEdit->text(), testDataPath(QStringLiteral("csv_ascii.csv")));
    QCOMPARE(csv.fieldsModel->rowCount(), 3);

    SourceExcelDialog excel(newSource(Excel), QString());
    excel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&excel));
    whenModal<QFileDialog>([](QFileDialog *d) {
        // The Excel picker offers .xlsx and .xls.
        QCOMPARE(d->nameFilters(), QStringList{"Excel files (*.xlsx *.xls)"});
        typeFileName(d, testDataPath(QStringLiteral("wb_sample.xlsx")));
    });
    QTest::mouseClick(excel.ui->selectFileBtn, Qt::LeftButton);
    // wb_sample.xlsx lists six columns on its first sheet.
    QCOMPARE(excel.ui->fieldsList->count(), 6);
    QVERIFY(excel.ui->nextBtn->isEnabled());

    // Cancelling the file dialog disables Ready and the lists, even after a good workbook.
    whenModal<QFileDialog>([](QFileDialog *d) { d->reject(); });
    // A rejected picker clears the path's workbook state even after a good one had been read.
    QTest::mouseClick(excel.ui->selectFileBtn, Qt::LeftButton);
    QVERIFY(!excel.ui->nextBtn->isEnabled());
    QVERIFY(!excel.ui->fieldsList->isEnabled());
    QVERIFY(!excel.ui->sheetsComboBox->isEnabled());
}

void SourceDialogsTest::wizardInternalSourceWithBack()
{
    CreateSourceDialog wizard;
    // prepareSourceDialog readies the wizard before it is shown; afterwards the internal-source
    // choice is checked.
    prepareSourceDialog(&wizard);
    QVERIFY(wizard.ui->insideRadioButton->isChecked());
    // The context-help title button is turned off.
    QCOMPARE(wizard.windowFlags() & Qt::WindowContextHelpButtonHint, Qt::WindowFlags());
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));

    QStringList ids;
    whenModal<SourceInsideDialog>([&ids, &wizard](SourceInsideDialog *step) {
        // While step 2 is open the wizard reports a maximum size of 0×0; after Back it is shown at
        // 500×500.
        QCOMPARE(wizard.maximumSize(), QSize(0, 0));
        QCOMPARE(step->windowTitle(), QStringLiteral("Creat new source. Step 2"));
        QCOMPARE(step->ui->nameLineEdit->text(), QStringLiteral("New source"));
        QVERIFY(step->ui->readyBtn->isEnabled());
        // An empty name disables Ready at step 2, as in the CSV dialog.
        step->ui->nameLineEdit->clear();
        QVERIFY(!step->ui->readyBtn->isEnabled());
        ids << step->source.id;
        // Back closes step 2 and leaves the wizard open, so Next can open a new step 2.
        QTest::mouseClick(step->ui->backBtn, Qt::LeftButton);
    });
    QTest::mouseClick(wizard.ui->nextBtn, Qt::LeftButton);
    QVERIFY(wizard.isVisible());
    QCOMPARE(wizard.size(), QSize(500, 500));

    // The second step 2 again starts with the default name: the cleared name from the first one is
    // not kept.
    whenModal<SourceInsideDialog>([&ids](SourceInsideDialog *step) {
        QCOMPARE(step->ui->nameLineEdit->text(), QStringLiteral("New source"));
        ids << step->source.id;
        step->ui->nameLineEdit->setText(QStringLiteral("Shelf"));
        QTest::mouseClick(step->ui->readyBtn, Qt::LeftButton);
    });
    QTest::mouseClick(wizard.ui->nextBtn, Qt::LeftButton);
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    // Each step 2 gets an id of its own, and the wizard keeps the id of the step that was
    // accepted.
    QCOMPARE(ids.size(), 2);
    QVERIFY(ids.at(0) != ids.at(1));
    QCOMPARE(wizard.source.id, ids.at(1));
    QCOMPARE(wizard.source.type, int(Inside));
    QCOMPARE(wizard.source.name, QStringLiteral("Shelf"));
    // An internal source's path is the application's writable data location, and it has no
    // settings.
    QCOMPARE(wizard.source.path, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    QVERIFY(wizard.source.settings.isEmpty());
}

void SourceDialogsTest::wizardCsvAndExcelSteps()
{
    {
        CreateSourceDialog wizard;
        wizard.show();
        // Choosing CSV turns the internal choice off, so Next opens the CSV step.
        wizard.ui->csvRadioButton->click();
        QVERIFY(!wizard.ui->insideRadioButton->isChecked());
        whenModal<SourceCsvDialog>([](SourceCsvDialog *step) {
            step->ui->pathLineEdit->setText(testDataPath(QStringLiteral("csv_ascii.csv")));
            QTest::mouseClick(step->ui->nextBtn, Qt::LeftButton);
        });
        QTest::mouseClick(wizard.ui->nextBtn, Qt::LeftButton);
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        QCOMPARE(wizard.source.type, int(Csv));
        QCOMPARE(wizard.source.name, QStringLiteral("New source"));
        // Step 2 fields come through to the wizard: three CSV columns, and six Excel ones below.
        QCOMPARE(wizard.source.fields.size(), 3);
        QVERIFY(!wizard.source.id.isEmpty());
    }
    {
        CreateSourceDialog wizard;
        wizard.show();
        wizard.ui->excelRadioButton->click();
        whenModal<SourceExcelDialog>([](SourceExcelDialog *step) {
            step->ui->pathLineEdit->setText(testDataPath(QStringLiteral("wb_sample.xlsx")));
            QTest::mouseClick(step->ui->nextBtn, Qt::LeftButton);
        });
        QTest::mouseClick(wizard.ui->nextBtn, Qt::LeftButton);
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        QCOMPARE(wizard.source.type, int(Excel));
        QCOMPARE(wizard.source.fields.size(), 6);
    }
}

void SourceDialogsTest::wizardClosingStepTwoCancelsAll()
{
    CreateSourceDialog wizard;
    wizard.show();
    // Closing step 2 with its window button rejects it, and the wizard then rejects and hides too.
    whenModal<SourceInsideDialog>([](SourceInsideDialog *step) { step->close(); });
    QTest::mouseClick(wizard.ui->nextBtn, Qt::LeftButton);
    QCOMPARE(wizard.result(), int(QDialog::Rejected));
    QVERIFY(!wizard.isVisible());

    CreateSourceDialog cancelled;
    cancelled.show();
    // Cancel on step 1 rejects the wizard without any step 2.
    QTest::mouseClick(cancelled.ui->cancelBtn, Qt::LeftButton);
    QCOMPARE(cancelled.result(), int(QDialog::Rejected));
}

void SourceDialogsTest::enterPressesTheAcceptingButton_data()
{
    QTest::addColumn<QString>("dialog");
    // Text added at the end of the focused name field before Enter. Dialogs without a name field
    // take none.
    QTest::addColumn<QString>("typed");   // typed into the focused field before Enter
    QTest::addColumn<bool>("accepted");
    // " 1" is appended to the default name, so the accepted name must be "New source 1".
    QTest::newRow("internal source") << "inside" << " 1" << true;
    // The name is cleared in this row, so Ready is disabled and Enter must change nothing.
    QTest::newRow("internal source, no name") << "inside empty" << QString() << false;
    QTest::newRow("csv source") << "csv" << " 1" << true;
    QTest::newRow("excel source") << "excel" << " 1" << true;
    QTest::newRow("field chooser") << "chooser" << QString() << true;
    QTest::newRow("binding dialog") << "bindings" << QString() << true;
}

// Enter never cancels, goes back or drops what was typed: it presses the
// button that accepts, and does nothing while that button is disabled.
void SourceDialogsTest::enterPressesTheAcceptingButton()
{
    QFETCH(QString, dialog);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    const QList<Field> fields = {Field(QStringLiteral("f1"), QStringLiteral("One")),
                                 Field(QStringLiteral("f2"), QStringLiteral("Two"))};
    std::unique_ptr<QDialog> shown;
    QWidget *focus = nullptr;
    std::function<bool()> backOrCancel = []() { return false; };
    std::function<QString()> result;
    if (dialog.startsWith(QLatin1String("inside"))) {
        // nameStep sets focus to the name field and the two callbacks to this dialog's Back flag
        // and name.
        auto *d = nameStep<SourceInsideDialog>(Inside, focus, backOrCancel, result);
        if (dialog == QLatin1String("inside empty"))
            d->ui->nameLineEdit->clear();
        shown.reset(d);
    } else if (dialog == QLatin1String("csv")) {
        auto *d = nameStep<SourceCsvDialog>(Csv, focus, backOrCancel, result);
        d->ui->pathLineEdit->setText(testDataPath(QStringLiteral("csv_ascii.csv")));
        shown.reset(d);
    } else if (dialog == QLatin1String("excel")) {
        auto *d = nameStep<SourceExcelDialog>(Excel, focus, backOrCancel, result);
        d->ui->pathLineEdit->setText(testDataPath(QStringLiteral("wb_sample.xlsx")));
        shown.reset(d);
    } else if (dialog == QLatin1String("chooser")) {
        auto *d = new SelectFieldDialog(fields, QStringLiteral("Select template field"));
        d->ui->listWidget->setCurrentRow(1);
        focus = d->ui->listWidget;
        result = [d]() { return d->selectedId; };
        shown.reset(d);
    } else {
        DataSource source = newSource(Csv);
        source.fields = fields;
        LabelTemplate labelTemplate;
        labelTemplate.id = QStringLiteral("t1");
        labelTemplate.fields = fields;
        auto *d = new SetFieldBoundsDialog(source, labelTemplate, {});
        focus = d->ui->tempTableWidget;
        // No bindings exist beforehand and Enter adds none, so the expected count is "0".
        result = [d]() { return QString::number(d->bindings.size()); };
        shown.reset(d);
    }
    // The chooser must return "f2" and the binding dialog 0 bindings; each source dialog returns
    // its default name with the typed text appended.
    const QString expected = dialog == QLatin1String("chooser") ? QStringLiteral("f2")
        : dialog == QLatin1String("bindings")                    ? QStringLiteral("0")
                                                                 : QStringLiteral("New source") + typed;
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    // A dialog that Enter opens by mistake is closed at once, so the test fails instead of hanging.
    QTimer unexpected;
    // Any QDialog that becomes the active modal widget is rejected within 10 ms, so a dialog
    // opened by Enter cannot leave the test waiting.
    connect(&unexpected, &QTimer::timeout, []() {
        if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            modal->reject();
    });
    unexpected.start(10);
    // Focus is set before typing, so that Enter goes to the widget the row names.
    focus->setFocus();
    if (auto *edit = qobject_cast<QLineEdit *>(focus)) {
        // The cursor is moved to the end without selecting, so typed text is appended to the
        // default name instead of replacing it.
        edit->end(false);
        QTest::keyClicks(edit, typed);
    }
    QTest::keyClick(focus, Qt::Key_Return);
    // Enter must never set the Back flag.
    QVERIFY(!backOrCancel());
    if (!accepted) {
        QVERIFY(shown->isVisible());
        // result() is 0 when the dialog has been neither accepted nor rejected.
        QCOMPARE(shown->result(), 0);
        return;
    }
    QVERIFY(!shown->isVisible());
    QCOMPARE(shown->result(), int(QDialog::Accepted));
    // The returned value must show that the typed text was kept.
    QCOMPARE(result(), expected);
}

void SourceDialogsTest::enterWalksTheWizardForwardKeepingTheName()
{
    CreateSourceDialog wizard;
    prepareSourceDialog(&wizard);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    bool stepShown = false;
    // back starts as true, so the test fails if the step responder never runs and never writes it.
    bool back = true;
    whenModal<SourceInsideDialog>([&](SourceInsideDialog *step) {
        stepShown = true;
        QLineEdit *name = step->ui->nameLineEdit;
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Shelf"));
        // Key_Enter, the keypad key, is used inside step 2, while Key_Return is used on the
        // wizard's radio button; both must act as Ready or Next.
        QTest::keyClick(name, Qt::Key_Enter);
        back = step->backRequested;
        // A step still open after Enter is rejected so that the wizard's exec returns and the
        // checks run.
        if (step->isVisible())
            step->reject(); // so that a failure ends the test at once
    });
    // Return on the checked radio button must press Next, not just move the choice.
    wizard.ui->insideRadioButton->setFocus();
    QTest::keyClick(wizard.ui->insideRadioButton, Qt::Key_Return);
    QVERIFY(stepShown);
    QVERIFY(!back);
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    // The name typed at step 2 is the wizard's source name.
    QCOMPARE(wizard.source.name, QStringLiteral("Shelf"));
}

void SourceDialogsTest::enterInTheChooserBindsTheField()
{
    DataSource source = newSource(Csv);
    source.fields = {Field(QStringLiteral("s1"), QStringLiteral("Code")), Field(QStringLiteral("s2"), QStringLiteral("Name"))};
    LabelTemplate labelTemplate;
    labelTemplate.id = QStringLiteral("t1");
    labelTemplate.fields = {Field(QStringLiteral("f1"), QStringLiteral("Title"))};
    SetFieldBoundsDialog bindings(source, labelTemplate, {});
    bindings.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bindings));
    // Row 1 of the source list, "Name" with id s2, is current before binding.
    bindings.ui->sourceListWidget->setCurrentRow(1);
    whenModal<SelectFieldDialog>([](SelectFieldDialog *chooser) {
        // The key press is deferred until the chooser's event loop is running, so it reaches a
        // dialog that is executing.
        QTimer::singleShot(0, chooser, [chooser]() {
            chooser->ui->listWidget->setFocus();
            QTest::keyClick(chooser->ui->listWidget, Qt::Key_Return);
            // A chooser still open after Return is rejected, so that bindSourceField returns and
            // the checks show the failure.
            if (chooser->isVisible())
                chooser->reject();
        });
    });
    // Called directly with source row 1, without clicking a button.
    bindings.bindSourceField(1);
    QCOMPARE(bindings.bindings.size(), 1);
    QCOMPARE(bindings.bindings.first().sourceFieldId, QStringLiteral("s2"));
    QCOMPARE(bindings.bindings.first().templateFieldId, QStringLiteral("f1"));
    // Column 2 of the template row shows the bound source field's name.
    QCOMPARE(bindings.ui->tempTableWidget->item(0, 2)->text(), QStringLiteral("Name"));
    // Binding a field leaves the binding dialog open.
    QVERIFY(bindings.isVisible());
}

void SourceDialogsTest::enterOnAnyButtonPressesTheDefaultButton_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("button");
    // Every button the operator can reach, so that a button added later is covered too.
    for (const QString &kind : filledDialogKinds) {
        // Each filled dialog is built only to list its buttons and is destroyed at the end of the
        // loop body.
        const FilledDialog filled = filledDialog(kind);
        for (const QPushButton *button : filled.dialog->findChildren<QPushButton *>()) {
            // Only buttons the operator can reach: shown and enabled.
            if (!button->isHidden() && button->isEnabled())
                QTest::newRow(qPrintable(kind + QStringLiteral(", ") + button->objectName())) << kind << button->objectName();
        }
    }
}

// Enter presses the dialog's default button (Ready, Next, OK) whichever
// button has the focus; it never presses the focused one instead, which
// would open the file picker or the field chooser again, delete a column,
// go back or cancel. While the default button is disabled Enter does nothing.
void SourceDialogsTest::enterOnAnyButtonPressesTheDefaultButton()
{
    QFETCH(QString, kind);
    QFETCH(QString, button);
    // A fresh dialog per row, so no state is carried over from the data function's copy.
    FilledDialog filled = filledDialog(kind);
    QDialog *d = filled.dialog.get();
    auto *focused = d->findChild<QPushButton *>(button);
    QVERIFY(focused);
    if (filled.opensStepTwo) {
        // For the wizard, step 2 answers by clicking its own Ready, so the wizard can finish.
        whenModal<SourceInsideDialog>([](SourceInsideDialog *step) { step->ui->readyBtn->click(); });
    }
    d->show();
    // The dialog must be the active window before focus can be set inside it.
    QVERIFY(QTest::qWaitForWindowActive(d));
    // Started after the dialog is shown, so only windows opened by Enter are counted.
    UnexpectedDialogs unexpected(d, filled.opensStepTwo);
    // Focus is set with a tab reason, the way keyboard navigation reaches the button.
    focused->setFocus(Qt::TabFocusReason);
    QVERIFY(focused->hasFocus());
    QTest::keyClick(focused, Qt::Key_Return);
    QCOMPARE(unexpected.opened, QStringList());
    QVERIFY(!filled.backRequested());
    // When the default button is disabled, Enter must leave the dialog open and unanswered.
    if (!filled.accepts) {
        QVERIFY(d->isVisible());
        QCOMPARE(d->result(), 0);
        return;
    }
    QVERIFY(!d->isVisible());
    QCOMPARE(d->result(), int(QDialog::Accepted));
    QCOMPARE(filled.result(), filled.expected);
}

void SourceDialogsTest::enterAfterAChooserClosedPressesTheDefaultButton_data()
{
    QTest::addColumn<QString>("kind");
    // One dialog whose button opens a file picker, and one whose button opens the field chooser.
    QTest::newRow("CSV source, file picker") << "CSV source";
    QTest::newRow("bindings, Add bound") << "bindings";
}

// As the operator works: the button that opened the picker or the chooser
// keeps the focus once it is closed, and Enter then finishes the dialog.
// (The Excel dialog loses the focus while it reads the workbook.)
void SourceDialogsTest::enterAfterAChooserClosedPressesTheDefaultButton()
{
    QFETCH(QString, kind);
    const QList<Field> fields = {Field(QStringLiteral("f1"), QStringLiteral("One")),
                                 Field(QStringLiteral("f2"), QStringLiteral("Two"))};
    std::unique_ptr<QDialog> shown;
    QPushButton *opener = nullptr;
    std::function<QStringList()> result;
    QStringList expected;
    if (kind == QLatin1String("CSV source")) {
        auto *d = new SourceCsvDialog(newSource(Csv), QString());
        opener = d->ui->selectBtn;
        result = [d]() { return fieldNames(d->source.fields); };
        // Captions are off by default, so the three columns of csv_ascii.csv get numbered names.
        expected = QStringList{"Column 0", "Column 1", "Column 2"};
        typeIntoFileDialog(testDataPath(QStringLiteral("csv_ascii.csv")));
        shown.reset(d);
    } else {
        DataSource source = newSource(Csv);
        source.fields = {Field(QStringLiteral("s1"), QStringLiteral("Code")), Field(QStringLiteral("s2"), QStringLiteral("Name"))};
        LabelTemplate labelTemplate;
        labelTemplate.id = QStringLiteral("t1");
        labelTemplate.fields = fields;
        auto *d = new SetFieldBoundsDialog(source, labelTemplate, {});
        d->ui->sourceListWidget->setCurrentRow(1);
        opener = d->ui->addBtn;
        result = [d]() { return boundPairs(d->bindings); };
        // Source row 1 (s2) is current, and the chooser picks row 1 (f2) and presses its Next,
        // giving one binding.
        expected = QStringList{"s2->f2"};
        whenModal<SelectFieldDialog>([](SelectFieldDialog *chooser) {
            chooser->ui->listWidget->setCurrentRow(1);
            chooser->ui->nextBtn->click();
        });
        shown.reset(d);
    }
    shown->show();
    QVERIFY(QTest::qWaitForWindowActive(shown.get()));
    // The click opens the picker or chooser, which the registered responder answers.
    QTest::mouseClick(opener, Qt::LeftButton);
    // The window system gives the dialog back its activation, and with it
    // the focus it had.
    shown->activateWindow();
    // The dialog is made active again and the test waits, since focus only returns with
    // activation.
    QVERIFY(QTest::qWaitForWindowActive(shown.get()));
    // The opening button still has focus; this is where the operator presses Enter.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(opener));
    // Created after the picker has closed, so only a dialog opened by Enter is counted.
    UnexpectedDialogs unexpected(shown.get(), false);
    QTest::keyClick(opener, Qt::Key_Return);
    QCOMPARE(unexpected.opened, QStringList());
    QCOMPARE(shown->result(), int(QDialog::Accepted));
    // Enter accepted the dialog, and the dialog kept the columns or binding chosen through its
    // button.
    QCOMPARE(result(), expected);
}

QTEST_MAIN(SourceDialogsTest)
#include "tst_sources_dialogs.moc"
