#include "valmoriadriver.h"

#include "documentcheck.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QVector>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <atomic>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Texts for the operator follow the application's translation.
class ValmoriaDriver
{
    Q_DECLARE_TR_FUNCTIONS(ValmoriaDriver)
};

const char versionText[] = "1.0.0";
const QString identifierPrefix = QStringLiteral("VLP:");

struct PrinterModel
{
    const char *name;
};

// The printers this driver knows; their brands select a printer language.
const PrinterModel printerModels[] = {
    {"Valmoria LP-200"},
    {"Valmoria LP-400"},
    {"Tarvell TX-34"},
};

struct LanguageModel
{
    const char *name;
    const char *brands; // comma-separated prefixes of printer names
    int darknessMin;
    int darknessMax;
    QVector<const char *> cutModes;
};

const QVector<LanguageModel> &languageModels()
{
    static const QVector<LanguageModel> models = {
        {"VPL", "Valmoria", 0, 30, {"none", "each", "end"}},
        {"TSPL", "Tarvell,TX", 1, 15, {"none", "each", "batch"}},
    };
    return models;
}

struct Setting
{
    QString name;
    QString value;
};

struct DriverState
{
    QString locale;
    QVector<Setting> settings; // in the order first sent
    QString lastError;
};

DriverState &state()
{
    static DriverState s;
    return s;
}

int32_t fail(const QString &message)
{
    state().lastError = message;
    return 0;
}

// Tests make a function fail on purpose through the environment.
bool failureRequested(const char *function)
{
    const QStringList names = qEnvironmentVariable("VALMORIA_FAIL").split(QLatin1Char(','));
    for (const QString &name : names) {
        if (name.trimmed() == QLatin1String(function)) {
            state().lastError = qEnvironmentVariableIsSet("VALMORIA_FAIL_MESSAGE")
                ? qEnvironmentVariable("VALMORIA_FAIL_MESSAGE")
                : QStringLiteral("%1 failed").arg(QLatin1String(function));
            return true;
        }
    }
    return false;
}

// The call under way. The designer runs an event loop of its own, so the
// caller may call again before it returns; a careful driver refuses that
// rather than mix two jobs.
std::atomic<const char *> runningCall{nullptr};

class CallGuard
{
public:
    explicit CallGuard(const char *function) : function(function)
    {
        const char *running = nullptr;
        entered = runningCall.compare_exchange_strong(running, function);
        if (!entered) {
            fail(ValmoriaDriver::tr("%1 was called while %2 is still running: the driver takes one call at a time.")
                     .arg(QLatin1String(function), QLatin1String(running)));
        }
    }
    ~CallGuard()
    {
        if (entered)
            runningCall.store(nullptr);
    }
    CallGuard(const CallGuard &) = delete;
    CallGuard &operator=(const CallGuard &) = delete;
    // Refused as overlapping, or made to fail by a test.
    bool failed() const { return !entered || failureRequested(function); }

private:
    const char *function;
    bool entered = false;
};

bool readText(const char16_t *text, int32_t length, QString *out)
{
    if (length < 0 || (!text && length > 0))
        return false;
    if (length == 0)
        *out = QString();
    else if (text[0] == 0xfeff || text[0] == 0xfffe) // a byte order mark, which fromUtf16 heeds
        *out = QString::fromUtf16(text, length);
    else // the same units; fromUtf16 would copy them one byte at a time
        *out = QString(reinterpret_cast<const QChar *>(text), length);
    return true;
}

// The caller's units themselves, without a copy, for the length of the call.
bool viewText(const char16_t *text, int32_t length, QString *out)
{
    if (!text || length <= 0 || text[0] == 0xfeff || text[0] == 0xfffe)
        return readText(text, length, out);
    *out = QString::fromRawData(reinterpret_cast<const QChar *>(text), length);
    return true;
}

// Writes all of the bytes. A write that the disk cut short is followed by
// another, which then fails with the reason in the file's errorString.
bool writeAll(QIODevice &file, const QByteArray &bytes)
{
    for (qint64 from = 0; from < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + from, bytes.size() - from);
        if (written <= 0)
            return false;
        from += written;
    }
    return true;
}

// Writes the text as UTF-8 a slice at a time, so that a large job is never
// held a second time; a surrogate pair is never cut.
bool writeUtf8(QIODevice &file, const QString &text)
{
    const int slice = 1 << 20;
    for (int from = 0; from < text.size();) {
        int size = qMin(slice, text.size() - from);
        if (from + size < text.size() && text.at(from + size - 1).isHighSurrogate())
            --size;
        if (!writeAll(file, text.midRef(from, size).toUtf8()))
            return false;
        from += size;
    }
    return true;
}

