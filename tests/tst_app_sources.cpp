/*
 * Tests how the main window loads, shows and switches its data sources. Each test builds source,
 * template and binding records in memory, starts a MainWindow on them through startWindow, then
 * checks the table model, header, buttons, path field, message boxes and the CSV watcher thread.
 * The anonymous-namespace helpers make the two templates, CSV and Excel source records,
 * Article/Cost bindings, CSV settings text and a generated xlsx workbook. init resets the user
 * directories and reloads the configuration before every test and every data row, so stored
 * records and the watcher database do not carry over between them. The temporary directory lives
 * for the whole run and holds copied or generated input files.
 */
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "sources/autoupdatecsvfile.h"
#include "sources/readerprotocol.h"
#include "sources/sourcesettings.h"
#include "sources/watcherdatabase.h"
#include "store/configuration.h"
#include "store/dataloadfault.h"
#include "app_windowstart.h"
#include "files_nonregular.h"
#include "store_sourcerecords.h"
#include "store_faulthooks.h"
#include "testutil.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QMovie>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <memory>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

// The bindings made by bind point at this template id, and countColumnStretchesAfterEveryLoad
// compares currentTemplate.id against it, so it must stay equal to the id set in dataTemplate.
const QString templateId = QStringLiteral("ab12cd");

// Two non-static text elements whose ids fa and fb match the template fields; the tests expect
// their field names as the "Article" and "Cost" headers between "Print" and "Count".
LabelTemplate dataTemplate()
{
    LabelTemplate t;
    t.id = templateId;
    t.name = QStringLiteral("Label");
    t.xml = QStringLiteral("<Data><Formatting><text id=\"fa\" fieldname=\"Article\" static=\"false\"/>"
                           "<text id=\"fb\" fieldname=\"Cost\" static=\"false\"/></Formatting></Data>");
    t.fields = {Field(QStringLiteral("fa"), QStringLiteral("Article")), Field(QStringLiteral("fb"), QStringLiteral("Cost"))};
    return t;
}

// Holds only a static text element and no fields; staticOnlyTemplateLoadsNoRows expects the window
// to mark such a template staticOnly and to load no table for it.
LabelTemplate staticTemplate()
{
    LabelTemplate t;
    t.id = QStringLiteral("bb12cd");
    t.name = QStringLiteral("Static");
    t.xml = QStringLiteral("<Data><Formatting><text static=\"true\" value=\"Fixed\"/></Formatting></Data>");
    return t;
}

// Fields id0 "Name", id1 "Code" and id2 "Price".
DataSource csvSource(const QString &id, const QString &path, const QString &settings)
{
    return sourceRecord(Csv, id, path, settings, numberedFields(id, {"Name", "Code", "Price"}));
}

// The fields come from sheetColumns(fieldCount); with 0 the caller fills source.fields itself, as
// excelHiddenColumnsShowUnderTheirOwnColumns does.
DataSource excelSource(const QString &id, const QString &path, const QString &settings, int fieldCount)
{
    return sourceRecord(Excel, id, path, settings, sheetColumns(fieldCount));
}

// Article <- the source's first field, Cost <- its third (CSV) or given columns (Excel).
QList<FieldBound> bind(const DataSource &s, const QString &articleField, const QString &costField)
{
    // CSV field ids are the source id followed by the field index, so for source "c5v" the pair
    // "c5v0", "c5v2" binds Name and Price; Excel sources use the plain column numbers "0" and "1".
    return {FieldBound(s.id, articleField, templateId, QStringLiteral("fa")),
            FieldBound(s.id, costField, templateId, QStringLiteral("fb"))};
}

// UTF-8 with ';' as separator; only the fourth flag varies, and the tracked-source tests show that
// passing true starts the CSV watcher thread.
QString csvSettings(bool track = false)
{
    return csvSettingsText(QStringLiteral("UTF-8"), QStringLiteral(";"), true, track, false, false);
}

