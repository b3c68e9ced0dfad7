#include "app/startup.h"

#include "app/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLockFile>
#include <QLocale>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTranslator>

#include <memory>

#include <unistd.h>

QTranslator *installTranslation()
{
    auto *translator = new QTranslator;
    if (!translator->load(QLocale(), QStringLiteral("quintara"), QStringLiteral("_"), QStringLiteral(":"),
                          QStringLiteral(".qm"))) {
        delete translator;
        return nullptr;
    }
    if (!QCoreApplication::installTranslator(translator)) {
        QMessageBox::critical(nullptr, QCoreApplication::translate("QObject", "Error"),
                              QCoreApplication::translate("QObject", "Failed to install translator"),
                              QMessageBox::Ok);
    }
    return translator;
}

QTranslator *installQtTranslation(const QTranslator &application, const QString &directory)
{
    // Qt draws its dialogs itself here, so without this they stay English.
    auto *translator = new QTranslator;
    if (!translator->load(QLocale(application.language()), QStringLiteral("qtbase"), QStringLiteral("_"), directory)
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

QString instanceLockPath()
{
    // The temporary directory is shared by every user, so a lock there would let
    // one user block all others; the runtime directory is the user's own.
    // Without one, a temp name that carries the user id serves the same purpose.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/Quintara.lock");
    return QDir::tempPath() + QStringLiteral("/Quintara-%1.lock").arg(qulonglong(getuid()));
}

int runApplication(QApplication &app)
{
    Q_UNUSED(app);
    std::unique_ptr<QTranslator> translator(installTranslation());
    std::unique_ptr<QTranslator> qtTranslator(
        translator ? installQtTranslation(*translator, QLibraryInfo::location(QLibraryInfo::TranslationsPath))
                   : nullptr);

    QLockFile lock(instanceLockPath());
    if (!lock.tryLock(100)) {
        QMessageBox::warning(nullptr, QCoreApplication::translate("QObject", "Quintara"),
                             QCoreApplication::translate("QObject",
                                 "Quintara is already running. Only one instance is allowed."),
                             QMessageBox::Ok);
        return 1;
    }

    int result = 1;
    {
        MainWindow window;
        if (!window.init())
            return 1;
        window.showMaximized();
        result = QApplication::exec();
    }
    return result;
}
