// The rows table of the real main window (offscreen) showing an internal
// source of eight fields, at each size:
//
//   bench_app_rows [rows ...]      (default 10000 100000 1000000)
//
// "internal source shown": from the start of the window until the table
// shows the source's rows (the rows are read from the source database at
// start-up). "internal source chosen": picking the source in its combo box
// after another one. "check click": one click on a check box until the label
// and the table are drawn again, the source database written (median of five
// clicks). Check all, uncheck all and set count run from the click (or the
// count entered) until the window is ready again, the source database
// written; the stored values are checked. "longest block": the longest time
// the window went without handling events from the start of the window until
// its table shows the rows, for the internal source and, to compare, for a
// CSV source of as many lines.

#include "ui_mainwindow.h"

#include "store/translation.h"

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

// The longest time in milliseconds that the window went without an event
// pass, from its start until its table shows `rows` rows; -1 when it did not.
qint64 longestBlock(int rows)
{
    MainWindow w;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    // Fires at every pass of the event loop once it is due; the gap between
    // two firings is how long no event could be handled.
    QTimer pass;
    pass.setTimerType(Qt::PreciseTimer);
    pass.setInterval(1);
    QObject::connect(&pass, &QTimer::timeout, [&]() {
        const qint64 now = clock.elapsed();
        longest = qMax(longest, now - last);
        last = now;
    });
    clock.start();
    pass.start();
    const bool started = startWindow(w);
    if (started)
        bench::drawTable(w);
    longest = qMax(longest, clock.elapsed() - last);
    pass.stop();
    return started && bench::tableRows(w) == rows ? longest : -1;
}

bool reportLongestBlock(bench::Environment &environment, int rows)
{
    const auto measure = [&](const QString &kind, const std::function<bool()> &store) {
        environment.clear();
        if (!store()) {
            bench::report(QStringLiteral("cannot store the %1").arg(kind));
            return false;
        }
        const qint64 longest = longestBlock(rows);
        bench::report(QStringLiteral("%1 %2 rows, longest block: %3 ms%4")
                          .arg(kind)
                          .arg(rows)
                          .arg(longest)
                          .arg(longest < 0 ? QStringLiteral(" (WRONG RESULT)") : QString()));
        return longest >= 0;
    };
    const bool csv = measure(QStringLiteral("CSV source"), [rows]() { return bench::storeCsvSource(rows); });
    const bool internal =
        measure(QStringLiteral("internal source"), [rows]() { return bench::storeInternalSource(rows, true); });
    return csv && internal;
}

bool runFigures(int rows)
{
    // The internal source first, so that the window starts on it; a small CSV
    // source to choose in between.
    if (!bench::storeInternalSource(rows, true, QString(), 10)) {
        bench::report(QStringLiteral("cannot store the internal source"));
        return false;
    }
    MainWindow w;
    bool started = false;
    const qint64 shown = bench::timed([&]() {
        started = startWindow(w);
        if (started)
            bench::drawTable(w);
    });
    if (!started || bench::tableRows(w) != rows) {
        bench::report(QStringLiteral("cannot load %1 rows").arg(rows));
        return false;
    }
    w.ui->tabWidget->setCurrentIndex(0);
    bench::report(QStringLiteral("internal source shown %1 rows: %2 ms").arg(rows).arg(shown));
    bench::Figures figures(QStringLiteral("internal %1 rows").arg(rows));

    w.ui->sourceComboBox->setCurrentIndex(1);
    if (bench::tableRows(w) != 10) {
        bench::report(QStringLiteral("cannot show the CSV source"));
        return false;
    }
    const qint64 chosen = bench::timed([&]() {
        w.ui->sourceComboBox->setCurrentIndex(0);
        bench::drawTable(w);
    });
    bench::report(QStringLiteral("internal source chosen %1 rows: %2 ms%3")
                      .arg(rows)
                      .arg(chosen)
                      .arg(w.ui->tableView->model()->rowCount() == rows ? QString()
                                                                        : QStringLiteral(" (WRONG RESULT)")));

    // Every row is checked: each click unchecks one more.
    QList<qint64> clicks;
    bool clicked = true;
    for (int i = 0; i < 5; ++i) {
        clicks << bench::timed([&]() {
            bench::clickCheckBox(w.ui->tableView, w.ui->tableView->model()->index(i, 1));
            bench::drawTable(w);
        });
        clicked = clicked
            && w.ui->selectedRowsCountLabel->text()
                == GeneralContext::tr("%n row(s) selected", nullptr, rows - i - 1);
    }
    clicked = clicked && storedRows("print", "false") == 5;
    bench::report(QStringLiteral("check click %1 rows (internal source): %2%3")
                      .arg(rows)
                      .arg(bench::medianAndRange(clicks), clicked ? QString() : QStringLiteral(" (WRONG RESULT)")));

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

bool runSize(bench::Environment &environment, int rows)
{
    return runFigures(rows) && reportLongestBlock(environment, rows);
}

} // namespace

int main(int argc, char *argv[])
{
    return bench::runSizes(argc, argv, {10000, 100000, 1000000}, runSize);
}
