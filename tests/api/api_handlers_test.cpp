// The JSON API handlers called directly on a state: uploads, mapping
// changes and the matching requests, with the state checked unchanged after
// every refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/api.h"
#include "api/json_writer.h"
#include "api/request_fields.h"
#include "crear_ejemplos_prueba/samples.h"
#include "support/base64_text.h"
#include "support/pdf_test_builder.h"

using namespace recon;
namespace fs = std::filesystem;

namespace {

using testing_support::base64;

// Binary mode keeps the workbook's bytes exact. A file that cannot be opened gives an empty
// string, not an error, so a missing sample shows only once a test uploads it.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The refusal tests take this text before and after a call and compare the two strings, so a
// change counts only if the state reply shows it.
std::string state_json(const AppState& s) { return api_state(s).body; }

Json reply_json(const Reply& r) { return Json::parse(r.body); }

// The encoded samples are static and shared by the whole suite, while `state` belongs to the
// fixture object. GoogleTest builds a new object per test, so each test starts with empty windows
// and match numbering of its own.
class ApiHandlers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps apart test processes running at the same time: without it, one
        // could delete the directory while another still reads its samples.
        dir = fs::temp_directory_path() / ("api_handlers_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        generate_samples(dir);
        ledger_b64 = base64(read_file(dir / SAMPLE_LEDGER_NAME));
        bank_b64 = base64(read_file(dir / SAMPLE_BANK_NAME));
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    // Sends the same JSON fields a client would and keeps only the reply, dropping the rest of the
    // handler's result. Exceptions from the handler pass through to the test.
    Reply upload(int n, const std::string& b64, const std::string& name) {
        return api_upload(state, Json{{"file_num", n}, {"filename", name}, {"content_b64", b64}}).reply;
    }
    // A failed ASSERT leaves only this helper, not the test that called it, which then runs on
    // with whatever was loaded.
    void load_both() {
        ASSERT_EQ(upload(1, ledger_b64, "Mayor.xlsx").status, 200);
        ASSERT_EQ(upload(2, bank_b64, "Banco.xlsx").status, 200);
    }

    static inline fs::path dir;
    static inline std::string ledger_b64, bank_b64;
    AppState state;
};

// A window holding one table with an "Importe" column of the given values.
void load_amounts(AppState& s, int n, const std::vector<double>& amounts) {
    // The table goes straight into the window without an upload, so no records are built here; the
    // later api_set_mapping call has to produce them from the column.
    CellTable t;
    std::vector<CellValue> col;
    for (double a : amounts) col.emplace_back(a);
    t.add_column("Importe", ColumnKind::real, col);
    LoadedFile f;
    f.filename = "montos.xlsx";
    f.sheets.sheets.emplace_back("Hoja", std::move(t));
    // Must equal the name given to the sheet above, since this is how the window points at its
    // table.
    f.current_sheet = "Hoja";
    s.file(n) = std::move(f);
}

}  // namespace

TEST_F(ApiHandlers, UploadReplyPreviewAndStoredWindow) {
    Reply r = upload(1, ledger_b64, "Mayor.xlsx");
    ASSERT_EQ(r.status, 200) << r.body;
    // rfind with position 0 can match only at the start, so this is a "starts with" check. The raw
    // text is compared, not parsed JSON, so that field order and the spaces after colons and
    // commas are checked too.
    EXPECT_EQ(r.body.rfind(R"({"success": true, "filename": "Mayor.xlsx", "sheet_names": ["Sheet1"], )"
                                         R"("current_sheet": "Sheet1", "columns": ["Fecha", "Asiento")", 0),
              0u)
        << r.body;
    Json j = reply_json(r);
    // All 13 rows are counted and become records, while the preview stops at the first five.
    EXPECT_EQ(j["total_rows"], 13);
    EXPECT_EQ(j["records_count"], 13);
    ASSERT_EQ(j["preview"].size(), 5u);
    // Preview cells are text, whatever the column holds: the debit arrives as "450000" and the
    // empty side as "0.0".
    EXPECT_EQ(j["preview"][0].dump(),
              R"({"Fecha":"02/09/2025","Asiento":"101","Concepto":"Cobranza Factura A-0012 Cliente Orbez",)"
              R"("Nro_Comprobante":"REC-901","Debe":"450000","Haber":"0.0"})");
    EXPECT_EQ(j["mapping"]["amount_mode"], "debe_haber");
    EXPECT_EQ(state.file1.filename, "Mayor.xlsx");
    EXPECT_EQ(state.file1.records.size(), 13u);
    EXPECT_TRUE(state.file2.records.empty());
}

