#pragma once

#include <QList>
#include <QPointer>

#include <memory>

class QAbstractItemModel;
class QObject;

// Tags every search and show-all of the rows table with a request number, so
// that only the latest request's result reaches the table, and only while
// the table still shows the rows that result speaks of.
//
// A request starts on the model shown; a result is sent (the window's queued
// toggleRows) only while its request is the latest and the same model is
// shown; a result received is applied only when that still holds then.
// Results are received in the order they were sent.
class SearchRequests
{
public:
    SearchRequests();
    ~SearchRequests();
    SearchRequests(const SearchRequests &) = delete;
    SearchRequests &operator=(const SearchRequests &) = delete;

    // A new request on the rows of `shown`; every earlier one is stale now.
    int start(QAbstractItemModel *shown);
    // Notes the result of `request` as sent, carrying whether it may print
    // when it finds one row. False, noting nothing, when it is stale.
    bool send(int request, QAbstractItemModel *shown, bool mayPrint);
    // For the next result received while `shown` is shown: whether to apply
    // it, and whether it may print. A result that was never sent (none is
    // noted) is applied and may print.
    bool receive(QAbstractItemModel *shown, bool &mayPrint);

private:
    struct Tag
    {
        int request = 0;
        bool mayPrint = true;
    };
    bool isCurrent(int request, QAbstractItemModel *shown) const;
    void follow(QAbstractItemModel *shown);

    int latest = 0;
    // Null once the model is gone, so that a new model at the same address
    // is not taken for it.
    QPointer<QAbstractItemModel> model;
    // Context of the connections to model; deleting it drops them.
    std::unique_ptr<QObject> guard;
    QList<Tag> pending;
};
