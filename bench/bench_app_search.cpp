// Searches the rows table of the real main window (offscreen) loaded from a
// CSV source of eight fields, and shows all rows again, at each size:
//
//   bench_app_search [rows ...]      (default 10000 100000 1000000)
//
// Each figure runs from the operator's action (Return, the clear button)
// until the result is applied to the table and the table is drawn again.

#include "ui_mainwindow.h"

#include "bench_app_window.h"

namespace {

void search(MainWindow &w, const QString &text)
{
    w.ui->searchLineEdit->setText(text);
    QTest::keyClick(w.ui->searchLineEdit, Qt::Key_Return);
}

void clickClear(MainWindow &w)
{
    QTest::mouseClick(w.ui->clearSearchLineEdit, Qt::LeftButton);
}

QString check(bool ok)
{
    return ok ? QString() : QStringLiteral(" (WRONG RESULT)");
}

// False when the size took so long that a larger one is not worth running.
bool runSize(int rows)
{
    if (!bench::storeCsvSource(rows)) {
        bench::report(QStringLiteral("cannot store the CSV source"));
        return false;
    }
    MainWindow w;
    qint64 load = 0;
    bool started = false;
    load = bench::timed([&]() { started = bench::startWindow(w); });
    if (!started || w.ui->tableView->model()->rowCount() != rows) {
        bench::report(QStringLiteral("cannot load %1 rows").arg(rows));
        return false;
    }
    bench::report(QStringLiteral("load %1 rows: %2 ms").arg(rows).arg(load));
    w.ui->tabWidget->setCurrentIndex(0);
    qint64 slowest = 0;
    auto figure = [&](const QString &name, qint64 ms, bool ok) {
        slowest = qMax(slowest, ms);
        bench::report(QStringLiteral("%1 %2 rows: %3 ms%4").arg(name).arg(rows).arg(ms).arg(check(ok)));
    };

    // One match: every other row is hidden, then shown again.
    qint64 ms = bench::timedUntilApplied(w, [&]() { search(w, QStringLiteral("Item 0000042")); });
    figure(QStringLiteral("search (1 match)"), ms, bench::hiddenRows(w) == rows - 1);
    ms = bench::timedUntilApplied(w, [&]() { clickClear(w); });
    figure(QStringLiteral("show-all (clear button)"), ms, bench::hiddenRows(w) == 0);

    // About one row in nine matches, in a small-letter search.
    int expected = 0;
    for (int r = 0; r < rows; ++r) {
        const int n = r % 977;
        expected += (n == 1 || (n >= 10 && n <= 19) || (n >= 100 && n <= 199)) ? 1 : 0;
    }
    ms = bench::timedUntilApplied(w, [&]() { search(w, QStringLiteral("товар 1")); });
    figure(QStringLiteral("search (1 in 9 match)"), ms, bench::hiddenRows(w) == rows - expected);
    // A second search over a filtered table changes few rows.
    ms = bench::timedUntilApplied(w, [&]() { search(w, QStringLiteral("товар 19")); });
    figure(QStringLiteral("search again (narrower)"), ms, bench::hiddenRows(w) > rows - expected);
    ms = bench::timedUntilApplied(w, [&]() {
        w.ui->searchLineEdit->clear();
        QTest::keyClick(w.ui->searchLineEdit, Qt::Key_Return);
    });
    figure(QStringLiteral("show-all (empty search)"), ms, bench::hiddenRows(w) == 0);

    // Print when found: the single match is checked and printed, then the
    // table is unchecked and shown whole again.
    w.ui->printWhenFoundCheckBox->setChecked(true);
    const int jobsBefore = QDir(qEnvironmentVariable("VALMORIA_SPOOL_DIR") + QStringLiteral("/Valmoria_LP-200"))
                               .entryList(QDir::Files)
                               .size();
    ms = bench::timedUntilApplied(w, [&]() { search(w, QStringLiteral("Item 0000042")); }, 2);
    const int jobsAfter = QDir(qEnvironmentVariable("VALMORIA_SPOOL_DIR") + QStringLiteral("/Valmoria_LP-200"))
                              .entryList(QDir::Files)
                              .size();
    figure(QStringLiteral("search, print when found and show-all"), ms,
           bench::hiddenRows(w) == 0 && jobsAfter == jobsBefore + 1 && bench::checkedRows(w) == 0);
    w.ui->printWhenFoundCheckBox->setChecked(false);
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
