#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app_windowstart.h"
#include "sources/sourcesettings.h"
#include "store/dataloadfault.h"
#include "store/rowbatches.h"
#include "testutil.h"
#include "app_templates.h"
#include "app_twofieldlabel.h"
#include "store_faulthooks.h"

#include <QInputDialog>
#include <QLabel>
#include <QMovie>
#include <QStandardItemModel>

// QTest runs the private slots as tests, calling init() before each one, so every test starts from
// a fresh setup and empty user directories.
class RowsTest : public QObject
{
    Q_OBJECT

private:
    // Rebuilt in init(); its source, labelTemplate and bounds feed start(), and sourceFile() names
    // the SQLite file the checks read.
    InternalSetup setup;

    // Stored rows as "print|count|number|fa|fb".
    QStringList storedRows()
    {
        // selectOnFile returns every cell in one flat list, row after row, in the order of the
        // SELECT's columns.
        QStringList cells = selectOnFile(setup.sourceFile(), "SELECT print, count, number, fa, fb FROM AB12CD");
        QStringList rows;
        // The bound i + 4 keeps whole groups of five only: 10 cells give rows at i = 0 and 5; a
        // trailing partial group would be dropped.
        for (int i = 0; i + 4 < cells.size(); i += 5)
            rows << cells.mid(i, 5).join('|');
        return rows;
    }

    // The window as it is once the internal source and its template are chosen.
    void start(MainWindow &w, const QList<QStringList> &rows)
    {
        // The last argument pairs the source with its template and the rows the source starts
        // with.
        QVERIFY(startWindow(w, {{setup.labelTemplate}, {setup.source}, setup.bounds,
                                {{setup.source, setup.labelTemplate, rows}}}));
        // Later calls dereference model(w), so a window without a model stops the test here.
        QVERIFY(model(w));
    }

    // Returns whatever model the view shows now; during a reload this can be null, which
    // eventsWhileAnEditReloadsRows checks.
    QAbstractItemModel *model(MainWindow &w) { return w.ui->tableView->model(); }

    // The window selects single cells; the row of the selected one is removed.
    static void clickCell(MainWindow &w, int row, int column)
    {
        // Clicks the centre of the cell's visual rect, so the cell must be scrolled into view for
        // the click to land on it.
        QTableView *view = w.ui->tableView;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->visualRect(view->model()->index(row, column)).center());
        // A failing QCOMPARE here returns only from this helper; QTest still records the failure,
        // but the calling test goes on.
        QCOMPARE(view->selectionModel()->selectedIndexes().size(), 1);
    }

    static bool showsIcon(QAbstractButton *button, const QString &name)
    {
        // Both icons are rendered at 32 px and compared pixel by pixel; a null expected image,
        // from a missing resource, makes the check fail rather than match an empty icon.
        const QImage expected = QIcon(":/Icons/NewIcons/" + name).pixmap(32).toImage();
        return !expected.isNull() && button->icon().pixmap(32).toImage() == expected;
    }

    // Rows of several batches: number "n00000", fields "a0" and "b0", every third one checked.
    static QList<QStringList> manyRows(int count)
    {
        QList<QStringList> rows;
        for (int r = 0; r < count; ++r) {
            // The number is padded to five digits, so r = 7 gives "n00007"; with r % 3 == 0
            // checked, count rows hold (count + 2) / 3 checked ones, e.g. 10 rows check 0, 3, 6
            // and 9, and 12 / 3 = 4.
            rows << QStringList({r % 3 == 0 ? "true" : "false", "1", QString("n%1").arg(r, 5, 10, QChar('0')),
                                 QString("a%1").arg(r), QString("b%1").arg(r)});
        }
        return rows;
    }

    // Row r of manyRows as the table shows it: number, fields in the given order.
    static QStringList shownRow(const QAbstractItemModel *model, int row)
    {
        QStringList cells;
        // Stops before the last column, where the count is, and skips column 1, the check box,
        // leaving the number and the two field columns.
        for (int c = 0; c < model->columnCount() - 1; ++c) {
            if (c != 1)
                cells << model->index(row, c).data().toString();
        }
        return cells;
    }

    static bool showsWaitingAnimation(MainWindow &w)
    {
        // The waiting animation is a QLabel playing a movie in a separate top-level window; only a
        // visible one counts.
        for (QLabel *label : w.findChildren<QLabel *>()) {
            if (label->movie() && label->window() != &w && label->window()->isVisible())
                return true;
        }
        return false;
    }

    void toggleWithSpace(MainWindow &w, int row)
    {
        // Column 1 holds the check box; with focus and the current index on it, Space toggles it
        // through the view's own key handling.
        w.ui->tableView->setFocus();
        w.ui->tableView->setCurrentIndex(model(w)->index(row, 1));
        QTest::keyClick(w.ui->tableView, Qt::Key_Space);
    }

