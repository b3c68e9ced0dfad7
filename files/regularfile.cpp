/*
 * Opens only regular files for reading, never waiting on a FIFO or device. On Unix, one descriptor
 * is opened non-blocking, type-checked, switched back to blocking and handed to QFile; elsewhere,
 * a QFileInfo check comes first.
 */
#include "files/regularfile.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool isRegularFile(const QString &path)
{
    // QFileInfo follows links and calls only a regular file a file.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool openRegularFile(QFile &file)
{
    const QString path = file.fileName();
    if (path.isEmpty())
        return false;
#ifdef Q_OS_UNIX
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    int fd;
    // Retried while a signal interrupts open (EINTR).
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    // Clearing O_NONBLOCK lets QFile read in ordinary blocking mode.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    // AutoCloseHandle makes QFile close fd from now on; if the open fails, fd is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    return isRegularFile(path) && file.open(QIODevice::ReadOnly);
#endif
}
