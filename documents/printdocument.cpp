#include "documents/printdocument.h"

#include "documents/formula.h"
#include "documents/templatedocument.h"
#include "store/tableaccess.h"

#include <QObject>
#include <QTextCodec>
#include <QUuid>
#include <QVector>

#include <algorithm>
#include <vector>

using namespace TemplateDocument;

namespace {

// What a data item puts into every label, read once for all rows.
struct RecordSource
{
    QString fieldName;
    QString id;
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
    return QObject::tr("Label %1, field \"%2\": the value holds the character %3, which cannot be sent to the "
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

// Writes Label and Record elements as the document's serialiser writes them
// inside Labels, the child of the root (one space per level), without
// building them: ten thousand labels as elements take some 90 MB.
class LabelWriter
{
public:
    explicit LabelWriter(QTextCodec *codec)
        : codec(codec), valueFirst(valueWrittenFirst()), encodable(0x10000, Unknown)
    {
    }

    void startLabel(int quantity, bool empty)
    {
        text += QLatin1String("  <Label Quantity=\"");
        text += QString::number(quantity);
        text += empty ? QLatin1String("\"/>\n") : QLatin1String("\">\n");
    }

    void endLabel() { text += QLatin1String("  </Label>\n"); }

    void record(const QString &fieldName, const QString &value)
    {
        text += QLatin1String("   <Record ");
        if (valueFirst) {
            attribute(QLatin1String("Value"), value);
            text += QLatin1Char(' ');
            attribute(QLatin1String("FieldName"), fieldName);
        } else {
            attribute(QLatin1String("FieldName"), fieldName);
            text += QLatin1Char(' ');
            attribute(QLatin1String("Value"), value);
        }
        text += QLatin1String("/>\n");
    }

    QString text;

private:
    enum : char { Unknown, Yes, No };

    void attribute(QLatin1String name, const QString &value)
    {
        text += name;
        text += QLatin1String("=\"");
        escape(value);
        text += QLatin1Char('"');
    }

    // The serialiser's escaping of attribute values: markup characters as
    // entities, tab and line ends as references, and so is every character
    // the document's encoding cannot carry.
    void escape(const QString &value)
    {
        const QChar *units = value.constData();
        const int size = value.size();
        int from = 0;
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
            else if (c != '\t' && c != '\n' && c != '\r' && canEncode(units[i]))
                continue;
            text.append(units + from, i - from);
            from = i + 1;
            if (entity.size() > 0)
                text += entity;
            else
                text += QLatin1String("&#x") + QString::number(c, 16) + QLatin1Char(';');
        }
        text.append(units + from, size - from);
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
    LabelWriter writer(codec);

    // Running numbers write a global field per label; one transaction saves the
    // cost of a disk sync per write. It is committed on failure as well, since
    // what the rows before the failure stored must stay stored.
    const bool ownTransaction = anyFormula && !counts.isEmpty() && db.isOpen() && db.transaction();
    auto finish = [&]() {
        if (ownTransaction && !db.commit()) {
            const QString error = databaseErrorText(db);
            db.rollback();
            return error;
        }
        return QString();
    };

    // The formulas run the same few statements for every label: each is
    // prepared once for the whole document, its values still read per label.
    const StatementReuse reuse(db);
    QStringList rowValues;
    for (int row = 0; row < counts.size(); ++row) {
        rowValues.clear();
        for (const QStringList &column : columns)
            rowValues << column.value(row);
        writer.startLabel(counts.at(row), items.isEmpty());
        for (const RecordSource &item : qAsConst(items)) {
            QString value = item.values ? item.values->value(row) : QString();
            if (item.isFormula) {
                QString error;
                value = calculateFormula(item.formula, db, rowValues, true, error);
                if (value.isEmpty()) {
                    finish();
                    ok = false;
                    return formulaFailure(item.fieldName, error);
                }
            }
            const int uncarriable = uncarriableCharacter(value);
            if (uncarriable >= 0) {
                finish();
                ok = false;
                return uncarriableValue(row, item.fieldName, value, uncarriable);
            }
            writer.record(item.fieldName, value);
        }
        if (!items.isEmpty())
            writer.endLabel();
    }

    const QString commitError = finish();
    if (!commitError.isEmpty()) {
        // The stored running numbers are gone again, so these labels must not
        // be printed either.
        ok = false;
        return QObject::tr("Failed to commit changes. Database error: %1").arg(commitError);
    }
    QString text = skeleton;
    if (!counts.isEmpty()) {
        // The serialiser has already indented the marker as it would the first label.
        const int at = skeleton.lastIndexOf(marker);
        Q_ASSERT(at >= 0);
        text = skeleton.left(at) + writer.text.midRef(2) + skeleton.midRef(at + marker.size());
        writer.text.clear();
    }
    const int uncarriable = uncarriableCharacter(text);
    if (uncarriable >= 0) {
        ok = false;
        return QObject::tr("The label template holds the character %1, which cannot be sent to the printer.")
            .arg(characterName(text, uncarriable));
    }
    return withControlReferences(text);
}
