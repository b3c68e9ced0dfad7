// The selected-rows label and the check-all button follow every operation on
// the rows table exactly as a recount of the check column would, and keeping
// them up to date costs the rows that change, not the whole table.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app_windowstart.h"
#include "sources/sourcesettings.h"
#include "store/rowmodel.h"
#include "store/translation.h"
#include "store_sourcerecords.h"
#include "testutil.h"
#include "app_printing.h"

#include <QStandardItemModel>
#include <memory>

namespace {

// Two data items, so that the rows print.
const QString labelXml = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Data><Formatting Height=\"40\" Width=\"60\">"
    "<text id=\"fa\" fieldname=\"A\" static=\"false\"/>"
    "<text id=\"fb\" fieldname=\"B\" static=\"false\"/>"
    "</Formatting><Labels/></Data>");

// How often the check cells of the rows table are read and written.
struct CheckCounts
{
    // Counts data() calls for Qt::CheckStateRole, including those the view makes while painting
    // the rows it shows.
    int reads = 0;
    // Counts setData() calls for Qt::CheckStateRole, whether or not the state actually changes.
    int writes = 0;
};

// A check cell that counts.
class CountingCheckItem : public QStandardItem
{
public:
    // Copies the replaced cell's data and flags through QStandardItem's copy constructor; `counts`
    // is not owned and must outlive the model's items.
    CountingCheckItem(const QStandardItem &cell, CheckCounts *counts) : QStandardItem(cell), counts(counts) {}

    // Only check state reads are counted; every other role passes straight through, so text and
    // count cells do not inflate the total.
    QVariant data(int role) const override
    {
        if (role == Qt::CheckStateRole)
            ++counts->reads;
        return QStandardItem::data(role);
    }
    void setData(const QVariant &value, int role) override
    {
        if (role == Qt::CheckStateRole)
            ++counts->writes;
        QStandardItem::setData(value, role);
    }
    // A clone shares the same counts, so copies the model makes keep adding to the one total.
    QStandardItem *clone() const override { return new CountingCheckItem(*this, counts); }

private:
    CheckCounts *counts;
};

// Append mode keeps the lines already there, so the watcher sees only the new line; the file
// closes when `f` leaves scope, which flushes the write.
void appendToFile(const QString &file, const QString &text)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::Append));
    f.write(text.toUtf8());
}

} // namespace

class CheckedRowsTest : public QObject
{
    Q_OBJECT

private:
    // Reset in init(); startInternal() takes its template, source and bindings from here.
    InternalSetup setup;
    QString watchedFile;
    // Numbers the appended lines so each is distinct: the first is "wline1;vline1", the second
    // "wline2;vline2".
    int linesWritten = 0;

    static QAbstractItemModel *model(MainWindow &w) { return w.ui->tableView->model(); }
    static int checkColumnOf(MainWindow &w) { return checkColumn(w.currentSource.type); }

    // The rows whose check cell holds Qt::Checked, counted from scratch.
    static int recount(MainWindow &w)
    {
        // A missing model counts as zero checked rows; only Qt::Checked counts, so a partially
        // checked cell adds nothing.
        QAbstractItemModel *rows = model(w);
        int checked = 0;
        for (int r = 0; rows && r < rows->rowCount(); ++r)
            checked += rows->index(r, checkColumnOf(w)).data(Qt::CheckStateRole).toInt() == Qt::Checked ? 1 : 0;
        return checked;
    }

    static void verifyLabelIsRecount(MainWindow &w, const QString &step)
    {
        const int checked = recount(w);
        // Built with the same plural translation the window uses, so 10 checked rows give "10
        // row(s) selected", as oneChangedRowIsNotARecount expects.
        const QString label = GeneralContext::tr("%n row(s) selected", nullptr, checked);
        QVERIFY2(w.ui->selectedRowsCountLabel->text() == label,
                 qPrintable(QStringLiteral("after \"%1\": the label says \"%2\", a recount \"%3\"")
                                .arg(step, w.ui->selectedRowsCountLabel->text(), label)));
        // With no row checked the button offers "Check all"; with any row checked it offers
        // "Uncheck all".
        const QString toolTip = checked == 0 ? QStringLiteral("Check all") : QStringLiteral("Uncheck all");
        QVERIFY2(w.ui->selectAllBtn->toolTip() == toolTip,
                 qPrintable(QStringLiteral("after \"%1\": the button says \"%2\"").arg(step, w.ui->selectAllBtn->toolTip())));
    }

