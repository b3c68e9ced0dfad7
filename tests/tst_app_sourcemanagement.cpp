/*
 * Tests for the source list of the main window: adding sources through the wizard, cancelling it,
 * a store that fails, editing internal, CSV and Excel sources, a cancelled edit, deleting sources,
 * and the data path field. Each test starts a window through `open` with templates, sources,
 * bindings and stored rows. It registers a `whenModal` handler before the click that opens a
 * dialog, so the dialog is filled in while that click runs. It then checks the window's lists, the
 * source combo box and the rows in the main database. `init` resets the user directories before
 * every test, and fixture files are copied into the shared temporary `dir`.
 */
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "sources/newsourcewizard.h"
#include "sources/sourcecsvdialog.h"
#include "sources/sourceexceldialog.h"
#include "sources/sourcesettings.h"
#include "store/configuration.h"
#include "ui_createsourcedialog.h"
#include "ui_sourcecsvdialog.h"
#include "ui_sourceexceldialog.h"
#include "ui_sourceinsidedialog.h"
#include "app_windowstart.h"
#include "sources_xlsxpackage.h"
#include "store_sourcerecords.h"
#include "testutil.h"

#include <QFileDialog>
#include <QPointer>
#include <QStandardItemModel>
#include <QTemporaryDir>

namespace {

// Field ids are the template id followed by the field's index: makeTemplate("aa1", {"Name",
// "Code"}) gives fields aa10 "Name" and aa11 "Code", and the XML holds one non-static text element
// per field. The bindings to "aa10" and "aa11" further down depend on this scheme.
LabelTemplate makeTemplate(const QString &id, const QStringList &fieldNames)
{
    LabelTemplate t;
    t.id = id;
    t.name = QStringLiteral("Label ") + id;
    QString items;
    for (int i = 0; i < fieldNames.size(); ++i) {
        const QString fieldId = id + QString::number(i);
        t.fields << Field(fieldId, fieldNames.at(i));
        items += QStringLiteral("<text id=\"%1\" fieldname=\"%2\" static=\"false\"/>").arg(fieldId, fieldNames.at(i));
    }
    t.xml = QStringLiteral("<Data><Formatting>%1</Formatting></Data>").arg(items);
    return t;
}

// Fields with the given ids, named "Name", "Code" and "Price" in turn.
DataSource csvSource(const QString &id, const QString &path, const QStringList &fieldIds)
{
    // `names.value(i)` gives an empty name for a fourth or later id instead of reading past the
    // list.
    const QStringList names{"Name", "Code", "Price"};
    QList<Field> fields;
    for (int i = 0; i < fieldIds.size(); ++i)
        fields << Field(fieldIds.at(i), names.value(i));
    return sourceRecord(Csv, id, path, csvSettingsText(QStringLiteral("ASCII"), QStringLiteral(";"), true, false, false, false),
                        fields);
}

// Horizontal header texts in column order, so a table's column layout can be compared as one list.
QStringList headers(const QAbstractItemModel *model)
{
    QStringList out;
    for (int c = 0; c < model->columnCount(); ++c)
        out << model->headerData(c, Qt::Horizontal).toString();
    return out;
}

// Reads the source row straight from the main database file rather than through the window's
// connection. The id is pasted into the query text, so it must contain no quote. The delete test
// expects an empty list once the row is gone.
QStringList storedSource(const QString &id)
{
    return selectOnFile(mainDatabaseFile(),
                        QStringLiteral("SELECT name, path, type FROM SOURCE WHERE id = '%1'").arg(id));
}

// The error text is dropped, so a failed read shows up only as a list that fails the comparison.
QList<Field> storedFields(MainWindow &w, const QString &parentId)
{
    QList<Field> fields;
    QString error;
    selectFields(w.database, parentId, fields, error);
    return fields;
}

// Same as storedFields: a read error shows only as a list that does not match.
QList<FieldBound> storedBounds(MainWindow &w)
{
    QList<FieldBound> bounds;
    QString error;
    selectFieldBounds(w.database, bounds, error);
    return bounds;
}

// Keeps one source's bindings in their stored order, so a comparison against a literal list also
// checks the order.
QList<FieldBound> boundsOf(const QList<FieldBound> &bounds, const QString &sourceId)
{
    QList<FieldBound> out;
    for (const FieldBound &b : bounds) {
        if (b.sourceId == sourceId)
            out << b;
    }
    return out;
}

// The parse message is dropped; the root is only used to read single attributes such as the
// quantity column.
QDomElement settingsRoot(const QString &text)
{
    QDomElement root;
    QString message;
    parseSourceSettings(text, root, message);
    return root;
}

// Item texts in combo order, to check names and positions together.
QStringList comboTexts(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Runs the wizard from the add button: step 1 picks the kind, `step2` fills the kind's dialog.
template <typename Step>
void runWizard(MainWindow &w, std::function<void(Step *)> step2,
               std::function<QRadioButton *(CreateSourceDialog *)> radio)
{
    // The handler for the kind's dialog is registered inside the wizard's handler, before Next is
    // clicked, so it is in place when Next opens that dialog.
    whenModal<CreateSourceDialog>([step2, radio](CreateSourceDialog *wizard) {
        radio(wizard)->click();
        whenModal<Step>(step2);
        QTest::mouseClick(wizard->ui->nextBtn, Qt::LeftButton);
    });
    // The checks that follow this call depend on both dialogs having run to their end inside this
    // click.
    QTest::mouseClick(w.ui->addSourceBtn, Qt::LeftButton);
}

} // namespace

// `dir` lives as long as the test object. Fixture copies go there so that each test works on
// writable copies instead of the originals.
class SourceManagementTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // QVERIFY returns only from this helper, so a failed start does not stop the calling test.
    // Tests that go on after `open` then fail at a later check instead.
    void open(MainWindow &w, const QList<LabelTemplate> &templates, const QList<DataSource> &sources,
              const QList<FieldBound> &bounds, const QList<StoredRows> &tables = {})
    {
        QVERIFY(startWindow(w, {templates, sources, bounds, tables}));
    }

