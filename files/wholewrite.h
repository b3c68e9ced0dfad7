#pragma once

#include <QByteArray>

class QIODevice;

// Writes all of the bytes to a file opened unbuffered. A buffered write
// that fails is seen only when the buffer is flushed, and QSaveFile's
// commit does not look at that failure, so a file cut short by a full disk
// would take the place of the old one. A write the disk cuts short is
// followed by another, which then fails with the reason in the device's
// errorString. False when not everything was written.
bool writeWhole(QIODevice &device, const QByteArray &bytes);