// A minimal workbook whose one sheet "Big" holds `rows` numbers in column A.
bool writeBigXlsx(const QString &path, int rows)
{
    // Writes the five parts a workbook needs: content types, package relationships, a workbook
    // naming sheet "Big", its relationships and the sheet itself. Returns false if the archive
    // cannot be created or any part fails.
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    // Writes one archive entry; fails when the entry cannot be opened or fewer bytes are written
    // than data holds.
    auto add = [&zip](const QString &name, const QByteArray &data) {
        QuaZipFile part(&zip);
        if (!part.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
            return false;
        const bool ok = part.write(data) == data.size();
        part.close();
        return ok;
    };
    QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats."
                       "org/spreadsheetml/2006/main\"><sheetData>";
    // About 40 bytes per row, so the million-row sheet grows in one allocation instead of many.
    sheet.reserve(rows * 40);
    for (int r = 1; r <= rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        // Row r holds the number r in cell Ar, e.g. r = 7 writes 7 into A7; so the last row of a
        // sheet of n rows holds n, which sheetOfAMillionRows checks.
        sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    // The && chain stops at the first failed part, and the archive is still closed below.
    const bool ok =
        add(QStringLiteral("[Content_Types].xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
            "content-types\"><Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
            "relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName="
            "\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet."
            "main+xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd."
            "openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>")
        && add(QStringLiteral("_rels/.rels"),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
               "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
               "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>")
        && add(QStringLiteral("xl/workbook.xml"),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/"
               "spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
               "relationships\"><sheets><sheet name=\"Big\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")
        && add(QStringLiteral("xl/_rels/workbook.xml.rels"),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
               "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
               "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>")
        && add(QStringLiteral("xl/worksheets/sheet1.xml"), sheet);
    zip.close();
    // The archive is only finished on close, so an error at that step is caught through
    // getZipError even when every part was written.
    return ok && zip.getZipError() == UNZ_OK;
}

} // namespace

// Slots ending in _data feed rows to the slot of the same name without that suffix; the private
// helpers read the window's ui and state.
class TestAppSources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void fileSourcesLoad_data();
    void fileSourcesLoad();
    void excelHiddenColumnsShowUnderTheirOwnColumns_data();
    void excelHiddenColumnsShowUnderTheirOwnColumns();
    void combosSwitchTheTable();
    void countColumnStretchesAfterEveryLoad_data();
    void countColumnStretchesAfterEveryLoad();
    void internalSourceShowsItsTable();
    void staticOnlyTemplateLoadsNoRows();
    void pairWithoutBindingsShowsDashes();
    void noSourcesAndNoTemplates();
    void badInputEndsCleanly_data();
    void badInputEndsCleanly();
    void failedLoadShowsAnEmptyTable_data();
    void failedLoadShowsAnEmptyTable();
    void trackedSourceRunsTheWatcher();
    void refusedWatcherStillShowsTheRows();
    void closingWithATrackedSourceDoesNotHang();
    void sheetOfAMillionRows();
    void waitingAnimationHasTheSpinnersShape();

private:
    // Starts the window on the given records, stored first.
    void open(MainWindow &w, const QList<DataSource> &sources, const QList<LabelTemplate> &templates,
              const QList<FieldBound> &bounds);
    // Null when the view has no model or a model of another type; tests use this to tell "no
    // table" from "an empty table".
    static QStandardItemModel *rows(MainWindow &w)
    {
        return qobject_cast<QStandardItemModel *>(w.ui->tableView->model());
    }
    // Collects the horizontal header labels left to right, e.g. {"Print", "Article", "Cost",
    // "Count"}.
    static QStringList headers(QAbstractItemModel *model)
    {
        QStringList labels;
        for (int c = 0; c < model->columnCount(); ++c)
            labels << model->headerData(c, Qt::Horizontal).toString();
        return labels;
    }
    // The state after a load ends: window enabled again, no reader running and no waiting
    // animation left among the window's children.
    static bool settled(MainWindow &w)
    {
        return w.isEnabled() && !w.readerRunning && w.findChildren<QMovie *>().isEmpty();
    }
    // Returns the copy's path, or an empty string if the copy fails.
    QString copyFixture(const QString &fixture, const QString &name);

    // One directory for the whole run; tests reuse file names in it, so copies and special files
    // are removed before being made again.
    QTemporaryDir dir;
};

// Every test writes into dir, so the run stops at once if it could not be created.
void TestAppSources::initTestCase()
{
    QVERIFY(dir.isValid());
}

// Runs before each test function and each data row, so each starts from fresh directories and a
// freshly loaded configuration.
void TestAppSources::init()
{
    resetUserDirectories();
    QVERIFY(loadConfiguration());
}

void TestAppSources::open(MainWindow &w, const QList<DataSource> &sources, const QList<LabelTemplate> &templates,
                          const QList<FieldBound> &bounds)
{
    // A failing QVERIFY here returns only from open; the failure is still recorded for the calling
    // test.
    QVERIFY(startWindow(w, {templates, sources, bounds}));
}

QString TestAppSources::copyFixture(const QString &fixture, const QString &name)
{
    const QString path = dir.filePath(name);
    // QFile::copy refuses to overwrite an existing file, so a copy left by an earlier row is
    // removed first.
    QFile::remove(path);
    return QFile::copy(testDataPath(fixture), path) ? path : QString();
}

// counts holds the Count column value for each expected row, and its size is the expected row
// count; e.g. the csv row expects two rows, each with count 1.
void TestAppSources::fileSourcesLoad_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("firstRow");
    QTest::addColumn<QList<int>>("counts");
    QTest::newRow("csv") << "csv" << "csv_utf8.csv" << QStringList{"Молоко", "55.5"} << QList<int>{1, 1};
    QTest::newRow("xlsx") << "xlsx" << "wb_sample.xlsx" << QStringList{"Молоко", "59.9"} << QList<int>{3, 1, 1, 1};
    QTest::newRow("xls") << "xls" << "wb_sample.xls" << QStringList{"Молоко", "59.9"} << QList<int>{2, 1, 1, 1};
}

