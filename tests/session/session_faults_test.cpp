// Saved sessions against the real program under faults: killed at random
// points of a scripted session, a damaged database at start, a disk that
// fills up while saving, and two programs on one data directory.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "crear_ejemplos_prueba/samples.h"
#include "support/base64_text.h"
#include "support/server_process.h"

using namespace testing_support;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Bytes come back exactly as stored, since the stream is binary. A file that cannot be opened
// gives an empty string and no error, so a wrong path shows up later as an empty upload or a
// failed comparison.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Truncation matters when the new content is shorter than the old: a database cut to a third of
// its size must not keep its former tail.
void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A data directory of the test's own, removed at the end.
struct TempDir {
    // Only the path is made here, not the directory. The program creates it when started on it; a
    // test that puts files there before that has to call create_directories itself.
    fs::path path;
    explicit TempDir(const std::string& tag) {
        path = fs::temp_directory_path() /
               ("conciliador_fallas_" + tag + "_" + std::to_string(::getpid()) + "_" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    }
    // The error_code overload keeps a failed removal from throwing out of a destructor. Declare
    // the TempDir before the servers that use it, so that they are destroyed first and nothing is
    // writing there any more.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// A program started this way has no saved session to resume, so its first state is the plain empty
// one that other runs can be compared with.
ServerOptions memory_only() {
    ServerOptions o;
    o.args = {"--no-browser", "--memory-only"};
    return o;
}

// A second server given the same directory stands for a restart, or for a rival program if the
// first is still running.
ServerOptions on(const fs::path& data_dir) {
    ServerOptions o;
    o.data_dir = data_dir;
    return o;
}

// Compares the end of each file name with the given text: ".sqlite" takes "x.sqlite" but not
// "x.sqlite-wal", and "" takes every entry. A directory that cannot be read gives an empty list,
// because the iterator reports through ec, and the order of the result is whatever the file system
// gives.
std::vector<fs::path> files_in(const fs::path& dir, const std::string& ending) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        // The size check has to come first: for a name shorter than the ending the unsigned
        // subtraction would wrap round and compare would throw out_of_range.
        if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            out.push_back(e.path());
    }
    return out;
}

// Asking for the status is not a passive look: when earlier changes could not be written, this
// request makes the program try again, which the full disk test relies on.
Json session_status(const ServerProcess& s) { return s.get("/api/session").json(); }

struct Step {
    std::string path;
    Json body;
};

// Uploads, matches, unmatches, a mapping change and the samples.
std::vector<Step> scripted_session() {
    const std::string ledger = base64(read_file(build_dir() / recon::SAMPLE_LEDGER_NAME));
    const std::string bank = base64(read_file(build_dir() / recon::SAMPLE_BANK_NAME));
    return {
        {"/api/upload", {{"file_num", 1}, {"filename", "Mayor.xlsx"}, {"content_b64", ledger}}},
        {"/api/upload", {{"file_num", 2}, {"filename", "Banco.xlsx"}, {"content_b64", bank}}},
        {"/api/manual_match", {{"selected_ids_1", {"A1_1"}}, {"selected_ids_2", {"A2_1"}}}},
        {"/api/auto_reconcile", {{"tolerance_days", 3}, {"match_by_ref", true}}},
        {"/api/unmatch", {{"match_id", "M-0001"}}},
        {"/api/unmatch", {{"match_id", "M-0003"}}},
        {"/api/auto_reconcile", {{"tolerance_days", 0}, {"match_by_ref", false}}},
        {"/api/set_mapping", {{"file_num", 1}}},  // the mapping in use without its reference column
        {"/api/manual_match", {{"selected_ids_1", {"A1_1"}}, {"selected_ids_2", {"A2_1"}}}},
        {"/api/reset_matches", Json::object()},
        {"/api/auto_reconcile", Json::object()},
        {"/api/load_sample", Json::object()},
        {"/api/auto_reconcile", Json::object()},
        {"/api/unmatch", {{"match_id", "M-0002"}}},
    };
}

