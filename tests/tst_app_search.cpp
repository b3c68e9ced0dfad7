// The search box above the rows table, driven as the operator uses it:
// typing, Return, the clear button, and print-when-found through the
// stand-in driver, whose spool files show what was printed.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/rowsearch.h"
#include "store/rowmodel.h"

#include "app_windowstart.h"
#include "app_twofieldlabel.h"
#include "app_printing.h"
#include "store_faulthooks.h"

#include <QDate>
#include <QSignalSpy>
#include <QSemaphore>
#include <QThreadPool>
#include <QStandardItemModel>

#include <memory>

namespace {

// Rows of (print, count, number, fa, fb). The numbers and counts hold texts
// that a search must never find.
const QList<QStringList> threeRows = {{"false", "777", "num100", "Apple pie", "x1"},
                                      {"false", "1", "num200", "banana", "GREEN APPLE"},
                                      {"false", "1", "num300", "cherry", "sour"}};

// A text cell that shows its text otherwise than it keeps it.
class MarkedItem : public TextItem
{
public:
    using TextItem::TextItem;
    QVariant data(int role) const override
    {
        const QVariant value = TextItem::data(role);
        return role == Qt::DisplayRole ? QVariant(value.toString() + " (marked)") : value;
    }
};

enum CellKind { TextCell, MarkedCell, PlainCell, CountCell, CheckCell, NoItem };

// Rows enough that a search copies them in several slices, on several
// threads when the pool has some free.
const int copiedRowCount = 9000;

// A table of `rows` rows: a count, "left <r>", a cell of the given kind made
// from `initial` ("%1" standing for the row), "right <r>".
std::unique_ptr<QStandardItemModel> kindTable(int rows, CellKind kind, const QString &initial)
{
    auto model = std::make_unique<QStandardItemModel>(0, 4);
    for (int r = 0; r < rows; ++r) {
        const QString text = initial.contains("%1") ? initial.arg(r) : initial;
        QStandardItem *cell = nullptr;
        switch (kind) {
        case TextCell: cell = makeFieldItem(text, r % 2 == 1); break;
        case MarkedCell: cell = new MarkedItem(text); break;
        case PlainCell: cell = new QStandardItem(text); break;
        case CountCell: cell = makeCountItem(r); break;
        case CheckCell: cell = makeCheckItem(r % 2 == 0); break;
        case NoItem: break;
        }
        model->appendRow({makeCountItem(1), makeFieldItem(QString("left %1").arg(r)), cell,
                          makeFieldItem(QString("right %1").arg(r))});
    }
    return model;
}

} // namespace

class SearchTest : public QObject
{
    Q_OBJECT

private:
    InternalSetup setup;

    void start(MainWindow &w, const QList<QStringList> &rows)
    {
        QVERIFY(startWindow(w, {{setup.labelTemplate}, {setup.source}, setup.bounds, {{setup.source, setup.labelTemplate, rows}}}));
        QVERIFY(w.ui->tableView->model());
    }

    // "+" for a shown row, "-" for a hidden one.
    static QString shownRows(MainWindow &w)
    {
        QString marks;
        for (int r = 0; r < w.ui->tableView->model()->rowCount(); ++r)
            marks += w.ui->tableView->isRowHidden(r) ? '-' : '+';
        return marks;
    }

    static QString checkMarks(MainWindow &w)
    {
        QAbstractItemModel *model = w.ui->tableView->model();
        QString marks;
        for (int r = 0; r < model->rowCount(); ++r)
            marks += model->index(r, 1).data(Qt::CheckStateRole).toInt() == Qt::Checked ? 'x' : '-';
        return marks;
    }

    static void search(MainWindow &w, const QString &text)
    {
        w.ui->searchLineEdit->clear();
        QTest::keyClicks(w.ui->searchLineEdit, text);
        QTest::keyClick(w.ui->searchLineEdit, Qt::Key_Return);
    }

