/*
 * Reads the driver's printer settings XML for the printer panel. parse accepts only a document
 * whose root is Settings. descendants and firstDescendant walk it and return empty results for a
 * null element, so lookups can be chained through missing parts without checks. The other helpers
 * pick the settings to show, their choices and the language that applies, check integers against a
 * setting's Min and Max, and look values up among stored rows.
 */
#include "printing/printersettingsxml.h"

#include "documents/xmllimits.h"
#include "store/translation.h"

#include <QDomNodeList>
#include <QLocale>

namespace PrinterSettingsXml {

const QString printerNameSetting = QStringLiteral("PrinterName");
const QString dpiSetting = QStringLiteral("DPI");
const QString printerLanguageSetting = QStringLiteral("Printerlanguage");
const QString autoLanguage = QStringLiteral("AUTO");

bool parse(const QString &text, QDomDocument &document, QString &message)
{
    QString parserMessage;
    if (!parseXmlDocument(document, text, &parserMessage)) {
        // message is written only on failure; on success it keeps what the caller put there.
        message = parserMessage;
        return false;
    }
    if (document.documentElement().tagName() != QLatin1String("Settings")) {
        message = GeneralContext::tr("Invalid xml document");
        return false;
    }
    return true;
}

QList<QDomElement> descendants(const QDomElement &element, const QString &tagName)
{
    QList<QDomElement> out;
    // A null element gives an empty list, so a missing Page or Language simply yields no settings.
    if (element.isNull())
        return out;
    const QDomNodeList nodes = element.elementsByTagName(tagName);
    out.reserve(nodes.count());
    for (int i = 0; i < nodes.count(); ++i)
        out << nodes.item(i).toElement();
    return out;
}

QDomElement firstDescendant(const QDomElement &element, const QString &tagName)
{
    if (element.isNull())
        return QDomElement();
    return element.elementsByTagName(tagName).item(0).toElement();
}

bool isSkippedPageSetting(const QString &name)
{
    // The names are compared ignoring letter case, so density is skipped as well.
    for (const char *skipped : {"Printspeed", "Density", "XOffset", "YOffset"}) {
        if (name.compare(QLatin1String(skipped), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<QDomElement> shownSettingElements(const QDomElement &root)
{
    QList<QDomElement> out;
    const QDomElement page = firstDescendant(root, QStringLiteral("Page"));
    // Parameter elements count at any depth below the first Page, not just its children.
    for (const QDomElement &parameter : descendants(page, QStringLiteral("Parameter"))) {
        if (!isSkippedPageSetting(parameter.attribute(QStringLiteral("Name"))))
            out << parameter;
    }
    const QDomElement extended = firstDescendant(root, QStringLiteral("ExtendedPrinterSettings"));
    const QDomElement language = firstDescendant(extended, QStringLiteral("Language"));
    out << descendants(language, QStringLiteral("ExtendedSetting"));
    return out;
}

QList<Choice> choiceListOf(const QDomElement &setting)
{
    QList<Choice> out;
    const QDomElement list = firstDescendant(setting, QStringLiteral("ChoiceList"));
    // An Item without a Value attribute gives an empty value.
    for (const QDomElement &item : descendants(list, QStringLiteral("Item")))
        out << Choice{item.text(), item.attribute(QStringLiteral("Value"))};
    return out;
}

bool isListSetting(const QDomElement &setting)
{
    return !firstDescendant(setting, QStringLiteral("ChoiceList")).isNull() || hasValueList(setting);
}

bool hasValueList(const QDomElement &setting)
{
    return !firstDescendant(setting, QStringLiteral("ValueList")).isNull();
}

bool isNumericType(const QDomElement &setting)
{
    return setting.attribute(QStringLiteral("TypeValue")).compare(QLatin1String("number"), Qt::CaseInsensitive) == 0;
}

QDomElement chooseLanguage(const QDomElement &extendedPrinterSettings, const QString &languageText,
                           const QString &printerText)
{
    const QList<QDomElement> languages = descendants(extendedPrinterSettings, QStringLiteral("Language"));
    QDomElement chosen;
    // Only the exact text AUTO takes this branch; auto in lower case is matched against language
    // names below.
    if (languageText == autoLanguage) {
        for (const QDomElement &language : languages) {
            // A Language without Brands splits into one empty brand and so fits every printer.
            const QStringList brands = language.attribute(QStringLiteral("Brands")).split(QLatin1Char(','));
            for (const QString &brand : brands) {
                if (printerText.startsWith(brand, Qt::CaseInsensitive)) {
                    chosen = language;
                    // The break leaves only the brand loop; later languages are still tried, and a
                    // later fit replaces this one.
                    break;
                }
            }
        }
        return chosen;
    }
    for (const QDomElement &language : languages) {
        // A Name of ZPL fits the language text ZPL II; a missing Name is empty and fits any text.
        if (languageText.startsWith(language.attribute(QStringLiteral("Name")), Qt::CaseInsensitive))
            return language;
    }
    return chosen;
}

int rangeBound(const QDomElement &setting, const QString &tagName)
{
    // Unlike the other lookups, only direct children are looked at.
    return setting.firstChildElement(tagName).attribute(QStringLiteral("Value")).toInt();
}

bool isAcceptableInteger(const QString &value, int minimum, int maximum)
{
    bool ok = false;
    // The base is fixed at 10, so a text such as 0x10 is not accepted.
    const int number = value.toInt(&ok, 10);
    return ok && number >= minimum && number <= maximum;
}

QString captionWithRange(const QString &caption, int minimum, int maximum)
{
    QString text = caption;
    // The first text from a space and opening parenthesis to the next closing parenthesis goes:
    // Speed (ips) becomes Speed, then Speed (from 2 to 12). Without a closing parenthesis
    // everything from the space on is cut; a parenthesis with no space before it stays.
    if (text.contains(QLatin1Char('('))) {
        const int start = text.indexOf(QLatin1String(" ("));
        if (start >= 0) {
            const int end = text.indexOf(QLatin1Char(')'), start);
            text.remove(start, end < 0 ? text.size() - start : end - start + 1);
        }
    }
    // The default locale formats the bounds, so they may carry group separators.
    const QLocale locale;
    return text + GeneralContext::tr(" (from %1 to %2)")
                      .arg(locale.toString(minimum), locale.toString(maximum));
}

QString storedValue(const QList<PrinterParameter> &stored, const QString &name, bool &found)
{
    found = false;
    QString value;
    // The loop does not stop at a match, so the last matching row wins.
    for (const PrinterParameter &row : stored) {
        if (row.name.compare(name, Qt::CaseInsensitive) == 0) {
            value = row.value;
            found = true;
        }
    }
    return value;
}

} // namespace PrinterSettingsXml
