// Which results of the row search reach the table, told without a window: a
// script of requests, results sent and received, and changes to the tables
// shown, against what each result meets.
#include "app/searchrequests.h"

#include <QStandardItemModel>
#include <QtTest>
#include <map>
#include <memory>
#include <new>

namespace {

class TableModel : public QStandardItemModel
{
public:
    TableModel() : QStandardItemModel(4, 3) {}
    // Says the first row went to the end; the rows table's model never moves rows.
    void moveFirstRowToEnd()
    {
        beginMoveRows(QModelIndex(), 0, 0, QModelIndex(), rowCount());
        endMoveRows();
    }
};

} // namespace

class SearchRequestsTest : public QObject
{
    Q_OBJECT

private slots:
    void resultsMeetTheirRequests_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("outcomes");
        // "search a": request a on the table shown; "send a": its result is
        // sent; "showall s" / "clear s": request s and its result sent at
        // once, after a print / from the search box; "receive": the oldest
        // result sent arrives ("-" when none was sent); "show m2", "show
        // none": another table is shown; "remove m1", "reset m1", "move m1",
        // "layout m1", "append m1", "edit m1": a change to a table;
        // "replace m1": the table is deleted and a new one takes its place.
        QTest::newRow("the latest search is applied and may print")
            << QStringList{"search a", "send a", "receive"} << QStringList{"a sent", "a applied, may print"};
        QTest::newRow("a show-all after a print does not print")
            << QStringList{"showall s", "receive"} << QStringList{"s sent", "s applied"};
        QTest::newRow("the clear button's show-all may print")
            << QStringList{"clear s", "receive"} << QStringList{"s sent", "s applied, may print"};
        QTest::newRow("a search overtaken before its result is sent")
            << QStringList{"search a", "search b", "send a", "send b", "receive"}
            << QStringList{"a stale", "b sent", "b applied, may print"};
        QTest::newRow("a search overtaken by a show-all while its result travels")
            << QStringList{"search a", "send a", "clear s", "receive", "receive"}
            << QStringList{"a sent", "s sent", "a dropped", "s applied, may print"};
        QTest::newRow("a show-all overtaken by a search")
            << QStringList{"showall s", "search a", "send a", "receive", "receive"}
            << QStringList{"s sent", "a sent", "s dropped", "a applied, may print"};
        QTest::newRow("a result nobody sent is applied and may print")
            << QStringList{"receive"} << QStringList{"- applied, may print"};
        QTest::newRow("rows removed before the result is sent")
            << QStringList{"search a", "remove m1", "send a"} << QStringList{"a stale"};
        QTest::newRow("rows removed while the result travels")
            << QStringList{"search a", "send a", "remove m1", "receive"} << QStringList{"a sent", "a dropped"};
        QTest::newRow("the table refilled")
            << QStringList{"search a", "send a", "reset m1", "receive"} << QStringList{"a sent", "a dropped"};
        QTest::newRow("rows moved")
            << QStringList{"search a", "send a", "move m1", "receive"} << QStringList{"a sent", "a dropped"};
        QTest::newRow("the layout changed")
            << QStringList{"search a", "send a", "layout m1", "receive"} << QStringList{"a sent", "a dropped"};
        QTest::newRow("edits and appended rows keep the rows where they were")
            << QStringList{"search a", "edit m1", "append m1", "send a", "receive"}
            << QStringList{"a sent", "a applied, may print"};
        QTest::newRow("another table shown before the result is sent")
            << QStringList{"search a", "show m2", "send a"} << QStringList{"a stale"};
        QTest::newRow("another table shown while the result travels")
            << QStringList{"search a", "send a", "show m2", "receive"} << QStringList{"a sent", "a dropped"};
        QTest::newRow("no table shown while the result travels")
            << QStringList{"search a", "send a", "show none", "receive"} << QStringList{"a sent", "a dropped"};
        QTest::newRow("the table replaced by a new one")
            << QStringList{"search a", "replace m1", "send a"} << QStringList{"a stale"};
        QTest::newRow("a search on the new table")
            << QStringList{"search a", "show m2", "search b", "send b", "receive"}
            << QStringList{"b sent", "b applied, may print"};
        QTest::newRow("a table no longer shown changes nothing")
            << QStringList{"show m2", "search a", "remove m1", "reset m1", "send a", "receive"}
            << QStringList{"a sent", "a applied, may print"};
        QTest::newRow("back to the first table, followed again")
            << QStringList{"show m2", "show m1", "search a", "remove m1", "send a"} << QStringList{"a stale"};
        QTest::newRow("a show-all with no table")
            << QStringList{"show none", "showall s", "receive"} << QStringList{"s sent", "s applied"};
    }

    void resultsMeetTheirRequests()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, outcomes);
        std::map<QString, std::unique_ptr<TableModel>> models;
        models["m1"].reset(new TableModel);
        models["m2"].reset(new TableModel);
        TableModel *shown = models["m1"].get();
        SearchRequests requests;
        QMap<QString, int> requestOf;
        QStringList travelling;
        QStringList log;
        for (const QString &step : qAsConst(script)) {
            const QString operation = step.section(' ', 0, 0);
            const QString name = step.section(' ', 1);
            TableModel *model = models.count(name) ? models[name].get() : nullptr;
            if (operation == "search") {
                requestOf[name] = requests.start(shown);
            } else if (operation == "send") {
                const bool sent = requests.send(requestOf.value(name), shown, true);
                log << name + (sent ? " sent" : " stale");
                if (sent)
                    travelling << name;
            } else if (operation == "showall" || operation == "clear") {
                const int request = requests.start(shown);
                QVERIFY(requests.send(request, shown, operation == "clear"));
                log << name + " sent";
                travelling << name;
            } else if (operation == "receive") {
                const QString arriving = travelling.isEmpty() ? QString("-") : travelling.takeFirst();
                bool mayPrint = false;
                const bool applied = requests.receive(shown, mayPrint);
                log << arriving + (applied ? (mayPrint ? " applied, may print" : " applied") : " dropped");
            } else if (operation == "show") {
                shown = model;
            } else if (operation == "remove") {
                QVERIFY(model->removeRow(0));
            } else if (operation == "reset") {
                model->clear();
            } else if (operation == "move") {
                model->moveFirstRowToEnd();
            } else if (operation == "layout") {
                model->sort(0);
            } else if (operation == "append") {
                QVERIFY(model->insertRow(model->rowCount()));
            } else if (operation == "edit") {
                QVERIFY(model->setData(model->index(0, 0), "edited"));
            } else if (operation == "replace") {
                // The new table at the old one's address, as the allocator may well place it.
                model->~TableModel();
                new (model) TableModel;
            } else {
                QFAIL(qPrintable("unknown step " + step));
            }
        }
        QCOMPARE(log, outcomes);
    }
};

QTEST_GUILESS_MAIN(SearchRequestsTest)
#include "tst_app_searchrequests.moc"
