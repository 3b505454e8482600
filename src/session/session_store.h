// The session database: one SQLite file (or in-memory database) per
// reconciliation. It holds what rebuilds the state exactly: each window's
// original file bytes, name and SHA-256, its sheet and mapping; the match
// fields of every record that is not pending; the groups in order;
// next_match_id; and the audit log. Every change is one transaction.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "session/sqlite_db.h"

namespace recon {

// Identifies the program's databases ("Cncl") and the layout of their tables.
inline constexpr int32_t SESSION_APPLICATION_ID = 0x436E636C;
// Version 2 marks the log entries that came from an imported session file.
inline constexpr int SESSION_SCHEMA_VERSION = 2;

// Bounds on what a stored session may hold, checked on every reading: a
// file is outside input even when this program wrote it.
inline constexpr size_t MAX_STORED_FILE_BYTES = 256u << 20;   // a window's file, as an upload
inline constexpr size_t MAX_STORED_LIST_BYTES = 64u << 20;    // a JSON list of identifiers, a log entry's JSON
inline constexpr size_t MAX_STORED_TEXT_BYTES = 1u << 20;     // a mapping, a note, a reason, a name
inline constexpr size_t MAX_STORED_SHORT_BYTES = 256;         // a group id, a time, a hash
inline constexpr int64_t MAX_MATCH_COUNTER = 1000000000000;   // next_match_id, far from overflowing

struct StoredWindow {
    int window = 1;
    std::string filename;
    std::shared_ptr<const std::string> bytes;  // the file as uploaded (shared, never copied)
    std::string sha256;  // lower-case hex of bytes
    std::string sheet;
    std::string mapping_json;
    int64_t record_count = 0;
};

// The match fields of one record that is not in its reset state.
struct StoredMatch {
    int window = 1;
    int64_t position = 0;  // index in the window's record list
    std::string status;
    std::optional<std::string> match_id;
    std::string matched_with_json;  // JSON array
    std::string notes;
};

struct StoredGroup {
    std::string match_id;
    std::string reason;
    std::string items_1_json, items_2_json;  // JSON arrays
    double total_1 = 0, total_2 = 0, difference = 0;
};

struct LogEntry {
    int64_t seq = 0;    // given by the database
    std::string time;   // UTC, "2026-12-15T13:45:12Z"
    std::string action;
    std::string params_json;
    std::string result_json;
    std::string hashes_json;
    // Lower-case SHA-256 of the session file the entry was imported from;
    // empty for an entry this database's own program wrote.
    std::string origin;
};

// One transaction's worth of change, applied in this order.
struct SessionChange {
    bool drop_windows = false;            // removes both windows and all they hold
    std::vector<StoredWindow> windows;    // each replaces its window (and its matches)
    struct Settings {
        int window;
        std::string sheet, mapping_json;
        int64_t record_count;
    };
    std::optional<Settings> settings;     // a new sheet/mapping for a window
    bool reset_matches = false;           // every match row and group goes
    std::vector<std::pair<int, int64_t>> cleared;  // match rows that go
    std::vector<StoredMatch> matches;     // match rows written
    std::vector<std::string> removed_groups;
    std::vector<StoredGroup> added_groups;
    std::optional<int64_t> next_match_id;
    std::vector<LogEntry> log;
    // The month close's JSON (state/month_close.h), kept in "meta".
    std::optional<std::string> month_close_json;
};

struct SessionContents {
    std::array<std::optional<StoredWindow>, 2> windows;
    std::vector<StoredMatch> matches;
    std::vector<StoredGroup> groups;
    int64_t next_match_id = 1;
    std::string month_close_json;  // empty when none was stored
};

// What the session list shows without rebuilding the state.
struct SessionSummary {
    std::string created, updated;  // UTC, ISO 8601
    std::array<std::string, 2> filenames;
    std::array<int64_t, 2> records{0, 0};
    std::array<int64_t, 2> matched{0, 0};
    int64_t groups = 0;
    std::string month_close_json;  // empty when none was stored
};

// Creates the tables in an empty database (WAL for files, foreign keys on).
// `path` is only used to tell file databases from in-memory ones.
void init_session_db(SqliteDb& db, bool on_disk);

// Opens the connection settings on an existing database (foreign keys,
// WAL for files) after its identity was checked.
void configure_session_db(SqliteDb& db, bool on_disk);

// Settings for a connection to a database that is outside input: defensive
// mode, no trust in the schema (no functions with side effects from views or
// triggers), no extensions. Called before anything is read.
void guard_untrusted_db(SqliteDb& db);

// Checks that the database is one of ours and whole: application id, schema
// version, a layout of exactly the tables, indexes and triggers this program
// makes (no views, virtual tables or foreign triggers), SQLite's integrity
// check and the stored file hashes. Nothing of the file's own schema is run.
// Throws std::runtime_error with a Spanish message saying what is wrong.
void check_session_db(SqliteDb& db);
// Only the identity and the layout (cheap; before a summary is read).
void check_session_layout(SqliteDb& db);

// Brings a checked database of an earlier layout to the current one.
void upgrade_session_db(SqliteDb& db);

void apply_session_change(SqliteDb& db, const SessionChange& change);

// Every value is checked as it is read (type, size, range); throws
// std::runtime_error with a Spanish message.
SessionContents read_session(SqliteDb& db);
// The whole log, checked the same way.
std::vector<LogEntry> read_checked_log(SqliteDb& db);
SessionSummary read_session_summary(SqliteDb& db);

int64_t log_entry_count(SqliteDb& db);
// Entries in order of writing, from `offset`, at most `limit`.
std::vector<LogEntry> read_log(SqliteDb& db, int64_t offset, int64_t limit);

// The current time in UTC as "YYYY-MM-DDTHH:MM:SSZ".
std::string utc_now_text();

}  // namespace recon
