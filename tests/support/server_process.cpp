/*
 * Launches the program under test as a child process, captures what it prints, and sends it HTTP
 * requests over loopback sockets. The constructor settles the program's directory, storage and
 * port, then forks and starts a reader thread that keeps emptying both output pipes. That thread
 * and the calling thread share the text buffers through drain(), under io_mutex_. Call
 * wait_ready() before any request, since it replaces port_ with the port the program really
 * printed. The exited_ flag records that the child has been reaped, and every later signal or wait
 * depends on it.
 */
#include "support/server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace testing_support {

namespace {
using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll() takes a negative timeout as "wait forever"; a deadline already past
// must give an immediate check instead.
int ms_left(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

fs::path build_dir() {
    if (const char* env = std::getenv("CONCILIADOR_BUILD")) return env;
    return BINARY_DIR;
}

std::string program_name() {
    const char* env = std::getenv("CONCILIADOR_PROGRAM");
    // A variable that is set but empty counts as unset.
    return env && *env ? env : "conciliador";
}

bool windows_program() {
    const std::string name = lower(program_name());
    // The size test keeps compare() in range and asks for at least one character before the
    // suffix: "Conciliador.EXE" matches, ".exe" alone does not.
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0;
}

std::string program_path_text(const fs::path& path) {
    if (!windows_program()) return path.string();
    // Wine shows the Unix root as drive Z:.
    std::string text = "Z:" + path.string();
    for (auto& c : text)
        if (c == '/') c = '\\';
    return text;
}

std::string HttpResponse::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (lower(k) == lower(name)) return v;
    return "";
}

// Tells an absent header from one with an empty value, which header() reports alike as "".
bool HttpResponse::has_header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (lower(k) == lower(name)) return true;
    return false;
}

HttpResponse raw_http(unsigned short port, const std::string& bytes, double timeout_seconds) {
    HttpResponse r;
    // One deadline covers the whole reply, not each read. Connecting and sending happen outside it
    // and may block longer.
    auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int>(timeout_seconds * 1000));
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("connect failed");
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // end the test process.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // A failed send is not an error here: a server may answer and close before taking the
        // whole request, and that answer is still read below.
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // On timeout the bytes received so far are parsed and returned, so a caller sees a partial
        // or empty response rather than an exception.
        if (::poll(&p, 1, ms_left(deadline)) != 1) break;
        char buf[65536];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        r.raw.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    size_t head_end = r.raw.find("\r\n\r\n");
    // Without a blank line head_end is npos, so everything received counts as the head and the
    // body stays empty.
    std::string head = r.raw.substr(0, head_end);
    if (head_end != std::string::npos) r.body = r.raw.substr(head_end + 4);
    size_t line_end = head.find("\r\n");
    r.status_line = head.substr(0, line_end);
    // In "HTTP/1.1 200 OK" the code starts at offset 9. A line of 12 characters or fewer leaves
    // the status at 0.
    if (r.status_line.size() > 12) r.status = std::atoi(r.status_line.c_str() + 9);
    size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
        size_t e = head.find("\r\n", pos);
        std::string line = head.substr(pos, e == std::string::npos ? std::string::npos : e - pos);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string v = line.substr(colon + 1);
            // Only one space after the colon is dropped; any further blanks stay in the value, so
            // tests see them.
            if (!v.empty() && v[0] == ' ') v.erase(0, 1);
            r.headers.emplace_back(line.substr(0, colon), v);
        }
        if (e == std::string::npos) break;
        pos = e + 2;
    }
    return r;
}

// Failure gives -1 instead of the exception raw_http() throws, so a test can expect a refusal. The
// caller owns the descriptor and must close it.
int connect_loopback(unsigned short port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool closed_by_peer(int fd, double timeout_seconds, std::string* received) {
    auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int>(timeout_seconds * 1000));
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms_left(deadline)) != 1) return false;
        char buf[65536];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0) return true;
        // A reset also counts as closed: the kernel sends one when the peer closes with unread
        // data still waiting. Any other read error gives false.
        if (n < 0) return errno == ECONNRESET;
        if (received) received->append(buf, static_cast<size_t>(n));
    }
}

