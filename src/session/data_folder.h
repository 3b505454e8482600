// Operating-system specifics of saved sessions: the data directory, private
// file modes, file locks and modification times.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace recon {

// The user's data directory for saved sessions: $XDG_DATA_HOME/conciliador,
// else ~/.local/share/conciliador; on Windows %LOCALAPPDATA%\conciliador.
std::filesystem::path default_data_dir();

// Creates the directory (and its parents) and makes it private to the user
// (0700; on Windows the user's own folder already is, through its access
// list). A directory that already exists keeps its mode: it may be a folder
// the user shares on purpose (the session files in it are private anyway).
// Throws std::runtime_error with a Spanish message.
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

// Gives `from` the name `to` in one step, unless `to` exists: then nothing
// changes and the answer is false. Throws std::runtime_error on other errors.
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes a small file whole or not at all: under a temporary name, flushed
// to the disk, then renamed over `file` and the directory flushed. Throws
// std::runtime_error.
void write_file_atomically(const std::filesystem::path& file, const std::string& bytes);

// Flushes a directory's entries (a rename in it) to the disk; nothing on Windows.
void sync_directory(const std::filesystem::path& dir);

}  // namespace recon
