// The whole worked example with the built-in sample pair, driven over HTTP
// against the running program: load, mappings, records, automatic and manual
// matching, refusals, unmatching, reset, reloading and regeneration.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/server_process.h"

using namespace testing_support;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// These names serve twice: as files in the program's directory and as the labels the summary
// returns.
const char* LEDGER = "Mayor_Contable_Ejemplo.xlsx";
const char* BANK = "Extracto_Bancario_Ejemplo.xlsx";

// Holds only the figures that matching changes; the totals that stay fixed are written into
// expect_summary. The constants below fill it by position, so reordering the fields would silently
// shift their meaning.
struct SummaryFigures {
    int matched1, matched2;
    double matched_amount1, matched_amount2, pct1, pct2;
    int pending1, pending2;
    double pending_amount1, pending_amount2;
    int groups;
};

// Checks a complete summary against one stage of the workflow. Total amounts add absolute values,
// so payments and receipts do not cancel out. The comparisons are exact, which the sample permits
// because its cents are .00, .25, .50 or .75 and have exact binary forms.
void expect_summary(const Json& s, const SummaryFigures& f, const std::string& label1 = LEDGER,
                    const std::string& label2 = BANK) {
    EXPECT_EQ(s["label1"], label1);
    EXPECT_EQ(s["label2"], label2);
    EXPECT_EQ(s["total_records_1"], 13);
    EXPECT_EQ(s["total_records_2"], 11);
    EXPECT_EQ(s["total_amount_1"].get<double>(), 2518250.75);
    EXPECT_EQ(s["total_amount_2"].get<double>(), 2431690.75);
    EXPECT_EQ(s["gross_difference"].get<double>(), 86560.0);
    EXPECT_EQ(s["matched_records_1"], f.matched1);
    EXPECT_EQ(s["matched_records_2"], f.matched2);
    EXPECT_EQ(s["matched_amount_1"].get<double>(), f.matched_amount1);
    EXPECT_EQ(s["matched_amount_2"].get<double>(), f.matched_amount2);
    // Percentages are by amount, not by record count: after the automatic run, 1907750.75 of
    // 2518250.75 gives 75.8, whereas 8 of 13 records would give 61.5.
    EXPECT_EQ(s["percentage_matched_1"].get<double>(), f.pct1);
    EXPECT_EQ(s["percentage_matched_2"].get<double>(), f.pct2);
    EXPECT_EQ(s["pending_records_1"], f.pending1);
    EXPECT_EQ(s["pending_records_2"], f.pending2);
    EXPECT_EQ(s["pending_amount_1"].get<double>(), f.pending_amount1);
    EXPECT_EQ(s["pending_amount_2"].get<double>(), f.pending_amount2);
    // Stays the same at each stage, because a group removes equal amounts from both sides: 610500
    // - 523940 and 110500 - 23940 both give 86560.
    EXPECT_EQ(s["pending_difference"].get<double>(), 86560.0);
    EXPECT_EQ(s["total_groups"], f.groups);
}

// Also the expected state after a reset and after a reload, since both must leave no trace of
// earlier matches.
const SummaryFigures LOADED{0, 0, 0, 0, 0.0, 0.0, 13, 11, 2518250.75, 2431690.75, 0};
// Eight one-to-one pairs leave ledger rows 5, 6, 7, 12 and 13 pending, which add up to 610500, and
// bank rows 5, 10 and 11, which add up to 523940.
const SummaryFigures AFTER_AUTO{8, 8, 1907750.75, 1907750.75, 75.8, 78.5, 5, 3, 610500.0, 523940.0, 8};
// The manual group adds three ledger records and one bank record but the same 500000 to each side,
// so the counts become 11 and 9 while the matched amounts stay equal.
const SummaryFigures AFTER_MANUAL{11, 9, 2407750.75, 2407750.75, 95.6, 99.0, 2, 2, 110500.0, 23940.0, 9};

