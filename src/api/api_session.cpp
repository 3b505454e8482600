/*
 * Answers the requests about saved sessions, session files and the audit log. Handlers take their
 * input from a JSON body or the query string, pass it to the session layer together with the
 * shared SessionRuntime, and wrap the outcome as JSON or a download. Input that is missing or of
 * the wrong type raises BadRequest before the session layer is called. The status reply mirrors
 * the runtime's flags, so what the open, continue and offer handlers change there shows up in the
 * next status request.
 */
#include "api/api_session.h"

#include <algorithm>
#include <ctime>

#include "session/audit_log.h"
#include "session/bounded_json.h"
#include "session/session_offer.h"
#include "api/export_names.h"
#include "api/json_writer.h"
#include "intake/folded_key.h"
#include "state/session_identity.h"
#include "program_version.h"
#include "workbook/utf8_path.h"

namespace recon {

namespace {

// A stored JSON text as JSON, or as the text itself when it is not JSON
// within the bounds of stored values.
Json parsed_or_text(const std::string& text) {
    // A text cut short, such as {"a": with no end, is not lost: it goes out as a plain JSON
    // string, so one bad entry does not spoil the whole log reply.
    Json v = parse_bounded_json(text, {MAX_STORED_LIST_BYTES});
    return v.is_discarded() ? Json(text) : v;
}

// {"seq", "time", "action", "params", "result", "hashes", "saved"}
void write_log_entry(JsonWriter& w, const LogEntry& e, bool saved) {
    w.begin_object();
    // An unsaved entry keeps the "seq" key with null, so readers of the log find the same keys in
    // both cases.
    if (saved)
        w.key("seq").integer(e.seq);
    else
        w.key("seq").null();
    w.key("time").string(e.time);
    w.key("action").string(e.action);
    w.key("params").value(parsed_or_text(e.params_json));
    w.key("result").value(parsed_or_text(e.result_json));
    w.key("hashes").value(parsed_or_text(e.hashes_json));
    w.key("saved").boolean(saved);
    w.key("imported_from");
    if (e.origin.empty())
        w.null();
    else
        w.string(e.origin);
    w.end_object();
}

}  // namespace

namespace {

// Returns a required text field. An empty string is accepted; a missing key or a value of another
// type is refused with the key named in the message.
std::string body_text(const Json& body, const char* key) {
    if (!body.is_object()) throw BadRequest("El cuerpo de la solicitud debe ser un objeto JSON.");
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) throw BadRequest(std::string("Falta el texto \"") + key + "\".");
    return it->get<std::string>();
}

Reply ok_reply(std::string_view message) {
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    w.key("success").boolean(true);
    w.key("message").string(message);
    w.end_object();
    return json_reply(std::move(out));
}

// Reads an optional whole number from the query. Absent or empty gives the fallback, text that is
// not a number is refused, and a number out of range is moved to the nearest bound: with bounds 1
// and 1000, 5000 becomes 1000 and 0 becomes 1.
int64_t query_int(std::string_view query, std::string_view name, int64_t fallback, int64_t low, int64_t high) {
    std::string raw = query_parameter(query, name);
    if (raw.empty()) return fallback;
    auto v = parse_decimal_int(raw);
    if (!v) throw BadRequest("Parámetro inválido: \"" + std::string(name) + "\" debe ser un número entero.");
    return std::clamp(*v, low, high);
}

}  // namespace

Reply api_session_status(SessionRuntime& s, const AppState& state) {
    // The retry comes first so that "saving_ok" and "save_error" below describe the state after
    // this attempt. It also means that a status request can do more than read.
    retry_saving(s, state);
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    w.key("program_version").string(PROGRAM_VERSION);
    w.key("mode").string(s.on_disk ? "disco" : "memoria");
    w.key("location").string(session_location(s));
    w.key("data_dir").string(s.on_disk ? utf8_text(s.data_dir) : "");
    w.key("session_id").string(s.id);
    w.key("saving_ok").boolean(!s.needs_full_save);
    w.key("save_error").string(s.save_error);
    w.key("notice").string(s.notice);
    w.key("download_token").string(s.download_token);
    w.key("resume");
    // "resume" is an object only while the offer to continue stands. The file names come from the
    // application state, because the session on offer is already the loaded one.
    if (s.offer_resume) {
        w.begin_object();
        w.key("updated").string(s.resumed_at);
        w.key("files").begin_array();
        for (int n = 1; n <= 2; ++n) w.string(state.file(n).filename);
        w.end_array();
        w.end_object();
    } else {
        w.null();
    }
    w.key("file_offer");
    // Only the name and size of the offered file are sent; its bytes stay in the runtime until the
    // offer is opened or dismissed.
    if (has_offered_session_file(s)) {
        w.begin_object();
        w.key("filename").string(s.offered_name);
        w.key("size").integer(static_cast<int64_t>(s.offered_bytes.size()));
        w.end_object();
    } else {
        w.null();
    }
    w.end_object();
    return json_reply(std::move(out));
}

