#pragma once

#include "sources/sourcesettings.h"
#include "store/faulthook.h"
#include "store/records.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

class QThread;

// Reached at "scan" on the watcher's thread after each scan of a changed
// file, so that a test or a bench knows the file was read as it is.
extern FaultHook watcherScanHook;

// Follows a CSV file on a thread of its own and reports each line that is new
// in it (not yet recorded in the watcher database) by newValue.
//
// A run keeps what it has seen in memory: a digest of every recorded line,
// read from the database when the run starts and added to as lines are
// reported, and how far the file has been read. A change that only added to
// the file is read from there on; anything else reads the file again from the
// start. The file is read piece by piece, never whole, so memory grows with
// the number of lines, not with the file.
class AutoUpdateCSVFile : public QObject
{
    Q_OBJECT

public:
    // Creates the watcher database anew in the application data directory.
    AutoUpdateCSVFile();
    ~AutoUpdateCSVFile() override;

    // GUI thread, while the watcher thread is stopped. False when the watcher
    // database is not ready or the settings cannot be parsed. Each success
    // begins a new run; the lines it reports carry the source id and the run.
    bool setParameters(const QString &path, const QList<Field> &fields,
                       const QList<FieldBound> &columnBounds, const QString &settings,
                       const QString &sourceId = QString());
    // The run that the last successful setParameters began; never 0.
    int currentRun() const { return run; }

    // Thread-safe: the polling loop returns within one pass.
    void requestStop() { stopRequested.store(true); }
    // Called right before the thread is started, so an early stop is never lost.
    void clearStop() { stopRequested.store(false); }
    bool isDatabaseReady() const { return databaseReady; }

    // How long an unterminated last line must stay unchanged before it counts
    // as complete (a writer may still be adding to it).
    void setSettleTime(int ms) { settleTimeMs.store(ms); }
    static const int defaultSettleTimeMs = 1000;

    std::atomic<bool> stopRequested{false};
    QSqlDatabase database;

signals:
    // One new line: "true", one value per binding, "1"; with the source and
    // the run that read it, so that a receiver can tell a line that is no
    // longer its own.
    void newValue(QStringList data, QString sourceId, int run);

public slots:
    void process();

private:
    struct Stamp
    {
        bool exists = false;
        qint64 modified = 0;
        qint64 size = -1;
        bool operator!=(const Stamp &o) const
        {
            return exists != o.exists || modified != o.modified || size != o.size;
        }
    };
    Stamp stampOf(const QString &filePath) const;
    // Reports the new complete lines; the unterminated last part only when
    // includeTail. Returns whether a non-empty unterminated part was held back.
    bool scan(bool includeTail);
    // Reads the digests of the lines recorded for the file; false when stopped.
    bool loadRecordedLines();

    // What the running pass has seen; lives from the start of process() to its end.
    struct RunState;
    std::unique_ptr<RunState> state;

    bool fixedWidth = false;
    bool firstLine = false;
    QString separator;
    QString coder;
    QList<Field> fields;
    QList<FieldBound> columnBounds;
    QString path;
    QString sourceId;
    int run = 0;
    bool databaseReady = false;
    std::atomic<int> settleTimeMs{defaultSettleTimeMs};
    CsvLineCutter cutter;
    QVector<int> cellOfBinding;
};

// The stop used at every reload and at shutdown: stop flag, quit, a wait of at
// most 5000 ms, and terminate only as the last resort.
void stopWatcherThread(AutoUpdateCSVFile *watcher, QThread *thread);