struct AutoPair {
    const char* id;
    const char* r1;
    const char* r2;
    const char* reason;
};
// Listed in the order the groups are created, which the tests rely on when they walk the groups by
// index. Ledger rows 5 to 7 have no single bank counterpart, so M-0005 goes to A1_8. The day count
// is the distance between the two dates: M-0006 joins September 12 and 14, hence 2.
const AutoPair AUTO_PAIRS[] = {
    {"M-0001", "A1_1", "A2_1", "Coincidencia por Importe ($450,000.00) (misma fecha)"},
    {"M-0002", "A1_2", "A2_2", "Coincidencia por Importe ($125,000.00) (dif. fecha: 1 días)"},
    {"M-0003", "A1_3", "A2_3", "Coincidencia por Importe ($89,400.50) (dif. fecha: 1 días)"},
    {"M-0004", "A1_4", "A2_4", "Coincidencia por Importe ($320,000.00) (misma fecha)"},
    {"M-0005", "A1_8", "A2_6", "Coincidencia por Importe ($75,000.00) (dif. fecha: 1 días)"},
    {"M-0006", "A1_9", "A2_7", "Coincidencia por Importe ($620,000.00) (dif. fecha: 2 días)"},
    {"M-0007", "A1_10", "A2_8", "Coincidencia por Importe ($185,200.00) (dif. fecha: 1 días)"},
    {"M-0008", "A1_11", "A2_9", "Coincidencia por Importe ($43,150.25) (dif. fecha: 1 días)"},
};

// The result points into the array passed in, so that JSON value must stay alive and unchanged
// while the pointer is used. Callers therefore keep the state in a local variable. An unknown id
// gives nullptr.
const Json* find_record(const Json& records, const std::string& id) {
    for (const auto& r : records)
        if (r["id"] == id) return &r;
    return nullptr;
}

// Each test gets its own server process, so matches and match numbers never carry over from one
// test to another.
class SampleWorkflow : public ::testing::Test {
protected:
    void SetUp() override {
        ServerOptions opts;
        opts.private_dir = true;  // the sample files are written into the program's own directory
        server = std::make_unique<ServerProcess>(opts);
        // A fatal failure in SetUp keeps the test body from running against a server that never
        // came up.
        ASSERT_TRUE(server->wait_ready()) << server->stderr_text();
    }
    // Each call fetches a new snapshot; a copy taken earlier does not follow later changes on the
    // server.
    Json state() { return server->get("/api/state").json(); }
    // Drops the HTTP status. Steps that expect a refusal call the server object directly so that
    // they can check for 400.
    Json post(const std::string& path, const Json& body) { return server->post_json(path, body).json(); }
    std::unique_ptr<ServerProcess> server;
};

}  // namespace

