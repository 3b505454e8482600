#include "http/router.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "api/api.h"
#include "api/api_session.h"
#include "http/process.h"
#include "api/request_fields.h"
#include "http/api_routes.h"
#include "session/action_record.h"
#include "session/session_runtime.h"
#include "state/state.h"

namespace fs = std::filesystem;

namespace recon {

namespace {

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool read_whole_file(const fs::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return false;
    out = std::move(ss).str();
    return true;
}

// Is `inner` the same as or below `outer`? Both must be absolute and normal.
bool is_within(const fs::path& outer, const fs::path& inner) {
    auto o = outer.begin(), i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *o != *i) return false;
    }
    return true;
}

// No request has objects anywhere near these sizes. Keys of the reader's
// ordered objects are found by a linear search, so without a bound a body of
// many keys would take quadratic time to parse.
constexpr size_t MAX_OBJECT_KEYS = 256;
constexpr size_t MAX_BODY_KEYS = 10000;
constexpr int MAX_BODY_DEPTH = 64;

struct BodyTooComplex {
    std::string why;
};

// The text as JSON, discarded when it is not JSON. Objects with more keys,
// or nesting deeper, than any request needs are refused while parsing,
// before they cost anything.
Json parse_limited(std::string_view text) {
    std::vector<size_t> keys;  // per open object
    size_t total_keys = 0;
    auto limit = [&](int depth, Json::parse_event_t event, Json&) {
        if (depth > MAX_BODY_DEPTH) throw BodyTooComplex{"anidamiento de más de " + std::to_string(MAX_BODY_DEPTH) + " niveles"};
        switch (event) {
            case Json::parse_event_t::object_start: keys.push_back(0); break;
            case Json::parse_event_t::object_end:
                if (!keys.empty()) keys.pop_back();
                break;
            case Json::parse_event_t::key:
                if (!keys.empty() && ++keys.back() > MAX_OBJECT_KEYS)
                    throw BodyTooComplex{"un objeto con más de " + std::to_string(MAX_OBJECT_KEYS) + " claves"};
                if (++total_keys > MAX_BODY_KEYS)
                    throw BodyTooComplex{"más de " + std::to_string(MAX_BODY_KEYS) + " claves"};
                break;
            default: break;
        }
        return true;
    };
    return Json::parse(text.begin(), text.end(), limit, /*allow_exceptions=*/false);
}

// The body as JSON; an empty body, or one that is not JSON, is an empty
// object.
Json parse_body(const std::string& raw) {
    Json body = parse_limited(raw.empty() ? std::string_view("{}") : std::string_view(raw));
    if (body.is_discarded()) return Json::object();
    return body;
}

// Frees what the allocator keeps after a request that let go of a window.
struct ReleaseMemoryAfter {
    bool wanted;
    ~ReleaseMemoryAfter() {
        if (wanted) release_free_memory();
    }
};

}  // namespace

std::string static_content_type(const std::string& filename) {
    size_t slash = filename.find_last_of('/');
    std::string last = slash == std::string::npos ? filename : filename.substr(slash + 1);
    size_t dot = last.find_last_of('.');
    std::string ext = dot == std::string::npos ? "" : lower(last.substr(dot));
    if (ext == ".js") return "application/javascript";
    if (ext == ".css") return "text/css";
    if (ext == ".html") return "text/html";
    if (ext == ".json") return "application/json";
    if (ext == ".png") return "image/png";
    if (ext == ".svg") return "image/svg+xml";
    return "application/octet-stream";
}

bool ReconciliationHandler::request_allowed(const Request& req) const {
    if (const std::string* host = req.header("host")) {
        std::string h = lower(*host);
        // Drop the port: "localhost:5050", "[::1]:5050".
        if (!h.empty() && h[0] == '[') {
            size_t close = h.find(']');
            if (close == std::string::npos) return false;
            std::string rest = h.substr(close + 1);
            if (!rest.empty() && rest[0] != ':') return false;
            h = h.substr(0, close + 1);
        } else if (size_t colon = h.find(':'); colon != std::string::npos) {
            h = h.substr(0, colon);
        }
        if (h != "localhost" && h != "127.0.0.1" && h != "[::1]") return false;
    }
    if (const std::string* origin = req.header("origin")) {
        const std::string port = std::to_string(config.port);
        if (*origin != "http://localhost:" + port && *origin != "http://127.0.0.1:" + port &&
            *origin != "http://[::1]:" + port)
            return false;
    }
    return true;
}

Response ReconciliationHandler::handle(const Request& req) const {
    if (!request_allowed(req)) return {error_page(403, "Forbidden origin"), {}, false};
    std::string path = req.target, query;
    if (size_t q = path.find('?'); q != std::string::npos) {
        query = path.substr(q + 1);
        path.resize(q);
    }
    if (size_t h = query.find('#'); h != std::string::npos) query.resize(h);
    if (req.method == "GET") return do_GET(req, path, query);
    if (req.method == "POST") return do_POST(req, path);
    if (req.method == "OPTIONS") return {do_OPTIONS(), {}, false};
    return {error_page(501, "Unsupported method ('" + req.method + "')"), {}, false};
}

Reply ReconciliationHandler::do_OPTIONS() const {
    Reply r;
    r.status = 200;
    return r;
}

Reply ReconciliationHandler::serve_file(const fs::path& file, const std::string& content_type,
                                        const std::string& missing_reason) const {
    std::error_code ec;
    std::string data;
    if (!fs::is_regular_file(file, ec) || !read_whole_file(file, data)) return error_page(404, missing_reason);
    return file_reply(std::move(data), content_type);
}

