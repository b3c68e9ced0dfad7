/*
 * Exercises the global-fields store against a SQLite file in a temporary directory: creating the
 * GLOBAL_FIELDS table, reading it into GlobalField lists, updating by id, storing values through
 * GlobalFieldValues, appending rows through a QSqlTableModel, and deleting selected rows after
 * asking about each template that uses a field. One connection stays open across all slots. fill()
 * resets the table to known rows with fixed ids and rebuilds the model, and stored() renders the
 * table as "name=value@id" strings that most checks compare against. Answerer is passed to
 * deleteGlobalFields as the confirmation callback; it replies from a planned list and records each
 * question so the data rows can check their exact sequence.
 */
#include "documents/globalfields.h"
#include "store/tableaccess.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Lets QList<LabelTemplate> serve as a QTest data column, which deleteAsksPerTemplate_data needs
// for its templates.
Q_DECLARE_METATYPE(QList<LabelTemplate>)

namespace {

// Answers the questions about fields in use, in order, and records them.
// Unplanned questions are answered with no.
struct Answerer
{
    // Replies handed out front to back, one per question asked.
    QList<bool> answers;
    // Every question asked, in the order asked and formatted by question(), so it can be compared
    // whole against a data row.
    QStringList questions;

    bool operator()(const QString &fieldName, const QString &templateName)
    {
        questions << question(fieldName, templateName);
        // The question is recorded before an answer is drawn, so a question asked after the
        // planned answers run out still shows up and is answered false, the same as cancel.
        return !answers.isEmpty() && answers.takeFirst();
    }

    // Shared by operator() and the data rows so that expected and recorded questions are built
    // identically, e.g. field "Two" and template "Box" give "Two in Box".
    static QString question(const QString &field, const QString &templateName)
    {
        return field + " in " + templateName;
    }
};

// Ids that fill() gives the first three rows, in lower case, so tests can use toUpper() copies to
// check how matching treats letter case.
const QString idA = QStringLiteral("{aaaaaaaa-0000-4000-8000-000000000001}");
const QString idB = QStringLiteral("{bbbbbbbb-0000-4000-8000-000000000002}");
const QString idC = QStringLiteral("{cccccccc-0000-4000-8000-000000000003}");

// The id is the lowercased name, e.g. "Box" gets id "box"; the questions use only the name, and
// use of a field is decided from the xml.
LabelTemplate labelTemplate(const QString &name, const QString &xml)
{
    LabelTemplate t;
    t.id = name.toLower();
    t.name = name;
    t.xml = xml;
    return t;
}

// Template xml with one formula text item whose jsonValue names the given id as a value part, its
// quotes escaped as &quot; as inside an attribute; templates built from it count as using that
// field.
QString usedIn(const QString &id)
{
    return QStringLiteral("<Data><Formatting><text static=\"false\" formula=\"true\" jsonValue=\"[{&quot;value_part&quot;: &quot;%1&quot;}]\"/></Formatting></Data>")
        .arg(id);
}

} // namespace

