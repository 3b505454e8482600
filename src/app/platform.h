// Operating-system specifics: the executable's directory, opening the
// default browser, console signals, ending the process, and the data
// directory, private file modes and file locks of saved sessions.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace recon {

// Makes the console read and write UTF-8 (Windows); nothing elsewhere.
void prepare_console();

std::filesystem::path executable_dir();

// Opens the URL in the default browser (xdg-open, started directly without a
// shell; ShellExecuteW on Windows). Failures are silent.
void open_in_browser(const std::string& url);

// Blocks SIGINT/SIGTERM in the calling thread (and so in every thread it
// starts afterwards), ignores SIGPIPE and SIGXFSZ (a write past the file-size
// limit then fails instead of ending the process), and starts a thread that calls
// `on_signal` with the signal number when one of them arrives. On Windows a
// console handler does the same: Ctrl+C and Ctrl+Break give SIGINT, closing
// the console window, logging off or shutting down give SIGTERM.
void install_signal_thread(std::function<void(int)> on_signal);

// Gives memory the allocator holds but no longer uses back to the system
// (after a large window or a hostile file was let go).
void release_free_memory();

// Keeps blocks of a few megabytes and more (a file's bytes, a sheet's XML, a
// column of cells) in mappings of their own, returned as soon as they are
// freed, whatever sizes were freed before (the allocator would otherwise
// raise that bound after freeing a large block, and keep such blocks in
// pools that giving back memory cannot shrink). Called once at start.
void keep_large_blocks_returnable();

// The computer's physical memory in bytes (0 when unknown).
uint64_t physical_memory_bytes();

// Ends the process at once with the given status, after flushing the console.
[[noreturn]] void exit_now(int status);

// The user's data directory for saved sessions: $XDG_DATA_HOME/conciliador,
// else ~/.local/share/conciliador; on Windows %LOCALAPPDATA%\conciliador.
std::filesystem::path default_data_dir();

// Creates the directory (and its parents) and makes it private to the user
// (0700; on Windows the user's own folder already is, through its access
// list). Throws std::runtime_error with a Spanish message.
void make_private_dir(const std::filesystem::path& dir);

// Creates the file empty if absent and makes it private to the user (0600),
// so that files the database library adds beside it get the same mode.
// Throws std::runtime_error.
void make_private_file(const std::filesystem::path& file);

// An exclusive lock on a lock file, held until released or the process ends
// (also when it is killed). Returns -1 when another process holds it or the
// file cannot be opened.
intptr_t try_lock_file(const std::filesystem::path& file);
void release_file_lock(intptr_t handle);

// Modification time of a file in nanoseconds since the epoch (0 when absent).
int64_t file_mtime_ns(const std::filesystem::path& file);

}  // namespace recon