QString invalidArgument(const char *name)
{
    return ValmoriaDriver::tr("Invalid text argument \"%1\".").arg(QLatin1String(name));
}

// Copies a text into a caller's buffer of the given capacity, or fails.
int32_t writeText(const QString &text, char16_t *buffer, int32_t *length, int capacity,
                  const QString &tooLong = QString())
{
    if (!buffer || !length)
        return fail(ValmoriaDriver::tr("No output buffer given."));
    if (text.size() > capacity) {
        return fail((tooLong.isEmpty()
                         ? ValmoriaDriver::tr("The result (%1 UTF-16 units) does not fit in the buffer of %2 units.")
                         : tooLong)
                        .arg(text.size())
                        .arg(capacity));
    }
    std::memcpy(buffer, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    *length = text.size();
    return 1;
}

void clearLength(int32_t *length)
{
    if (length)
        *length = 0;
}

QString settingValue(const QString &name)
{
    for (const Setting &s : state().settings) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return s.value;
    }
    return QString();
}

void storeSetting(const QString &name, const QString &value)
{
    for (Setting &s : state().settings) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) {
            s.value = value;
            return;
        }
    }
    state().settings.append({name, value});
}

bool isKnownPrinter(const QString &name)
{
    for (const PrinterModel &p : printerModels) {
        if (name == QLatin1String(p.name))
            return true;
    }
    return false;
}

// The printer chosen by the settings sent so far, or a failure message.
bool chosenPrinter(QString *printer)
{
    *printer = settingValue(QStringLiteral("PrinterName"));
    if (printer->isEmpty()) {
        fail(ValmoriaDriver::tr("No printer chosen: the PrinterName setting was not sent."));
        return false;
    }
    if (!isKnownPrinter(*printer)) {
        fail(ValmoriaDriver::tr("Unknown printer \"%1\".").arg(*printer));
        return false;
    }
    return true;
}

// The printer named by an identifier from Open, or a failure message.
bool printerOfIdentifier(const char16_t *identifier, int32_t length, QString *printer)
{
    QString text;
    if (!readText(identifier, length, &text)) {
        fail(invalidArgument("identifier"));
        return false;
    }
    while (text.endsWith(QChar(0)))
        text.chop(1);
    if (text.isEmpty()) {
        fail(ValmoriaDriver::tr("No printer identifier given."));
        return false;
    }
    if (!text.startsWith(identifierPrefix) || !isKnownPrinter(text.mid(identifierPrefix.size()))) {
        fail(ValmoriaDriver::tr("Invalid printer identifier \"%1\".").arg(text));
        return false;
    }
    *printer = text.mid(identifierPrefix.size());
    return true;
}

QStringList languagesOfPrinter(const QString &printer)
{
    QStringList result;
    for (const LanguageModel &language : languageModels()) {
        const QStringList brands = QString::fromLatin1(language.brands).split(QLatin1Char(','));
        for (const QString &brand : brands) {
            if (printer.startsWith(brand, Qt::CaseInsensitive)) {
                result.append(QLatin1String(language.name));
                break;
            }
        }
    }
    return result;
}

QString spoolDirectory(const QString &printer)
{
    QString root = qEnvironmentVariable("VALMORIA_SPOOL_DIR");
    if (root.isEmpty()) {
        root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/ValmoriaSpool");
    }
    QString safe = printer;
    for (QChar &c : safe) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')
            || c == QLatin1Char('-') || c == QLatin1Char('_');
        if (!plain)
            c = QLatin1Char('_');
    }
    return root + QLatin1Char('/') + safe;
}

QStringList spooledJobs(const QDir &dir)
{
    return dir.entryList({QStringLiteral("job-*.xml")}, QDir::Files, QDir::Name);
}

QString jobFileName(qint64 number)
{
    return QStringLiteral("job-%1.xml").arg(number, 6, 10, QLatin1Char('0'));
}

// The highest job number in the directory, 0 when it holds no job. Names
// whose number is not plain digits, or too long to go on from, are no job
// this driver numbers after.
qint64 highestJob(const QDir &dir)
{
    qint64 highest = 0;
    for (const QString &name : spooledJobs(dir)) {
        const QStringRef digits = name.midRef(4, name.size() - 8);
        bool plain = !digits.isEmpty() && digits.size() <= 18;
        for (int i = 0; plain && i < digits.size(); ++i)
            plain = digits.at(i) >= QLatin1Char('0') && digits.at(i) <= QLatin1Char('9');
        if (plain)
            highest = qMax(highest, digits.toLongLong());
    }
    return highest;
}

