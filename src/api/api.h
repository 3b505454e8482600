// The JSON API handlers. Each works on the given state; the caller holds
// STATE_LOCK for the whole call, except for the upload (see below). Client
// input that cannot be used throws BadRequest (answered 400); other failures
// propagate. A handler that can change the state answers an ActionReply: its
// reply and the record of what it did, which the caller saves.
#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/action_reply.h"
#include "api/reply.h"
#include "session/stored_rows.h"
#include "state/state.h"
#include "workbook/work_limits.h"
#include "api/upload_body.h"

namespace recon {

using Json = nlohmann::ordered_json;

Reply api_state(const AppState& state);
ActionReply api_reset_matches(AppState& state);
ActionReply api_clear_all(AppState& state);

// An upload read and prepared without the state: the new window, its reply,
// and the file as decoded with its SHA-256 (worked out beside the reading).
// A refused upload holds only its error reply.
struct PreparedUpload {
    std::optional<Reply> refused;
    Window window = Window::ledger;
    LoadedFile loaded;  // after storing: the window it replaced, to free later
    std::string reply_body;
    std::shared_ptr<const std::string> bytes;
    std::future<std::string> sha256;
};
// Reads and prepares the file within the limits (a deadline, the client
// gone), touching no state; `raw_content`, when given, is the content's
// Base64 text read in place from the request body.
PreparedUpload prepare_upload(const Json& body, const std::string_view* raw_content, const WorkLimits& limits = {});
// Stores the prepared window and resets every match (the caller holds the
// state).
ActionReply store_upload(AppState& state, PreparedUpload& upload);
// Both steps at once.
ActionReply api_upload(AppState& state, const Json& body, const WorkLimits& limits = {});
ActionReply api_upload(AppState& state, const UploadBody& body, const WorkLimits& limits = {});
ActionReply api_set_mapping(AppState& state, const Json& body);
// POST /api/exclude_row {"file_num", "row_index", "excluded" (default
// true)}: leaves a misread movement out by hand, or brings it back; the
// window is read again as after a change of mapping.
ActionReply api_exclude_row(AppState& state, const Json& body);
// POST /api/accept_reading {"file_num", "accepted" (default true)}: the
// user accepts the window's reading as it stands (or withdraws it); the
// acceptance lapses when the movements read change.
ActionReply api_accept_reading(AppState& state, const Json& body);
// GET /api/reading?file_num=N: the reading report of the window's sheet.
Reply api_reading(const AppState& state, std::string_view query);

ActionReply api_auto_reconcile(AppState& state, const Json& body);
ActionReply api_manual_match(AppState& state, const Json& body);
ActionReply api_unmatch(AppState& state, const Json& body);
Reply api_suggest(const AppState& state, const Json& body);
Reply api_reference_offers(const AppState& state);

struct PaperFiles;
// The report, the working paper first; `files` gives the heading's hashes.
Reply api_export_excel(const AppState& state, const PaperFiles& files);
Reply api_export_single(const AppState& state, std::string_view query);

// Incremental reads: GET "/api/records?file_num=N&offset=&limit=&extra=" and
// GET "/api/changes?since=V&instance=".
Reply api_records(const AppState& state, std::string_view query);
Reply api_changes(const AppState& state, std::string_view query);

ActionReply api_load_sample(AppState& state, const std::filesystem::path& base_dir);

// Shared by the handlers: the body must be an object; "file_num" (default 1)
// must convert to 1 or 2.
const Json& require_object(const Json& body);
int window_number(const Json& body);

}  // namespace recon
