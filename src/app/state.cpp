/*
 * Holds the process-wide state and the operations that keep match groups, records and header
 * choices consistent. Groups sit in slots addressed through an index by identifier, so a removal
 * leaves the other positions valid. A header row chosen by hand travels inside the mapping JSON:
 * it is added on saving and taken out again on restoring.
 */
#include "app/state.h"

#include <stdexcept>

#include "workbook/header_rows.h"


namespace recon {

AppState STATE;
// No function here takes this lock, so the caller must already hold it when working on STATE.
std::mutex STATE_LOCK;

const MatchGroup* GroupMap::find(const std::string& id) const {
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : &*slots_[it->second];
}

void GroupMap::add(MatchGroup g) {
    auto it = index_.find(g.match_id);
    if (it != index_.end()) {
        *slots_[it->second] = std::move(g);
        return;
    }
    // The index entry is made first because the next line moves `g` away; the size before
    // appending is the new slot's position.
    index_.emplace(g.match_id, slots_.size());
    slots_.emplace_back(std::move(g));
}

bool GroupMap::remove(const std::string& id) {
    auto it = index_.find(id);
    if (it == index_.end()) return false;
    // The slot is emptied, not erased, since erasing would shift the positions stored for later
    // groups.
    slots_[it->second].reset();
    index_.erase(it);
    if (index_.empty()) slots_.clear();
    return true;
}

void GroupMap::clear() {
    slots_.clear();
    index_.clear();
}

std::string LoadedFile::stored_mapping_json() const {
    auto it = chosen_header_rows.find(current_sheet);
    if (it == chosen_header_rows.end() || !mapping.is_object()) return mapping.dump();
    nlohmann::ordered_json m = mapping;
    // Rows count from 0 in memory and from 1 in the JSON: row 4 is stored as 5.
    m["header_row"] = it->second + 1;
    return m.dump();
}

void restore_chosen_header_row(LoadedFile& f) {
    if (!f.mapping.is_object()) return;
    auto it = f.mapping.find("header_row");
    if (it == f.mapping.end()) return;
    // Copied because the erase below invalidates the iterator. The key leaves the mapping even
    // when its value is then ignored.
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
    changes.matches_reset();
}

std::string AppState::window_label(int n) const {
    const std::string& name = file(n).filename;
    if (!name.empty()) return name;
    return n == 1 ? "Archivo 1" : "Archivo 2";
}

ReconciliationSummary AppState::summary() const {
    return compute_summary(file1.records, file2.records, window_label(1), window_label(2));
}

}  // namespace recon
