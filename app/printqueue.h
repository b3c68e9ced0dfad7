#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// The source and template pair a print is asked for, with the template
// fields of its bindings in column order.
struct PrintPair
{
    QString sourceId;
    QString templateId;
    QStringList boundFieldIds;
};

// A print that waits until the one running, or whatever holds prints back,
// is over.
struct DeferredPrint
{
    bool fromButton = false;
    // A print button pressed during a print collects its rows when that
    // print is done; otherwise the request holds the rows as asked for.
    bool collectRowsLater = false;
    // A line of a joined print that could not be built: it prints as a job
    // of its own, joined to no other.
    bool alone = false;
    // The pair the rows were read for.
    PrintPair pair;
    QMap<QString, QStringList> valuesById;
    QList<QStringList> columns;
    QList<int> counts;
};

// Prints asked for while another one runs (from the event pass after opening
// the printer, or from a message box of it), or while something holds prints
// back (a designer hand-over), wait here, so that the driver never gets two
// jobs interleaved. Once the print or the last hold is over they run, in the
// order they were asked for, from the event loop; a print asked for while
// others still wait goes behind them.
class PrintQueue
{
public:
    // runWaiting is called from the event loop of context's thread when the
    // waiting prints may run; it takes them with takeWaiting.
    PrintQueue(QObject *context, std::function<void()> runWaiting);
    PrintQueue(const PrintQueue &) = delete;
    PrintQueue &operator=(const PrintQueue &) = delete;

    bool printRunning() const { return running; }
    // No print can run now: one runs, or something holds prints back.
    bool busy() const { return running || holds > 0; }
    // A print asked for now must wait: none can run, or older ones wait.
    bool mustWait() const { return busy() || !waiting.isEmpty(); }

    // A print runs while one of these lives.
    class Printing
    {
    public:
        explicit Printing(PrintQueue &queue);
        ~Printing();
        Printing(const Printing &) = delete;
        Printing &operator=(const Printing &) = delete;

    private:
        PrintQueue &queue;
    };

    // Prints wait while one of these lives.
    class Hold
    {
    public:
        explicit Hold(PrintQueue &queue);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        PrintQueue &queue;
    };

    // Puts a print at the end of the queue, asked for on `pair`.
    void defer(DeferredPrint request, const PrintPair &pair);
    bool hasWaiting() const { return !waiting.isEmpty(); }
    enum class Next { None, Dropped, Ready };
    // Takes the oldest waiting print, fitted to `shown` (see fitToPair):
    // Ready, or Dropped when it does not belong to it; None when none waits
    // or while no print can run (they are offered again once that is over).
    // Prints of watched lines waiting right behind a ready one, for the same
    // pair, are joined to it: one job, the lines in their order. A print
    // asked for meanwhile goes behind those still waiting.
    Next takeNext(DeferredPrint &request, const PrintPair &shown);
    // Puts the lines of a print that takeNext joined back at the front of the
    // queue, in their order, each to be printed alone.
    void takeApart(const DeferredPrint &joined);
    // The waiting prints, in the order asked for, leaving the queue empty.
    QList<DeferredPrint> takeWaiting();
    // Has runWaiting called once prints can run again, even with none waiting.
    void offerWhenFree();
    // Whether a waiting print still belongs to `shown`, the pair shown when it
    // runs: rows read for another source or template are not this table's.
    // Its columns then follow the bindings as they are now, which an edit of
    // the template may have changed. A print that collects its rows later
    // always belongs.
    static bool fitToPair(DeferredPrint &request, const PrintPair &shown);

private:
    // Has the waiting prints offered once the event loop comes back, unless
    // no print can run yet.
    void offerWaiting();

    QObject *context;
    std::function<void()> runWaiting;
    bool running = false;
    int holds = 0;
    bool offerAsked = false;
    bool offerPending = false;
    QList<DeferredPrint> waiting;
};
