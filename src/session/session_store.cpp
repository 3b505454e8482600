/*
 * Stores a reconciliation session in one SQLite database and reads it back as plain rows, with
 * nested values kept as JSON text. A new database goes through init_session_db; an existing one is
 * meant to pass check_session_layout or the fuller check_session_db first, then
 * upgrade_session_db, because the later SQL assumes the newest layout. After that,
 * apply_session_change writes each change in one transaction, and read_session rebuilds the
 * contents. Messages thrown as std::runtime_error are Spanish phrases without a subject ("está
 * dañada…"), so a caller can put the name of the session or file before them.
 */
#include "session/session_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>

#include "session/file_hash.h"
#include "workbook/utc_time.h"

namespace recon {

namespace {

// The tables as the first layout made them; later layouts are reached by the
// upgrade steps below, so that a new database and an upgraded one have the
// same schema text. Never edit this text: saved sessions hold it, and the
// layout check compares their schema with it. A change is a new step in
// UPGRADES with SESSION_SCHEMA_VERSION raised.
const char* SCHEMA = R"sql(
CREATE TABLE meta(
  key TEXT PRIMARY KEY,
  value ANY
) WITHOUT ROWID;
CREATE TABLE windows(
  window INTEGER PRIMARY KEY CHECK (window IN (1, 2)),
  filename TEXT NOT NULL,
  content BLOB NOT NULL,
  sha256 TEXT NOT NULL,
  sheet TEXT NOT NULL,
  mapping TEXT NOT NULL,
  record_count INTEGER NOT NULL
);
CREATE TABLE matches(
  window INTEGER NOT NULL REFERENCES windows(window) ON DELETE CASCADE,
  position INTEGER NOT NULL CHECK (position >= 0),
  status TEXT NOT NULL,
  match_id TEXT,
  matched_with TEXT NOT NULL,
  notes TEXT NOT NULL,
  PRIMARY KEY (window, position)
) WITHOUT ROWID;
CREATE TABLE match_groups(
  seq INTEGER PRIMARY KEY,
  match_id TEXT NOT NULL UNIQUE,
  reason TEXT NOT NULL,
  items_1 TEXT NOT NULL,
  items_2 TEXT NOT NULL,
  total_1 REAL NOT NULL,
  total_2 REAL NOT NULL,
  difference REAL NOT NULL
);
CREATE TABLE log(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  time TEXT NOT NULL,
  action TEXT NOT NULL,
  params TEXT NOT NULL,
  result TEXT NOT NULL,
  hashes TEXT NOT NULL
);
CREATE TRIGGER log_keeps_rows BEFORE DELETE ON log
  BEGIN SELECT RAISE(ABORT, 'la bitácora no admite borrados'); END;
CREATE TRIGGER log_keeps_text BEFORE UPDATE ON log
  BEGIN SELECT RAISE(ABORT, 'la bitácora no admite cambios'); END;
)sql";

// UPGRADES[v - 1] takes layout v to v + 1.
const char* const UPGRADES[] = {
    "ALTER TABLE log ADD COLUMN origin TEXT NOT NULL DEFAULT ''",
};
// Ties the two edits of a layout change together: one step means the newest layout is 2, and
// adding a step without raising the version, or the reverse, stops the build.
static_assert(sizeof UPGRADES / sizeof UPGRADES[0] == SESSION_SCHEMA_VERSION - 1);

// One row of sqlite_schema. The defaulted comparison covers all four fields, with sql compared
// character by character, so even a different space in a CREATE statement makes two layouts
// unequal.
struct SchemaEntry {
    std::string type, name, table, sql;
    bool operator==(const SchemaEntry&) const = default;
};

// Lists tables, indexes, views and triggers sorted by type and name, so that two databases can be
// compared as vectors whatever order their objects were created in.
std::vector<SchemaEntry> schema_entries(SqliteDb& db) {
    std::vector<SchemaEntry> out;
    SqliteStatement st(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name");
    while (st.step()) {
        SchemaEntry e;
        for (int c = 0; c < 4; ++c) {
            const int type = sqlite3_column_type(st.raw(), c);
            // Only the sql column may be NULL: SQLite keeps no text for the indexes it makes
            // itself, such as the one behind UNIQUE on match_groups.match_id. The type is looked
            // at before column_text, since reading a value as text may convert it.
            if (type != SQLITE_TEXT && !(c == 3 && type == SQLITE_NULL))
                throw std::runtime_error("tiene una estructura de tablas que no es la de este programa");
        }
        e.type = st.column_text(0);
        e.name = st.column_text(1);
        e.table = st.column_text(2);
        e.sql = st.column_text(3);
        out.push_back(std::move(e));
    }
    return out;
}

// The schema entries of layout `version` as this program makes them.
const std::vector<SchemaEntry>& expected_layout(int version) {
    // Built once, on the first call, by replaying SCHEMA and the upgrades in a scratch in-memory
    // database. Replaying matters because ALTER TABLE edits the stored CREATE text in SQLite's own
    // way, and a handwritten copy of the result could differ from it.
    static const std::vector<std::vector<SchemaEntry>> layouts = [] {
        std::vector<std::vector<SchemaEntry>> out;
        SqliteDb db(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db.exec(SCHEMA);
        // A snapshot is taken after the base schema and after each step, so index 0 holds layout 1
        // and index 1 holds layout 2.
        out.push_back(schema_entries(db));
        for (const char* step : UPGRADES) {
            db.exec(step);
            out.push_back(schema_entries(db));
        }
        return out;
    }();
    // The version must already be within 1 and SESSION_SCHEMA_VERSION, as check_session_layout
    // ensures; at() throws std::out_of_range for anything else.
    return layouts.at(static_cast<size_t>(version - 1));
}

// The value in a column, refused unless it is of the given SQLite type (or
// NULL when allowed) and within the size.
void expect_column(const SqliteStatement& st, int col, int type, size_t max_bytes, const char* what,
                   bool null_ok = false) {
    // Must run before the column is read through another accessor: SQLite leaves the reported type
    // undefined once a value has been converted.
    const int found = sqlite3_column_type(st.raw(), col);
    if (found == SQLITE_NULL && null_ok) return;
    // An integer is accepted where a float is expected, since it reads as a double; the reverse is
    // refused, so a count or position stored as 2.5 does not pass.
    const bool number_ok = type == SQLITE_FLOAT && found == SQLITE_INTEGER;
    if (found != type && !number_ok)
        throw std::runtime_error(std::string("está dañada: ") + what + " no tiene el tipo de dato esperado");
    // The limit counts bytes, not characters, so accented letters weigh more than one. Numbers
    // skip it, which is why their callers pass 0.
    if ((type == SQLITE_TEXT || type == SQLITE_BLOB) &&
        static_cast<size_t>(sqlite3_column_bytes(st.raw(), col)) > max_bytes)
        throw std::runtime_error(std::string("está dañada: ") + what + " es más largo que lo que este programa guarda");
}

double finite_column(const SqliteStatement& st, int col, const char* what) {
    expect_column(st, col, SQLITE_FLOAT, 0, what);
    const double v = st.column_double(col);
    // An infinity can be stored in a REAL column and has the right type, so it needs this test of
    // its own. SQLite turns NaN into NULL, which expect_column has refused by then.
    if (!std::isfinite(v)) throw std::runtime_error(std::string("está dañada: ") + what + " no es un número finito");
    return v;
}

// The length is compared first, so an empty string fails for length 64. Uppercase digits fail too.
bool is_lower_hex(const std::string& s, size_t length) {
    if (s.size() != length) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

void set_meta(SqliteDb& db, const char* key, const std::string& value) {
    SqliteStatement st(db, "INSERT OR REPLACE INTO meta(key, value) VALUES (?1, ?2)");
    st.bind(1, std::string_view(key)).bind(2, std::string_view(value)).run();
}

// Binds an integer rather than text, because read_session refuses next_match_id unless the stored
// value has type INTEGER.
void set_meta(SqliteDb& db, const char* key, int64_t value) {
    SqliteStatement st(db, "INSERT OR REPLACE INTO meta(key, value) VALUES (?1, ?2)");
    st.bind(1, std::string_view(key)).bind(2, value).run();
}

// Replaces a window's row. With foreign keys on, the DELETE cascades to that window's rows in
// matches, so a caller that wants to keep matches must send them again in the same change, or use
// the settings update, which leaves them in place.
void insert_window(SqliteDb& db, const StoredWindow& w) {
    SqliteStatement del(db, "DELETE FROM windows WHERE window = ?1");
    del.bind(1, static_cast<int64_t>(w.window)).run();
    SqliteStatement st(db,
                       "INSERT INTO windows(window, filename, content, sha256, sheet, mapping, record_count) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    st.bind(1, static_cast<int64_t>(w.window))
        .bind(2, std::string_view(w.filename))
        .bind_blob(3, w.bytes ? std::string_view(*w.bytes) : std::string_view())
        .bind(4, std::string_view(w.sha256))
        .bind(5, std::string_view(w.sheet))
        .bind(6, std::string_view(w.mapping_json))
        .bind(7, w.record_count)
        .run();
}

}  // namespace

// Fixed-width fields from year down to second, so that comparing two of these texts as strings
// also orders them by time.
std::string utc_now_text() { return utc_now_formatted("%Y-%m-%dT%H:%M:%SZ"); }

// These switches belong to the connection and are not stored in the file, so each newly opened
// connection needs them again, before its tables are queried. Triggers and views are turned off
// here; configure_session_db later turns triggers back on but leaves the view switch as it finds
// it.
void guard_untrusted_db(SqliteDb& db) {
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
}

// Prepares a connection for normal use. It must run outside a transaction: SQLite ignores a
// foreign_keys change inside one and cannot switch to WAL there. That is why init_session_db calls
// it before opening its own.
void configure_session_db(SqliteDb& db, bool on_disk) {
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // The log's own triggers keep it append-only; the layout check made sure
    // that no other trigger is there.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
    // SQLite does not enforce foreign keys unless told to on each connection. Without this,
    // deleting a window would leave its matches behind, and they would attach themselves to the
    // next file loaded in that window.
    db.exec("PRAGMA foreign_keys = ON");
    if (on_disk) {
        // When SQLite cannot switch, it may raise no error and just answer with the mode still in
        // effect, so the answer is compared. An in-memory database cannot use WAL at all, hence
        // the on_disk condition.
        auto mode = db.query_text("PRAGMA journal_mode = WAL");
        if (!mode || *mode != "wal") throw std::runtime_error("la base de datos no admite el modo WAL");
        // In WAL mode this syncs the log at each commit, so a committed change survives a power
        // cut and not only a crash of the program.
        db.exec("PRAGMA synchronous = FULL");
    }
}

// Expects an empty database, as the CREATE statements fail if the tables exist. Tables, header
// numbers and first meta rows share one transaction, so an interrupted creation does not leave a
// file that carries the program's id but lacks its tables.
void init_session_db(SqliteDb& db, bool on_disk) {
    configure_session_db(db, on_disk);
    SqliteTransaction tx(db);
    db.exec(SCHEMA);
    // Goes through the same steps as an upgraded file, so that the stored schema text equals the
    // last snapshot of expected_layout.
    for (const char* step : UPGRADES) db.exec(step);
    db.exec("PRAGMA application_id = " + std::to_string(SESSION_APPLICATION_ID));
    db.exec("PRAGMA user_version = " + std::to_string(SESSION_SCHEMA_VERSION));
    const std::string now = utc_now_text();
    set_meta(db, "created", now);
    set_meta(db, "updated", now);
    // The lowest value read_session accepts. The row has to exist from the start, since a missing
    // counter counts as an incomplete session.
    set_meta(db, "next_match_id", int64_t{1});
    tx.commit();
}

// Goes from cheap to strict: the two header numbers, then the whole schema. Older layouts pass if
// they match their own snapshot, so a layout 1 file is accepted here without an origin column and
// upgraded later.
void check_session_layout(SqliteDb& db) {
    int64_t app_id = 0, version = 0;
    try {
        // This is the first real read of the file, so content that is not a database, or an
        // unreadable header, shows up here as SqliteError.
        app_id = db.query_int("PRAGMA application_id");
        version = db.query_int("PRAGMA user_version");
    } catch (const SqliteError&) {
        throw std::runtime_error("no es una base de datos legible (está dañado o no es una conciliación)");
    }
    if (app_id != SESSION_APPLICATION_ID)
        throw std::runtime_error("no es una conciliación guardada por este programa");
    // Tested before the schema comparison, so that a file from a later program gets this message
    // instead of being reported as modified. It also keeps the lookup in expected_layout within
    // range.
    if (version > SESSION_SCHEMA_VERSION)
        throw std::runtime_error("fue guardada por una versión más nueva del programa (formato " +
                                 std::to_string(version) + ")");
    // A database whose user_version was never set reports 0, which would give index -1 in
    // expected_layout.
    if (version < 1) throw std::runtime_error("no tiene un formato de conciliación conocido");
    std::vector<SchemaEntry> found;
    try {
        // Only SQLite's own errors are reworded below; the message schema_entries throws for an
        // odd column type passes through unchanged.
        found = schema_entries(db);
    } catch (const SqliteError& e) {
        throw std::runtime_error(std::string("está dañada (") + e.what() + ")");
    }
    // Read as data only: the entries must be exactly the program's own, so
    // that no view, virtual table or foreign trigger is ever run.
    if (found != expected_layout(static_cast<int>(version)))
        throw std::runtime_error(
            "tiene tablas, vistas o disparadores que este programa no crea (no es una conciliación guardada por "
            "este programa, o fue modificada)");
}

// The full check, which reads every stored file. The layout comes first because the queries after
// it rely on the table and column names being the expected ones.
void check_session_db(SqliteDb& db) {
    check_session_layout(db);
    try {
        // The argument 1 stops at the first problem found, which is enough for a yes or no answer;
        // a sound database gives the single row "ok".
        auto check = db.query_text("PRAGMA integrity_check(1)");
        if (!check || *check != "ok") throw std::runtime_error("está dañada (falla la verificación de integridad)");
        // Returns one row per broken reference, so any row at all is a failure: for example, a
        // match in window 2 when windows only holds window 1. It works whether or not foreign_keys
        // is on.
        SqliteStatement fk(db, "PRAGMA foreign_key_check");
        if (fk.step()) throw std::runtime_error("está dañada (referencias inconsistentes)");
        SqliteStatement st(db, "SELECT window, filename, content, sha256 FROM windows ORDER BY window");
        while (st.step()) {
            // Types and sizes are tested before the values are copied out and hashed, so an
            // oversized file is refused before it is copied.
            expect_column(st, 1, SQLITE_TEXT, MAX_STORED_TEXT_BYTES, "el nombre de un archivo guardado");
            expect_column(st, 2, SQLITE_BLOB, MAX_STORED_FILE_BYTES, "un archivo guardado");
            expect_column(st, 3, SQLITE_TEXT, MAX_STORED_SHORT_BYTES, "la huella de un archivo guardado");
            const std::string name = st.column_text(1);
            // Recomputes the hash from the stored bytes, which catches content that changed while
            // the database structure stayed valid.
            if (sha256_hex(st.column_blob(2)) != st.column_text(3))
                throw std::runtime_error("está dañada: el archivo guardado «" + name +
                                         "» no coincide con su huella SHA-256");
        }
        // Only presence is tested here; read_session checks the counter's type and range.
        if (!db.query_text("SELECT value FROM meta WHERE key = 'next_match_id'"))
            throw std::runtime_error("está incompleta (falta el contador de grupos)");
    } catch (const SqliteError& e) {
        throw std::runtime_error(std::string("está dañada (") + e.what() + ")");
    }
}

// Call it after the layout check, since each step assumes the exact tables of the layout before
// it. A database already at the newest layout returns without a write.
void upgrade_session_db(SqliteDb& db) {
    const int64_t version = db.query_int("PRAGMA user_version");
    if (version >= SESSION_SCHEMA_VERSION) return;
    SqliteTransaction tx(db);
    // Layout 1 runs UPGRADES[0] and ends as layout 2. Existing log rows take the default '' for
    // origin; adding a column does not update rows, so the trigger that forbids changes to the log
    // stays quiet.
    for (int64_t v = std::max<int64_t>(version, 1); v < SESSION_SCHEMA_VERSION; ++v)
        db.exec(UPGRADES[static_cast<size_t>(v - 1)]);
    // Committed together with the steps: if the version lagged behind, the next start would add
    // the same column again and fail.
    db.exec("PRAGMA user_version = " + std::to_string(SESSION_SCHEMA_VERSION));
    tx.commit();
}

// Applies the parts of a change in a fixed order, deletions before insertions, in one transaction.
// So a change can carry both "remove all" and the new rows, and a failure part way leaves the
// stored session as it was before.
void apply_session_change(SqliteDb& db, const SessionChange& c) {
    SqliteTransaction tx(db);
    // Also empties matches through the cascade, but not match_groups, which has no reference to
    // windows; a change that drops the windows needs reset_matches to clear the groups.
    if (c.drop_windows) db.exec("DELETE FROM windows");
    // Has to come before the matches below, whose foreign key requires the window's row to exist.
    for (const auto& w : c.windows) insert_window(db, w);
    if (c.settings) {
        // An UPDATE keeps the file content and the window's matches. If the window has no row, it
        // changes nothing and raises no error.
        SqliteStatement st(db, "UPDATE windows SET sheet = ?2, mapping = ?3, record_count = ?4 WHERE window = ?1");
        st.bind(1, static_cast<int64_t>(c.settings->window))
            .bind(2, std::string_view(c.settings->sheet))
            .bind(3, std::string_view(c.settings->mapping_json))
            .bind(4, c.settings->record_count)
            .run();
    }
    if (c.reset_matches) db.exec("DELETE FROM matches; DELETE FROM match_groups;");
    // Runs before the matches are written, so a position listed in both ends up with its new row.
    if (!c.cleared.empty()) {
        SqliteStatement st(db, "DELETE FROM matches WHERE window = ?1 AND position = ?2");
        for (const auto& [w, p] : c.cleared) {
            st.bind(1, static_cast<int64_t>(w)).bind(2, p);
            st.run();
        }
    }
    if (!c.matches.empty()) {
        SqliteStatement st(db,
                           "INSERT OR REPLACE INTO matches(window, position, status, match_id, matched_with, notes) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        for (const auto& m : c.matches) {
            // The pair window and position is the key, so writing a position again replaces its
            // row instead of adding a second one. match_id is the only column here that may be
            // NULL.
            st.bind(1, static_cast<int64_t>(m.window))
                .bind(2, m.position)
                .bind(3, std::string_view(m.status))
                .bind(4, m.match_id)
                .bind(5, std::string_view(m.matched_with_json))
                .bind(6, std::string_view(m.notes));
            st.run();
        }
    }
    // Removal first, so that a group rewritten under the same match_id in one change is kept.
    if (!c.removed_groups.empty()) {
        SqliteStatement st(db, "DELETE FROM match_groups WHERE match_id = ?1");
        for (const auto& id : c.removed_groups) {
            st.bind(1, std::string_view(id));
            st.run();
        }
    }
    if (!c.added_groups.empty()) {
        // match_id is unique, so an existing group is replaced. The replacement gets a new seq and
        // therefore moves to the end of the order in which read_session returns groups.
        SqliteStatement st(db,
                           "INSERT OR REPLACE INTO match_groups(match_id, reason, items_1, items_2, total_1, total_2, "
                           "difference) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        for (const auto& g : c.added_groups) {
            st.bind(1, std::string_view(g.match_id))
                .bind(2, std::string_view(g.reason))
                .bind(3, std::string_view(g.items_1_json))
                .bind(4, std::string_view(g.items_2_json))
                .bind(5, g.total_1)
                .bind(6, g.total_2)
                .bind(7, g.difference);
            st.run();
        }
    }
    // An absent value leaves the stored counter alone; the same holds for the month close below.
    if (c.next_match_id) set_meta(db, "next_match_id", *c.next_match_id);
    if (c.month_close_json) set_meta(db, "month_close", *c.month_close_json);
    if (!c.log.empty()) {
        // A plain INSERT, because the triggers refuse edits and deletions. The seq of the entry
        // passed in is not used: SQLite assigns the next number.
        SqliteStatement st(
            db, "INSERT INTO log(time, action, params, result, hashes, origin) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        for (const auto& e : c.log) {
            st.bind(1, std::string_view(e.time))
                .bind(2, std::string_view(e.action))
                .bind(3, std::string_view(e.params_json))
                .bind(4, std::string_view(e.result_json))
                .bind(5, std::string_view(e.hashes_json))
                .bind(6, std::string_view(e.origin));
            st.run();
        }
    }
    // Set even when the change carries nothing else, so "updated" is the time of the last save,
    // not of the last difference.
    set_meta(db, "updated", utc_now_text());
    tx.commit();
}

// Reads everything except the log. Each column is checked for type and size before use, and any
// bad value throws, so the caller gets a complete result or none. JSON texts are returned
// unparsed.
SessionContents read_session(SqliteDb& db) {
    SessionContents out;
    {
        SqliteStatement st(db,
                           "SELECT window, filename, content, sha256, sheet, mapping, record_count FROM windows "
                           "ORDER BY window");
        while (st.step()) {
            expect_column(st, 0, SQLITE_INTEGER, 0, "el número de una ventana");
            expect_column(st, 1, SQLITE_TEXT, MAX_STORED_TEXT_BYTES, "el nombre de un archivo guardado");
            expect_column(st, 2, SQLITE_BLOB, MAX_STORED_FILE_BYTES, "un archivo guardado");
            expect_column(st, 3, SQLITE_TEXT, MAX_STORED_SHORT_BYTES, "la huella de un archivo guardado");
            expect_column(st, 4, SQLITE_TEXT, MAX_STORED_TEXT_BYTES, "el nombre de una hoja");
            expect_column(st, 5, SQLITE_TEXT, MAX_STORED_TEXT_BYTES, "un mapeo de columnas");
            expect_column(st, 6, SQLITE_INTEGER, 0, "una cantidad de movimientos");
            StoredWindow w;
            // Kept in 64 bits until the range test: narrowed first, 4294967297 would become 1 and
            // pass as a valid window.
            const int64_t window = st.column_int(0);
            if (window != 1 && window != 2) throw std::runtime_error("está dañada: ventana guardada inválida");
            w.window = static_cast<int>(window);
            w.filename = st.column_text(1);
            w.bytes = std::make_shared<const std::string>(st.column_blob(2));
            w.sha256 = st.column_text(3);
            // Tests only the form of the hash; comparing it with the content is the work of
            // check_session_db.
            if (!is_lower_hex(w.sha256, 64))
                throw std::runtime_error("está dañada: la huella de «" + w.filename + "» no es una huella SHA-256");
            w.sheet = st.column_text(4);
            w.mapping_json = st.column_text(5);
            w.record_count = st.column_int(6);
            if (w.record_count < 0) throw std::runtime_error("está dañada: cantidad de movimientos negativa");
            // Window 1 goes to slot 0 and window 2 to slot 1. A window without a row leaves its
            // slot as it was initialised.
            out.windows[static_cast<size_t>(w.window - 1)] = std::move(w);
        }
    }
    {
        SqliteStatement st(db,
                           "SELECT window, position, status, match_id, matched_with, notes FROM matches "
                           "ORDER BY window, position");
        while (st.step()) {
            expect_column(st, 0, SQLITE_INTEGER, 0, "la ventana de un movimiento conciliado");
            expect_column(st, 1, SQLITE_INTEGER, 0, "la posición de un movimiento conciliado");
            expect_column(st, 2, SQLITE_TEXT, MAX_STORED_SHORT_BYTES, "el estado de un movimiento");
            expect_column(st, 3, SQLITE_TEXT, MAX_STORED_SHORT_BYTES, "el grupo de un movimiento", true);
            expect_column(st, 4, SQLITE_TEXT, MAX_STORED_LIST_BYTES, "la lista de contrapartidas de un movimiento");
            expect_column(st, 5, SQLITE_TEXT, MAX_STORED_TEXT_BYTES, "la nota de un movimiento");
            StoredMatch m;
            const int64_t window = st.column_int(0);
            if (window != 1 && window != 2)
                throw std::runtime_error("está dañada: fila de conciliación con ventana inválida");
            m.window = static_cast<int>(window);
            m.position = st.column_int(1);
            m.status = st.column_text(2);
            // NULL means the row belongs to no group, and match_id then stays unset, which is
            // different from an empty id.
            if (!st.is_null(3)) m.match_id = st.column_text(3);
            m.matched_with_json = st.column_text(4);
            m.notes = st.column_text(5);
            out.matches.push_back(std::move(m));
        }
    }
    {
        // seq follows the order of insertion, so groups come back in the order they were saved.
        SqliteStatement st(db,
                           "SELECT match_id, reason, items_1, items_2, total_1, total_2, difference FROM "
                           "match_groups ORDER BY seq");
        while (st.step()) {
            expect_column(st, 0, SQLITE_TEXT, MAX_STORED_SHORT_BYTES, "el identificador de un grupo");
            expect_column(st, 1, SQLITE_TEXT, MAX_STORED_TEXT_BYTES, "el motivo de un grupo");
            expect_column(st, 2, SQLITE_TEXT, MAX_STORED_LIST_BYTES, "la lista de movimientos de un grupo");
            expect_column(st, 3, SQLITE_TEXT, MAX_STORED_LIST_BYTES, "la lista de movimientos de un grupo");
            StoredGroup g;
            g.match_id = st.column_text(0);
            g.reason = st.column_text(1);
            g.items_1_json = st.column_text(2);
            g.items_2_json = st.column_text(3);
            g.total_1 = finite_column(st, 4, "el total de un grupo");
            g.total_2 = finite_column(st, 5, "el total de un grupo");
            g.difference = finite_column(st, 6, "la diferencia de un grupo");
            out.groups.push_back(std::move(g));
        }
    }
    {
        SqliteStatement st(db, "SELECT value FROM meta WHERE key = 'next_match_id'");
        if (!st.step()) throw std::runtime_error("está incompleta (falta el contador de grupos)");
        expect_column(st, 0, SQLITE_INTEGER, 0, "el contador de grupos");
        out.next_match_id = st.column_int(0);
        // A counter of 0 or below, or above MAX_MATCH_COUNTER, is refused here, before any new
        // group id can be built from it.
        if (out.next_match_id < 1 || out.next_match_id > MAX_MATCH_COUNTER)
            throw std::runtime_error("está dañada: el contador de grupos (" + std::to_string(out.next_match_id) +
                                     ") está fuera de rango");
    }
    {
        SqliteStatement st(db, "SELECT value FROM meta WHERE key = 'month_close'");
        // A missing row is normal: init_session_db does not create it, and it appears with the
        // first change that carries month close data.
        if (st.step()) {
            expect_column(st, 0, SQLITE_TEXT, MAX_STORED_LIST_BYTES, "los datos del cierre del mes");
            out.month_close_json = st.column_text(0);
        }
    }
    return out;
}

// Reads the whole log with the same checks as read_session, and also works on a layout 1 database
// that has not been upgraded.
std::vector<LogEntry> read_checked_log(SqliteDb& db) {
    std::vector<LogEntry> out;
    const bool has_origin = db.query_int("PRAGMA user_version") >= 2;
    // Layout 1 has no origin column, and naming it would make the statement fail. Selecting the
    // constant '' keeps seven columns, so the loop below treats both layouts alike.
    SqliteStatement st(db, has_origin ? "SELECT seq, time, action, params, result, hashes, origin FROM log ORDER BY seq"
                                      : "SELECT seq, time, action, params, result, hashes, '' FROM log ORDER BY seq");
    while (st.step()) {
        expect_column(st, 0, SQLITE_INTEGER, 0, "el número de una entrada de la bitácora");
        expect_column(st, 1, SQLITE_TEXT, MAX_STORED_SHORT_BYTES, "la hora de una entrada de la bitácora");
        expect_column(st, 2, SQLITE_TEXT, MAX_STORED_TEXT_BYTES, "la acción de una entrada de la bitácora");
        for (int c = 3; c <= 5; ++c)
            expect_column(st, c, SQLITE_TEXT, MAX_STORED_LIST_BYTES, "los datos de una entrada de la bitácora");
        expect_column(st, 6, SQLITE_TEXT, MAX_STORED_SHORT_BYTES, "el origen de una entrada de la bitácora");
        LogEntry e;
        e.seq = st.column_int(0);
        e.time = st.column_text(1);
        e.action = st.column_text(2);
        e.params_json = st.column_text(3);
        e.result_json = st.column_text(4);
        e.hashes_json = st.column_text(5);
        e.origin = st.column_text(6);
        // Empty is allowed and is what entries from layout 1 have; anything else must be 64
        // lowercase hex digits.
        if (!e.origin.empty() && !is_lower_hex(e.origin, 64))
            throw std::runtime_error("está dañada: el origen de una entrada de la bitácora no es una huella SHA-256");
        out.push_back(std::move(e));
    }
    return out;
}

// Gathers what a list of sessions shows without loading the stored files or the match rows.
// Missing meta values become empty strings instead of errors.
SessionSummary read_session_summary(SqliteDb& db) {
    SessionSummary s;
    s.created = db.query_text("SELECT value FROM meta WHERE key = 'created'").value_or("");
    s.updated = db.query_text("SELECT value FROM meta WHERE key = 'updated'").value_or("");
    SqliteStatement st(db, "SELECT window, filename, record_count FROM windows ORDER BY window");
    while (st.step()) {
        int64_t w = st.column_int(0);
        // A row with another window number is skipped, as it would index outside the two slots.
        if (w != 1 && w != 2) continue;
        s.filenames[static_cast<size_t>(w - 1)] = st.column_text(1);
        s.records[static_cast<size_t>(w - 1)] = st.column_int(2);
    }
    // Counts matched rows per window: three in window 1 and two in window 2 give matched[0] = 3
    // and matched[1] = 2. A window with none yields no row, so its slot keeps its initial value.
    SqliteStatement m(db, "SELECT window, count(*) FROM matches WHERE status = 'Conciliado' GROUP BY window");
    while (m.step()) {
        int64_t w = m.column_int(0);
        if (w == 1 || w == 2) s.matched[static_cast<size_t>(w - 1)] = m.column_int(1);
    }
    s.groups = db.query_int("SELECT count(*) FROM match_groups");
    s.month_close_json = db.query_text("SELECT value FROM meta WHERE key = 'month_close'").value_or("");
    return s;
}

int64_t log_entry_count(SqliteDb& db) { return db.query_int("SELECT count(*) FROM log"); }

// Returns one page in seq order: offset 50 with limit 25 gives the 51st to the 75th entry, and an
// offset past the end gives an empty list. The offset counts rows, not seq values. It names origin
// directly, so the database must be at layout 2.
std::vector<LogEntry> read_log(SqliteDb& db, int64_t offset, int64_t limit) {
    std::vector<LogEntry> out;
    SqliteStatement st(db,
                       "SELECT seq, time, action, params, result, hashes, origin FROM log ORDER BY seq LIMIT ?1 "
                       "OFFSET ?2");
    st.bind(1, limit).bind(2, offset);
    while (st.step()) {
        LogEntry e;
        e.seq = st.column_int(0);
        e.time = st.column_text(1);
        e.action = st.column_text(2);
        e.params_json = st.column_text(3);
        e.result_json = st.column_text(4);
        e.hashes_json = st.column_text(5);
        e.origin = st.column_text(6);
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace recon
