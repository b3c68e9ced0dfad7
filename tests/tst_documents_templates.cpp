/*
 * Tests how label template XML becomes a list of fields and stored field rows, how item ids are
 * renewed, which characters a designer document is refused for, and how the static-only flag is
 * derived. One SQLite database in a temporary directory is shared by every test: initTestCase
 * opens it and creates the field table, and init empties that table before each test function
 * runs. Data-driven tests pair a document with the expected fields, written as "id=name" strings.
 * Comparing these strings checks the ids, the names and their order all at once.
 */
#include "documents/templatedocument.h"
#include "store/stores.h"
#include "store/tableaccess.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Wraps the given markup in a Data root whose Formatting child is 80 high and 60 wide, followed by
// an empty Labels and then afterFormatting. For example, document("", "<X/>") yields
// "...<Formatting Height="80" Width="60"></Formatting><Labels/><X/></Data>". Text in
// afterFormatting therefore lies outside Formatting.
QString document(const QString &formatting, const QString &afterFormatting = QString())
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data><Formatting Height=\"80\" Width=\"60\">")
        + formatting + QStringLiteral("</Formatting><Labels/>") + afterFormatting + QStringLiteral("</Data>");
}

// Indented template with a self-closing Formatting and no items; staticOnly_data expects it to
// count as static-only.
const QString emptyTemplate = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n  <Formatting Height=\"80\" Width=\"60\"/>\n  <Labels/>\n</Data>\n");

// An id with no name still produces an entry, such as "x=", so a missing fieldname shows up in the
// comparison.
QStringList ids(const QList<Field> &fields)
{
    QStringList out;
    for (const Field &f : fields)
        out << f.id + QLatin1Char('=') + f.name;
    return out;
}

// id attribute of every element of the given name, in document order.
QStringList itemIds(const QString &xml, const QString &kind)
{
    QDomDocument doc;
    doc.setContent(xml);
    QStringList out;
    const QDomNodeList nodes = doc.elementsByTagName(kind);
    for (int i = 0; i < nodes.count(); ++i)
        out << nodes.item(i).toElement().attribute("id");
    return out;
}

} // namespace

// Registers QList<Field> with Qt's meta-type system so it can be held in a QVariant.
Q_DECLARE_METATYPE(QList<Field>)

class TestTemplates : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Opened in initTestCase and closed in cleanupTestCase; every test writes through this one
    // connection.
    QSqlDatabase db;

    // Returns a marker entry when the select fails. A failed read then fails the QCOMPARE against
    // an empty list instead of passing as "no fields stored".
    QStringList storedFields(const QString &parentId)
    {
        QList<Field> fields;
        QString error;
        if (!selectFields(db, parentId, fields, error))
            return {QStringLiteral("<select failed>")};
        return ids(fields);
    }

