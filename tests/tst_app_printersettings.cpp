// The printer panel built from the driver's settings XML, sending and saving
// the settings, and the test print. The settings XML comes from the stand-in
// driver or, where a case needs another one, from the text a case sets: this
// executable's own GetParametrs takes the driver's place for that.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app_windowstart.h"
#include "driver/valmoriadriver.h"
#include "printing/driverbridge.h"
#include "app_printing.h"

#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

#include <cstring>
#include <dlfcn.h>

namespace {

// When not null, the settings XML that GetParametrs hands out.
QString fakeSettingsXml;

} // namespace

// With C linkage, this definition stands in front of the driver library's GetParametrs for the
// whole process. While fakeSettingsXml is null, each call is passed on to the library's own
// function. Otherwise the test's text is copied into the caller's buffer. An empty but non-null
// string still takes the copy path and reports length 0.
extern "C" int32_t GetParametrs(char16_t *buffer, int32_t *length)
{
    // Only a null string forwards; init and cleanup assign QString() to get that. The "driver
    // fails" row of unreadableSettingsEndStartUp relies on it too, so that VALMORIA_FAIL can make
    // the library's own call fail.
    if (fakeSettingsXml.isNull()) {
        using Function = int32_t (*)(char16_t *, int32_t *);
        // RTLD_NEXT makes dlsym find the next GetParametrs in load order after this executable,
        // which is the library's definition rather than this one. The static initialiser runs
        // once, on the first forwarded call, and later calls reuse the pointer.
        static const auto driver = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "GetParametrs"));
        return driver(buffer, length);
    }
    // The copy is clamped to VALMORIA_SETTINGS_CAPACITY UTF-16 units, so longer test text is cut
    // short rather than written past that many units.
    const int size = qMin(fakeSettingsXml.size(), VALMORIA_SETTINGS_CAPACITY);
    // utf16() gives the string's contiguous UTF-16 data. The byte count is units ×
    // sizeof(char16_t), so 100 units copy 200 bytes where char16_t is two bytes.
    std::memcpy(buffer, fakeSettingsXml.utf16(), size_t(size) * sizeof(char16_t));
    *length = size;
    // On this path the result is always 1. length counts UTF-16 units, not bytes, and nothing is
    // written after the copied units.
    return 1;
}

