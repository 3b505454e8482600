#include "app/state.h"


namespace recon {

AppState STATE;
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
    index_.emplace(g.match_id, slots_.size());
    slots_.emplace_back(std::move(g));
}

bool GroupMap::remove(const std::string& id) {
    auto it = index_.find(id);
    if (it == index_.end()) return false;
    slots_[it->second].reset();
    index_.erase(it);
    if (index_.empty()) slots_.clear();
    return true;
}

void GroupMap::clear() {
    slots_.clear();
    index_.clear();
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
