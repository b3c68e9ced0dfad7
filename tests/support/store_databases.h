#pragma once

// Writes the stored state a main window finds at start-up: the main database
// in the application data directory and the source databases of internal
// sources, each through a connection that is closed again before the window
// opens its own.

#include "documents/globalfields.h"
#include "store/directories.h"
#include "store/stores.h"
#include "store/tableaccess.h"
#include "store_sourcerecords.h"
#include "testutil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTimer>

inline QString dataDirectory()
{
    bool ok = false;
    const QString dir = appDataDirectory(ok);
    return ok ? dir : QString();
}

inline QString mainDatabaseFile()
{
    return dataDirectory() + QStringLiteral("/sw_database.sqlite");
}

// One template with the fields fa "A" and fb "B", and one internal source whose
// fields are bound to them one to one.
struct InternalSetup
{
    LabelTemplate labelTemplate;
    DataSource source;
    QList<FieldBound> bounds;

    explicit InternalSetup(const QString &sourcePath = dataDirectory(), const QString &sourceId = QStringLiteral("a5ource01"))
    {
        labelTemplate.id = QStringLiteral("ab12cd");
        labelTemplate.name = QStringLiteral("Label");
        labelTemplate.xml = QStringLiteral("<Document/>");
        labelTemplate.fields = {Field(QStringLiteral("fa"), QStringLiteral("A")),
                                Field(QStringLiteral("fb"), QStringLiteral("B"))};
        source = sourceRecord(Inside, sourceId, sourcePath, QString(),
                              {Field(sourceId + QStringLiteral("sa"), QStringLiteral("A")),
                               Field(sourceId + QStringLiteral("sb"), QStringLiteral("B"))});
        bounds = {FieldBound(sourceId, source.fields.at(0).id, labelTemplate.id, QStringLiteral("fa")),
                  FieldBound(sourceId, source.fields.at(1).id, labelTemplate.id, QStringLiteral("fb"))};
    }

    QString sourceFile() const { return sourceDatabasePath(source.path, source.id); }
};

// Runs statements on a database file through a private connection; false and
// the message of the first failing statement otherwise.
inline bool runOnFile(const QString &file, const QStringList &statements, QString *message = nullptr)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(file);
        ok = db.open();
        QSqlQuery q(db);
        for (const QString &statement : statements) {
            if (!ok)
                break;
            ok = q.exec(statement);
            if (!ok && message)
                *message = q.lastError().text() + QStringLiteral(" in ") + statement;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return ok;
}

// Texts of a select on a database file, row after row.
inline QStringList selectOnFile(const QString &file, const QString &statement)
{
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (!q.exec(statement))
                out << QStringLiteral("<failed: %1>").arg(q.lastError().text());
            while (q.next()) {
                for (int c = 0; c < q.record().count(); ++c)
                    out << q.value(c).toString();
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return out;
}

// A main database with all six tables holding the given records.
inline bool writeMainDatabase(const QList<LabelTemplate> &templates, const QList<DataSource> &sources,
                              const QList<FieldBound> &bounds, const QString &file = mainDatabaseFile())
{
    QSqlDatabase db;
    QString error;
    bool ok = openDatabase(db, file) && createFieldTable(db, error) && createFieldBoundTable(db, error)
        && createTemplateTable(db, error) && createSourceTable(db, error)
        && createGlobalFieldsTable(db, error) && createSettingsTable(db, error);
    for (const LabelTemplate &t : templates)
        ok = ok && insertTemplate(db, t, error);
    for (const DataSource &s : sources)
        ok = ok && insertSource(db, s, error);
    for (const FieldBound &b : bounds)
        ok = ok && insertFieldBound(db, b, error);
    if (!ok)
        qWarning("writeMainDatabase: %s", qPrintable(error));
    closeDatabase(db);
    return ok;
}

