// The five-sheet reconciliation workbook, read back from its package.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reconciler/summary.h"
#include "excel_exporter/reconciliation_workbook.h"
#include "program_version.h"
#include "workbook/workbook_reader.h"
#include "support/sample_pair.h"
#include "support/xlsx_probe.h"

using namespace recon;
using namespace recon::xlsx_test;
using recon::testing::reconcile_sample;
using recon::testing::sample_bank;
using recon::testing::sample_ledger;

namespace {

// The title of a detail sheet is "Detalle " plus the first 20 characters of the label. This label
// has 22 and loses its last two, the next has 25 and loses five, so both titles below come to 28
// characters.
const std::string LABEL1 = "Mayor_Contable_Ejemplo";
const std::string LABEL2 = "Extracto_Bancario_Ejemplo";
const std::string DETAIL1 = "Detalle Mayor_Contable_Ejemp";
const std::string DETAIL2 = "Detalle Extracto_Bancario_Ej";
const std::string MATCHES = "Partidas Conciliadas (Cruces)";
const std::string PENDING = "Pendientes y Diferencias";
const std::string SUMMARY = "Resumen Conciliaci\u00f3n";

std::string export_workbook(const RecordList& r1, const RecordList& r2, const std::string& l1,
                            const std::string& l2) {
    // The summary is computed from the same lists and labels that are exported, so its totals and
    // the detail sheets describe the same records.
    return generate_reconciliation_excel(r1, r2, compute_summary(r1, r2, l1, l2), l1, l2);
}

// The sample pair after automatic and manual reconciliation, exported once.
class SampleReport : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite. The tests may therefore run
    // in any order or alone, as long as none of them changes what is built here.
    static void SetUpTestSuite() {
        RecordList ledger = sample_ledger(), bank = sample_bank();
        // Reconciling fills in the matches inside both lists, so it has to come before the export.
        // Without it every record would be written as pending.
        reconcile_sample(ledger, bank);
        bytes_ = new std::string(export_workbook(ledger, bank, LABEL1, LABEL2));
        book_ = new Workbook(read_workbook(*bytes_));
    }
    // Runs once after the last test of the suite. The fixture owns both objects through raw
    // pointers, so they are freed here and must not be used afterwards.
    static void TearDownTestSuite() {
        delete book_;
        delete bytes_;
    }
    // Access is through const references only, because all tests of the suite share the one
    // workbook.
    static const Workbook& book() { return *book_; }
    static const std::string& bytes() { return *bytes_; }

private:
    // Static, because GoogleTest creates a new fixture object for each test and members of the
    // object would not outlive it. Inline lets them be defined inside the class.
    static inline std::string* bytes_ = nullptr;
    static inline Workbook* book_ = nullptr;
};

// One expected cell. Only the member that fits the kind is read: text for "s", number for "n",
// neither for "blank". The other one holds a filler such as "" or 0 in the tables below. The style
// is checked for all three kinds.
struct CellCase {
    const char* ref;
    const char* kind;  // "s", "n" or "blank"
    std::string text;
    double number;
    Expect style;
};

// "blank" stands for a cell that exists with a style but without a value. That differs from a cell
// that is absent, which the tests check with find() returning nullptr. Any kind other than "s" and
// "n" ends up in the blank check.
void check_cells(const Workbook& wb, const Sheet& s, const std::vector<CellCase>& cases) {
    for (const auto& c : cases) {
        // The kind is wrapped in a std::string because == on two const char* would compare
        // addresses instead of characters.
        if (std::string(c.kind) == "s")
            expect_text(wb, s, c.ref, c.text, &c.style);
        else if (std::string(c.kind) == "n")
            expect_number(wb, s, c.ref, c.number, &c.style);
        else
            expect_blank(wb, s, c.ref, &c.style);
    }
}

}  // namespace

// Names, freeze panes and selection are checked on the parsed sheets. The print settings are
// looked up as text in the raw XML parts.
TEST_F(SampleReport, HasTheFiveSheetsInOrderWithTheSummaryActive) {
    EXPECT_EQ(book().names(), (std::vector<std::string>{SUMMARY, DETAIL1, DETAIL2, MATCHES, PENDING}));
    for (const auto& s : book().sheets) {
        SCOPED_TRACE(s.name);
        EXPECT_TRUE(s.grid_lines);
        // Every sheet prints A4 landscape, one page wide; below the summary
        // each keeps its column titles in view and on every printed page.
        EXPECT_EQ(s.frozen_at, s.name == SUMMARY ? "" : "A2");
        // The part number is the position of the sheet in the vector plus one, so the first sheet
        // gives sheet1.xml. The pointer subtraction works only while s is a reference into
        // book().sheets. A copy in the loop would make it meaningless.
        const std::string& xml = book().parts.at("xl/worksheets/sheet" +
                                                 std::to_string(&s - book().sheets.data() + 1) + ".xml");
        EXPECT_NE(xml.find("orientation=\"landscape\""), std::string::npos);
        EXPECT_NE(xml.find("paperSize=\"9\""), std::string::npos);
        // Zero pages in height means no limit downwards: a long sheet is fitted to the page width
        // but may run over as many pages as it needs.
        EXPECT_NE(xml.find("fitToHeight=\"0\""), std::string::npos);
        EXPECT_EQ(s.selected, s.name == SUMMARY);
        for (const auto& [ref, cell] : s.cells) EXPECT_NE(cell.kind, "f") << ref;
    }
    const std::string& workbook = book().parts.at("xl/workbook.xml");
    size_t titles = 0;
    // Each search starts one character after the previous hit, otherwise the same hit would be
    // found forever.
    for (size_t at = workbook.find("_xlnm.Print_Titles"); at != std::string::npos;
         at = workbook.find("_xlnm.Print_Titles", at + 1))
        ++titles;
    // One repeated title row for each sheet except the summary: 5 - 1 = 4.
    EXPECT_EQ(titles, 4u);
}