// A whole JSON reply with status 200 was received.
bool answered(const HttpResponse& r) {
    if (r.status != 200) return false;
    return Json::parse(r.body, nullptr, false).is_object();
}

class SessionFaults : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so a missing program or sample is
    // told once by its path and not through a string of failed requests.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(build_dir() / "conciliador")) << "program not built at " << build_dir();
        ASSERT_TRUE(fs::exists(build_dir() / recon::SAMPLE_LEDGER_NAME)) << "sample workbooks not written";
    }
};

}  // namespace

// An undisturbed run records in expected[k] the state after k answered steps, expected[0] being
// the fresh start: 14 steps give 15 states. Each round then replays the script on a new directory,
// is killed at a random moment, and must restart in the state of its last answer or of the one
// step that was under way.
TEST_F(SessionFaults, KilledAtRandomPointsComesBackAtTheLastAnsweredAction) {
    std::vector<Step> steps = scripted_session();

    // The states after each step, from a run that is not disturbed (and
    // saves as the others do, so that its pace is theirs).
    std::vector<std::string> expected;
    double script_seconds = 0;
    {
        ServerProcess reference;
        ASSERT_TRUE(reference.wait_ready());
        // States are compared as whole bodies between different runs, so nothing that varies from
        // run to run, such as a time or a session id, may appear in this reply.
        expected.push_back(reference.get("/api/state").body);
        auto t0 = std::chrono::steady_clock::now();
        // The steps are taken by reference because the mapping step is completed during this run.
        // The rounds below then send the finished body and need no extra request for it, which
        // would shift their timing.
        for (auto& s : steps) {
            if (s.path == "/api/set_mapping") {
                Json mapping = reference.get("/api/state").json()["file1"]["mapping"];
                ASSERT_TRUE(mapping.contains("ref_col"));
                // The rest of the mapping stays as the program detected it, so the loss of the
                // reference column is the only difference the request asks for.
                mapping["ref_col"] = nullptr;
                s.body["mapping"] = mapping;
            }
            HttpResponse r = reference.post_json(s.path, s.body);
            ASSERT_EQ(r.status, 200) << s.path << ": " << r.body;
            expected.push_back(reference.get("/api/state").body);
        }
        script_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // If two neighbouring states were equal, a lost change would look the same as a saved one and
    // the check after the restart would prove nothing for that step.
    for (size_t i = 1; i < expected.size(); ++i) ASSERT_NE(expected[i], expected[i - 1]) << "step " << i;

    // Mixing in the process id gives different runs different kill points, so repeated runs cover
    // more of the script than a fixed seed would.
    std::mt19937 rng(20261215u ^ static_cast<unsigned>(::getpid()));
    const int ROUNDS = 14;
    int in_flight_kept = 0;
    std::string reached;  // how far each round got, for the record
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir("kill");
        size_t answered_steps = 0;
        {
            ServerProcess server(on(dir.path));
            ASSERT_TRUE(server.wait_ready()) << server.stderr_text();
            // Kill somewhere between the first request and a little after the
            // last one would have answered.
            const int delay_us = static_cast<int>(rng() % static_cast<unsigned>(script_seconds * 1.1e6 + 1000));
            // Written by the killer thread and read by the loop, hence atomic. It is set just
            // after the signal, so the loop can meet a refused connection before it sees the flag.
            std::atomic<bool> killed{false};
            // Nothing between here and the join may leave the scope early, so no ASSERT belongs in
            // the loop: destroying a thread that is still joinable ends the whole test program.
            std::thread killer([&] {
                std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
                ::kill(server.pid(), SIGKILL);
                killed = true;
            });
            for (const auto& s : steps) {
                HttpResponse r;
                try {
                    r = server.post_json(s.path, s.body);
                } catch (const std::exception&) {
                    break;  // refused: the program is gone
                }
                // A broken or incomplete reply ends the round without being counted. The change
                // may or may not have been saved, and the comparison with the next state allows
                // for both.
                if (!answered(r)) break;
                // Counted before the flag is looked at: a complete reply is a promise that the
                // change is saved, even if the kill came right after it.
                ++answered_steps;
                if (killed) break;
            }
            // The thread uses the server and the local flag by reference, so it has to finish
            // before either goes out of scope. It also makes sure that the signal was sent in
            // rounds where the script finished first.
            killer.join();
            server.kill();
        }
        ServerProcess restarted(on(dir.path));
        ASSERT_TRUE(restarted.wait_ready()) << restarted.stderr_text();
        const std::string state = restarted.get("/api/state").body;
        // After 4 answered steps the restored state must be expected[4], or expected[5] if the
        // fifth change was saved before its reply got out. After all 14 there is no expected[15],
        // which is why the size is checked before the second lookup.
        const bool at_last = state == expected[answered_steps];
        const bool at_next = answered_steps + 1 < expected.size() && state == expected[answered_steps + 1];
        EXPECT_TRUE(at_last || at_next) << "answered " << answered_steps << " steps; restored state is neither";
        in_flight_kept += at_next && !at_last;
        reached += " " + std::to_string(answered_steps) + (at_next && !at_last ? "+" : "");
        // Being killed is an ordinary ending for the saved session: the restart must recover
        // without telling the user of any trouble.
        EXPECT_EQ(session_status(restarted)["notice"], "");
    }
    std::printf("[          ] steps answered per round:%s (+: the change in flight had been saved)\n",
                reached.c_str());
    std::printf("[          ] %d of %d kills came after a change was saved but before its reply\n", in_flight_kept,
                ROUNDS);
}

