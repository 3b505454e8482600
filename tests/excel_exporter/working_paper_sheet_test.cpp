// The working paper sheet and the proposed entries, read back from their
// packages: the figures, date cells, signs, the print setup, the CSV.
#include "excel_exporter/working_paper_sheet.h"

#include <gtest/gtest.h>

#include "excel_exporter/adjusting_entries_export.h"
#include "reconciler/adjusting_entries.h"
#include "reconciler/working_paper.h"
#include "support/sample_pair.h"
#include "support/xlsx_probe.h"

namespace recon {
namespace {

using namespace recon::xlsx_test;

WorkingPaper sample_paper() {
    RecordList ledger = testing::sample_ledger(), bank = testing::sample_bank();
    testing::reconcile_sample(ledger, bank);
    PaperInputs in;
    in.ledger = &ledger;
    in.statement = &bank;
    in.ledger_balances.opening = {1000000.0, "indicado por el usuario"};
    in.statement_balances.opening = {1000000.0, "línea «Saldo anterior», página 1"};
    return compute_working_paper(in);
}

PaperHeading heading() {
    PaperHeading h;
    h.fields = {{"Empresa", "Metalúrgica Orbez SA (CUIT 30-71234567-8)"},
                {"Cuenta", "Banco Nación, Cuenta corriente Nº 1234/5, ARS"},
                {"Extracto", "extracto.xlsx (SHA-256 ab12…)"}};
    h.preparo = "C.P. Juana Pérez";
    h.reviso = "C.P. Luis Gómez";
    h.printed_on = "2025-10-02";
    return h;
}

// The first row (1-based) whose column A text starts with `start`.
int row_starting(const Sheet& s, const std::string& start) {
    for (int r = 1; r <= s.max_row; ++r) {
        auto it = s.cells.find("A" + std::to_string(r));
        if (it != s.cells.end() && it->second.text.starts_with(start)) return r;
    }
    return 0;
}

TEST(WorkingPaperSheet, TheSampleInOneColumnClosingToZero) {
    const WorkingPaper paper = sample_paper();
    ASSERT_TRUE(paper.closes());
    const Workbook wb = read_workbook(generate_working_paper_excel(paper, heading()));
    ASSERT_EQ(wb.names(), std::vector<std::string>{WORKING_PAPER_SHEET_TITLE});
    const Sheet& s = wb.sheets[0];
    EXPECT_EQ(s.cells.at("A1").text, "Conciliación bancaria al 30/09/2025");
    EXPECT_EQ(s.cells.at("A2").text, "Empresa");
    EXPECT_EQ(s.cells.at("B2").text, "Metalúrgica Orbez SA (CUIT 30-71234567-8)");

    const int bank = row_starting(s, "Saldo según extracto bancario al 30/09/2025");
    ASSERT_GT(bank, 0);
    EXPECT_DOUBLE_EQ(s.cells.at("H" + std::to_string(bank)).number, paper.statement_balance.value);
    const int header = bank - 1;
    EXPECT_EQ(s.cells.at("A" + std::to_string(header)).text, "Fecha");
    EXPECT_EQ(s.cells.at("G" + std::to_string(header)).text, "Importe (±)");
    EXPECT_EQ(s.frozen_at, "A" + std::to_string(header + 1));

    // Cheque 4406: a real date cell, 8 days old, subtracting 98.000,00.
    int cheque = 0;
    for (int r = bank; r <= s.max_row && !cheque; ++r) {
        auto it = s.cells.find("C" + std::to_string(r));
        if (it != s.cells.end() && it->second.text == "112") cheque = r;
    }
    ASSERT_GT(cheque, 0);
    const Cell& date = s.cells.at("A" + std::to_string(cheque));
    EXPECT_EQ(date.kind, "n");
    EXPECT_DOUBLE_EQ(date.number, 45922.0);  // 22/09/2025
    EXPECT_EQ(wb.style_of(date).num_format, "dd/mm/yyyy");
    EXPECT_DOUBLE_EQ(s.cells.at("B" + std::to_string(cheque)).number, 8.0);
    EXPECT_DOUBLE_EQ(s.cells.at("G" + std::to_string(cheque)).number, -98000.0);

    // The bank's tax, a debit the books lack: it adds on the way to the books.
    const int tax_class = row_starting(s, "  Impuesto Ley 25.413 s/débitos");
    ASSERT_GT(tax_class, 0);
    EXPECT_DOUBLE_EQ(s.cells.at("G" + std::to_string(tax_class + 1)).number, 8340.0);
    const int tax_subtotal = row_starting(s, "  Subtotal Impuesto Ley 25.413 s/débitos (1 partida)");
    EXPECT_EQ(tax_subtotal, tax_class + 2);

    const int books = row_starting(s, "Saldo según libros (mayor) al 30/09/2025");
    ASSERT_GT(books, 0);
    EXPECT_DOUBLE_EQ(s.cells.at("H" + std::to_string(books)).number, paper.books_balance.value);
    const int diff = row_starting(s, "Diferencia no explicada");
    EXPECT_EQ(diff, books + 1);
    const Cell& d = s.cells.at("H" + std::to_string(diff));
    EXPECT_EQ(d.number, 0.0);
    EXPECT_EQ(wb.style_of(d).fill, "solid E2EFDA/E2EFDA");
    EXPECT_GT(row_starting(s, "Preparó:"), diff);

    // A4 landscape, one page wide, the column titles on every page.
    const std::string& xml = wb.parts.at("xl/worksheets/sheet1.xml");
    EXPECT_NE(xml.find("orientation=\"landscape\""), std::string::npos);
    EXPECT_NE(xml.find("paperSize=\"9\""), std::string::npos);
    EXPECT_NE(xml.find("fitToHeight=\"0\""), std::string::npos);
    EXPECT_NE(xml.find("<pageSetUpPr fitToPage=\"1\"/>"), std::string::npos);
    const std::string& book = wb.parts.at("xl/workbook.xml");
    EXPECT_NE(book.find("_xlnm.Print_Titles"), std::string::npos);
    EXPECT_NE(book.find("$" + std::to_string(header) + ":$" + std::to_string(header)), std::string::npos);
}

TEST(WorkingPaperSheet, AnUnexplainedDifferenceIsShownInRed) {
    WorkingPaper paper = sample_paper();
    paper.books_balance.value += 250.0;
    paper.unexplained = 250.0;
    const Workbook wb = read_workbook(generate_working_paper_excel(paper, heading()));
    const Sheet& s = wb.sheets[0];
    const int diff = row_starting(s, "Diferencia no explicada: revisar");
    ASSERT_GT(diff, 0);
    const Cell& d = s.cells.at("H" + std::to_string(diff));
    EXPECT_DOUBLE_EQ(d.number, 250.0);
    EXPECT_EQ(wb.style_of(d).fill, "solid FCE4D6/FCE4D6");
}

TEST(AdjustingEntriesExport, SheetAndCsvOneLinePerSide) {
    const WorkingPaper paper = sample_paper();
    EntrySettings settings;
    settings.bank = {"1.1.02", "Banco Nación; cta. cte."};
    const auto entries = propose_adjusting_entries(paper, settings);
    ASSERT_EQ(entries.size(), 2u);  // the tax (split in two) and the commission

    EXPECT_EQ(adjusting_entries_csv(entries),
              "\xEF\xBB\xBF" "Asiento;Fecha;Cuenta;Debe;Haber;Concepto\r\n"
              "1;30/09/2025;Impuesto Ley 25.413 (gasto);5587,80;;"
              "Impuesto Ley 25.413 s/débitos, septiembre de 2025 (1 partida)\r\n"
              "1;30/09/2025;Anticipo Impuesto a las Ganancias (Ley 25.413);2752,20;;"
              "Impuesto Ley 25.413 s/débitos, septiembre de 2025 (1 partida)\r\n"
              "1;30/09/2025;\"1.1.02 Banco Nación; cta. cte.\";;8340,00;"
              "Impuesto Ley 25.413 s/débitos, septiembre de 2025 (1 partida)\r\n"
              "2;30/09/2025;Gastos bancarios;15600,00;;"
              "Comisiones y gastos bancarios, septiembre de 2025 (1 partida)\r\n"
              "2;30/09/2025;\"1.1.02 Banco Nación; cta. cte.\";;15600,00;"
              "Comisiones y gastos bancarios, septiembre de 2025 (1 partida)\r\n");

    const Workbook wb = read_workbook(generate_adjusting_entries_excel(entries, "Metalúrgica Orbez SA"));
    const Sheet& s = wb.sheet(ENTRIES_SHEET_TITLE);
    EXPECT_EQ(s.cells.at("A4").text, "Asiento");
    EXPECT_EQ(s.cells.at("C5").text, "Impuesto Ley 25.413 (gasto)");
    EXPECT_DOUBLE_EQ(s.cells.at("D5").number, 5587.8);
    EXPECT_EQ(wb.style_of(s.cells.at("B5")).num_format, "dd/mm/yyyy");
    EXPECT_EQ(s.cells.at("A10").text, "Totales");
    EXPECT_DOUBLE_EQ(s.cells.at("D10").number, 23940.0);
    EXPECT_DOUBLE_EQ(s.cells.at("E10").number, 23940.0);
    EXPECT_EQ(s.frozen_at, "A5");

    const Workbook none = read_workbook(generate_adjusting_entries_excel({}, ""));
    EXPECT_EQ(none.sheets[0].cells.at("A5").text, "No hay asientos de ajuste que proponer.");
    EXPECT_EQ(adjusting_entries_csv({}), "\xEF\xBB\xBF" "Asiento;Fecha;Cuenta;Debe;Haber;Concepto\r\n");
}

}  // namespace
}  // namespace recon
