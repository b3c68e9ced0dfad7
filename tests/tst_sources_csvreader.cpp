/*
 * These tests cover the CSV source reader and the settings texts it shares with the Excel reader:
 * writing and parsing the XML settings, why loadSettings fails, decoding and splitting lines into
 * cells, the item model the reader hands back, and the lines it records in the watcher database.
 * Each load goes through load(), which calls loadSettings first and then hands the reader to
 * runReaderThread; a refused settings text yields a null model and a warning. Tests that record
 * lines take the database from an AutoUpdateCSVFile and read the watcher table back by file name.
 * Before every test, init calls resetUserDirectories and loadConfiguration.
 */
#include "sources/autoupdatecsvfile.h"
#include "sources/csvreader.h"
#include "sources/excelreader.h"
#include "sources/readerprotocol.h"
#include "sources/sourcesettings.h"
#include "sources/watcherdatabase.h"
#include "store/rowmodel.h"
#include "store/tableaccess.h"
#include "store/dataloadfault.h"
#include "sources_readerharness.h"
#include "store_sourcerecords.h"
#include "store_faulthooks.h"
#include "files_nonregular.h"
#include "testutil.h"
#include "documents_xmllimits.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

DataSource csvSource(const QString &path, const QString &settings, const QStringList &fieldNames)
{
    // Every source here has the id "src", the same id each test passes to boundsFor, so the
    // bindings refer to this source. The field names are numbered through numberedFields with the
    // prefix "f".
    return sourceRecord(Csv, QStringLiteral("src"), path, settings, numberedFields(QStringLiteral("f"), fieldNames));
}

QStringList fieldIds(int count)
{
    // For a count of 3 this gives f0, f1, f2; a count of zero or less gives an empty list.
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids << QStringLiteral("f%1").arg(i);
    return ids;
}

QString settingsText(const QString &coder, const QString &separator, bool firstLine,
                     bool fixedWidth = false, bool track = false)
{
    // This reorders the arguments into csvSettingsText's order (coder, separator, first line,
    // tracking, printing, fixed width), with automatic printing always off.
    return csvSettingsText(coder, separator, firstLine, track, false, fixedWidth);
}

} // namespace

class TestCsvReader : public QObject
{
    Q_OBJECT

private slots:
    // Checks that the temporary directory used by every file-writing test could be created.
    void initTestCase();
    void init();

    void writersProduceTheStoredForm();
    void parsingRejectsBadTexts_data();
    void parsingRejectsBadTexts();
    void attributeReadings();

    void loadSettingsFailures_data();
    void loadSettingsFailures();

    void encodings_data();
    void encodings();
    void lineRules_data();
    void lineRules();
    void rowItemsAndLabels();
    void disabledEditingMakesFieldCellsReadOnly();
    void trackingRecordsLoadedLines();
    void unopenableFileGivesEmptyTableAndKeepsRecords();
    void pathsThatNameNoFile_data();
    void pathsThatNameNoFile();
    void failedLoadGivesEmptyTableAndKeepsRecords_data();
    void failedLoadGivesEmptyTableAndKeepsRecords();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    // With the default, invalid database the reader records nothing. atHandOver is passed through
    // to runReaderThread unchanged.
    std::unique_ptr<QStandardItemModel> load(const DataSource &source, const QList<FieldBound> &bounds,
                                             const QSqlDatabase &db = QSqlDatabase(),
                                             const std::function<void()> &atHandOver = {});
    // Shared by all tests; writeFile truncates, so reusing a name replaces the earlier content.
    QTemporaryDir dir;
};

void TestCsvReader::initTestCase()
{
    QVERIFY(dir.isValid());
}

void TestCsvReader::init()
{
    resetUserDirectories();
    QVERIFY(loadConfiguration());
}

QString TestCsvReader::writeFile(const QString &name, const QByteArray &bytes)
{
    // Returns an empty path when the file cannot be opened; the result of write is not checked.
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(bytes);
    return path;
}

std::unique_ptr<QStandardItemModel> TestCsvReader::load(const DataSource &source,
                                                        const QList<FieldBound> &bounds,
                                                        const QSqlDatabase &db,
                                                        const std::function<void()> &atHandOver)
{
    // The reader is created on the heap: a refused settings text deletes it here, otherwise it is
    // handed to runReaderThread, which returns the model.
    auto *reader = new CsvReader(source, bounds, db);
    QString error;
    if (!reader->loadSettings(error)) {
        delete reader;
        qWarning() << "loadSettings failed:" << error;
        return nullptr;
    }
    return runReaderThread(reader, atHandOver);
}

