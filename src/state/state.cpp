/*
 * Holds the one application state, the look-up table behind the match groups and the steps that
 * keep the change log and the summary's figures together. GroupMap keeps groups in creation order
 * in slots and finds them through a separate hash table of slot numbers. Changes to matches go
 * first to the log, which moves the version, and then to the tally with the versions before and
 * after. The summary is read from that tally under the current version.
 */
#include "reconciler/summary.h"
#include "state/state.h"

#include <cstdint>
#include <functional>
#include <stdexcept>

#include "workbook/header_rows.h"


namespace recon {

AppState STATE;
std::mutex STATE_LOCK;

namespace {
// SIZE_MAX cannot be a position in the table, so it can stand for "not found".
constexpr size_t NONE = SIZE_MAX;
size_t id_hash(std::string_view id) { return std::hash<std::string_view>{}(id); }
}  // namespace

// Returns a position in table_, not a slot number. A REMOVED entry does not end the search, since
// an id added later may lie beyond it. The loop ends because add and make_room leave at least half
// the table EMPTY.
size_t GroupMap::entry_of(std::string_view id) const {
    if (table_.empty()) return NONE;
    const size_t mask = table_.size() - 1;
    for (size_t i = id_hash(id) & mask;; i = (i + 1) & mask) {
        const uint32_t e = table_[i];
        if (e == EMPTY) return NONE;
        if (e != REMOVED && slots_[e - 1]->match_id == id) return i;
    }
}

// table_size must be a power of two, for the mask, and larger than the number of live groups, or
// the probe would not end. REMOVED marks vanish here; emptied slots stay, so slot numbers do not
// change.
void GroupMap::rebuild(size_t table_size) {
    table_.assign(table_size, EMPTY);
    removed_ = 0;
    const size_t mask = table_size - 1;
    for (size_t s = 0; s < slots_.size(); ++s) {
        if (!slots_[s]) continue;
        size_t i = id_hash(slots_[s]->match_id) & mask;
        while (table_[i] != EMPTY) i = (i + 1) & mask;
        table_[i] = static_cast<uint32_t>(s + 1);
    }
}

// Sizes the table for what add will test: with no groups yet and 100 to come, n goes from 16 to
// 256, the first power of two not below 200.
void GroupMap::make_room(size_t more) {
    slots_.reserve(slots_.size() + more);
    size_t n = 16;
    while (n < 2 * (count_ + removed_ + more)) n <<= 1;
    if (n > table_.size()) rebuild(n);
}

// The pointer leads into slots_, so it holds only until the map is next changed.
const MatchGroup* GroupMap::find(const std::string& id) const {
    const size_t e = entry_of(id);
    return e == NONE ? nullptr : &*slots_[table_[e] - 1];
}

void GroupMap::add(MatchGroup g) {
    if (const size_t e = entry_of(g.match_id); e != NONE) {
        *slots_[table_[e] - 1] = std::move(g);
        return;
    }
    // At most half the table in use, removed entries included.
    if (2 * (count_ + removed_ + 1) > table_.size()) {
        // Counts live groups only, so a table full of removed marks may be rebuilt at the same
        // size. With 8 groups in 16 entries, the ninth gives 64, the first power of two not below
        // 36.
        size_t n = 16;
        while (n < 4 * (count_ + 1)) n <<= 1;
        rebuild(n);
    }
    const size_t mask = table_.size() - 1;
    size_t i = id_hash(g.match_id) & mask;
    while (table_[i] != EMPTY && table_[i] != REMOVED) i = (i + 1) & mask;
    // Reusing a removed entry is fine because entry_of has already shown that the id is nowhere
    // further on.
    if (table_[i] == REMOVED) --removed_;
    slots_.emplace_back(std::move(g));
    table_[i] = static_cast<uint32_t>(slots_.size());
    ++count_;
}

bool GroupMap::remove(const std::string& id) {
    const size_t e = entry_of(id);
    if (e == NONE) return false;
    slots_[table_[e] - 1].reset();
    table_[e] = REMOVED;
    --count_;
    ++removed_;
    // Removing the last group also frees its empty slots and marks, so for_each must not be
    // running over the map.
    if (count_ == 0) clear();
    return true;
}

void GroupMap::clear() {
    slots_.clear();
    table_.clear();
    count_ = removed_ = 0;
}

std::string LoadedFile::stored_mapping_json() const {
    auto it = chosen_header_rows.find(current_sheet);
    if (it == chosen_header_rows.end() || !mapping.is_object()) return mapping.dump();
    // The copy keeps "header_row" out of the live mapping; a chosen row 4 is stored as 5.
    nlohmann::ordered_json m = mapping;
    m["header_row"] = it->second + 1;
    return m.dump();
}

void restore_chosen_header_row(LoadedFile& f) {
    if (!f.mapping.is_object()) return;
    auto it = f.mapping.find("header_row");
    if (it == f.mapping.end()) return;
    // Copied before the erase, which would leave a reference dangling. The key goes even when its
    // value is unusable.
    const nlohmann::ordered_json value = *it;
    f.mapping.erase(it);
    if (!value.is_number_integer() || value.get<int64_t>() < 1) return;
    const size_t row = static_cast<size_t>(value.get<int64_t>() - 1);
    for (auto& [name, table] : f.sheets.sheets) {
        if (name != f.current_sheet) continue;
        if (row >= header_row_limit(table)) throw std::runtime_error("la fila de encabezado guardada no está en la hoja");
        table = with_header_row(table, row);
        f.chosen_header_rows[name] = row;
    }
}

void AppState::reset_all_matches() {
    for (auto* f : {&file1, &file2})
        for (auto& r : f->records) r.reset_match();
    next_match_id = 1;
    match_groups.clear();
    // The version is read before the log moves it; the tally needs both ends of the step to tell
    // whether it was up to date.
    const uint64_t from = changes.version;
    changes.matches_reset();
    tally.matches_reset(from, changes.version);
}

void AppState::rows_changed(const std::array<std::vector<size_t>, 2>& rows) {
    const uint64_t from = changes.version;
    changes.rows_changed(rows);
    tally.rows_changed(file1.records, file2.records, rows, from, changes.version);
}

std::array<std::vector<uint8_t>, 2> AppState::matched_marks() const {
    std::array<std::vector<uint8_t>, 2> marks;
    for (int n = 1; n <= 2; ++n) {
        const RecordList& records = file(n).records;
        auto& m = marks[static_cast<size_t>(n - 1)];
        m.resize(records.size());
        for (size_t i = 0; i < records.size(); ++i) m[i] = records[i].is_matched() ? 1 : 0;
    }
    return marks;
}

std::array<std::vector<size_t>, 2> AppState::rows_of_group(const std::string& match_id) const {
    std::array<std::vector<size_t>, 2> rows;
    for (int n = 1; n <= 2; ++n) {
        const RecordList& records = file(n).records;
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].match_id && *records[i].match_id == match_id) rows[static_cast<size_t>(n - 1)].push_back(i);
    }
    return rows;
}

std::array<std::vector<size_t>, 2> AppState::matched_since(const std::array<std::vector<uint8_t>, 2>& marks) const {
    std::array<std::vector<size_t>, 2> rows;
    for (int n = 1; n <= 2; ++n) {
        const RecordList& records = file(n).records;
        const auto& m = marks[static_cast<size_t>(n - 1)];
        // Positions past the end of the marks count as not matched before.
        for (size_t i = 0; i < records.size(); ++i)
            if ((i >= m.size() || !m[i]) && records[i].is_matched()) rows[static_cast<size_t>(n - 1)].push_back(i);
    }
    return rows;
}

std::string AppState::window_label(int n) const {
    const std::string& name = file(n).filename;
    if (!name.empty()) return name;
    return n == 1 ? "Archivo 1" : "Archivo 2";
}

// Const, yet it may rebuild the mutable tally, so callers need the state lock even for reading.
ReconciliationSummary AppState::summary() const {
    return tally.summary(file1.records, file2.records, changes.version, window_label(1), window_label(2));
}

}  // namespace recon