class TestGlobalFields : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // The connection every slot shares, opened in initTestCase and closed in cleanupTestCase.
    QSqlDatabase db;
    // Rebuilt by each fill(), so it always shows the rows that fill() just wrote.
    std::unique_ptr<QSqlTableModel> model;

    // Reads through selectGlobalFields, so the order is the one that function gives. A failed
    // select returns one marker entry carrying the error, so a comparison shows the error instead
    // of passing on an empty list.
    QStringList stored()
    {
        QList<GlobalField> fields;
        QString error;
        if (!selectGlobalFields(db, fields, error))
            return {"<select failed: " + error + ">"};
        QStringList out;
        for (const GlobalField &f : fields)
            out << f.name + "=" + f.value.toString() + "@" + f.id;
        return out;
    }

    // Empties the table and inserts one row per name with value i + 1, e.g. {"One", "Two"} gives
    // One=1@idA and Two=2@idB. The model is then built over databaseCopy(db), selected, and
    // switched to OnFieldChange so that each edit through it is written at once.
    void fill(const QStringList &names)
    {
        QVERIFY(deleteRows(db, globalFieldsTableName));
        // The fourth entry is a null string, so a fourth name is stored without an id;
        // ids.value(i) also yields a null string for any later index.
        const QStringList ids{idA, idB, idC, QString()};
        for (int i = 0; i < names.size(); ++i)
            QVERIFY(insertRow(db, globalFieldsTableName, globalFieldsTableColumns,
                              {names.at(i), QString::number(i + 1), ids.value(i)}));
        model.reset(new QSqlTableModel(nullptr, databaseCopy(db)));
        model->setTable(globalFieldsTableName);
        QVERIFY(model->select());
        model->setEditStrategy(QSqlTableModel::OnFieldChange);
    }

    // Column 0 index of each given row, kept in the given order, because deletion handles rows in
    // selection order.
    QModelIndexList rows(const QList<int> &numbers)
    {
        QModelIndexList out;
        for (int n : numbers)
            out << model->index(n, 0);
        return out;
    }

