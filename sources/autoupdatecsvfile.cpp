#include "sources/autoupdatecsvfile.h"

#include "sources/csvtext.h"
#include "sources/watcherdatabase.h"
#include "store/directories.h"
#include "files/regularfile.h"
#include "store/stores.h"
#include "store/tableaccess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDomElement>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QVector>
#include <QThread>
#include <limits>
#include <memory>
#include <new>
#include <xxhash.h>

AutoUpdateCSVFile::AutoUpdateCSVFile()
{
    // The data location may not exist yet at the very first start.
    bool ok = false;
    const QString directory = appDataDirectory(ok);
    if (ok)
        databaseReady = createWatcherDatabase(database, directory);
}

AutoUpdateCSVFile::~AutoUpdateCSVFile()
{
    // Also a connection that never opened, so that the next watcher can open its file.
    forgetConnection(database);
}

bool AutoUpdateCSVFile::setParameters(const QString &path, const QList<Field> &fields,
                                      const QList<FieldBound> &columnBounds, const QString &settings,
                                      const QString &sourceId)
{
    if (!databaseReady)
        return false;
    QDomElement root;
    QString message;
    if (parseSourceSettings(settings, root, message) != SettingsParse::Ok)
        return false;
    separator = settingsSeparator(root);
    coder = root.attribute(coderAttribute);
    fixedWidth = settingsFlag(root, fixedWidthAttribute);
    firstLine = settingsFlag(root, firstLineAttribute);
    this->fields = fields;
    this->columnBounds = columnBounds;
    this->path = path;
    this->sourceId = sourceId;
    run = run == std::numeric_limits<int>::max() ? 1 : run + 1;

    cutter = CsvLineCutter(fields, separator, fixedWidth);
    cellOfBinding.clear();
    for (const FieldBound &bound : columnBounds) {
        int index = -1;
        for (int i = 0; i < fields.size(); ++i) {
            if (fields.at(i).id == bound.sourceFieldId)
                index = i;
        }
        cellOfBinding << index;
    }
    return true;
}

namespace {

// A running hash of a byte stream (XXH3, 64 bits): the same bytes give the
// same value however they arrive in pieces.
class StreamHash
{
public:
    StreamHash() : state(XXH3_createState(), &XXH3_freeState)
    {
        if (!state)
            throw std::bad_alloc();
        reset();
    }

    void reset() { XXH3_64bits_reset(state.get()); }
    void add(const char *data, qint64 size) { XXH3_64bits_update(state.get(), data, size_t(size)); }
    quint64 value() const { return XXH3_64bits_digest(state.get()); }

private:
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state;
};

// A line stands for itself by a 128-bit hash of its text (XXH3): the run
// keeps these instead of the lines, a few dozen bytes a line.
struct LineDigest
{
    quint64 first = 0;
    quint64 second = 0;
    bool operator==(const LineDigest &o) const { return first == o.first && second == o.second; }
};

uint qHash(const LineDigest &digest, uint seed = 0)
{
    return uint(digest.first ^ (digest.first >> 32)) ^ seed;
}

LineDigest digestOf(const QString &line)
{
    const XXH128_hash_t hash = XXH3_128bits(line.constData(), size_t(line.size()) * sizeof(QChar));
    return {hash.low64, hash.high64};
}

} // namespace

struct AutoUpdateCSVFile::RunState
{
    QSet<LineDigest> recorded;
    // The file's first scannedBytes bytes end with a line end (or are its
    // byte-order mark) and have been read; scannedHash is their hash, to tell
    // an append from a rewrite.
    qint64 scannedBytes = 0;
    StreamHash scannedHash;
    CsvEncoding encoding; // as the start of the file decided it
    qint64 markBytes = 0;  // the byte-order mark's, where the first line begins

    void forgetScanned()
    {
        scannedBytes = 0;
        scannedHash.reset();
    }
};

AutoUpdateCSVFile::Stamp AutoUpdateCSVFile::stampOf(const QString &filePath) const
{
    // Modification time in milliseconds together with the size: a whole-second
    // stamp would miss the rest of a line written within the same second.
    // Anything but a regular file counts as no file: reading a FIFO would wait for ever.
    const QFileInfo info(filePath);
    Stamp stamp;
    stamp.exists = info.isFile();
    if (stamp.exists) {
        stamp.modified = info.lastModified().toMSecsSinceEpoch();
        stamp.size = info.size();
    }
    return stamp;
}

bool AutoUpdateCSVFile::loadRecordedLines()
{
    // Streamed, so that only the digests stay in memory. A failed select
    // leaves nothing recorded: every line then counts as new.
    int row = 0;
    bool stopped = false;
    forEachRecordedLine(database, watcherKey(path), [&](const QString &line) {
        if ((row++ & 0xFFF) == 0 && stopRequested.load()) {
            stopped = true;
            return false;
        }
        state->recorded.insert(digestOf(line));
        return true;
    });
    return !stopped;
}

