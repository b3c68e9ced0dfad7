#include "printing/driverbridge.h"

#include "driver/valmoriadriver.h"

#include <vector>

namespace {

const char16_t *units(const QString &text)
{
    return reinterpret_cast<const char16_t *>(text.utf16());
}

// The first `length` units of a driver's buffer; a length beyond the buffer
// pads it with zero units, a negative one gives an empty text. A driver that
// claims more than twice its buffer is broken: padding further would only
// exhaust memory.
QString cutBuffer(std::u16string &buffer, int32_t length)
{
    const qint64 limit = 2 * qint64(buffer.size());
    buffer.resize(size_t(qBound<qint64>(0, length, limit)), u'\0');
    return wstringToQString(buffer);
}

} // namespace

QString wstringToQString(const std::u16string &text)
{
    // Unit by unit: fromUtf16 would take a leading U+FEFF or U+FFFE for a
    // byte-order mark, dropping the one and byte-swapping the text after the other.
    return QString(reinterpret_cast<const QChar *>(text.data()), int(text.size()));
}

QString readDriverText(int capacity, const std::function<int32_t(char16_t *, int32_t *)> &call,
                       int32_t *result)
{
    std::u16string buffer(size_t(capacity), u'\0');
    int32_t length = 0;
    const int32_t returned = call(&buffer[0], &length);
    if (result)
        *result = returned;
    return cutBuffer(buffer, length);
}

QString driverLastError()
{
    return readDriverText(VALMORIA_ERROR_CAPACITY, [](char16_t *buffer, int32_t *length) {
        return Get_Last_Error(buffer, length);
    });
}

QString driverVersion()
{
    // One unit more than the version needs, so the text always ends in a zero.
    return readDriverText(VALMORIA_VERSION_CAPACITY + 1, [](char16_t *buffer, int32_t *length) {
        return Get_Version(buffer, length);
    });
}

QString driverSettingsXml()
{
    return readDriverText(VALMORIA_SETTINGS_CAPACITY, [](char16_t *buffer, int32_t *length) {
        return GetParametrs(buffer, length);
    });
}

bool driverSetStringParameter(const QString &name, const QString &value)
{
    return SetStringParameter(units(name), name.size(), units(value), value.size()) != 0;
}

bool driverSetIntParameter(const QString &name, int32_t value)
{
    return SetIntParameter(units(name), name.size(), value) != 0;
}

bool driverOpen(QString &identifier)
{
    int32_t result = 0;
    identifier = readDriverText(VALMORIA_IDENTIFIER_CAPACITY, [](char16_t *buffer, int32_t *length) {
        return Open(buffer, length);
    }, &result);
    return result != 0;
}

bool driverInitializePrinter(const QString &identifier)
{
    return InitializePrinter(units(identifier), identifier.size()) != 0;
}

bool driverPrintLabels(const QString &identifier, const QString &document)
{
    return PrintLabels(units(identifier), identifier.size(), units(document), document.size()) != 0;
}

bool driverDeviceTest(QString &text, QString &remark)
{
    std::u16string first(size_t(VALMORIA_DEVICETEST_CAPACITY), u'\0');
    std::u16string second(size_t(VALMORIA_DEVICETEST_CAPACITY), u'\0');
    int32_t firstLength = 0;
    int32_t secondLength = 0;
    const int32_t result = DeviceTest(&first[0], &firstLength, &second[0], &secondLength);
    text = cutBuffer(first, firstLength);
    remark = cutBuffer(second, secondLength);
    return result != 0;
}

bool driverClearPrintQueue(const QString &identifier)
{
    // Open may hand out identifiers of up to 128 units; a fixed buffer would
    // cut a long one and clear some other printer's queue, or none.
    std::vector<char16_t> buffer(size_t(identifier.size()) + 1, u'\0');
    std::copy(units(identifier), units(identifier) + identifier.size(), buffer.begin());
    return ClearPrintQueue(buffer.data(), identifier.size()) != 0;
}