void TestAppSources::fileSourcesLoad()
{
    QFETCH(QString, kind);
    QFETCH(QString, fixture);
    QFETCH(QStringList, firstRow);
    QFETCH(QList<int>, counts);

    DataSource source;
    QList<FieldBound> bounds;
    // A CSV source binds fields 0 and 2 (Name and Price); an Excel source binds columns 0 and 1 on
    // a sheet named for its fixture, with 4 columns for xls and 6 for xlsx.
    if (kind == QLatin1String("csv")) {
        source = csvSource(QStringLiteral("c5v"), testDataPath(fixture), csvSettings());
        bounds = bind(source, QStringLiteral("c5v0"), QStringLiteral("c5v2"));
    } else {
        const bool xls = kind == QLatin1String("xls");
        source = excelSource(QStringLiteral("e1"), testDataPath(fixture),
                             excelSettingsText(xls ? QStringLiteral("Лист1") : QStringLiteral("Товары"), true, true, 3),
                             xls ? 4 : 6);
        bounds = bind(source, QStringLiteral("0"), QStringLiteral("1"));
    }
    MainWindow w;
    MessageBoxLog boxes;
    open(w, {source}, {dataTemplate()}, bounds);

    QVERIFY(boxes.texts.isEmpty());
    QVERIFY(settled(w));
    QStandardItemModel *model = rows(w);
    QVERIFY(model);
    // The check column comes first and the count column last, with the template fields between in
    // their order.
    QCOMPARE(headers(model), (QStringList{"Print", "Article", "Cost", "Count"}));
    QCOMPARE(model->rowCount(), counts.size());
    QCOMPARE((QStringList{model->item(0, 1)->text(), model->item(0, 2)->text()}), firstRow);
    for (int r = 0; r < counts.size(); ++r)
        QCOMPARE(model->item(r, 3)->data(Qt::EditRole).toInt(), counts.at(r));

    // The row controls of a file source.
    QVERIFY(w.ui->tableView->isEnabled());
    QVERIFY(w.ui->selectAllBtn->isEnabled());
    QVERIFY(w.ui->printBtn->isEnabled());
    QVERIFY(w.ui->dataPathLineEdit->isVisible());
    QVERIFY(w.ui->setDataBtn->isVisible());
    QVERIFY(!w.ui->addRowBtn->isVisible());
    QCOMPARE(w.ui->dataPathLineEdit->text(), source.path);
    // Black text means the path names an existing file; badInputEndsCleanly expects red for paths
    // that do not.
    QCOMPARE(w.ui->dataPathLineEdit->palette().color(QPalette::Text), QColor(Qt::black));
    QCOMPARE(w.ui->selectedRowsCountLabel->text(), QStringLiteral("0 row(s) selected"));
    // Tracking is off in these settings, so no watcher thread runs.
    QVERIFY(!w.csvWatcherThread->isRunning());

    // Ticking a row with the keyboard is counted at once.
    w.ui->tableView->setFocus();
    w.ui->tableView->setCurrentIndex(model->index(0, 0));
    QTest::keyClick(w.ui->tableView, Qt::Key_Space);
    QCOMPARE(model->item(0, 0)->checkState(), Qt::Checked);
    QCOMPARE(w.ui->selectedRowsCountLabel->text(), QStringLiteral("1 row(s) selected"));
}

// quantity is the list position of the quantity column or -1; the test passes quantity >= 0 as the
// flag that turns it on.
void TestAppSources::excelHiddenColumnsShowUnderTheirOwnColumns_data()
{
    // Sources as the Excel source dialog stores them: fields numbered by
    // their place in its list, which leaves hidden columns out.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("quantity");  // list position, -1 for none
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("article");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<QList<QStringList>>("shown");
    QTest::addColumn<QList<int>>("counts");
    QTest::newRow("hidden between the fields") << "wb_hidden.xls" << "Товары" << -1 << QStringList{"Код", "Цена"}
                                               << "0" << "1"
                                               << QList<QStringList>{{"Молоко", "59.9"}, {"Хлеб", "25"}}
                                               << QList<int>{1, 1};
    // Here Article binds to field "1" and Cost to field "0", so the shown columns come out
    // swapped; the counts 3 and 5 are read from the quantity column at list position 2.
    QTest::newRow("several hidden columns and the quantity")
        << "wb_hidden_columns.xls" << "Несколько" << 2 << QStringList{"Код", "Цена"} << "1" << "0"
        << QList<QStringList>{{"Ц1", "К1"}, {"Ц2", "К2"}} << QList<int>{3, 5};
}

void TestAppSources::excelHiddenColumnsShowUnderTheirOwnColumns()
{
    QFETCH(QString, fixture);
    QFETCH(QString, sheet);
    QFETCH(int, quantity);
    QFETCH(QStringList, fields);
    QFETCH(QString, article);
    QFETCH(QString, cost);
    QFETCH(QList<QStringList>, shown);
    QFETCH(QList<int>, counts);

    DataSource source = excelSource(QStringLiteral("e1"), testDataPath(fixture),
                                    excelSettingsText(sheet, true, quantity >= 0, quantity), 0);
    // Field ids are positions in the list, not sheet column numbers, so the window has to map them
    // past the hidden columns.
    for (int i = 0; i < fields.size(); ++i)
        source.fields << Field(QString::number(i), fields.at(i));
    MainWindow w;
    MessageBoxLog boxes;
    open(w, {source}, {dataTemplate()}, bind(source, article, cost));

    QVERIFY(boxes.texts.isEmpty());
    QVERIFY(settled(w));
    QStandardItemModel *model = rows(w);
    QVERIFY(model);
    QCOMPARE(headers(model), (QStringList{"Print", "Article", "Cost", "Count"}));
    QCOMPARE(model->rowCount(), shown.size());
    for (int r = 0; r < shown.size(); ++r) {
        QCOMPARE((QStringList{model->item(r, 1)->text(), model->item(r, 2)->text()}), shown.at(r));
        QCOMPARE(model->item(r, 3)->data(Qt::EditRole).toInt(), counts.at(r));
    }
}