    // Searches and waits until the worker's result is in the table.
    static void searchAndWait(MainWindow &w, const QString &text)
    {
        QSignalSpy results(&w, &MainWindow::toggleRows);
        search(w, text);
        QVERIFY(results.wait());
        QTRY_VERIFY(w.ui->searchProgressBar->isHidden());
        // The result reaches the table one event pass after the signal.
        QTRY_VERIFY(w.searchFuture.isFinished());
        QCoreApplication::processEvents();
    }

    static void switchPrintWhenFound(MainWindow &w, bool on)
    {
        if (w.ui->printWhenFoundCheckBox->isChecked() != on)
            w.ui->printWhenFoundCheckBox->click();
        QCOMPARE(w.ui->printWhenFoundCheckBox->isChecked(), on);
    }

    // Rows "Item <r>" | "ÄRGER" or "calm": large enough that the copy and
    // the scan of a search are shared among threads.
    static const int largeRowCount = 20000;

    void startLarge(MainWindow &w)
    {
        QList<QStringList> rows;
        for (int r = 0; r < largeRowCount; ++r)
            rows << QStringList{"false", "1", QString("n%1").arg(r), QString("Item %1").arg(r), r % 7 == 3 ? "ÄRGER" : "calm"};
        QVERIFY(startWindow(w, {{setup.labelTemplate}, {setup.source}, setup.bounds, {{setup.source, setup.labelTemplate, rows}}}));
        QCOMPARE(w.ui->tableView->model()->rowCount(), largeRowCount);
    }

    static QString largeRowsFound(const QString &text)
    {
        QString expected;
        for (int r = 0; r < largeRowCount; ++r) {
            const bool match = QString("Item %1").arg(r).contains(text, Qt::CaseInsensitive)
                || QString(r % 7 == 3 ? "ÄRGER" : "calm").contains(text, Qt::CaseInsensitive);
            expected += match ? '+' : '-';
        }
        return expected;
    }

    // The key simulation knows no umlauts: the text is pasted, Return typed.
    static void pasteAndSearch(MainWindow &w, const QString &text)
    {
        w.ui->searchLineEdit->setText(text);
        QTest::keyClick(w.ui->searchLineEdit, Qt::Key_Return);
    }

private slots:
    void initTestCase() { QVERIFY(!qEnvironmentVariableIsEmpty("VALMORIA_SPOOL_DIR")); }

    void init()
    {
        resetUserDirectories();
        clearSpool();
        setup = InternalSetup();
        setup.labelTemplate.xml = twoFieldLabelXml();
    }

