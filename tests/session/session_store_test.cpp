// Saved sessions in-process, through the request handler: every
// state-changing request saved as it answers, the state rebuilt byte for
// byte after a restart and from a session file, session files that are
// refused, the audit log, and matching that writes only what it touched.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/api.h"
#include "http/router.h"
#include "session/session_runtime.h"
#include "session/session_store.h"
#include "crear_ejemplos_prueba/samples.h"
#include "support/base64_text.h"
#include "support/router_call.h"
#include "support/movement_sheets.h"
#include "support/pdf_test_builder.h"
#include "workbook/workbook_reader.h"

using namespace recon;
using testing_support::base64;
namespace fs = std::filesystem;

namespace {

// The content is kept as raw bytes in a std::string, zeros included, so it can be encoded,
// searched and changed by position. A missing file reads as empty.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Step {
    std::string path;
    Json body;
};

// Runs the request handler inside the test process, on the global SESSION and STATE. Tests can
// therefore look at the records directly as well as at the replies, but there is one program at a
// time: start() ends the current one and begins the next.
class SavedSessions : public ::testing::Test {
public:
    // The samples are generated once for the whole suite and only read afterwards. The process id
    // in the name keeps test processes that run side by side out of each other's files.
    static void SetUpTestSuite() {
        resources = fs::temp_directory_path() / ("saved_sessions_res_" + std::to_string(::getpid()));
        fs::create_directories(resources / "static");
        generate_samples(resources);
        ledger = read_file(resources / SAMPLE_LEDGER_NAME);
        bank = read_file(resources / SAMPLE_BANK_NAME);
    }
    static void TearDownTestSuite() { fs::remove_all(resources); }

