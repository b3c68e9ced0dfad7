#include "sources/autoupdatecsvfile.h"
#include "sources/csvreader.h"
#include "sources/sourcesettings.h"
#include "sources/watcherdatabase.h"
#include "store/tableaccess.h"
#include "sources_readerharness.h"
#include "store_sourcerecords.h"
#include "files_nonregular.h"
#include "testutil.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>

namespace {

// Counted after every scan of a changed file: the test knows a scan happened.
std::atomic<int> scanCount{0};

void countScans(const char *)
{
    ++scanCount;
}

QStringList row(const QString &a, const QString &b)
{
    return {QStringLiteral("true"), a, b, QStringLiteral("1")};
}

} // namespace

class TestWatcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void databaseIsCreatedInTheDataLocation();
    void blockedDataLocationRefusesParameters();
    void refusesUnparseableSettings();

    void appendedLineReportedOnce();
    void identicalAndRecordedLines();
    void crlfLines();
    void firstLineNeverReported_data();
    void firstLineNeverReported();
    void tabSeparator();
    void encodings_data();
    void encodings();
    void rewrittenFileReportsOnlyUnrecordedLines();
    void changedLineOfAGrownFileIsReported_data();
    void changedLineOfAGrownFileIsReported();
    void largeFileIsReadInPieces_data();
    void largeFileIsReadInPieces();
    void linesStartingWithAByteOrderMark_data();
    void linesStartingWithAByteOrderMark();
    void halfWrittenLineWaitsForItsEnd();
    void lastLineWithoutEndReportedAfterSettling();
    void quickSuccessiveChangesAreAllSeen();
    void stopIsPromptAndRestartWorks();
    void linesCarryTheirSourceAndRun();
    void stopDuringALongScanIsPrompt();
    void linesTheLoadReadAreNeverReported_data();
    void linesTheLoadReadAreNeverReported();
    void loadedAndWatchedLinesGiveTheSameCells_data();
    void loadedAndWatchedLinesGiveTheSameCells();
    void pathThatIsNoFileIsNeverOpened_data();
    void pathThatIsNoFileIsNeverOpened();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    void append(const QString &path, const QByteArray &bytes);
    DataSource source(const QString &path, const QString &settings, const QStringList &names = {"A", "B"});
    // Loads the file with tracking (recording its lines) and starts the watcher on it.
    bool startOn(const DataSource &source);
    void stop();
    // The stop without the forced end after a wait: the thread ends only if
    // the watcher takes it.
    void askToStop();

    QTemporaryDir dir;
    std::unique_ptr<AutoUpdateCSVFile> watcher;
    QThread *thread = nullptr;
    QList<QStringList> got;
    QStringList tags; // "source id/run" of each report
    // Receives the lines of one case; deleting it drops the lines still queued
    // from that case's watcher, so they never reach the next case.
    std::unique_ptr<QObject> receiver;
};

void TestWatcher::initTestCase()
{
    QVERIFY(dir.isValid());
    watcherScanHook = countScans;
}

void TestWatcher::init()
{
    resetUserDirectories();
    got.clear();
    tags.clear();
    watcher.reset(new AutoUpdateCSVFile);
    thread = new QThread;
    watcher->moveToThread(thread);
    connect(thread, &QThread::started, watcher.get(), &AutoUpdateCSVFile::process);
    receiver.reset(new QObject);
    connect(watcher.get(), &AutoUpdateCSVFile::newValue, receiver.get(),
            [this](const QStringList &data, const QString &sourceId, int run) {
                got << data;
                tags << QStringLiteral("%1/%2").arg(sourceId).arg(run);
            });
}

void TestWatcher::cleanup()
{
    // The receiver first: that also frees a watcher waiting for a line to be taken.
    receiver.reset();
    stop();
    delete thread;
    thread = nullptr;
    watcher.reset();
}

void TestWatcher::stop()
{
    stopWatcherThread(watcher.get(), thread);
}

void TestWatcher::askToStop()
{
    watcher->requestStop();
    thread->quit();
}

QString TestWatcher::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(bytes);
    return path;
}

void TestWatcher::append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

DataSource TestWatcher::source(const QString &path, const QString &settings, const QStringList &names)
{
    return sourceRecord(Csv, QStringLiteral("src"), path, settings, numberedFields(QStringLiteral("f"), names));
}

bool TestWatcher::startOn(const DataSource &s)
{
    const QList<FieldBound> bounds = boundsFor(s.id, {"f0", "f1"});
    auto *reader = new CsvReader(s, bounds, watcher->database);
    QString error;
    if (!reader->loadSettings(error)) {
        delete reader;
        return false;
    }
    runReaderThread(reader);
    if (!watcher->setParameters(s.path, s.fields, bounds, s.settings, s.id))
        return false;
    watcher->clearStop();
    thread->start();
    return true;
}

