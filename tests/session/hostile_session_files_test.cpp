// Session files are outside input: files built here from a genuine session
// with views, triggers, extra tables, forged values and deep nesting are
// refused with a Spanish reason and change nothing, whether they are
// imported or found in the data directory at start; imported log entries
// stay marked and append-only.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "api/api.h"
#include "http/router.h"
#include "session/session_runtime.h"
#include "session/session_store.h"
#include "session/stored_rows.h"
#include "crear_ejemplos_prueba/samples.h"
#include "support/base64_text.h"
#include "support/router_call.h"
#include "workbook/workbook_reader.h"

using namespace recon;
using testing_support::base64;
namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// `bytes` as a database with `sql` run on it (as an attacker's tool would).
std::string changed_by_sql(const std::string& bytes, const std::string& sql, const fs::path& scratch) {
    write_file(scratch, bytes);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(scratch.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << "\n"
                                                                                  << sql.substr(0, 200);
    sqlite3_free(error);
    sqlite3_close(db);
    std::string out = read_file(scratch);
    fs::remove(scratch);
    return out;
}

class HostileSessionFiles : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        resources = fs::temp_directory_path() / ("hostile_sessions_res_" + std::to_string(::getpid()));
        fs::create_directories(resources / "static");
        generate_samples(resources);
    }
    static void TearDownTestSuite() { fs::remove_all(resources); }

    void SetUp() override {
        data_dir = fs::temp_directory_path() / ("hostile_sessions_" + std::to_string(::getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(data_dir);
        config.base_dir = resources;
        config.static_dir = resources / "static";
    }
    void TearDown() override {
        stop();
        fs::remove_all(data_dir);
    }

    void start(uint64_t read_memory_limit = 0) {
        stop();
        SessionOptions options;
        options.data_dir = data_dir;
        options.read_memory_limit = read_memory_limit;
        start_sessions(SESSION, options, STATE);
    }
    void stop() {
        close_sessions(SESSION);
        SESSION = SessionRuntime{};
        STATE = AppState{};
    }

    Reply call(const std::string& method, const std::string& target, const Json& body = Json::object()) {
        return testing_support::router_call(config, method, target, body.dump());
    }
    std::string state() { return call("GET", "/api/state").body; }
    Reply import(const std::string& bytes) {
        return call("POST", "/api/session/open_file",
                    {{"filename", "recibido.conciliacion"}, {"content_b64", base64(bytes)}});
    }

    // A genuine session file: the samples, matched automatically and by hand.
    std::string genuine_file() {
        start();
        EXPECT_EQ(call("POST", "/api/load_sample").status, 200);
        EXPECT_EQ(call("POST", "/api/auto_reconcile").status, 200);
        EXPECT_GE(STATE.match_groups.size(), 2u);
        genuine_state = state();
        std::string bytes = call("GET", "/api/session/download?token=" + SESSION.download_token).body;
        stop();
        fs::remove_all(data_dir);
        return bytes;
    }

    static inline fs::path resources;
    fs::path data_dir;
    ServerConfig config;
    std::string genuine_state;
};

struct Hostile {
    const char* name;
    std::string sql;
    const char* says;
};

// Each is a file the program never writes; most of them were taken before.
std::vector<Hostile> hostile_changes() {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    return {
        {"a table replaced by a view",
         "ALTER TABLE match_groups RENAME TO g0; CREATE VIEW match_groups AS SELECT * FROM g0 UNION ALL "
         "SELECT seq + 1000, 'M-9' || seq, reason, items_1, items_2, total_1, total_2, difference FROM g0;",
         "vistas"},
        {"an endless view", "DROP TABLE match_groups; CREATE VIEW match_groups(seq, match_id, reason, items_1, "
                            "items_2, total_1, total_2, difference) AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                            "SELECT i + 1 FROM n) SELECT i, 'M-' || i, '', '[]', '[]', 0, 0, 0 FROM n;",
         "vistas"},
        {"a trigger that drops the groups",
         "CREATE TRIGGER wipe AFTER INSERT ON log BEGIN DELETE FROM match_groups; DELETE FROM matches; END;",
         "disparadores"},
        {"the log's own trigger removed", "DROP TRIGGER log_keeps_rows;", "disparadores"},
        {"a table of its own", "CREATE TABLE extra(x); INSERT INTO extra VALUES (1);", "tablas"},
        {"an index of its own", "CREATE INDEX by_reason ON match_groups(reason);", "tablas"},
        {"a match counter near 2^63", "UPDATE meta SET value = 9223372036854775800 WHERE key = 'next_match_id';",
         "fuera de rango"},
        {"a match counter as text", "UPDATE meta SET value = 'mucho' WHERE key = 'next_match_id';",
         "contador de grupos"},
        {"a counter below a stored group", "UPDATE meta SET value = 2 WHERE key = 'next_match_id';",
         "contador de grupos"},
        {"a forged group total", "UPDATE match_groups SET total_1 = 1e12 WHERE seq = 1;", "no es la suma"},
        {"a forged difference", "UPDATE match_groups SET difference = 5000 WHERE seq = 1;", "diferencia"},
        {"a group total that is not a number", "UPDATE match_groups SET total_2 = 'x' WHERE seq = 1;",
         "tipo de dato"},
        {"a record in two groups",
         "UPDATE match_groups SET items_1 = (SELECT items_1 FROM match_groups WHERE seq = 1) WHERE seq = 2;",
         "pertenece a otro grupo"},
        {"a record naming a group that is gone", "DELETE FROM match_groups WHERE seq = 1;", "que no existe"},
        {"a group id that the program does not make", "UPDATE match_groups SET match_id = 'X' WHERE seq = 1;",
         "inválido"},
        {"a group list nested 100,000 deep", "UPDATE match_groups SET items_2 = '" + deep + "' WHERE seq = 1;",
         "anida demasiados niveles"},
        {"a record's list nested 100,000 deep",
         "UPDATE matches SET matched_with = '" + deep + "' WHERE window = 1 AND position = (SELECT min(position) FROM matches WHERE window = 1);",
         "anida demasiados niveles"},
        {"a mapping nested 100,000 deep", "UPDATE windows SET mapping = '" + deep + "' WHERE window = 1;",
         "mapeo"},
        {"an unknown record status", "UPDATE matches SET status = 'Aprobado';", "estado desconocido"},
        {"a file name that is a blob", "UPDATE windows SET filename = x'00ff' WHERE window = 2;", "tipo de dato"},
        {"a log entry with a forged origin", "UPDATE log SET origin = 'yo';", "origen"},
    };
}

}  // namespace

