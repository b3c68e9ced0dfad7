/*
 * Qt Test cases for the configuration store: where its directories come from, how
 * loadConfiguration reads, completes and rewrites the INI file, how configValue answers, and how
 * passwords are hashed and checked. Most cases write a file by hand or through QSettings, call
 * loadConfiguration, and then compare the bytes on disk, the values configValue gives and the
 * problem texts. They usually load a second time to show that a later start leaves the file byte
 * for byte as it is. The class keeps the XDG and TMPDIR environment values read at construction,
 * and cleanup puts them back after each case, so a case that points these variables elsewhere does
 * not carry over into the next one.
 */
#include "store/configuration.h"
#include "store/directories.h"

#include "testutil.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtTest>

namespace {

// Returns the whole file, or a marker text when it cannot be opened, so a missing file fails a
// byte comparison instead of matching empty content; an existing empty file still reads as empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Creates the parent directories first and reports success only when the file opened and every
// byte was written; a failed mkpath is not checked here and shows up as a failed open.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

// QTest runs each private slot as a case, and init and cleanup wrap every case, each data row
// included.
class ConfigurationTest : public QObject
{
    Q_OBJECT

    QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // Read once when the object is built, before any case runs, so these fields hold the
    // environment the test process started with; qgetenv gives a null array for an unset variable.
    QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    // Handled apart in cleanup, because the captured array is null when TMPDIR was unset, and the
    // case that points it at /proc must leave it unset again then.
    QByteArray temporaryDirectory = qgetenv("TMPDIR");

private slots:
    // Every case starts from resetUserDirectories; directoriesAreCreatedOnDemand relies on that,
    // since it first checks that the application data directory does not yet exist.
    void init() { resetUserDirectories(); }

