// Prints every row of the rows table of the real main window (offscreen)
// through the stand-in driver, with a template of eight data items and one
// running-number formula that reads and stores a global field, at each size:
//
//   bench_app_print [rows ...]      (default 10000 100000 1000000)
//
// Once from a CSV source and once from an internal source, whose rows are
// unchecked in the source database after the print; then from the CSV
// source again with ten copies of every row printed as labels of their own
// ("labels instead of copies"), while that makes at most 1,000,000 labels.
// Each figure runs from the click on the print button until the window is
// ready again, the job in the spool, and gives the memory the print added to
// the process at its peak:
//
//   print 100000 labels (CSV source, formula item): 1800 ms, +80 MB

#include "ui_mainwindow.h"

#include "bench_app_window.h"

namespace {

const QString counterId = QStringLiteral("{3f2504e0-4f89-41d3-9a0c-0305e82c3301}");

QString runningNumber()
{
    return QStringLiteral(
               "[{\"element_type\":\"static\",\"element_value\":\"No. \"},"
               "{\"element_type\":\"dynamic\",\"element_value\":[{\"value_type\":\"int\",\"value_format\":\"7\","
               "\"save_field\":\"%1\"},{\"value_part_type\":\"variable\",\"value_part_table\":\"GLOBAL_FIELDS\","
               "\"value_part\":\"%1\",\"value_part_action\":\"+\"},{\"value_part_type\":\"fixed\",\"value_part\":1}]}]")
        .arg(counterId);
}

bool storeCounter()
{
    return runOnFile(mainDatabaseFile(),
                     {QStringLiteral("INSERT INTO GLOBAL_FIELDS (name, value, id) VALUES ('Counter', '0', '%1')")
                          .arg(counterId)});
}

QString counterValue()
{
    return selectOnFile(mainDatabaseFile(), QStringLiteral("SELECT value FROM GLOBAL_FIELDS")).value(0);
}

// Labels in the newest spooled job.
int labelsInLastJob()
{
    QDir spool(qEnvironmentVariable("VALMORIA_SPOOL_DIR") + QStringLiteral("/Valmoria_LP-200"));
    const QStringList jobs = spool.entryList({QStringLiteral("job-*.xml")}, QDir::Files, QDir::Name);
    if (jobs.isEmpty())
        return -1;
    QFile file(spool.filePath(jobs.last()));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().count("<Label ");
}

int storedUnchecked()
{
    return selectOnFile(sourceDatabasePath(dataDirectory(), bench::internalSourceId),
                        QStringLiteral("SELECT count(*) FROM %1 WHERE print = 'false'").arg(bench::templateId.toUpper()))
        .value(0, QStringLiteral("-1"))
        .toInt();
}

void printAll(MainWindow &w, int rows, const QString &what, bool internal, int copies = 1)
{
    w.ui->tabWidget->setCurrentIndex(0);
    if (bench::checkedRows(w) != rows)
        QTest::mouseClick(w.ui->selectAllBtn, Qt::LeftButton);
    if (copies != 1) {
        w.setCountForAllRows(copies);
        w.ui->labelsInsteadOfCopiesCheckBox->setChecked(true);
    }
    qint64 ms = 0;
    const qint64 mb = bench::peakGrowthMb([&]() {
        ms = bench::timed([&]() {
            QTest::mouseClick(w.ui->printBtn, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
            bench::drawTable(w);
        });
    });
    const int labels = rows * copies;
    const bool ok = labelsInLastJob() == labels && counterValue() == QString::number(labels)
        && bench::checkedRows(w) == 0 && (!internal || storedUnchecked() == rows);
    bench::report(QStringLiteral("print %1 labels (%2, formula item): %3 ms, +%4 MB%5")
                      .arg(labels)
                      .arg(what)
                      .arg(ms)
                      .arg(mb)
                      .arg(ok ? QString() : QStringLiteral(" (WRONG RESULT)")));
    w.ui->labelsInsteadOfCopiesCheckBox->setChecked(false);
}

bool runSize(bench::Environment &environment, int rows)
{
    QElapsedTimer run;
    run.start();
    {
        MainWindow w;
        if (!bench::storeCsvSource(rows, runningNumber()) || !storeCounter() || !startWindow(w)) {
            bench::report(QStringLiteral("cannot start on the CSV source"));
            return false;
        }
        printAll(w, rows, QStringLiteral("CSV source"), false);
    }
    const bool quick = run.elapsed() < 30000;
    if (quick) {
        environment.clear();
        MainWindow w;
        if (!bench::storeInternalSource(rows, true, runningNumber()) || !storeCounter() || !startWindow(w)) {
            bench::report(QStringLiteral("cannot start on the internal source"));
            return false;
        }
        printAll(w, rows, QStringLiteral("internal source, unchecked after"), true);
    }
    if (quick && rows * 10 <= 1000000) {
        environment.clear();
        MainWindow w;
        if (!bench::storeCsvSource(rows, runningNumber()) || !storeCounter() || !startWindow(w)) {
            bench::report(QStringLiteral("cannot start on the CSV source"));
            return false;
        }
        printAll(w, rows, QStringLiteral("CSV source, %1 rows x 10 copies as labels").arg(rows), false, 10);
    }
    return run.elapsed() < 60000;
}

} // namespace

int main(int argc, char *argv[])
{
    return bench::runSizes(argc, argv, {10000, 100000, 1000000}, runSize);
}
