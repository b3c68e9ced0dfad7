#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// What one print hands to the print document: the values by template field
// id and the same values by column (one list per binding, in binding order),
// each with one entry per printed row, and one copy count per row.
struct PrintRequest
{
    QMap<QString, QStringList> valuesById;
    QList<QStringList> columns;
    QList<int> counts;
};

// Every copy becomes a label of its own: a row with count c > 0 is repeated
// c times at its place with count 1; a row with c <= 0 is left out.
void expandCopiesToLabels(const QMap<QString, QStringList> &valuesById, const QList<QStringList> &columns,
                          const QList<int> &counts, QMap<QString, QStringList> &outValuesById,
                          QList<QStringList> &outColumns, QList<int> &outCounts);

// The labels the expansion would make; counted wide, since the counts come
// from the operator and may add up beyond an int.
qint64 expandedLabelCount(const QList<int> &counts);
// The most labels one print expands copies into: as many as one print
// document can hold, a text of at most 1,073,741,810 characters of which
// the shortest label takes 24.
const qint64 maxExpandedLabels = 1073741810 / 24;

// The configured print limit ("Configuration/Printing/MaxPrintCount"); 0,
// also for a missing value or one that is not a number, means no limit.
int printLimit();
// Whether any count is above a limit that is not 0.
bool exceedsPrintLimit(const QList<int> &counts, int limit);
