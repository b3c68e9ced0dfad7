/*
 * Holds print requests while a print runs or a hold lives, and hands them back through runWaiting
 * from the event loop. Printing and Hold raise running and holds for their lifetime; their
 * destructors offer the waiting prints once neither is left. defer appends a request; runWaiting
 * then calls takeNext, which takes the oldest one, fits it to the pair shown and joins watched
 * lines behind it. takeApart puts a joined print back as single lines, and offerWaiting keeps at
 * most one zero-delay offer pending.
 */
#include "app/printqueue.h"

#include <QTimer>

PrintQueue::PrintQueue(QObject *context, std::function<void()> runWaiting)
    : context(context), runWaiting(std::move(runWaiting))
{
}

PrintQueue::Printing::Printing(PrintQueue &queue) : queue(queue)
{
    queue.running = true;
}

PrintQueue::Printing::~Printing()
{
    queue.running = false;
    // offerWaiting returns at once if a hold still lives, so the prints then wait for the last
    // hold.
    queue.offerWaiting();
}

PrintQueue::Hold::Hold(PrintQueue &queue) : queue(queue)
{
    ++queue.holds;
}

PrintQueue::Hold::~Hold()
{
    // Only the last hold to end offers; while any remain busy() stays true.
    if (--queue.holds == 0)
        queue.offerWaiting();
}

void PrintQueue::defer(DeferredPrint request, const PrintPair &pair)
{
    request.pair = pair;
    waiting.append(request);
    // While busy this schedules nothing; the end of the print or of the last hold offers it then.
    offerWaiting();
}

PrintQueue::Next PrintQueue::takeNext(DeferredPrint &request, const PrintPair &shown)
{
    // Whatever holds them offers them again when it ends.
    if (busy() || waiting.isEmpty())
        return Next::None;
    request = waiting.takeFirst();
    const PrintPair asked = request.pair;
    // The request has already left the queue; the caller gets it back and may discard it.
    if (!fitToPair(request, shown))
        return Next::Dropped;
    if (request.fromButton || request.alone)
        return Next::Ready;
    // A job of its own for each line would cost each one the driver's job
    // and a save of the settings; one job holds the lines in the same order
    // and numbers them alike. Only lines read under the same bindings are
    // joined, so that their values are keyed alike.
    while (!waiting.isEmpty() && !waiting.first().fromButton && !waiting.first().alone
           && waiting.first().pair.sourceId == asked.sourceId
           && waiting.first().pair.templateId == asked.templateId
           && waiting.first().pair.boundFieldIds == asked.boundFieldIds) {
        DeferredPrint next = waiting.takeFirst();
        // The loop already matched source and template, so this only remaps the bindings, lining
        // its columns up with those of the request.
        fitToPair(next, shown);
        // Each field's values are appended per row; a field missing from next gets nothing. With
        // counts [2] and [1], counts become [2, 1].
        for (auto values = request.valuesById.begin(); values != request.valuesById.end(); ++values)
            *values += next.valuesById.value(values.key());
        for (int i = 0; i < request.columns.size(); ++i)
            request.columns[i] += next.columns.at(i);
        request.counts += next.counts;
    }
    return Next::Ready;
}

void PrintQueue::takeApart(const DeferredPrint &joined)
{
    QList<DeferredPrint> lines;
    // value(row) yields an empty string where a list is shorter than counts.
    for (int row = 0; row < joined.counts.size(); ++row) {
        DeferredPrint line;
        line.alone = true;
        line.pair = joined.pair;
        for (auto values = joined.valuesById.begin(); values != joined.valuesById.end(); ++values)
            line.valuesById.insert(values.key(), QStringList{values->value(row)});
        for (const QStringList &column : joined.columns)
            line.columns << QStringList{column.value(row)};
        line.counts << joined.counts.at(row);
        lines << line;
    }
    // The lines go before those already waiting, so they run first, in their old order.
    waiting = lines + waiting;
    offerWaiting();
}

QList<DeferredPrint> PrintQueue::takeWaiting()
{
    QList<DeferredPrint> taken;
    taken.swap(waiting);
    return taken;
}

void PrintQueue::offerWhenFree()
{
    // With offerAsked set, offerWaiting schedules even though nothing waits.
    offerAsked = true;
    offerWaiting();
}

bool PrintQueue::fitToPair(DeferredPrint &request, const PrintPair &shown)
{
    if (request.collectRowsLater)
        return true;
    if (request.pair.sourceId != shown.sourceId || request.pair.templateId != shown.templateId)
        return false;
    if (request.pair.boundFieldIds != shown.boundFieldIds) {
        request.columns.clear();
        for (const QString &id : shown.boundFieldIds) {
            QStringList column = request.valuesById.value(id);
            // Pads a field to one value per row: with 3 counts and one value, two empty strings
            // follow it.
            while (column.size() < request.counts.size())
                column << QString();
            request.columns << column;
        }
        request.pair.boundFieldIds = shown.boundFieldIds;
    }
    return true;
}

void PrintQueue::offerWaiting()
{
    // One offer at a time: it takes whatever waits by then.
    if (busy() || offerPending || (waiting.isEmpty() && !offerAsked))
        return;
    offerPending = true;
    // The flags are cleared before runWaiting, so a print deferred from inside it can schedule a
    // new offer.
    QTimer::singleShot(0, context, [this]() {
        offerPending = false;
        offerAsked = false;
        runWaiting();
    });
}