// For each kind of damage a session is saved and closed, its file is spoiled, and the program is
// started again. It must start empty, keep the spoiled bytes under another name, tell the user
// where they are, and go on saving in a new session.
TEST_F(SessionFaults, DamagedDatabaseAtStartIsSetAside) {
    struct Damage {
        const char* name;
        std::function<std::string(const std::string&)> apply;
    };
    // Bytes of a sound SQLite database with a table of someone else's. It opens without an SQLite
    // error, so the program has to notice by the content that it is not a session.
    std::string foreign;
    {
        TempDir tmp("ajena");
        fs::create_directories(tmp.path);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((tmp.path / "otra.db").c_str(), &db), SQLITE_OK);
        sqlite3_exec(db, "CREATE TABLE clientes(nombre TEXT); INSERT INTO clientes VALUES ('x');", nullptr, nullptr,
                     nullptr);
        // The file is read after closing, when the connection has nothing left to write, and
        // before the temporary directory is removed at the end of this block.
        sqlite3_close(db);
        foreign = read_file(tmp.path / "otra.db");
    }
    // Each entry turns the good bytes into the damaged ones. The cut keeps the first third, so
    // 9000 bytes become 3000 with the SQLite header still in place; the random bytes keep the size
    // but lose the header; the last ignores its input.
    const std::vector<Damage> damages = {
        {"truncated", [](const std::string& b) { return b.substr(0, b.size() / 3); }},
        {"random bytes",
         [](const std::string& b) {
             // A fixed seed gives the same bytes on each call, so a failure with this damage can
             // be repeated.
             std::mt19937 rng(7);
             std::string out(b.size(), '\0');
             for (auto& c : out) c = static_cast<char>(rng());
             return out;
         }},
        {"another SQLite file", [&](const std::string&) { return foreign; }},
    };
    // The state of a program with nothing loaded, for comparison after the damage. The check
    // inside is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    const std::string empty_state = [] {
        ServerProcess s(memory_only());
        EXPECT_TRUE(s.wait_ready());
        return s.get("/api/state").body;
    }();

    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        TempDir dir("dano");
        {
            // This block ends before the file is touched, so no running program can write over the
            // damage or still hold the database open.
            ServerProcess first(on(dir.path));
            ASSERT_TRUE(first.wait_ready());
            ASSERT_EQ(first.post("/api/load_sample", "").status, 200);
            ASSERT_EQ(first.post("/api/auto_reconcile", "{}").status, 200);
            first.interrupt();  // a clean stop folds the write-ahead log into the file
            ASSERT_EQ(first.wait_exit(10), 0);
        }
        auto sessions = files_in(dir.path, ".sqlite");
        // Exactly one session is expected; with more of them the damage could hit one that the
        // next start does not look at.
        ASSERT_EQ(sessions.size(), 1u);
        const std::string damaged = damage.apply(read_file(sessions[0]));
        write_file(sessions[0], damaged);

        ServerProcess second(on(dir.path));
        ASSERT_TRUE(second.wait_ready()) << second.stderr_text();
        EXPECT_EQ(second.get("/api/state").body, empty_state);
        Json status = session_status(second);
        const std::string notice = status["notice"];
        EXPECT_NE(notice.find("no se pudo abrir"), std::string::npos) << notice;
        // An empty ending lists every file, as the name given to the damaged one does not have to
        // end in .sqlite.
        auto aside = files_in(dir.path, "");
        bool found = false;
        for (const auto& p : aside) {
            const std::string name = p.filename().string();
            // Companion files of the database may be set aside under similar names. They are
            // skipped because their content is not what was written above.
            if (name.find(".danado-") == std::string::npos || name.find("-wal") != std::string::npos ||
                name.find("-shm") != std::string::npos)
                continue;
            found = true;
            // Setting aside must not alter the file: whoever tries to rescue it gets the same
            // bytes that were found, under the name that the notice gives.
            EXPECT_EQ(read_file(p), damaged);
            EXPECT_NE(notice.find(name), std::string::npos) << notice;
        }
        // Without this flag the loop would pass silently when no file had been set aside at all.
        EXPECT_TRUE(found);
        EXPECT_NE(second.stdout_text().find("Aviso: La conciliación guardada no se pudo abrir"), std::string::npos);

        // The new session saves normally.
        ASSERT_EQ(second.post("/api/load_sample", "").status, 200);
        const std::string saved = second.get("/api/state").body;
        // Killed and not stopped, so the third start finds what was saved when the request was
        // answered and not something written on the way out.
        second.kill();
        ServerProcess third(on(dir.path));
        ASSERT_TRUE(third.wait_ready());
        EXPECT_EQ(third.get("/api/state").body, saved);
        // The damaged file is still in the directory, yet the notice belongs to the start that
        // found it and must not come back on later ones.
        EXPECT_EQ(session_status(third)["notice"], "");
    }
}

