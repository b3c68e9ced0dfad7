/*
 * Finds the platform's writable application data and configuration directories, creating them when
 * missing. On failure, the data variant returns a translated message instead of the path, while
 * the configuration variant returns an empty string.
 */
#include "store/directories.h"

#include "store/translation.h"

#include <QDir>
#include <QStandardPaths>

namespace {
bool ensureDirectory(const QString &path)
{
    QDir dir(path);
    // Creates the directory and any missing parents; a directory that already exists counts as
    // success.
    return dir.exists() || dir.mkpath(QStringLiteral("."));
}
} // namespace

QString appDataDirectory(bool &ok)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // ok stays false on both early returns, so callers must check it before treating the returned
    // text as a path.
    ok = false;
    if (path.isEmpty())
        return GeneralContext::tr("Failed to find writable location for application data.");
    if (!ensureDirectory(path))
        return GeneralContext::tr("Failed to create application data directory.");
    ok = true;
    return path;
}

QString appConfigDirectory()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (path.isEmpty() || !ensureDirectory(path))
        return QString();
    return path;
}
