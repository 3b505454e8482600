// Statement PDFs through the upload request: every layout the reader knows
// gives the right movements as records (count, dates, signed amounts and
// their total), the sheets of a statement with several sections, a Saldo
// column wherever the PDF prints balances, and a reading report whose
// balance check confirms every movement those balances can check and whose
// opening and closing balances join the movements read.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "api/api.h"
#include "state/state.h"
#include "support/base64_text.h"
#include "support/pdf_test_builder.h"
#include "support/statement_pdfs.h"

using namespace recon;

namespace {

struct Movement {
    const char* date;  // YYYY-MM-DD
    double amount;
};

// Built by position in the case table, so the member order is part of each case: in true, 3,
// 412530.40 the values are saldo, balance_checked and opening. A new member goes at the end with a
// default; placed earlier it would shift the values written after it.
struct UploadCase {
    // Also becomes the last part of the test's name, so it must be unique in the table and hold
    // nothing but letters, digits and underscores.
    const char* name;
    std::vector<pdftest::Page> pages;
    // In the order the upload reply lists them. The window opens on the first, and each later name
    // needs its own entry in more_sheets.
    std::vector<std::string> sheets;
    std::vector<Movement> movements;  // of the first sheet
    bool saldo;                       // the first sheet has a Saldo column
    // Movements the reading report's balance check takes: every one that
    // has a balance before it (the opening balance counts). All confirmed.
    size_t balance_checked;
    // The opening and closing balances printed outside the table; when both
    // are, the opening one plus the movements gives the closing one.
    std::optional<double> opening = std::nullopt, closing = std::nullopt;
    // The movements of the following sheets, picked one after another.
    std::vector<std::vector<Movement>> more_sheets = {};
    // A text the reading report's warnings must hold (the balances do not
    // join the movements read), when not empty.
    std::string warning = "";
};

// Count, dates, signed amounts and their total of the window's records.
void check_records(const RecordList& records, const std::vector<Movement>& want) {
    // A failed ASSERT in this helper leaves the helper, not the test that called it. It has to
    // come before the loop, which indexes want by the size of records.
    ASSERT_EQ(records.size(), want.size());
    // The total catches small drifts that pass row by row: seven amounts each 0.0009 too high stay
    // inside the row tolerance, but their sum is 0.0063 off and fails.
    double total = 0, want_total = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].date.value_or("(none)"), want[i].date);
        EXPECT_NEAR(records[i].amount, want[i].amount, 0.001);
        total += records[i].amount;
        want_total += want[i].amount;
    }
    EXPECT_NEAR(total, want_total, 0.001);
}

// Turns a null into nullopt, so a case that names no balance demands that the report gives none.
// The optionals are compared with plain equality, without the 0.001 tolerance used for amounts.
std::optional<double> balance_of(const Json& value) {
    return value.is_number() ? std::optional<double>(value.get<double>()) : std::nullopt;
}

// GoogleTest makes a separate test of each UploadCase, so a layout that fails neither stops nor
// hides the others.
class PdfUpload : public ::testing::TestWithParam<UploadCase> {};

