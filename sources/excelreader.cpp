#include "sources/excelreader.h"

#include "workbook/excelworkbook.h"
#include "sources/excelcolumns.h"
#include "sources/readerprotocol.h"
#include "sources/sourcesettings.h"
#include "store/configuration.h"
#include "store/dataloadfault.h"
#include "store/rowbatches.h"
#include "store/rowmodel.h"

#include <QDomElement>
#include <QLocale>
#include <QStandardItemModel>
#include <cmath>
#include <memory>

namespace {

// List positions of the bindings' fields (0 when the id is not a number).
QVector<int> boundPositions(const QList<FieldBound> &bounds)
{
    QVector<int> positions;
    positions.reserve(bounds.size());
    for (const FieldBound &bound : bounds)
        positions << bound.sourceFieldId.toInt(nullptr, 10);
    return positions;
}

// The rows of sheet rows first .. last, built on a pool thread. rowTexts(row,
// texts, count) gives the texts of the bound columns and the copy count of a
// row; false when the table ends before that row. firstNumber: the row
// number that the vertical header shows for the first row, 0 for none.
template <typename RowTexts>
BuiltRows buildSheetRows(int first, int last, const RowItemPrototypes &prototypes, bool readOnly,
                         const RowTexts &rowTexts, int firstNumber = 0)
{
    BuiltRows built;
    built.rows.reserve(last - first + 1);
    if (firstNumber > 0)
        built.headers.reserve(last - first + 1);
    QStringList texts;
    for (int row = first; row <= last; ++row) {
        texts.clear();
        int count = 1;
        if (!rowTexts(row, texts, count)) {
            built.ended = true;
            break;
        }
        // In place, so that the items made go with the batch should one throw.
        built.rows << QList<QStandardItem *>();
        QList<QStandardItem *> &items = built.rows.last();
        items.reserve(texts.size() + 2);
        items << prototypes.checkItem();
        for (const QString &text : qAsConst(texts))
            items << makeFieldItem(text, readOnly);
        // A count of 0 prints one copy; others are the sheet's own.
        items << prototypes.countItem(count == 0 ? 1 : count);
        if (firstNumber > 0)
            built.headers << new QStandardItem(QString::number(firstNumber + row - first));
    }
    return built;
}

// Fills the model with the rows of sheet rows first .. last, built batch by
// batch on pool threads, which read the workbook side by side: nothing
// changes it meanwhile.
template <typename RowTexts>
void buildSheet(QStandardItemModel *model, int first, int last, bool readOnly, const RowTexts &rowTexts)
{
    const RowItemPrototypes prototypes;
    RowBatches batches(model);
    for (int batch = first; batch <= last && !batches.ended(); batch += RowBatches::BatchSize) {
        const int batchLast = qMin(last, batch + RowBatches::BatchSize - 1);
        batches.start([&prototypes, &rowTexts, readOnly, batch, batchLast]() {
            return buildSheetRows(batch, batchLast, prototypes, readOnly, rowTexts);
        });
    }
    dataLoadFaultHook.reach("excel");
    batches.finish();
}

// A copy count from an .xlsx cell: its integer conversion, where a number
// beyond the integer range counts as none (then 1), as in the .xls path.
int xlsxCount(const QVariant &value)
{
    if (value.type() == QVariant::Double) {
        const double number = value.toDouble();
        if (!std::isfinite(number) || std::fabs(number) >= 2147483647.5)
            return 1;
    }
    return value.toInt();
}

// The texts of the bound columns of an .xlsx row and its copy count, from
// its cells: cellOf(k) gives the cell of the k-th bound column, and with
// useQuantity cellOf(bindings) the row's quantity cell. False when the row
// has no data in any bound column: the table ends before it.
template <typename CellOf>
bool xlsxRowTexts(const CellOf &cellOf, int bindings, bool useQuantity, QStringList &texts, int &count)
{
    static const QString escape = QStringLiteral("_x001D_");
    static const QString groupSeparator(QChar(0x1D));
    bool hasData = false;
    for (int k = 0; k < bindings; ++k) {
        const ExcelWorkbook::Cell cell = cellOf(k);
        if (cell.isNull()) {
            texts << QString();
            continue;
        }
        hasData = true;
        QString text = cell.isDate() ? cell.dateTime().toString(Qt::TextDate) : cell.text();
        // Most texts have no "_" at all; replace() is slow even then.
        if (text.indexOf(QLatin1Char('_')) >= 0)
            text.replace(escape, groupSeparator);
        texts << text;
    }
    if (!hasData)
        return false;
    if (useQuantity) {
        const ExcelWorkbook::Cell quantity = cellOf(bindings);
        if (!quantity.isNull())
            count = xlsxCount(quantity.value());
    }
    return true;
}

// The rows of an .xlsx sheet, made while the sheet is still read: the cells
// of each batch of rows already read are taken out of the workbook here, on
// the thread that reads it, and their texts and items (and the vertical
// header's numbers) made on a pool thread. Rows left when the sheet is read
// are made the same way, their cells taken on the pool threads.
class StreamedXlsxSheet
{
public:
    // columns: the sheet columns of the bindings, then the quantity column when it is used.
    StreamedXlsxSheet(QStandardItemModel *&model, const ExcelWorkbook &book, int first, const QVector<int> &columns,
                      bool useQuantity, bool readOnly)
        : model(model), book(book), first(first), columns(columns), bindings(columns.size() - (useQuantity ? 1 : 0)),
          useQuantity(useQuantity), readOnly(readOnly), next(first)
    {
        batches = std::make_unique<RowBatches>(model);
    }

