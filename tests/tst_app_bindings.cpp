// The field binding dialogs, opened from the main window's button and driven
// as the operator does: the chooser, Remove, OK and Cancel, then the stored
// bindings and the columns of the reloaded rows table.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"
#include "ui_selectfielddialog.h"
#include "ui_setfieldboundsdialog.h"

#include "app_windowstart.h"
#include "app_twofieldlabel.h"
#include "sources/fieldbinding.h"
#include "sources/sourcesettings.h"
#include "testutil.h"

namespace {

// Picks the entry `name` in the next chooser; an empty name cancels it.
void pick(const QString &name, QString *title = nullptr)
{
    whenModal<SelectFieldDialog>([=](SelectFieldDialog *dialog) {
        // Answered from the dialog's own event loop, never while it is being shown.
        QTimer::singleShot(0, dialog, [=]() {
            if (title)
                *title = dialog->windowTitle();
            if (name.isEmpty()) {
                QTest::mouseClick(dialog->ui->cancelBtn, Qt::LeftButton);
                return;
            }
            const QList<QListWidgetItem *> found = dialog->ui->listWidget->findItems(name, Qt::MatchExactly);
            QCOMPARE(found.size(), 1);
            dialog->ui->listWidget->setCurrentItem(found.first());
            QTest::mouseClick(dialog->ui->nextBtn, Qt::LeftButton);
        });
    });
}

void doubleClickRow(QAbstractItemView *view, const QModelIndex &index)
{
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

QStringList column(QTableWidget *table, int c)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << (table->item(r, c) ? table->item(r, c)->text() : QStringLiteral("<none>"));
    return texts;
}

} // namespace

class BindingsTest : public QObject
{
    Q_OBJECT

private:
    LabelTemplate labelTemplate;
    DataSource csv;

    void start(MainWindow &w, const QList<FieldBound> &bounds)
    {
        QVERIFY(startWindow(w, {{labelTemplate}, {csv}, bounds, {}, {{csv.path, "x1;y1\nx2;y2\n"}}}));
    }

    FieldBound bound(const QString &sourceField, const QString &templateField) const
    {
        return FieldBound(csv.id, sourceField, labelTemplate.id, templateField);
    }

    // FIELDBOUND rows as "source field>template field", in table order.
    static QStringList stored()
    {
        const QStringList cells =
            selectOnFile(mainDatabaseFile(), "SELECT source_field_id, template_field_id FROM FIELDBOUND");
        QStringList out;
        for (int i = 0; i + 1 < cells.size(); i += 2)
            out << cells.at(i) + '>' + cells.at(i + 1);
        return out;
    }

    static QStringList headers(MainWindow &w)
    {
        QStringList out;
        QAbstractItemModel *model = w.ui->tableView->model();
        for (int c = 0; model && c < model->columnCount(); ++c)
            out << model->headerData(c, Qt::Horizontal).toString();
        return out;
    }

    static QStringList firstRow(MainWindow &w)
    {
        QStringList out;
        QAbstractItemModel *model = w.ui->tableView->model();
        for (int c = 1; model && c + 1 < model->columnCount(); ++c)
            out << model->index(0, c).data().toString();
        return out;
    }

    // Opens the dialog from its button and hands it to `steps`, which ends it.
    static void withDialog(MainWindow &w, std::function<void(SetFieldBoundsDialog *)> steps)
    {
        bool seen = false;
        whenModal<SetFieldBoundsDialog>([&seen, steps](SetFieldBoundsDialog *dialog) {
            QTimer::singleShot(0, dialog, [&seen, steps, dialog]() {
                seen = true;
                QCOMPARE(dialog->windowTitle(), QString("Orvinta constructor"));
                QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
                steps(dialog);
                // A failed check must not leave the dialog open.
                if (dialog->isVisible())
                    dialog->reject();
            });
        });
        QVERIFY(w.ui->setFieldsBtn->isEnabled());
        w.ui->setFieldsBtn->click();
        QVERIFY(seen);
    }

private slots:
    void init()
    {
        resetUserDirectories();
        labelTemplate = LabelTemplate();
        labelTemplate.id = QStringLiteral("ab12cd");
        labelTemplate.name = QStringLiteral("Label");
        labelTemplate.xml = twoFieldLabelXml();
        labelTemplate.fields = {Field("fa", "A"), Field("fb", "B")};
        csv = DataSource();
        csv.type = Csv;
        csv.id = QStringLiteral("c5v");
        csv.name = QStringLiteral("Rows");
        csv.path = dataDirectory() + QStringLiteral("/rows.csv");
        csv.settings = csvSettingsText("UTF-8", ";", false, false, false, false);
        csv.fields = {Field("c1", "X"), Field("c2", "Y")};
    }

