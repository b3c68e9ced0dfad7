// Check all, uncheck all and set count on the rows table of the real main
// window (offscreen) showing an internal source of eight fields, at each size:
//
//   bench_app_rows [rows ...]      (default 10000 100000 1000000)
//
// Each figure runs from the click (or the count entered) until the window is
// ready again, the source database written; the stored values are checked.

#include "ui_mainwindow.h"

#include "bench_app_window.h"

namespace {

// How many stored rows have `column` = `value`.
int storedRows(const QString &column, const QString &value)
{
    const QStringList cells = selectOnFile(
        sourceDatabasePath(dataDirectory(), bench::internalSourceId),
        QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = '%3'").arg(bench::templateId.toUpper(), column, value));
    return cells.value(0, QStringLiteral("-1")).toInt();
}

bool runSize(bench::Environment &, int rows)
{
    if (!bench::storeInternalSource(rows, true)) {
        bench::report(QStringLiteral("cannot store the internal source"));
        return false;
    }
    MainWindow w;
    if (!bench::startAndReportLoad(w, rows, QStringLiteral("internal")))
        return false;
    bench::Figures figures(QStringLiteral("internal %1 rows").arg(rows));

    // Every row is checked: the button unchecks them all.
    qint64 ms = bench::timed([&]() { QTest::mouseClick(w.ui->selectAllBtn, Qt::LeftButton); });
    figures.add(QStringLiteral("uncheck all"), ms, bench::checkedRows(w) == 0 && storedRows("print", "false") == rows);
    if (!figures.worthGoingOn())
        return false;
    ms = bench::timed([&]() { QTest::mouseClick(w.ui->selectAllBtn, Qt::LeftButton); });
    figures.add(QStringLiteral("check all"), ms, bench::checkedRows(w) == rows && storedRows("print", "true") == rows);
    if (!figures.worthGoingOn())
        return false;
    ms = bench::timed([&]() { w.setCountForAllRows(7); });
    figures.add(QStringLiteral("set count"), ms, storedRows("count", "7") == rows);

    // A single edit is still written back at once.
    QAbstractItemModel *model = w.ui->tableView->model();
    model->setData(model->index(rows / 2, 1), Qt::Unchecked, Qt::CheckStateRole);
    if (storedRows("print", "false") != 1)
        bench::report(QStringLiteral("single edit not written back (WRONG RESULT)"));
    return figures.worthGoingOn();
}

} // namespace

int main(int argc, char *argv[])
{
    return bench::runSizes(argc, argv, {10000, 100000, 1000000}, runSize);
}