    // Any earlier copy of the same name is removed first, because QFile::copy will not overwrite
    // an existing file. An empty path is returned when the copy fails, so later checks fail.
    QString copyFixture(const QString &fixture, const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        return QFile::copy(testDataPath(fixture), path) ? path : QString();
    }

private slots:
    // Runs before every test function, so no test sees sources, bindings or database rows left by
    // another.
    void init()
    {
        resetUserDirectories();
        QVERIFY(loadConfiguration());
    }

    void addInternalSource_data();
    void addInternalSource();
    void addFileSourcesAndCancel();
    void failedStoreStillListsTheSource();
    void editInternalSourceRenamesOnly();
    void editFileSources();
    void renamingAFieldKeepsTheFieldsOrder_data();
    void renamingAFieldKeepsTheFieldsOrder();
    void editCancelledChangesNothing_data();
    void editCancelledChangesNothing();
    void deleteSources();
    void dataPathFollowsTypedAndChosenFiles();
};

void SourceManagementTest::addInternalSource_data()
{
    QTest::addColumn<int>("templateCount");
    QTest::newRow("no template") << 0;
    QTest::newRow("three templates") << 3;
}

// An internal source added through the wizard gets one empty table for each template and one field
// for each template field.
void SourceManagementTest::addInternalSource()
{
    QFETCH(int, templateCount);
    // `mid(0, templateCount)` keeps the first n templates: 0 keeps none, 3 keeps all three, with 2
    // + 1 + 3 = 6 fields.
    const QList<LabelTemplate> templates = QList<LabelTemplate>{makeTemplate("aa1", {"Name", "Code"}),
                                                                makeTemplate("bb2", {"Price"}),
                                                                makeTemplate("cc3", {"X", "Y", "Z"})}
                                               .mid(0, templateCount);
    MainWindow w;
    open(w, templates, {}, {});
    // With no source yet, the edit button and the combo box are disabled.
    QVERIFY(!w.ui->editSourceBtn->isEnabled());
    QVERIFY(!w.ui->sourceComboBox->isEnabled());

    QString title;
    runWizard<SourceInsideDialog>(
        w,
        [](SourceInsideDialog *step) {
            step->ui->nameLineEdit->setText(QStringLiteral("Shelf"));
            QTest::mouseClick(step->ui->readyBtn, Qt::LeftButton);
        },
        [](CreateSourceDialog *wizard) { return wizard->ui->insideRadioButton; });

    QCOMPARE(w.sources.size(), 1);
    const DataSource source = w.sources.first();
    QCOMPARE(source.type, int(Inside));
    QCOMPARE(comboTexts(w.ui->sourceComboBox), QStringList{"Shelf"});
    QCOMPARE(w.ui->sourceComboBox->currentIndex(), 0);
    QCOMPARE(w.currentSource.id, source.id);
    for (QWidget *widget : {static_cast<QWidget *>(w.ui->editSourceBtn), static_cast<QWidget *>(w.ui->deleteSourceBtn),
                            static_cast<QWidget *>(w.ui->sourceComboBox), static_cast<QWidget *>(w.ui->addTemplateBtn)})
        QVERIFY(widget->isEnabled());

    int fieldTotal = 0;
    for (const LabelTemplate &t : templates)
        fieldTotal += t.fields.size();
    // Six fields for the three templates, none with no template.
    QCOMPARE(source.fields.size(), fieldTotal);
    QCOMPARE(source.tables.size(), templates.size());
    for (const LabelTemplate &t : templates) {
        QStandardItemModel *model = source.tables.value(t.id).data();
        QVERIFY(model);
        // Each table's columns are "number", "Print", the template's field names, then "Count".
        // For aa1 that gives number, Print, Name, Code, Count.
        QStringList expected{"number", "Print"};
        for (const Field &f : t.fields)
            expected << f.name;
        expected << "Count";
        QCOMPARE(headers(model), expected);
        QCOMPARE(model->rowCount(), 0);
    }

    // Stored: the source row, its fields and one binding per template field.
    QCOMPARE(storedSource(source.id),
             QStringList({"Shelf", QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), "0"}));
    QCOMPARE(storedFields(w, source.id), source.fields);
    QCOMPARE(boundsOf(storedBounds(w), source.id).size(), fieldTotal);
    // The internal source also gets a database file of its own in the data directory, named after
    // its id.
    QVERIFY(QFileInfo::exists(sourceDatabasePath(dataDirectory(), source.id)));
}

