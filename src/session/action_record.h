// What a state-changing request did, told by the handler that did it: the
// action's name for the audit log, the parameters it used, the windows,
// records and groups it changed, and each uploaded file as it was decoded
// and hashed. Saving a change writes exactly this, with its log entry.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "intake/window.h"
#include "session/session_runtime.h"
#include "session/stored_rows.h"
#include "state/state.h"

namespace recon {

struct ActionRecord {
    std::string action;                             // as the log names it
    nlohmann::ordered_json params = nlohmann::ordered_json::object();  // what the action used
    bool windows_dropped = false;                   // both windows emptied first
    std::vector<std::pair<Window, WindowSource>> files;  // windows replaced by these files
    std::optional<Window> reread;                   // a window read again (sheet, columns)
    bool matches_reset = false;                     // every group undone, numbering from 1
    std::vector<std::string> groups_added;          // in the order made
    std::vector<std::string> groups_removed;
    // Records whose match fields changed besides those of the groups added.
    std::vector<std::pair<Window, size_t>> records;
    // The summary after the action, when the action worked it out.
    std::optional<ReconciliationSummary> summary;
    // `records` names every record whose match fields changed, those of the
    // groups added too, in window order: the save looks for no others.
    bool records_complete = false;
};

// Saves the record's change with its audit-log entry. Never throws: a
// change that cannot be written is kept for the next whole save.
void save_action(SessionRuntime& s, const AppState& state, const ActionRecord& record);

}  // namespace recon