// The figures must agree with one another. Eight groups pair one record with one and the ninth
// pairs three ledger records with one bank record, so 8 + 3 = 11 ledger and 8 + 1 = 9 bank records
// are reconciled. With two pending on each side that gives the 13 and 11 loaded.
TEST_F(SampleReport, SummarySheetCellByCell) {
    const Sheet& s = book().sheet(SUMMARY);
    // The texts of an Expect come in the order fill, font, border, number format, alignment.
    const Expect title{"", "title_font", "", "", "", true};
    const Expect subtitle{"", "subtitle_font", "", "", "", true};
    const Expect head1{"navy_header", "white_bold", "", "", "center", true};
    const Expect head2{"dark_header", "white_bold", "", "", "center", true};
    auto label = [](const char* fill) { return Expect{fill, "regular_bold", "thin_border"}; };
    auto amount = [](const char* fill) { return Expect{fill, "regular_bold", "thin_border", "curr_format", "right"}; };
    auto count = [](const char* fill) { return Expect{fill, "regular_font", "thin_border", "", "center"}; };
    auto comment = [](const char* fill) { return Expect{fill, "regular_font", "thin_border"}; };
    auto pct = [](const char* fill) { return Expect{fill, "regular_font", "thin_border", "pct_format", "center"}; };
    const Expect net_label{"red_soft", "black_bold", "thin_border"};
    const Expect net_amount{"red_soft", "black_bold", "thin_border", "curr_format", "right"};
    const Expect net_pct{"red_soft", "black_bold", "thin_border", "pct_format", "center"};
    const Expect net_count{"red_soft", "black_bold", "thin_border", "", "center"};
    const std::string loaded = "Total consolidado de movimientos cargados";

    // B7 is 2518250.75 - 2431690.75 = 86560. B15 is 110500 - 23940, again 86560, because both
    // sides reconcile the same 2407750.75. C11 is 2407750.75 / 2518250.75, rounded to 95.6 percent
    // and stored as a fraction for the percent format. The pending shares are written as (100.0 -
    // 95.6) / 100.0 so that the expected double comes from that subtraction and not from a rounded
    // literal such as 0.044.
    check_cells(book(), s, {
        {"A1", "s", "INFORME EJECUTIVO DE CONCILIACI\u00d3N", 0, title},
        {"B1", "blank", "", 0, title},
        {"D1", "blank", "", 0, title},
        {"A2", "s", "Cruce integral entre: Mayor_Contable_Ejemplo vs. Extracto_Bancario_Ejemplo", 0, subtitle},
        {"A4", "s", "Concepto General", 0, head1},
        {"B4", "s", "Importe (ARS)", 0, head1},
        {"C4", "s", "Cant. Registros", 0, head1},
        {"D4", "s", "Comentarios", 0, head1},
        {"A5", "s", "TOTAL MAYOR_CONTABLE_EJEMPLO", 0, label("")},
        {"B5", "n", "", 2518250.75, amount("")},
        {"C5", "n", "", 13, count("")},
        {"D5", "s", loaded, 0, comment("")},
        {"A6", "s", "TOTAL EXTRACTO_BANCARIO_EJEMPLO", 0, label("")},
        {"B6", "n", "", 2431690.75, amount("")},
        {"C6", "n", "", 11, count("")},
        {"D6", "s", loaded, 0, comment("")},
        {"A7", "s", "DIFERENCIA BRUTA A CONCILIAR", 0, label("yellow_soft")},
        {"B7", "n", "", 86560.0, amount("yellow_soft")},
        {"C7", "n", "", 2, count("yellow_soft")},
        {"D7", "s", "Diferencia algebraica antes del cruce anal\u00edtico", 0, comment("yellow_soft")},
        {"A10", "s", "Estado de las Partidas", 0, head2},
        {"B10", "s", "Importe (ARS)", 0, head2},
        {"C10", "s", "% Efectividad", 0, head2},
        {"D10", "s", "Cant. Comprobantes", 0, head2},
        {"A11", "s", "Conciliado en Mayor_Contable_Ejemplo", 0, label("green_soft")},
        {"B11", "n", "", 2407750.75, amount("green_soft")},
        {"C11", "n", "", 95.6 / 100.0, pct("green_soft")},
        {"D11", "n", "", 11, count("green_soft")},
        {"A12", "s", "Conciliado en Extracto_Bancario_Ejemplo", 0, label("green_soft")},
        {"B12", "n", "", 2407750.75, amount("green_soft")},
        {"C12", "n", "", 0.99, pct("green_soft")},
        {"D12", "n", "", 9, count("green_soft")},
        {"A13", "s", "Pendiente en Mayor_Contable_Ejemplo", 0, label("yellow_soft")},
        {"B13", "n", "", 110500.0, amount("yellow_soft")},
        {"C13", "n", "", (100.0 - 95.6) / 100.0, pct("yellow_soft")},
        {"D13", "n", "", 2, count("yellow_soft")},
        {"A14", "s", "Pendiente en Extracto_Bancario_Ejemplo", 0, label("yellow_soft")},
        {"B14", "n", "", 23940.0, amount("yellow_soft")},
        {"C14", "n", "", (100.0 - 99.0) / 100.0, pct("yellow_soft")},
        {"D14", "n", "", 2, count("yellow_soft")},
        {"A15", "s", "DIFERENCIA NETA PENDIENTE", 0, net_label},
        {"B15", "n", "", 86560.0, net_amount},
        {"C15", "n", "", 0, net_pct},
        {"D15", "n", "", 0, net_count},
        {"A18", "s", "M\u00c9TRICAS DEL PROCESO DE CONCILIACI\u00d3N", 0, Expect{"", "title_font"}},
        {"A19", "s", "Total de Grupos Conciliados (Cruces)", 0, label("")},
        {"B19", "n", "", 9, comment("")},
        {"A20", "s", "Condici\u00f3n de Conciliaci\u00f3n Manual", 0, label("")},
        {"B20", "s", "Estricta: Sumatoria seleccionada igual a cero ($0.00 diferencia)", 0, comment("")},
        {"A21", "s", "Criterio Autom\u00e1tico Principal", 0, label("")},
        {"B21", "s", "Importe exacto y cercan\u00eda de fecha (con comprobante cuando existe)", 0, comment("")},
        {"A22", "s", "Versi\u00f3n del programa", 0, label("")},
        {"B22", "s", std::string("Conciliador contable y bancario ") + PROGRAM_VERSION, 0, comment("")},
    });

    // Nothing else: rows 3, 8, 9, 16, 17, columns E on, and C/D of 18 to 22.
    for (const char* ref : {"A3", "A8", "A9", "A16", "A17", "B18", "C19", "D19", "C21", "D21", "C22", "D22", "E1", "E5"})
        EXPECT_EQ(s.find(ref), nullptr) << ref;
    // The two limits close what the list of absent cells leaves open: nothing may stand to the
    // right of column D or below row 22.
    EXPECT_EQ(s.max_col, 4);
    EXPECT_EQ(s.max_row, 22);
    // B1 and D1 lie inside the first merged range, which is why they are expected above as styled
    // cells without a value.
    EXPECT_EQ(s.merges, (std::vector<std::string>{"A1:D1", "A2:D2"}));
    // The whole map is compared, so a height set on any further row fails the test too. Keys are
    // row numbers counted from 1, and in the widths below column numbers counted from 1.
    EXPECT_EQ(s.heights, (std::map<int, double>{{1, 28}, {2, 18}, {4, 24}, {10, 24}}));
    EXPECT_EQ(s.widths, (std::map<int, double>{{1, 38}, {2, 24}, {3, 20}, {4, 48}}));
    // The width is stored as the whole number itself.
    EXPECT_NE(book().parts.at("xl/worksheets/sheet1.xml").find("width=\"38\""), std::string::npos);
}