// Saving is made to fail in a running program, which must keep answering from memory, admit that
// it is not saving, and write all that is pending once it can. The restart at the end checks the
// outcome on disk.
TEST_F(SessionFaults, FullDiskKeepsWorkingAndSavesWhenSpaceIsBack) {
    TempDir dir("lleno");
    ServerProcess server(on(dir.path));
    ASSERT_TRUE(server.wait_ready());
    ASSERT_EQ(server.post("/api/load_sample", "").status, 200);
    ASSERT_EQ(session_status(server)["saving_ok"], true);

    // No file of the program may grow past one byte from here on.
    rlimit normal{};
    // The limits in force are read first, both to put them back later and to keep the hard limit:
    // a process without privileges that lowers its hard limit cannot raise it again.
    ASSERT_EQ(::prlimit(server.pid(), RLIMIT_FSIZE, nullptr, &normal), 0);
    rlimit tiny{1, normal.rlim_max};
    // A write past this limit fails and also raises SIGXFSZ, whose default action ends the
    // process. The replies that follow therefore show as well that the program outlives the
    // signal.
    ASSERT_EQ(::prlimit(server.pid(), RLIMIT_FSIZE, &tiny, nullptr), 0);
    // A failed save is not a failed action: the matching itself has to succeed and give its
    // result, while the trouble is told through the session status.
    HttpResponse automatic = server.post("/api/auto_reconcile", "{}");
    ASSERT_EQ(automatic.status, 200) << automatic.body;
    EXPECT_NE(automatic.body.find("grupos de cruce"), std::string::npos);
    Json status = session_status(server);
    EXPECT_EQ(status["saving_ok"], false);
    EXPECT_FALSE(status["save_error"].get<std::string>().empty());
    // Two more changes pile up behind the first unsaved one, so the later recovery has to write
    // several actions and not just the latest.
    ASSERT_EQ(server.post_json("/api/unmatch", {{"match_id", "M-0002"}}).status, 200);
    ASSERT_EQ(server.post_json("/api/manual_match", {{"selected_ids_1", {"A1_2"}}, {"selected_ids_2", {"A2_2"}}})
                  .status,
              200);
    const std::string in_memory = server.get("/api/state").body;
    // All the groups in this state were made after the limit was set. Finding M-0009 here means
    // that the comparison after the restart covers groups that could not be written at first.
    EXPECT_NE(in_memory.find("\"M-0009\""), std::string::npos);
    EXPECT_EQ(session_status(server)["saving_ok"], false);  // still full
    // The log shows the actions not yet written.
    Json log = server.get("/api/log").json();
    // Four actions: the samples, the automatic matching, the unmatch and the manual match. The
    // last has index 3 and exists so far only in memory.
    EXPECT_EQ(log["total"], 4);
    EXPECT_EQ(log["entries"][3]["saved"], false);

    // Space is back: the next look at the status saves everything.
    ASSERT_EQ(::prlimit(server.pid(), RLIMIT_FSIZE, &normal, nullptr), 0);
    // No new change is made between lifting the limit and this request, so the pending work is
    // written because of the status request alone.
    status = session_status(server);
    EXPECT_EQ(status["saving_ok"], true);
    EXPECT_EQ(status["save_error"], "");
    // A kill gives the program no chance to save on exit; what the restart finds was written by
    // the retry.
    server.kill();

    ServerProcess restarted(on(dir.path));
    ASSERT_TRUE(restarted.wait_ready());
    EXPECT_EQ(restarted.get("/api/state").body, in_memory);
    log = restarted.get("/api/log").json();
    ASSERT_EQ(log["total"], 4);
    EXPECT_EQ(log["entries"][1]["action"], "Conciliación automática");
    EXPECT_EQ(log["entries"][3]["action"], "Conciliación manual");
    // The entries logged during the failure keep their place and order, and now count as saved
    // like the first one.
    for (const auto& e : log["entries"]) EXPECT_EQ(e["saved"], true);
}

