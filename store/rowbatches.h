#pragma once

// Building the rows of a large table: batch by batch on the global thread
// pool, joining the model in order on the thread that owns it. The file
// readers build their models this way on their own threads; the internal
// tables are read on the GUI thread, which pauses between batches
// (LoadPauses), and join their models on a thread of their own
// (BackgroundRowBatches).

#include "store/rowmodel.h"

#include <QList>
#include <QVector>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>

class QSemaphore;
class QStandardItemModel;
class QThread;

// Check and count cells. Copies of one prototype share its data until they
// are edited, which saves an allocation per cell on large tables.
class RowItemPrototypes
{
public:
    RowItemPrototypes();
    QStandardItem *checkItem(bool checked = false) const { return (checked ? checkedItem : uncheckedItem)->clone(); }
    QStandardItem *countItem(int count) const { return count == 1 ? countOneItem->clone() : makeCountItem(count); }

private:
    std::unique_ptr<QStandardItem> checkedItem;
    std::unique_ptr<QStandardItem> uncheckedItem;
    std::unique_ptr<QStandardItem> countOneItem;
};

// Rows built on a pool thread: the items of each and, where the builder
// numbers its rows itself, the vertical header item of each. The items are
// deleted with the batch unless they joined a model.
struct BuiltRows
{
    QVector<QList<QStandardItem *>> rows;
    QVector<QStandardItem *> headers;
    bool ended = false; // the table ends within this batch: no later row joins it

    BuiltRows() = default;
    BuiltRows(BuiltRows &&other) noexcept;
    BuiltRows &operator=(BuiltRows &&other) noexcept;
    BuiltRows(const BuiltRows &) = delete;
    BuiltRows &operator=(const BuiltRows &) = delete;
    ~BuiltRows();

private:
    void drop();
};

// Builds rows batch by batch on the global thread pool and appends them to
// the model, on the thread that calls it, in the order the batches were
// started. Most of a large load is spent allocating items, which the pool
// threads do side by side; a few batches are under way at a time.
class RowBatches
{
public:
    // Rows per batch that loads aim for.
    static constexpr int BatchSize = 4096;

    // admit: called for each row, in order, just before it joins the model;
    // false drops the row. inFlight: how many batches may be under way at
    // once; by default a few, leaving a core to the thread that feeds them.
    explicit RowBatches(QStandardItemModel *model, std::function<bool(const BuiltRows &, int)> admit = {},
                        int inFlight = 0);
    // Lets the batches still under way end and drops their rows.
    ~RowBatches();
    RowBatches(const RowBatches &) = delete;
    RowBatches &operator=(const RowBatches &) = delete;

    // Starts a batch; when enough are under way, the oldest joins the model
    // first. `build` may use anything that outlives this object. What a batch
    // throws comes back from the call that appends it.
    void start(std::function<BuiltRows()> build);
    // Appends the rows of the oldest batch under way, once it is built; with
    // `wait` false only when it is built already. Whether a batch was taken.
    bool appendOldest(bool wait = true);
    // Waits for every batch started and appends its rows.
    void finish();
    // Whether a batch that joined the model ended the table; the rows of
    // batches started after it are dropped.
    bool ended() const { return tableEnded; }

private:
    QStandardItemModel *model;
    std::function<bool(const BuiltRows &, int)> admit;
    std::deque<std::future<BuiltRows>> pending;
    const int inFlight;
    bool tableEnded = false;
};

// RowBatches on a thread of their own, fed by the thread that makes this
// object, which goes on reading meanwhile: the batches are built on the
// thread pool as ever and join the model on that thread. The model lives
// there until the end (so it must have no parent, and nobody may touch it
// meanwhile) and comes back to the feeding thread. While the feeder waits,
// for room for another batch or for the end, it calls `whileWaiting` every
// few milliseconds.
class BackgroundRowBatches
{
public:
    BackgroundRowBatches(QStandardItemModel *model, std::function<void()> whileWaiting);
    // Drops the batches that have not joined the model.
    ~BackgroundRowBatches();
    BackgroundRowBatches(const BackgroundRowBatches &) = delete;
    BackgroundRowBatches &operator=(const BackgroundRowBatches &) = delete;

    // Hands a batch over. Throws, once a batch failed, what it threw.
    void start(std::function<BuiltRows()> build);
    // Waits until every batch has joined the model. Throws what a batch threw.
    void finish();

private:
    void end(bool keep);
    void rethrow();

    QStandardItemModel *model;
    std::function<void()> whileWaiting;
    QThread *const home;
    std::unique_ptr<QThread> thread;
    std::unique_ptr<QObject> context; // lives on `thread`
    std::unique_ptr<RowBatches> batches; // used on `thread` only
    std::unique_ptr<QSemaphore> room;
    std::atomic<bool> failed{false};
    std::exception_ptr failure; // set on `thread` before `failed`
    bool ended = false;
};

// While one lives, the loads of internal tables on its thread call `pause`
// between their batches of rows, every few milliseconds while they wait for
// one, so that the thread can handle its events meanwhile. A load of a
// single batch does not pause. The innermost one counts.
class LoadPauses
{
public:
    explicit LoadPauses(std::function<void()> pause);
    ~LoadPauses();
    LoadPauses(const LoadPauses &) = delete;
    LoadPauses &operator=(const LoadPauses &) = delete;

    // Where a load may pause: tells the test hook ("pause"), then the innermost pause of this thread.
    static void between();

private:
    std::function<void()> pause;
    LoadPauses *outer;
};