void TestWatcher::databaseIsCreatedInTheDataLocation()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString file = location + QStringLiteral("/AutoUpdateCSVFile.sqlite");
    // init() built the watcher after the data location had been removed.
    QVERIFY(watcher->isDatabaseReady());
    QVERIFY(QFileInfo::exists(file));

    // Created anew at every start: nothing recorded survives.
    QVERIFY(insertRow(watcher->database, watcherTableName, watcherColumns, {"x.csv", "stale"}));
    delete thread;
    thread = nullptr;
    watcher.reset();
    watcher.reset(new AutoUpdateCSVFile);
    QVERIFY(watcher->isDatabaseReady());
    QStringList lines;
    QVERIFY(selectRows(watcher->database, watcherTableName, {watcherLineColumn}, lines));
    QVERIFY(lines.isEmpty());
}

void TestWatcher::blockedDataLocationRefusesParameters()
{
    delete thread;
    thread = nullptr;
    watcher.reset();
    resetUserDirectories();
    // A plain file where the data directory belongs: the database cannot be made.
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(QDir().mkpath(QFileInfo(location).path()));
    QFile blocker(location);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    AutoUpdateCSVFile blocked;
    QVERIFY(!blocked.isDatabaseReady());
    const QString path = writeFile(QStringLiteral("blocked.csv"), "a;1\n");
    QVERIFY(!blocked.setParameters(path, source(path, QString()).fields, {},
                                   csvSettingsText("ASCII", ";", false, true, false, false)));
    QFile::remove(location);
}

void TestWatcher::refusesUnparseableSettings()
{
    const QString path = writeFile(QStringLiteral("bad.csv"), "a;1\n");
    const QList<Field> fields = source(path, QString()).fields;
    QVERIFY(!watcher->setParameters(path, fields, {}, QStringLiteral("<Settings")));
    QVERIFY(!watcher->setParameters(path, fields, {}, QStringLiteral("<settings Coder=\"ASCII\"/>")));
    QVERIFY(watcher->setParameters(path, fields, {}, csvSettingsText("ASCII", ";", false, true, false, false)));
}

void TestWatcher::appendedLineReportedOnce()
{
    const QString path = writeFile(QStringLiteral("append.csv"), "h;1\nv;2\n");
    QVERIFY(startOn(source(path, csvSettingsText("ASCII", ";", false, true, false, false))));
    append(path, "n1;3\n");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 5000);
    QCOMPARE(got.at(0), row("n1", "3"));
    append(path, "n2;4\n");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, 5000);
    QCOMPARE(got.at(1), row("n2", "4"));

    // Recorded for the next load as well. Read once the watcher has stopped:
    // its connection must not be used from two threads at once.
    stop();
    QStringList lines;
    QVERIFY(selectRows(watcher->database, watcherTableName, {watcherLineColumn}, lines, {watcherIdColumn},
                       {"append.csv"}));
    QCOMPARE(lines, (QStringList{"h;1", "v;2", "n1;3", "n2;4"}));
}

void TestWatcher::identicalAndRecordedLines()
{
    const QString path = writeFile(QStringLiteral("identical.csv"), "v;2\n");
    QVERIFY(startOn(source(path, csvSettingsText("ASCII", ";", false, true, false, false))));
    // Two identical new lines are both reported; a recorded line and a line of
    // the wrong width never are.
    append(path, "d;5\nd;5\nv;2\nwrong\n");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, 5000);
    append(path, "d;5\nend;0\n");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 3, 5000);
    QCOMPARE(got, (QList<QStringList>{row("d", "5"), row("d", "5"), row("end", "0")}));
}

