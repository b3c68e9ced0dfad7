#include "sources/csvreader.h"

#include "sources/csvtext.h"
#include "sources/readerprotocol.h"
#include "sources/sourcesettings.h"
#include "sources/watcherdatabase.h"
#include "store/configuration.h"
#include "files/regularfile.h"
#include "store/dataloadfault.h"
#include "store/rowbatches.h"
#include "store/rowmodel.h"
#include "store/tableaccess.h"

#include <QDomElement>
#include <QFile>
#include <QStandardItemModel>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

// Records the loaded lines of a tracked file in the watcher database on a
// thread of its own, so that building the rows does not wait for the
// database. The connection is still used by one thread at a time: the reader
// waits for the recorder before it hands its model over.
class LineRecorder
{
public:
    LineRecorder(const QSqlDatabase &database, const QString &key) : database(database), key(key)
    {
        try {
            thread = std::thread(&LineRecorder::run, this);
        } catch (const std::system_error &) {
            // No thread to spare: the lines are written when the load ends.
        }
    }
    ~LineRecorder() { finish(false); }

    void add(const QString &line)
    {
        batch << line;
        if (batch.size() < batchSize)
            return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(std::move(batch));
        }
        batch = QStringList();
        ready.notify_one();
    }

    // Writes what is left, waits for the thread and commits; without commit
    // the lines not yet written are dropped and the transaction rolled back.
    void finish(bool commit)
    {
        if (finished)
            return;
        finished = true;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (commit && !batch.isEmpty())
                queue.push_back(std::move(batch));
            closing = true;
            keep = commit;
        }
        batch = QStringList();
        ready.notify_one();
        if (thread.joinable())
            thread.join();
        else
            run();
    }

private:
    static const int batchSize = 4096;

    void run()
    {
        try {
            beginTransaction(database);
            forgetRecordedLines(database, key);
            for (;;) {
                QStringList lines;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    ready.wait(lock, [this]() { return !queue.empty() || closing; });
                    if (queue.empty())
                        break;
                    lines = std::move(queue.front());
                    queue.pop_front();
                    if (closing && !keep)
                        continue;
                }
                recordLines(database, key, lines);
            }
            if (keep)
                commitTransaction(database);
            else
                rollbackTransaction(database);
        } catch (...) {
            // Nothing may leave this thread; the lines of this load are not recorded.
            rollbackTransaction(database);
        }
    }

    QSqlDatabase database;
    const QString key;
    QStringList batch; // the reader thread's side
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<QStringList> queue;
    bool closing = false;
    bool keep = false;
    bool finished = false;
    std::thread thread;
};

namespace {

struct RowBuilder
{
    CsvLineCutter cutter;
    int fieldCount = 0;
    QVector<int> cellOfBinding; // -1: the source has no such field, the cell gets no item
    bool readOnly = false;
    RowItemPrototypes prototypes;

    BuiltRows build(const QStringList &lines) const
    {
        BuiltRows built;
        built.rows.reserve(lines.size());
        for (const QString &line : lines) {
            if (line.isEmpty())
                continue;
            const QStringList cells = cutter.cut(line);
            if (cells.size() != fieldCount)
                continue;
            // In place, so that the items made go with the batch should one throw.
            built.rows << QList<QStandardItem *>();
            QList<QStandardItem *> &items = built.rows.last();
            items.reserve(cellOfBinding.size() + 2);
            items << prototypes.checkItem();
            for (int index : cellOfBinding)
                items << (index >= 0 ? makeFieldItem(cells.at(index), readOnly) : nullptr);
            items << prototypes.countItem(1);
        }
        return built;
    }
};

} // namespace

CsvReader::CsvReader(const DataSource &source, const QList<FieldBound> &columnBounds,
                     const QSqlDatabase &watcherDatabase)
    : watcherDatabase(watcherDatabase), source(source), columnBounds(columnBounds)
{
}

CsvReader::~CsvReader() = default;

bool CsvReader::loadSettings(QString &error)
{
    QDomElement root;
    if (!loadReaderSettings(source.path, source.settings, root, error))
        return false;
    separator = settingsSeparator(root);
    firstLine = settingsFlag(root, firstLineAttribute);
    coder = root.attribute(coderAttribute);
    fixedWidth = settingsFlag(root, fixedWidthAttribute);
    autoTrack = settingsFlag(root, autoTrackAttribute);
    disableEditing = configValue(disableTableEditingKey, false).toBool();
    return true;
}

void CsvReader::read()
{
    model = new QStandardItemModel;
    readFile();
}

void CsvReader::abandonRead()
{
    if (recorder)
        recorder->finish(false);
    recorder.reset();
}

void CsvReader::readFile()
{
    QFile file(source.path);
    if (!openRegularFile(file))
        return;

    CsvEncoding encoding(coder);
    encoding.readMark(file);

    // Without the watcher database there is nothing to record into.
    if (autoTrack && watcherDatabase.isValid())
        recorder.reset(new LineRecorder(watcherDatabase, watcherKey(source.path)));

    // For each binding, the cell index of the source field it names (the last
    // one when several share the id), -1 when the source has no such field.
    RowBuilder builder;
    builder.cutter = CsvLineCutter(source.fields, separator, fixedWidth);
    builder.fieldCount = source.fields.size();
    builder.readOnly = disableEditing;
    builder.cellOfBinding.reserve(columnBounds.size());
    for (const FieldBound &bound : columnBounds) {
        int index = -1;
        for (int i = 0; i < source.fields.size(); ++i) {
            if (source.fields.at(i).id == bound.sourceFieldId)
                index = i;
        }
        builder.cellOfBinding << index;
    }

    // Lines are read here and cut into items on pool threads, batch by batch.
    bool skipCaptions = firstLine && !fixedWidth;
    RowBatches batches(model, [&](const BuiltRows &, int) {
        if (skipCaptions) {
            // Only the first accepted line holds the captions.
            skipCaptions = false;
            return false;
        }
        return true;
    });
    QStringList batch;
    batch.reserve(RowBatches::BatchSize);
    auto take = [&](const QString &line) {
        if (line.isEmpty())
            return;
        // Every line read is recorded, whether it is shown, skipped for its
        // width or taken for the captions: none of them is new to the watcher.
        if (recorder)
            recorder->add(line);
        batch << line;
        if (batch.size() < RowBatches::BatchSize)
            return;
        batches.start([&builder, batch]() { return builder.build(batch); });
        batch = QStringList();
        batch.reserve(RowBatches::BatchSize);
    };
    CsvLineReader lines(file, encoding);
    lines.read([&take](const QString &line, const char *, int, qint64) {
        take(line);
        return true;
    });
    take(lines.restText());
    if (!batch.isEmpty())
        batches.start([&builder, batch]() { return builder.build(batch); });
    dataLoadFaultHook.reach("csv");
    batches.finish();

    setRowNumbers(model);
    if (recorder) {
        recorder->finish(true);
        recorder.reset();
    }
    file.close();
}