// Runs in process: the pages are built into a PDF, encoded and handed to api_upload with no server
// between. The outcome is read from two places, the reply (sheets, columns, report) and the
// window's state (records), and both must agree with the case.
TEST_P(PdfUpload, GivesTheStatementsMovements) {
    const UploadCase& c = GetParam();
    AppState state;
    Reply reply = api_upload(state, Json{{"file_num", 2},
                                         {"filename", "extracto.pdf"},
                                         {"content_b64", testing_support::base64(pdftest::build_pdf(c.pages))}}).reply;
    ASSERT_EQ(reply.status, 200) << reply.body;
    Json j = Json::parse(reply.body);
    EXPECT_EQ(j["sheet_names"], Json(c.sheets));
    check_records(state.file2.records, c.movements);
    // Checked both ways: a case with saldo false also fails if a Saldo column turns up, for
    // instance one made from balances printed in page headers.
    bool has_saldo = false;
    for (const auto& col : j["columns"]) has_saldo = has_saldo || col == "Saldo";
    EXPECT_EQ(has_saldo, c.saldo);
    // The reading report: the balance confirms every movement it can check.
    const Json& reading = j["reading"];
    // The report speaks of the sheet in use, so for two_currencies it counts the two movements in
    // pesos, not all four.
    EXPECT_EQ(reading["movements"], c.movements.size());
    EXPECT_EQ(reading["without_date"], 0);
    // A Saldo column and a balance check go together. Without the column the check must be null,
    // even where an opening and a closing balance are printed outside the table.
    if (c.saldo) {
        ASSERT_TRUE(reading["balance_check"].is_object()) << reading.dump(1);
        // The number can be lower than the count of movements. zero_balance_debit has an opening
        // balance, so 3 of 3 are checked; zero_balance_debit_first has the same movements without
        // one, so the first has nothing before it and 2 are checked.
        EXPECT_EQ(reading["balance_check"]["checked"], c.balance_checked) << reading["balance_check"].dump();
        EXPECT_EQ(reading["balance_check"]["confirmed"], c.balance_checked);
        EXPECT_TRUE(reading["balance_check"]["breaks"].empty());
        for (const auto& w : reading["warnings"])
            EXPECT_EQ(w.get<std::string>().find("no coincide"), std::string::npos) << w;
    } else {
        EXPECT_TRUE(reading["balance_check"].is_null());
    }
    // Balances printed outside the table, and the final check they allow.
    EXPECT_EQ(balance_of(reading["reader"]["opening_balance"]), c.opening);
    EXPECT_EQ(balance_of(reading["reader"]["closing_balance"]), c.closing);
    if (c.warning.empty()) {
        // Tests the case table itself, not the reader: a mistyped amount shows up here. For
        // trailing_minus_and_millions, 4000000 - 6227 + 133138000 = 137131773. The tolerance
        // absorbs the rounding of the sum.
        if (c.opening && c.closing) {
            double sum = 0;
            for (const Movement& m : c.movements) sum += m.amount;
            EXPECT_NEAR(*c.opening + sum, *c.closing, 0.001);
        }
        for (const auto& w : reading["warnings"])
            EXPECT_EQ(w.get<std::string>().find("falta o sobra"), std::string::npos) << w;
    } else {
        // One warning holding the text is enough; others may stand beside it. In
        // closing_balance_disagrees, 1000 - 100 + 50 gives 950 while the closing balance is 1000.
        bool found = false;
        for (const auto& w : reading["warnings"]) found = found || w.get<std::string>().find(c.warning) != std::string::npos;
        EXPECT_TRUE(found) << reading["warnings"].dump(1);
    }
    // Every further section, picked as the window's sheet.
    ASSERT_EQ(c.sheets.size(), 1 + c.more_sheets.size());
    // Entry s of more_sheets belongs to sheet s + 1, because the first sheet was checked above.
    // The size check just before keeps both indexes in range.
    for (size_t s = 0; s < c.more_sheets.size(); ++s) {
        SCOPED_TRACE(c.sheets[s + 1]);
        // The mapping from the upload reply goes along with the new sheet name, so the further
        // section is asked for with what was found for the first one.
        Reply picked =
            api_set_mapping(state, Json{{"file_num", 2}, {"sheet_name", c.sheets[s + 1]}, {"mapping", j["mapping"]}}).reply;
        ASSERT_EQ(picked.status, 200) << picked.body;
        EXPECT_EQ(state.file2.current_sheet, c.sheets[s + 1]);
        check_records(state.file2.records, c.more_sheets[s]);
    }
}

