/*
 * Implements the process functions twice, once on the Windows API and once on POSIX and glibc
 * calls, with _WIN32 choosing the half that is built. Stop requests take different paths: Windows
 * calls on_console_event, which finds the callback through console_handler, while the other half
 * blocks the signals and waits for them on a thread of its own. That blocking has to happen before
 * other threads start, since threads inherit the mask.
 */
#include "http/process.h"
#include "workbook/utf8_path.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#ifdef _WIN32

#include "workbook/windows_api.h"
#include <shellapi.h>

#include <csignal>
#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <sys/stat.h>

#include <mutex>
#include <thread>

namespace recon {

namespace {

// Asks for the length first, then converts. Empty text returns early because MultiByteToWideChar
// rejects a length of zero; a failed conversion also gives an empty string.
std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// The system passes on_console_event nothing but the event code, so the callback is kept here for
// it to find.
std::function<void(int)>& console_handler() {
    static std::function<void(int)> handler;
    return handler;
}

BOOL WINAPI on_console_event(DWORD event) {
    auto& handler = console_handler();
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            if (handler) handler(SIGINT);
            // TRUE marks the event as handled; otherwise the default handler would end the
            // process.
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The system ends the process once this returns: give the server
            // its grace time to stop first (it ends the process itself).
            if (handler) handler(SIGTERM);
            Sleep(3000);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void prepare_console() {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
}

void set_console_title(const std::string& title) { SetConsoleTitleW(widen(title).c_str()); }

std::filesystem::path executable_dir() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return std::filesystem::current_path();
        // A full buffer means the path was cut: with 260 units, a result of 260 leads to a retry
        // with 520.
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    return std::filesystem::path(buf).parent_path();
}

void open_in_browser(const std::string& url) {
    ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void install_signal_thread(std::function<void(int)> on_signal) {
    // Stored before registering, so an event cannot arrive and find no callback.
    console_handler() = std::move(on_signal);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void release_free_memory() { _heapmin(); }

// The Windows heap already gives large blocks mappings of their own.
void keep_large_blocks_returnable() {}

uint64_t physical_memory_bytes() {
    MEMORYSTATUSEX status;
    // The call fails unless the structure's size is set first.
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? static_cast<uint64_t>(status.ullTotalPhys) : 0;
}

void exit_now(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

}  // namespace recon

#else

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace recon {

void prepare_console() {}

void set_console_title(const std::string&) {}


std::filesystem::path executable_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path();
    return exe.parent_path();
}

void open_in_browser(const std::string& url) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends the child's output and errors to /dev/null, keeping them off this program's console.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        // Reaps the child so that no zombie stays behind; the caller waits until xdg-open exits.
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
    // Must precede the thread below, which inherits the mask: sigwait needs these signals blocked.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, on_signal = std::move(on_signal)]() {
        for (;;) {
            int sig = 0;
            // Runs on an ordinary thread, so on_signal is not bound by the limits of a signal
            // handler. The loop delivers later signals too.
            if (sigwait(&set, &sig) == 0) on_signal(sig);
        }
    }).detach();
}

void release_free_memory() { malloc_trim(0); }

void keep_large_blocks_returnable() { mallopt(M_MMAP_THRESHOLD, 4 << 20); }

uint64_t physical_memory_bytes() {
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 when a value is unknown, hence the checks. Widening before multiplying
    // avoids overflow where long has 32 bits.
    return pages > 0 && page > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(page) : 0;
}

void exit_now(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Skips destructors and atexit functions and need not flush streams, hence the flushes above.
    std::_Exit(status);
}

}  // namespace recon

#endif
