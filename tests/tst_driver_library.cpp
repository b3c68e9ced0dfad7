// The stand-in driver library, exercised only through its C interface.
#include "driver/valmoriadriver.h"
#include "testutil.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <vector>

namespace {

// Reinterprets the QString's own UTF-16 storage as char16_t, so the pointer stays valid only while
// that QString lives unchanged; every caller passes the length in UTF-16 units from size() beside
// it.
const char16_t *u16(const QString &s)
{
    return reinterpret_cast<const char16_t *>(s.utf16());
}

// A zero-filled out-buffer of the documented capacity followed by guard
// units, so that a write past the capacity shows.
class Buffer
{
public:
    // Sixteen units past the capacity hold guardValue; any change there means the callee wrote
    // beyond the capacity it was given.
    static constexpr int guardUnits = 16;
    // A nonzero pattern, so a stray write of zero into the guard area shows as well.
    static constexpr char16_t guardValue = 0xA5A5;

    // Allocates capacity + guardUnits units, all zero, then fills only the tail with the guard
    // pattern; for capacity 4 that is 20 units, indexes 4 to 19 guarded.
    explicit Buffer(int capacity) : capacity(capacity), units(size_t(capacity + guardUnits), 0)
    {
        std::fill(units.begin() + capacity, units.end(), guardValue);
    }
    // The start of the zeroed area, handed to the C functions as their out-buffer.
    char16_t *data() { return units.data(); }
    // Reads the reported length clamped to 0..capacity: a length left at -1 gives an empty string,
    // and a length above the capacity gives at most capacity units.
    QString text() const { return QString::fromUtf16(units.data(), qBound(0, length, capacity)); }
    // Passes only if the guard tail is unchanged, every unit from the reported length up to the
    // capacity is still zero, and the length does not exceed the capacity; with capacity 8 and
    // length 3, units 3 to 7 must be zero and 8 to 23 the guard. A length of -1 counts as 0 here,
    // so the whole area must be untouched.
    bool intact() const
    {
        for (int i = capacity; i < capacity + guardUnits; ++i) {
            if (units[size_t(i)] != guardValue)
                return false;
        }
        for (int i = qMax(0, length); i < capacity; ++i) {
            if (units[size_t(i)] != 0)
                return false;
        }
        return length <= capacity; // -1: not set by the callee
    }

    // Starts at -1 so a callee that never sets it can be told apart from one that reports 0.
    int32_t length = -1; // the callee must set it
    const int capacity;

private:
    // Holds capacity + guardUnits units; only the first capacity are given to the callee as room.
    std::vector<char16_t> units;
};

// Fetches the driver's last message into an error-capacity buffer; the call's result is ignored,
// so a failing fetch with length 0 yields an empty string.
QString lastError()
{
    Buffer buffer(VALMORIA_ERROR_CAPACITY);
    Get_Last_Error(buffer.data(), &buffer.length);
    return buffer.text();
}

// Both lengths are QString::size(), i.e. UTF-16 units, never bytes; any nonzero driver result
// counts as success.
bool setString(const QString &name, const QString &value)
{
    return SetStringParameter(u16(name), name.size(), u16(value), value.size()) != 0;
}

// Returns an empty string on failure, so callers test isEmpty() instead of the driver's result.
QString openPrinter()
{
    Buffer buffer(VALMORIA_IDENTIFIER_CAPACITY);
    if (!Open(buffer.data(), &buffer.length))
        return QString();
    return buffer.text();
}

// Returns the driver's raw result so tests can compare it with 1 or 0.
int32_t print(const QString &identifier, const QString &document)
{
    return PrintLabels(u16(identifier), identifier.size(), u16(document), document.size());
}

// Passes the identifier with its length in units; no terminator is relied on.
int32_t clearQueue(const QString &identifier)
{
    return ClearPrintQueue(u16(identifier), identifier.size());
}

// Bundles the DeviceTest result with both of its outputs.
struct TestReport
{
    // Zero until DeviceTest answers; 1 means success in every test that checks it.
    int32_t result = 0;
    QString text;
    QString remark;
};

// Gives the report and the remark separate buffers of the same capacity; both texts are read
// whatever the result, so a failure that reports length 0 leaves both empty.
TestReport deviceTest()
{
    // Report text buffer; its length starts at -1 and is filled in by DeviceTest.
    Buffer text(VALMORIA_DEVICETEST_CAPACITY);
    Buffer remark(VALMORIA_DEVICETEST_CAPACITY);
    TestReport report;
    report.result = DeviceTest(text.data(), &text.length, remark.data(), &remark.length);
    report.text = text.text();
    report.remark = remark.text();
    return report;
}

// Always passes the resolution "203", which designerDialogEditsDocument expects in the dialog
// title; the caller supplies the out-buffer so it can check its guards afterwards.
int32_t designer(const QString &document, Buffer *out)
{
    const QString dpi = QStringLiteral("203");
    // The document and DPI lengths are in UTF-16 units; out->length receives the returned
    // document's length.
    return OpenDesigner(u16(document), document.size(), u16(dpi), dpi.size(), out->data(),
                        &out->length);
}

// A file that cannot be opened reads as the marker "<missing>", so comparing it with expected
// content fails visibly instead of matching an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    // The whole file is read as raw bytes, so comparisons against toUtf8() check exact encoding.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Opening with WriteOnly truncates any existing file, so each call replaces the whole content.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // The open is verified so a failing test reports where the file could not be created.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Each entry of a directory, hidden ones too, with its content; a directory
// shows as "<dir>".
QMap<QString, QByteArray> filesIn(const QString &path)
{
    // A QMap is ordered by name, so two snapshots compare equal only when they hold the same names
    // with the same contents.
    QMap<QString, QByteArray> files;
    const QDir dir(path);
    // Hidden and System are included so dot-files such as ".job-1-1.part" take part in
    // comparisons; the listing is not recursive, so a subdirectory shows only as "<dir>".
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        files.insert(entry.fileName(), entry.isDir() ? QByteArray("<dir>") : readFile(entry.filePath()));
    return files;
}

// Just enough of an XML tree to check the settings document.
struct Node
{
    // Local element name, without namespace prefix.
    QString name;
    // All attributes of the element as the reader gave them.
    QXmlStreamAttributes attributes;
    // Trimmed character data of this element alone, concatenated across runs.
    QString text;
    // Children in document order, held by value.
    QVector<Node> children;

    // A missing attribute gives an empty string, which the checks treat as absent.
    QString attr(const char *n) const { return attributes.value(QLatin1String(n)).toString(); }
    // Searches direct children only and returns the first match, or nullptr when none has that
    // name.
    const Node *child(const QString &n) const
    {
        for (const Node &c : children) {
            if (c.name == n)
                return &c;
        }
        return nullptr;
    }
    // Walks depth-first in document order through all levels below this node, excluding the node
    // itself; matches are appended as pointers into the tree.
    void descendants(const QString &n, QVector<const Node *> *out) const
    {
        for (const Node &c : children) {
            if (c.name == n)
                out->append(&c);
            c.descendants(n, out);
        }
    }
    // The returned pointers point into this node's tree and are valid only while it is unchanged.
    QVector<const Node *> all(const QString &n) const
    {
        QVector<const Node *> out;
        descendants(n, &out);
        return out;
    }
};

// Builds the tree with an explicit stack of open elements: a start pushes a node, an end pops it
// and appends it to its parent, and the element that closes with the stack empty becomes the root.
// Returns false with the reader's message on any XML error.
bool parseXml(const QString &xml, Node *root, QString *error)
{
    // The reader works on the whole string held in memory.
    QXmlStreamReader reader(xml);
    QVector<Node> stack;
    // The loop runs until the reader reaches the end or an error; on error atEnd() becomes true as
    // well.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            Node node;
            node.name = reader.name().toString();
            node.attributes = reader.attributes();
            stack.append(node);
        } else if (reader.isCharacters() && !stack.isEmpty()) {
            // Each run is trimmed before it is appended, so "<a> x <b/> y </a>" gives a the text
            // "xy"; character data outside any element is dropped.
            stack.last().text += reader.text().toString().trimmed();
        } else if (reader.isEndElement()) {
            // The closed element is complete once its end tag is seen, so it is moved into its
            // parent or made root.
            Node done = stack.takeLast();
            if (stack.isEmpty())
                *root = done;
            else
                stack.last().children.append(done);
        }
    }
    *error = reader.errorString();
    // Success is judged only by the reader's error state, not by whether a root was found.
    return !reader.hasError();
}

// Jobs for this printer land in the spool folder "Valmoria_LP-200", its name with the space turned
// into an underscore, as the paths below expect.
const QString printerA = QStringLiteral("Valmoria LP-200");
// Its queue folder is "Tarvell_TX-34"; its identifier, like every one, is "VLP:" followed by the
// name.
const QString printerB = QStringLiteral("Tarvell TX-34");

} // namespace

// Every test function runs between init and cleanup, so each starts with fresh temporary folders,
// cleared switches and a freshly initialised library.
class TestDriverLibrary : public QObject
{
    Q_OBJECT

private slots:
    // Run once before all tests.
    void initTestCase();
    // Run before each test.
    void init();
    // Run after each test, even when it failed.
    void cleanup();

    void versionAndInit();
    void injectedFailures_data();
    void injectedFailures();
    void injectedFailureReadsEnvironmentAtEachCall();
    void lastErrorIsCutToItsBuffer();
    void settingsXmlHasWhatTheApplicationReads();
    void settingsAreKeptPerName();
    void settingsOutsideWhatIsAdvertisedAreRefused_data();
    void settingsOutsideWhatIsAdvertisedAreRefused();
    void callsWhileTheDesignerRunsAreRefused();
    void badTextArgumentsAreRefused();
    void openNeedsAKnownPrinter();
    void openIdentifierOverride_data();
    void openIdentifierOverride();
    void identifiersAreChecked_data();
    void identifiersAreChecked();
    void printWritesEachDocumentUnchanged();
    void printWritesALongDocumentUnchanged_data();
    void printWritesALongDocumentUnchanged();
    void printRefusesWhatIsNotAPrintDocument_data();
    void printRefusesWhatIsNotAPrintDocument();
    void printAcceptsControlCharacterReferences();
    void printUsesDefaultSpoolDirectory();
    void jobNumbering_data();
    void jobNumbering();
    void jobsOfOtherWritersAreNeverOverwritten();
    void writeThatDoesNotFitLeavesTheFileAsItWas_data();
    void writeThatDoesNotFitLeavesTheFileAsItWas();
    void clearPrintQueueEmptiesOnlyThatPrinter();
    void deviceTestReportsSettingsAndWarnings();
    void deviceTestThatDoesNotFitFails();
    void designerTestModes_data();
    void designerTestModes();
    void designerDocumentTooLong();
    void designerDialogEditsDocument();
    void designerDialogCancel();
    void designerDialogUntouchedReturnsInputExactly();
    void designerStartsAnEmptyLabelFromTheExample_data();
    void designerStartsAnEmptyLabelFromTheExample();

private:
    // Runs one exported function by name and reports how it went; see its definition below.
    int32_t callByName(const QByteArray &function);
    // Owned here: created in init, deleted in cleanup.
    QTemporaryDir *spool = nullptr;
    // Second temporary folder for designer files, owned the same way as spool.
    QTemporaryDir *scratch = nullptr;
};

void TestDriverLibrary::initTestCase()
{
    // Test mode makes QStandardPaths return test locations, so printUsesDefaultSpoolDirectory
    // never touches the user's real data folder.
    QStandardPaths::setTestModeEnabled(true);
}

