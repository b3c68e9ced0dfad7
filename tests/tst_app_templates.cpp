// Adding, editing, copying and deleting templates from the main window, with
// the stand-in label designer in its accept, accept-file and cancel modes.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app_printing.h"
#include "app_templates.h"
#include "documents_xmllimits.h"

#include "documents/previewdocument.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// A new label of two data items with ids of their own.
const QString newLabel = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Data><Formatting Height=\"30\" Width=\"50\">"
    "<text id=\"n1\" fieldname=\"Name\" static=\"false\" value=\"\"/>"
    "<barcode id=\"n2\" fieldname=\"Code\" static=\"false\" value=\"\"/>"
    "</Formatting><Labels/></Data>");

// A template whose one item is static text with no fieldname. deleteTemplate starts with it as the
// second template, and start() binds only the first template's fields, so once the first template
// is deleted the list of field bounds is empty.
const QString staticLabel = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Data><Formatting Height=\"30\" Width=\"50\"><text id=\"s1\" static=\"true\" value=\"Hi\"/>"
    "</Formatting><Labels/></Data>");

// Tag names of the element's direct child elements, in document order. The
// firstChildElement/nextSiblingElement walk skips text and comment nodes, so the tests can compare
// the exact order of Formatting, Labels and ExpressionData.
QStringList childNames(const QDomElement &parent)
{
    QStringList out;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        out << e.tagName();
    return out;
}

// "visibleName|serviceName|value|type" of a Table's fields.
QStringList fieldsOf(const QDomElement &table)
{
    QStringList out;
    // Every child element of the Table counts as a field, whatever its tag. An attribute that is
    // missing joins as an empty string. A field with all four attributes reads like "A|0|A|all".
    for (QDomElement f = table.firstChildElement(); !f.isNull(); f = f.nextSiblingElement()) {
        out << QStringList{f.attribute("visibleName"), f.attribute("serviceName"), f.attribute("value"),
                           f.attribute("type")}.join('|');
    }
    return out;
}

// Cells of one row from column 2 up to, but not including, the last column. For headers number,
// Print, A, B, Count (columnCount 5), c runs over 2 and 3 and yields the A and B cells. A null
// model gives an empty list because the loop tests model first.
QStringList rowValues(const QAbstractItemModel *model, int row)
{
    QStringList out;
    for (int c = 2; model && c < model->columnCount() - 1; ++c)
        out << model->index(row, c).data().toString();
    return out;
}

// The headers of the field columns.
QStringList fieldHeaders(const QAbstractItemModel *model)
{
    // mid(2, size - 3) drops the first two headers and the last one. For {"number", "Print", "A",
    // "B", "Count"} the size is 5, so mid(2, 2) leaves A and B. The result fits models whose first
    // two columns are number and Print.
    const QStringList headers = headersOf(model);
    return headers.mid(2, headers.size() - 3);
}

} // namespace

// Each slot builds its own MainWindow from the setups below. init() rebuilds those setups before
// every test function and every data row, so edits a test makes to them do not carry over.
class TemplatesTest : public QObject
{
    Q_OBJECT

private:
    // Two internal setups with the ids "a1first" and "a2second". Their source, label template,
    // bounds and files are read by start() and by the stored-state checks.
    InternalSetup first{dataDirectory(), "a1first"};
    InternalSetup second{dataDirectory(), "a2second"};
    // The CSV source that start() places between the two internal sources. The tests expect its
    // fields to stay unchanged and expect it never to get data tables.
    DataSource csv;

    // Two internal sources around a CSV source; the first keeps one row.
    void start(MainWindow &w, const QList<LabelTemplate> &templates)
    {
        // Field bounds are handed over only when the first template given is first's own. A window
        // started with no templates, or with another template first, begins with no bounds.
        const bool bound = !templates.isEmpty() && templates.first().id == first.labelTemplate.id;
        // Sources go in the order first, csv, second, which is why the tests use indexes 0 and 2
        // for internal sources and 1 for the CSV one. first's table gets a single row whose five
        // values follow the data table columns print, count, number, fa, fb. That is where the
        // count 3 on printed labels and the cells a and b come from.
        QVERIFY(startWindow(w, {templates,
                                {first.source, csv, second.source},
                                bound ? first.bounds + second.bounds : QList<FieldBound>(),
                                {{first.source, first.labelTemplate, {{"true", "3", "n0", "a", "b"}}},
                                 {second.source, second.labelTemplate, {}}}}));
    }

    // Compares the bounds read back from storage with the window's list. Calling this after each
    // change catches a change made in memory but not stored, or the reverse.
    void expectStoredBoundsInStep(MainWindow &w)
    {
        QCOMPARE(storedBounds(), w.fieldBounds);
    }

private slots:
    void init()
    {
        // User directories are reset before the setups are rebuilt, so each test starts from fresh
        // stored data.
        resetUserDirectories();
        first = InternalSetup(dataDirectory(), "a1first");
        second = InternalSetup(dataDirectory(), "a2second");
        // Both internal templates start from labels::twoFields, whose fields fa and fb (named A
        // and B) are what most assertions below expect.
        first.labelTemplate.xml = labels::twoFields;
        second.labelTemplate.xml = labels::twoFields;
        // The CSV source is rebuilt by hand with a single field, c1. Its path is not a temporary
        // file.
        csv = DataSource();
        csv.type = Csv;
        csv.id = "c1csv";
        csv.name = "Csv";
        csv.path = "/nowhere/data.csv";
        csv.fields = {Field("c1", "Column")};
    }

