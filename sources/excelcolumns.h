#pragma once

#include <QVector>

class ExcelWorkbook;

// An Excel source's fields and its quantity column are positions in the
// column list of its dialog, not sheet columns. For an .xls sheet the list
// leaves hidden columns out, so positions and sheet columns part after the
// first hidden column; both the dialog and the reader take them from here.

// The sheet columns (1-based, in order, up to the sheet's width) whose cell
// in `row` of the selected .xls sheet is not hidden: the dialog's list, read
// from the first row.
QVector<int> shownXlsColumns(const ExcelWorkbook &book, int row = 1);

// The sheet column of each list position, found again from the workbook at
// each load. A hidden first row hides every one of its cells, so the dialog
// could list nothing from it; the sheet's hidden columns are then told by its
// first row that is not hidden, and with none, every column counts.
QVector<int> xlsListColumns(const ExcelWorkbook &book);
