// The proofs a statement offers of its reading, and the readings they
// choose: signs of debit/credit columns, inverted amounts, the order of the
// rows.
#include "intake/statement_proofs.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "intake/sheet_reading.h"
#include "support/movement_sheets.h"
#include "workbook/workbook_reader.h"

namespace recon {
namespace {

using movement_sheets::_;
using movement_sheets::Rows;
using Json = nlohmann::ordered_json;

// The directory is named after the running test, so tests of this suite do not write over each
// other's files. GoogleTest gives a null test info when no test is running, and the pointer is
// dereferenced here, so call this from a test body only.
std::filesystem::path scratch() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::path(BINARY_DIR) / "test_tmp" / (std::string("StatementProofs.") + info->name());
}

// The rows make a full trip through the bytes of an xlsx file and the workbook reader, so the
// tests see cells as an uploaded file would give them, not as the literals were typed. Only the
// first sheet is kept; at() throws if the reader gave none.
CellTable read_rows(const Rows& rows) {
    SheetSet set = read_excel_file(movement_sheets::xlsx_bytes(rows, scratch()), "hoja.xlsx");
    return set.sheets.at(0).second;
}

// The proofs of a report, one word each: kind, "+" when it holds or "-",
// "*" when it covers every movement.
std::string proofs_text(const Json& report) {
    std::string out;
    // Words follow the report's own order, so an expected text fixes the order of the proofs as
    // well as their results. A proof that holds but leaves a movement out reads
    // "running_balance+", without the star.
    for (const Json& p : report["proofs"]) {
        if (!out.empty()) out += " ";
        out += p["kind"].get<std::string>() + (p["holds"].get<bool>() ? "+" : "-") +
               (p["covers_all"].get<bool>() ? "*" : "");
    }
    return out;
}

// Amounts keep the order of the records, so comparing the whole vector checks order, count and
// sign at once.
std::vector<double> amounts(const SheetReading& rd) {
    std::vector<double> out;
    for (const MovementRecord& r : rd.records) out.push_back(r.amount);
    return out;
}

// An empty part is found in any text, yet an empty list still gives false. Callers therefore test
// for "" themselves before asking.
bool any_text_has(const Json& texts, const std::string& part) {
    for (const Json& t : texts)
        if (t.get<std::string>().find(part) != std::string::npos) return true;
    return false;
}

// A statement in "Débito" and "Crédito" columns, oldest first, with an
// opening balance line and a total line.
Rows debit_credit_statement() {
    // The figures close by hand: 1000 + 500 = 1500, 1500 - 200 = 1300, 1300 + 250.5 = 1550.5, and
    // the credits add up to 500 + 250.5 = 750.5. Tests edit these rows by position: 0 is the
    // header, 1 the opening line, 2 to 4 the movements and 5 the total. Inserting a row or
    // changing a figure here shifts what they expect.
    return {
        {"Fecha", "Concepto", "Débito", "Crédito", "Saldo"},
        {_, "Saldo anterior", _, _, 1000.0},
        {"01/09/2025", "Depósito", _, 500.0, 1500.0},
        {"02/09/2025", "Pago", 200.0, _, 1300.0},
        {"03/09/2025", "Transferencia", _, 250.5, 1550.5},
        {_, "Total", 200.0, 750.5, _},
    };
}

// Works on its own copy, so the caller's rows stay whole. Rows too short to have the column are
// left alone; erasing there would run past their end.
Rows without_column(Rows rows, size_t col) {
    for (auto& r : rows)
        if (r.size() > col) r.erase(r.begin() + static_cast<ptrdiff_t>(col));
    return rows;
}

TEST(StatementProofs, EachProofTheFileOffersIsListedAndDecidesTheStatus) {
    struct Case {
        const char* label;
        std::function<Rows()> rows;
        // Runs after the workbook is read and before the sheet is interpreted. A nullptr leaves
        // the function empty, which means the table goes on untouched.
        std::function<void(CellTable&)> reader_notes;  // what a reader found outside the table
        const char* proofs;
        const char* status;
        const char* warning;  // part of a warning, or ""
    };
    // No balance column and no total line, so any proof in the cases using it comes from the notes
    // set by hand. Its net is 500 - 200 + 250.5 = 550.5 over three movements.
    auto plain = [] {
        return Rows{
            {"Fecha", "Concepto", "Importe"},
            {"01/09/2025", "Depósito", 500.0},
            {"02/09/2025", "Pago", -200.0},
            {"03/09/2025", "Transferencia", 250.5},
        };
    };
    const Case cases[] = {
        {"balance of each line, opening line, totals of both columns", debit_credit_statement, nullptr,
         "running_balance+* printed_total+* printed_total+* opening_closing+*", "ok", ""},
        {"a printed total the movements do not reach",
         [] {
             Rows r = debit_credit_statement();
             // Only the printed debit total moves, from 200 to 210. The movements still add up to
             // 200, so that one proof fails while the credit total and both balance proofs hold.
             r[5][2] = 210.0;
             return r;
         },
         nullptr, "running_balance+* printed_total-* printed_total+* opening_closing+*", "warning",
         "No cierra «Total», columna «Débito»: el archivo indica 210,00 y los movimientos leídos dan 200,00"},
        {"a balance that breaks in the middle",
         [] {
             Rows r = debit_credit_statement();
             // One wrong balance breaks two steps: 1500 - 200 is not 1350, and 1350 + 250.5 is not
             // 1550.5. The last balance is unchanged, so opening plus movements still reaches the
             // closing.
             r[3][4] = 1350.0;
             return r;
         },
         nullptr, "running_balance-* printed_total+* printed_total+* opening_closing+*", "warning",
         "no coincide con 2 movimientos"},
        {"a running balance without an opening one leaves the first movement unproved",
         [] {
             Rows r = debit_credit_statement();
             // The total goes first and the opening line second; the other way round, the first
             // erase would shift the total to index 4 and the second would miss it.
             r.erase(r.begin() + 5);
             r.erase(r.begin() + 1);
             return r;
         },
         nullptr, "running_balance+", "warning", "el primer movimiento no tiene un saldo anterior"},
        {"totals alone cover every movement",
         [] { return without_column(debit_credit_statement(), 4); }, nullptr, "printed_total+* printed_total+*",
         "ok", ""},
        {"nothing to prove the reading", plain, nullptr, "", "sin verificación", ""},
        {"a reader's printed count and balances",
         plain,
         [](CellTable& t) {
             // These notes agree with the plain rows: three movements, and 1000 + 550.5 = 1550.5.
             t.notes.printed_count = 3;
             t.notes.opening_balance = 1000.0;
             t.notes.opening_source = "línea «Saldo anterior», página 1";
             t.notes.closing_balance = 1550.5;
         },
         "printed_count+* opening_closing+*", "ok", ""},
        {"a printed count above the movements read",
         plain, [](CellTable& t) { t.notes.printed_count = 5; }, "printed_count-*", "warning",
         "El archivo indica 5 movimientos y se leyeron 3"},
        {"a reader's printed totals of debits and credits",
         plain,
         [](CellTable& t) {
             // The first two totals carry no bounds and are expected to cover every movement. The
             // third has the bounds 0 and 1, so it is expected to hold without the star.
             t.notes.printed_totals.push_back({"Total débitos", 200.0, -1, std::nullopt, std::nullopt});
             t.notes.printed_totals.push_back({"Total créditos", 750.5, 1, std::nullopt, std::nullopt});
             t.notes.printed_totals.push_back({"Total sección", 500.0, 1, size_t{0}, size_t{1}});
         },
         "printed_total+* printed_total+* printed_total+", "ok", ""},
        {"many dated lines with amounts left out: never ok, whatever holds",
         plain,
         [](CellTable& t) {
             // The count matches the three movements read, so the proof holds. The status must
             // still be a warning because of the 3000 lines left out.
             t.notes.printed_count = 3;
             t.notes.dated_amount_lines_skipped = 3000;
         },
         "printed_count+*", "warning", "Se omitieron 3000 líneas con fecha e importe y se leyeron 3 movimientos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CellTable table = read_rows(c.rows());
        // Calling an empty std::function throws std::bad_function_call, hence the test before it.
        if (c.reader_notes) c.reader_notes(table);
        SheetReading rd = read_uploaded_sheet(table, "extracto.xlsx", Window::statement);
        const Json& r = rd.report;
        EXPECT_EQ(proofs_text(r), c.proofs) << r.dump(1);
        EXPECT_EQ(r["status"], c.status) << r["warnings"].dump(1);
        if (*c.warning) {
            EXPECT_TRUE(any_text_has(r["warnings"], c.warning)) << r["warnings"].dump(1);
        } else {
            // A case with "" demands no warnings at all, so an unexpected one fails it too, even
            // under "sin verificación".
            EXPECT_TRUE(r["warnings"].empty()) << r["warnings"].dump(1);
        }
    }
}

TEST(StatementProofs, BreaksNameTheirRowsAndBalancesTheirSources) {
    Rows rows = debit_credit_statement();
    rows[3][4] = 1350.0;  // "Pago" should leave 1300
    SheetReading rd = read_uploaded_sheet(read_rows(rows), "extracto.xlsx", Window::statement);
    const Json& p = rd.report["proofs"][0];
    // Stops here if another proof comes first, since the fields checked next belong to the running
    // balance.
    ASSERT_EQ(p["kind"], "running_balance");
    // Three steps can be checked because the opening line gives the first one its start. Only 1000
    // + 500 = 1500 closes; the steps into and out of the altered 1350 do not.
    EXPECT_EQ(p["expected"], 3);
    EXPECT_EQ(p["found"], 1);
    // The records' row_index of the movements where the balance breaks.
    EXPECT_EQ(p["break_rows"], (Json{3, 4}));
    // The opening line counts as data row 1 although it gives no record, so the second record sits
    // on row 3.
    EXPECT_EQ(rd.records[1].row_index, 3);

    const Json& b = rd.report["balances"];
    EXPECT_EQ(b["opening"]["value"], 1000.0);
    EXPECT_EQ(b["opening"]["source"], "línea «Saldo anterior», fila 1 de los datos");
    EXPECT_EQ(b["closing"]["value"], 1550.5);
    EXPECT_EQ(b["closing"]["source"], "último saldo de la columna «Saldo»");
    // Both values are optional; the assertion keeps the lines below from dereferencing an empty
    // one.
    ASSERT_TRUE(rd.balances.opening.value && rd.balances.closing.value);
    EXPECT_EQ(*rd.balances.opening.value, 1000.0);
    EXPECT_EQ(*rd.balances.closing.value, 1550.5);
    // Money out is reported as a positive figure, and the net is 750.5 - 200 = 550.5.
    EXPECT_EQ(rd.report["totals"], (Json{{"money_in", 750.5}, {"money_out", 200.0}, {"net", 550.5}}));
    EXPECT_EQ(rd.report["lines"], (Json{{"read", 3}, {"dated_amount_skipped", 0}}));

    // Without an opening line the opening is worked out from the first line,
    // and said so: it proves nothing.
    rows = debit_credit_statement();
    rows.erase(rows.begin() + 1);
    SheetReading worked = read_uploaded_sheet(read_rows(rows), "extracto.xlsx", Window::statement);
    // Worked out as 1500 - 500 = 1000, the same value the removed line printed; only the source
    // text tells the two apart.
    EXPECT_EQ(worked.report["balances"]["opening"]["value"], 1000.0);
    EXPECT_EQ(worked.report["balances"]["opening"]["source"],
              "saldo de la primera línea de la columna «Saldo» menos su importe");
    // No opening_closing proof appears, and the running balance loses its star because nothing
    // printed precedes the first movement.
    EXPECT_EQ(proofs_text(worked.report), "running_balance+ printed_total+* printed_total+*");
}

// Signs of a statement: money in positive, as the balance decides.
TEST(StatementProofs, TheBalanceDecidesTheSigns) {
    struct Case {
        const char* label;
        Rows rows;
        std::vector<double> amounts;
        // An empty order also states that the report must have no balance check, not merely that
        // the order is left unchecked.
        const char* order;  // of the balance check, "" without one
        const char* note;   // part of a note
        bool closes = true;  // the balance confirms every step
    };
    // Rows of equal amounts can close both ways. With -100 on each line and balances 600, 700, 800
    // downwards, reading upwards fits the signs as printed, while reading downwards fits only if
    // every sign is turned. Dates settle it when they differ; when they are all equal, the printed
    // signs are expected to stay.
    const Case cases[] = {
        {"debits and credits as positive figures: debits are money out", debit_credit_statement(),
         {500.0, -200.0, 250.5}, "antiguos primero", "«Débito» se tomaron como salidas de dinero"},
        {"a debit column already negative", movement_sheets::statement_with_negative_debits_newest_first(),
         {-10.0, -50.5, 250.5, -200.0, 500.0}, "recientes primero", "«Débito» se tomaron como salidas de dinero"},
        {"one amount column printed with inverted signs",
         {{"Fecha", "Concepto", "Importe", "Saldo"},
          {_, "Saldo anterior", _, 1000.0},
          {"01/09/2025", "Depósito", -500.0, 1500.0},
          {"02/09/2025", "Pago", 200.0, 1300.0},
          {"03/09/2025", "Transferencia", -250.5, 1550.5}},
         {500.0, -200.0, 250.5}, "antiguos primero", "se invirtió el signo de los 3 movimientos (confirma 3 de 3)"},
        {"columns named the other way round: the balance, not the name, decides",
         {{"Fecha", "Concepto", "Débito", "Crédito", "Saldo"},
          {_, "Saldo anterior", _, _, 1000.0},
          {"01/09/2025", "Depósito", 500.0, _, 1500.0},
          {"02/09/2025", "Pago", _, 200.0, 1300.0}},
         {500.0, -200.0}, "antiguos primero", "«Débito» se tomaron como entradas de dinero"},
        {"a reader's table whose own signed amount is debit minus credit",
         {{"Fecha", "Concepto", "Debe", "Haber", "Importe"},
          {"01/09/2025", "Depósito", 500.0, _, 500.0},
          {"02/09/2025", "Pago", _, 200.0, -200.0}},
         {500.0, -200.0}, "", "como lo indica el importe con signo del propio archivo"},
        {"Debe and Haber on a statement without a balance: the bank's debits",
         {{"Fecha", "Concepto", "Debe", "Haber"},
          {"01/09/2025", "Depósito", _, 500.0},
          {"02/09/2025", "Pago", 200.0, _}},
         {500.0, -200.0}, "", "sin un saldo que lo confirme"},
        {"newest first with a run of equal debits: the dates give the order, no sign is turned",
         {{"Fecha", "Concepto", "Importe", "Saldo"},
          {"04/09/2025", "Impuesto Ley 25.413", -100.0, 600.0},
          {"03/09/2025", "Impuesto Ley 25.413", -100.0, 700.0},
          {"02/09/2025", "Impuesto Ley 25.413", -100.0, 800.0},
          {"01/09/2025", "Impuesto Ley 25.413", -100.0, 900.0}},
         {-100.0, -100.0, -100.0, -100.0}, "recientes primero", ""},
        {"newest first, one amount misread: the order the dates show keeps the signs",
         {{"Fecha", "Concepto", "Importe", "Saldo"},
          {"04/09/2025", "Comisión", -10.0, 600.0},  // the statement's -100 misread
          {"03/09/2025", "Comisión", -100.0, 700.0},
          {"02/09/2025", "Comisión", -100.0, 800.0},
          {"01/09/2025", "Comisión", -100.0, 900.0}},
         {-10.0, -100.0, -100.0, -100.0}, "recientes primero", "", false},
        {"the same with debit letters",
         {{"Fecha", "Concepto", "Importe", "D/C", "Saldo"},
          {"04/09/2025", "Impuesto", 100.0, "D", 600.0},
          {"03/09/2025", "Impuesto", 100.0, "D", 700.0},
          {"02/09/2025", "Impuesto", 100.0, "D", 800.0},
          {"01/09/2025", "Impuesto", 100.0, "D", 900.0}},
         {-100.0, -100.0, -100.0, -100.0}, "recientes primero", "restan del saldo"},
        {"two readings close and the dates do not tell: the usual order, no sign turned",
         {{"Fecha", "Concepto", "Importe", "Saldo"},
          {"01/09/2025", "Comisión", -100.0, 600.0},
          {"01/09/2025", "Comisión", -100.0, 700.0},
          {"01/09/2025", "Comisión", -100.0, 800.0}},
         {-100.0, -100.0, -100.0}, "recientes primero", "El saldo cierra leyendo las filas en los dos órdenes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SheetReading rd = read_uploaded_sheet(read_rows(c.rows), "extracto.xlsx", Window::statement);
        // Amounts are compared in the sheet's row order, also for statements printed newest first.
        EXPECT_EQ(amounts(rd), c.amounts) << rd.report.dump(1);
        const Json& b = rd.report["balance_check"];
        if (*c.order) {
            // Leaves the whole test, not just this case, because the fields below cannot be read
            // from a null.
            ASSERT_TRUE(b.is_object());
            EXPECT_EQ(b["order"], c.order);
            // In the misread case the wrong reading closes better: downwards with turned signs,
            // all three steps fit (600 + 100 = 700 and so on), while upwards 700 - 10 misses 600
            // and only two of three fit. Expecting fewer confirmed than checked shows that the
            // order of the dates outweighs the higher count.
            if (c.closes) EXPECT_EQ(b["confirmed"], b["checked"]) << b.dump();
            else EXPECT_LT(b["confirmed"].get<size_t>(), b["checked"].get<size_t>()) << b.dump();
        } else {
            EXPECT_TRUE(b.is_null());
        }
        if (*c.note) {
            EXPECT_TRUE(any_text_has(rd.report["notes"], c.note)) << rd.report["notes"].dump(1);
        }
        // No note calls a change a correction.
        EXPECT_FALSE(any_text_has(rd.report["notes"], "corrig")) << rd.report["notes"].dump(1);
        // The summary's confirmation is of the reading kept.
        if (b.is_object()) {
            // The sentence is built from the same counts as the balance check, for example "el
            // saldo confirma 3 de 3", so the two cannot drift apart.
            EXPECT_NE(rd.report["summary"].get<std::string>().find("el saldo confirma " + b["confirmed"].dump() +
                                                                   " de " + b["checked"].dump()),
                      std::string::npos);
        }
    }
}

// The ledger keeps its Debe positive whichever way its balance runs.
TEST(StatementProofs, TheLedgerIsNeverTurned) {
    // Here the balance falls with Debe and rises with Haber: 1000 - 500 = 500, then 500 + 200 =
    // 700. On a statement, a balance like this would decide the signs.
    Rows rows = {
        {"Fecha", "Concepto", "Debe", "Haber", "Saldo"},
        {_, "Saldo anterior", _, _, 1000.0},
        {"01/09/2025", "Cobro", 500.0, _, 500.0},
        {"02/09/2025", "Pago", _, 200.0, 700.0},
    };
    SheetReading rd = read_uploaded_sheet(read_rows(rows), "mayor.xlsx", Window::ledger);
    EXPECT_EQ(amounts(rd), (std::vector<double>{500.0, -200.0}));
    // Both proofs must hold although the balance moves against the signs kept: the net is +300
    // while the balance goes from 1000 down to 700.
    EXPECT_EQ(proofs_text(rd.report), "running_balance+* opening_closing+*");
    EXPECT_EQ(rd.report["status"], "ok");
}

}  // namespace
}  // namespace recon
