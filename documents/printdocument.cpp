#include "documents/printdocument.h"

#include "documents/formula.h"
#include "documents/templatedocument.h"
#include "store/tableaccess.h"

#include <QObject>
#include <QVector>

#include <algorithm>

using namespace TemplateDocument;

namespace {

// What a data item puts into every label, read once for all rows.
struct RecordSource
{
    QString fieldName;
    QString id;
    QString formula;
    bool isFormula = false;
};

// Tab, line feed and carriage return are XML characters; the serialiser
// writes them as references in attribute values itself.
bool needsReference(QChar c)
{
    const ushort code = c.unicode();
    return code < 0x20 && code != '\t' && code != '\n' && code != '\r';
}

// XML 1.0 has no place for the other control characters, not even as
// references. XML 1.1 takes U+0001-U+001F as references, and so does the
// driver: a GS1 group separator reaches it intact as "&#x1d;".
QString withControlReferences(const QString &text)
{
    if (std::none_of(text.cbegin(), text.cend(), needsReference))
        return text;
    QString out;
    out.reserve(text.size() + 64);
    for (const QChar c : text) {
        if (needsReference(c))
            out += QStringLiteral("&#x%1;").arg(c.unicode(), 0, 16);
        else
            out += c;
    }
    return out;
}

QString uncarriableValue(int row, const QString &fieldName, const QString &value, int at)
{
    return QObject::tr("Label %1, field \"%2\": the value holds the character %3, which cannot be sent to the "
                       "printer.")
        .arg(row + 1)
        .arg(fieldName, characterName(value, at));
}

} // namespace

int uncarriableCharacter(const QString &text)
{
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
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

    QVector<RecordSource> items;
    bool anyFormula = false;
    for (const DataItem &dataItem : dataItems(formattingElement(root))) {
        RecordSource item;
        item.fieldName = dataItem.element.attribute(QStringLiteral("fieldname"));
        item.id = dataItem.element.attribute(QStringLiteral("id"));
        item.isFormula = dataItem.formula;
        if (item.isFormula)
            item.formula = dataItem.element.attribute(QStringLiteral("jsonValue"));
        anyFormula = anyFormula || item.isFormula;
        items << item;
    }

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
    for (int row = 0; row < counts.size(); ++row) {
        QStringList rowValues;
        rowValues.reserve(columns.size());
        for (const QStringList &column : columns)
            rowValues << column.value(row);
        QDomElement label = document.createElement(QStringLiteral("Label"));
        label.setAttribute(QStringLiteral("Quantity"), QString::number(counts.at(row)));
        for (const RecordSource &item : qAsConst(items)) {
            QDomElement record = makeRecordElement(item.fieldName, item.id, valuesById, document, row);
            if (item.isFormula) {
                QString error;
                const QString value = calculateFormula(item.formula, db, rowValues, true, error);
                if (value.isEmpty()) {
                    finish();
                    ok = false;
                    return formulaFailure(item.fieldName, error);
                }
                record.setAttribute(QStringLiteral("Value"), value);
            }
            const QString value = record.attribute(QStringLiteral("Value"));
            const int uncarriable = uncarriableCharacter(value);
            if (uncarriable >= 0) {
                finish();
                ok = false;
                return uncarriableValue(row, item.fieldName, value, uncarriable);
            }
            label.appendChild(record);
        }
        labels.appendChild(label);
    }
    root.appendChild(labels);

    const QString commitError = finish();
    if (!commitError.isEmpty()) {
        // The stored running numbers are gone again, so these labels must not
        // be printed either.
        ok = false;
        return QObject::tr("Failed to commit changes. Database error: %1").arg(commitError);
    }
    const QString text = serialise(document);
    const int uncarriable = uncarriableCharacter(text);
    if (uncarriable >= 0) {
        ok = false;
        return QObject::tr("The label template holds the character %1, which cannot be sent to the printer.")
            .arg(characterName(text, uncarriable));
    }
    return withControlReferences(text);
}