namespace {

// Builds one <Item Value="…">…</Item>. Value and caption go in without XML escaping, so callers
// pass text free of <, & and double quotes. The two-string arg fills %1 and %2 in a single pass,
// so a value that contains "%2" is not substituted again.
QString item(const QString &value, const QString &caption)
{
    return QStringLiteral("<Item Value=\"%1\">%2</Item>").arg(value, caption);
}

// The list alternates value and caption. For example, {"203", "203 dpi", "300", "300 dpi"} gives
// two Items. An empty list gives an empty ChoiceList element.
QString choiceList(const QStringList &valuesAndCaptions)
{
    QString items;
    // Stepping by two while i + 1 < size means an odd trailing element has no caption and is
    // dropped.
    for (int i = 0; i + 1 < valuesAndCaptions.size(); i += 2)
        items += item(valuesAndCaptions.at(i), valuesAndCaptions.at(i + 1));
    return QStringLiteral("<ChoiceList>") + items + QStringLiteral("</ChoiceList>");
}

// Builds any named, captioned and typed setting element. The same %1 opens and closes the tag; the
// multi-string arg replaces every occurrence of each marker. inner defaults to nothing, giving an
// element with no children.
QString setting(const QString &element, const QString &name, const QString &caption, const QString &type,
                const QString &inner = QString())
{
    // Name, caption and type are inserted as attribute text without escaping, so they must not
    // contain double quotes or &.
    return QStringLiteral("<%1 Name=\"%2\" Caption=\"%3\" TypeValue=\"%4\">%5</%1>")
        .arg(element, name, caption, type, inner);
}

// Parameter elements are what the page holds. A parameter with no inner text has no choices, as
// LabelGap, XOFFSET and Note do in these tests.
QString parameter(const QString &name, const QString &caption, const QString &type, const QString &inner = QString())
{
    return setting(QStringLiteral("Parameter"), name, caption, type, inner);
}

// The three fixed settings with the stand-in driver's printers.
QString fixedSettings(const QStringList &languages = {"AUTO", "VPL", "TSPL"})
{
    // Each language is both the value and the caption of its Item, so the language box shows
    // exactly the values that get stored.
    QStringList languageChoices;
    for (const QString &language : languages)
        languageChoices << language << language;
    // PrinterName, DPI and Printerlanguage make up the three fixed settings. DPI's captions differ
    // from its values so that tests can tell the shown "203 dpi" from the stored "203".
    return parameter("PrinterName", "Printer", "string",
                     choiceList({"Valmoria LP-200", "Valmoria LP-200", "Valmoria LP-400", "Valmoria LP-400",
                                 "Tarvell TX-34", "Tarvell TX-34"}))
        + parameter("DPI", "Resolution", "number", choiceList({"203", "203 dpi", "300", "300 dpi"}))
        + parameter("Printerlanguage", "Printer language", "string", choiceList(languageChoices));
}

// A numeric extended setting whose range comes from Min and Max children. The numbers go in
// through arg(int), so negative minimums such as -3 print as "-3".
QString numericExtended(const QString &name, const QString &caption, int minimum, int maximum)
{
    return setting("ExtendedSetting", name, caption, "number",
                   QStringLiteral("<Min Value=\"%1\"/><Max Value=\"%2\"/>").arg(minimum).arg(maximum));
}

// Each value doubles as its caption, and the setting's caption is its name. That is why the grid
// row for CutMode reads "CutMode|CutMode|…".
QString listExtended(const QString &name, const QStringList &values)
{
    QString items;
    for (const QString &value : values)
        items += item(value, value);
    return setting("ExtendedSetting", name, name, "string", "<ValueList>" + items + "</ValueList>");
}

// Wraps one language's extended settings. A null brands string leaves out the Brands attribute
// altogether. An empty but non-null string would still write Brands="", so the two are not the
// same.
QString language(const QString &name, const QString &brands, const QString &settings)
{
    // The attribute text starts with a blank so it can sit right after the Name attribute's
    // closing quote.
    const QString brandsAttribute = brands.isNull() ? QString() : QStringLiteral(" Brands=\"%1\"").arg(brands);
    return QStringLiteral("<Language Name=\"%1\"%2>%3</Language>").arg(name, brandsAttribute, settings);
}

// Puts the page inside Settings/Group/Page Name="Label". The languages go into
// ExtendedPrinterSettings, which stays empty when no languages are given.
QString settingsDocument(const QString &page, const QString &languages = QString())
{
    return QStringLiteral("<?xml version=\"1.0\"?><Settings><Group><Page Name=\"Label\">") + page
        + QStringLiteral("</Page></Group><ExtendedPrinterSettings>") + languages
        + QStringLiteral("</ExtendedPrinterSettings></Settings>");
}

// A page with the fixed settings, three generic ones and the skipped names in
// other letter cases, and one language with two settings of its own.
QString panelDocument()
{
    // Besides the fixed three, the page holds XOFFSET, printspeed, yOffset and density, which
    // firstRunWithAnEmptySettingsTable expects to get no widget. LabelGap's type is written
    // "NUMBER" in upper case, yet it is still expected as type 1. Mode has an empty ValueList and
    // is expected as a combo box with no items.
    return settingsDocument(
        fixedSettings() + parameter("XOFFSET", "X offset", "number") + parameter("MediaType", "Media type", "string",
                                                                                  choiceList({"thermal", "Direct thermal", "transfer", "Thermal transfer"}))
            + parameter("printspeed", "Speed", "number", choiceList({"2", "2"})) + parameter("LabelGap", "Gap", "NUMBER")
            + parameter("Mode", "Mode", "string", "<ValueList/>") + parameter("yOffset", "Y offset", "number")
            + parameter("density", "Density", "number"),
        language("VPL", "Valmoria", numericExtended("Darkness", "Darkness (dots)", 0, 30) + listExtended("CutMode", {"none", "each"})));
}

// Flattens each in-memory PrinterParameter to "name=value|values joined by commas|type", for
// example "DPI=203|203,300|0". Tests can then compare the whole set in order with one QCOMPARE.
QStringList parameterTexts(const MainWindow &w)
{
    QStringList out;
    // Reads MainWindow's printerParameters directly, in the window's own order.
    for (const PrinterParameter &p : w.printerParameters)
        out << QStringLiteral("%1=%2|%3|%4").arg(p.name, p.value, p.values.join(','), QString::number(p.type));
    return out;
}

QString valueOf(const MainWindow &w, const QString &name)
{
    for (const PrinterParameter &p : w.printerParameters) {
        if (p.name == name)
            return p.value;
    }
    return QStringLiteral("<none>");
}

// Collects item texts, that is the shown captions, not item data.
QStringList comboTexts(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// The widgets of one generated grid row as "caption|object name|kind|w×h".
QString gridRow(MainWindow &w, int row)
{
    // Rows of extendedGridLayout hold a caption label in column 0 and the input widget in column
    // 1. A row index past the last row yields null items.
    QGridLayout *grid = w.ui->extendedGridLayout;
    QLayoutItem *left = grid->itemAtPosition(row, 0);
    QLayoutItem *right = grid->itemAtPosition(row, 1);
    // If the left item is not a QLabel, the cast gives null and the row counts as missing.
    auto *caption = left ? qobject_cast<QLabel *>(left->widget()) : nullptr;
    QWidget *input = right ? right->widget() : nullptr;
    if (!caption || !input)
        return QStringLiteral("<no row>");
    // The caption passes when either its current size or its minimum size is 300×25. Any other
    // size yields "<caption size>" in place of the row text.
    if (caption->size() != QSize(300, 25) && caption->minimumSize() != QSize(300, 25))
        return QStringLiteral("<caption size>");
    // The first arg fills %1 to %3 with caption, object name and class name. The two int args then
    // fill %4 and %5, giving for example "Gap|LabelGap|QLineEdit|500x25".
    return QStringLiteral("%1|%2|%3|%4x%5")
        .arg(caption->text(), input->objectName(), QString(input->metaObject()->className()))
        .arg(input->minimumWidth())
        .arg(input->maximumHeight());
}

void chooseText(QComboBox *box, const QString &text)
{
    // findText matches the whole shown text exactly. A missing text fails the check, and the text
    // itself is the failure message.
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    // Choosing the current item again is no change; go through another one.
    if (index == box->currentIndex())
        box->setCurrentIndex(index == 0 ? 1 : 0);
    // Because an earlier step may have moved away, this final call always lands on the wanted
    // index with a real change.
    box->setCurrentIndex(index);
}

} // namespace

// Each test sets fakeSettingsXml and any stored rows before building a MainWindow, then drives the
// window through its widgets. It reads results back from printerParameters, the generated widgets
// and the SETTINGS table. init and cleanup reset the shared driver switches, the text and the
// locale between tests.
class PrinterSettingsTest : public QObject
{
    Q_OBJECT

private:
    // A member of the test object, so it lives across every test function of the run.
    InternalSetup setup;

    // SETTINGS rows as "name=value|type", in table order.
    QStringList storedSettings()
    {
        // selectOnFile hands back one flat list of cells, three per row, because the query has
        // three columns. The query has no ORDER BY.
        const QStringList cells = selectOnFile(mainDatabaseFile(), "SELECT name, value, type FROM SETTINGS");
        QStringList rows;
        // Groups the cells three at a time. An incomplete trailing group is skipped, because i + 2
        // must still be inside the list.
        for (int i = 0; i + 2 < cells.size(); i += 3)
            rows << cells.at(i) + "=" + cells.at(i + 1) + "|" + cells.at(i + 2);
        return rows;
    }

    // A main database with the given SETTINGS rows (name, value) of type 0.
    void writeSettings(const QList<QStringList> &rows)
    {
        // Each row becomes one INSERT with type '0'. Names and values are pasted between single
        // quotes, so they must not contain a quote themselves.
        StoredRecords records;
        for (const QStringList &row : rows)
            records.statements << QStringLiteral("INSERT INTO SETTINGS VALUES ('%1', '%2', '0')").arg(row.at(0), row.at(1));
        QVERIFY(writeRecords(records));
    }

