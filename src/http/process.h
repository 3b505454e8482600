// Operating-system specifics of the process: the executable's directory,
// opening the default browser, console signals, the allocator and ending the
// process.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace recon {

// Makes the console read and write UTF-8 (Windows); nothing elsewhere.
void prepare_console();

// Names the console window (Windows); nothing elsewhere.
void set_console_title(const std::string& title);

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

}  // namespace recon