TEST_F(ApiHandlers, UploadWindowNumberForms) {
    struct Case {
        Json file_num;
        // The window each form must select: 2.7 is cut to 2, true counts as 1, and the blanks
        // around " 2 " are ignored.
        int window;
    } cases[] = {{Json("2"), 2}, {Json(2.7), 2}, {Json(true), 1}, {Json(" 2 "), 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file_num.dump());
        // A new state per case, so that a window filled by an earlier form cannot make a later one
        // pass.
        AppState s;
        Reply r = api_upload(s, Json{{"file_num", c.file_num}, {"content_b64", bank_b64}}).reply;
        ASSERT_EQ(r.status, 200) << r.body;
        // No filename is sent, so the window number supplies it: window 2 gives "Archivo_2.xlsx".
        EXPECT_EQ(s.file(c.window).filename, "Archivo_" + std::to_string(c.window) + ".xlsx");
        // 3 minus the window is the other window (3 - 2 = 1, 3 - 1 = 2), which must stay empty.
        EXPECT_TRUE(s.file(3 - c.window).records.empty());
    }
}

TEST_F(ApiHandlers, UploadRefusalsChangeNothing) {
    load_both();
    // Matching first puts groups and matched statuses into the state, so a refused upload that
    // cleared them would show in the comparison.
    api_auto_reconcile(state, Json::object());
    const std::string before = state_json(state);

    // Null, zero, false and empty containers all count as empty content, and the refusal comes
    // back as a normal 400 reply, not as an exception.
    for (const Json& content : {Json(nullptr), Json(""), Json(0), Json::array(), Json::object(), Json(false)}) {
        SCOPED_TRACE(content.dump());
        Reply r = api_upload(state, Json{{"file_num", 2}, {"content_b64", content}}).reply;
        EXPECT_EQ(r.status, 400);
        EXPECT_EQ(r.body, R"({"success": false, "error": "Contenido de archivo vacío."})");
    }
    EXPECT_EQ(api_upload(state, Json::object()).reply.status, 400);

    // The content is a valid workbook here, so only the window number can be the cause. The text
    // "1.0" is refused although the number 2.7 is accepted: text has to be a whole number.
    for (const Json& n : {Json("dos"), Json(nullptr), Json(3), Json(0), Json("1.0"), Json::array()}) {
        SCOPED_TRACE(n.dump());
        EXPECT_THROW(api_upload(state, Json{{"file_num", n}, {"content_b64", ledger_b64}}).reply, BadRequest);
    }
    // Here the request body itself is an array, so there are no fields to look up.
    EXPECT_THROW(api_upload(state, Json::array({1})).reply, BadRequest);

    // Mistakes in the request's own fields are the client's: 400. A file
    // that cannot be read is 500, its message after a prefix saying what
    // the file is.
    struct Failing {
        Json content;
        Json name;
        int status;
        const char* error_start;
    } failing[] = {
        {Json(base64("this is not a workbook")), Json("x.xlsx"), 500, "Error al procesar Excel: "},
        {Json(base64("%PDF-1.4 cut short")), Json("x.xlsx"), 500, "Error al procesar el PDF: "},
        {Json("abc"), Json("x.xlsx"), 400, "Contenido de archivo ilegible: Base64"},
        {Json("añb"), Json("x.xlsx"), 400, "Contenido de archivo ilegible: Base64"},
        {Json(ledger_b64), Json(5), 400, "Nombre de archivo inválido: "},
        {Json(12345), Json("x.xlsx"), 400, "Contenido de archivo inválido: "},
    };
    for (const auto& f : failing) {
        SCOPED_TRACE(f.name.dump() + " " + f.content.dump().substr(0, 30));
        Reply r;
        // Some of these failures are returned as a reply and others are thrown. Passing the thrown
        // ones through failure_reply gives both the same shape, so one set of checks serves for
        // all.
        try {
            r = api_upload(state, Json{{"file_num", 2}, {"filename", f.name}, {"content_b64", f.content}}).reply;
        } catch (const Failure& e) {
            r = failure_reply(e);
        }
        EXPECT_EQ(r.status, f.status);
        Json j = reply_json(r);
        EXPECT_EQ(j["success"], false);
        EXPECT_EQ(j["error"].get<std::string>().rfind(f.error_start, 0), 0u) << j["error"];
    }
    // Compared once, after all the refusals above, against the text taken before the first of
    // them.
    EXPECT_EQ(state_json(state), before);
}

