#include "documents/printdocument.h"

#include "documents/formula.h"
#include "documents/templatedocument.h"
#include "store/tableaccess.h"
#include "store/translation.h"

#include <QTextCodec>
#include <QUuid>
#include <QVector>

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

using namespace TemplateDocument;

namespace {

// What a data item puts into every label, read once for all rows.
struct RecordSource
{
    QString fieldName;
    QString id;
    QString head; // the record's text before and after the value
    QString tail;
    const QStringList *values = nullptr; // the item's column, if the map has one
    bool isFormula = false;
    ParsedFormula formula;
};

// Tab, line feed and carriage return are XML characters; the serialiser
// writes them as references in attribute values itself.
bool needsReference(ushort code)
{
    return code < 0x20 && code != '\t' && code != '\n' && code != '\r';
}

// XML 1.0 has no place for the other control characters, not even as
// references. XML 1.1 takes U+0001-U+001F as references, and so does the
// driver: a GS1 group separator reaches it intact as "&#x1d;".
QString withControlReferences(const QString &text)
{
    const ushort *units = text.utf16();
    const int size = text.size();
    int next = 0;
    while (next < size && !needsReference(units[next]))
        ++next;
    if (next == size)
        return text;
    QString out;
    out.reserve(size + 64);
    int from = 0;
    for (; next < size; ++next) {
        if (!needsReference(units[next]))
            continue;
        out.append(text.constData() + from, next - from);
        out += QStringLiteral("&#x%1;").arg(units[next], 0, 16);
        from = next + 1;
    }
    out.append(text.constData() + from, size - from);
    return out;
}

QString uncarriableValue(int row, const QString &fieldName, const QString &value, int at)
{
    return GeneralContext::tr("Label %1, field \"%2\": the value holds the character %3, which cannot be sent to the "
                              "printer.")
        .arg(row + 1)
        .arg(fieldName, characterName(value, at));
}

// Attributes are written in the order of the element's attribute hash, which
// follows the process's hash seed: ask the serialiser for a Record's.
bool valueWrittenFirst()
{
    QDomDocument probe;
    QDomElement record = probe.createElement(QStringLiteral("Record"));
    record.setAttribute(QStringLiteral("FieldName"), QString());
    record.setAttribute(QStringLiteral("Value"), QString());
    probe.appendChild(record);
    const QString text = probe.toString(-1);
    return text.indexOf(QLatin1String("Value=")) < text.indexOf(QLatin1String("FieldName="));
}

// Writes into the room measured for the document and never past its end: a
// part that does not fit is left out and spoils the writing, so that a
// measure that came out short refuses the print instead of writing over
// whatever follows the room.
class RoomWriter
{
public:
    RoomWriter(QChar *begin, int room) : out(begin), end(begin + room) {}

    void write(const QChar *units, int size)
    {
        if (size > end - out) {
            spoilt = true;
            return;
        }
        std::copy(units, units + size, out);
        out += size;
    }
    void write(const QString &text) { write(text.constData(), text.size()); }
    void write(QLatin1String text)
    {
        if (text.size() > end - out) {
            spoilt = true;
            return;
        }
        for (const char c : text)
            *out++ = QLatin1Char(c);
    }
    void put(QChar c)
    {
        if (out == end) {
            spoilt = true;
            return;
        }
        *out++ = c;
    }

    // Every part was written and the room is filled to its last character.
    bool filled() const { return !spoilt && out == end; }

private:
    QChar *out;
    QChar *const end;
    bool spoilt = false;
};

// Sizes and writes Label and Record elements as the document's serialiser
// writes them inside Labels, the child of the root (one space per level),
// without building them: ten thousand labels as elements take some 90 MB.
// Every text is measured first, so that the whole document is written once,
// into one buffer of its final size.
class LabelText
{
public:
    explicit LabelText(QTextCodec *codec)
        : codec(codec), valueFirst(valueWrittenFirst()), encodable(0x10000, Unknown)
    {
    }

    // A record is head + escaped value + tail.
    void recordParts(const QString &fieldName, QString &head, QString &tail)
    {
        const QString name = QStringLiteral("FieldName=\"") + escaped(fieldName) + QLatin1Char('"');
        if (valueFirst) {
            head = QStringLiteral("   <Record Value=\"");
            tail = QStringLiteral("\" ") + name + QStringLiteral("/>\n");
        } else {
            head = QStringLiteral("   <Record ") + name + QStringLiteral(" Value=\"");
            tail = QStringLiteral("\"/>\n");
        }
    }

    static QLatin1String labelStart() { return QLatin1String("  <Label Quantity=\""); }
    static QLatin1String labelOpen(bool empty) { return empty ? QLatin1String("\"/>\n") : QLatin1String("\">\n"); }
    static QLatin1String labelEnd() { return QLatin1String("  </Label>\n"); }

