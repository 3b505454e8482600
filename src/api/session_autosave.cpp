/*
 * Works out what a state-changing request did and hands it to save_change with an audit-log entry.
 * note_before runs ahead of the handler and keeps what the state can no longer tell afterwards:
 * the match counter and the records of a group about to be undone. save_action runs once the
 * handler has succeeded and fills one SessionChange according to the path. It also keeps the
 * window sources in the SessionRuntime current, because stored windows and log entries are built
 * from them. A failure while working out the change asks for a full save instead of failing the
 * request.
 */
#include "api/session_autosave.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "session/audit_log.h"
#include "session/file_hash.h"
#include "crear_ejemplos_prueba/samples.h"
#include "workbook/utf8_path.h"

namespace fs = std::filesystem;

namespace recon {

namespace {

// save_action has a branch for each of these paths. A path added here alone would reach its last
// else and return with nothing saved or logged.
constexpr const char* STATE_CHANGING[] = {"/api/upload",       "/api/set_mapping",   "/api/auto_reconcile",
                                          "/api/manual_match", "/api/unmatch",       "/api/reset_matches",
                                          "/api/clear_all",    "/api/load_sample"};

// Unlike window_number, this does not throw on an odd value: a missing, unconvertible or other
// number than 2 means window 1.
int body_window(const Json& body) {
    auto it = body.find("file_num");
    if (it == body.end()) return 1;
    auto n = json_to_int(*it);
    return n && *n == 2 ? 2 : 1;
}

// The fallback stands in only for an absent key. A key present with null gives null, which the
// caller has to handle.
Json body_field(const Json& body, const char* key, Json fallback) {
    auto it = body.find(key);
    return it == body.end() ? fallback : *it;
}

std::string read_file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    // A file that cannot be opened leaves its failbit set without eofbit and throws here. An empty
    // file sets failbit on ss alone, so it gives an empty string.
    if (!in && !in.eof()) throw std::runtime_error("no se pudo leer " + utf8_text(p));
    return std::move(ss).str();
}

WindowSource source_of(std::string bytes) {
    WindowSource s;
    // The hash comes first because the next line moves the bytes away.
    s.sha256 = sha256_hex(bytes);
    s.bytes = std::make_shared<const std::string>(std::move(bytes));
    return s;
}

// For requests that leave no match standing. The reset_matches flag also lets save_action log
// every record as pending when the reply brings no summary.
void reset_everything(SessionChange& c) {
    c.reset_matches = true;
    c.next_match_id = 1;
}

// The records whose match_id is one of the ids, as match rows.
void write_matched_records(SessionChange& c, const AppState& state, const std::unordered_set<std::string>& ids) {
    // A reconciliation that formed no group ends here, without walking the records of both
    // windows.
    if (ids.empty()) return;
    // One group (a manual match) is compared directly, without hashing.
    const std::string* only = ids.size() == 1 ? &*ids.begin() : nullptr;
    for (int n = 1; n <= 2; ++n) {
        const RecordList& records = state.file(n).records;
        for (size_t i = 0; i < records.size(); ++i) {
            const auto& id = records[i].match_id;
            if (id && (only ? *id == *only : ids.count(*id) > 0)) c.matches.push_back(stored_match(n, i, records[i]));
        }
    }
}

}  // namespace

// The whole string must be equal, so a path with a query or a trailing slash does not count.
bool changes_state(const std::string& path) {
    for (const char* p : STATE_CHANGING)
        if (path == p) return true;
    return false;
}

// Must be called before the handler runs, since afterwards the records may no longer carry the
// group's id. The body is not yet validated, hence the type checks; without a text match_id,
// unmatch_id stays empty and no removal is recorded.
ActionBefore note_before(const std::string& path, const Json& body, const AppState& state) {
    ActionBefore b;
    b.next_match_id = state.next_match_id;
    if (path == "/api/unmatch" && body.is_object()) {
        auto it = body.find("match_id");
        if (it != body.end() && it->is_string()) {
            b.unmatch_id = it->get<std::string>();
            for (int n = 1; n <= 2; ++n) {
                const RecordList& records = state.file(n).records;
                for (size_t i = 0; i < records.size(); ++i)
                    if (records[i].match_id && *records[i].match_id == b.unmatch_id) b.unmatch_records.emplace_back(n, i);
            }
        }
    }
    return b;
}

