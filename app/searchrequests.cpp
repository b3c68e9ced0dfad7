/*
 * Numbers search requests so that only the latest one's result is used. start raises latest, and
 * follow makes any reset, removal, move or layout change of the shown model raise it too, leaving
 * earlier numbers stale. send records a tag for each result sent, and receive takes them back in
 * the same order as the queued deliveries.
 */
#include "app/searchrequests.h"

#include <QAbstractItemModel>

SearchRequests::SearchRequests() = default;
SearchRequests::~SearchRequests() = default;

int SearchRequests::start(QAbstractItemModel *shown)
{
    follow(shown);
    // If latest is 4, this returns 5; a later rowsRemoved makes it 6, so request 5 is no longer
    // current.
    return ++latest;
}

bool SearchRequests::send(int request, QAbstractItemModel *shown, bool mayPrint)
{
    if (!isCurrent(request, shown))
        return false;
    pending << Tag{request, mayPrint};
    return true;
}

bool SearchRequests::receive(QAbstractItemModel *shown, bool &mayPrint)
{
    mayPrint = true;
    if (pending.isEmpty())
        return true;
    // The tag is taken even when stale, so later results still meet their own tags.
    const Tag tag = pending.takeFirst();
    mayPrint = tag.mayPrint;
    return isCurrent(tag.request, shown);
}

bool SearchRequests::isCurrent(int request, QAbstractItemModel *shown) const
{
    return request == latest && model == shown;
}

// Row numbers of a result only hold while the rows stay where they were:
// removed rows or a table refilled in place make a pending result stale.
void SearchRequests::follow(QAbstractItemModel *shown)
{
    if (model == shown && guard)
        return;
    // Deleting the old guard drops its connections to the previous model.
    guard.reset();
    model = shown;
    if (!shown)
        return;
    guard.reset(new QObject);
    const auto invalidate = [this]() { ++latest; };
    QObject::connect(shown, &QAbstractItemModel::modelReset, guard.get(), invalidate);
    QObject::connect(shown, &QAbstractItemModel::rowsRemoved, guard.get(), invalidate);
    QObject::connect(shown, &QAbstractItemModel::rowsMoved, guard.get(), invalidate);
    QObject::connect(shown, &QAbstractItemModel::layoutChanged, guard.get(), invalidate);
}