void TestDriverLibrary::init()
{
    // Clears every switch the tests set, so one test's failure injection or designer mode cannot
    // leak into the next.
    for (const char *name : {"VALMORIA_FAIL", "VALMORIA_FAIL_MESSAGE", "VALMORIA_OPEN_IDENTIFIER",
                             "VALMORIA_DESIGNER_MODE", "VALMORIA_DESIGNER_FILE",
                             "VALMORIA_DESIGNER_RECEIVED"})
        qunsetenv(name);
    // New folders for each test, so jobs and designer files of one test never meet another's.
    spool = new QTemporaryDir;
    scratch = new QTemporaryDir;
    QVERIFY(spool->isValid() && scratch->isValid());
    // Points the library at this test's spool folder; it is set anew each time, so it is not in
    // the list cleared above.
    qputenv("VALMORIA_SPOOL_DIR", spool->path().toUtf8());
    const QString locale = QStringLiteral("en_US");
    // Init must succeed before anything else; its locale length is in units.
    QVERIFY(Init(u16(locale), locale.size()));
}

void TestDriverLibrary::cleanup()
{
    // Ends the library session so the next init starts with no settings.
    Done();
    // Deleting a QTemporaryDir removes the folder and its contents by default.
    delete spool;
    delete scratch;
    // Reset so a stale pointer is never reused.
    spool = scratch = nullptr;
}

void TestDriverLibrary::versionAndInit()
{
    // A version buffer of the documented capacity with guards to catch overruns.
    Buffer version(VALMORIA_VERSION_CAPACITY);
    QCOMPARE(Get_Version(version.data(), &version.length), 1);
    QVERIFY(version.intact());
    // The version alone: callers put their own words around it.
    QCOMPARE(version.text(), QStringLiteral("1.0.0"));

    // A null locale with length 0 is accepted.
    QCOMPARE(Init(nullptr, 0), 1);
    const QString locale = QStringLiteral("ru_RU");
    // A negative length is refused and leaves a message behind.
    QCOMPARE(Init(u16(locale), -1), 0);
    QVERIFY(!lastError().isEmpty());

    // Done forgets the settings: the printer must be chosen again.
    QVERIFY(setString(QStringLiteral("PrinterName"), printerA));
    // With a printer chosen, Open returns an identifier.
    QVERIFY(!openPrinter().isEmpty());
    // Done returns 1 and drops all settings; the session is not restarted here, yet Open still
    // answers with the no-printer message.
    QCOMPARE(Done(), 1);
    QVERIFY(openPrinter().isEmpty());
    QCOMPARE(lastError(), QStringLiteral("No printer chosen: the PrinterName setting was not sent."));
}

// Calls a function with valid arguments; out-buffers must stay untouched on failure.
int32_t TestDriverLibrary::callByName(const QByteArray &function)
{
    setString(QStringLiteral("PrinterName"), printerA);
    // An identifier in the form Open returns, built directly so no Open call is needed.
    const QString id = QStringLiteral("VLP:") + printerA;
    // The same short text serves as locale, setting name, value and print document.
    const QString doc = QStringLiteral("<Data/>");
    // Both buffers take the largest output of DeviceTest; a is also used for Get_Version and Open.
    Buffer a(VALMORIA_DEVICETEST_CAPACITY);
    // Used only by DeviceTest, whose remark it receives; the other calls leave it at length -1.
    Buffer b(VALMORIA_DEVICETEST_CAPACITY);
    // -1 is returned for a name no branch matches.
    int32_t result = -1;
    if (function == "Init")
        result = Init(u16(doc), doc.size());
    else if (function == "Done")
        result = Done();
    else if (function == "Get_Version")
        result = Get_Version(a.data(), &a.length);
    else if (function == "GetParametrs") {
        // GetParametrs needs a larger buffer than a, so it gets its own.
        Buffer big(VALMORIA_SETTINGS_CAPACITY);
        result = GetParametrs(big.data(), &big.length);
        // Folds big's reported length into a, so the failure check below covers this call too.
        a.length = big.length;
        if (!big.intact())
            a.length = -2;
    } else if (function == "SetIntParameter")
        result = SetIntParameter(u16(doc), doc.size(), 3);
    else if (function == "SetStringParameter")
        result = SetStringParameter(u16(doc), doc.size(), u16(doc), doc.size());
    else if (function == "Open")
        result = Open(a.data(), &a.length);
    else if (function == "InitializePrinter")
        result = InitializePrinter(u16(id), id.size());
    else if (function == "PrintLabels")
        result = print(id, doc);
    else if (function == "DeviceTest")
        result = DeviceTest(a.data(), &a.length, b.data(), &b.length);
    else if (function == "ClearPrintQueue")
        result = clearQueue(id);
    else if (function == "OpenDesigner") {
        // In accept mode the designer returns at once without showing a dialog.
        qputenv("VALMORIA_DESIGNER_MODE", "accept");
        // The designer returns a whole document, so its own buffer has the document capacity.
        Buffer big(VALMORIA_DOCUMENT_CAPACITY);
        result = designer(doc, &big);
        // Folds the designer's reported length into a, as for GetParametrs.
        a.length = big.length;
        if (!big.intact())
            a.length = -2;
    }
    // On failure both buffers must report a length of at most 0 and be untouched; otherwise -3 is
    // returned so a comparison with 0 fails. Buffers a function never receives stay at -1 and
    // pass.
    if (result == 0) {
        // A failure writes nothing and reports a length of 0.
        if (!(a.length <= 0 && a.intact() && b.length <= 0 && b.intact()))
            return -3;
    }
    // The raw driver result, or -3 when a failure wrote into a buffer.
    return result;
}

// Two rows per exported function: one where the message is the default "<name> failed", one where
// a non-ASCII message set in the environment must come back unchanged.
void TestDriverLibrary::injectedFailures_data()
{
    // Name of the exported function to run through callByName.
    QTest::addColumn<QByteArray>("function");
    // A null message leaves VALMORIA_FAIL_MESSAGE unset; see injectedFailures.
    QTest::addColumn<QByteArray>("message");
    // The exact last error expected after the injected failure.
    QTest::addColumn<QString>("expected");
    for (const char *f : {"Init", "Done", "Get_Version", "GetParametrs", "SetIntParameter",
                          "SetStringParameter", "Open", "InitializePrinter", "PrintLabels",
                          "DeviceTest", "ClearPrintQueue", "OpenDesigner"}) {
        // QByteArray() is null, which makes the test leave VALMORIA_FAIL_MESSAGE unset.
        QTest::addRow("%s default message", f)
            << QByteArray(f) << QByteArray() << QString::fromLatin1(f) + QStringLiteral(" failed");
        // Here the message set in the environment must be the last error exactly.
        QTest::addRow("%s own message", f)
            << QByteArray(f) << QByteArray("Нет бумаги") << QStringLiteral("Нет бумаги");
    }
}

// Each function must succeed normally, then fail when named in VALMORIA_FAIL, writing nothing to
// its buffers.
void TestDriverLibrary::injectedFailures()
{
    // Function to run, both with and without the switch.
    QFETCH(QByteArray, function);
    QFETCH(QByteArray, message);
    QFETCH(QString, expected);

    // Without the switch the call succeeds.
    QCOMPARE(callByName(function), 1);
    // The "Done" row ends the session in its first run, so Init restores one before the failing
    // run; for other rows a repeated Init must also succeed.
    QVERIFY(Init(nullptr, 0));

    // The list is comma-separated with spaces around entries and an unknown name, so entries are
    // trimmed and unknown names ignored; Get_Version is listed in every row, and twice in its own.
    qputenv("VALMORIA_FAIL", "Get_Version, " + function + " ,Foo");
    if (!message.isNull())
        qputenv("VALMORIA_FAIL_MESSAGE", message);
    // 0 means the call failed and left its buffers untouched; -3 would mean it wrote into them.
    QCOMPARE(callByName(function), 0);
    // The default text or the message set above, whichever the row asks for.
    QCOMPARE(lastError(), expected);
}

// The switch is read at each call, not once per session: setting and clearing it works without
// another Init.
void TestDriverLibrary::injectedFailureReadsEnvironmentAtEachCall()
{
    Buffer first(VALMORIA_VERSION_CAPACITY);
    qputenv("VALMORIA_FAIL", "Get_Version");
    // The switch takes effect at once, without another Init.
    QCOMPARE(Get_Version(first.data(), &first.length), 0);
    // A failure reports length 0.
    QCOMPARE(first.length, 0);
    qunsetenv("VALMORIA_FAIL");
    Buffer second(VALMORIA_VERSION_CAPACITY);
    // With the switch cleared, the very next call succeeds.
    QCOMPARE(Get_Version(second.data(), &second.length), 1);
    // The successful call gives a nonempty version.
    QVERIFY(second.length > 0);
    // The message stays until the next failure.
    QCOMPARE(lastError(), QStringLiteral("Get_Version failed"));

    // A failing Get_Last_Error writes nothing and keeps the message.
    qputenv("VALMORIA_FAIL", "Get_Last_Error");
    Buffer error(VALMORIA_ERROR_CAPACITY);
    // Get_Last_Error can itself be made to fail; it then writes nothing and reports 0.
    QCOMPARE(Get_Last_Error(error.data(), &error.length), 0);
    // A failing Get_Last_Error reports length 0.
    QCOMPARE(error.length, 0);
    // Nothing of the stored message was written.
    QVERIFY(error.intact());
    // Clearing the switch lets the next lastError() read the earlier message.
    qunsetenv("VALMORIA_FAIL");
    // The failed fetch did not consume or replace the stored message.
    QCOMPARE(lastError(), QStringLiteral("Get_Version failed"));
}

// A message longer than the error buffer is cut so that a surrogate pair is never split.
void TestDriverLibrary::lastErrorIsCutToItsBuffer()
{
    // Open is the call set to fail; only the message it leaves matters.
    qputenv("VALMORIA_FAIL", "Open");
    // A surrogate pair across the cut must not be split.
    const QString message = QString(1023, QLatin1Char('x')) + QString::fromUtf8("😀") + QString(500, QLatin1Char('y'));
    // The message is passed through the environment as UTF-8.
    qputenv("VALMORIA_FAIL_MESSAGE", message.toUtf8());
    // Open needs an out-buffer; its content is not checked here.
    Buffer id(VALMORIA_IDENTIFIER_CAPACITY);
    // The injected failure stores the long message.
    QCOMPARE(Open(id.data(), &id.length), 0);

    Buffer error(VALMORIA_ERROR_CAPACITY);
    // The over-long message is still fetched successfully; only its text is shortened.
    QCOMPARE(Get_Last_Error(error.data(), &error.length), 1);
    QVERIFY(error.intact());
    // The cut moves back one unit to 1023 so the pair is dropped whole.
    QCOMPARE(error.length, 1023);
    // What remains is exactly the 1023 'x' before the pair.
    QCOMPARE(error.text(), message.left(1023));

    // 1024 units without a pair come back whole, filling the buffer with no room left over.
    const QString exact(1024, QLatin1Char('z'));
    // A message with nothing to split, filling the buffer exactly.
    qputenv("VALMORIA_FAIL_MESSAGE", exact.toUtf8());
    // Another injected failure replaces the stored message.
    QCOMPARE(Open(id.data(), &id.length), 0);
    // A fresh buffer, so guards and zero fill start untouched.
    Buffer full(VALMORIA_ERROR_CAPACITY);
    // The full-length fetch also succeeds.
    QCOMPARE(Get_Last_Error(full.data(), &full.length), 1);
    // Filling the buffer completely writes nothing past it.
    QVERIFY(full.intact());
    // Nothing is cut from a message that fits exactly.
    QCOMPARE(full.text(), exact);
}

