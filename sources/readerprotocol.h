#pragma once

#include <QObject>
#include <QString>
#include <atomic>

class QStandardItemModel;

// A reader loads a source's rows into a new model on a thread of its own.
// Protocol: loadSettings on the GUI thread; process on the reader thread
// builds the model, emits returnValues, waits until the GUI thread has taken
// the model and set done, then emits finished.
class SourceReader : public QObject
{
    Q_OBJECT

public:
    virtual bool loadSettings(QString &error) = 0;

    QStandardItemModel *model = nullptr;
    std::atomic<bool> done{false};

signals:
    void returnValues();
    void finished();

public slots:
    void process();

protected:
    // Fills model (creating it); may leave it null when there is nothing to read.
    virtual void read() = 0;
    // Undoes what a read cut short by an exception left half done.
    virtual void abandonRead() {}
};

// The reader side of the hand-over to the GUI thread. The model is pushed to
// the GUI thread first, so that it outlives the reader's thread.
void prepareModelForHandOver(QStandardItemModel *model);
// Keeps the reader thread's events flowing until the GUI thread has taken the model.
void waitForHandOver(const std::atomic<bool> &done);

// Vertical header labels "1", "2", ... for every row. Unlike
// setVerticalHeaderLabels this stays linear for large tables.
void setRowNumbers(QStandardItemModel *model);
