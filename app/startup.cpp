#include "app/startup.h"

#include "app/mainwindow.h"
#include "sources/errorbox.h"
#include "store/translation.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLockFile>
#include <QLocale>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTranslator>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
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
        showError(nullptr,
                  //: Shown only when the translation is not installed, so it is left untranslated.
                  GeneralContext::tr("Failed to install translator"));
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

namespace {

// Makes sure the directory is the user's own, reachable by nobody else:
// created with mode 0700, or found as a real directory (not a link to one)
// owned by the user, whose mode is then set to 0700. False with the reason
// otherwise.
bool ensurePrivateDirectory(const QString &path, QString *reason)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        *reason = GeneralContext::tr("it cannot be created: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Checked and changed through one descriptor, so nothing can be swapped in between.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat link;
        if (::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            *reason = GeneralContext::tr("it is a symbolic link");
        else if (error == ENOTDIR)
            *reason = GeneralContext::tr("it is not a directory");
        else
            *reason = GeneralContext::tr("it cannot be opened: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    struct stat place;
    bool ok = ::fstat(fd, &place) == 0;
    if (ok && place.st_uid != ::getuid()) {
        *reason = GeneralContext::tr("it belongs to another user");
        ok = false;
    } else if (ok && (place.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        *reason = GeneralContext::tr("its permissions cannot be set to 0700: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        ok = false;
    } else if (!ok) {
        *reason = GeneralContext::tr("it cannot be opened: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ::close(fd);
    return ok;
}

// While the directory was open to others, anyone could have put a lock file
// of their own there; only a plain file of the user's is left for the lock.
bool removeForeignEntry(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat entry;
    if (::lstat(name.constData(), &entry) != 0)
        return errno == ENOENT;
    if (S_ISREG(entry.st_mode) && entry.st_uid == ::getuid())
        return true;
    return (S_ISDIR(entry.st_mode) ? ::rmdir(name.constData()) : ::unlink(name.constData())) == 0;
}

} // namespace

QString instanceLockPath(QString *problem)
{
    // The temporary directory is shared by every user, so a lock there would let
    // one user block all others; the runtime directory is the user's own.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!runtime.isEmpty())
            return runtime + QStringLiteral("/Quintara.lock");
    }
    // Without one, a directory of the user's own below the temporary
    // directory: another user could have put anything at that name before.
    const QString dir = QDir::tempPath() + QStringLiteral("/Quintara-%1").arg(qulonglong(::getuid()));
    const QString lock = dir + QStringLiteral("/Quintara.lock");
    QString reason;
    if (ensurePrivateDirectory(dir, &reason) && !removeForeignEntry(lock))
        reason = GeneralContext::tr("it holds a lock file that is not the user's");
    if (reason.isEmpty())
        return lock;
    if (problem) {
        *problem = GeneralContext::tr("Quintara cannot start: the directory \"%1\" for its single-instance lock is "
                                      "not safe (%2).")
                       .arg(dir, reason);
    }
    return QString();
}

int runApplication(QApplication &app)
{
    Q_UNUSED(app);
    std::unique_ptr<QTranslator> translator(installTranslation());
    std::unique_ptr<QTranslator> qtTranslator(
        translator ? installQtTranslation(*translator, QLibraryInfo::location(QLibraryInfo::TranslationsPath))
                   : nullptr);

    QString problem;
    const QString lockPath = instanceLockPath(&problem);
    if (lockPath.isEmpty()) {
        showError(nullptr, problem);
        return 1;
    }
    QLockFile lock(lockPath);
    if (!lock.tryLock(100)) {
        QMessageBox::warning(nullptr, GeneralContext::tr("Quintara"),
                             GeneralContext::tr("Quintara is already running. Only one instance is allowed."),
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
