#include "sources/autoupdatecsvfile.h"
#include "sources/csvreader.h"
#include "sources/sourcesettings.h"
#include "sources/watcherdatabase.h"
#include "store/tableaccess.h"
#include "sources_readerharness.h"
#include "testutil.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>

namespace {

// The watcher writes the stamp to the debug output after every scan of a
// changed file; counting those lines tells the test that a scan happened.
std::atomic<int> scanCount{0};
QtMessageHandler previousHandler = nullptr;

void countScans(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const QRegularExpression stamp(QStringLiteral("^\"?\\d{8}_\\d{6}\"?$"));
    if (type == QtDebugMsg && stamp.match(message).hasMatch()) {
        ++scanCount;
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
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
    void halfWrittenLineWaitsForItsEnd();
    void lastLineWithoutEndReportedAfterSettling();
    void quickSuccessiveChangesAreAllSeen();
    void stopIsPromptAndRestartWorks();
    void linesCarryTheirSourceAndRun();
    void stopDuringALongScanIsPrompt();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    void append(const QString &path, const QByteArray &bytes);
    DataSource source(const QString &path, const QString &settings, const QStringList &names = {"A", "B"});
    // Loads the file with tracking (recording its lines) and starts the watcher on it.
    bool startOn(const DataSource &source);
    void stop();

    QTemporaryDir dir;
    std::unique_ptr<AutoUpdateCSVFile> watcher;
    QThread *thread = nullptr;
    QList<QStringList> got;
    QStringList tags; // "source id/run" of each report
};

void TestWatcher::initTestCase()
{
    QVERIFY(dir.isValid());
    previousHandler = qInstallMessageHandler(countScans);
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
    connect(watcher.get(), &AutoUpdateCSVFile::newValue, this,
            [this](const QStringList &data, const QString &sourceId, int run) {
                got << data;
                tags << QStringLiteral("%1/%2").arg(sourceId).arg(run);
            });
}

void TestWatcher::cleanup()
{
    stop();
    delete thread;
    thread = nullptr;
    watcher.reset();
}

void TestWatcher::stop()
{
    stopWatcherThread(watcher.get(), thread);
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
    DataSource s;
    s.type = Csv;
    s.id = QStringLiteral("src");
    s.path = path;
    s.settings = settings;
    for (int i = 0; i < names.size(); ++i)
        s.fields << Field(QStringLiteral("f%1").arg(i), names.at(i));
    return s;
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

    // Recorded for the next load as well.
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
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("separator") << false << QStringList{"A", "B"} << QByteArray("cap;x\nr;1\n")
                               << row("r", "1");
    QTest::newRow("fixed width") << true << QStringList{"A[Символов(2)]", "B[Символов(1)]"}
                                 << QByteArray("ca1\nr12\n") << row("r1", "2");
}

void TestWatcher::firstLineNeverReported()
{
    QFETCH(bool, fixedWidth);
    QFETCH(QStringList, names);
    QFETCH(QByteArray, lines);
    QFETCH(QStringList, expected);
    const QString path = writeFile(QStringLiteral("first.csv"), QByteArray());
    QVERIFY(startOn(source(path, csvSettingsText("ASCII", ";", true, true, false, fixedWidth), names)));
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

    QElapsedTimer timer;
    timer.start();
    stop();
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(thread->isFinished());

    // A stop right after the start, before the loop has begun, is not lost either.
    watcher->clearStop();
    thread->start();
    timer.restart();
    stop();
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(thread->isFinished());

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
    QByteArray lines;
    for (int i = 0; i < 200000; ++i)
        lines += "l" + QByteArray::number(i) + ";" + QByteArray::number(i) + "\n";
    append(path, lines);
    QTRY_VERIFY_WITH_TIMEOUT(!got.isEmpty(), 10000);
    QElapsedTimer timer;
    timer.start();
    stop();
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(thread->isFinished());
}

QTEST_GUILESS_MAIN(TestWatcher)
#include "tst_sources_watcher.moc"