    void filtersTheFieldColumns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("capitals find small letters in any field") << "APPLE" << "++-";
        QTest::newRow("inside a longer text") << "err" << "--+";
        QTest::newRow("count column is not searched") << "777" << "---";
        QTest::newRow("number column is not searched") << "num200" << "---";
        QTest::newRow("no match hides every row") << "zzz" << "---";
    }

    void filtersTheFieldColumns()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        MainWindow w;
        start(w, threeRows);
        searchAndWait(w, text);
        QCOMPARE(shownRows(w), shown);
        QCOMPARE(checkMarks(w), QString("---"));
        QVERIFY(spooledJobs().isEmpty());
    }

    // A result speaks of runs of rows; runs at both ends, single rows and
    // rows that keep or flip their state all end up as searched, also when
    // one search follows another without a show-all between them.
    void searchesOneAfterAnother_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("runs at both ends") << QStringList{"apple"} << QStringList{"++-+--+"};
        QTest::newRow("every row flips") << QStringList{"apple", "kiwi"} << QStringList{"++-+--+", "--+-++-"};
        QTest::newRow("narrowing") << QStringList{"apple", "pineapple", "apple 2"}
                                   << QStringList{"++-+--+", "------+", "-+-----"};
        QTest::newRow("nothing then all but one") << QStringList{"zzz", "row"} << QStringList{"-------", "+++-+++"};
        QTest::newRow("empty search between") << QStringList{"kiwi", "", "pineapple"}
                                              << QStringList{"--+-++-", "+++++++", "------+"};
    }

    void searchesOneAfterAnother()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, shown);
        MainWindow w;
        start(w, {{"false", "1", "n0", "apple 1", "row"}, {"false", "1", "n1", "Apple 2", "row"},
                  {"false", "1", "n2", "kiwi", "row"}, {"false", "1", "n3", "x", "APPLE"},
                  {"false", "1", "n4", "kiwi", "row"}, {"false", "1", "n5", "KIWI", "row"},
                  {"false", "1", "n6", "pineapple", "row"}});
        for (int i = 0; i < texts.size(); ++i) {
            if (texts.at(i).isEmpty()) {
                w.ui->searchLineEdit->clear();
                QTest::keyClick(w.ui->searchLineEdit, Qt::Key_Return);
                QTRY_COMPARE(shownRows(w), shown.at(i));
                continue;
            }
            searchAndWait(w, texts.at(i));
            QCOMPARE(shownRows(w), shown.at(i));
        }
        // A result with one entry per row is applied row by row.
        emit w.toggleRows({{0, true}, {1, false}, {2, true}, {3, false}, {4, true}, {5, false}, {6, true}});
        QTRY_COMPARE(shownRows(w), QString("+-+-+-+"));
    }

    // A table large enough that the copy and the scan are shared among
    // threads finds the same rows as the rule says.
    void largeTableFindsEveryMatch()
    {
        MainWindow w;
        startLarge(w);
        if (QTest::currentTestFailed())
            return;
        for (const QString &text : {QString("item 1999"), QString("ärg"), QString("Item 4")}) {
            QSignalSpy results(&w, &MainWindow::toggleRows);
            pasteAndSearch(w, text);
            QVERIFY(results.wait());
            QTRY_VERIFY(w.searchFuture.isFinished());
            QCoreApplication::processEvents();
            QCOMPARE(shownRows(w), largeRowsFound(text));
        }
        w.ui->tabWidget->setCurrentIndex(0);
        QTest::mouseClick(w.ui->clearSearchLineEdit, Qt::LeftButton);
        QTRY_COMPARE(shownRows(w), QString(largeRowCount, '+'));
    }

    void failedSearchKeepsTheRows_data()
    {
        QTest::addColumn<QByteArray>("point");
        QTest::newRow("copying the texts throws") << QByteArray("snapshot");
        QTest::newRow("scanning them throws") << QByteArray("scan");
    }

    // A search that throws, on the GUI thread or a pool thread, ends without
    // a result: the rows stay as they were, nothing is printed, and the next
    // search and the shutdown go on as usual.
    void failedSearchKeepsTheRows()
    {
        QFETCH(QByteArray, point);
        BoxCollector boxes;
        MainWindow w;
        startLarge(w);
        if (QTest::currentTestFailed())
            return;
        switchPrintWhenFound(w, true);
        QSignalSpy results(&w, &MainWindow::toggleRows);
        pasteAndSearch(w, "ärg");
        QVERIFY(results.wait());
        QTRY_VERIFY(w.searchFuture.isFinished());
        QCoreApplication::processEvents();
        QCOMPARE(shownRows(w), largeRowsFound("ärg"));

        results.clear();
        {
            const InjectedFault fault(searchFaultHook, point.constData());
            // One match: it would print.
            pasteAndSearch(w, "Item 19999");
            QTRY_VERIFY(w.searchFuture.isFinished());
            QTRY_VERIFY(w.ui->searchProgressBar->isHidden());
        }
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(results.count(), 0);
        QCOMPARE(shownRows(w), largeRowsFound("ärg"));
        QVERIFY(spooledJobs().isEmpty());
        QCOMPARE(boxes.shown(), QStringList());

        switchPrintWhenFound(w, false);
        pasteAndSearch(w, "Item 4");
        QVERIFY(results.wait());
        QTRY_VERIFY(w.searchFuture.isFinished());
        QCoreApplication::processEvents();
        QCOMPARE(shownRows(w), largeRowsFound("Item 4"));
    }

    void snapshotHoldsTheShownTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QVariantList>("changes"); // {role, value} pairs, set through the model
        QTest::addColumn<QString>("shownInRow7");

        const int display = Qt::DisplayRole;
        const int edit = Qt::EditRole;
        QTest::newRow("text cell") << int(TextCell) << "cell %1" << QVariantList() << "cell 7";
        QTest::newRow("empty text") << int(TextCell) << "" << QVariantList() << "";
        QTest::newRow("null text") << int(TextCell) << QString() << QVariantList() << "";
        QTest::newRow("typed by the operator") << int(TextCell) << "cell %1" << QVariantList{QVariantList{edit, "typed"}} << "typed";
        QTest::newRow("typed empty") << int(TextCell) << "cell %1" << QVariantList{QVariantList{edit, ""}} << "";
        QTest::newRow("set to a number") << int(TextCell) << "cell %1" << QVariantList{QVariantList{edit, 42}} << "42";
        QTest::newRow("set to a date")
            << int(TextCell) << "cell %1" << QVariantList{QVariantList{display, QDate(2024, 2, 29)}} << "2024-02-29";
        QTest::newRow("number, then text again")
            << int(TextCell) << "cell %1" << QVariantList{QVariantList{edit, 5}, QVariantList{display, "back"}} << "back";
        QTest::newRow("text removed") << int(TextCell) << "cell %1" << QVariantList{QVariantList{display, QVariant()}} << "";
        QTest::newRow("derived text cell") << int(MarkedCell) << "cell %1" << QVariantList() << "cell 7 (marked)";
        QTest::newRow("derived, typed") << int(MarkedCell) << "cell %1" << QVariantList{QVariantList{edit, "typed"}} << "typed (marked)";
        QTest::newRow("standard item") << int(PlainCell) << "plain %1" << QVariantList() << "plain 7";
        QTest::newRow("count") << int(CountCell) << QString() << QVariantList() << "7";
        QTest::newRow("check") << int(CheckCell) << QString() << QVariantList() << "";
        QTest::newRow("no item") << int(NoItem) << QString() << QVariantList() << "";
    }

    // The copy a search works on holds what the table shows in each cell,
    // whatever kind of item the cell is and however it was changed.
    void snapshotHoldsTheShownTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, initial);
        QFETCH(QVariantList, changes);
        QFETCH(QString, shownInRow7);
        const std::unique_ptr<QStandardItemModel> model = kindTable(copiedRowCount, CellKind(kind), initial);
        for (const QVariant &change : changes) {
            const QVariantList roleValue = change.toList();
            for (int r = 0; r < copiedRowCount; ++r)
                QVERIFY(model->setData(model->index(r, 2), roleValue.at(1), roleValue.at(0).toInt()));
        }
        QCOMPARE(model->index(7, 2).data().toString(), shownInRow7);

        const SearchSnapshot snapshot = SearchSnapshot::take(model.get(), 1, 3);
        QCOMPARE(snapshot.rows(), copiedRowCount);
        QCOMPARE(snapshot.columns(), 3);
        for (int r = 0; r < copiedRowCount; ++r) {
            for (int c = 0; c < 3; ++c) {
                const QString shown = model->index(r, c + 1).data(Qt::DisplayRole).toString();
                if (snapshot.row(r)[c] != shown)
                    QFAIL(qPrintable(QString("row %1, column %2: \"%3\", shown \"%4\"").arg(r).arg(c + 1).arg(snapshot.row(r)[c], shown)));
            }
        }
    }

    void copyLeavesNoTextHeld_data()
    {
        QTest::addColumn<int>("slicesCopied"); // before the copy throws; -1: it does not
        QTest::newRow("whole copy") << -1;
        QTest::newRow("no slice copied") << 0;
        QTest::newRow("one slice copied") << 1;
    }

    // Once a copy is gone, whole or cut short by a failure, it holds none of
    // the table's texts any more.
    void copyLeavesNoTextHeld()
    {
        QFETCH(int, slicesCopied);
        static int limit;
        static std::atomic<int> slices;
        limit = slicesCopied;
        slices = 0;
        struct Fault
        {
            Fault()
            {
                searchFaultHook = [](const char *point) {
                    if (limit >= 0 && qstrcmp(point, "snapshot") == 0 && slices.fetch_add(1) >= limit)
                        throw std::runtime_error("injected fault");
                };
            }
            ~Fault() { searchFaultHook = nullptr; }
        };
        QStringList texts;
        for (int r = 0; r < copiedRowCount; ++r)
            texts << QString("text %1").arg(r);
        {
            QStandardItemModel model(0, 1);
            for (const QString &text : texts)
                model.appendRow(makeFieldItem(text));
            bool thrown = false;
            {
                const Fault fault;
                try {
                    const SearchSnapshot snapshot = SearchSnapshot::take(&model, 0, 0);
                    QCOMPARE(snapshot.row(copiedRowCount - 1)[0], texts.last());
                } catch (const std::runtime_error &) {
                    thrown = true;
                }
            }
            QCOMPARE(thrown, slicesCopied >= 0);
            QVERIFY(!texts.first().isDetached());
        }
        // The table is gone too: every text is held here alone.
        for (int r = 0; r < copiedRowCount; ++r) {
            if (!texts.at(r).isDetached())
                QFAIL(qPrintable(QString("the text of row %1 is still held").arg(r)));
        }
    }

    // Two characters, or no table at all: nothing is searched.
    void shortTextOrNoTableSearchesNothing()
    {
        MainWindow w;
        start(w, threeRows);
        searchAndWait(w, "cherry");
        QCOMPARE(shownRows(w), QString("--+"));

        QSignalSpy results(&w, &MainWindow::toggleRows);
        search(w, "ba");
        QVERIFY(w.searchFuture.isFinished());
        QCoreApplication::processEvents();
        QCOMPARE(results.count(), 0);
        QCOMPARE(shownRows(w), QString("--+"));

        w.ui->tableView->setModel(nullptr);
        search(w, "banana");
        QCoreApplication::processEvents();
        QCOMPARE(results.count(), 0);
    }

    void emptySearchAndClearButtonShowAll()
    {
        MainWindow w;
        start(w, threeRows);
        searchAndWait(w, "banana");
        QCOMPARE(shownRows(w), QString("-+-"));

        // Return on an empty line.
        w.ui->searchLineEdit->clear();
        QTest::keyClick(w.ui->searchLineEdit, Qt::Key_Return);
        QTRY_COMPARE(shownRows(w), QString("+++"));
        QVERIFY(w.ui->searchProgressBar->isHidden());

        // The clear button empties the line and leaves the cursor there.
        searchAndWait(w, "sour");
        QCOMPARE(shownRows(w), QString("--+"));
        w.ui->tabWidget->setCurrentIndex(0);
        QTest::mouseClick(w.ui->clearSearchLineEdit, Qt::LeftButton);
        QVERIFY(w.ui->searchLineEdit->text().isEmpty());
        QCOMPARE(w.focusWidget(), static_cast<QWidget *>(w.ui->searchLineEdit));
        QTRY_COMPARE(shownRows(w), QString("+++"));
    }

    // A search overtaken by a show-all must not hide rows afterwards.
    void staleResultIsDropped()
    {
        MainWindow w;
        start(w, threeRows);
        search(w, "cherry");
        w.ui->searchLineEdit->clear();
        QTest::keyClick(w.ui->searchLineEdit, Qt::Key_Return);
        QTRY_VERIFY(w.searchFuture.isFinished());
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(shownRows(w), QString("+++"));

        // Rows removed meanwhile shift the row numbers the result speaks of.
        search(w, "cherry");
        w.ui->tableView->model()->removeRow(0);
        QTRY_VERIFY(w.searchFuture.isFinished());
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(shownRows(w), QString("++"));
        w.ui->tableView->model()->insertRow(0);

        // The same for a result that arrives after another table was shown.
        search(w, "cherry");
        auto *other = new QStandardItemModel(3, 4, &w);
        w.ui->tableView->setModel(other);
        QTRY_VERIFY(w.searchFuture.isFinished());
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(shownRows(w), QString("+++"));
    }

    // Closing waits for the latest search only; an earlier one still queued
    // must be done by then, or it would post its result to a dead window.
    void shutdownWaitsForEverySearch()
    {
        auto *w = new MainWindow;
        start(*w, threeRows);
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        QSemaphore busy;
        QSemaphore release;
        pool->start(QRunnable::create([&]() {
            busy.release();
            release.acquire();
        }));
        busy.acquire();

        search(*w, "cherry");
        const QFuture<void> first = w->searchFuture;
        search(*w, "banana");
        delete w;
        const bool firstFinished = first.isFinished();

        release.release();
        pool->waitForDone();
        pool->setMaxThreadCount(threads);
        QVERIFY(firstFinished);
    }

    void printWhenFound_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shownAfter");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("one match is printed") << "banana" << "+++" << QStringList{"1|A=banana|B=GREEN APPLE"};
        QTest::newRow("two matches are not") << "apple" << "++-" << QStringList();
        QTest::newRow("no match prints nothing") << "kiwi" << "---" << QStringList();
        QTest::newRow("the first row alone is printed") << "pie" << "+++" << QStringList{"777|A=Apple pie|B=x1"};
        QTest::newRow("the last row alone is printed") << "sour" << "+++" << QStringList{"1|A=cherry|B=sour"};
    }

    void printWhenFound()
    {
        QFETCH(QString, text);
        QFETCH(QString, shownAfter);
        QFETCH(QStringList, labels);
        BoxCollector boxes;
        MainWindow w;
        start(w, threeRows);
        switchPrintWhenFound(w, true);

        searchAndWait(w, text);
        QTRY_COMPARE(shownRows(w), shownAfter);
        // Let the show-all that follows a print arrive before counting jobs.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(boxes.shown(), QStringList());
        const QStringList jobs = spooledJobs();
        QCOMPARE(jobs.size(), labels.isEmpty() ? 0 : 1);
        if (!labels.isEmpty()) {
            QCOMPARE(labelsOf(readUtf8(jobs.first())), labels);
            // The print clears the search and unchecks the row again.
            QVERIFY(w.ui->searchLineEdit->text().isEmpty());
        }
        QCOMPARE(checkMarks(w), QString("---"));
    }

    // With one row, the show-all after a print does not print again; the
    // clear button's show-all finds that row and prints it.
    void oneRowTablePrintsOncePerRequest()
    {
        BoxCollector boxes;
        MainWindow w;
        start(w, {{"false", "2", "num1", "only", "row"}});
        switchPrintWhenFound(w, true);

        searchAndWait(w, "only");
        QTRY_COMPARE(spooledJobs().size(), 1);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(spooledJobs().size(), 1);
        QCOMPARE(labelsOf(readUtf8(spooledJobs().first())), QStringList{"2|A=only|B=row"});

        w.ui->tabWidget->setCurrentIndex(0);
        QTest::mouseClick(w.ui->clearSearchLineEdit, Qt::LeftButton);
        QTRY_COMPARE(spooledJobs().size(), 2);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(spooledJobs().size(), 2);
        QCOMPARE(boxes.shown(), QStringList());
    }
};

QTEST_MAIN(SearchTest)
#include "tst_app_search.moc"
