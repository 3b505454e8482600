// Arbitrary bytes through the PDF reader: opening, ruled tables, text lines.
// Refusing the input with std::runtime_error is fine; any other exception, a
// crash or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "pdf_extractor/pdf_extractor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        recon::SheetSet sheets = recon::extract_pdf_data(bytes);
        (void)sheets;
    } catch (const std::runtime_error&) {
    }
    return 0;
}