void TestCsvReader::writersProduceTheStoredForm()
{
    // With every flag false, the text must have the exact stored form: a DOCTYPE line, one
    // self-closing Settings element and two line ends in all.
    const QString csv = csvSettingsText(QStringLiteral("ASCII"), QStringLiteral(";"), false, false, false, false);
    QVERIFY2(csv.startsWith(QLatin1String("<!DOCTYPE Settings>\n<Settings ")), qPrintable(csv));
    QVERIFY(csv.endsWith(QLatin1String("/>\n")));
    QCOMPARE(csv.count(QLatin1Char('\n')), 2);
    for (const char *attribute : {"Coder=\"ASCII\"", "Separator=\";\"", "FirstLine=\"false\"",
                                  "AutoTrackChangesCheckBox=\"false\"", "AutoPrintCheckBox=\"false\"",
                                  "SeparateByCharCheckBox=\"false\""})
        QVERIFY2(csv.contains(QLatin1String(attribute)), attribute);
    QVERIFY(!settingsTrackChanges(csv));
    QVERIFY(!settingsAutoPrint(csv));

    // With tracking and printing on, the substring readers have to see both as true.
    const QString tracked = csvSettingsText(QStringLiteral("UNICODE"), QStringLiteral("tab"), true, true, true, false);
    QVERIFY(settingsTrackChanges(tracked));
    QVERIFY(settingsAutoPrint(tracked));

    // The Excel writer stores an empty sheet name and a quantity column of -1 as they are given.
    const QString excel = excelSettingsText(QString(), false, false, -1);
    for (const char *attribute : {"Sheet=\"\"", "FirstLine=\"false\"",
                                  "UseColumnWithQuantityValues=\"false\"", "QuantityColumn=\"-1\""})
        QVERIFY2(excel.contains(QLatin1String(attribute)), attribute);

    // Values that need escaping come back unchanged.
    QDomElement root;
    QString message;
    // A quote, an ampersand and a less-than sign in the separator must be escaped by the writer
    // and read back unchanged by the parser.
    const QString odd = csvSettingsText(QStringLiteral("UTF-8"), QStringLiteral("\"&<"), false, false, false, false);
    QCOMPARE(parseSourceSettings(odd, root, message), SettingsParse::Ok);
    QCOMPARE(root.attribute(separatorAttribute), QStringLiteral("\"&<"));
}

void TestCsvReader::parsingRejectsBadTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    // An empty message means only the result code is checked.
    QTest::addColumn<QString>("message"); // the start of it, when it matters
    QTest::newRow("not xml") << "<Settings" << int(SettingsParse::InvalidXml) << "";
    QTest::newRow("empty") << "" << int(SettingsParse::InvalidXml) << "";
    QTest::newRow("lower-case root") << "<settings Coder=\"ASCII\"/>" << int(SettingsParse::WrongRoot) << "";
    QTest::newRow("other root") << "<Options/>" << int(SettingsParse::WrongRoot) << "";
    QTest::newRow("good") << "<!DOCTYPE Settings>\n<Settings Coder=\"ASCII\"/>\n" << int(SettingsParse::Ok) << "";
    // This element is nested 20000 levels deep; the parser has to stop with its depth message
    // instead of reading it.
    QTest::newRow("too deep") << deepened("<!DOCTYPE Settings>\n<Settings Coder=\"ASCII\"></Settings>\n", 20000,
                                          "</Settings>")
                              << int(SettingsParse::InvalidXml) << "The document is nested more than 256 levels deep.";
    // A document that declares nested entities has to be refused with a message about entities.
    QTest::newRow("entities") << billionLaughs("Settings") << int(SettingsParse::InvalidXml)
                              << "The document's entities are not read";
}

void TestCsvReader::parsingRejectsBadTexts()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QFETCH(QString, message);
    QDomElement root;
    QString parserMessage;
    // The result is compared as an int because the data column stores one.
    QCOMPARE(int(parseSourceSettings(text, root, parserMessage)), expected);
    // Every InvalidXml result must carry the parser's message; other results may leave it empty.
    if (expected == int(SettingsParse::InvalidXml))
        QVERIFY(!parserMessage.isEmpty());
    QVERIFY2(message.isEmpty() || parserMessage.startsWith(message), qPrintable(parserMessage));
}