// The number of the job last written into each spool directory. The next
// job takes the next number without listing the directory for as long as
// that job is still there; once it is gone (printed, or the queue emptied),
// the directory's files tell again where numbering stands.
QHash<QString, qint64> &lastJobs()
{
    static QHash<QString, qint64> jobs;
    return jobs;
}

enum class Claim { Done, Taken, Failed };

// Gives the whole file `from` the name `to`, unless something already has
// that name: another job is never replaced, also when another program
// took the name a moment ago.
Claim claimName(const QString &from, const QString &to, QString *error)
{
#ifdef Q_OS_UNIX
    // A link is made only under a free name, in one step.
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
        QFile::remove(from);
        return Claim::Done;
    }
    if (errno == EEXIST)
        return Claim::Taken;
    *error = qt_error_string(errno);
    return Claim::Failed;
#else
    QFile file(from);
    if (file.rename(to))
        return Claim::Done;
    if (QFileInfo::exists(to))
        return Claim::Taken;
    *error = file.errorString();
    return Claim::Failed;
#endif
}

// Writes the document as the next job of the spool directory. It is written
// into a file of its own first and becomes a job only once it is whole, so
// that a job cut short by a full disk never shows as printed.
bool spoolJob(const QString &path, const QString &text)
{
    QDir dir(path);
    if (!dir.mkpath(QStringLiteral(".")))
        return fail(ValmoriaDriver::tr("Cannot create the print queue directory \"%1\".").arg(path));
    const auto known = lastJobs().constFind(path);
    qint64 number = known != lastJobs().constEnd() && QFileInfo::exists(dir.filePath(jobFileName(*known)))
        ? *known + 1
        : highestJob(dir) + 1;
    const auto cannotWrite = [&](const QString &reason) {
        return fail(ValmoriaDriver::tr("Cannot write the print job \"%1\": %2")
                        .arg(dir.filePath(jobFileName(number)), reason));
    };

    static int serial = 0;
    QFile part;
    do {
        part.setFileName(dir.filePath(
            QStringLiteral(".job-%1-%2.part").arg(QCoreApplication::applicationPid()).arg(++serial)));
    } while (!part.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered) && part.exists());
    if (!part.isOpen())
        return cannotWrite(part.errorString());
    // Unbuffered, so that every write is checked as it is made.
    bool written = writeUtf8(part, text);
    QString reason = part.errorString();
    if (written) {
        part.close(); // a file system that writes late may fail only here
        written = part.error() == QFileDevice::NoError;
        reason = part.errorString();
    }
    if (!written) {
        part.remove();
        return cannotWrite(reason);
    }
    for (;; ++number) {
        switch (claimName(part.fileName(), dir.filePath(jobFileName(number)), &reason)) {
        case Claim::Done:
            lastJobs().insert(path, number);
            return true;
        case Claim::Taken:
            continue;
        case Claim::Failed:
            part.remove();
            return cannotWrite(reason);
        }
    }
}

