/*
 * Keeps a version counter and stamps windows, records and group events with it, so that a reader
 * who knows an older version can be told what is newer. Changed records are found by comparing
 * fingerprints from a snapshot taken before the matching with the records after it. group_added
 * and group_removed use the current version without raising it, so they belong after the call that
 * raised it for the same change.
 */
#include "app/change_log.h"

#include <chrono>
#include <functional>
#include <random>
#include <type_traits>

namespace recon {

namespace {

uint64_t mix(uint64_t h, uint64_t v) {
    // boost::hash_combine's recipe, widened to 64 bits.
    return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 12) + (h >> 4));
}

// Gives each log its own id, so that a version number from another log is not mistaken for one of
// this log. The 64 bits are written as 16 hex digits, highest first: shift 60 for i = 0, shift 0
// for i = 15.
std::string new_instance() {
    std::random_device rd;
    const uint64_t now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const uint64_t v = mix((static_cast<uint64_t>(rd()) << 32) ^ rd(), now);
    static const char* HEX = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 0; i < 16; ++i) out[static_cast<size_t>(i)] = HEX[(v >> (60 - 4 * i)) & 15];
    return out;
}

}  // namespace

// Covers the match fields only; a change elsewhere in the record goes unseen. std::hash values are
// good for comparison within one run, not for storing.
uint64_t match_fingerprint(const MovementRecord& r) {
    std::hash<std::string_view> hs;
    uint64_t h = hs(r.status);
    // Adding 1 keeps a missing id apart from an id whose hash is 0.
    h = mix(h, r.match_id ? hs(*r.match_id) + 1 : 0);
    h = mix(h, hs(r.match_notes));
    h = mix(h, r.matched_with.size());
    for (const auto& item : r.matched_with) h = mix(h, std::hash<std::decay_t<decltype(item)>>{}(item));
    return h;
}

ChangeLog::ChangeLog() : instance(new_instance()) {}

void ChangeLog::window_replaced(int n, size_t count) {
    ++version;
    const size_t i = static_cast<size_t>(n - 1);
    loaded_at[i] = version;
    record_stamps[i].assign(count, version);
}

void ChangeLog::matches_reset() {
    ++version;
    matches_reset_at = version;
    // Earlier events are of no use once matches_reset_at tells readers that all groups went.
    group_events.clear();
}

MatchSnapshot ChangeLog::snapshot(const RecordList& r1, const RecordList& r2) const {
    MatchSnapshot s;
    const RecordList* lists[2] = {&r1, &r2};
    for (size_t w = 0; w < 2; ++w) {
        s.fingerprints[w].reserve(lists[w]->size());
        for (const auto& r : *lists[w]) s.fingerprints[w].push_back(match_fingerprint(r));
    }
    return s;
}

// Records are compared by position, so the snapshot must come from the same lists in the same
// order. If the version goes from 7 to 8, only records whose fingerprint differs get stamp 8.
void ChangeLog::records_changed(const MatchSnapshot& before, const RecordList& r1, const RecordList& r2) {
    ++version;
    const RecordList* lists[2] = {&r1, &r2};
    for (size_t w = 0; w < 2; ++w) {
        const auto& list = *lists[w];
        auto& stamps = record_stamps[w];
        const auto& prints = before.fingerprints[w];
        if (stamps.size() != list.size() || prints.size() != list.size()) continue;  // out of step: read whole
        for (size_t i = 0; i < list.size(); ++i)
            if (match_fingerprint(list[i]) != prints[i]) stamps[i] = version;
    }
}

void ChangeLog::group_added(const std::string& id) { group_events.push_back({version, id, true}); }

void ChangeLog::group_removed(const std::string& id) { group_events.push_back({version, id, false}); }

}  // namespace recon
