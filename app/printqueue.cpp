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
    queue.offerWaiting();
}

PrintQueue::Hold::Hold(PrintQueue &queue) : queue(queue)
{
    ++queue.holds;
}

PrintQueue::Hold::~Hold()
{
    if (--queue.holds == 0)
        queue.offerWaiting();
}

void PrintQueue::defer(DeferredPrint request, const PrintPair &pair)
{
    request.pair = pair;
    waiting.append(request);
}

QList<DeferredPrint> PrintQueue::takeWaiting()
{
    // Whatever holds them offers them again when it ends.
    if (mustWait())
        return QList<DeferredPrint>();
    QList<DeferredPrint> taken;
    taken.swap(waiting);
    return taken;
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
    if (!waiting.isEmpty())
        QTimer::singleShot(0, context, runWaiting);
}