void TestAppSources::combosSwitchTheTable()
{
    // Three data rows after a header; with Code bound to Article the third row shows "5", and with
    // Name bound to the other template the first row shows "x".
    const QString secondPath = dir.filePath(QStringLiteral("second.csv"));
    {
        QFile file(secondPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("N;C;P\nx;1;2\ny;3;4\nz;5;6\n");
    }
    const DataSource first = csvSource(QStringLiteral("s1"), testDataPath(QStringLiteral("csv_utf8.csv")), csvSettings());
    const DataSource second = csvSource(QStringLiteral("s2"), secondPath, csvSettings());
    LabelTemplate other = dataTemplate();
    other.id = QStringLiteral("cc12cd");
    other.name = QStringLiteral("Other");
    other.fields = {Field(QStringLiteral("fx"), QStringLiteral("Only"))};
    // Both sources feed the data template, the first through fields 0 and 2 and the second through
    // fields 1 and 2; only the second is bound to the other template.
    QList<FieldBound> bounds = bind(first, QStringLiteral("s10"), QStringLiteral("s12"))
        + bind(second, QStringLiteral("s21"), QStringLiteral("s22"));
    bounds << FieldBound(second.id, QStringLiteral("s20"), other.id, QStringLiteral("fx"));

    MainWindow w;
    open(w, {first, second}, {dataTemplate(), other}, bounds);
    QCOMPARE(rows(w)->rowCount(), 2);

    // Key_Down on the combo selects the next entry, which switches the current source and loads
    // its table.
    QTest::keyClick(w.ui->sourceComboBox, Qt::Key_Down);
    QCOMPARE(w.ui->sourceComboBox->currentIndex(), 1);
    QVERIFY(settled(w));
    QCOMPARE(w.currentSource.id, second.id);
    QCOMPARE(rows(w)->rowCount(), 3);
    QCOMPARE(rows(w)->item(2, 1)->text(), QStringLiteral("5"));

    // The other template has the single field "Only", so the header shrinks to three columns.
    QTest::keyClick(w.ui->templateComboBox, Qt::Key_Down);
    QCOMPARE(w.currentTemplate.id, other.id);
    QCOMPARE(headers(rows(w)), (QStringList{"Print", "Only", "Count"}));
    QCOMPARE(rows(w)->item(0, 1)->text(), QStringLiteral("x"));
}

void TestAppSources::countColumnStretchesAfterEveryLoad_data()
{
    QTest::addColumn<bool>("internal");
    QTest::newRow("csv") << false;
    QTest::newRow("internal") << true;
}

// The count column takes the width left over, after the first load and after
// every reload that the template choice makes.
void TestAppSources::countColumnStretchesAfterEveryLoad()
{
    // Both templates are bound to the same source fields, so every template switch reloads a table
    // with rows.
    QFETCH(bool, internal);
    LabelTemplate other = dataTemplate();
    other.id = QStringLiteral("cc12cd");
    other.name = QStringLiteral("Other");
    MainWindow w;
    if (internal) {
        InternalSetup setup;
        setup.labelTemplate.xml = dataTemplate().xml;
        other.fields = setup.labelTemplate.fields;
        QList<FieldBound> bounds = setup.bounds;
        for (const FieldBound &bound : setup.bounds)
            bounds << FieldBound(bound.sourceId, bound.sourceFieldId, other.id, bound.templateFieldId);
        // The fourth element seeds the internal table for this source and template with one row.
        QVERIFY(startWindow(w, {{setup.labelTemplate, other},
                                {setup.source},
                                bounds,
                                {{setup.source, setup.labelTemplate, {{"true", "2", "n0", "a", "b"}}}}}));
    } else {
        const DataSource source = csvSource(QStringLiteral("c5v"), testDataPath(QStringLiteral("csv_utf8.csv")),
                                            csvSettings());
        QList<FieldBound> bounds = bind(source, QStringLiteral("c5v0"), QStringLiteral("c5v2"));
        for (const FieldBound &bound : bind(source, QStringLiteral("c5v0"), QStringLiteral("c5v2")))
            bounds << FieldBound(bound.sourceId, bound.sourceFieldId, other.id, bound.templateFieldId);
        open(w, {source}, {dataTemplate(), other}, bounds);
    }
    QHeaderView *header = w.ui->tableView->horizontalHeader();
    // Right edge of the last section in viewport coordinates; it equals the viewport width only
    // when that section fills the remaining space.
    const auto filledTo = [header]() {
        const int last = header->count() - 1;
        return header->sectionViewportPosition(last) + header->sectionSize(last);
    };
    // 0 checks the first load without a key press; Down, Up, Down then alternate between the two
    // templates, so the current one is other after Down and the data template otherwise.
    for (int key : {0, int(Qt::Key_Down), int(Qt::Key_Up), int(Qt::Key_Down)}) {
        if (key)
            QTest::keyClick(w.ui->templateComboBox, Qt::Key(key));
        QVERIFY(settled(w));
        QVERIFY(rows(w));
        QCOMPARE(w.currentTemplate.id, key == Qt::Key_Down ? other.id : templateId);
        QVERIFY(header->stretchLastSection());
        // Polled because the header may settle its section sizes only after further events.
        QTRY_COMPARE(filledTo(), header->viewport()->width());
    }
}

void TestAppSources::internalSourceShowsItsTable()
{
    InternalSetup setup;
    setup.labelTemplate.xml = dataTemplate().xml;
    MainWindow w;
    QVERIFY(startWindow(w, {{setup.labelTemplate},
                            {setup.source},
                            setup.bounds,
                            {{setup.source, setup.labelTemplate, {{"true", "2", "n0", "a", "b"}, {"false", "1", "n1", "c", "d"}}}}}));

    QStandardItemModel *model = rows(w);
    QVERIFY(model);
    // The view shows the model kept in the source's tables for this template, the same object and
    // not a copy.
    QCOMPARE(model, w.sources.at(0).tables.value(setup.labelTemplate.id).data());
    // The print column is hidden for an internal source.
    QVERIFY(w.ui->tableView->isColumnHidden(0));
    QCOMPARE(model->rowCount(), 2);
    QVERIFY(w.ui->addRowBtn->isVisible());
    QVERIFY(w.ui->removeRowBtn->isVisible());
    QVERIFY(!w.ui->setFieldsBtn->isVisible());
    QVERIFY(!w.ui->dataPathLineEdit->isVisible());
    // The first seeded row begins with "true" and the second with "false", and the label counts
    // one selected row.
    QCOMPARE(w.ui->selectedRowsCountLabel->text(), QStringLiteral("1 row(s) selected"));

    // Shown again after a reload, each edit is still written and counted once.
    w.reloadSource();
    QCOMPARE(rows(w), model);
    w.ui->tableView->setFocus();
    // Space on the second row ticks it: the label rises to 2 and the print value of the row
    // numbered n1 in the source file's table, named by the template id in upper case, becomes
    // true.
    w.ui->tableView->setCurrentIndex(model->index(1, 1));
    QTest::keyClick(w.ui->tableView, Qt::Key_Space);
    QCOMPARE(w.ui->selectedRowsCountLabel->text(), QStringLiteral("2 row(s) selected"));
    QCOMPARE(selectOnFile(setup.sourceFile(), QStringLiteral("SELECT print FROM AB12CD WHERE number = 'n1'")),
             QStringList{"true"});
}

void TestAppSources::staticOnlyTemplateLoadsNoRows()
{
    const DataSource source = csvSource(QStringLiteral("s1"), testDataPath(QStringLiteral("csv_utf8.csv")), csvSettings());
    MainWindow w;
    MessageBoxLog boxes;
    open(w, {source}, {staticTemplate()}, {});
    // A static-only template with no bindings loads no model and shows no error, yet printing
    // stays enabled.
    QVERIFY(w.currentTemplate.staticOnly);
    QVERIFY(w.ui->printBtn->isEnabled());
    QVERIFY(!w.ui->tableView->model());
    QVERIFY(!w.ui->tableView->isEnabled());
    QVERIFY(boxes.texts.isEmpty());
}

void TestAppSources::pairWithoutBindingsShowsDashes()
{
    const DataSource source = csvSource(QStringLiteral("s1"), testDataPath(QStringLiteral("csv_utf8.csv")), csvSettings());
    MainWindow w;
    open(w, {source}, {dataTemplate()}, {});
    // A source and template with no bindings between them show "---" and leave printing and
    // select-all disabled.
    QCOMPARE(w.ui->selectedRowsCountLabel->text(), QStringLiteral("---"));
    QVERIFY(!w.ui->tableView->model());
    QVERIFY(!w.ui->printBtn->isEnabled());
    QVERIFY(!w.ui->selectAllBtn->isEnabled());
}

void TestAppSources::noSourcesAndNoTemplates()
{
    MainWindow w;
    // With empty lists both combos are disabled and both current ids stay empty.
    open(w, {}, {}, {});
    QVERIFY(!w.ui->sourceComboBox->isEnabled());
    QVERIFY(!w.ui->templateComboBox->isEnabled());
    QVERIFY(w.currentSource.id.isEmpty());
    QVERIFY(w.currentTemplate.id.isEmpty());
    QCOMPARE(w.ui->selectedRowsCountLabel->text(), QStringLiteral("---"));
}

void TestAppSources::badInputEndsCleanly_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");     // fixture name, "" for a missing file, or a kind of non-regular file
    QTest::addColumn<QString>("settings");
    // An empty message means the load must end with no box and an empty table that still has the
    // usual headers.
    QTest::addColumn<QString>("message");  // expected box text prefix; empty: no box, an empty table
    const QString csv = csvSettings();
    const QString sheet = excelSettingsText(QStringLiteral("Товары"), true, false, -1);
    QTest::newRow("missing csv") << "csv" << "" << csv << "Source file does not exist!";
    QTest::newRow("missing xlsx") << "xlsx" << "" << sheet << "Source file does not exist!";
    // The settings text is cut off in the middle of an attribute, so it is not well-formed XML.
    QTest::newRow("invalid settings") << "csv" << "csv_utf8.csv" << "<Settings Coder=" << "Invalid XML: ";
    QTest::newRow("wrong root") << "xlsx" << "wb_sample.xlsx" << "<settings Sheet=\"Товары\"/>"
                                << "Empty XML root element!";
    // Anything but a regular file is no file; opening a FIFO would wait for ever.
    QTest::newRow("directory as csv") << "csv" << "directory" << csv << "Source file does not exist!";
    QTest::newRow("fifo as csv") << "csv" << "fifo" << csv << "Source file does not exist!";
    QTest::newRow("fifo as xlsx") << "xlsx" << "fifo" << sheet << "Source file does not exist!";
    QTest::newRow("fifo as xls") << "xls" << "fifo" << sheet << "Source file does not exist!";
    QTest::newRow("socket as csv") << "csv" << "socket" << csv << "Source file does not exist!";
    QTest::newRow("device as xlsx") << "xlsx" << "device" << sheet << "Source file does not exist!";
    // A UTF-8 file read as UNICODE ends with an empty table and no message.
    QTest::newRow("csv in another encoding")
        << "csv" << "csv_utf8.csv" << csvSettingsText(QStringLiteral("UNICODE"), QStringLiteral(";"), true, false, false, false)
        << "";
    QTest::newRow("truncated xlsx") << "xlsx" << "wb_truncated.xlsx" << sheet << "";
    QTest::newRow("corrupt xlsx") << "xlsx" << "wb_corrupt.xlsx" << sheet << "";
    QTest::newRow("xls without the sheet") << "xls" << "wb_sample.xls" << sheet << "";
}

