#include "sources/autoupdatecsvfile.h"

#include "sources/watcherdatabase.h"
#include "store/directories.h"
#include "store/tableaccess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDomElement>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextCodec>
#include <QThread>
#include <limits>

AutoUpdateCSVFile::AutoUpdateCSVFile()
{
    // The data location may not exist yet at the very first start.
    bool ok = false;
    const QString directory = appDataDirectory(ok);
    if (!ok)
        return;
    const QString databasePath = directory + QLatin1Char('/') + watcherDatabaseFileName;
    QFile::remove(databasePath);
    if (openDatabase(database, databasePath))
        databaseReady = createTable(database, watcherTableName, watcherColumns);
}

AutoUpdateCSVFile::~AutoUpdateCSVFile()
{
    closeDatabase(database);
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

AutoUpdateCSVFile::Stamp AutoUpdateCSVFile::stampOf(const QString &filePath) const
{
    // Modification time in milliseconds together with the size: a whole-second
    // stamp would miss the rest of a line written within the same second.
    const QFileInfo info(filePath);
    Stamp stamp;
    stamp.exists = info.exists();
    if (stamp.exists) {
        stamp.modified = info.lastModified().toMSecsSinceEpoch();
        stamp.size = info.size();
    }
    return stamp;
}

QString AutoUpdateCSVFile::readText() const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    file.close();

    const QByteArray codecName = codecNameForCoder(coder);
    if (codecName != "UTF-16") {
        QTextCodec *codec = QTextCodec::codecForName(codecName);
        if (!codec)
            codec = QTextCodec::codecForLocale();
        return codec->toUnicode(bytes);
    }

    // UTF-16: a byte-order mark decides, little-endian without one; the text
    // ends at the first zero code unit.
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const int units = bytes.size() / 2;
    bool bigEndian = false;
    int start = 0;
    if (units > 0) {
        if (data[0] == 0xFE && data[1] == 0xFF) {
            bigEndian = true;
            start = 1;
        } else if (data[0] == 0xFF && data[1] == 0xFE) {
            start = 1;
        }
    }
    QString text;
    text.reserve(units - start);
    for (int i = start; i < units; ++i) {
        const ushort unit = bigEndian ? ushort((data[2 * i] << 8) | data[2 * i + 1])
                                      : ushort(data[2 * i] | (data[2 * i + 1] << 8));
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

bool AutoUpdateCSVFile::scan(bool includeTail)
{
    const QString key = QFileInfo(path).fileName();
    QStringList recordedLines;
    selectRows(database, watcherTableName, {watcherLineColumn}, recordedLines, {watcherIdColumn}, {key});
    const QSet<QString> recorded(recordedLines.cbegin(), recordedLines.cend());
    recordedLines.clear();

    const QString text = readText();
    beginTransaction(database);

    // Split at every CR and every LF; the part after the last line end is
    // still being written unless the file has settled.
    QVector<QStringRef> parts;
    {
        int begin = 0;
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                parts << text.midRef(begin, i - begin);
                begin = i + 1;
            }
        }
        parts << text.midRef(begin);
    }
    const int last = parts.size() - 1;
    bool heldBack = false;
    for (int i = firstLine ? 1 : 0; i < parts.size(); ++i) {
        if (stopRequested.load())
            break;
        const QStringRef &part = parts.at(i);
        if (part.isEmpty())
            continue;
        const QString line = part.toString();
        if (recorded.contains(line))
            continue;
        if (i == last && !includeTail) {
            heldBack = true;
            continue;
        }
        const QStringList cells = cutter.cut(line);
        if (cells.size() != fields.size())
            continue;
        insertRow(database, watcherTableName, watcherColumns, {key, line});
        QStringList data;
        data.reserve(cellOfBinding.size() + 2);
        data << QStringLiteral("true");
        for (int index : cellOfBinding)
            data << (index >= 0 ? cells.at(index) : QString());
        data << QStringLiteral("1");
        emit newValue(data, sourceId, run);
    }
    commitTransaction(database);
    return heldBack;
}

void AutoUpdateCSVFile::process()
{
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
            qDebug() << QDateTime::fromMSecsSinceEpoch(stamp.modified).toString(QStringLiteral("yyyyMMdd_HHmmss"));
        } else if (tailHeldBack && now.exists && sinceChange.elapsed() >= settleTimeMs.load()) {
            // A last line that never got its line end: take it once the file has settled.
            scan(true);
            tailHeldBack = false;
        }
    }
}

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
