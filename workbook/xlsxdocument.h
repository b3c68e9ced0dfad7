#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

class QFile;
class QuaZip;
class QuaZipFile;
class QXmlStreamReader;

// Reader of an Office Open XML workbook (.xlsx). Only what a data source
// needs: sheet names, cell values and whether a number is shown as a date.
// Rows and columns count from 1. Used through ExcelWorkbook.
class XlsxDocument
{
    Q_DECLARE_TR_FUNCTIONS(XlsxDocument)

public:
    XlsxDocument();
    ~XlsxDocument();
    XlsxDocument(const XlsxDocument &) = delete;
    XlsxDocument &operator=(const XlsxDocument &) = delete;

    // Reads the package structure, shared strings and styles; no sheet yet.
    bool open(const QString &path, QString &error);

    QStringList sheetNames() const { return names; }
    int activeSheet() const { return active; }
    bool date1904() const { return is1904; }

    // Whether the last open or loadSheet failed on a bound of what a workbook
    // may expand to (unpacked part sizes, shared texts, cells, characters).
    bool exceededLimits() const { return tooLarge; }
    // How many times a part was unpacked, or begun to be, since the document
    // was made: once per part read, twice where QXmlStreamReader reads what
    // the quick scanner leaves (and for a sheet whose cells are counted
    // first); a part refused by its size in the zip is not unpacked at all.
    int unpackCount() const { return unpacked; }

    // Reads sheet `index` in full, replacing the one read before. On failure
    // no sheet is read. While the cells come in order, rowsRead is called
    // with the last row whose cells are all read, which may then be looked
    // at; with 0 when the rows it told of are to be forgotten (the sheet is
    // read again from the start, or turns out to be out of order): they are
    // to be looked at again once the sheet is read.
    using RowsRead = std::function<void(int lastRow)>;
    bool loadSheet(int index, QString &error, const RowsRead &rowsRead = {});
    int loadedSheet() const { return loaded; }

    int lastRow() const { return maxRow; }
    int lastColumn() const { return maxColumn; }

    enum CellType : quint8 { Empty, Number, SharedString, LocalString, Boolean, Error };
    // How a number format shows a number: as itself, as a date or time, or
    // as an elapsed total of hours, minutes or seconds ([h]:mm:ss, [mm]:ss, [ss]).
    enum Shown : quint8 { AsNumber, AsDate, AsElapsedHours, AsElapsedMinutes, AsElapsedSeconds };
    struct Cell
    {
        quint32 row;
        quint16 column;
        CellType type;
        Shown date;  // for numbers
        union {
            double number;
            quint32 index;      // into the shared strings
            const QChar *text;  // among the sheet's own texts
        };
    };
    // The cell at (row, column), or nullptr when the sheet has no value there.
    const Cell *cell(int row, int column) const;
    // The text of a string or error cell; may be called on any thread while
    // the sheet stays loaded, also while it is read (for cells already read).
    QString cellString(const Cell &c) const;

    // Texts in cells use _xHHHH_ for characters XML cannot carry.
    static QString decodeEscapes(const QString &text);
    // What a number format code shows a number as. Quoted and escaped
    // characters, colours, locales and conditions do not count.
    static Shown numberFormatShows(const QString &code);

private:
    // Unpacked size of a part other than a sheet or the shared texts.
    static constexpr qint64 MaxPartBytes = 16 << 20;

    class SheetReading;
    class StringsReading;
    struct Relationship
    {
        QString type;  // last path segment of the type URI, e.g. "worksheet"
        QString target;
    };
    using Relationships = QHash<QString, Relationship>;

    static QString damagedPart(const QString &part);
    // Sets `error` to the part's refusal for its size; false.
    bool refusePart(const QString &part, qint64 limit, QString &error);
    // Opens the zip's current part, `part`, to be unpacked; a part whose
    // unpacked size, as the zip gives it, is beyond `limit` is refused
    // before any of it is unpacked.
    bool openPart(QuaZipFile &file, const QString &part, qint64 limit, QString &error);
    bool readPart(const QString &part, bool optional, QString &error,
                  const std::function<bool(QXmlStreamReader &, QString &)> &parse,
                  qint64 limit = MaxPartBytes);
    bool readRelationships(const QString &sourcePart, Relationships &rels, QString &error);
    bool readWorkbook(const QString &part, QString &error);
    bool readSharedStrings(const QString &part, QString &error);
    bool readStyles(const QString &part, QString &error);
    bool readSheet(const QString &part, const QString &sheetName, QString &error, const RowsRead &rowsRead);
    void clearSheet();
    void reset();

    std::unique_ptr<QFile> device;  // the package, for as long as zip reads it
    std::unique_ptr<QuaZip> zip;
    QString fileName;
    QStringList names;
    QStringList sheetParts;  // part name per sheet, empty when not a worksheet
    int active = 0;
    bool is1904 = false;
    QVector<QString> sharedStrings;
    qint64 sharedCharacters = 0;
    QVector<Shown> dateStyles;  // per cellXfs entry

    int loaded = -1;
    std::vector<Cell> cells;  // sorted by row, then column
    std::vector<quint32> rowStarts;  // index of each row's first cell, from row 0 to maxRow + 1
    // The sheet's own texts (inline and formula strings, error values), one
    // after the other in blocks that never move: few allocations, and a text
    // stays where it is while more are added.
    class TextStore
    {
    public:
        // Where the text is kept; its length goes before it.
        const QChar *add(const QString &text);
        static int length(const QChar *text) { return int(uint(text[-2].unicode()) << 16 | text[-1].unicode()); }
        qint64 size() const { return characters; }
        void clear();

    private:
        std::vector<std::unique_ptr<QChar[]>> blocks;
        int used = 0;
        int room = 0;
        qint64 characters = 0;
    };
    TextStore localText;
    bool tooLarge = false;
    int unpacked = 0;
    int maxRow = 0;
    int maxColumn = 0;
};
