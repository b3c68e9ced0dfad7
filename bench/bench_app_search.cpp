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

// False when the size took so long that a larger one is not worth running.
bool runSize(bench::Environment &, int rows)
{
    if (!bench::storeCsvSource(rows)) {
        bench::report(QStringLiteral("cannot store the CSV source"));
        return false;
    }
    MainWindow w;
    if (!bench::startAndReportLoad(w, rows, QStringLiteral("CSV")))
        return false;
    bench::Figures figures(QStringLiteral("%1 rows").arg(rows));

    // One match: every other row is hidden, then shown again.
    qint64 ms = bench::timedUntilApplied(w, [&]() { search(w, QStringLiteral("Item 0000042")); });
    figures.add(QStringLiteral("search (1 match)"), ms, bench::hiddenRows(w) == rows - 1);
    ms = bench::timedUntilApplied(w, [&]() { clickClear(w); });
    figures.add(QStringLiteral("show-all (clear button)"), ms, bench::hiddenRows(w) == 0);

    // About one row in nine matches, in a small-letter search.
    int expected = 0;
    for (int r = 0; r < rows; ++r) {
        const int n = r % 977;
        expected += (n == 1 || (n >= 10 && n <= 19) || (n >= 100 && n <= 199)) ? 1 : 0;
    }
    ms = bench::timedUntilApplied(w, [&]() { search(w, QStringLiteral("товар 1")); });
    figures.add(QStringLiteral("search (1 in 9 match)"), ms, bench::hiddenRows(w) == rows - expected);
    // A second search over a filtered table changes few rows.
    ms = bench::timedUntilApplied(w, [&]() { search(w, QStringLiteral("товар 19")); });
    figures.add(QStringLiteral("search again (narrower)"), ms, bench::hiddenRows(w) > rows - expected);
    ms = bench::timedUntilApplied(w, [&]() {
        w.ui->searchLineEdit->clear();
        QTest::keyClick(w.ui->searchLineEdit, Qt::Key_Return);
    });
    figures.add(QStringLiteral("show-all (empty search)"), ms, bench::hiddenRows(w) == 0);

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
    figures.add(QStringLiteral("search, print when found and show-all"), ms,
           bench::hiddenRows(w) == 0 && jobsAfter == jobsBefore + 1 && bench::checkedRows(w) == 0);
    w.ui->printWhenFoundCheckBox->setChecked(false);
    return figures.worthGoingOn();
}

} // namespace

int main(int argc, char *argv[])
{
    return bench::runSizes(argc, argv, {10000, 100000, 1000000}, runSize);
}