    void startInternal(MainWindow &w, const QList<QStringList> &rows)
    {
        setup.labelTemplate.xml = labelXml;
        QVERIFY(startWindow(w, {{setup.labelTemplate}, {setup.source}, setup.bounds, {{setup.source, setup.labelTemplate, rows}}}));
        QVERIFY(model(w));
    }

    // A CSV source of two fields bound to A and B, tracked, printing new lines
    // at once when asked.
    void startTrackedCsv(MainWindow &w, const QStringList &lines, bool autoPrint)
    {
        setup.labelTemplate.xml = labelXml;
        DataSource csv = sourceRecord(Csv, QStringLiteral("c5vsource"), watchedFile,
                                      csvSettingsText(QStringLiteral("UTF-8"), QStringLiteral(";"), false, true, autoPrint, false),
                                      {Field(QStringLiteral("c1"), QStringLiteral("A")), Field(QStringLiteral("c2"), QStringLiteral("B"))});
        csv.name = QStringLiteral("Watched");
        const QList<FieldBound> bounds{FieldBound(csv.id, QStringLiteral("c1"), setup.labelTemplate.id, QStringLiteral("fa")),
                                       FieldBound(csv.id, QStringLiteral("c2"), setup.labelTemplate.id, QStringLiteral("fb"))};
        // Joining with '\n' and adding a final '\n' makes the first appended line start on a line
        // of its own.
        QVERIFY(startWindow(w, {{setup.labelTemplate}, {csv}, bounds, {}, {{watchedFile, (lines.join('\n') + '\n').toUtf8()}}}));
        QVERIFY(model(w));
        // Without a running watcher thread, each "watched line" step would only wait for its
        // timeout.
        QVERIFY(w.csvWatcherThread->isRunning());
    }

    // The lines "a<n>;b<n>" for n from 0.
    static QStringList numberedLines(int count)
    {
        QStringList lines;
        for (int n = 0; n < count; ++n)
            lines << QStringLiteral("a%1;b%1").arg(n);
        return lines;
    }

    // Puts counting check cells in place of those the reader made, quietly,
    // as they hold the same; then checks the first `checkedRows` rows.
    static void countCheckCells(MainWindow &w, CheckCounts *counts, int checkedRows)
    {
        // A failed QVERIFY here returns from this helper only, so callers check
        // QTest::currentTestFailed() or the following compare fails.
        auto *rows = qobject_cast<QStandardItemModel *>(model(w));
        QVERIFY(rows);
        const int column = checkColumnOf(w);
        {
            // Signals are blocked while cells are swapped: the new cells hold the same check
            // states, so the window has nothing to recount.
            const QSignalBlocker quiet(rows);
            for (int r = 0; r < rows->rowCount(); ++r)
                rows->setItem(r, column, new CountingCheckItem(*rows->item(r, column), counts));
        }
        // These checks go through the model with signals on, so the window counts them; callers
        // reset the counters afterwards.
        for (int r = 0; r < checkedRows; ++r)
            QVERIFY(rows->setData(rows->index(r, column), Qt::Checked, Qt::CheckStateRole));
    }