void TestWatcher::crlfLines()
{
    const QString path = writeFile(QStringLiteral("crlf.csv"), "a;1\r\n");
    QVERIFY(startOn(source(path, csvSettingsText("UTF-8", ";", false, true, false, false))));
    append(path, "b;2\r\nc;3\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, 5000);
    append(path, "end;0\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 3, 5000);
    QCOMPARE(got, (QList<QStringList>{row("b", "2"), row("c", "3"), row("end", "0")}));
}

void TestWatcher::firstLineNeverReported_data()
{
    QTest::addColumn<bool>("fixedWidth");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArray>("initial");
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("separator") << false << QStringList{"A", "B"} << QByteArray() << QByteArray("cap;x\nr;1\n")
                               << row("r", "1");
    QTest::newRow("fixed width") << true << QStringList{"A[Символов(2)]", "B[Символов(1)]"} << QByteArray()
                                 << QByteArray("ca1\nr12\n") << row("r1", "2");
    // The first line begins after the file's byte-order mark, also when a
    // pass has read the mark and nothing more (found by the fuzz program).
    QTest::newRow("after a mark read alone") << false << QStringList{"A", "B"} << QByteArray("\xEF\xBB\xBF")
                                             << QByteArray("cap;x\nr;1\n") << row("r", "1");
    QTest::newRow("after a mark and half the line") << false << QStringList{"A", "B"}
                                                    << QByteArray("\xEF\xBB\xBF" "ca") << QByteArray("p;x\nr;1\n")
                                                    << row("r", "1");
    QByteArray wide("\xFF\xFE", 2);
    for (char c : QByteArray("cap;x\nr;1\n"))
        wide.append(c).append('\0');
    QTest::newRow("after a utf-16 mark read alone") << false << QStringList{"A", "B"} << wide.left(2) << wide.mid(2)
                                                    << row("r", "1");
}

void TestWatcher::firstLineNeverReported()
{
    QFETCH(bool, fixedWidth);
    QFETCH(QStringList, names);
    QFETCH(QByteArray, initial);
    QFETCH(QByteArray, lines);
    QFETCH(QStringList, expected);
    const QString path = writeFile(QStringLiteral("first.csv"), initial);
    const int scans = scanCount;
    QVERIFY(startOn(source(path, csvSettingsText("ASCII", ";", true, true, false, fixedWidth), names)));
    // A pass over the file as it was, before the rest of the line comes.
    if (!initial.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(scanCount > scans, 5000);
    append(path, lines);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 5000);
    QCOMPARE(got.at(0), expected);
}

void TestWatcher::tabSeparator()
{
    const QString path = writeFile(QStringLiteral("tab.csv"), "a\t1\n");
    QVERIFY(startOn(source(path, csvSettingsText("ASCII", "tab", false, true, false, false))));
    append(path, "b\t2\n");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 5000);
    QCOMPARE(got.at(0), row("b", "2"));
}

void TestWatcher::encodings_data()
{
    QTest::addColumn<QString>("coder");
    QTest::addColumn<QByteArray>("initial");
    QTest::addColumn<QByteArray>("appended");
    const QString text = QStringLiteral("Сыр;7\n");
    QByteArray le, be;
    for (QChar c : text) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    const QByteArray first = QByteArray("a\0;\0001\0\n\0", 8);
    QByteArray firstBe;
    for (int i = 0; i + 1 < first.size(); i += 2)
        firstBe.append(first.at(i + 1)).append(first.at(i));
    QTest::newRow("utf-8") << "UTF-8" << QByteArray("a;1\n") << text.toUtf8();
    QTest::newRow("utf-16le with bom") << "UNICODE" << QByteArray("\xff\xfe", 2) + first << le;
    QTest::newRow("utf-16le without bom") << "UNICODE" << first << le;
    QTest::newRow("utf-16be with bom") << "UNICODE" << QByteArray("\xfe\xff", 2) + firstBe << be;
}

void TestWatcher::encodings()
{
    QFETCH(QString, coder);
    QFETCH(QByteArray, initial);
    QFETCH(QByteArray, appended);
    const QString path = writeFile(QStringLiteral("encoded.csv"), initial);
    QVERIFY(startOn(source(path, csvSettingsText(coder, ";", false, true, false, false))));
    append(path, appended);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 5000);
    QCOMPARE(got.at(0), row(QStringLiteral("Сыр"), "7"));
}

void TestWatcher::rewrittenFileReportsOnlyUnrecordedLines()
{
    const QString path = writeFile(QStringLiteral("rewrite.csv"), "a;1\nb;2\n");
    QVERIFY(startOn(source(path, csvSettingsText("ASCII", ";", false, true, false, false))));
    writeFile(QStringLiteral("rewrite.csv"), "b;2\nnew;9\n");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 5000);
    append(path, "end;0\n");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, 5000);
    QCOMPARE(got, (QList<QStringList>{row("new", "9"), row("end", "0")}));
}

void TestWatcher::changedLineOfAGrownFileIsReported_data()
{
    QTest::addColumn<QByteArray>("rewritten");
    QTest::addColumn<QList<QStringList>>("reported");
    // Only what was added since the last pass is read, unless what was read
    // before has changed: then the whole file is read again.
    QTest::newRow("appended only") << QByteArray("a;1\nb;2\nc;3\nd;4\n") << QList<QStringList>{row("d", "4")};
    QTest::newRow("middle line changed, file grown")
        << QByteArray("a;1\nB;2\nc;3\nd;4\n") << QList<QStringList>{row("B", "2"), row("d", "4")};
    QTest::newRow("first line changed, same size")
        << QByteArray("A;1\nb;2\nc;3\n") << QList<QStringList>{row("A", "1")};
    QTest::newRow("shrunk") << QByteArray("c;3\nz;9\n") << QList<QStringList>{row("z", "9")};
}