void SourceManagementTest::addFileSourcesAndCancel()
{
    const QString csvPath = copyFixture(QStringLiteral("csv_ascii.csv"), QStringLiteral("goods.csv"));
    const QString xlsxPath = copyFixture(QStringLiteral("wb_sample.xlsx"), QStringLiteral("goods.xlsx"));
    MainWindow w;
    open(w, {makeTemplate("aa1", {"Name"})}, {}, {});

    runWizard<SourceCsvDialog>(
        w,
        [csvPath](SourceCsvDialog *step) {
            step->ui->captionCheckBox->click();
            step->ui->pathLineEdit->setText(csvPath);
            QTest::mouseClick(step->ui->nextBtn, Qt::LeftButton);
        },
        [](CreateSourceDialog *wizard) { return wizard->ui->csvRadioButton; });
    QCOMPARE(w.sources.size(), 1);
    const DataSource csv = w.sources.at(0);
    // A CSV source left unnamed is called "New source"; its type is stored as "1", while the
    // internal source was "0" and Excel is "3".
    QCOMPARE(storedSource(csv.id), QStringList({"New source", csvPath, "1"}));
    QCOMPARE(storedFields(w, csv.id), csv.fields);
    QCOMPARE(csv.fields.size(), 3);
    // A file source gets no bindings of its own.
    QVERIFY(boundsOf(storedBounds(w), csv.id).isEmpty());

    runWizard<SourceExcelDialog>(
        w,
        [xlsxPath](SourceExcelDialog *step) {
            step->ui->nameLineEdit->setText(QStringLiteral("Workbook"));
            step->ui->pathLineEdit->setText(xlsxPath);
            QTest::mouseClick(step->ui->nextBtn, Qt::LeftButton);
        },
        [](CreateSourceDialog *wizard) { return wizard->ui->excelRadioButton; });
    QCOMPARE(w.sources.size(), 2);
    const DataSource excel = w.sources.at(1);
    QCOMPARE(comboTexts(w.ui->sourceComboBox), QStringList({"New source", "Workbook"}));
    // The newly added source is selected and becomes the current source.
    QCOMPARE(w.ui->sourceComboBox->currentIndex(), 1);
    QCOMPARE(w.currentSource.id, excel.id);
    QCOMPARE(storedSource(excel.id), QStringList({"Workbook", xlsxPath, "3"}));
    QCOMPARE(storedFields(w, excel.id).size(), 6);

    // Cancelling on step 1 changes nothing.
    whenModal<CreateSourceDialog>([](CreateSourceDialog *wizard) {
        QTest::mouseClick(wizard->ui->cancelBtn, Qt::LeftButton);
    });
    // Cancelling on step 1 adds no source: the list, the combo box and the SOURCE row count all
    // stay at two.
    QTest::mouseClick(w.ui->addSourceBtn, Qt::LeftButton);
    QCOMPARE(w.sources.size(), 2);
    QCOMPARE(w.ui->sourceComboBox->count(), 2);
    QCOMPARE(selectOnFile(mainDatabaseFile(), "SELECT count(*) FROM SOURCE"), QStringList{"2"});
}