// Checks the settings XML for the parts the application reads: the fixed parameters, at least one
// numeric and one list parameter on the page, and per-language extended settings that cover every
// printer.
void TestDriverLibrary::settingsXmlHasWhatTheApplicationReads()
{
    // The settings document gets the largest settings buffer.
    Buffer buffer(VALMORIA_SETTINGS_CAPACITY);
    // GetParametrs must succeed on a fresh session.
    QCOMPARE(GetParametrs(buffer.data(), &buffer.length), 1);
    // A settings document of any size must stay within the settings capacity.
    QVERIFY(buffer.intact());
    const QString xml = buffer.text();
    // No NUL units inside the reported length.
    QVERIFY(!xml.contains(QChar(0)));

    // The whole document is parsed into a tree before any check.
    Node root;
    QString error;
    // On a parse error the reader's message is shown.
    QVERIFY2(parseXml(xml, &root, &error), qPrintable(error));
    QCOMPARE(root.name, QStringLiteral("Settings"));

    // Parameters are taken from the first Page only; they are mapped by Name, so a later duplicate
    // replaces an earlier one.
    const QVector<const Node *> pages = root.all(QStringLiteral("Page"));
    QVERIFY(!pages.isEmpty());
    QMap<QString, const Node *> parameters;
    for (const Node *p : pages.first()->all(QStringLiteral("Parameter")))
        parameters.insert(p->attr("Name"), p);

    // Collects the Value of each Item in the first ChoiceList; an item without caption text adds a
    // marker entry, so for PrinterName the printer count no longer matches the matched printers at
    // the end.
    auto choices = [](const Node *n) {
        // Values in document order, marker entries included.
        QStringList values;
        // All ChoiceList descendants; only the first is read below.
        const QVector<const Node *> lists = n->all(QStringLiteral("ChoiceList"));
        // A parameter with no ChoiceList gives an empty list.
        if (!lists.isEmpty()) {
            // Items are collected through every level below the first list.
            for (const Node *item : lists.first()->all(QStringLiteral("Item"))) {
                values << item->attr("Value");
                if (item->text.isEmpty())
                    values << QStringLiteral("<item without caption>");
            }
        }
        // The values, in document order.
        return values;
    };

    // These three must exist as parameter names, spelled exactly as here.
    for (const char *fixed : {"PrinterName", "DPI", "Printerlanguage"})
        QVERIFY2(parameters.contains(QLatin1String(fixed)), fixed);
    // Every printer name offered, in document order.
    const QStringList printers = choices(parameters.value(QStringLiteral("PrinterName")));
    // At least the two printers the tests use are offered.
    QVERIFY(printers.size() >= 2);
    // Both printer names must be offered exactly as the tests send them.
    QVERIFY(printers.contains(printerA) && printers.contains(printerB));
    // 203 is the resolution designer() always passes.
    QVERIFY(choices(parameters.value(QStringLiteral("DPI"))).contains(QStringLiteral("203")));
    // The printer languages offered by the Printerlanguage parameter.
    const QStringList languages = choices(parameters.value(QStringLiteral("Printerlanguage")));
    // AUTO is first, with at least two real languages after it.
    QCOMPARE(languages.first(), QStringLiteral("AUTO"));
    // AUTO plus at least two languages.
    QVERIFY(languages.size() >= 3);

    // Page settings: one the application skips, a numeric line edit and a choice list.
    QVERIFY(parameters.contains(QStringLiteral("Printspeed")));
    // Set once a page parameter qualifies as a numeric line edit.
    bool numeric = false;
    // Set once a page parameter qualifies as a choice list.
    bool list = false;
    // Compared lowercased, so these names are skipped in any letter case; all other page
    // parameters must have a Caption.
    const QStringList fixedOrSkipped = {QStringLiteral("printername"), QStringLiteral("dpi"),
                                        QStringLiteral("printerlanguage"), QStringLiteral("printspeed"),
                                        QStringLiteral("density"), QStringLiteral("xoffset"),
                                        QStringLiteral("yoffset")};
    // Iterates the map's values: one node per distinct parameter name.
    for (const Node *p : parameters) {
        // Skipped parameters need neither a Caption nor a type.
        if (fixedOrSkipped.contains(p->attr("Name").toLower()))
            continue;
        // Every remaining parameter needs a nonempty Caption.
        QVERIFY(!p->attr("Caption").isEmpty());
        // A numeric line edit is TypeValue "number" in any case with neither a ChoiceList nor a
        // ValueList anywhere below it.
        if (p->attr("TypeValue").compare(QLatin1String("number"), Qt::CaseInsensitive) == 0
            && p->all(QStringLiteral("ChoiceList")).isEmpty() && p->all(QStringLiteral("ValueList")).isEmpty())
            numeric = true;
        // A choice list needs at least two entries.
        if (choices(p).size() >= 2)
            list = true;
    }
    // At least one numeric line edit.
    QVERIFY(numeric);
    // At least one choice list.
    QVERIFY(list);

    // Language settings: a direct child of the root, every language offered in
    // the language list, every printer matched by a language's brand.
    const Node *extended = root.child(QStringLiteral("ExtendedPrinterSettings"));
    // Looked up among the root's direct children only, not deeper.
    QVERIFY(extended);
    // At least two Language elements anywhere below it.
    const QVector<const Node *> languageNodes = extended->all(QStringLiteral("Language"));
    // At least two languages are described.
    QVERIFY(languageNodes.size() >= 2);
    // A set, so a printer matched by several brands or languages counts once.
    QSet<QString> matchedPrinters;
    // The setting names of the first language, the reference for the rest.
    QStringList firstNames;
    // Each language is checked on its own.
    for (const Node *language : languageNodes) {
        // The language's own name.
        const QString name = language->attr("Name");
        // Every described language must be offered in the Printerlanguage list.
        QVERIFY2(languages.contains(name), qPrintable(name));
        // Number of brand-to-printer matches for this language; zero fails it.
        int matches = 0;
        // Brands is split at commas with no trimming; an empty piece such as one from a trailing
        // comma fails.
        for (const QString &brand : language->attr("Brands").split(QLatin1Char(','))) {
            // Every piece of the Brands attribute must be nonempty.
            QVERIFY(!brand.isEmpty());
            // Each brand is tried against every offered printer.
            for (const QString &printer : printers) {
                // A brand matches a printer whose name starts with it in any letter case, such as
                // a brand equal to the printer name's first word.
                if (printer.startsWith(brand, Qt::CaseInsensitive)) {
                    // Recorded so the last check can see every printer covered.
                    matchedPrinters.insert(printer);
                    // Counts matches for this language only.
                    ++matches;
                }
            }
        }
        // A language whose brands match no offered printer fails, named in the message.
        QVERIFY2(matches > 0, qPrintable(name));

        // Reflects the last numeric setting seen in this language.
        bool ranged = false;
        // Reflects the last setting with a ValueList in this language.
        bool valueList = false;
        // This language's setting names, in document order.
        QStringList names;
        // All ExtendedSetting elements below the language, at any depth.
        for (const Node *setting : language->all(QStringLiteral("ExtendedSetting"))) {
            // Collected in document order for the comparison between languages.
            names << setting->attr("Name");
            // Every extended setting needs a nonempty Caption.
            QVERIFY(!setting->attr("Caption").isEmpty());
            // A setting with exactly one ValueList is a value list; valueList is assigned, not
            // combined, so the last such setting decides it.
            if (setting->all(QStringLiteral("ValueList")).size() == 1) {
                // At least two items make it a usable list.
                valueList = setting->all(QStringLiteral("Item")).size() >= 2;
                // Each item needs a nonempty Value.
                for (const Node *item : setting->all(QStringLiteral("Item")))
                    QVERIFY(!item->attr("Value").isEmpty());
            } else if (setting->attr("TypeValue").compare(QLatin1String("number"), Qt::CaseInsensitive) == 0) {
                // Min and Max must be direct children; ranged is assigned, so the last numeric
                // setting decides it.
                const Node *min = setting->child(QStringLiteral("Min"));
                const Node *max = setting->child(QStringLiteral("Max"));
                // A numeric setting without both bounds fails here.
                QVERIFY(min && max);
                bool okMin = false;
                bool okMax = false;
                // Both bounds must parse as integers with Min at most Max; "0" and "30" pass, a
                // nonnumeric bound does not.
                ranged = min->attr("Value").toInt(&okMin) <= max->attr("Value").toInt(&okMax)
                    && okMin && okMax;
            }
        }
        // Each language needs a valid range and a list of at least two items.
        QVERIFY2(ranged && valueList, qPrintable(name));
        // Widgets are made from the first language and refilled by name.
        if (firstNames.isEmpty())
            firstNames = names;
        // Every language must list the same setting names in the same order as the first.
        QCOMPARE(names, firstNames);
    }
    // Every printer offered is matched by at least one language's brand.
    QCOMPARE(matchedPrinters.size(), printers.size());
}

// Settings are stored by name regardless of letter case, and each later value replaces the earlier
// one.
void TestDriverLibrary::settingsAreKeptPerName()
{
    // A printer is needed for DeviceTest, which lists the settings in force.
    QVERIFY(setString(QStringLiteral("PrinterName"), printerA));
    QVERIFY(setString(QStringLiteral("MediaType"), QStringLiteral("thermal")));
    const QString darkness = QStringLiteral("Darkness");
    // Accepted: 5 is within the Darkness range for this printer's language.
    QCOMPARE(SetIntParameter(u16(darkness), darkness.size(), 5), 1);
    const QString lower = QStringLiteral("darkness");
    // "darkness" names the same setting, so 12 replaces 5; the report still spells it "Darkness".
    QCOMPARE(SetIntParameter(u16(lower), lower.size(), 12), 1);
    // A later value of the same name replaces "thermal".
    QVERIFY(setString(QStringLiteral("MediaType"), QStringLiteral("transfer")));

    // The report's settings list is how the stored values are read back.
    TestReport report = deviceTest();
    QCOMPARE(report.result, 1);
    // The printer name appears as it was sent.
    QVERIFY(report.text.contains(QStringLiteral("PrinterName = Valmoria LP-200")));
    // Only the last of the two Darkness values is in force.
    QVERIFY(report.text.contains(QStringLiteral("Darkness = 12")));
    // The second MediaType replaced the first.
    QVERIFY(report.text.contains(QStringLiteral("MediaType = transfer")));
    // Neither replaced value appears anywhere in the report.
    QVERIFY(!report.text.contains(QStringLiteral("= 5")));
    QVERIFY(!report.text.contains(QStringLiteral("= thermal")));

    // A refused value leaves the one in force as it was.
    QCOMPARE(SetIntParameter(u16(darkness), darkness.size(), -12), 0);
    // Values are compared case-sensitively, so "Transfer" is not "transfer".
    QVERIFY(!setString(QStringLiteral("MediaType"), QStringLiteral("Transfer")));
    // The report is read again after both refusals.
    report = deviceTest();
    // The refused -12 did not replace 12.
    QVERIFY(report.text.contains(QStringLiteral("Darkness = 12")));
    // The refused "Transfer" did not replace "transfer".
    QVERIFY(report.text.contains(QStringLiteral("MediaType = transfer")));

    // A null name of length 0 is refused by both setters with the same message.
    QCOMPARE(SetIntParameter(nullptr, 0, 1), 0);
    QCOMPARE(lastError(), QStringLiteral("A setting needs a name."));
    // The string setter refuses a null name the same way.
    QCOMPARE(SetStringParameter(nullptr, 0, u16(lower), lower.size()), 0);
    QCOMPARE(lastError(), QStringLiteral("A setting needs a name."));
}