void save_action(SessionRuntime& s, const std::string& path, const Json& body, const ActionBefore& before,
                 const AppState& state, const fs::path& base_dir, std::string_view reply_body,
                 const WindowSource* upload_file) {
    SessionChange c;
    std::string action;
    Json params = Json::object();
    std::vector<std::string> created, removed;
    try {
        if (path == "/api/upload") {
            const int n = body_window(body);
            const LoadedFile& f = state.file(n);
            // The new source has to be in place before stored_window and the log parameters read
            // it below. When the content is decoded here, a missing or malformed content_b64
            // throws and ends in the catch.
            s.sources[static_cast<size_t>(n - 1)] =
                upload_file ? *upload_file
                            : source_of(decode_base64(body.at("content_b64").get_ref<const std::string&>()));
            c.windows.push_back(stored_window(f, n, s.sources[static_cast<size_t>(n - 1)]));
            reset_everything(c);
            action = "Carga de archivo";
            params["ventana"] = n;
            params["archivo"] = f.filename;
            params["bytes"] = s.sources[static_cast<size_t>(n - 1)].bytes->size();
        } else if (path == "/api/set_mapping") {
            const int n = body_window(body);
            const LoadedFile& f = state.file(n);
            // Only the settings go into the change: the file itself is the same, so neither
            // c.windows nor s.sources is touched.
            c.settings = SessionChange::Settings{n, f.current_sheet, f.stored_mapping_json(),
                                                 static_cast<int64_t>(f.records.size())};
            reset_everything(c);
            action = "Cambio de hoja o columnas";
            params["ventana"] = n;
            params["hoja"] = f.current_sheet;
            params["mapeo"] = f.mapping;
        } else if (path == "/api/auto_reconcile" || path == "/api/manual_match") {
            std::unordered_set<std::string> ids;
            // New groups are found from the counter: with 5 before and 8 after, ids 5, 6 and 7 are
            // looked up, and a number without a group is skipped. An unchanged counter gives no
            // ids, so no record is written.
            for (int64_t k = before.next_match_id; k < state.next_match_id; ++k) {
                std::string id = format_match_id(k);
                if (const MatchGroup* g = state.match_groups.find(id)) {
                    c.added_groups.push_back(stored_group(*g));
                    // Copied before the move two lines down, which leaves id unusable.
                    created.push_back(id);
                    ids.insert(std::move(id));
                }
            }
            write_matched_records(c, state, ids);
            c.next_match_id = state.next_match_id;
            if (path == "/api/auto_reconcile") {
                action = "Conciliación automática";
                // Both a missing and an unusable value end as 3: "5" is logged as 5, while "abc"
                // or null gives nullopt and so 3.
                auto tol = json_to_int(body_field(body, "tolerance_days", 3));
                params["tolerancia_dias"] = tol ? *tol : 3;
                params["por_comprobante"] = json_truthy(body_field(body, "match_by_ref", true));
                // These options are logged only when the client sent them. The contains test is
                // required, because operator[] on a const object must not be given an absent key.
                if (body.contains("respect_sign")) params["respetar_signo"] = json_truthy(body["respect_sign"]);
                if (body.contains("date_window_only"))
                    params["solo_dentro_de_la_tolerancia"] = json_truthy(body["date_window_only"]);
                if (body.contains("charges_first")) params["cargos_del_mes_primero"] = json_truthy(body["charges_first"]);
                if (body.contains("round_guard")) params["redondos_ambiguos_aparte"] = json_truthy(body["round_guard"]);
            } else {
                action = "Conciliación manual";
                params["ids_1"] = body_field(body, "selected_ids_1", Json::array());
                params["ids_2"] = body_field(body, "selected_ids_2", Json::array());
                if (body.contains("respect_sign")) params["respetar_signo"] = json_truthy(body["respect_sign"]);
            }
        } else if (path == "/api/unmatch") {
            // The positions noted before are read again in the state after the request. A record
            // that still has match fields gets its row rewritten; one without them is listed as
            // cleared.
            for (const auto& [n, i] : before.unmatch_records) {
                const MovementRecord& r = state.file(n).records[i];
                if (has_match_fields(r))
                    c.matches.push_back(stored_match(n, i, r));
                else
                    c.cleared.emplace_back(n, static_cast<int64_t>(i));
            }
            if (!before.unmatch_id.empty()) {
                c.removed_groups.push_back(before.unmatch_id);
                removed.push_back(before.unmatch_id);
            }
            action = "Desvinculación de grupo";
            params["grupo"] = body_field(body, "match_id", nullptr);
        } else if (path == "/api/reset_matches") {
            reset_everything(c);
            action = "Deshacer todas las conciliaciones";
        } else if (path == "/api/clear_all") {
            c.drop_windows = true;
            reset_everything(c);
            // Emptied before the log entry is built, as that entry is made from s.sources.
            s.sources = {};
            action = "Limpieza de todos los datos";
        } else if (path == "/api/load_sample") {
            // The sample files are read again here for the bytes and hash that stored_window
            // takes; a failed read throws to the catch.
            s.sources[0] = source_of(read_file_bytes(base_dir / SAMPLE_LEDGER_NAME));
            s.sources[1] = source_of(read_file_bytes(base_dir / SAMPLE_BANK_NAME));
            c.drop_windows = true;
            c.windows.push_back(stored_window(state.file1, 1, s.sources[0]));
            c.windows.push_back(stored_window(state.file2, 2, s.sources[1]));
            reset_everything(c);
            action = "Carga de los archivos de ejemplo";
        } else {
            return;
        }
    } catch (const std::exception& e) {
        // What changed could not be worked out: the whole state is written.
        std::fprintf(stderr, "Cambio no identificado en %s: %s\n", path.c_str(), e.what());
        // The change may be half filled at this point, so the flag asks for everything to be
        // written. The first error text is kept over later ones, and the path serves as the action
        // when the branch failed before naming it. The entry is still built and saved below.
        s.needs_full_save = true;
        if (s.save_error.empty()) s.save_error = e.what();
        if (action.empty()) action = path;
    }
    // The matching replies carry the summary after the change: no need to
    // count every record again. Only that key is kept: a reply's other
    // objects (an upload's preview of a very wide sheet) are passed over
    // rather than built key by key.
    bool in_summary = false;
    // Top-level keys and the start of their values both come at depth 1. For
    // {"preview":{...},"summary":{...}} the first object is refused and the second kept; keys
    // inside the summary come at depth 2 and cannot change the flag. Plain top-level values are
    // kept, which costs little.
    auto summary_only = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth == 1 && event == Json::parse_event_t::key) in_summary = parsed == "summary";
        const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        return !(opens && depth >= 1 && !in_summary);
    };
    // An empty or malformed reply gives a discarded value instead of an exception; is_object is
    // then false and there is no summary.
    Json reply = Json::parse(reply_body.begin(), reply_body.end(), summary_only, /*allow_exceptions=*/false);
    const Json* summary = reply.is_object() && reply.contains("summary") ? &reply["summary"] : nullptr;
    // After a reset every record is pending: the figures need no counting.
    Json all_pending;
    // The object is declared outside this block because summary points into it until log_result
    // has run.
    if (!summary && c.reset_matches) {
        all_pending = Json{{"matched_records_1", 0}, {"matched_records_2", 0},
                           {"pending_records_1", state.file1.records.size()},
                           {"pending_records_2", state.file2.records.size()},
                           {"matched_amount_1", 0}, {"matched_amount_2", 0}};
        summary = &all_pending;
    }
    LogEntry entry = make_log_entry(action, std::move(params), log_result(state, created, removed, summary), state,
                                    s.sources);
    save_change(s, state, std::move(c), std::move(entry));
}

}  // namespace recon
