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

bool runSize(int rows)
{
    if (!bench::storeInternalSource(rows, true)) {
        bench::report(QStringLiteral("cannot store the internal source"));
        return false;
    }
    MainWindow w;
    bool started = false;
    const qint64 load = bench::timed([&]() { started = bench::startWindow(w); });
    if (!started || w.ui->tableView->model()->rowCount() != rows) {
        bench::report(QStringLiteral("cannot load %1 rows").arg(rows));
        return false;
    }
    bench::report(QStringLiteral("load internal %1 rows: %2 ms").arg(rows).arg(load));
    w.ui->tabWidget->setCurrentIndex(0);
    qint64 slowest = 0;
    auto figure = [&](const QString &name, qint64 ms, bool ok) {
        slowest = qMax(slowest, ms);
        bench::report(QStringLiteral("%1 internal %2 rows: %3 ms%4")
                          .arg(name)
                          .arg(rows)
                          .arg(ms)
                          .arg(ok ? QString() : QStringLiteral(" (WRONG RESULT)")));
    };

    // Every row is checked: the button unchecks them all.
    qint64 ms = bench::timed([&]() { QTest::mouseClick(w.ui->selectAllBtn, Qt::LeftButton); });
    figure(QStringLiteral("uncheck all"), ms, bench::checkedRows(w) == 0 && storedRows("print", "false") == rows);
    if (slowest > 30000)
        return false;
    ms = bench::timed([&]() { QTest::mouseClick(w.ui->selectAllBtn, Qt::LeftButton); });
    figure(QStringLiteral("check all"), ms, bench::checkedRows(w) == rows && storedRows("print", "true") == rows);
    if (slowest > 30000)
        return false;
    ms = bench::timed([&]() { w.setCountForAllRows(7); });
    figure(QStringLiteral("set count"), ms, storedRows("count", "7") == rows);

    // A single edit is still written back at once.
    QAbstractItemModel *model = w.ui->tableView->model();
    model->setData(model->index(rows / 2, 1), Qt::Unchecked, Qt::CheckStateRole);
    if (storedRows("print", "false") != 1)
        bench::report(QStringLiteral("single edit not written back (WRONG RESULT)"));
    return slowest < 30000;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::Environment environment;
    QApplication app(argc, argv);
    qInstallMessageHandler(bench::quietDebug);
    for (int rows : bench::sizes(app.arguments(), {10000, 100000, 1000000})) {
        environment.clear();
        if (!runSize(rows))
            break;
    }
    return 0;
}