// Each row sends its "before" pairs, then one setting by text or by number, and expects either
// acceptance or an exact refusal message.
void TestDriverLibrary::settingsOutsideWhatIsAdvertisedAreRefused_data()
{
    // Each pair is split at its first '='.
    QTest::addColumn<QStringList>("before"); // name=value pairs sent first, each accepted
    // Name of the setting under test, in the letter case sent.
    QTest::addColumn<QString>("name");
    // Value sent as text, or converted with toInt() when asNumber is set.
    QTest::addColumn<QString>("value");
    // Only rows with a numeric value set this.
    QTest::addColumn<bool>("asNumber"); // SetIntParameter instead of SetStringParameter
    // The exact last error expected when the setting is refused.
    QTest::addColumn<QString>("error");  // empty: accepted

    // Chooses the Valmoria printer, whose language the rows below call VPL.
    const QStringList valmoria{"PrinterName=Valmoria LP-200"};
    // Chooses the Tarvell printer, whose language the rows below call TSPL.
    const QStringList tarvell{"PrinterName=Tarvell TX-34"};
    // Any printer from the offered list is accepted.
    QTest::newRow("known printer") << QStringList() << "PrinterName" << "Tarvell TX-34" << false << QString();
    // The refusal lists all offered printers in order.
    QTest::newRow("unknown printer")
        << QStringList() << "PrinterName" << "Valmoria LP-999" << false
        << "The setting \"PrinterName\" does not take the value \"Valmoria LP-999\"; it takes one of: "
           "Valmoria LP-200, Valmoria LP-400, Tarvell TX-34.";
    // The setting name matches in any letter case.
    QTest::newRow("name in other letter case") << QStringList() << "printername" << "Valmoria LP-200" << false
                                               << QString();
    // Values must match exactly; the refusal lists the allowed values.
    QTest::newRow("value in other letter case")
        << QStringList() << "MediaType" << "THERMAL" << false
        << "The setting \"MediaType\" does not take the value \"THERMAL\"; it takes one of: thermal, transfer.";
    // DPI is accepted as text or as a number.
    QTest::newRow("resolution as text") << QStringList() << "DPI" << "300" << false << QString();
    QTest::newRow("resolution as number") << QStringList() << "DPI" << "600" << true << QString();
    // A resolution outside the offered list is refused, with the list given.
    QTest::newRow("resolution not offered")
        << QStringList() << "DPI" << "250" << true
        << "The setting \"DPI\" does not take the value \"250\"; it takes one of: 203, 300, 600.";
    // The offered languages are AUTO, VPL and TSPL only.
    QTest::newRow("printer language") << QStringList() << "Printerlanguage" << "ZPL" << false
                                      << "The setting \"Printerlanguage\" does not take the value \"ZPL\"; it "
                                         "takes one of: AUTO, VPL, TSPL.";
    // A free numeric setting takes negative numbers.
    QTest::newRow("free number") << QStringList() << "LabelGap" << "-3" << true << QString();
    // A whole number sent as text is accepted.
    QTest::newRow("free number as text") << QStringList() << "LabelGap" << "12" << false << QString();
    // A value with any trailing text is not a whole number.
    QTest::newRow("free number, not a number")
        << QStringList() << "LabelGap" << "3 mm" << false << "The setting \"LabelGap\" takes a whole number, not \"3 mm\".";
    // Names the driver does not describe take any text.
    QTest::newRow("a setting the driver does not describe") << QStringList() << "Comment" << "any" << false
                                                            << QString();

    // Language settings follow the printer (AUTO or no language sent) or the language sent.
    QTest::newRow("darkness at the top of VPL") << valmoria << "Darkness" << "30" << true << QString();
    QTest::newRow("darkness above VPL")
        << valmoria << "Darkness" << "31" << true
        << "The value 31 is outside the range of the setting \"Darkness\": 0 to 30 for printer language VPL.";
    // AUTO resolves to the Tarvell printer's TSPL, where the range starts at 1.
    QTest::newRow("darkness below TSPL, language AUTO")
        << tarvell + QStringList{"Printerlanguage=AUTO"} << "Darkness" << "0" << true
        << "The value 0 is outside the range of the setting \"Darkness\": 1 to 15 for printer language TSPL.";
    // Darkness also takes a whole number sent as text.
    QTest::newRow("darkness as text") << tarvell << "Darkness" << "15" << false << QString();
    QTest::newRow("darkness as text, not a number")
        << tarvell << "Darkness" << "dark" << false << "The setting \"Darkness\" takes a whole number, not \"dark\".";
    // An explicit language overrides the printer's: 20 passes VPL's 0 to 30 but fails TSPL's 1 to
    // 15.
    QTest::newRow("language sent decides")
        << valmoria + QStringList{"Printerlanguage=TSPL"} << "Darkness" << "20" << true
        << "The value 20 is outside the range of the setting \"Darkness\": 1 to 15 for printer language TSPL.";
    // CutMode values depend on the language; "batch" is not among VPL's.
    QTest::newRow("cut mode of VPL") << valmoria << "CutMode" << "end" << false << QString();
    QTest::newRow("cut mode of TSPL only")
        << valmoria << "CutMode" << "batch" << false
        << "The setting \"CutMode\" does not take the value \"batch\"; it takes one of: none, each, end.";
    // With neither printer nor language sent, a language-dependent setting cannot be checked and
    // is refused.
    QTest::newRow("cut mode, printer not chosen yet")
        << QStringList() << "CutMode" << "none" << false
        << "The setting \"CutMode\" depends on the printer language: send the printer or the printer language first.";
    // A language alone, with no printer, is enough.
    QTest::newRow("darkness, only the language chosen")
        << QStringList{"Printerlanguage=TSPL"} << "Darkness" << "15" << true << QString();
}

// Runs one row of the table above and checks both the result and, through the device test, what is
// in force afterwards.
void TestDriverLibrary::settingsOutsideWhatIsAdvertisedAreRefused()
{
    // The pairs sent before the setting under test; each must be accepted.
    QFETCH(QStringList, before);
    // The setting under test, with its value and whether it is sent as a number.
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, asNumber);
    QFETCH(QString, error);
    // The preparatory pairs must all be accepted, or the row is invalid.
    for (const QString &pair : before) {
        // The first '=' separates name from value, so a value may itself contain '='.
        const int at = pair.indexOf(QLatin1Char('='));
        // On refusal the driver's message is shown.
        QVERIFY2(setString(pair.left(at), pair.mid(at + 1)), qPrintable(lastError()));
    }
    // Rows with asNumber send value.toInt(); only numeric text is used for them.
    const int32_t result = asNumber ? SetIntParameter(u16(name), name.size(), value.toInt())
                                    : SetStringParameter(u16(name), name.size(), u16(value), value.size());
    // The device test lists the settings in force; it needs a printer.
    const bool printerSent = !before.filter(QStringLiteral("PrinterName=")).isEmpty()
        || name.compare(QLatin1String("PrinterName"), Qt::CaseInsensitive) == 0;
    // A printer is chosen only when none was sent, since switching printers could change the
    // language that language-dependent settings were checked against.
    if (!printerSent)
        QVERIFY(setString(QStringLiteral("PrinterName"), printerA));
    // An empty expected error means the setting must be accepted.
    if (error.isEmpty()) {
        // On failure the driver's message is shown.
        QVERIFY2(result == 1, qPrintable(lastError()));
        // The report lists every setting in force.
        const TestReport report = deviceTest();
        // The leading newline makes it match a whole line of the settings list, exactly as the
        // name and value were sent.
        QVERIFY2(report.text.contains(QStringLiteral("\n%1 = %2").arg(name, value)), qPrintable(report.text));
        return;
    }
    // The setting must be refused.
    QCOMPARE(result, 0);
    // The refusal message must match exactly.
    QCOMPARE(lastError(), error);
    // Nothing of the refused value is kept.
    if (name == QLatin1String("PrinterName"))
        QVERIFY(setString(QStringLiteral("PrinterName"), printerA));
    // The device test shows what is in force after the refusal.
    const TestReport report = deviceTest();
    // A refusal never breaks the device test.
    QCOMPARE(report.result, 1);
    // The refused value must not appear after any "= ", e.g. "= 31" for the rejected Darkness.
    QVERIFY2(!report.text.contains(QStringLiteral("= %1").arg(value)), qPrintable(report.text));
}