TEST_F(SampleWorkflow, LoadGivesMappingsRecordsAndSummary) {
    // The load needs no JSON body: an empty one is accepted here, and another test sends "{}".
    auto reply = server->post("/api/load_sample", "");
    ASSERT_EQ(reply.status, 200) << reply.body;
    Json body = reply.json();
    EXPECT_EQ(body["success"], true);
    EXPECT_EQ(body["message"], "Archivos de ejemplo cargados con éxito.");
    expect_summary(body["summary"], LOADED);
    // Sums over records are reals on the wire; nothing matched is the whole number 0.
    EXPECT_NE(reply.body.find("\"total_amount_1\": 2518250.75"), std::string::npos);
    // The trailing comma and space matter: without them the search would also accept 0.0.
    EXPECT_NE(reply.body.find("\"matched_amount_1\": 0, "), std::string::npos);
    EXPECT_NE(reply.body.find("\"percentage_matched_1\": 0.0"), std::string::npos);
    // Both files were written because the directory had none.
    std::string out = server->stdout_text();
    EXPECT_NE(out.find("Generated: " + program_path_text(server->base_dir() / LEDGER) + "\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Generated: " + program_path_text(server->base_dir() / BANK) + "\n"), std::string::npos)
        << out;

    // The raw reply is kept beside the parsed one because a parsed comparison treats 0 and 0.0 as
    // equal; only the text shows which form was sent.
    auto raw = server->get("/api/state");
    Json s = raw.json();
    EXPECT_EQ(s["file1"]["filename"], LEDGER);
    EXPECT_EQ(s["file1"]["sheet"], "Sheet1");
    // Comparing the dump fixes the key order and the explicit nulls too. dump() writes without
    // blanks, so this is not the spacing of the reply itself.
    EXPECT_EQ(s["file1"]["mapping"].dump(),
              R"({"date_col":"Fecha","concept_col":"Concepto","ref_col":"Asiento","amount_mode":"debe_haber",)"
              R"("amount_col":null,"debe_col":"Debe","haber_col":"Haber"})");
    // The bank sheet has one signed amount column and no reference column. Its records therefore
    // have an empty ref, and the automatic run links them by amount and date.
    EXPECT_EQ(s["file2"]["mapping"].dump(),
              R"({"date_col":"Fecha_Operacion","concept_col":"Referencia_Bancaria","ref_col":null,)"
              R"("amount_mode":"single","amount_col":"Importe","debe_col":null,"haber_col":null})");

    // The amount is debe minus haber: row 1 gives 450000 - 0 and row 2 gives 0 - 125000 = -125000.
    struct Ledger {
        const char* date;
        const char* display;
        double debe, haber, amount;
    } ledger[] = {
        {"2025-09-02", "02/09/2025", 450000.0, 0.0, 450000.0},   {"2025-09-03", "03/09/2025", 0.0, 125000.0, -125000.0},
        {"2025-09-04", "04/09/2025", 0.0, 89400.5, -89400.5},    {"2025-09-05", "05/09/2025", 320000.0, 0.0, 320000.0},
        {"2025-09-08", "08/09/2025", 150000.0, 0.0, 150000.0},   {"2025-09-08", "08/09/2025", 250000.0, 0.0, 250000.0},
        {"2025-09-08", "08/09/2025", 100000.0, 0.0, 100000.0},   {"2025-09-10", "10/09/2025", 0.0, 75000.0, -75000.0},
        {"2025-09-12", "12/09/2025", 0.0, 620000.0, -620000.0},  {"2025-09-15", "15/09/2025", 185200.0, 0.0, 185200.0},
        {"2025-09-18", "18/09/2025", 0.0, 43150.25, -43150.25},  {"2025-09-22", "22/09/2025", 0.0, 98000.0, -98000.0},
        {"2025-09-25", "25/09/2025", 0.0, 12500.0, -12500.0},
    };
    const Json& recs1 = s["file1"]["records"];
    // Must stop the test on a mismatch, because indexing a const JSON array past its end is
    // undefined.
    ASSERT_EQ(recs1.size(), 13u);
    for (size_t i = 0; i < 13; ++i) {
        SCOPED_TRACE(i + 1);
        const Json& r = recs1[i];
        EXPECT_EQ(r["id"], "A1_" + std::to_string(i + 1));
        EXPECT_EQ(r["row_index"], i + 1);
        EXPECT_EQ(r["date"], ledger[i].date);
        EXPECT_EQ(r["date_display"], ledger[i].display);
        // The references come from the integer column Asiento, 101 to 113, and must read "101"
        // rather than "101.0".
        EXPECT_EQ(r["ref"], std::to_string(101 + i));
        EXPECT_EQ(r["ref_norm"], std::to_string(101 + i));
        EXPECT_EQ(r["debe"].get<double>(), ledger[i].debe);
        EXPECT_EQ(r["haber"].get<double>(), ledger[i].haber);
        EXPECT_EQ(r["amount"].get<double>(), ledger[i].amount);
        EXPECT_EQ(r["abs_amount"].get<double>(), std::abs(ledger[i].amount));
        EXPECT_EQ(r["status"], "Pendiente");
        EXPECT_TRUE(r["match_id"].is_null());
        EXPECT_EQ(r["matched_with"], Json::array());
        EXPECT_EQ(r["match_notes"], "");
    }
    EXPECT_EQ(recs1[1]["concept"], "Pago Proveedor Distribuidora Norte Ch. #4401");
    // original_data keeps integers and reals apart on the wire.
    EXPECT_NE(raw.body.find(R"("original_data": {"Fecha": "02/09/2025", "Asiento": 101, "Concepto": "Cobranza Factura A-0012 Cliente Orbez", "Nro_Comprobante": "REC-901", "Debe": 450000, "Haber": 0.0}})"),
              std::string::npos);
    // The voucher number "4401" stays text although it looks like a number, and the empty side is
    // the integer 0 here but the real 0.0 in the row above.
    EXPECT_NE(raw.body.find(R"("original_data": {"Fecha": "03/09/2025", "Asiento": 102, "Concepto": "Pago Proveedor Distribuidora Norte Ch. #4401", "Nro_Comprobante": "4401", "Debe": 0, "Haber": 125000.0}})"),
              std::string::npos);

    // Amounts carry their sign directly. Row 5, the 500000 deposit, equals ledger rows 5 to 7
    // together (150000 + 250000 + 100000), which is why it needs a manual match.
    struct Bank {
        const char* date;
        const char* concept_text;
        double amount;
    } bank[] = {
        {"2025-09-02", "REC-901", 450000.0},  {"2025-09-04", "4401", -125000.0},   {"2025-09-05", "4402", -89400.5},
        {"2025-09-05", "TRF-8821", 320000.0}, {"2025-09-09", "DEP-LOTE-88", 500000.0}, {"2025-09-11", "4403", -75000.0},
        {"2025-09-14", "4404", -620000.0},    {"2025-09-16", "REC-905", 185200.0}, {"2025-09-19", "4405", -43150.25},
        {"2025-09-28", "IMP-DEB", -8340.0},   {"2025-09-30", "MANT-CTA", -15600.0},
    };
    const Json& recs2 = s["file2"]["records"];
    ASSERT_EQ(recs2.size(), 11u);
    for (size_t i = 0; i < 11; ++i) {
        SCOPED_TRACE(i + 1);
        const Json& r = recs2[i];
        EXPECT_EQ(r["id"], "A2_" + std::to_string(i + 1));
        EXPECT_EQ(r["date"], bank[i].date);
        EXPECT_EQ(r["concept"], bank[i].concept_text);
        EXPECT_EQ(r["ref"], "");
        EXPECT_EQ(r["ref_norm"], "");
        EXPECT_EQ(r["amount"].get<double>(), bank[i].amount);
        // With a single amount column both sides stay zero, even for negative amounts.
        EXPECT_EQ(r["debe"].get<double>(), 0.0);
        EXPECT_EQ(r["haber"].get<double>(), 0.0);
    }
    EXPECT_NE(raw.body.find(R"("original_data": {"Fecha_Operacion": "02/09/2025", "Referencia_Bancaria": "REC-901", "Descripcion_Movimiento": "DEPOSITO EN EFECTIVO TICKET 7712", "Importe": 450000.0}})"),
              std::string::npos);
}

// The steps build on each other: the manual group is M-0009 only because the automatic run used
// eight numbers and the refusals in between used none.
TEST_F(SampleWorkflow, AutomaticThenManualThenUndoAndReset) {
    ASSERT_EQ(server->post("/api/load_sample", "{}").status, 200);

    Json auto_reply = post("/api/auto_reconcile", Json::object());
    EXPECT_EQ(auto_reply["message"], "Conciliación automática ejecutada: se crearon 8 grupos de cruce.");
    EXPECT_EQ(auto_reply["groups_created"], 8);
    expect_summary(auto_reply["summary"], AFTER_AUTO);

    Json s = state();
    EXPECT_EQ(s["next_match_id"], 9);
    // Guards the walk below, which would run past AUTO_PAIRS if there were more groups.
    ASSERT_EQ(s["match_groups"].size(), 8u);
    size_t i = 0;
    // The ordered JSON type keeps the groups in the order sent, so the counter can step through
    // AUTO_PAIRS in parallel.
    for (const auto& [id, g] : s["match_groups"].items()) {
        const AutoPair& p = AUTO_PAIRS[i++];
        SCOPED_TRACE(p.id);
        EXPECT_EQ(id, p.id);
        EXPECT_EQ(g["match_id"], p.id);
        EXPECT_EQ(g["reason"], p.reason);
        EXPECT_EQ(g["items_1"], Json::array({p.r1}));
        EXPECT_EQ(g["items_2"], Json::array({p.r2}));
        EXPECT_EQ(g["total_1"], g["total_2"]);
        EXPECT_EQ(g["difference"].get<double>(), 0.0);
        const Json* r1 = find_record(s["file1"]["records"], p.r1);
        const Json* r2 = find_record(s["file2"]["records"], p.r2);
        // Both lookups can give nullptr, and the lines below dereference them.
        ASSERT_TRUE(r1 && r2);
        EXPECT_EQ((*r1)["status"], "Conciliado");
        EXPECT_EQ((*r1)["match_id"], p.id);
        EXPECT_EQ((*r1)["matched_with"], Json::array({p.r2}));
        EXPECT_EQ((*r1)["match_notes"], p.reason);
        EXPECT_EQ((*r2)["matched_with"], Json::array({p.r1}));
    }
    // A second run finds nothing more.
    EXPECT_EQ(post("/api/auto_reconcile", Json::object())["groups_created"], 0);

    // The refused pair changes nothing.
    std::string before = server->get("/api/state").body;
    // Both records are pending, so only the amounts stand in the way: 98000 against 15600, a
    // difference of 82400. The message shows them without their minus signs.
    auto refused = server->post_json("/api/manual_match", {{"selected_ids_1", {"A1_12"}}, {"selected_ids_2", {"A2_11"}}});
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.json()["error"],
              "Los importes totales no coinciden: Archivo 1 = $98,000.00 vs Archivo 2 = $15,600.00 (Diferencia: "
              "$82,400.00). La condición exige coincidencia exacta.");
    // An id that matches no record counts as not selected. The ledger side is then empty, and the
    // reply is the message for an empty selection rather than one about the id.
    auto unknown = server->post_json("/api/manual_match", {{"selected_ids_1", {"A1_99"}}, {"selected_ids_2", {"A2_5"}}});
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(unknown.json()["error"], "Debe seleccionar al menos un comprobante en cada ventana.");
    // Comparing the whole body covers records, groups and the next number at once, for both
    // refusals.
    EXPECT_EQ(server->get("/api/state").body, before);

    // The lot deposit: three cheques against one bank credit.
    Json manual = post("/api/manual_match", {{"selected_ids_1", {"A1_5", "A1_6", "A1_7"}}, {"selected_ids_2", {"A2_5"}}});
    EXPECT_EQ(manual["success"], true);
    EXPECT_EQ(manual["message"], "Partidas conciliadas exitosamente con identificador M-0009.");
    EXPECT_EQ(manual["group_info"].dump(),
              R"j({"match_id":"M-0009","reason":"Conciliación manual (3 a 1 partidas)","items_1":["A1_5","A1_6","A1_7"],)j"
              R"j("items_2":["A2_5"],"total_1":500000.0,"total_2":500000.0,"difference":0.0})j");
    expect_summary(manual["summary"], AFTER_MANUAL);
    s = state();
    EXPECT_EQ(s["next_match_id"], 10);
    // Each cheque names the bank record across from it, not the other two cheques. The record note
    // also differs from the group's reason: it adds "de grupo".
    for (const char* id : {"A1_5", "A1_6", "A1_7"}) {
        const Json* r = find_record(s["file1"]["records"], id);
        EXPECT_EQ((*r)["match_notes"], "Conciliación manual de grupo (3 a 1 partidas)");
        EXPECT_EQ((*r)["matched_with"], Json::array({"A2_5"}));
    }
    // The other direction lists all three cheques, in the order they were selected.
    EXPECT_EQ((*find_record(s["file2"]["records"], "A2_5"))["matched_with"], Json::array({"A1_5", "A1_6", "A1_7"}));

    // Undo M-0002 twice: the second time the group no longer exists; it is
    // refused and changes nothing, not even the log.
    Json undo = post("/api/unmatch", {{"match_id", "M-0002"}});
    EXPECT_EQ(undo["message"], "Grupo M-0002 desvinculado.");
    s = state();
    EXPECT_FALSE(s["match_groups"].contains("M-0002"));
    std::vector<std::string> order;
    for (const auto& [id, g] : s["match_groups"].items()) order.push_back(id);
    // Removing a group leaves the others in place and does not renumber them, so a gap remains at
    // M-0002.
    EXPECT_EQ(order, (std::vector<std::string>{"M-0001", "M-0003", "M-0004", "M-0005", "M-0006", "M-0007",
                                               "M-0008", "M-0009"}));
    EXPECT_EQ((*find_record(s["file1"]["records"], "A1_2"))["status"], "Pendiente");
    EXPECT_EQ((*find_record(s["file2"]["records"], "A2_2"))["status"], "Pendiente");
    std::string after_first = server->get("/api/state").body;
    // The log is compared apart from the state, since the state body alone would not show an added
    // log entry.
    const Json log_before = server->get("/api/log").json();
    auto again = server->post_json("/api/unmatch", {{"match_id", "M-0002"}});
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.json()["error"], "No existe el grupo M-0002.");
    EXPECT_EQ(server->get("/api/state").body, after_first);
    EXPECT_EQ(server->get("/api/log").json()["total"], log_before["total"]);

    // Reset: records stay, matches go, numbering restarts.
    Json reset = post("/api/reset_matches", Json::object());
    expect_summary(reset["summary"], LOADED);
    s = state();
    EXPECT_EQ(s["next_match_id"], 1);
    // With no groups left the field is an empty object, not null, so code that walks it needs no
    // special case.
    EXPECT_EQ(s["match_groups"], Json::object());
    EXPECT_EQ(s["file1"]["records"].size(), 13u);
    // Eight groups again, including the pair of M-0002 that was released before the reset.
    EXPECT_EQ(post("/api/auto_reconcile", Json::object())["summary"]["total_groups"], 8);
    EXPECT_TRUE(state()["match_groups"].contains("M-0001"));
}

