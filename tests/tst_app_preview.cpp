// The preview of one row in the stand-in label designer, started from the
// preview button, and what an accepted preview stores.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app_templates.h"

#include <QStandardItemModel>

namespace {

// "kind id static value" of every item, in document order.
QStringList itemsOf(const QString &xml)
{
    // The text is parsed first, so a document that does not parse gives the one entry "<not a
    // document>" instead of an empty list that could match a real result.
    QDomDocument document;
    if (!document.setContent(xml))
        return {"<not a document>"};
    QStringList out;
    // Only the children of the root's first Formatting element are listed. A missing attribute
    // gives an empty string, so a data item with no value ends in a space, as in "text fa false ".
    const QDomElement formatting = document.documentElement().firstChildElement("Formatting");
    for (QDomElement e = formatting.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        out << QStringList{e.tagName(), e.attribute("id"), e.attribute("static"), e.attribute("value")}.join(' ');
    return out;
}

// A returned preview in which the operator deleted the barcode B.
const QString previewWithoutB = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Data><Formatting Height=\"40\" Width=\"60\">"
    "<text id=\"fa\" fieldname=\"A\" static=\"true\" value=\"a2\"/>"
    "<text id=\"t0\" static=\"true\" value=\"Fixed\"/>"
    "</Formatting><Labels/></Data>");

} // namespace

class PreviewTest : public QObject
{
    Q_OBJECT

private:
    // init() replaces this before each case, so a case that changes the template XML, as the
    // formula case does, leaves nothing behind for the next case.
    InternalSetup setup;

    void start(MainWindow &w)
    {
        // Two internal rows whose cells are print, count, number, then the values of A and B. Row
        // 1 holds a2 and b2, which the accepted preview expects to see.
        QVERIFY(startWindow(w, {{setup.labelTemplate},
                                {setup.source},
                                setup.bounds,
                                {{setup.source, setup.labelTemplate,
                                  {{"true", "3", "n0", "a1", "b1"}, {"false", "1", "n1", "a2", "b2"}}}}}));
        QVERIFY(w.ui->tableView->model());
    }

    void selectCell(MainWindow &w, int row, int column)
    {
        QTableView *view = w.ui->tableView;
        const QRect cell = view->visualRect(view->model()->index(row, column));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        // Exactly one cell must be selected, because the preview works on the selected row.
        QCOMPARE(view->selectionModel()->selectedIndexes().size(), 1);
    }

private slots:
    void init()
    {
        resetUserDirectories();
        setup = InternalSetup();
        // Each case starts from the two-field template unless it sets its own XML before start().
        setup.labelTemplate.xml = labels::twoFields;
    }

    void acceptedPreviewStoresTheTemplate_data()
    {
        QTest::addColumn<bool>("itemRemoved");
        QTest::newRow("document unchanged") << false;
        // In the second row the designer returns previewWithoutB, so B's item, its field id, its
        // binding and its data column all go away.
        QTest::newRow("data item removed") << true;
    }

    void acceptedPreviewStoresTheTemplate()
    {
        QFETCH(bool, itemRemoved);
        MainWindow w;
        start(w);
        selectCell(w, 1, 3);
        DesignerSwitches designer;
        if (itemRemoved)
            designer.acceptReturning(previewWithoutB);
        else
            designer.accept();
        QString prompted;
        // Both the designer and the name prompt are answered before the click that opens them. The
        // text the prompt offered is kept in prompted, and the prompt is answered with
        // "Previewed".
        answerNamePrompt("Previewed", &prompted);
        clickButton(w.ui->previewBtn);

        // The designer saw the chosen row's values in static items, and no description.
        const QString received = designer.received();
        // Row 1 went to the designer with its values in static items: b2 in the barcode and a2 in
        // A's text.
        QCOMPARE(itemsOf(received),
                 (QStringList{"barcode fb true b2", "text fa true a2", "text t0 true Fixed"}));
        QVERIFY(!received.contains("ExpressionData"));
        QCOMPARE(prompted, QStringLiteral("Label"));

        // The data items are data items again.
        const QStringList stored = storedTemplate(setup.labelTemplate.id);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.first(), QStringLiteral("Previewed"));
        // Stored again, the data items are marked static="false" with no value. So with B removed,
        // only fa and the fixed text remain.
        const QStringList expected = itemRemoved
            ? QStringList{"text fa false ", "text t0 true Fixed"}
            : QStringList{"barcode fb false ", "text fa false ", "text t0 true Fixed"};
        QCOMPARE(itemsOf(stored.last()), expected);
        QCOMPARE(w.currentTemplate.xml, stored.last());
        QCOMPARE(w.templates.first().xml, stored.last());
        QCOMPARE(w.ui->templateComboBox->currentText(), QStringLiteral("Previewed"));