bool AutoUpdateCSVFile::scan(bool includeTail)
{
    RunState &seen = *state;
    QFile file(path);
    // A file that cannot be opened reads as empty.
    if (!openRegularFile(file))
        return false;

    // The lines of the pass are recorded when it ends, through one
    // statement, in one transaction. Failures are not looked at: the digests
    // kept in memory still report each line once in this run.
    QStringList newLines;
    QVector<LineDigest> newDigests;
    bool heldBack = false;
    bool firstPart = false;
    // The statements of the pass, such as the look at a line's recorded
    // form, are prepared once.
    const StatementReuse reuse(database);

    // Reports a part that is a new line of the right width; an unterminated
    // one only when the tail is to be taken. A line is compared with the
    // recorded ones in the form the table keeps it in.
    auto take = [&](const QString &line, bool isFirst, bool terminated) {
        if ((isFirst && firstLine) || line.isEmpty())
            return;
        const LineDigest digest = digestOf(storedText(database, line));
        if (seen.recorded.contains(digest))
            return;
        if (!terminated && !includeTail) {
            heldBack = true;
            return;
        }
        const QStringList cells = cutter.cut(line);
        if (cells.size() != fields.size())
            return;
        newLines << line;
        newDigests << digest;
        QStringList data;
        data.reserve(cellOfBinding.size() + 2);
        data << QStringLiteral("true");
        for (int index : qAsConst(cellOfBinding))
            data << (index >= 0 ? cells.at(index) : QString());
        data << QStringLiteral("1");
        emit newValue(data, sourceId, run);
    };

    try {
        // What was read before is read again only when it is no longer what
        // it was: the file shrank or its first part changed.
        if (seen.scannedBytes > 0) {
            QByteArray piece(int(qMin<qint64>(seen.scannedBytes, 1 << 20)), Qt::Uninitialized);
            bool unchanged = file.size() >= seen.scannedBytes;
            StreamHash again;
            for (qint64 left = seen.scannedBytes; unchanged && left > 0;) {
                if (stopRequested.load())
                    return false;
                const qint64 got = file.read(piece.data(), qMin<qint64>(left, piece.size()));
                if (got <= 0) {
                    unchanged = false;
                    break;
                }
                again.add(piece.constData(), got);
                left -= got;
            }
            if (!unchanged || again.value() != seen.scannedHash.value())
                seen.forgetScanned();
        }
        if (!file.seek(seen.scannedBytes))
            return false;
        if (seen.scannedBytes == 0) {
            // The byte-order mark decides the encoding; it belongs to no line.
            seen.encoding = CsvEncoding(coder);
            const QByteArray mark = seen.encoding.readMark(file);
            seen.scannedHash.add(mark.constData(), mark.size());
            seen.scannedBytes = seen.markBytes = mark.size();
        }
        // No line was taken yet: the next one is the file's first.
        firstPart = seen.scannedBytes == seen.markBytes;

        // A part is consumed once its line end is read; its bytes, line end
        // included, join the scanned hash so that the next pass can skip them.
        CsvLineReader lines(file, seen.encoding);
        const bool ended = lines.read([&](const QString &line, const char *bytes, int size, qint64 end) {
            seen.scannedHash.add(bytes, size);
            seen.scannedBytes = end;
            take(line, firstPart, true);
            firstPart = false;
            return !stopRequested.load();
        });
        if (ended && !lines.rest().isEmpty())
            take(lines.restText(), firstPart, false);
    } catch (const std::bad_alloc &) {
        // A line too long to hold: this pass ends here and the next change
        // reads the file again; what was reported stays reported.
        seen.forgetScanned();
        qWarning("The watched file \"%s\" could not be read: out of memory.", qPrintable(path));
    }

    seen.recorded.reserve(seen.recorded.size() + newDigests.size());
    for (const LineDigest &digest : qAsConst(newDigests))
        seen.recorded.insert(digest);
    if (!newLines.isEmpty()) {
        beginTransaction(database);
        recordLines(database, watcherKey(path), newLines);
        commitTransaction(database);
    }
    return heldBack;
}

void AutoUpdateCSVFile::process()
{
    try {
        state.reset(new RunState);
        if (!loadRecordedLines()) {
            state.reset();
            return;
        }
    } catch (const std::bad_alloc &) {
        // Without the recorded lines every line would count as new: watch nothing.
        qWarning("The lines recorded for \"%s\" do not fit in memory; the file is not watched.", qPrintable(path));
        state.reset();
        return;
    }

    // No stamp yet: the first pass reads the file once, so that lines written
    // between the load and this start are not missed (recorded ones are skipped).
    Stamp stamp;
    bool tailHeldBack = false;
    QElapsedTimer sinceChange;
    sinceChange.start();

    while (!stopRequested.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
        if (stopRequested.load())
            break;

        const Stamp now = stampOf(path);
        if (now != stamp && now.exists) {
            stamp = now;
            sinceChange.restart();
            tailHeldBack = scan(false);
            watcherScanHook.reach("scan");
        } else if (tailHeldBack && now.exists && sinceChange.elapsed() >= settleTimeMs.load()) {
            // A last line that never got its line end: take it once the file has settled.
            scan(true);
            tailHeldBack = false;
        }
    }
    state.reset();
}

FaultHook watcherScanHook;

void stopWatcherThread(AutoUpdateCSVFile *watcher, QThread *thread)
{
    if (!thread || !thread->isRunning())
        return;
    if (watcher)
        watcher->requestStop();
    thread->quit();
    if (!thread->wait(5000)) {
        thread->terminate();
        thread->wait();
    }
}