// While the designer's dialog is open, ten calls made from inside it must all fail with a message
// naming the function; after it returns, calls work again.
void TestDriverLibrary::callsWhileTheDesignerRunsAreRefused()
{
    // The designer runs an event loop of its own; whatever the caller does
    // meanwhile must not reach the driver.
    QVERIFY(setString(QStringLiteral("PrinterName"), printerA));
    // The identifier is taken before the designer opens, so the inner calls can use it.
    const QString id = openPrinter();
    // Open must have succeeded before the designer starts.
    QVERIFY(!id.isEmpty());
    // Last error after each inner call, in call order.
    QStringList refused;
    // Inner calls that returned nonzero; must stay 0.
    int accepted = 0;
    // Set at the end of the callback, so the test can see that it ran through.
    bool checked = false;
    // The callback receives the designer's dialog and makes every call from inside it.
    whenModal<QDialog>([&](QDialog *dialog) {
        // Whatever happens below, the designer closes, so a failure ends the case at once.
        struct Close
        {
            // The designer's dialog, rejected when this guard is destroyed.
            QDialog *dialog;
            // Runs on any exit from the callback, including an early return from a failed QVERIFY,
            // so the designer always returns.
            ~Close() { dialog->reject(); }
        } close{dialog};
        // Setting and document used by the inner calls.
        const QString darkness = QStringLiteral("Darkness");
        const QString document = QStringLiteral("<Data/>");
        // Each out-buffer is checked afterwards to confirm that no refused call wrote into it.
        Buffer version(VALMORIA_VERSION_CAPACITY);
        Buffer settings(VALMORIA_SETTINGS_CAPACITY);
        Buffer identifier(VALMORIA_IDENTIFIER_CAPACITY);
        Buffer nested(VALMORIA_DOCUMENT_CAPACITY);
        // Ten calls, in the same order as the names checked below.
        const QList<std::function<int32_t()>> calls = {
            [&]() { return SetIntParameter(u16(darkness), darkness.size(), 3); },
            [&]() { return setString(QStringLiteral("MediaType"), QStringLiteral("thermal")) ? 1 : 0; },
            [&]() { return Get_Version(version.data(), &version.length); },
            [&]() { return GetParametrs(settings.data(), &settings.length); },
            [&]() { return Open(identifier.data(), &identifier.length); },
            [&]() { return InitializePrinter(u16(id), id.size()); },
            [&]() { return print(id, document); },
            [&]() { return deviceTest().result; },
            [&]() { return clearQueue(id); },
            [&]() {
                // Were it not refused, the nested designer returns at once.
                qputenv("VALMORIA_DESIGNER_MODE", "accept");
                // Would run a second designer inside the first; it must be refused instead.
                const int32_t result = designer(document, &nested);
                // Cleared again so the outer designer is not affected.
                qunsetenv("VALMORIA_DESIGNER_MODE");
                // Passes the nested designer's result on like the other calls.
                return result;
            },
        };
        // Every call runs even after a failure, so each message is recorded.
        for (const auto &call : calls) {
            // Any nonzero result counts as accepted.
            if (call() != 0)
                ++accepted;
            // Recorded after every call, accepted or not.
            refused << lastError();
        }
        // The callback reached its end.
        checked = true;
        // The designer's own answer is still its own.
        QVERIFY(version.intact() && settings.intact() && identifier.intact() && nested.intact());
    });
    // The document buffer for the outer designer, which is rejected.
    Buffer out(VALMORIA_DOCUMENT_CAPACITY);
    // The guard rejects the dialog, so the designer returns 0 as a cancel.
    QCOMPARE(designer(QStringLiteral("<Data><Labels/></Data>"), &out), 0);
    // Confirms the callback actually ran its calls.
    QVERIFY(checked);
    // No inner call was accepted.
    QCOMPARE(accepted, 0);
    // One message per inner call.
    QCOMPARE(refused.size(), 10);
    // The exported function names, in the order the calls were made.
    const QStringList names{"SetIntParameter", "SetStringParameter", "Get_Version", "GetParametrs", "Open",
                            "InitializePrinter", "PrintLabels", "DeviceTest", "ClearPrintQueue", "OpenDesigner"};
    // Each message names the function that was refused.
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(refused.at(i), QStringLiteral("%1 was called while OpenDesigner is still running: the driver "
                                               "takes one call at a time.").arg(names.at(i)));
    }
    // Once the designer returns, its own cancel message replaces the refusal messages.
    QCOMPARE(lastError(), QStringLiteral("The label designer was cancelled."));

    // Once the designer has returned, calls go through again; nothing was spooled meanwhile.
    QVERIFY(QDir(spool->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    // The same setting as inside the dialog, now accepted.
    const QString darkness = QStringLiteral("Darkness");
    // Accepted once the designer has returned.
    QCOMPARE(SetIntParameter(u16(darkness), darkness.size(), 3), 1);
    // Printing works again with the identifier taken before the designer opened.
    QCOMPARE(print(id, QStringLiteral("<Data/>")), 1);
}

// Invalid pointer and length pairs are refused with a message saying which argument is wrong.
void TestDriverLibrary::badTextArgumentsAreRefused()
{
    // A four-unit name used for both name and value.
    const QString name = QStringLiteral("Name");
    // A negative name length is refused, and the message mentions the name.
    QCOMPARE(SetStringParameter(u16(name), -1, u16(name), 4), 0);
    QVERIFY(lastError().contains(QStringLiteral("name")));
    // A null value with nonzero length is refused, and the message mentions the value.
    QCOMPARE(SetStringParameter(u16(name), 4, nullptr, 3), 0);
    QVERIFY(lastError().contains(QStringLiteral("value")));
    // A null identifier with a nonzero length is refused.
    QCOMPARE(PrintLabels(nullptr, 5, u16(name), 4), 0);
    // With null buffer and null length pointer there is nothing to write to.
    QCOMPARE(Get_Version(nullptr, nullptr), 0);
    // Names the missing buffer as the reason.
    QCOMPARE(lastError(), QStringLiteral("No output buffer given."));
    // An empty value is a value.
    QCOMPARE(SetStringParameter(u16(name), 4, nullptr, 0), 1);
}

// Open fails until a PrinterName from the offered list has been sent; the last one sent counts.
void TestDriverLibrary::openNeedsAKnownPrinter()
{
    // Open is tried before any PrinterName is sent.
    Buffer none(VALMORIA_IDENTIFIER_CAPACITY);
    // Open fails before any printer is sent.
    QCOMPARE(Open(none.data(), &none.length), 0);
    // A failed Open reports length 0.
    QCOMPARE(none.length, 0);
    // A failed Open writes nothing.
    QVERIFY(none.intact());
    QCOMPARE(lastError(), QStringLiteral("No printer chosen: the PrinterName setting was not sent."));

    // A printer the driver does not know is refused when it is sent, so it never counts as chosen.
    QVERIFY(!setString(QStringLiteral("PrinterName"), QStringLiteral("Valmoria LP-999")));
    // Open still has no printer to use.
    QVERIFY(openPrinter().isEmpty());
    // The refused name left no printer chosen.
    QCOMPARE(lastError(), QStringLiteral("No printer chosen: the PrinterName setting was not sent."));

    // The last PrinterName counts.
    QVERIFY(setString(QStringLiteral("PrinterName"), printerA));
    // Replaces the first printer.
    QVERIFY(setString(QStringLiteral("PrinterName"), printerB));
    // A fresh buffer, with guards to catch an overrun.
    Buffer id(VALMORIA_IDENTIFIER_CAPACITY);
    // With a printer chosen, Open succeeds.
    QCOMPARE(Open(id.data(), &id.length), 1);
    // The identifier fits within the identifier capacity.
    QVERIFY(id.intact());
    // A nonempty identifier.
    QVERIFY(id.length > 0);
    // The identifier contains the last printer's name.
    QVERIFY(id.text().contains(printerB));
    // The identifier Open returned is accepted as is, with its reported length.
    QCOMPARE(InitializePrinter(u16(id.text()), id.length), 1);
}

// VALMORIA_OPEN_IDENTIFIER replaces what Open returns; 128 units still fit, 129 do not.
void TestDriverLibrary::openIdentifierOverride_data()
{
    // The identifier Open is made to return through the environment.
    QTest::addColumn<QString>("identifier");
    // The expected result of Open.
    QTest::addColumn<int>("result");
    // An empty override makes Open succeed with an empty identifier.
    QTest::newRow("empty") << QString() << 1;
    // Well within the identifier buffer.
    QTest::newRow("120 units") << QString(120, QLatin1Char('i')) << 1;
    // Exactly the identifier capacity.
    QTest::newRow("128 units") << QString(128, QLatin1Char('i')) << 1;
    // One unit too many: Open fails and its message gives the length 129.
    QTest::newRow("129 units") << QString(129, QLatin1Char('i')) << 0;
}

// Open must return the overriding identifier exactly, or fail without writing when it does not
// fit.
void TestDriverLibrary::openIdentifierOverride()
{
    // Fetched row values.
    QFETCH(QString, identifier);
    QFETCH(int, result);
    // Open needs a chosen printer before any override applies.
    QVERIFY(setString(QStringLiteral("PrinterName"), printerA));
    // Passed through the environment as UTF-8; the identifiers here are ASCII.
    qputenv("VALMORIA_OPEN_IDENTIFIER", identifier.toUtf8());
    // Checked for writes past the identifier capacity in every row.
    Buffer id(VALMORIA_IDENTIFIER_CAPACITY);
    // Open fails only for the identifier that does not fit.
    QCOMPARE(Open(id.data(), &id.length), result);
    // Even the failing row writes nothing past the capacity.
    QVERIFY(id.intact());
    // A successful Open returns the override exactly.
    if (result) {
        // The override comes back unchanged.
        QCOMPARE(id.text(), identifier);
    } else {
        // A failing Open reports length 0.
        QCOMPARE(id.length, 0);
        // The message gives the length that did not fit.
        QVERIFY(lastError().contains(QStringLiteral("129")));
    }
}

// Identifiers must be "VLP:" followed by a known printer name; a trailing zero inside the length
// is tolerated.
void TestDriverLibrary::identifiersAreChecked_data()
{
    // The identifier passed to all three functions.
    QTest::addColumn<QString>("identifier");
    // The expected result of each of the three functions.
    QTest::addColumn<int>("result");
    // The exact last error after the last of them; empty when they succeed.
    QTest::addColumn<QString>("error");
    // An identifier in the form Open returns.
    QTest::newRow("from Open") << QStringLiteral("VLP:Valmoria LP-200") << 1 << QString();
    // The zero is counted in the length, making it one unit longer than the text.
    QTest::newRow("with terminating zero") << QStringLiteral("VLP:Valmoria LP-200") + QChar(0) << 1 << QString();
    // An empty identifier gets its own message.
    QTest::newRow("empty") << QString() << 0 << QStringLiteral("No printer identifier given.");
    // A known prefix with an unknown printer is refused.
    QTest::newRow("unknown printer") << QStringLiteral("VLP:Valmoria LP-999") << 0
                                     << QStringLiteral("Invalid printer identifier \"VLP:Valmoria LP-999\".");
    // A printer name without the "VLP:" prefix is refused.
    QTest::newRow("garbage") << QStringLiteral("Valmoria LP-200") << 0
                             << QStringLiteral("Invalid printer identifier \"Valmoria LP-200\".");
}

// No PrinterName is sent first: the identifier alone names the printer.
void TestDriverLibrary::identifiersAreChecked()
{
    // Fetched row values.
    QFETCH(QString, identifier);
    QFETCH(int, result);
    QFETCH(QString, error);
    // The same identifier is checked by all three functions with the same expected result.
    QCOMPARE(InitializePrinter(u16(identifier), identifier.size()), result);
    // Printing also checks the identifier.
    QCOMPARE(print(identifier, QStringLiteral("<Data/>")), result);
    // Clearing the queue also checks the identifier.
    QCOMPARE(clearQueue(identifier), result);
    if (!result)
        QCOMPARE(lastError(), error);
}

// Each job is the document's UTF-8 bytes as given, numbered per printer folder in the order
// printed.
void TestDriverLibrary::printWritesEachDocumentUnchanged()
{
    // A printer is chosen so that Open returns an identifier.
    QVERIFY(setString(QStringLiteral("PrinterName"), printerA));
    // The identifier returned by Open for printer A.
    const QString id = openPrinter();
    // Open must succeed before printing.
    QVERIFY(!id.isEmpty());
    // InitializePrinter must accept the identifier before printing.
    QCOMPARE(InitializePrinter(u16(id), id.size()), 1);

    // Keeps the declaration, indentation, non-ASCII text and a no-break space, all of which must
    // reach the file unchanged.
    const QString first = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n <Labels>\n  <Label Quantity=\"2\">\n"
        "   <Record FieldName=\"Имя\" Value=\"Молоко\u00a03,2%\"/>\n  </Label>\n </Labels>\n</Data>\n");
    // An emoji and a CRLF line end must also survive unchanged.
    const QString second = QString::fromUtf8("<Data><Labels/><!-- 😀 --></Data>\r\n");
    // The first job goes into an empty queue.
    QCOMPARE(print(id, first), 1);
    // The second document becomes the second job.
    QCOMPARE(print(id, second), 1);

    // Jobs for printer A land in its own folder.
    QDir dir(spool->path() + QStringLiteral("/Valmoria_LP-200"));
    // Sorted by name, the jobs are numbered 1 and 2 in the order printed.
    QCOMPARE(dir.entryList(QDir::Files, QDir::Name),
             QStringList({QStringLiteral("job-000001.xml"), QStringLiteral("job-000002.xml")}));
    // The job file holds exactly the document's UTF-8 bytes.
    QCOMPARE(readFile(dir.filePath(QStringLiteral("job-000001.xml"))), first.toUtf8());
    // The second job holds the second document exactly.
    QCOMPARE(readFile(dir.filePath(QStringLiteral("job-000002.xml"))), second.toUtf8());

    // Another printer has a queue of its own.
    QVERIFY(setString(QStringLiteral("PrinterName"), printerB));
    // Open now returns printer B's identifier.
    const QString other = openPrinter();
    // Each printer has its own identifier.
    QVERIFY(other != id);
    // The first document again, now for printer B.
    QCOMPARE(print(other, first), 1);
    // Printer B's numbering starts at 1 in its own folder.
    QCOMPARE(QDir(spool->path() + QStringLiteral("/Tarvell_TX-34")).entryList(QDir::Files),
             QStringList({QStringLiteral("job-000001.xml")}));
    // Printer A's queue still holds two jobs.
    QCOMPARE(dir.entryList(QDir::Files).size(), 2);

    // Numbering follows what is in the queue, also across library sessions.
    Done();
    // Init starts a new session after Done.
    QVERIFY(Init(nullptr, 0));
    // Printed in a new session.
    QCOMPARE(print(id, second), 1);
    // The next number comes from the files in the queue, not from the session, so it is 3.
    QCOMPARE(dir.entryList(QDir::Files, QDir::Name).last(), QStringLiteral("job-000003.xml"));
}

// A job is written a slice of 2^20 units at a time: a pair of surrogates
// across the end of a slice comes out as the whole document written at once
// gives it.
void TestDriverLibrary::printWritesALongDocumentUnchanged_data()
{
    // Text placed so that its first unit is the last unit of the first slice.
    QTest::addColumn<QString>("around");
    // The emoji's high surrogate ends the slice and its low surrogate starts the next.
    QTest::newRow("pair across the slice end") << QString::fromUtf8("😀");
    // Two one-unit letters that take two bytes each in UTF-8, across the same boundary.
    QTest::newRow("letters outside ASCII") << QString::fromUtf8("ЖЖ");
}

// Builds a document longer than two slices with the row's text straddling the first slice end, and
// checks the job file against the document's UTF-8.
void TestDriverLibrary::printWritesALongDocumentUnchanged()
{
    // The row's text, placed at the slice end.
    QFETCH(QString, around);
    // A printer is chosen so that Open returns an identifier.
    QVERIFY(setString(QStringLiteral("PrinterName"), printerA));
    // The identifier returned by Open.
    const QString id = openPrinter();
    // InitializePrinter must accept the identifier before printing.
    QCOMPARE(InitializePrinter(u16(id), id.size()), 1);
    // Eleven units long.
    const QString start = QStringLiteral("<Data><!-- ");
    // 2^20 units per slice, the size the comment above gives.
    const int slice = 1 << 20;
    // The prefix has 11 units and is followed by 2^20 - 1 - 11 = 1048564 'a', so the row's text
    // starts at unit 1048575, the last of the first slice.
    QString document = start + QString(slice - 1 - start.size(), QLatin1Char('a')) + around
        + QString(slice, QLatin1Char('b')) + QStringLiteral(" --></Data>");
    // Confirms that placement before printing.
    QCOMPARE(document.at(slice - 1), around.at(0));
    // The long document prints in one call.
    QCOMPARE(print(id, document), 1);
    // The first job in printer A's folder.
    const QString job = spool->path() + QStringLiteral("/Valmoria_LP-200/job-000001.xml");
    // The job file must equal the whole document encoded at once.
    QCOMPARE(readFile(job), document.toUtf8());
}