namespace {

// What the list tells of a session's identity, from its stored month close.
SessionIdentity listed_identity(const SessionSummary& summary) {
    SessionIdentity id;
    // A stored text far beyond what the program writes is not read here.
    if (summary.month_close_json.empty() || summary.month_close_json.size() > (size_t{1} << 20)) return id;
    // Parsing runs with exceptions off, so malformed text yields a discarded value that fails the
    // object test. The session is then listed with an empty identity instead of making the whole
    // list fail.
    const Json stored = Json::parse(summary.month_close_json, nullptr, false);
    if (stored.is_object() && stored.contains("identity")) parse_identity(stored["identity"], id);
    return id;
}

}  // namespace

Reply api_session_list(SessionRuntime& s) {
    std::vector<SessionListItem> items = list_sessions(s);
    // By empresa, then account, then period (latest first); sessions
    // without an identity after them, in the order they came.
    std::vector<SessionIdentity> ids;
    // ids runs parallel to items. Only the index list is sorted, which keeps both aligned and
    // parses each identity once instead of at every comparison.
    ids.reserve(items.size());
    for (const auto& item : items) ids.push_back(listed_identity(item.summary));
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // A session counts as having an identity when empresa or cuit is filled. Two without one
    // compare as equal, and the stable sort then keeps their incoming order. With item 0 lacking
    // an identity and items 1 and 2 having folded names "b" and "a", the order becomes 2, 1, 0.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const SessionIdentity &x = ids[a], &y = ids[b];
        const bool ex = x.empresa.empty() && x.cuit.empty(), ey = y.empresa.empty() && y.cuit.empty();
        if (ex != ey) return !ex;
        if (ex) return false;
        const std::string fx = folded_key(x.empresa), fy = folded_key(y.empresa);
        if (fx != fy) return fx < fy;
        const std::string kx = account_key(x), ky = account_key(y);
        if (kx != ky) return kx < ky;
        // The operands are reversed to put the later period first. The comparison is between
        // texts, so an empty period comes last within its account.
        return x.periodo_hasta > y.periodo_hasta;
    });
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    w.key("sessions").begin_array();
    for (size_t k : order) {
        const SessionListItem& item = items[k];
        const SessionIdentity& id = ids[k];
        w.begin_object();
        w.key("id").string(item.id);
        w.key("identity").begin_object();
        w.key("empresa").string(id.empresa);
        w.key("cuit").string(id.cuit);
        w.key("banco").string(id.banco);
        w.key("cuenta_numero").string(id.cuenta_numero);
        w.key("periodo_desde").string(id.periodo_desde);
        w.key("periodo_hasta").string(id.periodo_hasta);
        w.key("fecha_corte").string(id.fecha_corte);
        w.end_object();
        // Uses the same test as the sort, so the sessions placed at the end are those with an
        // empty account key.
        w.key("account_key").string(id.empresa.empty() && id.cuit.empty() ? "" : account_key(id));
        w.key("current").boolean(item.current);
        w.key("in_use").boolean(item.in_use);
        w.key("readable").boolean(item.readable);
        w.key("created").string(item.summary.created);
        w.key("updated").string(item.summary.updated);
        w.key("files").begin_array();
        for (const auto& f : item.summary.filenames) w.string(f);
        w.end_array();
        w.key("records").begin_array();
        for (int64_t v : item.summary.records) w.integer(v);
        w.end_array();
        w.key("matched").begin_array();
        for (int64_t v : item.summary.matched) w.integer(v);
        w.end_array();
        w.key("groups").integer(item.summary.groups);
        w.end_object();
    }
    w.end_array();
    w.end_object();
    return json_reply(std::move(out));
}

Reply api_session_continue(SessionRuntime& s) {
    // Clearing the flag is all that is needed, since the saved session is already in the state;
    // the next status reply then has "resume" as null.
    s.offer_resume = false;
    return ok_reply("Se continúa la conciliación guardada.");
}

Reply api_session_new(SessionRuntime& s, AppState& state) {
    start_new_session(s, state);
    return ok_reply("Se empezó una conciliación nueva.");
}

