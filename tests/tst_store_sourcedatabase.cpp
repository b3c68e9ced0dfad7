#include "store/dataloadfault.h"
#include "store/records.h"
#include "store/rowbatches.h"
#include "store/rowmodel.h"
#include "store/stores.h"
#include "store/tableaccess.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include "testutil.h"
#include "store_faulthooks.h"

// The data tables of an internal source and the row models that mirror them.
class SourceDatabaseTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    DataSource source;
    QSqlDatabase mainDb;
    LabelTemplate labelTemplate;

    void exec(const QString &statement)
    {
        QSqlQuery q(source.db);
        QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
    }

    QStringList stored(const QStringList &columns)
    {
        QStringList out;
        if (!selectRows(source.db, labelTemplate.id, columns, out))
            return {QStringLiteral("<select failed>")};
        return out;
    }

    QString tableSql(const QString &table)
    {
        QSqlQuery q(source.db);
        q.exec("SELECT sql FROM sqlite_master WHERE name = '" + table + "'");
        return q.next() ? q.value(0).toString() : QString();
    }

    static QStringList headers(const QAbstractItemModel *model)
    {
        QStringList out;
        for (int c = 0; c < model->columnCount(); ++c)
            out << model->headerData(c, Qt::Horizontal).toString();
        return out;
    }

    // Model contents as text: number|check|fields...|count per row.
    static QStringList rows(const QAbstractItemModel *model)
    {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c) {
                const QModelIndex index = model->index(r, c);
                if (c == 1)
                    cells << (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? "X" : "-");
                else
                    cells << index.data().toString();
            }
            out << cells.join('|');
        }
        return out;
    }

    void loadModel()
    {
        QString error;
        QVERIFY2(source.loadDataTables({labelTemplate}, error), qPrintable(error));
    }

    QStandardItemModel *model() { return source.tables.value(labelTemplate.id).data(); }

    // Rows n0.. with field "fa" v0.., stored in one transaction.
    void storeRows(int count)
    {
        QString error;
        QVERIFY(source.createDataTable(labelTemplate, error));
        QList<QStringList> data;
        for (int r = 0; r < count; ++r)
            data << QStringList{"true", "1", QStringLiteral("n%1").arg(r), QStringLiteral("v%1").arg(r)};
        QVERIFY(beginTransaction(source.db));
        QVERIFY(insertRows(source.db, "ab12cd", {"print", "count", "number", "fa"}, data));
        QVERIFY(commitTransaction(source.db));
    }

