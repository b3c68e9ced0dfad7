#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

// Conversions between the driver library's UTF-16 buffers and Qt texts, and
// the plain calls that the main window makes through them. Every function
// here calls the driver on the calling thread (the GUI thread).

// All units of the string as they are: zero units included, and a leading
// U+FEFF or U+FFFE is a unit of the text, not a byte-order mark.
QString wstringToQString(const std::u16string &text);

// Reads one text out of the driver: a zero-filled buffer of `capacity`
// units, the length set to 0 before the call, then the first `length` units
// (a length beyond the buffer keeps the buffer and pads it with zero units).
// `result` receives what the driver function returned.
QString readDriverText(int capacity, const std::function<int32_t(char16_t *, int32_t *)> &call,
                       int32_t *result = nullptr);

// The driver's message for its last failure.
QString driverLastError();
// The driver's version text (Get_Version).
QString driverVersion();
// The driver's printer settings XML; a failing driver gives an empty or
// partial text, which the callers reject as XML.
QString driverSettingsXml();

// SetStringParameter and SetIntParameter; false when the driver refused.
bool driverSetStringParameter(const QString &name, const QString &value);
bool driverSetIntParameter(const QString &name, int32_t value);

// Open on the printer named by the PrinterName setting sent before; false
// when it failed. The identifier is the text the driver returned.
bool driverOpen(QString &identifier);
bool driverInitializePrinter(const QString &identifier);
bool driverPrintLabels(const QString &identifier, const QString &document);
// DeviceTest with the settings sent before; the second text may be empty.
bool driverDeviceTest(QString &text, QString &remark);
// Empties a printer's queue. The identifier is passed whole, followed by a
// zero unit, however long it is.
bool driverClearPrintQueue(const QString &identifier);