    // Rebinding from both sides: the replaced binding moves to the end, and
    // after OK the rows table has one column per binding in that order.
    void bindFromBothSides()
    {
        MainWindow w;
        start(w, {bound("c1", "fa")});
        QCOMPARE(headers(w), QStringList({"Print", "A", "Count"}));

        MessageBoxLog boxes;
        QString sourceTitle;
        QString templateTitle;
        withDialog(w, [&](SetFieldBoundsDialog *dialog) {
            QTableWidget *table = dialog->ui->tempTableWidget;
            QCOMPARE(column(table, 0), QStringList({"A", "B"}));
            QCOMPARE(column(table, 1), QStringList({"-->>", "-->>"}));
            QCOMPARE(column(table, 2), QStringList({"X", ""}));
            QCOMPARE(dialog->ui->sourceListWidget->currentRow(), 0);

            // B from the template side: the chooser lists the source fields.
            pick("Y", &sourceTitle);
            doubleClickRow(table, table->model()->index(1, 0));
            QCOMPARE(column(table, 2), QStringList({"X", "Y"}));

            // A again from the source side, with the add button: replaced.
            dialog->ui->sourceListWidget->setCurrentRow(1);
            pick("A", &templateTitle);
            QTest::mouseClick(dialog->ui->addBtn, Qt::LeftButton);
            QCOMPARE(column(table, 2), QStringList({"Y", "Y"}));

            // A cancelled chooser changes nothing.
            pick(QString());
            doubleClickRow(dialog->ui->sourceListWidget, dialog->ui->sourceListWidget->model()->index(0, 0));
            QCOMPARE(column(table, 2), QStringList({"Y", "Y"}));
            QTest::mouseClick(dialog->ui->okBtn, Qt::LeftButton);
        });
        QCOMPARE(sourceTitle, QString("Select source field"));
        QCOMPARE(templateTitle, QString("Select template field"));
        QCOMPARE(boxes.texts, QStringList());

        QCOMPARE(stored(), QStringList({"c2>fb", "c2>fa"}));
        QCOMPARE(w.columnBounds, QList<FieldBound>({bound("c2", "fb"), bound("c2", "fa")}));
        // The same source field feeds two columns.
        QCOMPARE(headers(w), QStringList({"Print", "B", "A", "Count"}));
        QCOMPARE(firstRow(w), QStringList({"y1", "y1"}));
    }

    void cancelKeepsEverything()
    {
        MainWindow w;
        start(w, {bound("c1", "fa"), bound("c2", "fb")});
        withDialog(w, [](SetFieldBoundsDialog *dialog) {
            QTableWidget *table = dialog->ui->tempTableWidget;
            table->selectRow(0);
            QTest::mouseClick(dialog->ui->removeBtn, Qt::LeftButton);
            QCOMPARE(column(table, 2), QStringList({"", "Y"}));
            QTest::mouseClick(dialog->ui->cancelBtn, Qt::LeftButton);
        });
        QCOMPARE(stored(), QStringList({"c1>fa", "c2>fb"}));
        QCOMPARE(headers(w), QStringList({"Print", "A", "B", "Count"}));
        QCOMPARE(firstRow(w), QStringList({"x1", "y1"}));
    }