// The rows keep the order of the records, not of the match ids: voucher 101 is in row 2, 112 in
// row 13, and M-0009 already appears in row 6.
TEST_F(SampleReport, LedgerDetailSheet) {
    const Sheet& s = book().sheet(DETAIL1);
    const Expect head{"navy_header", "white_bold", "", "", "center", true, true};
    const Expect centred{"", "regular_font", "thin_border", "", "center"};
    const Expect left{"", "regular_font", "thin_border", "", "left"};
    const Expect money{"", "regular_font", "thin_border", "curr_format", "right"};
    const Expect green{"green_soft", "regular_font", "thin_border", "", "center"};
    const Expect yellow{"yellow_soft", "regular_font", "thin_border", "", "center"};
    const Expect total_label{"total_fill", "black_bold", "total_border", "", "center"};
    const Expect total_amount{"total_fill", "black_bold", "total_border", "curr_format", "right"};
    const Expect total_empty{"total_fill", "", "total_border"};

    const char* headers[] = {"ID Match",           "Estado Conciliaci\u00f3n", "Fecha",
                             "Nro. Comprobante / Ref", "Concepto / Detalle",  "Importe (ARS)",
                             "Referencia Cruzada",  "Detalle de Coincidencia"};
    // column_name counts from 1, so c = 0 gives A1 and c = 7 gives H1.
    for (int c = 0; c < 8; ++c) expect_text(book(), s, column_name(c + 1) + "1", headers[c], &head);

    // Column G describes the counterpart. Bank records carry no reference, so the ledger side
    // shows only their amount, "$450,000.00", without a number in front. A pending record has
    // hyphens in A, G and H.
    check_cells(book(), s, {
        {"A2", "s", "M-0001", 0, centred},
        {"B2", "s", "Conciliado", 0, green},
        {"C2", "s", "02/09/2025", 0, centred},
        {"D2", "s", "101", 0, centred},
        {"E2", "s", "Cobranza Factura A-0012 Cliente Orbez", 0, left},
        {"F2", "n", "", 450000.0, money},
        {"G2", "s", "$450,000.00", 0, left},
        {"H2", "s", "Coincidencia por Importe ($450,000.00) (misma fecha)", 0, left},
        {"F4", "n", "", 89400.5, money},
        {"G4", "s", "$89,400.50", 0, left},
        {"A6", "s", "M-0009", 0, centred},
        {"G6", "s", "$500,000.00", 0, left},
        {"H6", "s", "Conciliaci\u00f3n manual de grupo (3 a 1 partidas)", 0, left},
        {"A13", "s", "-", 0, centred},
        {"B13", "s", "Pendiente", 0, yellow},
        {"D13", "s", "112", 0, centred},
        {"G13", "s", "-", 0, left},
        {"H13", "s", "-", 0, left},
        {"A15", "s", "TOTAL GENERAL", 0, total_label},
        {"B15", "blank", "", 0, total_empty},
        {"E15", "blank", "", 0, total_empty},
        {"F15", "n", "", 2518250.75, total_amount},
        {"G15", "blank", "", 0, total_empty},
        {"H15", "blank", "", 0, total_empty},
    });
    // One header row, 13 records and the total: 1 + 13 + 1 = 15.
    EXPECT_EQ(s.max_row, 15);
    EXPECT_EQ(s.max_col, 8);
    // Only the header and the total row get a height of their own. The second key therefore moves
    // with the number of records.
    EXPECT_EQ(s.heights, (std::map<int, double>{{1, 26}, {15, 22}}));
    EXPECT_TRUE(s.merges.empty());
    // A: "TOTAL GENERAL" 13; B: header 19; C: dates 10; D: header 22; E: the
    // longest concept 44; F: the total 2518250.75 (10 characters, the header
    // 13); G: header 18; H: the longest notes 59, capped at 55.
    EXPECT_EQ(s.widths, (std::map<int, double>{{1, 16}, {2, 22}, {3, 13}, {4, 25}, {5, 47}, {6, 16}, {7, 21},
                                               {8, 55}}));
}