void TestWatcher::changedLineOfAGrownFileIsReported()
{
    QFETCH(QByteArray, rewritten);
    QFETCH(QList<QStringList>, reported);
    const QString path = writeFile(QStringLiteral("grown.csv"), "a;1\nb;2\n");
    QVERIFY(startOn(source(path, csvSettingsText("ASCII", ";", false, true, false, false))));
    append(path, "c;3\n");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 5000);
    got.clear();
    const int scans = scanCount;
    // Rewritten in place, as an editor saves it.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        QCOMPARE(file.write(rewritten), qint64(rewritten.size()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(scanCount > scans, 5000);
    append(path, "end;0\n");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), reported.size() + 1, 5000);
    QCOMPARE(got, reported + QList<QStringList>{row("end", "0")});
}

void TestWatcher::largeFileIsReadInPieces_data()
{
    QTest::addColumn<QString>("coder");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QByteArray>("mark");
    // Lines of several bytes a character cross the pieces the file is read in.
    QTest::newRow("utf-8") << "UTF-8" << "UTF-8" << QByteArray();
    QTest::newRow("utf-16le with bom") << "UNICODE" << "UTF-16LE" << QByteArray("\xff\xfe", 2);
    QTest::newRow("utf-16be with bom") << "UNICODE" << "UTF-16BE" << QByteArray("\xfe\xff", 2);
}

void TestWatcher::largeFileIsReadInPieces()
{
    QFETCH(QString, coder);
    QFETCH(QString, codec);
    QFETCH(QByteArray, mark);
    QTextCodec *encoder = QTextCodec::codecForName(codec.toLatin1());
    QVERIFY(encoder);
    // Without a byte-order mark of its own: the file has one at its start.
    auto encoded = [encoder](const QString &text) {
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        return encoder->fromUnicode(text.constData(), text.size(), &state);
    };
    auto lines = [](int from, int count) {
        QString text;
        for (int i = from; i < from + count; ++i)
            text += QStringLiteral("Сыр №%1 «%2»;%1\n").arg(i).arg(QString(i % 7, QChar(0x00e9)));
        return text;
    };
    const QString path = writeFile(QStringLiteral("large.csv"), mark + encoded(lines(0, 90000)));
    QVERIFY(QFileInfo(path).size() > 2 * (1 << 20));
    QVERIFY(startOn(source(path, csvSettingsText(coder, ";", false, true, false, false))));
    // A pass over the whole file finds nothing new.
    append(path, encoded(lines(90000, 2)));
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, 20000);

    // A long append is read in pieces as well: each line once, in order, whole.
    append(path, encoded(lines(90002, 60000)));
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 60002, 30000);
    const QStringList expected = lines(90000, 60002).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 0; i < got.size(); ++i) {
        const QStringList cells = expected.at(i).split(QLatin1Char(';'));
        QCOMPARE(got.at(i), row(cells.at(0), cells.at(1)));
    }
}

void TestWatcher::linesStartingWithAByteOrderMark_data()
{
    QTest::addColumn<QString>("coder");
    QTest::addColumn<QByteArray>("content");
    QFile fixture(testDataPath(QStringLiteral("csv_bom_lines.csv")));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    QTest::newRow("utf-8") << "UTF-8" << fixture.readAll();
    QByteArray wide("\xff\xfe", 2);
    for (QChar c : QStringLiteral("a;1\n\ufeffb;2\n\ufeff\ufeffc;3\nd;\ufeff4\n"))
        wide.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    QTest::newRow("utf-16le") << "UNICODE" << wide;
}

void TestWatcher::linesStartingWithAByteOrderMark()
{
    // The watcher database drops a mark at the start of a text; such lines
    // were taken for new ones at every change.
    QFETCH(QString, coder);
    QFETCH(QByteArray, content);
    const QString path = writeFile(QStringLiteral("marks.csv"), content);
    QVERIFY(startOn(source(path, csvSettingsText(coder, ";", false, true, false, false))));
    QByteArray line = "e;5\n";
    if (coder == QLatin1String("UNICODE"))
        line = QByteArray("e\0;\0" "5\0\n\0", 8);
    append(path, line);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 5000);
    append(path, line);
    const int scans = scanCount;
    QTRY_VERIFY_WITH_TIMEOUT(scanCount > scans, 5000);
    QCOMPARE(got, QList<QStringList>{row("e", "5")});
}