TEST_F(ApiHandlers, UploadResetsMatchesOfBothWindows) {
    load_both();
    Json auto_reply = reply_json(api_auto_reconcile(state, Json::object()).reply);
    // Makes sure there is something to reset; with no groups the checks below would pass without
    // proving anything.
    ASSERT_EQ(auto_reply["groups_created"], 8);
    ASSERT_EQ(upload(2, bank_b64, "Banco2.xlsx").status, 200);
    // Only window 2 is uploaded again, yet the records of window 1 must return to pending too,
    // because a group ties records of both windows together.
    for (const auto* f : {&state.file1, &state.file2})
        for (const auto& r : f->records) EXPECT_EQ(r.status, STATUS_PENDING);
    // Numbering starts over as well: after eight groups the next number would otherwise be 9.
    EXPECT_EQ(state.next_match_id, 1);
    EXPECT_EQ(state.match_groups.size(), 0u);
}

TEST_F(ApiHandlers, SetMappingRules) {
    EXPECT_EQ(api_set_mapping(state, Json{{"file_num", 2}}).reply.body,
              R"({"success": false, "error": "Archivo no cargado"})");
    load_both();
    // A window number of 3 gets the same "not loaded" reply as an empty window, whereas an upload
    // with that number throws.
    EXPECT_EQ(api_set_mapping(state, Json{{"file_num", 3}}).reply.body, R"({"success": false, "error": "Archivo no cargado"})");
    api_auto_reconcile(state, Json::object());
    const std::string before = state_json(state);
    EXPECT_THROW(api_set_mapping(state, Json{{"file_num", "dos"}}).reply, BadRequest);
    EXPECT_THROW(api_set_mapping(state, Json{{"file_num", 1}, {"sheet_name", Json::array({1})}}).reply, BadRequest);
    EXPECT_THROW(api_set_mapping(state, Json{{"file_num", 1}, {"mapping", "x"}}).reply, BadRequest);
    EXPECT_THROW(api_set_mapping(state, Json{{"file_num", 1}, {"mapping", nullptr}}).reply, BadRequest);
    EXPECT_EQ(state_json(state), before);

    // Unknown sheet: the current one stays; the mapping is stored as received.
    Json mapping = Json::parse(R"({"amount_mode": "single", "amount_col": "Importe", "nota": "revisar"})");
    Reply r = api_set_mapping(state, Json{{"file_num", 2}, {"sheet_name", "Otra"}, {"mapping", mapping}}).reply;
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body, R"({"success": true, "records_count": 11, "total_amount": 2431690.75})");
    EXPECT_EQ(state.file2.current_sheet, "Sheet1");
    // The "nota" key has no part in reading amounts but must survive, and the search in the state
    // text below also fixes the order of the keys.
    EXPECT_EQ(state.file2.mapping, mapping);
    EXPECT_NE(state_json(state).find(R"("mapping": {"amount_mode": "single", "amount_col": "Importe", "nota": "revisar"})"),
              std::string::npos);
    // Changing the mapping of window 2 drops every group, so the records of window 1 become
    // pending again although its own mapping did not change.
    EXPECT_EQ(state.match_groups.size(), 0u);
    for (const auto& rec : state.file1.records) EXPECT_EQ(rec.status, STATUS_PENDING);
}