// After the movements come saldo, balance_checked, opening, closing, more_sheets and warning. A
// case that needs a later one fills the gap: two_currencies passes nullopt twice to reach
// more_sheets, closing_balance_disagrees an empty list to reach warning. In columns_across_pages
// the seven amounts add up to -399750, which takes 1000000 to 600250, while 5 of the 7 can be
// checked against the column. The lambda at the end names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Statements, PdfUpload,
    ::testing::Values(
        UploadCase{"zero_balance_debit",
                   {statement_pdfs::zero_balance_debit()},
                   {"Movimientos_PDF"},
                   {{"2025-09-05", -412530.40}, {"2025-09-08", 1000.0}, {"2025-09-09", -1000.0}},
                   true, 3, 412530.40},
        UploadCase{"zero_balance_debit_first",
                   {statement_pdfs::zero_balance_debit_first()},
                   {"Movimientos_PDF"},
                   {{"2025-09-05", -412530.40}, {"2025-09-08", 1000.0}, {"2025-09-09", -1000.0}},
                   true, 2},
        UploadCase{"point_decimals",
                   {statement_pdfs::point_decimals()},
                   {"Movimientos_PDF"},
                   {{"2025-09-05", -45000.0}, {"2025-09-06", 1500.5}},
                   true, 1},
        UploadCase{"trailing_minus_and_millions",
                   {statement_pdfs::trailing_minus_and_millions()},
                   {"Movimientos_PDF"},
                   {{"2025-09-05", -6227.0}, {"2025-09-06", 133138000.0}},
                   true, 2, 4000000.0, 137131773.0},
        UploadCase{"year_less_dates",
                   {statement_pdfs::year_less_dates()},
                   {"Movimientos_PDF"},
                   {{"2025-12-22", -100.0}, {"2025-12-31", 250.0}, {"2026-01-05", -50.0}},
                   false, 0},
        UploadCase{"month_names",
                   {statement_pdfs::month_names_es(), statement_pdfs::month_names_en()},
                   {"Movimientos_PDF"},
                   {{"2026-01-02", 100.0}, {"2026-01-02", -20.0}, {"2026-02-12", 30.0}, {"2026-02-12", -40.0},
                    {"2026-02-12", 1234.56}, {"2026-02-01", -7.5}},
                   false, 0},
        UploadCase{"month_first_en",
                   {statement_pdfs::month_first_en()},
                   {"Movimientos_PDF"},
                   {{"2026-02-12", -45.10}, {"2026-02-13", 1500.0}, {"2026-02-14", -2.5}, {"2026-02-20", 10.0}},
                   false, 0},
        UploadCase{"footers_in_any_words",
                   statement_pdfs::footers_in_any_words(),
                   {"Movimientos_PDF"},
                   {{"2025-09-01", 1000.0}, {"2025-09-02", -250.0}, {"2025-09-03", -10.0}, {"2025-09-04", 500.0},
                    {"2025-09-05", -1.2}},
                   false, 0},
        UploadCase{"balance_in_page_headers",
                   statement_pdfs::balance_in_page_headers(),
                   {"Movimientos_PDF"},
                   {{"2025-09-01", 1000.0}, {"2025-09-02", -345.33}, {"2025-09-03", 2000.0}, {"2025-09-04", -500.0}},
                   false, 0, 10000.0, 12154.67},
        UploadCase{"dated_balance_lines",
                   {statement_pdfs::dated_balance_lines()},
                   {"Movimientos_PDF"},
                   {{"2025-09-01", 1000.0}, {"2025-09-02", -345.33}},
                   false, 0, 10000.0, 10654.67},
        UploadCase{"closing_balance_disagrees",
                   {statement_pdfs::closing_balance_disagrees()},
                   {"Movimientos_PDF"},
                   {{"2025-09-01", -100.0}, {"2025-09-02", 50.0}},
                   false, 0, 1000.0, 1000.0, {}, "falta o sobra algún movimiento"},
        UploadCase{"debit_credit_balance_columns",
                   {statement_pdfs::debit_credit_balance_columns("Débitos", "Créditos")},
                   {"Movimientos_PDF"},
                   {{"2025-09-01", -412530.40}, {"2025-09-02", 12000.0}, {"2025-09-03", -69.6}},
                   true, 3, 1000000.0},
        UploadCase{"charge_deposit_columns",
                   {statement_pdfs::debit_credit_balance_columns("Cargo", "Abono")},
                   {"Movimientos_PDF"},
                   {{"2025-09-01", -412530.40}, {"2025-09-02", 12000.0}, {"2025-09-03", -69.6}},
                   true, 3, 1000000.0},
        // The Saldo column's balance leaves out the debit printed without
        // one and the movement after it.
        UploadCase{"columns_across_pages",
                   statement_pdfs::columns_across_pages(),
                   {"Movimientos_PDF"},
                   {{"2025-09-01", -412530.40}, {"2025-09-02", 12000.0}, {"2025-09-03", -69.6}, {"2025-09-03", -0.42},
                    {"2025-09-04", 5000.0}, {"2025-09-05", -4399.58}, {"2025-09-06", 250.0}},
                   true, 5, 1000000.0, 600250.0},
        UploadCase{"currency_forms",
                   {statement_pdfs::currency_forms()},
                   {"Movimientos_PDF"},
                   {{"2025-09-01", -12340.0}, {"2025-09-02", 1500.0}, {"2025-09-03", -35.5}, {"2025-09-04", -20.0},
                    {"2025-09-05", -1000.0}, {"2025-09-06", 250.0}},
                   false, 0},
        UploadCase{"repeated_page_furniture",
                   statement_pdfs::repeated_page_furniture(),
                   {"Movimientos_PDF"},
                   {{"2025-09-01", 1000.0}, {"2025-09-02", -250.0}, {"2025-09-03", -10.0}},
                   false, 0},
        UploadCase{"debit_credit_marker",
                   {statement_pdfs::debit_credit_marker()},
                   {"Movimientos_PDF"},
                   {{"2025-09-01", -250.0}, {"2025-09-02", 1250.0}, {"2025-09-03", -2000.0}},
                   true, 3, 1000.0},
        UploadCase{"db_cr_marker_without_balance",
                   {statement_pdfs::db_cr_marker_without_balance()},
                   {"Movimientos_PDF"},
                   {{"2025-09-01", -250.0}, {"2025-09-02", 1250.0}, {"2025-09-03", -2000.0}},
                   false, 0},
        UploadCase{"charge_deposit_without_balance",
                   {statement_pdfs::debit_credit_balance_columns("Cargo", "Abono", false)},
                   {"Movimientos_PDF"},
                   {{"2025-09-01", -412530.40}, {"2025-09-02", 12000.0}, {"2025-09-03", -69.6}},
                   false, 0},
        UploadCase{"sign_from_balance",
                   {statement_pdfs::sign_from_balance()},
                   {"Movimientos_PDF"},
                   {{"2025-09-01", -100.0}, {"2025-09-02", 300.0}, {"2025-09-03", -1200.0}},
                   true, 3, 1000.0},
        UploadCase{"debit_credit_without_header",
                   {statement_pdfs::debit_credit_without_header()},
                   {"Movimientos_PDF"},
                   {{"2025-09-01", -100.0}, {"2025-09-02", 300.0}, {"2025-09-03", -1200.0}},
                   true, 2},
        UploadCase{"side_tables",
                   {statement_pdfs::side_tables()},
                   {"Movimientos_PDF"},
                   {{"2025-09-01", -150.0}, {"2025-09-02", 2000.0}},
                   false, 0},
        UploadCase{"two_currencies",
                   {statement_pdfs::two_currencies()},
                   {"Cuenta Corriente en Pesos", "Caja de Ahorro en Dólares"},
                   {{"2025-09-01", -1500.0}, {"2025-09-02", 20000.0}},
                   false, 0, std::nullopt, std::nullopt, {{{"2025-09-03", 100.0}, {"2025-09-04", -35.5}}}},
        UploadCase{"two_columns_per_page",
                   {statement_pdfs::two_columns_per_page()},
                   {"Movimientos_PDF"},
                   {{"2025-09-01", -10.0}, {"2025-09-01", -20.0}, {"2025-09-02", -40.0}, {"2025-09-01", 30.0},
                    {"2025-09-02", -50.0}, {"2025-09-02", 60.0}},
                   false, 0},
        UploadCase{"descriptions_above",
                   {statement_pdfs::descriptions_above()},
                   {"Movimientos_PDF"},
                   {{"2025-09-01", 500.0}, {"2025-09-02", -120.0}, {"2025-09-03", -80.0}},
                   false, 0}),
    [](const ::testing::TestParamInfo<UploadCase>& info) { return std::string(info.param.name); });