// The first program holds its session while the second starts on the same directory. The second
// must get a session of its own, and neither may disturb the other; a third program, started once
// both are killed, finds the two sessions complete.
TEST_F(SessionFaults, TwoProgramsOnOneDataDirectoryKeepTheirOwnSessions) {
    TempDir dir("dos");
    ServerProcess a(on(dir.path));
    ASSERT_TRUE(a.wait_ready());
    ASSERT_EQ(a.post("/api/load_sample", "").status, 200);
    ASSERT_EQ(a.post("/api/auto_reconcile", "{}").status, 200);
    const std::string a_id = session_status(a)["session_id"];

    ServerProcess b(on(dir.path));
    ASSERT_TRUE(b.wait_ready());
    Json b_status = session_status(b);
    EXPECT_NE(b_status["session_id"], a_id);
    EXPECT_NE(b_status["notice"].get<std::string>().find("abierta en otro programa"), std::string::npos);
    // An empty file name shows that the second program began with nothing loaded and did not show
    // a copy of the first one's data.
    EXPECT_EQ(b.get("/api/state").json()["file1"]["filename"], "");
    // The second cannot take the first one's session while it runs.
    HttpResponse refused = b.post_json("/api/session/open", {{"id", a_id}});
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(refused.body.find("abierta en otro programa"), std::string::npos);

    // Both keep working side by side.
    const std::string ledger = base64(read_file(build_dir() / recon::SAMPLE_LEDGER_NAME));
    // Changes alternate between the two programs. For i = 0, 1, 2 the uploads go to windows 1, 2
    // and 1, and the unmatched groups are M-0001, M-0002 and M-0003.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(b.post_json("/api/upload", {{"file_num", 1 + i % 2}, {"filename", "m" + std::to_string(i) + ".xlsx"},
                                              {"content_b64", ledger}})
                      .status,
                  200);
        ASSERT_EQ(a.post_json("/api/unmatch", {{"match_id", "M-000" + std::to_string(i + 1)}}).status, 200);
    }
    const std::string a_state = a.get("/api/state").body;
    const std::string b_state = b.get("/api/state").body;
    a.kill();
    b.kill();

    // Both owners were killed without closing anything, so opening both sessions here also shows
    // that a dead program does not leave its session marked as in use.
    ServerProcess c(on(dir.path));
    ASSERT_TRUE(c.wait_ready());
    EXPECT_EQ(session_status(c)["notice"], "");
    Json list = c.get("/api/sessions").json()["sessions"];
    ASSERT_EQ(list.size(), 2u);
    // The most recently changed one reopened; the other opens from the list.
    const std::string first = c.get("/api/state").body;
    // Either state is accepted, as the last changes of the two programs lie close together.
    EXPECT_TRUE(first == a_state || first == b_state);
    for (const auto& item : list) {
        // The list has two items and one of them is open, so this loop opens the other.
        if (item["current"] == true) continue;
        ASSERT_EQ(c.post_json("/api/session/open", {{"id", item["id"]}}).status, 200);
    }
    const std::string second = c.get("/api/state").body;
    // Together with the two membership checks this proves that both sessions were seen, one each,
    // and not the same one twice.
    EXPECT_NE(first, second);
    EXPECT_TRUE(second == a_state || second == b_state);
}

