/*
 * Checks how MainWindow opens its main SQLite database and the per-source database files at
 * start-up. The cases cover a first start that builds the six tables, a broken main file that ends
 * start-up with an Error box, and source files that are moved into the data directory or recreated
 * there. They also cover stored rows under unusual field ids, a failed copy, and an old main
 * database left beside the program. Before each case init resets the user directories and removes
 * the file beside the program. Each case then writes its records through the test helpers, starts
 * a window, and compares the window's lists with what the files hold.
 */
#include "app/mainwindow.h"

#include "app_windowstart.h"
#include "testutil.h"

#include <QStandardItemModel>
#include <QTemporaryDir>

// The main database and the source databases at start-up.
class DatabaseStartupTest : public QObject
{
    Q_OBJECT

private:
    // Path of an old main database placed next to the test executable; it lies outside the user
    // directories, so resetting those does not remove it.
    static QString besideProgram()
    {
        return QCoreApplication::applicationDirPath() + "/sw_database.sqlite";
    }

    // Template names read straight from a database file and joined with commas, so the old file
    // can be checked apart from the window.
    static QString templateNames(const QString &file)
    {
        return selectOnFile(file, "SELECT name FROM TEMPLATE").join(',');
    }

private slots:
    // Runs before every case, so no file or directory from an earlier case reaches this one's
    // start-up.
    void init()
    {
        resetUserDirectories();
        // A leftover file here would be taken over at start-up, as oldMainDatabaseBesideTheProgram
        // shows, and would change any later case.
        QFile::remove(besideProgram());
    }

    // Runs once after all cases, so the executable's directory is left without the test's
    // database.
    void cleanupTestCase() { QFile::remove(besideProgram()); }

    // Both rows must behave as a first start: a missing file and a file of 0 bytes.
    void firstStartCreatesTheSixTables_data()
    {
        QTest::addColumn<bool>("emptyFileThere");
        QTest::newRow("no file") << false;
        // A crash while the file was first created leaves it with 0 bytes.
        QTest::newRow("empty file") << true;
    }

    // A first start must show no message box and create exactly these tables. The window's
    // sources, templates and bindings must be empty, and its database connection must stay open.
    void firstStartCreatesTheSixTables()
    {
        QFETCH(bool, emptyFileThere);
        if (emptyFileThere) {
            // The empty file can only be opened once its directory exists.
            QVERIFY(QDir().mkpath(dataDirectory()));
            QFile empty(mainDatabaseFile());
            QVERIFY(empty.open(QIODevice::WriteOnly));
            empty.close();
            QCOMPARE(QFileInfo(mainDatabaseFile()).size(), 0);
        }
        MainWindow w;
        MessageBoxLog boxes;
        QVERIFY(startWindow(w));
        QVERIFY(boxes.texts.isEmpty());
        // ORDER BY rowid lists the tables in the order they entered sqlite_master, so this also
        // fixes the order in which start-up creates them.
        QCOMPARE(selectOnFile(mainDatabaseFile(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
                 QStringList({"FIELD", "FIELDBOUND", "TEMPLATE", "SOURCE", "GLOBAL_FIELDS", "SETTINGS"}));
        QVERIFY(w.sources.isEmpty());
        QVERIFY(w.templates.isEmpty());
        QVERIFY(w.fieldBounds.isEmpty());
        QVERIFY(w.database.isOpen());
    }

    // Each row pairs a way of breaking the file with the SQLite message the Error box must carry.
    void brokenMainDatabaseEndsStartUp_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("table missing") << "missing" << "no such table: FIELDBOUND";
        QTest::newRow("not a database") << "junk" << "file is not a database";
        QTest::newRow("cannot be opened") << "directory" << "unable to open database file";
    }

    // Every fault must make startWindow fail after exactly one box, titled Error, whose text
    // includes SQLite's own reason.
    void brokenMainDatabaseEndsStartUp()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        if (fault == "missing") {
            // A file holding only FIELD is a valid database that lacks the other tables; the first
            // missing one reported is FIELDBOUND.
            QVERIFY(runOnFile(mainDatabaseFile(), {"CREATE TABLE FIELD (parent_id TEXT, id TEXT, name TEXT)"}));
        } else if (fault == "directory") {
            // mkpath on the database path itself leaves a directory where the file should be,
            // which SQLite cannot open.
            QVERIFY(QDir().mkpath(mainDatabaseFile()));
        } else {
            // 2048 bytes of 'q' carry no SQLite header. The QFile is closed and flushed by its
            // destructor when the block ends, before the window starts.
            QFile junk(mainDatabaseFile());
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write(QByteArray(2048, 'q'));
        }
        MainWindow w;
        MessageBoxLog boxes;
        QVERIFY(!startWindow(w));
        QCOMPARE(boxes.titles, QStringList({"Error"}));
        // QVERIFY2 prints the actual text when the message is not in it.
        QVERIFY2(boxes.texts.first().contains(message), qPrintable(boxes.texts.first()));
        // An existing file is never given tables it lacks.
        if (fault == "missing")
            QCOMPARE(selectOnFile(mainDatabaseFile(), "SELECT count(*) FROM sqlite_master"), QStringList({"1"}));
    }

