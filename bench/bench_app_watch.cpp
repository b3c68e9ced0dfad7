// A line appended to a watched CSV file, with automatic printing, through the
// real main window (offscreen), at each size of the table already shown:
//
//   bench_app_watch [rows ...]      (default 10000 100000 1000000)
//
// "watched line": from the moment the line is in the file until its row is in
// the table, counted in the selected-rows label, and its job is in the spool
// (the watcher polls the file every 60 ms or so, which is part of the wait).
// "check click": one click on a check box of the same table, until the label
// and the table are drawn again. Each figure is the median of several runs,
// with their range.

#include "ui_mainwindow.h"

#include "store/translation.h"

#include "bench_app_window.h"

#include <QLabel>

namespace {

bool appendLine(const QString &path, int row)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QStringList cells;
    for (int c = 0; c < bench::fieldCount; ++c)
        cells << bench::cellText(row, c);
    return file.write((cells.join(QLatin1Char(';')) + QLatin1Char('\n')).toUtf8()) > 0;
}

QString selectedLabel(int checked)
{
    return GeneralContext::tr("%n row(s) selected", nullptr, checked);
}

bool runSize(bench::Environment &, int rows)
{
    if (!bench::storeCsvSource(rows, QString(), true, true)) {
        bench::report(QStringLiteral("cannot store the CSV source"));
        return false;
    }
    MainWindow w;
    if (!bench::startWatchedAndReportLoad(w, rows))
        return false;
    QAbstractItemModel *model = w.ui->tableView->model();
    const QString path = w.currentSource.path;

    QList<qint64> lines;
    bool ok = true;
    const int appends = 5;
    for (int i = 1; i <= appends && ok; ++i) {
        const bench::CountedInstructions counted;
        QElapsedTimer timer;
        timer.start();
        ok = appendLine(path, rows + i - 1)
            && bench::waitFor([&]() {
                   return model->rowCount() == rows + i && spooledJobs().size() == i
                       && w.ui->selectedRowsCountLabel->text() == selectedLabel(i);
               });
        bench::drawTable(w);
        lines << timer.elapsed();
    }
    ok = ok && model->index(rows + appends - 1, 1).data().toString() == bench::cellText(rows + appends - 1, 0);
    bench::report(QStringLiteral("watched line %1 rows: %2%3")
                      .arg(rows)
                      .arg(bench::medianAndRange(lines), ok ? QString() : QStringLiteral(" (WRONG RESULT)")));

    // The appended rows stay checked; each click toggles one more row.
    QList<qint64> clicks;
    for (int i = 0; i < 5; ++i) {
        const qint64 ms = bench::timed([&]() {
            bench::clickCheckBox(w.ui->tableView, model->index(i, 0));
            bench::drawTable(w);
        });
        clicks << ms;
        ok = ok && w.ui->selectedRowsCountLabel->text() == selectedLabel(appends + i + 1);
    }
    bench::report(QStringLiteral("check click %1 rows (CSV source): %2%3")
                      .arg(rows)
                      .arg(bench::medianAndRange(clicks), ok ? QString() : QStringLiteral(" (WRONG RESULT)")));
    return lines.last() < 30000 && clicks.last() < 30000;
}

} // namespace

int main(int argc, char *argv[])
{
    countWatcherPasses();
    return bench::runSizes(argc, argv, {10000, 100000, 1000000}, runSize);
}
