// The driver's check of print documents: the plain scan must take the
// documents the application writes (or every print pays for the XML reader),
// and whatever it takes or leaves, the verdict must be the reader's.
#include "driver/documentcheck.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Depth limit handed to every check. The row built with nested(256) passes and the row built with
// nested(257) is refused as too deep.
const int maxDepth = 256;
// 1 << 20 is 1,048,576 characters of text from entity references.
const int maxEntityText = 1 << 20;

// The Data root counts as a level, so only levels - 1 g elements are nested inside it. For
// example, nested(256) has Data plus 255 g, which is 256 levels.
QString nested(int levels)
{
    return QStringLiteral("<Data>") + QStringLiteral("<g>").repeated(levels - 1)
        + QStringLiteral("</g>").repeated(levels - 1) + QStringLiteral("</Data>");
}

} // namespace

class TestDocumentCheck : public QObject
{
    Q_OBJECT

private slots:
    void documentsOfThePrintTakeThePlainScan_data();
    void documentsOfThePrintTakeThePlainScan();
    void verdictIsTheReaders_data();
    void verdictIsTheReaders();
};

// Every printdoc_*.xml file in the directory named by QUINTARA_TEST_DATA is loaded in name order.
// The test fails if that directory holds no such file.
void TestDocumentCheck::documentsOfThePrintTakeThePlainScan_data()
{
    QTest::addColumn<QString>("document");
    const QDir data(qEnvironmentVariable("QUINTARA_TEST_DATA"));
    const QStringList files = data.entryList({QStringLiteral("printdoc_*.xml")}, QDir::Files, QDir::Name);
    QVERIFY(!files.isEmpty());
    for (const QString &name : files) {
        QFile file(data.filePath(name));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
        const QByteArray bytes = file.readAll();
        // The latin-1 document is written by the codec it declares.
        const bool latin1 = bytes.contains("ISO-8859-1");
        // Only the UTF-8 files are added, decoded with fromUtf8.
        if (!latin1)
            QTest::newRow(qPrintable(name)) << QString::fromUtf8(bytes);
    }
    QTest::newRow("empty root") << QStringLiteral("<Data/>");
    // Group separators given by reference in hex, in either letter case, and in decimal (0x1D is
    // 29) must pass. A raw U+001D is refused in verdictIsTheReaders_data.
    QTest::newRow("group separator references")
        << QStringLiteral("<Data><Labels><Label Quantity=\"1\"><Record FieldName=\"gs1\" "
                          "Value=\"(01)1&#x1d;(21)2&#29;&#x1D;\"/></Label></Labels></Data>");
    QTest::newRow("entities, tab and line ends")
        << QStringLiteral("<Data a=\"&lt;&gt;&amp;&apos;&quot;&#x9;&#xa;&#xd;\">x &gt; y]]</Data>\r\n");
    QTest::newRow("comments and single quotes") << QStringLiteral("<!-- a -->\n<Data b='1'><!-- - --></Data>\n<!---->");
    QTest::newRow("astral character") << QString::fromUtf8("<Data a=\"\xf0\x9f\x98\x80\">\xf0\x9f\x98\x80</Data>");
    QTest::newRow("256 levels") << nested(256);
}

// Each document must be accepted by the plain scan, and both the reader and the full check must
// report no problem.
void TestDocumentCheck::documentsOfThePrintTakeThePlainScan()
{
    QFETCH(QString, document);
    QVERIFY(plainPrintDocument(document, maxDepth));
    QCOMPARE(int(readPrintDocument(document, maxDepth, maxEntityText).problem), int(DocumentCheck::None));
    QCOMPARE(int(checkPrintDocument(document, maxDepth, maxEntityText).problem), int(DocumentCheck::None));
}

