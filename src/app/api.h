// The JSON API handlers. Each works on the given state; the caller holds
// STATE_LOCK for the whole call. Client input that cannot be used throws
// BadRequest (answered 400); other failures propagate.
#pragma once

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/reply.h"
#include "app/state.h"

namespace recon {

using Json = nlohmann::ordered_json;

Reply api_state(const AppState& state);
Reply api_reset_matches(AppState& state);
Reply api_clear_all(AppState& state);

Reply api_upload(AppState& state, const Json& body);
Reply api_set_mapping(AppState& state, const Json& body);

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
