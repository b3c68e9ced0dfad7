// A burst of lines appended in one write to a watched CSV file, with
// automatic printing and a running-number formula, through the real main
// window (offscreen):
//
//   bench_app_burst [lines ...]      (default 5000)
//
// "burst N watched lines printed": from the moment the lines are in the file
// until the label of the last one is in the spool (the watcher polls the
// file every 60 ms or so, which is part of the wait). Then every label is
// checked: each line printed once, in the order of the file, numbered in
// that order.

#include "ui_mainwindow.h"

#include "bench_app_window.h"

#include <QXmlStreamReader>

namespace {

const QString counterId = QStringLiteral("{6b1f3c2a-0d4e-4c8b-9a7f-2e5d8c1b0a93}");
// The lines the table shows before the burst.
const int loadedLines = 1000;

QString runningNumber()
{
    return QStringLiteral(
               "[{\"element_type\":\"dynamic\",\"element_value\":[{\"value_type\":\"int\",\"save_field\":\"%1\"},"
               "{\"value_part_type\":\"variable\",\"value_part_table\":\"GLOBAL_FIELDS\",\"value_part\":\"%1\","
               "\"value_part_action\":\"+\"},{\"value_part_type\":\"fixed\",\"value_part\":1}]}]")
        .arg(counterId);
}

QByteArray burstOf(int lines)
{
    QByteArray text;
    for (int r = loadedLines; r < loadedLines + lines; ++r) {
        QStringList cells;
        for (int c = 0; c < bench::fieldCount; ++c)
            cells << bench::cellText(r, c);
        text += (cells.join(QLatin1Char(';')) + QLatin1Char('\n')).toUtf8();
    }
    return text;
}

// Whether the newest job holds the label of `line`.
bool lastJobHolds(const QString &line)
{
    const QStringList jobs = spooledJobs();
    if (jobs.isEmpty())
        return false;
    QFile file(jobs.last());
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(line.toUtf8());
}

// Every label of every job, in job order: each line must be there once, in
// the file's order, numbered 1, 2, ...
bool labelsInOrder(int lines)
{
    int seen = 0;
    for (const QString &job : spooledJobs()) {
        QFile file(job);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QXmlStreamReader xml(&file);
        QString first;
        QString number;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == QLatin1String("Label")) {
                if (first != bench::cellText(loadedLines + seen, 0) || number != QString::number(seen + 1)) {
                    bench::report(QStringLiteral("label %1 is \"%2\", number %3").arg(seen + 1).arg(first, number));
                    return false;
                }
                ++seen;
            } else if (xml.isStartElement() && xml.name() == QLatin1String("Record")) {
                const QXmlStreamAttributes record = xml.attributes();
                if (record.value(QLatin1String("FieldName")) == QLatin1String("Field 0"))
                    first = record.value(QLatin1String("Value")).toString();
                else if (record.value(QLatin1String("FieldName")) == QLatin1String("Number"))
                    number = record.value(QLatin1String("Value")).toString();
            }
        }
        if (xml.hasError())
            return false;
    }
    if (seen != lines)
        bench::report(QStringLiteral("%1 labels of %2 lines").arg(seen).arg(lines));
    return seen == lines;
}

bool runSize(bench::Environment &, int lines)
{
    if (!bench::storeCsvSource(loadedLines, runningNumber(), true, true)
        || !runOnFile(mainDatabaseFile(), {QStringLiteral("INSERT INTO GLOBAL_FIELDS (name, value, id) VALUES "
                                                          "('Counter', '0', '%1')")
                                               .arg(counterId)})) {
        bench::report(QStringLiteral("cannot store the CSV source"));
        return false;
    }
    MainWindow w;
    if (!bench::startWatchedAndReportLoad(w, loadedLines))
        return false;
    const QByteArray burst = burstOf(lines);
    const QString last = bench::cellText(loadedLines + lines - 1, 0);
    QElapsedTimer sinceCheck;
    bool printed = false;
    qint64 ms = 0;
    {
        const bench::CountedInstructions counted;
        QElapsedTimer timer;
        timer.start();
        QFile file(w.currentSource.path);
        const bool written = file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(burst) == burst.size()
            && file.flush();
        file.close();
        sinceCheck.start();
        // The spool is looked at now and then, so that listing it does not
        // weigh on what is timed.
        printed = written && bench::waitFor([&]() {
            if (sinceCheck.elapsed() < 50)
                return false;
            sinceCheck.restart();
            return lastJobHolds(last);
        }, 600000);
        ms = timer.elapsed();
    }
    const bool ok = printed && bench::tableRows(w) == loadedLines + lines && labelsInOrder(lines);
    bench::report(QStringLiteral("burst %1 watched lines printed: %2 ms%3")
                      .arg(lines)
                      .arg(ms)
                      .arg(ok ? QString() : QStringLiteral(" (WRONG RESULT)")));
    return ms < 60000;
}

} // namespace

int main(int argc, char *argv[])
{
    countWatcherPasses();
    return bench::runSizes(argc, argv, {5000}, runSize);
}