void TestDocumentCheck::verdictIsTheReaders_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("problem");

    // Shorthands for the two verdicts most rows expect.
    const int none = DocumentCheck::None;
    const int broken = DocumentCheck::NotWellFormed;
    QTest::newRow("257 levels") << nested(257) << int(DocumentCheck::TooDeep);
    QTest::newRow("another root") << QStringLiteral("<Labels/>") << int(DocumentCheck::NoDataRoot);
    QTest::newRow("root in another letter case") << QStringLiteral("<data/>") << int(DocumentCheck::NoDataRoot);
    // 1000 characters referenced 1100 times expand to 1,100,000 characters, which is over the
    // 1,048,576 allowed.
    QTest::newRow("entity of too much text")
        << QStringLiteral("<!DOCTYPE Data [<!ENTITY big \"%1\">]><Data>%2</Data>")
               .arg(QStringLiteral("x").repeated(1000), QStringLiteral("&big;").repeated(1100))
        << int(DocumentCheck::TooMuchEntityText);
    QTest::newRow("document type") << QStringLiteral("<!DOCTYPE Data><Data/>") << none;
    QTest::newRow("declaration, standalone") << QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\"?><Data/>") << none;
    QTest::newRow("declaration, encoding in lower case")
        << QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><Data/>") << none;
    // The reader refuses a version 1.1 declaration, and a declaration that follows any blank.
    QTest::newRow("declaration, version 1.1") << QStringLiteral("<?xml version=\"1.1\"?><Data/>") << broken;
    QTest::newRow("declaration after a blank") << QStringLiteral(" <?xml version=\"1.0\"?><Data/>") << broken;
    QTest::newRow("processing instruction") << QStringLiteral("<Data><?pi x?></Data>") << none;
    QTest::newRow("character data section") << QStringLiteral("<Data><![CDATA[<&]]></Data>") << none;
    QTest::newRow("namespace") << QStringLiteral("<Data xmlns:a=\"urn:a\"><a:b/></Data>") << none;
    QTest::newRow("unbound prefix") << QStringLiteral("<Data><a:b/></Data>") << broken;
    QTest::newRow("non-ASCII names") << QStringLiteral("<Data>\n <Labels Имя=\"Ёж\"/>\n</Data>") << none;
    QTest::newRow("unclosed") << QStringLiteral("<Data><Labels></Data>") << broken;
    QTest::newRow("text after the root") << QStringLiteral("<Data/>x") << broken;
    QTest::newRow("second root") << QStringLiteral("<Data/><Data/>") << broken;
    QTest::newRow("duplicate attribute") << QStringLiteral("<Data a=\"1\" a=\"2\"/>") << broken;
    QTest::newRow("attributes without a blank") << QStringLiteral("<Data a=\"1\"b=\"2\"/>") << broken;
    QTest::newRow("less-than in a value") << QStringLiteral("<Data a=\"<\"/>") << broken;
    QTest::newRow("end of a section in text") << QStringLiteral("<Data>]]></Data>") << broken;
    QTest::newRow("raw control character") << QStringLiteral("<Data a=\"a\u001db\"/>") << broken;
    QTest::newRow("reference to NUL") << QStringLiteral("<Data a=\"&#x0;\"/>") << broken;
    QTest::newRow("reference to a non-character") << QStringLiteral("<Data a=\"&#xFFFE;\"/>") << broken;
    QTest::newRow("reference to a surrogate") << QStringLiteral("<Data a=\"&#xD800;\"/>") << broken;
    QTest::newRow("reference without semicolon") << QStringLiteral("<Data a=\"&#x1D\"/>") << broken;
    QTest::newRow("unknown entity") << QStringLiteral("<Data>&nbsp;</Data>") << broken;
    // The reader lets a lone surrogate through; the scan leaves it to the reader.
    QTest::newRow("lone surrogate") << QStringLiteral("<Data>") + QChar(0xd800) + QStringLiteral("</Data>") << none;
    QTest::newRow("double hyphen in a comment") << QStringLiteral("<Data><!-- a -- b --></Data>") << broken;
    QTest::newRow("byte order mark") << QString(QChar(0xfeff)) + QStringLiteral("<Data/>") << none;
    QTest::newRow("empty") << QString() << broken;
}

// The reader's verdict is the expected one. The full check must then match the reader's problem,
// error text, line and column, whichever way it reaches them. For every row with a problem, the
// plain scan must refuse the document, so it accepts none of these rows that the reader rejects.
void TestDocumentCheck::verdictIsTheReaders()
{
    QFETCH(QString, document);
    QFETCH(int, problem);
    const DocumentCheck reader = readPrintDocument(document, maxDepth, maxEntityText);
    QCOMPARE(int(reader.problem), problem);
    const DocumentCheck check = checkPrintDocument(document, maxDepth, maxEntityText);
    QCOMPARE(int(check.problem), int(reader.problem));
    QCOMPARE(check.readerError, reader.readerError);
    QCOMPARE(check.line, reader.line);
    QCOMPARE(check.column, reader.column);
    if (problem != DocumentCheck::None)
        QVERIFY(!plainPrintDocument(document, maxDepth));
}

QTEST_GUILESS_MAIN(TestDocumentCheck)
#include "tst_driver_documentcheck.moc"
