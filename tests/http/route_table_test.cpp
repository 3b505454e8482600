// Every API route against a saved session, from the route table itself: a
// route that changes the state leaves the saved session equal to the state
// and one more log entry; a route that only reads changes neither. A route
// added to the table without a case here fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <sstream>

#include "api/api.h"
#include "http/api_routes.h"
#include "http/router.h"
#include "session/session_runtime.h"
#include "session/session_store.h"
#include "crear_ejemplos_prueba/samples.h"
#include "support/base64_text.h"
#include "support/router_call.h"

using namespace recon;
namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class RouteTable : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        resources = fs::temp_directory_path() / ("route_table_res_" + std::to_string(::getpid()));
        fs::create_directories(resources / "static");
        generate_samples(resources);
    }
    static void TearDownTestSuite() { fs::remove_all(resources); }

    void SetUp() override {
        data_dir = fs::temp_directory_path() / ("route_table_" + std::to_string(::getpid()));
        fs::remove_all(data_dir);
        config.base_dir = resources;
        config.static_dir = resources / "static";
    }
    void TearDown() override {
        stop();
        fs::remove_all(data_dir);
    }
    // A fresh data folder each time: nothing to resume.
    void start() {
        stop();
        fs::remove_all(data_dir);
        SessionOptions options;
        options.data_dir = data_dir;
        start_sessions(SESSION, options, STATE);
    }
    void stop() {
        close_sessions(SESSION);
        SESSION = SessionRuntime{};
        STATE = AppState{};
    }

    Reply call(std::string_view method, const std::string& target, const std::string& body = "{}") {
        return testing_support::router_call(config, method, target, body);
    }
    Reply post(const std::string& path, const Json& body = Json::object()) { return call("POST", path, body.dump()); }
    // The state as the page reads it, with the month close's data.
    static std::string state_text(const AppState& s) { return api_state(s).body + month_close_json(s).dump(); }
    std::string live_state() { return state_text(STATE); }
    // The state as the saved session rebuilds it.
    std::string saved_state() { return state_text(rebuild_state(read_session(SESSION.db))); }

    static inline fs::path resources;
    fs::path data_dir;
    ServerConfig config;
};

struct Case {
    // What the request needs first, from a session with both sample files
    // loaded and matched; returns the request's body (or query, for a GET).
    std::function<std::string(RouteTable&)> prepare;
    bool changes_state = false;
    int log_entries = 0;  // entries the request adds to the log
    // For the session commands, which replace the session in use: the log
    // entries of the session in use afterwards.
    std::optional<int64_t> log_total_after = std::nullopt;
};

std::string fixed(const std::string& text, RouteTable&) { return text; }
auto body(const char* text) { return [t = std::string(text)](RouteTable& f) { return fixed(t, f); }; }

std::string upload_body(RouteTable&) {
    const std::string bytes = read_file(RouteTable::resources / SAMPLE_BANK_NAME);
    return Json{{"file_num", 2}, {"filename", "extracto.xlsx"}, {"content_b64", testing_support::base64(bytes)}}
        .dump();
}

// A second session to go back to: the current one is kept, a new one begun.
std::string earlier_session(RouteTable& f) {
    const std::string id = SESSION.id;
    EXPECT_EQ(f.post("/api/session/new").status, 200);
    return Json{{"id", id}}.dump();
}

std::string session_file(RouteTable& f) {
    const std::string bytes = f.call("GET", "/api/session/download?token=" + SESSION.download_token).body;
    return Json{{"filename", "copia.conciliacion"}, {"content_b64", testing_support::base64(bytes)}}.dump();
}

std::string offered_file(RouteTable& f) {
    EXPECT_EQ(f.call("POST", "/api/session/offer_file", session_file(f)).status, 200);
    return "{}";
}

