// The month close over HTTP: the working paper and the proposed entries
// (page panel and downloads), the session's identity, typed balances,
// concept rules and entry accounts, matching with a difference, notes and
// review marks. The caller holds STATE_LOCK.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "api/action_reply.h"
#include "api/reply.h"
#include "api/request_fields.h"
#include "session/session_runtime.h"
#include "state/state.h"

namespace recon {

// The files behind the two windows, for the paper's heading.
struct PaperFiles {
    std::array<std::string, 2> sha256;
};
PaperFiles paper_files(const SessionRuntime& s);

// GET /api/working_paper: identity (and the one proposed from the files),
// each window's balances (opening, movements, closing, with sources), the
// paper, the proposed entries, the settings and the reasons of a difference.
Reply api_working_paper(const AppState& state, const PaperFiles& files);
// GET /api/export_working_paper: the paper alone (XLSX).
Reply api_export_working_paper(const AppState& state, const PaperFiles& files);
// GET /api/export_entries?format=xlsx|csv
Reply api_export_entries(const AppState& state, std::string_view query);

// POST /api/month_close/identity {"identity": {...}}
ActionReply api_set_identity(AppState& state, const Json& body);
// POST /api/month_close/balance {"file_num", "opening": number|null, "closing": number|null}
ActionReply api_set_balance(AppState& state, const Json& body);
// POST /api/month_close/settings {"rules"?, "entries"?, "difference_limit"?}
ActionReply api_set_close_settings(AppState& state, const Json& body);
// POST /api/match_with_difference {"selected_ids_1", "selected_ids_2", "reason", "note"}
ActionReply api_match_with_difference(AppState& state, const Json& body);
// POST /api/month_close/note {"match_id" | "record_id", "note"?, "reviewed"?}
ActionReply api_set_note(AppState& state, const Json& body);

// The heading of the paper as the sheet prints it.
struct PaperHeading;
PaperHeading paper_heading(const AppState& state, const PaperFiles& files);

}  // namespace recon
