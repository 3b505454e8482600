// The reading report over HTTP against the running program: the upload's
// final "reading" key, GET /api/reading, and choosing the header row through
// set_mapping.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/base64_text.h"
#include "support/movement_sheets.h"
#include "support/server_process.h"

using namespace testing_support;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture for each test, so each one starts its own program with nothing
// loaded. GetReadingRefusals relies on that for its answers about a file not loaded.
class ReadingApi : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so server may stay null here
        // without being used.
        if (!fs::exists(build_dir() / "conciliador")) GTEST_SKIP() << "program not built at " << build_dir();
        server = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server->wait_ready()) << server->stderr_text();
    }
    // Named after the running test, so tests run side by side do not write into one directory.
    // Uploads within a test share it, even those that repeat a file name.
    fs::path scratch() const {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return fs::path(BINARY_DIR) / "test_tmp" / (std::string("ReadingApi.") + info->name());
    }
    // Turns the rows into xlsx bytes, the bytes into base64 and puts that in the JSON body. n is
    // the window, 1 or 2. The response comes back unchecked, so callers must test its status
    // before they rely on the body.
    HttpResponse upload(int n, const movement_sheets::Rows& rows, const std::string& name) {
        std::string b64 = base64(movement_sheets::xlsx_bytes(rows, scratch(), name));
        return server->post_json("/api/upload", Json{{"file_num", n}, {"filename", name}, {"content_b64", b64}});
    }
    std::unique_ptr<ServerProcess> server;
};

TEST_F(ReadingApi, UploadEndsWithTheReportAndGetReadingRepeatsIt) {
    HttpResponse r = upload(2, movement_sheets::statement_under_title_block(), "extracto.xlsx");
    ASSERT_EQ(r.status, 200) << r.body;
    Json reply = r.json();
    // Guards the step back from end() below, which needs at least one key.
    ASSERT_FALSE(reply.empty());
    // Key order can be tested because ordered_json keeps keys as they were added; plain nlohmann
    // json would sort them.
    EXPECT_EQ(reply.items().begin().key(), "success");
    EXPECT_EQ((--reply.end()).key(), "reading");
    const Json& reading = reply["reading"];
    EXPECT_EQ(reading["status"], "ok");
    EXPECT_EQ(reading["movements"], 5);
    EXPECT_EQ(reading["skipped"], (Json{{"blank", 1}, {"balance", 1}, {"total", 1}, {"heading", 0}}));
    EXPECT_EQ(reading["header"]["row"], 4);
    EXPECT_EQ(reading["balance_check"]["confirmed"], 5);
    EXPECT_EQ(reply["columns"][0], "Fecha");
    EXPECT_EQ(reply["records_count"], 5);
    // The 5 movements plus the blank, balance and total rows. With the header in row 4 the sheet
    // has 12 rows, the upper limit quoted in the header row test.
    EXPECT_EQ(reply["total_rows"], 8);  // rows below the header, the skipped ones included

    HttpResponse again = server->get("/api/reading?file_num=2");
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.json(), reading);

    Json state = server->get("/api/state").json();
    ASSERT_EQ(state["file2"]["records"].size(), 5u);
    EXPECT_EQ(state["file2"]["records"][1]["ref_norm"], "19237");
}

