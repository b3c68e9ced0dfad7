#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app_windowstart.h"
#include "testutil.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSqlTableModel>

class GlobalFieldsTest : public QObject
{
    Q_OBJECT

private:
    // (name, value, id) of every stored global field.
    QStringList storedFields()
    {
        // Each row adds three entries, so row r's name is at 3r, its value at 3r+1 and its id at
        // 3r+2. A null value reads as the text "<null>".
        return selectOnFile(mainDatabaseFile(), "SELECT name, ifnull(value, '<null>'), id FROM GLOBAL_FIELDS");
    }

    // Statements that store global fields of (name, value, id).
    static QStringList fieldRows(const QList<QStringList> &fields)
    {
        QStringList statements;
        for (const QStringList &f : fields)
            statements << QString("INSERT INTO GLOBAL_FIELDS VALUES ('%1')").arg(f.join("', '"));
        return statements;
    }

    static StoredRecords withStatements(const QStringList &statements)
    {
        StoredRecords records;
        records.statements = statements;
        return records;
    }

    QAbstractItemModel *view(MainWindow &w) { return w.ui->globalFieldsView->model(); }

    void selectRows(MainWindow &w, const QList<int> &rows)
    {
        // Clearing first keeps rows selected by an earlier call from adding to the new selection.
        // The Rows flag then selects each whole row, not just its first cell.
        w.ui->globalFieldsView->clearSelection();
        for (int r : rows)
            w.ui->globalFieldsView->selectionModel()->select(
                view(w)->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

private slots:
    // QtTest runs init before every test function, so each test starts from the directories
    // resetUserDirectories leaves.
    void init() { resetUserDirectories(); }

    void newDatabaseShowsNameAndValue()
    {
        MainWindow w;
        QVERIFY(startWindow(w));
        // qobject_cast yields null when the model is not a QSqlTableModel, and the next check
        // catches that.
        auto *model = qobject_cast<QSqlTableModel *>(view(w));
        QVERIFY(model);
        QCOMPARE(model->tableName(), QStringLiteral("GLOBAL_FIELDS"));
        // OnFieldChange writes each edited cell at once, which addAndEditFields relies on.
        QCOMPARE(model->editStrategy(), QSqlTableModel::OnFieldChange);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
        // Column 2 holds the id, which stays hidden while name and value show.
        QVERIFY(w.ui->globalFieldsView->isColumnHidden(2));
        QVERIFY(!w.ui->globalFieldsView->isColumnHidden(1));
        QCOMPARE(w.ui->globalFieldsView->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(w.ui->globalFieldsView->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    }

    void missingTableIsCreatedOrReported()
    {
        QVERIFY(writeRecords({}));
        // Dropping the table leaves a database file whose global fields table is missing when the
        // window starts.
        QVERIFY(runOnFile(mainDatabaseFile(), {"DROP TABLE GLOBAL_FIELDS"}));
        {
            MainWindow w;
            QVERIFY(startWindow(w));
            QCOMPARE(view(w)->columnCount(), 3);
        }
        QCOMPARE(selectOnFile(mainDatabaseFile(), "SELECT count(*) FROM sqlite_master WHERE name = 'GLOBAL_FIELDS'"),
                 QStringList({"1"}));

        QVERIFY(runOnFile(mainDatabaseFile(), {"DROP TABLE GLOBAL_FIELDS"}));
        // A write version above 2 in the file's header: SQLite reads the file and writes nothing.
        {
            QFile file(mainDatabaseFile());
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Byte 18 of the SQLite header is the write version. The block closes the file before
            // the window opens it.
            QVERIFY(file.seek(18));
            QVERIFY(file.putChar(3));
        }
        MessageBoxLog boxes;
        MainWindow w;
        // The table can no longer be created, so starting must fail with a single error box.
        QVERIFY(!startWindow(w));
        QCOMPARE(boxes.titles, QStringList({"Error"}));
        QVERIFY2(boxes.texts.first().contains("readonly"), qPrintable(boxes.texts.first()));
    }

    void addAndEditFields()
    {
        MainWindow w;
        QVERIFY(startWindow(w, withStatements(fieldRows({{"One", "1", "{1}"}, {"Two", "2", "{2}"}, {"Three", "3", "{3}"}}))));
        QCOMPARE(view(w)->rowCount(), 3);
        // The new field is named from the row count plus one: four rows after the add gives
        // "Global field 4", stored at entry 9 of twelve.
        QTest::mouseClick(w.ui->addGlobalField, Qt::LeftButton);
        QCOMPARE(view(w)->rowCount(), 4);
        const QStringList stored = storedFields();
        QCOMPARE(stored.size(), 12);
        QCOMPARE(stored.at(9), QStringLiteral("Global field 4"));
        QCOMPARE(stored.at(10), QStringLiteral("<null>"));
        // The id must be a braced, lowercase, hyphenated UUID.
        QVERIFY(QRegularExpression("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$")
                    .match(stored.at(11))
                    .hasMatch());

        // An edit in the view is written at once.
        QTableView *table = w.ui->globalFieldsView;
        table->setFocus();
        // Row 3, column 1 is the value cell of the field just added. F2 opens its editor, which
        // then takes focus.
        table->setCurrentIndex(view(w)->index(3, 1));
        QTest::keyClick(table, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QTest::keyClicks(editor, "42");
        QTest::keyClick(editor, Qt::Key_Return);
        // QTRY_COMPARE polls, because the write can land only after pending events are processed.
        QTRY_COMPARE(storedFields().at(10), QStringLiteral("42"));
    }

    // A refused write is reported, rolled back and leaves the view showing what
    // is stored; once writing works again the next add and delete work.
    void failedChangeLeavesStoredFields_data()
    {
        QTest::addColumn<bool>("add");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("message");
        // An empty trigger: the connection refuses every write (this holds for root as well).
        QTest::newRow("add") << true << QString() << "Failed to submit changes. Database error: ";
        QTest::newRow("delete") << false << QString() << "Failed to remove field!";
        // "Two" goes first and is deleted; "One" is refused, which takes "Two" back.
        QTest::newRow("delete, second refused")
            << false
            << "CREATE TRIGGER keep BEFORE DELETE ON GLOBAL_FIELDS WHEN old.name = 'One' "
               "BEGIN SELECT RAISE(ABORT, 'kept'); END"
            << "Failed to remove field!";
    }

    void failedChangeLeavesStoredFields()
    {
        QFETCH(bool, add);
        QFETCH(QString, trigger);
        QFETCH(QString, message);
        QStringList statements = fieldRows({{"One", "1", "{1}"}, {"Two", "2", "{2}"}});
        if (!trigger.isEmpty())
            statements << trigger;
        QVERIFY(writeRecords(withStatements(statements)));
        const QStringList before = storedFields();
        MainWindow w;
        QVERIFY(startWindow(w));
        QSqlQuery query(w.database);
        if (trigger.isEmpty())
            QVERIFY(query.exec("PRAGMA query_only = 1"));
        {
            MessageBoxLog boxes;
            if (add) {
                QTest::mouseClick(w.ui->addGlobalField, Qt::LeftButton);
            } else {
                // Both rows are selected. In the trigger case the delete of "Two" succeeds until
                // "One" is refused, and the rollback brings "Two" back.
                selectRows(w, {0, 1});
                QTest::mouseClick(w.ui->deleteGlobalField, Qt::LeftButton);
            }
            QCOMPARE(boxes.titles, QStringList({"Error"}));
            QVERIFY2(boxes.texts.first().startsWith(message), qPrintable(boxes.texts.first()));
        }
        QCOMPARE(storedFields(), before);
        QCOMPARE(view(w)->rowCount(), 2);
        QCOMPARE(view(w)->index(0, 0).data().toString(), QString("One"));
        QCOMPARE(view(w)->index(1, 0).data().toString(), QString("Two"));
        auto *model = qobject_cast<QSqlTableModel *>(view(w));
        QVERIFY(model && !model->isDirty());
        // rollback returns false when no transaction is open, so this proves the failed change was
        // closed off.
        QVERIFY(!w.database.rollback()); // no transaction is left open

        QVERIFY(query.exec(trigger.isEmpty() ? "PRAGMA query_only = 0" : "DROP TRIGGER keep"));
        MessageBoxLog boxes;
        QTest::mouseClick(w.ui->addGlobalField, Qt::LeftButton);
        QCOMPARE(view(w)->rowCount(), 3);
        // With two rows left, the added field is "Global field 3", and its name is entry 6.
        QCOMPARE(storedFields().mid(6, 1), QStringList({"Global field 3"}));
        selectRows(w, {0});
        QTest::mouseClick(w.ui->deleteGlobalField, Qt::LeftButton);
        // An empty log means neither the add nor the delete showed any box.
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(view(w)->rowCount(), 2);
        QCOMPARE(storedFields().mid(0, 1), QStringList({"Two"}));
    }

    void deleteAsksForFieldsUsedInTemplates()
    {
        LabelTemplate first;
        first.id = "aa01";
        first.name = "First";
        // The template names B's id in upper case while B is stored in lower case, so finding its
        // use must ignore letter case.
        first.xml = "<Document jsonValue='{\"GlobalField\":\"{0000000B-0000-0000-0000-000000000000}\"}'/>";
        // The copy keeps the same xml, so both templates use field B.
        LabelTemplate second = first;
        second.id = "aa02";
        second.name = "Second";
        StoredRecords records = withStatements(fieldRows({{"A", "1", "{0000000a-0000-0000-0000-000000000000}"},
                                                          {"B", "2", "{0000000b-0000-0000-0000-000000000000}"},
                                                          {"C", "3", "{0000000c-0000-0000-0000-000000000000}"}}));
        records.templates = {first, second};
        MainWindow w;
        QVERIFY(startWindow(w, records));

        {
            MessageBoxLog boxes;
            w.ui->globalFieldsView->clearSelection();
            // With nothing selected, delete only warns and removes nothing.
            QTest::mouseClick(w.ui->deleteGlobalField, Qt::LeftButton);
            QCOMPARE(boxes.titles, QStringList({"Warning"}));
            QCOMPARE(boxes.texts, QStringList({"Please select one or more fields first."}));
        }
        {
            // Handled last-selected first: C goes, B is refused and A stays with it.
            int asked = 0;
            // The handler runs for each modal QMessageBox. It counts the questions and answers
            // Cancel.
            whenModal<QMessageBox>([&asked](QMessageBox *box) {
                ++asked;
                const auto cancel = box->button(QMessageBox::Cancel);
                QCOMPARE(box->windowTitle(), QString("Warning"));
                QCOMPARE(box->text(), QString("Global field \"B\" is used in template \"First\". Do you really "
                                              "want to delete it? You will have to correct all formulae that "
                                              "use this field."));
                QCOMPARE(box->icon(), QMessageBox::Warning);
                QVERIFY(box->standardButtons() == (QMessageBox::Ok | QMessageBox::Cancel));
                QVERIFY(cancel && box->defaultButton() == cancel);
                QVERIFY(!box->parentWidget());
                cancel->click();
            });
            selectRows(w, {0, 1, 2});
            QTest::mouseClick(w.ui->deleteGlobalField, Qt::LeftButton);
            // One question: C has no template use and is deleted without asking, B's refusal stops
            // the run, and A is never reached.
            QCOMPARE(asked, 1);
        }
        // Six entries are two rows: A and B stay, C is gone.
        QCOMPARE(storedFields().size(), 6);
        QCOMPARE(view(w)->rowCount(), 2);
        {
            // Used in two templates: asked twice; Ok twice deletes it.
            MessageBoxLog boxes({QMessageBox::Ok, QMessageBox::Ok});
            selectRows(w, {1});
            QTest::mouseClick(w.ui->deleteGlobalField, Qt::LeftButton);
            QCOMPARE(boxes.texts.size(), 2);
            QVERIFY(boxes.texts.at(1).contains("\"Second\""));
        }
        QCOMPARE(storedFields(), QStringList({"A", "1", "{0000000a-0000-0000-0000-000000000000}"}));
        QCOMPARE(view(w)->rowCount(), 1);
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because a Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(GlobalFieldsTest)
#include "tst_app_globalfields.moc"
