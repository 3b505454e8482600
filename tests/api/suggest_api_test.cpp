// POST /api/suggest against the running program: the reply's form, the
// sample pair's lot deposit offered and accepted through a manual match,
// and the refused request fields.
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

class SuggestApi : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(build_dir() / "conciliador")) GTEST_SKIP() << "program not built at " << build_dir();
        ServerOptions opts;
        opts.private_dir = true;
        server = std::make_unique<ServerProcess>(opts);
        ASSERT_TRUE(server->wait_ready()) << server->stderr_text();
    }
    std::unique_ptr<ServerProcess> server;
};

std::vector<std::string> keys_of(const Json& j) {
    std::vector<std::string> out;
    for (const auto& [k, v] : j.items()) out.push_back(k);
    return out;
}

TEST_F(SuggestApi, NothingLoadedGivesNoSuggestion) {
    for (const std::string body : {"", "{}"}) {
        auto reply = server->post("/api/suggest", body);
        ASSERT_EQ(reply.status, 200) << reply.body;
        Json j = reply.json();
        EXPECT_EQ(keys_of(j),
                  (std::vector<std::string>{"success", "suggestions", "complete", "elapsed_ms", "sign_convention"}));
        EXPECT_EQ(j["success"], true);
        EXPECT_EQ(j["suggestions"], Json::array());
        EXPECT_EQ(j["complete"], true);
        EXPECT_TRUE(j["elapsed_ms"].is_number_integer());
        EXPECT_EQ(j["sign_convention"], "desconocida");
    }
}

TEST_F(SuggestApi, SampleLotDepositOfferedAndAcceptedAsAManualMatch) {
    ASSERT_EQ(server->post("/api/load_sample", "").status, 200);
    ASSERT_EQ(server->post_json("/api/auto_reconcile", {{"respect_sign", true}, {"date_window_only", true}}).status,
              200);
    const std::string state_before = server->get("/api/state").body;

    auto reply = server->post_json("/api/suggest", Json::object());
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(server->get("/api/state").body, state_before);  // read-only
    Json j = reply.json();
    EXPECT_EQ(j["complete"], true);
    EXPECT_EQ(j["sign_convention"], "debe_es_credito");
    ASSERT_EQ(j["suggestions"].size(), 1u) << reply.body;
    const Json& s = j["suggestions"][0];
    EXPECT_EQ(keys_of(s), (std::vector<std::string>{"id", "kind", "selected_ids_1", "selected_ids_2", "total",
                                                     "first_date", "last_date", "unique", "explanation"}));
    EXPECT_EQ(s["id"], "S-0001");
    EXPECT_EQ(s["kind"], "combinacion");
    EXPECT_EQ(s["selected_ids_1"], Json::array({"A1_5", "A1_6", "A1_7"}));
    EXPECT_EQ(s["selected_ids_2"], Json::array({"A2_5"}));
    EXPECT_NE(reply.body.find("\"total\": 500000.00, "), std::string::npos) << reply.body;
    EXPECT_EQ(s["first_date"], "2025-09-08");
    EXPECT_EQ(s["last_date"], "2025-09-09");
    // The lot's cheques are whole thousands: offered, but to be looked at.
    EXPECT_EQ(s["unique"], false);
    EXPECT_EQ(s["explanation"],
              "El crédito del extracto del 09/09/2025 por $ 500.000,00 suma 3 movimientos del mayor del 08/09; son "
              "importes redondos, revíselos antes de aceptar.");

    auto accepted = server->post_json("/api/manual_match",
                                      {{"selected_ids_1", s["selected_ids_1"]}, {"selected_ids_2", s["selected_ids_2"]}});
    ASSERT_EQ(accepted.status, 200) << accepted.body;
    Json a = accepted.json();
    EXPECT_EQ(a["group_info"]["match_id"], "M-0009");
    EXPECT_EQ(a["summary"]["total_groups"], 9);
    EXPECT_EQ(a["summary"]["pending_records_1"], 2);
    EXPECT_EQ(a["summary"]["pending_records_2"], 2);

    // What stays pending adds up to nothing: no suggestion is left.
    Json after = server->post_json("/api/suggest", Json::object()).json();
    EXPECT_EQ(after["suggestions"], Json::array());
}

TEST_F(SuggestApi, RequestFields) {
    ASSERT_EQ(server->post("/api/load_sample", "").status, 200);
    ASSERT_EQ(server->post_json("/api/auto_reconcile", Json::object()).status, 200);
    // The three lot cheques share one concept in the ledger, so the deposit
    // is also a month's group of that concept: found by either kind, offered
    // once, as the combination, when both run.
    struct Case {
        Json body;
        int status;
        std::vector<std::string> kinds;  // of the suggestions, when 200
    };
    const std::vector<Case> cases = {
        {{{"kinds", Json::array({"combinacion"})}}, 200, {"combinacion"}},
        {{{"kinds", Json::array({"cargos_del_mes"})}}, 200, {"cargos_del_mes"}},
        {{{"kinds", Json::array({"cargos_del_mes", "combinacion"})}}, 200, {"combinacion"}},
        {{{"kinds", Json::array()}}, 200, {}},
        {{{"kinds", Json::array({"mismo_importe", "mismo_numero"})}}, 200, {}},
        {{{"window_days", 0}}, 200, {"cargos_del_mes"}},  // the deposit is a day after the cheques
        {{{"window_days", 0}, {"kinds", Json::array({"combinacion"})}}, 200, {}},
        {{{"window_days", "1"}}, 200, {"combinacion"}},
        // The three cheques of the lot are consecutive lines of one concept
        // on one day: tried as one part.
        {{{"max_items", 2}, {"kinds", Json::array({"combinacion"})}}, 200, {"combinacion"}},
        {{{"max_items", 3}, {"window_days", 7}}, 200, {"combinacion"}},
        {{{"kinds", Json::array({"otro"})}}, 400, {}},
        {{{"kinds", "combinacion"}}, 400, {}},
        {{{"window_days", "tres"}}, 400, {}},
        {{{"window_days", -1}}, 400, {}},
        {{{"max_items", 1}}, 400, {}},
        {Json::array(), 400, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump());
        auto reply = server->post_json("/api/suggest", c.body);
        ASSERT_EQ(reply.status, c.status) << reply.body;
        Json j = reply.json();
        if (c.status == 200) {
            std::vector<std::string> kinds;
            for (const auto& sug : j["suggestions"]) kinds.push_back(sug["kind"]);
            EXPECT_EQ(kinds, c.kinds);
        } else {
            EXPECT_EQ(keys_of(j), (std::vector<std::string>{"success", "error"}));
            EXPECT_EQ(j["success"], false);
        }
    }
}

}  // namespace
