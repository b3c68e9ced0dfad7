// Prints small jobs one after another through the stand-in driver into an
// empty spool directory and shows what a job costs as the queue fills up:
// the first job, the median job of each thousand, the last job, and the
// last thousand against the first. A job must cost the same however many jobs
// wait in the queue.
//
//   bench_driver_spool [jobs]     (default 10000)
#include "driver/valmoriadriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include <algorithm>

namespace {

const char16_t *u16(const QString &s)
{
    return reinterpret_cast<const char16_t *>(s.utf16());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int jobs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    QTextStream out(stdout);
    if (jobs < 1) {
        out << "usage: bench_driver_spool [jobs]\n";
        return 2;
    }

    QTemporaryDir spool;
    if (!spool.isValid()) {
        out << "cannot make a spool directory\n";
        return 1;
    }
    qputenv("VALMORIA_SPOOL_DIR", spool.path().toUtf8());
    const QString locale = QStringLiteral("en_US");
    const QString name = QStringLiteral("PrinterName");
    const QString printer = QStringLiteral("Valmoria LP-200");
    char16_t identifierUnits[VALMORIA_IDENTIFIER_CAPACITY] = {};
    int32_t identifierLength = 0;
    if (!Init(u16(locale), locale.size())
        || !SetStringParameter(u16(name), name.size(), u16(printer), printer.size())
        || !Open(identifierUnits, &identifierLength)) {
        out << "cannot open the printer\n";
        return 1;
    }
    const QString identifier = QString::fromUtf16(identifierUnits, identifierLength);

    // Three labels, as a watched line or a small print from the window gives.
    QString document = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n <Labels>\n");
    for (int label = 1; label <= 3; ++label) {
        document += QStringLiteral("  <Label Quantity=\"1\">\n   <Record FieldName=\"Name\" Value=\"Item %1\"/>\n"
                                   "   <Record FieldName=\"Code\" Value=\"4600000000%1\"/>\n  </Label>\n")
                        .arg(label);
    }
    document += QStringLiteral(" </Labels>\n</Data>\n");

    QVector<qint64> costs(jobs);
    QElapsedTimer timer;
    for (int job = 0; job < jobs; ++job) {
        timer.start();
        const int32_t printed = PrintLabels(u16(identifier), identifier.size(), u16(document), document.size());
        costs[job] = timer.nsecsElapsed();
        if (!printed) {
            out << "job " << job + 1 << " failed\n";
            return 1;
        }
    }
    Done();

    // The median of each thousand: a busy machine stretches single jobs.
    const auto us = [](qint64 ns) { return QString::number(double(ns) / 1000.0, 'f', 1); };
    out << "job 1: " << us(costs.first()) << " us\n";
    QVector<qint64> medians;
    for (int from = 0; from < jobs; from += 1000) {
        QVector<qint64> part = costs.mid(from, 1000);
        std::sort(part.begin(), part.end());
        medians << part.at(part.size() / 2);
        out << "jobs " << from + 1 << "-" << from + part.size() << ": " << us(medians.last()) << " us a job (median)\n";
    }
    out << "job " << jobs << ": " << us(costs.last()) << " us\n";
    if (medians.size() > 1) {
        out << "last thousand against the first: " << QString::number(double(medians.last()) / medians.first(), 'f', 2)
            << "\n";
    }
    return 0;
}
