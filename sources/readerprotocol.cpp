#include "sources/readerprotocol.h"

#include <QCoreApplication>
#include <QStandardItemModel>
#include <QThread>

void prepareModelForHandOver(QStandardItemModel *model)
{
    if (QCoreApplication::instance())
        model->moveToThread(QCoreApplication::instance()->thread());
}

void waitForHandOver(const std::atomic<bool> &done)
{
    while (!done.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The GUI thread may take a while to get to the queued call; don't burn a core meanwhile.
        if (!done.load())
            QThread::msleep(1);
    }
}

void setRowNumbers(QStandardItemModel *model)
{
    // An item that gets its text after joining the model is looked up by a
    // linear search, so each one is made complete first.
    const int rows = model->rowCount();
    for (int r = 0; r < rows; ++r)
        model->setVerticalHeaderItem(r, new QStandardItem(QString::number(r + 1)));
}

void SourceReader::process()
{
    done = false;
    try {
        read();
    } catch (...) {
        // A load that fails part-way (a file too large for the memory left,
        // a row batch that threw) gives an empty table, not a crash: nothing
        // may leave the reader's thread.
        abandonRead();
        delete model;
        model = nullptr;
    }
    if (!model)
        model = new QStandardItemModel;
    prepareModelForHandOver(model);
    emit returnValues();
    waitForHandOver(done);
    emit finished();
}