const std::map<std::string, Case>& cases() {
    static const std::map<std::string, Case> CASES = {
        {"GET /api/state", {body(""), false, 0}},
        {"GET /api/records", {body("?file_num=1&offset=0&limit=5"), false, 0}},
        {"GET /api/changes", {body("?since=0"), false, 0}},
        {"GET /api/reading", {body("?file_num=2"), false, 0}},
        {"GET /api/export_excel", {body(""), false, 0}},
        {"GET /api/export_single", {body("?file_num=1"), false, 0}},
        {"GET /api/session", {body(""), false, 0}},
        {"GET /api/sessions", {body(""), false, 0}},
        {"GET /api/log", {body(""), false, 0}},
        {"GET /api/session/download", {[](RouteTable&) { return "?token=" + SESSION.download_token; }, false, 0}},
        {"GET /api/log/export", {body(""), false, 0}},
        {"POST /api/upload", {upload_body, true, 1}},
        {"POST /api/set_mapping", {body(R"({"file_num": 1})"), true, 1}},
        {"POST /api/exclude_row", {[](RouteTable&) {
                                       return Json{{"file_num", 2}, {"row_index", STATE.file2.records[2].row_index}}.dump();
                                   },
                                   true, 1}},
        {"POST /api/accept_reading", {body(R"({"file_num": 2})"), true, 1}},
        {"POST /api/auto_reconcile", {[](RouteTable& f) {
                                          EXPECT_EQ(f.post("/api/reset_matches").status, 200);
                                          return std::string(R"({"tolerance_days": 5, "respect_sign": true})");
                                      },
                                      true, 1}},
        {"POST /api/manual_match", {[](RouteTable& f) {
                                        EXPECT_EQ(f.post("/api/unmatch", {{"match_id", "M-0002"}}).status, 200);
                                        const MatchGroup* g = STATE.match_groups.find("M-0001");
                                        Json ids{{"selected_ids_1", g->items_1}, {"selected_ids_2", g->items_2}};
                                        EXPECT_EQ(f.post("/api/unmatch", {{"match_id", "M-0001"}}).status, 200);
                                        return ids.dump();
                                    },
                                    true, 1}},
        {"POST /api/unmatch", {body(R"({"match_id": "M-0003"})"), true, 1}},
        {"GET /api/working_paper", {body(""), false, 0}},
        {"GET /api/export_working_paper", {body(""), false, 0}},
        {"GET /api/export_entries", {body("?format=csv"), false, 0}},
        {"POST /api/match_with_difference",
         {[](RouteTable& f) {
              EXPECT_EQ(f.post("/api/month_close/settings",
                               {{"difference_limit", {{"max_amount", 5000}, {"max_percent", 25}}}})
                            .status,
                        200);
              return std::string(
                  R"({"selected_ids_1": ["A1_13"], "selected_ids_2": ["A2_11"], "reason": "gastos bancarios"})");
          },
          true, 1}},
        {"POST /api/month_close/identity", {body(R"({"identity": {"empresa": "Orbez SA"}})"), true, 1}},
        {"POST /api/month_close/balance", {body(R"({"file_num": 1, "opening": 1000.5})"), true, 1}},
        {"POST /api/month_close/settings", {body(R"({"difference_limit": {"max_amount": 10}})"), true, 1}},
        {"POST /api/month_close/note", {body(R"({"match_id": "M-0001", "reviewed": true})"), true, 1}},
        {"POST /api/suggest", {body("{}"), false, 0}},
        {"GET /api/reference_offers", {body(""), false, 0}},
        {"POST /api/reset_matches", {body("{}"), true, 1}},
        {"POST /api/load_sample", {body("{}"), true, 1}},
        {"POST /api/clear_all", {body("{}"), true, 1}},
        {"POST /api/session/continue", {body("{}"), false, 0}},
        // The session commands replace the session in use: a new one has no
        // log; a session taken up again has its two entries (the sample, the
        // automatic matching); a session file opened as a new session tells
        // where it came from in one more.
        {"POST /api/session/new", {body("{}"), true, 0, 0}},
        {"POST /api/session/open", {earlier_session, true, 0, 2}},
        {"POST /api/session/delete", {earlier_session, false, 0, 0}},
        {"POST /api/session/open_file", {session_file, true, 0, 3}},
        // A session file handed over by a second start waits for the page.
        {"POST /api/session/offer_file", {session_file, false, 0}},
        {"POST /api/session/open_offer", {offered_file, true, 0, 3}},
        {"POST /api/session/dismiss_offer", {offered_file, false, 0}},
    };
    return CASES;
}

