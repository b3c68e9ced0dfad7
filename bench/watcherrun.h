#pragma once

// A watcher run for the benches: the watcher on a thread of its own, its
// reports collected on this thread, and the passes it has made.

#include "sources/autoupdatecsvfile.h"

#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <cstdio>

// The watcher writes its stamp to the debug output after every pass over a
// changed file; counting those lines tells when a pass has ended. Other
// messages, but for debug ones, go to the error output.
inline std::atomic<int> &watcherPasses()
{
    static std::atomic<int> passes{0};
    return passes;
}

inline void countWatcherPasses(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    static const QRegularExpression stamp(QStringLiteral("^\"?\\d{8}_\\d{6}\"?$"));
    if (type == QtDebugMsg && stamp.match(message).hasMatch()) {
        ++watcherPasses();
        return;
    }
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

class WatcherRun
{
public:
    // The watcher must have its parameters; it starts at once.
    explicit WatcherRun(AutoUpdateCSVFile &watcher) : watcher(watcher)
    {
        watcher.moveToThread(&thread);
        QObject::connect(&thread, &QThread::started, &watcher, &AutoUpdateCSVFile::process);
        QObject::connect(&watcher, &AutoUpdateCSVFile::newValue, &context,
                         [this](const QStringList &data) { reported << data; });
        watcherPasses() = 0;
        watcher.clearStop();
        thread.start();
    }
    ~WatcherRun() { stop(); }
    void stop() { stopWatcherThread(&watcher, &thread); }

    QList<QStringList> reported;

private:
    AutoUpdateCSVFile &watcher;
    QThread thread;
    QObject context;
};