    // Whatever a case did to the user directories, even when it failed half-way.
    void cleanup()
    {
        // Also called from inside uncreatableDirectoriesGiveMessageOrEmpty, so it must work when
        // run twice in one case; it only puts captured values back.
        qputenv("XDG_DATA_HOME", dataHome);
        qputenv("XDG_CONFIG_HOME", configHome);
        // A null capture means TMPDIR was unset at start, so it is removed rather than put back
        // with an empty value.
        if (temporaryDirectory.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", temporaryDirectory);
    }

    // Needs the data directory absent at start and shows that both directory calls create what
    // they return.
    void directoriesAreCreatedOnDemand()
    {
        // The expected path comes from QStandardPaths itself, so the check holds for whatever
        // XDG_DATA_HOME points to.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(!QDir(data).exists());
        // appDataDirectory returns the path and reports through ok whether it exists now; the
        // second call, with the directory present, must give the same path and set ok again.
        bool ok = false;
        QCOMPARE(appDataDirectory(ok), data);
        QVERIFY(ok);
        QVERIFY(QDir(data).exists());
        QCOMPARE(appDataDirectory(ok), data);
        QVERIFY(ok);
        // appConfigDirectory has no ok flag, yet it must also create the directory it returns.
        const QString config = appConfigDirectory();
        QCOMPARE(config, QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
        QVERIFY(QDir(config).exists());
    }

    void uncreatableDirectoriesGiveMessageOrEmpty()
    {
        // Values of an earlier start must not survive a failed one.
        QVERIFY(loadConfiguration());
        // After a good load the stored 0 wins over the 42 passed in, which shows the key is in the
        // cache that the failed load below must empty.
        QCOMPARE(configValue(maxPrintCountKey, 42).toInt(), 0);

        // A file where the parent directory should be makes mkpath fail.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        // For each location an empty regular file named blocker is made beside it, and the XDG
        // variables are then pointed below that file, so every directory the code tries to create
        // lies under a file.
        for (const QString &p : {data, config}) {
            QDir().mkpath(QFileInfo(p).path());
            // Opening for writing creates the empty file; when both locations share a parent, the
            // second pass just reopens the same file.
            QFile blocker(QFileInfo(p).path() + "/blocker");
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        // The new values end in blocker/x, so QStandardPaths now names locations inside the file
        // made above.
        qputenv("XDG_DATA_HOME", QFileInfo(data).path().toUtf8() + "/blocker/x");
        qputenv("XDG_CONFIG_HOME", QFileInfo(config).path().toUtf8() + "/blocker/x");
        // ok starts true, so the check below proves that appDataDirectory set it to false.
        bool ok = true;
        // On failure appDataDirectory returns a message instead of a path, while
        // appConfigDirectory returns an empty string; both are captured before the environment is
        // restored.
        const QString message = appDataDirectory(ok);
        const QString configDir = appConfigDirectory();
        // loadConfiguration must report failure when it has no directory to work in.
        QVERIFY(!loadConfiguration());
        cleanup(); // back to the private directories
        QVERIFY(!ok);
        QCOMPARE(message, QStringLiteral("Failed to create application data directory."));
        QVERIFY(configDir.isEmpty());
        // The key is spelled out here; with the cache emptied by the failed load, configValue
        // gives the caller's default 42 instead of the 0 read earlier.
        QCOMPARE(configValue("Configuration/Printing/MaxPrintCount", 42).toInt(), 42);
    }

    // Runs on a fresh directory, so loadConfiguration finds no file and writes one.
    void firstStartWritesDefaults()
    {
        QVERIFY(loadConfiguration());
        QSettings file(configurationFilePath(), QSettings::IniFormat);
        // A first start writes exactly three keys: the print limit 0, an empty administrator
        // password, and table editing not disabled.
        QCOMPARE(file.allKeys().size(), 3);
        QCOMPARE(file.value(maxPrintCountKey).toInt(), 0);
        QCOMPARE(file.value(adminPasswordKey).toString(), QString());
        QCOMPARE(file.value(disableTableEditingKey).toBool(), false);
        // A present key wins over the default argument (0, not 7), while a key the file lacks
        // gives the default back.
        QCOMPARE(configValue(maxPrintCountKey, 7).toInt(), 0);
        QCOMPARE(configValue(disableTableEditingKey, true).toBool(), false);
        QCOMPARE(configValue("Configuration/Nope", "dflt").toString(), QStringLiteral("dflt"));
    }

    void presentKeysAreKeptAndForeignKeysCached()
    {
        // The config directory must exist before QSettings writes into it.
        QDir().mkpath(appConfigDirectory());
        {
            // The inner scope ends the QSettings object, whose destructor writes the file, before
            // loadConfiguration reads it.
            QSettings file(configurationFilePath(), QSettings::IniFormat);
            file.setValue(maxPrintCountKey, 5);
            // A key the store does not define must still be kept in the file and be readable
            // through configValue.
            file.setValue("Configuration/Printing/Extra", "keep me");
        }
        QVERIFY(loadConfiguration());
        QSettings file(configurationFilePath(), QSettings::IniFormat);
        QCOMPARE(file.value(maxPrintCountKey).toInt(), 5);
        QCOMPARE(file.value("Configuration/Printing/Extra").toString(), QStringLiteral("keep me"));
        // The absent table editing key is added, while the given limit 5 stays.
        QVERIFY(file.contains(disableTableEditingKey));
        QCOMPARE(configValue("Configuration/Printing/Extra").toString(), QStringLiteral("keep me"));
        QCOMPARE(configValue(maxPrintCountKey).toInt(), 5);

        // A key taken out of the file is gone after the next load.
        file.remove("Configuration/Printing/Extra");
        // sync puts the removal on disk before the next load; the reload must rebuild the cache
        // from the file rather than add to the previous one, so the removed key falls back to the
        // default.
        file.sync();
        QVERIFY(loadConfiguration());
        QCOMPARE(configValue("Configuration/Printing/Extra", "gone").toString(), QStringLiteral("gone"));
    }

    void plainPasswordIsReplacedByItsHash()
    {
        QDir().mkpath(appConfigDirectory());
        {
            // Plain text written the way QSettings writes it.
            QSettings file(configurationFilePath(), QSettings::IniFormat);
            file.setValue(adminPasswordKey, "Secret1");
        }
        QVERIFY(loadConfiguration());
        // The raw bytes are searched, so the plain password must be gone from every line, not just
        // from the value QSettings would return.
        QFile raw(configurationFilePath());
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray text = raw.readAll();
        QVERIFY(!text.contains("Secret1"));
        const QString stored = configValue(adminPasswordKey).toString();
        // The comparison is exact: "secret1" differs only in its first letter and is rejected, and
        // so is an empty entry.
        QVERIFY(isHashedPassword(stored));
        QVERIFY(verifyPassword("Secret1", stored));
        QVERIFY(!verifyPassword("secret1", stored));
        QVERIFY(!verifyPassword("", stored));
        // A second start keeps the hash as it is.
        QVERIFY(loadConfiguration());
        // The stored text is identical after a second load, so a value already in hashed form is
        // recognised and left as it is.
        QCOMPARE(configValue(adminPasswordKey).toString(), stored);
    }

    // A password written by hand is taken whole, also with the characters that
    // Qt's INI reading takes as a list separator or a comment; the other keys stay.
    void handWrittenPasswordIsTakenWhole_data()
    {
        // notPassword is a close but wrong reading of the same line, such as the value cut at a
        // separator, left untrimmed, or with its quotes or escapes kept; the hash must reject it.
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("notPassword");
        QTest::addColumn<QByteArray>("start"); // put before the group; "-": the other keys are missing
        QTest::newRow("comma") << QByteArray("ab,cd") << "ab,cd" << "ab" << QByteArray();
        QTest::newRow("comma and blank") << QByteArray("ab, cd") << "ab, cd" << "ab,cd" << QByteArray();
        QTest::newRow("semicolon") << QByteArray("ab;cd") << "ab;cd" << "ab" << QByteArray();
        QTest::newRow("only a comma") << QByteArray(",") << "," << "" << QByteArray();
        // Unquoted blanks at the ends are dropped: "  ab;cd  " is stored as ab;cd, so the
        // untrimmed text must fail.
        QTest::newRow("blanks around") << QByteArray("  ab;cd  ") << "ab;cd" << "  ab;cd  " << QByteArray();
        QTest::newRow("comma, quoted") << QByteArray("\"ab,cd\"") << "ab,cd" << "\"ab,cd\"" << QByteArray();
        QTest::newRow("semicolon, quoted") << QByteArray("\"ab;cd\"") << "ab;cd" << "ab" << QByteArray();
        // Inside quotes the blanks stay: the password is " ab;cd ", and the trimmed form fails.
        QTest::newRow("quoted with blanks") << QByteArray("\" ab;cd \"") << " ab;cd " << "ab;cd" << QByteArray();
        QTest::newRow("quoted with escapes")
            << QByteArray("\"a\\\"b\\\\;c\"") << "a\"b\\;c" << "a\\\"b\\\\;c" << QByteArray();
        QTest::newRow("equals sign") << QByteArray("a=b") << "a=b" << "a" << QByteArray();
        // A leading @ stays part of the password; dropping it gives ab, which must fail.
        QTest::newRow("leading at sign") << QByteArray("@ab") << "@ab" << "ab" << QByteArray();
        // The bytes are read as UTF-8, and the whole value, semicolon included, is the password;
        // notPassword takes the part before the semicolon as Latin-1 text, which must fail.
        QTest::newRow("not ASCII") << QByteArray("\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c;1")
                                   << QString::fromUtf8("\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c;1")
                                   << QString::fromLatin1("\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c")
                                   << QByteArray();
        // The start column puts the given bytes before the [Configuration] line, so the group must
        // still be found behind them.
        QTest::newRow("byte order mark") << QByteArray("ab;cd") << "ab;cd" << "ab" << QByteArray("\xef\xbb\xbf");
        // Qt rewrites the whole file when it adds the missing keys.
        QTest::newRow("comma, other keys missing") << QByteArray("ab,cd") << "ab,cd" << "ab, cd" << QByteArray("-");
        // With "-" the file holds only the group line and the password line, so the same load adds
        // the other two keys with their defaults, 0 and false.
        QTest::newRow("semicolon, other keys missing") << QByteArray("ab;cd") << "ab;cd" << "ab" << QByteArray("-");
        // A key of the same name in another group, here holding no, must not be taken as the
        // password, and the comment line before it must not stop the reading.
        QTest::newRow("comment and other groups")
            << QByteArray("ab,cd") << "ab,cd" << "ab" << QByteArray("; written by hand\n[Other]\nAccess\\AdminPassword=no\n");
    }

    // Writes the file with QFile, so the bytes are exactly as given and not as QSettings would
    // write them.
    void handWrittenPasswordIsTakenWhole()
    {
        QFETCH(QByteArray, written);
        QFETCH(QString, password);
        QFETCH(QString, notPassword);
        QFETCH(QByteArray, start);
        // "-" is a flag, not bytes to write: alone is true, and no start bytes are written.
        const bool alone = start == "-";
        QDir().mkpath(appConfigDirectory());
        {
            QFile file(configurationFilePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The other keys get 3 and true, unlike the defaults, so the checks below show they
            // were read from the file rather than added.
            file.write((alone ? QByteArray() : start) + "[Configuration]\nAccess\\AdminPassword=" + written + "\n"
                       + (alone ? "" : "Access\\DisableTableEditing=true\nPrinting\\MaxPrintCount=3\n"));
        }
        QVERIFY(loadConfiguration());
        const QString stored = configValue(adminPasswordKey).toString();
        // The stored value is printed when the check fails.
        QVERIFY2(isHashedPassword(stored), qPrintable(stored));
        QVERIFY(verifyPassword(password, stored));
        QVERIFY(!verifyPassword(notPassword, stored));
        QCOMPARE(configValue(maxPrintCountKey).toInt(), alone ? 0 : 3);
        QCOMPARE(configValue(disableTableEditingKey).toBool(), !alone);

        // The file holds the hash, which the next start reads back unchanged.
        QFile raw(configurationFilePath());
        QVERIFY(raw.open(QIODevice::ReadOnly));
        // The raw file must no longer hold the written bytes anywhere.
        QVERIFY(!raw.readAll().contains(written));
        // A plain QSettings reading of the whole file finds the same hash, so the rewritten line
        // parses the same either way.
        QCOMPARE(QSettings(configurationFilePath(), QSettings::IniFormat).value(adminPasswordKey).toString(), stored);
        QVERIFY(loadConfiguration());
        QCOMPARE(configValue(adminPasswordKey).toString(), stored);
    }

    // Whatever the password line holds, every other line of the file stays as
    // it was and every other key keeps its value, also at the next start. A
    // line that cannot be read as written stays too, and locks with a password
    // that no entry matches.
    void passwordLineLeavesTheRestAsItWas_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("password"); // null: the line cannot be read
        QTest::addColumn<QByteArray>("lineBreak");
        // A quote inside an unquoted value, like ab"cd, reads as written and is hashed; a quote
        // that opens the value and never closes cannot be read, and the line stays.
        QTest::newRow("quote inside") << QByteArray("ab\"cd") << "ab\"cd" << QByteArray("\n");
        // The CR LF row checks that the kind of line break is kept on every line the store does
        // not change.
        QTest::newRow("quote inside, CR LF") << QByteArray("ab\"cd") << "ab\"cd" << QByteArray("\r\n");
        QTest::newRow("ends in a backslash") << QByteArray("ab\\") << "ab\\" << QByteArray("\n");
        QTest::newRow("quote not closed") << QByteArray("\"ab") << QString() << QByteArray("\n");
        QTest::newRow("quote not closed, CR only") << QByteArray("\"ab") << QString() << QByteArray("\r");
        QTest::newRow("lone quote") << QByteArray("\"") << QString() << QByteArray("\n");
        // In "ab\" the backslash escapes the last quote, so the quote that opened the value stays
        // open.
        QTest::newRow("closing quote escaped") << QByteArray("\"ab\\\"") << QString() << QByteArray("\n");
        QTest::newRow("quote inside quotes") << QByteArray("\"a\"b\"") << QString() << QByteArray("\n");
        QTest::newRow("other escape inside quotes") << QByteArray("\"a\\qb\"") << QString() << QByteArray("\n");
        // Text after the closing quote, here a comment, also makes the line unreadable.
        QTest::newRow("comment after the quotes") << QByteArray("\"ab\" ; old") << QString() << QByteArray("\n");
        // A byte that is not valid UTF-8 makes the line unreadable.
        QTest::newRow("not UTF-8") << QByteArray("ab\xff") << QString() << QByteArray("\n");
    }

    void passwordLineLeavesTheRestAsItWas()
    {
        QFETCH(QByteArray, written);
        QFETCH(QString, password);
        QFETCH(QByteArray, lineBreak);
        QList<QByteArray> lines = {"; written by hand",
                                   "[Configuration]",
                                   "Access\\AdminPassword=" + written,
                                   "Access\\DisableTableEditing=true",
                                   "Printing\\MaxPrintCount=5",
                                   "",
                                   "[Other]",
                                   "Key=value"};
        QDir().mkpath(appConfigDirectory());
        QFile file(configurationFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Every line, the last included, ends in the chosen break.
        file.write(lines.join(lineBreak) + lineBreak);
        file.close();

        // Holds the bytes after the first start, so the second start can be checked against them.
        QByteArray first;
        for (int start = 1; start <= 2; ++start) {
            QVERIFY(loadConfiguration());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray after = file.readAll();
            file.close();
            // The split is on the break's first byte, so for CR LF each piece after the first
            // begins with the LF, which is cut off below. The eight lines with a trailing break
            // give nine pieces, the last one empty, hence the size lines.size() + 1.
            QList<QByteArray> afterLines = after.split(lineBreak.at(0));
            if (lineBreak == "\r\n") {
                for (QByteArray &line : afterLines)
                    line = line.startsWith('\n') ? line.mid(1) : line;
            }
            QCOMPARE(afterLines.size(), lines.size() + 1);
            for (int i = 0; i < lines.size(); ++i) {
                // Every line but the password line must come back byte for byte.
                if (i != 2)
                    QCOMPARE(afterLines.at(i), lines.at(i));
            }
            QCOMPARE(configValue(disableTableEditingKey).toBool(), true);
            QCOMPARE(configValue(maxPrintCountKey).toInt(), 5);
            QCOMPARE(configValue("Other/Key").toString(), QStringLiteral("value"));

            const QString stored = configValue(adminPasswordKey).toString();
            // A null password column means the line cannot be read.
            if (password.isNull()) {
                QCOMPARE(afterLines.at(2), lines.at(2));
                QVERIFY(!stored.isEmpty());
                // The lock then refuses the line's own text, an empty entry, a short guess and
                // even the stored text itself, so the unreadable line leaves a password that no
                // entry matches.
                for (const QString &entered : {QString::fromUtf8(written), QString(), QStringLiteral("ab"), stored})
                    QVERIFY2(!verifyPassword(entered, stored), qPrintable(entered));
                const QString problem = adminPasswordProblem();
                QVERIFY2(problem.startsWith("The administrator password on line 3 of "
                                            + QDir::toNativeSeparators(configurationFilePath()) + " cannot be read: "),
                         qPrintable(problem));
            } else {
                QVERIFY(isHashedPassword(stored));
                // The hash is written bare on the line, with no quotes or escapes, so its Latin-1
                // bytes are the whole value.
                QCOMPARE(afterLines.at(2), "Access\\AdminPassword=" + stored.toLatin1());
                QVERIFY(verifyPassword(password, stored));
                QCOMPARE(adminPasswordProblem(), QString());
            }
            // The next start finds the file as this one left it.
            if (start == 1)
                first = after;
            else
                QCOMPARE(after, first);
        }
    }

    // Missing keys are added at the end of the file, and only where they are
    // read as written: after a value whose quote runs to the end of the file
    // they would become part of it. A key is not missing where a line names
    // it, also where Qt's reading of the whole file takes the line into
    // another value: it is read from its own line.
    void missingKeysAreAddedAtTheEnd_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("added"); // what follows `before`
        QTest::addColumn<int>("maxPrintCount"); // 99: not read, the caller's default
        // all is the block appended when none of the store's keys are present: the group line, the
        // empty password, editing not disabled and limit 0, in that order.
        const QByteArray all = "[Configuration]\nAccess\\AdminPassword=\nAccess\\DisableTableEditing=false\n"
                               "Printing\\MaxPrintCount=0\n";
        QTest::newRow("empty file") << QByteArray() << all << 0;
        // One blank line separates the appended group from the text before it.
        QTest::newRow("other group") << QByteArray("[Other]\nKey=value\n") << "\n" + all << 0;
        // Without a final break the store first ends the last line and then adds the blank line,
        // hence two breaks before the block.
        QTest::newRow("no line break at the end") << QByteArray("[Other]\nKey=value") << "\n\n" + all << 0;
        // The appended block uses the file's own CR LF breaks.
        QTest::newRow("CR LF") << QByteArray("[Other]\r\nKey=value\r\n")
                               << QByteArray(all).replace("\n", "\r\n").prepend("\r\n") << 0;
        // Only the absent key is added, under a new [Configuration] line after a blank line; the
        // limit 7 already written is kept.
        QTest::newRow("one key missing")
            << QByteArray("[Configuration]\nPrinting\\MaxPrintCount=7\nAccess\\AdminPassword=\n")
            << QByteArray("\n[Configuration]\nAccess\\DisableTableEditing=false\n") << 7;
        // Nothing is appended, since it would land inside the open quote, and with the limit
        // absent, configValue gives back the 99 passed in.
        QTest::newRow("quote open to the end") << QByteArray("[Other]\nNote=\"abc\n") << QByteArray() << 99;
        // The limit has its own line inside Note's quoted value, which the lone quote line closes;
        // read from that line it is 4 and counts as present, so nothing is added.
        QTest::newRow("key taken in by an open quote")
            << QByteArray("[Configuration]\nNote=\"abc\nPrinting\\MaxPrintCount=4\n\"\nAccess\\AdminPassword=\n"
                          "Access\\DisableTableEditing=true\n")
            << QByteArray() << 4;
    }

    // Writes before raw, then loads twice and compares the whole file each time.
    void missingKeysAreAddedAtTheEnd()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, added);
        QFETCH(int, maxPrintCount);
        QDir().mkpath(appConfigDirectory());
        QFile file(configurationFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
        file.close();
        // The second load must find nothing missing and append nothing more.
        for (int start = 1; start <= 2; ++start) {
            QVERIFY(loadConfiguration());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), before + added);
            file.close();
            QCOMPARE(configValue(maxPrintCountKey, 99).toInt(), maxPrintCount);
        }
    }