QString settingsXml()
{
    QString xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("Settings"));

    auto item = [&w](const QString &value, const QString &caption) {
        w.writeStartElement(QStringLiteral("Item"));
        w.writeAttribute(QStringLiteral("Value"), value);
        w.writeCharacters(caption);
        w.writeEndElement();
    };
    auto startParameter = [&w](const char *element, const char *name, const QString &caption,
                               const char *type) {
        w.writeStartElement(QLatin1String(element));
        w.writeAttribute(QStringLiteral("Name"), QLatin1String(name));
        w.writeAttribute(QStringLiteral("Caption"), caption);
        w.writeAttribute(QStringLiteral("TypeValue"), QLatin1String(type));
    };

    w.writeStartElement(QStringLiteral("Page"));
    w.writeAttribute(QStringLiteral("Name"), QStringLiteral("Label"));

    startParameter("Parameter", "PrinterName", ValmoriaDriver::tr("Printer"), "string");
    w.writeStartElement(QStringLiteral("ChoiceList"));
    for (const PrinterModel &p : printerModels)
        item(QLatin1String(p.name), QLatin1String(p.name));
    w.writeEndElement();
    w.writeEndElement();

    startParameter("Parameter", "DPI", ValmoriaDriver::tr("Resolution"), "number");
    w.writeStartElement(QStringLiteral("ChoiceList"));
    for (const char *dpi : {"203", "300", "600"})
        item(QLatin1String(dpi), ValmoriaDriver::tr("%1 dpi").arg(QLatin1String(dpi)));
    w.writeEndElement();
    w.writeEndElement();

    startParameter("Parameter", "Printerlanguage", ValmoriaDriver::tr("Printer language"), "string");
    w.writeStartElement(QStringLiteral("ChoiceList"));
    item(QStringLiteral("AUTO"), QStringLiteral("AUTO"));
    for (const LanguageModel &language : languageModels())
        item(QLatin1String(language.name), QLatin1String(language.name));
    w.writeEndElement();
    w.writeEndElement();

    // The application leaves the print speed to the printer.
    startParameter("Parameter", "Printspeed", ValmoriaDriver::tr("Print speed"), "number");
    w.writeStartElement(QStringLiteral("ChoiceList"));
    for (const char *speed : {"2", "4", "6"})
        item(QLatin1String(speed), ValmoriaDriver::tr("%1 in/s").arg(QLatin1String(speed)));
    w.writeEndElement();
    w.writeEndElement();

    startParameter("Parameter", "LabelGap", ValmoriaDriver::tr("Gap between labels, mm"), "number");
    w.writeEndElement();

    startParameter("Parameter", "MediaType", ValmoriaDriver::tr("Media type"), "string");
    w.writeStartElement(QStringLiteral("ChoiceList"));
    item(QStringLiteral("thermal"), ValmoriaDriver::tr("Direct thermal"));
    item(QStringLiteral("transfer"), ValmoriaDriver::tr("Thermal transfer"));
    w.writeEndElement();
    w.writeEndElement();

    w.writeEndElement(); // Page

    w.writeStartElement(QStringLiteral("ExtendedPrinterSettings"));
    for (const LanguageModel &language : languageModels()) {
        w.writeStartElement(QStringLiteral("Language"));
        w.writeAttribute(QStringLiteral("Name"), QLatin1String(language.name));
        w.writeAttribute(QStringLiteral("Brands"), QLatin1String(language.brands));

        startParameter("ExtendedSetting", "Darkness", ValmoriaDriver::tr("Darkness"), "number");
        w.writeStartElement(QStringLiteral("Min"));
        w.writeAttribute(QStringLiteral("Value"), QString::number(language.darknessMin));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("Max"));
        w.writeAttribute(QStringLiteral("Value"), QString::number(language.darknessMax));
        w.writeEndElement();
        w.writeEndElement();

        startParameter("ExtendedSetting", "CutMode", ValmoriaDriver::tr("Cutter"), "string");
        w.writeStartElement(QStringLiteral("ValueList"));
        for (const char *mode : language.cutModes)
            item(QLatin1String(mode), QLatin1String(mode));
        w.writeEndElement();
        w.writeEndElement();

        w.writeEndElement(); // Language
    }
    w.writeEndElement(); // ExtendedPrinterSettings

    w.writeEndElement(); // Settings
    w.writeEndDocument();
    return xml;
}

// What the settings XML offers for one setting.
struct Offered
{
    QString name;
    bool numeric = false;
    bool ranged = false;
    qint64 minimum = 0;
    qint64 maximum = 0;
    QStringList choices; // empty: any value of its kind
};

struct OfferedLanguage
{
    QString name;
    QVector<Offered> settings;
};

struct OfferedSettings
{
    QVector<Offered> page;
    QVector<OfferedLanguage> languages;
};

// Read back from the document GetParametrs hands out, so that what is
// accepted is exactly what is advertised.
OfferedSettings readOfferedSettings()
{
    OfferedSettings offered;
    QXmlStreamReader reader(settingsXml());
    Offered *current = nullptr;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringRef element = reader.name();
        const QXmlStreamAttributes attributes = reader.attributes();
        if (element == QLatin1String("Parameter") || element == QLatin1String("ExtendedSetting")) {
            Offered setting;
            setting.name = attributes.value(QLatin1String("Name")).toString();
            setting.numeric =
                attributes.value(QLatin1String("TypeValue")).compare(QLatin1String("number"), Qt::CaseInsensitive) == 0;
            QVector<Offered> &list = element == QLatin1String("Parameter") || offered.languages.isEmpty()
                ? offered.page
                : offered.languages.last().settings;
            list.append(setting);
            current = &list.last();
        } else if (element == QLatin1String("Language")) {
            offered.languages.append({attributes.value(QLatin1String("Name")).toString(), {}});
            current = nullptr;
        } else if (current && element == QLatin1String("Item")) {
            current->choices << attributes.value(QLatin1String("Value")).toString();
        } else if (current && (element == QLatin1String("Min") || element == QLatin1String("Max"))) {
            const qint64 value = attributes.value(QLatin1String("Value")).toLongLong();
            current->ranged = true;
            (element == QLatin1String("Min") ? current->minimum : current->maximum) = value;
        }
    }
    return offered;
}