private slots:
    // Runs once before all tests. The field table must exist before any syncTemplateFields call
    // can store rows.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(openDatabase(db, dir.filePath("sw_database.sqlite")));
        QString error;
        QVERIFY2(createFieldTable(db, error), qPrintable(error));
    }

    void cleanupTestCase() { closeDatabase(db); }

    // Clears every stored row, so rows written by one test are never seen by the next.
    void init() { QVERIFY(deleteRows(db, fieldTableName)); }

    // The rows pin down these rules. Only static exactly "false" makes a field. Fields come out as
    // all text items, then barcodes, then rfids, each group in document order and including nested
    // items. Only items below a Formatting element under a Data root count.
    void templateFields_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QStringList>("fields");
        // "False", a missing static and "true" all exclude the item, so only d, with lower-case
        // "false", becomes a field.
        QTest::newRow("static variants")
            << document("<text id=\"a\" fieldname=\"A\" static=\"False\"/><text id=\"b\" fieldname=\"B\"/>"
                        "<text id=\"c\" fieldname=\"C\" static=\"true\"/><text id=\"d\" fieldname=\"D\" static=\"false\"/>")
            << QStringList{"d=D"};
        // A text or barcode item is skipped only when formula is exactly "true". "TRUE" and "1"
        // still make fields.
        QTest::newRow("formula only when exactly true")
            << document("<text id=\"a\" fieldname=\"A\" static=\"false\" formula=\"true\"/>"
                        "<text id=\"b\" fieldname=\"B\" static=\"false\" formula=\"TRUE\"/>"
                        "<barcode id=\"c\" fieldname=\"C\" static=\"false\" formula=\"1\"/>"
                        "<barcode id=\"d\" fieldname=\"D\" static=\"false\" formula=\"true\"/>")
            << QStringList{"b=B", "c=C"};
        QTest::newRow("rfid formula is a field")
            << document("<rfid id=\"r\" fieldname=\"R\" static=\"false\" formula=\"true\"/>")
            << QStringList{"r=R"};
        // Document order is r1 b1 t1 r2 t2, but the expected list is grouped by kind: texts t1 t2,
        // then barcode b1, then rfids r1 r2.
        QTest::newRow("kinds in order text barcode rfid")
            << document("<rfid id=\"r1\" fieldname=\"R1\" static=\"false\"/><barcode id=\"b1\" fieldname=\"B1\" static=\"false\"/>"
                        "<text id=\"t1\" fieldname=\"T1\" static=\"false\"/><rfid id=\"r2\" fieldname=\"R2\" static=\"false\"/>"
                        "<text id=\"t2\" fieldname=\"T2\" static=\"false\"/>")
            << QStringList{"t1=T1", "t2=T2", "b1=B1", "r1=R1", "r2=R2"};
        // A static group does not hide its children. The texts n (nested) and o come first, then
        // the barcode m from inside box.
        QTest::newRow("nested items")
            << document("<group static=\"true\"><text id=\"n\" fieldname=\"N\" static=\"false\"/>"
                        "<box><barcode id=\"m\" fieldname=\"M\" static=\"false\"/></box></group>"
                        "<text id=\"o\" fieldname=\"O\" static=\"false\"/>")
            << QStringList{"n=N", "o=O", "m=M"};
        QTest::newRow("no field name")
            << document("<text id=\"x\" static=\"false\"/>") << QStringList{"x="};
        // Element names match case-sensitively, so "Text" is not an item, and an image element is
        // no item kind here.
        QTest::newRow("other names are no items")
            << document("<Text id=\"a\" static=\"false\"/><image id=\"b\" static=\"false\"/>") << QStringList();
        QTest::newRow("items outside Formatting")
            << document("", "<ExpressionData><text id=\"e\" fieldname=\"E\" static=\"false\"/></ExpressionData>")
            << QStringList();
        // Formatting need not be a direct child of Data; an item below a deeper Formatting is
        // still listed.
        QTest::newRow("Formatting nested below the root")
            << "<Data><Page><Formatting><text id=\"p\" fieldname=\"P\" static=\"false\"/></Formatting></Page></Data>"
            << QStringList{"p=P"};
        QTest::newRow("no Formatting") << "<Data><Labels/></Data>" << QStringList();
        QTest::newRow("does not parse") << "<Data><Formatting><text id=\"a\" static=\"false\">" << QStringList();
        // A Formatting under any root other than Data yields no fields.
        QTest::newRow("other root")
            << "<Template><Formatting><text id=\"a\" fieldname=\"A\" static=\"false\"/></Formatting></Template>"
            << QStringList();
        QTest::newRow("empty text") << QString() << QStringList();
    }

    // syncTemplateFields both returns the parsed list and stores it under the parent id "tmpl".
    // The stored read-back must match in content and order.
    void templateFields()
    {
        QFETCH(QString, xml);
        QFETCH(QStringList, fields);
        const QList<Field> listed = syncTemplateFields(db, "tmpl", xml);
        QCOMPARE(ids(listed), fields);
        // Stored rows follow the list, in the same order.
        QCOMPARE(storedFields("tmpl"), fields.isEmpty() ? QStringList() : fields);
    }

    // The returned list keeps both items with the same id, in document order. Storage holds one
    // row per id, and the later item's name wins: "d=First" and "d=Last" are stored as "d=Last".
    void duplicateIdsStoredOnce()
    {
        const QString xml = document("<text id=\"d\" fieldname=\"First\" static=\"false\"/>"
                                     "<barcode id=\"d\" fieldname=\"Last\" static=\"false\"/>");
        QCOMPARE(ids(syncTemplateFields(db, "tmpl", xml)), (QStringList{"d=First", "d=Last"}));
        QCOMPARE(storedFields("tmpl"), QStringList{"d=Last"});
    }

    // Rows are kept per parent id. Syncing "tmpl" again replaces its name Old with New, while the
    // row with the same id a under "other" keeps "Other".
    void resyncReplacesNames()
    {
        syncTemplateFields(db, "tmpl", document("<text id=\"a\" fieldname=\"Old\" static=\"false\"/>"));
        syncTemplateFields(db, "other", document("<text id=\"a\" fieldname=\"Other\" static=\"false\"/>"));
        syncTemplateFields(db, "tmpl", document("<text id=\"a\" fieldname=\"New\" static=\"false\"/>"));
        QCOMPARE(storedFields("tmpl"), QStringList{"a=New"});
        QCOMPARE(storedFields("other"), QStringList{"a=Other"});
    }

    // This database is opened without createFieldTable, so the writes have no table. The parsed
    // list must still come back complete.
    void failedWritesKeepTheList()
    {
        QTemporaryDir other;
        QSqlDatabase noTables;
        QVERIFY(openDatabase(noTables, other.filePath("no_tables.sqlite")));
        const QList<Field> fields = syncTemplateFields(
            noTables, "tmpl", document("<text id=\"a\" fieldname=\"A\" static=\"false\"/><rfid id=\"b\" fieldname=\"B\" static=\"false\"/>"));
        QCOMPARE(ids(fields), (QStringList{"a=A", "b=B"}));
        closeDatabase(noTables);
    }

    // The input mixes a static text, a text nested in a group, a barcode, a text without an id, an
    // rfid, and a text outside Formatting. Only the texts and barcodes below Formatting are
    // expected to get new ids.
    void renewIds()
    {
        const QString xml = document(
            "<text id=\"s\" static=\"true\" fieldname=\"S\"/><group><text id=\"d\" static=\"false\" fieldname=\"D\"/></group>"
            "<barcode id=\"b\" static=\"false\"/><text static=\"false\"/><rfid id=\"r\" static=\"false\"/>",
            "<ExpressionData><text id=\"outside\"/></ExpressionData>");
        const QString renewed = renewItemIds(xml);

        // 32 lower-case hex digits, the first of them a letter from a to f.
        const QRegularExpression recordId("^[a-f][0-9a-f]{31}$");
        // itemIds returns texts in document order (s, d, the id-less one, outside), so mid(0, 3)
        // keeps the three below Formatting. The static item s and the item that had no id both
        // receive new ids.
        QStringList fresh = itemIds(renewed, "text").mid(0, 3) + itemIds(renewed, "barcode");
        QCOMPARE(fresh.size(), 4);
        for (const QString &id : fresh)
            QVERIFY2(recordId.match(id).hasMatch(), qPrintable(id));
        // If the size is still 4 after removing duplicates, the four new ids are distinct.
        fresh.removeDuplicates();
        QCOMPARE(fresh.size(), 4);
        QCOMPARE(itemIds(renewed, "rfid"), QStringList{"r"});
        // Only items below Formatting are items.
        QCOMPARE(itemIds(renewed, "text").last(), QStringLiteral("outside"));

        // Nothing but the ids changed.
        QDomDocument before, after;
        QVERIFY(before.setContent(xml));
        QVERIFY(after.setContent(renewed));
        // Strips the ids of texts and barcodes under the root's Formatting in both documents.
        // Equal serializations then show that nothing else changed, including the id of the text
        // in ExpressionData.
        for (QDomDocument *doc : {&before, &after}) {
            for (const char *kind : {"text", "barcode"}) {
                const QDomNodeList nodes = doc->documentElement().firstChildElement("Formatting").elementsByTagName(kind);
                for (int i = 0; i < nodes.count(); ++i)
                    nodes.item(i).toElement().removeAttribute("id");
            }
        }
        QCOMPARE(after.toString(1), before.toString(1));
        // The input has no line break between Data and Formatting. This check shows the result is
        // written out again with one-space indentation rather than patched in place.
        QVERIFY(renewed.contains("\n <Formatting"));
        // Renewing the same input a second time gives different ids, so the new ids do not depend
        // only on the input text.
        QVERIFY(renewItemIds(xml) != renewed);
    }

    void renewIdsRefusesOtherDocuments_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::newRow("does not parse") << "<Data><Formatting><text id=\"a\">";
        QTest::newRow("other root") << "<Other><Formatting><text id=\"a\"/></Formatting></Other>";
    }

    // A document that does not parse, or has a root other than Data, comes back character for
    // character unchanged.
    void renewIdsRefusesOtherDocuments()
    {
        QFETCH(QString, xml);
        QCOMPARE(renewItemIds(xml), xml);
    }

    // The reader takes U+FFFE and U+FFFF for the end of its data: a document
    // holding one raw reads as no document and was stored without fields; as
    // a reference it is read, but written again raw. Neither, nor a lone
    // surrogate, may become a template's id or part of its document.
    void charactersADocumentCannotKeepAreRefused_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("refusal"); // the start of the message; empty: accepted
        // Builds a template with a fixed field fa=A plus a second text whose id is the given text
        // and whose field name is N. The id message names that field.
        auto item = [](const QString &id) {
            return document(QStringLiteral("<text id=\"fa\" fieldname=\"A\" static=\"false\"/><text id=\"") + id
                            + QStringLiteral("\" fieldname=\"N\" static=\"false\"/>"));
        };
        const QString inId = QStringLiteral("The id of the field \"N\" holds the character ");
        const QString inDocument = QStringLiteral("The label document holds the character ");
        // References are checked after they are resolved, in hex and in decimal form (65535 is
        // U+FFFF), and a lone surrogate is reported by its code point.
        QTest::newRow("U+FFFE in an id") << item(QStringLiteral("a\uFFFE")) << inId + "U+FFFE";
        QTest::newRow("U+FFFF in an id") << item(QStringLiteral("\uFFFFb")) << inId + "U+FFFF";
        QTest::newRow("U+FFFE referenced in an id") << item("a&#xFFFE;") << inId + "U+FFFE";
        QTest::newRow("U+FFFF referenced in an id, decimal") << item("a&#65535;") << inId + "U+FFFF";
        QTest::newRow("lone high surrogate in an id") << item(QString("a") + QChar(0xD800)) << inId + "U+D800";
        QTest::newRow("lone low surrogate referenced in an id") << item("a&#xDC00;") << inId + "U+DC00";
        QTest::newRow("U+FFFF in an rfid id")
            << document(QStringLiteral("<rfid id=\"r\uFFFF\" fieldname=\"N\" static=\"false\"/>")) << inId + "U+FFFF";
        // Outside a data field's id, the same characters are reported against the whole document.
        // This holds for a static item's id, a field name, fixed text, a comment and an element
        // name.
        QTest::newRow("U+FFFE in a field name")
            << document(QStringLiteral("<text id=\"fa\" fieldname=\"A\uFFFE\" static=\"false\"/>")) << inDocument + "U+FFFE";
        QTest::newRow("U+FFFF referenced in a fixed text")
            << document("<text id=\"t\" static=\"true\" value=\"x&#xFFFF;\"/>") << inDocument + "U+FFFF";
        QTest::newRow("U+FFFE in a static item's id")
            << document(QStringLiteral("<text id=\"t\uFFFE\" static=\"true\" value=\"x\"/>")) << inDocument + "U+FFFE";
        QTest::newRow("U+FFFF in a comment")
            << document(QStringLiteral("<!-- \uFFFF --><text id=\"fa\" static=\"false\"/>")) << inDocument + "U+FFFF";
        QTest::newRow("U+FFFE in an element name")
            << document(QStringLiteral("<te\uFFFExt id=\"fa\" static=\"false\"/>")) << inDocument + "U+FFFE";
        // Characters a document keeps.
        QTest::newRow("surrogate pair") << item(QStringLiteral("a\U0001F600")) << "";
        QTest::newRow("replacement character") << item(QStringLiteral("a\uFFFD")) << "";
        QTest::newRow("other non-character") << item(QStringLiteral("a\uFDD0")) << "";
        QTest::newRow("byte-order mark") << item(QStringLiteral("a\uFEFF")) << "";
        QTest::newRow("referenced emoji") << item("a&#x1F600;") << "";
    }

    // An accepted document must report no problem and sync two fields. A refused one must give a
    // message that starts with the row's text and ends with "Nothing was stored.".
    void charactersADocumentCannotKeepAreRefused()
    {
        QFETCH(QString, xml);
        QFETCH(QString, refusal);
        const QString problem = designerDocumentProblem(xml);
        if (refusal.isEmpty()) {
            QCOMPARE(problem, QString());
            // The expected second id is read back through a DOM parse, so a referenced emoji such
            // as &#x1F600; is compared in decoded form.
            QCOMPARE(ids(syncTemplateFields(db, "t1", xml)), (QStringList{"fa=A", itemIds(xml, "text").last() + "=N"}));
            return;
        }
        QVERIFY2(problem.startsWith(refusal), qPrintable(problem));
        QVERIFY2(problem.endsWith("Nothing was stored."), qPrintable(problem));
    }

    // The rows show that a template is static-only only when every node directly under the root's
    // Formatting is an element whose static attribute is present and not exactly "false". Comments
    // and text nodes count against it, and nested items are not looked at. A missing or misplaced
    // Formatting counts as static-only, and an unusable document does not.
    void staticOnly_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<bool>("staticOnly");
        QTest::newRow("empty template") << emptyTemplate << true;
        QTest::newRow("one data item") << document("<text static=\"false\"/>") << false;
        // static="False" and an empty static both count as static; only the exact value "false"
        // marks a data item.
        QTest::newRow("static items") << document("<text static=\"true\"/><barcode static=\"False\"/><anything static=\"\"/>") << true;
        QTest::newRow("item without static") << document("<text static=\"true\"/><text/>") << false;
        QTest::newRow("comment") << document("<text static=\"true\"/><!-- note -->") << false;
        QTest::newRow("text node") << document("<text static=\"true\"/>words") << false;
        QTest::newRow("data item nested in a static group")
            << document("<group static=\"true\"><text static=\"false\"/></group>") << true;
        QTest::newRow("no Formatting") << "<Data><Labels/></Data>" << true;
        QTest::newRow("Formatting not a child of the root")
            << "<Data><Page><Formatting><text static=\"false\"/></Formatting></Page></Data>" << true;
        QTest::newRow("does not parse") << "<Data><Formatting>" << false;
        QTest::newRow("other root") << "<Other><Formatting/></Other>" << false;
        QTest::newRow("empty text") << "" << false;
    }

    void staticOnly()
    {
        QFETCH(QString, xml);
        QFETCH(bool, staticOnly);
        LabelTemplate labelTemplate;
        labelTemplate.xml = xml;
        // The flag starts as the opposite of the expected value, so the comparison proves
        // updateStaticOnly set it rather than left it alone.
        labelTemplate.staticOnly = !staticOnly;
        labelTemplate.updateStaticOnly();
        QCOMPARE(labelTemplate.staticOnly, staticOnly);
    }
};

// Runs with a core application only, since nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestTemplates)
#include "tst_documents_templates.moc"
