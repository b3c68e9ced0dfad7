/*
 * Checks how MainWindow keeps the fields of internal sources and their FIELDBOUND bindings in step
 * with template fields. The cases bind a new template to a source, add one template field to every
 * internal source, and go on when storing a binding fails. start() loads one template with three
 * sources: a1first at index 0, a CSV source at index 1 and a2second at index 2. It also loads the
 * bindings of both internal setups and one stored row in a1first. init rebuilds both setups before
 * each case, and start() rebuilds the CSV source, so nothing one case changes reaches the next.
 */
#include "app/mainwindow.h"

#include "app_windowstart.h"
#include "testutil.h"

#include <QRegularExpression>
#include <QStandardItemModel>

// Internal sources keep one source field per template field, bound one to one.
class BindingUpkeepTest : public QObject
{
    Q_OBJECT

private:
    InternalSetup first{dataDirectory(), "a1first"};
    InternalSetup second{dataDirectory(), "a2second"};
    DataSource csv;

    // a1first's row has print true and count 3, and a2second's table is made with no rows. The CSV
    // source has a single field and no bindings.
    void start(MainWindow &w)
    {
        csv = DataSource();
        csv.type = Csv;
        csv.id = "c1csv";
        csv.path = "/data.csv";
        csv.fields = {Field("c1", "Column")};
        QVERIFY(startWindow(w, {{first.labelTemplate},
                                {first.source, csv, second.source},
                                first.bounds + second.bounds,
                                {{first.source, first.labelTemplate, {{"true", "3", "n0", "a", "b"}}},
                                 {second.source, second.labelTemplate, {}}}}));
    }

    // Horizontal header texts of every column, in view order.
    static QStringList columnHeaders(const QAbstractItemModel *model)
    {
        QStringList out;
        for (int c = 0; c < model->columnCount(); ++c)
            out << model->headerData(c, Qt::Horizontal).toString();
        return out;
    }

private slots:
    void init()
    {
        resetUserDirectories();
        first = InternalSetup(dataDirectory(), "a1first");
        second = InternalSetup(dataDirectory(), "a2second");
    }

    // For each internal source, bindTemplateFieldsToSource makes one new source field per template
    // field, with the same name. Each new id is 32 lower-case hex digits whose first digit is a
    // letter. One binding per field is appended to fieldBounds, in field order.
    void newTemplateGetsOneBoundFieldPerTemplateField()
    {
        MainWindow w;
        start(w);
        LabelTemplate added;
        added.id = "bb22";
        added.fields = {Field("t1", "One"), Field("t2", "Two"), Field("t3", "Three")};
        const int boundBefore = w.fieldBounds.size();
        for (const QString &sourceId : {QStringLiteral("a1first"), QStringLiteral("a2second")}) {
            const QList<Field> created = w.bindTemplateFieldsToSource(added, sourceId);
            QCOMPARE(created.size(), 3);
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(created.at(i).name, added.fields.at(i).name);
                QVERIFY(QRegularExpression("^[a-f][0-9a-f]{31}$").match(created.at(i).id).hasMatch());
                // The last three bindings are the ones just made, so index size-3+i is the binding
                // for template field i.
                QCOMPARE(w.fieldBounds.at(w.fieldBounds.size() - 3 + i),
                         FieldBound(sourceId, created.at(i).id, "bb22", added.fields.at(i).id));
            }
        }
        QCOMPARE(w.fieldBounds.size(), boundBefore + 6);
        QList<FieldBound> stored;
        QString error;
        // The bindings read back from the main database equal the list in memory, order included.
        QVERIFY(selectFieldBounds(w.database, stored, error));
        QCOMPARE(stored, w.fieldBounds);
        // a2second had two fields from its setup; three more make 5 rows in FIELD.
        QCOMPARE(selectOnFile(mainDatabaseFile(), "SELECT count(*) FROM FIELD WHERE parent_id = 'a2second'"),
                 QStringList({"5"}));