    static void clickCheckBox(MainWindow &w, int row)
    {
        QTableView *view = w.ui->tableView;
        // Scrolling first puts the cell on screen, e.g. row 20 of 5000, so its visual rectangle is
        // real.
        const QModelIndex index = model(w)->index(row, checkColumnOf(w));
        view->scrollTo(index);
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.rect = view->visualRect(index);
        // The option is set up as the view's delegate sets it, so the style returns the check
        // box's rectangle and the click toggles it.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    }

    static int visibleRows(MainWindow &w)
    {
        int shown = 0;
        for (int r = 0; r < model(w)->rowCount(); ++r)
            shown += w.ui->tableView->isRowHidden(r) ? 0 : 1;
        return shown;
    }

    // Searches for the B value of row 0, which no other row holds; with
    // print-when-found on, the table is shown whole again after the print.
    static void searchRowZero(MainWindow &w, bool printWhenFound = false)
    {
        const QString text = model(w)->index(0, checkColumnOf(w) + 2).data().toString();
        QVERIFY(text.size() > 2);
        w.ui->searchLineEdit->setText(text);
        QTest::keyClick(w.ui->searchLineEdit, Qt::Key_Return);
        // With print-when-found on, the filter is lifted after the print, so waiting for one
        // visible row could fail.
        if (!printWhenFound)
            QTRY_COMPARE(visibleRows(w), 1);
    }

    // One operator's action on the table.
    void apply(MainWindow &w, const QString &step)
    {
        QAbstractItemModel *rows = model(w);
        // Taken before the step, so "add row", "remove row 0" and "watched line" can compare
        // counts against it.
        const int before = rows ? rows->rowCount() : 0;
        // The question before clearing a table is answered below; every
        // other box is a failure.
        std::unique_ptr<BoxCollector> boxes;
        // The "clear table" step answers its own confirmation with a MessageBoxLog, so no
        // collector may catch that box.
        if (step != "clear table")
            boxes.reset(new BoxCollector);
        if (step.startsWith("click row ")) {
            // mid(10) skips "click row ": "click row 20" clicks row 20.
            clickCheckBox(w, step.mid(10).toInt());
        } else if (step == "space on row 1") {
            // Focus and the current index on row 1's check cell make Space toggle that cell.
            w.ui->tableView->setFocus();
            w.ui->tableView->setCurrentIndex(rows->index(1, checkColumnOf(w)));
            QTest::keyClick(w.ui->tableView, Qt::Key_Space);
        } else if (step == "check-all button") {
            QTest::mouseClick(w.ui->selectAllBtn, Qt::LeftButton);
        } else if (step == "print") {
            QTest::mouseClick(w.ui->printBtn, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
            // A print from the button leaves no row checked.
            QCOMPARE(recount(w), 0);
        } else if (step == "search") {
            searchRowZero(w);
        } else if (step == "show all") {
            QTest::mouseClick(w.ui->clearSearchLineEdit, Qt::LeftButton);
            QTRY_VERIFY(!w.ui->tableView->isRowHidden(0));
        } else if (step == "print when found") {
            w.ui->printWhenFoundCheckBox->setChecked(true);
            // Counting the jobs first lets the step expect exactly one new spooled job.
            const int jobs = spooledJobs().size();
            searchRowZero(w, true);
            QTRY_COMPARE(spooledJobs().size(), jobs + 1);
            // Turning print-when-found off before waiting for row 0 to show again.
            w.ui->printWhenFoundCheckBox->setChecked(false);
            QTRY_VERIFY(!w.ui->tableView->isRowHidden(0));
        } else if (step == "set count") {
            w.setCountForAllRows(3);
        } else if (step == "edit a field") {
            // Edits the cell right of the check column through EditRole, which must leave the
            // checks alone.
            rows->setData(rows->index(0, checkColumnOf(w) + 1), QStringLiteral("edited"), Qt::EditRole);
        } else if (step == "add row") {
            QTest::mouseClick(w.ui->addRowBtn, Qt::LeftButton);
            QCOMPARE(rows->rowCount(), before + 1);
        } else if (step == "remove row 0") {
            // A field cell of row 0 is made current so Remove acts on that row.
            w.ui->tableView->setCurrentIndex(rows->index(0, checkColumnOf(w) + 1));
            QTest::mouseClick(w.ui->removeRowBtn, Qt::LeftButton);
            QCOMPARE(rows->rowCount(), before - 1);
        } else if (step == "reload") {
            w.reloadSource();
        } else if (step == "clear table") {
            // Answers Yes to the question asked before the table is emptied.
            MessageBoxLog answers({QMessageBox::Yes});
            w.clearTable();
            QCOMPARE(model(w)->rowCount(), 0);
        } else if (step == "watched line") {
            // Each appended line is new; the watcher may take a while, hence the 10000 ms timeout.
            appendToFile(watchedFile, QStringLiteral("wline%1;vline%1\n").arg(++linesWritten));
            QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), before + 1, 10000);
        } else {
            // A misspelt step fails at once instead of passing unnoticed.
            QFAIL(qPrintable("unknown step " + step));
        }
        // Any message box shown during the step fails it, listing the texts that appeared.
        if (boxes)
            QVERIFY2(boxes->shown().isEmpty(), qPrintable(boxes->shown().join('\n')));
    }

private slots:
    void init()
    {
        resetUserDirectories();
        // Emptying the spool makes spooledJobs() count only this case's prints.
        clearSpool();
        setup = InternalSetup();
        watchedFile = dataDirectory() + QStringLiteral("/watched.csv");
        linesWritten = 0;
    }