TEST_F(SampleReport, BankDetailSheetListsEveryCounterpartOfAGroup) {
    const Sheet& s = book().sheet(DETAIL2);
    const Expect left{"", "regular_font", "thin_border", "", "left"};
    const Expect centred{"", "regular_font", "thin_border", "", "center"};
    // Seen from the bank, the counterparts do have references, so G shows "102 ($125,000.00)". For
    // the group of three, all of them are joined with commas. The total is in row 13: one header
    // row and 11 records come before it.
    check_cells(book(), s, {
        {"A6", "s", "M-0009", 0, centred},
        {"D6", "s", "-", 0, centred},  // the bank has no reference column
        {"E6", "s", "DEP-LOTE-88", 0, left},
        {"G6", "s", "105 ($150,000.00), 106 ($250,000.00), 107 ($100,000.00)", 0, left},
        {"G3", "s", "102 ($125,000.00)", 0, left},
        {"G11", "s", "-", 0, left},
        {"A13", "s", "TOTAL GENERAL", 0, Expect{"total_fill", "black_bold", "total_border", "", "center"}},
        {"F13", "n", "", 2431690.75, Expect{"total_fill", "black_bold", "total_border", "curr_format", "right"}},
    });
    EXPECT_EQ(s.widths.at(7), 55);  // the three-cheque text has 55 characters, + 3, capped
}

