/*
 * Tests the store functions over an SQLite settings database holding field, field-binding,
 * template, source and settings tables. Before each test function, and before each data row, init
 * opens a fresh file in a shared temporary directory, named after the test function, and creates
 * all five tables. Cleanup closes the connections of the sources gathered in `loaded`, then the
 * main one. Helpers build templates and sources, read a table back as one flat list (row after
 * row, column after column) and write a separate source database holding one data row. The tests
 * check round trips and that failures carry SQLite's own message and leave no partial rows. They
 * also check how loadSources finds, recreates or rejects source database files, and which select
 * functions append to a list rather than replace it.
 */
#include "store/directories.h"
#include "store/stores.h"
#include "store/tableaccess.h"
#include "testutil.h"

#include <QFile>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

// QtTest runs each private slot as a test, with init before it and cleanup after it; the private
// helpers stay out of that list.
class StoresTest : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so every test's main file and source files go into the
    // same directory until the run ends.
    QTemporaryDir dir;
    QSqlDatabase db;
    QString path;
    // Sources filled by loadSources; cleanup closes each one's connection, so no source connection
    // outlives its test.
    QList<DataSource> loaded;

    // On a failed select, returns a one-item marker list rather than an empty one, so a check such
    // as isEmpty on a missing table fails instead of passing.
    QStringList rowsOf(const QString &table, const QStringList &columns)
    {
        QStringList out;
        if (!selectRows(db, table, columns, out))
            return {QStringLiteral("<select failed>")};
        return out;
    }

    // QVERIFY2 returns from this helper only: on failure the test records it, but the calling slot
    // keeps running.
    void exec(const QString &statement)
    {
        QSqlQuery q(db);
        QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
    }

    // Creates the five tables in the order the store functions are tested; each failure returns
    // from this helper only, as in exec.
    void createAllTables()
    {
        QString error;
        QVERIFY(createFieldTable(db, error));
        QVERIFY(createFieldBoundTable(db, error));
        QVERIFY(createTemplateTable(db, error));
        QVERIFY(createSourceTable(db, error));
        QVERIFY(createSettingsTable(db, error));
    }

    // The same file reopened read-only, as a database the user may not write.
    void makeReadOnly()
    {
        // The QSQLITE driver reads connect options when the connection opens, so the file must be
        // closed and opened again for the read-only flag to apply.
        db.close();
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QVERIFY(db.open());
    }

    // The field ids fa and fb are also the last two columns that writeSourceDatabase creates, so a
    // template built here matches a written source table.
    static LabelTemplate twoFieldTemplate(const QString &id)
    {
        LabelTemplate t;
        t.id = id;
        t.name = QStringLiteral("Template ") + id;
        t.xml = QStringLiteral("<Document/>");
        t.fields = {Field(QStringLiteral("fa"), QStringLiteral("A")), Field(QStringLiteral("fb"), QStringLiteral("B"))};
        return t;
    }

    // Type Inside is stored in the type column as "0", as insertSourceLeavesNoTraceOnFailure reads
    // back.
    static DataSource internalSource(const QString &id, const QString &sourcePath)
    {
        DataSource s;
        s.type = Inside;
        s.id = id;
        s.name = QStringLiteral("Source ") + id;
        s.path = sourcePath;
        return s;
    }

    // A source database with the data table of `t` holding one row.
    void writeSourceDatabase(const QString &file, const LabelTemplate &t, const QString &print)
    {
        {
            // The connection and query live in an inner scope, so both are destroyed before
            // removeDatabase; Qt warns when a connection is removed while handles to it still
            // exist. The table is the template id in upper case, with columns print, count, number
            // and then the template's field ids; the one row holds `print`, "3", "n1", "x" and
            // "y".
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
            other.setDatabaseName(file);
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE %1 (print TEXT, count TEXT, number TEXT, fa TEXT, fb TEXT)")
                               .arg(t.id.toUpper())));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO %1 VALUES ('%2', '3', 'n1', 'x', 'y')")
                               .arg(t.id.toUpper(), print)));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    }

