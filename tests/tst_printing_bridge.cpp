// The driver bridge's buffer handling against the stand-in driver, and the
// helpers of the print request and the printer settings panel.
#include <limits>
#include "driver/valmoriadriver.h"
#include "printing/driverbridge.h"
#include "printing/printersettingsxml.h"
#include "printing/printrequest.h"
#include "documents_xmllimits.h"

#include <QLocale>
#include <QtTest>

using namespace PrinterSettingsXml;

// Exercises the printing bridge's driver calls and the print request and settings panel helpers,
// with one private slot per check, which QtTest runs in declaration order. Each slot ending in
// _data fills a table, and the slot with the same name without that suffix runs once per row.
// Forced failures, failure messages and opened identifiers come from environment variables that
// the tests set, and init clears the first three before every slot so they cannot leak into the
// next check. One test also steers where the driver spools its files.
class BridgeTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // QtTest calls init before each test function and each data row, so a failure forced here
        // for one case never affects the next.
        for (const char *name : {"VALMORIA_FAIL", "VALMORIA_FAIL_MESSAGE", "VALMORIA_OPEN_IDENTIFIER"})
            qunsetenv(name);
    }

    // Every unit comes through as it is, whether converted alone or read out
    // of a driver's buffer.
    void wstringKeepsEveryUnit_data()
    {
        QTest::addColumn<QList<int>>("units");
        QTest::newRow("empty") << QList<int>{};
        QTest::newRow("zero units") << QList<int>{'a', 'b', 0, 'c', 0};
        QTest::newRow("leading U+FEFF") << QList<int>{0xfeff, 'a', 'b'};
        QTest::newRow("only U+FEFF") << QList<int>{0xfeff};
        QTest::newRow("U+FEFF twice") << QList<int>{0xfeff, 0xfeff, 'x'};
        QTest::newRow("leading U+FFFE") << QList<int>{0xfffe, 0x4100, 'b', 0x0400};
        QTest::newRow("U+FFFE inside") << QList<int>{'a', 0xfffe, 'b'};
        QTest::newRow("lone surrogates") << QList<int>{0xdc00, 'a', 0xd800};
        QTest::newRow("surrogate pair") << QList<int>{0xd83d, 0xde00};
        QTest::newRow("Cyrillic") << QList<int>{0x041f, 0x0440, 0x0438};
    }

    // Each row checks that nothing is dropped or altered: no zero unit, byte-order mark or lone
    // surrogate is stripped, swapped or replaced. This holds both for the plain conversion and for
    // the driver buffer path.
    void wstringKeepsEveryUnit()
    {
        QFETCH(QList<int>, units);
        std::u16string text;
        for (int unit : units)
            text += char16_t(unit);
        const QString converted = wstringToQString(text);
        // The buffer is one unit longer than the text, so even the empty row gets room. The
        // callback reports the copied length and returns 1 as the driver's result.
        const QString read = readDriverText(units.size() + 1, [&](char16_t *buffer, int32_t *length) {
            std::copy(text.begin(), text.end(), buffer);
            *length = int32_t(text.size());
            return 1;
        });
        for (const QString &out : {converted, read}) {
            // A size mismatch would show that units were dropped or added.
            QCOMPARE(out.size(), units.size());
            for (int i = 0; i < units.size(); ++i)
                QCOMPARE(int(out.at(i).unicode()), units.at(i));
        }
    }

    void readingATextOutOfTheDriver_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("expected");
        const QString zero(QChar(0));
        QTest::newRow("cut at the length") << 3 << "abc";
        QTest::newRow("nothing") << 0 << "";
        QTest::newRow("the whole buffer") << 4 << "abcd";
        // A reported length past the four written units yields zero units after them, not an
        // error.
        QTest::newRow("beyond the buffer") << 6 << "abcd" + zero + zero;
        // A negative length is read as an empty text.
        QTest::newRow("negative") << -2 << "";
        // The maximum int must not overrun anything: the expected text stops at eight units, the
        // four letters followed by four zeros.
        QTest::newRow("absurd") << std::numeric_limits<int>::max() << "abcd" + QString(4, QChar(0));
    }

    void readingATextOutOfTheDriver()
    {
        QFETCH(int, length);
        QFETCH(QString, expected);
        bool zeroFilled = false;
        int32_t lengthBefore = -1;
        int32_t result = 0;
        // The callback checks what the bridge hands the driver, a zero-filled buffer and a length
        // of 0. Its return value of 7 must come back unchanged through the result pointer.
        const QString text = readDriverText(4, [&](char16_t *buffer, int32_t *out) {
            zeroFilled = std::all_of(buffer, buffer + 4, [](char16_t u) { return u == 0; });
            lengthBefore = *out;
            std::copy(u"abcd", u"abcd" + 4, buffer);
            *out = length;
            return 7;
        }, &result);
        QVERIFY(zeroFilled);
        QCOMPARE(lengthBefore, 0);
        QCOMPARE(result, 7);
        QCOMPARE(text, expected);
    }

    void lastErrorIsTheDriversMessage()
    {
        qputenv("VALMORIA_FAIL", "SetStringParameter");
        qputenv("VALMORIA_FAIL_MESSAGE", "value refused");
        QVERIFY(!driverSetStringParameter("PrinterName", "Valmoria LP-200"));
        QCOMPARE(driverLastError(), QStringLiteral("value refused"));
        // A refused name is the driver's own failure.
        qunsetenv("VALMORIA_FAIL");
        // The forced failure is off here, so this message must come from the driver's own check of
        // an empty setting name.
        QVERIFY(!driverSetIntParameter(QString(), 3));
        QCOMPARE(driverLastError(), QStringLiteral("A setting needs a name."));
    }

    void settingsXml()
    {
        QDomDocument document;
        QString message;
        QVERIFY(parse(driverSettingsXml(), document, message));
        QVERIFY(!firstDescendant(document.documentElement(), "Page").isNull());
        // A failing driver gives a text that is no document.
        qputenv("VALMORIA_FAIL", "GetParametrs");
        QCOMPARE(driverSettingsXml(), QString());
        QVERIFY(!parse(driverSettingsXml(), document, message));
        QVERIFY(!message.isEmpty());
        qunsetenv("VALMORIA_FAIL");
        // Settings too deep for the parser are refused before it runs.
        for (const QString &text : {deepened(driverSettingsXml(), 20000, "</Settings>"), billionLaughs("Settings")}) {
            message.clear();
            QVERIFY(!parse(text, document, message));
            QVERIFY2(message.startsWith("The document"), qPrintable(message));
        }
    }

    void openGivesTheIdentifier_data()
    {
        // A null value sets no variable, so the driver picks its own identifier. An empty value
        // forces an empty identifier, which is why null and empty are kept apart.
        QTest::addColumn<QString>("forced"); // null: the driver's own
        QTest::addColumn<QString>("identifier");
        QTest::newRow("own") << QString() << "VLP:Valmoria LP-200";
        QTest::newRow("empty") << "" << "";
        // Four prefix units plus 124 give 128 units, and this longest identifier must come back
        // whole.
        const QString longest = "VLP:" + QString(124, 'x');
        QTest::newRow("128 units") << longest << longest;
    }

    void openGivesTheIdentifier()
    {
        QFETCH(QString, forced);
        QFETCH(QString, identifier);
        if (!forced.isNull())
            qputenv("VALMORIA_OPEN_IDENTIFIER", forced.toUtf8());
        QVERIFY(driverSetStringParameter("PrinterName", "Valmoria LP-200"));
        // The "stale" start value shows that driverOpen overwrites its argument, even when the new
        // identifier is empty.
        QString opened = "stale";
        QVERIFY(driverOpen(opened));
        QCOMPARE(opened, identifier);
    }

    void printAndClearTheQueue()
    {
        QTemporaryDir spool;
        qputenv("VALMORIA_SPOOL_DIR", spool.path().toUtf8());
        QVERIFY(driverSetStringParameter("PrinterName", "Valmoria LP-400"));
        QString identifier;
        QVERIFY(driverOpen(identifier));
        QVERIFY(driverInitializePrinter(identifier));
        QVERIFY(driverPrintLabels(identifier, "<Data><Labels/></Data>"));
        // The queue directory is named after the printer, with its blank turned into an
        // underscore.
        QDir queue(spool.path() + "/Valmoria_LP-400");
        QCOMPARE(queue.entryList(QDir::Files).size(), 1);
        QVERIFY(driverClearPrintQueue(identifier));
        QCOMPARE(queue.entryList(QDir::Files).size(), 0);

        // An identifier longer than 99 units arrives whole.
        const QString longer = "VLP:" + QString(110, 'y');
        QVERIFY(!driverClearPrintQueue(longer));
        QCOMPARE(driverLastError(), "Invalid printer identifier \"" + longer + "\".");
        qunsetenv("VALMORIA_SPOOL_DIR");
    }

    void deviceTestGivesBothTexts()
    {
        QVERIFY(driverSetStringParameter("PrinterName", "Valmoria LP-200"));
        QVERIFY(driverSetStringParameter("Printerlanguage", "TSPL"));
        QString text;
        QString remark;
        QVERIFY(driverDeviceTest(text, remark));
        QVERIFY(text.startsWith("Printer \"Valmoria LP-200\" is ready"));
        // The remark is filled only when the language does not suit the printer.
        QCOMPARE(remark, QStringLiteral("The printer language \"TSPL\" does not suit printer \"Valmoria LP-200\"."));
        QVERIFY(driverSetStringParameter("Printerlanguage", "VPL"));
        QVERIFY(driverDeviceTest(text, remark));
        // After a suitable language the second call must empty the remark, not keep the earlier
        // text.
        QCOMPARE(remark, QString());
    }

    void copiesBecomeLabels_data()
    {
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QList<int>>("labelCounts");
        // Counts 3, 0 and 2 give row 1 three times, row 2 not at all and row 3 twice, so five
        // labels of one copy each.
        QTest::newRow("3, 0, 2") << QList<int>{3, 0, 2} << QStringList{"r1", "r1", "r1", "r3", "r3"}
                                 << QList<int>{1, 1, 1, 1, 1};
        QTest::newRow("negative left out") << QList<int>{-1, 1} << QStringList{"r2"} << QList<int>{1};
        QTest::newRow("none") << QList<int>{} << QStringList{} << QList<int>{};
    }

    void copiesBecomeLabels()
    {
        QFETCH(QList<int>, counts);
        QFETCH(QStringList, rows);
        QFETCH(QList<int>, labelCounts);
        QStringList first;
        QStringList second;
        for (int i = 0; i < counts.size(); ++i) {
            first << QString("r%1").arg(i + 1);
            second << QString("s%1").arg(i + 1);
        }
        QMap<QString, QStringList> byId;
        QList<QStringList> columns;
        QList<int> outCounts;
        // Both fields and both columns are expanded in step, so every field keeps the same row
        // order.
        expandCopiesToLabels({{"fa", first}, {"fb", second}}, {first, second}, counts, byId, columns, outCounts);
        QCOMPARE(outCounts, labelCounts);
        QCOMPARE(byId.value("fa"), rows);
        QCOMPARE(byId.value("fb"), QStringList(rows).replaceInStrings("r", "s"));
        QCOMPARE(byId.keys(), QStringList({"fa", "fb"}));
        QCOMPARE(columns, QList<QStringList>({rows, QStringList(rows).replaceInStrings("r", "s")}));
        // The expanded label count must equal the number of labels built, which is the sum of the
        // positive counts.
        QCOMPARE(expandedLabelCount(counts), qint64(labelCounts.size()));
    }

    void labelCountDoesNotOverflow()
    {
        // Two counts of the maximum int add up to 4294967294, which needs 64 bits. The -5 is
        // ignored, as negative counts are left out.
        QCOMPARE(expandedLabelCount({2147483647, 2147483647, -5}), qint64(2) * 2147483647);
    }

    void printLimit_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<bool>("exceeds");
        // The limit applies to each row's count, not the total. 1 and 10 add up to 11 yet stay
        // within 10, while the single 11 in the next row exceeds it.
        QTest::newRow("at the limit") << 10 << QList<int>{1, 10} << false;
        QTest::newRow("above") << 10 << QList<int>{11, 1} << true;
        // A limit of 0 means no limit at all.
        QTest::newRow("no limit") << 0 << QList<int>{2147483647} << false;
        QTest::newRow("nothing asked") << 10 << QList<int>{} << false;
    }

    void printLimit()
    {
        QFETCH(int, limit);
        QFETCH(QList<int>, counts);
        QFETCH(bool, exceeds);
        QCOMPARE(exceedsPrintLimit(counts, limit), exceeds);
    }

    void captionGetsItsRange_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Darkness" << "Darkness (from 1 to 200)";
        QTest::newRow("remark") << "Darkness (dots)" << "Darkness (from 1 to 200)";
        // An earlier range counts as a remark and is replaced by the new one.
        QTest::newRow("range before") << "Darkness (from 0 to 5)" << "Darkness (from 1 to 200)";
        // Only the first remark in parentheses that follows a blank is dropped. Later ones stay,
        // and the range is added after them.
        QTest::newRow("only the first remark") << "Gap (mm) (min)" << "Gap (min) (from 1 to 200)";
        // An unclosed parenthesis drops everything from the blank onward.
        QTest::newRow("unclosed") << "Gap (mm" << "Gap (from 1 to 200)";
        // Without a blank before the parenthesis, the text is not taken as a remark.
        QTest::newRow("no blank before") << "Gap(mm)" << "Gap(mm) (from 1 to 200)";
    }

    void captionGetsItsRange()
    {
        QFETCH(QString, caption);
        QFETCH(QString, expected);
        QCOMPARE(captionWithRange(caption, 1, 200), expected);
    }

    void rangeUsesTheLocalesNumbers()
    {
        // The German locale groups thousands with a dot, so -1000 and 20000 show as -1.000 and
        // 20.000.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(captionWithRange("Gap", -1000, 20000), QStringLiteral("Gap (from -1.000 to 20.000)"));
        // The default locale is reset so later tests format numbers in the C locale.
        QLocale::setDefault(QLocale::c());
    }

    void acceptableIntegers_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("inside") << "3" << true;
        // Both bounds are inclusive: 5 passes with the range 1 to 5.
        QTest::newRow("bounds") << "5" << true;
        QTest::newRow("above") << "9" << false;
        QTest::newRow("below") << "0" << false;
        QTest::newRow("empty") << "" << false;
        // A number followed by a unit is refused, so the whole text must be an integer.
        QTest::newRow("text") << "3mm" << false;
    }

    void acceptableIntegers()
    {
        QFETCH(QString, value);
        QFETCH(bool, acceptable);
        QCOMPARE(isAcceptableInteger(value, 1, 5), acceptable);
    }
};

// The test runs without a GUI application object. Including the moc output is needed because a
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(BridgeTest)
#include "tst_printing_bridge.moc"