TEST_F(HostileSessionFiles, ImportRefusesEachWithItsReasonAndChangesNothing) {
    const std::string genuine = genuine_file();
    // The log's triggers forbid updates: the attacker's tool drops them first
    // and puts them back.
    auto with_log_unlocked = [](const std::string& sql) {
        if (sql.find("UPDATE log") == std::string::npos) return sql;
        return "DROP TRIGGER log_keeps_text; " + sql +
               " CREATE TRIGGER log_keeps_text BEFORE UPDATE ON log\n  BEGIN SELECT RAISE(ABORT, 'la bitácora no "
               "admite cambios'); END;";
    };
    start();
    ASSERT_EQ(call("POST", "/api/load_sample").status, 200);
    const std::string before = state();
    const std::string id = SESSION.id;
    for (const auto& h : hostile_changes()) {
        SCOPED_TRACE(h.name);
        const std::string bytes = changed_by_sql(genuine, with_log_unlocked(h.sql), data_dir / "taller.db");
        Reply r = import(bytes);
        EXPECT_EQ(r.status, 400) << r.body;
        EXPECT_NE(r.body.find(h.says), std::string::npos) << r.body;
        EXPECT_NE(r.body.find("No se cambió nada"), std::string::npos) << r.body;
        EXPECT_TRUE(state() == before) << "the state changed";
        EXPECT_EQ(SESSION.id, id);
    }
    // Nothing was added to the data directory either.
    size_t sessions = 0;
    for (const auto& e : fs::directory_iterator(data_dir)) sessions += e.path().extension() == ".sqlite";
    EXPECT_EQ(sessions, 1u);
    // The genuine file still opens as it was.
    ASSERT_EQ(import(genuine).status, 200);
    EXPECT_TRUE(state() == genuine_state) << "the genuine file read differently";
}