void TestAppSources::badInputEndsCleanly()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QString, settings);
    QFETCH(QString, message);

    QString path;
    if (file.isEmpty()) {
        // A path in dir that is never created.
        path = dir.filePath(QStringLiteral("nowhere.") + kind);
    } else if (nonRegularFileKinds().contains(file)) {
        path = dir.filePath(QStringLiteral("nonregular.") + kind);
        // The same name is used for every row of one kind, so a special file left by an earlier
        // row is removed first.
        removeNonRegularFile(path);
        QVERIFY(makeNonRegularFile(file, path));
    } else {
        // Copied under a fixed name so the file in the test data is never opened for change.
        path = copyFixture(file, QStringLiteral("bad.") + kind);
    }

    // Excel sources get six columns and bind columns 0 and 1, as in fileSourcesLoad.
    const DataSource source = kind == QLatin1String("csv")
        ? csvSource(QStringLiteral("s1"), path, settings)
        : excelSource(QStringLiteral("e1"), path, settings, 6);
    const QList<FieldBound> bounds = kind == QLatin1String("csv")
        ? bind(source, QStringLiteral("s10"), QStringLiteral("s12"))
        : bind(source, QStringLiteral("0"), QStringLiteral("1"));

    MainWindow w;
    MessageBoxLog boxes;
    open(w, {source}, {dataTemplate()}, bounds);
    QVERIFY(settled(w));
    if (message.isEmpty()) {
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
        QVERIFY(rows(w));
        QCOMPARE(rows(w)->rowCount(), 0);
        QCOMPARE(headers(rows(w)), (QStringList{"Print", "Article", "Cost", "Count"}));
    } else {
        // Broken settings raise two boxes; the first, from the start-up check, is checked and
        // dropped so the rest is compared as for the other rows.
        if (message.startsWith(QLatin1String("Invalid XML"))) {
            // Start-up reads the current source's settings first and says so.
            QVERIFY2(boxes.texts.value(0).startsWith(QLatin1String("Current source check failed to load settings.")),
                     qPrintable(boxes.texts.value(0)));
            boxes.titles.removeFirst();
            boxes.texts.removeFirst();
            boxes.usable.removeFirst();
        }
        // Exactly one box remains, titled "Error", and the window stays usable.
        QCOMPARE(boxes.titles, QStringList{"Error"});
        QCOMPARE(boxes.usable, QList<bool>{true});
        QVERIFY2(boxes.texts.value(0).startsWith(message), qPrintable(boxes.texts.value(0)));
        QVERIFY(!w.ui->tableView->model());
    }
    // A path that names no file is shown in red.
    const QColor expected = QFileInfo(path).isFile() ? QColor(Qt::black) : QColor(Qt::red);
    QCOMPARE(w.ui->dataPathLineEdit->palette().color(QPalette::Text), expected);
}

