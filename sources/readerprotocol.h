#pragma once

#include "store/rowmodel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>

class QStandardItemModel;

// Test-only: when set, called where a load may fail part-way: "csv" and
// "excel" on the reader thread while row batches are under way, "batch" in
// each row batch. A test makes it throw to see such a load fail.
using ReaderFaultHook = void (*)(const char *point);
extern std::atomic<ReaderFaultHook> readerFaultHook;
void readerFaultPoint(const char *point);

// A reader loads a source's rows into a new model on a thread of its own.
// Protocol: loadSettings on the GUI thread; process on the reader thread
// builds the model, emits returnValues, waits until the GUI thread has taken
// the model and set done, then emits finished.
class SourceReader : public QObject
{
    Q_OBJECT

public:
    virtual bool loadSettings(QString &error) = 0;

    QStandardItemModel *model = nullptr;
    std::atomic<bool> done{false};

signals:
    void returnValues();
    void finished();

public slots:
    void process();

protected:
    // Fills model (creating it); may leave it null when there is nothing to read.
    virtual void read() = 0;
    // Undoes what a read cut short by an exception left half done.
    virtual void abandonRead() {}
};

// The reader side of the hand-over to the GUI thread. The model is pushed to
// the GUI thread first, so that it outlives the reader's thread.
void prepareModelForHandOver(QStandardItemModel *model);
// Keeps the reader thread's events flowing until the GUI thread has taken the model.
void waitForHandOver(const std::atomic<bool> &done);

// Vertical header labels "1", "2", ... for every row. Unlike
// setVerticalHeaderLabels this stays linear for large tables.
void setRowNumbers(QStandardItemModel *model);

// Check and count cells of file rows. Copies of one prototype share its data
// until they are edited, which saves an allocation per cell on large tables.
class RowItemPrototypes
{
public:
    RowItemPrototypes() : check(makeCheckItem(false)), countOne(makeCountItem(1)) {}
    QStandardItem *checkItem() const { return check->clone(); }
    QStandardItem *countItem(int count) const { return count == 1 ? countOne->clone() : makeCountItem(count); }

private:
    std::unique_ptr<QStandardItem> check;
    std::unique_ptr<QStandardItem> countOne;
};

// Rows built on a pool thread: the items of each, and what goes with them.
struct BuiltRows
{
    QVector<QList<QStandardItem *>> rows;
    // The vertical header item of each row, where the reader numbers its
    // rows this way (made on the pool thread; the model takes each with its row).
    QVector<QStandardItem *> headers;
    bool ended = false;  // the table ends within this batch: no later row joins it

    // Deletes the items of the rows from `first` on and forgets every row.
    void discardFrom(int first);
};

// Builds a reader's rows batch by batch on the global thread pool and
// appends them to the model in the order the batches were started. Most of a
// large load is spent allocating items, which the pool threads do side by
// side; a few batches are under way at a time.
class RowBatches
{
public:
    // Rows per batch that readers aim for.
    static constexpr int BatchSize = 4096;

    // admit: called for each row, in order, just before it joins the model;
    // false drops the row.
    explicit RowBatches(QStandardItemModel *model, std::function<bool(const BuiltRows &, int)> admit = {});
    // Lets the batches still under way end and drops their rows.
    ~RowBatches();
    RowBatches(const RowBatches &) = delete;
    RowBatches &operator=(const RowBatches &) = delete;

    // Starts a batch; when enough are under way, the oldest joins the model
    // first. `build` may use anything that outlives this object.
    void start(std::function<BuiltRows()> build);
    // Waits for every batch started and appends its rows.
    void finish();
    // Whether a batch that joined the model ended the table; the rows of
    // batches started after it are dropped.
    bool ended() const { return tableEnded; }

private:
    void takeOldest();

    QStandardItemModel *model;
    std::function<bool(const BuiltRows &, int)> admit;
    std::deque<std::future<BuiltRows>> pending;
    const int inFlight;
    bool tableEnded = false;
};
