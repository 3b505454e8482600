// The one-sheet export of a single window, read back from its package.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "excel_exporter/single_export.h"
#include "workbook/workbook_reader.h"
#include "support/sample_pair.h"
#include "support/xlsx_probe.h"

using namespace recon;
using namespace recon::xlsx_test;

namespace {

// The members are given by position: fill, font, border, number format, horizontal alignment. The
// tests pass these constants by address to the cell checks.
const Expect BODY{"", "regular_font", "thin_border"};
const Expect CENTRED{"", "regular_font", "thin_border", "", "center"};
const Expect LEFT{"", "regular_font", "thin_border", "", "left"};
const Expect MONEY{"", "regular_font", "thin_border", "curr_format", "right"};
const Expect MONEY_BOLD{"", "regular_bold", "thin_border", "curr_format", "right"};
// DECIMAL and INTEGER are the styles of numbers in a column classed as text: the type of the value
// chooses between them, 1234.5 taking the first and 7 the second.
const Expect DECIMAL{"", "regular_font", "thin_border", "#,##0.00", "right"};
const Expect INTEGER{"", "regular_font", "thin_border", "#,##0", "right"};
const Expect TOTAL_LABEL{"total_fill", "black_bold", "total_border", "", "right"};
const Expect TOTAL_SUM{"total_fill", "black_bold", "total_border", "curr_format", "right"};
// The empty cells of the total row carry fill and border without the bold font, unlike the label
// and the sums.
const Expect TOTAL_EMPTY{"total_fill", "", "total_border"};

// Records read from `source`, a table of the given columns and one row of
// values each: their original data.
RecordList records_with(const std::vector<std::string>& names, const std::vector<std::vector<CellValue>>& rows,
                        CellTable& source) {
    source = CellTable{};
    for (size_t c = 0; c < names.size(); ++c) {
        std::vector<CellValue> values;
        // Rows are turned into columns; at() throws for a row shorter than the list of names
        // instead of reading past it.
        for (const auto& row : rows) values.push_back(row.at(c));
        source.add_column(names[c], ColumnKind::mixed, std::move(values));
    }
    RecordList out;
    for (size_t i = 0; i < rows.size(); ++i) {
        MovementRecord r;
        r.id = "A1_" + std::to_string(i + 1);
        // row_index ties a record to its source row and counts from 1. Amounts, dates and
        // references keep their defaults, so a test sets those it needs.
        r.row_index = static_cast<int64_t>(i + 1);
        out.push_back(std::move(r));
    }
    return out;
}

// Checks the formula, the result stored beside it and the style, which is the same for every sum
// in a total row.
void expect_formula(const Workbook& wb, const Sheet& s, const std::string& ref, const std::string& formula,
                    double result) {
    SCOPED_TRACE(s.name + "!" + ref);
    const Cell* c = s.find(ref);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, "f");
    EXPECT_EQ(c->text, formula);
    // Sums of doubles may differ in the last bits, so this allows a few units in the last place,
    // unlike the exact match of the formula text.
    EXPECT_DOUBLE_EQ(c->number, result);
    EXPECT_EQ(describe(wb.style_of(*c)), describe(TOTAL_SUM));
}

// Headers of row 3 from column A on.
std::vector<std::string> headers(const Sheet& s) {
    std::vector<std::string> out;
    for (int c = 1; c <= s.max_col; ++c) {
        const Cell* cell = s.find(column_name(c) + "3");
        out.push_back(cell ? cell->text : "<none>");
    }
    return out;
}

}  // namespace