// point names where the fault hook throws: in the CSV reader, in the Excel reader, or while a row
// batch is handled.
void TestAppSources::failedLoadShowsAnEmptyTable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QByteArray>("point");
    QTest::newRow("the csv reader throws") << "csv" << "csv_utf8.csv" << QByteArray("csv");
    QTest::newRow("the excel reader throws") << "xlsx" << "wb_sample.xlsx" << QByteArray("excel");
    QTest::newRow("a row batch throws") << "csv" << "csv_utf8.csv" << QByteArray("batch");
}

// A reader that throws ends the load as an empty table, without a message,
// and leaves the window usable; the next load shows the rows.
void TestAppSources::failedLoadShowsAnEmptyTable()
{
    QFETCH(QString, kind);
    QFETCH(QString, fixture);
    QFETCH(QByteArray, point);
    const QString path = copyFixture(fixture, QStringLiteral("failing.") + kind);
    const DataSource source = kind == QLatin1String("csv")
        ? csvSource(QStringLiteral("s1"), path, csvSettings())
        : excelSource(QStringLiteral("e1"), path, excelSettingsText(QStringLiteral("Товары"), true, false, -1), 6);
    const QList<FieldBound> bounds = kind == QLatin1String("csv")
        ? bind(source, QStringLiteral("s10"), QStringLiteral("s12"))
        : bind(source, QStringLiteral("0"), QStringLiteral("1"));

    MainWindow w;
    MessageBoxLog boxes;
    {
        // The fault is active only within this scope, so the reload further down runs without it.
        const InjectedFault fault(dataLoadFaultHook, point.constData());
        open(w, {source}, {dataTemplate()}, bounds);
    }
    QVERIFY(settled(w));
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
    QVERIFY(rows(w));
    QCOMPARE(rows(w)->rowCount(), 0);
    QCOMPARE(headers(rows(w)), (QStringList{"Print", "Article", "Cost", "Count"}));
    QVERIFY(w.ui->printBtn->isEnabled());

    // The reload without the fault shows rows, so the failed load left nothing that blocks the
    // next one.
    w.reloadSource();
    QVERIFY(settled(w));
    QVERIFY(rows(w));
    QVERIFY(rows(w)->rowCount() > 0);
}

