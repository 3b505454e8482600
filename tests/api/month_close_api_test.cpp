// The month close against the running program: the paper of the sample, a
// match with a difference within and beyond its limit, the identity and a
// typed balance, notes and review marks, the downloads, and all of it kept
// by the session through a SIGKILL.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/server_process.h"
#include "support/xlsx_probe.h"

using namespace testing_support;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;
namespace probe = recon::xlsx_test;

namespace {

// Takes the month close through the HTTP interface, with the server's data in a directory of the
// fixture's own. That directory outlives a single process, so a test can kill the server, start
// another on the same data and compare what comes back. The first test is one long sequence in
// which later steps rest on earlier ones: the matches decide the next match number, and the raised
// limit lets the difference be booked. The second test fills several sessions and checks their
// order and account key in the list.
class MonthCloseApi : public ::testing::Test {
protected:
    // The process id keeps test runs at the same time apart. Clearing first removes what an
    // earlier run with the same id may have left, which the server would otherwise load.
    void SetUp() override {
        data_dir = fs::temp_directory_path() / ("month_close_api_" + std::to_string(::getpid()));
        fs::remove_all(data_dir);
        fs::create_directories(data_dir);
        start();
    }
    // The process object goes first, so that the directory is not removed from under it.
    void TearDown() override {
        server.reset();
        fs::remove_all(data_dir);
    }
    // Also used to start again after a kill, so it leaves data_dir untouched. The new process is
    // created before the assignment drops the old object; the old process must therefore be
    // stopped beforehand, or two would share the directory.
    void start() {
        ServerOptions opts;
        opts.private_dir = true;
        opts.data_dir = data_dir;
        server = std::make_unique<ServerProcess>(opts);
        ASSERT_TRUE(server->wait_ready()) << server->stderr_text();
    }
    // EXPECT, because gtest's ASSERT can only be used in functions returning void. After a wrong
    // status the body is still parsed.
    Json paper() {
        auto r = server->get("/api/working_paper");
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json();
    }
    HttpResponse post(const char* path, const Json& body) { return server->post_json(path, body); }

    fs::path data_dir;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(MonthCloseApi, SampleClosesAndADifferenceIsBookedWithinItsLimit) {
    ASSERT_EQ(server->post("/api/load_sample", "").status, 200);
    ASSERT_EQ(post("/api/auto_reconcile", Json::object()).status, 200);
    ASSERT_EQ(post("/api/manual_match", {{"selected_ids_1", {"A1_5", "A1_6", "A1_7"}}, {"selected_ids_2", {"A2_5"}}})
                  .status,
              200);
    Json p = paper();
    EXPECT_EQ(p["paper"]["title"], "Conciliación bancaria al 30/09/2025");
    EXPECT_EQ(p["paper"]["unexplained"], 0.0);
    EXPECT_TRUE(p["paper"]["closes"].get<bool>());
    ASSERT_EQ(p["paper"]["items"].size(), 4u);
    // First window minus second, so the ledger's -12,500 keeps its sign and the bank's commission
    // of 15,600 comes out positive. The four open items add up to -86,560.00 and account for the
    // whole difference.
    EXPECT_EQ(p["balances"][0]["movements"].get<double>() - p["balances"][1]["movements"].get<double>(),
              -98000.0 - 12500.0 + 8340.0 + 15600.0);
    EXPECT_EQ(p["difference_reasons"].size(), 7u);

    // The ledger's "Ajuste Contable Comisiones" (12.500,00) against the
    // bank's commission (15.600,00): 3.100,00 is over the default limit.
    const Json sel = {{"selected_ids_1", {"A1_13"}}, {"selected_ids_2", {"A2_11"}}, {"reason", "gastos bancarios"},
                      {"note", "comisión mayor a la registrada"}};
    // The percentage is taken of the larger side: 1 % of 15,600 is 156, whereas 12,500 would give
    // 125. The smaller of the two limits applies.
    auto refused = post("/api/match_with_difference", sel);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.json()["error"],
              "La diferencia de $ 3.100,00 supera el límite de $ 156,00 (el menor entre $ 1.000,00 y el 1 % del "
              "grupo, $ 156,00). Revise la selección o cambie el límite.");
    // The plain match keeps its exact rule.
    EXPECT_EQ(post("/api/manual_match", {{"selected_ids_1", {"A1_13"}}, {"selected_ids_2", {"A2_11"}}}).status, 400);

