// The order in which prints that had to wait are printed, told without a
// window: a script of prints running, holds, prints asked for and event
// passes, against what is printed when.
#include "app/printqueue.h"

#include <QtTest>
#include <memory>
#include <vector>

namespace {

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
    Printer() : queue(&context, [this]() { runWaiting(); }) {}

    // "A": one row; "A>B": while A prints, B is asked for; "?A": the print
    // button, pressed while a print runs, collects its rows when it is over.
    void ask(const QString &request)
    {
        DeferredPrint print;
        print.collectRowsLater = request.startsWith('?');
        print.counts << names.size();
        names << request.mid(print.collectRowsLater ? 1 : 0);
        if (queue.mustWait()) {
            queue.defer(print, shown);
            log << name(print) + " waits";
            return;
        }
        printNow(print);
    }

    QObject context;
    PrintQueue queue;
    PrintPair shown = pair("s1", "t1", {"f1"});
    QStringList names;
    QStringList log;

private:
    QString name(const DeferredPrint &print) const { return names.at(print.counts.first()).section('>', 0, 0); }

    void printNow(const DeferredPrint &print)
    {
        const PrintQueue::Printing printing(queue);
        log << name(print) + " printed";
        const QString next = names.at(print.counts.first()).section('>', 1);
        if (!next.isEmpty())
            ask(next);
    }

    void runWaiting()
    {
        for (DeferredPrint print : queue.takeWaiting()) {
            if (!PrintQueue::fitToPair(print, shown))
                log << name(print) + " dropped";
            else if (print.collectRowsLater)
                log << name(print) + " collects its rows";
            else
                ask(names.at(print.counts.first()));
        }
    }
};

} // namespace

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
        QTest::newRow("asked during a print: printed after it, in order, from the event loop")
            << QStringList{"print+", "ask A", "ask B", "events", "print-", "events"}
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
        QTest::newRow("asked while the waiting ones print: after them")
            << QStringList{"print+", "ask A>C", "ask B", "print-", "events"}
            << QStringList{"A waits", "B waits", "|", "A printed", "C waits", "B printed", "C printed"};
        QTest::newRow("asked for another pair: dropped, the others printed")
            << QStringList{"print+", "ask A", "pair s2", "ask B", "print-", "events"}
            << QStringList{"A waits", "B waits", "|", "A dropped", "B printed"};
        QTest::newRow("the button pressed during a print collects its rows afterwards, whatever the pair")
            << QStringList{"print+", "ask A", "ask ?B", "pair s2", "print-", "events"}
            << QStringList{"A waits", "B waits", "|", "A dropped", "B collects its rows"};
    }

    void waitingPrintsKeepTheirOrder()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, outcomes);
        Printer printer;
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
            } else if (operation == "events") {
                printer.log << "|";
                for (int pass = 0; pass < 3; ++pass)
                    QCoreApplication::processEvents();
            } else {
                QFAIL(qPrintable("unknown step " + step));
            }
        }
        QCOMPARE(printer.log, outcomes);
        QVERIFY(!printer.queue.hasWaiting());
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
        QTest::newRow("another source") << pair("s2", "t1", {"f1", "f2"}) << false << false << asked;
        QTest::newRow("another template") << pair("s1", "t2", {"f1", "f2"}) << false << false << asked;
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
        print.pair = pair("s1", "t1", {"f1", "f2"});
        print.valuesById = {{"f1", {"a1", "a2"}}, {"f2", {"b1", "b2"}}};
        print.columns = {{"a1", "a2"}, {"b1", "b2"}};
        print.counts = {3, 1};
        QCOMPARE(PrintQueue::fitToPair(print, shown), fits);
        QCOMPARE(print.columns, columns);
        QCOMPARE(print.counts, (QList<int>{3, 1}));
    }
};

QTEST_GUILESS_MAIN(PrintQueueTest)
#include "tst_app_printqueue.moc"