void TestAppSources::trackedSourceRunsTheWatcher()
{
    const QString path = dir.filePath(QStringLiteral("tracked.csv"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("Name;Code;Price\na;1;2\n");
    }
    // Tracking on; the Excel source is only there to switch away to.
    const DataSource tracked = csvSource(QStringLiteral("t1"), path, csvSettings(true));
    const DataSource excel = excelSource(QStringLiteral("e1"), testDataPath(QStringLiteral("wb_sample.xlsx")),
                                         excelSettingsText(QStringLiteral("Товары"), true, false, -1), 6);
    MainWindow w;
    open(w, {tracked, excel}, {dataTemplate()},
         bind(tracked, QStringLiteral("t10"), QStringLiteral("t12")) + bind(excel, QStringLiteral("0"), QStringLiteral("1")));
    QCOMPARE(rows(w)->rowCount(), 1);
    QVERIFY(w.csvWatcherThread->isRunning());

    QList<QStringList> reported;
    // The watcher emits newValue for each line it finds appended to the file.
    connect(w.csvWatcher, &AutoUpdateCSVFile::newValue, this, [&reported](const QStringList &v) { reported << v; });
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write("b;3;4\n");
    }
    // Polls for up to 5 s while the watcher thread notices the append.
    QTRY_COMPARE_WITH_TIMEOUT(reported.size(), 1, 5000);
    // The values come in the table's column order: the print flag, Article from Name "b", Cost
    // from Price "4", and the count.
    QCOMPARE(reported.at(0), (QStringList{"true", "b", "4", "1"}));

    // Another kind of source stops it; the tracked one starts it again.
    QTest::keyClick(w.ui->sourceComboBox, Qt::Key_Down);
    QCOMPARE(w.currentSource.id, excel.id);
    QVERIFY(!w.csvWatcherThread->isRunning());
    QTest::keyClick(w.ui->sourceComboBox, Qt::Key_Up);
    // The file now has two data lines, "a" and the appended "b".
    QCOMPARE(rows(w)->rowCount(), 2); // the reader found the line appended meanwhile
    QVERIFY(w.csvWatcherThread->isRunning());
    w.reloadSource();
    // A reload of the tracked source keeps the watcher running.
    QVERIFY(w.csvWatcherThread->isRunning());
}

void TestAppSources::refusedWatcherStillShowsTheRows()
{
    // A directory where the watcher database belongs: it cannot be made.
    QVERIFY(QDir().mkpath(dataDirectory() + QLatin1Char('/') + watcherDatabaseFileName + QStringLiteral("/in")));
    const DataSource tracked = csvSource(QStringLiteral("t1"), testDataPath(QStringLiteral("csv_utf8.csv")), csvSettings(true));
    {
        MainWindow w;
        MessageBoxLog boxes;
        open(w, {tracked}, {dataTemplate()}, bind(tracked, QStringLiteral("t10"), QStringLiteral("t12")));
        // The watcher failure raises one box, yet the two rows of the file are still loaded and
        // the thread is not left running.
        QCOMPARE(boxes.titles, QStringList{"Error"});
        QCOMPARE(boxes.texts, QStringList{"Ошибка при установке параметров потоку чтения изменений в файле!"});
        QCOMPARE(boxes.usable, QList<bool>{true});
        QVERIFY(settled(w));
        QCOMPARE(rows(w)->rowCount(), 2);
        QVERIFY(!w.csvWatcherThread->isRunning());
    }
    // The connection that never opened went with the watcher too.
    QVERIFY(!QSqlDatabase::contains(watcherDatabaseFileName));
}

