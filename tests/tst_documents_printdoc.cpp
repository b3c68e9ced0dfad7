/*
 * Tests building print and preview documents from label template XML. buildPrintDocument writes
 * one Label per row, with a Record per data item whose value comes from the values map or from a
 * formula over the row's columns and the GLOBAL_FIELDS table; formula results are saved back into
 * global fields and committed. buildPreviewDocument fills item values in place without storing
 * anything, and restoreDataItems and restoreFormulaText turn an edited preview back into a
 * template. Helpers build formula JSON and template text and read labels back, and
 * referenceDocument assembles the same print element by element through QDom for
 * character-by-character comparison. A write hook alters one value while it is written, and init()
 * resets the Counter and Total rows to 0 before every slot.
 */
#include "documents/globalfields.h"
#include "documents/previewdocument.h"
#include "documents/formula.h"
#include "documents/printdocument.h"
#include "documents/templatedocument.h"
#include "store/tableaccess.h"
#include "testutil.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Ids of the Counter and Total rows that initTestCase inserts; the formulas below read and save
// through them.
const QString counterId = QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}");
const QString totalId = QStringLiteral("{5e6f7a8b-9c0d-4e1f-8a2b-3c4d5e6f7a8b}");

// Compact JSON text of an array of elements, the form a jsonValue attribute holds.
QString json(const QJsonArray &elements)
{
    return QString::fromUtf8(QJsonDocument(elements).toJson(QJsonDocument::Compact));
}

// "No. " and the next running number, saved back into the counter.
QString runningNumber()
{
    // A static "No. " followed by an int of counter plus fixed 1, with save_field set to the
    // counter, so each label prints and stores the next number: after init() the first label reads
    // "No. 1".
    return json({QJsonObject{{"element_type", "static"}, {"element_value", "No. "}},
                 QJsonObject{{"element_type", "dynamic"},
                             {"element_value",
                              QJsonArray{QJsonObject{{"value_type", "int"}, {"save_field", counterId}},
                                         QJsonObject{{"value_part_type", "variable"}, {"value_part_table", "GLOBAL_FIELDS"},
                                                     {"value_part", counterId}, {"value_part_action", "+"}},
                                         QJsonObject{{"value_part_type", "fixed"}, {"value_part", 1}}}}}});
}

// The first two characters of the row's column `index`; fails on an empty value.
QString prefixOf(int index)
{
    // value_format "0, 2" takes the substring from 0 of length 2, so "XY-1" gives "XY", while an
    // empty value fails with the substring error checked in failureKeepsEarlierRows.
    return json({QJsonObject{{"element_type", "dynamic"},
                             {"element_value",
                              QJsonArray{QJsonObject{{"value_type", "string"}, {"value_format", "0, 2"}},
                                         QJsonObject{{"value_part_type", "variable"}, {"value_part_table", "DATA_SOURCE"},
                                                     {"value_part", QString::number(index)}}}}}});
}

// Ten times the counter, read after the running number of the same label stored it.
QString tenfold()
{
    // Has no save_field, so it only reads the counter, multiplied by fixed 10.
    return json({QJsonObject{{"element_type", "dynamic"},
                             {"element_value",
                              QJsonArray{QJsonObject{{"value_type", "int"}},
                                         QJsonObject{{"value_part_type", "variable"}, {"value_part_table", "GLOBAL_FIELDS"},
                                                     {"value_part", counterId}, {"value_part_action", "*"}},
                                         QJsonObject{{"value_part_type", "fixed"}, {"value_part", 10}}}}}});
}

// The running total of the row's column `index`, five digits wide, saved into Total.
QString runningTotal(int index)
{
    // Total plus the row's column, formatted "5" and saved back into Total, behind a static "Σ "
    // prefix.
    return json({QJsonObject{{"element_type", "static"}, {"element_value", "Σ "}},
                 QJsonObject{{"element_type", "dynamic"},
                             {"element_value",
                              QJsonArray{QJsonObject{{"value_type", "int"}, {"value_format", "5"}, {"save_field", totalId}},
                                         QJsonObject{{"value_part_type", "variable"}, {"value_part_table", "GLOBAL_FIELDS"},
                                                     {"value_part", totalId}, {"value_part_action", "+"}},
                                         QJsonObject{{"value_part_type", "variable"}, {"value_part_table", "DATA_SOURCE"},
                                                     {"value_part", QString::number(index)}}}}}});
}

// toHtmlEscaped turns &, <, > and " into entities, which is enough for a double-quoted attribute.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// A formula item: static false, formula true, the formula's JSON escaped into jsonValue, and extra
// appended as raw attribute text.
QString formulaItem(const QString &kind, const QString &id, const QString &name, const QString &formula,
                    const QString &extra = QString())
{
    return QStringLiteral("<%1 id=\"%2\" fieldname=\"%3\" static=\"false\" formula=\"true\" jsonValue=\"%4\" %5/>")
        .arg(kind, id, name, escaped(formula), extra);
}

// Items go inside Formatting of a fixed size under an XML declaration; rest follows Formatting and
// defaults to an empty Labels.
QString templateDocument(const QString &items, const QString &rest = QStringLiteral("<Labels/>"))
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data><Formatting Height=\"80\" Width=\"60\">")
        + items + QStringLiteral("</Formatting>") + rest + QStringLiteral("</Data>");
}

struct Label
{
    QString quantity;
    QStringList records; // "FieldName=Value"
};

// Takes the root's last child element as Labels, which holds once a print has put Labels last.
// Each child of a Label is listed as tag, colon, FieldName, '=', Value, e.g. "Record:Name=Anna",
// so unexpected tags show up in comparisons.
QList<Label> labelsOf(const QDomDocument &doc)
{
    QList<Label> out;
    const QDomElement labels = doc.documentElement().lastChildElement();
    for (QDomElement l = labels.firstChildElement("Label"); !l.isNull(); l = l.nextSiblingElement("Label")) {
        Label label;
        label.quantity = l.attribute("Quantity");
        for (QDomElement r = l.firstChildElement(); !r.isNull(); r = r.nextSiblingElement())
            label.records << r.tagName() + ":" + r.attribute("FieldName") + "=" + r.attribute("Value");
        out << label;
    }
    return out;
}

