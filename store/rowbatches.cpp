#include "store/rowbatches.h"

#include "store/dataloadfault.h"

#include <QStandardItemModel>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <utility>

std::atomic<DataLoadFaultHook> dataLoadFaultHook{nullptr};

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
    rows = QVector<QList<QStandardItem *>>();
    headers = QVector<QStandardItem *>();
}

RowBatches::RowBatches(QStandardItemModel *model, std::function<bool(const BuiltRows &, int)> admit,
                       std::function<void()> whileWaiting)
    : model(model), admit(std::move(admit)), whileWaiting(std::move(whileWaiting)),
      inFlight(qBound(1, QThread::idealThreadCount() - 1, 4))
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
    if (int(pending.size()) >= inFlight)
        appendOldest();
    auto task = std::make_shared<std::packaged_task<BuiltRows()>>([build = std::move(build)]() {
        dataLoadFaultPoint("batch");
        return build();
    });
    std::future<BuiltRows> future = task->get_future();
    // Pool threads outlive the load, so the next load reuses their memory.
    // With no pool thread free the batch is built here.
    QRunnable *runnable = QRunnable::create([task]() { (*task)(); });
    if (!QThreadPool::globalInstance()->tryStart(runnable)) {
        runnable->run();
        delete runnable;
    }
    try {
        pending.push_back(std::move(future));
    } catch (...) {
        future.wait(); // its rows go with it
        throw;
    }
}

void RowBatches::finish()
{
    while (appendOldest())
        ;
}

bool RowBatches::appendOldest(bool wait)
{
    if (pending.empty())
        return false;
    const auto built = [this](std::chrono::milliseconds within) {
        return pending.front().wait_for(within) == std::future_status::ready;
    };
    if (!wait && !built(std::chrono::milliseconds(0)))
        return false;
    if (whileWaiting) {
        while (!built(std::chrono::milliseconds(5)))
            whileWaiting();
    }
    std::future<BuiltRows> oldest = std::move(pending.front());
    pending.pop_front();
    BuiltRows rows = oldest.get();
    if (tableEnded)
        return true;
    dataLoadFaultPoint("append");
    for (int i = 0; i < rows.rows.size(); ++i) {
        QList<QStandardItem *> &items = rows.rows[i];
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
    tableEnded = rows.ended;
    return true;
}

namespace {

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
    dataLoadFaultPoint("pause");
    if (innermostPauses && innermostPauses->pause)
        innermostPauses->pause();
}