    void sourceDatabaseIsMovedIntoTheDataDirectory_data()
    {
        QTest::addColumn<bool>("fileAlreadyMoved");
        QTest::newRow("file in another directory") << false;
        QTest::newRow("file already in the data directory") << true;
    }

    // Source a1moved is recorded under a temporary directory and a2stays under the data directory.
    // After start-up, both paths in memory and in the SOURCE table must be the data directory.
    // a1moved's file must sit at its data-directory path, and nothing may be left at the old one.
    void sourceDatabaseIsMovedIntoTheDataDirectory()
    {
        QFETCH(bool, fileAlreadyMoved);
        QTemporaryDir elsewhere;
        InternalSetup moved(elsewhere.path(), "a1moved");
        InternalSetup stays(dataDirectory(), "a2stays");
        // The copy differs only in where its rows file is written. When fileAlreadyMoved is set,
        // the file is made in the data directory while SOURCE still names the old directory, and
        // start-up must accept the file it finds there.
        InternalSetup written = moved;
        if (fileAlreadyMoved)
            written.source.path = dataDirectory();
        // In order: the templates, the two sources, the bindings of both setups, then the rows
        // each source's file holds (one row per source, with numbers s0 and m0).
        const StoredRecords records{{moved.labelTemplate},
                                    {moved.source, stays.source},
                                    moved.bounds + stays.bounds,
                                    {{stays.source, stays.labelTemplate, {{"true", "1", "s0", "x", "y"}}},
                                     {written.source, written.labelTemplate, {{"true", "2", "m0", "a", "b"}}}}};
        const QString wanted = sourceDatabasePath(dataDirectory(), "a1moved");

        MainWindow w;
        MessageBoxLog boxes;
        QVERIFY(startWindow(w, records));
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));

        QVERIFY(QFile::exists(wanted));
        QVERIFY(!QFile::exists(moved.sourceFile()));
        // Index 0 is a1moved and index 1 is a2stays, in the order the sources were written.
        QCOMPARE(w.sources.at(0).path, dataDirectory());
        QCOMPARE(w.sources.at(1).path, dataDirectory());
        QCOMPARE(selectOnFile(mainDatabaseFile(), "SELECT id, path FROM SOURCE"),
                 QStringList({"a1moved", dataDirectory(), "a2stays", dataDirectory()}));
        // The rows loaded before the move stay, and later writes reach the moved file.
        QStandardItemModel *model = w.sources.at(0).tables.value("ab12cd").data();
        // Column 0 of the model is the row number, so m0 shows the row loaded for the moved
        // source.
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("m0"));
        QVERIFY(w.sources[0].db.isOpen());
        // The connection must name the file at its new place, not the one that was removed.
        QCOMPARE(w.sources.at(0).db.databaseName(), wanted);
        // Sets fa to "written" on the row whose number is m0, through the window's own connection.
        // Reading the new file back proves that the write landed there.
        QVERIFY(updateRows(w.sources[0].db, "ab12cd", {"fa"}, {"written"}, {"number"}, {"m0"}));
        QCOMPARE(selectOnFile(wanted, "SELECT fa FROM AB12CD"), QStringList({"written"}));
        // Column 2 is the first field column, so the source that stayed still shows x from its
        // row.
        QCOMPARE(w.sources.at(1).tables.value("ab12cd")->index(0, 2).data().toString(), QStringLiteral("x"));
    }

    // Rows stored under field ids of any text a column can carry (blanks,
    // punctuation, keywords, other scripts) are the rows the window shows.
    void storedRowsOfAnyFieldIdsLoad_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("plain") << QStringList{"fa", "fb"};
        QTest::newRow("blank and hyphen") << QStringList{"a b", "field-1"};
        QTest::newRow("keywords") << QStringList{"order", "select"};
        QTest::newRow("cyrillic capitals and quotes") << QStringList{"ПОЛЕ", "it's \"q\""};
    }

    // The two field ids replace both the template's field ids and the template side of the
    // bindings. The source file's table must then have the fixed print, count and number columns,
    // followed by the ids in lower case. The model must show number, an empty print cell, the two
    // field values and count.
    void storedRowsOfAnyFieldIdsLoad()
    {
        QFETCH(QStringList, ids);
        InternalSetup setup;
        // Field i and binding i are changed together, so binding i stays tied to field i.
        for (int i = 0; i < ids.size(); ++i) {
            setup.labelTemplate.fields[i].id = ids.at(i);
            setup.bounds[i].templateFieldId = ids.at(i);
        }
        MainWindow w;
        MessageBoxLog boxes;
        // The second row has only four values, so its fb is empty; below it shows as "" before its
        // count 1.
        QVERIFY(startWindow(w, {{setup.labelTemplate},
                                {setup.source},
                                setup.bounds,
                                {{setup.source, setup.labelTemplate, {{"true", "2", "n0", "x", "y"}, {"false", "1", "n1", "z"}}}}}));
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));
        QCOMPARE(selectOnFile(setup.sourceFile(), "SELECT name FROM pragma_table_info('AB12CD')"),
                 QStringList({"print", "count", "number", ids.at(0).toLower(), ids.at(1).toLower()}));
        const QStandardItemModel *model = w.sources.at(0).tables.value(setup.labelTemplate.id).data();
        QVERIFY(model);
        QStringList shown;
        // Reads the model row by row into one flat list, so both rows are compared in one check.
        for (int r = 0; r < model->rowCount(); ++r) {
            for (int c = 0; c < model->columnCount(); ++c)
                shown << model->index(r, c).data().toString();
        }
        QCOMPARE(shown, QStringList({"n0", "", "x", "y", "2", "n1", "", "z", "", "1"}));
    }

    // a1lost is recorded under a directory that was never made, and no file for it exists
    // anywhere. a2kept has its file in the data directory.
    void sourceDatabaseFoundNowhereIsRecreated()
    {
        QTemporaryDir elsewhere;
        InternalSetup lost(elsewhere.filePath("gone"), "a1lost");
        InternalSetup kept(dataDirectory(), "a2kept");
        const StoredRecords records{{lost.labelTemplate},
                                    {lost.source, kept.source},
                                    lost.bounds + kept.bounds,
                                    {{kept.source, kept.labelTemplate, {{"true", "1", "k0", "x", "y"}}}}};

        MainWindow w;
        MessageBoxLog boxes;
        // Start-up must still succeed, with one Warning box that names only the lost source.
        QVERIFY(startWindow(w, records));
        // Said once, naming the source; start-up goes on.
        QCOMPARE(boxes.titles, QStringList({"Warning"}));
        QVERIFY2(boxes.texts.first().contains("Internal a1lost"), qPrintable(boxes.texts.first()));
        QVERIFY(!boxes.texts.first().contains("a2kept"));

        QCOMPARE(w.sources.size(), 2);
        const QString recreated = sourceDatabasePath(dataDirectory(), "a1lost");
        QCOMPARE(w.sources.at(0).path, dataDirectory());
        // The recreated file holds exactly one table: the three fixed text columns, then the
        // template's fields fa and fb.
        QCOMPARE(selectOnFile(recreated, "SELECT sql FROM sqlite_master"),
                 QStringList({"CREATE TABLE `AB12CD` (`print` text, `count` text, `number` text, `fa` text, `fb` text)"}));
        // The recreated table starts empty, while the kept source still has its one row.
        QCOMPARE(w.sources.at(0).tables.value("ab12cd")->rowCount(), 0);
        // Its fields and bindings stay as they were: nothing is added twice.
        QCOMPARE(w.sources.at(0).fields, lost.source.fields);
        // Two bindings from each setup; recreating the file must add none.
        QCOMPARE(w.fieldBounds.size(), 4);
        QCOMPARE(w.sources.at(1).tables.value("ab12cd")->rowCount(), 1);
        // The recreated source takes rows like any other.
        DataSource &source = w.sources[0];
        QString error;
        // A new row is stored with print "true" and count "1".
        QVERIFY(source.addDataRow(w.templates.at(0), error));
        QCOMPARE(selectOnFile(recreated, "SELECT print, count FROM AB12CD"), QStringList({"true", "1"}));
    }

    // Only the main database is written by writeRecords. The source's file is then overwritten
    // with 4096 bytes of 'z', so opening the source fails with SQLite's message and start-up ends.
    void brokenSourceDatabaseEndsStartUpWithItsMessage()
    {
        InternalSetup broken(dataDirectory(), "a1broken");
        QVERIFY(writeRecords({{broken.labelTemplate}, {broken.source}, broken.bounds}));
        QFile junk(broken.sourceFile());
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'z'));
        // Closed before the window starts, so all the bytes are on disk.
        junk.close();
        MainWindow w;
        MessageBoxLog boxes;
        QVERIFY(!startWindow(w));
        QCOMPARE(boxes.titles, QStringList({"Error"}));
        QVERIFY2(boxes.texts.first().contains("file is not a database"), qPrintable(boxes.texts.first()));
    }

    // moveFile is called on a window that has already started. A missing source file gives false
    // and an Error box naming only the file's name, not its directory.
    void failedCopyIsReported()
    {
        MainWindow w;
        QVERIFY(startWindow(w));
        MessageBoxCatcher box;
        box.arm();
        QTemporaryDir target;
        QVERIFY(!w.moveFile(target.filePath("missing.sqlite"), target.filePath("copy.sqlite")));
        QCOMPARE(box.title, QStringLiteral("Error"));
        QCOMPARE(box.text, QStringLiteral("Failed to copy file missing.sqlite to new location."));
        // An existing target counts as moved: nothing is copied or removed.
        QFile::copy(QCoreApplication::applicationFilePath(), target.filePath("there"));
        // "nothing" does not exist, yet moveFile returns true because the target is already there.
        QVERIFY(w.moveFile(target.filePath("nothing"), target.filePath("there")));
    }

    void oldMainDatabaseBesideTheProgram_data()
    {
        QTest::addColumn<bool>("alsoInDataDirectory");
        QTest::newRow("only beside the program") << false;
        QTest::newRow("beside the program and in the data directory") << true;
    }

    // A main database found only beside the program is used at start-up and is no longer there
    // afterwards. When the data directory has its own, that one is used and the old file stays as
    // it was, with its template name.
    void oldMainDatabaseBesideTheProgram()
    {
        QFETCH(bool, alsoInDataDirectory);
        const QString old = besideProgram();
        LabelTemplate oldTemplate;
        oldTemplate.id = "aa01";
        oldTemplate.name = "from beside the program";
        QVERIFY(writeMainDatabase({oldTemplate}, {}, {}, old));
        if (alsoInDataDirectory) {
            LabelTemplate current = oldTemplate;
            current.name = "from the data directory";
            QVERIFY(writeRecords({{current}}));
        }
        {
            MainWindow w;
            MessageBoxLog boxes;
            QVERIFY(startWindow(w));
            QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));
            QCOMPARE(w.templates.size(), 1);
            QCOMPARE(w.templates.at(0).name, alsoInDataDirectory ? QStringLiteral("from the data directory")
                                                                 : QStringLiteral("from beside the program"));
        }
        QCOMPARE(QFile::exists(old), alsoInDataDirectory);
        if (alsoInDataDirectory)
            QCOMPARE(templateNames(old), QStringLiteral("from beside the program"));
    }
};

QTEST_MAIN(DatabaseStartupTest)
#include "tst_app_database.moc"