// Each row is a document the driver must refuse without creating anything in the spool; only the
// message prefix is compared.
void TestDriverLibrary::printRefusesWhatIsNotAPrintDocument_data()
{
    // The document passed to PrintLabels.
    QTest::addColumn<QString>("document");
    // The expected start of the last error.
    QTest::addColumn<QString>("error");
    // Empty and broken documents share the plain prefix; only the start of the message is
    // compared.
    QTest::newRow("empty") << QString() << QStringLiteral("The print document is not valid XML");
    QTest::newRow("broken") << QStringLiteral("<Data><Labels></Data>") << QStringLiteral("The print document is not valid XML");
    // Well-formed XML whose root element is not Data.
    QTest::newRow("other root") << QStringLiteral("<Settings/>") << QStringLiteral("The print document has no Data root element.");
    // A raw U+001D character is not allowed in XML 1.0 text.
    QTest::newRow("raw control character")
        << QStringLiteral("<Data><Labels><Label><Record Value=\"a\u001Db\"/></Label></Labels></Data>")
        << QStringLiteral("The print document is not valid XML");
    // A reference to NUL is refused with the reader's own reason appended.
    QTest::newRow("reference to NUL") << QStringLiteral("<Data><Labels><Label><Record Value=\"a&#x0;b\"/></Label></Labels></Data>")
                                      << QStringLiteral("The print document is not valid XML: Invalid character reference.");
    // A reference to U+FFFE, a non-character, is refused.
    QTest::newRow("reference to a non-character") << QStringLiteral("<Data a=\"&#xFFFE;\"/>")
                                                  << QStringLiteral("The print document is not valid XML");
    // Data plus 256 nested g elements makes 257 levels, one more than allowed.
    QTest::newRow("257 levels") << QStringLiteral("<Data>") + QStringLiteral("<g>").repeated(256)
                                       + QStringLiteral("</g>").repeated(256) + QStringLiteral("</Data>")
                                << QStringLiteral("The print document is nested more than 256 levels deep.");
    // Far deeper nesting gets the same message.
    QTest::newRow("25000 levels") << QStringLiteral("<Data>") + QStringLiteral("<g>").repeated(25000)
                                         + QStringLiteral("</g>").repeated(25000) + QStringLiteral("</Data>")
                                  << QStringLiteral("The print document is nested more than 256 levels deep.");
    // Starts a DTD declaring entities that nest ten levels deep.
    QString laughs = QStringLiteral("<!DOCTYPE Data [<!ENTITY l0 \"lol\">");
    for (int i = 1; i < 10; ++i)
        laughs += QStringLiteral("<!ENTITY l%1 \"%2\">").arg(i).arg(QStringLiteral("&l%1;").arg(i - 1).repeated(10));
    // Refused as invalid XML.
    QTest::newRow("billion laughs") << laughs + QStringLiteral("]><Data>&l9;</Data>")
                                    << QStringLiteral("The print document is not valid XML");
    // Each reference stays below the reader's limit per entity; all of them do not.
    QTest::newRow("many big references")
        << QStringLiteral("<!DOCTYPE Data [<!ENTITY big \"%1\">]><Data>%2<e a=\"&big;\"/></Data>")
               .arg(QString(4000, QLatin1Char('x')), QStringLiteral("&big;").repeated(300))
        << QStringLiteral("The print document's entities expand to more than 1048576 characters.");
}

