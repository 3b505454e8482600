// Statements as banks print them, written as PDFs: amount and date forms,
// column headers, balance and total lines, side tables, sections per
// account, two columns per page, descriptions above their amounts, and the
// balance chain that repairs what only it can decide.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pdf_extractor/pdf_extractor.h"
#include "support/pdf_test_builder.h"
#include "support/statement_pdfs.h"

using namespace recon;

namespace {

// What one movement must look like in the extracted table. The proofs test has its own Row, Case
// and number in its own unnamed namespace. Both files can therefore shape these types as they need
// without the definitions clashing at link time.
struct Row {
    // Written as day/month/full year whatever the PDF prints, because the check compares text
    // exactly. In year_less_dates the period supplies the year, so the same statement yields
    // 22/12/2025 and then 05/01/2026.
    std::string fecha;
    // Signed from the account holder's side in bank statements: money in is positive, money out
    // negative, even where the PDF prints unsigned amounts in separate columns. A 412.530,40 under
    // Débitos is expected as -412530.40.
    double importe;
    // A balance of 0.0 is a real value and is compared, unlike nullopt. If just some rows hold
    // nullopt, as in columns_across_pages, those cells are not looked at. If every row does, the
    // table must have no Saldo column at all.
    std::optional<double> saldo;  // nullopt: no Saldo column or no balance on the row
    // The text is matched in full, with " | " between the lines of a description that spans
    // several, as in "Pago | Factura A 0001". Leaving it empty skips the check for that row and
    // does not ask for an empty cell.
    std::string concepto = "";    // checked when not empty
};

// The expected reading of one sheet. Its fields differ in strictness: rows, balances and name must
// match, skipped is a lower bound, and an empty warning forbids warnings altogether.
struct Sheet {
    // Movimientos_PDF where the case expects no sheet per section. Where a statement splits into
    // accounts, each sheet carries its section's title instead, such as "Caja de Ahorro en
    // Dólares".
    std::string name;
    std::vector<Row> rows;
    // nullopt is an expectation too: the reader must then report no such balance. In
    // charge_deposit_without_balance, a balance invented from the amounts would fail the case.
    std::optional<double> opening, closing;
    // Reasons beyond these do not fail the case, so an empty list checks nothing about skipped
    // lines. List a reason when dropping that kind of line is the point of the case.
    std::vector<std::string> skipped;  // reasons that must be among the notes
    // Empty does not mean unchecked: any warning at all then fails the sheet. When a text is
    // given, one warning must contain it and further warnings are tolerated, so a case that
    // expects a correction should name a specific fragment.
    std::string warning = "";          // a text some warning must hold, when not empty
};

// One statement and the sheets it must give. Aggregate initialisation fills the members by
// position, so a field added in the middle of Case, Sheet or Row shifts the values in the case
// lists below. New optional fields belong at the end with a default.
struct Case {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique within its instantiation. GoogleTest rejects other names when
    // it registers the tests.
    const char* name;
    std::vector<pdftest::Page> pages;
    // In the order the extractor must return them, since they are compared by position and not
    // looked up by name.
    std::vector<Sheet> sheets;
};

// Brings a cell to a double so that a whole amount stored as an integer, say 1000, compares equal
// to the expected 1000.0.
double number(const CellValue& v) {
    if (const double* d = std::get_if<double>(&v)) return *d;
    if (const int64_t* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    // Text or an empty cell gives a value no statement can hold, so the comparison fails with a
    // visible number. Returning 0 would let an unread balance pass in zero_balance_debit, where
    // 0.0 is the right answer.
    return -1e300;
}

// A fatal assertion in a helper returns from the helper alone. When one sheet has the wrong shape,
// the rest of its checks are dropped but the caller still goes on to the next sheet.
void check_sheet(const std::string& name, const CellTable& t, const Sheet& want) {
    EXPECT_EQ(name, want.name);
    // This has to be fatal, because the loop below indexes the table by the expected rows. The
    // lambda runs only when the assertion fails and prints the whole table read, which shows at
    // once whether a movement was lost, split or taken from a line that is none.
    ASSERT_EQ(t.row_count(), want.rows.size()) << [&] {
        std::string rows;
        for (size_t r = 0; r < t.row_count(); ++r) {
            for (size_t c = 0; c < t.column_count(); ++c) rows += text_form(t.raw_cell(r, c)) + " | ";
            rows += "\n";
        }
        return rows;
    }();
    // Columns are found by name because their set depends on the statement. A negative index means
    // the column is absent, which is why the indexes stay signed until just before a cell is read.
    ptrdiff_t fecha = t.column_index("Fecha"), importe = t.column_index("Importe"),
              saldo = t.column_index("Saldo"), concepto = t.column_index("Concepto");
    // Checked before any cast to size_t: a negative index would turn into a huge column number.
    ASSERT_GE(fecha, 0);
    ASSERT_GE(importe, 0);
    // Taken from the expected rows, not from the table, so that the check after the loop can tell
    // a statement without balances from one where the extractor failed to find them.
    bool any_saldo = false;
    // Both sums are built from the same rows the loop checks one by one. In
    // balance_in_page_headers they come to 1000 - 345.33 + 2000 - 500 = 2154.67.
    double total = 0, want_total = 0;
    for (size_t r = 0; r < want.rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        const Row& w = want.rows[r];
        EXPECT_EQ(text_form(t.raw_cell(r, static_cast<size_t>(fecha))), w.fecha);
        // Allows a few units in the last place, enough for rounding in parsing or in a balance
        // difference but far less than a cent. A wrong sign or a shifted decimal separator cannot
        // slip through.
        EXPECT_DOUBLE_EQ(number(t.raw_cell(r, static_cast<size_t>(importe))), w.importe);
        total += number(t.raw_cell(r, static_cast<size_t>(importe)));
        want_total += w.importe;
        if (w.saldo) {
            any_saldo = true;
            // Needed only once a row expects a balance, and fatal for the same reason as the two
            // columns above. A statement without balances legitimately has no such column.
            ASSERT_GE(saldo, 0);
            EXPECT_DOUBLE_EQ(number(t.raw_cell(r, static_cast<size_t>(saldo))), *w.saldo);
        }
        if (!w.concepto.empty()) {
            EXPECT_EQ(text_form(t.raw_cell(r, static_cast<size_t>(concepto))), w.concepto);
        }
    }
    // The tolerance covers floating-point error that builds up over the additions and stays a
    // tenth of a cent wide, so one cent missing still fails. The sums are compared with each
    // other, not with the printed opening and closing balances.
    EXPECT_NEAR(total, want_total, 0.001);
    // Guards against amounts being mistaken for balances: when no expected row has one, even a
    // column of empty cells fails the sheet.
    if (!any_saldo) {
        EXPECT_LT(saldo, 0);
    }
    // The optionals are compared whole, so a missing balance differs from a balance of 0.0. These
    // are the values printed on balance lines; zero_balance_debit_first has a balance on each row
    // and still expects neither an opening nor a closing one.
    EXPECT_EQ(t.notes.opening_balance, want.opening);
    EXPECT_EQ(t.notes.closing_balance, want.closing);
    for (const std::string& reason : want.skipped) {
        bool found = false;
        // The reason must match exactly, not in part, and its count must be above zero, so a
        // reason that is listed without any line behind it does not satisfy the case.
        for (const auto& [r, n] : t.notes.skipped) found = found || (r == reason && n > 0);
        EXPECT_TRUE(found) << "no skipped lines for: " << reason;
    }
    // Two opposite checks share this branch. closing_balance_disagrees needs its warning, as 1000
    // - 100 + 50 gives 950 while the statement prints 1000; a case with no text proves that the
    // reading raised no doubt.
    if (!want.warning.empty()) {
        bool found = false;
        for (const std::string& w : t.notes.warnings) found = found || w.find(want.warning) != std::string::npos;
        EXPECT_TRUE(found) << "no warning holding: " << want.warning;
    } else {
        // Where the PDF prints balances the chain holds everywhere: nothing to warn about.
        for (const std::string& w : t.notes.warnings) ADD_FAILURE() << "unexpected warning: " << w;
    }
}

// GoogleTest finds this overload through the namespace of Case and uses it to show the parameter.
// Without it the output would be a dump of the object's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class StatementForms : public ::testing::TestWithParam<Case> {};

// Builds a PDF from the case's pages and reads it through the public entry point, so a failure may
// come from any stage of the extraction.
TEST_P(StatementForms, ReadAsPrinted) {
    const Case& c = GetParam();
    SheetSet sheets = extract_pdf_data(pdftest::build_pdf(c.pages));
    // Fatal, since the loop below indexes the result by the expected sheets. The failure message
    // lists the sheet names, which tells a section that was missed from one that was split in two.
    ASSERT_EQ(sheets.size(), c.sheets.size()) << [&] {
        std::string names;
        for (const auto& n : sheets.names()) names += n + "; ";
        return names;
    }();
    for (size_t i = 0; i < c.sheets.size(); ++i) {
        SCOPED_TRACE(c.sheets[i].name);
        // The trace set just above names the expected sheet, so failures inside the helper can be
        // placed when a statement gives several sheets.
        check_sheet(sheets.sheets[i].first, sheets.sheets[i].second, c.sheets[i]);
    }
}

// These constants repeat the extractor's reason texts letter for letter, accents included.
// Rewording a reason there fails each case that lists it until the text here follows.
const char* const BALANCE = "línea de saldo";
const char* const TOTAL = "línea de totales";
const char* const PERIOD = "línea del período";
// Expected where a printed period line must be used up as context and not read as a movement,
// though it may hold dates. In period_by_month_name it settles the years on both sides of New
// Year: 31/12/2022, then 15/01/2023.
const char* const HEADER = "encabezado de columnas";
// For lines that look like movements, with dates and amounts, but belong to another table. The row
// count check proves that they were left out, and this reason proves why.
const char* const SIDE = "tabla que no es de movimientos";

// The expected balances form a chain: each one is the previous balance plus the amount. In
// sign_from_balance, 1000 to 900 makes the first 100 a debit, 900 to 1200 makes 300 a credit, and
// 1200 to 0 makes 1200 a debit, so two signs are corrected. Keep the chain intact when editing
// numbers, or the case tests something else. debit_credit_without_header has no opening balance,
// so nothing printed can confirm its first amount and the warning says so.
INSTANTIATE_TEST_SUITE_P(
    PdfStatements, StatementForms,
    ::testing::Values(
        // A debit that empties the account: the movement and a balance of 0,00.
        Case{"zero_balance_debit",
             {statement_pdfs::zero_balance_debit()},
             {{"Movimientos_PDF",
               {{"05/09/2025", -412530.40, 0.0, "PAGO TARJETA VISA"},
                {"08/09/2025", 1000.0, 1000.0},
                {"09/09/2025", -1000.0, 0.0}},
               412530.40,
               std::nullopt,
               {BALANCE}}}},
        Case{"zero_balance_debit_first",
             {statement_pdfs::zero_balance_debit_first()},
             {{"Movimientos_PDF",
               {{"05/09/2025", -412530.40, 0.0, "PAGO TARJETA VISA"},
                {"08/09/2025", 1000.0, 1000.0},
                {"09/09/2025", -1000.0, 0.0}},
               std::nullopt,
               std::nullopt,
               {}}}},
        // Point decimals without separators, signed.
        Case{"point_decimals",
             {statement_pdfs::point_decimals()},
             {{"Movimientos_PDF",
               {{"05/09/2025", -45000.0, 18342277.19}, {"06/09/2025", 1500.5, 18343777.69}},
               std::nullopt,
               std::nullopt,
               {}}}},
        // Trailing minus and a missing millions separator.
        Case{"trailing_minus_and_millions",
             {statement_pdfs::trailing_minus_and_millions()},
             {{"Movimientos_PDF",
               {{"05/09/2025", -6227.0, 3993773.0}, {"06/09/2025", 133138000.0, 137131773.0}},
               4000000.0,
               137131773.0,
               {BALANCE}}}},
        // Dates without a year, completed from a December-January period.
        Case{"year_less_dates",
             {statement_pdfs::year_less_dates()},
             {{"Movimientos_PDF",
               {{"22/12/2025", -100.0, std::nullopt}, {"31/12/2025", 250.0, std::nullopt},
                {"05/01/2026", -50.0, std::nullopt}},
               std::nullopt,
               std::nullopt,
               {PERIOD}}}},
        // Month names, Spanish and English, with and without "de" and a year.
        Case{"month_names",
             {statement_pdfs::month_names_es(), statement_pdfs::month_names_en()},
             {{"Movimientos_PDF",
               {{"02/01/2026", 100.0, std::nullopt}, {"02/01/2026", -20.0, std::nullopt},
                {"12/02/2026", 30.0, std::nullopt}, {"12/02/2026", -40.0, std::nullopt},
                {"12/02/2026", 1234.56, std::nullopt}, {"01/02/2026", -7.5, std::nullopt}},
               std::nullopt,
               std::nullopt,
               {PERIOD}}}},
        // English dates written month first, with and without a year.
        Case{"month_first_en",
             {statement_pdfs::month_first_en()},
             {{"Movimientos_PDF",
               {{"12/02/2026", -45.10, std::nullopt, "Card payment"}, {"13/02/2026", 1500.0, std::nullopt, "Deposit"},
                {"14/02/2026", -2.5, std::nullopt, "Transfer fee"}, {"20/02/2026", 10.0, std::nullopt, "Refund"}},
               std::nullopt,
               std::nullopt,
               {PERIOD}}}},
        // A balance line in every page header, and totals.
        Case{"balance_in_page_headers",
             statement_pdfs::balance_in_page_headers(),
             {{"Movimientos_PDF",
               {{"01/09/2025", 1000.0, std::nullopt, "Deposito"},
                {"02/09/2025", -345.33, std::nullopt, "Pago servicio"},
                {"03/09/2025", 2000.0, std::nullopt, "Transferencia"},
                {"04/09/2025", -500.0, std::nullopt, "Retiro"}},
               10000.0,
               12154.67,
               {BALANCE, TOTAL}}}},
        // Balance lines with dates of their own.
        Case{"dated_balance_lines",
             {statement_pdfs::dated_balance_lines()},
             {{"Movimientos_PDF",
               {{"01/09/2025", 1000.0, std::nullopt, "Deposito"}, {"02/09/2025", -345.33, std::nullopt, "Pago servicio"}},
               10000.0,
               10654.67,
               {BALANCE}}}},
        // Débitos / Créditos / Saldo columns with unsigned amounts.
        Case{"debit_credit_balance_columns",
             {statement_pdfs::debit_credit_balance_columns("Débitos", "Créditos")},
             {{"Movimientos_PDF",
               {{"01/09/2025", -412530.40, 587469.60}, {"02/09/2025", 12000.0, 599469.60},
                {"03/09/2025", -69.6, 599400.0}},
               1000000.0,
               std::nullopt,
               {HEADER, BALANCE}}}},
        // Cargo / Abono columns.
        Case{"charge_deposit_columns",
             {statement_pdfs::debit_credit_balance_columns("Cargo", "Abono")},
             {{"Movimientos_PDF",
               {{"01/09/2025", -412530.40, 587469.60}, {"02/09/2025", 12000.0, 599469.60},
                {"03/09/2025", -69.6, 599400.0}},
               1000000.0,
               std::nullopt,
               {HEADER, BALANCE}}}},
        // The same without a balance to repair the signs.
        Case{"charge_deposit_without_balance",
             {statement_pdfs::debit_credit_balance_columns("Cargo", "Abono", false)},
             {{"Movimientos_PDF",
               {{"01/09/2025", -412530.40, std::nullopt}, {"02/09/2025", 12000.0, std::nullopt},
                {"03/09/2025", -69.6, std::nullopt}},
               std::nullopt,
               std::nullopt,
               {HEADER}}}},
        // The column header on page 1 only, then back at other positions on
        // page 3: every row stands under the header last printed.
        Case{"columns_across_pages",
             statement_pdfs::columns_across_pages(),
             {{"Movimientos_PDF",
               {{"01/09/2025", -412530.40, 587469.60, "PAGO TARJETA VISA"},
                {"02/09/2025", 12000.0, 599469.60, "TRANSFERENCIA RECIBIDA"},
                {"03/09/2025", -69.6, std::nullopt, "COMISION MANTENIMIENTO"},
                {"03/09/2025", -0.42, 599399.58, "IMPUESTO LEY 25413"},
                {"04/09/2025", 5000.0, 604399.58, "DEPOSITO EFECTIVO"},
                {"05/09/2025", -4399.58, 600000.0, "DEBITO AUTOMATICO"},
                {"06/09/2025", 250.0, 600250.0, "ACREDITACION"}},
               1000000.0,
               600250.0,
               {HEADER, BALANCE, "encabezado o pie de página"}}}},
        // Currency signs and codes around the amount, the sign before them.
        Case{"currency_forms",
             {statement_pdfs::currency_forms()},
             {{"Movimientos_PDF",
               {{"01/09/2025", -12340.0, std::nullopt, "Compra en comercio"},
                {"02/09/2025", 1500.0, std::nullopt, "Transferencia recibida"},
                {"03/09/2025", -35.5, std::nullopt, "Pago servicio"},
                {"04/09/2025", -20.0, std::nullopt, "Reintegro anulado"},
                {"05/09/2025", -1000.0, std::nullopt, "Cuota"},
                {"06/09/2025", 250.0, std::nullopt, "Deposito"}},
               std::nullopt,
               std::nullopt,
               {}}}},
        // Opening balance plus the movements read must give the closing one.
        Case{"closing_balance_disagrees",
             {statement_pdfs::closing_balance_disagrees()},
             {{"Movimientos_PDF",
               {{"01/09/2025", -100.0, std::nullopt}, {"02/09/2025", 50.0, std::nullopt}},
               1000.0,
               1000.0,
               {BALANCE},
               "falta o sobra algún movimiento"}}},
        // One amount column and a Db/Cr marker column.
        Case{"debit_credit_marker",
             {statement_pdfs::debit_credit_marker()},
             {{"Movimientos_PDF",
               {{"01/09/2025", -250.0, 750.0}, {"02/09/2025", 1250.0, 2000.0}, {"03/09/2025", -2000.0, 0.0}},
               1000.0,
               std::nullopt,
               {HEADER}}}},
        Case{"db_cr_marker_without_balance",
             {statement_pdfs::db_cr_marker_without_balance()},
             {{"Movimientos_PDF",
               {{"01/09/2025", -250.0, std::nullopt, "Compra"}, {"02/09/2025", 1250.0, std::nullopt, "Deposito"},
                {"03/09/2025", -2000.0, std::nullopt, "Transferencia"}},
               std::nullopt,
               std::nullopt,
               {HEADER}}}},
        // Unsigned amounts and a balance, no header: the balance decides the sign.
        Case{"sign_from_balance",
             {statement_pdfs::sign_from_balance()},
             {{"Movimientos_PDF",
               {{"01/09/2025", -100.0, 900.0}, {"02/09/2025", 300.0, 1200.0}, {"03/09/2025", -1200.0, 0.0}},
               1000.0,
               std::nullopt,
               {BALANCE},
               "Se corrigió la lectura de 2 movimientos"}}},
        // Debit and credit columns read the ledger's way round: the balance
        // repairs every line, and the first one follows the others.
        Case{"debit_credit_without_header",
             {statement_pdfs::debit_credit_without_header()},
             {{"Movimientos_PDF",
               {{"01/09/2025", -100.0, 900.0}, {"02/09/2025", 300.0, 1200.0}, {"03/09/2025", -1200.0, 0.0}},
               std::nullopt,
               std::nullopt,
               {},
               "Sin saldo anterior para comprobarlos, 1 movimiento"}}},
        // Side tables and header rows are no movements.
        Case{"side_tables",
             {statement_pdfs::side_tables()},
             {{"Movimientos_PDF",
               {{"01/09/2025", -150.0, std::nullopt, "Comision"},
                {"02/09/2025", 2000.0, std::nullopt, "Transferencia"}},
               std::nullopt,
               std::nullopt,
               {HEADER, SIDE}}}},
        // Two currency sections: one sheet each, named after the section.
        Case{"two_currencies",
             {statement_pdfs::two_currencies()},
             {{"Cuenta Corriente en Pesos",
               {{"01/09/2025", -1500.0, std::nullopt}, {"02/09/2025", 20000.0, std::nullopt}},
               std::nullopt, std::nullopt, {}},
              {"Caja de Ahorro en Dólares",
               {{"03/09/2025", 100.0, std::nullopt}, {"04/09/2025", -35.5, std::nullopt}},
               std::nullopt, std::nullopt, {}}}},
        // Two columns of movements per page, read column by column.
        Case{"two_columns_per_page",
             {statement_pdfs::two_columns_per_page()},
             {{"Movimientos_PDF",
               {{"01/09/2025", -10.0, std::nullopt, "Cafe"},
                {"01/09/2025", -20.0, std::nullopt, "Taxi"},
                {"02/09/2025", -40.0, std::nullopt, "Libros"},
                {"01/09/2025", 30.0, std::nullopt, "Reintegro"},
                {"02/09/2025", -50.0, std::nullopt, "Cine"},
                {"02/09/2025", 60.0, std::nullopt, "Venta"}},
               std::nullopt, std::nullopt, {}}}},
        // The title, header and footer of every page are no descriptions.
        Case{"repeated_page_furniture",
             statement_pdfs::repeated_page_furniture(),
             {{"Movimientos_PDF",
               {{"01/09/2025", 1000.0, std::nullopt, "Transferencia"},
                {"02/09/2025", -250.0, std::nullopt, "Pago proveedor | Factura A 0001 | Remito 0002"},
                {"03/09/2025", -10.0, std::nullopt, "Comision"}},
               std::nullopt, std::nullopt, {HEADER, "encabezado o pie de página"}}}},
        // Footers in words no list knows, repeated at the foot of every page,
        // are no descriptions; each movement keeps its own lines.
        Case{"footers_in_any_words",
             statement_pdfs::footers_in_any_words(),
             {{"Movimientos_PDF",
               {{"01/09/2025", 1000.0, std::nullopt, "Transferencia"},
                {"02/09/2025", -250.0, std::nullopt, "Pago | Factura A 0001"},
                {"03/09/2025", -10.0, std::nullopt, "Comision"},
                {"04/09/2025", 500.0, std::nullopt, "Deposito | Cliente Gomez"},
                {"05/09/2025", -1.2, std::nullopt, "Impuesto | Ley 25413"}},
               std::nullopt, std::nullopt, {HEADER, "encabezado o pie de página"}}}},
        // Descriptions printed just above their amount lines.
        Case{"descriptions_above",
             {statement_pdfs::descriptions_above()},
             {{"Movimientos_PDF",
               {{"01/09/2025", 500.0, std::nullopt, "Transferencia recibida | de Ana Gomez"},
                {"02/09/2025", -120.0, std::nullopt, "Pago con QR | Almacen Don Jose"},
                {"03/09/2025", -80.0, std::nullopt, "Recarga celular | Linea 11-5555-0000"}},
               std::nullopt, std::nullopt, {}}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The two debe_haber cases with a balance fix the direction by arithmetic. Both open at 1000; the
// statement goes to 1500 and 1490, so its amounts are 500 and -10, while the ledger goes to 500
// and 510, giving -500 and 10. Without a balance, the bank's reading is expected. In
// concept_with_a_date the row keeps 05/09/2025 and the 01/08/2025 inside the description stays
// text.
INSTANTIATE_TEST_SUITE_P(
    PdfDatesAndAmounts, StatementForms,
    ::testing::Values(
        Case{"day_without_leading_zero",
             {statement_pdfs::day_without_leading_zero()},
             {{"Movimientos_PDF",
               {{"01/09/2023", 1000.0, std::nullopt, "Deposito"},
                {"15/09/2023", -10.0, std::nullopt, "Comision"},
                {"03/09/2023", 250.0, std::nullopt, "Transferencia"}},
               std::nullopt, std::nullopt, {HEADER}}}},
        Case{"month_abbreviations",
             {statement_pdfs::month_abbreviations()},
             {{"Movimientos_PDF",
               {{"03/04/2023", 100.0, std::nullopt, "Deposito"},
                {"28/04/2023", -1.5, std::nullopt, "Comision"},
                {"03/10/2025", 20.0, std::nullopt, "Transferencia"},
                {"08/01/2023", -5.0, std::nullopt, "Card payment"}},
               std::nullopt, std::nullopt, {PERIOD}}}},
        Case{"period_by_month_name",
             {statement_pdfs::period_by_month_name()},
             {{"Movimientos_PDF",
               {{"31/12/2022", -1.0, std::nullopt}, {"15/01/2023", 500.0, std::nullopt},
                {"31/01/2023", -20.0, std::nullopt}},
               std::nullopt, std::nullopt, {PERIOD}}}},
        Case{"period_after_the_table",
             {statement_pdfs::period_after_the_table()},
             {{"Movimientos_PDF",
               {{"05/01/2023", 500.0, std::nullopt, "Deposito"}, {"20/01/2023", -2.0, std::nullopt, "Comision"}},
               std::nullopt, std::nullopt, {PERIOD}}}},
        Case{"concept_with_a_date",
             {statement_pdfs::concept_with_a_date()},
             {{"Movimientos_PDF",
               {{"05/09/2025", 1000.0, std::nullopt, "PAGO FACTURA VTO 01/08/2025"},
                {"06/09/2025", -3.0, std::nullopt, "Comision"}},
               std::nullopt, std::nullopt, {PERIOD}}}},
        Case{"amounts_below_one",
             {statement_pdfs::amounts_below_one()},
             {{"Movimientos_PDF",
               {{"01/09/2025", 0.02, std::nullopt, "Intereses"}, {"02/09/2025", -0.05, std::nullopt, "Impuesto"},
                {"03/09/2025", 10.0, std::nullopt, "Deposito"}},
               std::nullopt, std::nullopt, {}}}},
        Case{"currency_signs_in_columns",
             {statement_pdfs::currency_signs_in_columns()},
             {{"Movimientos_PDF",
               {{"01/09/2025", -1234.56, std::nullopt, "Pago proveedor"},
                {"02/09/2025", -500.0, std::nullopt, "Reversa acreditacion"},
                {"03/09/2025", 1000.0, std::nullopt}},
               std::nullopt, std::nullopt, {HEADER}}}},
        // A bank's Haber is money in; a ledger's balance rises with its Debe.
        Case{"debe_haber_statement",
             {statement_pdfs::debe_haber_columns(false)},
             {{"Movimientos_PDF", {{"01/09/2025", 500.0, 1500.0}, {"02/09/2025", -10.0, 1490.0}}, 1000.0,
               std::nullopt, {HEADER, BALANCE}}}},
        Case{"debe_haber_statement_without_balance",
             {statement_pdfs::debe_haber_columns(false, false)},
             {{"Movimientos_PDF", {{"01/09/2025", 500.0, std::nullopt}, {"02/09/2025", -10.0, std::nullopt}},
               std::nullopt, std::nullopt, {HEADER}}}},
        Case{"debe_haber_ledger",
             {statement_pdfs::debe_haber_columns(true)},
             {{"Movimientos_PDF", {{"01/09/2025", -500.0, 500.0}, {"02/09/2025", 10.0, 510.0}}, 1000.0,
               std::nullopt, {HEADER, BALANCE}}}},
        // A value date between the amount and the balance: one movement a
        // line, its balance kept.
        Case{"value_date_column",
             {statement_pdfs::value_date_column()},
             {{"Movimientos_PDF",
               {{"01/09/2025", 1000.0, 6000.0, "Transferencia"},
                {"02/09/2025", -10.0, 5990.0, "Comision"},
                {"03/09/2025", 10.0, 6000.0, "Deposito"}},
               5000.0, std::nullopt, {HEADER, BALANCE}}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Movements printed without a date of their own, or split by a page break.
INSTANTIATE_TEST_SUITE_P(
    PdfUndatedLines, StatementForms,
    ::testing::Values(
        Case{"date_once_a_day",
             {statement_pdfs::date_once_a_day()},
             {{"Movimientos_PDF",
               {{"01/09/2025", 500.0, 1500.0, "Deposito 111"},
                {"01/09/2025", -10.0, 1490.0, "Comision"},
                {"01/09/2025", -0.06, 1489.94, "Impuesto"},
                {"02/09/2025", -89.94, 1400.0, "Transferencia 114"},
                {"02/09/2025", 100.0, 1500.0, "Deposito"}},
               1000.0, std::nullopt, {BALANCE}}}},
        Case{"date_on_its_own_line",
             {statement_pdfs::date_on_its_own_line(false)},
             {{"Movimientos_PDF",
               {{"01/09/2025", 1000.0, std::nullopt, "TRANSFERENCIA"},
                {"01/09/2025", -10.0, std::nullopt, "COMISION"},
                {"02/09/2025", -250.0, std::nullopt, "PAGO SERVICIO"}},
               std::nullopt, std::nullopt, {HEADER}}}},
        Case{"two_dateless_tables_side_by_side",
             {statement_pdfs::date_on_its_own_line(true)},
             {{"Movimientos_PDF",
               {{"01/09/2025", 1000.0, std::nullopt, "TRANSFERENCIA"},
                {"01/09/2025", -10.0, std::nullopt, "COMISION"},
                {"02/09/2025", -250.0, std::nullopt, "PAGO SERVICIO"},
                {"03/09/2025", 75.5, std::nullopt, "DEPOSITO"},
                {"03/09/2025", -0.45, std::nullopt, "IMPUESTO"}},
               std::nullopt, std::nullopt, {HEADER}}}},
        Case{"movement_across_a_page_break",
             statement_pdfs::movement_across_a_page_break(),
             {{"Movimientos_PDF",
               {{"29/09/2025", -10.0, 4990.0, "COMISION"},
                {"30/09/2025", 5010.0, 10000.0, "TRANSFERENCIA RECIBIDA"},
                {"01/10/2025", -100.0, 9900.0, "DEBITO AUTOMATICO"}},
               5000.0, std::nullopt, {HEADER, BALANCE}}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Printed lines with dates and amounts that are no movements.
INSTANTIATE_TEST_SUITE_P(
    PdfNoMovements, StatementForms,
    ::testing::Values(
        Case{"agreement_box_and_tax_period",
             {statement_pdfs::agreement_box_and_tax_period()},
             {{"Movimientos_PDF",
               {{"01/09/2025", 1000.0, std::nullopt, "Deposito"}, {"02/09/2025", -10.0, std::nullopt, "Comision"}},
               std::nullopt, std::nullopt, {SIDE, PERIOD}}}},
        Case{"annexes_after_the_closing_balance",
             {statement_pdfs::annexes_after_the_closing_balance()},
             {{"Movimientos_PDF",
               {{"01/09/2025", 1000.0, std::nullopt, "Deposito"}, {"02/09/2025", -10.0, std::nullopt, "Comision"}},
               500.0, 1490.0, {BALANCE, "anexo después del saldo final"}}}},
        Case{"text_up_the_margin",
             {statement_pdfs::text_up_the_margin()},
             {{"Movimientos_PDF",
               {{"01/09/2025", 1000.0, std::nullopt, "Deposito"},
                {"02/09/2025", -10.0, std::nullopt, "Comision"},
                {"03/09/2025", 250.0, std::nullopt, "Transferencia"}},
               std::nullopt, std::nullopt, {}}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The current account comes first because 1000 + 500 - 10 gives its printed 1490. The other sheets
// follow out of date order (05/09, 03/09, 06/09), so sorting them by date would fail. They also
// expect no balances, which proves that one account's balances do not leak into its neighbours.
INSTANTIATE_TEST_SUITE_P(PdfSections, StatementForms,
                         ::testing::Values(
        // The sheet shown first is the account whose balance closes, then
        // the others in reading order.
        Case{"card_summary_and_accounts",
             {statement_pdfs::card_summary_and_accounts()},
             {{"Cuenta Corriente en Pesos",
               {{"01/09/2025", 500.0, 1500.0}, {"02/09/2025", -10.0, 1490.0}}, 1000.0, 1490.0, {BALANCE}},
              {"Tarjeta de Credito Visa", {{"05/09/2025", -12345.67, std::nullopt}}, std::nullopt, std::nullopt, {}},
              {"Caja de Ahorro en Dolares",
               {{"03/09/2025", 100.0, std::nullopt}, {"04/09/2025", -2.5, std::nullopt}}, std::nullopt,
               std::nullopt, {}},
              {"Caja de Ahorro en Pesos", {{"06/09/2025", 20.0, std::nullopt}}, std::nullopt, std::nullopt, {}}}},
        // A merchant's settlement: the net payments are the movements.
        Case{"card_settlement",
             {statement_pdfs::card_settlement()},
             {{"Movimientos_PDF",
               {{"10/09/2025", 1457.77, std::nullopt, "Neto a cobrar"}, {"17/09/2025", 197.0, std::nullopt, "Neto a cobrar"}},
               std::nullopt, std::nullopt, {"venta o cargo de la liquidación"}}}}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Stands apart from the parameterised cases because the expected result is an exception and not a
// set of sheets.
TEST(StatementErrors, ScannedPageSaysSo) {
    // The page draws a 2 by 2 grey image at 8 bits a sample, hence four data bytes, and has no
    // text operator. It is a valid page with content, so the error must come from the lack of text
    // and not from an empty or broken file.
    pdftest::PageBuilder scan;
    // A page holding only an image of the printed statement.
    scan.raw("q 500 0 0 700 40 60 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x10\x80\xF0\x40 EI Q");
    // Caught by hand because EXPECT_THROW would check the type but not the message. An exception
    // of another type is not caught here, and GoogleTest reports it as a failure of this test.
    try {
        extract_pdf_data(pdftest::build_pdf({scan.done()}));
        // Reached only if the extraction returns normally. An empty result for a scan would look
        // like a statement without movements, so it counts as a failure.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // Searching backwards from position 0 can match only at the very start, so the result is 0
        // for a message with this prefix and npos otherwise. Whatever follows the prefix may
        // change without touching the test.
        EXPECT_EQ(std::string(e.what()).rfind("El PDF no contiene texto: parece escaneado", 0), 0u) << e.what();
    }
}

}  // namespace
