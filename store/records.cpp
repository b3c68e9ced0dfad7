/*
 * Converts a source type to and from its decimal text, matching only the exact texts "0" to "3",
 * and finds a field's place by id with a linear scan.
 */
#include "store/records.h"

int sourceTypeFromText(const QString &text)
{
    if (text == QLatin1String("0")) return 0;
    if (text == QLatin1String("1")) return 1;
    if (text == QLatin1String("2")) return 2;
    if (text == QLatin1String("3")) return 3;
    return UnknownSource;
}

QString sourceTypeToText(int type)
{
    return QString::number(type, 10);
}

int fieldIndex(const QList<Field> &fields, const QString &id)
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).id == id)
            return i;
    }
    return -1;
}
