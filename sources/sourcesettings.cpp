/*
 * Writes and reads the XML settings text stored with a source, and cuts CSV lines into cells. The
 * writers set every option as an attribute of one Settings root. parseSourceSettings checks that
 * root, and the reader helpers turn attributes back into flags, numbers, separators and codec
 * names; a missing attribute reads as false, 0 or empty. CsvLineCutter is built once from the
 * fields, then splits each line either at the separator or by the widths that fixed-width field
 * names carry after fixedWidthMarker.
 */
#include "sources/sourcesettings.h"

#include "documents/xmllimits.h"
#include "files/regularfile.h"
#include "store/translation.h"

#include <QDomDocument>

const QString settingsRootName = QStringLiteral("Settings");
// These attribute names are the stored format: renaming one makes saved values read as missing.
const QString coderAttribute = QStringLiteral("Coder");
const QString separatorAttribute = QStringLiteral("Separator");
const QString firstLineAttribute = QStringLiteral("FirstLine");
const QString autoTrackAttribute = QStringLiteral("AutoTrackChangesCheckBox");
const QString autoPrintAttribute = QStringLiteral("AutoPrintCheckBox");
const QString fixedWidthAttribute = QStringLiteral("SeparateByCharCheckBox");
const QString sheetAttribute = QStringLiteral("Sheet");
const QString useQuantityAttribute = QStringLiteral("UseColumnWithQuantityValues");
const QString quantityColumnAttribute = QStringLiteral("QuantityColumn");
// Separates a fixed-width field's name from its width; the name then ends in the width and ")]".
const QString fixedWidthMarker = QStringLiteral("[Символов(");

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString documentText(const QDomElement &element, QDomDocument &document)
{
    // The element becomes the document's root; toString(1) indents nested nodes by one space.
    document.appendChild(element);
    return document.toString(1);
}

} // namespace

QString csvSettingsText(const QString &coder, const QString &separator, bool firstLine,
                        bool autoTrack, bool autoPrint, bool fixedWidth)
{
    QDomDocument document(settingsRootName);
    QDomElement root = document.createElement(settingsRootName);
    root.setAttribute(coderAttribute, coder);
    root.setAttribute(separatorAttribute, separator);
    // Flags are written as lowercase true or false, the forms settingsFlag and
    // settingsTrackChanges look for.
    root.setAttribute(firstLineAttribute, boolText(firstLine));
    root.setAttribute(autoTrackAttribute, boolText(autoTrack));
    root.setAttribute(autoPrintAttribute, boolText(autoPrint));
    root.setAttribute(fixedWidthAttribute, boolText(fixedWidth));
    return documentText(root, document);
}

QString excelSettingsText(const QString &sheet, bool firstLine, bool useQuantity, int quantityColumn)
{
    QDomDocument document(settingsRootName);
    QDomElement root = document.createElement(settingsRootName);
    root.setAttribute(sheetAttribute, sheet);
    root.setAttribute(firstLineAttribute, boolText(firstLine));
    root.setAttribute(useQuantityAttribute, boolText(useQuantity));
    // The quantity column is its index in the column list, read back by settingsInt.
    root.setAttribute(quantityColumnAttribute, quantityColumn);
    return documentText(root, document);
}

SettingsParse parseSourceSettings(const QString &text, QDomElement &root, QString &parserMessage)
{
    QDomDocument document;
    // Text that is not XML gives the parser's message; a root that is missing or not named
    // Settings gives WrongRoot.
    if (!parseXmlDocument(document, text, &parserMessage))
        return SettingsParse::InvalidXml;
    root = document.documentElement();
    if (root.isNull() || root.tagName() != settingsRootName)
        return SettingsParse::WrongRoot;
    return SettingsParse::Ok;
}

