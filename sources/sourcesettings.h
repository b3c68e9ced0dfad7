#pragma once

#include "store/records.h"

#include <QDomElement>
#include <QString>
#include <QStringList>
#include <QVector>

// The options of a CSV or Excel source live in a small XML text:
//   <!DOCTYPE Settings>
//   <Settings Coder="ASCII" Separator=";" .../>
// Attributes are found by name only; their order in the text is not fixed.

// Attribute names.
extern const QString settingsRootName;          // "Settings"
extern const QString coderAttribute;            // "Coder"
extern const QString separatorAttribute;        // "Separator"
extern const QString firstLineAttribute;        // "FirstLine"
extern const QString autoTrackAttribute;        // "AutoTrackChangesCheckBox"
extern const QString autoPrintAttribute;        // "AutoPrintCheckBox"
extern const QString fixedWidthAttribute;       // "SeparateByCharCheckBox"
extern const QString sheetAttribute;            // "Sheet"
extern const QString useQuantityAttribute;      // "UseColumnWithQuantityValues"
extern const QString quantityColumnAttribute;   // "QuantityColumn"

// Marker that carries a fixed-width column's width in its field name.
extern const QString fixedWidthMarker;          // "[Символов("

// Writers: the whole text, built anew from the dialog's choices.
QString csvSettingsText(const QString &coder, const QString &separator, bool firstLine,
                        bool autoTrack, bool autoPrint, bool fixedWidth);
QString excelSettingsText(const QString &sheet, bool firstLine, bool useQuantity, int quantityColumn);

enum class SettingsParse { Ok, InvalidXml, WrongRoot };

// Parses the text without namespace processing; root gets the "Settings"
// element, parserMessage the parser's words on InvalidXml.
SettingsParse parseSourceSettings(const QString &text, QDomElement &root, QString &parserMessage);

// The readers' checks before a load: the data file exists as a regular file,
// the text parses and its root is "Settings". error gets the translated message.
bool loadReaderSettings(const QString &path, const QString &text, QDomElement &root, QString &error);

// "true" in any letter case is true; every other text and a missing attribute are false.
bool settingsFlag(const QDomElement &root, const QString &name);
// Base-10 integer; 0 when missing or not a number.
int settingsInt(const QDomElement &root, const QString &name);
// The separator: "tab" in any case stands for one TAB character.
QString settingsSeparator(const QDomElement &root);
QString separatorFromText(const QString &text);
// Codec name for a Coder value: "ASCII", "UTF-8" or "UTF-16".
QByteArray codecNameForCoder(const QString &coder);

// The plain substring tests on the stored text (no parse), as written by the writers.
bool settingsTrackChanges(const QString &settingsText);
bool settingsAutoPrint(const QString &settingsText);

// Cuts CSV lines into cells: fixed-width by the widths in the fields' names,
// else split at the separator (no quoting), else the whole line is one cell.
class CsvLineCutter
{
public:
    CsvLineCutter() = default;
    CsvLineCutter(const QList<Field> &fields, const QString &separator, bool fixedWidth);
    QStringList cut(const QString &line) const;
    int fieldCount() const { return fieldTotal; }

private:
    QVector<int> widths; // -1: the field's name carries no width and adds no cell
    QString separator;
    bool fixedWidth = false;
    int fieldTotal = 0;
};