TEST_F(HostileSessionFiles, AtStartAFileThatCannotBeRestoredIsSetAsideWithItsReason) {
    const std::string genuine = genuine_file();
    const std::vector<Hostile> all = hostile_changes();
    for (const auto& h : all) {
        if (h.sql.find("UPDATE log") != std::string::npos) continue;
        SCOPED_TRACE(h.name);
        fs::remove_all(data_dir);
        fs::create_directories(data_dir);
        const std::string name = "sesion-20260101-120000-abcd.sqlite";
        write_file(data_dir / name, changed_by_sql(genuine, h.sql, data_dir / "taller.db"));
        ASSERT_NO_THROW(start());
        EXPECT_NE(SESSION.notice.find("Se apartó el archivo"), std::string::npos) << SESSION.notice;
        EXPECT_NE(SESSION.notice.find(h.says), std::string::npos) << SESSION.notice;
        EXPECT_NE(SESSION.id, "sesion-20260101-120000-abcd");
        EXPECT_FALSE(fs::exists(data_dir / name));
        // Started on a new session; the next start does not meet the file again.
        EXPECT_TRUE(STATE.file1.records.empty());
        start();
        EXPECT_EQ(SESSION.notice, "");
    }
}

TEST_F(HostileSessionFiles, WindowFilesInsideAreReadWithTheLimitsOfAnUpload) {
    const std::string genuine = genuine_file();
    // Within the limits it opens; with less memory than its files need, it is
    // refused on import and set aside at start, as an upload would be.
    start(64u << 20);
    ASSERT_EQ(import(genuine).status, 200);
    stop();
    start(2048);
    EXPECT_NE(SESSION.notice.find("más memoria de la permitida"), std::string::npos) << SESSION.notice;
    EXPECT_NE(SESSION.notice.find("Se apartó el archivo"), std::string::npos) << SESSION.notice;
    const std::string empty = state();
    Reply r = import(genuine);
    EXPECT_EQ(r.status, 400);
    EXPECT_NE(r.body.find("más memoria de la permitida"), std::string::npos) << r.body;
    EXPECT_TRUE(state() == empty) << "the state changed";
}

