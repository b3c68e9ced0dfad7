#pragma once

// Shared by the window tests of templates and preview: label documents, the
// stand-in designer's switches and the name prompt.

#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app_windowstart.h"
#include "sources/sourcesettings.h"
#include "testutil.h"

#include <QDomDocument>
#include <QFile>
#include <QInputDialog>
#include <QTemporaryDir>

namespace labels {

// Data items A (text) and B (barcode) and one static text; its template
// fields are fa "A" and fb "B", as in InternalSetup.
const QString twoFields = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Data><Formatting Height=\"40\" Width=\"60\">"
    "<barcode id=\"fb\" fieldname=\"B\" static=\"false\" value=\"\"/>"
    "<text id=\"fa\" fieldname=\"A\" static=\"false\" value=\"\"/>"
    "<text id=\"t0\" static=\"true\" value=\"Fixed\"/>"
    "</Formatting><Labels/></Data>");

// fa renamed, fb kept, fc added.
const QString renamedAndAdded = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Data><Formatting Height=\"40\" Width=\"60\">"
    "<barcode id=\"fb\" fieldname=\"B\" static=\"false\" value=\"\"/>"
    "<text id=\"fa\" fieldname=\"Renamed\" static=\"false\" value=\"\"/>"
    "<text id=\"fc\" fieldname=\"C\" static=\"false\" value=\"\"/>"
    "</Formatting><Labels/></Data>");

// fb removed.
const QString onlyA = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Data><Formatting Height=\"40\" Width=\"60\">"
    "<text id=\"fa\" fieldname=\"A\" static=\"false\" value=\"\"/>"
    "</Formatting><Labels/></Data>");

} // namespace labels

// The stand-in designer's mode, the document it returns and the file where it
// records what it was given. Cleared when it goes.
class DesignerSwitches
{
public:
    DesignerSwitches()
    {
        qputenv("VALMORIA_DESIGNER_RECEIVED", receivedPath().toUtf8());
        qputenv("VALMORIA_DESIGNER_FILE", dir.filePath(QStringLiteral("returned.xml")).toUtf8());
    }
    ~DesignerSwitches()
    {
        for (const char *name : {"VALMORIA_DESIGNER_MODE", "VALMORIA_DESIGNER_FILE", "VALMORIA_DESIGNER_RECEIVED"})
            qunsetenv(name);
    }
    void accept() { qputenv("VALMORIA_DESIGNER_MODE", "accept"); }
    void cancel() { qputenv("VALMORIA_DESIGNER_MODE", "cancel"); }
    void acceptReturning(const QString &document)
    {
        QFile file(dir.filePath(QStringLiteral("returned.xml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(document.toUtf8());
        qputenv("VALMORIA_DESIGNER_MODE", "accept-file");
    }
    bool opened() const { return QFile::exists(receivedPath()); }
    // The document the designer was given last.
    QString received() const
    {
        QFile file(receivedPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void forget() { QFile::remove(receivedPath()); }

private:
    QTemporaryDir dir;
    QString receivedPath() const { return dir.filePath(QStringLiteral("received.xml")); }
};

// Answers the next name prompt: the text it showed goes into `shown`, then
// `answer` is entered, or the prompt is cancelled when `answer` is null.
inline void answerNamePrompt(const QString &answer, QString *shown = nullptr, QString *title = nullptr)
{
    whenModal<QInputDialog>([=](QInputDialog *dialog) {
        if (shown)
            *shown = dialog->textValue();
        if (title)
            *title = dialog->windowTitle();
        if (answer.isNull()) {
            dialog->reject();
        } else {
            dialog->setTextValue(answer);
            dialog->accept();
        }
    });
}

inline void clickButton(QAbstractButton *button)
{
    QVERIFY(button->isVisible() && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
}

inline QStringList headersOf(const QAbstractItemModel *model)
{
    QStringList out;
    for (int c = 0; model && c < model->columnCount(); ++c)
        out << model->headerData(c, Qt::Horizontal).toString();
    return out;
}

// Column names of a data table in a source database.
inline QStringList dataTableColumns(const DataSource &source, const QString &templateId)
{
    return selectOnFile(sourceDatabasePath(source.path, source.id),
                        QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(templateId.toUpper()));
}

inline QStringList storedTemplate(const QString &id)
{
    return selectOnFile(mainDatabaseFile(), QStringLiteral("SELECT name, xml FROM TEMPLATE WHERE id = '%1'").arg(id));
}

inline QStringList storedFieldIds(const QString &parentId)
{
    return selectOnFile(mainDatabaseFile(),
                        QStringLiteral("SELECT id FROM FIELD WHERE parent_id = '%1' ORDER BY id").arg(parentId));
}

inline QList<FieldBound> storedBounds()
{
    QList<FieldBound> out;
    const QStringList cells = selectOnFile(
        mainDatabaseFile(), QStringLiteral("SELECT source_id, source_field_id, template_id, template_field_id FROM FIELDBOUND"));
    for (int i = 0; i + 3 < cells.size(); i += 4)
        out << FieldBound(cells.at(i), cells.at(i + 1), cells.at(i + 2), cells.at(i + 3));
    return out;
}

inline QList<FieldBound> boundsOfTemplate(const QList<FieldBound> &bounds, const QString &templateId)
{
    QList<FieldBound> out;
    for (const FieldBound &bound : bounds) {
        if (bound.templateId == templateId)
            out << bound;
    }
    return out;
}

inline QStringList fieldNames(const QList<Field> &fields)
{
    QStringList out;
    for (const Field &field : fields)
        out << field.name;
    return out;
}

// A CSV source "File" of the fields c1 "First" and c2 "Second" on the file `path`.
inline DataSource csvSourceOnFile(const QString &path)
{
    DataSource file = sourceRecord(Csv, QStringLiteral("c5vsource"), path,
                                   csvSettingsText(QStringLiteral("UTF-8"), QStringLiteral(";"), false, false, false, false),
                                   {Field(QStringLiteral("c1"), QStringLiteral("First")), Field(QStringLiteral("c2"), QStringLiteral("Second"))});
    file.name = QStringLiteral("File");
    return file;
}