    // 25 % of 15,600 is 3,900, still the smaller limit against 5,000, and 3,100 now fits. The same
    // selection is sent again, so only the setting changes the answer.
    ASSERT_EQ(post("/api/month_close/settings", {{"difference_limit", {{"max_amount", 5000}, {"max_percent", 25}}}})
                  .status,
              200);
    auto ok = post("/api/match_with_difference", sel);
    ASSERT_EQ(ok.status, 200) << ok.body;
    const Json g = ok.json()["group_info"];
    // Numbering goes on from the groups of the automatic pass and the manual match.
    EXPECT_EQ(g["match_id"], "M-0010");
    // The bank's -15,600 less the ledger's -12,500. The paper's item below has the opposite sign,
    // as its effect is +3,100.
    EXPECT_EQ(g["adjustment"], -3100.0);
    EXPECT_EQ(g["adjustment_reason"], "gastos bancarios");
    EXPECT_EQ(ok.json()["unexplained"], 0.0);

    p = paper();
    EXPECT_EQ(p["paper"]["unexplained"], 0.0);
    // The flag is needed because the loop would check nothing, and still pass, if the paper had no
    // such item.
    bool booked = false;
    for (const auto& item : p["paper"]["items"])
        if (item["section"] == "booked_differences") {
            booked = true;
            EXPECT_EQ(item["id"], "M-0010");
            EXPECT_EQ(item["effect"], 3100.0);
            EXPECT_EQ(item["class"], "comisiones");
        }
    EXPECT_TRUE(booked);
    // The tax (split) and the commissions (the booked difference).
    ASSERT_EQ(p["entries"].size(), 2u);
    EXPECT_EQ(p["entries"][1]["amount"], -3100.0);

    // Notes, a review mark, the identity and a typed balance.
    EXPECT_EQ(post("/api/month_close/note", {{"match_id", "M-0010"}, {"reviewed", true}, {"note", "visto"}}).status,
              200);
    // The same request takes a match_id for a group or a record_id for a single movement. An
    // unknown movement is refused by name.
    EXPECT_EQ(post("/api/month_close/note", {{"record_id", "A1_12"}, {"note", "cheque entregado el 23/09"}}).status,
              200);
    EXPECT_EQ(post("/api/month_close/note", {{"record_id", "A1_99"}, {"note", "x"}}).json()["error"],
              "La partida A1_99 no existe.");
    // Only digits count: "30-7123" has six, while the number accepted below has eleven besides its
    // dashes.
    EXPECT_EQ(post("/api/month_close/identity", {{"identity", {{"cuit", "30-7123"}}}}).json()["error"],
              "El CUIT debe tener 11 dígitos.");
    ASSERT_EQ(post("/api/month_close/identity",
                   {{"identity",
                     {{"empresa", "Metalúrgica Orbez SA"}, {"cuit", "30-71234567-8"}, {"banco", "Banco Nación"},
                      {"cuenta_numero", "1234/5"}, {"fecha_corte", "30/09/2025"}, {"preparo", "J. Pérez"}}}})
                  .status,
              200);
    auto balance = post("/api/month_close/balance", {{"file_num", 1}, {"opening", 250000.0}});
    ASSERT_EQ(balance.status, 200) << balance.body;
    // The source tells a typed balance from one found in the file.
    EXPECT_EQ(balance.json()["balance"]["opening"]["source"], "indicado por el usuario");
    // The statement states no balance: the paper takes the ledger's opening for it.
    EXPECT_EQ(balance.json()["unexplained"], 0.0);
    EXPECT_EQ(post("/api/month_close/balance", {{"file_num", 2}, {"closing", "mucho"}}).status, 400);

    // The downloads.
    auto report = server->get("/api/export_excel");
    ASSERT_EQ(report.status, 200);
    const probe::Workbook wb = probe::read_workbook(report.body);
    ASSERT_EQ(wb.names().size(), 6u);
    EXPECT_EQ(wb.names()[0], "Conciliación bancaria");
    const probe::Sheet& sheet = wb.sheets[0];
    EXPECT_EQ(sheet.cells.at("B2").text, "Metalúrgica Orbez SA · CUIT 30-71234567-8");
    // The cell is searched for over the whole sheet, so the test does not depend on its position.
    // Only the text up to the hash is compared.
    bool hashed = false;
    for (const auto& [ref, cell] : sheet.cells)
        if (cell.text.starts_with("Extracto_Bancario_Ejemplo.xlsx (SHA-256 ")) hashed = true;
    EXPECT_TRUE(hashed);
    auto alone = server->get("/api/export_working_paper");
    ASSERT_EQ(alone.status, 200);
    EXPECT_EQ(probe::read_workbook(alone.body).names(), std::vector<std::string>{"Conciliación bancaria"});
    auto csv = server->get("/api/export_entries?format=csv");
    ASSERT_EQ(csv.status, 200);
    EXPECT_NE(csv.body.find("Comisiones y gastos bancarios, septiembre de 2025 (1 partida)"), std::string::npos);
    // An unknown format is an error, while leaving the format out, as in the next request, gives a
    // workbook.
    EXPECT_EQ(server->get("/api/export_entries?format=pdf").status, 400);
    EXPECT_EQ(probe::read_workbook(server->get("/api/export_entries").body).names(),
              std::vector<std::string>{"Asientos de ajuste propuestos"});

