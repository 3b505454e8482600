/*
 * Finds the program's data folder and makes, locks, dates, renames and replaces files, with one
 * half for Windows and one for POSIX systems behind the same functions. Failures to create, write
 * or rename throw std::runtime_error with a Spanish message, while a lock not obtained is -1, an
 * unreadable time 0 and a name already taken false. A lock lasts as long as the handle from
 * try_lock_file, which the caller gives back to release_file_lock. write_file_atomically fills a
 * temporary file beside the target and renames it over the target, so a reader finds the old
 * content or the new.
 */
#include "session/data_folder.h"
#include "workbook/utf8_path.h"

#include <stdexcept>

#ifdef _WIN32

#include "workbook/windows_api.h"

namespace recon {

namespace {

std::string last_error_text() {
    wchar_t* buf = nullptr;
    const DWORD code = GetLastError();
    // FormatMessageW allocates the buffer itself, which is why it gets the pointer's address and
    // LocalFree must release it. System messages end with a line break, trimmed below.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::filesystem::path text(buf ? std::wstring(buf) : L"");
    if (buf) LocalFree(buf);
    std::string out = utf8_text(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out.empty() ? "error " + std::to_string(code) : out;
}

}  // namespace

std::filesystem::path default_data_dir() {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (local && *local) return std::filesystem::path(local) / "conciliador";
    const wchar_t* profile = _wgetenv(L"USERPROFILE");
    std::filesystem::path base = profile && *profile ? std::filesystem::path(profile) / "AppData" / "Local"
                                                     : std::filesystem::current_path();
    return base / "conciliador";
}

// The user's own folders are private to the user through their inherited
// access lists; the folder and files made here inherit them.
void make_private_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir))
        throw std::runtime_error("no se pudo crear la carpeta de datos " + utf8_text(dir) + ": " + ec.message());
}

void make_private_file(const std::filesystem::path& file) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("no se pudo crear el archivo " + utf8_text(file) + ": " + last_error_text());
    CloseHandle(h);
}

intptr_t try_lock_file(const std::filesystem::path& file) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    // The lock covers one byte at offset 0, so callers compete for the same byte;
    // LOCKFILE_FAIL_IMMEDIATELY makes a held lock give -1 at once instead of waiting.
    OVERLAPPED at{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        CloseHandle(h);
        return -1;
    }
    return reinterpret_cast<intptr_t>(h);
}

void release_file_lock(intptr_t handle) {
    if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

int64_t file_mtime_ns(const std::filesystem::path& file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return 0;
    // 100-nanosecond ticks since 1601-01-01.
    const int64_t ticks = (static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                          data.ftLastWriteTime.dwLowDateTime;
    constexpr int64_t TICKS_1601_TO_1970 = 116444736000000000LL;
    // A tick is 100 ns: 10,000,000 ticks after the start of 1970 become 1,000,000,000 ns, one
    // second.
    return (ticks - TICKS_1601_TO_1970) * 100;
}

bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists, which is reported
    // as false and not as an error.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return false;
    throw std::runtime_error("no se pudo renombrar " + utf8_text(from) + ": " + last_error_text());
}

void write_file_atomically(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::path tmp = file;
    tmp += ".nueva";
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("no se pudo escribir " + utf8_text(tmp) + ": " + last_error_text());
    DWORD written = 0;
    // A size beyond 32 bits is cut by the cast, and the comparison with bytes.size() then turns
    // the short write into a failure. The flush comes before the move so that the final name does
    // not reach the disk ahead of the data.
    const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size() && FlushFileBuffers(h);
    CloseHandle(h);
    if (!ok || !MoveFileExW(tmp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw std::runtime_error("no se pudo escribir " + utf8_text(file) + ": " + last_error_text());
}

// Does nothing on Windows, where the moves above ask for MOVEFILE_WRITE_THROUGH themselves.
void sync_directory(const std::filesystem::path&) {}

}  // namespace recon

#else

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recon {

std::filesystem::path default_data_dir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, since the folder would then depend on the working
    // directory. With HOME=/home/u the fallback gives /home/u/.local/share/conciliador.
    if (xdg && *xdg == '/') return std::filesystem::path(xdg) / "conciliador";
    const char* home = std::getenv("HOME");
    std::filesystem::path base = home && *home ? std::filesystem::path(home) : std::filesystem::current_path();
    return base / ".local" / "share" / "conciliador";
}

void make_private_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    const bool made = std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir))
        throw std::runtime_error("no se pudo crear la carpeta de datos " + utf8_text(dir) + ": " + ec.message());
    // create_directories returns true when it made the folder, so one that was already there keeps
    // its mode.
    if (made && ::chmod(dir.c_str(), 0700) != 0)
        throw std::runtime_error("no se pudo restringir la carpeta de datos " + utf8_text(dir) + ": " +
                                 std::strerror(errno));
}

void make_private_file(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("no se pudo crear el archivo " + utf8_text(file) + ": " + std::strerror(errno));
    // The mode given to open applies to a newly created file, so fchmod is what brings an existing
    // one to 0600.
    int rc = ::fchmod(fd, 0600);
    ::close(fd);
    if (rc != 0)
        throw std::runtime_error("no se pudo restringir el archivo " + utf8_text(file) + ": " + std::strerror(errno));
}

intptr_t try_lock_file(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    // flock ties the lock to this opening of the file, so a second try fails even within the same
    // process; LOCK_NB makes it fail at once instead of waiting.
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

bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // A hard link fails when the name exists; where links are not allowed,
    // the kernel's no-replace rename does the same.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    throw std::runtime_error("no se pudo renombrar " + utf8_text(from) + ": " + std::strerror(errno));
}

// A rename is recorded in the folder, so the folder is flushed too for the new name to outlast a
// power cut. This is best effort: a folder that cannot be opened is passed over.
void sync_directory(const std::filesystem::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void write_file_atomically(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::path tmp = file;
    tmp += ".nueva";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("no se pudo escribir " + utf8_text(tmp) + ": " + std::strerror(errno));
    size_t done = 0;
    bool ok = true;
    // write may take fewer bytes than asked, so the loop goes on from done: if 6 of 10 bytes are
    // taken, the next turn offers 4. A call interrupted by a signal is repeated.
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // close may overwrite errno, so the reason of a failed write or fsync is kept first.
    const int saved = errno;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), file.c_str()) != 0) {
        // With ok still true it was rename that failed, and errno is its own; the text is made
        // before unlink can change errno.
        const std::string why = std::strerror(ok ? errno : saved);
        ::unlink(tmp.c_str());
        throw std::runtime_error("no se pudo escribir " + utf8_text(file) + ": " + why);
    }
    sync_directory(file.parent_path());
}

}  // namespace recon

#endif