void TestWatcher::halfWrittenLineWaitsForItsEnd()
{
    watcher->setSettleTime(60000);
    const QString path = writeFile(QStringLiteral("half.csv"), "a;1\n");
    QVERIFY(startOn(source(path, csvSettingsText("ASCII", ";", false, true, false, false))));
    // "x1;" already has the right number of cells; it must not be taken for a line.
    const int scans = scanCount;
    append(path, "x1;");
    QTRY_VERIFY_WITH_TIMEOUT(scanCount > scans, 5000);
    append(path, "y1\n");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 5000);
    append(path, "end;0\n");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, 5000);
    QCOMPARE(got, (QList<QStringList>{row("x1", "y1"), row("end", "0")}));
}

void TestWatcher::lastLineWithoutEndReportedAfterSettling()
{
    watcher->setSettleTime(300);
    const QString path = writeFile(QStringLiteral("settle.csv"), "a;1\n");
    QVERIFY(startOn(source(path, csvSettingsText("ASCII", ";", false, true, false, false))));
    append(path, "x2;y2");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 5000);
    QCOMPARE(got.at(0), row("x2", "y2"));
    // Its line end arriving later does not report it a second time.
    append(path, "\nend;0\n");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, 5000);
    QCOMPARE(got.at(1), row("end", "0"));
}

void TestWatcher::quickSuccessiveChangesAreAllSeen()
{
    const QString path = writeFile(QStringLiteral("quick.csv"), "a;1\n");
    QVERIFY(startOn(source(path, csvSettingsText("ASCII", ";", false, true, false, false))));
    for (int i = 0; i < 5; ++i) {
        append(path, QStringLiteral("q%1;%1\n").arg(i).toLatin1());
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), i + 1, 5000);
    }
    QCOMPARE(got.last(), row("q4", "4"));
}

void TestWatcher::stopIsPromptAndRestartWorks()
{
    const QString path = writeFile(QStringLiteral("restart.csv"), "a;1\n");
    QVERIFY(startOn(source(path, csvSettingsText("ASCII", ";", false, true, false, false))));
    append(path, "b;2\n");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 5000);

    // The polling loop ends on the stop by itself: a lost stop would leave the
    // thread running (the application's stop would end it by force).
    askToStop();
    QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 10000);

    // A stop right after the start, before the loop has begun, is not lost either.
    watcher->clearStop();
    thread->start();
    askToStop();
    QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 10000);

    // Restarted on a new file with its own parameters.
    const QString other = writeFile(QStringLiteral("restart2.csv"), "z;0\n");
    QVERIFY(startOn(source(other, csvSettingsText("ASCII", ";", false, true, false, false))));
    append(path, "old;file\n");
    append(other, "c;3\n");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, 5000);
    QCOMPARE(got.at(1), row("c", "3"));
}

void TestWatcher::linesCarryTheirSourceAndRun()
{
    const QString path = writeFile(QStringLiteral("runs.csv"), "a;1\n");
    DataSource first = source(path, csvSettingsText("ASCII", ";", false, true, false, false));
    first.id = QStringLiteral("first");
    QVERIFY(startOn(first));
    const int firstRun = watcher->currentRun();
    QVERIFY(firstRun != 0);
    append(path, "b;2\n");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 5000);

    // Every start with new parameters is a run of its own, also for the same file.
    stop();
    DataSource second = first;
    second.id = QStringLiteral("second");
    QVERIFY(startOn(second));
    const int secondRun = watcher->currentRun();
    QVERIFY(secondRun != 0 && secondRun != firstRun);
    append(path, "c;3\n");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, 5000);
    QCOMPARE(got, (QList<QStringList>{row("b", "2"), row("c", "3")}));
    QCOMPARE(tags, (QStringList{QStringLiteral("first/%1").arg(firstRun), QStringLiteral("second/%1").arg(secondRun)}));
}

