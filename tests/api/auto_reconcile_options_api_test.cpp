// The precision options of POST /api/auto_reconcile, against the running
// program on the sample pair.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/server_process.h"

using namespace testing_support;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Runs one server process per test and posts reconcile options to it as JSON bodies, then checks
// the reply and the state read back over HTTP. load_and_reconcile loads the sample pair before
// every run, so two runs in one test start from the same records and their summaries can be
// compared. A later GET of the state therefore shows the groups of the last run.
class AutoReconcileOptionsApi : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp before a process is started, so `server` stays null and the
        // test body does not run.
        if (!fs::exists(build_dir() / "conciliador")) GTEST_SKIP() << "program not built at " << build_dir();
        ServerOptions opts;
        opts.private_dir = true;
        server = std::make_unique<ServerProcess>(opts);
        ASSERT_TRUE(server->wait_ready()) << server->stderr_text();
    }
    // The status checks are EXPECT because ASSERT macros need a function returning void. A refused
    // request is reported and the reply is still parsed.
    Json load_and_reconcile(const Json& body) {
        auto loaded = server->post("/api/load_sample", "");
        EXPECT_EQ(loaded.status, 200) << loaded.body;
        auto reply = server->post_json("/api/auto_reconcile", body);
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.json();
    }
    std::unique_ptr<ServerProcess> server;
};

// ordered_json keeps keys in the order they were sent, so comparing this list checks the order of
// the reply's keys as well as their names.
std::vector<std::string> keys_of(const Json& j) {
    std::vector<std::string> out;
    for (const auto& [k, v] : j.items()) out.push_back(k);
    return out;
}

TEST_F(AutoReconcileOptionsApi, SamplePairGivesItsEightGroupsWithBothOptions) {
    Json plain = load_and_reconcile(Json::object());
    Json both = load_and_reconcile({{"respect_sign", true}, {"date_window_only", true}});
    EXPECT_EQ(keys_of(plain), (std::vector<std::string>{"success", "message", "groups_created", "summary"}));
    EXPECT_EQ(keys_of(both),
              (std::vector<std::string>{"success", "message", "groups_created", "sign_convention", "summary"}));
    EXPECT_EQ(both["groups_created"], 8);
    EXPECT_EQ(both["message"], "Conciliación automática ejecutada: se crearon 8 grupos de cruce.");
    EXPECT_EQ(both["sign_convention"], "debe_es_credito");
    EXPECT_EQ(both["summary"], plain["summary"]);
    // The state now holds the groups of the `both` run, as its sample load came after the `plain`
    // run.
    Json groups = server->get("/api/state").json()["match_groups"];
    ASSERT_EQ(groups.size(), 8u);
    EXPECT_EQ(groups["M-0006"]["items_1"], Json::array({"A1_9"}));
    EXPECT_EQ(groups["M-0006"]["items_2"], Json::array({"A2_7"}));
}

// The sample's bank charges are one line each: nothing to group by month,
// and none is held out of the amount passes; its round figures each have
// one counterpart within the tolerance.
TEST_F(AutoReconcileOptionsApi, ChargesFirstAndRoundGuardOnTheSamplePairChangeNothing) {
    Json plain = load_and_reconcile(Json::object());
    Json first = load_and_reconcile({{"charges_first", true}, {"round_guard", true}});
    EXPECT_EQ(first["groups_created"], 8);
    EXPECT_EQ(first["summary"], plain["summary"]);
    Json groups = server->get("/api/state").json()["match_groups"];
    EXPECT_EQ(groups["M-0001"]["reason"], "Coincidencia por Importe ($450,000.00) (misma fecha)");
}

TEST_F(AutoReconcileOptionsApi, OptionsReadByJsonTruthiness) {
    struct Case {
        Json body;
        bool sign_said;
    };
    // The doubled braces give a list of key and value pairs, which the JSON library turns into an
    // object. The array [0] counts as true because it is not empty, although its one element is 0.
    const std::vector<Case> cases = {
        {{{"respect_sign", false}}, false},
        {{{"respect_sign", "false"}}, true},  // a non-empty text is true
        {{{"respect_sign", 0}, {"date_window_only", nullptr}}, false},
        {{{"respect_sign", Json::array({0})}, {"date_window_only", 1}}, true},
        {{{"date_window_only", 1}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump());
        Json reply = load_and_reconcile(c.body);
        EXPECT_EQ(reply["groups_created"], 8);
        // A false option leaves the key out of the reply altogether; it is not sent as null or
        // empty.
        EXPECT_EQ(reply.contains("sign_convention"), c.sign_said);
        if (c.sign_said) {
            EXPECT_EQ(reply["sign_convention"], "debe_es_credito");
        }
    }
}

}  // namespace
