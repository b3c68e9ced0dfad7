#pragma once

#include "store/records.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <atomic>

class QStandardItemModel;

// Loads the rows of a CSV source into a new model on a thread of its own.
// Protocol: loadSettings on the GUI thread; process on the reader thread
// builds the model, emits returnValues, waits for done, emits finished.
class CsvReader : public QObject
{
    Q_OBJECT

public:
    CsvReader(const DataSource &source, const QList<FieldBound> &columnBounds,
              const QSqlDatabase &watcherDatabase);

    bool loadSettings(QString &error);

    QStandardItemModel *model = nullptr;
    std::atomic<bool> done{false};

signals:
    void returnValues();
    void finished();

public slots:
    void process();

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
};