const OfferedSettings &offeredSettings()
{
    static const OfferedSettings offered = readOfferedSettings();
    return offered;
}

const Offered *findOffered(const QVector<Offered> &settings, const QString &name)
{
    for (const Offered &setting : settings) {
        if (setting.name.compare(name, Qt::CaseInsensitive) == 0)
            return &setting;
    }
    return nullptr;
}

// The language whose settings are in force: the one sent, or with "AUTO" (or
// none sent) the last one whose brand the printer's name starts with.
const OfferedLanguage *languageInForce()
{
    QString name = settingValue(QStringLiteral("Printerlanguage"));
    if (name.isEmpty() || name.compare(QLatin1String("AUTO"), Qt::CaseInsensitive) == 0) {
        const QString printer = settingValue(QStringLiteral("PrinterName"));
        const QStringList suitable = printer.isEmpty() ? QStringList() : languagesOfPrinter(printer);
        name = suitable.isEmpty() ? QString() : suitable.last();
    }
    for (const OfferedLanguage &language : offeredSettings().languages) {
        if (!name.isEmpty() && language.name.compare(name, Qt::CaseInsensitive) == 0)
            return &language;
    }
    return nullptr;
}

// Fails with the reason when the value is not one the setting is offered with.
bool valueOffered(const Offered &setting, const QString &value, const QString &language)
{
    if (!setting.choices.isEmpty()) {
        if (setting.choices.contains(value))
            return true;
        fail(ValmoriaDriver::tr("The setting \"%1\" does not take the value \"%2\"; it takes one of: %3.")
                 .arg(setting.name, value, setting.choices.join(QStringLiteral(", "))));
        return false;
    }
    if (!setting.numeric)
        return true;
    bool isNumber = false;
    const qint64 number = value.toLongLong(&isNumber);
    if (!isNumber) {
        fail(ValmoriaDriver::tr("The setting \"%1\" takes a whole number, not \"%2\".").arg(setting.name, value));
        return false;
    }
    if (setting.ranged && (number < setting.minimum || number > setting.maximum)) {
        if (language.isEmpty()) {
            fail(ValmoriaDriver::tr("The value %1 is outside the range of the setting \"%2\": %3 to %4.")
                     .arg(number)
                     .arg(setting.name)
                     .arg(setting.minimum)
                     .arg(setting.maximum));
        } else {
            fail(ValmoriaDriver::tr("The value %1 is outside the range of the setting \"%2\": %3 to %4 for "
                                    "printer language %5.")
                     .arg(number)
                     .arg(setting.name)
                     .arg(setting.minimum)
                     .arg(setting.maximum)
                     .arg(language));
        }
        return false;
    }
    return true;
}

// A setting the driver describes takes only what it is offered with, for the
// printer and the language in force; one it does not describe takes anything.
bool settingAccepted(const QString &name, const QString &value)
{
    if (const Offered *setting = findOffered(offeredSettings().page, name))
        return valueOffered(*setting, value, QString());
    bool languageSetting = false;
    for (const OfferedLanguage &language : offeredSettings().languages)
        languageSetting = languageSetting || findOffered(language.settings, name);
    if (!languageSetting)
        return true;
    const OfferedLanguage *language = languageInForce();
    if (!language) {
        fail(ValmoriaDriver::tr("The setting \"%1\" depends on the printer language: send the printer or the "
                                "printer language first.")
                 .arg(name));
        return false;
    }
    const Offered *setting = findOffered(language->settings, name);
    if (!setting) {
        fail(ValmoriaDriver::tr("The setting \"%1\" is not offered for printer language %2.").arg(name, language->name));
        return false;
    }
    return valueOffered(*setting, value, language->name);
}