        const QStringList fieldIds = itemRemoved ? QStringList{"fa"} : QStringList{"fa", "fb"};
        // For example, with B removed the ids shrink to {"fa"}, the bounds to one entry, and the
        // data table to print, count, number, fa.
        QCOMPARE(storedFieldIds(setup.labelTemplate.id), fieldIds);
        QCOMPARE(w.fieldBounds.size(), fieldIds.size());
        QCOMPARE(storedBounds(), w.fieldBounds);
        QCOMPARE(dataTableColumns(w.sources.at(0), setup.labelTemplate.id),
                 QStringList({"print", "count", "number"}) + fieldIds);

        // The rows are shown again with their data.
        QAbstractItemModel *model = w.ui->tableView->model();
        QVERIFY(model);
        QCOMPARE(model->rowCount(), 2);
        // The rebuilt table still holds row 1's data: with the three leading columns, a2 sits in
        // column 2.
        QCOMPARE(model->index(1, 2).data().toString(), QStringLiteral("a2"));
        QCOMPARE(model->columnCount(), 3 + fieldIds.size());
    }

    void cancelledPreviewChangesNothing_data()
    {
        QTest::addColumn<bool>("designerAccepts");
        QTest::newRow("designer cancelled") << false;
        // An empty name answer stands for a cancelled prompt. The designer has accepted, yet
        // nothing may be stored.
        QTest::newRow("name prompt cancelled") << true;
    }

    void cancelledPreviewChangesNothing()
    {
        QFETCH(bool, designerAccepts);
        MainWindow w;
        start(w);
        selectCell(w, 0, 2);
        DesignerSwitches designer;
        if (designerAccepts) {
            designer.acceptReturning(previewWithoutB);
            answerNamePrompt(QString());
        } else {
            designer.cancel();
        }
        QAbstractItemModel *shown = w.ui->tableView->model();
        clickButton(w.ui->previewBtn);

        QVERIFY(designer.opened());
        QCOMPARE(storedTemplate(setup.labelTemplate.id), (QStringList{"Label", labels::twoFields}));
        QCOMPARE(w.currentTemplate.xml, labels::twoFields);
        QCOMPARE(w.currentTemplate.name, QStringLiteral("Label"));
        QCOMPARE(w.fieldBounds, setup.bounds);
        // Three leading columns plus the two fields of the unchanged template.
        QCOMPARE(dataTableColumns(w.sources.at(0), setup.labelTemplate.id).size(), 5);
        QCOMPARE(w.ui->tableView->model(), shown);
        QVERIFY(w.isEnabled());
    }

    void nothingSelectedOpensNoDesigner()
    {
        MainWindow w;
        start(w);
        w.ui->tableView->clearSelection();
        DesignerSwitches designer;
        // The designer is set to accept, so a designer that opened at all would be noticed.
        designer.accept();
        clickButton(w.ui->previewBtn);
        QVERIFY(!designer.opened());
    }

    void failingFormulaStopsBeforeTheDesigner()
    {
        // C is a formula item with an empty formula, which cannot be calculated for the row.
        setup.labelTemplate.xml = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Data><Formatting Height=\"40\" Width=\"60\">"
            "<text id=\"fa\" fieldname=\"A\" static=\"false\"/>"
            "<text id=\"fb\" fieldname=\"B\" static=\"false\"/>"
            "<text id=\"fc\" fieldname=\"C\" static=\"false\" formula=\"true\" jsonValue=\"\"/>"
            "</Formatting><Labels/></Data>");
        MainWindow w;
        start(w);
        selectCell(w, 0, 2);
        DesignerSwitches designer;
        designer.accept();
        MessageBoxLog boxes;
        clickButton(w.ui->previewBtn);
        boxes.timer.stop();
        QCOMPARE(boxes.titles, QStringList{"Error"});
        QVERIFY2(boxes.texts.first().startsWith("Failed to calculate formula for the field \"C\""),
                 qPrintable(boxes.texts.first()));
        // The error box comes before the designer, which is never opened.
        QVERIFY(!designer.opened());
    }

    void fileSourceRowIsShownByItsBindings()
    {
        // The CSV columns are bound the other way round: B first, then A.
        QTemporaryDir dir;
        // The file's columns c1 and c2 are bound reversed below: c1 to fb and c2 to fa.
        const DataSource file = csvSourceOnFile(dir.filePath("rows.csv"));
        MainWindow w;
        QVERIFY(startWindow(w, {{setup.labelTemplate},
                                {file},
                                {FieldBound(file.id, "c1", setup.labelTemplate.id, "fb"),
                                 FieldBound(file.id, "c2", setup.labelTemplate.id, "fa")},
                                {},
                                {{file.path, "x1;y1\nx2;y2\n"}}}));
        QCOMPARE(w.ui->tableView->model()->rowCount(), 2);
        // Row 1 is the line "x2;y2". Through the bindings, x2 goes to the barcode fb and y2 to A's
        // text fa.
        selectCell(w, 1, 1);
        DesignerSwitches designer;
        // The designer is cancelled, yet what it received can still be checked.
        designer.cancel();
        clickButton(w.ui->previewBtn);
        QCOMPARE(itemsOf(designer.received()),
                 (QStringList{"barcode fb true x2", "text fa true y2", "text t0 true Fixed"}));
    }
};

QTEST_MAIN(PreviewTest)
#include "tst_app_preview.moc"
