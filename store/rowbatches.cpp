/*
 * Builds the rows of a large model a batch at a time and joins them in start order. RowBatches
 * runs each build as a packaged task on the global thread pool, or on the calling thread when no
 * pool thread is free, keeps the futures in start order and appends each finished batch to the
 * model. BackgroundRowBatches runs a RowBatches on a thread of its own, fed by queued calls to an
 * object living there; a semaphore bounds the batches handed over. A failure is stored there and
 * rethrown to the feeder on its next start or finish. LoadPauses keeps a per-thread chain whose
 * innermost pause between() calls.
 */
#include "store/rowbatches.h"

#include "store/dataloadfault.h"

#include <QSemaphore>
#include <QStandardItemModel>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <utility>

// Reached at "batch", "append" and "pause" here.
FaultHook dataLoadFaultHook;

RowItemPrototypes::RowItemPrototypes()
    : checkedItem(makeCheckItem(true)), uncheckedItem(makeCheckItem(false)), countOneItem(makeCountItem(1))
{
}

BuiltRows::BuiltRows(BuiltRows &&other) noexcept
    : rows(std::move(other.rows)), headers(std::move(other.headers)), ended(other.ended)
{
}

BuiltRows &BuiltRows::operator=(BuiltRows &&other) noexcept
{
    // Without this check, drop would delete the rows it then swaps in.
    if (this != &other) {
        drop();
        rows.swap(other.rows);
        headers.swap(other.headers);
        ended = other.ended;
    }
    return *this;
}

BuiltRows::~BuiltRows()
{
    drop();
}

void BuiltRows::drop()
{
    for (const QList<QStandardItem *> &row : qAsConst(rows))
        qDeleteAll(row);
    qDeleteAll(headers);
    // Emptied, so a later drop, as in the destructor, deletes nothing twice.
    rows = QVector<QList<QStandardItem *>>();
    headers = QVector<QStandardItem *>();
}

RowBatches::RowBatches(QStandardItemModel *model, std::function<bool(const BuiltRows &, int)> admit, int inFlight)
    : model(model), admit(std::move(admit)),
      inFlight(inFlight > 0 ? inFlight : qBound(1, QThread::idealThreadCount() - 1, 4))
{
}

RowBatches::~RowBatches()
{
    // Only left early when something failed: the tasks use what their
    // builders use, so they must end before it goes. Their rows go with them.
    for (std::future<BuiltRows> &future : pending) {
        if (future.valid())
            future.wait();
    }
}

void RowBatches::start(std::function<BuiltRows()> build)
{
    // Keeps at most inFlight futures pending; the oldest is waited for and joins first.
    if (int(pending.size()) >= inFlight)
        appendOldest();
    // Shared, so the copyable lambda below can hold the move-only task.
    auto task = std::make_shared<std::packaged_task<BuiltRows()>>([build = std::move(build)]() {
        dataLoadFaultHook.reach("batch");
        return build();
    });
    std::future<BuiltRows> future = task->get_future();
    // Pool threads outlive the load, so the next load reuses their memory.
    // With no pool thread free the batch is built here.
    QRunnable *runnable = QRunnable::create([task]() { (*task)(); });
    // A runnable the pool did not take stays with this code, which runs and deletes it.
    if (!QThreadPool::globalInstance()->tryStart(runnable)) {
        runnable->run();
        delete runnable;
    }
    try {
        // The task may still be running; waiting keeps it from outliving what its builder uses.
        pending.push_back(std::move(future));
    } catch (...) {
        future.wait(); // its rows go with it
        throw;
    }
}

void RowBatches::finish()
{
    // With waiting on, appendOldest returns false only once nothing is pending.
    while (appendOldest())
        ;
}