void TestCsvReader::attributeReadings()
{
    QDomElement root;
    QString message;
    // "TRUE" and "True" read as true, while "yes" and "1" read as false, so settingsFlag accepts
    // only the word true in any letter case.
    QCOMPARE(parseSourceSettings(QStringLiteral("<Settings FirstLine=\"TRUE\" AutoTrackChangesCheckBox=\"yes\" "
                                                "SeparateByCharCheckBox=\"True\" Separator=\"Tab\" "
                                                "QuantityColumn=\"abc\" UseColumnWithQuantityValues=\"1\"/>"),
                                 root, message),
             SettingsParse::Ok);
    QVERIFY(settingsFlag(root, firstLineAttribute));
    QVERIFY(settingsFlag(root, fixedWidthAttribute));
    QVERIFY(!settingsFlag(root, autoTrackAttribute));
    QVERIFY(!settingsFlag(root, useQuantityAttribute));
    // An attribute that is absent reads as false.
    QVERIFY(!settingsFlag(root, autoPrintAttribute)); // missing
    QCOMPARE(settingsSeparator(root), QStringLiteral("\t"));
    QCOMPARE(separatorFromText(QStringLiteral("TAB")), QStringLiteral("\t"));
    // Only the word tab, in any letter case, becomes a tab character; "tabs" stays as written.
    QCOMPARE(separatorFromText(QStringLiteral("tabs")), QStringLiteral("tabs"));
    // A non-numeric value reads as 0, and so does an absent attribute.
    QCOMPARE(settingsInt(root, quantityColumnAttribute), 0);
    QCOMPARE(settingsInt(root, sheetAttribute), 0);

    // Coder names are matched without regard to case, and UNICODE or an empty name gives UTF-16.
    QCOMPARE(codecNameForCoder(QStringLiteral("ASCII")), QByteArray("ASCII"));
    QCOMPARE(codecNameForCoder(QStringLiteral("utf-8")), QByteArray("UTF-8"));
    QCOMPARE(codecNameForCoder(QStringLiteral("UNICODE")), QByteArray("UTF-16"));
    QCOMPARE(codecNameForCoder(QString()), QByteArray("UTF-16"));

    // The substring tests only know the writer's exact form.
    QVERIFY(!settingsTrackChanges(QStringLiteral("<Settings AutoTrackChangesCheckBox=\"TRUE\"/>")));
    // Unlike settingsFlag, the substring test sees neither "TRUE" nor single quotes as true.
    QVERIFY(!settingsTrackChanges(QStringLiteral("<Settings AutoTrackChangesCheckBox='true'/>")));
}

void TestCsvReader::loadSettingsFailures_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("expected");
    // A path to no file is refused even when the settings text is valid.
    QTest::newRow("missing file") << false << settingsText("ASCII", ";", false)
                                  << "Source file does not exist!";
    QTest::newRow("invalid xml") << true << "<Settings Coder=" << "Invalid XML: ";
    QTest::newRow("empty settings") << true << "" << "Invalid XML: ";
    // A lower-case root element parses as XML but is refused for its name.
    QTest::newRow("wrong root") << true << "<!DOCTYPE Settings>\n<settings Coder=\"ASCII\"/>\n"
                                << "Empty XML root element!";
}

void TestCsvReader::loadSettingsFailures()
{
    QFETCH(bool, fileExists);
    QFETCH(QString, settings);
    QFETCH(QString, expected);
    // When fileExists is false, the nowhere.csv path is never created.
    const QString path = fileExists ? writeFile(QStringLiteral("settings.csv"), "a;b\n")
                                    : dir.filePath(QStringLiteral("nowhere.csv"));
    CsvReader reader(csvSource(path, settings, {QStringLiteral("A"), QStringLiteral("B")}),
                     boundsFor(QStringLiteral("src"), fieldIds(2)), QSqlDatabase());
    QString error;
    QVERIFY(!reader.loadSettings(error));
    QVERIFY2(error.startsWith(expected), qPrintable(error));
    // Invalid XML errors have the parser's message appended, so they are longer than the prefix.
    if (expected.startsWith(QLatin1String("Invalid XML")))
        QVERIFY(error.size() > expected.size()); // carries the parser's message
}