// Each layout of real exports, uploaded as the page does: the records the
// program keeps, and a report that says what was left out and whether the
// printed balance confirms the movements.
TEST_F(ReadingApi, EveryLayoutThroughTheUpload) {
    struct Skipped {
        int blank, balance, total, heading;
    };
    struct Case {
        const char* label;
        movement_sheets::Rows rows;
        const char* filename;
        int file_num;
        std::vector<double> amounts;
        Skipped skipped;
        int header_row;        // 1-based row of the sheet
        int balance_confirmed;  // of as many checked; -1: no balance column
        const char* order;
        // Each value list is read with the index of amounts, so it needs one entry per record. An
        // empty outer list checks no extra fields.
        std::vector<std::pair<const char*, std::vector<Json>>> fields;  // record fields, record by record
        const char* status;  // "ok" only where a proof covers every movement and all hold
    };
    // The status follows how far the balance reaches. In the account blocks 5 of 5 movements are
    // confirmed and the status is ok; with account headings it is 3 of 5 and newest first 4 of 5,
    // so both give a warning although what was checked holds; without a balance column it is "sin
    // verificación". The New Year sheet shows the year turning inside the list: 2025-12-31 is
    // followed by 2026-01-03.
    const Case cases[] = {
        {"title block, blank row, balance and total lines", movement_sheets::statement_under_title_block(),
         "extracto.xlsx", 2, {500.0, -200.0, 250.5, -50.5, -10.0}, {1, 1, 1, 0}, 4, 5, "antiguos primero",
         {{"ref_norm", {"", "19237", "", "19238", ""}}}, "ok"},
        {"ledger in account blocks with subtotals", movement_sheets::ledger_in_account_blocks(), "mayor.xlsx", 1,
         {50.0, -30.0, 1000.0, -500.0, 25.0}, {1, 2, 2, 0}, 1, 5, "antiguos primero", {}, "ok"},
        {"ledger with account headings", movement_sheets::ledger_with_account_headings(), "mayor.xlsx", 1,
         {50.0, -30.0, 1000.0, 0.0, 25.0}, {0, 2, 0, 3}, 1, 3, "antiguos primero", {}, "warning"},
        {"negative debit column, newest first", movement_sheets::statement_with_negative_debits_newest_first(),
         "extracto.xlsx", 2, {-10.0, -50.5, 250.5, -200.0, 500.0}, {0, 0, 0, 0}, 1, 4, "recientes primero", {},
         "warning"},
        {"debit/credit letters on a statement", movement_sheets::statement_with_sign_letters(), "extracto.xlsx", 2,
         {500.0, -200.0, 250.5, -40.0}, {0, 0, 0, 0}, 1, -1, "", {}, "sin verificación"},
        {"debit/credit letters beside a balance, in the ledger's window", movement_sheets::letters_with_balance(false),
         "extracto.xlsx", 1, {500.0, -200.0, -40.0}, {0, 1, 0, 0}, 1, 3, "antiguos primero", {}, "ok"},
        {"dates without a year under a period", movement_sheets::yearless_dates_with_period(), "resumen.xlsx", 2,
         {500.0, -200.0, 10.0}, {0, 0, 0, 0}, 3, -1, "",
         {{"date", {"2024-09-02", "2024-09-15", "2024-02-29"}}}, "sin verificación"},
        {"dates without a year across New Year", movement_sheets::yearless_dates_over_new_year(false), "resumen.xlsx", 2,
         {80.0, 500.0, -12.0, -200.0, 45.0}, {0, 0, 0, 0}, 3, -1, "",
         {{"date", {"2025-12-10", "2025-12-28", "2025-12-31", "2026-01-03", "2026-01-14"}}}, "sin verificación"},
        {"cheque numbers in a column with blank cells", movement_sheets::cheques_with_blank_cells(), "banco.xlsx", 2,
         {-200.0, 500.0, -50.0}, {0, 0, 0, 0}, 1, -1, "", {{"ref", {"19237", "", "237"}}}, "sin verificación"},
        {"a unit price before the amount, an empty Monto", movement_sheets::price_before_amount(), "ventas.xlsx", 1,
         {30.0, 10.0}, {0, 0, 0, 0}, 1, -1, "", {}, "sin verificación"},
    };
    // All cases go to one running program, so an upload replaces what an earlier case left in the
    // same window.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HttpResponse r = upload(c.file_num, c.rows, c.filename);
        ASSERT_EQ(r.status, 200) << r.body;
        const Json reply = r.json();
        const Json& reading = reply["reading"];
        EXPECT_EQ(reading["status"], c.status) << reading.dump(1);
        EXPECT_EQ(reading["movements"], c.amounts.size());
        EXPECT_EQ(reading["skipped"], (Json{{"blank", c.skipped.blank},
                                            {"balance", c.skipped.balance},
                                            {"total", c.skipped.total},
                                            {"heading", c.skipped.heading}}));
        // The list must name as many rows as the counters add up to: for the account blocks 1 + 2
        // + 2 + 0 = 5.
        EXPECT_EQ(reading["skipped_rows"].size(),
                  static_cast<size_t>(c.skipped.blank + c.skipped.balance + c.skipped.total + c.skipped.heading));
        EXPECT_EQ(reading["without_date"], 0);
        EXPECT_EQ(reading["header"]["row"], c.header_row);
        if (c.balance_confirmed < 0) {
            EXPECT_TRUE(reading["balance_check"].is_null()) << reading["balance_check"].dump();
        } else {
            ASSERT_TRUE(reading["balance_check"].is_object()) << reading.dump(1);
            // Both counters are held to the same number, so a single movement that was checked and
            // not confirmed fails the case.
            EXPECT_EQ(reading["balance_check"]["checked"], c.balance_confirmed);
            EXPECT_EQ(reading["balance_check"]["confirmed"], c.balance_confirmed);
            EXPECT_EQ(reading["balance_check"]["order"], c.order);
        }
        EXPECT_EQ(server->get("/api/reading?file_num=" + std::to_string(c.file_num)).json(), reading);

        const Json state = server->get("/api/state").json();
        const Json& records = state["file" + std::to_string(c.file_num)]["records"];
        ASSERT_EQ(records.size(), c.amounts.size());
        for (size_t i = 0; i < c.amounts.size(); ++i) {
            SCOPED_TRACE(i);
            // Exact equality works because the amounts here are whole or end in .5, which a double
            // holds without rounding. A case with other cents would need a tolerance.
            EXPECT_EQ(records[i]["amount"].get<double>(), c.amounts[i]);
            EXPECT_FALSE(records[i]["date"].is_null());
            for (const auto& [field, values] : c.fields) EXPECT_EQ(records[i][field], values[i]) << field;
        }
    }
}