private slots:
    // Creates the table once on a fresh file; the SELECT shows that the columns name, value and id
    // exist.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(openDatabase(db, dir.filePath("sw_database.sqlite")));
        QString error;
        QVERIFY2(createGlobalFieldsTable(db, error), qPrintable(error));
        QVERIFY(tableExists(db, "GLOBAL_FIELDS"));
        QSqlQuery query(db);
        QVERIFY(query.exec("SELECT name, value, id FROM GLOBAL_FIELDS"));
        // A second creation fails with the database's own words.
        QVERIFY(!createGlobalFieldsTable(db, error));
        QVERIFY2(error.contains("already exists"), qPrintable(error));
    }

    void cleanupTestCase()
    {
        model.reset();
        closeDatabase(db);
    }

    // With an empty table the select succeeds but leaves the list that was passed in unchanged, so
    // a caller cannot count on it being cleared.
    void selectKeepsListWhenEmpty()
    {
        QVERIFY(deleteRows(db, globalFieldsTableName));
        QList<GlobalField> fields{GlobalField("kept", "1", "id")};
        QString error;
        QVERIFY(selectGlobalFields(db, fields, error));
        QCOMPARE(fields.size(), 1);
        QCOMPARE(fields.first().name, QStringLiteral("kept"));
    }

    // The earlier list contents are replaced, not added to, and rows come back in insertion order;
    // a row inserted without a value reads back with an empty string value.
    void selectReplacesInTableOrder()
    {
        fill({"First", "Second"});
        QSqlQuery query(db);
        QVERIFY(query.exec("INSERT INTO GLOBAL_FIELDS (name, id) VALUES ('No value', 'x')"));
        QList<GlobalField> fields{GlobalField("dropped", "1", "id")};
        QString error;
        QVERIFY(selectGlobalFields(db, fields, error));
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields.at(0).name, QStringLiteral("First"));
        QCOMPARE(fields.at(0).value.toString(), QStringLiteral("1"));
        QCOMPARE(fields.at(1).id, idB);
        QCOMPARE(fields.at(2).value.toString(), QString());
    }

    // updateGlobalField finds the row by id and writes both the name and the value.
    void updateAndSave()
    {
        fill({"First", "Second"});
        QString error;
        QVERIFY(updateGlobalField(db, GlobalField("Renamed", "7", idA), error));
        QCOMPARE(stored(), (QStringList{"Renamed=7@" + idA, "Second=2@" + idB}));

        // Stored under the id in any letter case; name and id are kept.
        QVERIFY(GlobalFieldValues(db).save(idB.toUpper(), QVariant("42"), error));
        QCOMPARE(stored(), (QStringList{"Renamed=7@" + idA, "Second=42@" + idB}));

        // An id no field has writes nothing and succeeds.
        QVERIFY(GlobalFieldValues(db).save("{unknown}", QVariant("9"), error));
        QCOMPARE(stored(), (QStringList{"Renamed=7@" + idA, "Second=42@" + idB}));

        // Under the id as stored, only that field's value changes.
        QVERIFY(GlobalFieldValues(db).save(idA, QVariant("8"), error));
        QCOMPARE(stored(), (QStringList{"Renamed=8@" + idA, "Second=42@" + idB}));

        // Two ids that differ only in letter case: the first field in table
        // order takes the value, also when the other one matches exactly.
        QSqlQuery query(db);
        // Adds a third row whose id is idA in upper case, so two rows now match idA if letter case
        // is ignored.
        QVERIFY(query.exec("INSERT INTO GLOBAL_FIELDS (name, value, id) VALUES ('Upper', '0', '" + idA.toUpper() + "')"));
        QVERIFY(GlobalFieldValues(db).save(idA.toUpper(), QVariant("9"), error));
        // The save under the upper-case id went to Renamed, the first row in table order, and
        // Upper kept its 0.
        QCOMPARE(stored(), (QStringList{"Renamed=9@" + idA, "Second=42@" + idB, "Upper=0@" + idA.toUpper()}));
    }

    // What a print keeps of the global fields is what reading the table
    // again would give, after each value it stored: rows whose ids differ in
    // letter case, two rows of one id, an id no row has, and a write the
    // database refuses, which keeps nothing.
    void keptValuesFollowTheTable()
    {
        // Starts with First=1@idA and Second=2@idB, then adds an upper-case twin of idA and a
        // second row under idB.
        fill({"First", "Second"});
        QSqlQuery query(db);
        QVERIFY(query.exec("INSERT INTO GLOBAL_FIELDS (name, value, id) VALUES ('Upper', '0', '" + idA.toUpper() + "')"));
        QVERIFY(query.exec("INSERT INTO GLOBAL_FIELDS (name, value, id) VALUES ('Twin', '5', '" + idB + "')"));
        // Aborts any update that sets the value to '13', so one save in the list below fails
        // inside the database with a message that can be checked.
        QVERIFY(query.exec("CREATE TRIGGER unlucky BEFORE UPDATE ON GLOBAL_FIELDS WHEN NEW.value = '13' "
                           "BEGIN SELECT RAISE(ABORT, 'thirteen refused'); END"));
        // A single GlobalFieldValues serves every save, so its fields() list is compared with the
        // table after each store and not only when it is new.
        GlobalFieldValues globals(db);
        // Renders fields() in the same format as stored(); a null result becomes a marker holding
        // the error.
        const auto kept = [&]() {
            QString error;
            const QList<GlobalField> *fields = globals.fields(error);
            if (!fields)
                return QStringList{"<not read: " + error + ">"};
            QStringList out;
            for (const GlobalField &f : *fields)
                out << f.name + "=" + f.value.toString() + "@" + f.id;
            return out;
        };
        QCOMPARE(kept(), stored());
        // Trace: idB/7 goes to Second; idA upper/8 then idA/9 both land on First, so Upper keeps
        // 0; {unknown}/1 writes nothing; idB upper/10 sets both idB rows, and the second also ends
        // up named Second; idA/13 is refused, so First stays at 9.
        const QList<QPair<QString, QString>> saves{{idB, "7"}, {idA.toUpper(), "8"}, {idA, "9"}, {"{unknown}", "1"},
                                                   {idB.toUpper(), "10"}, {idA, "13"}};
        for (const auto &save : saves) {
            QString error;
            const bool saved = globals.save(save.first, save.second, error);
            // Only the '13' save fails, and its error carries the trigger's message exactly when
            // it fails.
            QCOMPARE(saved, save.second != "13");
            QCOMPARE(error.contains("thirteen refused"), !saved);
            QCOMPARE(kept(), stored());
        }
        QCOMPARE(stored(), (QStringList{"First=9@" + idA, "Second=10@" + idB, "Upper=0@" + idA.toUpper(),
                                        "Second=10@" + idB}));
        // Dropped so that updates in later slots are not refused.
        QVERIFY(query.exec("DROP TRIGGER unlucky"));

        // A table that cannot be read fails every read and store alike.
        QTemporaryDir other;
        // A second file that has no GLOBAL_FIELDS table.
        QSqlDatabase empty;
        QVERIFY(openDatabase(empty, other.filePath("empty.sqlite")));
        {
            GlobalFieldValues none(empty);
            QString error;
            QVERIFY(!none.fields(error));
            QVERIFY2(error.contains("no such table"), qPrintable(error));
            error.clear();
            QVERIFY(!none.save(idA, "1", error));
            QVERIFY2(error.contains("no such table"), qPrintable(error));
        }
        closeDatabase(empty);
    }

    // Each entry point reports failure and gives a non-empty error when the table is missing.
    void storesFailWithoutTable()
    {
        QTemporaryDir other;
        QSqlDatabase empty;
        QVERIFY(openDatabase(empty, other.filePath("empty.sqlite")));
        QList<GlobalField> fields;
        QString error;
        QVERIFY(!selectGlobalFields(empty, fields, error));
        QVERIFY2(error.contains("no such table"), qPrintable(error));
        error.clear();
        QVERIFY(!GlobalFieldValues(empty).save(idA, QVariant("1"), error));
        QVERIFY(!error.isEmpty());
        error.clear();
        QVERIFY(!updateGlobalField(empty, GlobalField("a", "1", idA), error));
        QVERIFY(!error.isEmpty());
        closeDatabase(empty);
    }

    // After three rows the appended row is named from the new row count, "Global field 4". Its
    // value is NULL, not an empty string (the COUNT below checks this), and its id is a braced
    // lower-case hex UUID.
    void appendNamesByRowCount()
    {
        fill({"One", "Two", "Three"});
        QString error;
        QVERIFY2(appendGlobalField(model.get(), error), qPrintable(error));
        QCOMPARE(model->rowCount(), 4);
        QList<GlobalField> fields;
        QVERIFY(selectGlobalFields(db, fields, error));
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields.last().name, QStringLiteral("Global field 4"));
        QCOMPARE(fields.last().value.toString(), QString());
        QVERIFY2(QRegularExpression("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$")
                     .match(fields.last().id).hasMatch(),
                 qPrintable(fields.last().id));
        QSqlQuery query(db);
        // Only the appended row may have a NULL value, since fill() gave every other row a number.
        QVERIFY(query.exec("SELECT COUNT(*) FROM GLOBAL_FIELDS WHERE value IS NULL"));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 1);

        // Names follow the row count, so they can repeat after a deletion.
        QVERIFY(appendGlobalField(model.get(), error));
        QVERIFY(selectGlobalFields(db, fields, error));
        QCOMPARE(fields.last().name, QStringLiteral("Global field 5"));
        // Both ids are generated, and two appends in a row must still give different ones.
        QVERIFY(fields.at(3).id != fields.at(4).id);
        // The transaction is closed again.
        QVERIFY(db.transaction());
        QVERIFY(db.rollback());
    }

    // Columns: the selected row numbers, the templates searched for uses, the planned answers, the
    // questions expected in order, and the names left in the table afterwards.
    void deleteAsksPerTemplate_data()
    {
        QTest::addColumn<QList<int>>("selection");
        QTest::addColumn<QList<LabelTemplate>>("templates");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QStringList>("left");
        const bool ok = true;
        const bool cancel = false;
        const auto question = &Answerer::question;
        // Box and Crate both name idB (row Two), and Plain names no field, so deleting Two asks
        // twice, in template order.
        const QList<LabelTemplate> twoUsingB{labelTemplate("Box", usedIn(idB)), labelTemplate("Plain", "<Data/>"),
                                             labelTemplate("Crate", usedIn(idB))};
        // Rows One and Three are used by no template, so both go without a question.
        QTest::newRow("unused fields, no question")
            << QList<int>{0, 2} << twoUsingB << QList<bool>() << QStringList()
            << QStringList{"Two"};
        QTest::newRow("used twice, Ok twice")
            << QList<int>{1} << twoUsingB << QList<bool>{ok, ok}
            << QStringList{question("Two", "Box"), question("Two", "Crate")} << QStringList{"One", "Three"};
        // Cancel at Box stops the deletion of Two before Crate is asked about.
        QTest::newRow("Cancel at the first question")
            << QList<int>{1} << twoUsingB << QList<bool>{cancel}
            << QStringList{question("Two", "Box")} << QStringList{"One", "Two", "Three"};
        // Handled last selected first: Three is removed, Two refused, One kept.
        QTest::newRow("refusal keeps the rest")
            << QList<int>{0, 1, 2} << twoUsingB << QList<bool>{cancel}
            << QStringList{question("Two", "Box")} << QStringList{"One", "Two"};
        // Handled last selected first: One (row 0) goes, then Three (row 2), and Two (row 1) is
        // refused at Box, so only Two is left.
        QTest::newRow("selection order, not row order")
            << QList<int>{1, 2, 0} << twoUsingB << QList<bool>{cancel}
            << QStringList{question("Two", "Box")} << QStringList{"Two"};
        // The template names idA in upper case and still counts as a use of One, so the match
        // ignores letter case.
        QTest::newRow("id in upper case in the template")
            << QList<int>{0} << QList<LabelTemplate>{labelTemplate("Upper", usedIn(idA.toUpper()))}
            << QList<bool>{cancel} << QStringList{question("One", "Upper")}
            << QStringList{"One", "Two", "Three"};
        // Selected row 3 has no id and stays; One goes without a question because no templates are
        // given.
        QTest::newRow("row without id stays")
            << QList<int>{3, 0} << QList<LabelTemplate>() << QList<bool>()
            << QStringList() << QStringList{"Two", "Three", "No id"};
    }

    // Each data row starts from the same four rows: One@idA, Two@idB, Three@idC and "No id"
    // without an id.
    void deleteAsksPerTemplate()
    {
        QFETCH(QList<int>, selection);
        QFETCH(QList<LabelTemplate>, templates);
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, questions);
        QFETCH(QStringList, left);
        fill({"One", "Two", "Three", "No id"});
        // Rows that do not select the fourth row expect a table without it, so it is deleted and
        // the model re-selected to match.
        if (selection.contains(3) == false) {
            // Only a selection of the fourth row needs the row without an id.
            QVERIFY(deleteRows(db, globalFieldsTableName, {"name"}, {"No id"}));
            QVERIFY(model->select());
        }
        // The planned answers are copied in and the recorded questions start empty.
        Answerer answerer{answers, {}};
        QString error;
        // std::ref passes this very Answerer, so the questions it records are the ones checked
        // below and not those of a copy.
        QVERIFY2(deleteGlobalFields(model.get(), rows(selection), templates, std::ref(answerer), error),
                 qPrintable(error));
        QCOMPARE(answerer.questions, questions);
        QStringList names;
        // Keeps only the name, the text before the first '='.
        for (const QString &row : stored())
            names << row.section('=', 0, 0);
        QCOMPARE(names, left);
        // The model shows the rows that are left, without gaps.
        QCOMPARE(model->rowCount(), left.size());
        for (int i = 0; i < left.size(); ++i)
            QCOMPARE(model->data(model->index(i, 0)).toString(), left.at(i));
        // As after appending, a successful begin shows that deleteGlobalFields left no transaction
        // open.
        QVERIFY(db.transaction());
        QVERIFY(db.rollback());
    }
};

QTEST_MAIN(TestGlobalFields)
#include "tst_documents_globalfields.moc"