    // With no sources at all, adding must stop at an error box before the designer opens. The
    // designer is still armed to accept, and the test then asserts it was never opened and no
    // template appeared.
    void addingWithoutSourcesOpensNoDesigner()
    {
        MainWindow w;
        QVERIFY(startWindow(w, {}));
        DesignerSwitches designer;
        designer.accept();
        MessageBoxLog boxes;
        w.on_addTemplateBtn_clicked();
        // The log's timer is stopped before its recorded titles and texts are compared.
        boxes.timer.stop();
        QCOMPARE(boxes.titles, QStringList{"Error"});
        // The expected text is the exact message the window shows when no print source has been
        // added.
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("Нет добавленных источников печати...")});
        QVERIFY(!designer.opened());
        QVERIFY(w.templates.isEmpty());
    }

    // Four outcomes of adding. A null QString stands for a cancelled name prompt and "" for an
    // accepted empty name; both rows expect nothing to be added.
    void addTemplate_data()
    {
        QTest::addColumn<bool>("designerAccepts");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("added");
        QTest::newRow("accepted and named") << true << "Second label" << true;
        QTest::newRow("designer cancelled") << false << "Second label" << false;
        QTest::newRow("name prompt cancelled") << true << QString() << false;
        QTest::newRow("empty name") << true << "" << false;
    }

    // Records the bounds, the CSV source's fields and the FIELD row count before the click, so the
    // rows that must not add anything can be compared against them.
    void addTemplate()
    {
        QFETCH(bool, designerAccepts);
        QFETCH(QString, answer);
        QFETCH(bool, added);
        MainWindow w;
        start(w, {first.labelTemplate});
        const QList<FieldBound> boundsBefore = w.fieldBounds;
        const QList<Field> csvFieldsBefore = w.sources.at(1).fields;
        const QStringList fieldRowsBefore = selectOnFile(mainDatabaseFile(), "SELECT count(*) FROM FIELD");

        DesignerSwitches designer;
        QString prompted;
        // The designer's answer and the name prompt's answer are armed before the click because
        // both open modally during clickButton.
        if (designerAccepts) {
            designer.acceptReturning(newLabel);
            answerNamePrompt(answer, &prompted);
        } else {
            designer.cancel();
        }
        clickButton(w.ui->addTemplateBtn);
        // These checks hold for every row: the designer opened, the window is enabled again, the
        // CSV source is untouched, and stored bounds match memory.
        QVERIFY(designer.opened());
        QVERIFY(w.isEnabled());
        QCOMPARE(w.sources.at(1).fields, csvFieldsBefore);
        QVERIFY(w.sources.at(1).tables.isEmpty());
        expectStoredBoundsInStep(w);

        // Nothing added: one template, one combo entry, the old bounds and FIELD rows, one
        // TEMPLATE row, and first's source has a data table for its one template only.
        if (!added) {
            QCOMPARE(w.templates.size(), 1);
            QCOMPARE(w.ui->templateComboBox->count(), 1);
            QCOMPARE(w.fieldBounds, boundsBefore);
            QCOMPARE(selectOnFile(mainDatabaseFile(), "SELECT count(*) FROM TEMPLATE"), QStringList{"1"});
            QCOMPARE(selectOnFile(mainDatabaseFile(), "SELECT count(*) FROM FIELD"), fieldRowsBefore);
            QCOMPARE(w.sources.at(0).tables.keys(), QStringList{first.labelTemplate.id});
            return;
        }

        // The name prompt is offered "New template" as its default text.
        QCOMPARE(prompted, QStringLiteral("New template"));
        QCOMPARE(w.templates.size(), 2);
        const LabelTemplate created = w.templates.at(1);
        // The new id must be 32 lowercase hex digits whose first character is a letter from a to
        // f.
        QVERIFY(QRegularExpression("^[a-f][0-9a-f]{31}$").match(created.id).hasMatch());
        QCOMPARE(created.name, QStringLiteral("Second label"));
        QCOMPARE(created.xml, newLabel);
        // The template's fields follow the document's items: n1 named Name and n2 named Code.
        QCOMPARE(created.fields, (QList<Field>{Field("n1", "Name"), Field("n2", "Code")}));
        QCOMPARE(storedTemplate(created.id), (QStringList{"Second label", newLabel}));
        QCOMPARE(storedFieldIds(created.id), (QStringList{"n1", "n2"}));

        // The combo box lists it; the current template stays the one shown.
        QCOMPARE(w.ui->templateComboBox->count(), 2);
        QCOMPARE(w.ui->templateComboBox->itemText(1), QStringLiteral("Second label"));
        QCOMPARE(w.ui->templateComboBox->currentIndex(), 0);
        QCOMPARE(w.currentTemplate.id, first.labelTemplate.id);

        // Each internal source: one bound field per template field, a data table and a row model.
        const QList<FieldBound> newBounds = boundsOfTemplate(w.fieldBounds, created.id);
        // 2 template fields times 2 internal sources gives 4 new bounds; the CSV source gets none.
        QCOMPARE(newBounds.size(), 4);
        for (int i : {0, 2}) {
            const DataSource &source = w.sources.at(i);
            // The source's first two fields belong to the existing template, so the new template's
            // fields are appended after them as positions 2 and 3.
            QCOMPARE(fieldNames(source.fields.mid(2)), (QStringList{"Name", "Code"}));
            QVERIFY(newBounds.contains(FieldBound(source.id, source.fields.at(2).id, created.id, "n1")));
            QVERIFY(newBounds.contains(FieldBound(source.id, source.fields.at(3).id, created.id, "n2")));
            // The row model and the data table order columns differently. The model shows number,
            // Print, the fields and Count, while the table holds print, count, number and then the
            // field ids.
            QCOMPARE(headersOf(source.tables.value(created.id).data()),
                     (QStringList{"number", "Print", "Name", "Code", "Count"}));
            QCOMPARE(dataTableColumns(source, created.id), (QStringList{"print", "count", "number", "n1", "n2"}));
        }
        // FIELD rows whose parent is a1first are first's two existing fields plus the two new
        // ones, 4 in all.
        QCOMPARE(selectOnFile(mainDatabaseFile(), "SELECT count(*) FROM FIELD WHERE parent_id = 'a1first'"),
                 QStringList{"4"});
    }

    // Starting with no templates, the combo box and the edit, copy and delete buttons are
    // disabled. Adding the first template must enable all four and make it current.
    void addingTheFirstTemplateMakesItCurrent()
    {
        MainWindow w;
        start(w, {});
        for (QWidget *control : {(QWidget *)w.ui->templateComboBox, (QWidget *)w.ui->editTemplateBtn,
                                 (QWidget *)w.ui->copyTemplateBtn, (QWidget *)w.ui->deleteTemplateBtn})
            QVERIFY(!control->isEnabled());
        DesignerSwitches designer;
        designer.acceptReturning(newLabel);
        answerNamePrompt("First");
        clickButton(w.ui->addTemplateBtn);

        QCOMPARE(w.templates.size(), 1);
        for (QWidget *control : {(QWidget *)w.ui->templateComboBox, (QWidget *)w.ui->editTemplateBtn,
                                 (QWidget *)w.ui->copyTemplateBtn, (QWidget *)w.ui->deleteTemplateBtn})
            QVERIFY(control->isEnabled());
        QCOMPARE(w.ui->templateComboBox->currentText(), QStringLiteral("First"));
        QCOMPARE(w.currentTemplate.id, w.templates.first().id);
        // The internal source's new, empty table is shown.
        QStandardItemModel *model = w.sources.at(0).tables.value(w.currentTemplate.id).data();
        QVERIFY(model);
        QCOMPARE(w.ui->tableView->model(), model);
        QCOMPARE(model->rowCount(), 0);
        // "---" is not expected on the selected-rows label once a template is current.
        QCOMPARE(w.ui->selectedRowsCountLabel->text() == QLatin1String("---"), false);
    }

    // In the stand-in designer a new label starts from the example; a copy of
    // its data item with an id and a field name of its own is a second field.
    void newTemplateFromTheDesignersExample()
    {
        MainWindow w;
        start(w, {});
        QString shown;
        whenModal<QDialog>([&shown](QDialog *designer) {
            auto *edit = designer->findChild<QPlainTextEdit *>(QStringLiteral("documentEdit"));
            if (edit) {
                shown = edit->toPlainText();
                // find() selects the match. StartOfBlock without an anchor collapses the cursor to
                // the line start, and EndOfBlock with KeepAnchor then selects the whole line.
                QTextCursor line = edit->document()->find(QStringLiteral("id=\"field1\""));
                line.movePosition(QTextCursor::StartOfBlock);
                line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                const QString copy = line.selectedText();
                // After clearSelection the cursor sits at the line end, so the new line goes in
                // right after the original item.
                line.clearSelection();
                line.insertText(QStringLiteral("\n") + QString(copy).replace("field1", "field2").replace("Field 1", "Code"));
                // The name prompt opens only after OK, so it is armed here inside the handler,
                // before the click.
                answerNamePrompt("First label");
            }
            // OK is pressed even when no editor was found, so the modal dialog still closes and
            // the checks below report the failure.
            QTest::mouseClick(designer->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        clickButton(w.ui->addTemplateBtn);
        QVERIFY(shown.contains(QStringLiteral("fieldname=\"Field 1\"")));
        QCOMPARE(w.templates.size(), 1);
        const LabelTemplate &made = w.templates.first();
        QCOMPARE(made.name, QStringLiteral("First label"));
        // The example's item supplies "Field 1" and the copied line supplies "Code".
        // storedFieldIds then holds field1 and field2.
        QCOMPARE(fieldNames(made.fields), QStringList({"Field 1", "Code"}));
        QCOMPARE(storedFieldIds(made.id), QStringList({"field1", "field2"}));
        // With two data items the template must not be marked staticOnly.
        QVERIFY(!w.currentTemplate.staticOnly);
    }

    // One row hands over an internal source with two global fields; the other hands over a CSV
    // source with none.
    void dataDescriptionHandedToTheDesigner_data()
    {
        QTest::addColumn<bool>("csvSource");
        QTest::addColumn<bool>("globalFields");
        QTest::newRow("internal source, global fields") << false << true;
        QTest::newRow("CSV source, no global fields") << true << false;
    }

    void dataDescriptionHandedToTheDesigner()
    {
        QFETCH(bool, csvSource);
        QFETCH(bool, globalFields);
        // SQL statements handed to startWindow with the setup. When global fields are on, they
        // insert two GLOBAL_FIELDS rows, Counter = 41 and Prefix = X-, whose ids reappear below as
        // serviceName.
        const QStringList statements =
            globalFields ? QStringList{"INSERT INTO GLOBAL_FIELDS (name, value, id) VALUES ('Counter', '41', "
                                       "'{0d7c3f7e-1b8a-4e0e-9a3c-5f1e2d3c4b5a}')",
                                       "INSERT INTO GLOBAL_FIELDS (name, value, id) VALUES ('Prefix', 'X-', "
                                       "'{1d7c3f7e-1b8a-4e0e-9a3c-5f1e2d3c4b5a}')"}
                         : QStringList();
        QTemporaryDir dir;
        MainWindow w;
        if (csvSource) {
            const DataSource file = csvSourceOnFile(dir.filePath("rows.csv"));
            // The CSV source is bound to the template fields fa and fb through its columns c1 and
            // c2, and its file holds the single line "a1;b1".
            QVERIFY(startWindow(w, {{first.labelTemplate},
                                    {file},
                                    {FieldBound(file.id, "c1", first.labelTemplate.id, "fa"),
                                     FieldBound(file.id, "c2", first.labelTemplate.id, "fb")},
                                    {},
                                    {{file.path, "a1;b1\n"}},
                                    {},
                                    statements}));
            // A CSV row model has no number column, unlike the internal one checked in the other
            // branch.
            QCOMPARE(headersOf(w.ui->tableView->model()), (QStringList{"Print", "A", "B", "Count"}));
        } else {
            QVERIFY(startWindow(
                w, {{first.labelTemplate}, {first.source}, first.bounds, {{first.source, first.labelTemplate, {}}}, {}, {}, statements}));
            QCOMPARE(headersOf(w.ui->tableView->model()), (QStringList{"number", "Print", "A", "B", "Count"}));
        }

        // Cancelling is enough here: the test only inspects the document the designer was handed.
        DesignerSwitches designer;
        designer.cancel();
        clickButton(w.ui->addTemplateBtn);

        QDomDocument received;
        QVERIFY(received.setContent(designer.received()));
        const QDomElement data = received.documentElement();
        QCOMPARE(data.tagName(), QStringLiteral("Data"));
        // The built-in empty label, with the description as the last child.
        QCOMPARE(childNames(data), (QStringList{"Formatting", "Labels", "ExpressionData"}));
        QCOMPARE(data.firstChildElement("Formatting").attribute("Height"), QStringLiteral("80"));
        QCOMPARE(data.firstChildElement("Formatting").attribute("Width"), QStringLiteral("60"));
        const QDomElement description = data.lastChildElement();
        // appId must be an uppercase GUID with no braces: 8-4-4-4-12 hex digits.
        QVERIFY(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(description.attribute("appId")).hasMatch());
        // The description holds three tables in a fixed order: global fields, common values, data
        // source.
        QCOMPARE(childNames(description), (QStringList{"Table", "Table", "Table"}));
        const QDomElement global = description.firstChildElement();
        const QDomElement common = global.nextSiblingElement();
        const QDomElement source = common.nextSiblingElement();
        QStringList tables;
        for (const QDomElement &t : {global, common, source})
            tables << t.attribute("visibleName") + '|' + t.attribute("serviceName") + '|' + t.attribute("availableForSaving");
        // Only the global fields table is marked availableForSaving.
        QCOMPARE(tables, (QStringList{"Global fields|GLOBAL_FIELDS|true", "Common values|COMMON_VALUES|false",
                                      "Data source|DATA_SOURCE|false"}));
        // Each global field is described as name|id|value|type, with the type "all".
        const QStringList expectedGlobals =
            globalFields ? QStringList{"Counter|{0d7c3f7e-1b8a-4e0e-9a3c-5f1e2d3c4b5a}|41|all",
                                       "Prefix|{1d7c3f7e-1b8a-4e0e-9a3c-5f1e2d3c4b5a}|X-|all"}
                         : QStringList();
        QCOMPARE(fieldsOf(global), expectedGlobals);
        QCOMPARE(fieldsOf(common), QStringList{"Current date|current_date|Current date|datetime"});
        // The data source's serviceName is the column position, 0 for A and 1 for B, for both the
        // internal and the CSV source.
        QCOMPARE(fieldsOf(source), (QStringList{"A|0|A|all", "B|1|B|all"}));
        // Cancelling the designer leaves the one template as it was.
        QCOMPARE(w.templates.size(), 1);
    }

    void cancelledEditReusesAndThenDropsTheDescription()
    {
        // A document that came back from an earlier hand-over keeps its description.
        const QString stored = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Data><Formatting Height=\"40\" Width=\"60\">"
            "<text id=\"fa\" fieldname=\"A\" static=\"false\" value=\"\"/>"
            "<text id=\"fb\" fieldname=\"B\" static=\"false\" value=\"\"/>"
            "</Formatting><ExpressionData appId=\"old\"><Table serviceName=\"OLD\"/></ExpressionData>"
            "<ExpressionData appId=\"older\"/><Labels/></Data>");
        // The stored document carries two ExpressionData elements, and the first holds a table
        // named OLD.
        first.labelTemplate.xml = stored;
        MainWindow w;
        start(w, {first.labelTemplate});
        DesignerSwitches designer;
        designer.cancel();
        // The edit is cancelled, so the only effects to check are what the designer was handed and
        // what was left in memory.
        clickButton(w.ui->editTemplateBtn);

        QDomDocument received;
        QVERIFY(received.setContent(designer.received()));
        // The first description is reused and moved to the end; nothing else moves.
        QCOMPARE(childNames(received.documentElement()),
                 (QStringList{"Formatting", "ExpressionData", "Labels", "ExpressionData"}));
        // The reused description's appId "old" is replaced; 36 is the length of a braceless GUID.
        QCOMPARE(received.documentElement().lastChildElement().attribute("appId").size(), 36);
        QStringList tables;
        for (QDomElement t = received.documentElement().lastChildElement().firstChildElement(); !t.isNull();
             t = t.nextSiblingElement())
            tables << t.attribute("serviceName");
        // The OLD table is kept ahead of the three tables that are appended to it.
        QCOMPARE(tables, (QStringList{"OLD", "GLOBAL_FIELDS", "COMMON_VALUES", "DATA_SOURCE"}));

        // Nothing stored; the document in memory has no description left, of either.
        QCOMPARE(storedTemplate(first.labelTemplate.id), (QStringList{"Label", stored}));
        QVERIFY(!w.currentTemplate.xml.isEmpty());
        QVERIFY(!w.currentTemplate.xml.contains("ExpressionData"));
        QCOMPARE(w.templates.first().xml, stored);
        QCOMPARE(w.fieldBounds.size(), 4);
        QVERIFY(w.isEnabled());
    }

    // Each row gives the designer's document with the row model headers, the data table columns
    // and row 0's field cells expected after the edit.
    void editStoresTheDesignersDocument_data()
    {
        QTest::addColumn<QString>("returned");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("row");
        // In renamedAndAdded, A becomes Renamed and a new text item C sits before the barcode B.
        // Row 0 keeps a and b and gets an empty C cell between them.
        QTest::newRow("field renamed, field added")
            << labels::renamedAndAdded << QStringList{"number", "Print", "Renamed", "C", "B", "Count"}
            << QStringList{"print", "count", "number", "fa", "fb", "fc"} << QStringList{"a", "", "b"};
        // Removing B leaves one field column and drops fb from the data table.
        QTest::newRow("field removed") << labels::onlyA << QStringList{"number", "Print", "A", "Count"}
                                       << QStringList{"print", "count", "number", "fa"} << QStringList{"a"};
    }

    // The designer accepts the row's document and the name prompt answers "Edited"; the assertions
    // follow the document through names, fields, bounds and tables.
    void editStoresTheDesignersDocument()
    {
        QFETCH(QString, returned);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, row);
        MainWindow w;
        start(w, {first.labelTemplate});
        DesignerSwitches designer;
        designer.acceptReturning(returned);
        QString prompted;
        answerNamePrompt("Edited", &prompted);
        clickButton(w.ui->editTemplateBtn);

        // When editing, the prompt defaults to the template's current name.
        QCOMPARE(prompted, QStringLiteral("Label"));
        // When editing, the designer is also handed a data description.
        QVERIFY(designer.received().contains("ExpressionData"));
        QCOMPARE(storedTemplate(first.labelTemplate.id), (QStringList{"Edited", returned}));
        QCOMPARE(w.ui->templateComboBox->count(), 1);
        QCOMPARE(w.ui->templateComboBox->itemText(0), QStringLiteral("Edited"));
        QCOMPARE(w.currentTemplate.name, QStringLiteral("Edited"));
        QCOMPARE(w.templates.first().xml, returned);
        // The template's field names are the headers without number, Print and Count.
        QCOMPARE(fieldNames(w.currentTemplate.fields), headers.mid(2, headers.size() - 3));

        // Template fields, bindings and data tables follow the document.
        QStringList fieldIds = columns.mid(3);
        QCOMPARE(storedFieldIds(first.labelTemplate.id), fieldIds);
        expectStoredBoundsInStep(w);
        // Each field is bound once in each of the two internal sources.
        QCOMPARE(w.fieldBounds.size(), 2 * fieldIds.size());
        for (int i : {0, 2}) {
            const DataSource &source = w.sources.at(i);
            QStringList boundIds;
            // The ids bound in this source are sorted before the comparison. fieldIds is already
            // in that order because the data table columns list fa, fb, fc.
            for (const FieldBound &bound : w.fieldBounds) {
                if (bound.sourceId == source.id)
                    boundIds << bound.templateFieldId;
            }
            boundIds.sort();
            QCOMPARE(boundIds, fieldIds);
            // A removed field's source field goes too, so a source keeps exactly one field per
            // template field.
            QCOMPARE(source.fields.size(), fieldIds.size());
            QCOMPARE(dataTableColumns(source, first.labelTemplate.id), columns);
            QCOMPARE(headersOf(source.tables.value(first.labelTemplate.id).data()), headers);
        }
        // The rows are kept and shown again.
        QCOMPARE(w.ui->tableView->model(), w.sources.at(0).tables.value(first.labelTemplate.id).data());
        QCOMPARE(w.ui->tableView->model()->rowCount(), 1);
        QCOMPARE(rowValues(w.ui->tableView->model(), 0), row);
    }

    // The designer gives the fields another order than the rows table had:
    // a text item added after the barcode comes before it (text items are
    // read first), or items moved. Every cell stays its field's, in the data
    // table, on the label, and after a restart.
    void fieldsInAnotherOrderKeepTheirValues_data()
    {
        QTest::addColumn<QString>("returned");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("typed"); // "header=text" into row 0
        QTest::addColumn<QStringList>("values"); // row 0 under each header then
        // The new text item C is placed after the barcode in the document, yet its column comes
        // before B in the headers.
        const QString added = QString(labels::twoFields)
                                  .replace("</Formatting>", "<text id=\"fc\" fieldname=\"C\" static=\"false\" "
                                                            "value=\"\"/></Formatting>");
        // Typing over B and C gives a, c1, b1, which shows each cell kept its own field in the new
        // order.
        QTest::newRow("text item added before the barcode")
            << added << QStringList{"A", "C", "B"} << QStringList{"B=b1", "C=c1"} << QStringList{"a", "c1", "b1"};
        QTest::newRow("field renamed, text item added")
            << labels::renamedAndAdded << QStringList{"Renamed", "C", "B"} << QStringList{"B=b1", "C=c1"}
            << QStringList{"a", "c1", "b1"};
        // Both items are text and B comes first, so the headers are B, A. Editing A to a1 must
        // leave B's b in place.
        const QString moved = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Data><Formatting Height=\"40\" Width=\"60\">"
            "<text id=\"fb\" fieldname=\"B\" static=\"false\" value=\"\"/>"
            "<text id=\"fa\" fieldname=\"A\" static=\"false\" value=\"\"/>"
            "</Formatting><Labels/></Data>");
        QTest::newRow("items moved") << moved << QStringList{"B", "A"} << QStringList{"A=a1"}
                                     << QStringList{"b", "a1"};
    }

    // The row is printed, edited and reloaded after a restart; each step must keep every value
    // under its own field.
    void fieldsInAnotherOrderKeepTheirValues()
    {
        QFETCH(QString, returned);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, typed);
        QFETCH(QStringList, values);
        // The spool is cleared so that spooledJobs() counts only this test's print jobs.
        clearSpool();
        // The expected label is the row's count 3, then header=value pairs joined by '|'. For the
        // moved row that gives "3|B=b|A=a1".
        QStringList label{"3"};
        for (int i = 0; i < headers.size(); ++i)
            label << headers.at(i) + "=" + values.at(i);
        {
            MainWindow w;
            start(w, {first.labelTemplate});
            DesignerSwitches designer;
            designer.acceptReturning(returned);
            answerNamePrompt("Label");
            clickButton(w.ui->editTemplateBtn);

            QAbstractItemModel *rows = w.ui->tableView->model();
            QVERIFY(rows);
            QCOMPARE(fieldHeaders(rows), headers);
            QCOMPARE(fieldHeaders(w.sources.at(2).tables.value(first.labelTemplate.id).data()), headers);
            for (const QString &edit : typed) {
                // The cell's column is found by header name in the shown model. typeIntoCell can
                // fail inside itself, so the test returns as soon as QTest reports a failure.
                typeIntoCell(w.ui->tableView, 0, headersOf(rows).indexOf(edit.section('=', 0, 0)), edit.section('=', 1));
                if (QTest::currentTestFailed())
                    return;
            }
            QCOMPARE(rowValues(rows, 0), values);
            QStringList stored;
            // Each field's column is read straight from the source's data table file, whose table
            // is named by the template id in uppercase. Reading in field order pins each stored
            // value to its field.
            for (const Field &field : qAsConst(w.currentTemplate.fields)) {
                stored << selectOnFile(first.sourceFile(), QStringLiteral("SELECT \"%1\" FROM %2")
                                                               .arg(field.id, first.labelTemplate.id.toUpper()));
            }
            QCOMPARE(stored, values);

            // The print yields one job whose only label is the expected one.
            clickButton(w.ui->printBtn);
            QCOMPARE(spooledJobs().size(), 1);
            QCOMPARE(labelsOf(readUtf8(spooledJobs().first())), QStringList{label.join('|')});
        }
        // The window is closed before a new one starts from storage, so the headers and values
        // must come back from what was stored.
        MainWindow again;
        QVERIFY(startWindow(again));
        QAbstractItemModel *rows = again.ui->tableView->model();
        QVERIFY(rows);
        QCOMPARE(fieldHeaders(rows), headers);
        QCOMPARE(rowValues(rows, 0), values);
        // The print unchecked the row; the operator checks it again.
        clickButton(again.ui->selectAllBtn);
        clickButton(again.ui->printBtn);
        QCOMPARE(spooledJobs().size(), 2);
        QCOMPARE(labelsOf(readUtf8(spooledJobs().last())), QStringList{label.join('|')});
    }

    void removedFieldKeepsOtherTemplatesBindings()
    {
        // Another template whose items carry the same ids (a copy keeps rfid ids).
        LabelTemplate other = first.labelTemplate;
        other.id = "cd34ef";
        other.name = "Other";
        first.source.fields << Field("a1firstoa", "A") << Field("a1firstob", "B");
        const QList<FieldBound> otherBounds = {FieldBound(first.source.id, "a1firstoa", other.id, "fa"),
                                               FieldBound(first.source.id, "a1firstob", other.id, "fb")};
        first.bounds << otherBounds;
        MainWindow w;
        start(w, {first.labelTemplate, other});
        DesignerSwitches designer;
        // Removing fb from first's template must leave the other template's bindings, its stored
        // fields, its source field for B and its data table columns untouched.
        designer.acceptReturning(labels::onlyA);
        answerNamePrompt("Label");
        clickButton(w.ui->editTemplateBtn);

        QCOMPARE(boundsOfTemplate(w.fieldBounds, other.id), otherBounds);
        // first is left with fa bound once in each of the two internal sources.
        QCOMPARE(boundsOfTemplate(w.fieldBounds, first.labelTemplate.id).size(), 2);
        expectStoredBoundsInStep(w);
        QCOMPARE(storedFieldIds(other.id), (QStringList{"fa", "fb"}));
        QVERIFY(w.sources.at(0).fields.contains(Field("a1firstob", "B")));
        QCOMPARE(dataTableColumns(w.sources.at(0), other.id), (QStringList{"print", "count", "number", "fa", "fb"}));
    }

    // Each row edits or adds a document whose one inserted item is tested. The refusal text is a
    // part of the expected error message, and an empty refusal means the document is stored.
    void designerDocumentsThatCannotBeStoredAreRefused_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("returned"); // what the designer gives back
        QTest::addColumn<QString>("refusal");  // a part of the message; empty: accepted
        // The helper inserts the given item just before </Formatting> in labels::twoFields, so fa
        // and fb are always present as well.
        auto with = [](const char *item) {
            return QString(labels::twoFields).replace("</Formatting>", QString(item) + "</Formatting>");
        };
        // Data tables have the columns print, count and number; a template
        // field of such an id could never get a column.
        QTest::newRow("add, text count") << false << with("<text id=\"count\" fieldname=\"Qty\" static=\"false\"/>")
                                         << "\"count\"";
        QTest::newRow("edit, text Print") << true << with("<text id=\"Print\" fieldname=\"P\" static=\"false\"/>")
                                          << "\"Print\"";
        QTest::newRow("edit, barcode NUMBER")
            << true << with("<barcode id=\"NUMBER\" fieldname=\"N\" static=\"false\"/>") << "\"NUMBER\"";
        QTest::newRow("add, rfid number") << false << with("<rfid id=\"number\" fieldname=\"R\" static=\"false\"/>")
                                          << "\"number\"";
        // Only template fields become columns.
        QTest::newRow("edit, static count") << true << with("<text id=\"count\" static=\"true\" value=\"x\"/>")
                                            << "";
        QTest::newRow("add, formula print")
            << false << with("<text id=\"print\" fieldname=\"F\" static=\"false\" formula=\"true\" jsonValue=\"\"/>")
            << "";
        QTest::newRow("edit, longer name") << true << with("<text id=\"counter\" fieldname=\"C\" static=\"false\"/>")
                                           << "";
        // Ids no column can carry.
        QTest::newRow("add, empty id") << false << with("<text id=\"\" fieldname=\"E\" static=\"false\"/>")
                                       << "The field \"E\" has no id.";
        QTest::newRow("edit, no id") << true << with("<barcode fieldname=\"E\" static=\"false\"/>")
                                     << "The field \"E\" has no id.";
        QTest::newRow("add, line feed in the id")
            << false << with("<text id=\"a&#10;b\" fieldname=\"L\" static=\"false\"/>") << "holds a control character";
        // Ids that match once letter case is ignored are refused, ASCII and Cyrillic alike. An
        // exact repeat of fb is refused the same way.
        QTest::newRow("edit, FA beside fa") << true << with("<rfid id=\"FA\" fieldname=\"C\" static=\"false\"/>")
                                            << "have the ids \"fa\" and \"FA\"";
        QTest::newRow("add, fb twice") << false << with("<text id=\"fb\" fieldname=\"D\" static=\"false\"/>")
                                       << "have the ids \"fb\" and \"fb\"";
        QTest::newRow("edit, cyrillic letter case")
            << true
            << with("<text id=\"Поле\" fieldname=\"P\" static=\"false\"/><text id=\"пОЛЕ\" fieldname=\"Q\" static=\"false\"/>")
            << "have the ids \"Поле\" and \"пОЛЕ\"";
        // Any other id is carried.
        QTest::newRow("add, cyrillic") << false << with("<text id=\"поле\" fieldname=\"P\" static=\"false\"/>") << "";
        QTest::newRow("edit, hyphen and blank")
            << true << with("<text id=\"field-1\" fieldname=\"H\" static=\"false\"/><rfid id=\"a b\" fieldname=\"S\" static=\"false\"/>")
            << "";
        QTest::newRow("add, digit first") << false << with("<barcode id=\"2nd\" fieldname=\"D\" static=\"false\"/>") << "";
        QTest::newRow("edit, bracket and quotes")
            << true
            << with("<text id=\"x]y\" fieldname=\"X\" static=\"false\"/><text id=\"it's &quot;q&quot;\" fieldname=\"Q\" static=\"false\"/>")
            << "";
        // Characters no label document keeps: raw, the reader took them for
        // its end and the template was stored without fields.
        QTest::newRow("add, U+FFFE in the id")
            << false << with("<text id=\"a\xEF\xBF\xBE\" fieldname=\"N\" static=\"false\"/>") << "the character U+FFFE";
        QTest::newRow("edit, U+FFFF in the id")
            << true << with("<barcode id=\"\xEF\xBF\xBF\" fieldname=\"N\" static=\"false\"/>") << "the character U+FFFF";
        QTest::newRow("add, lone surrogate in the id")
            << false << with("<rfid id=\"a&#xD800;\" fieldname=\"N\" static=\"false\"/>") << "the character U+D800";
        QTest::newRow("edit, U+FFFE in a fixed text")
            << true << with("<text id=\"t1\" static=\"true\" value=\"&#xFFFE;\"/>") << "the character U+FFFE";
        // Beyond what the parser is given: stored, it would lose the fields.
        QTest::newRow("edit, 25000 levels") << true << deepened(labels::twoFields, 25000, "</Formatting>")
                                            << "nested more than 256 levels";
        QTest::newRow("add, billion laughs") << false << billionLaughs("Data") << "entities are not read";
    }

    // The designer accepts the row's document. An accepted document must end in a stored template;
    // a refused one must show an error, reopen the designer and leave everything as it was.
    void designerDocumentsThatCannotBeStoredAreRefused()
    {
        QFETCH(bool, edit);
        QFETCH(QString, returned);
        QFETCH(QString, refusal);
        MainWindow w;
        start(w, {first.labelTemplate});
        DesignerSwitches designer;
        designer.acceptReturning(returned);
        // Answers the name prompt should it come; it stops with this case.
        bool asked = false;
        // The timer polls every 5 ms for a modal QInputDialog, answers "Changed" and records that
        // the prompt appeared. The refused rows can then assert it never did.
        QTimer namePrompt;
        namePrompt.setInterval(5);
        connect(&namePrompt, &QTimer::timeout, [&]() {
            if (auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
                asked = true;
                dialog->setTextValue("Changed");
                dialog->accept();
            }
        });
        namePrompt.start();
        // A refused document goes back to the designer, which the operator
        // then cancels.
        QStringList titles;
        QStringList texts;
        std::unique_ptr<MessageBoxLog> boxes;
        // Accepted rows log any message box so the test can assert there was none.
        if (refusal.isEmpty()) {
            boxes.reset(new MessageBoxLog);
        } else {
            // On the refusal box the test records it, re-arms the designer to cancel, and closes
            // the box, so the designer's second opening ends the attempt.
            whenModal<QMessageBox>([&](QMessageBox *box) {
                titles << box->windowTitle();
                texts << box->text();
                designer.forget();
                designer.cancel();
                box->accept();
            });
        }
        clickButton(edit ? w.ui->editTemplateBtn : w.ui->addTemplateBtn);
        QVERIFY(designer.opened());
        QVERIFY(w.isEnabled());
        if (refusal.isEmpty()) {
            boxes->timer.stop();
            QCOMPARE(boxes->texts, QStringList());
            QVERIFY(asked);
            // An accepted edit keeps one template and an accepted add makes two. Either way the
            // last template is stored under the prompt's answer.
            QCOMPARE(w.templates.size(), edit ? 1 : 2);
            QCOMPARE(storedTemplate(w.templates.last().id), (QStringList{"Changed", returned}));
            // Every internal source holds a column for each field.
            for (int i : {0, 2}) {
                const QStringList columns = dataTableColumns(w.sources.at(i), w.templates.last().id);
                for (const Field &field : w.templates.last().fields)
                    QVERIFY2(columns.contains(field.id.toLower()), qPrintable(field.id));
            }
            return;
        }

        QCOMPARE(titles, QStringList{"Error"});
        QVERIFY2(texts.first().contains(refusal), qPrintable(texts.first()));
        // The message must say that nothing was stored as well as name the problem.
        QVERIFY2(texts.first().contains("Nothing was stored."), qPrintable(texts.first()));
        // The designer opened again on the document it gave back.
        QCOMPARE(designer.received(), returned);
        // Refused before the name is asked; the template stays as it was.
        QVERIFY(!asked);
        // From here on every check shows the refused change left no trace in memory, in the stored
        // rows, in the bounds or in the data table.
        QCOMPARE(w.templates.size(), 1);
        QCOMPARE(storedTemplate(first.labelTemplate.id), (QStringList{"Label", labels::twoFields}));
        QCOMPARE(w.templates.first().xml, labels::twoFields);
        QVERIFY(!w.currentTemplate.xml.contains("ExpressionData"));
        QCOMPARE(fieldNames(w.currentTemplate.fields), (QStringList{"A", "B"}));
        QCOMPARE(selectOnFile(mainDatabaseFile(), "SELECT count(*) FROM TEMPLATE"), QStringList{"1"});
        QCOMPARE(storedFieldIds(first.labelTemplate.id), (QStringList{"fa", "fb"}));
        QCOMPARE(w.fieldBounds.size(), 4);
        expectStoredBoundsInStep(w);
        QCOMPARE(dataTableColumns(w.sources.at(0), first.labelTemplate.id),
                 (QStringList{"print", "count", "number", "fa", "fb"}));
        QCOMPARE(w.ui->tableView->model()->rowCount(), 1);
    }

    // The operator types into the designer; what it refuses comes back to
    // the designer as typed, after the message, until the operator corrects
    // it (it is stored as corrected) or cancels (nothing is stored).
    void refusedDocumentGoesBackToTheDesigner_data()
    {
        // path picks the button that opens the designer. The operator types before </Formatting>,
        // then on the second opening selects "mistake" and types "correction" over it. A null
        // correction means Cancel.
        QTest::addColumn<QString>("path");     // add, edit or preview
        QTest::addColumn<QString>("typed");    // the line typed before </Formatting>
        QTest::addColumn<QString>("refusal");  // a part of the message
        QTest::addColumn<QString>("mistake");  // what the operator selects the second time...
        QTest::addColumn<QString>("correction"); // ...and types over it; nothing: Cancel
        // The ids come in the template's field order, with text items before barcodes.
        QTest::addColumn<QStringList>("fieldIds"); // the template's fields once corrected, text items first

        const QString copiedLine = "<text id=\"field1\" fieldname=\"Code\" static=\"false\" value=\"\"/>";
        const QString caseLine = "<rfid id=\"FA\" fieldname=\"C\" static=\"false\"/>";
        const QString columnLine = "<text id=\"count\" fieldname=\"Qty\" static=\"false\" value=\"\"/>";
        const QString copiedItem = "<text id=\"fa\" fieldname=\"A\" static=\"true\" value=\"copy\"/>";
        // The id holds a character reference to U+FFFE. The correction replaces that reference
        // with "2", which gives the id n2.
        const QString referenceLine = "<text id=\"n&#xFFFE;\" fieldname=\"N\" static=\"false\"/>";
        QTest::newRow("add, id copied, corrected") << "add" << copiedLine << "have the ids \"field1\" and \"field1\""
                                                   << "\"field1\" fieldname=\"Code\"" << "\"field2\" fieldname=\"Code\""
                                                   << QStringList{"field1", "field2"};
        QTest::newRow("add, id copied, cancelled") << "add" << copiedLine << "have the ids \"field1\" and \"field1\""
                                                   << QString() << QString() << QStringList();
        QTest::newRow("edit, letter case, corrected") << "edit" << caseLine << "have the ids \"fa\" and \"FA\""
                                                      << "\"FA\"" << "\"fc\"" << QStringList{"fa", "fb", "fc"};
        QTest::newRow("edit, letter case, cancelled") << "edit" << caseLine << "have the ids \"fa\" and \"FA\""
                                                      << QString() << QString() << QStringList();
        // n2 is a text item, so it comes between fa and the barcode fb.
        QTest::newRow("edit, U+FFFE, corrected") << "edit" << referenceLine << "the character U+FFFE"
                                                 << "&#xFFFE;" << "2" << QStringList{"fa", "n2", "fb"};
        // The correction lowercases the new id to qty, since "count" is a reserved column name.
        QTest::newRow("preview, fixed column, corrected") << "preview" << columnLine << "\"count\""
                                                          << "\"count\"" << "\"qty\"" << QStringList{"fa", "qty", "fb"};
        // A copied data item is a data item again once the preview is undone:
        // its id is the copied one's.
        QTest::newRow("preview, item copied, corrected") << "preview" << copiedItem << "have the ids \"fa\" and \"fa\""
                                                         << "\"fa\" fieldname=\"A\" static=\"true\" value=\"copy\""
                                                         << "\"fc\" fieldname=\"A\" static=\"true\" value=\"copy\""
                                                         << QStringList{"fa", "fb"};
        QTest::newRow("preview, item copied, cancelled") << "preview" << copiedItem << "have the ids \"fa\" and \"fa\""
                                                         << QString() << QString() << QStringList();
    }

    // Opens the designer through the row's path, types a line, and follows the refusal round trip
    // through nested modal handlers; the checks then compare what was stored with what the
    // operator typed.
    void refusedDocumentGoesBackToTheDesigner()
    {
        QFETCH(QString, path);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        QFETCH(QString, mistake);
        QFETCH(QString, correction);
        QFETCH(QStringList, fieldIds);
        MainWindow w;
        start(w, {first.labelTemplate});
        QPushButton *button = path == "add" ? w.ui->addTemplateBtn : path == "edit" ? w.ui->editTemplateBtn : w.ui->previewBtn;
        // For a preview, a cell of row 0 in the first field column is clicked before the preview
        // button.
        if (path == "preview") {
            QTableView *view = w.ui->tableView;
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                              view->visualRect(view->model()->index(0, 2)).center());
        }

        auto editorOf = [](QDialog *designer) { return designer->findChild<QPlainTextEdit *>("documentEdit"); };
        auto press = [](QDialog *designer, QDialogButtonBox::StandardButton which) {
            QTest::mouseClick(designer->findChild<QDialogButtonBox *>()->button(which), Qt::LeftButton);
        };
        QString returned;    // what the operator made the first time
        QString shownAgain;  // what the designer showed the second time
        QString corrected;   // what the operator made of it
        QStringList messages;
        QStringList storedMeanwhile;
        // The handlers nest in the order the dialogs appear: designer, refusal box, reopened
        // designer. Each one is armed before the action that opens the next.
        whenModal<QDialog>([&](QDialog *designer) {
            QPlainTextEdit *edit = editorOf(designer);
            QVERIFY(edit);
            QTextCursor at = edit->document()->find("</Formatting>");
            QVERIFY(!at.isNull());
            // Collapsing the found selection to its start puts the cursor just before
            // </Formatting>, so the typed line lands inside Formatting.
            at.setPosition(at.selectionStart());
            edit->setTextCursor(at);
            QTest::keyClicks(edit, typed);
            returned = edit->toPlainText();
            whenModal<QMessageBox>([&](QMessageBox *box) {
                messages << box->text();
                // The stored template and the TEMPLATE count are sampled while the box is up,
                // proving nothing was written before the operator answered.
                storedMeanwhile = storedTemplate(first.labelTemplate.id)
                    + selectOnFile(mainDatabaseFile(), "SELECT count(*) FROM TEMPLATE");
                whenModal<QDialog>([&](QDialog *again) {
                    QPlainTextEdit *edit = editorOf(again);
                    QVERIFY(edit);
                    shownAgain = edit->toPlainText();
                    if (correction.isNull()) {
                        press(again, QDialogButtonBox::Cancel);
                        return;
                    }
                    // The search is case-sensitive, so for the letter-case rows "FA" does not
                    // match the earlier "fa".
                    QTextCursor wrong = edit->document()->find(mistake, 0, QTextDocument::FindCaseSensitively);
                    QVERIFY(!wrong.isNull());
                    edit->setTextCursor(wrong);
                    // keyClicks types over the selection, replacing the mistake with the
                    // correction.
                    QTest::keyClicks(edit, correction);
                    corrected = edit->toPlainText();
                    answerNamePrompt("Corrected");
                    press(again, QDialogButtonBox::Ok);
                });
                box->accept();
            });
            press(designer, QDialogButtonBox::Ok);
        });
        clickButton(button);

        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(refusal), qPrintable(messages.first()));
        QCOMPARE(storedMeanwhile, (QStringList{"Label", labels::twoFields, "1"}));
        QVERIFY(returned.contains(typed));
        // The reopened designer must show exactly what the operator had typed the first time.
        QCOMPARE(shownAgain, returned);
        QVERIFY(w.isEnabled());

        // A cancelled round trip must leave the stored and in-memory template as it was before.
        if (correction.isNull()) {
            QCOMPARE(w.templates.size(), 1);
            QCOMPARE(storedTemplate(first.labelTemplate.id), (QStringList{"Label", labels::twoFields}));
            QCOMPARE(selectOnFile(mainDatabaseFile(), "SELECT count(*) FROM TEMPLATE"), QStringList{"1"});
            QCOMPARE(w.templates.first().xml, labels::twoFields);
            QVERIFY(!w.currentTemplate.xml.contains("ExpressionData"));
            QCOMPARE(fieldNames(w.currentTemplate.fields), (QStringList{"A", "B"}));
            QCOMPARE(storedFieldIds(first.labelTemplate.id), (QStringList{"fa", "fb"}));
            expectStoredBoundsInStep(w);
            return;
        }
        QCOMPARE(w.templates.size(), path == "add" ? 2 : 1);
        const LabelTemplate &made = w.templates.last();
        // For a preview, the expected stored text is computed by restoreDataItems and
        // restoreFormulaText from labels::twoFields and the corrected text. For add and edit it is
        // the corrected text as typed.
        const QString expected =
            path == "preview" ? restoreFormulaText(restoreDataItems(labels::twoFields, corrected)) : corrected;
        QCOMPARE(storedTemplate(made.id), (QStringList{"Corrected", expected}));
        QStringList ids;
        for (const Field &field : made.fields)
            ids << field.id;
        QCOMPARE(ids, fieldIds);
        // The template's own field order is checked first; the ids are then sorted for the
        // comparison with the stored ids.
        ids.sort();
        QCOMPARE(storedFieldIds(made.id), ids);
        for (int i : {0, 2}) {
            const QStringList columns = dataTableColumns(w.sources.at(i), made.id);
            for (const QString &id : qAsConst(ids))
                QVERIFY2(columns.contains(id.toLower()), qPrintable(id));
        }
    }

    // Ids of any text that a column can carry: a new template or new items
    // of the current one; rows are added and edited, and the next start finds
    // them without a message.
    void fieldIdsFromTheDesignerWorkAfterARestart_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("add, keywords") << false << QStringList{"order", "select"};
        QTest::newRow("add, cyrillic") << false << QStringList{"поле", "Код"};
        QTest::newRow("add, hyphen and blank") << false << QStringList{"field-1", "a b"};
        QTest::newRow("edit, digit first and bracket") << true << QStringList{"2nd", "x]y"};
        QTest::newRow("edit, cyrillic capitals and quotes") << true << QStringList{"ДАТА", "it's \"q\""};
    }

    void fieldIdsFromTheDesignerWorkAfterARestart()
    {
        QFETCH(bool, edit);
        QFETCH(QStringList, ids);
        // Escaping keeps quotes and ampersands valid inside the double-quoted id attributes; for
        // example it's "q" becomes it's &quot;q&quot;.
        const QString firstId = ids.at(0).toHtmlEscaped();
        const QString secondId = ids.at(1).toHtmlEscaped();
        // Edited: rfid items, which come after the template's text and barcode fields.
        const QString document =
            edit ? QString(labels::twoFields)
                       .replace("</Formatting>", QStringLiteral("<rfid id=\"%1\" fieldname=\"First\" static=\"false\"/>"
                                                                "<rfid id=\"%2\" fieldname=\"Second\" static=\"false\"/>"
                                                                "</Formatting>")
                                                     .arg(firstId, secondId))
                 : QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<Data><Formatting Height=\"30\" Width=\"50\">"
                                  "<text id=\"%1\" fieldname=\"First\" static=\"false\" value=\"\"/>"
                                  "<barcode id=\"%2\" fieldname=\"Second\" static=\"false\" value=\"\"/>"
                                  "</Formatting><Labels/></Data>")
                       .arg(firstId, secondId);
        // When editing, the rfid items come after the existing A and B columns. When adding, they
        // are the template's only fields.
        const QStringList headers = edit ? QStringList{"number", "Print", "A", "B", "First", "Second", "Count"}
                                         : QStringList{"number", "Print", "First", "Second", "Count"};
        // The field headers start after number and Print. First is at 2 when adding and at 4 when
        // editing.
        const int column = headers.indexOf("First");
        QString id;
        {
            MainWindow w;
            start(w, {first.labelTemplate});
            DesignerSwitches designer;
            designer.acceptReturning(document);
            answerNamePrompt("Odd ids");
            MessageBoxLog boxes;
            clickButton(edit ? w.ui->editTemplateBtn : w.ui->addTemplateBtn);
            QCOMPARE(boxes.texts, QStringList());
            QCOMPARE(w.templates.size(), edit ? 1 : 2);
            id = w.templates.last().id;
            for (int i : {0, 2}) {
                // The data table has three fixed columns before the ids, against two in the
                // headers. Header index c therefore maps to table index c + 1; for add, First at 2
                // matches column 3.
                QCOMPARE(dataTableColumns(w.sources.at(i), id).mid(column + 1),
                         (QStringList{ids.at(0).toLower(), ids.at(1).toLower()}));
            }
            // A row of the template is added and edited in the window.
            w.ui->templateComboBox->setCurrentIndex(w.templates.size() - 1);
            QCOMPARE(w.currentTemplate.id, id);
            clickButton(w.ui->addRowBtn);
            QAbstractItemModel *rows = w.ui->tableView->model();
            QCOMPARE(headersOf(rows), headers);
            const int row = rows->rowCount() - 1;
            QVERIFY(rows->setData(rows->index(row, column), "v1"));
            QVERIFY(rows->setData(rows->index(row, column + 1), "v2"));
            boxes.timer.stop();
            QCOMPARE(boxes.texts, QStringList());
        }
        MainWindow again;
        MessageBoxLog boxes;
        QVERIFY(startWindow(again));
        QCOMPARE(boxes.texts, QStringList());
        const QStandardItemModel *rows = again.sources.at(0).tables.value(id).data();
        QVERIFY(rows);
        QCOMPARE(headersOf(rows), headers);
        // rowValues starts at column 2, so mid(column - 2) skips the fields that come before
        // First.
        QCOMPARE(rowValues(rows, rows->rowCount() - 1).mid(column - 2), (QStringList{"v1", "v2"}));
        // When editing, the old row keeps a and b and shows the two new fields as empty.
        if (edit)
            QCOMPARE(rowValues(rows, 0), (QStringList{"a", "b", "", ""}));
    }

    // A data table that lacks the column of a field (the template gained it
    // while its id could not be a column) gets it at the next start.
    void columnLackingFromADataTableIsAddedAtStart()
    {
        for (InternalSetup *setup : {&first, &second}) {
            setup->labelTemplate.fields << Field("поле", "P");
            setup->source.fields << Field(setup->source.id + "sp", "P");
            setup->bounds << FieldBound(setup->source.id, setup->source.id + "sp", setup->labelTemplate.id, "поле");
        }
        first.labelTemplate.xml.replace("</Formatting>", "<rfid id=\"поле\" fieldname=\"P\" static=\"false\"/></Formatting>");
        MainWindow w;
        MessageBoxLog boxes;
        start(w, {first.labelTemplate});
        boxes.timer.stop();
        QCOMPARE(boxes.texts, QStringList());
        // The column is added without any message box, and the existing row shows an empty cell
        // for it.
        QCOMPARE(dataTableColumns(w.sources.at(0), first.labelTemplate.id),
                 (QStringList{"print", "count", "number", "fa", "fb", "поле"}));
        QCOMPARE(headersOf(w.ui->tableView->model()), (QStringList{"number", "Print", "A", "B", "P", "Count"}));
        QCOMPARE(rowValues(w.ui->tableView->model(), 0), (QStringList{"a", "b", ""}));
    }

    // A template stored before its ids were checked never stops the start:
    // one box names it, every other template loads, and its ids can be
    // changed in the designer, after which its rows work as any other's.
    void templateWithIdsThatCannotBeColumnsDoesNotStopTheStart_data()
    {
        QTest::addColumn<QList<Field>>("fields");
        QTest::addColumn<QString>("problem");
        QTest::newRow("empty id") << QList<Field>{Field("ba", "A"), Field("", "B")} << "has no id";
        QTest::newRow("control character") << QList<Field>{Field("b\x01", "B")} << "holds a control character";
        QTest::newRow("letter case") << QList<Field>{Field("ba", "A"), Field("BA", "B")} << "have the ids \"ba\" and \"BA\"";
        QTest::newRow("fixed column") << QList<Field>{Field("Print", "P")} << "the name of a column that every data table";
    }

    void templateWithIdsThatCannotBeColumnsDoesNotStopTheStart()
    {
        QFETCH(QList<Field>, fields);
        QFETCH(QString, problem);
        LabelTemplate broken;
        broken.id = "ef56ab";
        broken.name = "Broken";
        broken.fields = fields;
        // The document gets one text item per field, with escaped ids, so the template's fields
        // and its document agree.
        QString items;
        for (const Field &field : fields)
            items += QStringLiteral("<text id=\"%1\" fieldname=\"%2\" static=\"false\"/>").arg(field.id.toHtmlEscaped(), field.name);
        broken.xml = "<Data><Formatting>" + items + "</Formatting><Labels/></Data>";
        // Bound in every internal source as when it was added.
        for (InternalSetup *setup : {&first, &second}) {
            for (int i = 0; i < fields.size(); ++i) {
                const QString sourceField = setup->source.id + "broken" + QString::number(i);
                setup->source.fields << Field(sourceField, fields.at(i).name);
                setup->bounds << FieldBound(setup->source.id, sourceField, broken.id, fields.at(i).id);
            }
        }
        {
            MainWindow w;
            MessageBoxLog boxes;
            start(w, {first.labelTemplate, broken});
            // The start shows a single Warning naming the broken template. Both templates load,
            // but only first gets a data table and a row model.
            QCOMPARE(boxes.titles, QStringList{"Warning"});
            QVERIFY2(boxes.texts.first().contains("\"Broken\": ") && boxes.texts.first().contains(problem),
                     qPrintable(boxes.texts.first()));
            QCOMPARE(w.templates.size(), 2);
            QCOMPARE(rowValues(w.ui->tableView->model(), 0), (QStringList{"a", "b"}));
            QVERIFY(!w.sources.at(0).tables.contains(broken.id));
            QVERIFY(dataTableColumns(w.sources.at(0), broken.id).isEmpty());
            w.ui->templateComboBox->setCurrentIndex(1);
            QCOMPARE(w.currentTemplate.id, broken.id);
            // With the broken template current, the table view has no model to show.
            QVERIFY(!w.ui->tableView->model());

            // Changed in the designer, the ids get their columns.
            DesignerSwitches designer;
            // Swapping fa and fb for ba and bb gives ids that can be columns, so the edit creates
            // the data table and shows its model.
            designer.acceptReturning(QString(labels::twoFields).replace("\"fa\"", "\"ba\"").replace("\"fb\"", "\"bb\""));
            answerNamePrompt("Mended");
            clickButton(w.ui->editTemplateBtn);
            QCOMPARE(w.currentTemplate.name, QStringLiteral("Mended"));
            QCOMPARE(dataTableColumns(w.sources.at(0), broken.id), (QStringList{"print", "count", "number", "ba", "bb"}));
            QVERIFY(w.ui->tableView->model());
            QCOMPARE(headersOf(w.ui->tableView->model()), (QStringList{"number", "Print", "A", "B", "Count"}));
            clickButton(w.ui->addRowBtn);
            QAbstractItemModel *rows = w.ui->tableView->model();
            QVERIFY(rows->setData(rows->index(0, 2), "x"));
            QVERIFY(rows->setData(rows->index(0, 3), "y"));
            boxes.timer.stop();
            // Apart from the start's warning, no further box appeared while editing or adding
            // rows.
            QCOMPARE(boxes.texts.size(), 1);
        }
        MainWindow again;
        MessageBoxLog boxes;
        QVERIFY(startWindow(again));
        QCOMPARE(boxes.texts, QStringList());
        // After a restart no warning is shown, and the mended template's row comes back with x and
        // y.
        QCOMPARE(rowValues(again.sources.at(0).tables.value(broken.id).data(), 0), (QStringList{"x", "y"}));
    }

    void copyTemplate_data()
    {
        // A null answer stands for a cancelled prompt.
        QTest::addColumn<QString>("answer");
        QTest::newRow("name kept") << "Label";
        QTest::newRow("prompt cancelled") << QString();
    }

    // Copying asks only for a name, defaulting to the original's name under the title "Input
    // name"; the designer is armed but must not open.
    void copyTemplate()
    {
        QFETCH(QString, answer);
        MainWindow w;
        start(w, {first.labelTemplate});
        DesignerSwitches designer;
        designer.accept();
        QString prompted;
        QString title;
        answerNamePrompt(answer, &prompted, &title);
        clickButton(w.ui->copyTemplateBtn);

        QCOMPARE(prompted, QStringLiteral("Label"));
        QCOMPARE(title, QStringLiteral("Input name"));
        QVERIFY(!designer.opened());
        // A cancelled prompt leaves one template, one TEMPLATE row and the original 4 bounds.
        if (answer.isNull()) {
            QCOMPARE(w.templates.size(), 1);
            QCOMPARE(selectOnFile(mainDatabaseFile(), "SELECT count(*) FROM TEMPLATE"), QStringList{"1"});
            QCOMPARE(w.fieldBounds.size(), 4);
            return;
        }
        QCOMPARE(w.templates.size(), 2);
        const LabelTemplate copy = w.templates.at(1);
        QCOMPARE(copy.name, QStringLiteral("Label"));
        QVERIFY(copy.id != first.labelTemplate.id);
        QCOMPARE(fieldNames(copy.fields), (QStringList{"A", "B"}));
        // Every item has a new id; everything else is the same.
        QDomDocument document;
        QVERIFY(document.setContent(copy.xml));
        QStringList ids;
        // The copy's three text and barcode ids must all differ from fa, fb and t0, while names
        // and layout stay as in the original.
        for (const QString &kind : {"text", "barcode"}) {
            const QDomNodeList items = document.elementsByTagName(kind);
            for (int i = 0; i < items.size(); ++i)
                ids << items.at(i).toElement().attribute("id");
        }
        QCOMPARE(ids.size(), 3);
        for (const QString &id : ids)
            QVERIFY2(!QStringList({"fa", "fb", "t0"}).contains(id), qPrintable(id));
        // The copy's first field takes the first item's new id.
        QCOMPARE(copy.fields.at(0).id, ids.at(0));
        QCOMPARE(storedTemplate(copy.id), (QStringList{"Label", copy.xml}));
        QCOMPARE(w.ui->templateComboBox->itemText(1), QStringLiteral("Label"));
        // The copy gets its own 4 bounds, two fields in each of two internal sources, and a
        // five-column data table in each source.
        QCOMPARE(boundsOfTemplate(w.fieldBounds, copy.id).size(), 4);
        expectStoredBoundsInStep(w);
        for (int i : {0, 2}) {
            QCOMPARE(headersOf(w.sources.at(i).tables.value(copy.id).data()), (QStringList{"number", "Print", "A", "B", "Count"}));
            QCOMPARE(dataTableColumns(w.sources.at(i), copy.id).size(), 5);
        }
        // The original keeps its rows.
        QCOMPARE(w.sources.at(0).tables.value(first.labelTemplate.id)->rowCount(), 1);
    }

    // A copy that fails to write in one source and in the main database reports both errors yet
    // keeps the copy in memory.
    void copyFailuresAreReportedAndTheRestGoesOn()
    {
        MainWindow w;
        start(w, {first.labelTemplate});
        // The first internal source cannot write, and the TEMPLATE row has no table.
        QVERIFY(QSqlQuery(w.sources.at(0).db).exec("PRAGMA query_only = ON"));
        QVERIFY(QSqlQuery(w.database).exec("DROP TABLE TEMPLATE"));
        answerNamePrompt("Copy");
        MessageBoxLog boxes;
        clickButton(w.ui->copyTemplateBtn);
        boxes.timer.stop();

        // The errors come in order: the source write first, then the TEMPLATE row.
        QCOMPARE(boxes.titles, (QStringList{"Error", "Error"}));
        QVERIFY2(boxes.texts.at(0).contains("readonly"), qPrintable(boxes.texts.at(0)));
        QVERIFY2(boxes.texts.at(1).contains("TEMPLATE"), qPrintable(boxes.texts.at(1)));
        // The template stays in memory and in the combo box; the other source got its table.
        QCOMPARE(w.templates.size(), 2);
        const QString copyId = w.templates.at(1).id;
        QCOMPARE(w.ui->templateComboBox->itemText(1), QStringLiteral("Copy"));
        // The failing source still gets a row model for the copy but no data table. The other
        // source gets its table, and all 4 bounds are made.
        QVERIFY(w.sources.at(0).tables.contains(copyId));
        QVERIFY(dataTableColumns(w.sources.at(0), copyId).isEmpty());
        QCOMPARE(dataTableColumns(w.sources.at(2), copyId).size(), 5);
        QCOMPARE(boundsOfTemplate(w.fieldBounds, copyId).size(), 4);
        // query_only is switched off again so the source's connection can write again.
        QVERIFY(QSqlQuery(w.sources.at(0).db).exec("PRAGMA query_only = OFF"));
    }

    // Deletes the current template, then the last one, with no confirmation box. The stored rows,
    // bounds, row models and data tables of each deleted template must go.
    void deleteTemplate()
    {
        LabelTemplate other;
        other.id = "cd34ef";
        other.name = "Other";
        other.xml = staticLabel;
        MainWindow w;
        start(w, {first.labelTemplate, other});
        QCOMPARE(w.currentTemplate.id, first.labelTemplate.id);

        // Nothing is asked.
        MessageBoxLog boxes;
        clickButton(w.ui->deleteTemplateBtn);
        QCOMPARE(boxes.texts, QStringList());

        QCOMPARE(w.templates.size(), 1);
        QCOMPARE(w.templates.first().id, other.id);
        QCOMPARE(w.ui->templateComboBox->count(), 1);
        // After the delete, the remaining template becomes current.
        QCOMPARE(w.currentTemplate.id, other.id);
        QVERIFY(storedTemplate(first.labelTemplate.id).isEmpty());
        QVERIFY(storedFieldIds(first.labelTemplate.id).isEmpty());
        // No bounds are left because the remaining template was started without any.
        QVERIFY(w.fieldBounds.isEmpty());
        expectStoredBoundsInStep(w);
        for (int i : {0, 2}) {
            QVERIFY(!w.sources.at(i).tables.contains(first.labelTemplate.id));
            QVERIFY(dataTableColumns(w.sources.at(i), first.labelTemplate.id).isEmpty());
        }
        QVERIFY(w.ui->editTemplateBtn->isEnabled());

        // The last one goes too: only adding stays possible.
        clickButton(w.ui->deleteTemplateBtn);
        QCOMPARE(boxes.texts, QStringList());
        QVERIFY(w.templates.isEmpty());
        QCOMPARE(w.ui->templateComboBox->count(), 0);
        for (QWidget *control : {(QWidget *)w.ui->templateComboBox, (QWidget *)w.ui->editTemplateBtn,
                                 (QWidget *)w.ui->copyTemplateBtn, (QWidget *)w.ui->deleteTemplateBtn})
            QVERIFY(!control->isEnabled());
        QVERIFY(w.ui->addTemplateBtn->isEnabled());
        QCOMPARE(selectOnFile(mainDatabaseFile(), "SELECT count(*) FROM TEMPLATE"), QStringList{"0"});
    }

    // An edit or delete whose template rows cannot be written is reported and
    // changes nothing: the stored rows, the data tables with their rows, the
    // lists and the rows table stay, and the next start finds them as before.
    void refusedChangeOfTemplateChangesNothing_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("returned");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("message");
        const QString readOnly = QStringLiteral("PRAGMA query_only = ON");
        QTest::newRow("edit, field renamed and added") << true << labels::renamedAndAdded << readOnly << "readonly";
        QTest::newRow("edit, field removed") << true << labels::onlyA << readOnly << "readonly";
        // The trigger aborts any update of TEMPLATE, so the edit fails at the template row itself.
        QTest::newRow("edit, template row refused")
            << true << labels::onlyA
            << "CREATE TEMP TRIGGER keep BEFORE UPDATE ON TEMPLATE BEGIN SELECT RAISE(ABORT, 'kept'); END"
            << "kept";
        QTest::newRow("delete") << false << QString() << readOnly << "readonly";
        // The trigger aborts deletes from FIELD, so the delete fails on the field rows.
        QTest::newRow("delete, field rows refused")
            << false << QString()
            << "CREATE TEMP TRIGGER keep BEFORE DELETE ON FIELD BEGIN SELECT RAISE(ABORT, 'kept'); END" << "kept";
    }

    void refusedChangeOfTemplateChangesNothing()
    {
        QFETCH(bool, edit);
        QFETCH(QString, returned);
        QFETCH(QString, refusal);
        QFETCH(QString, message);
        const QString id = first.labelTemplate.id;
        const QStringList columns{"print", "count", "number", "fa", "fb"};
        const QStringList headers{"number", "Print", "A", "B", "Count"};
        {
            MainWindow w;
            start(w, {first.labelTemplate});
            const QList<FieldBound> bounds = w.fieldBounds;
            QCOMPARE(bounds.size(), 4);
            // The refusal is run on the window's own connection, so a TEMP trigger applies to the
            // writes the window makes.
            QVERIFY(QSqlQuery(w.database).exec(refusal));
            DesignerSwitches designer;
            designer.acceptReturning(returned);
            answerNamePrompt("Edited");
            MessageBoxLog boxes;
            // An edit goes through the armed designer and name prompt, while a delete uses
            // neither.
            clickButton(edit ? w.ui->editTemplateBtn : w.ui->deleteTemplateBtn);
            boxes.timer.stop();
            QCOMPARE(boxes.titles, QStringList{"Error"});
            QVERIFY2(boxes.texts.first().contains(message), qPrintable(boxes.texts.first()));

            // Everything is compared with the state before the click: stored rows, bounds, source
            // fields, data tables, lists, the combo box and the shown rows.
            QCOMPARE(storedTemplate(id), (QStringList{"Label", labels::twoFields}));
            QCOMPARE(storedFieldIds(id), (QStringList{"fa", "fb"}));
            QCOMPARE(storedBounds(), bounds);
            QCOMPARE(w.fieldBounds, bounds);
            for (int i : {0, 2}) {
                QCOMPARE(w.sources.at(i).fields.size(), 2);
                QCOMPARE(dataTableColumns(w.sources.at(i), id), columns);
                QCOMPARE(headersOf(w.sources.at(i).tables.value(id).data()), headers);
            }
            QCOMPARE(w.templates.size(), 1);
            QCOMPARE(w.templates.first().xml, labels::twoFields);
            QCOMPARE(w.currentTemplate.name, QStringLiteral("Label"));
            QCOMPARE(fieldNames(w.currentTemplate.fields), (QStringList{"A", "B"}));
            QVERIFY(!w.currentTemplate.xml.contains("ExpressionData"));
            QCOMPARE(w.ui->templateComboBox->count(), 1);
            QCOMPARE(w.ui->templateComboBox->itemText(0), QStringLiteral("Label"));
            QCOMPARE(w.ui->tableView->model(), w.sources.at(0).tables.value(id).data());
            QCOMPARE(rowValues(w.ui->tableView->model(), 0), (QStringList{"a", "b"}));
            QVERIFY(w.isEnabled());
        }
        // A fresh window must start without any message and find the template, its 4 bounds and
        // its one row as before.
        MessageBoxLog boxes;
        MainWindow again;
        QVERIFY(startWindow(again));
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(fieldNames(again.currentTemplate.fields), (QStringList{"A", "B"}));
        QCOMPARE(again.fieldBounds.size(), 4);
        QCOMPARE(again.ui->tableView->model()->rowCount(), 1);
        QCOMPARE(rowValues(again.ui->tableView->model(), 0), (QStringList{"a", "b"}));
    }
};

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TemplatesTest)
#include "tst_app_templates.moc"
