#pragma once

// The DataSource records that tests and benches store, hand to a reader or
// open in a source dialog: a kind and an id, then only what a case needs.

#include "store/records.h"

#include <QString>
#include <QStringList>

// Fields named by `names`, their ids `idPrefix` followed by their position
// (prefix "f": f0, f1, ...).
inline QList<Field> numberedFields(const QString &idPrefix, const QStringList &names)
{
    QList<Field> fields;
    for (int i = 0; i < names.size(); ++i)
        fields << Field(idPrefix + QString::number(i), names.at(i));
    return fields;
}

// The first `count` columns of a sheet as a workbook source's fields: ids
// "0", "1", ..., names "Column 0", "Column 1", ...
inline QList<Field> sheetColumns(int count)
{
    QList<Field> fields;
    for (int i = 0; i < count; ++i)
        fields << Field(QString::number(i), QStringLiteral("Column %1").arg(i));
    return fields;
}

// A source of the kind (Csv, Excel or Inside) named after the kind and its
// id: "CSV c1", "Excel x1", "Internal a1".
inline DataSource sourceRecord(int type, const QString &id, const QString &path = QString(),
                               const QString &settings = QString(), const QList<Field> &fields = {})
{
    DataSource source;
    source.type = type;
    source.id = id;
    source.name = (type == Csv ? QStringLiteral("CSV ") : type == Excel ? QStringLiteral("Excel ") : QStringLiteral("Internal "))
        + id;
    source.path = path;
    source.settings = settings;
    source.fields = fields;
    return source;
}

// A source as the first step of the new-source wizard hands it to the
// dialog of its kind: named "New source", nothing else chosen yet.
inline DataSource newSourceRecord(int type, const QString &id = QString())
{
    DataSource source = sourceRecord(type, id);
    source.name = QStringLiteral("New source");
    return source;
}