bool loadReaderSettings(const QString &path, const QString &text, QDomElement &root, QString &error)
{
    // Unlike readDialogSettings this shows nothing: it fails first when the path is not a regular
    // file, and leaves a translated message in error for the caller.
    if (!isRegularFile(path)) {
        error = GeneralContext::tr("Source file does not exist!");
        return false;
    }
    QString message;
    switch (parseSourceSettings(text, root, message)) {
    case SettingsParse::InvalidXml:
        error = GeneralContext::tr("Invalid XML: %1").arg(message);
        return false;
    case SettingsParse::WrongRoot:
        error = GeneralContext::tr("Empty XML root element!");
        return false;
    case SettingsParse::Ok:
        break;
    }
    return true;
}

bool settingsFlag(const QDomElement &root, const QString &name)
{
    // Compared without case; a missing attribute is empty and reads as false.
    return root.attribute(name).toLower() == QLatin1String("true");
}

int settingsInt(const QDomElement &root, const QString &name)
{
    // A missing or non-numeric attribute gives 0.
    return root.attribute(name).toInt(nullptr, 10);
}

QString separatorFromText(const QString &text)
{
    // "tab" in any case means the tab character; any other text, empty included, is the separator
    // as typed.
    if (text.compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("\t");
    return text;
}

QString settingsSeparator(const QDomElement &root)
{
    return separatorFromText(root.attribute(separatorAttribute));
}

QByteArray codecNameForCoder(const QString &coder)
{
    // Tested in this order on the encoding text; a text naming neither ascii nor utf-8 reads as
    // UTF-16.
    if (coder.contains(QLatin1String("ascii"), Qt::CaseInsensitive))
        return QByteArrayLiteral("ASCII");
    if (coder.contains(QLatin1String("utf-8"), Qt::CaseInsensitive))
        return QByteArrayLiteral("UTF-8");
    return QByteArrayLiteral("UTF-16");
}

bool settingsTrackChanges(const QString &settingsText)
{
    // A plain search of the raw text with no XML parse, so only a lowercase true in double quotes,
    // as the writer emits it, counts.
    return settingsText.contains(QStringLiteral("AutoTrackChangesCheckBox=\"true\""));
}

bool settingsAutoPrint(const QString &settingsText)
{
    return settingsText.contains(QStringLiteral("AutoPrintCheckBox=\"true\""));
}

CsvLineCutter::CsvLineCutter(const QList<Field> &fields, const QString &separator, bool fixedWidth)
    : separator(separator), fixedWidth(fixedWidth), fieldTotal(fields.size())
{
    // Separator mode needs no widths.
    if (!fixedWidth)
        return;
    widths.reserve(fields.size());
    for (const Field &field : fields) {
        const QStringList parts = field.name.split(fixedWidthMarker, Qt::KeepEmptyParts, Qt::CaseSensitive);
        // A name must split into exactly two parts at the marker; any other field gets width -1
        // and later no cell. Example: Code, the marker, then 5)] splits into Code and 5)], and
        // removing ")]" leaves 5.
        if (parts.size() != 2) {
            widths << -1;
            continue;
        }
        // A width that is not a number reads as 0 and gives an empty cell.
        QString width = parts.at(1);
        width.remove(QStringLiteral(")]"));
        // A negative width would take the whole rest of the line; treat it as empty.
        widths << qMax(0, width.toInt(nullptr, 10));
    }
}

QStringList CsvLineCutter::cut(const QString &line) const
{
    if (fixedWidth) {
        QStringList cells;
        cells.reserve(widths.size());
        int position = 0;
        // Cells are taken end to end from the line's start, and a width running past the end takes
        // what is left. Example: widths 3 and 2 give abc and d from abcd, or ab and an empty cell
        // from ab. Fields with width -1 are skipped, so the list can be shorter than the fields.
        for (int width : widths) {
            if (width < 0)
                continue;
            const int taken = qMin(width, line.size() - position);
            cells << line.mid(position, taken);
            position += taken;
        }
        return cells;
    }
    // With no separator the whole line is one cell; empty parts are kept, so a;;b gives three
    // cells.
    if (separator.isEmpty())
        return QStringList{line};
    return line.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
}
