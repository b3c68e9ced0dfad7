#include "printing/printrequest.h"

#include "store/configuration.h"

void expandCopiesToLabels(const QMap<QString, QStringList> &valuesById, const QList<QStringList> &columns,
                          const QList<int> &counts, QMap<QString, QStringList> &outValuesById,
                          QList<QStringList> &outColumns, QList<int> &outCounts)
{
    outValuesById.clear();
    for (auto it = valuesById.cbegin(); it != valuesById.cend(); ++it)
        outValuesById.insert(it.key(), QStringList());
    outColumns.clear();
    for (int i = 0; i < columns.size(); ++i)
        outColumns << QStringList();
    outCounts.clear();

    for (int row = 0; row < counts.size(); ++row) {
        const int copies = counts.at(row);
        for (int copy = 0; copy < copies; ++copy) {
            for (auto it = valuesById.cbegin(); it != valuesById.cend(); ++it)
                outValuesById[it.key()] << it.value().value(row);
            for (int i = 0; i < columns.size(); ++i)
                outColumns[i] << columns.at(i).value(row);
            outCounts << 1;
        }
    }
}

qint64 expandedLabelCount(const QList<int> &counts)
{
    qint64 total = 0;
    for (int count : counts)
        total += qMax(0, count);
    return total;
}

int printLimit()
{
    return configValue(maxPrintCountKey, 0).toInt();
}

bool exceedsPrintLimit(const QList<int> &counts, int limit)
{
    if (limit == 0)
        return false;
    for (int count : counts) {
        if (count > limit)
            return true;
    }
    return false;
}
