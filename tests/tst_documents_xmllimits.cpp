// The limits every XML text is checked against before a DOM parse, and the
// documents of labels that go through them.
#include "documents/printdocument.h"
#include "documents/templatedocument.h"
#include "documents/xmllimits.h"

#include "documents_xmllimits.h"

#include <QtTest>

namespace {

// A minimal label with one data field fa=A. It passes every limit and is the base that deepened()
// builds on.
const QString label = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Data><Formatting Height=\"40\" Width=\"60\"><text id=\"fa\" fieldname=\"A\" static=\"false\"/>"
    "</Formatting><Labels/></Data>");

// Opens the given number of e elements, each carrying the given attribute text, and then closes
// them all. For example, nested(2) is "<e><e></e></e>", which is two levels deep.
QString nested(int levels, const QString &attributes = QString())
{
    QString text;
    for (int i = 0; i < levels; ++i)
        text += QStringLiteral("<e%1>").arg(attributes);
    for (int i = 0; i < levels; ++i)
        text += QStringLiteral("</e>");
    return text;
}

// Puts the declarations in the internal DOCTYPE subset of a Data root and the body inside Data, so
// entity definitions and their references can be combined in one document.
QString withEntity(const QString &declarations, const QString &body)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE Data [\n%1\n]>\n<Data>%2</Data>").arg(declarations, body);
}

} // namespace

class XmlLimitsTest : public QObject
{
    Q_OBJECT

private slots:
    // Depth counts element levels only. 256 pass, 257 are refused, and markup inside comments,
    // CDATA, processing instructions or a doctype adds no levels. The entity rows refuse
    // references that expand to too much text (10000 characters referenced 200 times is
    // 2,000,000), self-reference, markup inside entities, parameter entities and references in
    // attribute defaults.
    void limits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refused"); // "", "depth" or "entities"
        QTest::newRow("label") << label << "";
        QTest::newRow("256 levels") << nested(256) << "";
        QTest::newRow("257 levels") << nested(257) << "depth";
        QTest::newRow("25000 levels") << deepened(label, 25000, "</Formatting>") << "depth";
        QTest::newRow("many siblings") << "<Data>" + QStringLiteral("<e/><e a=\"1\" />").repeated(5000) + "</Data>" << "";
        // A quoted "/>" or ">" does not end the tag, nor make it empty.
        QTest::newRow("257 levels, quoted tag ends") << nested(257, " a=\"/>\" b='>'") << "depth";
        QTest::newRow("tags in comment, CDATA and instruction")
            << "<Data><!--" + nested(300) + "--><![CDATA[" + nested(300) + "]]><?pi " + nested(300) + "?></Data>" << "";
        QTest::newRow("tags in a doctype") << "<!DOCTYPE Data [<!-- " + nested(300) + " -->]><Data/>" << "";
        QTest::newRow("source settings") << "<!DOCTYPE Settings>\n<Settings Coder=\"UTF-8\"/>\n" << "";
        QTest::newRow("plain entity") << withEntity("<!ENTITY maker \"Valmoria\">", "&maker; &maker; &amp; &#65;") << "";
        QTest::newRow("billion laughs") << billionLaughs("Data") << "entities";
        QTest::newRow("one big entity, many references")
            << withEntity("<!ENTITY big \"" + QString(10000, 'x') + "\">", QStringLiteral("&big;").repeated(200))
            << "entities";
        QTest::newRow("many references in attributes")
            << withEntity("<!ENTITY big \"" + QString(10000, 'x') + "\">",
                          QStringLiteral("<e a=\"&big;\"/>").repeated(200))
            << "entities";
        QTest::newRow("entity refers to itself")
            << withEntity("<!ENTITY a \"x&b;\"><!ENTITY b \"&a;\">", "&a;") << "entities";
        QTest::newRow("markup in an entity") << withEntity("<!ENTITY m \"<e><e>\">", "&m;</e></e>") << "entities";
        QTest::newRow("markup by character reference")
            << withEntity("<!ENTITY m \"&#60;e>\">", "&m;</e>") << "entities";
        QTest::newRow("parameter entity") << withEntity("<!ENTITY % p \"<!ENTITY q 'x'>\"> %p;", "&q;") << "entities";
        QTest::newRow("reference in an attribute default")
            << withEntity("<!ENTITY big \"xx\"><!ATTLIST e a CDATA \"&big;\">", "<e/>") << "entities";
        // Text that is not XML, and empty text, pass the limits; judging well-formedness is left
        // to the parser.
        QTest::newRow("not xml") << "label <<< & >>>" << "";
        QTest::newRow("empty") << "" << "";
    }

    // The limit check must return the expected verdict and message. For refused rows,
    // parseXmlDocument must also fail with that same message and leave the document without a root
    // element.
    void limits()
    {
        QFETCH(QString, text);
        QFETCH(QString, refused);
        QString message;
        QCOMPARE(xmlWithinLimits(text, &message), refused.isEmpty());
        if (refused == "depth")
            QCOMPARE(message, QStringLiteral("The document is nested more than 256 levels deep."));
        else if (refused == "entities")
            QVERIFY2(message.startsWith("The document's entities are not read"), qPrintable(message));
        else
            QVERIFY(message.isEmpty());

        QDomDocument document;
        QString parsed;
        const bool ok = parseXmlDocument(document, text, &parsed);
        if (!refused.isEmpty()) {
            QVERIFY(!ok);
            QCOMPARE(parsed, message);
            QVERIFY(document.documentElement().isNull());
        }
    }

    // The documents of labels refuse such a text with the message and do not crash.
    void labelDocumentsRefuseDeepTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("25000 levels") << deepened(label, 25000, "</Formatting>");
        QTest::newRow("billion laughs") << billionLaughs("Data");
    }

    // Every label entry point is expected to pass the limit message through unchanged.
    // openDocument returns a null result, buildPrintDocument returns the message and clears ok,
    // syncTemplateFields lists no fields, and the designer check adds "Nothing was stored.".
    // Default, unopened databases are passed, so each refusal is expected before any database
    // work.
    void labelDocumentsRefuseDeepTexts()
    {
        QFETCH(QString, text);
        QString expected;
        QVERIFY(!xmlWithinLimits(text, &expected));

        QDomDocument document;
        QString message;
        QVERIFY(TemplateDocument::openDocument(document, text, &message).isNull());
        QCOMPARE(message, expected);
        bool ok = true;
        QCOMPARE(buildPrintDocument(text, {{"fa", {"1"}}}, {{"1"}}, {1}, QSqlDatabase(), ok), expected);
        QVERIFY(!ok);
        QVERIFY(syncTemplateFields(QSqlDatabase(), "t", text).isEmpty());
        QVERIFY2(designerDocumentProblem(text).startsWith(expected), qPrintable(designerDocumentProblem(text)));
        QVERIFY(designerDocumentProblem(text).endsWith("Nothing was stored."));
    }
};

QTEST_GUILESS_MAIN(XmlLimitsTest)
#include "tst_documents_xmllimits.moc"