private slots:
    void init()
    {
        resetUserDirectories();
        // A data-driven test reruns init for each row with the same function name, so the remove
        // makes every row start from an empty file.
        path = dir.filePath(QStringLiteral("%1.sqlite").arg(QTest::currentTestFunction()));
        QFile::remove(path);
        // A fresh handle is needed: openDatabase opens nothing for a new handle on a name that is
        // still registered, which is why cleanup closes the previous connection.
        db = QSqlDatabase();
        QVERIFY(openDatabase(db, path));
        createAllTables();
    }

    void cleanup()
    {
        // Source connections are closed before the main one, and the list is cleared so the next
        // test starts with no loaded sources.
        for (DataSource &s : loaded)
            closeDatabase(s.db);
        loaded.clear();
        closeDatabase(db);
    }

    // init has already created every table, so a second create must fail with SQLite's "already
    // exists" text.
    void createTablesTwiceReportsSqliteMessage()
    {
        QString error;
        QVERIFY(!createSourceTable(db, error));
        QVERIFY2(error.contains(QStringLiteral("already exists")), qPrintable(error));
    }

    // The table order shows that saving p1/f1 again removes the old row and appends the new one at
    // the end, rather than changing the row in place. Rows of another parent with the same field
    // id stay.
    void saveFieldReplacesItsRowAndSelectKeepsListWhenNone()
    {
        QString error;
        QVERIFY(saveField(db, "p1", Field("f1", "First"), error));
        QVERIFY(saveField(db, "p1", Field("f2", "Second"), error));
        QVERIFY(saveField(db, "p2", Field("f1", "Other owner"), error));
        QVERIFY(saveField(db, "p1", Field("f1", "Renamed"), error));
        QCOMPARE(rowsOf(fieldTableName, fieldTableColumns),
                 QStringList({"p1", "f2", "Second", "p2", "f1", "Other owner", "p1", "f1", "Renamed"}));

        // When the parent has rows, the list is replaced: "old" is gone and the fields come in
        // table order.
        QList<Field> fields{Field("old", "Old")};
        QVERIFY(selectFields(db, "p1", fields, error));
        QCOMPARE(fields, QList<Field>({Field("f2", "Second"), Field("f1", "Renamed")}));

        // With no rows for the parent, the list is left exactly as passed in.
        QList<Field> untouched{Field("keep", "Keep")};
        QVERIFY(selectFields(db, "nobody", untouched, error));
        QCOMPARE(untouched, QList<Field>({Field("keep", "Keep")}));

        // Deletion matches on parent and field id only; the name given here differs from the
        // stored "Second" and is not used.
        QVERIFY(deleteField(db, "p1", Field("f2", "ignored name"), error));
        QCOMPARE(rowsOf(fieldTableName, {"parent_id", "id"}), QStringList({"p2", "f1", "p1", "f1"}));
    }

    void fieldBoundsLoadInColumnOrder()
    {
        QString error;
        QList<FieldBound> bounds{FieldBound("x", "x", "x", "x")};
        QVERIFY(selectFieldBounds(db, bounds, error));
        QCOMPARE(bounds.size(), 1); // empty table: list left as it was

        // Insertion writes the four values in the order source, source field, template, template
        // field, which is how rowsOf reads them back.
        QVERIFY(insertFieldBound(db, FieldBound("s1", "sf1", "t1", "tf1"), error));
        QVERIFY(insertFieldBound(db, FieldBound("s2", "sf2", "t2", "tf2"), error));
        QCOMPARE(rowsOf(fieldBoundTableName, fieldBoundTableColumns),
                 QStringList({"s1", "sf1", "t1", "tf1", "s2", "sf2", "t2", "tf2"}));
        // Unlike the empty-table case above, rows found replace the list: its one placeholder is
        // gone and two bindings remain.
        QVERIFY(selectFieldBounds(db, bounds, error));
        QCOMPARE(bounds.size(), 2);
        QCOMPARE(bounds.at(0).sourceId, QStringLiteral("s1"));
        QCOMPARE(bounds.at(0).sourceFieldId, QStringLiteral("sf1"));
        QCOMPARE(bounds.at(0).templateId, QStringLiteral("t1"));
        QCOMPARE(bounds.at(0).templateFieldId, QStringLiteral("tf1"));

        // Deleting the first binding read back leaves only the s2 row.
        QVERIFY(deleteFieldBound(db, bounds.at(0), error));
        QCOMPARE(rowsOf(fieldBoundTableName, {"source_id"}), QStringList({"s2"}));
    }

    void removalFamily_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QStringList>("keptSources");
        // Bindings (source, sourceField, template, templateField):
        // 0 (s1,a,t1,x) 1 (s1,b,t2,y) 2 (s2,a,t1,y) 3 (S1,a,t1,x)
        QTest::newRow("by source field") << "sourceField" << QStringList({"s1", "s2", "S1"});
        QTest::newRow("by source") << "source" << QStringList({"s2", "S1"});
        QTest::newRow("by template field") << "templateField" << QStringList({"s1", "S1"});
        QTest::newRow("by template") << "template" << QStringList({"s1"});
        QTest::newRow("of pair") << "pair" << QStringList({"s1", "s2", "S1"});
    }

    // Each removal function returns the bindings it keeps and deletes the others from the table.
    // The table is then read back and must equal the returned list, order included.
    void removalFamily()
    {
        QFETCH(QString, function);
        QFETCH(QStringList, keptSources);
        const QList<FieldBound> all{FieldBound("s1", "a", "t1", "x"), FieldBound("s1", "b", "t2", "y"),
                                    FieldBound("s2", "a", "t1", "y"), FieldBound("S1", "a", "t1", "x")};
        QString error;
        for (const FieldBound &b : all)
            QVERIFY(insertFieldBound(db, b, error));

        QList<FieldBound> kept;
        if (function == "sourceField")
            kept = removeBoundsBySourceField(all, "s1", "a", db);
        else if (function == "source")
            kept = removeBoundsBySource(all, "s1", db);
        else if (function == "templateField")
            kept = removeBoundsByTemplateField(all, "y", db);
        else if (function == "template")
            kept = removeBoundsByTemplate(all, "t1", db);
        else
            kept = removeBoundsOfPair(all, "t1", "s1", db);

        QStringList keptIds;
        for (const FieldBound &b : kept)
            keptIds << b.sourceId;
        QCOMPARE(keptIds, keptSources);
        // The table holds exactly the bindings that were kept.
        QList<FieldBound> stored;
        QVERIFY(selectFieldBounds(db, stored, error));
        QCOMPARE(stored, kept);
    }

    // With FIELDBOUND dropped, every delete fails. Yet the bindings of t1 are still left out of
    // the returned list, so the list no longer matches storage.
    void removalLeavesBindingOutWhenDeleteFails()
    {
        const QList<FieldBound> all{FieldBound("s1", "a", "t1", "x"), FieldBound("s1", "b", "t2", "y"),
                                    FieldBound("s2", "c", "t1", "z")};
        exec("DROP TABLE FIELDBOUND");
        const QList<FieldBound> kept = removeBoundsByTemplate(all, "t1", db);
        QCOMPARE(kept, QList<FieldBound>({all.at(1)}));
        // boundsOfPair takes the template first and the source second, and returns the bindings
        // matching both: (t1, s2) gives the third binding, (t2, s2) none.
        QCOMPARE(boundsOfPair(all, "t1", "s2"), QList<FieldBound>({all.at(2)}));
        QVERIFY(boundsOfPair(all, "t2", "s2").isEmpty());
    }

    void templatesRoundTrip()
    {
        QString error;
        LabelTemplate t1 = twoFieldTemplate("t1");
        LabelTemplate t2 = twoFieldTemplate("t2");
        // t2 has no fields, so its reread field list must come back empty rather than picking up
        // t1's fields.
        t2.fields.clear();
        QVERIFY(insertTemplate(db, t1, error));
        QVERIFY(insertTemplate(db, t2, error));

        QList<LabelTemplate> templates{twoFieldTemplate("already there")};
        QVERIFY(selectTemplates(db, templates, error));
        QCOMPARE(templates.size(), 3); // appended, not cleared
        // The placeholder stays at index 0; t1 and t2 follow in insertion order, each with its own
        // fields.
        QCOMPARE(templates.at(1).id, QStringLiteral("t1"));
        QCOMPARE(templates.at(1).xml, QStringLiteral("<Document/>"));
        QCOMPARE(templates.at(1).fields, t1.fields);
        QVERIFY(templates.at(2).fields.isEmpty());

        // An update writes the row only; the fields stay as stored.
        t1.name = "Renamed";
        t1.fields = {Field("fz", "Z")};
        QVERIFY(updateTemplate(db, t1, error));
        QCOMPARE(rowsOf(templateTableName, {"name"}), QStringList({"Renamed", "Template t2"}));
        QCOMPARE(rowsOf(fieldTableName, {"id"}), QStringList({"fa", "fb"}));

        // Delete removes the fields of the record only.
        LabelTemplate partial = twoFieldTemplate("t1");
        // The record passed to deleteTemplate lists only fa, so fb stays in the field table,
        // although the template row it belonged to is deleted.
        partial.fields.removeLast();
        QVERIFY(deleteTemplate(db, partial, error));
        QCOMPARE(rowsOf(templateTableName, {"id"}), QStringList({"t2"}));
        QCOMPARE(rowsOf(fieldTableName, {"id"}), QStringList({"fb"}));
    }

    void missingTableFailsWithSqliteMessage_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("TEMPLATE") << "TEMPLATE";
        QTest::newRow("FIELD") << "FIELD";
        QTest::newRow("SOURCE") << "SOURCE";
        QTest::newRow("FIELDBOUND") << "FIELDBOUND";
        QTest::newRow("SETTINGS") << "SETTINGS";
    }

    // A template is stored first, so each select runs on a database where the other tables hold
    // data. Both TEMPLATE and FIELD are checked through selectTemplates, which therefore reads
    // both tables.
    void missingTableFailsWithSqliteMessage()
    {
        QFETCH(QString, table);
        QString error;
        LabelTemplate t = twoFieldTemplate("t1");
        QVERIFY(insertTemplate(db, t, error));
        exec("DROP TABLE " + table);

        bool ok = true;
        QList<LabelTemplate> templates;
        QList<DataSource> sources;
        QList<FieldBound> bounds;
        QList<PrinterParameter> settings;
        if (table == "TEMPLATE" || table == "FIELD")
            ok = selectTemplates(db, templates, error);
        else if (table == "SOURCE")
            ok = loadSources(db, templates, sources, error);
        else if (table == "FIELDBOUND")
            ok = selectFieldBounds(db, bounds, error);
        else
            ok = selectSettings(db, settings, error);
        QVERIFY(!ok);
        QVERIFY2(error.contains("no such table: " + table), qPrintable(error));
        // When FIELD is missing, the template row is read but not appended, because its fields
        // fail to load.
        QVERIFY(templates.isEmpty());
        // Dropping SETTINGS makes loadBoolSetting fail, which reads as false; in the other rows
        // the setting simply does not exist, which also gives false.
        QVERIFY(!loadBoolSetting(db, "LabelsInsteadOfCopies"));
    }

    void insertSourceLeavesNoTraceOnFailure()
    {
        // The second field is refused by the database itself.
        exec("CREATE TRIGGER refuse BEFORE INSERT ON FIELD WHEN NEW.id = 'bad' "
             "BEGIN SELECT RAISE(ABORT, 'field refused'); END");
        // The path is the temporary directory, which exists, so the insert is not refused for its
        // path.
        DataSource s = internalSource("s1", dir.path());
        s.fields = {Field("good", "Good"), Field("bad", "Bad")};
        QString error;
        QVERIFY(!insertSource(db, s, error));
        QVERIFY2(error.contains("field refused"), qPrintable(error));
        // Neither the source row nor the field that was accepted before the refusal may remain.
        QVERIFY(rowsOf(sourceTableName, {"id"}).isEmpty());
        QVERIFY(rowsOf(fieldTableName, {"id"}).isEmpty());

        // The connection is usable again afterwards (no transaction left open).
        s.fields.removeLast();
        QVERIFY2(insertSource(db, s, error), qPrintable(error));
        // The columns read back are id, name, path, settings and type: settings is empty and the
        // Inside type is stored as "0".
        QCOMPARE(rowsOf(sourceTableName, sourceTableColumns),
                 QStringList({"s1", "Source s1", dir.path(), "", "0"}));
        QCOMPARE(rowsOf(fieldTableName, fieldTableColumns), QStringList({"s1", "good", "Good"}));
    }

    void insertSourceFailsOnMissingTableAndReadOnlyFile()
    {
        QString error;
        DataSource s = internalSource("s1", dir.path());
        s.fields = {Field("f", "F")};
        exec("DROP TABLE SOURCE");
        // The source row cannot be written, and the field that comes with it must not be written
        // either.
        QVERIFY(!insertSource(db, s, error));
        QVERIFY2(error.contains("no such table: SOURCE"), qPrintable(error));
        QVERIFY(rowsOf(fieldTableName, {"id"}).isEmpty());

        // The result is not checked here; the read-only inserts below would fail anyway if the
        // table were missing.
        createSourceTable(db, error);
        makeReadOnly();
        // The error is cleared so the contains check below sees the new message, not the earlier
        // "no such table" text.
        error.clear();
        QVERIFY(!insertSource(db, s, error));
        QVERIFY2(error.contains("readonly"), qPrintable(error));
        QVERIFY(rowsOf(sourceTableName, {"id"}).isEmpty());
        // saveField on its own fails on the read-only file too, with the same SQLite text.
        QVERIFY(!saveField(db, "p", Field("f", "F"), error));
        QVERIFY2(error.contains("readonly"), qPrintable(error));
    }

    void updateSourceWritesEveryColumn()
    {
        QString error;
        DataSource s = internalSource("s1", "/old");
        QVERIFY(insertSource(db, s, error));
        s.path = "/new";
        s.name = "Renamed";
        s.settings = "<x/>";
        s.type = Excel;
        QVERIFY(updateSource(db, s, error));
        // Every column is rewritten, and the Excel type is stored as "3".
        QCOMPARE(rowsOf(sourceTableName, sourceTableColumns), QStringList({"s1", "Renamed", "/new", "<x/>", "3"}));
    }

    void loadSourcesParsesType_data()
    {
        QTest::addColumn<QString>("typeText");
        QTest::addColumn<int>("type");
        QTest::newRow("csv") << "1" << 1;
        QTest::newRow("excel") << "3" << 3;
        QTest::newRow("two") << "2" << 2;
        // Type texts "1", "2" and "3" are kept as they are, while "7" and the empty text both come
        // back as 4.
        QTest::newRow("seven") << "7" << 4;
        QTest::newRow("empty") << "" << 4;
    }

    void loadSourcesParsesType()
    {
        QFETCH(QString, typeText);
        QFETCH(int, type);
        QString error;
        // The row is written with insertRow rather than insertSource, so any type text can be
        // stored, including ones no source type produces.
        QVERIFY(insertRow(db, sourceTableName, sourceTableColumns, {"s1", "N", "/data.csv", "<S/>", typeText}));
        QVERIFY(saveField(db, "s1", Field("0", "Column"), error));
        // No templates are given, and for every data row here the loaded source gets no connection
        // and no data tables.
        QVERIFY(loadSources(db, {}, loaded, error));
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.at(0).type, type);
        QCOMPARE(loaded.at(0).path, QStringLiteral("/data.csv"));
        QCOMPARE(loaded.at(0).settings, QStringLiteral("<S/>"));
        QCOMPARE(loaded.at(0).fields, QList<Field>({Field("0", "Column")}));
        QVERIFY(loaded.at(0).tables.isEmpty());
        QVERIFY(!loaded.at(0).db.isValid());
    }

    void loadSourcesFindsInternalDatabase_data()
    {
        QTest::addColumn<bool>("inDataDirectory");
        QTest::newRow("at its path") << false;
        QTest::newRow("in the data directory, path elsewhere") << true;
    }

    void loadSourcesFindsInternalDatabase()
    {
        QFETCH(bool, inDataDirectory);
        bool ok = false;
        // appDataDirectory reports success through `ok`; the second data row puts the file there.
        const QString dataDir = appDataDirectory(ok);
        QVERIFY(ok);
        const LabelTemplate t = twoFieldTemplate("aa11");
        const QString storedPath = dir.filePath("elsewhere");
        QDir().mkpath(storedPath);
        const QString file = sourceDatabasePath(inDataDirectory ? dataDir : storedPath, "s1");
        // Both data rows use the same "elsewhere" directory, so a file left at the stored path by
        // the first row is removed before the second row.
        QFile::remove(sourceDatabasePath(storedPath, "s1"));
        writeSourceDatabase(file, t, "TRUE");

        QString error;
        QVERIFY(insertSource(db, internalSource("s1", storedPath), error));
        QStringList recreated;
        // `recreated` collects sources whose database had to be made again; it stays empty because
        // the file is found at one of the two places.
        QVERIFY2(loadSources(db, {t}, loaded, error, &recreated), qPrintable(error));
        QVERIFY(recreated.isEmpty());
        QCOMPARE(loaded.size(), 1);
        const DataSource &s = loaded.at(0);
        QCOMPARE(s.path, storedPath); // the stored path stays until relocation
        // The connection's database name tells which place was used, which differs from the stored
        // path in the data-directory row.
        QCOMPARE(s.db.databaseName(), file);
        // The models are keyed by the template id as given, lower case, although the table in the
        // file is upper case.
        QStandardItemModel *model = s.tables.value("aa11").data();
        QVERIFY(model);
        QCOMPARE(model->rowCount(), 1);
        // The model columns are number, print, fa, then count at index 4: "n1" in column 0, print
        // "TRUE" shown as a checked state in column 1, "x" in column 2 and the count "3" as the
        // integer 3.
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("n1"));
        QCOMPARE(model->index(0, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("x"));
        QCOMPARE(model->index(0, 4).data(Qt::EditRole).toInt(), 3);
    }

    void loadSourcesRecreatesMissingDatabase()
    {
        bool ok = false;
        const QString dataDir = appDataDirectory(ok);
        QVERIFY(ok);
        QString error;
        const LabelTemplate t = twoFieldTemplate("bb22");
        // No file exists for "gone" at its stored path or in the data directory, so loadSources
        // must create one.
        QVERIFY(insertSource(db, internalSource("gone", dir.filePath("no/such/dir")), error));
        DataSource csv = internalSource("csv1", "/x.csv");
        csv.type = Csv;
        // A Csv source is loaded without any database file, so it does not appear in `recreated`.
        QVERIFY(insertSource(db, csv, error));

        QStringList recreated;
        QVERIFY2(loadSources(db, {t}, loaded, error, &recreated), qPrintable(error));
        // The list holds the source's name, "Source gone", not its id.
        QCOMPARE(recreated, QStringList({"Source gone"}));
        QCOMPARE(loaded.size(), 2);
        const QString file = sourceDatabasePath(dataDir, "gone");
        // The new file is made in the data directory, not at the missing stored path.
        QVERIFY(QFile::exists(file));
        QVERIFY(tableExists(loaded.at(0).db, "bb22"));
        // The recreated table is empty and its model has five columns: number, print and count
        // plus the template's two fields.
        QCOMPARE(loaded.at(0).tables.value("bb22")->columnCount(), 5);
        QCOMPARE(loaded.at(0).tables.value("bb22")->rowCount(), 0);
    }

    void loadSourcesStopsAtBrokenSourceDatabase()
    {
        const LabelTemplate t = twoFieldTemplate("cc33");
        QString error;
        DataSource csv = internalSource("first", "/x.csv");
        csv.type = Csv;
        QVERIFY(insertSource(db, csv, error));
        QVERIFY(insertSource(db, internalSource("broken", dir.path()), error));
        // 4096 bytes that are not an SQLite file, placed where loadSources looks for the "broken"
        // source.
        QFile junk(sourceDatabasePath(dir.path(), "broken"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        junk.close();

        // The first source loads, then opening the junk file fails; the error holds SQLite's "not
        // a database" text.
        QVERIFY(!loadSources(db, {t}, loaded, error));
        QVERIFY2(error.contains("not a database"), qPrintable(error));
        QCOMPARE(loaded.size(), 1); // the source before the failure stays
        QVERIFY(!QSqlDatabase::contains("broken.sqlite")); // its connection was not left open
    }

    void deleteSourceRemovesRowFileModelsAndFields()
    {
        const LabelTemplate t = twoFieldTemplate("dd44");
        QString error;
        DataSource s = internalSource("s9", dir.path());
        s.fields = {Field("sf1", "A"), Field("sf2", "B")};
        QVERIFY(insertSource(db, s, error));
        QVERIFY(saveField(db, "other", Field("sf1", "stays"), error));
        // The source connection is opened by hand, and loadDataTables creates the template's table
        // in the file, so there is a file, a connection and a model to remove.
        QVERIFY(openDatabase(s.db, sourceDatabasePath(dir.path(), "s9")));
        QVERIFY(s.loadDataTables({t}, error));
        // A QPointer becomes null when the model object is deleted, so it shows whether
        // deleteSource destroyed the model.
        QPointer<QStandardItemModel> model = s.tables.value("dd44").data();
        QVERIFY(QFile::exists(sourceDatabasePath(dir.path(), "s9")));

        QVERIFY(deleteSource(db, s, error));
        QVERIFY(rowsOf(sourceTableName, {"id"}).isEmpty());
        // Only this source's fields are deleted; the other parent's field with the same id stays.
        QCOMPARE(rowsOf(fieldTableName, {"parent_id"}), QStringList({"other"}));
        QVERIFY(!QFile::exists(sourceDatabasePath(dir.path(), "s9")));
        // Connections are named after the file, so "s9.sqlite" not being registered means
        // deleteSource closed it.
        QVERIFY(!QSqlDatabase::contains("s9.sqlite"));
        QVERIFY(model.isNull());
        QVERIFY(s.tables.isEmpty());
    }

    void settingsRoundTrip()
    {
        QString error;
        QVERIFY(insertSetting(db, PrinterParameter("Speed", "4", {"1", "4"}, 1), error));
        QVERIFY(insertSetting(db, PrinterParameter("Name", "x", {}, 0), error));
        // The update changes the value and leaves one Speed row; the stored columns are name,
        // value and type, with no room for the values list.
        QVERIFY(updateSetting(db, PrinterParameter("Speed", "6", {}, 1), error));
        QCOMPARE(rowsOf(settingsTableName, settingsTableColumns), QStringList({"Speed", "6", "1", "Name", "x", "0"}));
        // selectSettings appends to the list: the placeholder stays at index 0, followed by Speed
        // and Name.
        QList<PrinterParameter> params{PrinterParameter("before", "", {}, 1)};
        QVERIFY(selectSettings(db, params, error));
        QCOMPARE(params.size(), 3);
        QCOMPARE(params.at(1).name, QStringLiteral("Speed"));
        QCOMPARE(params.at(1).value, QStringLiteral("6"));
        QCOMPARE(params.at(1).type, 0); // the type comes from the driver, not from the table
        // The values list {"1", "4"} given on insert is not stored, so nothing comes back.
        QVERIFY(params.at(1).values.isEmpty());
    }

    void loadBoolSettingReadsAsQVariant_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("TRUE") << "TRUE" << true;
        QTest::newRow("yes") << "yes" << true;
        // Conversion to bool through QVariant is false for the empty text, "0" and "false" in any
        // case, and true for any other text, which is why "yes" reads as true.
        QTest::newRow("False") << "False" << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("empty") << "" << false;
    }

    void loadBoolSettingReadsAsQVariant()
    {
        QFETCH(QString, stored);
        QFETCH(bool, expected);
        // The row is written directly with type "2", the type saveBoolSetting also writes.
        QVERIFY(insertRow(db, settingsTableName, settingsTableColumns, {"PrintWhenFound", stored, "2"}));
        QCOMPARE(loadBoolSetting(db, "PrintWhenFound"), expected);
        // A setting that has no row reads as false.
        QVERIFY(!loadBoolSetting(db, "ResetCopyCount"));
    }

    void saveBoolSettingKeepsOneRow()
    {
        // Saving the same name twice changes its row in place, so ResetCopyCount keeps its first
        // position and ends up holding "false". Values are stored as lower-case "true" or "false"
        // with type "2".
        saveBoolSetting(db, "ResetCopyCount", true);
        saveBoolSetting(db, "ResetCopyCount", false);
        saveBoolSetting(db, "PrintWhenFound", true);
        QCOMPARE(rowsOf(settingsTableName, settingsTableColumns),
                 QStringList({"ResetCopyCount", "false", "2", "PrintWhenFound", "true", "2"}));
        QVERIFY(!loadBoolSetting(db, "ResetCopyCount"));
        QVERIFY(loadBoolSetting(db, "PrintWhenFound"));
    }
};

// QTEST_MAIN creates a GUI application object when QtGui is linked, while the table tests use the
// GUI-less form.
QTEST_MAIN(StoresTest)
#include "tst_store_stores.moc"