bool RowBatches::appendOldest(bool wait)
{
    if (pending.empty())
        return false;
    if (!wait && pending.front().wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    std::future<BuiltRows> oldest = std::move(pending.front());
    pending.pop_front();
    // Popped first, so a rethrown build failure leaves no spent future behind for the destructor.
    BuiltRows rows = oldest.get();
    // A batch after the end is dropped with `rows`.
    if (tableEnded)
        return true;
    dataLoadFaultHook.reach("append");
    for (int i = 0; i < rows.rows.size(); ++i) {
        QList<QStandardItem *> &items = rows.rows[i];
        // Taken out of the batch so the batch does not delete it too; unique_ptr deletes it if the
        // row is dropped.
        std::unique_ptr<QStandardItem> header(i < rows.headers.size() ? std::exchange(rows.headers[i], nullptr)
                                                                       : nullptr);
        if (admit && !admit(rows, i)) {
            qDeleteAll(items);
            items.clear();
            continue;
        }
        // The model owns the items from here on.
        const QList<QStandardItem *> row = std::exchange(items, QList<QStandardItem *>());
        model->appendRow(row);
        if (header)
            model->setVerticalHeaderItem(model->rowCount() - 1, header.release());
    }
    // After a batch with ended set, the check above drops every later batch.
    tableEnded = rows.ended;
    return true;
}

// Example: 8 ideal threads give 8 batches under way and room for 32 handed over but not yet taken.
BackgroundRowBatches::BackgroundRowBatches(QStandardItemModel *model, std::function<void()> whileWaiting)
    : model(model), whileWaiting(std::move(whileWaiting)), home(model->thread()), thread(new QThread),
      // The thread only appends: the pool builds with all its threads.
      context(new QObject), batches(new RowBatches(model, {}, qMax(2, QThread::idealThreadCount()))),
      // Read this far ahead of the joining at most, so that few rows are held twice.
      room(new QSemaphore(4 * qMax(2, QThread::idealThreadCount())))
{
    context->moveToThread(thread.get());
    model->moveToThread(thread.get());
    thread->start();
}

BackgroundRowBatches::~BackgroundRowBatches()
{
    end(false);
}

void BackgroundRowBatches::start(std::function<BuiltRows()> build)
{
    rethrow();
    // Waits in 5 ms slices, calling whileWaiting and rethrowing a failure seen meanwhile.
    while (!room->tryAcquire(1, 5)) {
        rethrow();
        whileWaiting();
    }
    QMetaObject::invokeMethod(
        context.get(),
        [this, build = std::move(build)]() mutable {
            // Once failed, batches are skipped, but room is still given back so the feeder never
            // blocks for good.
            if (!failed) {
                try {
                    batches->start(std::move(build));
                    // Joins a batch already built without blocking, so rows join while the feeder
                    // reads on.
                    batches->appendOldest(false);
                } catch (...) {
                    failure = std::current_exception();
                    failed = true;
                }
            }
            room->release();
        },
        Qt::QueuedConnection);
}

void BackgroundRowBatches::finish()
{
    end(true);
    rethrow();
}

void BackgroundRowBatches::end(bool keep)
{
    // Runs once; the destructor after finish does nothing.
    if (std::exchange(ended, true))
        return;
    QMetaObject::invokeMethod(
        context.get(),
        [this, keep]() {
            if (keep && !failed) {
                try {
                    batches->finish();
                } catch (...) {
                    failure = std::current_exception();
                    failed = true;
                }
            }
            // Waits for the batches under way and drops what did not join.
            batches.reset();
            // Qt only moves an object from its own thread, so the objects go home from here.
            model->moveToThread(home);
            context->moveToThread(home);
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    if (keep) {
        while (!thread->wait(5))
            whileWaiting();
    }
    // The thread must have stopped before its QThread is destroyed.
    thread->wait();
}

void BackgroundRowBatches::rethrow()
{
    if (failed)
        std::rethrow_exception(failure);
}

namespace {

// Head of this thread's chain; each LoadPauses remembers the one it hides, so they must end in
// reverse order.
thread_local LoadPauses *innermostPauses = nullptr;

} // namespace

LoadPauses::LoadPauses(std::function<void()> pause) : pause(std::move(pause)), outer(innermostPauses)
{
    innermostPauses = this;
}

LoadPauses::~LoadPauses()
{
    innermostPauses = outer;
}

void LoadPauses::between()
{
    dataLoadFaultHook.reach("pause");
    if (innermostPauses && innermostPauses->pause)
        innermostPauses->pause();
}