namespace {

// One step of a script that also switches sessions: a request, built when
// it is sent from what the program said before (ids, tokens, files).
struct SessionStep {
    const char* name;
    std::function<HttpResponse(const ServerProcess&, std::map<std::string, std::string>&)> send;
};

HttpResponse post_step(const ServerProcess& s, const std::string& path, const Json& body) {
    return s.post_json(path, body);
}

// Starts with one session, leaves it for a new one, returns to it, and then works on an imported
// copy. "first" is stored by the second step and "file" by the third, and the opening and the
// import further down depend on them.
std::vector<SessionStep> session_command_script() {
    const std::string ledger = base64(read_file(build_dir() / recon::SAMPLE_LEDGER_NAME));
    return {
        {"samples", [](const ServerProcess& s, auto&) { return post_step(s, "/api/load_sample", Json::object()); }},
        {"automatic",
         [](const ServerProcess& s, auto& memo) {
             memo["first"] = session_status(s)["session_id"];
             return post_step(s, "/api/auto_reconcile", Json::object());
         }},
        {"download and new",
         [](const ServerProcess& s, auto& memo) {
             // The token is asked for again in each run, because the download is refused without
             // the one that the running program gives out.
             const std::string token = session_status(s)["download_token"];
             HttpResponse file = s.get("/api/session/download?token=" + token);
             // The failed download is handed back as the result of the step, so the caller sees
             // its status and the new session is not requested.
             if (file.status != 200) return file;
             memo["file"] = base64(file.body);
             return post_step(s, "/api/session/new", Json::object());
         }},
        {"upload",
         [ledger](const ServerProcess& s, auto&) {
             // The workbook is captured by value: these functions are called after
             // session_command_script() has returned and its local variables are gone.
             return post_step(s, "/api/upload",
                              {{"file_num", 1}, {"filename", "Mayor.xlsx"}, {"content_b64", ledger}});
         }},
        {"open the first",
         [](const ServerProcess& s, auto& memo) { return post_step(s, "/api/session/open", {{"id", memo["first"]}}); }},
        {"unmatch", [](const ServerProcess& s, auto&) { return post_step(s, "/api/unmatch", {{"match_id", "M-0001"}}); }},
        {"import the download",
         [](const ServerProcess& s, auto& memo) {
             return post_step(s, "/api/session/open_file",
                              {{"filename", "copia.conciliacion"}, {"content_b64", memo["file"]}});
         }},
        {"unmatch in the copy",
         [](const ServerProcess& s, auto&) { return post_step(s, "/api/unmatch", {{"match_id", "M-0002"}}); }},
        {"new again", [](const ServerProcess& s, auto&) { return post_step(s, "/api/session/new", Json::object()); }},
        {"samples again",
         [](const ServerProcess& s, auto&) { return post_step(s, "/api/load_sample", Json::object()); }},
    };
}

}  // namespace