TEST_F(ApiHandlers, SetMappingTotalAmountForms) {
    struct Case {
        std::vector<double> amounts;
        // The exact text expected. Adding 0.1, 0.2 and 0.3 as doubles gives 0.6000000000000001, so
        // "0.6" needs rounding. Two zero amounts give "0.0", but no records at all give "0".
        const char* total;
    } cases[] = {
        {{0.1, 0.2, 0.3}, "0.6"},
        {{0.0, 0.0}, "0.0"},
        {{}, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        AppState s;
        load_amounts(s, 1, c.amounts);
        // No file_num is sent, so this also relies on window 1 being the default.
        Reply r = api_set_mapping(s, Json{{"mapping", {{"amount_col", "Importe"}}}}).reply;
        EXPECT_EQ(r.body, std::string(R"({"success": true, "records_count": )") + std::to_string(c.amounts.size()) +
                              R"(, "total_amount": )" + c.total + "}");
    }
}

TEST_F(ApiHandlers, AutoReconcileFields) {
    load_both();
    const std::string before = state_json(state);
    for (const Json& t : {Json("tres"), Json("2.5"), Json(nullptr), Json::array(), Json::object()}) {
        SCOPED_TRACE(t.dump());
        EXPECT_THROW(api_auto_reconcile(state, Json{{"tolerance_days", t}}).reply, BadRequest);
    }
    EXPECT_EQ(state_json(state), before);

    // Tolerance -1: pass 2 takes only undated pairs, so every dated pair goes
    // to the any-date pass and says so.
    Json j = reply_json(api_auto_reconcile(state, Json{{"tolerance_days", "-1"}, {"match_by_ref", "false"}}).reply);
    EXPECT_EQ(j["groups_created"], 8);
    EXPECT_EQ(state.match_groups.find("M-0001")->reason, "Coincidencia por Importe ($450,000.00) (sin fecha)");
    EXPECT_EQ(state.match_groups.find("M-0002")->reason,
              "Coincidencia por Importe ($125,000.00) (dif. fecha: 1 días, sin filtro)");
    // Eight groups took the numbers 1 to 8.
    EXPECT_EQ(state.next_match_id, 9);

    // Two empty windows are not an error: the reply is a success with zero groups.
    AppState empty;
    const std::string body = api_auto_reconcile(empty, Json::object()).reply.body;
    EXPECT_EQ(body.rfind(R"({"success": true, "message": "Conciliación automática ejecutada: se crearon 0 grupos de cruce.", )"
                         R"("groups_created": 0, "summary": {)", 0),
              0u)
        << body;
}

TEST_F(ApiHandlers, ManualMatchSelections) {
    load_both();
    api_auto_reconcile(state, Json::object());
    const std::string before = state_json(state);
    for (const Json& sel : {Json(nullptr), Json(5), Json::array({Json::array({"A1_5"})}), Json::array({Json::object()})}) {
        SCOPED_TRACE(sel.dump());
        EXPECT_THROW(api_manual_match(state, Json{{"selected_ids_1", sel}, {"selected_ids_2", {"A2_5"}}}).reply, BadRequest);
    }
    // A bare text in place of a list does not throw like the values above; it counts as nothing
    // selected and gets the 400 reply.
    Reply text = api_manual_match(state, Json{{"selected_ids_1", "A1_5"}, {"selected_ids_2", {"A2_5"}}}).reply;
    EXPECT_EQ(text.status, 400);
    EXPECT_EQ(reply_json(text)["error"], "Debe seleccionar al menos un comprobante en cada ventana.");
    EXPECT_EQ(state_json(state), before);

    // Unknown and non-text identifiers are kept as sent.
    Reply ok = api_manual_match(state, Json{{"selected_ids_1", {"A1_5", "A1_6", "A1_7", "A1_99", 7}},
                                            {"selected_ids_2", {"A2_5"}}}).reply;
    ASSERT_EQ(ok.status, 200) << ok.body;
    Json g = reply_json(ok)["group_info"];
    EXPECT_EQ(g["items_1"].dump(), R"(["A1_5","A1_6","A1_7","A1_99",7])");
    // Five identifiers were sent for window 1, but "A1_99" and 7 match no record, so the reason
    // counts 3 while items_1 keeps all 5.
    EXPECT_EQ(g["reason"], "Conciliación manual (3 a 1 partidas)");
    // The automatic run used M-0001 to M-0008, so the manual group is M-0009.
    EXPECT_EQ(state.match_groups.find("M-0009")->items_1.size(), 5u);
}

TEST_F(ApiHandlers, UnmatchFields) {
    load_both();
    api_auto_reconcile(state, Json::object());
    const std::string before = state_json(state);
    for (const Json& id : {Json(""), Json(nullptr), Json(0), Json::array(), Json(false)}) {
        SCOPED_TRACE(id.dump());
        EXPECT_EQ(api_unmatch(state, Json{{"match_id", id}}).reply.body,
                  R"({"success": false, "error": "ID de grupo no especificado."})");
    }
    EXPECT_EQ(api_unmatch(state, Json::object()).reply.status, 400);
    EXPECT_THROW(api_unmatch(state, Json{{"match_id", Json::array({"M-0001"})}}).reply, BadRequest);
    EXPECT_THROW(api_unmatch(state, Json{{"match_id", Json{{"a", 1}}}}).reply, BadRequest);
    EXPECT_EQ(state_json(state), before);

    // A group that does not exist is refused, with nothing to save.
    for (const Json& id : {Json(5), Json("M-0999"), Json("m-0001")}) {
        SCOPED_TRACE(id.dump());
        ActionReply missing = api_unmatch(state, Json{{"match_id", id}});
        EXPECT_EQ(missing.reply.status, 400);
        EXPECT_EQ(reply_json(missing.reply)["error"], "No existe el grupo " + (id.is_string() ? id.get<std::string>() : "5") + ".");
        EXPECT_FALSE(missing.record);
    }
    EXPECT_EQ(state_json(state), before);
    EXPECT_EQ(state.match_groups.size(), 8u);

    ActionReply undone = api_unmatch(state, Json{{"match_id", "M-0001"}});
    EXPECT_EQ(reply_json(undone.reply)["message"], "Grupo M-0001 desvinculado.");
    // An ASSERT, because the next line dereferences the record and must not run without one.
    ASSERT_TRUE(undone.record);
    EXPECT_EQ(undone.record->groups_removed, std::vector<std::string>{"M-0001"});
    EXPECT_EQ(state.match_groups.size(), 7u);
}

TEST_F(ApiHandlers, PdfStatementsByName) {
    pdftest::PageBuilder statement;
    statement.text(40, 60, "Banco Ejemplo S.A. - Extracto de cuenta");
    for (int i = 0; i < 6; ++i)
        statement.text(40, 100 + 14.0 * i,
                       "0" + std::to_string(i + 1) + "/09/2025 Transferencia " + std::to_string(i) + " 1.50" +
                           std::to_string(i) + ",25");
    Reply ok = upload(2, base64(pdftest::build_pdf({statement.done()})), "EXTRACTO.PDF");
    ASSERT_EQ(ok.status, 200) << ok.body;
    Json j = reply_json(ok);
    EXPECT_EQ(j["sheet_names"], Json::array({"Movimientos_PDF"}));
    EXPECT_EQ(j["records_count"], 6);
    EXPECT_EQ(j["preview"].size(), 5u);
    EXPECT_EQ(state.file2.records[0].date.value_or(""), "2025-09-01");
    EXPECT_EQ(state.file2.records[2].abs_amount, 1502.25);

    const std::string before = state_json(state);
    // A readable PDF with no movement line. The upload fails with 500 and the statement loaded
    // above must stay in window 2.
    pdftest::PageBuilder title_only;
    title_only.text(40, 60, "Resumen sin movimientos");
    Reply none = upload(2, base64(pdftest::build_pdf({title_only.done()})), "vacio.pdf");
    EXPECT_EQ(none.status, 500);
    EXPECT_EQ(reply_json(none)["error"],
              "Error al procesar el PDF: No se encontraron movimientos en el PDF: se leyó 1 página con 1 "
              "línea de texto, 0 con fecha y 0 con importes, pero ninguna con fecha e importe. Se espera una "
              "línea por movimiento con su fecha (05/09/2025, 05/09, 5 sep 2025) y su importe (1.234,56 o "
              "1,234.56).");
    EXPECT_EQ(state_json(state), before);
}

// A mapping is checked where the request enters: a year that is not one is
// refused with its reason, never read as no year.
TEST_F(ApiHandlers, AMappingWithABadYearIsRefused) {
    load_both();
    // A copy of the mapping the upload detected. Each case below changes one field of it, so that
    // field alone can cause the refusal.
    const Json mapping = state.file1.mapping;
    const std::string before = state_json(state);
    for (const Json& year : {Json("2024x"), Json("02024"), Json("0"), Json(0), Json(10000), Json(""), Json(2024.5),
                             Json("20 24"), Json::array({2024})}) {
        SCOPED_TRACE(year.dump());
        Json m = mapping;
        m["date_year"] = year;
        try {
            api_set_mapping(state, Json{{"file_num", 1}, {"mapping", m}});
            // Reached only when nothing was thrown. EXPECT_THROW would not do here, since the
            // kind, message and status of the failure are checked as well.
            ADD_FAILURE() << "accepted";
        } catch (const Failure& e) {
            EXPECT_EQ(e.kind, FailureKind::client_error);
            EXPECT_EQ(std::string(e.what()).rfind("Año inválido: ", 0), 0u) << e.what();
            EXPECT_EQ(failure_reply(e).status, 400);
        }
        EXPECT_EQ(state_json(state), before);
    }
    for (const auto& [key, value] :
         {std::pair<const char*, Json>{"date_col", 5}, {"amount_mode", "dos"}, {"date_period", "2025-09"}}) {
        SCOPED_TRACE(key);
        Json m = mapping;
        m[key] = value;
        EXPECT_THROW(api_set_mapping(state, Json{{"file_num", 1}, {"mapping", m}}), Failure);
    }
    // Null means no year was given and is accepted, unlike the empty text refused above; blanks
    // around a year are ignored.
    for (const Json& year : {Json(2024), Json("2024"), Json(" 2025 "), Json(nullptr)}) {
        SCOPED_TRACE(year.dump());
        Json m = mapping;
        m["date_year"] = year;
        EXPECT_EQ(api_set_mapping(state, Json{{"file_num", 1}, {"mapping", m}}).reply.status, 200);
    }
}

// The file's content chooses its reader, whatever its name says.
TEST_F(ApiHandlers, TheReaderIsChosenByContent) {
    pdftest::PageBuilder statement;
    statement.text(40, 60, "Banco Ejemplo S.A. - Extracto de cuenta");
    for (int i = 0; i < 6; ++i)
        statement.text(
            40, 100 + 14.0 * i,
            "0" + std::to_string(i + 1) + "/09/2025 Pago " + std::to_string(i) + " 2.00" + std::to_string(i) + ",50");
    const std::string pdf_b64 = base64(pdftest::build_pdf({statement.done()}));
    struct Case {
        std::string content;
        std::string name;
        // Empty when the case only requires that the sheet is not the one the PDF reader creates.
        std::string first_sheet;
        size_t records;
    } cases[] = {
        {pdf_b64, "extracto.xls", "Movimientos_PDF", 6},
        {pdf_b64, "extracto", "Movimientos_PDF", 6},
        {ledger_b64, "mayor.pdf", "", 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case loads window 1 again, so the record counts 6, 6 and 13 also show that an
        // upload replaces the earlier records and does not add to them.
        Reply r = upload(1, c.content, c.name);
        ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
        Json j = reply_json(r);
        if (!c.first_sheet.empty()) {
            EXPECT_EQ(j["sheet_names"], Json::array({c.first_sheet}));
        } else {
            EXPECT_NE(j["sheet_names"][0], "Movimientos_PDF");
        }
        EXPECT_EQ(state.file1.records.size(), c.records);
    }
}
