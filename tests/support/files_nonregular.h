#pragma once

// Paths that name something other than a regular file. Opening a FIFO for
// reading waits until some other process opens it for writing, so a reader
// that treats one as a file never comes back.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

inline QStringList nonRegularFileKinds()
{
    return {QStringLiteral("fifo"), QStringLiteral("socket"), QStringLiteral("device"),
            QStringLiteral("directory"), QStringLiteral("link to a fifo")};
}

// Makes `path` (which must not exist) the thing named by kind; false when it cannot.
inline bool makeNonRegularFile(const QString &kind, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(name.constData(), 0600) == 0;
    if (kind == QLatin1String("link to a fifo")) {
        const QString target = path + QStringLiteral(".target");
        return ::mkfifo(QFile::encodeName(target).constData(), 0600) == 0 && QFile::link(target, path);
    }
    if (kind == QLatin1String("device"))
        return QFile::link(QStringLiteral("/dev/null"), path);
    if (kind == QLatin1String("directory"))
        return QDir().mkpath(path);
    if (kind == QLatin1String("socket")) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(name.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd); // the socket file stays
        return bound;
    }
    return false;
}

// Removes what makeNonRegularFile made, so that a path can be used again.
inline void removeNonRegularFile(const QString &path)
{
    QFile::remove(path + QStringLiteral(".target"));
    if (!QFile::remove(path))
        QDir(path).removeRecursively();
}