void TestCsvReader::encodings_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("coder");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("fixedWidth");
    QTest::addColumn<QList<QStringList>>("expected");

    // The same two rows have to come out of each UTF-8 and UTF-16 fixture, with or without a byte
    // order mark and in either byte order.
    const QList<QStringList> cyrillic = {{"Молоко", "4601", "55.5"}, {"Хлеб", "4602", "30"}};
    QTest::newRow("utf-8") << "csv_utf8.csv" << "UTF-8" << ";" << false << cyrillic;
    QTest::newRow("utf-8 with bom") << "csv_utf8_bom.csv" << "UTF-8" << ";" << false << cyrillic;
    QTest::newRow("utf-16le with bom") << "csv_utf16le_bom.csv" << "UNICODE" << ";" << false << cyrillic;
    QTest::newRow("utf-16le without bom") << "csv_utf16le.csv" << "UNICODE" << ";" << false << cyrillic;
    QTest::newRow("utf-16be with bom") << "csv_utf16be_bom.csv" << "UNICODE" << ";" << false << cyrillic;
    QTest::newRow("ascii") << "csv_ascii.csv" << "ASCII" << ";" << false
                           << QList<QStringList>{{"Milk", "4601", "55.5"}, {"Bread", "4602", "30"}};
    // CRLF ends, an empty line and a last line without line end; TAB written as a word.
    QTest::newRow("crlf and tab") << "csv_crlf.csv" << "ASCII" << "Tab" << false
                                  << QList<QStringList>{{"Milk", "4601", "55.5"}, {"Bread", "4602", "30"}};
    // Fixed width ignores FirstLine: the caption line is a row too.
    QTest::newRow("fixed width") << "csv_fixed.txt" << "UTF-8" << ";" << true
                                 << QList<QStringList>{{"Name  ", "Code", "Price"},
                                                       {"Молоко", "4601", "55.5 "},
                                                       {"Хлеб  ", "4602", "30"}};
    // A file in another encoding than declared loads without a crash: UTF-8
    // read as UTF-16 has no line breaks left and no line fits the fields.
    QTest::newRow("utf-8 declared as utf-16") << "csv_utf8.csv" << "UNICODE" << ";" << false
                                              << QList<QStringList>();
}

void TestCsvReader::encodings()
{
    QFETCH(QString, fixture);
    QFETCH(QString, coder);
    QFETCH(QString, separator);
    QFETCH(bool, fixedWidth);
    QFETCH(QList<QStringList>, expected);

    // In fixed-width mode a number in brackets at the end of a field name gives that field's width
    // in characters: 6, 4 and 5 here.
    const QStringList names = fixedWidth
        ? QStringList{"Name[Символов(6)]", "Code[Символов(4)]", "Price[Символов(5)]"}
        : QStringList{"Name", "Code", "Price"};
    // The first line is always marked as captions; in the fixed-width row it stays a row all the
    // same.
    const auto model = load(csvSource(testDataPath(fixture), settingsText(coder, separator, true, fixedWidth), names),
                            boundsFor(QStringLiteral("src"), fieldIds(3)));
    QVERIFY(model);
    QCOMPARE(fieldTexts(model.get()), expected);
}