Reply ReconciliationHandler::serve_static(const std::string& rest) const {
    if (rest.empty() || rest.find('\0') != std::string::npos || rest[0] == '/')
        return error_page(404, "File not found");
    std::error_code ec;
    fs::path root = fs::weakly_canonical(config.static_dir, ec);
    if (ec) return error_page(404, "File not found");
    fs::path candidate = fs::weakly_canonical(root / fs::path(rest), ec);
    if (ec || !is_within(root, candidate) || candidate == root) return error_page(404, "File not found");
    return serve_file(candidate, static_content_type(rest), "File not found");
}

namespace {

// A failed request's reply, in the route's form of errors.
Reply refusal(const ApiRoute& route, const Failure& failure) {
    return failure_reply(failure, route.json_errors ? ErrorForm::json : ErrorForm::page);
}

}  // namespace

Response ReconciliationHandler::do_GET(const Request&, const std::string& path, const std::string& query) const {
    if (path == "/" || path == "/index.html")
        return {serve_file(config.static_dir / "index.html", "text/html; charset=utf-8", "index.html not found"), {},
                false};
    if (path == "/favicon.ico")
        return {serve_file(config.base_dir / "app_icon.ico", "image/x-icon", "Favicon not found"), {}, false};
    if (path.rfind("/static/", 0) == 0) return {serve_static(path.substr(8)), {}, false};

    const ApiRoute* route = find_api_route("GET", path);
    if (!route) return {error_page(404, "Not Found"), {}, false};
    std::unique_lock<std::mutex> lock(STATE_LOCK);
    const Json no_body = Json::object();
    Reply reply;
    try {
        if (const auto* read = std::get_if<ReadRoute>(&route->handler))
            reply = read->fn(STATE, no_body, query);
        else if (const auto* session = std::get_if<SessionRoute>(&route->handler))
            reply = session->fn(SESSION, STATE, no_body, query);
        else
            reply = error_page(404, "Not Found");
    } catch (const Failure& e) {
        reply = refusal(*route, e);
    }
    return {std::move(reply), std::move(lock), false};
}

Response ReconciliationHandler::do_POST(const Request& req, const std::string& path) const {
    if (path == "/api/shutdown") {
        std::string out = "{\"success\": true, \"message\": \"Cerrando aplicación...\"}";
        return {json_reply(std::move(out)), {}, true};
    }
    const ApiRoute* route = find_api_route("POST", path);
    if (!route) return {error_page(404, "Not Found"), {}, false};
    const bool upload = std::holds_alternative<UploadRoute>(route->handler);

    // Parsed once the request is known to be ours and to go somewhere. An
    // upload's file content is left in place in the body and decoded from
    // there; the rest of the body is parsed as any other.
    Json body;
    std::optional<UploadBody> in_place;
    try {
        if (upload) in_place = split_upload_body(req.body, parse_limited);
        body = in_place ? in_place->fields : parse_body(req.body);
    } catch (const BodyTooComplex& e) {
        return {json_error(400, "Solicitud inválida: el cuerpo JSON tiene " + e.why + "."), {}, false};
    }

    if (upload) {
        // The file is read and prepared without the state lock, one upload at
        // a time; the lock is taken only to store the new window and save it.
        ReleaseMemoryAfter release{true};
        static std::mutex UPLOAD_LOCK;
        std::lock_guard<std::mutex> one_at_a_time(UPLOAD_LOCK);
        WorkLimits limits;
        limits.allowed = config.upload_time_limit;
        limits.deadline = std::chrono::steady_clock::now() + config.upload_time_limit;
        limits.abandoned = req.client_gone;
        limits.memory_budget = config.upload_memory_limit;
        Reply reply;
        try {
            PreparedUpload prepared = prepare_upload(body, in_place ? &in_place->content_b64 : nullptr, limits);
            if (prepared.refused) return {std::move(*prepared.refused), {}, false};
            {
                std::lock_guard<std::mutex> lock(STATE_LOCK);
                ActionReply done = store_upload(STATE, prepared);
                if (done.record) save_action(SESSION, STATE, *done.record);
                reply = std::move(done.reply);
            }
            // The replaced window goes here, with the lock let go.
        } catch (const Failure& e) {
            reply = refusal(*route, e);
        }
        return {std::move(reply), {}, false};
    }

    std::unique_lock<std::mutex> lock(STATE_LOCK);
    Reply reply;
    bool windows_replaced = false;
    try {
        if (const auto* change = std::get_if<ChangeRoute>(&route->handler)) {
            // A change is saved, with its log entry, before its reply goes out.
            ActionReply done = change->fn(config, STATE, body);
            if (done.record) {
                save_action(SESSION, STATE, *done.record);
                windows_replaced = done.record->windows_dropped || !done.record->files.empty();
            }
            reply = std::move(done.reply);
        } else if (const auto* read = std::get_if<ReadRoute>(&route->handler)) {
            reply = read->fn(STATE, body, {});
        } else if (const auto* session = std::get_if<SessionRoute>(&route->handler)) {
            reply = session->fn(SESSION, STATE, body, {});
        }
    } catch (const Failure& e) {
        reply = refusal(*route, e);
    }
    // Frees what the allocator keeps after a request that let go of a window.
    if (windows_replaced) release_free_memory();
    return {std::move(reply), std::move(lock), false};
}

}  // namespace recon
