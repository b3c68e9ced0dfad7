#pragma once

#include <QList>
#include <QMetaObject>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <vector>

class QAbstractItemModel;

// The number of checked rows of the rows table, kept up to date from the
// model's own signals: a changed, added or removed row costs that row, not
// a recount of the whole table. It remembers the check state of every row,
// so it also knows which rows a check all or uncheck all really changes.
class CheckedRows : public QObject
{
    Q_OBJECT

public:
    explicit CheckedRows(QObject *parent = nullptr) : QObject(parent) {}

    // Counts the rows of `model` whose cell in `column` holds Qt::Checked,
    // then follows the model; a null model counts nothing.
    void follow(QAbstractItemModel *model, int column);
    bool follows(const QAbstractItemModel *model, int column) const;
    int count() const { return checked; }
    // Brings the rows of a changed range up to date. Any listener of the
    // model may call it before this object has seen the change itself;
    // seeing the same change twice does no harm.
    void update(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles = {});
    // For a change of many rows at once: the count does not follow the
    // model until it is told, by `changed`, which rows now hold `state`
    // exactly (as setData with that state leaves them).
    void suspend() { suspended = true; }
    void changed(const QVector<int> &rows, Qt::CheckState state);

    // The rows, in ascending order, whose check cell does not hold exactly
    // `state` (as an int, the way the rows table stores it): the rows that
    // setting it changes, and so the only ones a check all need touch.
    QVector<int> rowsNotHolding(Qt::CheckState state) const;

private:
    void recount();
    void rowsInserted(const QModelIndex &parent, int first, int last);
    void rowsRemoved(const QModelIndex &parent, int first, int last);
    // A row's check cell: Qt::Checked or Qt::Unchecked as an int, or some
    // other value that does (or does not) read as Qt::Checked.
    enum : char { UncheckedInt, CheckedInt, UncheckedOther, CheckedOther };
    char stateOf(int row) const;
    static int counted(char state) { return state == CheckedInt || state == CheckedOther ? 1 : 0; }

    QPointer<QAbstractItemModel> model;
    int column = -1;
    std::vector<char> states; // per row
    int checked = 0;
    bool suspended = false;
    QList<QMetaObject::Connection> connections;
};