// Every kind of action, session commands included, killed at 100 random
// points: each restart comes back to the session in use as its last answer
// left it (or with the change in flight), and nothing the program itself
// was writing is told as damage or set aside.
TEST_F(SessionFaults, KilledAroundSessionCommandsComesBackToTheSessionInUse) {
    const std::vector<SessionStep> steps = session_command_script();
    // One port for all the servers, one after the other: two hundred claims
    // of their own would drain the test ports of every test running at once.
    const unsigned short port = free_port();
    auto on_port = [port](const fs::path& data_dir) {
        ServerOptions o = on(data_dir);
        o.port = port;
        return o;
    };
    std::vector<std::string> expected;
    double script_seconds = 0;
    {
        TempDir dir("referencia");
        ServerProcess reference(on_port(dir.path));
        ASSERT_TRUE(reference.wait_ready());
        expected.push_back(reference.get("/api/state").body);
        // Ids and files noted in one run mean nothing to a server on another directory, so each
        // run starts with an empty map.
        std::map<std::string, std::string> memo;
        auto t0 = std::chrono::steady_clock::now();
        for (const auto& s : steps) {
            HttpResponse r = s.send(reference, memo);
            ASSERT_EQ(r.status, 200) << s.name << ": " << r.body;
            expected.push_back(reference.get("/api/state").body);
        }
        script_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // Ten steps give eleven states, and state i follows step i - 1. Opening or creating a session
    // must therefore change what is shown, or a restart into the wrong session could go unnoticed.
    for (size_t i = 1; i < expected.size(); ++i) ASSERT_NE(expected[i], expected[i - 1]) << steps[i - 1].name;

    std::mt19937 rng(20270105u ^ static_cast<unsigned>(::getpid()));
    const int ROUNDS = 100;
    int in_flight_kept = 0;
    std::string reached;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir("sesiones");
        size_t answered_steps = 0;
        {
            ServerProcess server(on_port(dir.path));
            ASSERT_TRUE(server.wait_ready()) << server.stderr_text();
            const int delay_us = static_cast<int>(rng() % static_cast<unsigned>(script_seconds * 1.1e6 + 1000));
            std::atomic<bool> killed{false};
            std::thread killer([&] {
                std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
                ::kill(server.pid(), SIGKILL);
                killed = true;
            });
            std::map<std::string, std::string> memo;
            for (const auto& s : steps) {
                HttpResponse r;
                try {
                    // A step may send several requests, and the kill can fall between them. An
                    // exception from any of them ends the round with the step uncounted, even if
                    // part of it had been answered.
                    r = s.send(server, memo);
                } catch (const std::exception&) {
                    break;
                }
                if (!answered(r)) break;
                ++answered_steps;
                if (killed) break;
            }
            killer.join();
            server.kill();
        }
        ServerProcess restarted(on_port(dir.path));
        ASSERT_TRUE(restarted.wait_ready()) << restarted.stderr_text();
        const std::string state = restarted.get("/api/state").body;
        // For a step that switches sessions this also checks which one is resumed: after the
        // switch was answered, coming back to the previous session gives a state that does not
        // match.
        const bool at_last = state == expected[answered_steps];
        const bool at_next = answered_steps + 1 < expected.size() && state == expected[answered_steps + 1];
        EXPECT_TRUE(at_last || at_next) << "answered " << answered_steps << " steps; restored state is neither";
        in_flight_kept += at_next && !at_last;
        reached += " " + std::to_string(answered_steps) + (at_next && !at_last ? "+" : "");
        EXPECT_EQ(session_status(restarted)["notice"], "");
        // Looks at every name in the directory, so a database wrongly set aside is found even if
        // the state happened to be right and no notice was given.
        for (const auto& p : files_in(dir.path, ""))
            EXPECT_EQ(p.filename().string().find(".danado-"), std::string::npos) << p;
    }
    std::printf("[          ] steps answered per round:%s\n", reached.c_str());
    std::printf("[          ] %d of %d kills came after a change was saved but before its reply\n", in_flight_kept,
                ROUNDS);
}

