// The order in which prints that had to wait are printed, told without a
// window: a script of prints running, holds, prints asked for and event
// passes, against what is printed when.
#include "app/printqueue.h"

#include <QtTest>
#include <memory>
#include <vector>

namespace {

// Builds the pair a print is asked for on; tests compare it with the pair shown when a waiting
// print is taken, so source, template and bound field ids are all that matter here.
PrintPair pair(const QString &sourceId, const QString &templateId, const QStringList &boundFieldIds)
{
    PrintPair p;
    p.sourceId = sourceId;
    p.templateId = templateId;
    p.boundFieldIds = boundFieldIds;
    return p;
}

// Stands in for the window: prints what it is asked for at once unless
// prints must wait, and prints the waiting ones as the window does.
class Printer
{
public:
    // The context member is declared before queue, so it is built first and its address is valid
    // when passed in. The queue calls runWaiting later; the "events" step shows it happening from
    // the event loop.
    Printer() : queue(&context, [this]() { runWaiting(); }) {}

    // "A": a watched line; "A>B": while A prints, B is asked for; "#A": the
    // print button with the rows checked; "?A": the print button, pressed
    // while a print runs, collects its rows when it is over.
    void ask(const QString &request)
    {
        DeferredPrint print;
        // A "?" request is also a button print, so "?A" sets both flags while "#A" sets only
        // fromButton.
        print.collectRowsLater = request.startsWith('?');
        print.fromButton = print.collectRowsLater || request.startsWith('#');
        // Each request gets the index its text will have in names, so the first ask gets 0 and the
        // second 1; a print joined from several lines carries several such indices.
        print.counts << names.size();
        // Only the prefix is dropped; any ">B" stays in the stored text so printNow can ask for B
        // when this line prints.
        names << request.mid(print.fromButton ? 1 : 0);
        // The waiting print is stored with the pair shown now, so later "pair" or "bind" steps
        // decide whether it is dropped, printed apart or joined when it is taken.
        if (queue.mustWait()) {
            queue.defer(print, shown);
            log << name(print) + " waits";
            return;
        }
        printNow(print);
    }

    QObject context;
    PrintQueue queue;
    // The pair the window shows; script steps change its source or bindings between requests.
    PrintPair shown = pair("s1", "t1", {"f1"});
    QStringList names;
    QStringList log;

private:
    // Each line of a print that joins several, in order.
    QString name(const DeferredPrint &print) const
    {
        // Only the text before '>' is named, so counts {0, 1} over names "A>C" and "B" give "A+B".
        QStringList joined;
        for (int line : print.counts)
            joined << names.at(line).section('>', 0, 0);
        return joined.join('+');
    }

    void printNow(const DeferredPrint &print)
    {
        // The guard lasts for the whole print, so a request made inside it meets mustWait and
        // waits; in the "asked while the waiting ones print" row, C logs "waits" between "A
        // printed" and "B printed".
        const PrintQueue::Printing printing(queue);
        log << name(print) + " printed";
        for (int line : print.counts) {
            // section('>', 1) keeps everything after the first '>', and is empty when there is
            // none, so plain lines ask for nothing.
            const QString next = names.at(line).section('>', 1);
            if (!next.isEmpty())
                ask(next);
        }
    }

    void runWaiting()
    {
        DeferredPrint print;
        // Drains the queue until None. Prints deferred by printNow during this loop are taken by
        // the same loop, which is why "C printed" comes right after "B printed" with no "|"
        // between.
        for (;;) {
            const PrintQueue::Next next = queue.takeNext(print, shown);
            if (next == PrintQueue::Next::None)
                break;
            if (next == PrintQueue::Next::Dropped)
                log << name(print) + " dropped";
            else if (print.collectRowsLater)
                log << name(print) + " collects its rows";
            else
                printNow(print);
        }
    }
};

} // namespace

// Registering PrintPair as a metatype is what lets addColumn<PrintPair> and QFETCH take it in
// waitingPrintFitsThePairShown.
Q_DECLARE_METATYPE(PrintPair)

