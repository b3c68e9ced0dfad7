#pragma once

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>
#include <functional>

// Waits (on events, not a fixed sleep) for a modal dialog of type T to be the
// active modal widget, then hands it to the callback. Arm it before the call
// that opens the dialog.
template <typename T>
inline void whenModal(std::function<void(T *)> callback, int timeoutMs = 10000)
{
    auto *timer = new QTimer;
    auto *elapsed = new QElapsedTimer;
    elapsed->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=]() {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            delete elapsed;
            callback(w);
        } else if (elapsed->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            delete elapsed;
        }
    });
    timer->start();
}

// Records the next message box's title and text and closes it with its default button.
struct MessageBoxCatcher
{
    QString title;
    QString text;
    bool seen = false;
    void arm()
    {
        whenModal<QMessageBox>([this](QMessageBox *box) {
            seen = true;
            title = box->windowTitle();
            text = box->text();
            box->accept();
            box->done(QMessageBox::Ok);
        });
    }
};

// Empties the per-test user directories (set by CTest) before a case starts.
inline void resetUserDirectories()
{
    for (auto location : {QStandardPaths::AppDataLocation, QStandardPaths::AppConfigLocation}) {
        QDir dir(QStandardPaths::writableLocation(location));
        if (dir.exists())
            dir.removeRecursively();
    }
}

inline QString testDataPath(const QString &name)
{
    return qEnvironmentVariable("QUINTARA_TEST_DATA") + QLatin1Char('/') + name;
}