// The column headers take only the first 15 characters of a label, fewer than the 20 of the sheet
// titles: "Mayor_Contable_" and "Extracto_Bancar".
TEST_F(SampleReport, MatchesSheetPutsGroupsSideBySide) {
    const Sheet& s = book().sheet(MATCHES);
    const Expect head{"navy_header", "white_bold", "", "", "center", true, true};
    const Expect centred{"green_soft", "regular_font", "thin_border", "", "center"};
    const Expect left{"green_soft", "regular_font", "thin_border", "", "left"};
    const Expect money{"green_soft", "regular_font", "thin_border", "curr_format", "right"};
    const char* headers[] = {"ID Match",
                             "Fecha Mayor_Contable_",
                             "Comprobante Mayor_Contable_",
                             "Concepto Mayor_Contable_",
                             "Importe Mayor_Contable_",
                             "Fecha Extracto_Bancar",
                             "Comprobante Extracto_Bancar",
                             "Concepto Extracto_Bancar",
                             "Importe Extracto_Bancar",
                             "Diferencia",
                             "Criterio de Match"};
    for (int c = 0; c < 11; ++c) expect_text(book(), s, column_name(c + 1) + "1", headers[c], &head);
    EXPECT_EQ(s.heights, (std::map<int, double>{{1, 26}}));

    // Rows 2 to 9: M-0001 to M-0008; rows 10 to 12: the three lines of M-0009.
    const char* ids[] = {"M-0001", "M-0002", "M-0003", "M-0004", "M-0005", "M-0006",
                         "M-0007", "M-0008", "M-0009", "M-0009", "M-0009"};
    // A group takes as many rows as its longer side has records, and its id is repeated on each of
    // them. Eight groups of one row and one of three give 11 rows, which with the header makes the
    // 12 expected below.
    for (int i = 0; i < 11; ++i) expect_text(book(), s, "A" + std::to_string(i + 2), ids[i], &centred);
    EXPECT_EQ(s.max_row, 12);
    EXPECT_EQ(s.max_col, 11);

    // The difference belongs to the group, not to the row: 150000 + 250000 + 100000 - 500000 = 0
    // for M-0009. Its last row, 12, still shows the difference and the notes although the bank
    // side has run out of records.
    check_cells(book(), s, {
        {"B6", "s", "10/09/2025", 0, centred},  // M-0005: A1_8 with A2_6
        {"C6", "s", "108", 0, centred},
        {"D6", "s", "Pago Honorarios Profesionales Ch. #4403", 0, left},
        {"E6", "n", "", 75000.0, money},
        {"F6", "s", "11/09/2025", 0, centred},
        {"G6", "s", "-", 0, centred},
        {"H6", "s", "4403", 0, left},
        {"I6", "n", "", 75000.0, money},
        {"J6", "n", "", 0.0, money},
        {"K6", "s", "Coincidencia por Importe ($75,000.00) (dif. fecha: 1 d\u00edas)", 0, left},
        {"C10", "s", "105", 0, centred},
        {"E10", "n", "", 150000.0, money},
        {"F10", "s", "09/09/2025", 0, centred},
        {"I10", "n", "", 500000.0, money},
        {"C11", "s", "106", 0, centred},
        {"E12", "n", "", 100000.0, money},
        {"J12", "n", "", 0.0, money},
        {"K12", "s", "Conciliaci\u00f3n manual de grupo (3 a 1 partidas)", 0, left},
    });
    // Lines without a window-2 record hold hyphens, centred, without format.
    for (const char* col : {"F", "G", "H", "I"})
        for (int row : {11, 12}) expect_text(book(), s, col + std::to_string(row), "-", &centred);
    // K: the longest notes (59) are capped at 45; J: "Diferencia" alone
    // (zero differences count as empty).
    EXPECT_EQ(s.widths.at(11), 45);
    // "Diferencia" has 10 characters, plus 3 gives 13.
    EXPECT_EQ(s.widths.at(10), 13);
    // "ID Match" has 8 characters, plus 3 gives 11, which is raised to this sheet's minimum of 12.
    EXPECT_EQ(s.widths.at(1), 12);
}

// The fill tells the windows apart: yellow for records of the first, red for those of the second.
TEST_F(SampleReport, PendingSheetListsWindowOneThenWindowTwo) {
    const Sheet& s = book().sheet(PENDING);
    const Expect head{"navy_header", "white_bold", "", "", "center", true, true};
    const char* headers[] = {"Origen / Archivo",           "Fecha",         "Nro. Comprobante / Ref",
                             "Concepto / Descripci\u00f3n", "Importe (ARS)", "Estado / Explicaci\u00f3n"};
    for (int c = 0; c < 6; ++c) expect_text(book(), s, column_name(c + 1) + "1", headers[c], &head);
    // One header row and two pending records from each window.
    EXPECT_EQ(s.max_row, 5);
    EXPECT_EQ(s.max_col, 6);
    EXPECT_EQ(s.heights, (std::map<int, double>{{1, 26}}));

    // Alignment comes before the format here, the reverse of their order in Expect, so that the
    // many text cells can leave the format out.
    auto style = [](const char* fill, const char* align, const char* format = "") {
        return Expect{fill, "regular_font", "thin_border", format, align};
    };
    const std::string own1 = "Partida registrada en Mayor_Contable_Ejemplo sin contrapartida en Extracto_Bancario_Ejemplo";
    const std::string own2 = "Partida registrada en Extracto_Bancario_Ejemplo sin contrapartida en Mayor_Contable_Ejemplo";
    // E2 and E3 add up to 98000 + 12500 = 110500, the pending amount in B13 of the summary. D2 has
    // 42 characters, and column D is expected to be 42 + 3 = 45 wide. The accented letter takes
    // two bytes in UTF-8, so widths must count characters: counting bytes would give 46.
    check_cells(book(), s, {
        {"A2", "s", LABEL1, 0, style("yellow_soft", "left")},
        {"B2", "s", "22/09/2025", 0, style("yellow_soft", "center")},
        {"C2", "s", "112", 0, style("yellow_soft", "center")},
        {"D2", "s", "Cheque Emitido no presentado a\u00fan Ch. #4406", 0, style("yellow_soft", "left")},
        {"E2", "n", "", 98000.0, style("yellow_soft", "right", "curr_format")},
        {"F2", "s", own1, 0, style("yellow_soft", "left")},
        {"E3", "n", "", 12500.0, style("yellow_soft", "right", "curr_format")},
        {"A4", "s", LABEL2, 0, style("red_soft", "left")},
        {"C4", "s", "-", 0, style("red_soft", "center")},
        {"D4", "s", "IMP-DEB", 0, style("red_soft", "left")},
        {"E4", "n", "", 8340.0, style("red_soft", "right", "curr_format")},
        {"F5", "s", own2, 0, style("red_soft", "left")},
    });
    // A: label 25 + 3; B: "Fecha" / dates -> 13, raised to the minimum 14;
    // F: 91 characters, capped at 55.
    EXPECT_EQ(s.widths, (std::map<int, double>{{1, 28}, {2, 14}, {3, 25}, {4, 45}, {5, 16}, {6, 55}}));
}