private slots:
    void init()
    {
        const QString name = QString::fromLatin1(QTest::currentTestFunction());
        source = DataSource();
        source.id = "s" + name;
        source.path = dir.path();
        QFile::remove(sourceDatabasePath(dir.path(), source.id));
        QVERIFY(openDatabase(source.db, sourceDatabasePath(dir.path(), source.id)));
        const QString mainPath = dir.filePath("main_" + name + ".sqlite");
        QFile::remove(mainPath);
        mainDb = QSqlDatabase();
        QVERIFY(openDatabase(mainDb, mainPath));
        QString error;
        QVERIFY(createFieldTable(mainDb, error));
        labelTemplate = LabelTemplate();
        labelTemplate.id = "ab12cd";
        labelTemplate.fields = {Field("fa", "A"), Field("fb", "B")};
    }

    void cleanup()
    {
        source.tables.clear();
        closeDatabase(source.db);
        closeDatabase(mainDb);
    }

    void createDataTableNamesTableAndColumns()
    {
        QString error;
        QVERIFY(source.createDataTable(labelTemplate, error));
        QCOMPARE(tableSql("AB12CD"),
                 QStringLiteral("CREATE TABLE `AB12CD` (`print` text, `count` text, `number` text, `fa` text, `fb` text)"));
        QVERIFY(source.dropDataTable(labelTemplate.id, error));
        QVERIFY(!tableExists(source.db, labelTemplate.id));
        QVERIFY(!source.dropDataTable(labelTemplate.id, error));
        QVERIFY2(error.contains("no such table"), qPrintable(error));
    }

    // Ids that no column can carry: the table is neither created nor read,
    // with a message for the operator; the template's other tables load.
    void idsThatCannotBeColumnsAreRefused_data()
    {
        QTest::addColumn<QList<Field>>("fields");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QList<Field>{Field("fa", "A"), Field("", "B")} << "The field \"B\" has no id.";
        QTest::newRow("line feed") << QList<Field>{Field("f\nb", "B")} << "The id of the field \"B\" holds a control";
        QTest::newRow("tab") << QList<Field>{Field("\tfb", "B")} << "The id of the field \"B\" holds a control";
        QTest::newRow("lone surrogate") << QList<Field>{Field(QString(QChar(0xD800)), "B")}
                                        << "The id of the field \"B\" holds a control";
        QTest::newRow("fixed column") << QList<Field>{Field("fa", "A"), Field("Count", "C")}
                                      << "The field \"C\" has the id \"Count\", the name of a column";
        QTest::newRow("letter case") << QList<Field>{Field("fa", "A"), Field("FA", "B")}
                                     << "The fields \"A\" and \"B\" have the ids \"fa\" and \"FA\"";
        QTest::newRow("cyrillic letter case") << QList<Field>{Field("Поле", "A"), Field("пОЛЕ", "B")}
                                              << "The fields \"A\" and \"B\" have the ids \"Поле\" and \"пОЛЕ\"";
        QTest::newRow("same id") << QList<Field>{Field("fa", "A"), Field("fb", "B"), Field("fa", "C")}
                                 << "The fields \"A\" and \"C\" have the ids \"fa\" and \"fa\"";
    }

    void idsThatCannotBeColumnsAreRefused()
    {
        QFETCH(QList<Field>, fields);
        QFETCH(QString, message);
        LabelTemplate refused = labelTemplate;
        refused.id = "cd34ef";
        refused.fields = fields;
        QVERIFY2(dataColumnProblem(fields).startsWith(message), qPrintable(dataColumnProblem(fields)));
        QString error;
        QVERIFY(!source.createDataTable(refused, error));
        QCOMPARE(error, dataColumnProblem(fields));
        error.clear();
        auto *m = new QStandardItemModel;
        QVERIFY(!source.loadDataTable(refused, m, error));
        QCOMPARE(error, dataColumnProblem(fields));
        QCOMPARE(m->rowCount(), 0);
        delete m;
        QVERIFY(source.db.tables().isEmpty());

        // Loading every template passes it over; the others load.
        QVERIFY2(source.loadDataTables({refused, labelTemplate}, error), qPrintable(error));
        QCOMPARE(source.tables.keys(), QStringList{labelTemplate.id});
        QCOMPARE(source.db.tables(), QStringList{"AB12CD"});
    }

    // Field ids taken from the designer may be any text: SQL keywords, other
    // scripts, blanks, quotes and brackets. Each gets its column.
    void fieldIdsOfAnyTextWorkInEveryOperation_data()
    {
        QTest::addColumn<QString>("templateId");
        QTest::addColumn<QStringList>("ids"); // the first two kept, the third dropped, the fourth added
        QTest::newRow("keywords") << "order" << QStringList{"order", "group", "select", "where"};
        QTest::newRow("cyrillic") << "ab12cd" << QStringList{"поле", "Код", "ДАТА", "Ёлка"};
        QTest::newRow("punctuation") << "ab 12" << QStringList{"field-1", "a b", "x); DROP TABLE AB12CD; --", "a.b"};
        QTest::newRow("digits") << "1abc" << QStringList{"2nd", "1abc", "3", "0x1"};
        QTest::newRow("quotes and brackets")
            << "ab12cd" << QStringList{"x]y", "a`b", "it's \"q\"", "[z]"};
        QTest::newRow("placeholder-like") << "ab12cd" << QStringList{":c0", ":c1", "?", "@p"};
        QTest::newRow("other planes") << "ab12cd" << QStringList{"😀", "σ", "ς", "ϐ"};
    }

    void fieldIdsOfAnyTextWorkInEveryOperation()
    {
        QFETCH(QString, templateId);
        QFETCH(QStringList, ids);
        QString error;
        source.fields = {Field("sf1", "O"), Field("sf2", "S"), Field("sf3", "D")};
        for (const Field &f : source.fields)
            QVERIFY(saveField(mainDb, source.id, f, error));
        labelTemplate.id = templateId;
        labelTemplate.fields = {Field(ids.at(0), "O"), Field(ids.at(1), "S"), Field(ids.at(2), "D")};
        QCOMPARE(dataColumnProblem(labelTemplate.fields), QString());
        QVERIFY2(source.createDataTable(labelTemplate, error), qPrintable(error));
        loadModel();
        QVERIFY2(source.addDataRow(labelTemplate, error), qPrintable(error));
        QVERIFY(updateRows(source.db, labelTemplate.id, ids.mid(0, 3), {"o1", "s1", "d1"}, {"number"},
                           {model()->index(0, 0).data().toString()}));
        source.addDataColumn(labelTemplate.id, ids.at(3), "G");
        labelTemplate.fields << Field(ids.at(3), "G");
        QCOMPARE(stored(ids + QStringList{"count"}), QStringList({"o1", "s1", "d1", "", "1"}));
        QStringList columns;
        QVERIFY(tableColumns(source.db, labelTemplate.id, columns));
        QStringList expected{"print", "count", "number"};
        for (const QString &id : ids)
            expected << id.toLower();
        QCOMPARE(columns, expected);

        // The template keeps the first, second and fourth and loses the third.
        labelTemplate.fields = {Field(ids.at(0), "O"), Field(ids.at(1), "S"), Field(ids.at(3), "G")};
        source.rebuildDataTable(mainDb, labelTemplate,
                                {FieldBound(source.id, "sf1", labelTemplate.id, ids.at(0)),
                                 FieldBound(source.id, "sf2", labelTemplate.id, ids.at(1)),
                                 FieldBound(source.id, "sf3", labelTemplate.id, ids.at(3))});
        QCOMPARE(headers(model()), QStringList({"number", "Print", "O", "S", "G", "Count"}));
        QCOMPARE(rows(model()).size(), 1);
        QVERIFY(rows(model()).first().endsWith("|X|o1|s1||1"));
        QStringList dropped;
        QVERIFY(!selectRows(source.db, labelTemplate.id, {ids.at(2)}, dropped));
        QVERIFY2(databaseErrorText(source.db).contains("no such column"), qPrintable(databaseErrorText(source.db)));
        QVERIFY(source.removeDataRow(labelTemplate.id, 0, error));
        QCOMPARE(stored({"number"}), QStringList());
        QVERIFY2(source.dropDataTable(labelTemplate.id, error), qPrintable(error));
        QVERIFY(source.db.tables().isEmpty());
    }

    void loadDataTableReadsChecksAndCounts()
    {
        QString error;
        QVERIFY(source.createDataTable(labelTemplate, error));
        // Columns stored in another order than the template now lists its fields.
        labelTemplate.fields = {Field("fb", "Bee"), Field("fa", "Ay")};
        const QList<QStringList> data{{"TRUE", "2", "n1", "a1", "b1"}, {"yes", "abc", "n2", "a2", "b2"},
                                      {"true", "", "n3", "", ""},     {"1", "12", "n4", "a4", "b4"}};
        for (const QStringList &row : data)
            QVERIFY(insertRow(source.db, "ab12cd", {"print", "count", "number", "fa", "fb"}, row));
        loadModel();
        QCOMPARE(headers(model()), QStringList({"number", "Print", "Bee", "Ay", "Count"}));
        QCOMPARE(rows(model()), QStringList({"n1|X|b1|a1|2", "n2|-|b2|a2|0", "n3|X|||0", "n4|-|b4|a4|12"}));
        // Count cells hold integers, check cells toggle but take no text.
        QCOMPARE(model()->index(0, 4).data(Qt::EditRole).userType(), int(QMetaType::Int));
        QCOMPARE(int(model()->item(0, 1)->flags()), 61);
    }

    // A large table is read in batches and built on several threads; its
    // rows still arrive whole and in table order.
    void loadDataTableKeepsTableOrderOfManyRows()
    {
        QString error;
        QVERIFY(source.createDataTable(labelTemplate, error));
        const int count = 10000;
        QList<QStringList> data;
        QStringList expected;
        const QStringList prints{"true", "false", "TRUE", "no"};
        for (int r = 0; r < count; ++r) {
            const QString print = prints.at(r % 4);
            const QString copies = r % 3 == 0 ? QStringLiteral("1") : QString::number(r % 7);
            data << QStringList{print, copies, QStringLiteral("n%1").arg(r), QStringLiteral("a%1").arg(r),
                                r % 5 == 0 ? QString() : QStringLiteral("b%1").arg(r)};
            expected << QStringLiteral("n%1|%2|a%1|%3|%4")
                            .arg(r)
                            .arg(print.toLower() == "true" ? "X" : "-", data.last().at(4))
                            .arg(copies.toInt());
        }
        QVERIFY(beginTransaction(source.db));
        QVERIFY(insertRows(source.db, "ab12cd", {"print", "count", "number", "fa", "fb"}, data));
        QVERIFY(commitTransaction(source.db));

        QStandardItemModel loaded;
        QSignalSpy inserted(&loaded, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&loaded, &QAbstractItemModel::dataChanged);
        QVERIFY(source.loadDataTable(labelTemplate, &loaded, error));
        QCOMPARE(rows(&loaded), expected);
        QCOMPARE(changed.count(), 0);
        QVERIFY(inserted.count() > 0);
        for (int r = 0; r < count; ++r) {
            QCOMPARE(int(loaded.item(r, 1)->flags()), 61);
            QCOMPARE(loaded.item(r, 4)->data(Qt::EditRole).userType(), int(QMetaType::Int));
            QCOMPARE(loaded.item(r, 2)->flags(), QStandardItem().flags());
        }
        // A changed check or count belongs to its own row only.
        loaded.item(3, 1)->setCheckState(Qt::Checked);
        loaded.item(3, 4)->setData(9, Qt::EditRole);
        QCOMPARE(loaded.item(6, 1)->checkState(), Qt::Checked);
        QCOMPARE(loaded.item(9, 1)->checkState(), Qt::Unchecked);
        QCOMPARE(loaded.item(6, 4)->data(Qt::EditRole).toInt(), 1);
    }

    void loadDataTableCreatesMissingTable()
    {
        auto *m = new QStandardItemModel;
        QString error;
        QVERIFY(source.loadDataTable(labelTemplate, m, error));
        QCOMPARE(headers(m), QStringList({"number", "Print", "A", "B", "Count"}));
        QCOMPARE(m->rowCount(), 0);
        QVERIFY(tableExists(source.db, "AB12CD"));
        delete m;
    }

    // A table that lacks a field's column (one the template gained while its
    // id could not be a column) gets it, empty; its rows load.
    void loadDataTableAddsMissingColumns()
    {
        QString error;
        QVERIFY(source.createDataTable(labelTemplate, error));
        QVERIFY(insertRow(source.db, "ab12cd", {"print", "count", "number", "fa"}, {"true", "1", "n1", "a"}));
        LabelTemplate other = labelTemplate;
        other.fields << Field("fc", "C") << Field("Поле", "D");
        auto *m = new QStandardItemModel;
        QVERIFY2(source.loadDataTable(other, m, error), qPrintable(error));
        QCOMPARE(headers(m), QStringList({"number", "Print", "A", "B", "C", "D", "Count"}));
        QCOMPARE(rows(m), QStringList({"n1|X|a||||1"}));
        delete m;
        QStringList columns;
        QVERIFY(tableColumns(source.db, "ab12cd", columns));
        QCOMPARE(columns, QStringList({"print", "count", "number", "fa", "fb", "fc", "поле"}));

        // loadDataTables keeps what loaded before a failure and stops there.
        exec("CREATE TABLE BAD1 (print TEXT, number TEXT, fa TEXT, fb TEXT)");
        LabelTemplate broken = labelTemplate;
        broken.id = "bad1";
        LabelTemplate fine = labelTemplate;
        fine.id = "ee55";
        QVERIFY(!source.loadDataTables({fine, broken, labelTemplate}, error));
        QVERIFY2(error.contains("no such column: count"), qPrintable(error));
        QVERIFY(source.tables.contains("ee55"));
        QVERIFY(!source.tables.contains("bad1"));
        QVERIFY(!source.tables.contains("ab12cd"));
    }

    // A batch that throws, on a pool thread or where it joins the model, ends
    // the load as a failed read: no rows, SQLite's message, the model back on
    // this thread; the next load reads every row.
    void loadThatThrowsPartWayFailsWithoutRows_data()
    {
        QTest::addColumn<QByteArray>("step");
        QTest::newRow("building a batch") << QByteArray("build");
        QTest::newRow("appending a batch") << QByteArray("append");
    }

    void loadThatThrowsPartWayFailsWithoutRows()
    {
        QFETCH(QByteArray, step);
        const int count = 10000; // several batches
        storeRows(count);
        QStandardItemModel failed;
        QString error;
        {
            const InjectedFault fault(dataLoadFaultHook, step.constData());
            QVERIFY(!source.loadDataTable(labelTemplate, &failed, error));
        }
        QCOMPARE(error, QString("SQLite error!"));
        QCOMPARE(failed.rowCount(), 0);
        QCOMPARE(headers(&failed), QStringList({"number", "Print", "A", "B", "Count"}));
        QCOMPARE(failed.thread(), QThread::currentThread());

        QStandardItemModel again;
        QVERIFY2(source.loadDataTable(labelTemplate, &again, error), qPrintable(error));
        QCOMPARE(again.rowCount(), count);
        QCOMPARE(again.index(count - 1, 2).data().toString(), QString("v%1").arg(count - 1));
    }

    // A large table is read with pauses between the batches in which the
    // thread may do other things; a table of one batch does not pause. A
    // reload of a held model lets its old rows go a batch at a time too, and
    // the model stays the object. Either way the model ends on this thread
    // with every row in table order.
    void loadPausesBetweenBatches_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("empty table") << 0;
        QTest::newRow("one batch") << int(RowBatches::BatchSize);
        QTest::newRow("one row more") << int(RowBatches::BatchSize) + 1;
        QTest::newRow("several batches") << 10000;
    }

    void loadPausesBetweenBatches()
    {
        QFETCH(int, count);
        storeRows(count);
        const bool pausing = count > RowBatches::BatchSize;
        QStandardItemModel loaded;
        int pauses = 0;
        QString error;
        {
            const LoadPauses counted([&]() { ++pauses; });
            QVERIFY2(source.loadDataTable(labelTemplate, &loaded, error), qPrintable(error));
        }
        QCOMPARE(loaded.thread(), QThread::currentThread());
        QCOMPARE(loaded.rowCount(), count);
        for (int r = 0; r < count; ++r)
            QCOMPARE(loaded.index(r, 0).data().toString(), QString("n%1").arg(r));
        QCOMPARE(pauses > 0, pausing);

        loadModel();
        const QPointer<QStandardItemModel> held = model();
        const QStringList before = rows(held);
        QCOMPARE(before, rows(&loaded));
        // The first pause comes while the old rows go, on this thread.
        int rowsAtFirstPause = -1;
        {
            const LoadPauses counted([&]() {
                if (rowsAtFirstPause < 0)
                    rowsAtFirstPause = held->rowCount();
            });
            source.reloadDataModel(labelTemplate);
        }
        QCOMPARE(model(), held.data());
        QCOMPARE(held->thread(), QThread::currentThread());
        QCOMPARE(rows(held), before);
        QCOMPARE(rowsAtFirstPause, pausing ? count - RowBatches::BatchSize : -1);
    }

    // The name of the rowid is asked of a table once and kept. A column that
    // takes the name, added for a template's new field or by a rebuild, is
    // seen: a write still goes to the row it came from only, also when
    // another row shares its number.
    void writeAfterTheTableChangedGoesToItsRow_data()
    {
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("column added") << false;
        QTest::newRow("table rebuilt") << true;
    }

    void writeAfterTheTableChangedGoesToItsRow()
    {
        QFETCH(bool, rebuilt);
        storeRows(3);
        exec("UPDATE AB12CD SET number = 'n0' WHERE number = 'n2'");
        loadModel();
        QString error;
        QVERIFY2(source.updateDataRow(labelTemplate.id, model()->index(0, 0), {"fa"}, {"first"}, error),
                 qPrintable(error));
        QCOMPARE(stored({"number", "fa"}), QStringList({"n0", "first", "n1", "v1", "n0", "v2"}));

        if (rebuilt) {
            LabelTemplate changed = labelTemplate;
            changed.fields << Field("rowid", "R");
            source.fields = {Field("sa", "A"), Field("sb", "B"), Field("sr", "R")};
            source.rebuildDataTable(mainDb, changed,
                                    {FieldBound(source.id, "sa", labelTemplate.id, "fa"),
                                     FieldBound(source.id, "sb", labelTemplate.id, "fb"),
                                     FieldBound(source.id, "sr", labelTemplate.id, "rowid")});
        } else {
            source.addDataColumn(labelTemplate.id, "rowid", "R");
        }
        QCOMPARE(stored({"rowid"}), QStringList({"", "", ""}));
        QVERIFY2(source.updateDataRow(labelTemplate.id, model()->index(2, 0), {"fa"}, {"third"}, error),
                 qPrintable(error));
        QCOMPARE(stored({"number", "fa"}), QStringList({"n0", "first", "n1", "v1", "n0", "third"}));
    }

    // A write to a model row goes to the table row it was read from (or
    // added as), found by its rowid while that still holds the row's number,
    // else by the number.
    void updateDataRowWritesTheRowItCameFrom()
    {
        storeRows(4);
        loadModel();
        QString error;
        const auto write = [&](int row, const QString &value) {
            return source.updateDataRow(labelTemplate.id, model()->index(row, 0), {"fa"}, {value}, error);
        };
        QVERIFY2(write(1, "one"), qPrintable(error));
        QCOMPARE(stored({"number", "fa"}), QStringList({"n0", "v0", "n1", "one", "n2", "v2", "n3", "v3"}));

        // The rowid of n3 now names another row: that row is left alone, and
        // with n3 gone the write fails.
        exec("DELETE FROM AB12CD WHERE number = 'n3'");
        exec("INSERT INTO AB12CD (print, count, number, fa) VALUES ('true', '1', 'n9', 'v9')");
        QCOMPARE(stored({"rowid"}).last(), QString("4"));
        QVERIFY(!write(3, "three"));
        QCOMPARE(stored({"number", "fa"}).mid(6), QStringList({"n9", "v9"}));

        // Rowids renumbered: the row is found by its number.
        exec("UPDATE AB12CD SET rowid = rowid + 100");
        QVERIFY2(write(0, "zero"), qPrintable(error));
        QCOMPARE(stored({"number", "fa"}).mid(0, 2), QStringList({"n0", "zero"}));

        // A row added to the model and the table carries its rowid.
        QVERIFY2(source.addDataRow(labelTemplate, error), qPrintable(error));
        QVERIFY(model()->index(4, 0).data(rowIdRole).isValid());
        QVERIFY2(write(4, "added"), qPrintable(error));
        QCOMPARE(stored({"fa"}).last(), QString("added"));

        // Two rows that share a number (outside edits): only the row read is written.
        exec("UPDATE AB12CD SET number = 'n0' WHERE number = 'n2'");
        loadModel();
        QCOMPARE(model()->index(2, 0).data().toString(), QString("n0"));
        QVERIFY2(write(2, "shared"), qPrintable(error));
        QCOMPARE(stored({"number", "fa"}).mid(0, 6), QStringList({"n0", "zero", "n1", "one", "n0", "shared"}));

        exec("DROP TABLE AB12CD");
        QVERIFY(!write(2, "gone"));
        QVERIFY2(error.contains("no such table"), qPrintable(error));
    }

    // A write that reaches no row fails: the row was deleted elsewhere, also
    // when its rowid names a new row now. A row that already holds the value
    // is written.
    void updateDataRowThatWritesNoRowFails_data()
    {
        QTest::addColumn<QStringList>("outside"); // statements of another program
        QTest::addColumn<bool>("withRowId");      // the model row keeps its rowid
        QTest::addColumn<bool>("written");
        QTest::addColumn<QStringList>("after"); // number and fa of every row
        const QStringList untouched = {"n0", "v0", "n2", "v2", "n3", "v3"};
        QTest::newRow("row deleted") << QStringList({"DELETE FROM AB12CD WHERE number = 'n1'"}) << true << false
                                     << untouched;
        QTest::newRow("row deleted, no rowid kept")
            << QStringList({"DELETE FROM AB12CD WHERE number = 'n1'"}) << false << false << untouched;
        QTest::newRow("row deleted, its rowid taken")
            << QStringList({"DELETE FROM AB12CD WHERE number = 'n1'",
                            "INSERT INTO AB12CD (rowid, print, count, number, fa) VALUES (2, 'true', '1', 'n9', 'v9')"})
            << true << false << QStringList({"n0", "v0", "n9", "v9", "n2", "v2", "n3", "v3"});
        QTest::newRow("value already stored") << QStringList({"UPDATE AB12CD SET fa = 'new' WHERE number = 'n1'"})
                                              << true << true
                                              << QStringList({"n0", "v0", "n1", "new", "n2", "v2", "n3", "v3"});
    }

    void updateDataRowThatWritesNoRowFails()
    {
        QFETCH(QStringList, outside);
        QFETCH(bool, withRowId);
        QFETCH(bool, written);
        QFETCH(QStringList, after);
        storeRows(4);
        loadModel();
        const QModelIndex numberCell = model()->index(1, 0);
        if (!withRowId)
            model()->setData(numberCell, QVariant(), rowIdRole);
        for (const QString &statement : outside)
            exec(statement);
        QString error;
        QCOMPARE(source.updateDataRow(labelTemplate.id, numberCell, {"fa"}, {"new"}, error), written);
        QCOMPARE(error, written ? QString() : QString("SQLite error!"));
        QCOMPARE(stored({"number", "fa"}), after);
        // The other rows are still written.
        QVERIFY2(source.updateDataRow(labelTemplate.id, model()->index(2, 0), {"fa"}, {"two"}, error),
                 qPrintable(error));
        QCOMPARE(stored({"number", "fa"}).filter("two"), QStringList({"two"}));
    }

    void addDataRowAppendsCheckedRowToModelAndTable()
    {
        QString error;
        QVERIFY(source.createDataTable(labelTemplate, error));
        for (int i = 0; i < 5; ++i)
            QVERIFY(insertRow(source.db, "ab12cd", {"print", "count", "number"}, {"false", "2", QString("n%1").arg(i)}));
        loadModel();
        QSignalSpy changed(model(), &QAbstractItemModel::dataChanged);
        QVERIFY2(source.addDataRow(labelTemplate, error), qPrintable(error));
        QCOMPARE(changed.count(), 0); // a whole row arrives, no cell is "edited"
        QCOMPARE(model()->rowCount(), 6);
        const QString key = model()->index(5, 0).data().toString();
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(key).hasMatch());
        QCOMPARE(rows(model()).at(5), QString(key + "|X|||1"));
        QCOMPARE(stored({"print", "number", "fa", "fb", "count"}).mid(25),
                 QStringList({"true", key, "", "", "1"}));
        // The empty fields are texts, not NULL.
        {
            QSqlQuery q(source.db);
            QVERIFY(q.exec("SELECT quote(fa), quote(fb) FROM AB12CD WHERE number = '" + key + "'"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString() + q.value(1).toString(), QString("''''"));
        }

        // A table that cannot take the row: the model keeps it, the error is SQLite's.
        exec("DROP TABLE AB12CD");
        QVERIFY(!source.addDataRow(labelTemplate, error));
        QVERIFY2(error.contains("no such table"), qPrintable(error));
        QCOMPARE(model()->rowCount(), 7);
    }

    void removeDataRowDeletesByNumber()
    {
        QString error;
        QVERIFY(source.createDataTable(labelTemplate, error));
        for (const QString &n : {"n0", "n1", "n2", "n3"})
            QVERIFY(insertRow(source.db, "ab12cd", {"print", "count", "number", "fa"}, {"true", "1", n, n + "v"}));
        loadModel();
        // A second table row with the same key goes with it.
        QVERIFY(insertRow(source.db, "ab12cd", {"print", "count", "number"}, {"true", "1", "n2"}));
        QVERIFY(source.removeDataRow(labelTemplate.id, 2, error));
        QCOMPARE(stored({"number"}), QStringList({"n0", "n1", "n3"}));
        QCOMPARE(rows(model()), QStringList({"n0|X|n0v||1", "n1|X|n1v||1", "n3|X|n3v||1"}));
        QVERIFY(source.removeDataRow(labelTemplate.id, 7, error)); // no such row: nothing to do

        // A database that refuses the delete: reported, the model row is gone anyway.
        exec("CREATE TRIGGER refuse BEFORE DELETE ON AB12CD BEGIN SELECT RAISE(ABORT, 'delete refused'); END");
        QVERIFY(!source.removeDataRow(labelTemplate.id, 0, error));
        QVERIFY2(error.contains("delete refused"), qPrintable(error));
        QCOMPARE(model()->rowCount(), 2);
        QCOMPARE(stored({"number"}), QStringList({"n0", "n1", "n3"}));
    }

    void addDataColumnInsertsBeforeCount_data()
    {
        QTest::addColumn<int>("rowCount");
        QTest::newRow("empty table") << 0;
        QTest::newRow("three rows") << 3;
    }

    void addDataColumnInsertsBeforeCount()
    {
        QFETCH(int, rowCount);
        labelTemplate.fields = {Field("fa", "A")};
        QString error;
        QVERIFY(source.createDataTable(labelTemplate, error));
        for (int i = 0; i < rowCount; ++i)
            QVERIFY(insertRow(source.db, "ab12cd", {"print", "count", "number", "fa"},
                              {"true", QString::number(i + 5), QString("n%1").arg(i), "a"}));
        loadModel();
        source.addDataColumn(labelTemplate.id, "fb", "B");
        QCOMPARE(headers(model()), QStringList({"number", "Print", "A", "B", "Count"}));
        QCOMPARE(model()->rowCount(), rowCount);
        for (int i = 0; i < rowCount; ++i) {
            QCOMPARE(rows(model()).at(i), QString("n%1|X|a||%2").arg(i).arg(i + 5));
            QCOMPARE(model()->index(i, 4).data(Qt::EditRole).toInt(), i + 5);
        }
        QVERIFY(tableSql("AB12CD").endsWith("`fa` text, `fb` TEXT)"));
        // The model now loads back the same way from the table.
        labelTemplate.fields << Field("fb", "B");
        auto *reloaded = new QStandardItemModel;
        QVERIFY(source.loadDataTable(labelTemplate, reloaded, error));
        QCOMPARE(rows(reloaded), rows(model()));
        delete reloaded;
    }

    void rebuildKeepsBoundColumnsAndTheModelObject()
    {
        QString error;
        source.fields = {Field("sf1", "old A"), Field("sf2", "unbound"), Field("sf3", "old B")};
        for (const Field &f : source.fields)
            QVERIFY(saveField(mainDb, source.id, f, error));
        labelTemplate.fields = {Field("fa", "A"), Field("fx", "X"), Field("fb", "B")};
        QVERIFY(source.createDataTable(labelTemplate, error));
        QVERIFY(insertRow(source.db, "ab12cd", {"print", "count", "number", "fa", "fx", "fb"},
                          {"true", "4", "n1", "a1", "x1", "b1"}));
        loadModel();
        QPointer<QStandardItemModel> before = model();
        QSignalSpy changed(model(), &QAbstractItemModel::dataChanged);

        // The template lost fx and renamed its fields; the bindings of sf2 are gone.
        labelTemplate.fields = {Field("fb", "Bee"), Field("fa", "Ay")};
        const QList<FieldBound> bounds{FieldBound(source.id, "sf1", labelTemplate.id, "fa"),
                                       FieldBound(source.id, "sf3", labelTemplate.id, "fb"),
                                       FieldBound("other", "zz", "other", "fx")};
        source.rebuildDataTable(mainDb, labelTemplate, bounds);

        QCOMPARE(source.fields, QList<Field>({Field("sf1", "Ay"), Field("sf3", "Bee")}));
        QStringList fieldRows;
        QVERIFY(selectRows(mainDb, fieldTableName, {"id"}, fieldRows));
        QCOMPARE(fieldRows, QStringList({"sf1", "sf3"}));
        QCOMPARE(tableSql("AB12CD"),
                 QStringLiteral("CREATE TABLE \"AB12CD\" (`print` TEXT, `count` TEXT, `number` TEXT, `fa` TEXT, `fb` TEXT)"));
        QVERIFY(!tableExists(source.db, "tmp_tabel"));
        QVERIFY(!before.isNull());
        QCOMPARE(model(), before.data());
        QCOMPARE(headers(model()), QStringList({"number", "Print", "Bee", "Ay", "Count"}));
        QCOMPARE(rows(model()), QStringList({"n1|X|b1|a1|4"}));
        QCOMPARE(changed.count(), 0);
    }

    void failedRebuildLeavesTableAsItWas()
    {
        QString error;
        source.fields = {Field("sf1", "A")};
        QVERIFY(source.createDataTable(labelTemplate, error));
        QVERIFY(insertRow(source.db, "ab12cd", {"print", "count", "number", "fa", "fb"}, {"true", "1", "n1", "a", "b"}));
        loadModel();
        // A view of the column about to go: the last step fails, after the table was dropped.
        exec("CREATE VIEW keep AS SELECT fb FROM AB12CD");
        LabelTemplate changed = labelTemplate;
        changed.fields = {Field("fz", "Z")};
        source.rebuildDataTable(mainDb, changed, {FieldBound(source.id, "sf1", labelTemplate.id, "fz")});
        // Every column and value is still there; loading the model added the new field's column.
        QStringList columns;
        QVERIFY(tableColumns(source.db, "ab12cd", columns));
        QCOMPARE(columns, QStringList({"print", "count", "number", "fa", "fb", "fz"}));
        QVERIFY(!tableExists(source.db, "tmp_tabel"));
        QCOMPARE(stored({"number", "fa", "fb", "fz"}), QStringList({"n1", "a", "b", ""}));
        QCOMPARE(rows(model()), QStringList({"n1|X||1"}));
        // A later rebuild that can succeed is not blocked by leftovers.
        exec("DROP VIEW keep");
        source.rebuildDataTable(mainDb, labelTemplate, {FieldBound(source.id, "sf1", labelTemplate.id, "fa")});
        QCOMPARE(stored({"number", "fa"}), QStringList({"n1", "a"}));
    }

    // A text cell keeps its text beside the item, yet answers and tells the
    // model of changes as a QStandardItem does: the same values under every
    // role, and a change told exactly when a QStandardItem tells it.
    void textItemBehavesAsAStandardItem_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QVariantList>("changes"); // {role, value} pairs

        const int display = Qt::DisplayRole;
        const int edit = Qt::EditRole;
        const int user = Qt::UserRole + 1;
        QTest::newRow("same text again") << "a" << QVariantList{QVariantList{display, "a"}, QVariantList{edit, "a"}};
        QTest::newRow("edited text") << "a" << QVariantList{QVariantList{edit, "b"}, QVariantList{display, "c"}};
        QTest::newRow("empty and null texts")
            << "a" << QVariantList{QVariantList{display, ""}, QVariantList{display, QString()}, QVariantList{edit, ""}};
        QTest::newRow("null text at first")
            << QString() << QVariantList{QVariantList{display, QString()}, QVariantList{edit, ""}, QVariantList{display, "x"}};
        QTest::newRow("number in between")
            << "a" << QVariantList{QVariantList{edit, 5}, QVariantList{edit, 5}, QVariantList{display, "5"}, QVariantList{edit, 6}};
        QTest::newRow("removed and set again")
            << "a" << QVariantList{QVariantList{display, QVariant()}, QVariantList{display, QVariant()}, QVariantList{display, "a"}};
        QTest::newRow("other roles untouched")
            << "a" << QVariantList{QVariantList{user, "u"}, QVariantList{Qt::CheckStateRole, Qt::Checked}, QVariantList{display, "b"}, QVariantList{user, QVariant()}};
    }

    void textItemBehavesAsAStandardItem()
    {
        QFETCH(QString, initial);
        QFETCH(QVariantList, changes);
        QStandardItemModel standardModel;
        QStandardItemModel textModel;
        standardModel.appendRow(new QStandardItem(initial));
        textModel.appendRow(makeFieldItem(initial));
        QStandardItem *standard = standardModel.item(0);
        QStandardItem *text = textModel.item(0);
        QSignalSpy standardChanges(&standardModel, &QAbstractItemModel::dataChanged);
        QSignalSpy textChanges(&textModel, &QAbstractItemModel::dataChanged);
        const auto sameValues = [&](const QString &when) {
            for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::CheckStateRole), int(Qt::UserRole + 1)}) {
                const QVariant expected = standard->data(role);
                const QVariant actual = text->data(role);
                const QVariant viaModel = textModel.index(0, 0).data(role);
                const QString what = QStringLiteral("%1, role %2: %3 / %4").arg(when).arg(role).arg(expected.typeName(), actual.typeName());
                QVERIFY2(actual.isValid() == expected.isValid() && actual.userType() == expected.userType()
                             && actual == expected && viaModel == expected && actual.toString().isNull() == expected.toString().isNull(),
                         qPrintable(what));
            }
            QVERIFY2(textChanges.count() == standardChanges.count(),
                     qPrintable(QStringLiteral("%1: %2 changes told, %3 expected").arg(when).arg(textChanges.count()).arg(standardChanges.count())));
            QCOMPARE(text->text(), standard->text());
        };
        sameValues(QStringLiteral("at first"));
        for (int i = 0; i < changes.size(); ++i) {
            const QVariantList change = changes.at(i).toList();
            standard->setData(change.at(1), change.at(0).toInt());
            text->setData(change.at(1), change.at(0).toInt());
            sameValues(QStringLiteral("after change %1").arg(i));
            if (QTest::currentTestFailed())
                return;
        }
        // Through the model, as the table's editor writes, and in a copy.
        QVERIFY(standardModel.setData(standardModel.index(0, 0), "typed", Qt::EditRole));
        QVERIFY(textModel.setData(textModel.index(0, 0), "typed", Qt::EditRole));
        sameValues(QStringLiteral("typed"));
        std::unique_ptr<QStandardItem> copy(text->clone());
        QCOMPARE(copy->text(), QStringLiteral("typed"));
        QCOMPARE(copy->data(Qt::UserRole + 1), standard->data(Qt::UserRole + 1));
        QVERIFY(dynamic_cast<TextItem *>(copy.get()));
    }

    // Whoever holds a model keeps it: a reload refills the object that copies
    // and a viewer hold, and a model dropped from every record lives on while
    // a viewer still holds it.
    void modelLivesWhileHeld()
    {
        loadModel();
        QSharedPointer<QStandardItemModel> shown = source.tables.value(labelTemplate.id);
        QPointer<QStandardItemModel> held = shown.data();
        DataSource copy = source;
        QVERIFY(insertRow(source.db, "ab12cd", {"print", "count", "number", "fa", "fb"}, {"true", "2", "k", "a", "b"}));
        source.reloadDataModel(labelTemplate);
        QCOMPARE(source.tables.value(labelTemplate.id), shown);
        QCOMPARE(copy.tables.value(labelTemplate.id), shown);
        QCOMPARE(rows(held), QStringList({"k|X|a|b|2"}));

        source.tables.remove(labelTemplate.id);
        copy = DataSource();
        QVERIFY(!held.isNull());
        QCOMPARE(rows(held), QStringList({"k|X|a|b|2"}));
        shown.reset();
        QVERIFY(held.isNull());
    }
};

QTEST_MAIN(SourceDatabaseTest)
#include "tst_store_sourcedatabase.moc"