    void start(MainWindow &w)
    {
        // An empty database is created only when none exists yet. Rows put there by writeSettings
        // before start therefore survive, and startWindow reads them.
        if (!QFile::exists(mainDatabaseFile()))
            QVERIFY(writeRecords({}));
        // Start-up must succeed. unreadableSettingsEndStartUp calls startWindow itself, because
        // there start-up is expected to fail.
        QVERIFY(startWindow(w));
    }

    template <typename T>
    T *generated(MainWindow &w, const QString &name)
    {
        // findChild searches all descendants of the group box by object name. It gives null when
        // the name is missing or the widget has a different type.
        return w.ui->extendedGroupBox->findChild<T *>(name);
    }

private slots:
    void initTestCase()
    {
        // A failure in initTestCase stops Qt Test from running any test function, so every test
        // here needs the spool directory variable to be set.
        QVERIFY(!qEnvironmentVariableIsEmpty("VALMORIA_SPOOL_DIR"));
    }

    // Order matters for each test's start: fresh user directories and spool, no failure switches,
    // and a null fakeSettingsXml so GetParametrs forwards to the library.
    void init()
    {
        resetUserDirectories();
        clearSpool();
        clearDriverSwitches();
        fakeSettingsXml = QString();
    }

    // Also restores the default locale, because typedNumberHasNoGrouping changes it process-wide.
    // Later tests would otherwise type numbers under a German or US locale.
    void cleanup()
    {
        clearDriverSwitches();
        fakeSettingsXml = QString();
        QLocale::setDefault(QLocale::system());
    }

    // Starts with no SETTINGS rows. The expected rows follow page order first, then the VPL
    // language's own settings. The four skipped names get no row.
    void firstRunWithAnEmptySettingsTable()
    {
        fakeSettingsXml = panelDocument();
        MainWindow w;
        start(w);

        // Every shown setting got a row with an empty value; the skipped ones none.
        QCOMPARE(storedSettings(), QStringList({"PrinterName=|0", "DPI=|0", "Printerlanguage=|0", "MediaType=|0",
                                                "LabelGap=|0", "Mode=|0", "Darkness=|0", "CutMode=|0"}));
        // Empty stored values are filled in memory. Choice settings take their first value
        // ("thermal"), a ranged number takes 0, and an unranged number stays empty. Type 1 marks
        // the numeric settings, "NUMBER" included.
        QCOMPARE(parameterTexts(w),
                 QStringList({"PrinterName=Valmoria LP-200|Valmoria LP-200,Valmoria LP-400,Tarvell TX-34|0",
                              "DPI=203|203,300|0", "Printerlanguage=AUTO|AUTO,VPL,TSPL|0",
                              "MediaType=thermal|thermal,transfer|0", "LabelGap=||1", "Mode=||0",
                              "Darkness=0||1", "CutMode=none|none,each|0"}));

        QCOMPARE(comboTexts(w.ui->printerComboBox),
                 QStringList({"Valmoria LP-200", "Valmoria LP-400", "Tarvell TX-34"}));
        QCOMPARE(w.ui->printerComboBox->currentIndex(), 0);
        // The box shows the caption "203 dpi" while the in-memory value is "203".
        QCOMPARE(w.ui->dpiComboBox->currentText(), QStringLiteral("203 dpi"));
        QCOMPARE(w.ui->languageComboBox->currentText(), QStringLiteral("AUTO"));
        QCOMPARE(w.ui->SelectedPrinterLabel->text(), QStringLiteral("Selected printer: Valmoria LP-200"));

        // Generic and extended settings share the grid in document order: four page settings, then
        // the language's two. The fixed three have their own boxes and no grid rows.
        QCOMPARE(gridRow(w, 0), QStringLiteral("Media type|MediaType|QComboBox|500x25"));
        QCOMPARE(gridRow(w, 1), QStringLiteral("Gap|LabelGap|QLineEdit|500x25"));
        QCOMPARE(gridRow(w, 2), QStringLiteral("Mode|Mode|QComboBox|500x25"));
        // The caption's remark "(dots)" is replaced by the range text.
        QCOMPARE(gridRow(w, 3), QStringLiteral("Darkness (from 0 to 30)|Darkness|QLineEdit|500x25"));
        QCOMPARE(gridRow(w, 4), QStringLiteral("CutMode|CutMode|QComboBox|500x25"));
        QCOMPARE(generated<QComboBox>(w, "MediaType")->currentText(), QStringLiteral("Direct thermal"));
        QCOMPARE(generated<QLineEdit>(w, "LabelGap")->text(), QString());
        QCOMPARE(generated<QComboBox>(w, "Mode")->count(), 0);
        QCOMPARE(comboTexts(generated<QComboBox>(w, "CutMode")), QStringList({"none", "each"}));
        // The skipped settings are searched for across the whole window, not only inside the group
        // box.
        for (const char *skipped : {"XOFFSET", "printspeed", "yOffset", "density"})
            QVERIFY2(!w.findChild<QWidget *>(skipped), skipped);
        // The expected height is 12 plus 31 per grid row: with five rows, 12 + 5 × 31 = 167.
        QCOMPARE(w.ui->extendedGroupBox->maximumHeight(), 12 + 5 * 31);
    }

    // A setting without a value is stored with the empty text, never NULL,
    // both when it is first reported and when it is saved; the window started
    // again reads the same rows back and adds none.
    void settingsWithoutValuesStoreEmptyTexts_data()
    {
        // xml is what GetParametrs hands out. save tells whether the settings are written back
        // through applyPrinterParameters before the rows are read.
        QTest::addColumn<QString>("xml");
        QTest::addColumn<bool>("save");
        QTest::newRow("first reported") << panelDocument() << false;
        QTest::newRow("saved") << settingsDocument(parameter("PrinterName", "Printer", "string", "<ChoiceList/>")
                                                   + parameter("LabelGap", "Gap", "number")
                                                   + parameter("Note", "Note", "string"))
                               << true;
    }

