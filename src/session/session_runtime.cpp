/*
 * Keeps one session current and mirrors its AppState in an SQLite database, a file in the data
 * directory or one in memory. start_sessions runs first and resumes or creates a session;
 * save_change then writes each change. Opening or starting another session prepares the new
 * database in full before it replaces the one in SessionRuntime. A lock file beside the session
 * file is held while that session is current, so that two running programs do not share it. When a
 * save fails, needs_full_save and unsaved_log keep track of it until retry_saving writes the whole
 * state, and changing session is refused meanwhile.
 */
#include "session/session_runtime.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <random>

#include "session/audit_log.h"
#include "session/file_hash.h"
#include "session/data_folder.h"
#include "workbook/utf8_path.h"
#include "workbook/utc_time.h"

namespace fs = std::filesystem;

namespace recon {

SessionRuntime SESSION;

namespace {

constexpr const char* SESSION_EXT = ".sqlite";
// A session file being made has this after its name until it is whole.
constexpr const char* MAKING_EXT = ".nueva";
// 15 characters, which with the closing zero byte make the 16 an SQLite file starts with;
// check_session_file_header compares all 16.
constexpr const char* SQLITE_MAGIC = "SQLite format 3";

// The path with ASCII text appended to its file name.
fs::path with_suffix(const fs::path& p, const std::string& suffix) {
    fs::path out = p;
    // Appends and replaces nothing: "x.sqlite" becomes "x.sqlite.lock", where replace_extension
    // would give "x.lock".
    out += suffix;
    return out;
}

fs::path lock_path(const fs::path& db) { return with_suffix(db, ".lock"); }

std::string compact_utc_now() { return utc_now_formatted("%Y%m%d-%H%M%S"); }

// The length is fixed at 27: "sesion-" (7), date and time (15), a dash and four hex digits.
// valid_session_id tests this shape, so the two must change together. Two ids made in the same
// second can be equal (1 chance in 65536), so create_session_file checks that the name is free.
std::string new_session_id() {
    std::random_device rd;
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "%04x", static_cast<unsigned>(rd() & 0xFFFF));
    return "sesion-" + compact_utc_now() + "-" + suffix;
}

// 128 random bits as hexadecimal text.
std::string random_token() {
    std::random_device rd;
    std::string out;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        // Zero padding keeps each part at eight digits, so the token has 32 characters whatever
        // the numbers are.
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(rd()));
        out += part;
    }
    return out;
}

// Session names are made by new_session_id; anything else is refused, so a
// request can never name a path outside the data directory.
bool valid_session_id(const std::string& id) {
    if (id.size() != 27 || id.compare(0, 7, "sesion-") != 0) return false;
    for (size_t i = 7; i < id.size(); ++i) {
        char c = id[i];
        // The date fills positions 7 to 14, the time 16 to 21 and the suffix 23 to 26, which
        // leaves the dashes at 15 and 22. With only digits, a to f and dashes allowed, no dot or
        // path separator gets through.
        bool ok = (i == 15 || i == 22) ? c == '-' : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (!ok) return false;
    }
    return true;
}

// Why a write failed, in plain words.
std::string save_failure_text(const std::exception& e) {
    if (auto* se = dynamic_cast<const SqliteError*>(&e)) {
        // The low byte is the primary result code; extended codes add detail above it.
        // SQLITE_IOERR_WRITE is 778, and 778 & 0xFF is 10, SQLITE_IOERR.
        switch (se->code & 0xFF) {
            case SQLITE_FULL: return "el disco está lleno";
            case SQLITE_READONLY: return "la carpeta de datos no admite escritura";
            case SQLITE_IOERR: return "error de escritura en el disco";
            case SQLITE_BUSY:
            case SQLITE_LOCKED: return "la base de datos está ocupada por otro programa";
            default: break;
        }
    }
    return e.what();
}

// Moves a database that cannot be opened out of the way, with its companion
// files; returns the new name of the main file.
std::string set_aside(const fs::path& db) {
    const fs::path target = with_suffix(db, ".danado-" + compact_utc_now());
    std::error_code ec;
    fs::rename(db, target, ec);
    // SQLite finds a journal or WAL by the database's name, so the companions take the new name as
    // their prefix. The new name no longer ends in ".sqlite", which also keeps the file out of
    // session_files_newest_first.
    for (const char* extra : {"-wal", "-shm", "-journal"}) {
        fs::path from = with_suffix(db, extra);
        if (fs::exists(from, ec)) fs::rename(from, with_suffix(target, extra), ec);
    }
    fs::remove(lock_path(db), ec);
    return utf8_text(target.filename());
}

