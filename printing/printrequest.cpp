/*
 * Expands per-row copy counts into single labels and checks counts against the configured print
 * limit. The expansion builds every column first, then gives each id list the expanded column it
 * shares data with, or expands it anew.
 */
#include "printing/printrequest.h"

#include "store/configuration.h"

void expandCopiesToLabels(const QMap<QString, QStringList> &valuesById, const QList<QStringList> &columns,
                          const QList<int> &counts, QMap<QString, QStringList> &outValuesById,
                          QList<QStringList> &outColumns, QList<int> &outCounts)
{
    const qint64 labels = expandedLabelCount(counts);
    const auto expanded = [&](const QStringList &values) {
        QStringList out;
        out.reserve(int(labels));
        for (int row = 0; row < counts.size(); ++row) {
            for (int copy = 0; copy < counts.at(row); ++copy)
                out << values.value(row);
        }
        return out;
    };
    outColumns.clear();
    for (const QStringList &column : columns)
        outColumns << expanded(column);
    // A list that is also a column (the print button's requests share them)
    // is expanded once for both.
    outValuesById.clear();
    for (auto it = valuesById.cbegin(); it != valuesById.cend(); ++it) {
        int shared = 0;
        // isSharedWith compares the data behind the lists, so equal lists built apart are expanded
        // apart.
        while (shared < columns.size() && !it.value().isSharedWith(columns.at(shared)))
            ++shared;
        outValuesById.insert(it.key(), shared < columns.size() ? outColumns.at(shared) : expanded(it.value()));
    }
    outCounts.clear();
    outCounts.reserve(int(labels));
    for (qint64 label = 0; label < labels; ++label)
        outCounts << 1;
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
        // A count equal to the limit is allowed.
        if (count > limit)
            return true;
    }
    return false;
}
