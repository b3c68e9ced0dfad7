// The row search's work on copied texts: taking the copy, the scan over the
// thread pool and the result.
#include "app/rowsearch.h"

#include <QMutex>
#include <QStandardItemModel>
#include <QStringMatcher>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

namespace {

// Runs work(begin, end) over slices of the rows 0..rows-1 on the calling
// thread and on the pool threads that are free at the moment; returns once
// every slice is done. The caller always takes part, so a pool that is busy
// (or stopped, or waiting for this caller) only makes it slower.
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
            s->work(begin, qMin(s->rows, begin + s->sliceRows));
            QMutexLocker lock(&s->mutex);
            if (++s->done == s->slices)
                s->allDone.wakeAll();
        }
    };
    for (int helper = 1; helper < threads && helper < shared->slices; ++helper) {
        if (!pool->tryStart([shared, takeSlices]() { takeSlices(shared); }))
            break;
    }
    takeSlices(shared);
    QMutexLocker lock(&shared->mutex);
    while (shared->done < shared->slices)
        shared->allDone.wait(&shared->mutex);
}

} // namespace

SearchSnapshot::Texts::~Texts()
{
    const qint64 count = qint64(rows) * columns;
    for (qint64 i = 0; i < count; ++i)
        cells[i].~QString();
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
    if (!texts->cells)
        throw std::bad_alloc();
    QString *cells = texts->cells;

    // A standard item model (the rows table always shows one) only reads its
    // items here, so several threads may copy at once while the caller waits.
    if (const auto *items = qobject_cast<const QStandardItemModel *>(model)) {
        inSlices(rows, [=](int begin, int end) {
            QString *out = cells + qint64(begin) * columns;
            for (int row = begin; row < end; ++row) {
                for (int column = first; column <= last; ++column, ++out) {
                    const QStandardItem *item = items->item(row, column);
                    new (out) QString(item ? item->text() : QString());
                }
            }
        });
    } else {
        QString *out = cells;
        for (int row = 0; row < rows; ++row) {
            for (int column = first; column <= last; ++column, ++out)
                new (out) QString(model->index(row, column).data(Qt::DisplayRole).toString());
        }
    }
    texts->rows = rows;
    texts->columns = columns;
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