// With reference columns set on both sides, the same eight pairs must come out, but with a reason
// that names the shared reference instead of the date distance.
TEST_F(SampleWorkflow, ReferenceColumnsLinkTheSamePairsByReference) {
    ASSERT_EQ(server->post("/api/load_sample", "").status, 200);
    Json s = state();
    // Starts from the detected mapping and changes one field, so the date and amount columns stay
    // as they were.
    Json m1 = s["file1"]["mapping"];
    m1["ref_col"] = "Nro_Comprobante";
    Json m2 = s["file2"]["mapping"];
    // The same column already serves as the concept; one column may fill both roles.
    m2["ref_col"] = "Referencia_Bancaria";
    EXPECT_EQ(post("/api/set_mapping", {{"file_num", 1}, {"mapping", m1}})["records_count"], 13);
    EXPECT_EQ(post("/api/set_mapping", {{"file_num", 2}, {"mapping", m2}})["records_count"], 11);
    Json r = post("/api/auto_reconcile", Json::object());
    EXPECT_EQ(r["groups_created"], 8);
    // In group order, matching AUTO_PAIRS index by index. The bank references DEP-LOTE-88, IMP-DEB
    // and MANT-CTA are absent because those rows find no partner.
    const char* refs[] = {"REC-901", "4401", "4402", "TRF-8821", "4403", "4404", "REC-905", "4405"};
    s = state();
    size_t i = 0;
    for (const auto& [id, g] : s["match_groups"].items()) {
        SCOPED_TRACE(id);
        EXPECT_EQ(g["reason"], std::string("Coincidencia exacta por N° Comprobante/Cheque (") + refs[i] + ") e Importe");
        EXPECT_EQ(g["items_1"], Json::array({AUTO_PAIRS[i].r1}));
        EXPECT_EQ(g["items_2"], Json::array({AUTO_PAIRS[i].r2}));
        ++i;
    }
}