    void SetUp() override {
        data_dir = fs::temp_directory_path() / ("saved_sessions_" + std::to_string(::getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Whatever an earlier run left under this name has to go, or start() would resume it as
        // the most recent session.
        fs::remove_all(data_dir);
        config.base_dir = resources;
        config.static_dir = resources / "static";
    }
    void TearDown() override {
        // The database is closed before its directory is removed, so nothing is still writing to
        // files that are being deleted.
        stop();
        fs::remove_all(data_dir);
    }

    // Calling it a second time in a test is a restart: the globals are replaced by new ones, so
    // what STATE holds afterwards was read back from data_dir. In memory-only mode nothing
    // survives that.
    void start(bool memory_only = false) {
        stop();
        SESSION = SessionRuntime{};
        STATE = AppState{};
        SessionOptions options;
        options.memory_only = memory_only;
        options.data_dir = data_dir;
        start_sessions(SESSION, options, STATE);
    }
    void stop() {
        // Closing comes before the runtime is replaced, while it still holds the open database.
        // The first start() of a test also gets here with nothing opened, so close_sessions has to
        // accept a runtime that was never started.
        close_sessions(SESSION);
        SESSION = SessionRuntime{};
        STATE = AppState{};
    }

    // The body defaults to an empty object and is sent with GET requests too. No socket is
    // involved, so a reply is there as soon as the call returns.
    Reply call(const std::string& method, const std::string& target, const Json& body = Json::object()) {
        return testing_support::router_call(config, method, target, body.dump());
    }
    Reply post(const std::string& path, const Json& body = Json::object()) { return call("POST", path, body); }
    std::string state() { return call("GET", "/api/state").body; }

    // The pending record ids of a window, in order.
    std::vector<std::string> pending(int n) {
        std::vector<std::string> ids;
        for (const auto& r : STATE.file(n).records)
            if (!r.is_matched()) ids.push_back(r.id);
        return ids;
    }

    // A pending record of each window with the same amount.
    std::pair<std::string, std::string> pending_pair(size_t skip = 0) {
        for (const auto& a : STATE.file1.records) {
            if (a.is_matched()) continue;
            for (const auto& b : STATE.file2.records)
                if (!b.is_matched() && b.abs_amount == a.abs_amount && skip-- == 0) return {a.id, b.id};
        }
        ADD_FAILURE() << "no pending pair";
        return {};
    }

    // Stops at the first step that is refused and names it. The ASSERT leaves this helper but not
    // the test that called it, so checks after a failed run may fail as a consequence.
    void run(const std::vector<Step>& steps) {
        for (const auto& s : steps) {
            Reply r = post(s.path, s.body);
            ASSERT_EQ(r.status, 200) << s.path << ": " << r.body;
        }
    }

    static inline fs::path resources;
    static inline std::string ledger, bank;
    fs::path data_dir;
    ServerConfig config;
};

Json upload_body(int n, const std::string& bytes, const std::string& name) {
    return Json{{"file_num", n}, {"filename", name}, {"content_b64", base64(bytes)}};
}

// A small bank statement with real text in it, so that the PDF reading has dates, descriptions and
// amounts to find.
std::string statement_pdf() {
    pdftest::PageBuilder page;
    page.text(40, 60, "Banco Ejemplo S.A. - Extracto de cuenta");
    // Row i is placed 14 units below the one before. For i = 0 it reads 01/09/2025 with 1.500,25,
    // and for i = 5 it reads 06/09/2025 with 1.505,25, so the dates and amounts all differ.
    for (int i = 0; i < 6; ++i)
        page.text(40, 100 + 14.0 * i,
                  "0" + std::to_string(i + 1) + "/09/2025 Transferencia " + std::to_string(i) + " 1.50" +
                      std::to_string(i) + ",25");
    return pdftest::build_pdf({page.done()});
}

// Each script brings the program to a state by a different route. The state is noted, the program
// restarted, and the reply compared as text, so even the order of the fields has to come back the
// same.
TEST_F(SavedSessions, EveryKindOfChangeComesBackByteForByte) {
    struct Script {
        const char* name;
        std::function<void(SavedSessions&)> run;
    };
    const std::vector<Script> scripts = {
        {"samples, manual, automatic and one undone group",
         [](SavedSessions& t) {
             // The samples have to be loaded in a run of their own: the pair is picked from STATE,
             // which is empty until this request has been answered.
             t.run({{"/api/load_sample", Json::object()}});
             auto [a, b] = t.pending_pair();
             t.run({{"/api/manual_match", {{"selected_ids_1", {a}}, {"selected_ids_2", {b}}}},
                    {"/api/auto_reconcile", {{"tolerance_days", 3}, {"match_by_ref", true}}},
                    {"/api/unmatch", {{"match_id", "M-0003"}}}});
         }},
        {"uploads, a new mapping and automatic matching",
         [](SavedSessions& t) {
             t.run({{"/api/upload", upload_body(1, ledger, "Mayor septiembre.xlsx")},
                    {"/api/upload", upload_body(2, bank, "Banco.xlsx")}});
             // Taken from STATE after the uploads, when the detected mapping exists. It is a copy,
             // so removing the reference column changes nothing until the request is sent.
             Json mapping = STATE.file2.mapping;
             mapping["ref_col"] = nullptr;
             t.run({{"/api/set_mapping", {{"file_num", 2}, {"mapping", mapping}}},
                    {"/api/auto_reconcile", {{"tolerance_days", 0}, {"match_by_ref", false}}}});
         }},
        {"undo all, then a manual match numbered from one again",
         [](SavedSessions& t) {
             t.run({{"/api/load_sample", Json::object()}, {"/api/auto_reconcile", Json::object()}, {"/api/reset_matches", Json::object()}});
             // The second fitting pair is taken instead of the first, which makes the match by
             // hand another choice than the simplest one.
             auto [a, b] = t.pending_pair(1);
             t.run({{"/api/manual_match", {{"selected_ids_1", {a}}, {"selected_ids_2", {b}}}}});
         }},
        {"a PDF statement after clearing everything",
         [](SavedSessions& t) {
             t.run({{"/api/load_sample", Json::object()},
                    {"/api/clear_all", Json::object()},
                    {"/api/upload", upload_body(2, statement_pdf(), "EXTRACTO.PDF")}});
         }},
        {"a header row found past a title block, another chosen by hand, and a year given",
         [](SavedSessions& t) {
             // The workbooks are built beside the data directory and not inside it, so the program
             // does not find strange files among its sessions.
             const fs::path dir = t.data_dir.parent_path() / (t.data_dir.filename().string() + "_sheets");
             const std::string title_block = movement_sheets::xlsx_bytes(movement_sheets::statement_under_title_block(), dir);
             const std::string ledger_blocks = movement_sheets::xlsx_bytes(movement_sheets::ledger_in_account_blocks(), dir, "mayor.xlsx");
             const std::string yearless = movement_sheets::xlsx_bytes(movement_sheets::yearless_dates_alone(), dir, "sin_anio.xlsx");
             t.run({{"/api/upload", upload_body(2, title_block, "extracto.xlsx")},
                    {"/api/upload", upload_body(1, ledger_blocks, "mayor.xlsx")},
                    {"/api/set_mapping", {{"file_num", 1}, {"header_row", 2}}},
                    {"/api/set_mapping", {{"file_num", 1}, {"header_row", 1}}}});
             // Checked before the later uploads: five records in window 2 mean that the header row
             // was found below the title block. A wrong header could still survive a restart
             // unchanged and pass the comparison.
             ASSERT_EQ(STATE.file2.records.size(), 5u);
             t.run({{"/api/upload", upload_body(1, yearless, "sin_anio.xlsx")}});
             Json mapping = STATE.file1.mapping;
             // The dates of this workbook lack a year. It is added to the detected mapping and has
             // to be saved with it, or the records read again after a restart would have other
             // dates.
             mapping["date_year"] = 2025;
             t.run({{"/api/set_mapping", {{"file_num", 1}, {"mapping", mapping}}},
                    {"/api/auto_reconcile", Json::object()}});
             fs::remove_all(dir);
         }},
        {"lines excluded by hand, one brought back, and a reading accepted",
         [](SavedSessions& t) {
             t.run({{"/api/load_sample", Json::object()}});
             // The row numbers are copied out before any request, since excluding a line can
             // rebuild the records and leave other ones at positions 2 and 4.
             const int64_t a = STATE.file2.records[2].row_index, b = STATE.file2.records[4].row_index;
             t.run({{"/api/exclude_row", {{"file_num", 2}, {"row_index", a}}},
                    {"/api/exclude_row", {{"file_num", 2}, {"row_index", b}}},
                    {"/api/exclude_row", {{"file_num", 2}, {"row_index", a}, {"excluded", false}}},
                    {"/api/accept_reading", {{"file_num", 2}}},
                    {"/api/auto_reconcile", Json::object()}});
             // Row a was excluded and brought back, row b stayed out, so the list holds b alone.
             // This makes sure that there is something to restore before the restart is tested.
             ASSERT_EQ(STATE.file2.mapping["excluded_rows"], Json::array({b}));
             ASSERT_EQ(STATE.file2.reading["accepted"], true);
         }},
        {"cleared at the end", [](SavedSessions& t) { t.run({{"/api/load_sample", Json::object()}, {"/api/clear_all", Json::object()}}); }},
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.name);
        // Every script gets an empty directory. A session left by the previous one would otherwise
        // be resumed and mixed into its result.
        fs::remove_all(data_dir);
        start();
        script.run(*this);
        const std::string before = state();
        // The reading of a window without a file may not be an object, and value() throws on
        // anything else, hence the check in front of it.
        auto accepted = [](int n) { return STATE.file(n).reading.is_object() && STATE.file(n).reading.value("accepted", false); };
        // Noted before the restart because start() replaces STATE; afterwards the old values could
        // not be asked for.
        const bool accepted_before[] = {accepted(1), accepted(2)};
        start();  // a restart reopens the most recent session
        EXPECT_EQ(state(), before);
        EXPECT_EQ(accepted(1), accepted_before[0]);
        EXPECT_EQ(accepted(2), accepted_before[1]);
        for (int n = 1; n <= 2; ++n) {
            // Some scripts fill one window or none, and an empty window has no reading to judge.
            if (!STATE.file(n).loaded()) continue;
            // Read, whether or not the file offers a proof of it.
            const Json& status = STATE.file(n).reading["status"];
            EXPECT_TRUE(status == "ok" || status == "sin verificación") << STATE.file(n).reading.dump();
        }
        Json status = Json::parse(call("GET", "/api/session").body);
        EXPECT_EQ(status["mode"], "disco");
        EXPECT_EQ(status["saving_ok"], true);
        EXPECT_EQ(status["notice"], "");
        // There is something to tell about resuming exactly when a file is loaded. The script that
        // clears everything at the end covers the other case: a session is reopened, but it is
        // empty.
        EXPECT_EQ(status["resume"].is_object(), STATE.file1.loaded() || STATE.file2.loaded());
    }
}

// The saved files hold the user's accounts, so the folder that the program creates and all the
// files in it must be closed to other users of the computer.
TEST_F(SavedSessions, DirectoryAndFilesArePrivate) {
    start();
    run({{"/api/load_sample", Json::object()}});
    struct stat st{};
    ASSERT_EQ(::stat(data_dir.c_str(), &st), 0);
    // The mask drops the bits for the file type and keeps the permissions: 0700 lets the owner in
    // and nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    int files = 0;
    // The companions of the database are looked at too, since the write-ahead log holds the same
    // data as the database until it is folded in.
    for (const auto& entry : fs::directory_iterator(data_dir)) {
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
        ++files;
    }
    EXPECT_GE(files, 2);  // the database and its write-ahead log at least
}

// A folder that was there before may be shared for other reasons, so its mode is left alone. The
// privacy of the session then rests on the mode of the files themselves.
TEST_F(SavedSessions, AnExistingSharedFolderKeepsItsMode) {
    fs::create_directories(data_dir);
    // Set explicitly, because the mode that create_directories gives depends on the umask of
    // whoever runs the test.
    ASSERT_EQ(::chmod(data_dir.c_str(), 0755), 0);
    start();
    run({{"/api/load_sample", Json::object()}});
    struct stat st{};
    ASSERT_EQ(::stat(data_dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    for (const auto& entry : fs::directory_iterator(data_dir)) {
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
    }
}

// Requests that name a session or take its file are checked first: ids that
// point outside the data folder, and a download without the page's token.
TEST_F(SavedSessions, SessionRequestsAreCheckedAtTheDoor) {
    start();
    run({{"/api/load_sample", Json::object()}});
    // A session database of this program, beside the data folder.
    const fs::path outside = data_dir.parent_path() / (data_dir.filename().string() + "_afuera.sqlite");
    // Joined to the data folder and given the .sqlite ending, this id leads exactly to the copy
    // outside. Refusing it therefore has to come from a check of the id and not from a missing
    // file.
    const std::string outside_id = "../" + outside.stem().string();
    fs::copy_file(SESSION.file_path(SESSION.id), outside, fs::copy_options::overwrite_existing);
    // The loaded session is left for an empty one, so that opening the copy outside would show at
    // once as a different state.
    ASSERT_EQ(post("/api/session/new").status, 200);
    const std::string empty = state();
    for (const char* path : {"/api/session/open", "/api/session/delete"}) {
        SCOPED_TRACE(path);
        // Three ids for each of the two requests: a relative way out of the folder, an absolute
        // path, and one that looks regular but has no file behind it. All must be refused with the
        // outside file still there.
        for (const std::string& id : {outside_id, outside.string(), std::string("sesion-20260101-120000-zzzz")}) {
            Reply r = post(path, {{"id", id}});
            EXPECT_EQ(r.status, 400) << id << ": " << r.body;
            EXPECT_TRUE(fs::exists(outside));
            EXPECT_TRUE(state() == empty) << "another session was opened";
        }
    }
    fs::remove(outside);

    // The session file goes only to a request with the page's token.
    ASSERT_EQ(SESSION.download_token.size(), 32u);
    EXPECT_EQ(Json::parse(call("GET", "/api/session").body)["download_token"], SESSION.download_token);
    // Without a token, with an empty one, and with a wrong one of the right length, so a check of
    // presence or length alone would not pass.
    for (const std::string& target : {std::string("/api/session/download"), std::string("/api/session/download?token="),
                                      "/api/session/download?token=" + std::string(32, '0')}) {
        Reply r = call("GET", target);
        EXPECT_EQ(r.status, 403) << target;
        EXPECT_EQ(r.body.find("SQLite"), std::string::npos);
    }
    Reply file = call("GET", "/api/session/download?token=" + SESSION.download_token);
    ASSERT_EQ(file.status, 200);
    // A rollback-journal header: the file opens anywhere as it is, without a WAL beside it.
    ASSERT_GT(file.body.size(), 100u);
    // The length is given because the header ends in a zero byte, which a plain C string would cut
    // off: 15 characters and the zero make 16.
    EXPECT_EQ(file.body.compare(0, 16, std::string("SQLite format 3\0", 16)), 0);
    // Bytes 18 and 19 are the write and read versions of the SQLite header: 1 stands for a
    // rollback journal and 2 for a write-ahead log.
    EXPECT_EQ(file.body[18], 1);
    EXPECT_EQ(file.body[19], 1);
}

// While saving fails, the log pages through the stored entries and then the
// ones not yet written, each once and in order.
TEST_F(SavedSessions, LogPagesWhileSavingFails) {
    start();
    run({{"/api/load_sample", Json::object()}});
    // Makes SQLite refuse every write on this connection while reads still work, so saving fails
    // but the stored part of the log can still be read.
    SESSION.db.exec("PRAGMA query_only = ON");
    // run() asserts status 200 for each of these, so the actions have to succeed in memory
    // although none of them can be written.
    run({{"/api/auto_reconcile", Json::object()}, {"/api/unmatch", {{"match_id", "M-0001"}}},
         {"/api/unmatch", {{"match_id", "M-0002"}}}});
    ASSERT_TRUE(SESSION.needs_full_save);
    Json all = Json::parse(call("GET", "/api/log").body);
    ASSERT_EQ(all["total"], 4);
    ASSERT_EQ(all["entries"].size(), 4u);
    EXPECT_EQ(all["entries"][0]["saved"], true);
    // The samples were logged before writing was blocked; the three later entries wait in memory.
    // The border between both sources lies between index 0 and 1.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(all["entries"][i]["saved"], false) << i;
    // Fifteen pages around that border. Offset 0 with limit 2 takes one stored entry and one
    // waiting entry, offset 1 starts right at the waiting ones, and offset 4 lies past the end.
    for (int offset = 0; offset <= 4; ++offset)
        for (int limit = 1; limit <= 3; ++limit) {
            SCOPED_TRACE("offset " + std::to_string(offset) + ", limit " + std::to_string(limit));
            Json page = Json::parse(call("GET", "/api/log?offset=" + std::to_string(offset) +
                                                    "&limit=" + std::to_string(limit))
                                        .body);
            // With offset 3 and limit 2 one entry is left, so min(2, 1) gives 1. With offset 4
            // nothing is left and the page is empty, which is not an error.
            const size_t expected = static_cast<size_t>(std::max(0, std::min(limit, 4 - offset)));
            ASSERT_EQ(page["entries"].size(), expected);
            for (size_t k = 0; k < expected; ++k)
                EXPECT_EQ(page["entries"][k], all["entries"][static_cast<size_t>(offset) + k]);
        }
    SESSION.db.exec("PRAGMA query_only = OFF");
    ASSERT_TRUE(retry_saving(SESSION, STATE));
    // The limit asks for more than there is, so the page holds the last entry alone, which now
    // comes from the database.
    EXPECT_EQ(Json::parse(call("GET", "/api/log?offset=3&limit=5").body)["entries"][0]["saved"], true);
}

// In this mode the folder must not even be created. It is checked after the changes and again
// after the download, since building the session file could also leave something on disk.
TEST_F(SavedSessions, MemoryOnlyWritesNothing) {
    start(/*memory_only=*/true);
    run({{"/api/load_sample", Json::object()}, {"/api/auto_reconcile", Json::object()}});
    EXPECT_FALSE(fs::exists(data_dir));
    Json status = Json::parse(call("GET", "/api/session").body);
    EXPECT_EQ(status["mode"], "memoria");
    EXPECT_NE(status["location"].get<std::string>().find("solo en memoria"), std::string::npos);
    // The log and the session file still work, from memory.
    Json log = Json::parse(call("GET", "/api/log").body);
    EXPECT_EQ(log["total"], 2);
    // The size is just a sign that a real file was built: a short error message would stay below
    // 1000 bytes.
    EXPECT_GT(call("GET", "/api/session/download?token=" + SESSION.download_token).body.size(), 1000u);
    EXPECT_FALSE(fs::exists(data_dir));
}

// Counts the rows written by the last save, so that matching a few records does not rewrite the
// whole session. Saving one more row per action on purpose means changing these numbers.
TEST_F(SavedSessions, MatchingWritesOnlyWhatItTouched) {
    start();
    run({{"/api/load_sample", Json::object()}});
    // With more than 20 pending records, a save that wrote all of them could not be taken for the
    // small counts expected below.
    ASSERT_GT(pending(1).size() + pending(2).size(), 20u);
    auto [a, b] = pending_pair();
    run({{"/api/manual_match", {{"selected_ids_1", {a}}, {"selected_ids_2", {b}}}}});
    // Two records, one group, the counter, the time of the change, one log entry.
    EXPECT_EQ(SESSION.last_save_rows, 6);
    run({{"/api/unmatch", {{"match_id", "M-0001"}}}});
    // Two records, one group, the time of the change, one log entry.
    EXPECT_EQ(SESSION.last_save_rows, 5);
    run({{"/api/auto_reconcile", Json::object()}});
    const int64_t groups = static_cast<int64_t>(STATE.match_groups.size());
    // The one earlier group was undone, so the groups and matched records counted here all come
    // from this action. The 3 stands for the counter, the time of the change and the log entry; 4
    // groups with 8 records would make 8 + 4 + 3 = 15 rows.
    int64_t matched = 0;
    for (int n = 1; n <= 2; ++n)
        for (const auto& r : STATE.file(n).records) matched += r.is_matched();
    EXPECT_EQ(SESSION.last_save_rows, matched + groups + 3);
}

// A session file is carried to an empty data directory. Spoiled variants of it must be refused
// without touching the open session, and then the good one must open, stay after a restart and
// keep its log.
TEST_F(SavedSessions, SessionFileRoundTripAndRefusals) {
    start();
    run({{"/api/load_sample", Json::object()}, {"/api/auto_reconcile", Json::object()}});
    const std::string before = state();
    const std::string file = call("GET", "/api/session/download?token=" + SESSION.download_token).body;
    ASSERT_EQ(file.compare(0, 16, std::string("SQLite format 3\0", 16)), 0);

    // Another computer: a fresh data directory.
    fs::remove_all(data_dir);
    start();
    // Guards the final comparison: if the new directory already showed the old state, opening the
    // file would prove nothing.
    ASSERT_NE(state(), before);
    const std::string empty = state();

    std::string foreign_db;
    {
        fs::path p = data_dir / "otra.db";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
        sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        foreign_db = read_file(p);
        // Only the bytes are needed. The file is removed so that the program does not meet a
        // foreign database in its own folder.
        fs::remove(p);
    }
    std::string wrong_hash = file;
    {
        // Change one byte of the stored ledger: the page checksums are
        // SQLite's business, the file hash is ours.
        size_t at = wrong_hash.find(ledger.substr(2000, 64));
        ASSERT_NE(at, std::string::npos);
        // The exclusive or with 0x55 turns four bits, so the byte is sure to change, and position
        // 10 lies inside the 64 bytes just found.
        wrong_hash[at + 10] = static_cast<char>(wrong_hash[at + 10] ^ 0x55);
    }
    std::string newer = file;
    // Byte 63 is the lowest of the four, so this writes a 9. The case holds as long as the
    // program's own format number is below that.
    newer[63] = 9;  // user_version (big-endian at offset 60)
    std::string random_bytes(5000, '\0');
    // Not random but computed, so the bytes are the same in each run: i = 1 gives 7919 >> 3 = 989,
    // of which the low byte 221 is kept.
    for (size_t i = 0; i < random_bytes.size(); ++i) random_bytes[i] = static_cast<char>((i * 7919) >> 3);

    // Each case carries a piece of the message that it must produce. That way a file refused for
    // the wrong reason fails the test as well.
    struct Bad {
        const char* name;
        std::string bytes;
        const char* says;
    };
    const std::vector<Bad> bad = {
        {"truncated", file.substr(0, file.size() / 2), "dañad"},
        {"random bytes", random_bytes, "no es una conciliación"},
        {"another SQLite file", foreign_db, "no es una conciliación"},
        {"a stored file changed", wrong_hash, "huella SHA-256"},
        {"a newer format", newer, "versión más nueva"},
        {"empty", "", "no es una conciliación"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        Reply r = post("/api/session/open_file", {{"filename", "x.conciliacion"}, {"content_b64", base64(b.bytes)}});
        EXPECT_EQ(r.status, 400);
        EXPECT_NE(r.body.find(b.says), std::string::npos) << r.body;
        // A refused file must leave the open session as it was, so this is checked after each case
        // and not once at the end.
        EXPECT_EQ(state(), empty);
    }

    Reply ok = post("/api/session/open_file", {{"filename", "septiembre.conciliacion"}, {"content_b64", base64(file)}});
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(state(), before);
    // It became a session of this directory: a restart brings it back.
    start();
    EXPECT_EQ(state(), before);
    // Its log kept the earlier entries and tells that it was opened.
    Json log = Json::parse(call("GET", "/api/log").body);
    // The samples and the automatic matching came inside the file and the opening was added here,
    // which makes three.
    ASSERT_EQ(log["total"], 3);
    EXPECT_EQ(log["entries"][2]["action"], "Apertura de conciliación guardada");
    EXPECT_EQ(log["entries"][2]["params"]["archivo"], "septiembre.conciliacion");
}

// Four accepted actions are checked for their names, parameters, results and file hashes, then the
// log is read by page, as a workbook, and after attempts to alter it in the database.
TEST_F(SavedSessions, AuditLogListsEveryActionAndCannotBeRewritten) {
    start();
    run({{"/api/load_sample", Json::object()}});
    auto [a, b] = pending_pair();
    run({{"/api/manual_match", {{"selected_ids_1", {a}}, {"selected_ids_2", {b}}}},
         {"/api/auto_reconcile", {{"tolerance_days", 2}, {"match_by_ref", false}}},
         {"/api/unmatch", {{"match_id", "M-0001"}}}});
    // A refused request changes nothing and is not an action.
    EXPECT_EQ(post("/api/unmatch", Json::object()).status, 400);

    // Four and not five: the refused request above must not have left an entry.
    Json log = Json::parse(call("GET", "/api/log").body);
    ASSERT_EQ(log["total"], 4);
    const auto& e = log["entries"];
    EXPECT_EQ(e[0]["action"], "Carga de los archivos de ejemplo");
    EXPECT_EQ(e[1]["action"], "Conciliación manual");
    EXPECT_EQ(e[1]["params"]["ids_1"], Json::array({a}));
    // An entry names the groups that the action made or undid, so the log can be followed without
    // the state of the time: M-0001 is made here and undone in the last entry.
    EXPECT_EQ(e[1]["result"]["grupos_creados"], Json::array({"M-0001"}));
    EXPECT_EQ(e[2]["action"], "Conciliación automática");
    EXPECT_EQ(e[2]["params"]["tolerancia_dias"], 2);
    EXPECT_EQ(e[2]["params"]["por_comprobante"], false);
    EXPECT_FALSE(e[2]["result"]["grupos_creados"].empty());
    EXPECT_EQ(e[3]["action"], "Desvinculación de grupo");
    EXPECT_EQ(e[3]["result"]["grupos_deshechos"], Json::array({"M-0001"}));
    // A SHA-256 has 256 bits, written as 64 hexadecimal digits. The hash ties the action to the
    // exact file that was loaded in that window.
    EXPECT_EQ(e[3]["hashes"]["ventana_1"]["sha256"].get<std::string>().size(), 64u);
    EXPECT_EQ(e[3]["hashes"]["ventana_2"]["archivo"], SAMPLE_BANK_NAME);
    // The final Z marks UTC, so the times do not depend on the time zone of the computer.
    for (const auto& entry : e) EXPECT_EQ(entry["time"].get<std::string>().back(), 'Z');

    Json page = Json::parse(call("GET", "/api/log?offset=1&limit=2").body);
    ASSERT_EQ(page["entries"].size(), 2u);
    EXPECT_EQ(page["entries"][0]["seq"], e[1]["seq"]);

    // The XLSX download holds one row per entry under its header.
    Reply xlsx = call("GET", "/api/log/export");
    ASSERT_EQ(xlsx.status, 200);
    // The export is read back with the program's own workbook reader. The header is not counted as
    // a row, which leaves four for the four entries.
    SheetSet sheets = read_excel_file(xlsx.body, "Bitacora.xlsx");
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets.sheets[0].first, "Bitácora");
    EXPECT_EQ(sheets.sheets[0].second.row_count(), 4u);

    // Entries cannot be changed or removed, even by hand.
    fs::path file = SESSION.file_path(SESSION.id);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_NE(sqlite3_exec(db, "DELETE FROM log", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_NE(sqlite3_exec(db, "UPDATE log SET action = 'x'", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(Json::parse(call("GET", "/api/log").body)["total"], 4);
}

// Two sessions are made in one directory, listed, opened in turn and one of them deleted. The open
// session cannot be deleted, so the order of the requests below matters.
TEST_F(SavedSessions, ListNewOpenAndDelete) {
    start();
    run({{"/api/load_sample", Json::object()}, {"/api/auto_reconcile", Json::object()}});
    const std::string first_state = state();
    const std::string first_id = SESSION.id;
    ASSERT_EQ(post("/api/session/new").status, 200);
    EXPECT_NE(SESSION.id, first_id);
    run({{"/api/upload", upload_body(1, ledger, "solo mayor.xlsx")}});
    const std::string second_state = state();

    Json list = Json::parse(call("GET", "/api/sessions").body)["sessions"];
    ASSERT_EQ(list.size(), 2u);
    // Newest first; two changes within one clock tick may come either way.
    const bool newest_first = list[0]["current"] == true;
    const Json& current = list[newest_first ? 0 : 1];
    const Json& earlier = list[newest_first ? 1 : 0];
    EXPECT_EQ(current["current"], true);
    EXPECT_EQ(current["files"][0], "solo mayor.xlsx");
    EXPECT_EQ(earlier["id"], first_id);
    EXPECT_EQ(earlier["current"], false);
    EXPECT_EQ(earlier["files"][1], SAMPLE_BANK_NAME);
    // The list tells the progress of a session that is not open, here the matched records and the
    // total of 13 in window 1, so those numbers have to be available without loading it.
    EXPECT_GT(earlier["matched"][0].get<int>(), 0);
    EXPECT_EQ(earlier["records"][0], static_cast<int64_t>(13));

    EXPECT_EQ(post("/api/session/delete", {{"id", SESSION.id}}).status, 400);  // the open one
    EXPECT_EQ(post("/api/session/open", {{"id", "../../etc/passwd"}}).status, 400);
    ASSERT_EQ(post("/api/session/open", {{"id", first_id}}).status, 200);
    EXPECT_EQ(state(), first_state);
    // Read from the list fetched earlier, which is a copy and still says what was current then,
    // although another session is open by now.
    const std::string second_id = current["id"];
    ASSERT_EQ(post("/api/session/open", {{"id", second_id}}).status, 200);
    EXPECT_EQ(state(), second_state);
    // Allowed now because the second session is the open one. The file has to disappear from the
    // folder and the entry from the list.
    ASSERT_EQ(post("/api/session/delete", {{"id", first_id}}).status, 200);
    EXPECT_FALSE(fs::exists(data_dir / (first_id + ".sqlite")));
    EXPECT_EQ(Json::parse(call("GET", "/api/sessions").body)["sessions"].size(), 1u);
}

}  // namespace