void TestWatcher::stopDuringALongScanIsPrompt()
{
    const QString path = writeFile(QStringLiteral("long.csv"), "a;1\n");
    QVERIFY(startOn(source(path, csvSettingsText("ASCII", ";", false, true, false, false))));
    // The watcher waits until its first new line is taken, and the stop is
    // asked for right then: the scan must end there, not after 200000 lines.
    disconnect(watcher.get(), &AutoUpdateCSVFile::newValue, receiver.get(), nullptr);
    connect(
        watcher.get(), &AutoUpdateCSVFile::newValue, receiver.get(),
        [this](const QStringList &data) {
            got << data;
            askToStop();
        },
        Qt::BlockingQueuedConnection);
    QByteArray lines;
    for (int i = 0; i < 200000; ++i)
        lines += "l" + QByteArray::number(i) + ";" + QByteArray::number(i) + "\n";
    append(path, lines);
    QTRY_VERIFY_WITH_TIMEOUT(!got.isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 10000);
    QCOMPARE(got, QList<QStringList>{row("l0", "0")});
    QStringList recorded;
    QVERIFY(selectRows(watcher->database, watcherTableName, {watcherLineColumn}, recorded));
    QCOMPARE(recorded, (QStringList{"a;1", "l0;0"}));
}

namespace {

// How a test writes text in one of the encodings a source offers.
struct Encoding
{
    QString name;
    QString coder;
    QByteArray mark;  // at the start of the file
    int unit;         // 1: UTF-8 bytes; 2: UTF-16 units
    bool bigEndian;

    QByteArray encode(const QString &text) const
    {
        if (unit == 1)
            return text.toUtf8();
        QByteArray out;
        for (QChar c : text) {
            const ushort u = c.unicode();
            if (bigEndian)
                out.append(char(u >> 8)).append(char(u & 0xFF));
            else
                out.append(char(u & 0xFF)).append(char(u >> 8));
        }
        return out;
    }
};

QString units(std::initializer_list<ushort> list)
{
    QString text;
    for (ushort u : list)
        text += QChar(u);
    return text;
}

} // namespace

void TestWatcher::linesTheLoadReadAreNeverReported_data()
{
    QTest::addColumn<QString>("coder");
    QTest::addColumn<bool>("captions");
    QTest::addColumn<QByteArray>("content");
    const Encoding le{QString(), QStringLiteral("UNICODE"), QByteArray("\xFF\xFE"), 2, false};
    auto wide = [&le](const QString &text) { return le.mark + le.encode(text); };
    // Whether the load shows a line, skips it for its width or takes it for
    // the captions, the watcher must not take it for a new one.
    QTest::newRow("title, then captions") << "UTF-8" << true << QByteArray("Report of today\nName;Code\na;1\n");
    QTest::newRow("captions in a CR file") << "UTF-8" << true << QByteArray("Title\rName;Code\ra;1\r");
    QTest::newRow("lines of another width") << "UTF-8" << false << QByteArray("x\na;1\ny;z;w\nb;2\n");
    QTest::newRow("mark at the start of a line") << "UTF-8" << false << QByteArray("a;1\n\xEF\xBB\xBF" "b;2\n");
    QTest::newRow("reversed mark inside a line") << "UTF-8" << false << QByteArray("a;1\nb\xEF\xBF\xBE;2\n");
    QTest::newRow("invalid bytes") << "UTF-8" << false << QByteArray("a;1\nb\xFF;2\n");
    QTest::newRow("ascii beyond ascii") << "ASCII" << false << QByteArray("a;1\n\xD0\xA1;2\n");
    QTest::newRow("utf-16 lone surrogate") << "UNICODE" << false
                                           << wide(units({'a', ';', '1', '\n', 0xD800, ';', '2', '\n'}));
    QTest::newRow("utf-16 reversed mark first") << "UNICODE" << true
                                                << wide(units({0xFFFE, 'N', ';', 'C', '\n', 'a', ';', '1', '\n'}));
    // Found by the fuzz program: lines that hold a CR the load took for part of a line.
    QFile fuzzed(testDataPath(QStringLiteral("csv_fuzz_cr_inside_lines.csv")));
    QVERIFY(fuzzed.open(QIODevice::ReadOnly));
    QTest::newRow("fuzz: CR inside lines") << "ASCII" << false << fuzzed.readAll();
}

void TestWatcher::linesTheLoadReadAreNeverReported()
{
    QFETCH(QString, coder);
    QFETCH(bool, captions);
    QFETCH(QByteArray, content);
    const QString path = writeFile(QStringLiteral("loaded.csv"), content);
    const QString settings = csvSettingsText(coder, ";", captions, true, false, false);
    // The UTF-16 files here are little-endian, with their mark.
    const Encoding encoding{QString(), coder, QByteArray(), coder == QLatin1String("UNICODE") ? 2 : 1, false};
    auto encoded = [&encoding](const QString &text) { return encoding.encode(text); };
    QVERIFY(startOn(source(path, settings)));
    // Whatever the first pass reported came before the line appended now
    // (after a line end: the file's last line may lack its own).
    append(path, encoded(QStringLiteral("\nend;0\n")));
    QTRY_VERIFY_WITH_TIMEOUT(!got.isEmpty() && got.last() == row("end", "0"), 5000);
    QCOMPARE(got, QList<QStringList>{row("end", "0")});

    // Nor at the start of the next run over the same recorded lines.
    stop();
    got.clear();
    const DataSource again = source(path, settings);
    QVERIFY(watcher->setParameters(path, again.fields, boundsFor(again.id, {"f0", "f1"}), settings, again.id));
    watcher->clearStop();
    thread->start();
    append(path, encoded(QStringLiteral("\nfin;0\n")));
    QTRY_VERIFY_WITH_TIMEOUT(!got.isEmpty() && got.last() == row("fin", "0"), 5000);
    QCOMPARE(got, QList<QStringList>{row("fin", "0")});
}

