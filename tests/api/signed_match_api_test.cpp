// Matching with "respetar el sentido" against the running program: a card
// settlement booked gross with a line of its fees, against the bank's one
// net credit. The absolute rule refuses it; the signed rule takes it, says
// so in the group, and the suggestions offer it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/base64_text.h"
#include "support/movement_sheets.h"
#include "support/server_process.h"

using namespace testing_support;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;
using movement_sheets::Rows;

namespace {

// Every test starts from the same state: two sheets are built and uploaded, then an automatic pass
// takes the two plain pairs. Only the settlement stays pending, as A1_3 (gross) and A1_4 (fees) in
// the ledger and A2_3 (net credit) in the bank. The tests rely on those identifiers, which follow
// the order of the data rows, so a row added above them would shift the numbers.
class SignedMatchApi : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(build_dir() / "conciliador")) GTEST_SKIP() << "program not built at " << build_dir();
        ServerOptions opts;
        opts.private_dir = true;
        server = std::make_unique<ServerProcess>(opts);
        ASSERT_TRUE(server->wait_ready()) << server->stderr_text();
        // A folder per test: ctest runs the tests of this suite at once.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const fs::path dir = fs::path(BINARY_DIR) / "test_tmp" / (std::string("SignedMatchApi.") + info->name());
        // Two same-day pairs that tell the convention (equal signs).
        const Rows ledger = {
            {"Fecha", "Comprobante", "Concepto", "Debe", "Haber"},
            {"01/09/2025", "1", "Cobranza cliente", 777.77, 0},
            {"02/09/2025", "2", "Pago servicios", 0, 555.55},
            {"10/09/2025", "55501", "Liquidación tarjeta lote 55501", 1000.00, 0},
            {"10/09/2025", "55501", "Arancel, IVA y retenciones lote 55501", 0, 35.50},
        };
        // The bank signs its single amount column, while the ledger splits Debe and Haber. The
        // last credit is the ledger's net, 1000.00 - 35.50 = 964.50, dated one day later.
        const Rows bank = {
            {"Fecha", "Concepto", "Importe"},
            {"01/09/2025", "CREDITO TRANSF", 777.77},
            {"02/09/2025", "DEBITO DEBIN", -555.55},
            {"11/09/2025", "ACRED LIQ VISA", 964.50},
        };
        // The ledger must go up as file 1 and the extract as file 2, since the expected messages
        // and identifiers depend on it. A failed ASSERT in SetUp keeps the test body from running.
        for (auto [n, rows, name] : {std::tuple{1, ledger, "mayor.xlsx"}, std::tuple{2, bank, "extracto.xlsx"}}) {
            auto r = server->post_json("/api/upload", Json{{"file_num", n},
                                                          {"filename", name},
                                                          {"content_b64", base64(movement_sheets::xlsx_bytes(rows, dir, name))}});
            ASSERT_EQ(r.status, 200) << r.body;
        }
        auto a = server->post_json("/api/auto_reconcile", Json{{"respect_sign", true}, {"date_window_only", true}});
        ASSERT_EQ(a.status, 200) << a.body;
        // Exactly two groups means that the settlement was left alone; it also makes the manual
        // match below the third group, M-0003.
        ASSERT_EQ(a.json()["groups_created"], 2) << a.body;
    }
    std::unique_ptr<ServerProcess> server;
};

TEST_F(SignedMatchApi, GrossAndFeesAgainstTheNetCredit) {
    // The same selection serves the refused and the accepted requests, so respect_sign is the only
    // thing that differs between them.
    const Json selection = {{"selected_ids_1", Json::array({"A1_3", "A1_4"})}, {"selected_ids_2", Json::array({"A2_3"})}};
    struct Case {
        const char* name;
        Json respect_sign;  // null: absent
        int status;
    };
    // Leaving the field out and sending false must behave alike. A null in the case means that the
    // field is not added to the body at all.
    for (const Case& c : {Case{"absent: the absolute rule", nullptr, 400}, Case{"off", false, 400}}) {
        SCOPED_TRACE(c.name);
        Json body = selection;
        if (!c.respect_sign.is_null()) body["respect_sign"] = c.respect_sign;
        auto r = server->post_json("/api/manual_match", body);
        ASSERT_EQ(r.status, c.status) << r.body;
        // The absolute rule adds the fees instead of subtracting them: 1000.00 + 35.50 = 1035.50,
        // which is 71.00 above 964.50, twice the fees.
        EXPECT_EQ(r.json()["error"],
                  "Los importes totales no coinciden: Archivo 1 = $1,035.50 vs Archivo 2 = $964.50 (Diferencia: "
                  "$71.00). La condición exige coincidencia exacta.");
    }

    // Asked before the match is accepted, because afterwards nothing is pending. It also shows
    // that the refused attempts left the three records free.
    auto sug_reply = server->post_json("/api/suggest", Json::object());
    ASSERT_EQ(sug_reply.status, 200) << sug_reply.body << server->stderr_text();
    Json sug = sug_reply.json();
    ASSERT_EQ(sug["suggestions"].size(), 1u) << sug.dump();
    EXPECT_EQ(sug["suggestions"][0]["kind"], "grupo_con_signo");
    EXPECT_EQ(sug["suggestions"][0]["selected_ids_1"], Json::array({"A1_3", "A1_4"}));
    EXPECT_EQ(sug["suggestions"][0]["selected_ids_2"], Json::array({"A2_3"}));
    EXPECT_EQ(sug["suggestions"][0]["unique"], true);

    Json body = selection;
    body["respect_sign"] = true;
    auto r = server->post_json("/api/manual_match", body);
    ASSERT_EQ(r.status, 200) << r.body;
    Json g = r.json()["group_info"];
    EXPECT_EQ(g["reason"], "Conciliación manual (con signo, 2 a 1 partidas)");
    // Both totals are net figures under the signed rule, so file 1 shows 964.5 and not the 1035.50
    // of the refusal. The signed_totals flag marks the group as counted this way.
    EXPECT_EQ(g["total_1"], 964.5);
    EXPECT_EQ(g["total_2"], 964.5);
    EXPECT_EQ(g["signed_totals"], true);
    EXPECT_EQ(r.json()["summary"]["pending_records_1"], 0);
    EXPECT_EQ(r.json()["summary"]["pending_records_2"], 0);
    // Read back through the state to check that the flag is kept with the stored group and not
    // just sent in the reply.
    EXPECT_EQ(server->get("/api/state").json()["match_groups"]["M-0003"]["signed_totals"], true);
}

// The fees line alone nets to -35.50 against a credit of 964.50, so the two sides point in
// opposite directions and the request must fail.
TEST_F(SignedMatchApi, SignedRuleRefusesWhatGoesTheOtherWay) {
    // The net credit against the fees line alone and the gross line alone.
    auto r = server->post_json("/api/manual_match", Json{{"selected_ids_1", Json::array({"A1_4"})},
                                                         {"selected_ids_2", Json::array({"A2_3"})},
                                                         {"respect_sign", true}});
    EXPECT_EQ(r.status, 400);
    // The message keeps the minus sign, and the difference is taken between signed values: 964.50
    // - (-35.50) = 1000.00. Comparing absolute amounts would give 929.00.
    EXPECT_EQ(r.json()["error"],
              "Los importes netos no coinciden: Archivo 1 = $-35.50 vs Archivo 2 = $964.50 (Diferencia: $1,000.00). "
              "Con «respetar el sentido» se compara el Debe menos el Haber del mayor con los créditos menos los "
              "débitos del extracto.");
}

}  // namespace
