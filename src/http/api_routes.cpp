/*
 * Maps a request's method and path to the function that answers it. The router cuts the query off
 * the path, calls find_api_route, and picks the arguments to pass by the type held in the row's
 * variant. Each lambda adapts one api_ function to the signature its route type fixes, dropping
 * the arguments that function has no use for. The table is constant and keeps no state: the
 * application state and the session come in as arguments, and the router holds STATE_LOCK while it
 * calls these handlers.
 */
#include "http/api_routes.h"

#include "api/api.h"
#include "api/api_month_close.h"
#include "api/api_session.h"
#include "http/router.h"

namespace recon {

namespace {

// The lambdas capture nothing, so each converts to the plain function pointer its route type
// holds. The route type decides what the router does around the call: only a ChangeRoute returns a
// record for it to save, and UploadRoute has no function because do_POST runs the upload itself.
// do_GET answers 404 for a row that is neither ReadRoute nor SessionRoute, so a change has to be
// registered under POST. GET handlers receive an empty JSON object as body, and POST handlers an
// empty query.
const ApiRoute ROUTES[] = {
    {"GET", "/api/state", ReadRoute{[](const AppState& s, const Json&, std::string_view) { return api_state(s); }}},
    {"GET", "/api/records", ReadRoute{[](const AppState& s, const Json&, std::string_view q) { return api_records(s, q); }}},
    {"GET", "/api/changes", ReadRoute{[](const AppState& s, const Json&, std::string_view q) { return api_changes(s, q); }}},
    {"GET", "/api/reading", ReadRoute{[](const AppState& s, const Json&, std::string_view q) { return api_reading(s, q); }}},
    {"GET", "/api/export_excel",
     SessionRoute{[](SessionRuntime& r, AppState& s, const Json&, std::string_view) {
         // paper_files needs the session runtime, which a ReadRoute is not given, so this export
         // is a SessionRoute. The trailing false makes a Failure come back as an HTML page.
         return api_export_excel(s, paper_files(r));
     }},
     false},
    {"GET", "/api/working_paper",
     SessionRoute{[](SessionRuntime& r, AppState& s, const Json&, std::string_view) {
         // Uses the same session files as the two exports beside it, but keeps the default
         // json_errors, so a Failure here is answered as JSON.
         return api_working_paper(s, paper_files(r));
     }}},
    {"GET", "/api/export_working_paper",
     SessionRoute{[](SessionRuntime& r, AppState& s, const Json&, std::string_view) {
         return api_export_working_paper(s, paper_files(r));
     }},
     false},
    {"GET", "/api/export_entries",
     ReadRoute{[](const AppState& s, const Json&, std::string_view q) { return api_export_entries(s, q); }}, false},
    {"GET", "/api/export_single",
     ReadRoute{[](const AppState& s, const Json&, std::string_view q) { return api_export_single(s, q); }}, false},
    {"GET", "/api/session",
     SessionRoute{[](SessionRuntime& r, AppState& s, const Json&, std::string_view) { return api_session_status(r, s); }}},
    {"GET", "/api/sessions",
     SessionRoute{[](SessionRuntime& r, AppState&, const Json&, std::string_view) { return api_session_list(r); }}},
    {"GET", "/api/log", SessionRoute{[](SessionRuntime& r, AppState&, const Json&, std::string_view q) { return api_log(r, q); }}},
    {"GET", "/api/session/download",
     SessionRoute{[](SessionRuntime& r, AppState& s, const Json&, std::string_view q) { return api_session_download(r, s, q); }},
     false},
    {"GET", "/api/log/export",
     SessionRoute{[](SessionRuntime& r, AppState&, const Json&, std::string_view) { return api_log_export(r); }}, false},

    {"POST", "/api/upload", UploadRoute{}},
    {"POST", "/api/set_mapping",
     ChangeRoute{[](const ServerConfig&, AppState& s, const Json& b) { return api_set_mapping(s, b); }}},
    {"POST", "/api/exclude_row",
     ChangeRoute{[](const ServerConfig&, AppState& s, const Json& b) { return api_exclude_row(s, b); }}},
    {"POST", "/api/accept_reading",
     ChangeRoute{[](const ServerConfig&, AppState& s, const Json& b) { return api_accept_reading(s, b); }}},
    {"POST", "/api/auto_reconcile",
     ChangeRoute{[](const ServerConfig&, AppState& s, const Json& b) { return api_auto_reconcile(s, b); }}},
    {"POST", "/api/manual_match",
     ChangeRoute{[](const ServerConfig&, AppState& s, const Json& b) { return api_manual_match(s, b); }}},
    {"POST", "/api/unmatch", ChangeRoute{[](const ServerConfig&, AppState& s, const Json& b) { return api_unmatch(s, b); }}},
    {"POST", "/api/match_with_difference",
     ChangeRoute{[](const ServerConfig&, AppState& s, const Json& b) { return api_match_with_difference(s, b); }}},
    {"POST", "/api/month_close/identity",
     ChangeRoute{[](const ServerConfig&, AppState& s, const Json& b) { return api_set_identity(s, b); }}},
    {"POST", "/api/month_close/balance",
     ChangeRoute{[](const ServerConfig&, AppState& s, const Json& b) { return api_set_balance(s, b); }}},
    {"POST", "/api/month_close/settings",
     ChangeRoute{[](const ServerConfig&, AppState& s, const Json& b) { return api_set_close_settings(s, b); }}},
    {"POST", "/api/month_close/note",
     ChangeRoute{[](const ServerConfig&, AppState& s, const Json& b) { return api_set_note(s, b); }}},
    {"POST", "/api/suggest", ReadRoute{[](const AppState& s, const Json& b, std::string_view) { return api_suggest(s, b); }}},
    {"GET", "/api/reference_offers",
     ReadRoute{[](const AppState& s, const Json&, std::string_view) { return api_reference_offers(s); }}},
    {"POST", "/api/reset_matches",
     ChangeRoute{[](const ServerConfig&, AppState& s, const Json&) { return api_reset_matches(s); }}},
    {"POST", "/api/load_sample",
     ChangeRoute{[](const ServerConfig& c, AppState& s, const Json&) { return api_load_sample(s, c.base_dir); }}},
    {"POST", "/api/clear_all", ChangeRoute{[](const ServerConfig&, AppState& s, const Json&) { return api_clear_all(s); }}},
    {"POST", "/api/session/continue",
     SessionRoute{[](SessionRuntime& r, AppState&, const Json&, std::string_view) { return api_session_continue(r); }}},
    {"POST", "/api/session/new",
     SessionRoute{[](SessionRuntime& r, AppState& s, const Json&, std::string_view) { return api_session_new(r, s); }}},
    {"POST", "/api/session/open",
     SessionRoute{[](SessionRuntime& r, AppState& s, const Json& b, std::string_view) { return api_session_open(r, s, b); }}},
    {"POST", "/api/session/delete",
     SessionRoute{[](SessionRuntime& r, AppState&, const Json& b, std::string_view) { return api_session_delete(r, b); }}},
    {"POST", "/api/session/open_file",
     SessionRoute{[](SessionRuntime& r, AppState& s, const Json& b, std::string_view) {
         // The router passes no query on POST, so what this command needs from the request has to
         // come in the body.
         return api_session_open_file(r, s, b);
     }}},
    {"POST", "/api/session/offer_file",
     SessionRoute{[](SessionRuntime& r, AppState&, const Json& b, std::string_view) { return api_session_offer_file(r, b); }}},
    {"POST", "/api/session/open_offer",
     SessionRoute{[](SessionRuntime& r, AppState& s, const Json&, std::string_view) { return api_session_open_offer(r, s); }}},
    {"POST", "/api/session/dismiss_offer",
     SessionRoute{[](SessionRuntime& r, AppState&, const Json&, std::string_view) { return api_session_dismiss_offer(r); }}},
};

}  // namespace

// The span views the static table and owns nothing, so callers may keep it or pointers to its
// rows.
std::span<const ApiRoute> api_routes() { return ROUTES; }

// Compares method and path exactly, including case, so the path must come without its query. For
// "/api/records?x=1" the router passes "/api/records", which matches; "/api/records/" would not.
// The pointer refers to the static table and must not be freed.
const ApiRoute* find_api_route(std::string_view method, std::string_view path) {
    // Scans in table order and stops at the first match, so a second row with the same method and
    // path would never be reached.
    for (const ApiRoute& r : ROUTES)
        if (r.method == method && r.path == path) return &r;
    // Also the result for a known path under another method, such as GET on "/api/upload"; the
    // router answers 404 in both cases.
    return nullptr;
}

}  // namespace recon
