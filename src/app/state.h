// The application state: both windows, the match groups and the one lock
// that serialises every API request.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "reconciler/cell_table.h"
#include "reconciler/records.h"

namespace recon {

struct LoadedFile {
    std::string filename;
    SheetSet sheets;
    std::string current_sheet;
    nlohmann::ordered_json mapping = nlohmann::ordered_json::object();
    RecordList records;
    std::optional<CellTable> df;  // copy of sheets[current_sheet]; see current_table()

    bool loaded() const { return !sheets.empty(); }
};

// Match groups in order of creation, looked up by identifier.
struct GroupMap {
    std::vector<MatchGroup> groups;

    MatchGroup* find(const std::string& id);
    void add(MatchGroup g);  // replaces in place when the id exists
    bool remove(const std::string& id);
    void clear() { groups.clear(); }
    size_t size() const { return groups.size(); }
};

struct AppState {
    LoadedFile file1;
    LoadedFile file2;
    int64_t next_match_id = 1;
    GroupMap match_groups;

    LoadedFile& file(int n) { return n == 1 ? file1 : file2; }
    const LoadedFile& file(int n) const { return n == 1 ? file1 : file2; }

    // Resets the match fields of every record of both windows, restarts the
    // group numbering and drops every group.
    void reset_all_matches();
    // Window label for summaries: the file name, or "Archivo n".
    std::string window_label(int n) const;
    ReconciliationSummary summary() const;
};

}  // namespace recon