    // The length of the value as an attribute value.
    qint64 escapedLength(const QString &value)
    {
        qint64 length = value.size();
        scan(value, [&](int, QLatin1String entity, ushort reference) {
            length += (entity.size() > 0 ? entity.size() : referenceLength(reference)) - 1;
        });
        return length;
    }

    // Writes the value as an attribute value.
    template <typename Writer>
    void writeEscaped(Writer &out, const QString &value)
    {
        const QChar *units = value.constData();
        int from = 0;
        scan(value, [&](int at, QLatin1String entity, ushort reference) {
            out.write(units + from, at - from);
            from = at + 1;
            if (entity.size() > 0) {
                out.write(entity);
            } else {
                out.write(QLatin1String("&#x"));
                writeHex(out, reference);
                out.put(QLatin1Char(';'));
            }
        });
        out.write(units + from, value.size() - from);
    }

private:
    enum : char { Unknown, Yes, No };

    // Appends to a text of its own.
    struct TextWriter
    {
        QString text;
        void write(const QChar *units, int size) { text.append(units, size); }
        void write(QLatin1String part) { text.append(part); }
        void put(QChar c) { text.append(c); }
    };

    QString escaped(const QString &value)
    {
        TextWriter out;
        writeEscaped(out, value);
        return out.text;
    }

    // The serialiser's escaping of attribute values: markup characters as
    // entities, tab and line ends as references, and so is every character
    // the document's encoding cannot carry; the other control characters,
    // which XML 1.0 has no place for, as references too, as the driver reads
    // them. found(position, entity, unit) is called for each character that
    // is replaced, with the entity or, when that is empty, the unit to refer to.
    template <typename Found>
    void scan(const QString &value, Found found)
    {
        const QChar *units = value.constData();
        const int size = value.size();
        for (int i = 0; i < size; ++i) {
            const ushort c = units[i].unicode();
            QLatin1String entity;
            if (c == '<')
                entity = QLatin1String("&lt;");
            else if (c == '"')
                entity = QLatin1String("&quot;");
            else if (c == '&')
                entity = QLatin1String("&amp;");
            else if (c == '>' && i >= 2 && units[i - 1] == QLatin1Char(']') && units[i - 2] == QLatin1Char(']'))
                entity = QLatin1String("&gt;");
            else if (c >= 0x20 && canEncode(units[i]))
                continue;
            found(i, entity, c);
        }
    }

    static int referenceLength(ushort c)
    {
        int digits = 1;
        while (c >>= 4)
            ++digits;
        return 4 + digits; // "&#x" + digits + ";"
    }

    template <typename Writer>
    static void writeHex(Writer &out, ushort c)
    {
        static const char digits[] = "0123456789abcdef";
        int shift = 12;
        while (shift > 0 && (c >> shift) == 0)
            shift -= 4;
        for (; shift >= 0; shift -= 4)
            out.put(QLatin1Char(digits[(c >> shift) & 0xf]));
    }

    bool canEncode(QChar c)
    {
        char &known = encodable[c.unicode()];
        if (known == Unknown)
            known = !codec || codec->canEncode(c) ? Yes : No;
        return known == Yes;
    }

    QTextCodec *codec;
    const bool valueFirst;
    std::vector<char> encodable; // per UTF-16 unit: Unknown, Yes or No
};

// The longest text one print document can be: a QString's limit, which
// also keeps its length within the driver's 32-bit length.
const qint64 maxDocumentLength = (qint64(std::numeric_limits<int>::max()) - qint64(sizeof(QArrayData))) / 2 - 1;

QString documentTooLong(qint64 length)
{
    return GeneralContext::tr("The print document would be %1 characters long, more than the %2 that can be sent to "
                              "the printer at once.")
        .arg(length)
        .arg(maxDocumentLength);
}

QString notEnoughMemory(int labels)
{
    return GeneralContext::tr("There is not enough memory to print %1 labels.").arg(labels);
}

} // namespace

int uncarriableCharacter(const QString &text)
{
    const int size = text.size();
    const ushort *units = text.utf16();
    for (int i = 0; i < size; ++i) {
        if (units[i] - 1u < 0xd7ffu) // U+0001-U+D7FF, the common case
            continue;
        const QChar c = text.at(i);
        if (c.unicode() == 0 || c.unicode() == 0xfffe || c.unicode() == 0xffff)
            return i;
        if (c.isHighSurrogate()) {
            if (i + 1 >= size || !text.at(i + 1).isLowSurrogate())
                return i;
            ++i;
        } else if (c.isLowSurrogate()) {
            return i;
        }
    }
    return -1;
}