// A session read in full but not yet current. load_session fills it without touching
// SessionRuntime or the live AppState, so it can be thrown away on an error; make_current moves
// its parts into place.
struct OpenedSession {
    SqliteDb db;
    AppState state;
    std::array<WindowSource, 2> sources;
    std::vector<LogEntry> log;
    std::string created, updated;
    bool has_windows = false;
};

// The limits of an upload, counted from now.
WorkLimits read_limits(const SessionRuntime& s) {
    WorkLimits limits;
    // A limit of zero or less sets no deadline: allowed and deadline keep the defaults of
    // WorkLimits.
    if (s.read_time_limit.count() > 0) {
        limits.allowed = s.read_time_limit;
        limits.deadline = std::chrono::steady_clock::now() + s.read_time_limit;
    }
    limits.memory_budget = s.read_memory_limit;
    return limits;
}

// A short text of the meta table, or "" when it is missing or not a short text.
std::string meta_text(SqliteDb& db, const char* key) {
    SqliteStatement st(db, "SELECT value FROM meta WHERE key = ?1");
    st.bind(1, std::string_view(key));
    // An SQLite column can hold a value of another type than the declared one, so the stored type
    // is tested before the text is read.
    if (!st.step() || sqlite3_column_type(st.raw(), 0) != SQLITE_TEXT) return "";
    std::string v = st.column_text(0);
    return v.size() <= 64 ? v : "";
}

// Checks and reads a database as outside input (nothing of its schema is
// run, every value is checked) and rebuilds its state within the limits.
// Throws std::runtime_error.
OpenedSession load_session(SqliteDb db, const WorkLimits& limits) {
    // The guard comes before the first query, and the check before read_session and
    // read_checked_log take the tables as they find them.
    guard_untrusted_db(db);
    check_session_db(db);
    SessionContents contents = read_session(db);
    OpenedSession out;
    out.log = read_checked_log(db);
    // Must come before the loop below, which moves the window bytes out of contents.
    out.state = rebuild_state(contents, limits);
    for (size_t i = 0; i < 2; ++i) {
        if (!contents.windows[i]) continue;
        out.has_windows = true;
        out.sources[i].bytes = std::move(contents.windows[i]->bytes);
        out.sources[i].sha256 = contents.windows[i]->sha256;
    }
    out.created = meta_text(db, "created");
    out.updated = meta_text(db, "updated");
    // Moved last, because meta_text still reads through db.
    out.db = std::move(db);
    return out;
}