// With the SOURCE table dropped, storing the new source fails. One "Error" box is shown, yet the
// source is still listed and can be edited.
void SourceManagementTest::failedStoreStillListsTheSource()
{
    const QString csvPath = copyFixture(QStringLiteral("csv_ascii.csv"), QStringLiteral("lost.csv"));
    MainWindow w;
    open(w, {}, {}, {});
    // Dropping the table after the window has started makes only the later insert fail, not the
    // start.
    QVERIFY(runOnFile(mainDatabaseFile(), {QStringLiteral("DROP TABLE SOURCE")}));

    MessageBoxLog boxes;
    runWizard<SourceCsvDialog>(
        w,
        [csvPath](SourceCsvDialog *step) {
            step->ui->pathLineEdit->setText(csvPath);
            QTest::mouseClick(step->ui->nextBtn, Qt::LeftButton);
        },
        [](CreateSourceDialog *wizard) { return wizard->ui->csvRadioButton; });
    QCOMPARE(boxes.titles, QStringList{"Error"});
    QVERIFY(!boxes.texts.first().isEmpty());
    QCOMPARE(w.sources.size(), 1);
    QCOMPARE(comboTexts(w.ui->sourceComboBox), QStringList{"New source"});
    QVERIFY(w.ui->editSourceBtn->isEnabled());
    // Nothing half-written: insertSource keeps its field rows out too.
    QVERIFY(storedFields(w, w.sources.first().id).isEmpty());
}

// Editing an internal source changes only its name: fields, bindings and rows stay as they were.
void SourceManagementTest::editInternalSourceRenamesOnly()
{
    InternalSetup setup(dataDirectory(), QStringLiteral("a1inner"));
    const DataSource csv = csvSource("c2csv", copyFixture("csv_ascii.csv", "edit.csv"), {"k1", "k2", "k3"});
    MainWindow w;
    open(w, {setup.labelTemplate}, {csv, setup.source}, setup.bounds,
         {{setup.source, setup.labelTemplate, {{"true", "1", "n0", "a", "b"}}}});
    // The internal source is the second entry, so index 1 makes it current.
    w.ui->sourceComboBox->setCurrentIndex(1);
    QCOMPARE(w.currentSource.id, setup.source.id);

    whenModal<SourceInsideDialog>([](SourceInsideDialog *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Edit source"));
        // The dialog opens titled "Edit source" and shows the source's current name, which for
        // this setup is "Internal a1inner".
        QCOMPARE(d->ui->nameLineEdit->text(), QStringLiteral("Internal a1inner"));
        d->ui->nameLineEdit->setText(QStringLiteral("Renamed"));
        QTest::mouseClick(d->ui->readyBtn, Qt::LeftButton);
    });
    QTest::mouseClick(w.ui->editSourceBtn, Qt::LeftButton);

    QCOMPARE(comboTexts(w.ui->sourceComboBox), QStringList({csv.name, "Renamed"}));
    QCOMPARE(w.ui->sourceComboBox->currentIndex(), 1);
    QCOMPARE(w.sources.at(1).name, QStringLiteral("Renamed"));
    QCOMPARE(w.sources.at(1).fields, setup.source.fields);
    QCOMPARE(w.fieldBounds, setup.bounds);
    QCOMPARE(storedBounds(w), setup.bounds);
    QCOMPARE(storedSource(setup.source.id).value(0), QStringLiteral("Renamed"));
    QCOMPARE(storedFields(w, setup.source.id), setup.source.fields);
    // The rows are still there and shown.
    QVERIFY(w.ui->tableView->model());
    // The single stored row is still shown after the rename.
    QCOMPARE(w.ui->tableView->model()->rowCount(), 1);
}

