// The row search's work on copied texts: taking the copy, the scan over the
// thread pool and the result.
#include "app/rowsearch.h"

#include "store/rowmodel.h"

#include <QMutex>
#include <QStandardItemModel>
#include <QStringMatcher>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <functional>
#include <new>

FaultHook searchFaultHook;

namespace {

// Runs work(begin, end) over slices of the rows 0..rows-1 on the calling
// thread and on the pool threads that are free at the moment; returns once
// every slice is done. The caller always takes part, so a pool that is busy
// (or stopped, or waiting for this caller) only makes it slower. Every slice
// is worked on, also after one has thrown; the first exception is then
// thrown here, since none may leave a pool thread.
void inSlices(int rows, const std::function<void(int, int)> &work)
{
    struct Shared
    {
        std::function<void(int, int)> work;
        int rows = 0;
        int sliceRows = 0;
        int slices = 0;
        std::atomic<int> next{0};
        QMutex mutex;
        QWaitCondition allDone;
        int done = 0;
        std::exception_ptr failure;
    };
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = qMax(1, pool->maxThreadCount());
    auto shared = std::make_shared<Shared>();
    shared->work = work;
    shared->rows = rows;
    // A few slices per thread, so that a slow thread does not hold up the
    // rest, and not so small that handing them out costs more.
    shared->sliceRows = qMax(4096, rows / (threads * 4) + 1);
    shared->slices = (rows + shared->sliceRows - 1) / shared->sliceRows;

    // A helper that starts late finds no slice left and touches nothing else.
    const auto takeSlices = [](const std::shared_ptr<Shared> &s) {
        for (;;) {
            const int slice = s->next.fetch_add(1);
            if (slice >= s->slices)
                return;
            const int begin = slice * s->sliceRows;
            std::exception_ptr failure;
            try {
                s->work(begin, qMin(s->rows, begin + s->sliceRows));
            } catch (...) {
                failure = std::current_exception();
            }
            QMutexLocker lock(&s->mutex);
            if (failure && !s->failure)
                s->failure = failure;
            if (++s->done == s->slices)
                s->allDone.wakeAll();
        }
    };
    for (int helper = 1; helper < threads && helper < shared->slices; ++helper) {
        bool started = false;
        try {
            started = pool->tryStart([shared, takeSlices]() { takeSlices(shared); });
        } catch (...) {
            // A helper that cannot be had only makes it slower.
        }
        if (!started)
            break;
    }
    takeSlices(shared);
    QMutexLocker lock(&shared->mutex);
    while (shared->done < shared->slices)
        shared->allDone.wait(&shared->mutex);
    if (shared->failure)
        std::rethrow_exception(shared->failure);
}

} // namespace

SearchSnapshot::Texts::~Texts()
{
    for (int row = 0; row < rows; ++row) {
        if (!built[row])
            continue;
        QString *cell = cells + qint64(row) * columns;
        for (int column = 0; column < columns; ++column)
            cell[column].~QString();
    }
    std::free(built);
    std::free(cells);
}

SearchSnapshot SearchSnapshot::take(const QAbstractItemModel *model, int first, int last)
{
    SearchSnapshot snapshot;
    const int rows = model ? model->rowCount() : 0;
    const int columns = last - first + 1;
    if (rows <= 0 || columns <= 0)
        return snapshot;
    auto texts = std::make_shared<Texts>();
    texts->cells = static_cast<QString *>(std::malloc(sizeof(QString) * size_t(rows) * size_t(columns)));
    texts->built = static_cast<char *>(std::calloc(size_t(rows), 1));
    if (!texts->cells || !texts->built)
        throw std::bad_alloc();
    texts->rows = rows;
    texts->columns = columns;
    QString *cells = texts->cells;
    char *built = texts->built;

    // Fills the cells of rows begin..end-1 with text(row, column). A row is
    // made of empty texts and marked built before its copy can fail, so that
    // however the copy ends, the rows built are freed and no other is read.
    const auto copy = [=](int begin, int end, const auto &text) {
        searchFaultHook.reach("snapshot");
        for (int row = begin; row < end; ++row) {
            QString *out = cells + qint64(row) * columns;
            for (int column = 0; column < columns; ++column)
                new (out + column) QString();
            built[row] = 1;
            for (int column = first; column <= last; ++column, ++out)
                *out = text(row, column);
        }
    };
    // A standard item model (the rows table always shows one) only reads its
    // items here, so several threads may copy at once while the caller waits.
    if (const auto *items = qobject_cast<const QStandardItemModel *>(model)) {
        const auto itemText = [items](int row, int column) {
            const QStandardItem *item = items->item(row, column);
            return item ? TextItem::displayText(item) : QString();
        };
        inSlices(rows, [&copy, &itemText](int begin, int end) { copy(begin, end, itemText); });
    } else {
        copy(0, rows, [model](int row, int column) {
            return model->index(row, column).data(Qt::DisplayRole).toString();
        });
    }
    snapshot.texts = texts;
    return snapshot;
}

QVector<char> findMatchingRows(const SearchSnapshot &snapshot, const QString &text)
{
    const int rows = snapshot.rows();
    const int columns = snapshot.columns();
    QVector<char> matches(rows, 0);
    char *found = matches.data();
    // The same test as QString::indexOf ignoring case, with the folded search
    // text prepared once instead of once per cell.
    const QStringMatcher matcher(text, Qt::CaseInsensitive);
    inSlices(rows, [=, &snapshot, &matcher](int begin, int end) {
        searchFaultHook.reach("scan");
        for (int row = begin; row < end; ++row) {
            const QString *cell = snapshot.row(row);
            for (int column = 0; column < columns; ++column) {
                if (matcher.indexIn(cell[column]) >= 0) {
                    found[row] = 1;
                    break;
                }
            }
        }
    });
    return matches;
}

QMap<int, bool> searchResultOf(const QVector<char> &matches)
{
    QMap<int, bool> result;
    const int rows = matches.size();
    for (int row = 0; row < rows; ++row) {
        // A run starts where the outcome changes; the last row closes the table.
        if (row == 0 || row == rows - 1 || matches.at(row) != matches.at(row - 1))
            result.insert(result.cend(), row, matches.at(row) != 0);
    }
    return result;
}

QMap<int, bool> showAllResult(int rows)
{
    QMap<int, bool> result;
    if (rows > 0)
        result.insert(0, true);
    if (rows > 1)
        result.insert(rows - 1, true);
    return result;
}