Reply api_session_open(SessionRuntime& s, AppState& state, const Json& body) {
    // The id is extracted before open_session runs, so a bad body cannot leave the current session
    // half changed.
    open_session(s, state, body_text(body, "id"));
    return ok_reply("Conciliación abierta.");
}

Reply api_session_delete(SessionRuntime& s, const Json& body) {
    delete_session(s, body_text(body, "id"));
    return ok_reply("Conciliación borrada.");
}

namespace {

// A file sent inside a JSON body, with its content already decoded from base64.
struct BodyFile {
    std::string filename;
    std::string bytes;
};

// {"filename", "content_b64"}
BodyFile file_from_body(const Json& body) {
    BodyFile file;
    // The name is optional and only falls back to a general word, whereas the content is required
    // below.
    file.filename = body.is_object() && body.contains("filename") && body["filename"].is_string()
                        ? body["filename"].get<std::string>()
                        : "conciliación";
    // The refusal from body_text passes through with its own message. Any other standard
    // exception, such as one from decoding, becomes a BadRequest too, so bad content is reported
    // as the request's error.
    try {
        file.bytes = decode_base64(body_text(body, "content_b64"));
    } catch (const BadRequest&) {
        throw;
    } catch (const std::exception& e) {
        throw BadRequest(std::string("Contenido de archivo ilegible: ") + e.what());
    }
    return file;
}

}  // namespace

Reply api_session_open_file(SessionRuntime& s, AppState& state, const Json& body) {
    BodyFile file = file_from_body(body);
    // Only the bytes are moved out; the file name is still needed for the reply.
    open_session_file(s, state, std::move(file.bytes), file.filename);
    return ok_reply("Conciliación «" + file.filename + "» abierta.");
}

Reply api_session_offer_file(SessionRuntime& s, const Json& body) {
    BodyFile file = file_from_body(body);
    offer_session_file(s, std::move(file.bytes), file.filename);
    // The reply quotes the name held in the runtime, which is the one the status reply shows,
    // rather than the name in the request.
    return ok_reply("La página ofrece abrir «" + s.offered_name + "».");
}

Reply api_session_open_offer(SessionRuntime& s, AppState& state) {
    // A copy, not a reference: the reply needs the name after the call, which works on the same
    // runtime and may change that field.
    const std::string name = s.offered_name;
    open_offered_session_file(s, state);
    return ok_reply("Conciliación «" + name + "» abierta.");
}

Reply api_session_dismiss_offer(SessionRuntime& s) {
    dismiss_offered_session_file(s);
    return ok_reply("No se abrió la conciliación ofrecida.");
}

Reply api_session_download(SessionRuntime& s, const AppState& state, std::string_view query) {
    // The test for an empty stored token matters because query_parameter returns "" for an absent
    // parameter. Without it, a request with no token would match a runtime that has none.
    if (s.download_token.empty() || query_parameter(query, "token") != s.download_token)
        return error_page(403, "La conciliación solo se descarga desde la página del programa.");
    std::string bytes = session_file_bytes(s, state);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // The name carries local time to the minute. With a four-digit year it has 41 characters,
    // which fits the buffer along with the terminator.
    localtime_r(&now, &tm);
    char name[64];
    std::strftime(name, sizeof name, "Conciliacion_%Y-%m-%d_%H%M.conciliacion", &tm);
    return download_reply(std::move(bytes), name);
}

Reply api_log(SessionRuntime& s, std::string_view query) {
    const int64_t offset = query_int(query, "offset", 0, 0, INT64_MAX);
    const int64_t limit = query_int(query, "limit", 100, 1, 1000);
    // The total covers the whole log rather than the page, so the caller can tell whether more
    // entries follow.
    const int64_t total = log_total(s);
    std::vector<LogEntry> entries = log_page(s, offset, limit);
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    w.key("total").integer(total);
    w.key("offset").integer(offset);
    w.key("entries").begin_array();
    // A sequence number above zero marks an entry as saved; others are written with "seq" null.
    for (const auto& e : entries) write_log_entry(w, e, e.seq > 0);
    w.end_array();
    w.end_object();
    return json_reply(std::move(out));
}

Reply api_log_export(SessionRuntime& s) {
    // The export asks for everything from the start, without the limit of 1000 entries that
    // applies to a page.
    std::vector<LogEntry> entries = log_page(s, 0, INT64_MAX);
    return download_reply(audit_log_workbook(entries), "Bitacora_Conciliacion.xlsx");
}

}  // namespace recon
