#include "intake/record_position.h"

#include <algorithm>
#include <charconv>

namespace recon {

namespace {

// The row number an identifier ends with ("A1_37" -> 37): digits after the
// last '_', without leading zeros.
std::optional<int64_t> row_number(std::string_view id) {
    const size_t cut = id.rfind('_');
    if (cut == std::string_view::npos) return std::nullopt;
    const std::string_view digits = id.substr(cut + 1);
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    int64_t n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return n;
}

}  // namespace

std::optional<size_t> record_position(const RecordList& records, std::string_view id) {
    if (const auto row = row_number(id)) {
        // The first record at or after that row, if the list is in row order.
        const auto it = std::lower_bound(records.begin(), records.end(), *row,
                                         [](const MovementRecord& r, int64_t n) { return r.row_index < n; });
        if (it != records.end() && it->row_index == *row && it->id == id) {
            // The first of the records with the id: one before it would be
            // out of row order, so the list is searched whole.
            if (it == records.begin() || (it - 1)->row_index < *row) return static_cast<size_t>(it - records.begin());
        }
    }
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].id == id) return i;
    return std::nullopt;
}

}  // namespace recon