// "Salir", Ctrl+C with the page's connection still open, and a kill after
// the program had a quiet moment: each leaves a .sqlite that holds the whole
// session by itself, and the next start (also after opening an older one
// from "Conciliaciones…") resumes the session that was in use.
TEST_F(SessionFaults, EndedProgramLeavesAWholeDatabaseAndResumesTheSessionInUse) {
    struct Ending {
        const char* name;
        std::function<void(ServerProcess&)> end;
    };
    const std::vector<Ending> endings = {
        {"Salir",
         [](ServerProcess& s) {
             // An ASSERT inside a lambda returns from the lambda alone. The test goes on with the
             // checks that follow, and the failure is still recorded.
             ASSERT_EQ(s.post("/api/shutdown", "").status, 200);
             EXPECT_EQ(s.wait_exit(10), 0);
         }},
        {"Ctrl+C with an idle connection",
         [](ServerProcess& s) {
             // The connection is opened and no request is sent on it. A program that waited for
             // its clients to finish would hang here past the ten seconds.
             int fd = connect_loopback(s.port());
             ASSERT_GE(fd, 0);
             s.interrupt();
             EXPECT_GE(s.wait_exit(10), 0);
             ::close(fd);
         }},
    };
    const std::string ledger = base64(read_file(build_dir() / recon::SAMPLE_LEDGER_NAME));
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        TempDir dir("cierre");
        std::string in_use, older_id;
        {
            ServerProcess s(on(dir.path));
            ASSERT_TRUE(s.wait_ready());
            ASSERT_EQ(s.post("/api/load_sample", "").status, 200);
            ASSERT_EQ(s.post("/api/auto_reconcile", "{}").status, 200);
            older_id = session_status(s)["session_id"];
            in_use = s.get("/api/state").body;
            // A newer session, changed last; then the older one is opened again.
            ASSERT_EQ(s.post("/api/session/new", "{}").status, 200);
            ASSERT_EQ(s.post_json("/api/upload", {{"file_num", 1}, {"filename", "m.xlsx"}, {"content_b64", ledger}})
                          .status,
                      200);
            // The newer session has the latest change and the older one is in use. A start that
            // picked the latest change would resume the wrong one, which the id check below brings
            // out.
            ASSERT_EQ(s.post_json("/api/session/open", {{"id", older_id}}).status, 200);
            ending.end(s);
        }
        // Either no write-ahead log is left or it is empty, so the .sqlite beside it does not
        // depend on it.
        for (const auto& wal : files_in(dir.path, "-wal")) EXPECT_EQ(fs::file_size(wal), 0u) << wal;
        {
            ServerProcess again(on(dir.path));
            ASSERT_TRUE(again.wait_ready());
            EXPECT_EQ(session_status(again)["session_id"], older_id);
            EXPECT_TRUE(again.get("/api/state").body == in_use) << "another state was resumed";
            // The copy below is taken after this kill, not after the orderly ending, so merely
            // resuming a session must not leave part of it outside the .sqlite.
            again.kill();
        }
        // The .sqlite alone, copied as the README says, is the whole session.
        TempDir copy("copia");
        fs::create_directories(copy.path);
        // The companions of the database are left behind on purpose: anything still held in a -wal
        // file would be missing from the copy and the states would differ.
        fs::copy_file(dir.path / (older_id + ".sqlite"), copy.path / (older_id + ".sqlite"));
        ServerProcess elsewhere(on(copy.path));
        ASSERT_TRUE(elsewhere.wait_ready());
        EXPECT_EQ(session_status(elsewhere)["notice"], "");
        EXPECT_TRUE(elsewhere.get("/api/state").body == in_use) << "the copied .sqlite lacks part of the session";
    }
}
