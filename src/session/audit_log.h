// The audit log ("Bitácora"): one entry per action that changed the state,
// with its UTC time, parameters, result and the hashes of the files loaded.
// Entries are written in the same transaction as the change they describe
// and never altered afterwards.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "session/stored_rows.h"
#include "session/session_store.h"
#include "state/state.h"

namespace recon {

// The totals after an action: records matched and pending per window, and
// the number of groups. `created`/`removed` list the groups the action made
// or undid. `summary` is the summary the action's reply already carries
// (a ReconciliationSummary in its JSON form); without one it is computed.
Json log_result(const AppState& state, const std::vector<std::string>& created = {},
                const std::vector<std::string>& removed = {}, const Json* summary = nullptr);

LogEntry make_log_entry(std::string action, Json params, Json result, const AppState& state,
                        const std::array<WindowSource, 2>& sources);

// The log as one XLSX sheet.
std::string audit_log_workbook(const std::vector<LogEntry>& entries);

}  // namespace recon
