// ReconciliationHandler: answers one parsed HTTP request. Static files are
// served directly; every "/api/" path goes to its JSON handler under
// STATE_LOCK, which stays held until the reply has been written.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "api/reply.h"

namespace recon {

struct Request {
    std::string method;
    std::string target;
    std::string version = "HTTP/1.1";
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
    std::string client_ip = "127.0.0.1";
    unsigned short client_port = 0;
    // True once the client has closed its connection; long work stops then.
    std::function<bool()> client_gone = [] { return false; };

    const std::string* header(const std::string& lower_name) const {
        auto it = headers.find(lower_name);
        return it == headers.end() ? nullptr : &it->second;
    }
};

// A connection that sends nothing for this long is closed.
inline constexpr int IDLE_TIMEOUT_MS = 120 * 1000;
// Longest time the reading of one uploaded file may take.
inline constexpr int UPLOAD_TIME_LIMIT_MS = 300 * 1000;
// Most memory the reading of one uploaded file may take (its cells and
// texts as read, estimated), unless half the computer's memory is less.
inline constexpr uint64_t UPLOAD_MEMORY_LIMIT_MB = 1536;

struct ServerConfig {
    std::filesystem::path base_dir;    // resources: static/, app_icon.ico, samples
    std::filesystem::path static_dir;  // base_dir / "static"
    unsigned short port = 5050;        // the port being served
    std::chrono::milliseconds idle_timeout{IDLE_TIMEOUT_MS};
    std::chrono::milliseconds upload_time_limit{UPLOAD_TIME_LIMIT_MS};
    uint64_t upload_memory_limit = UPLOAD_MEMORY_LIMIT_MB << 20;  // bytes
};

struct Response {
    Reply reply;
    std::unique_lock<std::mutex> lock;  // held until the reply is written
    bool shutdown_after = false;        // end the process shortly after writing
};

// Largest request body accepted.
inline constexpr size_t MAX_BODY_BYTES = 256u * 1024u * 1024u;

struct ReconciliationHandler {
    const ServerConfig& config;

    Response handle(const Request& req) const;

    // Origin and Host checks: only this machine's own page may call us.
    bool request_allowed(const Request& req) const;

    Response do_GET(const Request& req, const std::string& path, const std::string& query) const;
    Response do_POST(const Request& req, const std::string& path) const;
    Reply do_OPTIONS() const;

private:
    Reply serve_file(const std::filesystem::path& file, const std::string& content_type,
                     const std::string& missing_reason) const;
    Reply serve_static(const std::string& rest) const;
};

// Content type of a static file by its extension, case-insensitively.
std::string static_content_type(const std::string& filename);

}  // namespace recon
