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