// Says which session is in use, for the next start. A failure is told on
// the console only: the next start then resumes the newest session.
void record_current(const SessionRuntime& s) {
    if (!s.on_disk || s.id.empty()) return;
    try {
        write_file_atomically(s.data_dir / CURRENT_SESSION_FILE, s.id + "\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "No se pudo anotar la conciliación en uso: %s\n", e.what());
    }
}

// The session named as in use, when it still exists.
std::optional<fs::path> recorded_current(const fs::path& dir) {
    std::ifstream in(dir / CURRENT_SESSION_FILE, std::ios::binary);
    std::string id;
    // The text is tested as an id before it becomes part of a path. A missing file, an empty one
    // or an odd name gives no session, and start_sessions then takes the newest file.
    if (!in || !std::getline(in, id) || !valid_session_id(id)) return std::nullopt;
    fs::path p = dir / (id + SESSION_EXT);
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    return p;
}

// While the session to resume is being opened at start, a file says which
// one and how many starts in a row have tried; it goes once it opened.
constexpr const char* OPENING_FILE = "sesion-abriendose";
// With 2, the first start notes 1 and crashes, the second reads 1, notes 2 and crashes, and the
// third reads 2 and sets the file aside without opening it.
constexpr int MAX_OPENING_ATTEMPTS = 2;

int opening_attempts(const fs::path& dir, const std::string& id) {
    std::ifstream in(dir / OPENING_FILE, std::ios::binary);
    std::string noted;
    int attempts = 0;
    // A note about another session counts as no attempts, so crashes do not add up across
    // sessions.
    if (!(in >> noted >> attempts) || noted != id) return 0;
    // The upper bound keeps a damaged count from overflowing when note_opening adds one.
    return std::clamp(attempts, 0, 1000);
}

// Has to run before load_session: a crash in there leaves no later moment to write the count.
void note_opening(const fs::path& dir, const std::string& id) {
    try {
        write_file_atomically(dir / OPENING_FILE, id + " " + std::to_string(opening_attempts(dir, id) + 1) + "\n");
    } catch (const std::exception&) {
        // Without the note a crash only repeats; the session still opens.
    }
}

// Called after a good opening and also after one that failed with an exception. The count
// therefore grows only when the program ended before reaching either.
void clear_opening(const fs::path& dir) {
    std::error_code ec;
    fs::remove(dir / OPENING_FILE, ec);
}

// Session files a program was making when it ended: nobody holds their lock.
void remove_unfinished_files(const fs::path& dir) {
    std::error_code ec;
    // Names are gathered first and the files handled afterwards, because locking and removing
    // change the directory, and whether a running directory_iterator sees such changes is
    // unspecified.
    std::vector<fs::path> unfinished;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path p = it->path();
        if (p.extension() != MAKING_EXT) continue;
        const fs::path made = p.parent_path() / p.stem();  // "sesion-...sqlite"
        if (made.extension() == SESSION_EXT && valid_session_id(utf8_text(made.stem()))) unfinished.push_back(made);
    }
    for (const fs::path& made : unfinished) {
        intptr_t lock = try_lock_file(lock_path(made));
        if (lock < 0) continue;  // another program is making it now
        // Removes "x.sqlite.nueva" and "x.sqlite.nueva-journal"; a finished "x.sqlite" is left
        // alone.
        for (const char* extra : {"", "-journal"}) fs::remove(with_suffix(with_suffix(made, MAKING_EXT), extra), ec);
        release_file_lock(lock);
        // If a finished session has this name, the lock file belongs to it and stays.
        if (!fs::exists(made, ec)) fs::remove(lock_path(made), ec);
    }
}

// Makes a new session file whole under a temporary name (`fill` writes what
// it holds), then gives it a name no other session has. The session's lock
// is held and its database open, in WAL mode, when this returns.
struct NewSessionFile {
    std::string id;
    // -1 means no lock. The handle is a plain number that nothing releases by itself: whoever
    // takes the struct must store it or release it.
    intptr_t lock = -1;
    SqliteDb db;
};