TEST_F(RouteTable, EveryChangeIsSavedWithItsLogEntryAndReadsChangeNothing) {
    for (const ApiRoute& route : api_routes()) {
        const std::string name = std::string(route.method) + " " + std::string(route.path);
        SCOPED_TRACE(name);
        auto c = cases().find(name);
        if (c == cases().end()) {
            ADD_FAILURE() << "no case for this route";
            continue;
        }
        const bool change_kind = std::holds_alternative<ChangeRoute>(route.handler) ||
                                 std::holds_alternative<UploadRoute>(route.handler);
        // Only a route that answers its record may change the state of the
        // session in use (the session commands change the session itself).
        if (!std::holds_alternative<SessionRoute>(route.handler)) {
            EXPECT_EQ(change_kind, c->second.changes_state);
        }

        start();
        ASSERT_EQ(post("/api/load_sample").status, 200);
        ASSERT_EQ(post("/api/auto_reconcile").status, 200);
        const std::string arg = c->second.prepare(*this);
        const std::string state_before = live_state();
        const std::string session_before = SESSION.id;
        const int64_t log_before = log_total(SESSION);

        Reply r = route.method == "GET" ? call("GET", std::string(route.path) + arg) : call("POST", std::string(route.path), arg);
        ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);

        EXPECT_FALSE(SESSION.needs_full_save) << SESSION.save_error;
        EXPECT_EQ(saved_state(), live_state());
        if (c->second.log_total_after) {
            EXPECT_EQ(log_total(SESSION), *c->second.log_total_after);
        } else {
            EXPECT_EQ(SESSION.id, session_before);
            EXPECT_EQ(log_total(SESSION), log_before + c->second.log_entries);
        }
        if (!c->second.changes_state) {
            EXPECT_EQ(live_state(), state_before);
        }
        if (change_kind) {
            EXPECT_NE(live_state(), state_before);
        }
    }
}

// A refused change leaves the saved session and the log as they were.
TEST_F(RouteTable, RefusedChangesAreNeitherSavedNorLogged) {
    start();
    ASSERT_EQ(post("/api/load_sample").status, 200);
    ASSERT_EQ(post("/api/auto_reconcile").status, 200);
    const std::string before = live_state();
    const int64_t log_before = log_total(SESSION);
    // The path, the request and its status: client errors 400, a file that
    // cannot be read 500.
    const std::tuple<const char*, Json, int> refused[] = {
        {"/api/unmatch", {{"match_id", "M-0099"}}, 400},
        {"/api/unmatch", {{"match_id", 1}}, 400},
        {"/api/unmatch", Json::object(), 400},
        {"/api/manual_match", {{"selected_ids_1", Json::array()}, {"selected_ids_2", Json::array()}}, 400},
        {"/api/set_mapping", {{"file_num", 3}}, 400},
        {"/api/exclude_row", {{"file_num", 3}, {"row_index", 2}}, 400},
        {"/api/exclude_row", {{"file_num", 2}, {"row_index", 0}}, 400},
        {"/api/exclude_row", {{"file_num", 2}, {"row_index", 2}, {"excluded", false}}, 400},
        {"/api/accept_reading", {{"file_num", 3}}, 400},
        {"/api/set_mapping", {{"file_num", 1}, {"mapping", {{"date_col", "Fecha"}, {"date_year", "2024x"}}}}, 400},
        {"/api/upload", {{"file_num", 1}}, 400},
        {"/api/upload", {{"file_num", 1}, {"filename", "x.xlsx"}, {"content_b64", "bm8gZXMgdW4gbGlicm8="}}, 500},
        {"/api/auto_reconcile", {{"tolerance_days", "tres"}}, 400},
        {"/api/match_with_difference",
         {{"selected_ids_1", {"A1_13"}}, {"selected_ids_2", {"A2_11"}}, {"reason", "gastos bancarios"}}, 400},
        {"/api/match_with_difference", {{"selected_ids_1", {"A1_13"}}, {"selected_ids_2", {"A2_11"}}}, 400},
        {"/api/month_close/identity", {{"identity", {{"cuit", "123"}}}}, 400},
        {"/api/month_close/balance", {{"file_num", 1}, {"opening", "mil"}}, 400},
        {"/api/month_close/settings", {{"entries", {{"ley25413_computable_percent", 150}}}}, 400},
        {"/api/month_close/note", {{"match_id", "M-0099"}, {"note", "x"}}, 400},
    };
    for (const auto& [path, request, status] : refused) {
        SCOPED_TRACE(std::string(path) + " " + request.dump());
        Reply r = post(path, request);
        EXPECT_EQ(r.status, status) << r.body;
        EXPECT_EQ(live_state(), before);
        EXPECT_EQ(saved_state(), before);
        EXPECT_EQ(log_total(SESSION), log_before);
    }
}

}  // namespace