// Nothing is uploaded, so even a valid window number gives an error. A request without file_num is
// answered like an empty window, whereas 3 and uno are refused as windows that do not exist.
TEST_F(ReadingApi, GetReadingRefusals) {
    struct Case {
        const char* target;
        const char* error;
    };
    const Case cases[] = {
        {"/api/reading?file_num=1", "Archivo no cargado"},
        {"/api/reading", "Archivo no cargado"},
        {"/api/reading?file_num=3", "Ventana inexistente: file_num debe ser 1 o 2"},
        {"/api/reading?file_num=uno", "Ventana inexistente: file_num debe ser 1 o 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        HttpResponse r = server->get(c.target);
        EXPECT_EQ(r.status, 400);
        EXPECT_EQ(r.json()["error"], c.error);
    }
}

// The steps build on one another: a header choice that makes the sheet unreadable, one that
// repairs it, a mapping change that must keep it, and refusals that must leave the last report as
// it is.
TEST_F(ReadingApi, HeaderRowChoiceRebuildsColumnsMappingAndRecords) {
    ASSERT_EQ(upload(1, movement_sheets::statement_under_title_block(), "extracto.xlsx").status, 200);

    // The title line as header: unusable, and the page is told so.
    HttpResponse wrong = server->post_json("/api/set_mapping", Json{{"file_num", 1}, {"header_row", 2}});
    // A header row that gives no usable reading is still accepted with 200; the verdict is in the
    // report's status.
    ASSERT_EQ(wrong.status, 200) << wrong.body;
    Json w = wrong.json();
    EXPECT_EQ(w["reading"]["status"], "unusable");
    EXPECT_EQ(w["reading"]["header"]["chosen_by"], "usuario");
    EXPECT_EQ(w["columns"][0], "Fecha de generación del informe: 13/11/2025");
    EXPECT_EQ(server->get("/api/reading?file_num=1").json(), w["reading"]);

    // Row 4 fixes it; the mapping is detected for the new names.
    HttpResponse right = server->post_json("/api/set_mapping", Json{{"file_num", 1}, {"header_row", "4"}});
    // The row went out as the text "4" here and as the number 2 above, so both forms must be
    // taken.
    ASSERT_EQ(right.status, 200) << right.body;
    Json g = right.json();
    EXPECT_EQ(g["records_count"], 5);
    EXPECT_EQ(g["reading"]["status"], "ok");
    // No mapping was sent with the header row, so this name can only come from detection on row 4.
    // The state must then hold the same mapping as the reply.
    EXPECT_EQ(g["mapping"]["debe_col"], "Débito");
    EXPECT_EQ(g["columns"], (Json{"Fecha", "Descripción", "Comprobante", "Débito", "Crédito", "Saldo"}));
    EXPECT_EQ(g["preview"].size(), 5u);
    Json state = server->get("/api/state").json();
    EXPECT_EQ(state["file1"]["mapping"], g["mapping"]);
    EXPECT_EQ(state["file1"]["records"].size(), 5u);

    // A plain mapping change keeps the chosen header and says who chose it.
    Json mapping = g["mapping"];
    // Sends the mapping back unchanged and without header_row, which must not return the header to
    // automatic choice.
    HttpResponse plain = server->post_json("/api/set_mapping", Json{{"file_num", 1}, {"mapping", mapping}});
    ASSERT_EQ(plain.status, 200);
    EXPECT_FALSE(plain.json().contains("reading"));
    Json after = server->get("/api/reading?file_num=1").json();
    EXPECT_EQ(after["header"]["row"], 4);
    EXPECT_EQ(after["header"]["chosen_by"], "usuario");

    // Rows outside the sheet are refused and change nothing.
    for (Json bad : {Json(0), Json(13), Json("dos"), Json(-1)}) {
        // 0 and -1 lie before the first row, 13 is one past the sheet's 12 rows and dos is not a
        // number; all four get the same answer.
        SCOPED_TRACE(bad.dump());
        HttpResponse r = server->post_json("/api/set_mapping", Json{{"file_num", 1}, {"header_row", bad}});
        EXPECT_EQ(r.status, 400);
        EXPECT_EQ(r.json()["error"], "Fila de encabezado inválida: debe ser una fila de la hoja, de 1 a 12.");
    }
    EXPECT_EQ(server->get("/api/reading?file_num=1").json(), after);
}

// A statement whose extract repeats a deposit line without moving the
// balance: the balance breaks at that row until it is excluded by hand.
movement_sheets::Rows statement_with_a_repeated_line() {
    using movement_sheets::_;
    // After the first deposit the balance is 1500. The repeated line would need 2000 but prints
    // 1500 again, and the next rows follow on from there: 1500 - 200 = 1300, 1300 + 250.5 =
    // 1550.5. So the balance breaks at one row. Counted from 1 below the header, the opening
    // balance is row 1 and the repeated line row 3.
    return {
        {"Fecha", "Concepto", "Débito", "Crédito", "Saldo"},
        {_, "Saldo anterior", _, _, 1000.0},
        {"01/09/2025", "Depósito", _, 500.0, 1500.0},
        {"01/09/2025", "Depósito", _, 500.0, 1500.0},
        {"02/09/2025", "Pago", 200.0, _, 1300.0},
        {"03/09/2025", "Transferencia", _, 250.5, 1550.5},
    };
}

// The proofs of each reading as one text: kind, "+" holds or "-", the rows
// where it breaks.
std::string proofs_of(const Json& reading) {
    // A broken proof reads like running_balance-@3, one that holds like running_balance+. They are
    // joined in the report's order, so comparing the text also fixes the order and number of the
    // proofs. The rows use the same count as exclude_row's row_index.
    std::string out;
    for (const Json& p : reading["proofs"]) {
        if (!out.empty()) out += " ";
        out += p["kind"].get<std::string>() + (p["holds"].get<bool>() ? "+" : "-");
        for (const Json& r : p["break_rows"]) out += "@" + r.dump();
    }
    return out;
}

TEST_F(ReadingApi, ALineExcludedByHandAndBroughtBackRereadsTheProofs) {
    ASSERT_EQ(upload(2, statement_with_a_repeated_line(), "extracto.xlsx").status, 200);
    struct Step {
        const char* label;
        const char* path;
        Json body;
        size_t movements;
        double net;
        const char* first_id;
        const char* last_id;
        const char* proofs;
        const char* status;
        const char* logged;  // the log's last action
    };
    // The net starts at 500 + 500 - 200 + 250.5 = 1050.5, and with the opening 1000 that gives
    // 2050.5 against a closing 1550.5. Without row 3 the net is 550.5 and both proofs hold. The
    // ids follow the table row, not the place in the list: with three records left the last is
    // still A2_5. A step starts from what the one before it left, so their order matters.
    const Step steps[] = {
        {"as uploaded: the repeated line breaks the balance", nullptr, Json(), 4, 1050.5, "A2_2", "A2_5",
         "running_balance-@3 opening_closing-@3", "warning", "Carga de archivo"},
        {"the line excluded", "/api/exclude_row", Json{{"file_num", 2}, {"row_index", 3}}, 3, 550.5, "A2_2", "A2_5",
         "running_balance+ opening_closing+", "ok", "Exclusión de una línea"},
        {"brought back", "/api/exclude_row", Json{{"file_num", 2}, {"row_index", 3}, {"excluded", false}}, 4, 1050.5,
         "A2_2", "A2_5", "running_balance-@3 opening_closing-@3", "warning", "Línea incluida de nuevo"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        if (s.path) {
            HttpResponse r = server->post_json(s.path, s.body);
            ASSERT_EQ(r.status, 200) << r.body;
        }
        const Json reading = server->get("/api/reading?file_num=2").json();
        EXPECT_EQ(reading["movements"], s.movements);
        EXPECT_EQ(reading["totals"]["net"], s.net);
        EXPECT_EQ(proofs_of(reading), s.proofs) << reading.dump(1);
        EXPECT_EQ(reading["status"], s.status);
        const Json records = server->get("/api/state").json()["file2"]["records"];
        ASSERT_EQ(records.size(), s.movements);
        EXPECT_EQ(records.front()["id"], s.first_id);
        EXPECT_EQ(records.back()["id"], s.last_id);
        EXPECT_EQ(records.front()["amount"], 500.0);
        EXPECT_EQ(records.back()["amount"], 250.5);
        // The last entry must be the one for this step's action, so the GET requests made just
        // above must not add entries after it.
        const Json log = server->get("/api/log").json();
        ASSERT_FALSE(log["entries"].empty());
        EXPECT_EQ(log["entries"].back()["action"], s.logged) << log.dump(1);
    }
    Json reading = server->get("/api/reading?file_num=2").json();
    EXPECT_TRUE(reading["excluded"].empty());

    // Excluded, the row is listed with its text.
    ASSERT_EQ(server->post_json("/api/exclude_row", Json{{"file_num", 2}, {"row_index", 3}}).status, 200);
    reading = server->get("/api/reading?file_num=2").json();
    // row_index counts from the first row below the header and row from the top of the sheet; with
    // the header in row 1 they differ by one, 3 and 4.
    EXPECT_EQ(reading["excluded"], (Json::array({Json{{"row_index", 3}, {"row", 4}, {"text", "Depósito"}}})));
    EXPECT_EQ(server->get("/api/state").json()["file2"]["mapping"]["excluded_rows"], Json::array({3}));

    // Refusals change nothing.
    struct Refusal {
        Json body;
        const char* error;
    };
    // The answers depend on row 3 being excluded at this point, which is why excluding it again
    // finds no movement there. Row 1 is in range but holds the opening balance, not a movement.
    // Row 2 is a movement that was not excluded, so it cannot be brought back.
    const Refusal refusals[] = {
        {Json{{"file_num", 2}, {"row_index", 0}}, "Fila inválida: \"row_index\" debe ser una fila de la tabla, de 1 a 5."},
        {Json{{"file_num", 2}, {"row_index", "tres"}}, "Fila inválida: \"row_index\" debe ser una fila de la tabla, de 1 a 5."},
        {Json{{"file_num", 2}, {"row_index", 1}}, "La fila 1 no es un movimiento leído."},
        {Json{{"file_num", 2}, {"row_index", 3}}, "La fila 3 no es un movimiento leído."},
        {Json{{"file_num", 2}, {"row_index", 2}, {"excluded", false}}, "La fila 2 no está excluida."},
        {Json{{"file_num", 1}, {"row_index", 2}}, "Archivo no cargado"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.body.dump());
        HttpResponse reply = server->post_json("/api/exclude_row", r.body);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.json()["error"], r.error);
    }
    EXPECT_EQ(server->get("/api/reading?file_num=2").json(), reading);
}

// Acceptance is a flag beside the status and does not alter it. The test gives it, changes the
// mapping without losing it, loses it through an exclusion, then gives and withdraws it by
// request.
TEST_F(ReadingApi, AnAcceptedReadingStaysAcceptedUntilItsMovementsChange) {
    ASSERT_EQ(upload(2, statement_with_a_repeated_line(), "extracto.xlsx").status, 200);
    EXPECT_EQ(server->get("/api/reading?file_num=2").json()["accepted"], false);
    HttpResponse r = server->post_json("/api/accept_reading", Json{{"file_num", 2}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json()["reading"]["accepted"], true);
    EXPECT_EQ(r.json()["reading"]["status"], "warning");  // accepted, not proved
    EXPECT_EQ(server->get("/api/reading?file_num=2").json()["accepted"], true);
    EXPECT_EQ(server->get("/api/log").json()["entries"].back()["action"], "Lectura aceptada");

    // A change of mapping that reads the same movements keeps it.
    Json mapping = server->get("/api/state").json()["file2"]["mapping"];
    // The whole mapping goes back with this one field set; the other fields stay as the state gave
    // them.
    mapping["ref_col"] = nullptr;
    ASSERT_EQ(server->post_json("/api/set_mapping", Json{{"file_num", 2}, {"mapping", mapping}}).status, 200);
    EXPECT_EQ(server->get("/api/reading?file_num=2").json()["accepted"], true);

    // Excluding a line changes the movements: the acceptance lapses.
    ASSERT_EQ(server->post_json("/api/exclude_row", Json{{"file_num", 2}, {"row_index", 3}}).status, 200);
    // No request withdrew it: the flag fell back by itself when the exclusion took the movements
    // from 4 to 3.
    EXPECT_EQ(server->get("/api/reading?file_num=2").json()["accepted"], false);

    // Accepted again so that the next request has something to withdraw. Leaving out the accepted
    // key means accept; false takes it back, and the log records that as an action of its own.
    ASSERT_EQ(server->post_json("/api/accept_reading", Json{{"file_num", 2}}).status, 200);
    r = server->post_json("/api/accept_reading", Json{{"file_num", 2}, {"accepted", false}});
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.json()["reading"]["accepted"], false);
    EXPECT_EQ(server->get("/api/log").json()["entries"].back()["action"], "Aceptación de la lectura retirada");
    EXPECT_EQ(server->post_json("/api/accept_reading", Json{{"file_num", 1}}).json()["error"], "Archivo no cargado");
}

TEST_F(ReadingApi, YearAskedOnceThroughTheMapping) {
    HttpResponse r = upload(1, movement_sheets::yearless_dates_alone(), "mayor.xlsx");
    ASSERT_EQ(r.status, 200);
    Json reply = r.json();
    // This check must come before the one for null: reply is not const, so indexing a missing
    // date_year would insert a null and the second check would pass by itself.
    EXPECT_TRUE(reply["mapping"].contains("date_year"));
    EXPECT_TRUE(reply["mapping"]["date_year"].is_null());
    EXPECT_EQ(reply["reading"]["status"], "unusable");
    Json mapping = reply["mapping"];
    // The year goes in through the mapping the upload returned, so the sheet is read again without
    // a second upload.
    mapping["date_year"] = 2025;
    ASSERT_EQ(server->post_json("/api/set_mapping", Json{{"file_num", 1}, {"mapping", mapping}}).status, 200);
    Json state = server->get("/api/state").json();
    EXPECT_EQ(state["file1"]["records"][0]["date"], "2025-09-02");
    // The year makes the sheet readable, not proved, so the status moves from unusable to "sin
    // verificación" and not to ok.
    EXPECT_EQ(server->get("/api/reading?file_num=1").json()["status"], "sin verificación");
}

}  // namespace
