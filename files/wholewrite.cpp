/*
 * Repeats writes of the unwritten rest until nothing is left; a write of zero or less fails.
 */
#include "files/wholewrite.h"

#include <QIODevice>

bool writeWhole(QIODevice &device, const QByteArray &bytes)
{
    for (qint64 from = 0; from < bytes.size();) {
        const qint64 written = device.write(bytes.constData() + from, bytes.size() - from);
        if (written <= 0)
            return false;
        from += written;
    }
    return true;
}