// The identifier is built by hand, so no setting is needed before printing.
void TestDriverLibrary::printRefusesWhatIsNotAPrintDocument()
{
    // The document to refuse and the expected start of the message.
    QFETCH(QString, document);
    QFETCH(QString, error);
    // Every document in the table is refused.
    QCOMPARE(print(QStringLiteral("VLP:") + printerA, document), 0);
    // Only the start of the message is compared; the full message shows on failure.
    QVERIFY2(lastError().startsWith(error), qPrintable(lastError()));
    // Not even the printer folder is created for a refused document.
    QVERIFY(QDir(spool->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// Control characters such as the GS1 group separator travel as character
// references; the spooled job is the document unchanged.
void TestDriverLibrary::printAcceptsControlCharacterReferences()
{
    // Hexadecimal and decimal, upper and lower case, leading zeros and tab references all pass,
    // though XML 1.0 forbids references to most control characters.
    const QString document = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n <Labels>\n  <Label Quantity=\"1\">\n"
        "   <Record FieldName=\"GS1\" Value=\"(01)0460&#x1d;(10)A&#x1;&#29;&#x0001F;&#x9;\"/>\n"
        "   <Record FieldName=\"Text\">&#x1D;&#8;</Record>\n  </Label>\n </Labels>\n</Data>\n");
    // The document with control references prints.
    QCOMPARE(print(QStringLiteral("VLP:") + printerA, document), 1);
    // The first job in printer A's folder.
    const QString job = spool->path() + QStringLiteral("/Valmoria_LP-200/job-000001.xml");
    // The job holds the references as written, not the characters they stand for.
    QCOMPARE(readFile(job), document.toUtf8());
    // A reference that is not well-formed after one that is still counts as
    // an error, at the place where it would be without the first one.
    QCOMPARE(print(QStringLiteral("VLP:") + printerA, QStringLiteral("<Data a=\"&#x41;\" b=\"&#x1D\"/>")), 0);
    // The message for the ordinary case.
    const QString plain = lastError();
    // The message must start with the invalid-XML prefix.
    QVERIFY2(plain.startsWith(QStringLiteral("The print document is not valid XML")), qPrintable(plain));
    // The same error, now after a control-character reference.
    QCOMPARE(print(QStringLiteral("VLP:") + printerA, QStringLiteral("<Data a=\"&#x1D;\" b=\"&#x1D\"/>")), 0);
    // A preceding control reference must not change the message, the reported place included.
    QCOMPARE(lastError(), plain);
}

// With VALMORIA_SPOOL_DIR unset, jobs go below the generic data location, which test mode keeps
// apart from real user data.
void TestDriverLibrary::printUsesDefaultSpoolDirectory()
{
    // init set the variable; it is removed for this test only.
    qunsetenv("VALMORIA_SPOOL_DIR");
    // The default spool root, with printer B's folder below it.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/ValmoriaSpool/Tarvell_TX-34");
    // Cleared first so numbering starts at 1 whatever an earlier run left.
    QDir(dir).removeRecursively();
    // Print with printer B's identifier built by hand.
    QCOMPARE(print(QStringLiteral("VLP:") + printerB, QStringLiteral("<Data/>")), 1);
    // The first job in the default folder holds the document.
    QCOMPARE(readFile(dir + QStringLiteral("/job-000001.xml")), QByteArray("<Data/>"));
    // Removes what this test created.
    QVERIFY(QDir(dir).removeRecursively());
}

// The queue may hold anything when a job comes: the job takes the number
// after the highest job there, in the six-digit form for as long as it
// fits, and nothing that was there changes.
void TestDriverLibrary::jobNumbering_data()
{
    // Names already in the queue before the job is printed.
    QTest::addColumn<QStringList>("present"); // a trailing "/" makes a directory
    // The name the new job must get.
    QTest::addColumn<QString>("job");
    // An empty queue starts at 1.
    QTest::newRow("empty queue") << QStringList() << "job-000001.xml";
    // Gaps are not filled: the number follows the highest, 5.
    QTest::newRow("gaps") << QStringList{"job-000001.xml", "job-000005.xml"} << "job-000006.xml";
    // Only names of the form job-<digits>.xml count: letters, a sign, another extension, a suffix
    // and a hidden file are ignored, so 2 is the highest.
    QTest::newRow("foreign files")
        << QStringList{"job-000002.xml", "job-abc.xml", "job-12x.xml", "job-+7.xml", "notes.txt",
                       "job-000900.xml.bak", ".job-1-1.part"}
        << "job-000003.xml";
    // The highest number decides, wherever it appears in the listing.
    QTest::newRow("higher number present") << QStringList{"job-000003.xml", "job-000010.xml"} << "job-000011.xml";
    // A directory under the next name still takes that number, so the job becomes 2.
    QTest::newRow("directory under the next name") << QStringList{"job-000001.xml/"} << "job-000002.xml";
    // After 999999 the name grows to seven digits.
    QTest::newRow("last six-digit number") << QStringList{"job-999999.xml"} << "job-1000000.xml";
    // The seven-digit number is the highest, so 1000001 follows.
    QTest::newRow("beyond six digits") << QStringList{"job-000004.xml", "job-1000000.xml"} << "job-1000001.xml";
    // A twenty-digit number too large to go on from is ignored, leaving 2 as the highest.
    QTest::newRow("number too long to go on from")
        << QStringList{"job-000002.xml", "job-99999999999999999999.xml"} << "job-000003.xml";
}

// Fills printer A's queue with the row's entries, prints one job, and checks that exactly one new
// file appears and nothing else changes.
void TestDriverLibrary::jobNumbering()
{
    // Fetched row values.
    QFETCH(QStringList, present);
    QFETCH(QString, job);
    // Printer A's queue folder inside this test's spool.
    const QString path = spool->path() + QStringLiteral("/Valmoria_LP-200");
    // Created beforehand so the entries can be placed in it.
    QVERIFY(QDir().mkpath(path));
    // Each file holds its own name, so any change to an existing file shows in the comparison.
    for (const QString &name : present) {
        if (name.endsWith(QLatin1Char('/')))
            QVERIFY(QDir(path).mkdir(name.chopped(1)));
        else
            writeFile(path + QLatin1Char('/') + name, name.toUtf8());
    }
    // Snapshot of every entry, hidden ones included.
    const QMap<QString, QByteArray> before = filesIn(path);

    // A small valid document.
    const QString document = QStringLiteral("<Data><Labels/></Data>");
    // The job must be written despite whatever is in the queue.
    QCOMPARE(print(QStringLiteral("VLP:") + printerA, document), 1);
    // The snapshot from before the print.
    QMap<QString, QByteArray> expected = before;
    // The new job added to the snapshot is the whole expected state.
    expected.insert(job, document.toUtf8());
    // Exactly one new file, all others unchanged.
    QCOMPARE(filesIn(path), expected);
}

// Other programs may write into the same queue at any time; the driver
// never replaces what they wrote, and a queue that was printed and emptied
// by someone else starts again at 1.
void TestDriverLibrary::jobsOfOtherWritersAreNeverOverwritten()
{
    // Printer A's identifier, built by hand.
    const QString id = QStringLiteral("VLP:") + printerA;
    // Printer A's queue folder.
    const QString path = spool->path() + QStringLiteral("/Valmoria_LP-200");
    // The driver's own first job.
    QCOMPARE(print(id, QStringLiteral("<Data/>")), 1);
    // Other writers add jobs 2 and 3 directly in the folder.
    writeFile(path + QStringLiteral("/job-000002.xml"), "theirs 2");
    writeFile(path + QStringLiteral("/job-000003.xml"), "theirs 3");
    // The next job takes 4, after the others' files.
    QCOMPARE(print(id, QStringLiteral("<Data a=\"4\"/>")), 1);
    // Each writer's file is still its own.
    QMap<QString, QByteArray> expected{{"job-000001.xml", "<Data/>"},
                                       {"job-000002.xml", "theirs 2"},
                                       {"job-000003.xml", "theirs 3"},
                                       {"job-000004.xml", "<Data a=\"4\"/>"}};
    // No existing file was replaced.
    QCOMPARE(filesIn(path), expected);

    // The queue was printed: every job is gone.
    for (const QString &name : expected.keys())
        QVERIFY(QFile::remove(path + QLatin1Char('/') + name));
    // With the folder empty, numbering starts again.
    QCOMPARE(print(id, QStringLiteral("<Data/>")), 1);
    // The only job is number 1 again.
    QCOMPARE(filesIn(path), (QMap<QString, QByteArray>{{"job-000001.xml", "<Data/>"}}));
}

// A job or a record of the designer's document that does not fit on the
// disk fails with the reason and leaves the file as it was; nothing half
// written stays behind. Small writes wait in the file's buffer, large ones
// go to the disk at once: both must fail.
void TestDriverLibrary::writeThatDoesNotFitLeavesTheFileAsItWas_data()
{
    // True writes through the designer's received-document record, false prints a job.
    QTest::addColumn<bool>("record");
    // For 600 characters the limit is 300 bytes.
    QTest::addColumn<int>("size"); // of the document, in characters; the disk takes half
    // A job small enough to wait in the file's buffer.
    QTest::newRow("small job") << false << 600;
    // Larger than the write buffer, so written at once.
    QTest::newRow("job larger than the write buffer") << false << 100000;
    // 3,000,000 characters span three slices of 2^20.
    QTest::newRow("job of several slices") << false << 3000000;
    // The received-document record with a small document.
    QTest::newRow("small record") << true << 600;
    // The received-document record with a large document.
    QTest::newRow("record larger than the write buffer") << true << 100000;
}

// Writes once to set a known state, then writes a document larger than the file size limit and
// expects the exact error and an unchanged folder; with the limit gone, the same write succeeds to
// the same file.
void TestDriverLibrary::writeThatDoesNotFitLeavesTheFileAsItWas()
{
    if (ranInChildProcess())
        return;
    // Fetched row values.
    QFETCH(bool, record);
    QFETCH(int, size);
    const QString start = QStringLiteral("<Data><!-- ");
    const QString end = QStringLiteral(" --></Data>");
    // Exactly size characters, all ASCII so bytes equal characters: for 600 that is 11 + 578 + 11.
    const QString document = start + QString(size - start.size() - end.size(), QLatin1Char('x')) + end;
    // The folder compared before and after the failing write.
    const QString path = record ? scratch->path() : spool->path() + QStringLiteral("/Valmoria_LP-200");
    // The first print takes job-000001.xml, so the failing job is job-000002.xml; the record
    // always goes to received.xml.
    const QString file = path + (record ? QStringLiteral("/received.xml") : QStringLiteral("/job-000002.xml"));
    // Printer A's identifier, built by hand.
    const QString id = QStringLiteral("VLP:") + printerA;
    // Accept mode lets the designer return at once without a dialog.
    qputenv("VALMORIA_DESIGNER_MODE", "accept");
    // Each designer call records its input in this file.
    qputenv("VALMORIA_DESIGNER_RECEIVED", scratch->filePath(QStringLiteral("received.xml")).toUtf8());
    // The designer's document buffer.
    Buffer out(VALMORIA_DOCUMENT_CAPACITY);
    // The same call is used before, during and after the limit.
    const auto write = [&](const QString &text) { return record ? designer(text, &out) : print(id, text); };
    // Sets the known state, either job-000001.xml or a received.xml holding this text.
    QCOMPARE(write(QStringLiteral("<Data>before</Data>")), 1);
    // Snapshot after the first write.
    const QMap<QString, QByteArray> before = filesIn(path);

    {
        // Only writes inside this scope are held to half the document's size.
        FileSizeLimit limit(size / 2);
        // The limit must be in force, or the row proves nothing.
        QVERIFY(limit.applied());
        // The document does not fit under the limit.
        QCOMPARE(write(document), 0);
    }
    // The message names the file and the reason.
    const QString expected = record ? QStringLiteral("Cannot record the received document in \"%1\": File too large")
                                    : QStringLiteral("Cannot write the print job \"%1\": File too large");
    // The expected message with the file's path filled in.
    QCOMPARE(lastError(), expected.arg(file));
    // Nothing half-written or left over: received.xml still holds the earlier text, and no
    // job-000002.xml exists.
    QCOMPARE(filesIn(path), before);

    // Once there is room again, the next write goes where this one would have.
    QCOMPARE(write(document), 1);
    // The file now holds the whole document.
    QCOMPARE(readFile(file), document.toUtf8());
}

// Clearing removes only the named printer's jobs, and the next job starts again at 1.
void TestDriverLibrary::clearPrintQueueEmptiesOnlyThatPrinter()
{
    // Printer A's identifier, built by hand.
    const QString a = QStringLiteral("VLP:") + printerA;
    // Printer B's identifier, built by hand.
    const QString b = QStringLiteral("VLP:") + printerB;
    // Nothing printed yet: an empty queue clears fine.
    QCOMPARE(clearQueue(a), 1);

    // Two jobs for printer A.
    QCOMPARE(print(a, QStringLiteral("<Data/>")), 1);
    QCOMPARE(print(a, QStringLiteral("<Data/>")), 1);
    // One job for printer B.
    QCOMPARE(print(b, QStringLiteral("<Data/>")), 1);
    // DeviceTest reports on the chosen printer.
    QVERIFY(setString(QStringLiteral("PrinterName"), printerA));
    // The remark counts only printer A's jobs: 2, not 3.
    QCOMPARE(deviceTest().remark, QStringLiteral("2 job(s) waiting in the print queue."));

    // As the application passes it: zero-terminated, length without the zero.
    const QString terminated = a + QChar(0);
    // The length excludes the trailing zero.
    QCOMPARE(ClearPrintQueue(u16(terminated), a.size()), 1);
    // Printer A's queue folder.
    QDir dirA(spool->path() + QStringLiteral("/Valmoria_LP-200"));
    // Printer A's queue is empty.
    QVERIFY(dirA.entryList(QDir::Files).isEmpty());
    // Printer B's queue is untouched.
    QCOMPARE(QDir(spool->path() + QStringLiteral("/Tarvell_TX-34")).entryList(QDir::Files).size(), 1);
    // With nothing waiting, the remark is empty.
    QCOMPARE(deviceTest().remark, QString());

    // A job after clearing.
    QCOMPARE(print(a, QStringLiteral("<Data/>")), 1);
    // Numbering starts again at 1.
    QCOMPARE(dirA.entryList(QDir::Files), QStringList({QStringLiteral("job-000001.xml")}));
}

// DeviceTest fails without a printer; with one it reports the resolved language and the settings
// in force, and warns in the remark when the language does not suit the printer.
void TestDriverLibrary::deviceTestReportsSettingsAndWarnings()
{
    // No printer has been sent yet.
    TestReport report = deviceTest();
    // Without a printer the device test fails.
    QCOMPARE(report.result, 0);
    // The same message as Open without a printer.
    QCOMPARE(lastError(), QStringLiteral("No printer chosen: the PrinterName setting was not sent."));

    // Printer B with AUTO language.
    QVERIFY(setString(QStringLiteral("PrinterName"), printerB));
    // Sets AUTO explicitly.
    QVERIFY(setString(QStringLiteral("Printerlanguage"), QStringLiteral("AUTO")));
    // The resolution sent as text.
    QVERIFY(setString(QStringLiteral("DPI"), QStringLiteral("300")));
    // The report after the three settings.
    report = deviceTest();
    // The device test succeeds with a printer.
    QCOMPARE(report.result, 1);
    // Settings are listed in the order sent; AUTO is shown with the language it resolves to for
    // this printer, TSPL.
    QCOMPARE(report.text, QStringLiteral("Printer \"Tarvell TX-34\" is ready (printer language AUTO, TSPL).\n"
                                         "Settings in force:\nPrinterName = Tarvell TX-34\n"
                                         "Printerlanguage = AUTO\nDPI = 300"));
    // No warning when the language suits.
    QCOMPARE(report.remark, QString());

    // VPL does not suit printer B.
    QVERIFY(setString(QStringLiteral("Printerlanguage"), QStringLiteral("VPL")));
    // The report with a language that does not suit.
    report = deviceTest();
    // A mismatch is only a warning; the test still succeeds.
    QCOMPARE(report.result, 1);
    // The chosen language is shown without resolving.
    QVERIFY(report.text.contains(QStringLiteral("(printer language VPL)")));
    // The warning names language and printer.
    QCOMPARE(report.remark, QStringLiteral("The printer language \"VPL\" does not suit printer \"Tarvell TX-34\"."));
}

// A report that does not fit fails as a whole instead of being cut short.
void TestDriverLibrary::deviceTestThatDoesNotFitFails()
{
    // A printer is needed for the test to run.
    QVERIFY(setString(QStringLiteral("PrinterName"), printerA));
    // A 1000-character Comment is listed in the report, making it longer than its buffer.
    QVERIFY(setString(QStringLiteral("Comment"), QString(1000, QLatin1Char('c'))));
    // Report and remark buffers of the documented capacity.
    Buffer text(VALMORIA_DEVICETEST_CAPACITY);
    Buffer remark(VALMORIA_DEVICETEST_CAPACITY);
    // DeviceTest fails rather than cutting the report.
    QCOMPARE(DeviceTest(text.data(), &text.length, remark.data(), &remark.length), 0);
    // Both lengths are 0.
    QCOMPARE(text.length, 0);
    QCOMPARE(remark.length, 0);
    // Neither buffer receives a partial report.
    QVERIFY(text.intact() && remark.intact());
    // The message starts with this reason.
    QVERIFY(lastError().startsWith(QStringLiteral("The device test report is too long")));
}

// VALMORIA_DESIGNER_MODE chooses how the designer answers without a dialog: returning the input,
// returning a file's contents, cancelling, or rejecting an unknown mode.
void TestDriverLibrary::designerTestModes_data()
{
    // Value for VALMORIA_DESIGNER_MODE.
    QTest::addColumn<QByteArray>("mode");
    // A null value means the file is not written.
    QTest::addColumn<QByteArray>("file"); // contents of VALMORIA_DESIGNER_FILE, null = no file
    // The expected designer result.
    QTest::addColumn<int>("result");
    // For failures only the start of the last error is compared.
    QTest::addColumn<QString>("expected"); // returned document or last error prefix

    // The document every row passes to the designer.
    const QString input = QStringLiteral("<Data><Formatting Height=\"80\" Width=\"60\"/><Labels/></Data>");
    // Non-ASCII content checks that the file is read as UTF-8.
    const QByteArray edited = QStringLiteral("<Data><Formatting><text id=\"ä\"/></Formatting></Data>\n").toUtf8();
    // Accept returns the input unchanged.
    QTest::newRow("accept") << QByteArray("accept") << QByteArray() << 1 << input;
    // accept-file returns the file's content decoded from UTF-8.
    QTest::newRow("accept-file") << QByteArray("accept-file") << edited << 1 << QString::fromUtf8(edited);
    // QByteArray("") is empty but not null, so an empty file is written and an empty document
    // returned.
    QTest::newRow("accept empty file") << QByteArray("accept-file") << QByteArray("") << 1 << QString();
    // A null value writes no file, so reading it fails.
    QTest::newRow("accept-file missing") << QByteArray("accept-file") << QByteArray() << 0
                                         << QStringLiteral("Cannot read the designer file");
    // Cancel fails with the same message as cancelling the dialog.
    QTest::newRow("cancel") << QByteArray("cancel") << QByteArray() << 0
                            << QStringLiteral("The label designer was cancelled.");
    // An unknown mode is refused by name.
    QTest::newRow("unknown mode") << QByteArray("later") << QByteArray() << 0
                                  << QStringLiteral("Unknown designer mode \"later\".");
}

// Sets the mode and file paths, runs the designer, checks its answer, and confirms that the input
// was recorded in every mode.
void TestDriverLibrary::designerTestModes()
{
    // Fetched row values.
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, file);
    QFETCH(int, result);
    QFETCH(QString, expected);

    // The same document as in the table.
    const QString input = QStringLiteral("<Data><Formatting Height=\"80\" Width=\"60\"/><Labels/></Data>");
    // Where the designer records its input.
    const QString received = scratch->filePath(QStringLiteral("received.xml"));
    // The file accept-file reads.
    const QString source = scratch->filePath(QStringLiteral("designed.xml"));
    // The designer's test mode.
    qputenv("VALMORIA_DESIGNER_MODE", mode);
    // Each call records its input here.
    qputenv("VALMORIA_DESIGNER_RECEIVED", received.toUtf8());
    // The file that accept-file reads.
    qputenv("VALMORIA_DESIGNER_FILE", source.toUtf8());
    // Only written when the row gives content.
    if (!file.isNull())
        writeFile(source, file);

    // The designer's document buffer.
    Buffer out(VALMORIA_DOCUMENT_CAPACITY);
    // The designer's result must match the row.
    QCOMPARE(designer(input, &out), result);
    // No mode writes past the document capacity.
    QVERIFY(out.intact());
    // On success the returned document must match exactly.
    if (result) {
        // On success the document matches exactly.
        QCOMPARE(out.text(), expected);
    } else {
        // On failure nothing is returned.
        QCOMPARE(out.length, 0);
        // Only the start of the message is compared.
        QVERIFY2(lastError().startsWith(expected), qPrintable(lastError()));
    }
    // The input is recorded even when the designer then fails.
    QCOMPARE(readFile(received), input.toUtf8());
}

// A returned document one unit over capacity fails with both counts in the message; exactly the
// capacity fits.
void TestDriverLibrary::designerDocumentTooLong()
{
    // The file accept-file reads.
    const QString source = scratch->filePath(QStringLiteral("big.xml"));
    // One 'x' more than the capacity; each ASCII byte becomes one UTF-16 unit.
    QByteArray big(VALMORIA_DOCUMENT_CAPACITY + 1, 'x');
    // Written as the designer's file.
    writeFile(source, big);
    // accept-file mode reads that file.
    qputenv("VALMORIA_DESIGNER_MODE", "accept-file");
    qputenv("VALMORIA_DESIGNER_FILE", source.toUtf8());
    // The document buffer.
    Buffer out(VALMORIA_DOCUMENT_CAPACITY);
    // The oversize document fails.
    QCOMPARE(designer(QStringLiteral("<Data/>"), &out), 0);
    // Nothing is returned.
    QCOMPARE(out.length, 0);
    // Nothing is written.
    QVERIFY(out.intact());
    // The message gives both counts.
    QCOMPARE(lastError(), QStringLiteral("The label document is too long: 4194305 UTF-16 units, "
                                         "the designer returns at most 4194304."));

    // Exactly the capacity fits.
    big.chop(1);
    // The file now fills the capacity exactly.
    writeFile(source, big);
    // A fresh buffer for the fitting document.
    Buffer full(VALMORIA_DOCUMENT_CAPACITY);
    // Exactly the capacity fits.
    QCOMPARE(designer(QStringLiteral("<Data/>"), &full), 1);
    // The reported length equals the capacity.
    QCOMPARE(full.length, VALMORIA_DOCUMENT_CAPACITY);
    // Filling the buffer completely leaves the guards unchanged.
    QVERIFY(full.intact());
}

// The dialog shows the input in a plain text editor named "documentEdit"; text typed at the end
// and confirmed with OK is returned.
void TestDriverLibrary::designerDialogEditsDocument()
{
    // Non-ASCII text and line ends must appear in the editor as given.
    const QString input = QStringLiteral("<Data>\n <Labels Имя=\"Ёж\"/>\n</Data>\n");
    // The editor's text as shown.
    QString shown;
    // The dialog's title.
    QString title;
    // The callback receives the designer's dialog.
    whenModal<QDialog>([&](QDialog *dialog) {
        // The title is read before any edit.
        title = dialog->windowTitle();
        // The editor is found by its object name.
        auto *edit = dialog->findChild<QPlainTextEdit *>(QStringLiteral("documentEdit"));
        // Without the editor nothing is clicked, shown stays empty, and the comparison below
        // fails.
        if (!edit)
            return;
        // The editor's text before the edit.
        shown = edit->toPlainText();
        // The typing goes at the end.
        edit->moveCursor(QTextCursor::End);
        // Typed as key presses, as a user would.
        QTest::keyClicks(edit, QStringLiteral("<!-- checked -->"));
        // OK confirms the edit.
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
    // The designer's document buffer.
    Buffer out(VALMORIA_DOCUMENT_CAPACITY);
    // OK makes the designer succeed.
    QCOMPARE(designer(input, &out), 1);
    // The editor showed the input exactly.
    QCOMPARE(shown, input);
    // The title contains the DPI designer() passes.
    QVERIFY(title.contains(QStringLiteral("203")));
    // Nothing past the document capacity.
    QVERIFY(out.intact());
    // The returned document is the input plus the typed text.
    QCOMPARE(out.text(), input + QStringLiteral("<!-- checked -->"));
}

// Cancel discards edits, fails with the cancel message, and still leaves the original input
// recorded.
void TestDriverLibrary::designerDialogCancel()
{
    // Where the designer records its input.
    const QString received = scratch->filePath(QStringLiteral("received.xml"));
    // Each call records its input here.
    qputenv("VALMORIA_DESIGNER_RECEIVED", received.toUtf8());
    // Set when the dialog appears.
    bool seen = false;
    // The callback receives the designer's dialog.
    whenModal<QDialog>([&](QDialog *dialog) {
        // The dialog appeared.
        seen = true;
        // The first plain text editor found.
        auto *edit = dialog->findChild<QPlainTextEdit *>();
        // Replaced text that Cancel must discard.
        edit->setPlainText(QStringLiteral("<Data/>"));
        // Cancel discards the edit.
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel),
                          Qt::LeftButton);
    });
    // The designer's document buffer.
    Buffer out(VALMORIA_DOCUMENT_CAPACITY);
    // Cancel makes the designer fail.
    QCOMPARE(designer(QStringLiteral("<Data><Labels/></Data>"), &out), 0);
    // The dialog appeared.
    QVERIFY(seen);
    // Nothing is returned.
    QCOMPARE(out.length, 0);
    // Nothing is written.
    QVERIFY(out.intact());
    // The cancel message.
    QCOMPARE(lastError(), QStringLiteral("The label designer was cancelled."));
    // The record holds the input as received, not the edited text.
    QCOMPARE(readFile(received), QByteArray("<Data><Labels/></Data>"));
}

void TestDriverLibrary::designerDialogUntouchedReturnsInputExactly()
{
    // Line ends and no-break spaces must survive a round trip through the editor.
    const QString input = QStringLiteral("<Data>\r\n <Labels Value=\"a\u00a0b\"/>\r\n</Data>");
    // The dialog is confirmed without any edit.
    whenModal<QDialog>([](QDialog *dialog) {
        // OK without any edit.
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
    // The designer's document buffer.
    Buffer out(VALMORIA_DOCUMENT_CAPACITY);
    // The designer succeeds.
    QCOMPARE(designer(input, &out), 1);
    // Untouched, the output equals the input, CRLF and no-break space included.
    QCOMPARE(out.text(), input);

    // An edited document keeps its no-break space too.
    whenModal<QDialog>([](QDialog *dialog) {
        // The first plain text editor found.
        auto *edit = dialog->findChild<QPlainTextEdit *>();
        // The cursor moves to the start of the text.
        edit->moveCursor(QTextCursor::Start);
        // Deletes the first character, the '<' of "<Data>".
        QTest::keyClick(edit, Qt::Key_Delete);
        // OK confirms the one-character edit.
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
    // LF line ends only.
    const QString plain = QStringLiteral("<Data>\n <Labels Value=\"a\u00a0b\"/>\n</Data>");
    // A second buffer for the edited document.
    Buffer edited(VALMORIA_DOCUMENT_CAPACITY);
    // The edited document is returned.
    QCOMPARE(designer(plain, &edited), 1);
    // The output is the input minus its first character, with the no-break space kept.
    QCOMPARE(edited.text(), plain.mid(1));
}

// Rows pair an input document with the text the editor must show: a Formatting element with no
// content gets two example items, anything else is shown as given.
void TestDriverLibrary::designerStartsAnEmptyLabelFromTheExample_data()
{
    // A data item and a static text item; %1 indents the second item as the first is indented.
    const QString items = QStringLiteral("<text id=\"field1\" fieldname=\"Field 1\" static=\"false\" value=\"\"/>\n"
                                         "%1<text id=\"text1\" static=\"true\" value=\"Label text\"/>\n");
    // A data description that must stay unchanged after the inserted example.
    const QString description = QStringLiteral(" <ExpressionData appId=\"A\">\n  <Table serviceName=\"DATA_SOURCE\"/>\n"
                                               " </ExpressionData>\n");
    // The input passed to the designer.
    QTest::addColumn<QString>("input");
    // What the editor shows and the designer returns.
    QTest::addColumn<QString>("shown");
    // What a new template brings: the empty label with the data description.
    QTest::newRow("new template")
        << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n <Formatting Height=\"80\" Width=\"60\"/>\n"
                          " <Labels/>\n") + description + QStringLiteral("</Data>\n")
        << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n <Formatting Height=\"80\" Width=\"60\">\n  ")
               + items.arg(QStringLiteral("  ")) + QStringLiteral(" </Formatting>\n <Labels/>\n") + description
               + QStringLiteral("</Data>\n");
    // An open and close pair holding only a line break gets the items indented by one space.
    QTest::newRow("open and close tags")
        << QStringLiteral("<Data><Formatting Height=\"40\" Width=\"60\">\n</Formatting><Labels Имя=\"Ёж\"/></Data>")
        << QStringLiteral("<Data><Formatting Height=\"40\" Width=\"60\">\n ") + items.arg(QStringLiteral(" "))
               + QStringLiteral("</Formatting><Labels Имя=\"Ёж\"/></Data>");
    // An empty input yields the whole default document with the example.
    QTest::newRow("nothing at all")
        << QString()
        << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n <Formatting Height=\"80\" Width=\"60\">\n  ")
               + items.arg(QStringLiteral("  ")) + QStringLiteral(" </Formatting>\n <Labels/>\n</Data>\n");
    // A Formatting that already has items is shown unchanged.
    const QString drawn = QStringLiteral("<Data><Formatting><text id=\"a\" static=\"true\"/></Formatting></Data>");
    // Shown and returned unchanged.
    QTest::newRow("label with items") << drawn << drawn;
    // A comment inside Formatting counts as content, so nothing is inserted.
    const QString remark = QStringLiteral("<Data><Formatting> <!-- later --> </Formatting></Data>");
    // The commented Formatting is left as is.
    QTest::newRow("remark in the label") << remark << remark;
    // A root other than Data is left as is.
    const QString other = QStringLiteral("<Label><Formatting/></Label>");
    // Shown and returned unchanged.
    QTest::newRow("not a label document") << other << other;
}

// A label without items opens on a small example; accepting it unchanged
// gives back the example as shown.
void TestDriverLibrary::designerStartsAnEmptyLabelFromTheExample()
{
    // The document passed in and the text expected in the editor.
    QFETCH(QString, input);
    QFETCH(QString, shown);
    // Editor text captured in the dialog.
    QString seen;
    // The callback receives the designer's dialog.
    whenModal<QDialog>([&](QDialog *dialog) {
        // The editor is found by name; the text stays empty if it is missing.
        if (auto *edit = dialog->findChild<QPlainTextEdit *>(QStringLiteral("documentEdit")))
            seen = edit->toPlainText();
        // OK confirms the text as shown.
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    // The designer's document buffer.
    Buffer out(VALMORIA_DOCUMENT_CAPACITY);
    // OK makes the designer succeed.
    QCOMPARE(designer(input, &out), 1);
    // The editor showed the expected text.
    QCOMPARE(seen, shown);
    // Confirmed unchanged, the output equals what was shown.
    QCOMPARE(out.text(), shown);
    // Nothing is written past the capacity.
    QVERIFY(out.intact());
    // Unchanged rows need no further check.
    if (shown == input)
        return;
    // The example is a well-formed label: one data item and one static item.
    QXmlStreamReader reader(out.text());
    // The static attribute of each text element, in document order.
    QStringList items;
    // Reads until the end or an error.
    while (!reader.atEnd()) {
        // Collects the static attribute of every text element in document order.
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("text"))
            items << reader.attributes().value(QLatin1String("static")).toString();
    }
    // The example parses without error.
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    // Exactly one data item ("false") followed by one static item ("true").
    QCOMPARE(items, QStringList({QStringLiteral("false"), QStringLiteral("true")}));
}

// QTEST_MAIN supplies main() and runs every private slot; the moc include below is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestDriverLibrary)
#include "tst_driver_library.moc"