    // The first window is built and destroyed inside the block. Its rows and parameters are then
    // compared with those of a second window started on the same database.
    void settingsWithoutValuesStoreEmptyTexts()
    {
        QFETCH(QString, xml);
        QFETCH(bool, save);
        fakeSettingsXml = xml;
        // SQLite's typeof gives 'null' for NULL and 'integer' for numbers. Any value or type
        // stored as something other than text therefore shows up in this query's result.
        const QString notTexts = "SELECT name FROM SETTINGS WHERE typeof(value) <> 'text' OR typeof(type) <> 'text'";
        QStringList rows;
        QStringList parameters;
        {
            MainWindow w;
            start(w);
            if (save)
                QVERIFY(w.applyPrinterParameters());
            rows = storedSettings();
            parameters = parameterTexts(w);
        }
        // "=|" only occurs when the value is empty, as in "Mode=|0". At least three such rows must
        // exist for the check on empty values to mean anything.
        QVERIFY(rows.filter(QRegularExpression("=\\|")).size() >= 3);
        QCOMPARE(selectOnFile(mainDatabaseFile(), notTexts), QStringList());
        MainWindow again;
        start(again);
        QCOMPARE(storedSettings(), rows);
        QCOMPARE(parameterTexts(again), parameters);
        QCOMPARE(selectOnFile(mainDatabaseFile(), notTexts), QStringList());
    }

    // The stored rows hold three letter-case variants of LabelGap and a Retired row that the
    // driver no longer reports. Names are expected to match regardless of letter case.
    void storedValuesAreShown()
    {
        fakeSettingsXml = panelDocument();
        writeSettings({{"PrinterName", "Valmoria LP-400"}, {"DPI", "300"}, {"Printerlanguage", "VPL"},
                       {"labelgap", "2"}, {"MediaType", "transfer"}, {"LABELGAP", "5"}, {"Darkness", "12"},
                       {"CutMode", "each"}, {"Retired", "x"}});
        MainWindow w;
        start(w);
        QCOMPARE(w.ui->printerComboBox->currentText(), QStringLiteral("Valmoria LP-400"));
        QCOMPARE(w.ui->dpiComboBox->currentText(), QStringLiteral("300 dpi"));
        QCOMPARE(w.ui->languageComboBox->currentText(), QStringLiteral("VPL"));
        QCOMPARE(w.ui->SelectedPrinterLabel->text(), QStringLiteral("Selected printer: Valmoria LP-400"));
        QCOMPARE(generated<QComboBox>(w, "MediaType")->currentText(), QStringLiteral("Thermal transfer"));
        // Of two rows whose names differ in letter case, the later one counts.
        QCOMPARE(generated<QLineEdit>(w, "LabelGap")->text(), QStringLiteral("5"));
        // The in-memory value matches the widget, not only the shown text.
        QCOMPARE(valueOf(w, "LabelGap"), QStringLiteral("5"));
        QCOMPARE(generated<QLineEdit>(w, "Darkness")->text(), QStringLiteral("12"));
        QCOMPARE(generated<QComboBox>(w, "CutMode")->currentText(), QStringLiteral("each"));
        // Only the setting that had no row got one; rows of settings no
        // longer reported stay as they are.
        QCOMPARE(storedSettings(), QStringList({"PrinterName=Valmoria LP-400|0", "DPI=300|0", "Printerlanguage=VPL|0",
                                                "labelgap=2|0", "MediaType=transfer|0", "LABELGAP=5|0", "Darkness=12|0",
                                                "CutMode=each|0", "Retired=x|0", "Mode=|0"}));
    }

    // The stored values are not among the reported choices. The in-memory value keeps the stored
    // text, while the box falls back to its first item.
    void storedValueThatIsNoLongerAChoiceStays()
    {
        fakeSettingsXml = panelDocument();
        writeSettings({{"PrinterName", "Valmoria LP-900"}, {"MediaType", "ribbon"}});
        MainWindow w;
        start(w);
        QCOMPARE(valueOf(w, "PrinterName"), QStringLiteral("Valmoria LP-900"));
        QCOMPARE(w.ui->printerComboBox->currentIndex(), 0);
        QCOMPARE(valueOf(w, "MediaType"), QStringLiteral("ribbon"));
        QCOMPARE(generated<QComboBox>(w, "MediaType")->currentIndex(), 0);
    }

    void groupBoxHeightFollowsTheGenericSettings_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("height");
        // With only the fixed settings there are no grid rows, so the height is the bare 12.
        QTest::newRow("fixed only") << fixedSettings() << 12;
        // Three generic rows: 12 + 3 × 31 = 105.
        QTest::newRow("three generic")
            << fixedSettings() + parameter("A", "a", "string") + parameter("B", "b", "number")
                   + parameter("C", "c", "string", choiceList({"1", "one"}))
            << 105;
    }

    void groupBoxHeightFollowsTheGenericSettings()
    {
        QFETCH(QString, page);
        QFETCH(int, height);
        fakeSettingsXml = settingsDocument(page);
        MainWindow w;
        start(w);
        // Equal minimum and maximum mean the group box height is fixed, not just bounded.
        QCOMPARE(w.ui->extendedGroupBox->minimumHeight(), height);
        QCOMPARE(w.ui->extendedGroupBox->maximumHeight(), height);
    }

    void numericRangeAndCaption_data()
    {
        QTest::addColumn<QString>("stored"); // null: no row
        QTest::addColumn<int>("minimum");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        // A value the driver would refuse becomes 0 where the range holds it, else its minimum.
        QTest::newRow("out of range") << "9" << 1 << "Darkness (dots)" << "1" << "Darkness (from 1 to 5)";
        QTest::newRow("empty") << QString() << 1 << "Darkness" << "1" << "Darkness (from 1 to 5)";
        // "(level)" goes together with the blank before it. The range is appended after ", dots".
        QTest::newRow("not a number") << "dark" << 1 << "Darkness (level), dots" << "1" << "Darkness, dots (from 1 to 5)";
        // The range -3 to 5 holds 0, so the refused "9" becomes 0, not -3.
        QTest::newRow("out of a range with 0") << "9" << -3 << "Darkness" << "0" << "Darkness (from -3 to 5)";
        QTest::newRow("empty, range from 0") << QString() << 0 << "Darkness" << "0" << "Darkness (from 0 to 5)";
        QTest::newRow("below a range above 0") << "-2" << 2 << "Darkness" << "2" << "Darkness (from 2 to 5)";
        // A caption already ending in the range text comes out unchanged: the range is not added
        // twice.
        QTest::newRow("in range") << "3" << 1 << "Darkness (from 1 to 5)" << "3" << "Darkness (from 1 to 5)";
        // Only the first remark gives way to the range; the second stays as it was.
        QTest::newRow("two remarks") << "3" << 1 << "Darkness (dots) (see manual)" << "3"
                                     << "Darkness (see manual) (from 1 to 5)";
        // "(dots)" has no blank before it and stays. The blank-led "(mm)" is the remark that gives
        // way.
        QTest::newRow("remark without blank") << "3" << 1 << "Darkness(dots), gap (mm)" << "3"
                                              << "Darkness(dots), gap (from 1 to 5)";
    }