NewSessionFile create_session_file(const SessionRuntime& s, const std::function<void(SqliteDb&)>& fill) {
    // Each round tries a new id. Another round follows when the lock is taken, when the name
    // exists, or when the name was taken before the rename; other errors leave the loop as
    // exceptions.
    for (int attempt = 0;; ++attempt) {
        if (attempt == 100) throw std::runtime_error("no se encontró un nombre libre para la conciliación");
        NewSessionFile out;
        out.id = new_session_id();
        const fs::path path = s.file_path(out.id);
        const fs::path making = with_suffix(path, MAKING_EXT);
        // Locked before the existence check, so that another program using the same locks cannot
        // make this name in between.
        out.lock = try_lock_file(lock_path(path));
        std::error_code ec;
        if (out.lock < 0 || fs::exists(path, ec)) {
            release_file_lock(out.lock);
            continue;
        }
        try {
            // A journal left from an earlier attempt must go before SQLite opens the file, or it
            // could be rolled back into the new database.
            for (const char* extra : {"", "-journal"}) fs::remove(with_suffix(making, extra), ec);
            make_private_file(making);
            {
                // A rollback journal while it is made: the file is whole once closed.
                SqliteDb db(utf8_text(making), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
                init_session_db(db, false);
                fill(db);
            }
            // The block above has closed the database, so one file is all there is to rename. A
            // false answer means that the name was taken since the check above, and that file is
            // not overwritten.
            if (!rename_no_replace(making, path)) {
                fs::remove(making, ec);
                release_file_lock(out.lock);
                continue;
            }
            sync_directory(s.data_dir);
            // Opened again under its final name, where SQLite will look for the WAL. Without
            // SQLITE_OPEN_CREATE a missing file is an error, not a new empty database.
            out.db = SqliteDb(utf8_text(path), SQLITE_OPEN_READWRITE);
            configure_session_db(out.db, true);
            return out;
        } catch (...) {
            for (const char* extra : {"", "-journal"}) fs::remove(with_suffix(making, extra), ec);
            release_file_lock(out.lock);
            throw;
        }
    }
}

std::vector<fs::path> session_files_newest_first(const fs::path& dir) {
    std::vector<std::pair<int64_t, fs::path>> found;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path p = it->path();
        if (p.extension() != SESSION_EXT || !valid_session_id(utf8_text(p.stem()))) continue;
        // In WAL mode a commit can reach the "-wal" file long before the main file changes, so the
        // later of the two times counts. A missing "-wal" gives 0 and does not matter.
        int64_t t = std::max(file_mtime_ns(p), file_mtime_ns(with_suffix(p, "-wal")));
        found.emplace_back(t, p);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> out;
    for (auto& [t, p] : found) out.push_back(std::move(p));
    return out;
}

// Creates an empty session file, locked and ready; it becomes the current one.
void create_disk_session(SessionRuntime& s) {
    // Made before anything in s changes: if this throws, the current session keeps its database
    // and its lock.
    NewSessionFile made = create_session_file(s, [](SqliteDb&) {});
    s.db = std::move(made.db);
    // The old lock goes only after s.db has stopped referring to the old file.
    release_file_lock(s.lock);
    s.lock = made.lock;
    s.id = made.id;
    s.saved_since_checkpoint = false;
    record_current(s);
}

// Leaves s.id and s.lock as they are, since a database in memory has no file to name or lock.
void create_memory_session(SessionRuntime& s) {
    SqliteDb db(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    init_session_db(db, false);
    s.db = std::move(db);
}

// Takes over the lock and all that opened holds. It drops unsaved_log and the failure marks, so
// callers run refuse_while_unsaved first; at start there is nothing unsaved yet.
void make_current(SessionRuntime& s, AppState& state, OpenedSession&& opened, const std::string& id, intptr_t lock) {
    s.db = std::move(opened.db);
    release_file_lock(s.lock);
    s.lock = lock;
    s.id = id;
    s.sources = std::move(opened.sources);
    s.needs_full_save = false;
    s.unsaved_log.clear();
    s.save_error.clear();
    s.saved_since_checkpoint = false;
    state = std::move(opened.state);
    record_current(s);
}

void refuse_while_unsaved(const SessionRuntime& s) {
    // The flag means that the database lacks changes which exist only in memory; replacing the
    // state now would lose them.
    if (s.needs_full_save)
        throw SessionRefused(
            "La conciliación actual todavía no se pudo guardar (" + s.save_error +
            "). Libere espacio o descárguela con «Guardar conciliación como…» antes de cambiar de conciliación.");
}

void copy_database(SqliteDb& from, SqliteDb& to) {
    sqlite3_backup* b = sqlite3_backup_init(to.get(), "main", from.get(), "main");
    // sqlite3_backup_init leaves its error in the destination connection, so the code is read from
    // there.
    if (!b) to.fail(sqlite3_errcode(to.get()), "no se pudo copiar la base de datos");
    // -1 copies all remaining pages in one step, so SQLITE_DONE is the one good result. The check
    // waits until after sqlite3_backup_finish, so that the backup object is freed on failure too.
    int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) to.fail(rc, "no se pudo copiar la base de datos");
}

}  // namespace

// Joins without checking: an id that comes from a request must pass valid_session_id first, as in
// open_session and delete_session.
fs::path SessionRuntime::file_path(const std::string& session_id) const {
    return data_dir / (session_id + SESSION_EXT);
}

std::string session_location(const SessionRuntime& s) {
    if (!s.on_disk) return "solo en memoria (no se guarda nada en el disco)";
    return utf8_text(s.file_path(s.id));
}

