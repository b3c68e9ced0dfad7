/*
 * Tests the generic table layer under the store: checking and quoting names, binding values,
 * reading rows into flat lists, in batches and in packed form, update and delete rules,
 * transactions, error text, stored-text prediction and id generation. Each test function, and each
 * data row, opens its own file in a shared temporary directory. Connections are registered under
 * the file name, and cleanup checks that closeDatabase removes that registration. No tables exist
 * at the start: each test creates its own with createTable or raw SQL. Several tests also run
 * hostile or unusual names and values through every operation, to show that values are always
 * bound and names are always quoted.
 */
#include "store/tableaccess.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// Each private slot is a test; init and cleanup frame every one of them and every data row.
class TableAccessTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QSqlDatabase db;
    QString path;

    // Returns a one-item marker list on a failed select, so that emptiness checks cannot pass on a
    // missing table.
    QStringList rowsOf(const QString &table, const QStringList &columns)
    {
        QStringList out;
        if (!selectRows(db, table, columns, out))
            return {QStringLiteral("<select failed>")};
        return out;
    }

private slots:
    void init()
    {
        // Data rows share their function's name, so the file is removed to give each row an empty
        // database.
        path = dir.filePath(QStringLiteral("%1.sqlite").arg(QTest::currentTestFunction()));
        QFile::remove(path);
        db = QSqlDatabase();
        QVERIFY(openDatabase(db, path));
    }

    void cleanup()
    {
        closeDatabase(db);
        // Connections are named after the file name; if this one stayed registered, openDatabase
        // in the next init would refuse the fresh handle.
        QVERIFY(!QSqlDatabase::contains(QFileInfo(path).fileName()));
    }

    void createTableWritesUpperTableAndLowerTextColumns()
    {
        // The table name is given in lower case and the columns in mixed case; the stored CREATE
        // text below shows an upper-case table, lower-case columns, text type and backquoted
        // names.
        QVERIFY(createTable(db, QStringLiteral("field"), {"PARENT_ID", "Id", "name"}));
        QVERIFY(tableExists(db, fieldTableName));
        QSqlQuery q(db);
        QVERIFY(q.exec("SELECT sql FROM sqlite_master WHERE name = 'FIELD'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("CREATE TABLE `FIELD` (`parent_id` text, `id` text, `name` text)"));
        // A second create of the same table fails and the message is SQLite's own.
        QVERIFY(!createTable(db, fieldTableName, fieldTableColumns));
        QVERIFY(databaseErrorText(db).contains(QStringLiteral("already exists")));
    }

    void insertSelectAppendRowsInColumnOrder()
    {
        QVERIFY(createTable(db, sourceTableName, sourceTableColumns));
        // Six values for five columns: the sixth is not written. The second insert names the table
        // in lower case and the columns in upper case, and its value, quotes and statement text
        // included, is stored as plain text.
        QVERIFY(insertRow(db, sourceTableName, sourceTableColumns, {"a", "n1", "p", "s", "1", "ignored"}));
        QVERIFY(insertRow(db, "source", {"ID", "NAME"}, {"b", "it's \"quoted\"; DROP TABLE SOURCE;"}));
        QStringList out{QStringLiteral("before")};
        QVERIFY(selectRows(db, sourceTableName, {"name", "id", "type"}, out));
        // Two rows, three columns: six texts after the one already there; NULL gives "".
        QCOMPARE(out, QStringList({"before", "n1", "a", "1", "it's \"quoted\"; DROP TABLE SOURCE;", "b", ""}));

        QStringList none;
        // The last two arguments are condition columns and their values; no row has id "missing",
        // so nothing is appended.
        QVERIFY(selectRows(db, sourceTableName, {"id"}, none, {"id"}, {"missing"}));
        QVERIFY(none.isEmpty());
    }

    // The rows come in batches of the size asked for, the last one shorter,
    // in table order; a refused name reads nothing.
    void selectRowsInBatchesHandsOverRowsInOrder()
    {
        QVERIFY(createTable(db, "T", {"a", "b"}));
        QList<QStringList> rows;
        QStringList expected;
        // Seven rows of two values each: with batches of three rows the callback gets 6, 6 and
        // then 2 values, since each batch is a flat list of values.
        for (int r = 0; r < 7; ++r) {
            rows << QStringList{QString::number(r), QStringLiteral("b%1").arg(r)};
            expected << rows.last();
        }
        QVERIFY(insertRows(db, "T", {"a", "b"}, rows));
        QList<int> sizes;
        QStringList seen;
        QVERIFY(selectRowsInBatches(db, "T", {"b", "a"}, 3, [&](QVector<QString> &&values) {
            sizes << values.size();
            for (const QString &value : values)
                seen << value;
        }));
        QCOMPARE(sizes, QList<int>({6, 6, 2}));
        // The select asks for b before a, so each expected pair is swapped.
        QStringList swapped;
        for (int i = 0; i < expected.size(); i += 2)
            swapped << expected.at(i + 1) << expected.at(i);
        QCOMPARE(seen, swapped);

        seen.clear();
        QVERIFY(selectRowsInBatches(
            db, "T", {"a"}, 100, [&](QVector<QString> &&values) { seen << values.toList(); }, {"b"}, {"b4"}));
        QCOMPARE(seen, QStringList{"4"});
        // T has no column "a-b", so the call fails and the callback is never run.
        QVERIFY(!selectRowsInBatches(db, "T", {"a-b"}, 100, [&](QVector<QString> &&) { seen << "called"; }));
        QCOMPARE(seen, QStringList{"4"});
    }

    // Packed rows give back, value for value, what selectRows reads: texts
    // of any character, NULLs, numbers and blobs written by other programs.
    void packedRowsUnpackToTheValuesSelectRowsReads()
    {
        QVERIFY(createTable(db, "T", {"a", "b"}));
        // Covers a null and an empty text, quotes and backslashes, line breaks and tabs, NUL and
        // other control characters, Cyrillic, a character outside the BMP, U+2028, and texts that
        // look like bracketed lists or "null".
        const QStringList texts{QString(), "", "plain", "quote \" and \\ back\\slash", "line\nbreak\ttab\r",
                                QString("nul") + QChar(0) + "inside", QString("ctl") + QChar(1) + QChar(0x1f),
                                "чай 𝄞 \u2028 /slash", "[\"not\",\"json\"]", "null"};
        for (const QString &text : texts)
            QVERIFY(insertRow(db, "T", {"a", "b"}, {text, text.isNull() ? QString() : text + "2"}));
        QSqlQuery q(db);
        // Written with raw SQL, so the table also holds an integer, a real, a blob, NULL and a
        // negative number, types the layer itself never binds.
        QVERIFY(q.exec("INSERT INTO T (a, b) VALUES (12, 2.5), (X'414243', NULL), (-7, 1e3)"));
        QStringList expected;
        QVERIFY(selectRows(db, "T", {"a", "b", "rowid"}, expected));

        QList<int> sizes;
        QStringList seen;
        // Ten text rows plus three raw rows give 13 rows: in batches of four, that is 4, 4, 4 and
        // 1. Here each element is one packed row, not one value.
        QVERIFY(selectPackedRowsInBatches(db, "T", {"a", "b", "rowid"}, 4, [&](QVector<QByteArray> &&rows) {
            sizes << rows.size();
            for (const QByteArray &row : rows) {
                QVector<QString> values;
                QVector<QString> tooFew;
                QVERIFY2(unpackRow(row, 3, values), row.constData());
                // A row packed with three values is refused when two are asked for, so the count
                // must match.
                QVERIFY(!unpackRow(row, 2, tooFew));
                seen << values.toList();
            }
        }));
        QCOMPARE(sizes, QList<int>({4, 4, 4, 1}));
        QCOMPARE(seen, expected);
        QVERIFY(!selectPackedRowsInBatches(db, "T", {"a-b"}, 4, [&](QVector<QByteArray> &&) { seen << "called"; }));

        QVector<QString> values;
        for (const char *broken : {"", "[", "[\"a\"", "[\"a\",]", "[\"a\\q\"]", "[\"\\u12\"]", "[1]", "[\"a\"]x"})
            QVERIFY2(!unpackRow(broken, 1, values), broken);
    }

    void updateDeleteAndInsertOrUpdate()
    {
        QVERIFY(createTable(db, settingsTableName, settingsTableColumns));
        // Two rows share the name "dup", so the conditional calls below meet more than one match.
        for (const QString &v : {"1", "2"})
            QVERIFY(insertRow(db, settingsTableName, settingsTableColumns, {"dup", v, "0"}));
        QVERIFY(insertRow(db, settingsTableName, settingsTableColumns, {"other", "x", "0"}));

        // Both rows matching the condition are updated.
        QVERIFY(insertOrUpdateRow(db, settingsTableName, settingsTableColumns, {"dup", "9", "1"}, {"name"}, {"dup"}));
        QCOMPARE(rowsOf(settingsTableName, {"name", "value"}), QStringList({"dup", "9", "dup", "9", "other", "x"}));
        // No match: inserted.
        QVERIFY(insertOrUpdateRow(db, settingsTableName, settingsTableColumns, {"new", "n", "2"}, {"name"}, {"new"}));
        QCOMPARE(rowsOf(settingsTableName, {"name"}).size(), 4);

        // Column names given in upper case still match, and both conditions must hold: only the
        // "other" row, whose type is "0", gets "y".
        QVERIFY(updateRows(db, settingsTableName, {"VALUE"}, {"y"}, {"NAME", "type"}, {"other", "0"}));
        QCOMPARE(rowsOf(settingsTableName, {"value"}), QStringList({"9", "9", "y", "n"}));
        // An update without conditions is rejected by SQLite.
        QVERIFY(!updateRows(db, settingsTableName, {"value"}, {"z"}, {}, {}));

        // Both "dup" rows are deleted; a call with no condition then empties the table.
        QVERIFY(deleteRows(db, settingsTableName, {"name"}, {"dup"}));
        QCOMPARE(rowsOf(settingsTableName, {"name"}), QStringList({"other", "new"}));
        QVERIFY(deleteRows(db, settingsTableName));
        QVERIFY(rowsOf(settingsTableName, {"name"}).isEmpty());
    }

    // A null QString is the empty text wherever a value is bound: stored as
    // a text, never as NULL, and matched by a condition like any other text.
    void nullTextsAreBoundAsEmptyTexts_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("rows"); // quote(k) and quote(v), row after row
        // Before each operation the table holds (a, x) and ('', e), written as quote() shows them.
        const QStringList before = {"'a'", "'x'", "''", "'e'"};
        QTest::newRow("insert") << "insertRow" << before + QStringList({"'b'", "''"});
        QTest::newRow("insert in bulk") << "insertRows" << before + QStringList({"''", "'n'"});
        QTest::newRow("update's value") << "updateValue" << QStringList({"'a'", "''", "''", "'e'"});
        QTest::newRow("update's condition") << "updateWhere" << QStringList({"'a'", "'x'", "''", "'w'"});
        QTest::newRow("insert or update") << "insertOrUpdate" << QStringList({"'a'", "'x'", "''", "'u'"});
        // Every v becomes the empty text, including v of the row whose key was already empty.
        QTest::newRow("update of all rows") << "updateAll" << QStringList({"'a'", "''", "''", "''"});
        QTest::newRow("delete's condition") << "delete" << QStringList({"'a'", "'x'"});
    }

    void nullTextsAreBoundAsEmptyTexts()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, rows);
        // A null QString, which the layer must bind as the empty text.
        const QString null;
        QVERIFY(createTable(db, "T", {"k", "v"}));
        QVERIFY(insertRow(db, "T", {"k", "v"}, {"a", "x"}));
        QSqlQuery q(db);
        // Raw SQL, so this key is an empty text regardless of how the layer binds values.
        QVERIFY(q.exec("INSERT INTO T VALUES ('', 'e')"));
        // updateRows reports the number of changed rows here; each update case must change exactly
        // one row.
        int changed = -1;
        bool ok = false;
        if (operation == "insertRow")
            ok = insertRow(db, "T", {"k", "v"}, {"b", null});
        else if (operation == "insertRows")
            ok = insertRows(db, "T", {"k", "v"}, {{null, "n"}});
        else if (operation == "updateValue")
            ok = updateRows(db, "T", {"v"}, {null}, {"k"}, {"a"}, &changed) && changed == 1;
        else if (operation == "updateWhere")
            ok = updateRows(db, "T", {"v"}, {"w"}, {"k"}, {null}, &changed) && changed == 1;
        else if (operation == "insertOrUpdate")
            ok = insertOrUpdateRow(db, "T", {"k", "v"}, {null, "u"}, {"k"}, {null});
        else if (operation == "updateAll")
            ok = updateAllRows(db, "T", {"v"}, {null});
        else if (operation == "delete")
            ok = deleteRows(db, "T", {"k"}, {null});
        QVERIFY2(ok, qPrintable(databaseErrorText(db)));
        // quote() shows an empty text as '' and a NULL as NULL, so a NULL written anywhere would
        // break the comparison.
        QVERIFY(q.exec("SELECT quote(k), quote(v) FROM T"));
        QStringList stored;
        while (q.next())
            stored << q.value(0).toString() << q.value(1).toString();
        QCOMPARE(stored, rows);

        // A select's condition finds the rows whose key is the empty text.
        QStringList emptyKeys;
        // The keys sit at even positions of the expected list; each one equal to '' must be found
        // by the select below.
        for (int i = 0; i < rows.size(); i += 2) {
            if (rows.at(i) == "''")
                emptyKeys << "";
        }
        QStringList found;
        QVERIFY(selectRows(db, "T", {"k"}, found, {"k"}, {null}));
        QCOMPARE(found, emptyKeys);
    }

    // Every row ends with the values; rows that hold them already are not
    // written again, and values are bound, never part of the statement.
    void updateAllRowsSetsEveryRow()
    {
        QVERIFY(createTable(db, "T", {"n", "print", "count"}));
        for (const QStringList &row : QList<QStringList>{{"1", "true", "1"}, {"2", "false", "1"}, {"3", "TRUE", "2"}})
            QVERIFY(insertRow(db, "T", {"n", "print", "count"}, row));
        // The fourth row leaves print and count NULL, so a NULL is treated as different from
        // "true".
        QVERIFY(insertRow(db, "T", {"n"}, {"4"})); // print and count stay NULL
        QSqlQuery q(db);
        QVERIFY(q.exec("CREATE TABLE LOG (n TEXT)"));
        // The trigger logs every row that an update actually writes.
        QVERIFY(q.exec("CREATE TRIGGER logged AFTER UPDATE ON T BEGIN INSERT INTO LOG VALUES (NEW.n); END"));

        QVERIFY(updateAllRows(db, "t", {"PRINT"}, {"true"}));
        QCOMPARE(rowsOf("T", {"print"}), QStringList({"true", "true", "true", "true"}));
        // Row 1 already holds "true" and is not written; row 3's "TRUE" differs in case, and row
        // 4's NULL differs, so rows 2, 3 and 4 are logged.
        QCOMPARE(rowsOf("LOG", {"n"}), QStringList({"2", "3", "4"}));

        QVERIFY(q.exec("DELETE FROM LOG"));
        QVERIFY(updateAllRows(db, "T", {"print", "count"}, {"it's \"x\"; DROP TABLE T;", "1"}));
        QCOMPARE(rowsOf("T", {"print", "count"}),
                 QStringList({"it's \"x\"; DROP TABLE T;", "1", "it's \"x\"; DROP TABLE T;", "1",
                              "it's \"x\"; DROP TABLE T;", "1", "it's \"x\"; DROP TABLE T;", "1"}));
        QCOMPARE(rowsOf("LOG", {"n"}).size(), 4);
        QVERIFY(q.exec("DELETE FROM LOG"));
        // Every count is already "1", so no row is written and the log stays empty.
        QVERIFY(updateAllRows(db, "T", {"count"}, {"1"}));
        QVERIFY(rowsOf("LOG", {"n"}).isEmpty());

        // A refusing row fails the whole statement with SQLite's message.
        QVERIFY(q.exec("CREATE TRIGGER refuse BEFORE UPDATE ON T WHEN NEW.n = '3' BEGIN SELECT RAISE(ABORT, 'row refused'); END"));
        QVERIFY(!updateAllRows(db, "T", {"count"}, {"7"}));
        QVERIFY2(databaseErrorText(db).contains("row refused"), qPrintable(databaseErrorText(db)));
        // The refusal on row 3 rolls back the whole statement: no row gets "7".
        QCOMPARE(rowsOf("T", {"count"}), QStringList({"1", "1", "1", "1"}));
        // A name is a name, never statement text; one no quoted name can hold is refused.
        QVERIFY(!updateAllRows(db, "T", {"count; --"}, {"7"}));
        QVERIFY2(databaseErrorText(db).contains("no such column"), qPrintable(databaseErrorText(db)));
        QVERIFY(!updateAllRows(db, "T", {"count\n"}, {"7"}));
        QVERIFY(databaseErrorText(db).contains(QStringLiteral("Invalid table or column name")));
        QCOMPARE(rowsOf("T", {"count"}), QStringList({"1", "1", "1", "1"}));
    }

    // Statements prepared once in a scope still read and write the current
    // values each time; failures, other connections and a reopened
    // connection behave as without it.
    void reusedStatementsReadFreshValues()
    {
        QTemporaryDir otherDir;
        QSqlDatabase other;
        QVERIFY(openDatabase(other, otherDir.filePath("other.sqlite")));
        {
            // The StatementReuse object is tied to `db` and holds prepared statements until this
            // scope ends.
            const StatementReuse reuse(db);
            QStringList missing;
            // This select fails while T is missing; the same select on T must still work once the
            // table exists.
            QVERIFY(!selectRows(db, "T", {"a"}, missing));
            QVERIFY(databaseErrorText(db).contains(QStringLiteral("no such table")));

            QVERIFY(createTable(db, "T", {"k", "a"}));
            QVERIFY(createTable(other, "T", {"k", "a"}));
            for (int i = 1; i <= 3; ++i) {
                const QString k = QString::number(i);
                QVERIFY(insertRow(db, "T", {"k", "a"}, {k, k}));
                // The other connection runs statements of the same shape with different values
                // (10, 20, 30), which must not reach `db`.
                QVERIFY(insertRow(other, "T", {"k", "a"}, {k, QString::number(10 * i)}));
                // Each update and select binds the value of this pass (100, 200, 300), not the
                // value from an earlier pass.
                QVERIFY(updateRows(db, "T", {"a"}, {QString::number(i * 100)}, {"k"}, {k}));
                QStringList seen;
                QVERIFY(selectRows(db, "T", {"a"}, seen, {"k"}, {k}));
                QCOMPARE(seen, QStringList({QString::number(i * 100)}));
            }
            QCOMPARE(rowsOf("T", {"a"}), QStringList({"100", "200", "300"}));
            QStringList others;
            QVERIFY(selectRows(other, "T", {"a"}, others));
            QCOMPARE(others, QStringList({"10", "20", "30"}));

            // Closed and opened again: the statements of the closed connection are gone.
            closeDatabase(db);
            // The table operation reopens the closed connection, and the scoped reuse must not
            // hand it a statement of the old connection.
            QVERIFY(insertRow(db, "T", {"k", "a"}, {"4", "4"}));
            QCOMPARE(rowsOf("T", {"a"}), QStringList({"100", "200", "300", "4"}));
        }
        // After the scope ends, statements run as usual on the same connection.
        QVERIFY(updateRows(db, "T", {"a"}, {"5"}, {"k"}, {"4"}));
        QCOMPARE(rowsOf("T", {"a"}), QStringList({"100", "200", "300", "5"}));
        closeDatabase(other);
    }

    void storedTextIsWhatTheTableGivesBack_data()
    {
        QTest::addColumn<QString>("text");
        // Builds a text from single UTF-16 units, so byte order marks, non-characters, lone
        // surrogates and NUL can be placed anywhere.
        auto units = [](std::initializer_list<ushort> list) {
            QString text;
            for (ushort u : list)
                text += QChar(u);
            return text;
        };
        QTest::newRow("plain") << QStringLiteral("a;1");
        QTest::newRow("cyrillic and a pair") << QStringLiteral("Сыр \U0001F600");
        QTest::newRow("mark at the start") << units({0xFEFF, 'b', ';', '2'});
        QTest::newRow("two marks") << units({0xFEFF, 0xFEFF, 'c'});
        QTest::newRow("mark inside") << units({'d', 0xFEFF, '4'});
        QTest::newRow("reversed mark at the start") << units({0xFFFE, 'a', 'b'});
        QTest::newRow("reversed mark inside") << units({'a', 0xFFFE, 'b'});
        QTest::newRow("U+FFFF") << units({'a', 0xFFFF});
        QTest::newRow("lone high surrogate") << units({'s', 0xD800, 't'});
        QTest::newRow("lone low surrogate") << units({'s', 0xDC00, 't'});
        QTest::newRow("high surrogate at the end") << units({'e', 0xD800});
        QTest::newRow("zero") << units({'a', 0, 'b'});
        QTest::newRow("lone surrogate after eight letters") << units({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0xD800, 'i'});
        QTest::newRow("U+FFFF after four letters") << units({0x0416, 'b', 'c', 'd', 0xFFFF});
        QTest::newRow("a pair after five letters") << QStringLiteral("abcde\U0001F600 and more text");
    }

    void storedTextIsWhatTheTableGivesBack()
    {
        QFETCH(QString, text);
        QVERIFY(createTable(db, QStringLiteral("DATA"), {"line"}));
        QVERIFY(insertRow(db, QStringLiteral("DATA"), {"line"}, {text}));
        QStringList back;
        QVERIFY(selectRows(db, QStringLiteral("DATA"), {"line"}, back));
        QCOMPARE(back.size(), 1);
        // storedText must predict from the text alone what the table gives back after the insert
        // and select, whether or not that equals the input.
        QCOMPARE(storedText(db, text), back.first());
    }

    void commitsNeedNotWaitForTheDisk()
    {
        QVERIFY(stopWaitingForDisk(db));
        QSqlQuery q(db);
        QVERIFY(q.exec("PRAGMA synchronous"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    void addColumnRebuildAndDrop()
    {
        // A generated id starts with a letter and holds only hex digits, so its upper-case form is
        // a valid table name.
        const QString table = generateId().toUpper();
        QVERIFY(createTable(db, table, {"print", "count", "number", "keep", "gone"}));
        QVERIFY(insertRow(db, table, {"print", "count", "number", "keep", "gone"}, {"true", "2", "n1", "k", "g"}));
        QVERIFY(addTableColumn(db, table, "EXTRA"));
        // The rebuild keeps the four listed columns with their data and drops both "gone" and the
        // added EXTRA column.
        QVERIFY(rebuildTable(db, table, "print TEXT, count TEXT, number TEXT, keep TEXT",
                             "print, count, number, keep"));
        QVERIFY(tableExists(db, table));
        QCOMPARE(rowsOf(table, {"print", "count", "number", "keep"}), QStringList({"true", "2", "n1", "k"}));
        QStringList gone;
        QVERIFY(!selectRows(db, table, {"gone"}, gone));
        // dropTable finds the table from a lower-case name.
        QVERIFY(dropTable(db, table.toLower()));
        QVERIFY(!tableExists(db, table));

        // A rebuild given a lower-case name leaves a lower-case table, which tableExists does not find.
        QVERIFY(createTable(db, "T3", {"a"}));
        QVERIFY(rebuildTable(db, "t3", "a TEXT", "a"));
        QVERIFY(!tableExists(db, "t3"));
        // db.tables() shows that the rebuilt table does exist, under its lower-case name.
        QVERIFY(db.tables().contains("t3"));
    }

    // Only what no quoted name can hold is refused, before any statement runs.
    void namesNoQuotedFormHoldsAreRefused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("empty table") << "" << "id";
        QTest::newRow("empty column") << "FIELD" << "";
        QTest::newRow("line feed") << "FIELD" << "id\nname";
        QTest::newRow("nul") << "FIELD" << QString("id") + QChar(0) + "x";
        QTest::newRow("delete character") << "FIELD" << "id\x7f";
        QTest::newRow("table with tab") << "FIELD\t" << "id";
        QTest::newRow("lone surrogate") << "FIELD" << QString(QChar(0xDC00)) + "id";
    }

    void namesNoQuotedFormHoldsAreRefused()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QVERIFY(createTable(db, fieldTableName, fieldTableColumns));
        // In the table rows the table name is the bad one; in the other rows it is the column.
        QVERIFY(!isStorableName(table.isEmpty() || table.contains('\t') ? table : column));
        QStringList out;
        // Every operation below is refused with the layer's own text, whatever the table.
        QVERIFY(!selectRows(db, table, {column}, out));
        QVERIFY(databaseErrorText(db).contains(QStringLiteral("Invalid table or column name")));
        QVERIFY(!insertRow(db, table, {column}, {"v"}));
        QVERIFY(!updateRows(db, table, {column}, {"v"}, {"id"}, {"x"}));
        QVERIFY(!updateAllRows(db, table, {column}, {"v"}));
        QVERIFY(!deleteRows(db, table, {column}, {"v"}));
        QVERIFY(!addTableColumn(db, table, column));
        QVERIFY(!createTable(db, table, {column}));
        QVERIFY(!rebuildTable(db, table, QStringList{column}));
        QVERIFY(databaseErrorText(db).contains(QStringLiteral("Invalid table or column name")));
        // Neither createTable nor rebuildTable left a table behind, and FIELD got no row.
        QCOMPARE(db.tables(), QStringList{fieldTableName});
        QVERIFY(rowsOf(fieldTableName, fieldTableColumns).isEmpty());
    }

    // Any other text is a name, quoted in every statement: it never becomes
    // statement text, and each distinct one is a column of its own.
    void namesOfAnyTextWorkInEveryStatement_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("statement in the table") << "FIELD; DROP TABLE FIELD" << "id";
        QTest::newRow("quote in the column") << "T" << "id' OR '1'='1";
        QTest::newRow("digit first") << "1abc" << "2nd";
        QTest::newRow("parenthesis") << "T" << "id)";
        QTest::newRow("cyrillic") << "Таблица" << "Поле";
        QTest::newRow("blank and hyphen") << "a b" << "field-1";
        QTest::newRow("bracket") << "x]y" << "[z]";
        QTest::newRow("backquote") << "a`b" << "`";
        QTest::newRow("double quote") << "\"t\"" << "\"";
        QTest::newRow("placeholder-like") << "T" << ":c0";
        QTest::newRow("dot") << "T" << "a.b";
        QTest::newRow("emoji") << "T" << "😀";
    }

    void namesOfAnyTextWorkInEveryStatement()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QVERIFY(createTable(db, fieldTableName, fieldTableColumns));
        // Every name in these rows is accepted by isStorableName, unlike the refused ones above.
        QVERIFY(isStorableName(table) && isStorableName(column));
        // "n" stands beside the column, so that a placeholder of the one
        // cannot take the value of the other.
        const QStringList columns{"n", column, "number"};
        QVERIFY2(createTable(db, table, columns), qPrintable(databaseErrorText(db)));
        QVERIFY(tableExists(db, table));
        QVERIFY2(insertRow(db, table, columns, {"x1", "v1", "n1"}), qPrintable(databaseErrorText(db)));
        // Bulk insert takes a list of rows, each in the order of the column list.
        QVERIFY(insertRows(db, table, columns, {{"x2", "v2", "n2"}, {"x3", "v3", "n3"}}));
        QVERIFY2(updateRows(db, table, {column}, {"w2"}, {"number"}, {"n2"}), qPrintable(databaseErrorText(db)));
        // Named in SET and WHERE alike: the condition's value fills both.
        QVERIFY(updateRows(db, table, {column, "n"}, {"ignored", "y3"}, {column}, {"v3"}));
        // No row has number "n4", so this call inserts one.
        QVERIFY(insertOrUpdateRow(db, table, columns, {"x4", "v4", "n4"}, {"number"}, {"n4"}));
        QVERIFY(deleteRows(db, table, {column}, {"v1"}));
        QStringList found;
        QVERIFY2(selectRows(db, table, {column, "n"}, found, {"number"}, {"n3"}), qPrintable(databaseErrorText(db)));
        QCOMPARE(found, QStringList({"v3", "y3"}));
        // Row x1 was deleted, and rows x2, x3 and x4 show the update, the two-column update and
        // the insert.
        QCOMPARE(rowsOf(table, columns), QStringList({"x2", "w2", "n2", "y3", "v3", "n3", "x4", "v4", "n4"}));
        QVERIFY(updateAllRows(db, table, {column}, {"all"}));
        QCOMPARE(rowsOf(table, {column}), QStringList({"all", "all", "all"}));

        const QString added = column + "+";
        QVERIFY2(addTableColumn(db, table, added), qPrintable(databaseErrorText(db)));
        QVERIFY(updateRows(db, table, {added}, {"a"}, {"number"}, {"n2"}));
        QStringList names;
        QVERIFY(tableColumns(db, table, names));
        // tableColumns gives the names in lower case, the added column included.
        QCOMPARE(names, QStringList({"n", column.toLower(), "number", added.toLower()}));
        // The rebuild keeps the column, drops "n" and adds an empty one.
        QVERIFY2(rebuildTable(db, table.toUpper(), QStringList{"number", column, "new one"}),
                 qPrintable(databaseErrorText(db)));
        // The new column reads as empty texts in every row.
        QCOMPARE(rowsOf(table, {"number", column, "new one"}),
                 QStringList({"n2", "all", "", "n3", "all", "", "n4", "all", ""}));
        QStringList gone;
        QVERIFY(!selectRows(db, table, {"n"}, gone));
        QVERIFY2(databaseErrorText(db).contains("no such column"), qPrintable(databaseErrorText(db)));
        // No temporary table of the rebuild remains under that name.
        QVERIFY(!tableExists(db, "tmp_tabel"));
        QVERIFY2(dropTable(db, table), qPrintable(databaseErrorText(db)));
        QVERIFY(!tableExists(db, table));
        QCOMPARE(db.tables(), QStringList{fieldTableName});
    }

    void keywordNamesAreQuoted_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("order") << "ORDER" << "order";
        QTest::newRow("select from") << "select" << "from";
        QTest::newRow("group where") << "GROUP" << "where";
        QTest::newRow("plain table, keyword column") << "T1" << "Table";
        QTest::newRow("default index") << "default" << "index";
    }

    // Names that are SQL keywords are plain identifiers too and work in every statement.
    void keywordNamesAreQuoted()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        // A keyword column next to a plain "number" column, used in both SET and WHERE below.
        const QStringList columns{"number", column};
        QVERIFY2(createTable(db, table, columns), qPrintable(databaseErrorText(db)));
        QVERIFY(tableExists(db, table));
        QVERIFY2(insertRow(db, table, columns, {"n1", "v1"}), qPrintable(databaseErrorText(db)));
        QVERIFY(insertRows(db, table, columns, {{"n2", "v2"}, {"n3", "v3"}}));
        QVERIFY2(updateRows(db, table, {column}, {"w2"}, {"number"}, {"n2"}), qPrintable(databaseErrorText(db)));
        // A row with number "n3" exists, so this call updates it to w3 rather than inserting.
        QVERIFY(insertOrUpdateRow(db, table, columns, {"n3", "w3"}, {"number"}, {"n3"}));
        QVERIFY(deleteRows(db, table, {column}, {"v1"}));
        QStringList found;
        QVERIFY2(selectRows(db, table, {column}, found, {"number"}, {"n3"}), qPrintable(databaseErrorText(db)));
        QCOMPARE(found, QStringList({"w3"}));

        // "check" is a keyword too; the rebuild below drops it.
        QVERIFY2(addTableColumn(db, table, "check"), qPrintable(databaseErrorText(db)));
        QVERIFY(updateRows(db, table, {"check"}, {"c"}, {"number"}, {"n2"}));
        // The rebuild keeps the keyword column and drops the other one.
        QVERIFY2(rebuildTable(db, table.toUpper(), "number TEXT, " + column + " TEXT", "number, " + column),
                 qPrintable(databaseErrorText(db)));
        QCOMPARE(rowsOf(table, columns), QStringList({"n2", "w2", "n3", "w3"}));
        QStringList gone;
        QVERIFY(!selectRows(db, table, {"check"}, gone));
        QVERIFY2(databaseErrorText(db).contains("no such column"), qPrintable(databaseErrorText(db)));
        QVERIFY2(dropTable(db, table), qPrintable(databaseErrorText(db)));
        QVERIFY(!tableExists(db, table));
    }

    void errorTextFallsBackToSqliteError()
    {
        // With no failure yet recorded, the text is the fixed fallback.
        QCOMPARE(databaseErrorText(db), QStringLiteral("SQLite error!"));
        // A failed statement reports SQLite's own message.
        QVERIFY(!insertRow(db, "NOPE", {"a"}, {"b"}));
        QVERIFY(databaseErrorText(db).contains(QStringLiteral("no such table")));
        // The next successful operation clears it.
        QVERIFY(createTable(db, "OK1", {"a"}));
        QCOMPARE(databaseErrorText(db), QStringLiteral("SQLite error!"));
        // A failed transaction step reports its own message, not the last statement's.
        QVERIFY(!insertRow(db, "NOPE", {"a"}, {"b"}));
        // commitTransaction without a begin fails, and the error text is the commit's own, not the
        // earlier insert's "no such table".
        QVERIFY(!commitTransaction(db));
        QVERIFY2(databaseErrorText(db).contains(QStringLiteral("no transaction is active")),
                 qPrintable(databaseErrorText(db)));
    }

    void openCloseReopen()
    {
        const QString name = QFileInfo(path).fileName();
        QVERIFY(QSqlDatabase::contains(name));
        // A fresh handle on a registered name opens nothing.
        QSqlDatabase other;
        // `db` already holds the connection registered under this file name, so a new handle opens
        // nothing and stays invalid.
        QVERIFY(!openDatabase(other, path));
        QVERIFY(!other.isValid());
        // The handle that holds the connection reports it open.
        QVERIFY(openDatabase(db, path));

        QVERIFY(createTable(db, "R", {"a"}));
        closeDatabase(db);
        QVERIFY(!QSqlDatabase::contains(name));
        QVERIFY(!db.isOpen());
        // The next table operation opens the same file under the same name again.
        QVERIFY(insertRow(db, "R", {"a"}, {"1"}));
        QVERIFY(QSqlDatabase::contains(name));
        QCOMPARE(db.connectionName(), name);
        QCOMPARE(rowsOf("R", {"a"}), QStringList({"1"}));

        // databaseCopy returns a handle on the same registered, open connection.
        QSqlDatabase copy = databaseCopy(db);
        QCOMPARE(copy.connectionName(), name);
        QVERIFY(copy.isOpen());
    }

    void transactionsRollBack()
    {
        QVERIFY(createTable(db, "T", {"a"}));
        // A rolled-back insert leaves nothing; a committed one stays.
        QVERIFY(beginTransaction(db));
        QVERIFY(insertRow(db, "T", {"a"}, {"1"}));
        QVERIFY(rollbackTransaction(db));
        QVERIFY(rowsOf("T", {"a"}).isEmpty());
        QVERIFY(beginTransaction(db));
        QVERIFY(insertRow(db, "T", {"a"}, {"2"}));
        QVERIFY(commitTransaction(db));
        QCOMPARE(rowsOf("T", {"a"}), QStringList({"2"}));
    }

    void generatedIdsAreSqlIdentifiers()
    {
        // 32 hex digits, the first one a letter, so an id can start an SQL identifier.
        static const QRegularExpression re(QStringLiteral("^[a-f][0-9a-f]{31}$"));
        QSet<QString> seen;
        for (int i = 0; i < 2000; ++i) {
            const QString id = generateId();
            QVERIFY2(re.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        // All 2000 ids must be distinct.
        QCOMPARE(seen.size(), 2000);
    }
};

// Only a core application is needed, as no GUI objects are built here.
QTEST_GUILESS_MAIN(TableAccessTest)
#include "tst_store_tableaccess.moc"
