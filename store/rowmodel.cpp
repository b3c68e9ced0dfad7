#include "store/rowmodel.h"

#include <typeinfo>

TextItem::TextItem(const QString &text)
{
    // As QStandardItem(text) keeps it: a null text is a value too.
    if (text.isNull())
        QStandardItem::setData(text, Qt::DisplayRole);
    else
        shown = text;
}

QVariant TextItem::data(int role) const
{
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && !shown.isNull())
        return shown;
    return QStandardItem::data(role);
}

void TextItem::setData(const QVariant &value, int role)
{
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        QStandardItem::setData(value, role);
        return;
    }
    const bool isText = value.userType() == QMetaType::QString;
    // An equal text tells nobody and changes nothing, as with any
    // QStandardItem (where a null text equals an empty one).
    const QVariant current = data(Qt::DisplayRole);
    if (isText && current.userType() == QMetaType::QString && current.toString() == value.toString())
        return;
    if (isText && !value.toString().isNull()) {
        const bool held = !shown.isNull();
        shown = value.toString();
        if (held) {
            emitDataChanged();
            return;
        }
        // A value of another kind held until now goes, and its removal tells
        // the model once.
        if (QStandardItem::data(Qt::DisplayRole).isValid())
            QStandardItem::setData(QVariant(), Qt::DisplayRole);
        else
            emitDataChanged();
        return;
    }
    if (!shown.isNull()) {
        shown = QString();
        if (!value.isValid()) {
            emitDataChanged();
            return;
        }
    }
    QStandardItem::setData(value, role);
}

QStandardItem *TextItem::clone() const
{
    return new TextItem(*this);
}

QString TextItem::displayText(const QStandardItem *item)
{
    // A TextItem itself only: a class derived from it may answer otherwise.
    if (typeid(*item) == typeid(TextItem)) {
        const QString &text = static_cast<const TextItem *>(item)->shown;
        if (!text.isNull())
            return text;
    }
    return item->data(Qt::DisplayRole).toString();
}