bool recordReceivedDocument(const QString &document)
{
    const QString path = qEnvironmentVariable("VALMORIA_DESIGNER_RECEIVED");
    if (path.isEmpty())
        return true;
    // Unbuffered, so that a failed write is seen at once: a failure while
    // committing buffered bytes goes unnoticed, and the cut file would be
    // put in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !writeAll(file, document.toUtf8())
        || !file.commit()) {
        fail(ValmoriaDriver::tr("Cannot record the received document in \"%1\": %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

// One data item and one static item: copying the data item, with an id and a
// field name of its own, is all it takes to add a field.
QString exampleItems(const QString &indent)
{
    return indent
        + QStringLiteral("<text id=\"field1\" fieldname=\"%1\" static=\"false\" value=\"\"/>\n")
              .arg(ValmoriaDriver::tr("Field 1").toHtmlEscaped())
        + indent
        + QStringLiteral("<text id=\"text1\" static=\"true\" value=\"%1\"/>\n")
              .arg(ValmoriaDriver::tr("Label text").toHtmlEscaped());
}

// The document the editor starts from. The editor draws nothing, so a label
// without items (no text at all, or a Formatting element holding nothing, as
// for a new template) gets the example items; everything else stays as it came.
QString startingDocument(const QString &document)
{
    if (document.trimmed().isEmpty()) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n"
                              " <Formatting Height=\"80\" Width=\"60\">\n")
            + exampleItems(QStringLiteral("  "))
            + QStringLiteral(" </Formatting>\n <Labels/>\n</Data>\n");
    }
    QXmlStreamReader reader(document);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("Data"))
        return document;
    while (!reader.atEnd() && !(reader.isStartElement() && reader.name() == QLatin1String("Formatting")))
        reader.readNext();
    if (reader.atEnd())
        return document;
    const int open = int(reader.characterOffset());
    while (reader.readNext() != QXmlStreamReader::EndElement) {
        if (!reader.isWhitespace())
            return document; // items, comments, text or a broken document
    }
    const int tag = document.lastIndexOf(QLatin1String("<Formatting"), open);
    const int lineStart = document.lastIndexOf(QLatin1Char('\n'), tag) + 1;
    const QString lead = document.mid(lineStart, tag - lineStart);
    const QString indent = lead.trimmed().isEmpty() ? lead : QString();
    const QString items = QStringLiteral("\n") + exampleItems(indent + QLatin1Char(' ')) + indent;
    if (document.midRef(open - 2, 2) == QLatin1String("/>")) // <Formatting .../>
        return document.left(open - 2) + QLatin1Char('>') + items + QStringLiteral("</Formatting>")
            + document.mid(open);
    // Only blanks lie between the tags, so the first closing tag is the one.
    return document.left(open) + items + document.mid(document.indexOf(QLatin1String("</Formatting"), open));
}

// The editor that stands in for the label designer. Returns false on cancel.
bool runDesignerDialog(const QString &input, const QString &resolution, QString *edited)
{
    const QString document = startingDocument(input);
    QDialog dialog;
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowTitle(ValmoriaDriver::tr("Label designer (%1 dpi)").arg(resolution));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(ValmoriaDriver::tr("Label document:"), &dialog));
    auto *editor = new QPlainTextEdit(&dialog);
    editor->setObjectName(QStringLiteral("documentEdit"));
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    editor->setPlainText(document);
    editor->document()->setModified(false);
    layout->addWidget(editor);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(900, 650);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (!editor->document()->isModified()) {
        *edited = document; // untouched: give back exactly what was shown
    } else {
        // The raw text keeps characters such as no-break spaces as they are.
        *edited = editor->document()->toRawText();
        edited->replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }
    return true;
}

} // namespace

