#include "sources/excelreader.h"

#include "sources/excelworkbook.h"
#include "sources/readerprotocol.h"
#include "sources/sourcesettings.h"
#include "store/configuration.h"
#include "store/rowmodel.h"

#include <QDomElement>
#include <QLocale>
#include <QStandardItemModel>
#include <cmath>

namespace {

// Sheet columns of the bindings (0-based; 0 when the id is not a number).
QVector<int> boundColumns(const QList<FieldBound> &bounds)
{
    QVector<int> columns;
    columns.reserve(bounds.size());
    for (const FieldBound &bound : bounds)
        columns << bound.sourceFieldId.toInt(nullptr, 10);
    return columns;
}

// The rows of sheet rows first .. last, built on a pool thread. rowTexts(row,
// texts, count) gives the texts of the bound columns and the copy count of a
// row; false when the table ends before that row.
template <typename RowTexts>
BuiltRows buildSheetRows(int first, int last, const RowItemPrototypes &prototypes, bool readOnly,
                         const RowTexts &rowTexts)
{
    BuiltRows built;
    built.rows.reserve(last - first + 1);
    QStringList texts;
    QList<QStandardItem *> items;
    try {
        for (int row = first; row <= last; ++row) {
            texts.clear();
            int count = 1;
            if (!rowTexts(row, texts, count)) {
                built.ended = true;
                break;
            }
            items.reserve(texts.size() + 2);
            items << prototypes.checkItem();
            for (const QString &text : qAsConst(texts))
                items << makeFieldItem(text, readOnly);
            // A count of 0 prints one copy; others are the sheet's own.
            items << prototypes.countItem(count == 0 ? 1 : count);
            built.rows << items;
            items.clear();
        }
    } catch (...) {
        qDeleteAll(items);
        built.discardFrom(0);
        throw;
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
    if (!book.selectSheet(named >= 0 ? named : book.currentSheet(), &error))
        return;

    const QVector<int> columns = boundColumns(columnBounds);
    const QString escape = QStringLiteral("_x001D_");
    const QString groupSeparator(QChar(0x1D));
    buildSheet(model, firstLine ? 2 : 1, book.rowCount(), disableEditing, [&](int row, QStringList &texts, int &count) {
        bool hasData = false;
        for (int column : columns) {
            const QVariant value = book.cellValue(row, column + 1);
            if (value.isNull()) {
                texts << QString();
                continue;
            }
            hasData = true;
            // Only numbers can be dates; texts need no second look-up.
            QString text;
            if (value.type() == QVariant::String)
                text = value.toString();
            else if (book.isDateCell(row, column + 1))
                text = book.dateTimeValue(row, column + 1).toString(Qt::TextDate);
            else
                text = book.cellText(row, column + 1);
            // Most texts have no "_" at all; replace() is slow even then.
            if (text.indexOf(QLatin1Char('_')) >= 0)
                text.replace(escape, groupSeparator);
            texts << text;
        }
        // The table ends at the first row without data in any bound column.
        if (!hasData)
            return false;
        if (useQuantity) {
            const QVariant quantity = book.cellValue(row, quantityColumn + 1);
            if (!quantity.isNull())
                count = xlsxCount(quantity);
        }
        return true;
    });
    setRowNumbers(model);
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
    // The sheet must be exactly as wide as the source's fields (plus the quantity column).
    if (book.columnCount() - (useQuantity ? 1 : 0) != source.fields.size())
        return;

    const QVector<int> columns = boundColumns(columnBounds);
    buildSheet(model, firstLine ? 2 : 1, book.rowCount(), disableEditing, [&](int row, QStringList &texts, int &count) {
        for (int column : columns)
            texts << xlsCellText(book, row, column + 1);
        if (useQuantity) {
            const double quantity = xlsCellText(book, row, quantityColumn + 1).toDouble();
            count = std::isfinite(quantity) && std::fabs(quantity) < 2e9 ? int(std::trunc(quantity)) : 1;
        }
        return true;
    });
}