// Tag names of the direct child elements in document order, used to check where Labels ended up.
QStringList childNames(const QDomElement &element)
{
    QStringList names;
    for (QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        names << c.tagName();
    return names;
}

// The first element of that tag whose id matches, in document order; a null element when none
// does.
QDomElement itemById(const QDomDocument &doc, const QString &kind, const QString &id)
{
    const QDomNodeList nodes = doc.elementsByTagName(kind);
    for (int i = 0; i < nodes.count(); ++i) {
        if (nodes.item(i).toElement().attribute("id") == id)
            return nodes.item(i).toElement();
    }
    return QDomElement();
}

QString staticAndValue(const QDomElement &item)
{
    return item.attribute("static", "<none>") + "|" + item.attribute("value", "<none>");
}

using ValuesById = QMap<QString, QStringList>;

// Text, barcode and rfid items, static and data, formulas that store into
// global fields and read what the item before them stored, a nested item and
// one whose id has no values.
QString everyKindOfItem()
{
    // Items appear in this order so that tenfold reads the counter just after Number stored into
    // it in the same label.
    return "<!-- layout -->"
           "<text id=\"title\" static=\"true\" value=\"Ц &amp; &lt;b&gt; &quot;q&quot; a&#x9;b\"/>"
           "<text id=\"name\" fieldname=\"Name\" static=\"false\" x=\"1\" y=\"2\"/>"
        + formulaItem("text", "number", "Number", runningNumber())
        + formulaItem("barcode", "tenfold", "Tenfold", tenfold(), "type=\"EAN13\"")
        + "<barcode id=\"code\" fieldname=\"Code\" static=\"false\"/>"
          "<rfid id=\"epc\" fieldname=\"EPC\" static=\"false\"/>"
          "<rfid id=\"rf\" fieldname=\"Rfid formula\" static=\"false\" formula=\"true\" jsonValue=\"not json\"/>"
        + formulaItem("text", "total", "Total", runningTotal(0))
        + formulaItem("barcode", "prefix", "Prefix", prefixOf(1))
        + "<group><text id=\"price\" fieldname=\"Price\" static=\"false\"/></group>"
          "<text id=\"nowhere\" fieldname=\"Missing\" static=\"false\"/>"
          "<text id=\"drawn\" static=\"true\" formula=\"true\" jsonValue=\"not json\"/>";
}

ValuesById everyKindOfValue()
{
    // Values by item id: markup, "]]>", tab and CR LF, a GS1 separator, an emoji and an empty
    // value. epc has two entries for four rows, and title is static, so its entry is never
    // printed.
    return {{"name", {"Anna <b> & \"Co\" ]]> end", "Борис\tтаб\r\nстрока", "(01)04601234567890\u001D(10)AB \U0001F600", ""}},
            {"code", {"4600000000001", "4600000000002", "x'y", "last"}},
            {"epc", {"E1", "E2"}},
            {"rf", {"R1", "R2", "R3", "R4"}},
            {"price", {"1.5", "2,5", "3", "4"}},
            {"title", {"not printed"}}};
}

// Columns by row: column 0 feeds runningTotal(0) and column 1 feeds prefixOf(1).
const QList<QStringList> everyKindOfColumn{{"5", "7", "11", "13"}, {"AB1", "CD2", "EF3", "GH4"}};

// The print document built the way it was before the labels were written as
// text: every Label and Record an element of the document, QDom writing it all.
QString referenceDocument(const QString &xml, const ValuesById &values, const QList<QStringList> &columns,
                          const QList<int> &counts, QSqlDatabase db)
{
    using namespace TemplateDocument;
    // openDocument fills the document from xml and returns its root element.
    QDomDocument document;
    QDomElement root = openDocument(document, xml);
    // Uses the first Labels anywhere in the document, nested or not, or a new element when there
    // is none.
    QDomElement labels = document.elementsByTagName("Labels").item(0).toElement();
    if (labels.isNull())
        labels = document.createElement("Labels");
    const QList<DataItem> items = dataItems(formattingElement(root));
    // One Label per count. rowValues takes the row's entry from each column, and value() gives an
    // empty string where a column is shorter.
    for (int row = 0; row < counts.size(); ++row) {
        QStringList rowValues;
        for (const QStringList &column : columns)
            rowValues << column.value(row);
        QDomElement label = document.createElement("Label");
        label.setAttribute("Quantity", QString::number(counts.at(row)));
        for (const DataItem &item : items) {
            // The record starts with the map's value; a formula item then has its Value
            // overwritten by the calculated result, and the error text is discarded.
            QDomElement record = makeRecordElement(item.element.attribute("fieldname"), item.element.attribute("id"),
                                                   values, document, row);
            if (item.formula) {
                QString error;
                record.setAttribute("Value", calculateFormula(item.element.attribute("jsonValue"), db, rowValues,
                                                              true, error));
            }
            label.appendChild(record);
        }
        labels.appendChild(label);
    }
    // appendChild moves an existing Labels element to the end of the root, or inserts a new one
    // there.
    root.appendChild(labels);
    QString text;
    // QDom writes control characters raw, so every one except tab, LF and CR becomes a lower-case
    // hex character reference, e.g. U+001D gives "&#x1d;", to match the builder's output.
    for (const QChar c : serialise(document)) {
        if (c.unicode() < 0x20 && c != '\t' && c != '\n' && c != '\r')
            text += QStringLiteral("&#x%1;").arg(c.unicode(), 0, 16);
        else
            text += c;
    }
    return text;
}

// Changes one value as the labels are written, after every value was
// measured: `by` characters added, taken away when negative, or with 0 the
// value's characters replaced by as many others.
int changedValue = -1; // its place among the values written, from 0
// Characters to add when positive, to chop when negative, or 0 to overwrite the value with as many
// '#'.
int changeBy = 0;
// How many values the hook has seen in the current print, counting from 0.
int valuesWritten = 0;

// Called for each value that is written. Every call is counted, so valuesWritten ends at the
// number of values written, and only the call whose index equals changedValue alters its value.
void changeOneValue(QString &value)
{
    if (valuesWritten++ != changedValue)
        return;
    if (changeBy > 0)
        value += QString(changeBy, QLatin1Char('#'));
    else if (changeBy < 0)
        value.chop(-changeBy);
    else
        value = QString(value.size(), QLatin1Char('#'));
}

// Sets the globals and installs the hook on construction, and removes the hook on destruction, so
// any later print writes its values unchanged.
struct WriteChange
{
    WriteChange(int value, int by)
    {
        changedValue = value;
        changeBy = by;
        valuesWritten = 0;
        printDocumentWriteHook = changeOneValue;
    }
    ~WriteChange() { printDocumentWriteHook = nullptr; }
};

} // namespace

