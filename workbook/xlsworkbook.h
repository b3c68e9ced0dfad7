#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>
#include <QVector>
#include <bitset>
#include <type_traits>
#include <vector>

class QIODevice;
class QTextCodec;

namespace xlsmemory {
void *allocate(size_t bytes);
void release(void *block);
}

// Memory for the stream and the cells of a workbook, in huge pages where the
// system offers them: ten fresh megabytes touched page by page cost
// thousands of page faults, in huge pages a handful. For plain data only;
// the caller keeps within the capacity.
template <typename T>
class LargeArray
{
    static_assert(std::is_trivially_copyable<T>::value, "plain data only");

public:
    LargeArray() = default;
    ~LargeArray() { reset(); }
    LargeArray(const LargeArray &) = delete;
    LargeArray &operator=(const LargeArray &) = delete;

    // Drops what the array held; false when there is no memory for `count`.
    bool reserve(size_t count)
    {
        reset();
        items = static_cast<T *>(xlsmemory::allocate(count * sizeof(T)));
        room = items ? count : 0;
        return items || count == 0;
    }
    void reset()
    {
        xlsmemory::release(items);
        items = nullptr;
        used = room = 0;
    }
    size_t size() const { return used; }
    size_t capacity() const { return room; }
    bool empty() const { return used == 0; }
    void resize(size_t count) { used = count; }
    void push_back(const T &value) { items[used++] = value; }
    T *data() { return items; }
    const T *data() const { return items; }
    T &operator[](size_t i) { return items[i]; }
    const T &operator[](size_t i) const { return items[i]; }
    T *begin() { return items; }
    T *end() { return items + used; }
    const T *begin() const { return items; }
    const T *end() const { return items + used; }
    const T &back() const { return items[used - 1]; }

private:
    T *items = nullptr;
    size_t used = 0;
    size_t room = 0;
};

// An Excel 5.0-2003 (.xls) workbook: the BIFF5 or BIFF8 workbook stream of a
// compound file. Rows and columns count from 1. Used through ExcelWorkbook.
//
// The file may be damaged or made to harm: every count, length and chain in
// it is checked, and what it may expand to is bounded, so that a bad file
// gives an error and never a crash, a hang or unbounded memory.
class XlsWorkbook
{
    Q_DECLARE_TR_FUNCTIONS(XlsWorkbook)

public:
    // Larger files are refused before they are read.
    static constexpr qint64 MaxFileSize = 512 * 1024 * 1024;
    // A BIFF8 sheet's own limits.
    static constexpr int MaxRows = 65536;
    static constexpr int MaxColumns = 256;

    XlsWorkbook();
    ~XlsWorkbook();
    XlsWorkbook(const XlsWorkbook &) = delete;
    XlsWorkbook &operator=(const XlsWorkbook &) = delete;

    // BIFF8 texts are Unicode. BIFF5 texts are decoded by the code page the
    // file declares; files that declare none or plain ASCII, and texts the
    // declared code page cannot decode, are read with the code page of
    // `charset` instead ("windows-1251", ...; UTF-8 and unknown names mean
    // windows-1252).
    bool open(const QString &path, const QByteArray &charset, QString &error);
    void close();

    QStringList sheetNames() const { return names; }
    bool date1904() const { return is1904; }
    // Whether the last open or loadSheet failed on a bound of what a
    // workbook may expand to (file size, shared texts, cells, characters).
    bool exceededLimits() const { return tooLarge; }

    bool loadSheet(int index, QString &error);
    int loadedSheet() const { return loaded; }
    // The sheet's recorded dimensions, widened to the cells it holds.
    int lastRow() const { return rows; }
    int lastColumn() const { return columns; }

    enum Kind { Empty, Number, Text, Date, DateTime, Time, ElapsedHours, ElapsedMinutes, ElapsedSeconds };
    // Kind of the cell and its content: numbers (the serial number of a date
    // kind, booleans as 0 and 1) in *number, texts (error cells as "#N/A"...)
    // in *text. A date kind is a number shown with a date or time format;
    // the elapsed kinds are shown as a total of hours, minutes or seconds
    // ([h]:mm:ss, [mm]:ss, [ss]).
    Kind cell(int row, int column, double *number, QString *text) const;
    // Whether the cell lies in a hidden column or a hidden row.
    bool isHidden(int row, int column) const;

    // Which code page a character set name stands for when the file gives none.
    static int codePageFor(const QByteArray &charset);

private:
    // The number kinds first: NumberCell, then the date kinds in the order of Kind from Date on.
    enum CellType : quint8 {
        NumberCell, DateCell, DateTimeCell, TimeCell, ElapsedHoursCell, ElapsedMinutesCell, ElapsedSecondsCell,
        SharedText, LocalText, ErrorCell
    };
    struct Cell
    {
        quint32 key;  // 0-based row << 8 | 0-based column
        CellType type;
        union {
            double number;
            quint32 index;  // shared or local text; the error code
        };
    };
    struct Sheet
    {
        quint32 offset;  // of its BOF record in the stream
        bool worksheet;
    };

    class SheetReading;

    bool read(QIODevice &device, const QByteArray &charset, QString &error);
    bool parseGlobals(QString &error);
    bool parseSheet(int index, QString &error);
    // Orders the cells read by their keys; of two with the same key the later is kept.
    void sortCells();
    // The index of the sorted cells' rows, and the extent of the sheet: its
    // recorded dimensions, widened to the cells it holds.
    void indexRows(int claimedRows, int claimedColumns);
    const Cell *find(int row, int column) const;
    QString decode(const char *bytes, int length) const;
    void clearSheet();
    // The refusal of a sheet beyond the bounds; sets tooLarge.
    QString tooLargeSheet(const QString &name);

    LargeArray<char> stream;  // the workbook stream
    int biff = 8;
    QTextCodec *codec = nullptr;
    QTextCodec *fallbackCodec = nullptr;
    QStringList names;
    std::vector<Sheet> sheets;
    bool is1904 = false;
    QVector<QString> sharedStrings;
    qint64 sharedCharacters = 0;
    std::vector<quint8> xfKinds;  // CellType of a number per XF record

    int loaded = -1;
    LargeArray<Cell> cells;  // sorted by key
    std::vector<quint32> rowStarts;  // index of each row's first cell; one more at the end
    QVector<QString> localStrings;
    qint64 localCharacters = 0;
    bool tooLarge = false;
    std::bitset<MaxColumns> hiddenColumns;
    std::vector<bool> hiddenRows;
    int rows = 0;
    int columns = 0;
};
