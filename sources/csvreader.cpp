#include "sources/csvreader.h"

#include "sources/readerprotocol.h"
#include "sources/sourcesettings.h"
#include "sources/watcherdatabase.h"
#include "store/configuration.h"
#include "store/rowmodel.h"
#include "store/tableaccess.h"

#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QStandardItemModel>
#include <QTextCodec>
#include <QTextStream>

CsvReader::CsvReader(const DataSource &source, const QList<FieldBound> &columnBounds,
                     const QSqlDatabase &watcherDatabase)
    : watcherDatabase(watcherDatabase), source(source), columnBounds(columnBounds)
{
}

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
    if (watcherDatabase.isValid())
        rollbackTransaction(watcherDatabase);
}

void CsvReader::readFile()
{
    QFile file(source.path);
    if (!file.open(QIODevice::ReadOnly))
        return;

    QTextStream stream(&file);
    if (QTextCodec *codec = QTextCodec::codecForName(codecNameForCoder(coder)))
        stream.setCodec(codec);
    const QString key = QFileInfo(source.path).fileName();

    // Without the watcher database there is nothing to record into.
    const bool record = autoTrack && watcherDatabase.isValid();
    if (record) {
        beginTransaction(watcherDatabase);
        deleteRows(watcherDatabase, watcherTableName, {watcherIdColumn}, {key});
    }

    // For each binding, the cell index of the source field it names (the last
    // one when several share the id), -1 when the source has no such field.
    QVector<int> cellOfBinding;
    cellOfBinding.reserve(columnBounds.size());
    for (const FieldBound &bound : columnBounds) {
        int index = -1;
        for (int i = 0; i < source.fields.size(); ++i) {
            if (source.fields.at(i).id == bound.sourceFieldId)
                index = i;
        }
        cellOfBinding << index;
    }

    const CsvLineCutter cutter(source.fields, separator, fixedWidth);
    const int fieldCount = source.fields.size();
    bool skipCaptions = firstLine && !fixedWidth;
    QList<QStringList> recorded;
    do {
        const QString line = stream.readLine();
        if (line.isEmpty())
            continue;
        const QStringList cells = cutter.cut(line);
        if (cells.size() != fieldCount)
            continue;
        if (skipCaptions) {
            skipCaptions = false;
            continue;
        }
        if (record) {
            recorded << QStringList{key, line};
            // In batches, so that a large file's lines are not all held at once.
            if (recorded.size() >= 10000) {
                insertRows(watcherDatabase, watcherTableName, watcherColumns, recorded);
                recorded.clear();
            }
        }

        QList<QStandardItem *> items;
        items.reserve(columnBounds.size() + 2);
        items << makeCheckItem(false);
        for (int index : cellOfBinding)
            items << (index >= 0 ? makeFieldItem(cells.at(index), disableEditing) : nullptr);
        items << makeCountItem(1);
        model->appendRow(items);
    } while (!stream.atEnd());

    setRowNumbers(model);
    if (record) {
        insertRows(watcherDatabase, watcherTableName, watcherColumns, recorded);
        commitTransaction(watcherDatabase);
    }
    file.close();
}