TEST_F(SampleWorkflow, ReloadReplacesEverythingAndRegeneratesMissingFiles) {
    ASSERT_EQ(server->post("/api/load_sample", "").status, 200);
    // Creates groups and uses up numbers, so that the reload has something to replace.
    post("/api/auto_reconcile", Json::object());
    // Only the bank file is removed, yet the output checked below must report both files as
    // generated.
    fs::remove(server->base_dir() / BANK);
    // The first load already printed "Generated:" lines for these files. Cutting off this earlier
    // output leaves only what the second load printed.
    std::string before_out = server->stdout_text();
    auto reply = server->post("/api/load_sample", "");
    ASSERT_EQ(reply.status, 200);
    expect_summary(reply.json()["summary"], LOADED);
    EXPECT_TRUE(fs::exists(server->base_dir() / BANK));
    std::string out = server->stdout_text().substr(before_out.size());
    EXPECT_NE(out.find("Generated: " + program_path_text(server->base_dir() / LEDGER)), std::string::npos);
    EXPECT_NE(out.find("Generated: " + program_path_text(server->base_dir() / BANK)), std::string::npos);
    Json s = state();
    EXPECT_EQ(s["next_match_id"], 1);
    EXPECT_EQ(s["match_groups"], Json::object());
    // The regenerated files must hold the same movements, so the automatic run finds its eight
    // pairs again.
    EXPECT_EQ(post("/api/auto_reconcile", Json::object())["groups_created"], 8);
    EXPECT_TRUE(state()["match_groups"].contains("M-0001"));
}