void TestCsvReader::lineRules_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("firstLine");
    QTest::addColumn<bool>("fixedWidth");
    QTest::addColumn<QStringList>("fieldNames");
    QTest::addColumn<QStringList>("boundFieldIds");
    QTest::addColumn<QList<QStringList>>("expected");

    const QStringList three = {"A", "B", "C"};
    const QStringList two = {"A", "B"};
    // Two separators in a row give an empty middle cell, and the line still has three cells for
    // three fields.
    QTest::newRow("empty cells kept") << QByteArray("a;;b\n") << ";" << false << false << three
                                      << fieldIds(3) << QList<QStringList>{{"a", "", "b"}};
    // "a;;b" has three cells for two fields, so the line is dropped and only "c;d" becomes a row.
    QTest::newRow("wrong cell count dropped") << QByteArray("a;;b\nc;d\n") << ";" << false << false << two
                                              << fieldIds(2) << QList<QStringList>{{"c", "d"}};
    // Quotes get no special treatment: they stay inside the cells, and the separator between them
    // still splits.
    QTest::newRow("no quoting") << QByteArray("\"x;y\";z\n") << ";" << false << false << three
                                << fieldIds(3) << QList<QStringList>{{"\"x", "y\"", "z"}};
    // As the README says: quotes that hide a separator give another number of cells.
    QTest::newRow("quotes hiding a separator: line skipped")
        << QByteArray("\"Smith; John\";42\nDoe;7\n") << ";" << false << false << two << fieldIds(2)
        << QList<QStringList>{{"Doe", "7"}};
    QTest::newRow("TAB separator word") << QByteArray("a\tb\n") << "TAB" << false << false << two
                                        << fieldIds(2) << QList<QStringList>{{"a", "b"}};
    // Lines split only on the whole "||", so the single "|" stays in the second cell: a, b|c.
    QTest::newRow("multi-character separator") << QByteArray("a||b|c\n") << "||" << false << false << two
                                               << fieldIds(2) << QList<QStringList>{{"a", "b|c"}};
    // With no separator each line is a single cell; the empty line in between gives no row.
    QTest::newRow("empty separator: one cell") << QByteArray("a;b\n\nc\n") << "" << false << false
                                               << QStringList{"A"} << fieldIds(1)
                                               << QList<QStringList>{{"a;b"}, {"c"}};
    // Every CR and LF ends a line; the last line may lack its end, and a
    // character cut off there is left out (found by the watcher fuzz program).
    QFile fuzzed(testDataPath(QStringLiteral("csv_fuzz_cut_character_at_end.csv")));
    // The fixture is read as raw bytes so the reader sees exactly what the file holds.
    QVERIFY(fuzzed.open(QIODevice::ReadOnly));
    QTest::newRow("fuzz: CR and LF, last line cut in a character")
        << fuzzed.readAll() << ";" << false << false << two << fieldIds(2)
        << QList<QStringList>{{"", "x "}, {"", "b"}, {QStringLiteral("€"), ""}};
    // The two bytes of an unfinished three-byte UTF-8 sequence come out as two replacement
    // characters, and the cells that follow still load.
    QTest::newRow("character cut off by a line end") << QByteArray("a\xE2\x82;1\r\nb;2") << ";" << false << false
                                                     << two << fieldIds(2)
                                                     << QList<QStringList>{{"a\uFFFD\uFFFD", "1"}, {"b", "2"}};
    // Files joined one after the other: each one's mark starts a line and is
    // dropped, also on the last line without its end; inside a line it stays.
    QTest::newRow("marks at the start of lines")
        << QByteArray("a;1\n\xEF\xBB\xBF" "b;2\r\xEF\xBB\xBF\xEF\xBB\xBF" "c;3\nd;\xEF\xBB\xBF" "4\n"
                      "\xEF\xBB\xBF\n\xEF\xBB\xBF" "e;5")
        << ";" << false << false << two << fieldIds(2)
        << QList<QStringList>{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", QStringLiteral("\uFEFF" "4")}, {"e", "5"}};
    // "short" has one cell for two fields, so the caption is "h1;h2", the first line of the right
    // width, and only "v1;v2" becomes a row.
    QTest::newRow("captions skip the first well-formed line")
        << QByteArray("short\nh1;h2\nv1;v2\n") << ";" << true << false << two << fieldIds(2)
        << QList<QStringList>{{"v1", "v2"}};
    // Widths 2 and 3 cut "12345678" into 12 and 345 and drop the rest; the line "1" gives "1" and
    // an empty cell.
    QTest::newRow("fixed width cuts") << QByteArray("12345678\n1\n") << ";" << false << true
                                      << QStringList{"A[Символов(2)]", "B[Символов(3)]"} << fieldIds(2)
                                      << QList<QStringList>{{"12", "345"}, {"1", ""}};
    QTest::newRow("fixed width keeps the caption line") << QByteArray("ab123\ncd456\n") << ";" << true << true
                                                        << QStringList{"A[Символов(2)]", "B[Символов(3)]"}
                                                        << fieldIds(2)
                                                        << QList<QStringList>{{"ab", "123"}, {"cd", "456"}};
    // Field B has no width in brackets, so no line loads at all.
    QTest::newRow("fixed width without marker loads nothing")
        << QByteArray("12345\n") << ";" << false << true << QStringList{"A[Символов(2)]", "B"} << fieldIds(2)
        << QList<QStringList>();
    QTest::newRow("empty file") << QByteArray() << ";" << false << false << two << fieldIds(2)
                                << QList<QStringList>();
    QTest::newRow("only empty lines") << QByteArray("\n\r\n\n") << ";" << false << false << two << fieldIds(2)
                                      << QList<QStringList>();
    // The columns follow the order of the bindings, not the order of the fields: f2 and then f0
    // give c and a.
    QTest::newRow("bindings in their own order") << QByteArray("a;b;c\n") << ";" << false << false << three
                                                 << QStringList{"f2", "f0"} << QList<QStringList>{{"c", "a"}};
    QTest::newRow("binding to a missing field leaves the cell empty")
        << QByteArray("a;b;c\n") << ";" << false << false << three << QStringList{"f0", "gone", "f2"}
        << QList<QStringList>{{"a", "<none>", "c"}};
}

void TestCsvReader::lineRules()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, separator);
    QFETCH(bool, firstLine);
    QFETCH(bool, fixedWidth);
    QFETCH(QStringList, fieldNames);
    QFETCH(QStringList, boundFieldIds);
    QFETCH(QList<QStringList>, expected);

    // Every row writes to rules.csv, replacing the content of the row before.
    const QString path = writeFile(QStringLiteral("rules.csv"), content);
    const auto model = load(csvSource(path, settingsText("UTF-8", separator, firstLine, fixedWidth), fieldNames),
                            boundsFor(QStringLiteral("src"), boundFieldIds));
    QVERIFY(model);
    QCOMPARE(model->rowCount(), expected.size());
    // There is one column per binding plus two more: the check column in front and the count
    // column at the end.
    if (!expected.isEmpty())
        QCOMPARE(model->columnCount(), boundFieldIds.size() + 2);
    QCOMPARE(fieldTexts(model.get()), expected);
}