void SourceManagementTest::editFileSources()
{
    const LabelTemplate t = makeTemplate("aa1", {"Name", "Code"});
    // Both sources use the field ids "0" and "1": editing one must leave the other's bindings alone.
    const DataSource csv = csvSource("c1csv", copyFixture("csv_ascii.csv", "a.csv"), {"0", "1", "2"});
    DataSource excel;
    excel.type = Excel;
    excel.id = "e1xl";
    excel.name = "Excel";
    excel.path = copyFixture("wb_sample.xlsx", "a.xlsx");
    excel.settings = excelSettingsText(QStringLiteral("Товары"), true, false, -1);
    // Field ids are the running count "0" to "5", so "3" is "Quantity".
    for (const char *name : {"Name", "Price", "Date", "Quantity", "Made", "Note"})
        excel.fields << Field(QString::number(excel.fields.size()), QString::fromUtf8(name));
    // Each source binds two of its fields to aa10 and aa11. The Excel source binds "0" and "3", so
    // the two sources share field id "0".
    const QList<FieldBound> csvBounds{FieldBound(csv.id, "0", t.id, "aa10"), FieldBound(csv.id, "1", t.id, "aa11")};
    const QList<FieldBound> excelBounds{FieldBound(excel.id, "0", t.id, "aa10"),
                                        FieldBound(excel.id, "3", t.id, "aa11")};
    MainWindow w;
    open(w, {t}, {csv, excel}, csvBounds + excelBounds);

    // Separator mode: with only the tracking ticked, every column keeps its
    // field and every binding stays; the rows are shown.
    whenModal<SourceCsvDialog>([](SourceCsvDialog *d) {
        // Only the tracking checkbox is toggled before Next.
        QTest::mouseClick(d->ui->AutoTrackChangesCheckBox, Qt::LeftButton);
        QTest::mouseClick(d->ui->nextBtn, Qt::LeftButton);
    });
    QTest::mouseClick(w.ui->editSourceBtn, Qt::LeftButton);
    const DataSource edited = w.sources.at(0);
    QCOMPARE(edited.id, csv.id);
    QCOMPARE(edited.fields, csv.fields);
    QVERIFY(settingsTrackChanges(edited.settings));
    QCOMPARE(w.fieldBounds, csvBounds + excelBounds);
    QCOMPARE(storedBounds(w), csvBounds + excelBounds);
    QCOMPARE(storedFields(w, csv.id), csv.fields);
    // `columnBounds` holds only the current source's bindings, which here are the CSV ones.
    QCOMPARE(w.columnBounds, csvBounds);
    QVERIFY(w.ui->tableView->model());
    // A file source's table has no "number" column, unlike the tables of an internal source.
    QCOMPARE(headers(w.ui->tableView->model()), QStringList({"Print", "Name", "Code", "Count"}));
    QCOMPARE(w.ui->tableView->model()->index(0, 1).data().toString(), QStringLiteral("Milk"));

    // Excel: the quantity column taken from the list drops that field and its binding;
    // the names of kept fields are stored too, so they survive a restart.
    w.ui->sourceComboBox->setCurrentIndex(1);
    whenModal<SourceExcelDialog>([](SourceExcelDialog *d) {
        // Toggling the first-line checkbox gives the fields generated names, so the first stored
        // field reads "Column 1".
        d->ui->useFirstLineCheckBox->click();
        d->ui->useColumWithQuantityValues->click();
        d->ui->qantityColumnComboBox->setCurrentIndex(5);
        QTest::mouseClick(d->ui->nextBtn, Qt::LeftButton);
    });
    QTest::mouseClick(w.ui->editSourceBtn, Qt::LeftButton);
    // Six fields drop to five, and the Excel bindings stay exactly as they were.
    QCOMPARE(w.sources.at(1).fields.size(), 5);
    QCOMPARE(boundsOf(w.fieldBounds, excel.id), excelBounds);
    const QList<Field> stored = storedFields(w, excel.id);
    QCOMPARE(stored.size(), 5);
    QCOMPARE(stored.at(0), Field("0", "Column 1"));
    // The chosen combo index, 5, is stored as the quantity column attribute.
    QCOMPARE(settingsInt(settingsRoot(w.sources.at(1).settings), quantityColumnAttribute), 5);
}

void SourceManagementTest::renamingAFieldKeepsTheFieldsOrder_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("fixed-width CSV") << int(Csv);
    QTest::newRow("Excel") << int(Excel);
}

