#include "documents/printdocument.h"

#include "documents/formula.h"
#include "documents/templatedocument.h"
#include "store/tableaccess.h"

#include <QObject>
#include <QVector>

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

} // namespace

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
    return serialise(document);
}
