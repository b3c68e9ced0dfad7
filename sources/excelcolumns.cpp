/*
 * Maps an Excel sheet's list positions to sheet columns by the cells a row hides, taking the first
 * row that shows any.
 */
#include "sources/excelcolumns.h"

#include "workbook/excelworkbook.h"

QVector<int> shownXlsColumns(const ExcelWorkbook &book, int row)
{
    QVector<int> columns;
    for (int column = 1; column <= book.columnCount(); ++column) {
        if (!book.isHiddenCell(row, column))
            columns << column;
    }
    return columns;
}

QVector<int> xlsListColumns(const ExcelWorkbook &book)
{
    for (int row = 1; row <= book.rowCount(); ++row) {
        const QVector<int> columns = shownXlsColumns(book, row);
        if (!columns.isEmpty())
            return columns;
    }
    // Every row hides all its cells, or there are none: all columns count.
    QVector<int> columns;
    for (int column = 1; column <= book.columnCount(); ++column)
        columns << column;
    return columns;
}
