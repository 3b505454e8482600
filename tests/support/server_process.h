// Starts the real program on a free port and talks HTTP to it over sockets.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace testing_support {

struct HttpResponse {
    std::string raw;          // every byte received
    std::string status_line;  // without CRLF
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // First header of that name (case-insensitive), or "" when absent.
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
    nlohmann::ordered_json json() const { return nlohmann::ordered_json::parse(body); }
};

// Sends the bytes as they are and reads until the server closes.
HttpResponse raw_http(unsigned short port, const std::string& request_bytes, double timeout_seconds = 30);

// A blocking socket connected to the loopback port; -1 on failure.
int connect_loopback(unsigned short port);

// Whether the peer closed the connection within the time: true when a read
// gives the end of the stream (after any bytes still in flight, which go to
// `received` when given).
bool closed_by_peer(int fd, double timeout_seconds, std::string* received = nullptr);

// Memory of a process from /proc: the resident size now and its peak, in
// kilobytes; reset_peak_memory starts a new peak (the kernel's clear_refs).
struct ProcessMemory {
    long rss_kb = -1;
    long peak_kb = -1;
};
ProcessMemory process_memory(pid_t pid);
void reset_peak_memory(pid_t pid);

// A port that was free a moment ago.
unsigned short free_port();

struct ServerOptions {
    std::vector<std::string> args = {"--no-browser"};
    bool private_dir = false;   // run a copy of the program from its own directory
    bool pass_port = true;      // add --port <free port>
    unsigned short port = 0;    // 0: pick one
    // Where the program saves its sessions. Empty: a fresh temporary
    // directory, removed at the end, so that no test sees another's sessions
    // or the user's (unless args already hold --data-dir or --memory-only).
    std::filesystem::path data_dir;
};

class ServerProcess {
public:
    explicit ServerProcess(ServerOptions options = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Waits for the banner's URL line; returns false when the process ended first.
    bool wait_ready(double timeout_seconds = 20);
    unsigned short port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::filesystem::path& base_dir() const { return base_dir_; }
    // The --data-dir given to the program (empty in memory-only mode).
    const std::filesystem::path& data_dir() const { return data_dir_; }

    HttpResponse get(const std::string& target, const std::vector<std::string>& extra_headers = {}) const;
    HttpResponse post(const std::string& target, const std::string& body,
                      const std::vector<std::string>& extra_headers = {}) const;
    HttpResponse post_json(const std::string& target, const nlohmann::ordered_json& body) const {
        return post(target, body.dump());
    }
    HttpResponse request(const std::string& method, const std::string& target, const std::string& body = "",
                         const std::vector<std::string>& extra_headers = {}) const;

    // Waits for the process to end; returns its exit status, or -1 on timeout.
    int wait_exit(double timeout_seconds);
    void interrupt();  // SIGINT
    void kill();       // SIGKILL, waiting until the process is gone
    std::string stdout_text();  // everything printed so far
    std::string stderr_text();

private:
    void drain(double timeout_seconds);
    std::string output(bool err);
    ServerOptions options_;
    std::filesystem::path base_dir_;
    std::filesystem::path private_root_;
    std::filesystem::path data_dir_;
    std::filesystem::path private_data_;  // removed at the end
    pid_t pid_ = -1;
    int out_fd_ = -1, err_fd_ = -1;
    std::string out_, err_;  // guarded by io_mutex_
    // The program's output is read all along, so that a long run of
    // requests never fills the pipes and stops the program on its log.
    std::mutex io_mutex_;
    std::atomic<bool> reading_{true};
    std::thread reader_;
    unsigned short port_ = 0;
    int exit_status_ = -1;
    bool exited_ = false;
};

// The build directory holding the program and its resources
// (CONCILIADOR_BUILD when set).
std::filesystem::path build_dir();

// The program's file name in it: CONCILIADOR_PROGRAM when set (the Windows
// build's "conciliador.exe", started through CONCILIADOR_RUNNER, e.g. wine),
// else "conciliador".
std::string program_name();

// Whether that program is a Windows one (run under Wine): its console lines
// end with CRLF, which the output accessors give as LF.
bool windows_program();

// A path as the program prints it: the same on Linux; under Wine, on drive
// Z: with backslashes.
std::string program_path_text(const std::filesystem::path& path);

}  // namespace testing_support
