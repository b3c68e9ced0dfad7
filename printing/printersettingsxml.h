#pragma once

#include "store/records.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>

// Reading the printer settings XML that the driver describes its printers
// and their settings with. Names of elements and attributes are compared
// exactly; "first" means first in document order.
namespace PrinterSettingsXml {

// Setting names with a fixed place in the printer panel.
extern const QString printerNameSetting;     // "PrinterName"
extern const QString dpiSetting;             // "DPI"
extern const QString printerLanguageSetting; // "Printerlanguage"
// The language choice that lets the printer name pick the language.
extern const QString autoLanguage;           // "AUTO"

// Parses the text without namespace processing. False with the message for
// the operator: the parser's own words, or "Invalid xml document" when the
// root is missing or is not Settings.
bool parse(const QString &text, QDomDocument &document, QString &message);

// Every element of that name below `element`, at any depth, in document order.
QList<QDomElement> descendants(const QDomElement &element, const QString &tagName);
QDomElement firstDescendant(const QDomElement &element, const QString &tagName);

// Page settings the application leaves to the printer: never shown, stored or sent.
bool isSkippedPageSetting(const QString &name);

// The settings the panel shows, in order: the Parameter elements of the first
// Page (less the skipped ones), then every ExtendedSetting of the first
// Language of the first ExtendedPrinterSettings.
QList<QDomElement> shownSettingElements(const QDomElement &root);

struct Choice
{
    QString caption;
    QString value;
};
// The Items of the setting's first ChoiceList.
QList<Choice> choiceListOf(const QDomElement &setting);
// The setting is chosen from a list (it holds a ChoiceList or a ValueList).
bool isListSetting(const QDomElement &setting);
bool hasValueList(const QDomElement &setting);
// TypeValue "number" in any letter case.
bool isNumericType(const QDomElement &setting);

// The Language whose settings apply: with "AUTO" the last one whose Brands
// hold a prefix of the printer name (an empty brand fits every printer);
// otherwise the first whose Name starts the language text. Both comparisons
// ignore letter case. A null element when none fits.
QDomElement chooseLanguage(const QDomElement &extendedPrinterSettings, const QString &languageText,
                           const QString &printerText);

// The Value of the setting's first child element Min or Max; 0 when missing
// or not a number.
int rangeBound(const QDomElement &setting, const QString &tagName);
// A decimal integer within [minimum, maximum]; an empty text is not.
bool isAcceptableInteger(const QString &value, int minimum, int maximum);
// The caption without its remark in parentheses, followed by the range text.
QString captionWithRange(const QString &caption, int minimum, int maximum);

// The value of the last stored row whose name equals `name` in any letter
// case; `found` tells whether there was one.
QString storedValue(const QList<PrinterParameter> &stored, const QString &name, bool &found);

} // namespace PrinterSettingsXml