// Both values stay at -1 when the status file cannot be opened, for instance because the process
// is gone, or when it lacks these lines.
ProcessMemory process_memory(pid_t pid) {
    ProcessMemory m;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        // Offset 6 skips "VmRSS:"; atol then passes over the blanks and stops at the unit, so
        // "VmRSS:   12345 kB" gives 12345.
        if (line.rfind("VmRSS:", 0) == 0) m.rss_kb = std::atol(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0) m.peak_kb = std::atol(line.c_str() + 6);
    }
    return m;
}

void reset_peak_memory(pid_t pid) {
    std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
    // Writing 5 makes the kernel set VmHWM back to the current resident size, so the next peak_kb
    // covers only what follows.
    out << "5";
}

namespace {
// Claims the block of 20 ports that starts at `port` for as long as this test
// process lives: a lock file per block, held open, so that two tests running
// at once never hand the same block to their programs (a program that finds
// another one on its port takes it for a running copy of itself and ends).
// The lock's descriptor (kept open while the block is in use), NO_LOCK when
// there is no lock to take (binding alone decides), or -1 when another
// process holds the block.
constexpr int NO_LOCK = -2;
int claim_port_block(unsigned short port) {
    const fs::path dir = fs::temp_directory_path() / "conciliador_test_port_blocks";
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Opened to all users, so that test runs under different accounts can share the lock files.
    // Errors are ignored, since the directory may belong to someone else.
    fs::permissions(dir, fs::perms::all, fs::perm_options::add, ec);
    const std::string path = (dir / std::to_string(port)).string();
    // O_CLOEXEC matters for the lock: a launched program that inherited this descriptor would keep
    // the block claimed after the test process ended.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return NO_LOCK;
    // flock() belongs to the open file, not to the process, so a second claim of the same block
    // fails even within this process. That is why free_port() does not repeat a block it has
    // locked.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool port_binds(unsigned short port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}
}  // namespace

unsigned short free_port() {
    // Ports well above the program's default range, 20 apart (the program
    // tries up to 20 ports from the one it is given); each block claimed
    // once per test process, then confirmed free by binding.
    static std::mt19937 rng(static_cast<unsigned>(::getpid()) ^
                            static_cast<unsigned>(Clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 400; ++attempt) {
        // Block starts run from 20000 to 20000 + 1999 * 20 = 59980, so the last block ends at
        // 59999, inside the valid port range.
        unsigned short port = static_cast<unsigned short>(20000 + (rng() % 2000) * 20);
        const int claim = claim_port_block(port);
        if (claim == -1) continue;
        if (port_binds(port)) return port;  // the claim stays held until the process ends
        if (claim >= 0) ::close(claim);     // a port in use elsewhere: the block is let go
    }
    throw std::runtime_error("no free port found");
}

// Prepares directories and arguments, then forks. It returns without waiting for the program to be
// up; a program that cannot be executed shows later as exit status 127.
ServerProcess::ServerProcess(ServerOptions options) : options_(std::move(options)) {
    const std::string name = program_name();
    fs::path program = build_dir() / name;
    base_dir_ = build_dir();
    if (options_.private_dir) {
        // The pid separates test processes running at once, and the clock count separates several
        // servers within one process.
        private_root_ = fs::temp_directory_path() /
                        ("conciliador_test_" + std::to_string(::getpid()) + "_" +
                         std::to_string(Clock::now().time_since_epoch().count()));
        fs::create_directories(private_root_);
        fs::copy_file(program, private_root_ / name);
        fs::permissions(private_root_ / name, fs::perms::owner_all, fs::perm_options::add);
        if (fs::exists(build_dir() / "static")) fs::copy(build_dir() / "static", private_root_ / "static",
                                                          fs::copy_options::recursive);
        if (fs::exists(build_dir() / "app_icon.ico")) fs::copy_file(build_dir() / "app_icon.ico", private_root_ / "app_icon.ico");
        program = private_root_ / name;
        base_dir_ = private_root_;
    }
    // A runner given in the environment starts the program (Wine for the
    // Windows build): CONCILIADOR_RUNNER=wine.
    std::vector<std::string> args;
    const char* runner = std::getenv("CONCILIADOR_RUNNER");
    if (runner && *runner) args.push_back(runner);
    args.push_back(program.string());
    for (const auto& a : options_.args) args.push_back(a);
    bool chooses_storage = false;
    for (size_t i = 0; i < options_.args.size(); ++i) {
        if (options_.args[i] == "--memory-only") chooses_storage = true;
        // The value must follow for the option to count. A trailing --data-dir with nothing after
        // it leaves chooses_storage as it was.
        if (options_.args[i] == "--data-dir" && i + 1 < options_.args.size()) {
            chooses_storage = true;
            data_dir_ = options_.args[i + 1];
        }
    }
    if (!chooses_storage) {
        data_dir_ = options_.data_dir;
        if (data_dir_.empty()) {
            // The directory is only named here, not created. private_data_ is set just in this
            // case, so the destructor never removes a directory the test supplied.
            private_data_ = fs::temp_directory_path() /
                            ("conciliador_datos_" + std::to_string(::getpid()) + "_" +
                             std::to_string(Clock::now().time_since_epoch().count()));
            data_dir_ = private_data_;
        }
        args.push_back("--data-dir");
        args.push_back(data_dir_.string());
    }
    // Without pass_port, port_ stays 0 until wait_ready() reads it from the banner.
    if (options_.pass_port) {
        port_ = options_.port ? options_.port : free_port();
        args.push_back("--port");
        args.push_back(std::to_string(port_));
    }
    int out_pipe[2], err_pipe[2], in_pipe[2];
    // O_CLOEXEC keeps the original pipe ends out of this and any other launched program; the dup2
    // copies on 0, 1 and 2 lose the flag and survive. A stray copy of a write end would hold back
    // end of file on the output.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0 || ::pipe2(in_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        // The pointers refer to the strings in args, which must outlive the exec call, and execvp
        // needs the closing null. A name without a slash, such as wine, is looked up in PATH.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ::close(in_pipe[0]);
    ::close(in_pipe[1]);  // standard input of the program is closed
    // Both read ends become non-blocking because the reader thread and a caller can see the same
    // data announced by poll(); the one that comes second must not hang in read().
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    ::fcntl(out_fd_, F_SETFL, O_NONBLOCK);
    ::fcntl(err_fd_, F_SETFL, O_NONBLOCK);
    reader_ = std::thread([this] {
        while (reading_) {
            drain(0.05);
            // Once the program has ended, poll() reports the hang-up at once every time, and this
            // pause keeps the loop from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

ServerProcess::~ServerProcess() {
    // A reaped pid may already belong to another process, so it is signalled only while exited_ is
    // false.
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // The thread is joined before the descriptors close, so it cannot poll a number that has since
    // been reused for something else.
    reading_ = false;
    if (reader_.joinable()) reader_.join();
    if (out_fd_ >= 0) ::close(out_fd_);
    if (err_fd_ >= 0) ::close(err_fd_);
    // With an error code remove_all() reports failure without throwing, which a destructor must
    // not do.
    std::error_code ec;
    if (!private_root_.empty()) fs::remove_all(private_root_, ec);
    if (!private_data_.empty()) fs::remove_all(private_data_, ec);
}

// Waits for output until the timeout, then takes at most one chunk from each pipe and returns. The
// reader thread and the public methods both call it, so the lock is held only while a buffer
// changes, not during the wait.
void ServerProcess::drain(double timeout_seconds) {
    auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int>(timeout_seconds * 1000));
    for (;;) {
        pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
        int n = ::poll(fds, 2, ms_left(deadline));
        if (n <= 0) return;
        bool got = false;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP is accepted too: output left by an ended program is still read, and after it
            // read() gives 0 and the call ends.
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[8192];
            ssize_t k = ::read(fds[i].fd, buf, sizeof buf);
            if (k > 0) {
                std::lock_guard<std::mutex> g(io_mutex_);
                std::string& to = i == 0 ? out_ : err_;
                to.append(buf, static_cast<size_t>(k));
                // A Windows program ends its console lines with CRLF.
                if (windows_program()) {
                    // The search starts from the beginning of the whole buffer, so a CR that ended
                    // one read and the LF that opened the next are still found as a pair.
                    size_t at = 0;
                    while ((at = to.find("\r\n", at)) != std::string::npos) to.erase(at, 1);
                }
                got = true;
            }
        }
        if (!got) return;
        if (timeout_seconds == 0) continue;
        return;
    }
}

// Under Wine a program starts and stops more slowly (the first one of a run
// also waits for Wine's own services), so its waits are longer.
namespace {
// The default 20 seconds of wait_ready() become 60 for a Windows program.
double start_stop_wait(double timeout_seconds) {
    const double WINE_FACTOR = 3;
    return windows_program() ? timeout_seconds * WINE_FACTOR : timeout_seconds;
}
}  // namespace

// Also returns false on timeout; exited_ is then still false and the process still runs, so
// wait_exit() or kill() remain possible.
bool ServerProcess::wait_ready(double timeout_seconds) {
    auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int>(start_stop_wait(timeout_seconds) * 1000));
    while (Clock::now() < deadline) {
        drain(0.05);
        const std::string out = output(false);
        size_t at = out.find("--> http://localhost:");
        if (at != std::string::npos) {
            size_t nl = out.find('\n', at);
            // The port is parsed only once its line is complete; a read ending after "2004" of
            // "20040" would otherwise give a wrong number.
            if (nl != std::string::npos) {
                // The searched text is 21 characters long, so the digits start there. The program
                // may have moved on from the port it was given, hence the update.
                port_ = static_cast<unsigned short>(std::atoi(out.c_str() + at + 21));
                return true;
            }
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            // Follows the shell's convention: a normal exit gives its own code, death by a signal
            // 128 plus its number, so SIGINT gives 130.
            exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            drain(0.2);
            return false;
        }
    }
    return false;
}

int ServerProcess::wait_exit(double timeout_seconds) {
    // The child can be reaped only once, so later calls answer from the stored status.
    if (exited_) return exit_status_;
    auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int>(start_stop_wait(timeout_seconds) * 1000));
    while (Clock::now() < deadline) {
        drain(0.02);
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            drain(0.2);
            return exit_status_;
        }
    }
    return -1;
}

void ServerProcess::interrupt() {
    if (pid_ > 0 && !exited_) ::kill(pid_, SIGINT);
}

void ServerProcess::kill() {
    if (pid_ <= 0 || exited_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exited_ = true;
    // Set without looking at the wait status: 128 + 9 = 137, even if the program ended by itself
    // just before the signal.
    exit_status_ = 128 + SIGKILL;
    drain(0.05);
}

std::string ServerProcess::output(bool err) {
    std::lock_guard<std::mutex> g(io_mutex_);
    return err ? err_ : out_;
}

std::string ServerProcess::stdout_text() {
    // Picks up text still in the pipe, waiting up to 50 ms when there is none, before the buffer
    // is copied.
    drain(0.05);
    return output(false);
}

std::string ServerProcess::stderr_text() {
    drain(0.05);
    return output(true);
}

HttpResponse ServerProcess::request(const std::string& method, const std::string& target, const std::string& body,
                                    const std::vector<std::string>& extra_headers) const {
    std::string req = method + " " + target + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port_) + "\r\n";
    for (const auto& h : extra_headers) req += h + "\r\n";
    // A POST states its length even when the body is empty; other methods do so only when they
    // carry one.
    if (method == "POST" || !body.empty()) req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // raw_http() reads until the server closes, so without "Connection: close" a server that keeps
    // connections open would make each request last the full 120 seconds.
    req += "Connection: close\r\n\r\n" + body;
    return raw_http(port_, req, 120);
}

HttpResponse ServerProcess::get(const std::string& target, const std::vector<std::string>& extra_headers) const {
    return request("GET", target, "", extra_headers);
}

HttpResponse ServerProcess::post(const std::string& target, const std::string& body,
                                 const std::vector<std::string>& extra_headers) const {
    return request("POST", target, body, extra_headers);
}

}  // namespace testing_support
