#pragma once

// A watcher run for the benches: the watcher on a thread of its own, its
// reports collected on this thread, and the passes it has made.

#include "sources/autoupdatecsvfile.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>

// The passes the watcher has made over a changed file, counted once
// countWatcherPasses() has been called.
inline std::atomic<int> &watcherPasses()
{
    static std::atomic<int> passes{0};
    return passes;
}

inline void countWatcherPasses()
{
    watcherScanHook = [](const char *) { ++watcherPasses(); };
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