void TestAppSources::closingWithATrackedSourceDoesNotHang()
{
    const QString path = dir.filePath(QStringLiteral("closing.csv"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("Name;Code;Price\na;1;2\n");
    }
    const DataSource tracked = csvSource(QStringLiteral("t1"), path, csvSettings(true));
    // On the heap so its deletion can be timed.
    auto *w = new MainWindow;
    open(*w, {tracked}, {dataTemplate()}, bind(tracked, QStringLiteral("t10"), QStringLiteral("t12")));
    QVERIFY(w->csvWatcherThread->isRunning());
    // QPointer turns null once the thread object is deleted, which shows it went with the window.
    QPointer<QThread> thread = w->csvWatcherThread;
    QElapsedTimer timer;
    timer.start();
    w->close();
    delete w;
    // A watcher that misses the stop request is waited for 5 s and then killed;
    // well below that, however busy the machine, it stopped when asked.
    QVERIFY2(timer.elapsed() < 4500, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(thread.isNull());
    // The watcher database connection went with the watcher.
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("AutoUpdateCSVFile.sqlite")));
}

void TestAppSources::sheetOfAMillionRows()
{
    // A million rows keep the reader busy long enough for the 20 ms probe to sample the window
    // while it waits.
    const int count = 1000000;
    const QString path = dir.filePath(QStringLiteral("million.xlsx"));
    QVERIFY(writeBigXlsx(path, count));
    DataSource source = excelSource(QStringLiteral("e1"), path, excelSettingsText(QStringLiteral("Big"), false, false, -1), 1);
    MainWindow w;
    MessageBoxLog boxes;
    // While the reader runs, events keep flowing: the window is disabled and the animation plays.
    bool waitedDisabled = false;
    bool animated = false;
    QTimer probe;
    probe.setInterval(20);
    // The probe only fires if the event loop runs while open waits, and it samples only while the
    // reader runs.
    connect(&probe, &QTimer::timeout, this, [&]() {
        if (!w.readerRunning)
            return;
        waitedDisabled = waitedDisabled || !w.isEnabled();
        const QList<QMovie *> movies = w.findChildren<QMovie *>();
        animated = animated || (movies.size() == 1 && movies.first()->state() == QMovie::Running);
    });
    probe.start();
    // Only Article is bound, to column A; Cost stays unbound.
    open(w, {source}, {dataTemplate()}, {FieldBound(source.id, QStringLiteral("0"), templateId, QStringLiteral("fa"))});
    probe.stop();
    QVERIFY(waitedDisabled);
    QVERIFY(animated);
    QVERIFY(settled(w));
    QVERIFY(boxes.texts.isEmpty());
    QCOMPARE(rows(w)->rowCount(), count);
    // The last row holds count in column A, as written by writeBigXlsx, and the vertical header
    // numbers rows from 1, so index count - 1 is labelled count.
    QCOMPARE(rows(w)->item(count - 1, 1)->text(), QString::number(count));
    QCOMPARE(rows(w)->headerData(count - 1, Qt::Vertical).toString(), QString::number(count));
}

// Without a compositing manager nothing of the waiting window but the spinner
// itself may reach the screen: its shape follows the opaque pixels of each frame.
void TestAppSources::waitingAnimationHasTheSpinnersShape()
{
    MainWindow w;
    // The unique_ptr deletes the waiting widget at the end of the test.
    std::unique_ptr<QWidget> waiting(w.createWaitingWidget());
    waiting->show();
    QVERIFY(QTest::qWaitForWindowExposed(waiting.get()));
    QMovie *movie = waiting->findChild<QMovie *>();
    QVERIFY(movie);
    QCOMPARE(movie->state(), QMovie::Running);
    // For three frames in a row, each pixel must be in the mask exactly when its alpha is above
    // zero.
    for (int frame = 0; frame < 3; ++frame) {
        const QImage image = movie->currentImage();
        QVERIFY(!image.isNull());
        const QRegion shape = waiting->mask();
        QVERIFY(!shape.isEmpty());
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const bool opaque = qAlpha(image.pixel(x, y)) > 0;
                if (opaque != shape.contains(QPoint(x, y)))
                    QFAIL(qPrintable(QStringLiteral("frame %1, pixel %2,%3").arg(frame).arg(x).arg(y)));
            }
        }
        // The corners and the middle of the ring are see-through.
        QVERIFY(!shape.contains(QPoint(0, 0)));
        QVERIFY(!shape.contains(QPoint(32, 32)));
        // Fails if the movie cannot move on, so every frame checked is a new one.
        QVERIFY(movie->jumpToNextFrame());
    }
}

// QTEST_MAIN supplies main, which creates the application and runs the slots; the moc include is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestAppSources)
#include "tst_app_sources.moc"