TEST(SingleExport, SampleLedgerLayout) {
    RecordList ledger = recon::testing::sample_ledger(), bank = recon::testing::sample_bank();
    // Reconciling first gives the sample matched and pending records, so both states and a match
    // code such as M-0001 appear in the export.
    recon::testing::reconcile_sample(ledger, bank);
    const CellTable source = recon::testing::sample_ledger_table();
    const std::string bytes = generate_single_file_excel(ledger, &source, "Mayor_Contable_Ejemplo.xlsx", "Ventana 1");
    const Workbook wb = read_workbook(bytes);
    ASSERT_EQ(wb.names(), std::vector<std::string>{"Movimientos"});
    const Sheet& s = wb.sheet("Movimientos");
    EXPECT_TRUE(s.grid_lines);

    // Title merged over the ten columns; no source name holds "importe",
    // "monto" or "total", so "Importe Conciliado" is added.
    const Expect title{"navy_header", "white_title", "", "", "center", true};
    expect_text(wb, s, "A1", "Ventana 1: Mayor_Contable_Ejemplo.xlsx", &title);
    expect_blank(wb, s, "J1", &title);
    EXPECT_EQ(s.merges, std::vector<std::string>{"A1:J1"});
    EXPECT_EQ(headers(s), (std::vector<std::string>{"N\u00b0", "ID Cruce", "Estado", "Fecha", "Asiento", "Concepto",
                                                    "Nro_Comprobante", "Debe", "Haber", "Importe Conciliado"}));
    const Expect head{"dark_header", "white_bold", "thin_border", "", "center", true, true};
    for (int c = 1; c <= 10; ++c) expect_text(wb, s, column_name(c) + "3", headers(s)[c - 1], &head);
    EXPECT_EQ(s.heights, (std::map<int, double>{{1, 30}, {3, 26}}));
    EXPECT_EQ(s.find("A2"), nullptr);

    const Expect matched{"green_soft", "regular_bold", "thin_border", "", "center"};
    const Expect pending{"yellow_soft", "regular_bold", "thin_border", "", "center"};
    // Row 4: A1_1. Fecha is a date column, Asiento and Nro_Comprobante id
    // columns (texts, centred), Concepto text, Debe and Haber monetary.
    expect_number(wb, s, "A4", 1, &CENTRED);
    expect_text(wb, s, "B4", "M-0001", &CENTRED);
    expect_text(wb, s, "C4", "Conciliado", &matched);
    expect_text(wb, s, "D4", "02/09/2025", &CENTRED);
    expect_text(wb, s, "E4", "101", &CENTRED);
    expect_text(wb, s, "F4", "Cobranza Factura A-0012 Cliente Orbez", &LEFT);
    expect_text(wb, s, "G4", "REC-901", &CENTRED);
    expect_number(wb, s, "H4", 450000.0, &MONEY);
    expect_number(wb, s, "I4", 0.0, &MONEY);
    // The added column holds the record's unsigned amount, so it matches the debit here and the
    // credit in row 15.
    expect_number(wb, s, "J4", 450000.0, &MONEY_BOLD);
    // Row 15: A1_12, pending, a credit.
    expect_number(wb, s, "A15", 12, &CENTRED);
    expect_text(wb, s, "B15", "-", &CENTRED);
    expect_text(wb, s, "C15", "Pendiente", &pending);
    expect_number(wb, s, "I15", 98000.0, &MONEY);
    expect_number(wb, s, "J15", 98000.0, &MONEY_BOLD);

    // Total row 17: the label left of the first summable column (Debe, H).
    EXPECT_EQ(s.max_row, 17);
    expect_blank(wb, s, "A17", &TOTAL_EMPTY);
    expect_blank(wb, s, "F17", &TOTAL_EMPTY);
    expect_text(wb, s, "G17", "TOTAL GENERAL", &TOTAL_LABEL);
    expect_formula(wb, s, "H17", "=SUM(H4:H16)", 1455200.0);
    expect_formula(wb, s, "I17", "=SUM(I4:I16)", 1063050.75);
    // Thirteen records fill rows 4 to 16. The stored results agree across the row: 1455200 +
    // 1063050.75 = 2518250.75.
    expect_formula(wb, s, "J17", "=SUM(J4:J16)", 2518250.75);

    EXPECT_EQ(s.frozen_at, "A4");
    // A to C fixed; D: dates 10 + 4; E: "Asiento" 7 + 4 -> minimum 12;
    // F: longest concept 44 + 4; G: "Nro_Comprobante" 15 + 4; H and I: the
    // formula text 12 + 4; J: the header 18 + 4. The title never counts.
    EXPECT_EQ(s.widths, (std::map<int, double>{{1, 6}, {2, 13}, {3, 14}, {4, 14}, {5, 12}, {6, 48}, {7, 19},
                                               {8, 16}, {9, 16}, {10, 22}}));

    // The project's own reader finds the header row under the title and
    // reads the totals' stored results.
    const SheetSet set = read_excel_file(bytes, "Mayor_Contable_Ejemplo_Exportado.xlsx");
    ASSERT_EQ(set.names(), std::vector<std::string>{"Movimientos"});
    const CellTable& table = set.sheets[0].second;
    EXPECT_EQ(table.columns, headers(s));
    // Thirteen records and the total row make 14, so the totals are at index 13; columns count
    // from 0 as well, which makes 6 column G.
    ASSERT_EQ(table.row_count(), 14u);
    EXPECT_EQ(text_form(table.cell(13, 6)), "TOTAL GENERAL");
    EXPECT_EQ(text_form(table.cell(13, 7)), "1455200");
    EXPECT_EQ(text_form(table.cell(13, 8)), "1063050.75");

    const auto out = run_openpyxl(bytes,
                                  "ws = wb.active\n"
                                  "print(ws.freeze_panes, ws[\"H17\"].value, ws[\"H17\"].data_type)\n");
    // An independent reader confirms the formula and the frozen pane. This stands last because
    // GTEST_SKIP ends the test, and the checks above need no Python.
    if (!out) GTEST_SKIP() << "python3-openpyxl is not available";
    EXPECT_EQ(*out, "A4 =SUM(H4:H16) f\n");
}