TEST_F(HostileSessionFiles, ImportedLogEntriesAreMarkedAndStayAppendOnly) {
    const std::string genuine = genuine_file();
    // A file whose log was emptied of its triggers and that carries a trigger
    // of its own is refused above; here the genuine file is imported and its
    // entries keep what they said, marked with the file they came from.
    start();
    ASSERT_EQ(import(genuine).status, 200);
    Json log = Json::parse(call("GET", "/api/log").body);
    ASSERT_EQ(log["total"], 3);
    const std::string hash = log["entries"][2]["params"]["sha256"];
    EXPECT_EQ(log["entries"][0]["imported_from"], hash);
    EXPECT_EQ(log["entries"][1]["imported_from"], hash);
    EXPECT_TRUE(log["entries"][2]["imported_from"].is_null());
    EXPECT_EQ(log["entries"][0]["action"], "Carga de los archivos de ejemplo");
    // The XLSX of the log says the same in its "Origen" column.
    {
        SheetSet sheets = read_excel_file(call("GET", "/api/log/export").body, "Bitacora.xlsx");
        ASSERT_EQ(sheets.size(), 1u);
        const CellTable& t = sheets.sheets[0].second;
        const ptrdiff_t col = t.column_index("Origen");
        ASSERT_GE(col, 0);
        ASSERT_EQ(t.row_count(), 3u);
        const auto view = t.row_view();
        for (size_t r = 0; r < 3; ++r)
            EXPECT_EQ(text_form(t.cell(r, static_cast<size_t>(col), view)),
                      r < 2 ? "importada (SHA-256 " + hash + ")" : "esta conciliación")
                << r;
    }

    // In the program's own database the imported entries cannot be changed
    // or removed, and an entry imported twice keeps its first origin.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(SESSION.file_path(SESSION.id).c_str(), &db), SQLITE_OK);
    EXPECT_NE(sqlite3_exec(db, "DELETE FROM log WHERE origin <> ''", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_NE(sqlite3_exec(db, "UPDATE log SET origin = ''", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string again = call("GET", "/api/session/download?token=" + SESSION.download_token).body;
    ASSERT_EQ(import(again).status, 200);
    log = Json::parse(call("GET", "/api/log").body);
    ASSERT_EQ(log["total"], 4);
    EXPECT_EQ(log["entries"][0]["imported_from"], hash);
    EXPECT_NE(log["entries"][2]["imported_from"], hash);
    EXPECT_EQ(log["entries"][2]["imported_from"].get<std::string>().size(), 64u);
}

// What a file cannot hold with the program's tables (its unique index
// forbids it), the rebuilding refuses all the same.
TEST_F(HostileSessionFiles, RepeatedGroupsAreRefusedWhenRebuilding) {
    const std::string genuine = genuine_file();
    const fs::path copy = fs::temp_directory_path() / ("stored_groups_" + std::to_string(::getpid()) + ".sqlite");
    write_file(copy, genuine);
    SessionContents contents;
    {
        SqliteDb db(copy.string(), SQLITE_OPEN_READONLY);
        contents = read_session(db);
    }
    fs::remove(copy);
    ASSERT_NO_THROW(rebuild_state(contents));
    struct Case {
        const char* name;
        std::function<void(SessionContents&)> change;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"a group twice", [](SessionContents& c) { c.groups.push_back(c.groups.front()); }, "aparece dos veces"},
        {"a group id reused under another list",
         [](SessionContents& c) { c.groups[1].match_id = c.groups[0].match_id; }, "aparece dos veces"},
        {"a counter of zero", [](SessionContents& c) { c.next_match_id = 0; }, "contador"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SessionContents changed = contents;
        k.change(changed);
        try {
            rebuild_state(changed);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(k.says), std::string::npos) << e.what();
        }
    }
}

// Totals are recomputed the way each kind of group was made: a signed
// group's net totals come back as they were, not as a forgery.
TEST_F(HostileSessionFiles, SignedGroupsComeBackWithTheirNetTotals) {
    start();
    ASSERT_EQ(call("POST", "/api/load_sample").status, 200);
    for (const auto& a : STATE.file1.records) {
        for (const auto& b : STATE.file2.records) {
            if (b.abs_amount != a.abs_amount || a.amount >= 0) continue;
            Reply r = call("POST", "/api/manual_match",
                           {{"selected_ids_1", {a.id}}, {"selected_ids_2", {b.id}}, {"respect_sign", true}});
            ASSERT_EQ(r.status, 200) << r.body;
            if (STATE.match_groups.size() > 0) break;
        }
        if (STATE.match_groups.size() > 0) break;
    }
    ASSERT_EQ(STATE.match_groups.size(), 1u);
    const MatchGroup* g = STATE.match_groups.find("M-0001");
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->signed_totals);
    ASSERT_LT(g->total_1, 0);  // a net total of money out, as the ledger writes it
    const double t1 = g->total_1, t2 = g->total_2;
    start();
    EXPECT_EQ(SESSION.notice, "");
    g = STATE.match_groups.find("M-0001");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->total_1, t1);
    EXPECT_EQ(g->total_2, t2);
}

// A session whose opening ended the program at two starts in a row is set
// aside at the third, so that no file can stop the program from starting;
// one interrupted start is only tried again.
TEST_F(HostileSessionFiles, AStartThatKeptEndingSetsTheSessionAside) {
    const std::string genuine = genuine_file();
    const std::string id = "sesion-20260101-120000-abcd";
    struct Case {
        std::string noted;
        bool set_aside;
    };
    const std::vector<Case> cases = {
        {"", false}, {id + " 1\n", false}, {"sesion-20260101-120000-ffff 5\n", false}, {id + " 2\n", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noted);
        stop();
        fs::remove_all(data_dir);
        fs::create_directories(data_dir);
        write_file(data_dir / (id + ".sqlite"), genuine);
        if (!c.noted.empty()) write_file(data_dir / "sesion-abriendose", c.noted);
        ASSERT_NO_THROW(start());
        EXPECT_EQ(SESSION.id == id, !c.set_aside);
        if (c.set_aside) {
            EXPECT_NE(SESSION.notice.find("2 veces seguidas"), std::string::npos) << SESSION.notice;
            EXPECT_FALSE(fs::exists(data_dir / (id + ".sqlite")));
        } else {
            EXPECT_EQ(SESSION.notice, "");
            EXPECT_TRUE(state() == genuine_state) << "the session did not reopen";
        }
        EXPECT_FALSE(fs::exists(data_dir / "sesion-abriendose"));
    }
}

// The layouts of sessions saved by earlier versions, as their files hold
// them: each still passes the layout check, reads back and is upgraded.
// (The layout check compares a file's schema with the program's own text,
// so editing that text instead of adding an upgrade step fails here.)
TEST_F(HostileSessionFiles, SessionsOfEarlierLayoutsOpenAndAreUpgraded) {
    const std::string genuine = genuine_file();
    const char* FIRST_LAYOUT = R"sql(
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
    // The genuine session's rows copied into a database of the first layout.
    const fs::path source = fs::temp_directory_path() / ("layout_source_" + std::to_string(::getpid()) + ".sqlite");
    write_file(source, genuine);
    fs::create_directories(data_dir);
    const std::string id = "sesion-20250901-080000-0001";
    const fs::path old_file = data_dir / (id + ".sqlite");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(old_file.c_str(), &db), SQLITE_OK);
        const std::string copy = std::string(FIRST_LAYOUT) + "ATTACH '" + source.string() +
                                 "' AS src;"
                                 "INSERT INTO meta SELECT * FROM src.meta;"
                                 "INSERT INTO windows SELECT * FROM src.windows;"
                                 "INSERT INTO matches SELECT * FROM src.matches;"
                                 "INSERT INTO match_groups SELECT * FROM src.match_groups;"
                                 "INSERT INTO log(seq, time, action, params, result, hashes) SELECT seq, time, "
                                 "action, params, result, hashes FROM src.log;"
                                 "DETACH src;"
                                 "PRAGMA application_id = 1131307884; PRAGMA user_version = 1;";
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, copy.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    fs::remove(source);
    const std::string first_layout_file = read_file(old_file);

    // Resumed at start from the data folder.
    start();
    EXPECT_EQ(SESSION.notice, "");
    EXPECT_EQ(SESSION.id, id);
    EXPECT_TRUE(state() == genuine_state) << "the earlier layout read differently";
    EXPECT_EQ(SESSION.db.query_int("PRAGMA user_version"), SESSION_SCHEMA_VERSION);
    Json log = Json::parse(call("GET", "/api/log").body);
    ASSERT_EQ(log["total"], 2);
    EXPECT_TRUE(log["entries"][1]["imported_from"].is_null());
    stop();

    // Imported as a session file.
    fs::remove_all(data_dir);
    start();
    Reply r = import(first_layout_file);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(state() == genuine_state) << "the earlier layout read differently";
}