    // Killed and started again: everything is back.
    const Json before = paper();
    server->kill();
    start();
    const Json after = paper();
    EXPECT_EQ(after["identity"], before["identity"]);
    EXPECT_EQ(after["balances"], before["balances"]);
    EXPECT_EQ(after["paper"], before["paper"]);
    EXPECT_EQ(after["settings"], before["settings"]);
    const Json state = server->get("/api/state").json();
    // state is const, and the const operator[] of nlohmann::json must not be given a missing key,
    // so the key is checked first.
    ASSERT_TRUE(state["match_groups"].contains("M-0010"));
    const Json grp = state["match_groups"]["M-0010"];
    EXPECT_EQ(grp["adjustment"], -3100.0);
    EXPECT_EQ(grp["reviewed"], true);
    EXPECT_EQ(grp["note"], "visto");

    // Each change is in the audit log under its own name.
    const Json log = server->get("/api/log?offset=0&limit=100").json();
    std::vector<std::string> actions;
    for (const auto& e : log["entries"]) actions.push_back(e["action"].get<std::string>());
    for (const char* a : {"Conciliación con diferencia", "Datos de la conciliación", "Saldo indicado por el usuario",
                          "Marca de revisión", "Nota", "Configuración del cierre"})
        EXPECT_NE(std::find(actions.begin(), actions.end(), a), actions.end()) << a;
}

TEST_F(MonthCloseApi, SessionsAreListedByCompanyAccountAndPeriod) {
    // The period starts on the first of the month of its end: substr(3) turns "31/08/2025" into
    // "08/2025", and "01/" goes in front. The argument must therefore be written as dd/mm/yyyy.
    auto identify = [&](const char* empresa, const char* hasta) {
        ASSERT_EQ(post("/api/month_close/identity",
                       {{"identity", {{"empresa", empresa}, {"banco", "Banco Nación"}, {"cuenta_numero", "1234/5"},
                                      {"periodo_desde", "01/" + std::string(hasta).substr(3)},
                                      {"periodo_hasta", hasta}}}})
                      .status,
                  200);
    };
    // The sessions are created in an order that is neither the expected one nor its reverse, so a
    // list sorted by creation would fail.
    ASSERT_EQ(server->post("/api/load_sample", "").status, 200);
    identify("Zapatería Sur SA", "31/08/2025");
    ASSERT_EQ(server->post("/api/session/new", "{}").status, 200);
    ASSERT_EQ(server->post("/api/load_sample", "").status, 200);  // no identity
    ASSERT_EQ(server->post("/api/session/new", "{}").status, 200);
    ASSERT_EQ(server->post("/api/load_sample", "").status, 200);
    identify("Acme SA", "30/09/2025");
    ASSERT_EQ(server->post("/api/session/new", "{}").status, 200);
    ASSERT_EQ(server->post("/api/load_sample", "").status, 200);
    identify("Zapatería Sur SA", "30/09/2025");

    const Json list = server->get("/api/sessions").json()["sessions"];
    // Company and end of period are joined into one text for comparison. A session without
    // identity must still hold both as strings, since get throws on null, and gives a lone blank.
    std::vector<std::string> seen;
    for (const auto& s : list)
        seen.push_back(s["identity"]["empresa"].get<std::string>() + " " + s["identity"]["periodo_hasta"].get<std::string>());
    // Guards the four indexes below and allows for further sessions behind them.
    ASSERT_GE(seen.size(), 4u);
    // Companies come in alphabetical order, the newest period first within one company, and the
    // session without identity last. The dates were typed as dd/mm/yyyy and come back with the
    // year first.
    EXPECT_EQ(seen[0], "Acme SA 2025-09-30");
    EXPECT_EQ(seen[1], "Zapatería Sur SA 2025-09-30");
    EXPECT_EQ(seen[2], "Zapatería Sur SA 2025-08-31");
    EXPECT_EQ(seen[3], " ");
    // Two months of the same account share one key, so the period is no part of it.
    EXPECT_EQ(list[1]["account_key"], list[2]["account_key"]);
    // The key is in lower case and without accents, and the account number loses its slash:
    // "1234/5" becomes 12345.
    EXPECT_EQ(list[1]["account_key"], "zapateria sur sa|banco nacion|12345");
}

}  // namespace