// The source has a column named Importe, so no amount column is added and the signed bank values
// are shown and summed as they are: the total 478709.25 is net of payments such as -125000.
TEST(SingleExport, SampleBankKeepsSignedAmounts) {
    RecordList bank = recon::testing::sample_bank();
    const CellTable source = recon::testing::sample_bank_table();
    const Workbook wb =
        read_workbook(generate_single_file_excel(bank, &source, "Extracto_Bancario_Ejemplo.xlsx", "Ventana 2"));
    const Sheet& s = wb.sheet("Movimientos");
    EXPECT_EQ(headers(s), (std::vector<std::string>{"N\u00b0", "ID Cruce", "Estado", "Fecha_Operacion",
                                                    "Referencia_Bancaria", "Descripcion_Movimiento", "Importe"}));
    expect_text(wb, s, "A1", "Ventana 2: Extracto_Bancario_Ejemplo.xlsx");
    expect_text(wb, s, "E5", "4401", &CENTRED);
    expect_text(wb, s, "F5", "PAGO CHEQUE CAMARA 00004401", &LEFT);
    expect_number(wb, s, "G5", -125000.0, &MONEY_BOLD);
    expect_text(wb, s, "F15", "TOTAL GENERAL", &TOTAL_LABEL);
    expect_formula(wb, s, "G15", "=SUM(G4:G14)", 478709.25);
    EXPECT_EQ(s.merges, std::vector<std::string>{"A1:G1"});
}

TEST(SingleExport, DebitCreditBalanceColumns) {
    // No name holds "importe", "monto" or "total": "Importe Conciliado" goes
    // to I. Debe, Haber and it are summed; Saldo is monetary but never summed.
    CellTable source;
    RecordList records = records_with({"Fecha", "Concepto", "Debe", "Haber", "Saldo"},
                                      {{std::string("01/09/2025"), std::string("Apertura"), 100.0, std::string(""),
                                        std::string("1.500,25")},
                                       {std::string(""), std::string("  Retiro  "), CellValue(), 40.5, CellValue()}}, source);
    // abs_amount is set by hand because it feeds Importe Conciliado, whose sum below is 100 + 40.5
    // = 140.5.
    records[0].abs_amount = 100.0;
    records[1].abs_amount = 40.5;
    records[1].debe = 7.0;  // an empty Debe cell shows the record's debe
    records[1].date_display = "02/09/2025";
    const Workbook wb = read_workbook(generate_single_file_excel(records, &source, "libro.xlsx", "Ventana 1"));
    const Sheet& s = wb.sheet("Movimientos");
    EXPECT_EQ(headers(s), (std::vector<std::string>{"N\u00b0", "ID Cruce", "Estado", "Fecha", "Concepto", "Debe",
                                                    "Haber", "Saldo", "Importe Conciliado"}));
    expect_number(wb, s, "F4", 100.0, &MONEY);
    expect_number(wb, s, "G4", 0.0, &MONEY);   // empty text: the record's haber
    // In 1.500,25 the point groups thousands and the comma starts the decimals.
    expect_number(wb, s, "H4", 1500.25, &MONEY);  // text read as an amount
    expect_number(wb, s, "I4", 100.0, &MONEY_BOLD);
    expect_text(wb, s, "D5", "02/09/2025", &CENTRED);  // empty date: date_display
    expect_text(wb, s, "E5", "Retiro", &LEFT);
    expect_number(wb, s, "F5", 7.0, &MONEY);
    expect_number(wb, s, "G5", 40.5, &MONEY);
    expect_number(wb, s, "H5", 0.0, &MONEY);
    expect_text(wb, s, "E6", "TOTAL GENERAL", &TOTAL_LABEL);
    // The sum covers what the cells show, fallback included: 100 from the source plus 7 from the
    // record's debe.
    expect_formula(wb, s, "F6", "=SUM(F4:F5)", 107.0);
    expect_formula(wb, s, "G6", "=SUM(G4:G5)", 40.5);
    // The total row can have gaps: a column that is not summed gets a styled blank between two
    // formulas.
    expect_blank(wb, s, "H6", &TOTAL_EMPTY);
    expect_formula(wb, s, "I6", "=SUM(I4:I5)", 140.5);
}