    // The print limit and the table editing switch are read each from its own
    // line, as Qt reads that line alone: damage on another line, which Qt's
    // reading of the whole file runs on from, does not turn them off, nor does
    // a temporary directory that cannot be written. A line of theirs that is
    // not whole keeps editing off and refuses prints, naming the line. The
    // file stays as it was.
    void ownKeysAreReadFromTheirOwnLines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("limit");       // -1: prints are refused
        QTest::addColumn<int>("problemLine"); // of the limit; 0: none, or no line names it
        QTest::addColumn<QString>("reason");  // of the refusal
        QTest::addColumn<bool>("editingDisabled");
        // The two reasons the refusal can give; the test compares them as the end of the message
        // text.
        const QString open = QStringLiteral("Its double quotes do not close.");
        const QString joins = QStringLiteral("It ends in a backslash, which joins the next line to it.");
        // it"s opens a quote that never closes, so for whole-file reading it runs to the end and
        // takes the keys after it. Read from their own lines, they give 5 and true. There is no
        // password line, and with that open quote nothing is appended, so the file stays as
        // written.
        QTest::newRow("quote on another line")
            << QByteArray("[Other]\nNote=it\"s fine\n[Configuration]\nAccess\\DisableTableEditing=true\n"
                          "Printing\\MaxPrintCount=5\n")
            << 5 << 0 << QString() << true;
        // The trailing backslash on Note joins the next line into it for whole-file reading; the
        // editing switch is still taken from its own line.
        QTest::newRow("backslash at the end of another line")
            << QByteArray("[Configuration]\nAccess\\AdminPassword=\nAccess\\Note=a\\\nAccess\\DisableTableEditing=true\n"
                          "Printing\\MaxPrintCount=5\n")
            << 5 << 0 << QString() << true;
        QTest::newRow("quote open to the end before them")
            << QByteArray("[Configuration]\nAccess\\AdminPassword=\nAccess\\Note=\"\nAccess\\DisableTableEditing=true\n"
                          "Printing\\MaxPrintCount=5\n")
            << 5 << 0 << QString() << true;
        // With the same key twice, the later line wins: limit 5, editing disabled.
        QTest::newRow("the last line counts")
            << QByteArray("[Configuration]\nAccess\\AdminPassword=\nPrinting\\MaxPrintCount=3\n"
                          "Access\\DisableTableEditing=false\nPrinting\\MaxPrintCount=5\n"
                          "Access\\DisableTableEditing=true\n")
            << 5 << 0 << QString() << true;
        // Qt reads the groups in the order of their names.
        QTest::newRow("the group read last counts")
            << QByteArray("[Configuration\\Printing]\nMaxPrintCount=3\n[Configuration]\nAccess\\AdminPassword=\n"
                          "Access\\DisableTableEditing=true\nPrinting\\MaxPrintCount=5\n")
            << 3 << 0 << QString() << true;
        // The key's percent escape and the \x escapes in the quoted values are decoded, blanks
        // around the equals sign are dropped, and text after ";" is a comment: editing reads true
        // and the limit 7.
        QTest::newRow("quotes, escapes, comments")
            << QByteArray("[Configuration]\nAccess\\AdminPassword=\nAccess\\DisableTableEditing=\"tr\\x75e\";\n"
                          "%50rinting\\MaxPrintCount = \"\\x37\" ; at most\n")
            << 7 << 0 << QString() << true;
        QTest::newRow("limit: quote does not close")
            << QByteArray("[Configuration]\nAccess\\AdminPassword=\nAccess\\DisableTableEditing=false\n"
                          "Printing\\MaxPrintCount=\"5\n")
            << -1 << 4 << open << false;
        QTest::newRow("limit: ends in a backslash")
            << QByteArray("[Configuration]\nAccess\\AdminPassword=\nPrinting\\MaxPrintCount=5\\\n"
                          "Access\\DisableTableEditing=false\n")
            << -1 << 3 << joins << false;
        QTest::newRow("limit: the last line is not whole")
            << QByteArray("[Configuration]\nAccess\\AdminPassword=\nPrinting\\MaxPrintCount=5\n"
                          "Access\\DisableTableEditing=false\nPrinting\\MaxPrintCount=\"50\n")
            << -1 << 5 << open << false;
        // A broken editing line keeps editing disabled, while the limit 5 on its own line still
        // reads.
        QTest::newRow("editing: quote does not close")
            << QByteArray("[Configuration]\nAccess\\AdminPassword=\nAccess\\DisableTableEditing=\"false\n"
                          "Printing\\MaxPrintCount=5\n")
            << 5 << 0 << QString() << true;
        QTest::newRow("editing: ends in a backslash")
            << QByteArray("[Configuration]\nAccess\\AdminPassword=\nAccess\\DisableTableEditing=false\\\n"
                          "Printing\\MaxPrintCount=5\n")
            << 5 << 0 << QString() << true;
        // Qt's reading of the whole file finds the limit in the group
        // [Configuration]; read line by line, its line is in [Other].
        QTest::newRow("limit taken into another group")
            << QByteArray("[Configuration]\nAccess\\AdminPassword=\nAccess\\DisableTableEditing=true\nx=\"\n[Other]\n"
                          "\"\nPrinting\\MaxPrintCount=5\n")
            << -1 << 0 << QString() << true;
    }

