// Arbitrary request bodies through the request handler, as the server hands
// them over after reading a POST: the first byte picks the path, the rest is
// the body. The sample pair is loaded so that the matching requests have
// records to work on (and is loaded again, through the handler, whenever a
// request emptied them).
// Every answer must be a well-formed reply; a handler may fail only with a
// std::exception, which the server turns into a 500.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "api/api.h"
#include "http/router.h"
#include "session/session_runtime.h"
#include "state/state.h"

namespace {

const char* const PATHS[] = {"/api/set_mapping", "/api/auto_reconcile", "/api/manual_match", "/api/unmatch",
                             "/api/reset_matches", "/api/upload",      "/api/suggest",      "/api/nothing"};

recon::ServerConfig& config() {
    static recon::ServerConfig c = [] {
        recon::ServerConfig made;
        made.base_dir = std::filesystem::temp_directory_path() / "request_body_fuzz";
        std::filesystem::create_directories(made.base_dir);
        made.static_dir = made.base_dir / "static";
        made.port = 5050;
        return made;
    }();
    return c;
}

void ensure_records() {
    static const bool sessions_started = [] {
        std::lock_guard<std::mutex> g(recon::STATE_LOCK);
        recon::SessionOptions memory;
        memory.memory_only = true;  // changes are "saved" in memory, as with --memory-only
        recon::start_sessions(recon::SESSION, memory, recon::STATE);
        return true;
    }();
    (void)sessions_started;
    if (!recon::STATE.file1.records.empty() && !recon::STATE.file2.records.empty()) return;
    // Through the handler, as the page asks for it, so that the session holds
    // the two windows that later changes refer to.
    recon::Request req;
    req.method = "POST";
    req.target = "/api/load_sample";
    req.headers["host"] = "localhost:5050";
    req.body = "{}";
    recon::ReconciliationHandler handler{config()};
    recon::Response response = handler.handle(req);
    if (response.reply.status != 200) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ensure_records();
    recon::Request req;
    req.method = "POST";
    req.target = PATHS[data[0] % (sizeof PATHS / sizeof PATHS[0])];
    req.headers["host"] = "localhost:5050";
    req.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);

    recon::ReconciliationHandler handler{config()};
    recon::Response response;
    try {
        response = handler.handle(req);
    } catch (const std::exception&) {
        return 0;  // answered 500 by the server
    }
    const recon::Reply& r = response.reply;
    if (r.status != 200 && r.status != 400 && r.status != 404 && r.status != 500) std::abort();
    if (!r.error_page) {
        auto parsed = nlohmann::json::parse(r.body, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) std::abort();
        if (req.target != "/api/suggest" && !parsed.contains("success")) std::abort();
    }
    return 0;
}
