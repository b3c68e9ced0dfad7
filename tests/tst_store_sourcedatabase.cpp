#include "store/records.h"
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

    QStandardItemModel *model() { return source.tables.value(labelTemplate.id); }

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
        source.releaseTableModels();
        closeDatabase(source.db);
        closeDatabase(mainDb);
    }

    void createDataTableNamesTableAndColumns()
    {
        QString error;
        QVERIFY(source.createDataTable(labelTemplate, error));
        QCOMPARE(tableSql("AB12CD"),
                 QStringLiteral("CREATE TABLE [AB12CD] ([print] text, [count] text, [number] text, [fa] text, [fb] text)"));
        QVERIFY(source.dropDataTable(labelTemplate.id, error));
        QVERIFY(!tableExists(source.db, labelTemplate.id));
        QVERIFY(!source.dropDataTable(labelTemplate.id, error));
        QVERIFY2(error.contains("no such table"), qPrintable(error));
    }

    void namesThatAreNotIdentifiersAreRefused_data()
    {
        QTest::addColumn<QString>("templateId");
        QTest::addColumn<QString>("fieldId");
        QTest::newRow("field id") << "ab12cd" << "x); DROP TABLE AB12CD; --";
        QTest::newRow("template id") << "ab 12" << "fa";
        QTest::newRow("digit first") << "ab12cd" << "1abc";
    }

    void namesThatAreNotIdentifiersAreRefused()
    {
        QFETCH(QString, templateId);
        QFETCH(QString, fieldId);
        labelTemplate.id = templateId;
        labelTemplate.fields = {Field(fieldId, "F")};
        QString error;
        QVERIFY(!source.createDataTable(labelTemplate, error));
        QVERIFY2(error.contains("Invalid table or column name"), qPrintable(error));
        auto *m = new QStandardItemModel;
        QVERIFY(!source.loadDataTable(labelTemplate, m, error));
        QCOMPARE(m->rowCount(), 0);
        delete m;
        QVERIFY(source.db.tables().isEmpty());
    }

    // Field ids taken from the designer may be SQL keywords.
    void keywordFieldIdsWorkInEveryOperation()
    {
        QString error;
        source.fields = {Field("sf1", "O"), Field("sf2", "S")};
        for (const Field &f : source.fields)
            QVERIFY(saveField(mainDb, source.id, f, error));
        labelTemplate.id = "order";
        labelTemplate.fields = {Field("order", "O"), Field("select", "S")};
        QVERIFY2(source.createDataTable(labelTemplate, error), qPrintable(error));
        loadModel();
        QVERIFY2(source.addDataRow(labelTemplate, error), qPrintable(error));
        QVERIFY(updateRows(source.db, labelTemplate.id, {"order", "select"}, {"o1", "s1"}, {"number"},
                           {model()->index(0, 0).data().toString()}));
        source.addDataColumn(labelTemplate.id, "group", "G");
        labelTemplate.fields << Field("group", "G");
        QCOMPARE(stored({"order", "select", "group", "count"}), QStringList({"o1", "s1", "", "1"}));

        // The template keeps "order" and "group" and loses "select".
        labelTemplate.fields = {Field("order", "O"), Field("group", "G")};
        source.rebuildDataTable(mainDb, labelTemplate,
                                {FieldBound(source.id, "sf1", labelTemplate.id, "order"),
                                 FieldBound(source.id, "sf2", labelTemplate.id, "group")});
        QCOMPARE(headers(model()), QStringList({"number", "Print", "O", "G", "Count"}));
        QCOMPARE(model()->rowCount(), 1);
        QCOMPARE(stored({"order", "group"}), QStringList({"o1", ""}));
        QVERIFY(source.removeDataRow(labelTemplate.id, 0, error));
        QCOMPARE(stored({"number"}), QStringList());
        QVERIFY2(source.dropDataTable(labelTemplate.id, error), qPrintable(error));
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

    void loadDataTableFailsOnMissingColumn()
    {
        QString error;
        QVERIFY(source.createDataTable(labelTemplate, error));
        QVERIFY(insertRow(source.db, "ab12cd", {"print", "count", "number"}, {"true", "1", "n1"}));
        LabelTemplate other = labelTemplate;
        other.fields << Field("fc", "C");
        auto *m = new QStandardItemModel;
        QVERIFY(!source.loadDataTable(other, m, error));
        QVERIFY2(error.contains("no such column: fc"), qPrintable(error));
        QCOMPARE(headers(m), QStringList({"number", "Print", "A", "B", "C", "Count"}));
        QCOMPARE(m->rowCount(), 0);
        delete m;

        // loadDataTables keeps what loaded before the failure and stops there.
        LabelTemplate fine = labelTemplate;
        fine.id = "ee55";
        QVERIFY(!source.loadDataTables({fine, other}, error));
        QVERIFY(source.tables.contains("ee55"));
        QVERIFY(!source.tables.contains("ab12cd"));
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
        QVERIFY(tableSql("AB12CD").endsWith("[fa] text, [fb] TEXT)"));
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
                 QStringLiteral("CREATE TABLE \"AB12CD\" ([print] TEXT, [count] TEXT, [number] TEXT, [fa] TEXT, [fb] TEXT)"));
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
        const QString sqlBefore = tableSql("AB12CD");
        // Bound to a column the table does not have: the copy fails.
        LabelTemplate changed = labelTemplate;
        changed.fields = {Field("fz", "Z")};
        source.rebuildDataTable(mainDb, changed, {FieldBound(source.id, "sf1", labelTemplate.id, "fz")});
        QCOMPARE(tableSql("AB12CD"), sqlBefore);
        QVERIFY(!tableExists(source.db, "tmp_tabel"));
        QCOMPARE(stored({"number", "fa", "fb"}), QStringList({"n1", "a", "b"}));
        // A later rebuild that can succeed is not blocked by leftovers.
        source.rebuildDataTable(mainDb, labelTemplate, {FieldBound(source.id, "sf1", labelTemplate.id, "fa")});
        QCOMPARE(stored({"number", "fa"}), QStringList({"n1", "a"}));
    }

    void setTableModelKeepsTheHeldObject()
    {
        loadModel();
        QPointer<QStandardItemModel> held = model();
        auto *replacement = new QStandardItemModel;
        replacement->setHorizontalHeaderLabels({"number", "Print", "Count"});
        replacement->appendRow({new QStandardItem("k"), new QStandardItem, new QStandardItem("1")});
        QPointer<QStandardItemModel> gone = replacement;
        QCOMPARE(source.setTableModel(labelTemplate.id, replacement), held.data());
        QVERIFY(gone.isNull());
        QCOMPARE(headers(held), QStringList({"number", "Print", "Count"}));
        QCOMPARE(held->index(0, 0).data().toString(), QStringLiteral("k"));

        source.releaseTableModel(labelTemplate.id);
        QVERIFY(held.isNull());
        QVERIFY(source.tables.isEmpty());
    }
};

QTEST_MAIN(SourceDatabaseTest)
#include "tst_store_sourcedatabase.moc"