QString characterName(const QString &text, int at)
{
    return QStringLiteral("U+%1").arg(text.at(at).unicode(), 4, 16, QLatin1Char('0')).toUpper();
}

QDomElement makeRecordElement(const QString &fieldName, const QString &itemId,
                              const QMap<QString, QStringList> &valuesById, QDomDocument &document,
                              int row)
{
    QDomElement record = document.createElement(QStringLiteral("Record"));
    record.setAttribute(QStringLiteral("FieldName"), fieldName);
    const auto values = valuesById.constFind(itemId);
    record.setAttribute(QStringLiteral("Value"),
                        values == valuesById.constEnd() ? QString() : values->value(row));
    return record;
}

std::atomic<PrintDocumentWriteHook> printDocumentWriteHook{nullptr};

QString buildPrintDocument(const QString &xml, const QMap<QString, QStringList> &valuesById,
                           const QList<QStringList> &columns, const QList<int> &counts,
                           QSqlDatabase db, bool &ok)
{
    QDomDocument document;
    QString message;
    QDomElement root = openDocument(document, xml, &message);
    ok = !root.isNull();
    if (!ok)
        return message;
    QDomElement labels = document.elementsByTagName(QStringLiteral("Labels")).item(0).toElement();
    if (labels.isNull())
        labels = document.createElement(QStringLiteral("Labels"));

    // The formulas' texts come from the template, so each is read once.
    QVector<RecordSource> items;
    bool anyFormula = false;
    for (const DataItem &dataItem : dataItems(formattingElement(root))) {
        RecordSource item;
        item.fieldName = dataItem.element.attribute(QStringLiteral("fieldname"));
        item.id = dataItem.element.attribute(QStringLiteral("id"));
        const auto values = valuesById.constFind(item.id);
        if (values != valuesById.constEnd())
            item.values = &values.value();
        item.isFormula = dataItem.formula;
        if (item.isFormula)
            item.formula = ParsedFormula(dataItem.element.attribute(QStringLiteral("jsonValue")));
        anyFormula = anyFormula || item.isFormula;
        items << item;
    }

    // The labels go where the serialiser puts the last child of Labels, which
    // itself becomes the last child of the root; a comment marks the place.
    root.appendChild(labels);
    const QString marker = QStringLiteral("<!--labels %1-->\n").arg(QUuid::createUuid().toString());
    if (!counts.isEmpty())
        labels.appendChild(document.createComment(marker.mid(4, marker.size() - 8)));
    QTextCodec *codec = nullptr;
    const QString skeleton = serialise(document, codec);
    LabelText label(codec);
    for (RecordSource &item : items)
        label.recordParts(item.fieldName, item.head, item.tail);
    const auto fixedLength = [&](int row) {
        qint64 length = LabelText::labelStart().size() + QString::number(counts.at(row)).size()
            + LabelText::labelOpen(items.isEmpty()).size();
        if (!items.isEmpty())
            length += LabelText::labelEnd().size();
        for (const RecordSource &item : qAsConst(items))
            length += item.head.size() + item.tail.size();
        return length;
    };

    // A document too long to be sent is refused before any formula stores
    // anything: what it holds besides the formulas' results is at least this.
    if (anyFormula) {
        qint64 length = skeleton.size() - marker.size();
        for (int row = 0; row < counts.size() && length <= maxDocumentLength; ++row) {
            length += fixedLength(row);
            for (const RecordSource &item : qAsConst(items)) {
                if (!item.isFormula && item.values)
                    length += item.values->value(row).size();
            }
        }
        if (length > maxDocumentLength) {
            ok = false;
            return documentTooLong(length);
        }
    }

    // Running numbers write a global field per label; one transaction saves the
    // cost of a disk sync per write. It is committed on failure as well, since
    // what the rows before the failure stored must stay stored.
    bool ownTransaction = anyFormula && !counts.isEmpty() && db.isOpen() && db.transaction();
    auto finish = [&]() {
        const bool open = ownTransaction;
        ownTransaction = false;
        if (open && !db.commit()) {
            const QString error = databaseErrorText(db);
            db.rollback();
            return error;
        }
        return QString();
    };

    // First every label's values: the formulas are evaluated, row by row and
    // item by item, and every value is checked and measured. The formulas'
    // results are kept, one after another, until they are written.
    qint64 labelsLength = 0;
    QString results;
    QVector<int> resultEnds;
    int formulaItems = 0;
    for (const RecordSource &item : qAsConst(items))
        formulaItems += item.isFormula ? 1 : 0;
    try {
        // Counted in 64 bits: at tens of millions of labels the product leaves int.
        resultEnds.reserve(
            int(qMin<qint64>(qint64(formulaItems) * counts.size(), maxDocumentLength / qint64(sizeof(int)))));
        // The formulas run the same few statements for every label: each is
        // prepared once for the whole document, its values still read per label.
        const StatementReuse reuse(db);
        GlobalFieldValues globals(db);
        QStringList rowValues;
        for (int row = 0; row < counts.size(); ++row) {
            if (anyFormula) {
                rowValues.clear();
                for (const QStringList &column : columns)
                    rowValues << column.value(row);
            }
            labelsLength += fixedLength(row);
            for (const RecordSource &item : qAsConst(items)) {
                QString value = item.values ? item.values->value(row) : QString();
                if (item.isFormula) {
                    QString error;
                    value = calculateFormula(item.formula, db, rowValues, true, error, &globals);
                    if (value.isEmpty()) {
                        finish();
                        ok = false;
                        return formulaFailure(item.fieldName, error);
                    }
                    results += value;
                    resultEnds << results.size();
                }
                const int uncarriable = uncarriableCharacter(value);
                if (uncarriable >= 0) {
                    finish();
                    ok = false;
                    return uncarriableValue(row, item.fieldName, value, uncarriable);
                }
                labelsLength += label.escapedLength(value);
            }
            // Running numbers mostly keep their width: the first label's
            // results tell how much room all of them take.
            if (row == 0 && !results.isEmpty())
                results.reserve(int(qMin<qint64>(qint64(results.size()) * counts.size() + 16, maxDocumentLength)));
        }
    } catch (const std::bad_alloc &) {
        // What the labels before stored stays stored, as on any other failure;
        // the results go first, so that the commit has room.
        results = QString();
        resultEnds = QVector<int>();
        finish();
        ok = false;
        return notEnoughMemory(counts.size());
    }

    const QString commitError = finish();
    if (!commitError.isEmpty()) {
        // The stored running numbers are gone again, so these labels must not
        // be printed either.
        ok = false;
        return GeneralContext::tr("Failed to commit changes. Database error: %1").arg(commitError);
    }
    if (counts.isEmpty()) {
        const int uncarriable = uncarriableCharacter(skeleton);
        if (uncarriable >= 0) {
            ok = false;
            return GeneralContext::tr("The label template holds the character %1, which cannot be sent to the printer.")
                .arg(characterName(skeleton, uncarriable));
        }
        return withControlReferences(skeleton);
    }

    // The labels go in place of the marker, which the serialiser has already
    // indented as it would the first label.
    const int at = skeleton.lastIndexOf(marker);
    Q_ASSERT(at >= 0);
    const QString before = skeleton.left(at);
    const QString after = skeleton.mid(at + marker.size());
    // Field names appear in the template too, so a character no document can
    // carry shows in the template's text before the labels, if anywhere.
    for (const QString &part : {before, after}) {
        const int uncarriable = uncarriableCharacter(part);
        if (uncarriable >= 0) {
            ok = false;
            return GeneralContext::tr("The label template holds the character %1, which cannot be sent to the printer.")
                .arg(characterName(part, uncarriable));
        }
    }
    const QString head = withControlReferences(before);
    const QString tail = withControlReferences(after);
    const qint64 length = head.size() + labelsLength - 2 + tail.size();
    if (length > maxDocumentLength) {
        ok = false;
        return documentTooLong(length);
    }

    QString text;
    try {
        text = QString(int(length), Qt::Uninitialized);
    } catch (const std::bad_alloc &) {
        ok = false;
        return notEnoughMemory(counts.size());
    }
    RoomWriter out(text.data(), text.size());
    const PrintDocumentWriteHook hook = printDocumentWriteHook.load();
    out.write(head);
    int result = 0;
    for (int row = 0; row < counts.size(); ++row) {
        // The first label's indentation is the marker's.
        const QLatin1String start = LabelText::labelStart();
        out.write(row == 0 ? start.mid(2) : start);
        out.write(QString::number(counts.at(row)));
        out.write(LabelText::labelOpen(items.isEmpty()));
        for (const RecordSource &item : qAsConst(items)) {
            out.write(item.head);
            QString value;
            if (item.isFormula) {
                const int from = result == 0 ? 0 : resultEnds.at(result - 1);
                value = QString::fromRawData(results.constData() + from, resultEnds.at(result) - from);
                ++result;
            } else if (item.values) {
                value = item.values->value(row);
            }
            if (hook)
                hook(value);
            label.writeEscaped(out, value);
            out.write(item.tail);
        }
        if (!items.isEmpty())
            out.write(LabelText::labelEnd());
    }
    out.write(tail);
    if (!out.filled()) {
        ok = false;
        return GeneralContext::tr("The print document could not be put together: its labels came out longer or shorter "
                                  "than measured.");
    }
    return text;
}
