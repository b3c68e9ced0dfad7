#pragma once

// Runs a reader (CsvReader or ExcelReader) the way the main window does: on a
// thread of its own, taking the model when returnValues arrives.

#include "store/configuration.h"
#include "store/records.h"

#include <QSettings>
#include <QStandardItemModel>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

// atHandOver runs on this thread when returnValues arrives, before done is set.
// Gives up waiting after `timeoutMs` (a test's bound); a negative value waits
// as long as the reader takes (a benchmark's large load). Sleeps while it
// waits, so that the reader's threads have the processors to themselves.
template <typename Reader>
std::unique_ptr<QStandardItemModel> runReaderThread(Reader *reader, const std::function<void()> &atHandOver = {},
                                                    int timeoutMs = 60000)
{
    QStandardItemModel *model = nullptr;
    auto *thread = new QThread;
    reader->moveToThread(thread);
    QObject context;
    QObject::connect(thread, &QThread::started, reader, &Reader::process);
    QObject::connect(reader, &Reader::finished, thread, &QThread::quit);
    QObject::connect(reader, &Reader::finished, reader, &QObject::deleteLater);
    QObject::connect(reader, &Reader::returnValues, &context, [&model, reader, &atHandOver]() {
        if (atHandOver)
            atHandOver();
        model = reader->model;
        reader->done = true;
    });
    QEventLoop loop;
    // Queued from the reader's thread, so it arrives once the loop runs.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    if (timeoutMs >= 0)
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    if (thread->isFinished())
        thread->wait();
    delete thread;
    return std::unique_ptr<QStandardItemModel>(model);
}

// Field texts of a file model: one list per row, columns 1 .. n-2; a cell
// without an item reads as "<none>".
inline QList<QStringList> fieldTexts(const QStandardItemModel *model)
{
    QList<QStringList> rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 1; c < model->columnCount() - 1; ++c) {
            const QStandardItem *item = model->item(r, c);
            cells << (item ? item->text() : QStringLiteral("<none>"));
        }
        rows << cells;
    }
    return rows;
}

inline void setDisableTableEditing(bool disabled)
{
    {
        QSettings ini(configurationFilePath(), QSettings::IniFormat);
        ini.setValue(disableTableEditingKey, disabled);
        ini.sync();
    }
    QVERIFY(loadConfiguration());
}

inline QList<FieldBound> boundsFor(const QString &sourceId, const QStringList &sourceFieldIds)
{
    QList<FieldBound> bounds;
    int k = 0;
    for (const QString &id : sourceFieldIds)
        bounds << FieldBound(sourceId, id, QStringLiteral("tpl"), QStringLiteral("tf%1").arg(k++));
    return bounds;
}