class PrintQueueTest : public QObject
{
    Q_OBJECT

private slots:
    void waitingPrintsKeepTheirOrder_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("outcomes");
        // "print+"/"print-": a print starts/ends; "hold+"/"hold-": a hold
        // (the designer) starts/ends; "ask X": a print is asked for (see
        // Printer::ask); "pair s2": another source is shown from now on;
        // "events": the event loop comes back, logged as "|".
        QTest::newRow("nothing running: printed at once")
            << QStringList{"ask A", "ask B"} << QStringList{"A printed", "B printed"};
        // The first "events" pass happens while the print still runs, so it yields only "|"; the
        // waiting prints come out after print- and the next pass.
        QTest::newRow("asked during a print: printed after it, in order, from the event loop")
            << QStringList{"print+", "ask #A", "ask #B", "events", "print-", "events"}
            << QStringList{"A waits", "B waits", "|", "|", "A printed", "B printed"};
        QTest::newRow("until the last hold ends")
            << QStringList{"hold+", "hold+", "ask A", "hold-", "events", "hold-", "events"}
            << QStringList{"A waits", "|", "|", "A printed"};
        QTest::newRow("a print ending inside a hold leaves them to the hold's end")
            << QStringList{"print+", "hold+", "ask A", "print-", "events", "hold-", "events"}
            << QStringList{"A waits", "|", "|", "A printed"};
        QTest::newRow("a hold ending inside a print leaves them to the print's end")
            << QStringList{"hold+", "print+", "ask A", "hold-", "events", "print-", "events"}
            << QStringList{"A waits", "|", "|", "A printed"};
        // "A>C" asks for C while A prints, so C joins the queue behind B rather than printing
        // inside A.
        QTest::newRow("asked while the waiting ones print: after them")
            << QStringList{"print+", "ask #A>C", "ask #B", "print-", "events"}
            << QStringList{"A waits", "B waits", "|", "A printed", "C waits", "B printed", "C printed"};
        QTest::newRow("asked for another pair: dropped, the others printed")
            << QStringList{"print+", "ask A", "pair s2", "ask B", "print-", "events"}
            << QStringList{"A waits", "B waits", "|", "A dropped", "B printed"};
        QTest::newRow("the button pressed during a print collects its rows afterwards, whatever the pair")
            << QStringList{"print+", "ask A", "ask ?B", "pair s2", "print-", "events"}
            << QStringList{"A waits", "B waits", "|", "A dropped", "B collects its rows"};
        // Watched lines come as queued events, some before the offer of those
        // waiting: none may go before an older one.
        QTest::newRow("asked while older ones wait and none runs: behind them")
            << QStringList{"print+", "ask #A", "print-", "ask #B", "events"}
            << QStringList{"A waits", "B waits", "|", "A printed", "B printed"};
        // B and C are asked for after the print ends but before the event loop runs; because A
        // still waits, they wait too and all three become one print.
        QTest::newRow("lines waiting one behind the other: one print, in their order")
            << QStringList{"print+", "ask A", "print-", "ask B", "ask C", "events"}
            << QStringList{"A waits", "B waits", "C waits", "|", "A+B+C printed"};
        QTest::newRow("lines asked for while the joined ones print: the next print")
            << QStringList{"print+", "ask A>C", "ask B>D", "print-", "events"}
            << QStringList{"A waits", "B waits", "|", "A+B printed", "C waits", "D waits", "C+D printed"};
        // The button print B is never joined, so it splits the lines: A prints alone, then B, then
        // C and D together.
        QTest::newRow("a button print between lines: not joined, in its place")
            << QStringList{"print+", "ask A", "ask #B", "ask C", "ask D", "print-", "events"}
            << QStringList{"A waits", "B waits", "C waits", "D waits", "|", "A printed", "B printed", "C+D printed"};
        QTest::newRow("a line of another pair between: dropped, the others apart")
            << QStringList{"print+", "ask A", "pair s2", "ask B", "pair s1", "ask C", "print-", "events"}
            << QStringList{"A waits", "B waits", "C waits", "|", "A printed", "B dropped", "C printed"};
        // B and C were read under the bindings f2 alone, A under f1, so only B and C join.
        QTest::newRow("lines read under other bindings: not joined")
            << QStringList{"print+", "ask A", "bind f2", "ask B", "ask C", "print-", "events"}
            << QStringList{"A waits", "B waits", "C waits", "|", "A printed", "B+C printed"};
        QTest::newRow("the designer open: lines wait behind its end, then print as one")
            << QStringList{"hold+", "ask A", "ask B", "hold-", "ask C", "events"}
            << QStringList{"A waits", "B waits", "C waits", "|", "A+B+C printed"};
    }

    void waitingPrintsKeepTheirOrder()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, outcomes);
        Printer printer;
        // Guards live on the heap so one step can start them and a later step end them; pop_back
        // destroys the newest, so "print-" and "hold-" always end the latest start of their kind.
        std::vector<std::unique_ptr<PrintQueue::Printing>> prints;
        std::vector<std::unique_ptr<PrintQueue::Hold>> holds;
        for (const QString &step : qAsConst(script)) {
            const QString operation = step.section(' ', 0, 0);
            const QString argument = step.section(' ', 1);
            if (operation == "print+") {
                prints.emplace_back(new PrintQueue::Printing(printer.queue));
            } else if (operation == "print-") {
                prints.pop_back();
            } else if (operation == "hold+") {
                holds.emplace_back(new PrintQueue::Hold(printer.queue));
            } else if (operation == "hold-") {
                holds.pop_back();
            } else if (operation == "ask") {
                printer.ask(argument);
            } else if (operation == "pair") {
                printer.shown.sourceId = argument;
            } else if (operation == "bind") {
                printer.shown.boundFieldIds = argument.split(' ');
            } else if (operation == "events") {
                printer.log << "|";
                // Events are processed in three passes, so events posted while earlier ones run
                // also get a chance to run before the next step.
                for (int pass = 0; pass < 3; ++pass)
                    QCoreApplication::processEvents();
            } else {
                // An unrecognised step fails the row, so a misspelt script cannot pass silently.
                QFAIL(qPrintable("unknown step " + step));
            }
        }
        QCOMPARE(printer.log, outcomes);
        // Besides the log, every row must leave no print waiting once its script has run.
        QVERIFY(!printer.queue.hasWaiting());
    }

    // Lines joined into one print keep each line's values together, in
    // their order, in the map and in the columns of the bindings shown.
    void joinedLinesKeepTheirValues_data()
    {
        QTest::addColumn<QStringList>("shownBindings");
        QTest::addColumn<QList<QStringList>>("columns");
        QTest::newRow("the bindings they were read under")
            << QStringList{"f1", "f2"} << QList<QStringList>{{"a1", "a2", "a3"}, {"b1", "b2", "b3"}};
        QTest::newRow("bindings reordered since")
            << QStringList{"f2", "f1"} << QList<QStringList>{{"b1", "b2", "b3"}, {"a1", "a2", "a3"}};
        QTest::newRow("a binding added since: its column is empty")
            << QStringList{"f1", "f3", "f2"}
            << QList<QStringList>{{"a1", "a2", "a3"}, {"", "", ""}, {"b1", "b2", "b3"}};
    }

    void joinedLinesKeepTheirValues()
    {
        QFETCH(QStringList, shownBindings);
        QFETCH(QList<QStringList>, columns);
        QObject context;
        // The callback does nothing; this test calls takeNext itself.
        PrintQueue queue(&context, []() {});
        {
            // The lines are deferred while a Printing guard is held and taken only after the guard
            // is destroyed at the end of the block.
            const PrintQueue::Printing printing(queue);
            for (const QString n : {"1", "2", "3"}) {
                DeferredPrint line;
                line.valuesById = {{"f1", {"a" + n}}, {"f2", {"b" + n}}};
                line.columns = {{"a" + n}, {"b" + n}};
                // Each line carries counts {1}; the joined print concatenates them to {1, 1, 1}
                // rather than summing.
                line.counts = {1};
                queue.defer(line, pair("s1", "t1", {"f1", "f2"}));
            }
        }
        DeferredPrint joined;
        // The shown bindings may differ from f1, f2 the lines were read under; the expected
        // columns follow the shown order, with an empty string per row for a binding like f3 that
        // no line has.
        QCOMPARE(queue.takeNext(joined, pair("s1", "t1", shownBindings)), PrintQueue::Next::Ready);
        QCOMPARE(joined.valuesById,
                 (QMap<QString, QStringList>{{"f1", {"a1", "a2", "a3"}}, {"f2", {"b1", "b2", "b3"}}}));
        QCOMPARE(joined.columns, columns);
        QCOMPARE(joined.counts, (QList<int>{1, 1, 1}));
        QVERIFY(!queue.hasWaiting());
    }

    // A joined print taken apart comes back at the front, line by line, each
    // with its own values and joined to no other; lines behind still join.
    void joinedPrintTakenApartPrintsLineByLine()
    {
        QObject context;
        PrintQueue queue(&context, []() {});
        const PrintPair shown = pair("s1", "t1", {"f1", "f2"});
        const auto line = [](int n) {
            DeferredPrint print;
            print.valuesById = {{"f1", {QString("a%1").arg(n)}}, {"f2", {QString("b%1").arg(n)}}};
            print.columns = {{QString("a%1").arg(n)}, {QString("b%1").arg(n)}};
            // counts {n} marks each line, so the joined print can be checked as {1, 2, 3} and each
            // line recognised after taking apart.
            print.counts = {n};
            return print;
        };
        {
            const PrintQueue::Printing printing(queue);
            for (int n = 1; n <= 3; ++n)
                queue.defer(line(n), shown);
        }
        DeferredPrint joined;
        QCOMPARE(queue.takeNext(joined, shown), PrintQueue::Next::Ready);
        QCOMPARE(joined.counts, (QList<int>{1, 2, 3}));
        queue.defer(line(4), shown);
        queue.defer(line(5), shown);
        queue.takeApart(joined);
        for (int n = 1; n <= 3; ++n) {
            DeferredPrint alone;
            QCOMPARE(queue.takeNext(alone, shown), PrintQueue::Next::Ready);
            QCOMPARE(alone.counts, QList<int>{n});
            QCOMPARE(alone.valuesById, line(n).valuesById);
            QCOMPARE(alone.columns, line(n).columns);
        }
        DeferredPrint behind;
        QCOMPARE(queue.takeNext(behind, shown), PrintQueue::Next::Ready);
        // Lines queued behind a taken-apart print still join with each other.
        QCOMPARE(behind.counts, (QList<int>{4, 5}));
        QVERIFY(!queue.hasWaiting());
    }

    void waitingPrintFitsThePairShown_data()
    {
        QTest::addColumn<PrintPair>("shown");
        QTest::addColumn<bool>("collectRowsLater");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<QList<QStringList>>("columns");
        // Asked for on s1/t1 with the bindings f1, f2: rows (a1, b1), (a2, b2).
        const QList<QStringList> asked{{"a1", "a2"}, {"b1", "b2"}};
        QTest::newRow("the same bindings") << pair("s1", "t1", {"f1", "f2"}) << false << true << asked;
        QTest::newRow("bindings in another order")
            << pair("s1", "t1", {"f2", "f1"}) << false << true << QList<QStringList>{{"b1", "b2"}, {"a1", "a2"}};
        QTest::newRow("a binding added: its column is empty")
            << pair("s1", "t1", {"f1", "f3", "f2"}) << false << true
            << QList<QStringList>{{"a1", "a2"}, {"", ""}, {"b1", "b2"}};
        QTest::newRow("a binding removed")
            << pair("s1", "t1", {"f2"}) << false << true << QList<QStringList>{{"b1", "b2"}};
        // A different source or template does not fit, and the columns are left exactly as asked.
        QTest::newRow("another source") << pair("s2", "t1", {"f1", "f2"}) << false << false << asked;
        QTest::newRow("another template") << pair("s1", "t2", {"f1", "f2"}) << false << false << asked;
        // A print that collects its rows later fits even an unrelated pair, and its columns stay
        // as asked despite the unknown binding f9.
        QTest::newRow("rows collected later fit any pair")
            << pair("s2", "t2", {"f9"}) << true << true << asked;
    }

    void waitingPrintFitsThePairShown()
    {
        QFETCH(PrintPair, shown);
        QFETCH(bool, collectRowsLater);
        QFETCH(bool, fits);
        QFETCH(QList<QStringList>, columns);
        DeferredPrint print;
        print.collectRowsLater = collectRowsLater;
        // Here the pair the print was asked for is set on the print directly, with no queue
        // involved.
        print.pair = pair("s1", "t1", {"f1", "f2"});
        print.valuesById = {{"f1", {"a1", "a2"}}, {"f2", {"b1", "b2"}}};
        print.columns = {{"a1", "a2"}, {"b1", "b2"}};
        // counts must come back unchanged: fitting reshapes only the columns.
        print.counts = {3, 1};
        // fitToPair is called without a queue and changes the print in place; for {"f1", "f3",
        // "f2"} it gives {{"a1", "a2"}, {"", ""}, {"b1", "b2"}}.
        QCOMPARE(PrintQueue::fitToPair(print, shown), fits);
        QCOMPARE(print.columns, columns);
        QCOMPARE(print.counts, (QList<int>{3, 1}));
    }
};

// Runs the tests under a QCoreApplication, giving the event loop that the "events" step processes
// without any window.
QTEST_GUILESS_MAIN(PrintQueueTest)
#include "tst_app_printqueue.moc"