// Statements that give no movements answer why, and the window stays as it was.
TEST(PdfUploadErrors, SayWhyNothingWasRead) {
    // The three pages fail for different reasons: the first has no text, the second has text
    // without dates or amounts, the third has a movement line whose date cannot be completed.
    pdftest::PageBuilder scan, title, no_year;
    // A page holding only an image of the printed statement.
    scan.raw("q 500 0 0 700 40 60 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x10\x80\xF0\x40 EI Q");
    // Two text calls make the two lines that the expected message counts, so a change to this page
    // changes that message too.
    title.text(40, 60, "Resumen de cuenta").text(40, 80, "Sin movimientos en el período");
    // 22/08 gives a day and a month, and nothing on the page states a period from which the year
    // could be taken.
    no_year.text(40, 60, "Resumen de cuenta").text(40, 80, "22/08 Transferencia 1.000,00");
    // Used twice: uploaded first as the reading that must survive, and encrypted as one of the
    // cases, where the encryption alone makes the difference.
    const std::string statement = pdftest::build_pdf({statement_pdfs::point_decimals()});
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> parts;  // in the error, in order
    } cases[] = {
        {"scanned", pdftest::build_pdf({scan.done()}), {"El PDF no contiene texto: parece escaneado", "OCR"}},
        {"text_without_movements",
         pdftest::build_pdf({title.done()}),
         {"No se encontraron movimientos en el PDF: se leyó 1 página con 2 líneas de texto, 0 con fecha y 0 con "
          "importes",
          "Se espera una línea por movimiento"}},
        {"dates_without_year_or_period", pdftest::build_pdf({no_year.done()}), {"fecha sin año", "período del extracto"}},
        {"encrypted", pdftest::encrypt_pdf(statement, "secreta", "duenio"), {"protegido con contraseña"}},
    };
    // Shared by all cases and filled first, so that a refused upload has something to lose; with
    // an empty window the check for an unchanged state would prove little.
    AppState state;
    ASSERT_EQ(api_upload(state, Json{{"file_num", 2},
                                     {"filename", "extracto.pdf"},
                                     {"content_b64", testing_support::base64(statement)}}).reply
                  .status,
              200);
    const std::string before = api_state(state).body;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply reply = api_upload(
            state, Json{{"file_num", 2}, {"filename", "otro.pdf"}, {"content_b64", testing_support::base64(c.bytes)}}).reply;
        EXPECT_GE(reply.status, 400);
        const std::string error = Json::parse(reply.body).value("error", "");
        size_t at = 0;
        for (const std::string& part : c.parts) {
            // Continues from the last match, so the parts must appear in the order listed. The
            // ASSERT after it is fatal because a failed search leaves no position to go on from.
            at = error.find(part, at);
            ASSERT_NE(at, std::string::npos) << error << "\n  lacks: " << part;
        }
        EXPECT_EQ(error.find("texto seleccionable"), std::string::npos) << error;
        // Compares the whole state text with the one taken before the first refusal, so damage
        // done by one case also shows in those after it.
        EXPECT_EQ(api_state(state).body, before);
    }
}

}  // namespace