    // Remove without a row or on an unbound row does nothing; removing every
    // binding leaves the pair with none and nothing is loaded.
    void removeBindings()
    {
        MainWindow w;
        start(w, {bound("c1", "fa")});
        withDialog(w, [](SetFieldBoundsDialog *dialog) {
            QTableWidget *table = dialog->ui->tempTableWidget;
            QTest::mouseClick(dialog->ui->removeBtn, Qt::LeftButton);
            QCOMPARE(dialog->bindings.size(), 1);
            table->selectRow(1);
            QTest::mouseClick(dialog->ui->removeBtn, Qt::LeftButton);
            QCOMPARE(dialog->bindings.size(), 1);
            table->selectRow(0);
            QTest::mouseClick(dialog->ui->removeBtn, Qt::LeftButton);
            QCOMPARE(dialog->bindings.size(), 0);
            QCOMPARE(column(table, 2), QStringList({"", ""}));
            QTest::mouseClick(dialog->ui->okBtn, Qt::LeftButton);
        });
        QCOMPARE(stored(), QStringList());
        QVERIFY(!w.ui->tableView->model());
        QCOMPARE(w.ui->selectedRowsCountLabel->text(), QString("---"));
    }

    // OK without changes rewrites the same bindings in the same order.
    void okWithoutChangesKeepsOrder()
    {
        MainWindow w;
        start(w, {bound("c2", "fb"), bound("c1", "fa")});
        withDialog(w, [](SetFieldBoundsDialog *dialog) { QTest::mouseClick(dialog->ui->okBtn, Qt::LeftButton); });
        QCOMPARE(stored(), QStringList({"c2>fb", "c1>fa"}));
        QCOMPARE(headers(w), QStringList({"Print", "B", "A", "Count"}));
    }

    // A typed path of a missing file empties the shown columns, not the
    // stored bindings: the dialog still shows them and OK keeps them.
    void missingDataPathKeepsBindings()
    {
        MainWindow w;
        start(w, {bound("c2", "fb"), bound("c1", "fa")});
        w.ui->dataPathLineEdit->selectAll();
        QTest::keyClicks(w.ui->dataPathLineEdit, dataDirectory() + QStringLiteral("/missing.csv"));
        QVERIFY(!w.ui->tableView->model());

        withDialog(w, [](SetFieldBoundsDialog *dialog) {
            QCOMPARE(column(dialog->ui->tempTableWidget, 2), QStringList({"X", "Y"}));
            QCOMPARE(dialog->bindings.size(), 2);
            QTest::mouseClick(dialog->ui->okBtn, Qt::LeftButton);
        });
        QCOMPARE(stored(), QStringList({"c2>fb", "c1>fa"}));
        QCOMPARE(w.columnBounds, QList<FieldBound>({bound("c2", "fb"), bound("c1", "fa")}));
        // The reload goes back to the stored path, whose rows are shown again.
        QCOMPARE(w.ui->dataPathLineEdit->text(), csv.path);
        QCOMPARE(headers(w), QStringList({"Print", "B", "A", "Count"}));
        QCOMPARE(firstRow(w), QStringList({"y1", "x1"}));
    }

    void withoutFieldsOnlyCancelWorks()
    {
        csv.fields.clear();
        MainWindow w;
        start(w, {});
        withDialog(w, [](SetFieldBoundsDialog *dialog) {
            for (QWidget *control : {static_cast<QWidget *>(dialog->ui->addBtn),
                                     static_cast<QWidget *>(dialog->ui->removeBtn),
                                     static_cast<QWidget *>(dialog->ui->tempTableWidget),
                                     static_cast<QWidget *>(dialog->ui->sourceListWidget),
                                     static_cast<QWidget *>(dialog->ui->okBtn)})
                QVERIFY(!control->isEnabled());
            QVERIFY(dialog->ui->cancelBtn->isEnabled());
            QCOMPARE(column(dialog->ui->tempTableWidget, 2), QStringList({"", ""}));
            QTest::mouseClick(dialog->ui->cancelBtn, Qt::LeftButton);
        });
        QCOMPARE(stored(), QStringList());
    }
};

QTEST_MAIN(BindingsTest)
#include "tst_app_bindings.moc"