TEST_F(SampleReport, OpensInOpenpyxl) {
    // openpyxl counts worksheets from 0, so 0 is the summary and 2 the bank detail.
    const auto out = run_openpyxl(bytes(),
                                  "print(\"|\".join(wb.sheetnames))\n"
                                  "ws = wb.worksheets[0]\n"
                                  "print(ws[\"B5\"].value, ws[\"C11\"].value, ws[\"B5\"].number_format)\n"
                                  "print(wb.worksheets[2][\"G6\"].value)\n");
    // Without a result there is nothing to compare, and the skip has to come before *out is read.
    if (!out) GTEST_SKIP() << "python3-openpyxl is not available";
    // The number format has three sections, for positive, negative and zero values. Excel
    // therefore shows negatives in parentheses and a zero as a hyphen, while the stored value
    // remains a number.
    EXPECT_EQ(*out, SUMMARY + "|" + DETAIL1 + "|" + DETAIL2 + "|" + MATCHES + "|" + PENDING +
                        "\n2518250.75 0.956 $ #,##0.00;($ #,##0.00);\"-\"\n"
                        "105 ($150,000.00), 106 ($250,000.00), 107 ($100,000.00)\n");
}

// The exported file has to be readable by the program's own import as well. That reader takes the
// first row as column names, so its rows and columns count from 0 below the header.
TEST_F(SampleReport, ReadsBackWithTheWorkbookReader) {
    const SheetSet set = read_excel_file(bytes(), "Conciliacion_Contable_Bancaria.xlsx");
    EXPECT_EQ(set.names(), (std::vector<std::string>{SUMMARY, DETAIL1, DETAIL2, MATCHES, PENDING}));
    const CellTable* detail = set.find(DETAIL1);
    // An ASSERT, because the next lines dereference the pointer and could not go on with a null
    // one.
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->columns,
              (std::vector<std::string>{"ID Match", "Estado Conciliaci\u00f3n", "Fecha", "Nro. Comprobante / Ref",
                                        "Concepto / Detalle", "Importe (ARS)", "Referencia Cruzada",
                                        "Detalle de Coincidencia"}));
    // 13 records and the total row, which the reader treats like any other row.
    ASSERT_EQ(detail->row_count(), 14u);
    EXPECT_EQ(text_form(detail->cell(0, 1)), "Conciliado");
    // Reader row 13 is sheet row 15: one for the header and one for counting from 0. Column 5 in
    // the next check is F.
    EXPECT_EQ(text_form(detail->cell(13, 0)), "TOTAL GENERAL");
    EXPECT_EQ(text_form(detail->cell(13, 5)), "2518250.75");
    EXPECT_EQ(set.find(MATCHES)->row_count(), 11u);
    EXPECT_EQ(set.find(PENDING)->row_count(), 4u);
}

// The second window has no records, and the ledger is exported without being reconciled. This
// covers an empty detail sheet and a workbook without groups at once.
TEST(ReconciliationWorkbook, EmptyWindowGivesHeaderAndZeroTotal) {
    RecordList ledger = sample_ledger();
    const Workbook wb = read_workbook(export_workbook(ledger, {}, "Mayor", "Archivo 2"));
    const Sheet& detail = wb.sheet("Detalle Archivo 2");
    // The total follows the header directly, so it is in row 2 and takes the height of 22 with it.
    EXPECT_EQ(detail.max_row, 2);
    expect_text(wb, detail, "A2", "TOTAL GENERAL");
    expect_number(wb, detail, "F2", 0.0);
    // Only the header counts: "Importe (ARS)" 13 + 3.
    EXPECT_EQ(detail.widths.at(6), 16);
    EXPECT_EQ(detail.heights.at(2), 22);

    const Sheet& summary = wb.sheet(SUMMARY);
    expect_number(wb, summary, "C6", 0);
    expect_number(wb, summary, "C12", 0.0);  // nothing reconciled: 0.0%
    // The pending share is what is missing to 100 percent, (100 - 0) / 100 = 1, even though the
    // window holds nothing that could be pending.
    expect_number(wb, summary, "C14", 1.0);  // and 100.0% "pending"

    // No group: the matches sheet holds only its header row, each column at
    // least 12 wide and sized by its header.
    const Sheet& matches = wb.sheet(MATCHES);
    EXPECT_EQ(matches.max_row, 1);
    EXPECT_EQ(matches.widths.at(1), 12);  // "ID Match"
    // "Fecha Mayor" has 11 characters, plus 3 gives 14. "Criterio de Match" has 17 and gives 20.
    EXPECT_EQ(matches.widths.at(2), 14);  // "Fecha Mayor"
    EXPECT_EQ(matches.widths.at(11), 20);  // "Criterio de Match"
}