private slots:
    // Runs once before all tests; showsIcon compares against these resources, so a missing one
    // stops the run here.
    void initTestCase()
    {
        // Pulls the compiled-in icons out of the static application library.
        QVERIFY(QFile::exists(":/Icons/NewIcons/partially_checked.jpg"));
    }

    void init()
    {
        // Clears state left by the previous test before setup is rebuilt.
        resetUserDirectories();
        setup = InternalSetup();
        // The two-field label gives the table two field columns next to the number, check box and
        // count columns.
        setup.labelTemplate.xml = twoFieldLabelXml();
    }

    void checkAllButtonFollowsTheCheckedRows_data()
    {
        QTest::addColumn<QStringList>("prints");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("toolTip");
        // With no rows, or none checked, the button offers "Check all" and shows the unchecked
        // icon.
        QTest::newRow("empty table") << QStringList() << "0 row(s) selected" << "uncheck.jpg" << "Check all";
        QTest::newRow("none") << QStringList({"false", "no"}) << "0 row(s) selected" << "uncheck.jpg" << "Check all";
        QTest::newRow("the only row") << QStringList({"true"}) << "1 row(s) selected" << "check.jpg" << "Uncheck all";
        // "TRUE" counts as checked, so the check is not case-sensitive; one of two checked shows
        // the partially checked icon yet still offers "Uncheck all".
        QTest::newRow("one of two") << QStringList({"TRUE", "false"}) << "1 row(s) selected"
                                    << "partially_checked.jpg" << "Uncheck all";
    }

    void checkAllButtonFollowsTheCheckedRows()
    {
        QFETCH(QStringList, prints);
        QFETCH(QString, label);
        QFETCH(QString, icon);
        QFETCH(QString, toolTip);
        QList<QStringList> rows;
        // Every row gets count "1", number "n<i>" and empty fields; only the print value varies.
        for (int i = 0; i < prints.size(); ++i)
            rows << QStringList({prints.at(i), "1", QString("n%1").arg(i), "", ""});
        MainWindow w;
        start(w, rows);
        QCOMPARE(w.ui->selectedRowsCountLabel->text(), label);
        QVERIFY(showsIcon(w.ui->selectAllBtn, icon));
        QCOMPARE(w.ui->selectAllBtn->toolTip(), toolTip);
    }

    void checkBoxToggleIsStoredAtOnce()
    {
        MainWindow w;
        start(w, {{"false", "1", "n0", "a", "b"}, {"false", "1", "n1", "c", "d"}});
        // Row 1 is n1; the file must hold its new state right after the key press, with no save
        // step.
        toggleWithSpace(w, 1);
        QCOMPARE(model(w)->index(1, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(storedRows(), QStringList({"false|1|n0|a|b", "true|1|n1|c|d"}));
        QCOMPARE(w.ui->selectedRowsCountLabel->text(), QStringLiteral("1 row(s) selected"));
        QVERIFY(showsIcon(w.ui->selectAllBtn, "partially_checked.jpg"));
        // With both rows checked the icon switches from partially checked to checked.
        toggleWithSpace(w, 0);
        QCOMPARE(storedRows(), QStringList({"true|1|n0|a|b", "true|1|n1|c|d"}));
        QCOMPARE(w.ui->selectAllBtn->toolTip(), QStringLiteral("Uncheck all"));
        QVERIFY(showsIcon(w.ui->selectAllBtn, "check.jpg"));
        toggleWithSpace(w, 0);
        QCOMPARE(storedRows(), QStringList({"false|1|n0|a|b", "true|1|n1|c|d"}));
    }

    void checkAllAndUncheckAll()
    {
        MainWindow w;
        start(w, {{"true", "1", "n0", "", ""}, {"false", "2", "n1", "", ""}, {"false", "3", "n2", "", ""}});
        // One checked row of three is enough for the button to offer "Uncheck all".
        QCOMPARE(w.ui->selectAllBtn->toolTip(), QStringLiteral("Uncheck all"));
        // Some rows checked: the click unchecks every row.
        QTest::mouseClick(w.ui->selectAllBtn, Qt::LeftButton);
        for (int r = 0; r < 3; ++r)
            QCOMPARE(model(w)->index(r, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // Only print changes; counts 1, 2 and 3 stay as they were.
        QCOMPARE(storedRows(), QStringList({"false|1|n0||", "false|2|n1||", "false|3|n2||"}));
        QCOMPARE(w.ui->selectedRowsCountLabel->text(), QStringLiteral("0 row(s) selected"));
        QCOMPARE(w.ui->selectAllBtn->toolTip(), QStringLiteral("Check all"));
        QVERIFY(showsIcon(w.ui->selectAllBtn, "uncheck.jpg"));

        QTest::mouseClick(w.ui->selectAllBtn, Qt::LeftButton);
        QCOMPARE(storedRows(), QStringList({"true|1|n0||", "true|2|n1||", "true|3|n2||"}));
        QCOMPARE(w.ui->selectedRowsCountLabel->text(), QStringLiteral("3 row(s) selected"));
        QCOMPARE(w.ui->selectAllBtn->toolTip(), QStringLiteral("Uncheck all"));
        QVERIFY(showsIcon(w.ui->selectAllBtn, "check.jpg"));

        // The label is still recounted on single toggles afterwards.
        toggleWithSpace(w, 2);
        QCOMPARE(w.ui->selectedRowsCountLabel->text(), QStringLiteral("2 row(s) selected"));
    }

    void setCountForEveryRow()
    {
        MainWindow w;
        start(w, {{"true", "1", "n0", "", ""}, {"false", "5", "n1", "", ""}});
        int opensAt = -1;
        // whenModal must be set before the click, because the dialog blocks inside the click until
        // it is answered.
        whenModal<QInputDialog>([&](QInputDialog *dialog) {
            opensAt = dialog->intValue();
            dialog->setIntValue(7);
            dialog->accept();
        });
        QTest::mouseClick(w.ui->setCountBtn, Qt::LeftButton);
        // The dialog opens at 1 though row 1 holds 5.
        QCOMPARE(opensAt, 1);
        QCOMPARE(model(w)->index(0, 4).data().toString(), QStringLiteral("7"));
        // The count is shown as text "7" and held as the int 7 under EditRole.
        QCOMPARE(model(w)->index(1, 4).data(Qt::EditRole).toInt(), 7);
        QCOMPARE(storedRows(), QStringList({"true|7|n0||", "false|7|n1||"}));

        // A rejected dialog changes nothing, even with a value typed in.
        whenModal<QInputDialog>([](QInputDialog *dialog) {
            dialog->setIntValue(9);
            dialog->reject();
        });
        QTest::mouseClick(w.ui->setCountBtn, Qt::LeftButton);
        QCOMPARE(model(w)->index(0, 4).data().toString(), QStringLiteral("7"));
        QCOMPARE(storedRows(), QStringList({"true|7|n0||", "false|7|n1||"}));
    }

    // Check all and set count write the table with one statement: each row
    // whose value changes is written once, the others not at all, and single
    // edits are written back as before.
    void bulkChangesWriteEachChangedRowOnce()
    {
        MainWindow w;
        start(w, {{"true", "1", "n0", "", ""}, {"false", "5", "n1", "", ""}, {"false", "1", "n2", "", ""}});
        // Each UPDATE on AB12CD adds one LOG row, so the log shows how many times each row was
        // written.
        QVERIFY(runOnFile(setup.sourceFile(), {"CREATE TABLE LOG (number TEXT, print TEXT, count TEXT)",
                                               "CREATE TRIGGER logged AFTER UPDATE ON AB12CD BEGIN "
                                               "INSERT INTO LOG VALUES (NEW.number, NEW.print, NEW.count); END"}));
        // Reads the log and then empties it, so each check sees only the writes of the step just
        // before it.
        auto takeLog = [this]() {
            const QStringList cells = selectOnFile(setup.sourceFile(), "SELECT number, print, count FROM LOG");
            QStringList rows;
            for (int i = 0; i + 2 < cells.size(); i += 3)
                rows << cells.mid(i, 3).join('|');
            runOnFile(setup.sourceFile(), {"DELETE FROM LOG"});
            return rows;
        };
        MessageBoxLog boxes;

        // "Uncheck all" first, since one row is checked.
        QTest::mouseClick(w.ui->selectAllBtn, Qt::LeftButton);
        // Only n0 was checked, so only n0 is written.
        QCOMPARE(takeLog(), QStringList({"n0|false|1"}));
        QTest::mouseClick(w.ui->selectAllBtn, Qt::LeftButton);
        QCOMPARE(takeLog(), QStringList({"n0|true|1", "n1|true|5", "n2|true|1"}));
        w.setCountForAllRows(5);
        // n1 already holds 5 and is not written; n0 and n2 change from 1.
        QCOMPARE(takeLog(), QStringList({"n0|true|5", "n2|true|5"}));
        toggleWithSpace(w, 1);
        QCOMPARE(takeLog(), QStringList({"n1|false|5"}));
        // Column 4 is the count; the typed edit is written on its own row.
        typeIntoCell(w.ui->tableView, 2, 4, "9");
        QCOMPARE(takeLog(), QStringList({"n2|true|9"}));
        QCOMPARE(storedRows(), QStringList({"true|5|n0||", "false|5|n1||", "true|9|n2||"}));
        // No step of the bulk or single writes raised a message box.
        QVERIFY(boxes.texts.isEmpty());
    }

    void editsAreWrittenBackByNumber()
    {
        MainWindow w;
        start(w, {{"true", "1", "n0", "a0", "b0"}, {"true", "1", "n1", "a1", "b1"}});
        // Column 3 is the field stored as fb, so "new B" lands in fb of n1.
        typeIntoCell(w.ui->tableView, 1, 3, "new B");
        QCOMPARE(storedRows(), QStringList({"true|1|n0|a0|b0", "true|1|n1|a1|new B"}));
        // Typed text "12" is stored as "12" and read back as the int 12 under EditRole.
        typeIntoCell(w.ui->tableView, 0, 4, "12");
        QCOMPARE(model(w)->index(0, 4).data(Qt::EditRole).toInt(), 12);
        QCOMPARE(storedRows(), QStringList({"true|12|n0|a0|b0", "true|1|n1|a1|new B"}));
        // The hidden number column is never written.
        model(w)->setData(model(w)->index(0, 0), "changed");
        QCOMPARE(storedRows(), QStringList({"true|12|n0|a0|b0", "true|1|n1|a1|new B"}));
    }

    // Another program deletes a row the window shows: the operator's edit of
    // it reaches no row and is reported as a failed write; the cell keeps
    // what the operator did, and the other rows are still written. A row that
    // already holds the new value is written without a word.
    void editOfARowGoneElsewhereIsReported_data()
    {
        QTest::addColumn<int>("column");
        // A null text means the edit is a Space toggle of the check box rather than typing.
        QTest::addColumn<QString>("text");    // typed into the cell; none toggles the check box
        QTest::addColumn<QString>("outside"); // the other program's statement
        QTest::addColumn<QString>("box");     // the error box's text, none when no box
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("otherRow"); // the next row once edited the same way
        // Run before the edits, while the window still shows n1 as row 1.
        const QString deleted = "DELETE FROM AB12CD WHERE number = 'n1'";
        const QStringList withoutRow = {"false|1|n0|a0|b0", "false|1|n2|a2|b2"};
        QTest::newRow("check box, row deleted")
            << 1 << QString() << deleted << "SQLite error!" << withoutRow << "true|1|n2|a2|b2";
        QTest::newRow("count, row deleted") << 4 << "8" << deleted << "SQLite error!" << withoutRow << "false|8|n2|a2|b2";
        QTest::newRow("field, row deleted") << 2 << "new" << deleted << "SQLite error!" << withoutRow
                                            << "false|1|n2|new|b2";
        // The toggle wants print = 'true', which the other program already stored, so no error box
        // is expected.
        QTest::newRow("check box, state stored meanwhile")
            << 1 << QString() << "UPDATE AB12CD SET print = 'true' WHERE number = 'n1'" << QString()
            << QStringList({"false|1|n0|a0|b0", "true|1|n1|a1|b1", "false|1|n2|a2|b2"}) << "true|1|n2|a2|b2";
        QTest::newRow("field, text stored meanwhile")
            << 3 << "new" << "UPDATE AB12CD SET fb = 'new' WHERE number = 'n1'" << QString()
            << QStringList({"false|1|n0|a0|b0", "false|1|n1|a1|new", "false|1|n2|a2|b2"}) << "false|1|n2|a2|new";
    }

    void editOfARowGoneElsewhereIsReported()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, outside);
        QFETCH(QString, box);
        QFETCH(QStringList, after);
        QFETCH(QString, otherRow);
        MainWindow w;
        start(w, {{"false", "1", "n0", "a0", "b0"}, {"false", "1", "n1", "a1", "b1"}, {"false", "1", "n2", "a2", "b2"}});
        QVERIFY(runOnFile(setup.sourceFile(), {outside}));
        // Edits the same way on any row, so row 2 repeats what was done to row 1.
        const auto edit = [&](int row) {
            if (text.isNull())
                toggleWithSpace(w, row);
            else
                typeIntoCell(w.ui->tableView, row, column, text);
        };
        // For toggles the cell must show Checked; for typed edits it must show exactly the typed
        // text.
        const auto shown = [&](int row) {
            const QModelIndex cell = model(w)->index(row, column);
            return text.isNull() ? cell.data(Qt::CheckStateRole).toInt() == Qt::Checked : cell.data().toString() == text;
        };
        {
            // Each MessageBoxLog is scoped to one edit, so the boxes counted belong to that edit
            // alone.
            MessageBoxLog boxes;
            edit(1);
            QCOMPARE(boxes.texts, box.isNull() ? QStringList() : QStringList({box}));
            if (!box.isNull())
                QCOMPARE(boxes.titles.first(), QStringLiteral("Error"));
        }
        // The cell keeps the operator's edit even when the write reached no row.
        QVERIFY(shown(1));
        QCOMPARE(storedRows(), after);
        {
            MessageBoxLog boxes;
            edit(2);
            QVERIFY(boxes.texts.isEmpty());
        }
        QVERIFY(shown(2));
        // n2 is the last stored row in every case, so its write shows that later edits still reach
        // the file.
        QCOMPARE(storedRows().last(), otherRow);
    }

    void addAndRemoveRows()
    {
        MainWindow w;
        start(w, {{"false", "1", "n0", "a0", ""}, {"false", "1", "n1", "a1", ""}, {"false", "1", "n2", "a2", ""}});
        QTest::mouseClick(w.ui->addRowBtn, Qt::LeftButton);
        QCOMPARE(model(w)->rowCount(), 4);
        // Column 0 of the new row holds its number, a 32-character key rather than an "n" number.
        const QString key = model(w)->index(3, 0).data().toString();
        QCOMPARE(key.size(), 32);
        // A new row is stored checked, with count 1 and empty fields, and raises the label to 1.
        QCOMPARE(storedRows().last(), QString("true|1|" + key + "||"));
        QCOMPARE(w.ui->selectedRowsCountLabel->text(), QStringLiteral("1 row(s) selected"));

        // Nothing selected: nothing removed.
        w.ui->tableView->clearSelection();
        QTest::mouseClick(w.ui->removeRowBtn, Qt::LeftButton);
        QCOMPARE(model(w)->rowCount(), 4);

        // Row 1 is n1; selecting one of its cells is enough to remove the row.
        clickCell(w, 1, 2);
        QTest::mouseClick(w.ui->removeRowBtn, Qt::LeftButton);
        QCOMPARE(model(w)->rowCount(), 3);
        QCOMPARE(storedRows(), QStringList({"false|1|n0|a0|", "false|1|n2|a2|", "true|1|" + key + "||"}));
        // After the removal the added row is row 2; it was the only checked row, so the label
        // drops to 0.
        clickCell(w, 2, 2);
        QTest::mouseClick(w.ui->removeRowBtn, Qt::LeftButton);
        QCOMPARE(w.ui->selectedRowsCountLabel->text(), QStringLiteral("0 row(s) selected"));
    }

    void failedWritesAreReportedOnceAndRolledBack_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("read-only database") << "readonly";
        QTest::newRow("one row refused") << "trigger";
    }

    void failedWritesAreReportedOnceAndRolledBack()
    {
        QFETCH(QString, fault);
        MainWindow w;
        start(w, {{"false", "1", "n0", "", ""}, {"false", "1", "n1", "", ""}, {"false", "1", "n2", "", ""}});
        QString expected;
        if (fault == "readonly") {
            // The connection named source.id + ".sqlite" is the window's, so query_only blocks the
            // window's writes while the tests' own reads still work.
            QSqlQuery q(QSqlDatabase::database(setup.source.id + ".sqlite"));
            QVERIFY(q.exec("PRAGMA query_only = 1"));
            expected = "readonly";
        } else {
            // Only updates of n1 are aborted, yet n0 and n2 must stay unwritten too, since the
            // bulk write is one statement.
            QVERIFY(runOnFile(setup.sourceFile(), {"CREATE TRIGGER refuse BEFORE UPDATE ON AB12CD "
                                                   "WHEN NEW.number = 'n1' BEGIN SELECT RAISE(ABORT, 'row refused'); END"}));
            expected = "row refused";
        }
        const QStringList before = storedRows();
        {
            MessageBoxLog boxes;
            QTest::mouseClick(w.ui->selectAllBtn, Qt::LeftButton);
            // The whole bulk action raises one box, not one per row.
            QCOMPARE(boxes.texts.size(), 1);
            QCOMPARE(boxes.titles.first(), QStringLiteral("Error"));
            QVERIFY2(boxes.texts.first().contains(expected), qPrintable(boxes.texts.first()));
        }
        // Nothing half-way in the file; the table shows what the operator did.
        QCOMPARE(storedRows(), before);
        // The file is unchanged, but the model keeps all three rows checked.
        QCOMPARE(w.ui->selectedRowsCountLabel->text(), QStringLiteral("3 row(s) selected"));
        {
            MessageBoxLog boxes;
            // In the trigger case this write also touches n1, so it fails as a whole.
            w.setCountForAllRows(4);
            QCOMPARE(boxes.texts.size(), 1);
        }
        QCOMPARE(storedRows(), before);
        {
            MessageBoxLog boxes;
            // Row 1 is n1, which both faults refuse.
            toggleWithSpace(w, 1);
            QCOMPARE(boxes.texts.size(), 1);
            QVERIFY2(boxes.texts.first().contains(expected), qPrintable(boxes.texts.first()));
        }
        // The trigger refuses only updates, so the insert of a new row fails only on the read-only
        // connection.
        if (fault == "readonly") {
            MessageBoxLog boxes;
            QTest::mouseClick(w.ui->addRowBtn, Qt::LeftButton);
            QCOMPARE(boxes.texts.size(), 1);
            QCOMPARE(model(w)->rowCount(), 4); // the model keeps the new row
            QCOMPARE(storedRows(), before);
        }
        // The connection works again once the fault is gone.
        if (fault == "readonly") {
            QSqlQuery q(QSqlDatabase::database(setup.source.id + ".sqlite"));
            QVERIFY(q.exec("PRAGMA query_only = 0"));
            // The model still shows all checked, so the first click unchecks all and the second
            // checks all, and each must now reach the file.
            QTest::mouseClick(w.ui->selectAllBtn, Qt::LeftButton);
            QTest::mouseClick(w.ui->selectAllBtn, Qt::LeftButton);
            QCOMPARE(storedRows(), QStringList({"true|1|n0||", "true|1|n1||", "true|1|n2||"}));
        }
    }

    // An internal source of several batches of rows loads at start-up with
    // the window's events running between the batches, the window disabled
    // and the waiting animation shown meanwhile; then the table shows every
    // row in table order and the window is enabled again.
    void largeInternalSourceLoadsWhileEventsRun()
    {
        // Two full batches plus 100 rows, so the load takes three batches with a partial last one.
        const int count = 2 * RowBatches::BatchSize + 100;
        MainWindow w;
        bool held = false;
        bool ranDuringLoad = false;
        bool disabled = false;
        bool waiting = false;
        {
            // The hook runs at each "pause"; the queued call runs only if the event loop turns
            // during the load, which ranDuringLoad then proves.
            const ActionAtHookPoint hold(dataLoadFaultHook, "pause", [&]() {
                held = true;
                // The sources join the list once their rows are loaded.
                QMetaObject::invokeMethod(&w, [&]() {
                    ranDuringLoad = w.sources.isEmpty();
                    disabled = !w.isEnabled();
                    waiting = showsWaitingAnimation(w);
                }, Qt::QueuedConnection);
            });
            // Inside the scope of hold, so the hook is active only for this start-up.
            start(w, manyRows(count));
        }
        QVERIFY(held);
        QVERIFY(ranDuringLoad);
        QVERIFY(disabled);
        QVERIFY(waiting);
        QVERIFY(w.isEnabled());
        QVERIFY(!showsWaitingAnimation(w));
        QCOMPARE(model(w)->rowCount(), count);
        // Rows at the batch edges: first row, last of batch one, first of batch two, and the very
        // last.
        for (int r : {0, RowBatches::BatchSize - 1, RowBatches::BatchSize, count - 1}) {
            QCOMPARE(shownRow(model(w), r),
                     QStringList({QString("n%1").arg(r, 5, 10, QChar('0')), QString("a%1").arg(r), QString("b%1").arg(r)}));
        }
        QVERIFY(w.ui->tableView->isColumnHidden(0));
        // manyRows checks every third row, so (count + 2) / 3 rows are selected.
        QCOMPARE(w.ui->selectedRowsCountLabel->text(), QString("%1 row(s) selected").arg((count + 2) / 3));
    }

    // A template edit that moves fields reloads the rows of a large internal
    // source with the window's events running between batches. What happens
    // meanwhile never reaches the half reloaded table: a reload asked for
    // waits until the rows are in, a click on the disabled window deletes
    // no source, a closed window lets the load end.
    void eventsWhileAnEditReloadsRows_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("reload asked") << "reload";
        QTest::newRow("source deletion clicked") << "delete";
        QTest::newRow("window closed") << "close";
    }

    void eventsWhileAnEditReloadsRows()
    {
        QFETCH(QString, meanwhile);
        const int count = 2 * RowBatches::BatchSize + 100;
        MainWindow w;
        start(w, manyRows(count));
        const QPointer<QAbstractItemModel> rows = model(w);
        // Removes the fa text element and appends it again before </Formatting>, so fa follows fb
        // and the headers read B, A.
        const QString moved = QString(twoFieldLabelXml())
                                  .replace("<text id=\"fa\" fieldname=\"A\" static=\"false\"/>", "")
                                  .replace("</Formatting>", "<text id=\"fa\" fieldname=\"A\" static=\"false\"/></Formatting>");
        // The designer returns the moved XML; the name prompt that follows is answered "Label".
        DesignerSwitches designer;
        designer.acceptReturning(moved);
        answerNamePrompt("Label");
        bool held = false;
        // Both start non-null, so null values later prove the hook saw the view without a model.
        QAbstractItemModel *shownBefore = rows;
        QAbstractItemModel *shownAfter = rows;
        {
            // The second pause: the window is disabled from the first one on.
            const ActionAtHookPoint hold(dataLoadFaultHook, "pause", [&]() {
                held = true;
                shownBefore = model(w);
                if (meanwhile == "reload")
                    w.reloadSource();
                else if (meanwhile == "delete")
                    QTest::mouseClick(w.ui->deleteSourceBtn, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
                else
                    w.close();
                // Lets the reload request, click or close be handled while the load is paused.
                QCoreApplication::processEvents();
                shownAfter = model(w);
            }, 2);
            // The template edit starts the reload the hook pauses.
            clickButton(w.ui->editTemplateBtn);
        }
        QVERIFY(held);
        QVERIFY(!shownBefore);
        QVERIFY(!shownAfter);
        // The click on the disabled window deleted no source.
        QCOMPARE(w.sources.size(), 1);
        // The QPointer still holds the old model, so the same model object is shown again after
        // the reload.
        QCOMPARE(model(w), rows.data());
        QCOMPARE(model(w)->rowCount(), count);
        // Columns 2 and 3 are the two field columns, now in the moved order.
        QCOMPARE(headersOf(model(w)).mid(2, 2), QStringList({"B", "A"}));
        for (int r : {0, RowBatches::BatchSize, count - 1}) {
            // shownRow now gives number, fb value, fa value, following the new header order.
            QCOMPARE(shownRow(model(w), r),
                     QStringList({QString("n%1").arg(r, 5, 10, QChar('0')), QString("b%1").arg(r), QString("a%1").arg(r)}));
        }
        QVERIFY(w.ui->tableView->isColumnHidden(0));
        QCOMPARE(w.ui->selectedRowsCountLabel->text(), QString("%1 row(s) selected").arg((count + 2) / 3));
        QVERIFY(w.isEnabled());
        QVERIFY(!showsWaitingAnimation(w));
        // A close asked for during the edit follows once the edit is stored.
        if (meanwhile == "close")
            QTRY_VERIFY(!w.isVisible());
        else
            QVERIFY(w.isVisible());
        // The reload lost no stored row.
        QCOMPARE(selectOnFile(setup.sourceFile(), "SELECT count(*) FROM AB12CD"), QStringList({QString::number(count)}));
        // The rows are still written back where they came from.
        toggleWithSpace(w, 1);
        // n00001 is row 1; the toggle must reach that row in the file.
        QCOMPARE(selectOnFile(setup.sourceFile(), "SELECT print FROM AB12CD WHERE number = 'n00001'"), QStringList({"true"}));
    }

    // A close asked for while a cleared table lets its rows go, a batch at a
    // time with the window's events running, waits for the load: the window
    // closes once the emptied table is shown again, as after an edit.
    void closeWhileAClearedTableEmptiesFollowsTheLoad()
    {
        const int count = 2 * RowBatches::BatchSize + 100;
        MainWindow w;
        start(w, manyRows(count));
        const QPointer<QAbstractItemModel> rows = model(w);
        QAbstractItemModel *shownAtClose = rows;
        int rowsAtClose = -1;
        // Records the model and its row count at the moment the window hides; -1 means the model
        // was gone.
        OnHide hidden(&w, [&]() {
            shownAtClose = model(w);
            rowsAtClose = rows ? rows->rowCount() : -1;
        });
        // Answers Yes to the confirmation clearTable asks.
        MessageBoxLog answers({QMessageBox::Yes});
        bool held = false;
        {
            const ActionAtHookPoint hold(dataLoadFaultHook, "pause", [&]() {
                held = true;
                // close() returns false while the rows are still being let go, and the window
                // stays visible.
                QVERIFY(!w.close());
                QVERIFY(w.isVisible());
            });
            // Empties the table a batch at a time, with the hook pausing between batches.
            w.clearTable();
        }
        QVERIFY(held);
        QCOMPARE(answers.texts, QStringList({"Delete all data?"}));
        QTRY_VERIFY(!w.isVisible());
        // The window hides only after the same model is shown again, now with no rows.
        QCOMPARE(shownAtClose, rows.data());
        QCOMPARE(rowsAtClose, 0);
        QCOMPARE(selectOnFile(setup.sourceFile(), "SELECT count(*) FROM AB12CD"), QStringList({"0"}));
    }

    void fileSourceChangesOnlyTheTable()
    {
        // A CSV source with one field c1, bound to template field fa.
        DataSource csv;
        csv.type = Csv;
        csv.id = "c5v";
        csv.name = "Rows";
        csv.path = dataDirectory() + "/rows.csv";
        csv.settings = csvSettingsText("UTF-8", ";", false, false, false, false);
        csv.fields = {Field("c1", "A")};
        MainWindow w;
        // The last list gives csv.path the text "x\n", one row.
        QVERIFY(startWindow(w, {{setup.labelTemplate}, {csv}, {FieldBound(csv.id, "c1", setup.labelTemplate.id, "fa")},
                                {}, {{csv.path, "x\n"}}}));
        // File sources are shown through a QStandardItemModel, not the internal model.
        auto *csvModel = qobject_cast<QStandardItemModel *>(model(w));
        QVERIFY(csvModel);
        QCOMPARE(w.ui->selectAllBtn->toolTip(), QStringLiteral("Check all"));
        MessageBoxLog boxes;
        w.on_selectAllBtn_clicked();
        // In this model the check box is column 0 and the count column 2, unlike the internal
        // layout.
        QCOMPARE(csvModel->item(0, 0)->checkState(), Qt::Checked);
        QCOMPARE(w.ui->selectedRowsCountLabel->text(), QStringLiteral("1 row(s) selected"));
        w.setCountForAllRows(3);
        QCOMPARE(csvModel->item(0, 2)->data(Qt::EditRole).toInt(), 3);
        // Neither bulk action raised a box, though the file source is never written.
        QVERIFY(boxes.texts.isEmpty());
    }
};

// The moc include is needed because RowsTest declares Q_OBJECT in this .cpp file.
QTEST_MAIN(RowsTest)
#include "tst_app_rows.moc"
