#include "sources/readerprotocol.h"

#include <QCoreApplication>
#include <QStandardItemModel>
#include <QThread>
#include <QThreadPool>

std::atomic<ReaderFaultHook> readerFaultHook{nullptr};

void readerFaultPoint(const char *point)
{
    if (const ReaderFaultHook hook = readerFaultHook.load())
        hook(point);
}

void prepareModelForHandOver(QStandardItemModel *model)
{
    if (QCoreApplication::instance())
        model->moveToThread(QCoreApplication::instance()->thread());
}

void waitForHandOver(const std::atomic<bool> &done)
{
    while (!done.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The GUI thread may take a while to get to the queued call; don't burn a core meanwhile.
        if (!done.load())
            QThread::msleep(1);
    }
}

void setRowNumbers(QStandardItemModel *model)
{
    // An item that gets its text after joining the model is looked up by a
    // linear search, so each one is made complete first.
    const int rows = model->rowCount();
    for (int r = 0; r < rows; ++r)
        model->setVerticalHeaderItem(r, new QStandardItem(QString::number(r + 1)));
}

void SourceReader::process()
{
    done = false;
    try {
        read();
    } catch (...) {
        // A load that fails part-way (a file too large for the memory left,
        // a row batch that threw) gives an empty table, not a crash: nothing
        // may leave the reader's thread.
        abandonRead();
        delete model;
        model = nullptr;
    }
    if (!model)
        model = new QStandardItemModel;
    prepareModelForHandOver(model);
    emit returnValues();
    waitForHandOver(done);
    emit finished();
}

void BuiltRows::discardFrom(int first)
{
    for (int i = first; i < rows.size(); ++i)
        qDeleteAll(rows.at(i));
    for (int i = first; i < headers.size(); ++i)
        delete headers.at(i);
    rows.clear();
    headers.clear();
}

RowBatches::RowBatches(QStandardItemModel *model, std::function<bool(const BuiltRows &, int)> admit)
    : model(model), admit(std::move(admit)), inFlight(qBound(1, QThread::idealThreadCount() - 1, 4))
{
}

RowBatches::~RowBatches()
{
    // Only left early when something failed: the tasks use what their
    // builders use, so they must end before it goes.
    for (std::future<BuiltRows> &future : pending) {
        try {
            future.get().discardFrom(0);
        } catch (...) {
        }
    }
}

void RowBatches::start(std::function<BuiltRows()> build)
{
    if (int(pending.size()) >= inFlight)
        takeOldest();
    // What a batch throws comes back from its future, on the reader's thread.
    auto task = std::make_shared<std::packaged_task<BuiltRows()>>([build = std::move(build)]() {
        readerFaultPoint("batch");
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
        future.get().discardFrom(0);
        throw;
    }
}

void RowBatches::finish()
{
    while (!pending.empty())
        takeOldest();
}

void RowBatches::takeOldest()
{
    BuiltRows built = pending.front().get();
    pending.pop_front();
    if (tableEnded) {
        built.discardFrom(0);
        return;
    }
    for (int i = 0; i < built.rows.size(); ++i) {
        bool admitted = true;
        try {
            admitted = !admit || admit(built, i);
        } catch (...) {
            built.discardFrom(i);
            throw;
        }
        if (!admitted) {
            qDeleteAll(built.rows.at(i));
            if (i < built.headers.size())
                delete built.headers.at(i);
            continue;
        }
        try {
            model->appendRow(built.rows.at(i));
        } catch (...) {
            // Rows up to i belong to the model now.
            if (i < built.headers.size())
                delete built.headers.at(i);
            built.discardFrom(i + 1);
            throw;
        }
        if (i < built.headers.size())
            model->setVerticalHeaderItem(model->rowCount() - 1, built.headers.at(i));
    }
    tableEnded = built.ended;
}