        LabelTemplate empty;
        empty.id = "cc33";
        // A template without fields yields no source fields and adds no binding.
        QVERIFY(w.bindTemplateFieldsToSource(empty, "a1first").isEmpty());
        QCOMPARE(w.fieldBounds.size(), boundBefore + 6);
    }

    // Adding field fc gives each internal source, at indexes 0 and 2, a third field named C, a
    // binding to it, a model column C before Count and a column fc in its file. The CSV source at
    // index 1 is left alone. Bindings grow from 4 to 6.
    void newTemplateFieldReachesEveryInternalSource()
    {
        MainWindow w;
        start(w);
        const Field added("fc", "C");
        LabelTemplate changed = w.templates.at(0);
        changed.fields << added;
        w.addTemplateFieldToInternalSources(added, changed);

        for (int i : {0, 2}) {
            const DataSource &source = w.sources.at(i);
            QCOMPARE(source.fields.size(), 3);
            QCOMPARE(source.fields.last().name, QStringLiteral("C"));
            QVERIFY(w.fieldBounds.contains(FieldBound(source.id, source.fields.last().id, "ab12cd", "fc")));
            QStandardItemModel *model = source.tables.value("ab12cd").data();
            QCOMPARE(columnHeaders(model), QStringList({"number", "Print", "A", "B", "C", "Count"}));
            QCOMPARE(selectOnFile(sourceDatabasePath(source.path, source.id),
                                  "SELECT name FROM pragma_table_info('AB12CD')"),
                     QStringList({"print", "count", "number", "fa", "fb", "fc"}));
        }
        // With C inserted, Count is column 5 and still holds a1first's stored count 3.
        QCOMPARE(w.sources.at(0).tables.value("ab12cd")->index(0, 5).data(Qt::EditRole).toInt(), 3);
        QCOMPARE(w.sources.at(1).fields, csv.fields);
        QCOMPARE(w.fieldBounds.size(), 6);
        QCOMPARE(selectOnFile(mainDatabaseFile(), "SELECT count(*) FROM FIELDBOUND"), QStringList({"6"}));
        // The data table now loads with the template's new field.
        auto *reloaded = new QStandardItemModel;
        QString error;
        QVERIFY2(w.sources[0].loadDataTable(changed, reloaded, error), qPrintable(error));
        QCOMPARE(reloaded->rowCount(), 1);
        delete reloaded;
    }

    // With FIELDBOUND dropped, each binding's store fails. The two internal sources give two Error
    // boxes starting with SQLite's message. The FIELD rows, the model columns and the bindings in
    // memory are still made.
    void failedStoresAreReportedAndTheRestGoesOn()
    {
        MainWindow w;
        start(w);
        QSqlQuery q(w.database);
        QVERIFY(q.exec("DROP TABLE FIELDBOUND"));
        const Field added("fc", "C");
        MessageBoxLog boxes;
        w.addTemplateFieldToInternalSources(added, w.templates.at(0));
        boxes.timer.stop();
        // One box per failed binding; fields, columns and in-memory bindings still made.
        QCOMPARE(boxes.texts.size(), 2);
        QCOMPARE(boxes.titles.first(), QStringLiteral("Error"));
        QVERIFY2(boxes.texts.first().startsWith("no such table: FIELDBOUND"), qPrintable(boxes.texts.first()));
        QCOMPARE(w.fieldBounds.size(), 6);
        // Index 2 is a2second, which still gains its sixth column after a1first's store failed.
        QCOMPARE(w.sources.at(2).tables.value("ab12cd")->columnCount(), 6);
        QCOMPARE(selectOnFile(mainDatabaseFile(), "SELECT count(*) FROM FIELD WHERE name = 'C'"), QStringList({"2"}));
    }
};

QTEST_MAIN(BindingUpkeepTest)
#include "tst_app_database_bindings.moc"
