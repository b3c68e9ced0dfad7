#pragma once

#include <QStandardItem>
#include <QString>

// Column layout of a rows model: internal sources carry a hidden "number"
// column first, so their check and field columns sit one place further right.
// The count column is always the last one.
inline int checkColumn(int sourceType) { return sourceType == 0 ? 1 : 0; }
inline int firstFieldColumn(int sourceType) { return sourceType == 0 ? 2 : 1; }
inline int countColumn(int columnCount) { return columnCount - 1; }
const int numberColumn = 0;
// The number item of an internal row also keeps, under this role, the rowid
// of its data-table row as it was read (a qlonglong), so that a write finds
// the row without searching the table. Nothing shows or exports it.
const int rowIdRole = Qt::UserRole + 1;

// Check cells toggle but never take text edits.
const Qt::ItemFlags checkItemFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled
                                   | Qt::ItemIsDropEnabled | Qt::ItemIsUserCheckable;
// Field cells of file rows while table editing is disabled.
const Qt::ItemFlags readOnlyItemFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

// A cell whose text is kept beside the item rather than in its list of role
// values: a table of a million rows holds millions of such cells, and that
// list is an allocation of its own per cell. It behaves as a QStandardItem
// holding the same text under the display and edit roles; any other value of
// those roles is kept as QStandardItem keeps it.
class TextItem : public QStandardItem
{
public:
    explicit TextItem(const QString &text);
    QVariant data(int role = Qt::UserRole + 1) const override;
    void setData(const QVariant &value, int role = Qt::UserRole + 1) override;
    QStandardItem *clone() const override;

    // What data(Qt::DisplayRole).toString() gives for `item` (not null), read
    // straight from a text cell that holds a text: a search copies the texts
    // of millions of cells, and a QVariant for each costs more than the copy.
    static QString displayText(const QStandardItem *item);

protected:
    TextItem(const TextItem &other) = default;

private:
    // Null while the roles hold no text (nothing, or a value of another type).
    QString shown;
};

inline QStandardItem *makeCheckItem(bool checked)
{
    auto *item = new QStandardItem;
    item->setFlags(checkItemFlags);
    item->setData(checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    return item;
}

inline QStandardItem *makeCountItem(int count)
{
    auto *item = new QStandardItem;
    item->setData(count, Qt::EditRole);
    return item;
}

inline QStandardItem *makeFieldItem(const QString &value, bool readOnly = false)
{
    auto *item = new TextItem(value);
    if (readOnly)
        item->setFlags(readOnlyItemFlags);
    return item;
}