extern "C" {

int32_t Init(const char16_t *locale, int32_t localeLength)
{
    CallGuard call("Init");
    if (call.failed())
        return 0;
    QString name;
    if (!readText(locale, localeLength, &name))
        return fail(invalidArgument("locale"));
    state().locale = name;
    state().settings.clear();
    return 1;
}

int32_t Done(void)
{
    CallGuard call("Done");
    if (call.failed())
        return 0;
    state().settings.clear();
    state().locale.clear();
    return 1;
}

int32_t Get_Version(char16_t *buffer, int32_t *length)
{
    clearLength(length);
    CallGuard call("Get_Version");
    if (call.failed())
        return 0;
    return writeText(QLatin1String(versionText), buffer, length, VALMORIA_VERSION_CAPACITY);
}

int32_t Get_Last_Error(char16_t *buffer, int32_t *length)
{
    clearLength(length);
    const QString message = state().lastError;
    if (failureRequested("Get_Last_Error")) {
        state().lastError = message; // keep the message a later call may still ask for
        return 0;
    }
    if (!buffer || !length)
        return 0;
    QString text = message.left(VALMORIA_ERROR_CAPACITY);
    if (text.size() < message.size() && text.at(text.size() - 1).isHighSurrogate())
        text.chop(1);
    return writeText(text, buffer, length, VALMORIA_ERROR_CAPACITY);
}

int32_t GetParametrs(char16_t *buffer, int32_t *length)
{
    clearLength(length);
    CallGuard call("GetParametrs");
    if (call.failed())
        return 0;
    return writeText(settingsXml(), buffer, length, VALMORIA_SETTINGS_CAPACITY);
}

int32_t SetIntParameter(const char16_t *name, int32_t nameLength, int32_t value)
{
    CallGuard call("SetIntParameter");
    if (call.failed())
        return 0;
    QString key;
    if (!readText(name, nameLength, &key))
        return fail(invalidArgument("name"));
    if (key.isEmpty())
        return fail(ValmoriaDriver::tr("A setting needs a name."));
    if (!settingAccepted(key, QString::number(value)))
        return 0;
    storeSetting(key, QString::number(value));
    return 1;
}

int32_t SetStringParameter(const char16_t *name, int32_t nameLength, const char16_t *value,
                           int32_t valueLength)
{
    CallGuard call("SetStringParameter");
    if (call.failed())
        return 0;
    QString key;
    QString text;
    if (!readText(name, nameLength, &key))
        return fail(invalidArgument("name"));
    if (!readText(value, valueLength, &text))
        return fail(invalidArgument("value"));
    if (key.isEmpty())
        return fail(ValmoriaDriver::tr("A setting needs a name."));
    if (!settingAccepted(key, text))
        return 0;
    storeSetting(key, text);
    return 1;
}

int32_t Open(char16_t *identifier, int32_t *length)
{
    clearLength(length);
    CallGuard call("Open");
    if (call.failed())
        return 0;
    QString printer;
    if (!chosenPrinter(&printer))
        return 0;
    const QString id = qEnvironmentVariableIsSet("VALMORIA_OPEN_IDENTIFIER")
        ? qEnvironmentVariable("VALMORIA_OPEN_IDENTIFIER")
        : identifierPrefix + printer;
    return writeText(id, identifier, length, VALMORIA_IDENTIFIER_CAPACITY);
}

int32_t InitializePrinter(const char16_t *identifier, int32_t length)
{
    CallGuard call("InitializePrinter");
    if (call.failed())
        return 0;
    QString printer;
    return printerOfIdentifier(identifier, length, &printer) ? 1 : 0;
}

int32_t PrintLabels(const char16_t *identifier, int32_t identifierLength, const char16_t *document,
                    int32_t documentLength)
{
    CallGuard call("PrintLabels");
    if (call.failed())
        return 0;
    QString printer;
    if (!printerOfIdentifier(identifier, identifierLength, &printer))
        return 0;
    QString text;
    if (!viewText(document, documentLength, &text))
        return fail(invalidArgument("document"));

    // Refuse what a printer could not render rather than spool garbage, and
    // documents that ask too much of the reader: a deep nesting, or entities
    // that add more text than a print document could need.
    const int maxDepth = 256;
    const int maxEntityText = 1 << 20;
    const DocumentCheck check = checkPrintDocument(text, maxDepth, maxEntityText);
    switch (check.problem) {
    case DocumentCheck::None:
        break;
    case DocumentCheck::TooDeep:
        return fail(ValmoriaDriver::tr("The print document is nested more than %1 levels deep.").arg(maxDepth));
    case DocumentCheck::TooMuchEntityText:
        return fail(ValmoriaDriver::tr("The print document's entities expand to more than %1 characters.")
                        .arg(maxEntityText));
    case DocumentCheck::NotWellFormed:
        return fail(ValmoriaDriver::tr("The print document is not valid XML: %1 (line %2, column %3).")
                        .arg(check.readerError)
                        .arg(check.line)
                        .arg(check.column));
    case DocumentCheck::NoDataRoot:
        return fail(ValmoriaDriver::tr("The print document has no Data root element."));
    }

    return spoolJob(spoolDirectory(printer), text) ? 1 : 0;
}

int32_t DeviceTest(char16_t *text, int32_t *textLength, char16_t *remark, int32_t *remarkLength)
{
    clearLength(textLength);
    clearLength(remarkLength);
    CallGuard call("DeviceTest");
    if (call.failed())
        return 0;
    if (!text || !textLength || !remark || !remarkLength)
        return fail(ValmoriaDriver::tr("No output buffer given."));
    QString printer;
    if (!chosenPrinter(&printer))
        return 0;

    const QStringList suitable = languagesOfPrinter(printer);
    const QString chosen = settingValue(QStringLiteral("Printerlanguage"));
    QString language = chosen;
    QStringList warnings;
    if (chosen.isEmpty() || chosen == QLatin1String("AUTO")) {
        language = suitable.isEmpty() ? ValmoriaDriver::tr("none") : suitable.last();
        if (!chosen.isEmpty())
            language = QStringLiteral("AUTO, %1").arg(language);
    } else if (!suitable.contains(chosen, Qt::CaseInsensitive)) {
        warnings.append(ValmoriaDriver::tr("The printer language \"%1\" does not suit printer \"%2\".")
                            .arg(chosen, printer));
    }
    const int waiting = spooledJobs(QDir(spoolDirectory(printer))).size();
    if (waiting > 0)
        warnings.append(ValmoriaDriver::tr("%n job(s) waiting in the print queue.", nullptr, waiting));

    QString report = ValmoriaDriver::tr("Printer \"%1\" is ready (printer language %2).").arg(printer, language);
    report += QLatin1Char('\n') + ValmoriaDriver::tr("Settings in force:");
    for (const Setting &s : state().settings)
        report += QStringLiteral("\n%1 = %2").arg(s.name, s.value);
    const QString remarks = warnings.join(QLatin1Char('\n'));

    if (report.size() > VALMORIA_DEVICETEST_CAPACITY || remarks.size() > VALMORIA_DEVICETEST_CAPACITY) {
        return fail(ValmoriaDriver::tr("The device test report is too long: %1 UTF-16 units, at most %2 fit.")
                        .arg(qMax(report.size(), remarks.size()))
                        .arg(VALMORIA_DEVICETEST_CAPACITY));
    }
    writeText(report, text, textLength, VALMORIA_DEVICETEST_CAPACITY);
    writeText(remarks, remark, remarkLength, VALMORIA_DEVICETEST_CAPACITY);
    return 1;
}

int32_t ClearPrintQueue(const char16_t *identifier, int32_t length)
{
    CallGuard call("ClearPrintQueue");
    if (call.failed())
        return 0;
    QString printer;
    if (!printerOfIdentifier(identifier, length, &printer))
        return 0;
    QDir dir(spoolDirectory(printer));
    for (const QString &name : spooledJobs(dir)) {
        if (!dir.remove(name))
            return fail(ValmoriaDriver::tr("Cannot remove the print job \"%1\".").arg(dir.filePath(name)));
    }
    return 1;
}

int32_t OpenDesigner(const char16_t *document, int32_t documentLength, const char16_t *resolution,
                     int32_t resolutionLength, char16_t *result, int32_t *resultLength)
{
    clearLength(resultLength);
    CallGuard call("OpenDesigner");
    if (call.failed())
        return 0;
    QString input;
    QString dpi;
    if (!readText(document, documentLength, &input))
        return fail(invalidArgument("document"));
    if (!readText(resolution, resolutionLength, &dpi))
        return fail(invalidArgument("resolution"));
    if (!result || !resultLength)
        return fail(ValmoriaDriver::tr("No output buffer given."));
    if (!recordReceivedDocument(input))
        return 0;

    QString output;
    const QString mode = qEnvironmentVariable("VALMORIA_DESIGNER_MODE");
    if (mode == QLatin1String("accept")) {
        output = input;
    } else if (mode == QLatin1String("accept-file")) {
        QFile file(qEnvironmentVariable("VALMORIA_DESIGNER_FILE"));
        if (!file.open(QIODevice::ReadOnly)) {
            return fail(ValmoriaDriver::tr("Cannot read the designer file \"%1\": %2")
                            .arg(file.fileName(), file.errorString()));
        }
        output = QString::fromUtf8(file.readAll());
    } else if (mode == QLatin1String("cancel")) {
        return fail(ValmoriaDriver::tr("The label designer was cancelled."));
    } else if (!mode.isEmpty()) {
        return fail(ValmoriaDriver::tr("Unknown designer mode \"%1\".").arg(mode));
    } else {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return fail(ValmoriaDriver::tr("The label designer needs a running Qt Widgets application."));
        if (!runDesignerDialog(input, dpi, &output))
            return fail(ValmoriaDriver::tr("The label designer was cancelled."));
    }
    return writeText(output, result, resultLength, VALMORIA_DOCUMENT_CAPACITY,
                     ValmoriaDriver::tr("The label document is too long: %1 UTF-16 units, the designer returns at most %2."));
}

} // extern "C"
