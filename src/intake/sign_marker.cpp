/*
 * Reads a cell as a debit or credit marker and tests whether a column consists of them, by
 * applying the cell test to a sample of its filled cells.
 */
#include "intake/sign_marker.h"

#include <string>
#include <string_view>

#include "intake/folded_key.h"

namespace recon {

namespace {

constexpr std::string_view DEBIT_MARKERS[] = {"d", "db", "deb", "debe", "debito", "debit", "dr"};
constexpr std::string_view CREDIT_MARKERS[] = {"c", "cr", "cred", "haber", "credito", "credit", "h"};
constexpr size_t SAMPLE_SIZE = 300;

}  // namespace

int sign_marker(const CellValue& value) {
    const auto* s = std::get_if<std::string>(&value);
    if (!s || s->size() > 16) return 0;
    std::string key = folded_key(*s);
    // Drops one final dot, so "db." matches "db".
    if (!key.empty() && key.back() == '.') key.pop_back();
    for (std::string_view m : DEBIT_MARKERS)
        if (key == m) return 1;
    for (std::string_view m : CREDIT_MARKERS)
        if (key == m) return -1;
    return 0;
}

bool is_sign_marker_column(const CellTable& table, size_t col) {
    if (table.kinds[col] != ColumnKind::mixed) return false;
    size_t seen = 0, markers = 0;
    for (size_t k = 0; k < table.cells[col].size() && seen < SAMPLE_SIZE; ++k) {
        const CellValue& v = table.cells[col][k];  // the stored rows: blank rows hold no marker
        if (is_missing(v)) continue;
        if (const auto* s = std::get_if<std::string>(&v); s && s->find_first_not_of(" \t") == std::string::npos)
            continue;
        ++seen;
        if (sign_marker(v) != 0) ++markers;
    }
    // The share in whole numbers: 19 of 20 pass (1900 >= 1900), 18 of 19 fail (1800 < 1805), and
    // with two values both must be markers.
    return seen >= 2 && markers * 100 >= seen * 95;
}

}  // namespace recon