void TestCsvReader::rowItemsAndLabels()
{
    // Three lines, two fields, no caption line.
    const QString path = writeFile(QStringLiteral("items.csv"), "a;1\nb;2\nc;3\n");
    const auto model = load(csvSource(path, settingsText("ASCII", ";", false), {"A", "B"}),
                            boundsFor(QStringLiteral("src"), fieldIds(2)));
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->columnCount(), 4);
    // The model is built by the reader's thread, but it must come back belonging to the
    // application's thread.
    QCOMPARE(model->thread(), QCoreApplication::instance()->thread());
    for (int r = 0; r < 3; ++r) {
        const QStandardItem *check = model->item(r, 0);
        // Column 0 holds an unchecked check box, and the last column holds the integer 1.
        QCOMPARE(check->data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(int(check->flags()), 61);
        const QStandardItem *count = model->item(r, 3);
        QCOMPARE(count->data(Qt::EditRole).type(), QVariant::Int);
        QCOMPARE(count->data(Qt::EditRole).toInt(), 1);
        QVERIFY(model->item(r, 1)->isEditable());
        // Vertical headers count from 1.
        QCOMPARE(model->headerData(r, Qt::Vertical).toString(), QString::number(r + 1));
    }
}

void TestCsvReader::disabledEditingMakesFieldCellsReadOnly()
{
    // The setting changes only the bound field cells; the check column keeps its flags and the
    // count column stays editable.
    setDisableTableEditing(true);
    const QString path = writeFile(QStringLiteral("readonly.csv"), "a;1\n");
    const auto model = load(csvSource(path, settingsText("ASCII", ";", false), {"A", "B"}),
                            boundsFor(QStringLiteral("src"), fieldIds(2)));
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(int(model->item(0, 1)->flags()), 33);
    QCOMPARE(int(model->item(0, 2)->flags()), 33);
    QCOMPARE(int(model->item(0, 0)->flags()), 61);
    QVERIFY(model->item(0, 3)->isEditable());
    // The setting is turned back off so later tests see field cells that can be edited.
    setDisableTableEditing(false);
}

