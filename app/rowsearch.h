#pragma once

#include "store/faulthook.h"

#include <QMap>
#include <QString>
#include <QVector>

#include <atomic>
#include <iterator>
#include <memory>

class QAbstractItemModel;

// The points of a search, in each slice of its work on the pool: "snapshot"
// while the texts are copied, "scan" while they are searched.
extern FaultHook searchFaultHook;

// The field texts of every row of the rows table, copied when a search
// starts, so that the search task never reads the model.
class SearchSnapshot
{
public:
    int rows() const { return texts ? texts->rows : 0; }
    int columns() const { return texts ? texts->columns : 0; }
    // The texts of one row, columns() of them.
    const QString *row(int r) const { return texts->cells + qint64(r) * texts->columns; }

    // Copies the display texts of the columns first..last of every row.
    // Called on the GUI thread; the pool helps with the copy while the
    // caller waits, so that nothing changes the model meanwhile. What the
    // copy throws (no memory for it) comes back to the caller.
    static SearchSnapshot take(const QAbstractItemModel *model, int first, int last);

private:
    // Raw storage, so that the cells are built by the threads that fill them:
    // one thread making millions of cells empty first costs nearly as much
    // as the copy itself.
    struct Texts
    {
        int rows = 0;
        int columns = 0;
        QString *cells = nullptr;
        char *built = nullptr; // per row: its cells are built
        ~Texts();
    };
    std::shared_ptr<Texts> texts;
};

// For every row of the snapshot, whether one of its texts contains `text`,
// ignoring case. The rows are scanned in slices on the global thread pool,
// the calling thread taking part; what a slice throws comes back to the caller.
QVector<char> findMatchingRows(const SearchSnapshot &snapshot, const QString &text);

// A search result as the window's toggleRows signal carries it. Each key
// starts a run of rows with the same outcome that reaches up to the next
// key; the last key stands for its own row only. A map with one key per row
// is thus read row by row, while a result of long runs stays small.
QMap<int, bool> searchResultOf(const QVector<char> &matches);
// Every one of `rows` rows shown.
QMap<int, bool> showAllResult(int rows);

// Calls apply(begin, end, match) for each run of `result`, rows begin..end-1,
// in ascending order, limited to rows below `rowCount`.
template <typename Apply>
void forEachRun(const QMap<int, bool> &result, int rowCount, Apply apply)
{
    for (auto it = result.cbegin(); it != result.cend(); ++it) {
        const auto next = std::next(it);
        const int begin = qMax(0, it.key());
        const int end = qMin(rowCount, next == result.cend() ? it.key() + 1 : next.key());
        if (begin < end)
            apply(begin, end, it.value());
    }
}