    // The rows up to `last` are read; 0: the rows told of are to be forgotten.
    void rowsRead(int last)
    {
        if (last == 0) {
            forget();
            return;
        }
        const int width = columns.size();
        while (last - next + 1 >= RowBatches::BatchSize && !batches->ended()) {
            QVector<ExcelWorkbook::Cell> cells;
            cells.reserve(RowBatches::BatchSize * width);
            for (int row = next; row < next + RowBatches::BatchSize; ++row) {
                for (int column : qAsConst(columns))
                    cells << book.cell(row, column + 1);
            }
            const int number = next - first + 1;
            batches->start([this, cells, width, number]() {
                return buildSheetRows(0, RowBatches::BatchSize - 1, prototypes, readOnly,
                                      [&](int row, QStringList &texts, int &count) {
                    const ExcelWorkbook::Cell *rowCells = cells.constData() + row * width;
                    return xlsxRowTexts([rowCells](int k) { return rowCells[k]; }, bindings, useQuantity, texts, count);
                }, number);
            });
            next += RowBatches::BatchSize;
        }
    }

    // The sheet is read, its last row `last`.
    void finish(int last)
    {
        for (int batch = next; batch <= last && !batches->ended(); batch += RowBatches::BatchSize) {
            const int batchLast = qMin(last, batch + RowBatches::BatchSize - 1);
            batches->start([this, batch, batchLast]() {
                return buildSheetRows(batch, batchLast, prototypes, readOnly, [this](int row, QStringList &texts, int &count) {
                    return xlsxRowTexts([this, row](int k) { return book.cell(row, columns.at(k) + 1); }, bindings,
                                        useQuantity, texts, count);
                }, batch - first + 1);
            });
        }
        dataLoadFaultHook.reach("excel");
        batches->finish();
    }

    // No rows: those under way are dropped, those made are taken out again.
    void forget()
    {
        batches.reset();
        if (model->rowCount() > 0) {
            delete model;
            model = new QStandardItemModel;
        }
        batches = std::make_unique<RowBatches>(model);
        next = first;
    }

private:
    QStandardItemModel *&model;
    const ExcelWorkbook &book;
    const int first;
    const QVector<int> columns;
    const int bindings;
    const bool useQuantity;
    const bool readOnly;
    const RowItemPrototypes prototypes;
    std::unique_ptr<RowBatches> batches;  // after the members its tasks use
    int next;
};

// The text libxls would give for a cell: every number (whatever its format)
// as the sheet shows it in general format.
QString xlsCellText(const ExcelWorkbook &book, int row, int column)
{
    const QVariant value = book.cellValue(row, column);
    return value.type() == QVariant::Double ? ExcelWorkbook::numberText(value.toDouble()) : value.toString();
}

} // namespace