void start_sessions(SessionRuntime& s, const SessionOptions& options, AppState& state) {
    s.download_token = random_token();
    s.on_disk = !options.memory_only;
    // Memory mode stops here, before a directory is made or a session file is looked for.
    if (!s.on_disk) {
        create_memory_session(s);
        return;
    }
    s.data_dir = options.data_dir.empty() ? default_data_dir() : options.data_dir;
    s.read_time_limit = options.read_time_limit;
    s.read_memory_limit = options.read_memory_limit;
    make_private_dir(s.data_dir);
    remove_unfinished_files(s.data_dir);

    // The session in use when the program last ran; else the newest one.
    std::optional<fs::path> resume = recorded_current(s.data_dir);
    if (!resume) {
        std::vector<fs::path> files = session_files_newest_first(s.data_dir);
        if (!files.empty()) resume = files.front();
    }
    // Only a session that opens returns from this block. One locked by another program, or one
    // that fails and is set aside, falls through to create_disk_session with a notice for the
    // user.
    if (resume) {
        const fs::path& newest = *resume;
        const std::string id = utf8_text(newest.stem());
        intptr_t lock = try_lock_file(lock_path(newest));
        if (lock < 0) {
            s.notice = "La conciliación más reciente está abierta en otro programa en marcha; se empezó una nueva "
                       "para no mezclarlas.";
        } else {
            try {
                // A session whose opening ended the program twice in a row
                // (a crash the checks did not foresee) is not tried again.
                if (opening_attempts(s.data_dir, id) >= MAX_OPENING_ATTEMPTS)
                    throw std::runtime_error("el programa se cerró " + std::to_string(MAX_OPENING_ATTEMPTS) +
                                             " veces seguidas mientras la abría");
                note_opening(s.data_dir, id);
                OpenedSession opened =
                    load_session(SqliteDb(utf8_text(newest), SQLITE_OPEN_READWRITE), read_limits(s));
                clear_opening(s.data_dir);
                // These two steps may write to the file, so they wait until load_session has
                // accepted it.
                configure_session_db(opened.db, true);
                upgrade_session_db(opened.db);
                // Both values are read before make_current moves opened away.
                s.offer_resume = opened.has_windows;
                s.resumed_at = opened.updated;
                make_current(s, state, std::move(opened), id, lock);
                return;
            } catch (const std::exception& e) {
                clear_opening(s.data_dir);
                release_file_lock(lock);
                const std::string aside = set_aside(newest);
                s.notice = "La conciliación guardada no se pudo abrir: " + std::string(e.what()) +
                           ". Se apartó el archivo como «" + aside + "» y se empezó una conciliación nueva.";
                std::fprintf(stderr, "Sesión dañada apartada como %s: %s\n", aside.c_str(), e.what());
            }
        }
    }
    create_disk_session(s);
}