TEST(ReconciliationWorkbook, SheetTitlesFromLabels) {
    // The clash is looked for after cutting and replacing: "a/b" and "a:b" both become "a_b", so
    // the second gets a 1. The comparison also ignores case in accented letters. The 1 is added
    // after the cut, which makes 8 + 20 + 1 = 29 characters, still within Excel's 31. "'P" keeps
    // its apostrophe because "Detalle " stands in front of it.
    struct Case {
        std::string label1, label2, title1, title2;
    } cases[] = {
        {"Banco", "banco", "Detalle Banco", "Detalle banco1"},
        {"\u00d1and\u00fa", "\u00f1AND\u00da", "Detalle \u00d1and\u00fa", "Detalle \u00f1AND\u00da1"},
        {"Ledger of the whole year 2025", "Bank", "Detalle Ledger of the whole ", "Detalle Bank"},
        {"a/b:c*d?e[f]g\\h", "x", "Detalle a_b_c_d_e_f_g_h", "Detalle x"},
        {"a/b", "a:b", "Detalle a_b", "Detalle a_b1"},
        {"O'", "'P", "Detalle O_", "Detalle 'P"},
        {"12345678901234567890", "12345678901234567890", "Detalle 12345678901234567890",
         "Detalle 123456789012345678901"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label1 + " / " + c.label2);
        // The titles depend on the labels alone, so both record lists can stay empty.
        const Workbook wb = read_workbook(export_workbook({}, {}, c.label1, c.label2));
        EXPECT_EQ(wb.names(), (std::vector<std::string>{SUMMARY, c.title1, c.title2, MATCHES, PENDING}));
    }
}

TEST(ReconciliationWorkbook, LongLabelsAreCutOnlyInTitlesAndMatchHeaders) {
    const std::string label = "Cuenta Corriente Banco Naci\u00f3n 1";  // 31 characters
    RecordList ledger = sample_ledger();
    const Workbook wb = read_workbook(export_workbook(ledger, {}, label, "Otro"));
    // The first 20 characters of the label are "Cuenta Corriente Ban", the first 15 "Cuenta
    // Corrient". The other sheets below show it in full.
    EXPECT_EQ(wb.names().at(1), "Detalle Cuenta Corriente Ban");
    expect_text(wb, wb.sheet(MATCHES), "B1", "Fecha Cuenta Corrient");
    expect_text(wb, wb.sheet(PENDING), "A2", label);
    expect_text(wb, wb.sheet(SUMMARY), "A11", "Conciliado en " + label);
    // The upper-casing must reach accented letters too, which a conversion limited to ASCII would
    // leave in lower case.
    expect_text(wb, wb.sheet(SUMMARY), "A5", "TOTAL CUENTA CORRIENTE BANCO NACI\u00d3N 1");
}

TEST(ReconciliationWorkbook, GroupsSortByNumberAndSumBothSides) {
    RecordList r1, r2;
    // Each record gets its group, the ids of its counterparts and notes made from the group id, so
    // the notes in column K can be traced back to their group.
    auto add = [](RecordList& list, const std::string& id, double amount, const char* match,
                  std::vector<std::string> partners) {
        MovementRecord r;
        r.id = id;
        r.amount = amount;
        r.abs_amount = amount;
        recon::testing::set_match(r, match, std::move(partners), std::string("notas ") + match);
        list.push_back(std::move(r));
    };
    // Ids whose text order differs from their group-number order, a group with
    // more window-2 lines, and one whose sides differ by rounding noise.
    add(r1, "A1_1", 10.0, "M-1001", {"A2_1"});
    // In doubles 0.1 + 0.2 is 0.30000000000000004, while 0.15 + 0.15 on the other side is 0.3. The
    // difference of the group has to be rounded to cents to come out as 0.0 in J5.
    add(r1, "A1_2", 0.1, "M-10000", {"A2_2", "A2_3"});
    add(r1, "A1_3", 0.2, "M-10000", {"A2_2", "A2_3"});
    add(r1, "A1_4", 5.0, "M-1000", {"A2_4"});
    add(r2, "A2_1", 10.0, "M-1001", {"A1_1"});
    add(r2, "A2_2", 0.15, "M-10000", {"A1_2", "A1_3"});
    add(r2, "A2_3", 0.15, "M-10000", {"A1_2", "A1_3"});
    // Of these three ids only A1_4 is a record of the first window. "nobody" exists nowhere and
    // A2_1 belongs to this record's own window, so the cross reference shows $5.00 alone.
    add(r2, "A2_4", 4.0, "M-1000", {"A1_4", "nobody", "A2_1"});
    // A group with records in the second window only. Its first side sums to 0, so the difference
    // is 0 - 7 = -7.
    add(r2, "A2_5", 7.0, "M-0002", {});

    const Workbook wb = read_workbook(export_workbook(r1, r2, "Uno", "Dos"));
    const Sheet& s = wb.sheet(MATCHES);
    // Group-number order: M-1001 before M-10000.
    const char* order[] = {"M-0002", "M-1000", "M-1001", "M-10000", "M-10000"};
    // Sorted as texts, M-10000 would come before M-1001. By number the order is 2, 1000, 1001,
    // 10000.
    for (int i = 0; i < 5; ++i) expect_text(wb, s, "A" + std::to_string(i + 2), order[i]);
    EXPECT_EQ(s.max_row, 6);
    expect_text(wb, s, "E2", "-");  // M-0002 has no window-1 record
    expect_number(wb, s, "I2", 7.0);
    expect_number(wb, s, "J2", -7.0);
    expect_number(wb, s, "J3", 1.0);
    expect_number(wb, s, "J4", 0.0);
    expect_number(wb, s, "J5", 0.0);
    expect_text(wb, s, "K6", "notas M-10000");

    // Counterparts that name no record of the other window add nothing.
    expect_text(wb, wb.sheet("Detalle Dos"), "G5", "$5.00");
}