ExcelReader::ExcelReader(const DataSource &source, const QList<FieldBound> &columnBounds)
    : source(source), columnBounds(columnBounds)
{
}

bool ExcelReader::loadSettings(QString &error)
{
    QDomElement root;
    if (!loadReaderSettings(source.path, source.settings, root, error))
        return false;
    sheet = root.attribute(sheetAttribute);
    firstLine = settingsFlag(root, firstLineAttribute);
    useQuantity = settingsFlag(root, useQuantityAttribute);
    quantityColumn = settingsInt(root, quantityColumnAttribute);
    disableEditing = configValue(disableTableEditingKey, false).toBool();
    return true;
}

void ExcelReader::read()
{
    const QString last = source.path.right(1).toLower();
    if (last == QLatin1String("x"))
        readXlsx();
    else if (last == QLatin1String("s"))
        readXls();
}

void ExcelReader::readXlsx()
{
    model = new QStandardItemModel;
    ExcelWorkbook book;
    QString error;
    if (!book.open(source.path, ExcelWorkbook::Xlsx, error))
        return;
    // Without a sheet of exactly that name the workbook's current sheet is read.
    const int named = book.sheetIndex(sheet, Qt::CaseSensitive);
    const int sheetIndex = named >= 0 ? named : book.currentSheet();

    // Rows are made while the sheet is still read. The dialog lists every
    // column of an .xlsx sheet, so a list position is the sheet column.
    QVector<int> columns = boundPositions(columnBounds);
    if (useQuantity)
        columns << quantityColumn;
    StreamedXlsxSheet rows(model, book, firstLine ? 2 : 1, columns, useQuantity, disableEditing);
    if (!book.selectSheet(sheetIndex, &error, [&rows](int last) { rows.rowsRead(last); })) {
        rows.forget();
        return;
    }
    // The vertical header shows "1", "2", ..., made with the rows.
    rows.finish(book.rowCount());
}

void ExcelReader::readXls()
{
    model = new QStandardItemModel;
    const QByteArray charset = QLocale().name().compare(QLatin1String("ru_RU"), Qt::CaseInsensitive) == 0
        ? QByteArrayLiteral("windows-1251")
        : QByteArrayLiteral("UTF-8");
    ExcelWorkbook book;
    QString error;
    if (!book.open(source.path, ExcelWorkbook::Xls, error, charset))
        return;
    const int index = book.sheetIndex(sheet, Qt::CaseInsensitive);
    if (index < 0 || !book.selectSheet(index, &error))
        return;
    // The sheet's listed columns must be exactly the source's fields (plus the quantity column).
    const QVector<int> listed = xlsListColumns(book);
    if (listed.size() - (useQuantity ? 1 : 0) != source.fields.size())
        return;

    // A position beyond the list reads as an empty cell (column 0).
    QVector<int> columns;
    columns.reserve(columnBounds.size());
    for (int position : boundPositions(columnBounds))
        columns << listed.value(position);
    const int quantitySheetColumn = listed.value(quantityColumn);
    buildSheet(model, firstLine ? 2 : 1, book.rowCount(), disableEditing, [&](int row, QStringList &texts, int &count) {
        for (int column : columns)
            texts << xlsCellText(book, row, column);
        if (useQuantity) {
            const double quantity = xlsCellText(book, row, quantitySheetColumn).toDouble();
            count = std::isfinite(quantity) && std::fabs(quantity) < 2e9 ? int(std::trunc(quantity)) : 1;
        }
        return true;
    });
}