void TestWatcher::loadedAndWatchedLinesGiveTheSameCells_data()
{
    QTest::addColumn<QString>("coder");
    QTest::addColumn<QByteArray>("initial");   // the file as it is loaded: "a;1"
    QTest::addColumn<QByteArray>("written");   // appended and read by the watcher first
    QTest::addColumn<QByteArray>("appended");  // the odd lines, then "end;0"
    QTest::addColumn<QList<QStringList>>("expected");

    const bool bigHost = QSysInfo::ByteOrder == QSysInfo::BigEndian;
    const QList<Encoding> encodings = {
        {"ascii", "ASCII", QByteArray(), 1, false},
        {"utf-8", "UTF-8", QByteArray(), 1, false},
        {"utf-8 with mark", "UTF-8", QByteArray("\xEF\xBB\xBF"), 1, false},
        // A mark at the start of the file names the encoding, whatever the coder says.
        {"ascii with utf-8 mark", "ASCII", QByteArray("\xEF\xBB\xBF"), 1, false},
        {"utf-8 with utf-16le mark", "UTF-8", QByteArray("\xFF\xFE"), 2, false},
        {"utf-16 without mark", "UNICODE", QByteArray(), 2, bigHost},
        {"utf-16le with mark", "UNICODE", QByteArray("\xFF\xFE"), 2, false},
        {"utf-16be with mark", "UNICODE", QByteArray("\xFE\xFF"), 2, true},
    };
    const QChar replacement(0xFFFD);
    for (const Encoding &e : encodings) {
        // ASCII reads every byte of a character beyond it as U+FFFD.
        const bool ascii = e.coder == QLatin1String("ASCII") && e.mark.isEmpty();
        auto read = [&](const QString &text) {
            if (!ascii)
                return text;
            QString out;
            for (QChar c : text)
                out += c.unicode() < 0x80 ? QString(c) : QString(QString(c).toUtf8().size(), replacement);
            return out;
        };
        auto row = [&](const char *tag, const QByteArray &odd, const QList<QStringList> &expected) {
            QTest::newRow(qPrintable(e.name + QStringLiteral(", ") + QLatin1String(tag)))
                << e.coder << e.mark + e.encode(QStringLiteral("a;1\n")) << QByteArray()
                << odd + e.encode(QStringLiteral("end;0\n")) << expected;
        };
        const QString mark(QChar(0xFEFF));
        // Files joined one after the other: their marks start lines and are
        // no part of them. In ASCII the bytes of a mark are none.
        auto markedCell = [&](const QString &cell) { return ascii ? read(mark + cell) : cell; };
        row("mark at the start of a line", e.encode(mark + "bom;1\n"), {{markedCell("bom"), "1"}});
        QTest::newRow(qPrintable(e.name + QStringLiteral(", mark written before its line")))
            << e.coder << e.mark + e.encode(QStringLiteral("a;1\n")) << e.encode(mark)
            << e.encode(QStringLiteral("bom;1\nend;0\n")) << QList<QStringList>{{markedCell("bom"), "1"}};
        row("two marks", e.encode(mark + mark + "c;3\n"), {{ascii ? read(mark + mark + "c") : "c", "3"}});
        row("mark after a CR", e.encode("cr;1\r" + mark + "bom;2\r\n"), {{"cr", "1"}, {markedCell("bom"), "2"}});
        row("mark alone on a line", e.encode(mark + "\n" + mark + ";1\n"),
            ascii ? QList<QStringList>{{read(mark), "1"}} : QList<QStringList>{{"", "1"}});
        row("mark inside a cell", e.encode("d;" + mark + "4\n"), {{"d", read(mark + "4")}});
        row("mark after a leading blank", e.encode(" " + mark + "f;6\n"), {{read(" " + mark + "f"), "6"}});
        row("reversed mark", e.encode(units({0xFFFE}) + "e;5\n"), {{read(units({0xFFFE}) + "e"), "5"}});
        row("CR only", e.encode("cr;1\rcr;2\r"), {{"cr", "1"}, {"cr", "2"}});
        row("CR CR LF", e.encode("cc;1\r\r\n"), {{"cc", "1"}});
        row("zero", e.encode(units({'z', 0, ';', '1', '\n'})), {{units({'z', 0}), "1"}});
        if (e.name == QLatin1String("utf-16 without mark") && !bigHost) {
            // Found by the fuzz program: a CR right after a line's LF.
            QFile fuzzed(testDataPath(QStringLiteral("csv_fuzz_utf16_cr_after_lf.csv")));
            QVERIFY(fuzzed.open(QIODevice::ReadOnly));
            row("fuzz: CR after LF", fuzzed.readAll() + e.encode(QStringLiteral("\n")),
                {{"x", QStringLiteral("Ж")}, {QStringLiteral("€xxЖx \U0001F600ax"), ""}});
        }
        if (e.unit == 1) {
            row("invalid bytes", QByteArray("bad\xFF;1\ncut\xE2\x82;2\n"),
                {{"bad" + QString(replacement), "1"}, {"cut" + QString(2, replacement), "2"}});
        } else {
            row("lone surrogates", e.encode(units({'s', 0xD800, ';', '1', '\n', 't', 0xDC00, ';', '2', '\n'})),
                {{units({'s', 0xD800}), "1"}, {units({'t', 0xDC00}), "2"}});
        }
    }
}

