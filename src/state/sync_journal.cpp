/*
 * Changes are stamped from one counter: window, column, row and reset changes increment `version`
 * first, then write the new number on what they touched. Group events take the current number
 * without advancing it. rewritten_columns keeps no state; it compares two lists and yields names
 * in the form columns_rewritten takes.
 */
#include "state/sync_journal.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <type_traits>

namespace recon {

namespace {

uint64_t mix(uint64_t h, uint64_t v) {
    // boost::hash_combine's recipe, widened to 64 bits.
    return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 12) + (h >> 4));
}

std::string new_instance() {
    std::random_device rd;
    const uint64_t now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const uint64_t v = mix((static_cast<uint64_t>(rd()) << 32) ^ rd(), now);
    static const char* HEX = "0123456789abcdef";
    std::string out(16, '0');
    // Highest four bits first: i = 0 shifts by 60, i = 15 by 0, so leading zeros are kept.
    for (int i = 0; i < 16; ++i) out[static_cast<size_t>(i)] = HEX[(v >> (60 - 4 * i)) & 15];
    return out;
}

}  // namespace

ChangeLog::ChangeLog() : instance(new_instance()) {}

void ChangeLog::window_replaced(int n, size_t count) {
    ++version;
    // n must be 1 or 2; 0 would wrap to a huge index.
    const size_t i = static_cast<size_t>(n - 1);
    loaded_at[i] = version;
    record_stamps[i].assign(count, version);
    // Older column stamps are dropped because the whole window now counts as new.
    column_stamps[i].clear();
}

void ChangeLog::columns_rewritten(int n, const std::vector<std::string>& names) {
    ++version;
    for (const auto& name : names) column_stamps[static_cast<size_t>(n - 1)][name] = version;
}

std::vector<std::string> ChangeLog::columns_since(int n, uint64_t since) const {
    std::vector<std::string> out;
    for (const auto& [name, at] : column_stamps[static_cast<size_t>(n - 1)])
        if (at > since) out.push_back(name);
    return out;
}

std::optional<std::vector<std::string>> rewritten_columns(const RecordList& before, const RecordList& after) {
    if (before.size() != after.size()) return std::nullopt;
    bool date = false, display = false, text = false, ref = false, amount = false;
    for (size_t i = 0; i < after.size(); ++i) {
        const MovementRecord& a = before[i];
        const MovementRecord& b = after[i];
        if (a.row_index != b.row_index || a.id != b.id) return std::nullopt;
        date = date || a.date != b.date;
        display = display || a.date_display != b.date_display;
        text = text || a.concept_ != b.concept_;
        ref = ref || a.ref != b.ref;
        // Bit for bit: a sign of zero or a NaN read differently is a change too.
        amount = amount || std::memcmp(&a.amount, &b.amount, sizeof(double)) != 0;
    }
    std::vector<std::string> out;
    for (auto [changed, name] : {std::pair{date, "date"}, std::pair{display, "date_display"}, std::pair{text, "concept"},
                                 std::pair{ref, "ref"}, std::pair{amount, "amount"}})
        if (changed) out.emplace_back(name);
    return out;
}

void ChangeLog::matches_reset() {
    ++version;
    matches_reset_at = version;
    // Events from before the reset name groups that no longer exist.
    group_events.clear();
}

void ChangeLog::rows_changed(const std::array<std::vector<size_t>, 2>& rows) {
    ++version;
    for (size_t w = 0; w < 2; ++w) {
        auto& stamps = record_stamps[w];
        for (size_t i : rows[w])
            if (i < stamps.size()) stamps[i] = version;
    }
}

// Call after the change that increments `version`; recorded earlier, the event would carry the
// previous number.
void ChangeLog::group_added(const std::string& id) { group_events.push_back({version, id, true}); }

void ChangeLog::group_removed(const std::string& id) { group_events.push_back({version, id, false}); }

}  // namespace recon