// A field renamed in place keeps its place among the source's fields, also
// after a restart: a fixed-width line is cut by the fields in their order.
void SourceManagementTest::renamingAFieldKeepsTheFieldsOrder()
{
    QFETCH(int, type);
    const LabelTemplate t = makeTemplate("aa1", {"A", "B"});
    DataSource source;
    source.type = type;
    source.id = "r1src";
    source.name = "Source";
    // The two name lists differ only in the first entry, so only field 0 should change.
    QStringList names{"F0", "F1", "F2"};
    QStringList renamed{"G0", "F1", "F2"};
    const QString path = dir.filePath(type == Csv ? "fixed.txt" : "named.xlsx");
    QFile::remove(path);
    // Writes a two-row sheet: the captions in A1 to C1 and the values AAAAA, BBB and CCCCCC in A2
    // to C2, all as inline strings. The old file is removed before the package is written.
    auto writeWorkbook = [&path](const QStringList &captions) {
        QByteArray first = "<row r=\"1\">";
        const QByteArray values[] = {"AAAAA", "BBB", "CCCCCC"};
        QByteArray second = "<row r=\"2\">";
        for (int c = 0; c < 3; ++c) {
            // 'A' + c gives the column letters A, B and C.
            const QByteArray cell = QByteArray(1, char('A' + c));
            first += "<c r=\"" + cell + "1\" t=\"inlineStr\"><is><t>" + captions.at(c).toUtf8() + "</t></is></c>";
            second += "<c r=\"" + cell + "2\" t=\"inlineStr\"><is><t>" + values[c] + "</t></is></c>";
        }
        QFile::remove(path);
        return writeZip(path, minimalPackage(first + "</row>" + second + "</row>"));
    };
    if (type == Csv) {
        // The widths 5 + 3 + 6 add up to 14, the length of "AAAAABBBCCCCCC", so cutting in field
        // order gives AAAAA, BBB and CCCCCC. If the renamed field moved to the end, the line would
        // be cut differently and the shown row would change.
        const QStringList widths{"5", "3", "6"};
        // The width suffix becomes part of each name, so F0 becomes "F0[Символов(5)]".
        for (int i = 0; i < 3; ++i) {
            names[i] += QStringLiteral("[Символов(%1)]").arg(widths.at(i));
            renamed[i] += QStringLiteral("[Символов(%1)]").arg(widths.at(i));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("AAAAABBBCCCCCC\n");
        file.close();
        source.settings = csvSettingsText(QStringLiteral("ASCII"), QStringLiteral(";"), false, false, false, true);
        source.fields = {Field("f0", names.at(0)), Field("f1", names.at(1)), Field("f2", names.at(2))};
    } else {
        QVERIFY(writeWorkbook(names));
        source.settings = excelSettingsText(QStringLiteral("Data"), true, false, -1);
        source.fields = {Field("0", names.at(0)), Field("1", names.at(1)), Field("2", names.at(2))};
    }
    source.path = path;
    const QList<FieldBound> bounds{FieldBound(source.id, source.fields.at(0).id, t.id, "aa10"),
                                   FieldBound(source.id, source.fields.at(1).id, t.id, "aa11")};
    // Reads columns 1 and 2 of the first row, or gives an empty list when no table is shown.
    auto shownRow = [](MainWindow &w) {
        const QAbstractItemModel *model = w.ui->tableView->model();
        return model ? QStringList{model->index(0, 1).data().toString(), model->index(0, 2).data().toString()}
                     : QStringList();
    };
    // The ids stay and only the first name changes, in the same place in the list.
    QList<Field> expected = source.fields;
    expected[0].name = renamed.at(0);
    {
        MainWindow w;
        open(w, {t}, {source}, bounds);
        QCOMPARE(shownRow(w), QStringList({"AAAAA", "BBB"}));
        if (type == Csv) {
            // The operator renames the first column in the list.
            whenModal<SourceCsvDialog>([](SourceCsvDialog *d) {
                QTableView *view = d->ui->fieldsList;
                view->setFocus();
                // Column 1 of the first row is the name cell; F2 opens its editor.
                view->setCurrentIndex(d->fieldsModel->index(0, 1));
                QTest::keyClick(view, Qt::Key_F2);
                auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
                if (!editor) {
                    // The dialog is rejected before QFAIL, so the modal dialog closes instead of
                    // leaving the test waiting.
                    d->reject();
                    QFAIL("no editor for the column's name");
                }
                // "F0" becomes "G0"; the width stays.
                QTest::keyClick(editor, Qt::Key_Home);
                // Two shifted Right keys select "F0", and typing "G0" replaces it while the width
                // suffix stays.
                QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
                QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
                QTest::keyClicks(editor, QStringLiteral("G0"));
                QTest::keyClick(editor, Qt::Key_Return);
                QTest::mouseClick(d->ui->nextBtn, Qt::LeftButton);
            });
        } else {
            // The workbook's first caption changed.
            QVERIFY(writeWorkbook(renamed));
            whenModal<SourceExcelDialog>([](SourceExcelDialog *d) { QTest::mouseClick(d->ui->nextBtn, Qt::LeftButton); });
        }
        QTest::mouseClick(w.ui->editSourceBtn, Qt::LeftButton);
        QCOMPARE(w.sources.at(0).fields, expected);
        QCOMPARE(storedFields(w, source.id), expected);
        QCOMPARE(w.fieldBounds, bounds);
        QCOMPARE(shownRow(w), QStringList({"AAAAA", "BBB"}));
    }
    // A second window started from storage alone must show the same field order and the same row,
    // with no message box.
    MainWindow again;
    MessageBoxLog boxes;
    QVERIFY(startWindow(again));
    QCOMPARE(boxes.texts, QStringList());
    QCOMPARE(again.sources.at(0).fields, expected);
    QCOMPARE(shownRow(again), QStringList({"AAAAA", "BBB"}));
}

void SourceManagementTest::editCancelledChangesNothing_data()
{
    QTest::addColumn<bool>("back");
    QTest::newRow("back") << true;
    QTest::newRow("closed") << false;
}

// Leaving the edit dialog with Back or by closing it discards the typed name. Nothing changes in
// memory, in the combo box or in the database.
void SourceManagementTest::editCancelledChangesNothing()
{
    QFETCH(bool, back);
    const LabelTemplate t = makeTemplate("aa1", {"Name"});
    const DataSource csv = csvSource("c1csv", copyFixture("csv_ascii.csv", "c.csv"), {"k1", "k2", "k3"});
    const QList<FieldBound> bounds{FieldBound(csv.id, "k1", t.id, "aa10")};
    MainWindow w;
    open(w, {t}, {csv}, bounds);
    whenModal<SourceCsvDialog>([back](SourceCsvDialog *d) {
        d->ui->nameLineEdit->setText(QStringLiteral("Changed"));
        if (back)
            QTest::mouseClick(d->ui->cancelBtn, Qt::LeftButton);
        else
            d->close();
    });
    QTest::mouseClick(w.ui->editSourceBtn, Qt::LeftButton);
    QCOMPARE(w.sources.at(0).name, csv.name);
    QCOMPARE(w.sources.at(0).fields, csv.fields);
    QCOMPARE(w.ui->sourceComboBox->itemText(0), csv.name);
    QCOMPARE(w.fieldBounds, bounds);
    QCOMPARE(storedBounds(w), bounds);
    QCOMPARE(storedSource(csv.id).value(0), csv.name);
}

void SourceManagementTest::deleteSources()
{
    InternalSetup setup(dataDirectory(), QStringLiteral("a1inner"));
    const DataSource csv = csvSource("c2csv", copyFixture("csv_ascii.csv", "d.csv"), {"k1", "k2", "k3"});
    const QList<FieldBound> csvBounds{FieldBound(csv.id, "k1", setup.labelTemplate.id, "fa")};
    MainWindow w;
    // The internal source is listed first and has no rows, so it is the current source at start.
    open(w, {setup.labelTemplate}, {setup.source, csv}, setup.bounds + csvBounds, {{setup.source, setup.labelTemplate, {}}});
    QCOMPARE(w.currentSource.id, setup.source.id);

    MessageBoxLog boxes;
    // Deleting shows no message box.
    QTest::mouseClick(w.ui->deleteSourceBtn, Qt::LeftButton);
    QVERIFY(boxes.titles.isEmpty());
    QCOMPARE(w.sources.size(), 1);
    QCOMPARE(comboTexts(w.ui->sourceComboBox), QStringList{csv.name});
    QCOMPARE(w.currentSource.id, csv.id);
    // The internal source's bindings go while the CSV binding stays, both in memory and in
    // storage.
    QCOMPARE(w.fieldBounds, csvBounds);
    QCOMPARE(storedBounds(w), csvBounds);
    QVERIFY(storedSource(setup.source.id).isEmpty());
    QVERIFY(storedFields(w, setup.source.id).isEmpty());
    // The internal source's own database file is removed as well.
    QVERIFY(!QFileInfo::exists(setup.sourceFile()));
    // The following source is loaded: its data path is shown.
    QVERIFY(w.ui->dataPathLineEdit->isVisibleTo(&w));
    QCOMPARE(w.ui->dataPathLineEdit->text(), csv.path);

    // Deleting the last source empties the list and disables the buttons and the combo box.
    QTest::mouseClick(w.ui->deleteSourceBtn, Qt::LeftButton);
    QVERIFY(w.sources.isEmpty());
    QCOMPARE(w.ui->sourceComboBox->count(), 0);
    QVERIFY(!w.ui->editSourceBtn->isEnabled());
    QVERIFY(!w.ui->deleteSourceBtn->isEnabled());
    QVERIFY(!w.ui->sourceComboBox->isEnabled());
    QVERIFY(w.ui->dataPathLineEdit->text().isEmpty());
    QVERIFY(w.fieldBounds.isEmpty());
    QCOMPARE(selectOnFile(mainDatabaseFile(), "SELECT count(*) FROM SOURCE"), QStringList{"0"});
    QVERIFY(boxes.titles.isEmpty());
}

void SourceManagementTest::dataPathFollowsTypedAndChosenFiles()
{
    const LabelTemplate t = makeTemplate("aa1", {"Name"});
    const QString first = copyFixture("csv_ascii.csv", "first.csv");
    const QString second = dir.filePath("second.csv");
    {
        QFile out(second);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A file with a header line and two rows; the third row is appended later.
        out.write("Name;Code;Price\nCheese;4611;70\nTea;4612;12\n");
    }
    const DataSource csv = csvSource("c1csv", first, {"k1", "k2", "k3"});
    InternalSetup setup(dataDirectory(), QStringLiteral("a1inner"));
    MainWindow w;
    open(w, {t, setup.labelTemplate}, {csv, setup.source}, {FieldBound(csv.id, "k1", t.id, "aa10")},
         {{setup.source, setup.labelTemplate, {}}});
    QVERIFY(w.ui->dataPathLineEdit->isVisibleTo(&w));
    QVERIFY(w.ui->tableView->model());
    // The CSV source is current, and the fixture gives two rows.
    QCOMPARE(w.ui->tableView->model()->rowCount(), 2);

    // A missing file: red, no table, the stored path stays; the file's rows go.
    const QPointer<QAbstractItemModel> fileRows = w.ui->tableView->model();
    // Typing a path changes the field's colour and the table right away; the QTRY_VERIFY waits
    // until the old model has been deleted.
    w.ui->dataPathLineEdit->setText(dir.filePath("missing.csv"));
    QTRY_VERIFY(fileRows.isNull());
    QCOMPARE(w.ui->dataPathLineEdit->palette().color(QPalette::Text), QColor(Qt::red));
    QVERIFY(!w.ui->tableView->model());
    QVERIFY(w.columnBounds.isEmpty());
    QCOMPARE(w.sources.at(0).path, first);
    QCOMPARE(storedSource(csv.id).value(1), first);

    // An existing one is stored and loaded.
    w.ui->dataPathLineEdit->setText(second);
    QCOMPARE(w.ui->dataPathLineEdit->palette().color(QPalette::Text), QColor(Qt::black));
    QCOMPARE(w.sources.at(0).path, second);
    QCOMPARE(storedSource(csv.id).value(1), second);
    QVERIFY(w.ui->tableView->model());
    QCOMPARE(w.ui->tableView->model()->index(0, 1).data().toString(), QStringLiteral("Cheese"));

    // Choosing the file already shown reloads it: a line added meanwhile appears.
    QFile file(second);
    QVERIFY(file.open(QIODevice::Append));
    file.write("Salt;4613;5\n");
    file.close();
    // The same path is chosen again in the dialog. The reload happens even though the path did not
    // change, so the appended "Salt" line makes three rows.
    whenModal<QFileDialog>([second](QFileDialog *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Open Accepted file"));
        typeFileName(d, second);
    });
    QTest::mouseClick(w.ui->setDataBtn, Qt::LeftButton);
    QVERIFY(w.ui->tableView->model());
    QCOMPARE(w.ui->tableView->model()->rowCount(), 3);

    // For an internal source the path field is hidden and its changes do nothing.
    w.ui->sourceComboBox->setCurrentIndex(1);
    QVERIFY(!w.ui->dataPathLineEdit->isVisibleTo(&w));
    w.ui->dataPathLineEdit->setText(first);
    QCOMPARE(w.sources.at(1).path, setup.source.path);
    QCOMPARE(storedSource(setup.source.id).value(1), setup.source.path);
}

QTEST_MAIN(SourceManagementTest)
#include "tst_app_sourcemanagement.moc"
