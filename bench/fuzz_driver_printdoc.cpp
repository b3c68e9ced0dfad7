// Fuzzing program of the driver's print document check: the plain scan that
// PrintLabels tries first must never pass a document that the XML reader
// refuses (or finds too deep, or without the Data root). Built with
// -DQUINTARA_FUZZ=ON as fuzz_driver_printdoc; the seeds are the print
// documents of tests/data (printdoc_*.xml). See the README's development notes.
//
// An input whose first byte is odd is read as UTF-16 units, so that lone
// surrogates and any other unit reach the scan; otherwise as UTF-8.

#include "driver/documentcheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    QString text;
    if (data[0] & 1) {
        text.resize(int((size - 1) / 2));
        std::memcpy(text.data(), data + 1, size_t(text.size()) * 2);
    } else {
        text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), int(size - 1));
    }
    // A low limit as well, so that the depth is fuzzed without deep inputs.
    for (const int maxDepth : {256, 3}) {
        if (!plainPrintDocument(text, maxDepth))
            continue;
        const DocumentCheck check = readPrintDocument(text, maxDepth, 1 << 20);
        if (check.problem != DocumentCheck::None) {
            std::fprintf(stderr, "the plain scan passed what the reader refuses (%d, depth %d): %s\n",
                         int(check.problem), maxDepth, qPrintable(check.readerError));
            std::abort();
        }
    }
    checkPrintDocument(text, 256, 1 << 20);
    return 0;
}