// Folds the WAL into the main file, at most once per CHECKPOINT_INTERVAL_MS unless now_anyway is
// set. The time is noted before the attempt, so a failed checkpoint also waits a full interval;
// saved_since_checkpoint then stays true and a later call tries again.
void checkpoint_if_due(SessionRuntime& s, bool now_anyway) {
    if (!s.on_disk || !s.db.is_open() || !s.saved_since_checkpoint) return;
    const auto now = std::chrono::steady_clock::now();
    if (!now_anyway && now - s.last_checkpoint < std::chrono::milliseconds(CHECKPOINT_INTERVAL_MS)) return;
    s.last_checkpoint = now;
    if (sqlite3_wal_checkpoint_v2(s.db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK)
        s.saved_since_checkpoint = false;
}

void close_sessions(SessionRuntime& s) {
    if (s.on_disk && s.db.is_open()) {
        // Set by hand to get past the nothing-saved test in checkpoint_if_due, so that the WAL is
        // folded in at closing even if no change was saved since the last time.
        s.saved_since_checkpoint = true;
        checkpoint_if_due(s, true);
    }
    // Closed before the lock is released, so that the next program to get the lock finds the file
    // no longer in use here.
    s.db.close();
    release_file_lock(s.lock);
    s.lock = -1;
}

// Expects state to include the change already. The log entry is queued first and written together
// with the change; a failed write is not thrown but recorded in needs_full_save and save_error, so
// the user's work goes on in memory.
void save_change(SessionRuntime& s, const AppState& state, SessionChange change, LogEntry entry) {
    s.unsaved_log.push_back(std::move(entry));
    // After one lost change the database is behind, and a single further change would not mend it.
    // The change passed in is not applied by itself: the full state that retry_saving writes
    // includes it.
    if (s.needs_full_save) {
        retry_saving(s, state);
        return;
    }
    try {
        // A copy, so that the queue is still there if the write throws.
        change.log = s.unsaved_log;
        // SQLite counts changed rows over the life of the connection, so the difference is this
        // save's share: 120 before and 127 after make 7.
        const int64_t rows_before = sqlite3_total_changes64(s.db.get());
        apply_session_change(s.db, change);
        s.last_save_rows = sqlite3_total_changes64(s.db.get()) - rows_before;
        s.unsaved_log.clear();
        s.saved_since_checkpoint = true;
        checkpoint_if_due(s);
    } catch (const std::exception& e) {
        s.needs_full_save = true;
        s.save_error = save_failure_text(e);
        std::fprintf(stderr, "No se pudo guardar la conciliación: %s\n", e.what());
    }
}

// Returns true when nothing is left to save. On failure the flag and the queued entries stay, and
// save_error gets the newest reason.
bool retry_saving(SessionRuntime& s, const AppState& state) {
    if (!s.needs_full_save) return true;
    try {
        SessionChange full = full_state_change(state, s.sources);
        full.log = s.unsaved_log;
        apply_session_change(s.db, full);
        s.unsaved_log.clear();
        s.saved_since_checkpoint = true;
        s.needs_full_save = false;
        s.save_error.clear();
        return true;
    } catch (const std::exception& e) {
        s.save_error = save_failure_text(e);
        return false;
    }
}

// Lists the files newest first. One that cannot be read still appears, with readable set to false,
// so that a damaged file does not hide the others. In memory mode the list is the current session
// alone, without an id.
std::vector<SessionListItem> list_sessions(SessionRuntime& s) {
    std::vector<SessionListItem> out;
    if (!s.on_disk) {
        SessionListItem item;
        item.current = true;
        item.summary = read_session_summary(s.db);
        out.push_back(std::move(item));
        return out;
    }
    for (const fs::path& p : session_files_newest_first(s.data_dir)) {
        SessionListItem item;
        item.id = utf8_text(p.stem());
        item.current = item.id == s.id;
        try {
            if (item.current) {
                item.summary = read_session_summary(s.db);
            } else {
                // The lock is taken and given back at once, so in_use tells how things stood at
                // that moment. The summary is read even when another program holds the session,
                // through a read-only connection.
                intptr_t probe = try_lock_file(lock_path(p));
                item.in_use = probe < 0;
                release_file_lock(probe);
                SqliteDb db(utf8_text(p), SQLITE_OPEN_READONLY);
                guard_untrusted_db(db);
                // Only the layout is checked for the list; the contents are checked by
                // load_session when the session is opened.
                check_session_layout(db);
                item.summary = read_session_summary(db);
            }
        } catch (const std::exception&) {
            item.readable = false;
        }
        out.push_back(std::move(item));
    }
    return out;
}

void start_new_session(SessionRuntime& s, AppState& state) {
    refuse_while_unsaved(s);
    try {
        if (s.on_disk)
            create_disk_session(s);
        else
            create_memory_session(s);
    } catch (const std::exception& e) {
        throw SessionRefused(std::string("No se pudo empezar una conciliación nueva: ") + e.what());
    }
    // Reached only once the new database is in place; a failure above has thrown with the state
    // untouched. needs_full_save needs no reset, as refuse_while_unsaved has just found it false.
    s.sources = {};
    s.unsaved_log.clear();
    s.offer_resume = false;
    state = AppState{};
}

void open_session(SessionRuntime& s, AppState& state, const std::string& id) {
    if (!s.on_disk) throw SessionRefused("En modo solo memoria no hay conciliaciones guardadas.");
    if (!valid_session_id(id) || !fs::exists(s.file_path(id)))
        throw SessionRefused("No existe la conciliación guardada «" + id + "».");
    // Tested before refuse_while_unsaved: choosing the session already open replaces nothing, so
    // it is allowed even with unsaved changes.
    if (id == s.id) {
        s.offer_resume = false;
        return;
    }
    refuse_while_unsaved(s);
    const fs::path path = s.file_path(id);
    intptr_t lock = try_lock_file(lock_path(path));
    if (lock < 0) throw SessionRefused("La conciliación «" + id + "» está abierta en otro programa en marcha.");
    try {
        OpenedSession opened = load_session(SqliteDb(utf8_text(path), SQLITE_OPEN_READWRITE), read_limits(s));
        configure_session_db(opened.db, true);
        upgrade_session_db(opened.db);
        // From here on s owns the lock. Loading and upgrading worked on opened alone, so an error
        // in them leaves the current session as it was.
        make_current(s, state, std::move(opened), id, lock);
        s.offer_resume = false;
    } catch (const std::exception& e) {
        release_file_lock(lock);
        throw SessionRefused("No se pudo abrir la conciliación «" + id + "»: " + e.what() + ".");
    }
}

void delete_session(SessionRuntime& s, const std::string& id) {
    if (!s.on_disk) throw SessionRefused("En modo solo memoria no hay conciliaciones guardadas.");
    if (!valid_session_id(id) || !fs::exists(s.file_path(id)))
        throw SessionRefused("No existe la conciliación guardada «" + id + "».");
    if (id == s.id) throw SessionRefused("No se puede borrar la conciliación abierta; empiece una nueva antes.");
    const fs::path path = s.file_path(id);
    intptr_t lock = try_lock_file(lock_path(path));
    if (lock < 0) throw SessionRefused("La conciliación «" + id + "» está abierta en otro programa en marcha.");
    std::error_code ec;
    // The lock is held while the files go, so that no other program opens a session that is half
    // deleted.
    for (const char* extra : {"", "-wal", "-shm", "-journal"}) fs::remove(with_suffix(path, extra), ec);
    release_file_lock(lock);
    fs::remove(lock_path(path), ec);
}

// Works on a copy in memory, so that a session whose saving fails, on a full disk for example, can
// still be downloaded: the full state and the queued log entries are added to the copy and s.db is
// not written. The backup reads through the open connection and so includes commits still in the
// WAL.
std::string session_file_bytes(SessionRuntime& s, const AppState& state) {
    SqliteDb copy(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    copy_database(s.db, copy);
    if (s.needs_full_save) {
        configure_session_db(copy, false);
        SessionChange full = full_state_change(state, s.sources);
        full.log = s.unsaved_log;
        apply_session_change(copy, full);
    }
    sqlite3_int64 size = 0;
    unsigned char* data = sqlite3_serialize(copy.get(), "main", &size, 0);
    if (!data) throw std::runtime_error("no se pudo copiar la conciliación");
    std::string bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    // sqlite3_serialize allocated this buffer, so SQLite's own function must free it, once the
    // bytes are copied.
    sqlite3_free(data);
    // A rollback-journal header, so that the file opens anywhere as it is.
    if (bytes.size() >= 100) bytes[18] = bytes[19] = 1;
    return bytes;
}

void check_session_file_header(std::string_view bytes, const std::string& filename) {
    // 100 bytes is the length of the SQLite header. The size is tested first, which keeps memcmp
    // within the data and lets open_session_file use bytes 18 and 19 without another check.
    if (bytes.size() < 100 || std::memcmp(bytes.data(), SQLITE_MAGIC, 16) != 0)
        throw SessionRefused("El archivo «" + filename + "» no es una conciliación guardada por este programa.");
}

void open_session_file(SessionRuntime& s, AppState& state, std::string bytes, const std::string& filename) {
    const std::string who = "El archivo «" + filename + "»";
    check_session_file_header(bytes, filename);
    // Hashed before the two header bytes change, so that the value in the log matches the file the
    // user has.
    const std::string file_hash = sha256_hex(bytes);
    // These bytes are the write and read format versions: 2 is WAL, 1 a rollback journal. SQLite
    // cannot use WAL on a deserialized database, so 2 becomes 1; other values are left for SQLite
    // to judge.
    if (bytes[18] == 2) bytes[18] = 1;
    if (bytes[19] == 2) bytes[19] = 1;

    // The file is read as data, from a private copy in memory that nothing
    // writes to; what it holds is then written, checked, into a database
    // this program makes with its own tables.
    SqliteDb mem(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Must come from SQLite's allocator, because SQLITE_DESERIALIZE_FREEONCLOSE hands the buffer
    // to SQLite, which frees it even when the call fails.
    auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
    if (!buffer) throw std::bad_alloc();
    std::memcpy(buffer, bytes.data(), bytes.size());
    int rc = sqlite3_deserialize(mem.get(), "main", buffer, static_cast<sqlite3_int64>(bytes.size()),
                                 static_cast<sqlite3_int64>(bytes.size()),
                                 SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
    if (rc != SQLITE_OK) throw SessionRefused(who + " no se pudo leer como conciliación guardada.");
    // The database has its own copy, so this one is released before load_session needs memory for
    // the state.
    bytes = std::string();

    OpenedSession opened;
    try {
        opened = load_session(std::move(mem), read_limits(s));
    } catch (const std::exception& e) {
        throw SessionRefused(who + " no se puede abrir: " + e.what() + ". No se cambió nada.");
    }
    opened.db.close();
    // Asked before create_session_file, so that a refusal leaves no new file behind.
    refuse_while_unsaved(s);

    // Its log entries stay, read-only, each marked with the file it came from.
    SessionChange contents = full_state_change(opened.state, opened.sources);
    for (LogEntry& e : opened.log) {
        // An entry that already has an origin keeps it, so one passed on through several files
        // still points to the first file it was opened from.
        if (e.origin.empty()) e.origin = file_hash;
        contents.log.push_back(std::move(e));
    }
    const std::string created = opened.created;
    // create_session_file runs this again when it loses its name at the rename, so it must leave
    // contents and created unchanged.
    auto fill = [&](SqliteDb& db) {
        apply_session_change(db, contents);
        // Keeps the creation time of the opened file in place of the one the new database started
        // with.
        if (!created.empty()) {
            SqliteStatement st(db, "UPDATE meta SET value = ?1 WHERE key = 'created'");
            st.bind(1, std::string_view(created)).run();
        }
    };
    std::string id;
    intptr_t lock = -1;
    if (s.on_disk) {
        try {
            NewSessionFile made = create_session_file(s, fill);
            id = made.id;
            lock = made.lock;
            opened.db = std::move(made.db);
        } catch (const std::exception& e) {
            throw SessionRefused(who + " es válido, pero no se pudo guardar en la carpeta de datos: " + e.what() +
                                 ". No se cambió nada.");
        }
    } else {
        SqliteDb db(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        init_session_db(db, false);
        fill(db);
        opened.db = std::move(db);
    }
    // In memory mode id is empty and lock is -1 here, and record_current writes nothing.
    make_current(s, state, std::move(opened), id, lock);
    s.offer_resume = false;
    Json params = Json::object();
    params["archivo"] = filename;
    params["sha256"] = file_hash;
    // An empty change, so only the log entry is saved. It comes after make_current in order to
    // land in the newly opened session; if the write fails, the session stays open and the entry
    // waits in unsaved_log.
    save_change(s, state, SessionChange{}, make_log_entry("Apertura de conciliación guardada", params,
                                                           log_result(state), state, s.sources));
}

// Counts stored and queued entries together: 40 stored and 3 unsaved give 43. If the database
// cannot be read, only the queued ones count.
int64_t log_total(SessionRuntime& s) {
    int64_t stored = 0;
    try {
        stored = log_entry_count(s.db);
    } catch (const std::exception&) {
    }
    return stored + static_cast<int64_t>(s.unsaved_log.size());
}

// Treats the stored entries and the queued ones as a single list. With 40 stored, 3 queued, offset
// 38 and limit 4, read_log gives entries 38 and 39, and the loop adds 40 and 41 and stops at the
// limit. An offset past the end gives an empty page.
std::vector<LogEntry> log_page(SessionRuntime& s, int64_t offset, int64_t limit) {
    int64_t stored = log_entry_count(s.db);
    std::vector<LogEntry> out;
    if (offset < stored) out = read_log(s.db, offset, limit);
    for (size_t i = 0; i < s.unsaved_log.size() && static_cast<int64_t>(out.size()) < limit; ++i) {
        int64_t index = stored + static_cast<int64_t>(i);
        if (index >= offset) out.push_back(s.unsaved_log[i]);
    }
    return out;
}

}  // namespace recon
