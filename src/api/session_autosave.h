// Saving each state-changing request: what it changed is worked out from a
// small record taken before it ran and the state after it, then written with
// its audit-log entry before the reply goes out. Matching requests write only
// the records and groups they touched.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "api/request_fields.h"
#include "session/session_runtime.h"
#include "state/state.h"

namespace recon {

// Is this POST path one that changes the state?
bool changes_state(const std::string& path);

struct ActionBefore {
    int64_t next_match_id = 1;
    // For an unmatch: the group named and the records that belonged to it.
    std::string unmatch_id;
    std::vector<std::pair<int, size_t>> unmatch_records;
};

ActionBefore note_before(const std::string& path, const Json& body, const AppState& state);

// After a successful reply: saves the change. Never throws. `reply_body` is
// the reply's JSON text; its summary, when it has one, goes into the log.
// `upload_file`: an upload's file as the upload decoded and hashed it
// (without it the body's "content_b64" is decoded and hashed here).
void save_action(SessionRuntime& s, const std::string& path, const Json& body, const ActionBefore& before,
                 const AppState& state, const std::filesystem::path& base_dir, std::string_view reply_body = {},
                 const WindowSource* upload_file = nullptr);

}  // namespace recon
