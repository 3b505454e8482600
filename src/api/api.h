// The JSON API handlers. Each works on the given state; the caller holds
// STATE_LOCK for the whole call, except for the upload (see below). Client input that cannot be used throws
// BadRequest (answered 400); other failures propagate.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/reply.h"
#include "session/stored_rows.h"
#include "state/state.h"
#include "workbook/work_limits.h"
#include "api/upload_body.h"

namespace recon {

using Json = nlohmann::ordered_json;

Reply api_state(const AppState& state);
Reply api_reset_matches(AppState& state);
Reply api_clear_all(AppState& state);

// How an upload runs besides its body: the lock to take only for storing the
// new window (none when the caller holds the state already), and the limits
// of the reading (a deadline, the client gone).
struct UploadContext {
    std::mutex* state_lock = nullptr;
    WorkLimits limits;
    // Called under the lock just before and just after the new window is
    // stored (for saving the change). `file` is the uploaded file as it was
    // decoded, with its SHA-256, worked out beside the reading of the file.
    std::function<void(const AppState&)> before_store;
    std::function<void(const AppState&, std::string_view reply_body, const WindowSource& file)> after_store;
};
// Reads and prepares the file without touching the state, then stores the
// window under `context.state_lock`.
Reply api_upload(AppState& state, const Json& body, const UploadContext& context = {});
// The same, with the content's Base64 text read in place from the request body.
Reply api_upload(AppState& state, const UploadBody& body, const UploadContext& context = {});
Reply api_set_mapping(AppState& state, const Json& body);
// GET /api/reading?file_num=N: the reading report of the window's sheet.
Reply api_reading(const AppState& state, std::string_view query);

Reply api_auto_reconcile(AppState& state, const Json& body);
Reply api_manual_match(AppState& state, const Json& body);
Reply api_unmatch(AppState& state, const Json& body);
Reply api_suggest(const AppState& state, const Json& body);

Reply api_export_excel(const AppState& state);
Reply api_export_single(const AppState& state, std::string_view query);

// Incremental reads: GET "/api/records?file_num=N&offset=&limit=&extra=" and
// GET "/api/changes?since=V&instance=".
Reply api_records(const AppState& state, std::string_view query);
Reply api_changes(const AppState& state, std::string_view query);

Reply api_load_sample(AppState& state, const std::filesystem::path& base_dir);

// Shared by the handlers: the body must be an object; "file_num" (default 1)
// must convert to 1 or 2.
const Json& require_object(const Json& body);
int window_number(const Json& body);

}  // namespace recon