void TestCsvReader::trackingRecordsLoadedLines()
{
    AutoUpdateCSVFile watcher;
    // Its database holds the watcher table, keyed by file name, that the tracked loads below write
    // into.
    QVERIFY(watcher.isDatabaseReady());

    // Another file of the same name elsewhere shares the key and loses its lines.
    QVERIFY(insertRow(watcher.database, watcherTableName, watcherColumns, {"tracked.csv", "old;line"}));
    // A row for another file name must survive the load of tracked.csv.
    QVERIFY(insertRow(watcher.database, watcherTableName, watcherColumns, {"other.csv", "kept;line"}));

    // The file holds a caption line, "bad" of the wrong width, an empty line and a last line
    // without a line end; this gives two rows, v1;v2 and v3;v4.
    const QString path = writeFile(QStringLiteral("tracked.csv"), "h1;h2\r\nv1;v2\r\nbad\r\n\r\nv3;v4");
    const auto model = load(csvSource(path, settingsText("ASCII", ";", true, false, true), {"A", "B"}),
                            boundsFor(QStringLiteral("src"), fieldIds(2)), watcher.database);
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 2);

    QStringList lines;
    QVERIFY(selectRows(watcher.database, watcherTableName, {watcherLineColumn}, lines, {watcherIdColumn},
                       {"tracked.csv"}));
    // Every line the load read, also the captions and the one of the wrong width:
    // none of them may count as new to the watcher.
    QCOMPARE(lines, (QStringList{"h1;h2", "v1;v2", "bad", "v3;v4"}));
    lines.clear();
    QVERIFY(selectRows(watcher.database, watcherTableName, {watcherLineColumn}, lines, {watcherIdColumn},
                       {"other.csv"}));
    QCOMPARE(lines, QStringList{"kept;line"});

    // A large file, read in several batches: rows in file order, every line
    // recorded once, in file order, the old ones replaced. The captions are the first
    // well-formed line, far behind a run of malformed ones.
    QByteArray big;
    // 5000 malformed lines plus 25001 well-formed ones make 30001 lines. The first well-formed
    // line, v0;0, is the caption, which leaves 25000 rows, v1 to v25000.
    for (int i = 0; i < 5000; ++i)
        big += "malformed\n";
    for (int i = 0; i < 25001; ++i)
        big += "v" + QByteArray::number(i) + ";" + QByteArray::number(i) + "\n";
    writeFile(QStringLiteral("tracked.csv"), big);
    // The watcher starts right after the hand-over, so every line must be recorded by then.
    int recordedAtHandOver = -1;
    const auto bigModel = load(csvSource(path, settingsText("ASCII", ";", true, false, true), {"A", "B"}),
                               boundsFor(QStringLiteral("src"), fieldIds(2)), watcher.database,
                               [&recordedAtHandOver, &watcher]() {
                                   QStringList atHandOver;
                                   selectRows(watcher.database, watcherTableName, {watcherLineColumn}, atHandOver,
                                              {watcherIdColumn}, {"tracked.csv"});
                                   recordedAtHandOver = atHandOver.size();
                               });
    QVERIFY(bigModel);
    // All 30001 lines, malformed ones included, are already recorded at the hand-over.
    QCOMPARE(recordedAtHandOver, 30001);
    QCOMPARE(bigModel->rowCount(), 25000);
    for (int r = 0; r < 25000; ++r) {
        // Row r must hold v(r+1); any row out of order fails with its position and content.
        if (bigModel->item(r, 1)->text() != QStringLiteral("v%1").arg(r + 1))
            QFAIL(qPrintable(QStringLiteral("row %1 holds %2").arg(r).arg(bigModel->item(r, 1)->text())));
    }
    QCOMPARE(bigModel->item(24999, 2)->text(), QStringLiteral("25000"));
    QCOMPARE(bigModel->headerData(24999, Qt::Vertical).toString(), QStringLiteral("25000"));
    lines.clear();
    QVERIFY(selectRows(watcher.database, watcherTableName, {watcherLineColumn}, lines, {watcherIdColumn},
                       {"tracked.csv"}));
    QCOMPARE(lines.size(), 30001);
    QCOMPARE(lines.first(), QStringLiteral("malformed"));
    // Index 5000 is the first line after the malformed run: the caption.
    QCOMPARE(lines.at(5000), QStringLiteral("v0;0"));
    QCOMPARE(lines.last(), QStringLiteral("v25000;25000"));
    // Each row owns its cells: ticking one leaves the others alone.
    bigModel->item(3, 0)->setCheckState(Qt::Checked);
    QCOMPARE(bigModel->item(4, 0)->checkState(), Qt::Unchecked);
    bigModel->item(3, 3)->setData(5, Qt::EditRole);
    QCOMPARE(bigModel->item(4, 3)->data(Qt::EditRole).toInt(), 1);
}

void TestCsvReader::unopenableFileGivesEmptyTableAndKeepsRecords()
{
    AutoUpdateCSVFile watcher;
    QVERIFY(watcher.isDatabaseReady());
    // This earlier line for gone.csv has to survive a read that fails.
    QVERIFY(insertRow(watcher.database, watcherTableName, watcherColumns, {"gone.csv", "x;y"}));
    // A file when the settings were checked, a directory when it is read: it
    // cannot be opened as a file (also for root).
    const QString path = writeFile(QStringLiteral("gone.csv"), "a;b\n");
    auto *reader = new CsvReader(csvSource(path, settingsText("ASCII", ";", false, false, true), {"A", "B"}),
                                 boundsFor(QStringLiteral("src"), fieldIds(2)), watcher.database);
    QString error;
    QVERIFY(reader->loadSettings(error));
    // Replacing the file with a directory after the settings check means the check passes while
    // the read cannot open the path.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkpath(path));
    const auto model = runReaderThread(reader);
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 0);
    QStringList lines;
    QVERIFY(selectRows(watcher.database, watcherTableName, {watcherLineColumn}, lines, {watcherIdColumn}, {"gone.csv"}));
    QCOMPARE(lines, QStringList{"x;y"});
}

void TestCsvReader::pathsThatNameNoFile_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("kind");
    // One row for each format and each kind of non-regular path.
    for (const char *format : {"csv", "xlsx", "xls"}) {
        for (const QString &kind : nonRegularFileKinds())
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(format), kind))) << format << kind;
    }
}

