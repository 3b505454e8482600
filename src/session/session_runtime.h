// The current reconciliation session: where it is kept (a database file in
// the data directory, or only in memory), saving each change as it happens,
// resuming at start, the list of earlier sessions and session files.
// Everything here runs under STATE_LOCK.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "session/stored_rows.h"
#include "session/session_store.h"
#include "session/sqlite_db.h"
#include "state/state.h"
#include "workbook/failure.h"

namespace recon {

// A session request that cannot be done; answered 400 with the message.
struct SessionRefused : Failure {
    explicit SessionRefused(const std::string& message) : Failure(FailureKind::refused, message) {}
};

struct SessionOptions {
    bool memory_only = false;
    std::filesystem::path data_dir;  // empty: the user's data directory
    // The limits of an upload, for reading the windows' files of a session
    // (resumed, opened or imported); 0: none.
    std::chrono::milliseconds read_time_limit{0};
    uint64_t read_memory_limit = 0;
};

// The file in the data directory that names the session in use, so that
// the next start resumes it whatever was changed last.
inline constexpr const char* CURRENT_SESSION_FILE = "sesion-en-uso";
// At most this long between WAL checkpoints while changes are being saved.
inline constexpr int CHECKPOINT_INTERVAL_MS = 30 * 1000;

struct SessionRuntime {
    bool on_disk = false;
    std::filesystem::path data_dir;
    std::string id;  // the current session's name; "" in memory
    SqliteDb db;
    intptr_t lock = -1;
    std::array<WindowSource, 2> sources;
    // A save failed: what is stored lags behind memory, so the next save
    // writes the whole state, with the log entries not yet written.
    bool needs_full_save = false;
    std::vector<LogEntry> unsaved_log;
    std::string save_error;  // why saving fails; empty while it works
    std::string notice;      // said once at start (a file set aside, a session in use)
    bool offer_resume = false;
    std::string resumed_at;  // when the resumed session was last changed (UTC)
    // Held by the page (it reads it from /api/session, which no other site
    // can): the session file is sent only to requests that carry it.
    std::string download_token;
    int64_t last_save_rows = 0;  // rows the last successful save wrote or removed
    std::chrono::milliseconds read_time_limit{0};
    uint64_t read_memory_limit = 0;
    bool saved_since_checkpoint = false;
    std::chrono::steady_clock::time_point last_checkpoint = std::chrono::steady_clock::now();
    // A session file the user asked to open from outside the page (on the
    // command line, or handed over by a second start): the page offers it
    // (session/session_offer.h).
    std::string offered_name;
    std::string offered_bytes;

    // The month close's JSON as last written, so that a change that leaves
    // it alone does not write it again.
    std::string month_close_saved;
    std::filesystem::path file_path(const std::string& session_id) const;
};

// The one session of the process.
extern SessionRuntime SESSION;

// Opens the most recent session of the data directory into the state (or a
// new one), or an in-memory session. Throws std::runtime_error when the data
// directory cannot be used.
void start_sessions(SessionRuntime& s, const SessionOptions& options, AppState& state);
// Checkpoints the WAL and closes the session, so that its .sqlite file
// holds everything on its own.
void close_sessions(SessionRuntime& s);
// Copies the WAL into the database file when changes were saved and the
// last checkpoint is CHECKPOINT_INTERVAL_MS old (always when `now_anyway`).
void checkpoint_if_due(SessionRuntime& s, bool now_anyway = false);

// Where the session is kept, for the console and the page.
std::string session_location(const SessionRuntime& s);

// Writes a change and its log entry in one transaction. Never throws: a
// failure is kept in save_error and the next save writes everything.
void save_change(SessionRuntime& s, const AppState& state, SessionChange change, LogEntry entry);
// After a failure: tries the whole save again. True when saving works.
bool retry_saving(SessionRuntime& s, const AppState& state);

struct SessionListItem {
    std::string id;
    SessionSummary summary;
    bool current = false;
    bool in_use = false;    // open in another running program
    bool readable = true;
};
std::vector<SessionListItem> list_sessions(SessionRuntime& s);

// These throw SessionRefused and leave everything as it was.
void start_new_session(SessionRuntime& s, AppState& state);
void open_session(SessionRuntime& s, AppState& state, const std::string& id);
void delete_session(SessionRuntime& s, const std::string& id);
// A consistent copy of the session as one database file (the
// ".conciliacion" download).
std::string session_file_bytes(SessionRuntime& s, const AppState& state);
// Throws SessionRefused when the bytes cannot be a session file (the first
// check that opening one makes).
void check_session_file_header(std::string_view bytes, const std::string& filename);
// Checks a session file and opens it as a new current session.
void open_session_file(SessionRuntime& s, AppState& state, std::string bytes, const std::string& filename);

// Log entries from `offset` (the unsaved ones follow the stored ones).
int64_t log_total(SessionRuntime& s);
std::vector<LogEntry> log_page(SessionRuntime& s, int64_t offset, int64_t limit);

}  // namespace recon
