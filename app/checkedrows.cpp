/*
 * Keeps a cached check state for each top-level row of one column of a model, plus a running count
 * of the checked ones. `follow` drops the old signal connections, stores the model and column, and
 * rebuilds the cache. It then routes data changes, row inserts and row removals to incremental
 * updates, and every other structural signal to a full recount. `suspend` makes `update` ignore
 * changes until `changed` writes the affected rows' states straight into the cache.
 * `rowsNotHolding` reads only the cache and never asks the model.
 */
#include "app/checkedrows.h"

#include <QAbstractItemModel>

#include <algorithm>

void CheckedRows::follow(QAbstractItemModel *newModel, int newColumn)
{
    // The old connections go first, so that a second `follow` leaves no earlier model still
    // editing this cache.
    for (const QMetaObject::Connection &connection : qAsConst(connections))
        disconnect(connection);
    connections.clear();
    model = newModel;
    column = newColumn;
    // The recount runs before any connection exists; with a null model it leaves an empty cache
    // and a count of 0.
    recount();
    if (!model)
        return;
    QAbstractItemModel *m = model.data();
    connections << connect(m, &QAbstractItemModel::dataChanged, this, &CheckedRows::update)
                << connect(m, &QAbstractItemModel::rowsInserted, this, &CheckedRows::rowsInserted)
                << connect(m, &QAbstractItemModel::rowsRemoved, this, &CheckedRows::rowsRemoved);
    // Whatever else moves rows or columns about is rare: a recount settles it.
    const auto recountAll = [this]() { recount(); };
    connections << connect(m, &QAbstractItemModel::modelReset, this, recountAll)
                << connect(m, &QAbstractItemModel::layoutChanged, this, recountAll)
                << connect(m, &QAbstractItemModel::rowsMoved, this, recountAll)
                << connect(m, &QAbstractItemModel::columnsInserted, this, recountAll)
                << connect(m, &QAbstractItemModel::columnsRemoved, this, recountAll)
                << connect(m, &QAbstractItemModel::columnsMoved, this, recountAll);
}

bool CheckedRows::follows(const QAbstractItemModel *other, int otherColumn) const
{
    return model && model == other && column == otherColumn;
}

char CheckedRows::stateOf(int row) const
{
    const QVariant value = model->index(row, column).data(Qt::CheckStateRole);
    const bool isInt = value.userType() == QMetaType::Int;
    // A string "2" reads as Qt::Checked and gives CheckedOther, an int 2 gives CheckedInt, and an
    // int 1 (partially checked) gives UncheckedOther.
    if (value.toInt() == Qt::Checked)
        return isInt ? CheckedInt : CheckedOther;
    return isInt && value.toInt() == Qt::Unchecked ? UncheckedInt : UncheckedOther;
}

void CheckedRows::recount()
{
    states.clear();
    checked = 0;
    if (!model)
        return;
    const int rows = model->rowCount();
    states.resize(size_t(rows));
    for (int r = 0; r < rows; ++r) {
        states[size_t(r)] = stateOf(r);
        checked += counted(states[size_t(r)]);
    }
}

void CheckedRows::update(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles)
{
    // Only top-level rows of the followed model whose changed range spans the check column count
    // here.
    if (suspended || !model || topLeft.model() != model || topLeft.parent().isValid() || column < topLeft.column()
        || column > bottomRight.column())
        return;
    // An empty role list means any role may have changed.
    if (!roles.isEmpty() && !roles.contains(Qt::CheckStateRole))
        return;
    // Rows past the cache are left to rowsInserted: with 5 cached rows and a bottom row of 9, the
    // loop stops at row 4.
    const int last = std::min(bottomRight.row(), int(states.size()) - 1);
    for (int r = std::max(0, topLeft.row()); r <= last; ++r) {
        const char now = stateOf(r);
        // The count moves by the difference, so seeing the same change twice adds 0.
        checked += counted(now) - counted(states[size_t(r)]);
        states[size_t(r)] = now;
    }
}

void CheckedRows::rowsInserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return; // only rows of the table itself are counted
    // A start past the cache end means the cache is out of step. A start equal to the size is a
    // plain append.
    if (first < 0 || first > int(states.size())) {
        recount();
        return;
    }
    std::vector<char> added(size_t(last - first + 1));
    for (int r = first; r <= last; ++r) {
        added[size_t(r - first)] = stateOf(r);
        checked += counted(added[size_t(r - first)]);
    }
    states.insert(states.begin() + first, added.begin(), added.end());
}

void CheckedRows::rowsRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    // A range reaching past the cache cannot be cut out of it, so everything is recounted.
    if (first < 0 || last >= int(states.size())) {
        recount();
        return;
    }
    const auto begin = states.begin() + first;
    const auto end = states.begin() + last + 1;
    // The removed rows' states come from the cache, because the model no longer has those rows.
    checked -= int(std::count_if(begin, end, counted));
    states.erase(begin, end);
}

void CheckedRows::changed(const QVector<int> &rows, Qt::CheckState state)
{
    suspended = false;
    const char held = state == Qt::Checked ? CheckedInt : UncheckedInt;
    for (int r : rows) {
        if (r < 0 || r >= int(states.size()))
            continue;
        checked += counted(held) - counted(states[size_t(r)]);
        states[size_t(r)] = held;
    }
}

QVector<int> CheckedRows::rowsNotHolding(Qt::CheckState state) const
{
    const char held = state == Qt::Checked ? CheckedInt : UncheckedInt;
    QVector<int> rows;
    for (size_t r = 0; r < states.size(); ++r) {
        // Rows cached as UncheckedOther or CheckedOther never match `held`, so they are always
        // listed, even when they already read as checked.
        if (states[r] != held)
            rows << int(r);
    }
    return rows;
}