    void numericRangeAndCaption()
    {
        QFETCH(QString, stored);
        QFETCH(int, minimum);
        QFETCH(QString, caption);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        // The setting lives under the VPL language with brand Valmoria, so it shows with the first
        // printer and the AUTO language.
        fakeSettingsXml = settingsDocument(fixedSettings(), language("VPL", "Valmoria", numericExtended("Darkness", caption, minimum, 5)));
        // A null stored value writes no row at all, which is different from a row holding the
        // empty text.
        if (!stored.isNull())
            writeSettings({{"Darkness", stored}});
        MainWindow w;
        start(w);
        auto *edit = generated<QLineEdit>(w, "Darkness");
        QVERIFY(edit);
        QCOMPARE(edit->text(), value);
        QCOMPARE(valueOf(w, "Darkness"), value);
        // The validator's bounds come from the Min and Max of the document.
        auto *validator = qobject_cast<const QIntValidator *>(edit->validator());
        QVERIFY(validator);
        QCOMPARE(validator->bottom(), minimum);
        QCOMPARE(validator->top(), 5);
        QCOMPARE(gridRow(w, 0).section('|', 0, 0), shown);

        // Choosing the language again shows the range once.
        chooseText(w.ui->languageComboBox, "VPL");
        // Switching to VPL and back to AUTO rebuilds the language's settings twice. The same edit
        // pointer is used afterwards, so the widget is expected to stay.
        chooseText(w.ui->languageComboBox, "AUTO");
        QCOMPARE(gridRow(w, 0).section('|', 0, 0), shown);
        // Only one QIntValidator child may remain on the edit after the rebuilds.
        QCOMPARE(edit->findChildren<QIntValidator *>().size(), 1);
    }

    // What the operator types is sent as a decimal number, so no locale's
    // digit grouping gets into the value.
    void typedNumberHasNoGrouping_data()
    {
        // The two locales use opposite grouping marks: en_US groups with "," and de_DE with ".".
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::newRow("en_US") << "en_US" << "1,000";
        QTest::newRow("de_DE") << "de_DE" << "1.000";
    }

