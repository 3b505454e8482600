/*
 * Implements the system-dependent services with Linux and POSIX calls: finding directories,
 * starting the browser, receiving signals on a thread of their own, and private files with locks.
 * The functions share no state. The directory and file makers throw, while the lock, time and
 * browser functions report failure by a return value or not at all.
 */
#include "app/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace recon {

std::filesystem::path executable_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path();
    return exe.parent_path();
}

void open_in_browser(const std::string& url) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends the child's stdout and stderr to /dev/null, so its messages do not mix with the
    // program's console.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        // Collects the child so that it does not remain a zombie; the caller is blocked until
        // xdg-open exits.
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

void install_signal_thread(std::function<void(int)> on_signal) {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // Must precede the thread below, which inherits the mask: sigwait needs the signals blocked,
    // or their default action could end the process.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, on_signal = std::move(on_signal)]() {
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) == 0) on_signal(sig);
        }
    }).detach();
}

void release_free_memory() { malloc_trim(0); }

void exit_now(int status) {
    // _Exit runs no destructors or atexit handlers and need not flush stdio, so both streams are
    // flushed by hand.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

std::filesystem::path default_data_dir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG specification asks.
    if (xdg && *xdg == '/') return std::filesystem::path(xdg) / "conciliador";
    const char* home = std::getenv("HOME");
    std::filesystem::path base = home && *home ? std::filesystem::path(home) : std::filesystem::current_path();
    return base / ".local" / "share" / "conciliador";
}

void make_private_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir))
        throw std::runtime_error("no se pudo crear la carpeta de datos " + dir.string() + ": " + ec.message());
    // Done even for an existing directory, whose mode create_directories leaves alone.
    if (::chmod(dir.c_str(), 0700) != 0)
        throw std::runtime_error("no se pudo restringir la carpeta de datos " + dir.string() + ": " +
                                 std::strerror(errno));
}

void make_private_file(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("no se pudo crear el archivo " + file.string() + ": " + std::strerror(errno));
    // The mode given to open counts only for a file it creates; this also tightens an existing
    // one.
    int rc = ::fchmod(fd, 0600);
    ::close(fd);
    if (rc != 0)
        throw std::runtime_error("no se pudo restringir el archivo " + file.string() + ": " + std::strerror(errno));
}

intptr_t try_lock_file(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    // LOCK_NB fails at once instead of waiting. The lock lasts while the descriptor is open, so
    // the caller has to keep the returned handle.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void release_file_lock(intptr_t handle) {
    if (handle >= 0) ::close(static_cast<int>(handle));
}

int64_t file_mtime_ns(const std::filesystem::path& file) {
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0) return 0;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace recon