// Record i of the list ends up in row i + 2 of the detail sheet, so r1[0] is read back from E2 and
// r1[5] from D7.
TEST(ReconciliationWorkbook, TextsStayTextAndLoseWhatACellCannotHold) {
    RecordList r1 = sample_ledger();
    // A text that begins with an equals sign must be stored as a string, or a spreadsheet program
    // would evaluate it as a formula.
    r1[0].concept_ = "=HYPERLINK(\"http://x\")";
    // XML 1.0 allows the tab but not the control characters 1, 2 and 7, so these are dropped and
    // the tab is kept.
    r1[1].concept_ = std::string("tab\there\x01\x02 bell\x07 end");
    // In spreadsheet files _x0041_ is the escape for the letter A. To keep the text literal, its
    // first underscore is itself written as _x005F_, which is the form expected from the raw cell
    // below.
    r1[2].concept_ = "_x0041_ literal";
    // C3 opens a two-byte UTF-8 sequence, but 28 is a plain "(" and cannot continue it. The lone
    // byte becomes U+FFFD, the bytes EF BF BD, and the parenthesis stays.
    r1[3].concept_ = "bad \xC3\x28 byte";
    // Excel holds at most 32767 characters in a cell, so 40000 have to be cut to that length.
    r1[4].concept_ = std::string(40000, 'x');
    r1[5].ref = "  +1  ";
    const std::string bytes = export_workbook(r1, {}, "L", "R");
    const Workbook wb = read_workbook(bytes);
    const Sheet& s = wb.sheet("Detalle L");
    expect_text(wb, s, "E2", "=HYPERLINK(\"http://x\")");
    expect_text(wb, s, "E3", "tab\there bell end");
    expect_text(wb, s, "E4", "_x005F_x0041_ literal");
    expect_text(wb, s, "E5", "bad \xEF\xBF\xBD( byte");
    expect_text(wb, s, "E6", std::string(32767, 'x'));
    expect_text(wb, s, "D7", "  +1  ");
    EXPECT_EQ(s.widths.at(5), 55);

    const auto out = run_openpyxl(bytes,
                                  "ws = wb.worksheets[1]\n"
                                  "print(ws[\"E2\"].data_type, ws[\"E3\"].value, len(ws[\"E6\"].value))\n");
    if (!out) GTEST_SKIP() << "python3-openpyxl is not available";
    // The type "s" confirms that openpyxl, too, sees the text with the equals sign as a string and
    // not as a formula.
    EXPECT_EQ(*out, "s tab\there bell end 32767\n");
}

// Neither record has a match id, so both are pending. Only abs_amount is set, and the totals are
// taken from it.
TEST(ReconciliationWorkbook, NegativeDifferencesStayNegative) {
    RecordList r1, r2;
    MovementRecord a;
    a.id = "A1_1";
    a.abs_amount = 100.0;
    r1.push_back(a);
    MovementRecord b;
    b.id = "A2_1";
    b.abs_amount = 250.5;
    r2.push_back(b);
    const Workbook wb = read_workbook(export_workbook(r1, r2, "A", "B"));
    const Sheet& s = wb.sheet(SUMMARY);
    // First window minus second: 100 - 250.5 = -150.5. With nothing reconciled, the net pending
    // difference in B15 is the same, and the record counts cancel to 0 in C7.
    expect_number(wb, s, "B7", -150.5);
    expect_number(wb, s, "B15", -150.5);
    expect_number(wb, s, "C7", 0);
    // Pending lines of both windows, first window first.
    expect_text(wb, wb.sheet(PENDING), "A2", "A");
    expect_text(wb, wb.sheet(PENDING), "A3", "B");
}