class TestPrintDocument : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // The connection shared by all slots, holding the Counter and Total rows.
    QSqlDatabase db;

    // Read through a connection of its own: only committed values count.
    QString committedCounter()
    {
        // Stays "<missing>" when the file cannot be opened or the counter row is not found.
        QString value = QStringLiteral("<missing>");
        {
            // The named connection lives in the inner block, so `other` and its query are
            // destroyed before removeDatabase drops the name, as Qt requires.
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "committed-check");
            other.setDatabaseName(dir.filePath("sw_database.sqlite"));
            if (other.open()) {
                QSqlQuery query(other);
                query.prepare("SELECT value FROM GLOBAL_FIELDS WHERE id = :id");
                query.bindValue(":id", counterId);
                if (query.exec() && query.next())
                    value = query.value(0).toString();
            }
            other.close();
        }
        QSqlDatabase::removeDatabase("committed-check");
        return value;
    }

    // After a failed print: the counter holds what the labels before the
    // failure stored, no transaction is left open on the connection, and the
    // next print goes on from there.
    void keptAfterAFailure(const QString &stored)
    {
        // Counts only what was committed, since the check reads through a separate connection.
        QCOMPARE(committedCounter(), stored);
        // The begin succeeds only when no transaction was left open on db.
        QVERIFY(db.transaction());
        QVERIFY(db.rollback());
        bool ok = false;
        // A one-label print that must continue the numbering, e.g. a stored "3" must print "No.
        // 4".
        const QString printed = buildPrintDocument(templateDocument(formulaItem("text", "n", "Number", runningNumber())),
                                                   {}, {}, {1}, db, ok);
        QVERIFY2(ok, qPrintable(printed));
        QVERIFY(printed.contains(QString("Value=\"No. %1\"").arg(stored.toInt() + 1)));
    }

    // The name is written again as well, because updateGlobalField sets both name and value.
    void setCounter(const QString &value)
    {
        QString error;
        QVERIFY2(updateGlobalField(db, GlobalField("Counter", value, counterId), error), qPrintable(error));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(openDatabase(db, dir.filePath("sw_database.sqlite")));
        QString error;
        QVERIFY2(createGlobalFieldsTable(db, error), qPrintable(error));
        // Both rows start at 0; init() puts them back there before each slot.
        QVERIFY(insertRow(db, globalFieldsTableName, globalFieldsTableColumns, {"Counter", "0", counterId}));
        QVERIFY(insertRow(db, globalFieldsTableName, globalFieldsTableColumns, {"Total", "0", totalId}));
    }

    // QtTest runs init() before every test function, so each print starts from counter and Total 0
    // and its first running number is "No. 1".
    void init()
    {
        setCounter("0");
        QString error;
        QVERIFY2(updateGlobalField(db, GlobalField("Total", "0", totalId), error), qPrintable(error));
    }

    void cleanupTestCase() { closeDatabase(db); }

    // The static item adds no record. The rfid item takes its map value despite its formula
    // attributes, and the map entry for the formula item n is unused.
    void recordsPerRow()
    {
        const QString xml = templateDocument(
            "<rfid id=\"r\" fieldname=\"Tag\" static=\"false\" formula=\"true\" jsonValue=\"not json\"/>"
            + formulaItem("barcode", "b", "Code", prefixOf(1))
            + "<text id=\"s\" fieldname=\"Static\" static=\"true\" value=\"drawn\"/>"
            + "<group><text id=\"t\" fieldname=\"Name\" static=\"false\"/></group>"
            + formulaItem("text", "n", "Number", runningNumber()));
        // The entries for s and n never reach a record: s is static and n is calculated.
        const QMap<QString, QStringList> values{{"t", {"Anna", "Boris"}}, {"r", {"R1", "R2"}},
                                                {"s", {"x", "y"}}, {"n", {"ignored", "ignored"}}};
        const QList<QStringList> columns{{"Anna", "Boris"}, {"XY-1", "ZW-2"}};
        bool ok = false;
        // Counts {2, 1} become the Quantity attributes, while the counter advances once per label,
        // not once per copy, reaching 2.
        const QString printed = buildPrintDocument(xml, values, columns, {2, 1}, db, ok);
        QVERIFY2(ok, qPrintable(printed));

        QDomDocument doc;
        QVERIFY(doc.setContent(printed));
        const QList<Label> labels = labelsOf(doc);
        QCOMPARE(labels.size(), 2);
        QCOMPARE(labels.at(0).quantity, QStringLiteral("2"));
        QCOMPARE(labels.at(0).records,
                 (QStringList{"Record:Name=Anna", "Record:Number=No. 1", "Record:Code=XY", "Record:Tag=R1"}));
        QCOMPARE(labels.at(1).quantity, QStringLiteral("1"));
        QCOMPARE(labels.at(1).records,
                 (QStringList{"Record:Name=Boris", "Record:Number=No. 2", "Record:Code=ZW", "Record:Tag=R2"}));
        QCOMPARE(committedCounter(), QStringLiteral("2"));

        // The items travel unchanged; the values are in the records only.
        QDomDocument original;
        QVERIFY(original.setContent(xml));
        QDomDocument stripped;
        QVERIFY(stripped.setContent(printed));
        QDomElement strippedLabels = stripped.documentElement().firstChildElement("Labels");
        while (!strippedLabels.firstChild().isNull())
            strippedLabels.removeChild(strippedLabels.firstChild());
        QCOMPARE(stripped.toString(1), original.toString(1));
        // The print keeps the one-space indentation that toString(1) gives.
        QVERIFY(printed.contains("\n <Formatting"));
    }

    // Columns: the template, the label counts, the root's children afterwards, the children of
    // Labels, and the Quantity of each Label.
    void labelsElement_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QStringList>("dataChildren");
        QTest::addColumn<QStringList>("labelsChildren");
        QTest::addColumn<QStringList>("quantities");
        const QString item = "<text id=\"t\" fieldname=\"Name\" static=\"false\"/>";
        // With no counts the old Labels children are kept and nothing is added.
        QTest::newRow("no counts") << templateDocument(item, "<Labels><Old/></Labels>") << QList<int>()
                                   << QStringList{"Formatting", "Labels"} << QStringList{"Old"} << QStringList();
        // A Label already present stays first, ahead of the new one.
        QTest::newRow("existing children kept first")
            << templateDocument(item, "<Labels><Label Quantity=\"9\"/></Labels>") << QList<int>{1}
            << QStringList{"Formatting", "Labels"} << QStringList{"Label", "Label"} << QStringList{"9", "1"};
        // Labels is moved after ExpressionData, so it is the root's last child.
        QTest::newRow("Labels moved after ExpressionData")
            << templateDocument(item, "<Labels/><ExpressionData/>") << QList<int>{1}
            << QStringList{"Formatting", "ExpressionData", "Labels"} << QStringList{"Label"} << QStringList{"1"};
        // A missing Labels is created at the end; counts of 0 and -2 are written as they are.
        QTest::newRow("Labels created")
            << templateDocument(item, "<ExpressionData/>") << QList<int>{3, 0, -2}
            << QStringList{"Formatting", "ExpressionData", "Labels"} << QStringList{"Label", "Label", "Label"}
            << QStringList{"3", "0", "-2"};
        // A Labels nested under Extra is moved up to the end of the root.
        QTest::newRow("nested Labels moved")
            << "<Data><Formatting/><Extra><Labels/></Extra></Data>" << QList<int>{1}
            << QStringList{"Formatting", "Extra", "Labels"} << QStringList{"Label"} << QStringList{"1"};
    }

    void labelsElement()
    {
        QFETCH(QString, xml);
        QFETCH(QList<int>, counts);
        QFETCH(QStringList, dataChildren);
        QFETCH(QStringList, labelsChildren);
        QFETCH(QStringList, quantities);
        QList<QStringList> columns{QStringList{"a", "b", "c"}};
        bool ok = false;
        // One column and one map entry of three values, enough for up to three labels.
        const QString printed = buildPrintDocument(xml, {{"t", {"a", "b", "c"}}}, columns, counts, db, ok);
        QVERIFY(ok);
        QDomDocument doc;
        QVERIFY(doc.setContent(printed));
        QCOMPARE(childNames(doc.documentElement()), dataChildren);
        const QDomElement labels = doc.documentElement().lastChildElement();
        QCOMPARE(childNames(labels), labelsChildren);
        QStringList got;
        for (QDomElement l = labels.firstChildElement("Label"); !l.isNull(); l = l.nextSiblingElement("Label"))
            got << l.attribute("Quantity");
        QCOMPARE(got, quantities);
    }

    // Static items give no record, and a document without Formatting gives none. An id missing
    // from the map gives an empty Value, ids are compared with letter case, an item without an id
    // is looked up under the "" key, and a missing fieldname gives an empty FieldName.
    void recordValues_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("static only") << templateDocument("<text id=\"a\" static=\"true\"/><barcode id=\"b\"/>")
                                     << QStringList();
        QTest::newRow("no Formatting") << "<Data><text id=\"a\" static=\"false\"/></Data>" << QStringList();
        QTest::newRow("id not in the map") << templateDocument("<text id=\"zz\" fieldname=\"Z\" static=\"false\"/>")
                                           << QStringList{"Record:Z="};
        QTest::newRow("no id attribute uses the empty key")
            << templateDocument("<text fieldname=\"E\" static=\"false\"/>") << QStringList{"Record:E=empty key"};
        QTest::newRow("id compared exactly") << templateDocument("<text id=\"A\" fieldname=\"Up\" static=\"false\"/>")
                                             << QStringList{"Record:Up="};
        QTest::newRow("no field name") << templateDocument("<text id=\"a\" static=\"false\"/>")
                                       << QStringList{"Record:=va"};
    }

    void recordValues()
    {
        QFETCH(QString, xml);
        QFETCH(QStringList, records);
        // The "" key exists so that the item without an id attribute has a value to find.
        const QMap<QString, QStringList> values{{"a", {"va"}}, {"", {"empty key"}}};
        bool ok = false;
        const QString printed = buildPrintDocument(xml, values, {}, {1}, db, ok);
        QVERIFY(ok);
        QDomDocument doc;
        QVERIFY(doc.setContent(printed));
        const QList<Label> labels = labelsOf(doc);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().quantity, QStringLiteral("1"));
        QCOMPARE(labels.first().records, records);
    }

    // The message column says whether a non-empty error text comes back; a document whose root is
    // not Data fails with empty text.
    void malformedTemplate_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<bool>("message");
        QTest::newRow("does not parse") << "<Data><Formatting>" << true;
        QTest::newRow("empty text") << "" << true;
        QTest::newRow("other root") << "<Template><Formatting/></Template>" << false;
    }

    // Both builders must fail alike on the same input.
    void malformedTemplate()
    {
        QFETCH(QString, xml);
        QFETCH(bool, message);
        bool ok = true;
        const QString printed = buildPrintDocument(xml, {}, {}, {1}, db, ok);
        QVERIFY(!ok);
        QCOMPARE(!printed.isEmpty(), message);
        ok = true;
        const QString preview = buildPreviewDocument(xml, {}, {}, db, ok);
        QVERIFY(!ok);
        QCOMPARE(!preview.isEmpty(), message);
    }

    // A failure on the third row keeps what the rows before it (and the items
    // before it in that row) stored, and nothing after it.
    void failureKeepsEarlierRows_data()
    {
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("stored");
        // Rows 1 to 3 each store a number before Code fails on row 3's empty value, leaving 3.
        QTest::newRow("counter before the failing item")
            << formulaItem("text", "n", "Number", runningNumber()) + formulaItem("barcode", "c", "Code", prefixOf(0))
            << "3";
        // Code fails before Number runs on row 3, so only rows 1 and 2 stored, leaving 2.
        QTest::newRow("counter after the failing item")
            << formulaItem("text", "c", "Code", prefixOf(0)) + formulaItem("barcode", "n", "Number", runningNumber())
            << "2";
    }

    void failureKeepsEarlierRows()
    {
        QFETCH(QString, items);
        QFETCH(QString, stored);
        bool ok = true;
        // A single column whose third entry is empty, and four labels of one copy each.
        const QString message = buildPrintDocument(templateDocument(items), {}, {{"AA", "BB", "", "DD"}},
                                                   {1, 1, 1, 1}, db, ok);
        QVERIFY(!ok);
        QCOMPARE(message, QStringLiteral("Failed to calculate formula for the field \"Code\". Error: "
                                         "Cannot get a substring, check that start index and count are valid."));
        keptAfterAFailure(stored);
    }

    // A print that runs out of memory says so and keeps what its labels
    // stored, as any failed print does: while the formulas' results are kept
    // (the transaction still open) and when the document's own buffer is
    // made (all labels stored). The next print goes on from there.
    void memoryRunningOutFailsThePrintCleanly_data()
    {
        QTest::addColumn<QString>("items");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("labels");
        QTest::addColumn<QString>("stored");
        const QString longText = QString(1000, QLatin1Char('x'));
        // A million labels, each with a thousand-character result, run out of memory while their
        // results are being kept; the expected committed counter is 1.
        QTest::newRow("while the results are kept")
            << formulaItem("text", "n", "Number",
                           json({QJsonObject{{"element_type", "static"}, {"element_value", longText}},
                                 QJsonObject{{"element_type", "dynamic"},
                                             {"element_value", QJsonArray{QJsonObject{{"value_type", "int"}, {"save_field", counterId}},
                                                                          QJsonObject{{"value_part_type", "variable"},
                                                                                      {"value_part_table", "GLOBAL_FIELDS"},
                                                                                      {"value_part", counterId},
                                                                                      {"value_part_action", "+"}},
                                                                          QJsonObject{{"value_part_type", "fixed"}, {"value_part", 1}}}}}}))
            << QStringList() << 1000000 << "1";
        // One long value shared by every label: the document is ten times it.
        QTest::newRow("for the document")
            << "<text id=\"a\" fieldname=\"A\" static=\"false\"/>" + formulaItem("text", "n", "Number", runningNumber())
            << QStringList(QVector<QString>(10, QString(20000000, QLatin1Char('v'))).toList()) << 10 << "10";
    }

    void memoryRunningOutFailsThePrintCleanly()
    {
        QFETCH(QString, items);
        QFETCH(QStringList, values);
        QFETCH(int, labels);
        QFETCH(QString, stored);
        // One copy per label.
        const QList<int> counts = QVector<int>(labels, 1).toList();
        const ValuesById byId{{"a", values}};
        bool ok = true;
        QString message;
        {
            // The cap lasts only for this block, so the checks after it run uncapped; where it
            // cannot be applied the test is skipped.
            const AddressSpaceCap cap(256);
            if (!cap.applied())
                QSKIP("the address space cannot be capped here");
            message = buildPrintDocument(templateDocument(items), byId, {values}, counts, db, ok);
        }
        QVERIFY(!ok);
        // The message names the label count, e.g. "print 10 labels".
        QCOMPARE(message, QStringLiteral("There is not enough memory to print %1 labels.").arg(labels));
        keptAfterAFailure(stored);
    }

    // Values may hold control characters (a GS1 group separator from a
    // workbook, anything from a CSV file). Those XML can carry go out as
    // character references; a value with one it cannot carry is refused.
    // The labels are measured before they are written into a room of that
    // size. Writing that would take more room than measured, or less, refuses
    // the print and writes nothing past the room (under the address
    // sanitizer a write past it ends the test); what the formulas stored
    // stays stored, as after any failure once they ran.
    void writingThatDisagreesWithTheMeasure_data()
    {
        QTest::addColumn<int>("value"); // 2 * label + item, the items being Name and Number
        QTest::addColumn<int>("by");
        QTest::addColumn<bool>("refused");
        // Adding or removing even one character from the final value is enough for the print to be
        // refused.
        QTest::newRow("one character more, the last value") << 5 << 1 << true;
        QTest::newRow("two characters more, the last value") << 5 << 2 << true;
        QTest::newRow("a million characters more, the first value") << 0 << 1000000 << true;
        QTest::newRow("a running number longer") << 1 << 3 << true;
        QTest::newRow("one character less, the last value") << 5 << -1 << true;
        QTest::newRow("markup taken away, the first value") << 0 << -3 << true;
        QTest::newRow("a running number emptied") << 3 << -5 << true;
        // "A<&>" holds markup, and replacing it with as many '#' is still refused.
        QTest::newRow("markup replaced by as many characters") << 0 << 0 << true;
        // "No. 2" replaced by "#####" keeps its length, so the print goes through and the second
        // label shows "#####".
        QTest::newRow("a running number replaced by as many characters") << 3 << 0 << false;
    }

    void writingThatDisagreesWithTheMeasure()
    {
        QFETCH(int, value);
        QFETCH(int, by);
        QFETCH(bool, refused);
        const QString xml = templateDocument("<text id=\"t\" fieldname=\"Name\" static=\"false\"/>"
                                             + formulaItem("text", "n", "Number", runningNumber()));
        const ValuesById values{{"t", {"A<&>", "B", "C"}}};
        // ok starts opposite to what is expected, so the checks prove that the builder set it.
        bool ok = !refused;
        QString printed;
        {
            const WriteChange change(value, by);
            printed = buildPrintDocument(xml, values, {}, {1, 1, 1}, db, ok);
        }
        // Three labels of two items make six values, and the hook sees every one even when the
        // print is then refused.
        QCOMPARE(valuesWritten, 6);
        if (refused) {
            QVERIFY(!ok);
            QCOMPARE(printed, QStringLiteral("The print document could not be put together: its labels came out "
                                             "longer or shorter than measured."));
            // All three labels stored their numbers before the mismatch was found, so the counter
            // keeps 3.
            keptAfterAFailure("3");
            return;
        }
        QVERIFY2(ok, qPrintable(printed));
        QDomDocument doc;
        QVERIFY(doc.setContent(printed));
        const QList<Label> labels = labelsOf(doc);
        QCOMPARE(labels.size(), 3);
        QCOMPARE(labels.at(1).records, (QStringList{"Record:Name=B", "Record:Number=#####"}));
    }

    // Columns: the second label's Name, the second row's column that the Prefix formula cuts, and
    // the expected refusal, where empty means accepted.
    void controlCharactersInValues_data()
    {
        QTest::addColumn<QString>("value");         // Name of the second label
        QTest::addColumn<QString>("formulaInput");  // Prefix of the second label: its first two characters
        QTest::addColumn<QString>("refusal");
        QString allControls;
        // Every control character from U+0001 to U+001F.
        for (ushort c = 1; c < 0x20; ++c)
            allControls += QChar(c);
        QTest::newRow("GS1 separator") << QString("(01)04601234567890\u001D(10)AB") << "X\u001DY" << "";
        QTest::newRow("U+0001") << QString("a\u0001b") << "\u0001\u0001" << "";
        QTest::newRow("every control character but NUL") << allControls << "ok" << "";
        QTest::newRow("DEL, C1 and a pair") << QString("\u007F\u0085\u009F\U0001F600") << "ok" << "";
        // NUL, U+FFFE, U+FFFF and lone surrogates are refused; the message numbers labels from 1
        // and names the field, including a value a formula produced.
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << "ok"
                             << "Label 2, field \"Name\": the value holds the character U+0000, which cannot be "
                                "sent to the printer.";
        QTest::newRow("NUL from a formula") << "fine" << QString(QChar(0)) + "x"
                                            << "Label 2, field \"Prefix\": the value holds the character U+0000, "
                                               "which cannot be sent to the printer.";
        QTest::newRow("U+FFFE") << QString("a\uFFFE") << "ok"
                                << "Label 2, field \"Name\": the value holds the character U+FFFE, which cannot be "
                                   "sent to the printer.";
        QTest::newRow("U+FFFF") << QString("\uFFFF") << "ok"
                                << "Label 2, field \"Name\": the value holds the character U+FFFF, which cannot be "
                                   "sent to the printer.";
        QTest::newRow("lone high surrogate") << QString("a") + QChar(0xD83D) << "ok"
                                             << "Label 2, field \"Name\": the value holds the character U+D83D, "
                                                "which cannot be sent to the printer.";
        QTest::newRow("lone low surrogate") << QString(QChar(0xDE00)) + "a" << "ok"
                                            << "Label 2, field \"Name\": the value holds the character U+DE00, "
                                               "which cannot be sent to the printer.";
    }

    void controlCharactersInValues()
    {
        QFETCH(QString, value);
        QFETCH(QString, formulaInput);
        QFETCH(QString, refusal);
        const QString xml = templateDocument("<text id=\"t\" fieldname=\"Name\" static=\"false\"/>"
                                             + formulaItem("barcode", "p", "Prefix", prefixOf(0)));
        bool ok = false;
        // The second label has two copies; the first row is plain text, so any failure comes from
        // the second.
        const QString printed = buildPrintDocument(xml, {{"t", {"first", value}}}, {{"first", formulaInput}}, {1, 2},
                                                   db, ok);
        if (!refusal.isEmpty()) {
            QVERIFY(!ok);
            QCOMPARE(printed, refusal);
            return;
        }
        QVERIFY2(ok, qPrintable(printed));
        // No control character is written as it is, apart from the line ends of the layout.
        for (const QChar c : printed)
            QVERIFY2(c.unicode() >= 0x20 || c == QLatin1Char('\n'), qPrintable(QString::number(c.unicode(), 16)));
        QDomDocument doc;
        QVERIFY(doc.setContent(printed));
        const QList<Label> labels = labelsOf(doc);
        QCOMPARE(labels.size(), 2);
        // The Prefix record holds the first two characters of the formula input, control
        // characters included.
        QCOMPARE(labels.at(1).records, (QStringList{"Record:Name=" + value, "Record:Prefix=" + formulaInput.left(2)}));
        // The GS1 separator goes out as the lower-case reference "&#x1d;".
        if (value.startsWith("(01)"))
            QVERIFY(printed.contains("(01)04601234567890&#x1d;(10)AB"));
    }

    // What the template itself holds is written the same way.
    void controlCharactersInTheTemplate()
    {
        bool ok = false;
        // The character reference &#x1D; in the template is accepted and written as &#x1d;, while
        // &#0; refuses the print.
        QString printed = buildPrintDocument(
            templateDocument("<text id=\"s\" static=\"true\" value=\"]&#x1D;[\"/>"), {}, {}, {1}, db, ok);
        QVERIFY2(ok, qPrintable(printed));
        QVERIFY(printed.contains("value=\"]&#x1d;[\""));
        printed = buildPrintDocument(templateDocument("<text id=\"s\" static=\"true\" value=\"]&#0;[\"/>"), {}, {},
                                     {1}, db, ok);
        QVERIFY(!ok);
        QCOMPARE(printed, QStringLiteral("The label template holds the character U+0000, which cannot be sent to the "
                                         "printer."));
    }

    // An empty formula fails with "The formula is empty"; the JSON object "{}" fails with nothing
    // after "Error: ".
    void failureMessageWithEmptyError()
    {
        bool ok = true;
        const QString message = buildPrintDocument(
            templateDocument(formulaItem("text", "e", "Empty", "")), {}, {}, {1}, db, ok);
        QVERIFY(!ok);
        QCOMPARE(message, QStringLiteral("Failed to calculate formula for the field \"Empty\". Error: The formula is empty"));
        const QString unknown = buildPrintDocument(templateDocument(formulaItem("text", "e", "Top", "{}")), {}, {}, {1}, db, ok);
        QCOMPARE(unknown, QStringLiteral("Failed to calculate formula for the field \"Top\". Error: "));
    }

    // The print runs inside a transaction the caller opened. Rolling that back leaves the counter
    // at 0, which shows the print did not commit on its own.
    void callersTransactionLeftAlone()
    {
        QVERIFY(db.transaction());
        bool ok = false;
        buildPrintDocument(templateDocument(formulaItem("text", "n", "Number", runningNumber())), {}, {}, {1, 1}, db, ok);
        QVERIFY(ok);
        QVERIFY(db.rollback());
        QCOMPARE(committedCounter(), QStringLiteral("0"));
    }

    // The same input gives the same document, character for character, as
    // the files written when every label was built as elements of the document.
    void sameDocumentAsBefore_data()
    {
        // Columns: the template, the values, the columns, the counts, and the file name of the
        // expected document under testDataPath.
        QTest::addColumn<QString>("xml");
        QTest::addColumn<ValuesById>("values");
        QTest::addColumn<QList<QStringList>>("columns");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QString>("expected");
        const QString every = everyKindOfItem();
        QTest::newRow("every kind of item, copies")
            << templateDocument(every, "<Labels/><ExpressionData/>") << everyKindOfValue() << everyKindOfColumn
            << QList<int>{1, 3, 2, 1} << "printdoc_every_item.xml";
        // With no counts the labels are left out, but the items are still written.
        QTest::newRow("no rows") << templateDocument(every, "<Labels/><ExpressionData/>") << everyKindOfValue()
                                 << everyKindOfColumn << QList<int>() << "printdoc_no_rows.xml";
        // A Latin-1 declaration, with values and a static text outside Latin-1.
        QTest::newRow("declared Latin-1")
            << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Data><Formatting>"
               "<text id=\"s\" static=\"true\" value=\"café Ж\"/><text id=\"t\" fieldname=\"Név\" static=\"false\"/>"
                + formulaItem("barcode", "n", "Number", runningNumber()) + "</Formatting><Labels/></Data>"
            << ValuesById{{"t", {"é ü Ж \U0001F600 \u001D<", "plain"}}} << QList<QStringList>() << QList<int>{2, 1}
            << "printdoc_latin1.xml";
        // Text nodes around an existing Label inside Labels.
        QTest::newRow("no declaration, text among the labels")
            << "<Data><Formatting><text id=\"t\" fieldname=\"Name\" static=\"false\"/></Formatting>"
               "<Labels>before<Label Quantity=\"9\"/>after</Labels></Data>"
            << ValuesById{{"t", {"a", "b"}}} << QList<QStringList>() << QList<int>{1, 2} << "printdoc_text_in_labels.xml";
        // A Labels element inside Formatting, holding only a comment.
        QTest::newRow("Labels inside Formatting")
            << "<?xml version=\"1.0\"?><Data><Formatting><text id=\"t\" fieldname=\"Name\" static=\"false\"/>"
               "<Labels><!-- old --></Labels></Formatting><Tail/></Data>"
            << ValuesById{{"t", {"a"}}} << QList<QStringList>() << QList<int>{4} << "printdoc_nested_labels.xml";
        // No Labels at all, and a comment after the root element.
        QTest::newRow("no Labels, comment after the root")
            << "<Data><Formatting><rfid id=\"r\" fieldname=\"Tag\" static=\"false\"/></Formatting><Extra a=\"1\"/>"
               "</Data><!-- after -->"
            << ValuesById{{"r", {"r1", "r2"}}} << QList<QStringList>() << QList<int>{1, 1} << "printdoc_no_labels.xml";
        QTest::newRow("static items only")
            << templateDocument("<text id=\"s\" static=\"true\" value=\"only\"/>") << ValuesById()
            << QList<QStringList>() << QList<int>{5} << "printdoc_static_only.xml";
    }

    void sameDocumentAsBefore()
    {
        QFETCH(QString, xml);
        QFETCH(ValuesById, values);
        QFETCH(QList<QStringList>, columns);
        QFETCH(QList<int>, counts);
        QFETCH(QString, expected);
        // Attributes are written in the order of their hash, which a fixed
        // seed makes the same in every run.
        if (qEnvironmentVariableIsSet("QT_HASH_SEED") && qEnvironmentVariable("QT_HASH_SEED") != "0")
            QSKIP("QT_HASH_SEED fixes another attribute order");
        // Seed 0 applies only to this build; -1 afterwards returns to a random seed for the slots
        // that follow.
        qSetGlobalQHashSeed(0);
        bool ok = false;
        const QString printed = buildPrintDocument(xml, values, columns, counts, db, ok);
        qSetGlobalQHashSeed(-1);
        QVERIFY2(ok, qPrintable(printed));
        QFile file(testDataPath(expected));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        // The expected files are read as UTF-8.
        QCOMPARE(printed, QString::fromUtf8(file.readAll()));
    }

    // Under any hash seed, the document is what building every label as
    // elements of the document gives.
    void sameDocumentUnderAnySeed_data()
    {
        // Reuses the rows above; the expected file column is not read by this test, and the rows
        // added below leave it empty.
        sameDocumentAsBefore_data();
        // Every kind of escaping, in values, in field names and in the
        // formulas' results; labels of no and of negative count.
        const QString awkward = QStringLiteral("x<y & \"z\" ]]> ]> \t\u001d\n\r Ж 😀");
        // The field names carry entities and character references for tab, LF and CR, so escaping
        // in attributes is covered too.
        const QString plainItems =
            QStringLiteral("<text id=\"a\" fieldname=\"A &amp; &lt;B&gt; &quot;q&quot; ]]&gt;\" static=\"false\"/>"
                           "<barcode id=\"b\" fieldname=\"tab&#9;lf&#10;cr&#13;\" static=\"false\"/>")
            + formulaItem("text", "f", "F", json({QJsonObject{{"element_type", "static"}, {"element_value", awkward}}}));
        const QString items = plainItems + formulaItem("barcode", "n", "Number", runningNumber());
        const ValuesById values{{"a", {"<&>\"]]>]>", "\t\n\r\u0001\u001f", "😀 Ж", ""}},
                                {"b", {"", "]]]>", "a\u007f"}}};
        QTest::newRow("markup, line ends and control characters")
            << templateDocument(items) << values << QList<QStringList>() << QList<int>{1, 0, -5, 12} << QString();
        QTest::newRow("declared Latin-1, formula results outside it")
            << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Data><Formatting>" + items + "</Formatting></Data>"
            << ValuesById{{"a", {"café Ж", "ÿ"}}} << QList<QStringList>() << QList<int>{3, 1} << QString();
        QStringList many;
        for (int row = 0; row < 2000; ++row)
            many << QStringLiteral("row %1 %2").arg(row).arg(row % 3 == 0 ? awkward : QString());
        // Two thousand labels of two copies each; every third row carries the awkward text.
        QTest::newRow("two thousand labels") << templateDocument(plainItems) << ValuesById{{"a", many}, {"b", many}}
                                             << QList<QStringList>{many} << QVector<int>(2000, 2).toList()
                                             << QString();
    }

    void sameDocumentUnderAnySeed()
    {
        QFETCH(QString, xml);
        QFETCH(ValuesById, values);
        QFETCH(QList<QStringList>, columns);
        QFETCH(QList<int>, counts);
        // Eight rounds, each under a fresh random seed. init() runs before both builds so that
        // each starts from counter and Total 0 and prints the same numbers.
        for (int round = 0; round < 8; ++round) {
            qSetGlobalQHashSeed(-1);
            init();
            const QString reference = referenceDocument(xml, values, columns, counts, db);
            init();
            bool ok = false;
            const QString printed = buildPrintDocument(xml, values, columns, counts, db, ok);
            QVERIFY2(ok, qPrintable(printed));
            QCOMPARE(printed, reference);
        }
    }

    // The record is detached (no parent) and takes the values entry at the row index: row 1 gives
    // "second". An id in other letter case or a row past the list gives a Value attribute that is
    // present but empty.
    void makeRecord()
    {
        QDomDocument doc;
        const QMap<QString, QStringList> values{{"id", {"first", "second"}}};
        QDomElement record = makeRecordElement("Field", "id", values, doc, 1);
        QCOMPARE(record.tagName(), QStringLiteral("Record"));
        QVERIFY(record.parentNode().isNull());
        QCOMPARE(record.attribute("FieldName"), QStringLiteral("Field"));
        QCOMPARE(record.attribute("Value"), QStringLiteral("second"));
        QCOMPARE(makeRecordElement("Field", "ID", values, doc, 0).attribute("Value", "<none>"), QString());
        QCOMPARE(makeRecordElement("Field", "id", values, doc, 5).attribute("Value", "<none>"), QString());
    }

    // In the preview every item becomes static with its value filled in. A map value fills Name, a
    // static item keeps its own value, a missing entry gives empty, and the formula is calculated
    // as "No. 1", ignoring its map entry. The rfid with formula attributes still takes its map
    // value R1.
    void previewDocument()
    {
        const QString xml = templateDocument(
            "<text id=\"t\" fieldname=\"Name\" static=\"false\" value=\"\"/>"
            "<text id=\"s\" fieldname=\"Drawn\" static=\"true\" value=\"as drawn\"/>"
            "<text id=\"m\" fieldname=\"Missing\" static=\"false\"/>"
            + formulaItem("barcode", "n", "Number", runningNumber(), "formulaString=\"No. {Counter+1}\"")
            + "<rfid id=\"r\" fieldname=\"Tag\" static=\"false\" formula=\"true\" jsonValue=\"not json\"/>");
        const QMap<QString, QString> values{{"t", "Anna"}, {"s", "not shown"}, {"r", "R1"}, {"n", "map"}};
        bool ok = false;
        const QString preview = buildPreviewDocument(xml, values, {"Anna"}, db, ok);
        QVERIFY2(ok, qPrintable(preview));
        QDomDocument doc;
        QVERIFY(doc.setContent(preview));
        QCOMPARE(staticAndValue(itemById(doc, "text", "t")), QStringLiteral("true|Anna"));
        QCOMPARE(staticAndValue(itemById(doc, "text", "s")), QStringLiteral("true|as drawn"));
        QCOMPARE(staticAndValue(itemById(doc, "text", "m")), QStringLiteral("true|"));
        QCOMPARE(staticAndValue(itemById(doc, "barcode", "n")), QStringLiteral("true|No. 1"));
        QCOMPARE(staticAndValue(itemById(doc, "rfid", "r")), QStringLiteral("true|R1"));
        // The preview stores nothing: twice gives the same number.
        QCOMPARE(buildPreviewDocument(xml, values, {"Anna"}, db, ok), preview);
        QCOMPARE(committedCounter(), QStringLiteral("0"));
        QVERIFY(preview.contains("\n <Formatting"));
    }

    // The formula's column is an empty string, so the substring fails as in a print.
    void previewFailure()
    {
        bool ok = true;
        const QString message = buildPreviewDocument(
            templateDocument(formulaItem("text", "c", "Code", prefixOf(0))), {}, {""}, db, ok);
        QVERIFY(!ok);
        QCOMPARE(message, QStringLiteral("Failed to calculate formula for the field \"Code\". Error: "
                                         "Cannot get a substring, check that start index and count are valid."));
    }

    // Build, let the "designer" change the document, restore both ways.
    void previewCycle()
    {
        const QString xml = templateDocument(
            "<text id=\"t\" fieldname=\"Name\" static=\"false\" value=\"\"/>"
            "<text id=\"gone\" fieldname=\"Deleted\" static=\"false\"/>"
            "<text id=\"renamed\" fieldname=\"Renamed\" static=\"false\"/>"
            "<text id=\"st\" fieldname=\"Static\" static=\"true\" value=\"drawn\"/>"
            + formulaItem("text", "f", "Formula", runningNumber(), "formulaString=\"No. {Counter+1}\" value=\"No. {Counter+1}\"")
            + formulaItem("text", "g", "NoText", runningNumber())
            + "<barcode id=\"shared\" fieldname=\"Code\" static=\"false\"/>"
            "<rfid id=\"r\" fieldname=\"Tag\" static=\"false\" formula=\"true\" formulaString=\"x\"/>");
        bool ok = false;
        // No columns are given; items without a map entry come out empty.
        const QString preview = buildPreviewDocument(xml, {{"t", "Anna"}, {"shared", "123"}, {"r", "R1"}}, {}, db, ok);
        QVERIFY2(ok, qPrintable(preview));

        // The operator deletes one item, changes an id, adds items.
        QDomDocument edited;
        QVERIFY(edited.setContent(preview));
        QDomElement formatting = edited.documentElement().firstChildElement("Formatting");
        formatting.removeChild(itemById(edited, "text", "gone"));
        itemById(edited, "text", "renamed").setAttribute("id", "renamed2");
        auto add = [&](const QString &kind, const QString &attributes) {
            QDomDocument piece;
            QVERIFY(piece.setContent("<" + kind + " " + attributes + "/>"));
            formatting.appendChild(edited.importNode(piece.documentElement(), true));
        };
        add("text", "id=\"new\" static=\"true\" value=\"added\"");
        add("text", "id=\"shared\" static=\"true\" value=\"same id as the barcode\"");
        add("text", "id=\"st\" static=\"true\" value=\"static twin\"");
        add("barcode", "id=\"fx\" static=\"true\" formula=\"true\" formulaString=\"F(x)\" value=\"5\"");

        // restoreDataItems matches items by kind and id. Template items return to static false
        // with an empty value, and a renamed item no longer matches, so it stays as edited. Added
        // items are kept, including a text sharing the barcode's id, and the deleted item is not
        // brought back.
        const QString restored = restoreDataItems(xml, edited.toString(1));
        QDomDocument data;
        QVERIFY(data.setContent(restored));
        QCOMPARE(staticAndValue(itemById(data, "text", "t")), QStringLiteral("false|"));
        QCOMPARE(staticAndValue(itemById(data, "text", "f")), QStringLiteral("false|"));
        QCOMPARE(staticAndValue(itemById(data, "barcode", "shared")), QStringLiteral("false|"));
        QCOMPARE(staticAndValue(itemById(data, "rfid", "r")), QStringLiteral("false|"));
        QCOMPARE(staticAndValue(itemById(data, "text", "renamed2")), QStringLiteral("true|"));
        QCOMPARE(staticAndValue(itemById(data, "text", "new")), QStringLiteral("true|added"));
        QCOMPARE(staticAndValue(itemById(data, "text", "shared")), QStringLiteral("true|same id as the barcode"));
        QVERIFY(itemById(data, "text", "gone").isNull());

        // restoreFormulaText sets a formula item's value from its formulaString: "No. {Counter+1}"
        // for f, empty for g, which has none, and "F(x)" for the added static fx. The rfid r ends
        // up empty despite its formulaString.
        const QString final = restoreFormulaText(restored);
        QDomDocument doc;
        QVERIFY(doc.setContent(final));
        QCOMPARE(staticAndValue(itemById(doc, "text", "f")), QStringLiteral("false|No. {Counter+1}"));
        QCOMPARE(staticAndValue(itemById(doc, "text", "g")), QStringLiteral("false|"));
        QCOMPARE(staticAndValue(itemById(doc, "barcode", "fx")), QStringLiteral("true|F(x)"));
        QCOMPARE(staticAndValue(itemById(doc, "rfid", "r")), QStringLiteral("false|"));
        QCOMPARE(staticAndValue(itemById(doc, "text", "t")), QStringLiteral("false|"));
        QVERIFY(final.contains("\n <Formatting"));
        // Statics with the id of an edited item: the twin stays as edited, the original too.
        const QDomNodeList texts = doc.elementsByTagName("text");
        QStringList statics;
        for (int i = 0; i < texts.count(); ++i) {
            if (texts.item(i).toElement().attribute("id") == "st")
                statics << staticAndValue(texts.item(i).toElement());
        }
        QCOMPARE(statics, (QStringList{"true|drawn", "true|static twin"}));
    }

    void roundTripRestoresTheTemplate()
    {
        const QString xml = templateDocument(
            "<text id=\"t\" fieldname=\"Name\" static=\"false\" value=\"\"/>"
            + formulaItem("barcode", "f", "Formula", runningNumber(), "formulaString=\"No.\" value=\"No.\"")
            + "<rfid id=\"r\" fieldname=\"Tag\" static=\"false\" value=\"\"/>",
            "<Labels/><ExpressionData/>");
        bool ok = false;
        const QString preview = buildPreviewDocument(xml, {{"t", "Anna"}, {"r", "R"}}, {}, db, ok);
        QVERIFY(ok);
        QDomDocument original;
        QVERIFY(original.setContent(xml));
        // Building a preview and then restoring both ways gives back the original template, as
        // toString(1) formats it.
        QCOMPARE(restoreFormulaText(restoreDataItems(xml, preview)), original.toString(1));
    }

    void restoreKeepsUnreadableDocuments()
    {
        const QString good = templateDocument("<text id=\"t\" static=\"false\"/>");
        // When either document cannot be read, the edited text comes back unchanged; the same
        // holds when the template's root is not Data.
        QCOMPARE(restoreDataItems("<Data>", "edited <unreadable"), QStringLiteral("edited <unreadable"));
        QCOMPARE(restoreDataItems("<Data>", good), good);
        QCOMPARE(restoreDataItems(good, "<Other/>"), QStringLiteral("<Other/>"));
        // Unreadable text passes through restoreFormulaText unchanged.
        QCOMPARE(restoreFormulaText("<Data"), QStringLiteral("<Data"));
    }
};

QTEST_GUILESS_MAIN(TestPrintDocument)
#include "tst_documents_printdoc.moc"