    void typedNumberHasNoGrouping()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        // The default locale changes for the whole process; cleanup restores it.
        QLocale::setDefault(QLocale(locale));
        fakeSettingsXml = settingsDocument(fixedSettings(), language("VPL", "Valmoria", numericExtended("Length", "Length", 0, 30000)));
        MainWindow w;
        start(w);
        // The settings tab is made current and the group box shown, so the generated edit can take
        // focus and key events.
        w.ui->tabWidget->setCurrentWidget(w.ui->tab_2);
        w.ui->extendedGroupBox->show();
        auto *edit = generated<QLineEdit>(w, "Length");
        QVERIFY(edit);
        edit->clear();
        edit->setFocus();
        // Typing "1,000" or "1.000" must leave "1000": the grouping mark is not kept in the text.
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), QStringLiteral("1000"));
        QCOMPARE(valueOf(w, "Length"), QStringLiteral("1000"));
        // No message box is expected while the settings are applied.
        BoxCollector boxes;
        QVERIFY(w.applyPrinterParameters());
        QCOMPARE(boxes.shown(), QStringList());
    }

    void languageChoice_data()
    {
        QTest::addColumn<QString>("languages");
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("cutModes");
        QTest::addColumn<QString>("caption");
        // The first language, VPL for Valmoria, has Darkness 0 to 30 and CutMode a1, a2. Every
        // second language has Darkness 1 to 15 and CutMode b1, so the result shows which language
        // was chosen.
        const QString first = language("VPL", "Valmoria", numericExtended("Darkness", "Darkness", 0, 30)
                                                          + listExtended("CutMode", {"a1", "a2"}));
        auto second = [](const QString &name, const QString &brands) {
            return language(name, brands, numericExtended("Darkness", "Darkness", 1, 15) + listExtended("CutMode", {"b1"}));
        };
        // Both languages fit "Valmoria LP-200": "valm" matches regardless of letter case. The
        // later one, TSPL, wins.
        QTest::newRow("AUTO: the later of two brands")
            << first + second("TSPL", "Tarvell,valm") << "Valmoria LP-200" << "AUTO" << QStringList{"b1"}
            << "Darkness (from 1 to 15)";
        // "Tarvell, valm" yields the brand " valm" with its leading blank, which is no prefix of
        // the name, so only VPL fits.
        QTest::newRow("AUTO: a brand after a blank is no prefix")
            << first + second("TSPL", "Tarvell, valm") << "Valmoria LP-200" << "AUTO" << QStringList{"a1", "a2"}
            << "Darkness (from 0 to 30)";
        // For the named VPL, the language VPL comes before VP and is the one used.
        QTest::newRow("named: the first prefix") << first + second("VP", "Tarvell") << "Tarvell TX-34" << "VPL"
                                                << QStringList{"a1", "a2"} << "Darkness (from 0 to 30)";
        // The language "tspl" is found for the chosen "TSPL".
        QTest::newRow("named: letter case ignored") << first + second("tspl", "Tarvell") << "Valmoria LP-200" << "TSPL"
                                                   << QStringList{"b1"} << "Darkness (from 1 to 15)";
        const QString anyPrinter = language("VPL", "Valmoria", listExtended("CutMode", {"a1"}))
            + language("TSPL", QString(), listExtended("CutMode", {"c1", "c2"}));
        // TSPL has no Brands, fits the LP-400 and, coming later than VPL, wins.
        QTest::newRow("AUTO: no brands fits every printer") << anyPrinter << "Valmoria LP-400" << "AUTO"
                                                           << QStringList{"c1", "c2"} << QString();
        // No language fits: the settings keep what the last choice gave them.
        QTest::newRow("named: none fits") << anyPrinter << "Valmoria LP-400" << "AUTO-2" << QStringList{"c1", "c2"}
                                         << QString();
    }

    void languageChoice()
    {
        QFETCH(QString, languages);
        QFETCH(QString, printer);
        QFETCH(QString, language);
        QFETCH(QStringList, cutModes);
        QFETCH(QString, caption);
        // "AUTO-2" is added to the language box so a named choice with no fitting language is
        // available.
        fakeSettingsXml = settingsDocument(fixedSettings({"AUTO", "VPL", "TSPL", "AUTO-2"}), languages);
        MainWindow w;
        start(w);
        chooseText(w.ui->printerComboBox, printer);
        chooseText(w.ui->languageComboBox, language);
        auto *cutMode = generated<QComboBox>(w, "CutMode");
        QVERIFY(cutMode);
        QCOMPARE(comboTexts(cutMode), cutModes);
        // After the switch the in-memory value is the first item of the new list.
        QCOMPARE(valueOf(w, "CutMode"), cutModes.first());
        if (!caption.isNull())
            QCOMPARE(gridRow(w, 0).section('|', 0, 0), caption);
    }

    // With the language "AUTO" the printer chooses the language: choosing a
    // printer brings its language's settings, with values the driver takes,
    // so that a first print on any printer goes through.
    void choosingAPrinterFollowsItsLanguage()
    {
        // fakeSettingsXml stays null, so these settings come from the library's own GetParametrs.
        // Grid row 2 is Darkness in that document.
        MainWindow w;
        start(w); // the stand-in driver's own settings
        QCOMPARE(w.ui->languageComboBox->currentText(), QStringLiteral("AUTO"));
        auto *darkness = generated<QLineEdit>(w, "Darkness");
        QVERIFY(darkness);
        QCOMPARE(gridRow(w, 2).section('|', 0, 0), QStringLiteral("Darkness (from 0 to 30)"));
        QCOMPARE(valueOf(w, "Darkness"), QStringLiteral("0"));

        chooseText(w.ui->printerComboBox, "Tarvell TX-34");
        QCOMPARE(gridRow(w, 2).section('|', 0, 0), QStringLiteral("Darkness (from 1 to 15)"));
        // The Tarvell language's range starts at 1, so the value 0 is raised to 1.
        QCOMPARE(darkness->text(), QStringLiteral("1"));
        QCOMPARE(valueOf(w, "Darkness"), QStringLiteral("1"));
        QCOMPARE(comboTexts(generated<QComboBox>(w, "CutMode")), QStringList({"none", "each", "batch"}));
        BoxCollector boxes;
        QVERIFY(w.applyPrinterParameters());
        QCOMPARE(boxes.shown(), QStringList());
        // Darkness is stored with type 1, marking it numeric.
        QVERIFY(storedSettings().contains("Darkness=1|1"));

        // Back on the first printer the value still suits the range.
        chooseText(w.ui->printerComboBox, "Valmoria LP-200");
        QCOMPARE(gridRow(w, 2).section('|', 0, 0), QStringLiteral("Darkness (from 0 to 30)"));
        // The value 1 lies within 0 to 30 and is kept as it is.
        QCOMPARE(valueOf(w, "Darkness"), QStringLiteral("1"));
        QCOMPARE(comboTexts(generated<QComboBox>(w, "CutMode")), QStringList({"none", "each", "end"}));

        // A named language stays whatever the printer.
        chooseText(w.ui->languageComboBox, "VPL");
        chooseText(w.ui->printerComboBox, "Tarvell TX-34");
        // With VPL named, choosing the Tarvell printer keeps the Valmoria language's range and
        // list.
        QCOMPARE(gridRow(w, 2).section('|', 0, 0), QStringLiteral("Darkness (from 0 to 30)"));
        QCOMPARE(comboTexts(generated<QComboBox>(w, "CutMode")), QStringList({"none", "each", "end"}));
    }

    void changesStayInMemory()
    {
        fakeSettingsXml = panelDocument();
        MainWindow w;
        start(w);
        // The rows before any change are read, so the final comparison shows that nothing was
        // written to the database.
        const QStringList before = storedSettings();
        w.ui->tabWidget->setCurrentWidget(w.ui->tab_2);
        // Showing the group box lets the LabelGap edit take focus and typed keys.
        w.ui->extendedGroupBox->show(); // as the extended-settings button does

        chooseText(w.ui->printerComboBox, "Tarvell TX-34");
        QCOMPARE(valueOf(w, "PrinterName"), QStringLiteral("Tarvell TX-34"));
        QCOMPARE(w.ui->SelectedPrinterLabel->text(), QStringLiteral("Selected printer: Tarvell TX-34"));
        chooseText(w.ui->dpiComboBox, "300 dpi");
        QCOMPARE(valueOf(w, "DPI"), QStringLiteral("300"));
        chooseText(generated<QComboBox>(w, "MediaType"), "Thermal transfer");
        // Choosing by caption "Thermal transfer" stores the item's value "transfer".
        QCOMPARE(valueOf(w, "MediaType"), QStringLiteral("transfer"));
        auto *gap = generated<QLineEdit>(w, "LabelGap");
        gap->setFocus();
        QTest::keyClicks(gap, "25");
        QCOMPARE(valueOf(w, "LabelGap"), QStringLiteral("25"));
        // None of these changes reached SETTINGS; they stay in printerParameters only.
        QCOMPARE(storedSettings(), before);

        // Emptying the list does not touch the printer setting.
        w.ui->printerComboBox->setCurrentIndex(-1);
        QCOMPARE(valueOf(w, "PrinterName"), QStringLiteral("Tarvell TX-34"));
    }

    void refreshPrinters()
    {
        fakeSettingsXml = panelDocument();
        MainWindow w;
        start(w);
        // MediaType and the printer are changed before the refresh, to see which values survive
        // it.
        chooseText(generated<QComboBox>(w, "MediaType"), "Thermal transfer");
        chooseText(w.ui->printerComboBox, "Valmoria LP-400");

        BoxCollector boxes;
        // The refreshed document lists only PrinterName, with captions different from their
        // values.
        fakeSettingsXml = settingsDocument(parameter("PrinterName", "Printer", "string",
                                                     choiceList({"Tarvell TX-34", "Tarvell (USB)", "Valmoria LP-200", "LP-200"})));
        QTest::mouseClick(w.ui->getSettingsBtn, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
        // The box shows the new captions. The in-memory value becomes the new first value,
        // "Tarvell TX-34", not the earlier choice.
        QCOMPARE(comboTexts(w.ui->printerComboBox), QStringList({"Tarvell (USB)", "LP-200"}));
        QCOMPARE(valueOf(w, "PrinterName"), QStringLiteral("Tarvell TX-34"));
        QCOMPARE(w.ui->SelectedPrinterLabel->text(), QStringLiteral("Selected printer: Tarvell (USB)"));
        chooseText(w.ui->printerComboBox, "LP-200");
        QCOMPARE(valueOf(w, "PrinterName"), QStringLiteral("Valmoria LP-200"));
        // MediaType is missing from the refreshed document but keeps its in-memory value.
        QCOMPARE(valueOf(w, "MediaType"), QStringLiteral("transfer"));

        // A refresh that cannot be read says why and keeps the list.
        fakeSettingsXml = QStringLiteral("<Settings><Page>");
        QTest::mouseClick(w.ui->getSettingsBtn, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
        // Well-formed XML with another root gives the fixed "Invalid xml document" text.
        fakeSettingsXml = QStringLiteral("<Printers/>");
        QTest::mouseClick(w.ui->getSettingsBtn, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
        QCOMPARE(boxes.boxes.size(), 2);
        QVERIFY(!boxes.boxes.at(0).text.isEmpty());
        QCOMPARE(boxes.shown().at(1), QStringLiteral("Error: Invalid xml document"));
        QCOMPARE(comboTexts(w.ui->printerComboBox), QStringList({"Tarvell (USB)", "LP-200"}));
        QCOMPARE(valueOf(w, "PrinterName"), QStringLiteral("Valmoria LP-200"));
    }

    void unreadableSettingsEndStartUp_data()
    {
        QTest::addColumn<QString>("xml"); // null: the driver fails
        QTest::addColumn<QString>("shown");
        QString parserMessage;
        // The expected message is taken from QDomDocument with the same input, so it matches
        // whatever wording Qt's parser produces.
        QDomDocument().setContent(QStringLiteral("<Settings><Page></Settings>"), false, &parserMessage);
        QTest::newRow("not XML") << "<Settings><Page></Settings>" << "Error: " + parserMessage;
        QTest::newRow("other root") << "<Printers><Page/></Printers>" << "Error: Invalid xml document";
        QString emptyMessage;
        // A failing library call is expected to yield the parser's message for empty content.
        QDomDocument().setContent(QString(), false, &emptyMessage);
        QTest::newRow("driver fails") << QString() << "Error: " + emptyMessage;
    }

    void unreadableSettingsEndStartUp()
    {
        QFETCH(QString, xml);
        QFETCH(QString, shown);
        fakeSettingsXml = xml;
        // VALMORIA_FAIL names the call to fail. init clears it again through clearDriverSwitches.
        if (xml.isNull())
            qputenv("VALMORIA_FAIL", "GetParametrs");
        QVERIFY(writeRecords({}));
        BoxCollector boxes;
        MainWindow w;
        // Start-up must report failure, with exactly one box.
        QVERIFY(!startWindow(w));
        QCOMPARE(boxes.shown(), QStringList{shown});
    }

    void testPrint_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("darkness");
        QTest::addColumn<int>("boxes");
        // AUTO with Darkness 0 gives a single info box.
        QTest::newRow("no remark") << "AUTO" << "0" << 1;
        // TSPL does not suit the first printer: the driver adds a remark.
        QTest::newRow("with a remark") << "TSPL" << "5" << 2;
    }

    void testPrint()
    {
        QFETCH(QString, language);
        QFETCH(QString, darkness);
        QFETCH(int, boxes);
        MainWindow w;
        start(w); // the stand-in driver's own settings
        // The language is chosen before the values are typed, so the Darkness range in force is
        // that language's.
        chooseText(w.ui->languageComboBox, language);
        auto *gap = generated<QLineEdit>(w, "LabelGap");
        QVERIFY(gap);
        gap->setText("3");
        auto *dark = generated<QLineEdit>(w, "Darkness");
        QVERIFY(dark);
        // selectAll makes the typed text replace the current value instead of being added to it.
        dark->selectAll();
        QTest::keyClicks(dark, darkness);
        QCOMPARE(dark->text(), darkness);

        BoxCollector shown;
        // The test button is expected to apply, save and run the printer test, showing only Info
        // boxes.
        QTest::mouseClick(w.ui->testBtn, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
        QCOMPARE(shown.boxes.size(), boxes);
        for (const BoxCollector::Box &box : shown.boxes) {
            QCOMPARE(box.title, QStringLiteral("Info"));
            QCOMPARE(box.icon, QMessageBox::Information);
        }
        QVERIFY(shown.texts().first().startsWith("Printer \"Valmoria LP-200\" is ready"));
        // The report lists each sent setting on a line of its own, as "name = value".
        QVERIFY(shown.texts().first().contains("\nLabelGap = 3"));
        if (boxes == 2)
            QCOMPARE(shown.texts().at(1), QStringLiteral("The printer language \"TSPL\" does not suit printer \"Valmoria LP-200\"."));
        QVERIFY(w.isEnabled());
        // Everything was saved; numeric settings with their type.
        QCOMPARE(storedSettings(),
                 QStringList({"PrinterName=Valmoria LP-200|0", "DPI=203|0", "Printerlanguage=" + language + "|0",
                              "LabelGap=3|1", "MediaType=thermal|0", "Darkness=" + darkness + "|1", "CutMode=none|0"}));
        // printerEntries is expected to be empty once the test print is done.
        QVERIFY(w.printerEntries.isEmpty());
    }

    void refusedSettings_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("gap");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("sent"); // what the driver holds afterwards
        // Making SetIntParameter fail refuses both numeric settings, each with the "no such gap"
        // message set below. Only the string settings reach the driver.
        QTest::newRow("numeric refused") << "SetIntParameter" << "AUTO" << "3"
                                         << QStringList{"Error: Parametr LabelGap error: no such gap",
                                                        "Error: Parametr Darkness error: no such gap",
                                                        "Error: Some settings wasn't set!"}
                                         << QStringList{"PrinterName = Valmoria LP-200", "MediaType = thermal"};
        // "3 mm" is refused before the driver with "can't convert to number". Darkness and CutMode
        // still go through.
        QTest::newRow("not a number") << QString() << "AUTO" << "3 mm"
                                      << QStringList{"Error: Parametr LabelGap error: can't convert to number",
                                                     "Error: Some settings wasn't set!"}
                                      << QStringList{"PrinterName = Valmoria LP-200", "MediaType = thermal",
                                                     "Darkness = 0", "CutMode = none"};
        // TSPL's darkness starts at 1: the panel's value for it is 1, which the driver takes.
        QTest::newRow("range above 0")
            << QString() << "TSPL" << "3 mm"
            << QStringList{"Error: Parametr LabelGap error: can't convert to number", "Error: Some settings wasn't set!"}
            << QStringList{"PrinterName = Valmoria LP-200", "Printerlanguage = TSPL", "MediaType = thermal",
                           "Darkness = 1", "CutMode = none"};
    }

    // Any refused setting shows its own box plus a summary, and nothing is saved.
    void refusedSettings()
    {
        QFETCH(QString, failing);
        QFETCH(QString, language);
        QFETCH(QString, gap);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, sent);
        MainWindow w;
        start(w);
        const QStringList before = storedSettings();
        chooseText(w.ui->languageComboBox, language);
        QCOMPARE(generated<QLineEdit>(w, "Darkness")->text(), language == "TSPL" ? QStringLiteral("1") : QStringLiteral("0"));
        generated<QLineEdit>(w, "LabelGap")->setText(gap);
        // An empty failing name still sets the variable, but to the empty value.
        qputenv("VALMORIA_FAIL", failing.toUtf8());
        qputenv("VALMORIA_FAIL_MESSAGE", "no such gap");

        BoxCollector boxes;
        QTest::mouseClick(w.ui->testBtn, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
        // One box per refused setting, then the summary; no device test.
        QCOMPARE(boxes.shown(), shown);
        QVERIFY(w.isEnabled());
        // Nothing was saved, because at least one setting was refused.
        QCOMPARE(storedSettings(), before);

        // The other settings still reached the driver.
        clearDriverSwitches();
        QString report;
        QString remark;
        QVERIFY(driverDeviceTest(report, remark));
        for (const QString &setting : sent)
            QVERIFY2(report.contains("\n" + setting), qPrintable(report));
        // Darkness appears in the report exactly when the row expects it to have been sent.
        QCOMPARE(report.contains("\nDarkness ="), !sent.filter("Darkness").isEmpty());
    }

    void failedSaveLeavesTheRowsAsTheyWere()
    {
        MainWindow w;
        start(w);
        const QStringList before = storedSettings();
        // The third update is refused.
        QVERIFY(runOnFile(mainDatabaseFile(), {"CREATE TRIGGER refuse BEFORE UPDATE ON SETTINGS WHEN "
                                               "NEW.name = 'Printerlanguage' BEGIN SELECT RAISE(ABORT, "
                                               "'settings are locked'); END"}));
        BoxCollector boxes;
        QTest::mouseClick(w.ui->testBtn, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
        // A single "Error" box carries SQLite's abort text.
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY2(boxes.texts().first().contains("settings are locked"), qPrintable(boxes.texts().first()));
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("Error"));
        QCOMPARE(storedSettings(), before);
        QVERIFY(w.isEnabled());
    }

    void settingsWithoutValuesAreNotSentButSaved()
    {
        // A printer list without items and two settings with no values.
        fakeSettingsXml = settingsDocument(parameter("PrinterName", "Printer", "string", "<ChoiceList/>")
                                           + parameter("LabelGap", "Gap", "number") + parameter("Note", "Note", "string"));
        MainWindow w;
        start(w);
        QVERIFY(w.applyPrinterParameters());
        // Empty values are still saved, and LabelGap with its numeric type.
        QCOMPARE(storedSettings(), QStringList({"PrinterName=|0", "LabelGap=|1", "Note=|0"}));
        QString report;
        QString remark;
        // The device test fails because PrinterName never reached the driver.
        QVERIFY(!driverDeviceTest(report, remark));
        QCOMPARE(driverLastError(), QStringLiteral("No printer chosen: the PrinterName setting was not sent."));
    }

    void rowsOfOtherLetterCaseAreSavedToo()
    {
        fakeSettingsXml = panelDocument();
        // Three rows name the same setting in different letter cases; the last one, "5", is
        // expected to count.
        writeSettings({{"labelgap", "2"}, {"LabelGap", "4"}, {"LABELGAP", "5"}});
        {
            MainWindow w;
            start(w);
            QCOMPARE(valueOf(w, "LabelGap"), QStringLiteral("5"));
            generated<QLineEdit>(w, "LabelGap")->setText("7");
            BoxCollector boxes;
            QTest::mouseClick(w.ui->testBtn, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes.first().title, QStringLiteral("Info"));
        }
        const QStringList rows = storedSettings();
        // The save updates every letter-case variant, each with type 1.
        QVERIFY(rows.contains("labelgap=7|1"));
        QVERIFY(rows.contains("LabelGap=7|1"));
        QVERIFY(rows.contains("LABELGAP=7|1"));
        MainWindow again;
        start(again);
        QCOMPARE(generated<QLineEdit>(again, "LabelGap")->text(), QStringLiteral("7"));
    }
};

// QTEST_MAIN supplies main, creating the application object and running every private slot as a
// test. The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(PrinterSettingsTest)
#include "tst_app_printersettings.moc"