    void ownKeysAreReadFromTheirOwnLines()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, limit);
        QFETCH(int, problemLine);
        QFETCH(QString, reason);
        QFETCH(bool, editingDisabled);
        const QString path = configurationFilePath();
        QVERIFY(writeFile(path, content));
        // The path in native separators, as the messages print it.
        const QString where = QDir::toNativeSeparators(path);
        // Only Qt's reading of the whole file finds a limit that no line names.
        const bool byLines = limit >= 0 || problemLine > 0;
        // Each case runs once as it is and once with no usable temporary directory; the second
        // pass runs only for cases whose result comes from a named line, as byLines tells.
        for (const bool temporaryFiles : {true, false}) {
            if (!temporaryFiles) {
                if (!byLines)
                    break;
                // A directory where nobody, not even root, can create a file.
                qputenv("TMPDIR", "/proc");
                // Checks that /proc really refuses the temporary file, so the pass below runs
                // without one; cleanup puts TMPDIR back.
                QTemporaryFile probe;
                QVERIFY(!probe.open());
            }
            for (int start = 1; start <= 2; ++start) {
                QVERIFY(loadConfiguration());
                // On both starts the file must stay byte for byte as written, whatever it holds.
                QCOMPARE(readFile(path), content);
                QCOMPARE(configValue(disableTableEditingKey, false).toBool(), editingDisabled);
                if (limit >= 0) {
                    QCOMPARE(configValue(maxPrintCountKey, 99).toInt(), limit);
                    QCOMPARE(printLimitProblem(), QString());
                } else if (problemLine > 0) {
                    QCOMPARE(printLimitProblem(), QStringLiteral("The print limit on line %1 of %2 cannot be read: %3 "
                                                                 "Nothing is printed until the line is corrected.")
                                                      .arg(problemLine)
                                                      .arg(where, reason));
                } else {
                    // No line names the limit, but whole-file reading found one, so the message
                    // asks for the plain form instead of naming a line.
                    QCOMPARE(printLimitProblem(),
                             QStringLiteral("The print limit in %1 is written in a form that cannot be read as "
                                            "written. Nothing is printed until it is written as "
                                            "Printing\\MaxPrintCount=… in the group [Configuration].")
                                 .arg(where));
                }
                // Neither the empty password line nor a missing temporary directory may report a
                // password or write problem.
                QCOMPARE(adminPasswordProblem(), QString());
                QCOMPARE(configurationWriteProblem(), QString());
            }
        }
    }

    // QSettings writes a password with escapes (\x43f for "п", \\ for a
    // backslash, "@@" for a leading "@") and in quotes where it holds a
    // comma, a semicolon, an equals sign or blanks at its ends; such a line
    // reads back as that password and is then replaced by its hash. An escape
    // written by hand reads alike.
    void passwordsAsQtWritesThem_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("written"); // empty: as QSettings writes it
        QTest::addColumn<QString>("notPassword");
        // qt adds a row whose file QSettings writes; notPassword is the escaped text QSettings
        // puts on the line, which must not be taken as the password.
        const auto qt = [](const char *tag, const QString &password, const QString &notPassword) {
            QTest::newRow(tag) << password << QByteArray() << notPassword;
        };
        qt("Cyrillic", QStringLiteral("пар"), QStringLiteral("\\x43f\\x430\\x440"));
        qt("Latin-1", QStringLiteral("café"), QStringLiteral("caf\\xe9"));
        qt("escape before a digit", QStringLiteral("né1"), QStringLiteral("n\\xe9\\x31"));
        // A character outside the basic plane is written as two \x escapes, one per UTF-16 unit,
        // and reading must join them back into one character.
        qt("outside the basic plane", QStringLiteral("ok 😀"), QStringLiteral("ok \\xd83d\\xde00"));
        qt("backslash", QStringLiteral("a\\b"), QStringLiteral("a\\\\b"));
        qt("double quote", QStringLiteral("x\"y"), QStringLiteral("x\\\"y"));
        qt("tab", QStringLiteral("a\tb"), QStringLiteral("a\\tb"));
        // QSettings doubles a leading @; reading must undo this, so @@at is rejected.
        qt("leading at sign", QStringLiteral("@at"), QStringLiteral("@@at"));
        qt("quoted: separators", QStringLiteral("a;b, c=d"), QStringLiteral("\"a;b, c=d\""));
        // The quotes keep the blanks at the ends, so the trimmed pw must fail.
        qt("quoted: blanks at the ends", QStringLiteral(" pw "), QStringLiteral("pw"));
        // Hand-written UTF-8 bytes mixed with a \x escape read as one password; the mixed text
        // itself must fail.
        QTest::newRow("by hand: escapes among UTF-8")
            << QStringLiteral("пар") << QByteArray("\xd0\xbf\\x430\xd1\x80") << QStringLiteral("п\\x430р");
        // In quotes \t gives a tab, and ; stays part of the value.
        QTest::newRow("by hand: escapes in quotes")
            << QStringLiteral("a;\tb") << QByteArray("\"a;\\tb\"") << QStringLiteral("a;\\tb");
    }

    void passwordsAsQtWritesThem()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, written);
        QFETCH(QString, notPassword);
        const QString path = configurationFilePath();
        // An empty written column means QSettings writes the file; the object's scope ends with
        // the if block, which puts the file on disk before the load.
        if (written.isEmpty()) {
            QDir().mkpath(QFileInfo(path).path());
            QSettings file(path, QSettings::IniFormat);
            file.setValue(adminPasswordKey, password);
            // The limit 4 shows that the other key survives the rewrite.
            file.setValue(maxPrintCountKey, 4);
        } else {
            QVERIFY(writeFile(path, "[Configuration]\nAccess\\AdminPassword=" + written + "\nPrinting\\MaxPrintCount=4\n"));
        }
        QVERIFY(loadConfiguration());
        const QString stored = configValue(adminPasswordKey).toString();
        QVERIFY2(isHashedPassword(stored), qPrintable(stored));
        QVERIFY(verifyPassword(password, stored));
        QVERIFY(!verifyPassword(notPassword, stored));
        QCOMPARE(configValue(maxPrintCountKey).toInt(), 4);
        // The line holds the hash, which the next start reads back unchanged.
        const QByteArray after = readFile(path);
        // The hash must stand alone between line breaks, so the line was replaced in place, bare,
        // neither quoted nor escaped.
        QVERIFY2(after.contains("\nAccess\\AdminPassword=" + stored.toLatin1() + '\n'), after.constData());
        QVERIFY(loadConfiguration());
        // The second start changes no byte.
        QCOMPARE(readFile(path), after);
        QCOMPARE(configValue(adminPasswordKey).toString(), stored);
    }

    // Every plain password line is replaced by its hash, the one Qt's reading
    // keeps counts: the last of its group, of the group read last.
    void everyPlainPasswordLineIsHashed_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("plain"); // as written, the one that counts first; "" for none
        QTest::addColumn<int>("maxPrintCount");
        // Read now, while the rows are built; testDataPath gives the fixture's location.
        QFile twoGroups(testDataPath("ini_two_passwords.ini"));
        QVERIFY(twoGroups.open(QIODevice::ReadOnly));
        // Two lines in one group: the later, quoted sec;ond counts, and the earlier first is still
        // hashed on its own line.
        QTest::newRow("two in one group")
            << QByteArray("[Configuration]\nAccess\\AdminPassword=first\nPrinting\\MaxPrintCount=2\n"
                          "Access\\AdminPassword=\"sec;ond\"\nAccess\\DisableTableEditing=true\n")
            << QStringList{"sec;ond", "first"} << 2;
        QTest::newRow("two groups") << twoGroups.readAll() << QStringList{"first", "second"} << 7;
        // The last line is empty, so the stored password is empty, yet the earlier old one line is
        // still replaced by its hash.
        QTest::newRow("the last one empty")
            << QByteArray("[Configuration]\nAccess\\AdminPassword=old one\nAccess\\AdminPassword=\n"
                          "Access\\DisableTableEditing=true\nPrinting\\MaxPrintCount=2\n")
            << QStringList{"", "old one"} << 2;
    }

    void everyPlainPasswordLineIsHashed()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, plain);
        QFETCH(int, maxPrintCount);
        const QString path = configurationFilePath();
        QVERIFY(writeFile(path, content));
        QVERIFY(loadConfiguration());
        const QByteArray after = readFile(path);
        for (const QString &password : plain) {
            // Empty entries are skipped, since every file contains an empty byte string.
            if (!password.isEmpty())
                QVERIFY2(!after.contains(password.toUtf8()), after.constData());
        }
        const QString stored = configValue(adminPasswordKey).toString();
        // The first entry is the one that counts.
        if (plain.first().isEmpty()) {
            QCOMPARE(stored, QString());
        } else {
            QVERIFY(verifyPassword(plain.first(), stored));
            // The counting hash is found on a line of the file.
            QVERIFY(after.contains("=" + stored.toLatin1() + '\n'));
        }
        for (const QString &other : plain.mid(1))
            QVERIFY(!verifyPassword(other, stored));
        // Only the password lines changed, each into a hash.
        const QList<QByteArray> before = content.split('\n');
        const QList<QByteArray> now = after.split('\n');
        QCOMPARE(now.size(), before.size());
        int hashed = 0;
        for (int i = 0; i < before.size(); ++i) {
            if (now.at(i) == before.at(i))
                continue;
            ++hashed;
            QVERIFY2(before.at(i).contains("AdminPassword=") && now.at(i).contains("AdminPassword=pbkdf2-sha256$"),
                     now.at(i).constData());
        }
        // For "the last one empty", plain holds "" and "old one", so one line is hashed and the
        // empty line stays.
        QCOMPARE(hashed, plain.size() - plain.count(QString()));
        QCOMPARE(configValue(maxPrintCountKey).toInt(), maxPrintCount);
        // The second start finds every line hashed and writes nothing.
        QVERIFY(loadConfiguration());
        QCOMPARE(readFile(path), after);
        QCOMPARE(configValue(adminPasswordKey).toString(), stored);
    }

    // A write-back that fails, here on a file size limit (in a child process)
    // as on a full disk, leaves the file exactly as it was: no short file
    // replaces it, nothing is left beside it. The start goes on with what it
    // read and says so; the next start that can write completes the file.
    void failedWriteBackLeavesTheFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file yet
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("maxPrintCount");
        QTest::addColumn<bool>("editingDisabled");
        // Besides the plain password, a blank line and another group must survive; the completed
        // file must begin with the password line, now hashed.
        QTest::newRow("plain password")
            << QByteArray("[Configuration]\nAccess\\AdminPassword=Secret1\nAccess\\DisableTableEditing=true\n"
                          "Printing\\MaxPrintCount=5\n\n[Other]\nKey=value\n")
            << "Secret1" << 5 << true;
        // Only the store's three keys are missing, so the write-back would only append.
        QTest::newRow("missing keys") << QByteArray("[Other]\nKey=value\n") << QString() << 0 << false;
        // No file exists before the start.
        QTest::newRow("first start") << QByteArray() << QString() << 0 << false;
    }

    void failedWriteBackLeavesTheFile()
    {
        if (ranInChildProcess())
            return;
        QFETCH(QByteArray, content);
        QFETCH(QString, password);
        QFETCH(int, maxPrintCount);
        QFETCH(bool, editingDisabled);
        const QString path = configurationFilePath();
        // With a null content nothing is written, and the path does not exist before the start.
        if (!content.isNull())
            QVERIFY(writeFile(path, content));
        bool loaded = true;
        {
            // Room for Qt's reading of the other keys, not for the completed file.
            FileSizeLimit limit(64);
            // applied() is checked, so the case fails rather than passing with no limit in force.
            QVERIFY(limit.applied());
            loaded = loadConfiguration();
        }
        // A null content expects an empty file: readFile would give its marker for a missing one,
        // so an empty file must exist after the failed first start; otherwise the content is
        // unchanged.
        QCOMPARE(readFile(path), content.isNull() ? QByteArray("") : content);
        // The directory holds that one file and nothing else, hidden files included, so no
        // temporary or partial file is left.
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(path).fileName()});
        // loadConfiguration reports the failed write as false even though it read the file.
        QVERIFY(!loaded);
        const QString problem = configurationWriteProblem();
        // The message names the path and a cause in parentheses that is not fixed here, and ends
        // by saying the settings read are used.
        QVERIFY2(problem.startsWith("The configuration file " + QDir::toNativeSeparators(path) + " could not be written ("),
                 qPrintable(problem));
        QVERIFY2(problem.endsWith("). The settings read from it are used for this run; the file stays as it was."),
                 qPrintable(problem));
        // The values read stay in use: the file's 5 and true, or the defaults 0 and false when the
        // keys were missing.
        QCOMPARE(configValue(maxPrintCountKey, 99).toInt(), maxPrintCount);
        QCOMPARE(configValue(disableTableEditingKey).toBool(), editingDisabled);
        if (password.isEmpty())
            QCOMPARE(configValue(adminPasswordKey).toString(), QString());
        else
            QVERIFY(verifyPassword(password, configValue(adminPasswordKey).toString()));
        // content.isEmpty() is also true for the null row, so both rows without [Other] expect no
        // value.
        QCOMPARE(configValue("Other/Key").toString(), content.isEmpty() ? QString() : QStringLiteral("value"));

        // The next start writes what this one could not.
        QVERIFY(loadConfiguration());
        QCOMPARE(configurationWriteProblem(), QString());
        const QByteArray completed = readFile(path);
        // Without a password, the completed file begins with the old content and the keys follow;
        // with one, the password line comes first and now starts with a pbkdf2 hash.
        QVERIFY(completed.startsWith(password.isEmpty() ? content : QByteArray("[Configuration]\nAccess\\AdminPassword=pbkdf2")));
        QVERIFY(!completed.contains("Secret1"));
        // A whole-file QSettings reading now finds the editing key, so the missing keys were
        // written.
        QVERIFY(QSettings(path, QSettings::IniFormat).contains(disableTableEditingKey));
        QCOMPARE(configValue(maxPrintCountKey, 99).toInt(), maxPrintCount);
        QCOMPARE(configValue(disableTableEditingKey).toBool(), editingDisabled);
        if (!password.isEmpty())
            QVERIFY(verifyPassword(password, configValue(adminPasswordKey).toString()));
    }

    // Files written by hand, and inputs the fuzzing of the reader once failed
    // on: nothing changes but the password, hashed on its line, and the
    // missing keys at the end.
    void fixtureFiles_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QByteArray>("written"); // the password line's value; empty: the line stays
        QTest::addColumn<QString>("password");
        // added is the text the first start appends, empty when no key is missing.
        QTest::addColumn<QByteArray>("added");
        QTest::addColumn<int>("maxPrintCount");
        QTest::addColumn<bool>("editingDisabled");
        QTest::newRow("unbalanced quote") << "ini_unbalanced_quote.ini" << QByteArray("ab\"cd") << "ab\"cd"
                                          << QByteArray() << 5 << true;
        QTest::newRow("quoted password, CR LF")
            << "ini_quoted_password.ini" << QByteArray("\"ab;cd, \\\"ef\\\" \\\\\"") << "ab;cd, \"ef\" \\"
            << QByteArray() << 0 << false;
        // The file already holds a hashed password, so nothing changes.
        QTest::newRow("groups, hashed password") << "ini_groups.ini" << QByteArray() << QString() << QByteArray()
                                                 << 0 << true;
        // The limit and the editing switch read from their own lines.
        QTest::newRow("quote on another line") << "ini_quote_on_another_line.ini" << QByteArray() << QString()
                                               << QByteArray() << 5 << true;
        QTest::newRow("backslash on another line") << "ini_backslash_on_another_line.ini" << QByteArray() << QString()
                                                   << QByteArray() << 5 << true;
        // The password line as QSettings escapes it must read back as the characters and be
        // replaced.
        QTest::newRow("password as QSettings writes it, CR LF")
            << "ini_qt_written_password.ini" << QByteArray("\\x43f\\x430\\x440") << QStringLiteral("пар")
            << QByteArray() << 0 << false;
        // An "\n" added after a "\r" at the end would join it into one line break.
        QTest::newRow("CR line breaks")
            << "ini_cr_line_breaks.ini" << QByteArray() << QString()
            << QByteArray("\r[Configuration]\rAccess\\AdminPassword=\rAccess\\DisableTableEditing=false\r"
                          "Printing\\MaxPrintCount=0\r")
            << 0 << false;
    }

    // Copies the fixture byte for byte to the config path before loading.
    void fixtureFiles()
    {
        QFETCH(QString, fixture);
        QFETCH(QByteArray, written);
        QFETCH(QString, password);
        QFETCH(QByteArray, added);
        QFETCH(int, maxPrintCount);
        QFETCH(bool, editingDisabled);
        QFile source(testDataPath(fixture));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray before = source.readAll();
        QDir().mkpath(appConfigDirectory());
        QFile file(configurationFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
        file.close();

        QVERIFY(loadConfiguration());
        const QString stored = configValue(adminPasswordKey).toString();
        // expected starts as the fixture plus the appended text.
        QByteArray expected = before + added;
        if (!written.isEmpty()) {
            QVERIFY(verifyPassword(password, stored));
            const QByteArray line = "AdminPassword=" + written;
            // The written value must appear exactly once, so replacing it cannot touch another
            // line.
            QCOMPARE(expected.count(line), 1);
            // The hash replaces only the value, leaving the key, the line break and everything
            // else.
            expected.replace(line, "AdminPassword=" + stored.toLatin1());
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
        file.close();
        QCOMPARE(adminPasswordProblem(), QString());
        QCOMPARE(configValue(maxPrintCountKey, 99).toInt(), maxPrintCount);
        QCOMPARE(configValue(disableTableEditingKey, false).toBool(), editingDisabled);

        // The next start changes nothing.
        QVERIFY(loadConfiguration());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
        QCOMPARE(configValue(adminPasswordKey).toString(), stored);
    }

    void passwordForms_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("accepted");
        // Made once, when the rows are built, and shared by the hash rows; hashPassword takes the
        // password and an iteration count.
        const QString hashed = hashPassword("pw", 1000);
        // A stored value not in hashed form is compared as plain text, exactly, so PW fails
        // against pw.
        QTest::newRow("plain match") << "pw" << "pw" << true;
        QTest::newRow("plain other case") << "pw" << "PW" << false;
        QTest::newRow("hash match") << hashed << "pw" << true;
        QTest::newRow("hash wrong") << hashed << "pw " << false;
        // Text with the hash prefix but unusable fields is refused outright rather than compared
        // as plain text, so pw is rejected.
        QTest::newRow("broken hash") << "pbkdf2-sha256$x$y" << "pw" << false;
        // Typing the stored hash itself is rejected, since a hashed value is only compared through
        // the derivation.
        QTest::newRow("hash text typed in") << hashed << hashed << false;
    }

    void passwordForms()
    {
        QFETCH(QString, stored);
        QFETCH(QString, entered);
        QFETCH(bool, accepted);
        QCOMPARE(verifyPassword(entered, stored), accepted);
    }

    // Published PBKDF2-HMAC-SHA256 results, checked through the stored form;
    // the 64-byte keys take two blocks.
    void passwordKnownAnswers_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("key"); // hex
        // The salt is given as raw bytes, and the test encodes it to base64 when building the
        // stored form.
        QTest::newRow("password/salt c=1")
            << "password" << QByteArray("salt") << 1
            << QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
        QTest::newRow("password/salt c=2")
            << "password" << QByteArray("salt") << 2
            << QByteArray("ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
        QTest::newRow("password/salt c=4096")
            << "password" << QByteArray("salt") << 4096
            << QByteArray("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
        QTest::newRow("RFC 7914 passwd/salt c=1")
            << "passwd" << QByteArray("salt") << 1
            << QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                          "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
        // The 80000-iteration row is the slowest of the set.
        QTest::newRow("RFC 7914 Password/NaCl c=80000")
            << "Password" << QByteArray("NaCl") << 80000
            << QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                          "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
    }

    void passwordKnownAnswers()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, key);
        // Builds the stored form by hand: prefix, iteration count, base64 salt and base64 key
        // joined by $. The first row gives "pbkdf2-sha256$1$c2FsdA==$" followed by the key in
        // base64. Since rows hold 32- and 64-byte keys, verifyPassword must follow the length of
        // the decoded key.
        const QString stored = QStringLiteral("pbkdf2-sha256$%1$%2$%3")
                                   .arg(iterations)
                                   .arg(QString::fromLatin1(salt.toBase64()),
                                        QString::fromLatin1(QByteArray::fromHex(key).toBase64()));
        QVERIFY(verifyPassword(password, stored));
        // One added character must change the result.
        QVERIFY(!verifyPassword(password + QLatin1Char('x'), stored));
    }

    // A hash written by an earlier build (100000 iterations, random salt) still opens the lock.
    void storedHashStillVerifies()
    {
        // The iteration count 100000 is read from the stored text, with the base64 salt and key
        // after it.
        const QString stored = QStringLiteral("pbkdf2-sha256$100000$12p5EFN7XpJAkkXpicR3CA==$"
                                              "ThsFJtH5/Ku3s57Aff+JlqU3idOgE7GX/51soeTmv6E=");
        // A password with Cyrillic letters and blanks must verify, and changing only the case of
        // its first letter must fail.
        QVERIFY(verifyPassword(QStringLiteral("Пароль администратора 1"), stored));
        QVERIFY(!verifyPassword(QStringLiteral("пароль администратора 1"), stored));
    }
};

// Builds main with a QCoreApplication and no GUI; the moc include below is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(ConfigurationTest)
#include "tst_store_configuration.moc"