void TestWatcher::loadedAndWatchedLinesGiveTheSameCells()
{
    // A line gives the same cells whether the load shows it or the watcher
    // reports it, in every encoding and however odd the line.
    QFETCH(QString, coder);
    QFETCH(QByteArray, initial);
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, appended);
    QFETCH(QList<QStringList>, expected);
    const QString path = writeFile(QStringLiteral("same.csv"), initial);
    const DataSource s = source(path, csvSettingsText(coder, ";", false, true, false, false));
    QVERIFY(startOn(s));
    if (!written.isEmpty()) {
        const int scans = scanCount;
        append(path, written);
        QTRY_VERIFY_WITH_TIMEOUT(scanCount > scans, 5000);
    }
    append(path, appended);
    QTRY_VERIFY_WITH_TIMEOUT(!got.isEmpty() && got.last() == row("end", "0"), 5000);
    QList<QStringList> watched;
    for (int i = 0; i + 1 < got.size(); ++i)
        watched << got.at(i).mid(1, 2);

    auto *reader = new CsvReader(s, boundsFor(s.id, {"f0", "f1"}), QSqlDatabase());
    QString error;
    QVERIFY(reader->loadSettings(error));
    const auto model = runReaderThread(reader);
    QVERIFY(model);
    QList<QStringList> loaded = fieldTexts(model.get());
    QVERIFY(loaded.size() >= 2);
    QCOMPARE(loaded.first(), (QStringList{"a", "1"}));
    QCOMPARE(loaded.last(), (QStringList{"end", "0"}));
    loaded = loaded.mid(1, loaded.size() - 2);
    QCOMPARE(loaded, expected);
    QCOMPARE(watched, expected);
}

void TestWatcher::pathThatIsNoFileIsNeverOpened_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : nonRegularFileKinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

void TestWatcher::pathThatIsNoFileIsNeverOpened()
{
    // Opening a FIFO waits for a writer: a watcher that took one for a file
    // would neither report nor stop when asked.
    QFETCH(QString, kind);
    const QString path = dir.filePath(QStringLiteral("piped.csv"));
    removeNonRegularFile(path);
    QVERIFY(makeNonRegularFile(kind, path));
    const DataSource s = source(path, csvSettingsText("ASCII", ";", false, true, false, false));
    QVERIFY(watcher->setParameters(path, s.fields, boundsFor(s.id, {"f0", "f1"}), s.settings, s.id));
    watcher->clearStop();
    thread->start();
    // Two calls run in turn inside the polling loop: the second one comes
    // after at least one look at the path.
    for (int call = 0; call < 2; ++call) {
        bool ran = false;
        QMetaObject::invokeMethod(watcher.get(), [&ran]() { ran = true; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(ran, 5000);
    }

    // A file there again is watched as any other.
    removeNonRegularFile(path);
    writeFile(QStringLiteral("piped.csv"), "b;2\n");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 5000);
    QCOMPARE(got.at(0), row("b", "2"));
    askToStop();
    QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 5000);
    removeNonRegularFile(path);
}

QTEST_GUILESS_MAIN(TestWatcher)
#include "tst_sources_watcher.moc"
