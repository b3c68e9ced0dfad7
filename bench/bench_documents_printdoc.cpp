// Builds the print document for 1,000 rows of a template with five data items
// and one running-number formula that saves into a global field, on a main
// database file on disk, and prints how long that took.
#include "documents/globalfields.h"
#include "documents/printdocument.h"
#include "store/tableaccess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

// Fills a temporary SQLite file with two global fields, builds a template of five data items, a
// static title and one formula item whose JSON adds one to the Counter field and saves the sum
// back, then times buildPrintDocument alone. Afterwards the counter must equal the row count and
// the text must hold the last number padded to six digits; otherwise it prints the first 500
// characters and exits with 1.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Without an argument this is 1000; a non-numeric argument gives 0 through toInt.
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    QTextStream out(stdout);

    QTemporaryDir dir;
    QSqlDatabase db;
    if (!dir.isValid() || !openDatabase(db, dir.filePath("sw_database.sqlite"))) {
        out << "cannot open the database\n";
        return 1;
    }
    const QString counterId = QStringLiteral("{3f2504e0-4f89-41d3-9a0c-0305e82c3301}");
    QString error;
    // Counter starts at "0", so after one increment per row it must read the row count.
    if (!createGlobalFieldsTable(db, error)
        || !insertRow(db, globalFieldsTableName, globalFieldsTableColumns, {"Counter", "0", counterId})
        || !insertRow(db, globalFieldsTableName, globalFieldsTableColumns,
                      {"Other", "x", QStringLiteral("{3f2504e0-4f89-41d3-9a0c-0305e82c3302}")})) {
        out << "cannot create the global fields: " << databaseErrorText(db) << "\n";
        return 1;
    }

    // The save_field and the variable part both name counterId, so each row reads and then
    // overwrites the same field; toHtmlEscaped lets the JSON sit inside the double-quoted
    // jsonValue attribute.
    const QString formula = QStringLiteral(
        "[{\"element_type\":\"static\",\"element_value\":\"No. \"},"
        "{\"element_type\":\"dynamic\",\"element_value\":[{\"value_type\":\"int\",\"value_format\":\"6\","
        "\"save_field\":\"%1\"},{\"value_part_type\":\"variable\",\"value_part_table\":\"GLOBAL_FIELDS\","
        "\"value_part\":\"%1\",\"value_part_action\":\"+\"},{\"value_part_type\":\"fixed\",\"value_part\":1}]}]")
                                .arg(counterId)
                                .toHtmlEscaped();
    QString items;
    const QStringList kinds{"text", "text", "text", "barcode", "rfid"};
    // Item i gets the id "item" plus i, which must match the keys put into values below.
    for (int i = 0; i < kinds.size(); ++i)
        items += QStringLiteral("<%1 id=\"item%2\" fieldname=\"Field %2\" static=\"false\" x=\"10\" y=\"%2\"/>")
                     .arg(kinds.at(i))
                     .arg(i);
    items += QStringLiteral("<text id=\"number\" fieldname=\"Number\" static=\"false\" formula=\"true\" "
                            "jsonValue=\"%1\" formulaString=\"No. {Counter+1}\"/>")
                 .arg(formula);
    items += QStringLiteral("<text id=\"title\" static=\"true\" value=\"Title\"/>");
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data><Formatting Height=\"80\" "
                                       "Width=\"60\">%1</Formatting><Labels/></Data>")
                            .arg(items);

    // Each column holds "value r/i" for r from 0 to rows-1; row 2 of item 1 is "value 2/1".
    QMap<QString, QStringList> values;
    QList<QStringList> columns;
    for (int i = 0; i < kinds.size(); ++i) {
        QStringList column;
        for (int r = 0; r < rows; ++r)
            column << QStringLiteral("value %1/%2").arg(r).arg(i);
        values.insert(QStringLiteral("item%1").arg(i), column);
        columns << column;
    }
    // One printed copy for every row.
    const QList<int> counts = QVector<int>(rows, 1).toList();

    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    const QString printed = buildPrintDocument(xml, values, columns, counts, db, ok);
    const qint64 elapsed = timer.elapsed();

    QList<GlobalField> fields;
    selectGlobalFields(db, fields, error);
    // The counter is read from the first selected field, so the check relies on Counter coming
    // back first.
    const QString counter = fields.isEmpty() ? QString() : fields.first().value.toString();
    // With 1000 rows the text must contain "No. 001000".
    if (!ok || counter != QString::number(rows) || !printed.contains(QStringLiteral("No. %1").arg(rows, 6, 10, QLatin1Char('0')))) {
        out << "wrong result: ok " << ok << ", counter " << counter << "\n" << printed.left(500) << "\n";
        return 1;
    }
    // The size is shown in whole KiB, rounded down by integer division.
    out << "print document for " << rows << " rows: " << elapsed << " ms ("
        << printed.size() / 1024 << " KiB)" << (elapsed >= 1000 ? ", over one second" : "") << "\n";
    closeDatabase(db);
    return 0;
}
