#pragma once

#include "sources/readerprotocol.h"
#include "store/records.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <atomic>
#include <memory>

class LineRecorder;

// Loads the rows of a CSV source into a new model on a thread of its own.
class CsvReader : public SourceReader
{
    Q_OBJECT

public:
    CsvReader(const DataSource &source, const QList<FieldBound> &columnBounds,
              const QSqlDatabase &watcherDatabase);
    ~CsvReader() override;

    bool loadSettings(QString &error) override;

protected:
    void read() override;
    void abandonRead() override;

private:
    void readFile();

    QSqlDatabase watcherDatabase;
    DataSource source;
    bool firstLine = false;
    QString coder;
    QString separator;
    bool fixedWidth = false;
    bool autoTrack = false;
    QList<FieldBound> columnBounds;
    bool disableEditing = false;
    std::unique_ptr<LineRecorder> recorder;
};