// Without a source table the columns come from the record itself. Debe and Haber both appear when
// debe is 3, and neither does when it is 0.
TEST(SingleExport, RecordsWithoutOriginalData) {
    struct Case {
        double debe;
        std::vector<std::string> data_headers;
    } cases[] = {
        {0.0, {"Fecha", "Comprobante", "Concepto / Detalle", "Importe"}},
        {3.0, {"Fecha", "Comprobante", "Concepto / Detalle", "Debe", "Haber", "Importe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.debe);
        MovementRecord r;
        r.id = "A1_1";
        r.date_display = "05/03/2024";
        r.ref = "4401";
        r.concept_ = "Pago";
        // The amount is negative, and the unsigned abs_amount is what the Importe column must
        // show.
        r.amount = -125.5;
        r.abs_amount = 125.5;
        r.debe = c.debe;
        const Workbook wb = read_workbook(generate_single_file_excel({r}, nullptr, "x.pdf", "Ventana 2"));
        const Sheet& s = wb.sheet("Movimientos");
        std::vector<std::string> expected = {"N\u00b0", "ID Cruce", "Estado"};
        expected.insert(expected.end(), c.data_headers.begin(), c.data_headers.end());
        EXPECT_EQ(headers(s), expected);
        expect_text(wb, s, "D4", "05/03/2024", &CENTRED);
        expect_text(wb, s, "E4", "4401", &CENTRED);
        expect_text(wb, s, "F4", "Pago", &BODY);
        const std::string importe = column_name(s.max_col);
        expect_number(wb, s, importe + "4", 125.5, &MONEY_BOLD);
        // F is left of the first summed column in both cases: G is Importe in the first and Debe
        // in the second.
        expect_text(wb, s, "F5", "TOTAL GENERAL", &TOTAL_LABEL);
        expect_formula(wb, s, importe + "5", "=SUM(" + importe + "4:" + importe + "4)", 125.5);
        if (c.debe != 0.0) {
            expect_number(wb, s, "G4", 3.0, &MONEY);
            expect_formula(wb, s, "G5", "=SUM(G4:G4)", 3.0);
            expect_formula(wb, s, "H5", "=SUM(H4:H4)", 0.0);
        }
    }
}

TEST(SingleExport, ColumnClassesDecideTheCells) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CellTable source;
    // Each inner list is one source row, shown in rows 4, 5 and 6, and column D is the first
    // source column. Types are mixed within a column so that its class meets reals, integers,
    // texts, empty values and NaN.
    RecordList records = records_with(
        {"Referencia", "Cuenta", "D\u00e9bito", "Notas", "Efectivo", "Tasa de interes", "Observaci\u00f3n"},
        {
            {4401.0, int64_t{4401}, 1234.5, true, std::string("nan"), 0.05, std::string("   ")},
            {std::string("   "), std::string(" nan "), int64_t{7}, int64_t{-3}, nan, std::string("2,5"),
             std::string("=1+1")},
            {CellValue(), nan, std::string("12,50"), std::string("\x01x\x7f"), std::string(" 3/4 "), CellValue(),
             false},
        }, source);
    records[0].date_display = "01/01/2025";
    // Referencia holds only spaces in this record, so the reference set here must not appear in
    // D5: such a text gives an empty cell and is not replaced. Cuenta in E5 gets a dash, not this
    // reference.
    records[1].ref = "R-9";
    const Workbook wb = read_workbook(generate_single_file_excel(records, &source, "f", "Ventana 1"));
    const Sheet& s = wb.sheet("Movimientos");
    // Referencia (D) and Cuenta (E) are id columns; Débito (F) and
    // Observación (J) match no keyword: text; Efectivo (H) holds "fec": date;
    // Tasa de interes (I) is monetary, never summed.
    expect_text(wb, s, "D4", "4401.0", &CENTRED);
    // An id column stores numbers as text: the integer 4401 gives 4401, where the real 4401.0
    // beside it keeps its decimal.
    expect_text(wb, s, "E4", "4401", &CENTRED);
    expect_number(wb, s, "F4", 1234.5, &DECIMAL);
    {
        SCOPED_TRACE("boolean stays boolean");
        const Cell* g4 = s.find("G4");
        ASSERT_NE(g4, nullptr);
        EXPECT_EQ(g4->kind, "b");
        // true keeps its boolean kind but takes the integer style, as a whole number in a text
        // column does.
        EXPECT_EQ(g4->number, 1);
        EXPECT_EQ(describe(wb.style_of(*g4)), describe(INTEGER));
    }
    expect_text(wb, s, "H4", "01/01/2025", &CENTRED);  // "nan": the record's date
    expect_number(wb, s, "I4", 0.05, &MONEY);
    expect_blank(wb, s, "J4", &LEFT);  // only spaces: an empty text cell

    expect_blank(wb, s, "D5", &CENTRED);  // only spaces in an id column
    expect_text(wb, s, "E5", "-", &CENTRED);  // " nan " counts as empty
    expect_number(wb, s, "F5", 7, &INTEGER);
    expect_number(wb, s, "G5", -3, &INTEGER);
    expect_text(wb, s, "H5", "-", &CENTRED);  // not a number, no date_display
    // The column decides how a text is read: 2,5 becomes a number here because the column is
    // monetary, while 12,50 in F6 stays a text.
    expect_number(wb, s, "I5", 2.5, &MONEY);
    expect_text(wb, s, "J5", "=1+1", &LEFT);  // a text, not a formula

    expect_text(wb, s, "D6", "-", &CENTRED);  // absent, record without ref
    expect_text(wb, s, "E6", "-", &CENTRED);
    expect_text(wb, s, "F6", "12,50", &LEFT);  // texts stay texts
    // \x01 is not allowed in XML 1.0 and has to go; \x7f is allowed and stays.
    expect_text(wb, s, "G6", "x\x7f", &LEFT);  // control characters dropped
    expect_text(wb, s, "H6", "3/4", &CENTRED);
    expect_number(wb, s, "I6", 0.0, &MONEY);

    // "Importe Conciliado" was added at the end, after Observación, and is
    // the only summed column ("tasa" keeps I out).
    expect_text(wb, s, "K3", "Importe Conciliado");
    expect_text(wb, s, "J7", "TOTAL GENERAL", &TOTAL_LABEL);
    expect_blank(wb, s, "I7", &TOTAL_EMPTY);
    expect_formula(wb, s, "K7", "=SUM(K4:K6)", 0.0);
    int formulas = 0;
    // Counting the formulas over the whole sheet shows that no other column got a sum.
    for (const auto& [ref, cell] : s.cells) formulas += cell.kind == "f";
    EXPECT_EQ(formulas, 1);
}

TEST(SingleExport, IdColumnFallsBackToTheRecordReference) {
    CellTable source;
    RecordList records = records_with({"Nro Comprobante", "Sucursal", "Importe"},
                                      {{CellValue(), CellValue(), 5.0}, {std::string(""), int64_t{12}, 6.0}}, source);
    // The record's ref stands in for an empty Nro Comprobante but not for an empty Sucursal, which
    // gets a dash. The second record has no ref, so its empty Nro Comprobante gets a dash too.
    records[0].ref = "0001-55";
    const Workbook wb = read_workbook(generate_single_file_excel(records, &source, "f", "Ventana 1"));
    const Sheet& s = wb.sheet("Movimientos");
    expect_text(wb, s, "D4", "0001-55", &CENTRED);
    expect_text(wb, s, "E4", "-", &CENTRED);
    expect_text(wb, s, "D5", "-", &CENTRED);
    expect_text(wb, s, "E5", "12", &CENTRED);
    // The Importe column holds the signed source values; nothing is added.
    EXPECT_EQ(s.max_col, 6);
    expect_formula(wb, s, "F6", "=SUM(F4:F5)", 11.0);
    expect_text(wb, s, "E6", "TOTAL GENERAL", &TOTAL_LABEL);
}

TEST(SingleExport, MixedRecordsAndImporteConciliadoFromSource) {
    // A record without original data among records with it uses the
    // fallbacks; a source column named "Importe Conciliado" always shows the
    // unsigned abs_amount.
    CellTable source;
    RecordList records = records_with({"Fecha", "Importe Conciliado"},
                                      {{std::string("03/03/2024"), -50.0}, {std::string("04/03/2024"), -60.0}}, source);
    records[0].abs_amount = 50.0;
    records[1].abs_amount = 60.0;
    // This record gets no row_index, so nothing ties it to a source row and its date comes from
    // date_display.
    MovementRecord bare;
    bare.id = "A1_3";
    bare.date_display = "09/09/2024";
    bare.abs_amount = 1.25;
    records.push_back(bare);
    const Workbook wb = read_workbook(generate_single_file_excel(records, &source, "f", "Ventana 1"));
    const Sheet& s = wb.sheet("Movimientos");
    // Three fixed columns and two from the source: the named column is used as it is and not added
    // a second time.
    EXPECT_EQ(s.max_col, 5);
    expect_number(wb, s, "E4", 50.0, &MONEY_BOLD);
    expect_text(wb, s, "D6", "09/09/2024", &CENTRED);
    expect_number(wb, s, "E6", 1.25, &MONEY_BOLD);
    // The sum takes the unsigned amounts shown, 50 + 60 + 1.25, not the -50 and -60 of the source.
    expect_formula(wb, s, "E7", "=SUM(E4:E6)", 111.25);
}

TEST(SingleExport, TenRecordsTotalInRowFourteen) {
    CellTable source;
    std::vector<std::vector<CellValue>> rows;
    for (int i = 0; i < 10; ++i) rows.push_back({std::string("c"), std::string("x"), std::string("y"), double(i)});
    const RecordList records = records_with({"A", "B", "C", "Monto"}, rows, source);
    const Workbook wb = read_workbook(generate_single_file_excel(records, &source, "f", "Ventana 1"));
    const Sheet& s = wb.sheet("Movimientos");
    // The last data row is 10 + 3 = 13 and the total follows in 14, so the range G4:G13 runs from
    // a one-digit row number into two digits. The sum is 0 + 1 + ... + 9 = 45.
    EXPECT_EQ(s.max_row, 14);
    expect_formula(wb, s, "G14", "=SUM(G4:G13)", 45.0);
    expect_number(wb, s, "A13", 10, &CENTRED);
}

TEST(SingleExport, NoRecordsGivesOnlyAMessage) {
    const Workbook wb = read_workbook(generate_single_file_excel({}, nullptr, "f", "Ventana 1"));
    const Sheet& s = wb.sheet("Movimientos");
    const Expect regular{"", "regular_font"};
    expect_text(wb, s, "A3", "No hay registros para mostrar", &regular);
    // One cell in all: title, headers and total row are left out too, and with them the merge, the
    // widths and the frozen pane.
    EXPECT_EQ(s.cells.size(), 1u);
    EXPECT_TRUE(s.merges.empty());
    EXPECT_TRUE(s.widths.empty());
    EXPECT_EQ(s.frozen_at, "");
}

// Names are matched by keywords inside them, whatever their case or outer spaces, and monetary
// goes before date and date before id: Fecha Importe is monetary, Fecha Comprobante is a date, and
// Efectivo is a date because it contains "fec". Accented letters do not match their plain forms,
// so Periodo is a date and Período is text; the dotted capital in İVA likewise keeps it from
// matching.
TEST(SingleExport, ColumnTypes) {
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {
        {"Importe", "monetary"},        {"  SALDO  ", "monetary"},     {"Fecha Importe", "monetary"},
        {"Tasa de interes", "monetary"}, {"IVA 21%", "monetary"},       {"Fecha Comprobante", "date"},
        {"Efectivo", "date"},           {"Per\u00edodo", "text"},      {"Periodo", "date"},
        {"Referencia", "id"},           {"Cuenta", "id"},              {"ID", "id"},
        {"D\u00e9bito", "text"},        {"Cr\u00e9dito", "text"},      {"Concepto", "text"},
        {"Descripci\u00f3n", "text"},   {"", "text"},                  {"\u0130VA", "text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(get_col_type(c.name), c.type);
    }
}