void TestCsvReader::pathsThatNameNoFile()
{
    // Anything but a regular file is no file: the readers refuse it as a
    // missing one, and one that turns into such a thing after that check
    // reads as an empty table. Opening a FIFO must never wait for a writer.
    QFETCH(QString, format);
    QFETCH(QString, kind);
    // The data tag makes the name unique per row; spaces become underscores and commas are
    // removed.
    const QString path = dir.filePath(QStringLiteral("nofile-%1.%2").arg(QTest::currentDataTag()).arg(format))
                             .replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(','));
    // Anything left at the path by an earlier run is removed first.
    removeNonRegularFile(path);
    const bool csv = format == QLatin1String("csv");
    auto makeReader = [&]() -> SourceReader * {
        if (csv)
            return new CsvReader(csvSource(path, settingsText("UTF-8", ";", false), {"A", "B"}),
                                 boundsFor(QStringLiteral("src"), fieldIds(2)), QSqlDatabase());
        // The sheet name depends on the format; the reader is given two fields, 0 and 1.
        const DataSource excel =
            sourceRecord(Excel, QStringLiteral("xl"), path,
                         excelSettingsText(format == QLatin1String("xls") ? "Лист1" : "Товары", false, false, -1),
                         {Field(QStringLiteral("0"), QStringLiteral("A")), Field(QStringLiteral("1"), QStringLiteral("B"))});
        return new ExcelReader(excel, boundsFor(excel.id, {"0", "1"}));
    };
    auto makeFile = [&]() {
        if (csv)
            return !writeFile(QFileInfo(path).fileName(), "a;1\nb;2\n").isEmpty();
        return QFile::copy(testDataPath(QStringLiteral("wb_sample.") + format), path);
    };

    QVERIFY(makeNonRegularFile(kind, path));
    // The reader is refused while the path is not a regular file, with the same message as for a
    // missing file.
    std::unique_ptr<SourceReader> refused(makeReader());
    QString error;
    QVERIFY(!refused->loadSettings(error));
    QCOMPARE(error, QStringLiteral("Source file does not exist!"));

    removeNonRegularFile(path);
    QVERIFY(makeFile());
    // The raw pointer goes to runReaderThread, as in load().
    SourceReader *reader = makeReader();
    QVERIFY(reader->loadSettings(error));
    removeNonRegularFile(path);
    QVERIFY(makeNonRegularFile(kind, path));
    // Timing the read turns a reader that waited on the path into a failure with a message.
    QElapsedTimer timer;
    timer.start();
    const auto model = runReaderThread(reader);
    QVERIFY2(timer.elapsed() < 20000, "the reader waited on the path");
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 0);
    removeNonRegularFile(path);
}

void TestCsvReader::failedLoadGivesEmptyTableAndKeepsRecords_data()
{
    QTest::addColumn<QByteArray>("point");
    // The point names where dataLoadFaultHook throws: in the reader itself or in a row batch.
    QTest::newRow("the reader throws") << QByteArray("csv");
    QTest::newRow("a row batch throws") << QByteArray("batch");
}

// A load that throws part-way, with row batches under way and lines being
// recorded, ends as an empty table; the lines recorded before stay, and the
// next load is whole.
void TestCsvReader::failedLoadGivesEmptyTableAndKeepsRecords()
{
    QFETCH(QByteArray, point);
    AutoUpdateCSVFile watcher;
    QVERIFY(watcher.isDatabaseReady());
    QVERIFY(insertRow(watcher.database, watcherTableName, watcherColumns, {"failing.csv", "old;line"}));
    QByteArray lines;
    // 10000 well-formed lines and no caption line, so a whole load gives 10000 rows.
    for (int i = 0; i < 10000; ++i)
        lines += "v" + QByteArray::number(i) + ";" + QByteArray::number(i) + "\n";
    const QString path = writeFile(QStringLiteral("failing.csv"), lines);
    const DataSource source = csvSource(path, settingsText("ASCII", ";", false, false, true), {"A", "B"});
    const QList<FieldBound> bounds = boundsFor(QStringLiteral("src"), fieldIds(2));

    std::unique_ptr<QStandardItemModel> model;
    {
        // The fault lives only inside this block, so the second load below runs without it.
        const InjectedFault fault(dataLoadFaultHook, point.constData());
        model = load(source, bounds, watcher.database);
    }
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 0);
    QStringList recorded;
    QVERIFY(selectRows(watcher.database, watcherTableName, {watcherLineColumn}, recorded, {watcherIdColumn},
                       {"failing.csv"}));
    // Only the line inserted earlier remains: the failed load recorded nothing of its own and
    // removed nothing.
    QCOMPARE(recorded, QStringList{"old;line"});

    model = load(source, bounds, watcher.database);
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 10000);
    recorded.clear();
    QVERIFY(selectRows(watcher.database, watcherTableName, {watcherLineColumn}, recorded, {watcherIdColumn},
                       {"failing.csv"}));
    // The whole load replaces the old line, which leaves 10000 lines, not 10001.
    QCOMPARE(recorded.size(), 10000);
}

// The tests run under a QCoreApplication; no GUI application is created.
QTEST_GUILESS_MAIN(TestCsvReader)
#include "tst_sources_csvreader.moc"