    // Each data row runs its steps in order on one window, so later steps act on the state the
    // earlier ones left.
    void labelEqualsARecountAfterEveryStep_data()
    {
        QTest::addColumn<bool>("internal");
        QTest::addColumn<bool>("autoPrint");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("internal source")
            << true << false
            << QStringList{"click row 0",  "space on row 1", "check-all button", "click row 0", "check-all button",
                           "space on row 1", "add row",      "remove row 0",     "search",      "print",
                           "show all",     "set count",      "edit a field",     "check-all button", "remove row 0",
                           "reload",       "print when found", "click row 0",    "clear table", "add row",
                           "check-all button"};
        QTest::newRow("tracked CSV source")
            << false << false
            << QStringList{"click row 0", "watched line", "watched line", "check-all button", "watched line",
                           "check-all button", "space on row 1", "search", "print", "show all", "watched line",
                           "set count", "edit a field", "reload", "watched line", "print when found", "check-all button"};
        QTest::newRow("tracked CSV source printing new lines")
            << false << true
            << QStringList{"watched line", "click row 0", "watched line", "print", "watched line", "check-all button",
                           "watched line", "reload", "watched line"};
    }

    void labelEqualsARecountAfterEveryStep()
    {
        QFETCH(bool, internal);
        QFETCH(bool, autoPrint);
        QFETCH(QStringList, steps);
        MainWindow w;
        // The first values vary in case ("false", "true", "TRUE"), so the start check holds the
        // label to a recount of however the reader took them.
        if (internal)
            startInternal(w, {{"false", "1", "n1", "alpha1", "beta1"},
                              {"true", "2", "n2", "alpha2", "beta2"},
                              {"TRUE", "1", "n3", "alpha3", "beta3"}});
        else
            startTrackedCsv(w, {"alpha1;beta1", "alpha2;beta2", "alpha3;beta3"}, autoPrint);
        verifyLabelIsRecount(w, QStringLiteral("start"));
        for (const QString &step : qAsConst(steps)) {
            apply(w, step);
            // The steps build on each other, so the case stops at the first failure instead of
            // piling up follow-on errors.
            if (QTest::currentTestFailed())
                return;
            verifyLabelIsRecount(w, step);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // Checking one row, by a click or by a watched line, reads the check
    // column of that row, not of the whole table.
    void oneChangedRowIsNotARecount_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("autoPrint");
        QTest::newRow("check click") << "click row 20" << false;
        QTest::newRow("watched line") << "watched line" << false;
        QTest::newRow("watched line printed at once") << "watched line" << true;
    }

    void oneChangedRowIsNotARecount()
    {
        QFETCH(QString, step);
        QFETCH(bool, autoPrint);
        // With 5000 rows a full recount would read every check cell, far above the bound of 500
        // reads checked below.
        const int rows = 5000;
        MainWindow w;
        startTrackedCsv(w, numberedLines(rows), autoPrint);
        CheckCounts counting;
        // Ten checked rows give "10 row(s) selected"; resetting the reads leaves only those the
        // step causes.
        countCheckCells(w, &counting, 10);
        QCOMPARE(w.ui->selectedRowsCountLabel->text(), QStringLiteral("10 row(s) selected"));
        counting.reads = 0;
        apply(w, step);
        // Whether the step is a click or a watched line, the count goes up by exactly one; with
        // autoPrint on, the new line is also spooled as one job.
        QCOMPARE(w.ui->selectedRowsCountLabel->text(), QStringLiteral("11 row(s) selected"));
        QCOMPARE(spooledJobs().size(), autoPrint ? 1 : 0);
        // The view draws the rows it shows, and reads their check boxes for that.
        QVERIFY2(counting.reads < rows / 10, qPrintable(QString::number(counting.reads)));
    }

    // After a print from the button only the printed rows are unchecked.
    void printUnchecksOnlyThePrintedRows()
    {
        const int rows = 5000;
        MainWindow w;
        startTrackedCsv(w, numberedLines(rows), false);
        CheckCounts counting;
        // Rows 0 to 2 are checked; resetting the writes leaves only those the print makes.
        countCheckCells(w, &counting, 3);
        counting.writes = 0;
        apply(w, QStringLiteral("print"));
        QCOMPARE(spooledJobs().size(), 1);
        // numberedLines gives "a0;b0" and so on, bound to A and B, so the three checked rows print
        // in table order.
        QCOMPARE(labelsOf(readUtf8(spooledJobs().first())), QStringList({"1|A=a0|B=b0", "1|A=a1|B=b1", "1|A=a2|B=b2"}));
        // Three writes means only the printed rows were unchecked, not all 5000.
        QCOMPARE(counting.writes, 3);
        QCOMPARE(w.ui->selectedRowsCountLabel->text(), QStringLiteral("0 row(s) selected"));
        QCOMPARE(w.ui->selectAllBtn->toolTip(), QStringLiteral("Check all"));
    }
};

QTEST_MAIN(CheckedRowsTest)
#include "tst_app_checkedrows.moc"
