/*
 * Valmoria label printer driver — C interface.
 *
 * This library is a stand-in for the printer maker's driver: it offers the
 * same functions, but "prints" by writing each print document into a spool
 * directory and its label designer is a plain XML editor.
 *
 * Conventions
 * - Every function returns int32_t: non-zero = success, 0 = failure; after a
 *   failure Get_Last_Error gives the message. The message stays until the
 *   next failure.
 * - Texts are UTF-16. An in-text is a pointer and a length in UTF-16 units
 *   (no terminating zero needed; a null pointer with length 0 is the empty
 *   text). An out-text goes into a caller-owned, zero-filled buffer; the
 *   function sets *length to the number of units written (0 on failure).
 *   The buffer size is not passed: each out-parameter below states the
 *   capacity the caller must provide. The library never writes more than
 *   that; a text that would not fit makes the call fail instead. No
 *   terminating zero is written.
 * - All calls are expected from one thread (the GUI thread), one at a time.
 *   A call made while another one is still running (the designer's dialog
 *   lets the caller's events run) fails and names the call under way;
 *   Get_Last_Error alone may always be called.
 *
 * Spool: PrintLabels writes every document, unchanged and UTF-8 encoded, to
 *   <spool>/<printer>/job-NNNNNN.xml, where <spool> is $VALMORIA_SPOOL_DIR or
 *   the generic data location + "/ValmoriaSpool" and <printer> the printer
 *   name with every character other than A-Z a-z 0-9 . - _ replaced by "_".
 *   NNNNNN (six digits or more) counts on from the jobs in the directory; a
 *   job appears only once it is written whole, and never replaces a file
 *   that is there, whoever wrote it.
 *
 * Environment switches for tests (read at every call):
 *   VALMORIA_FAIL             comma-separated function names that fail
 *   VALMORIA_FAIL_MESSAGE     last-error text of such a failure
 *                             (default "<function> failed")
 *   VALMORIA_OPEN_IDENTIFIER  when set (even empty), the identifier Open
 *                             returns for a valid printer
 *   VALMORIA_DESIGNER_MODE    "accept": return the document unchanged;
 *                             "accept-file": return $VALMORIA_DESIGNER_FILE;
 *                             "cancel": return 0; unset/empty: editor dialog
 *   VALMORIA_DESIGNER_RECEIVED  file that receives (UTF-8) every document
 *                             handed to OpenDesigner
 */
#ifndef VALMORIADRIVER_H
#define VALMORIADRIVER_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(_WIN32)
#  if defined(VALMORIA_DRIVER_BUILD)
#    define VALMORIA_API __declspec(dllexport)
#  else
#    define VALMORIA_API __declspec(dllimport)
#  endif
#else
#  define VALMORIA_API __attribute__((visibility("default")))
#endif

/* Capacities, in UTF-16 units, of the caller's out-buffers. */
#define VALMORIA_VERSION_CAPACITY 32
#define VALMORIA_ERROR_CAPACITY 1024
#define VALMORIA_SETTINGS_CAPACITY 32768
#define VALMORIA_IDENTIFIER_CAPACITY 128
#define VALMORIA_DEVICETEST_CAPACITY 1024
#define VALMORIA_DOCUMENT_CAPACITY 4194304

#ifdef __cplusplus
extern "C" {
#endif

/* First call: the system locale name (language_COUNTRY). */
VALMORIA_API int32_t Init(const char16_t *locale, int32_t localeLength);

/* Last call: forgets every setting. */
VALMORIA_API int32_t Done(void);

/* Version text; buffer of VALMORIA_VERSION_CAPACITY (32) units. */
VALMORIA_API int32_t Get_Version(char16_t *buffer, int32_t *length);

/* Message of the last failure (empty when none); buffer of
 * VALMORIA_ERROR_CAPACITY (1024) units. A longer message is cut to fit. */
VALMORIA_API int32_t Get_Last_Error(char16_t *buffer, int32_t *length);

/* Printers and their settings as XML; buffer of VALMORIA_SETTINGS_CAPACITY
 * (32768) units. */
VALMORIA_API int32_t GetParametrs(char16_t *buffer, int32_t *length);

/* Keep a setting's value (per name, letter case ignored) for the later Open,
 * DeviceTest and PrintLabels. An empty name is refused, and so is a value
 * that GetParametrs does not offer for the setting: a choice not in its list,
 * a text that is not a whole number for a numeric setting, a number outside
 * the Min/Max of the printer language in force (the one sent, or for AUTO the
 * printer's). A language setting sent before the printer or the language is
 * refused. Settings the document does not describe take any value. */
VALMORIA_API int32_t SetIntParameter(const char16_t *name, int32_t nameLength, int32_t value);
VALMORIA_API int32_t SetStringParameter(const char16_t *name, int32_t nameLength,
                                        const char16_t *value, int32_t valueLength);

/* Open the printer named by the "PrinterName" setting; its identifier goes
 * into a buffer of VALMORIA_IDENTIFIER_CAPACITY (128) units. */
VALMORIA_API int32_t Open(char16_t *identifier, int32_t *length);

/* Check that an identifier from Open names a printer that is ready. */
VALMORIA_API int32_t InitializePrinter(const char16_t *identifier, int32_t length);

/* Print a print document (XML with the root element Data) on a printer. */
VALMORIA_API int32_t PrintLabels(const char16_t *identifier, int32_t identifierLength,
                                 const char16_t *document, int32_t documentLength);

/* Test the printer chosen by the settings; two texts for the operator, each
 * in a buffer of VALMORIA_DEVICETEST_CAPACITY (1024) units; the second
 * (warnings) may be empty. */
VALMORIA_API int32_t DeviceTest(char16_t *text, int32_t *textLength,
                                char16_t *remark, int32_t *remarkLength);

/* Remove every waiting job of a printer. Trailing zero units of the
 * identifier are ignored. */
VALMORIA_API int32_t ClearPrintQueue(const char16_t *identifier, int32_t length);

/* Modal label designer on a document; resolution is the printer resolution
 * in dpi as text. Non-zero = accepted, and the edited document is in the
 * buffer of VALMORIA_DOCUMENT_CAPACITY (4194304) units; 0 = cancelled or
 * failed; Get_Last_Error tells which. */
VALMORIA_API int32_t OpenDesigner(const char16_t *document, int32_t documentLength,
                                  const char16_t *resolution, int32_t resolutionLength,
                                  char16_t *result, int32_t *resultLength);

#ifdef __cplusplus
}
#endif

#endif /* VALMORIADRIVER_H */
