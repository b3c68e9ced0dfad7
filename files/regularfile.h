#pragma once

#include <QString>

class QFile;

// The data file of a source is whatever path the operator typed or stored.
// Only a regular file (or a link to one) counts as a file: a FIFO, socket,
// device or directory is taken as no file at all, since opening or reading
// one could wait for ever.
bool isRegularFile(const QString &path);

// Opens the file's path read-only when it names a regular file; false, at
// once, for anything else. The check and the open are one step, so a path
// that turns into a FIFO in between is refused all the same.
bool openRegularFile(QFile &file);
