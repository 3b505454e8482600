// Arbitrary bytes as a cell text through the four normalisation functions.
// Checks the invariants that hold for every input.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "intake/normalize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    recon::CellValue cell(text);

    std::string cleaned = recon::clean_str(cell);
    if (cleaned.size() > text.size()) std::abort();
    if (recon::clean_str(std::string_view(cleaned)) != cleaned) std::abort();  // trimming is idempotent

    double amount = recon::parse_amount(cell);
    if (!std::isfinite(amount)) std::abort();

    auto [iso, display] = recon::parse_date(cell);
    if (iso && (iso->size() != 10 || display.size() != 10)) std::abort();
    if (!iso && display != cleaned) std::abort();

    std::string key = recon::normalize_ref(cell);
    if (!key.empty() && key[0] == '0') std::abort();
    return 0;
}
