#pragma once

// Shared by the window tests of printing: the message boxes a window shows,
// the spool directory the stand-in driver prints into, and the INI limit.

#include "store/configuration.h"
#include "testutil.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSettings>

#include <functional>

// Closes every message box that opens while it lives and keeps what it said.
class BoxCollector
{
public:
    struct Box
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };
    QList<Box> boxes;
    // Runs while each box is open, before it is closed.
    std::function<void(QMessageBox *)> whileOpen;

    BoxCollector()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this]() {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                boxes << Box{box->icon(), box->windowTitle(), box->text()};
                if (whileOpen)
                    whileOpen(box);
                box->done(QMessageBox::Ok);
            }
        });
        timer.start();
    }

    QStringList texts() const
    {
        QStringList out;
        for (const Box &box : boxes)
            out << box.text;
        return out;
    }
    // "Title: text" of every box, in order.
    QStringList shown() const
    {
        QStringList out;
        for (const Box &box : boxes)
            out << box.title + QStringLiteral(": ") + box.text;
        return out;
    }

private:
    QTimer timer;
};

inline QString spoolDirectory(const QString &printer = QStringLiteral("Valmoria_LP-200"))
{
    return qEnvironmentVariable("VALMORIA_SPOOL_DIR") + QLatin1Char('/') + printer;
}

// CTest gives every test its own spool directory; without one nothing is removed.
inline void clearSpool()
{
    const QString spool = qEnvironmentVariable("VALMORIA_SPOOL_DIR");
    if (!spool.isEmpty())
        QDir(spool).removeRecursively();
}

// The print jobs the stand-in driver wrote for a printer, oldest first.
inline QStringList spooledJobs(const QString &printer = QStringLiteral("Valmoria_LP-200"))
{
    QDir dir(spoolDirectory(printer));
    QStringList out;
    for (const QString &name : dir.entryList({QStringLiteral("job-*.xml")}, QDir::Files, QDir::Name))
        out << dir.filePath(name);
    return out;
}

inline QString readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The labels of a print document as "Quantity|Field=Value|Field=Value".
inline QStringList labelsOf(const QString &document)
{
    QDomDocument dom;
    QStringList out;
    if (!dom.setContent(document))
        return {QStringLiteral("<not a document>")};
    const QDomElement labels = dom.documentElement().firstChildElement(QStringLiteral("Labels"));
    for (QDomElement label = labels.firstChildElement(); !label.isNull(); label = label.nextSiblingElement()) {
        QStringList parts{label.tagName() == QLatin1String("Label") ? label.attribute(QStringLiteral("Quantity"))
                                                                    : label.tagName()};
        for (QDomElement r = label.firstChildElement(); !r.isNull(); r = r.nextSiblingElement()) {
            parts << (r.tagName() == QLatin1String("Record") ? QString() : r.tagName())
                    + r.attribute(QStringLiteral("FieldName")) + QLatin1Char('=') + r.attribute(QStringLiteral("Value"));
        }
        out << parts.join(QLatin1Char('|'));
    }
    return out;
}

// Writes the print limit into the INI file that the next start-up reads;
// a null text removes the key (start-up then writes its default, 0).
inline void writePrintLimit(const QString &limit)
{
    QSettings settings(configurationFilePath(), QSettings::IniFormat);
    if (limit.isNull())
        settings.remove(maxPrintCountKey);
    else
        settings.setValue(maxPrintCountKey, limit);
    settings.sync();
}

// The driver switches that a case may set; cleared after every case.
inline void clearDriverSwitches()
{
    for (const char *name : {"VALMORIA_FAIL", "VALMORIA_FAIL_MESSAGE", "VALMORIA_OPEN_IDENTIFIER"})
        qunsetenv(name);
}
