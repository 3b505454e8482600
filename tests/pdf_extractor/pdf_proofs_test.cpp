// What a statement proves about its own reading: the balances it prints
// (and where), its totals and counts, the order its balance runs in, and
// the readings the balance may and may not change.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pdf_extractor/pdf_extractor.h"
#include "support/pdf_test_builder.h"
#include "support/statement_pdfs.h"

using namespace recon;

namespace {

struct Row {
    std::string fecha;
    double importe;
};

struct Total {
    std::string label;
    double amount;
    int direction;
};

struct Case {
    const char* name;
    std::vector<pdftest::Page> pages;
    std::vector<Row> rows;
    std::optional<double> opening, closing;
    std::string opening_source, closing_source;  // checked when not empty
    std::vector<Total> totals;
    std::optional<int64_t> count;
    size_t dated_amount_skipped;
    std::vector<std::string> warnings;     // texts some warning must hold
    std::vector<std::string> no_warnings;  // texts no warning may hold
    std::string reading = "";              // a text the chosen reading must hold
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

double number(const CellValue& v) {
    if (const double* d = std::get_if<double>(&v)) return *d;
    if (const int64_t* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    return -1e300;
}

std::string all_warnings(const ReadingNotes& notes) {
    std::string out;
    for (const std::string& w : notes.warnings) out += w + "\n";
    return out;
}

class StatementProofs : public ::testing::TestWithParam<Case> {};

TEST_P(StatementProofs, AreReadWithTheMovements) {
    const Case& c = GetParam();
    SheetSet sheets = extract_pdf_data(pdftest::build_pdf(c.pages));
    ASSERT_EQ(sheets.size(), 1u);
    const CellTable& t = sheets.sheets[0].second;
    const ReadingNotes& notes = t.notes;
    ptrdiff_t fecha = t.column_index("Fecha"), importe = t.column_index("Importe");
    ASSERT_GE(fecha, 0);
    ASSERT_GE(importe, 0);
    ASSERT_EQ(t.row_count(), c.rows.size()) << all_warnings(notes);
    for (size_t r = 0; r < c.rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_EQ(text_form(t.raw_cell(r, static_cast<size_t>(fecha))), c.rows[r].fecha);
        EXPECT_DOUBLE_EQ(number(t.raw_cell(r, static_cast<size_t>(importe))), c.rows[r].importe);
    }
    EXPECT_EQ(notes.opening_balance, c.opening);
    EXPECT_EQ(notes.closing_balance, c.closing);
    if (!c.opening_source.empty()) {
        EXPECT_EQ(notes.opening_source, c.opening_source);
    }
    if (!c.closing_source.empty()) {
        EXPECT_EQ(notes.closing_source, c.closing_source);
    }
    ASSERT_EQ(notes.printed_totals.size(), c.totals.size());
    for (size_t k = 0; k < c.totals.size(); ++k) {
        SCOPED_TRACE("total " + std::to_string(k));
        EXPECT_EQ(notes.printed_totals[k].label, c.totals[k].label);
        EXPECT_DOUBLE_EQ(notes.printed_totals[k].amount, c.totals[k].amount);
        EXPECT_EQ(notes.printed_totals[k].direction, c.totals[k].direction);
    }
    EXPECT_EQ(notes.printed_count, c.count);
    EXPECT_EQ(notes.dated_amount_lines_skipped, c.dated_amount_skipped);
    const std::string warnings = all_warnings(notes);
    for (const std::string& w : c.warnings) EXPECT_NE(warnings.find(w), std::string::npos) << warnings;
    for (const std::string& w : c.no_warnings) EXPECT_EQ(warnings.find(w), std::string::npos) << warnings;
    EXPECT_FALSE(notes.chosen_reading.empty());
    if (!c.reading.empty()) {
        EXPECT_NE(notes.chosen_reading.find(c.reading), std::string::npos) << notes.chosen_reading;
    }
}

using statement_pdfs::plain_lines;

// A loan's instalments listed in a table of its own above page 1's
// movements; page 2 opens with the instalment's debit, worded alike.
std::vector<pdftest::Page> instalment_summary_then_debit() {
    return {plain_lines({"Banco Ejemplo - Resumen de cuenta", "Cuota Vencimiento Importe",
                         "05/09/2025 Cuota -1.000,00", "Fecha Concepto Importe", "01/09/2025 Deposito 5.000,00",
                         "02/09/2025 Comision -10,00"}),
            plain_lines({"Banco Ejemplo - Resumen de cuenta", "10/09/2025 Cuota -2.500,00",
                         "11/09/2025 Deposito 300,00"})};
}

INSTANTIATE_TEST_SUITE_P(
    PdfStatements, StatementProofs,
    ::testing::Values(
        // Newest first, runs of equal unsigned amounts: the balance runs up
        // from the oldest line, so the equal debits stay debits.
        Case{"newest_first_equal_amounts",
             {plain_lines({"Resumen de cuenta", "05/09/2025 Comision 10,00 970,00", "04/09/2025 Comision 10,00 980,00",
                           "03/09/2025 Comision 10,00 990,00", "02/09/2025 Deposito 1.000,00 1.000,00",
                           "Saldo anterior 0,00"})},
             {{"05/09/2025", -10.0}, {"04/09/2025", -10.0}, {"03/09/2025", -10.0}, {"02/09/2025", 1000.0}},
             0.0, std::nullopt, "línea «Saldo anterior», página 1", "", {}, std::nullopt, 0,
             {"Se corrigió la lectura de 3 movimientos"}, {"no cierra"}, "más reciente a la más antigua"},
        // The balance asks for another sign on one line, but the printed
        // credits and closing balance hold only as printed: no correction.
        Case{"change_that_breaks_the_totals",
             {plain_lines({"Resumen de cuenta", "Saldo anterior 1.000,00", "01/09/2025 Deposito 100,00 1.100,00",
                           "02/09/2025 Deposito 50,00 1.050,00", "03/09/2025 Deposito 100,00 1.250,00",
                           "Total créditos 250,00", "Saldo final 1.250,00"})},
             {{"01/09/2025", 100.0}, {"02/09/2025", 50.0}, {"03/09/2025", 100.0}},
             1000.0, 1250.0, "línea «Saldo anterior», página 1", "línea «Saldo final», página 1",
             {{"Total créditos", 250.0, 1}}, std::nullopt, 0,
             {"pedía otra lectura de 1 movimiento", "«Total créditos»", "El saldo impreso no cierra en"},
             {"Se corrigió", "falta o sobra"}, "Se mantuvo la lectura impresa"},
        // Both balances on one line above the movements: the first opens.
        Case{"opening_and_closing_on_one_line",
             {plain_lines({"Resumen de cuenta", "Saldo inicial: $ 1.000,00   Saldo final: $ 1.150,00",
                           "01/09/2025 Deposito 200,00", "02/09/2025 Comision -50,00"})},
             {{"01/09/2025", 200.0}, {"02/09/2025", -50.0}},
             1000.0, 1150.0, "línea «Saldo inicial», página 1", "línea «Saldo final», página 1", {}, std::nullopt, 0,
             {}, {"falta o sobra"}},
        // Header boxes naming the period's start and end with their balances.
        Case{"header_boxes",
             {plain_lines({"Resumen de cuenta", "Período Desde: 01/09/2025 Saldo: 1.000,00",
                           "Período Hasta: 30/09/2025 Saldo: 1.150,00", "01/09/2025 Deposito 200,00",
                           "02/09/2025 Comision -50,00"})},
             {{"01/09/2025", 200.0}, {"02/09/2025", -50.0}},
             1000.0, 1150.0, "línea «Período Desde: 01/09/2025 Saldo», página 1",
             "línea «Período Hasta: 30/09/2025 Saldo», página 1", {}, std::nullopt, 2, {}, {"falta o sobra"}},
        // Printed totals of each side, on lines of their own and on one
        // line, and the count of movements; a dated balance line is a line
        // with a date and an amount that is no movement.
        Case{"printed_totals_and_count",
             {plain_lines({"Resumen de cuenta", "31/08/2025 Saldo inicial $ 10.000,00", "01/09/2025 Deposito 1.000,00",
                           "02/09/2025 Pago servicio -345,33", "03/09/2025 Transferencia 2.000,00",
                           "04/09/2025 Retiro -500,00", "Total débitos 845,33", "Total créditos 3.000,00",
                           "Totales: débitos 845,33 créditos 3.000,00", "Cantidad de movimientos: 4",
                           "Subtotal hoja 1 845,33"})},
             {{"01/09/2025", 1000.0}, {"02/09/2025", -345.33}, {"03/09/2025", 2000.0}, {"04/09/2025", -500.0}},
             10000.0, std::nullopt, "línea «Saldo inicial», página 1", "",
             {{"Total débitos", 845.33, -1}, {"Total créditos", 3000.0, 1}, {"Totales: débitos", 845.33, -1},
              {"créditos", 3000.0, 1}},
             4, 1, {}, {"no coincide"}},
        // A printed total the movements read do not reach.
        Case{"total_that_does_not_hold",
             {plain_lines({"Resumen de cuenta", "01/09/2025 Deposito 1.000,00", "02/09/2025 Pago servicio -345,33",
                           "TOTAL DEBITOS 900,00"})},
             {{"01/09/2025", 1000.0}, {"02/09/2025", -345.33}},
             std::nullopt, std::nullopt, "", "", {{"TOTAL DEBITOS", 900.0, -1}}, std::nullopt, 0,
             {"«TOTAL DEBITOS» (900,00) no coincide"}, {}},
        // The balance printed before the amount, signed: only that order
        // closes.
        Case{"balance_before_the_amount",
             {plain_lines({"Resumen de cuenta", "Saldo anterior 1.000,00", "01/09/2025 Deposito 1.500,00 500,00",
                           "02/09/2025 Comision 1.490,00 -10,00", "03/09/2025 Transferencia 1.290,00 -200,00"})},
             {{"01/09/2025", 500.0}, {"02/09/2025", -10.0}, {"03/09/2025", -200.0}},
             1000.0, std::nullopt, "", "", {}, std::nullopt, 0, {}, {"no cierra"}, "el primero es el saldo"},
        // A line with a date and an amount is never page furniture, even
        // when page 1 printed one worded alike above its movements.
        Case{"dated_amount_line_is_no_furniture",
             instalment_summary_then_debit(),
             {{"01/09/2025", 5000.0}, {"02/09/2025", -10.0}, {"10/09/2025", -2500.0}, {"11/09/2025", 300.0}},
             std::nullopt, std::nullopt, "", "", {}, std::nullopt, 1, {}, {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
