// Reading sheets in the layouts real exports use, from .xlsx bytes to
// records and the reading report.
#include "intake/sheet_reading.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "intake/original_data.h"
#include "support/movement_sheets.h"
#include "support/sparse_tables.h"
#include "workbook/header_rows.h"
#include "workbook/workbook_reader.h"

namespace recon {
namespace {

using movement_sheets::Rows;
using Json = nlohmann::ordered_json;

// The directory is named after the running test, so two tests never share one, while repeated
// calls within a test get the same path. Call it only from a test body: GoogleTest has no current
// test info outside a running test and returns null there.
std::filesystem::path scratch() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::path(BINARY_DIR) / "test_tmp" / (std::string("SheetReading.") + info->name());
}

// Turns the rows into real .xlsx bytes and reads them back, so each test also passes through the
// workbook reader and gets the column kinds it works out. Only the first sheet is used; at(0)
// throws if the reader gives none. The table is returned as a copy and outlives the sheet set.
CellTable read_rows(const Rows& rows) {
    SheetSet set = read_excel_file(movement_sheets::xlsx_bytes(rows, scratch()), "hoja.xlsx");
    return set.sheets.at(0).second;
}

// What one layout must give. The four counts in the movements line are the movements and the three
// kinds of skipped row checked for it. An empty confirmed means the report must hold no balance
// check at all; checked and order are then not compared.
struct Expected {
    size_t header_row;  // 1-based row of the sheet
    // True when the reading had to build a table under another header row, seen as a value in
    // reheaded. In the title block case the header is sheet row 4; in the others it is row 1 and
    // the table stays as read.
    bool header_moved;
    size_t movements, blank, balance, total;
    std::vector<double> amounts;
    std::optional<size_t> confirmed;  // balance check: confirmed of checked
    size_t checked;
    const char* order;
    const char* status;
};

// Runs each layout from bytes to report and compares header choice, counts, amounts and balance
// check. A skipped line must be counted under its own kind: the title block layout has 5 movements
// beside one blank, one balance and one total line.
TEST(SheetReading, LayoutsOfRealExports) {
    struct Case {
        const char* label;
        Rows rows;
        Expected want;
    };
    // Movements and balance checks need not be equal in number. The newest-first layout has five
    // movements but four checks, and its status is a warning although all four are confirmed.
    const Case cases[] = {
        {"title block with a header word above the real header, blank row under it, balance and total lines",
         movement_sheets::statement_under_title_block(),
         {4, true, 5, 1, 1, 1, {500.0, -200.0, 250.5, -50.5, -10.0}, 5, 5, "antiguos primero", "ok"}},
        {"ledger in account blocks",
         movement_sheets::ledger_in_account_blocks(),
         {1, false, 5, 1, 2, 2, {50.0, -30.0, 1000.0, -500.0, 25.0}, 5, 5, "antiguos primero", "ok"}},
        {"negative debit column, newest first",
         movement_sheets::statement_with_negative_debits_newest_first(),
         {1, false, 5, 0, 0, 0, {-10.0, -50.5, 250.5, -200.0, 500.0}, 4, 4, "recientes primero", "warning"}},
        {"debit/credit letters give the sign (a statement's debits are money out)",
         movement_sheets::statement_with_sign_letters(),
         {1, false, 4, 0, 0, 0, {500.0, -200.0, 250.5, -40.0}, std::nullopt, 0, "", "sin verificación"}},
        {"precio before importe, empty monto",
         movement_sheets::price_before_amount(),
         {1, false, 2, 0, 0, 0, {30.0, 10.0}, std::nullopt, 0, "", "sin verificación"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CellTable table = read_rows(c.rows);
        SheetReading rd = read_uploaded_sheet(table, "extracto.xlsx", Window::statement);
        // Lookups through a const reference cannot add a key, so the report stays as the reading
        // made it.
        const Json& r = rd.report;
        EXPECT_EQ(r["header"]["row"], c.want.header_row);
        EXPECT_EQ(rd.reheaded.has_value(), c.want.header_moved);
        EXPECT_EQ(r["movements"], c.want.movements);
        EXPECT_EQ(r["skipped"]["blank"], c.want.blank);
        EXPECT_EQ(r["skipped"]["balance"], c.want.balance);
        EXPECT_EQ(r["skipped"]["total"], c.want.total);
        EXPECT_EQ(r["without_date"], 0);
        EXPECT_EQ(r["zero_amount"], 0);
        EXPECT_EQ(r["status"], c.want.status) << r.dump(1);
        // Stops here on a wrong count, since the loop below indexes the expected amounts by the
        // record's position.
        ASSERT_EQ(rd.records.size(), c.want.amounts.size());
        for (size_t i = 0; i < rd.records.size(); ++i) {
            // Exact comparison of doubles works because the expected amounts are whole numbers or
            // halves, which binary floating point holds exactly. An amount such as 0.1 in a new
            // layout could need a tolerance.
            EXPECT_EQ(rd.records[i].amount, c.want.amounts[i]) << "record " << i;
            EXPECT_TRUE(rd.records[i].date.has_value()) << "record " << i;
        }
        // A sheet without a usable balance must report null, not an object with zero checks, so
        // the two outcomes are tested apart.
        if (c.want.confirmed) {
            ASSERT_TRUE(r["balance_check"].is_object()) << r.dump(1);
            EXPECT_EQ(r["balance_check"]["confirmed"], *c.want.confirmed);
            EXPECT_EQ(r["balance_check"]["checked"], c.want.checked);
            EXPECT_EQ(r["balance_check"]["order"], c.want.order);
            EXPECT_TRUE(r["balance_check"]["breaks"].empty());
        } else {
            EXPECT_TRUE(r["balance_check"].is_null());
        }
    }
}

// A row with neither date nor amount is a heading, but a movement whose amount is zero stays a
// movement: the fourth record is 0.0 and is still among the five. Headings and balance lines
// together make the five skipped rows.
TEST(SheetReading, AccountHeadingsAreNoMovements) {
    CellTable table = read_rows(movement_sheets::ledger_with_account_headings());
    SheetReading rd = read_uploaded_sheet(table, "mayor.xlsx", Window::ledger);
    const Json& r = rd.report;
    ASSERT_EQ(rd.records.size(), 5u) << r.dump(1);
    const double amounts[] = {50.0, -30.0, 1000.0, 0.0, 25.0};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(rd.records[i].amount, amounts[i]) << i;
    EXPECT_EQ(r["skipped"]["heading"], 3);
    EXPECT_EQ(r["skipped"]["balance"], 2);
    // One entry of the skipped list. The row counts from 1 in the sheet with the header included,
    // so the heading directly under a header in row 1 has row 2.
    struct Skip {
        int row;
        const char* reason;
        const char* text;
    };
    // In sheet order, with headings and balance lines interleaved as they stand; the list is not
    // grouped by reason.
    const Skip want[] = {{2, "título sin fecha ni importe", "1.1.01.02 Banco Nación cuenta corriente"},
                         {3, "línea de saldo", "Saldo anterior"},
                         {6, "título sin fecha ni importe", "1.1.01.03 Banco Galicia caja de ahorro"},
                         {7, "línea de saldo", "Saldo anterior"},
                         {10, "título sin fecha ni importe", "Cuenta 1.1.01.04 - Caja chica"}};
    ASSERT_EQ(r["skipped_rows"].size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r["skipped_rows"][i]["row"], want[i].row);
        EXPECT_EQ(r["skipped_rows"][i]["reason"], want[i].reason);
        EXPECT_EQ(r["skipped_rows"][i]["text"], want[i].text);
    }
    // Each account's balance runs on its own: no step across a heading.
    EXPECT_EQ(r["balance_check"]["checked"], 3) << r["balance_check"].dump();
    EXPECT_EQ(r["balance_check"]["confirmed"], 3);
}

// The header sits in sheet row 4, so the reading must build a new table and propose its mapping
// from that table's column names. With separate debit and credit columns the amount mode is
// debe_haber.
TEST(SheetReading, TitleBlockRecordsAndMapping) {
    CellTable table = read_rows(movement_sheets::statement_under_title_block());
    SheetReading rd = read_uploaded_sheet(table, "extracto.xlsx", Window::statement);
    // The tests below dereference reheaded, which would be undefined with no value in it.
    ASSERT_TRUE(rd.reheaded);
    EXPECT_EQ(rd.reheaded->columns,
              (std::vector<std::string>{"Fecha", "Descripción", "Comprobante", "Débito", "Crédito", "Saldo"}));
    EXPECT_EQ(rd.mapping["date_col"], "Fecha");
    EXPECT_EQ(rd.mapping["amount_mode"], "debe_haber");
    EXPECT_EQ(rd.mapping["debe_col"], "Débito");
    EXPECT_EQ(rd.mapping["haber_col"], "Crédito");
    // Records keep the position of their table row: the blank row and the
    // balance line come first.
    EXPECT_EQ(rd.records[0].id, "A2_3");
    EXPECT_EQ(rd.records[0].date, "2025-09-01");
    EXPECT_EQ(rd.records[1].ref, "19237");
    const Json& skipped = rd.report["skipped_rows"];
    ASSERT_EQ(skipped.size(), 3u);
    EXPECT_EQ(skipped[0]["row"], 5);
    EXPECT_EQ(skipped[0]["reason"], "fila en blanco");
    EXPECT_EQ(skipped[1]["row"], 6);
    EXPECT_EQ(skipped[1]["text"], "Saldo anterior");
    EXPECT_EQ(skipped[2]["reason"], "línea de total");
    // Only the row number is looked for, so the rest of the sentence can be reworded without
    // breaking the test.
    EXPECT_NE(rd.report["header"]["reason"].get<std::string>().find("fila 4"), std::string::npos);
}

// A cheque number stored as a real must become the reference 19237, with no decimal part, or it
// would not equal the same number written as text. A blank cell gives an empty reference, not a
// zero.
TEST(SheetReading, ChequesInARealColumnKeepTheirNumber) {
    CellTable table = read_rows(movement_sheets::cheques_with_blank_cells());
    ASSERT_EQ(table.kinds[2], ColumnKind::real);  // the blank cell makes it a real column
    SheetReading rd = read_uploaded_sheet(table, "banco.xlsx", Window::statement);
    ASSERT_EQ(rd.mapping["ref_col"], "Cheque");
    ASSERT_EQ(rd.records.size(), 3u);
    EXPECT_EQ(rd.records[0].ref, "19237");
    EXPECT_EQ(rd.records[0].ref_norm, "19237");
    EXPECT_EQ(rd.records[1].ref, "");
    EXPECT_EQ(rd.records[2].ref_norm, "237");
    // Its original data keeps the real.
    const CellTable& source = rd.reheaded ? *rd.reheaded : table;
    // A record's row must be looked up in the table it was read from: the one under the moved
    // header if there is one, else the table as uploaded. The other table would count its rows
    // from a different header.
    const auto row = original_row(rd.records[0], &source);
    ASSERT_TRUE(row);
    // Inside this test the name now means a cell handed to original_cell, and hides the directory
    // function of the same name.
    CellValue scratch;
    // std::get throws if the cell holds another type, so this also proves that the cell was not
    // turned into text when the reference was made from it.
    EXPECT_EQ(std::get<double>(original_cell(source, source.row_view(), *row, 2, scratch)), 19237.0);
}

// The letters column is part of the proposed mapping and not fixed. Reading again without it
// leaves the amounts as the sheet writes them: the second movement is -200 with its letter and 200
// without.
TEST(SheetReading, SignLettersAreProposedAndCanBeDropped) {
    CellTable table = read_rows(movement_sheets::statement_with_sign_letters());
    SheetReading rd = read_uploaded_sheet(table, "banco.xlsx", Window::statement);
    EXPECT_EQ(rd.mapping["amount_col"], "Importe");
    EXPECT_EQ(rd.mapping["sign_col"], "D/C");
    // Changes a copy, so the reading differs from the proposal in this one key. Assigning nullptr
    // stores a JSON null, which means no letters column.
    Json without = rd.mapping;
    without["sign_col"] = nullptr;
    // The nullopt asks for no other header row; only the mapping changes between the two readings.
    SheetReading plain = reread_sheet(table, without, std::nullopt, "banco.xlsx", Window::statement, Json());
    ASSERT_EQ(plain.records.size(), 4u);
    EXPECT_EQ(plain.records[0].amount, 500.0);
    EXPECT_EQ(plain.records[1].amount, 200.0);
}

// The same letter can mean money in or out. The running balance decides when there is one, and
// only without it does the window. So one sheet of letters with no balance gives 500, -200, 250.5,
// -40 as a statement and the opposite signs as a ledger.
TEST(SheetReading, DebitLettersFollowTheBalanceElseTheWindow) {
    struct Case {
        const char* label;
        Rows rows;
        Window window;
        std::vector<double> amounts;
        const char* note;  // part of the report's note on the letters
    };
    // Each balance layout is read in both windows and must give the same amounts; the layout
    // without a balance must change sign with the window. Together they show which source wins.
    const Case cases[] = {
        {"statement in window 2: debits leave the balance",
         movement_sheets::letters_with_balance(false),
         Window::statement,
         {500.0, -200.0, -40.0},
         "restan del saldo"},
        {"statement in window 1: the balance overrules the window",
         movement_sheets::letters_with_balance(false),
         Window::ledger,
         {500.0, -200.0, -40.0},
         "restan del saldo"},
        {"ledger in window 1: the Debe adds to the balance",
         movement_sheets::letters_with_balance(true),
         Window::ledger,
         {-500.0, 200.0, 40.0},
         "suman al saldo"},
        {"ledger in window 2: the balance overrules the window",
         movement_sheets::letters_with_balance(true),
         Window::statement,
         {-500.0, 200.0, 40.0},
         "suman al saldo"},
        {"no balance, window 2: a statement's debit is money out",
         movement_sheets::statement_with_sign_letters(),
         Window::statement,
         {500.0, -200.0, 250.5, -40.0},
         "el extracto bancario de la ventana 2"},
        {"no balance, window 1: a ledger's Debe is money in",
         movement_sheets::statement_with_sign_letters(),
         Window::ledger,
         {-500.0, 200.0, -250.5, 40.0},
         "el mayor contable de la ventana 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CellTable table = read_rows(c.rows);
        SheetReading rd = read_uploaded_sheet(table, "archivo.xlsx", c.window);
        // Without the letters column the sign rule would not be used at all, so the amounts below
        // would prove nothing about it.
        ASSERT_EQ(rd.mapping["sign_col"], "D/C");
        ASSERT_EQ(rd.records.size(), c.amounts.size());
        for (size_t i = 0; i < c.amounts.size(); ++i) EXPECT_EQ(rd.records[i].amount, c.amounts[i]) << i;
        // All notes become one text, so the fragment is found whichever note holds it and whatever
        // their order.
        std::string notes = rd.report["notes"].dump();
        EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
        const Json& b = rd.report["balance_check"];
        // With a balance column every movement must be confirmed, the first one included. This
        // ties the chosen sign to the balance: the opposite sign would not add up.
        if (!b.is_null()) {
            EXPECT_EQ(b["confirmed"], c.amounts.size());
            EXPECT_EQ(b["checked"], c.amounts.size());
        }
    }
}

// The period in the sheet goes before the year in the file name: the first case has 2024 above the
// table and 2023 in the name, and takes 2024. With neither, no year is made up and the records
// stay undated.
TEST(SheetReading, YearlessDatesTakeTheYearTheFileImplies) {
    struct Case {
        const char* label;
        Rows rows;
        const char* filename;
        std::optional<int> year;
        const char* source;
    };
    const Case cases[] = {
        {"period in the title block", movement_sheets::yearless_dates_with_period(), "resumen_2023.xlsx", 2024,
         "el encabezado del archivo"},
        {"year in the file name", movement_sheets::yearless_dates_alone(), "resumen_2023-09.xlsx", 2023,
         "el nombre del archivo"},
        {"nothing names the year", movement_sheets::yearless_dates_alone(), "resumen.xlsx", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CellTable table = read_rows(c.rows);
        SheetReading rd = read_uploaded_sheet(table, c.filename, Window::ledger);
        ASSERT_TRUE(rd.report["year"].is_object());
        // Each row of these tables has a date without a year, so the count must equal the number
        // of table rows.
        EXPECT_EQ(rd.report["year"]["yearless"], table.row_count());
        if (c.year) {
            EXPECT_EQ(rd.mapping["date_year"], *c.year);
            EXPECT_EQ(rd.report["year"]["source"], c.source);
            EXPECT_EQ(rd.records[0].date, std::to_string(*c.year) + "-09-02");
            EXPECT_EQ(rd.records[0].date_display, "02/09/" + std::to_string(*c.year));
            EXPECT_EQ(rd.report["without_date"], 0);
        } else {
            EXPECT_TRUE(rd.mapping["date_year"].is_null());
            EXPECT_EQ(rd.report["without_date"], rd.records.size());
            // Dates missing from all records make the reading unusable, although its amounts were
            // read.
            EXPECT_EQ(rd.report["status"], "unusable");
            // The page asks once; the answer comes back in the mapping.
            Json answered = rd.mapping;
            answered["date_year"] = 2025;
            SheetReading again = reread_sheet(table, answered, std::nullopt, c.filename, Window::ledger, Json());
            EXPECT_EQ(again.records[1].date, "2025-09-15");
            // Once the year is given the same table becomes usable. It has no balance to check, so
            // the status is unverified rather than ok.
            EXPECT_EQ(again.report["status"], "sin verificación");
            EXPECT_EQ(again.report["year"]["source"], "indicado por el usuario");
        }
    }
}

// One year cannot fit a period from 15/12/2025 to 14/01/2026: December dates take 2025 and January
// dates 2026. 10 December lies before the period starts and still takes 2025, not a year further
// away.
TEST(SheetReading, YearlessDatesOverNewYearTakeTheirOwnYear) {
    const std::vector<std::string> want = {"2025-12-10", "2025-12-28", "2025-12-31", "2026-01-03", "2026-01-14"};
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "period in cells of its own" : "period in one text");
        CellTable table = read_rows(movement_sheets::yearless_dates_over_new_year(split));
        SheetReading rd = read_uploaded_sheet(table, "resumen.xlsx", Window::statement);
        ASSERT_EQ(rd.records.size(), want.size()) << rd.report.dump(1);
        for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(rd.records[i].date.value_or("-"), want[i]) << i;
        // The mapping holds a single year, the one in which the period starts, though the January
        // records belong to the next.
        EXPECT_EQ(rd.mapping["date_year"], 2025);
        EXPECT_EQ(rd.report["year"]["source"], "el período del encabezado del archivo (15/12/2025 al 14/01/2026)");
        EXPECT_EQ(rd.report["status"], "sin verificación");
        // A saved session reads the stored mapping again: the same dates.
        const CellTable& used = rd.reheaded ? *rd.reheaded : table;
        // Uses the table under the chosen header, since the mapping names that table's columns.
        SheetReading again = reread_sheet(used, rd.mapping, std::nullopt, "resumen.xlsx", Window::statement, Json());
        ASSERT_EQ(again.records.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(again.records[i].date.value_or("-"), want[i]) << i;
        // A year set by hand is the year of every date.
        Json by_hand = rd.mapping;
        // Only this key changes. The period must then no longer split the dates, so the January
        // records fall in 2024 as well.
        by_hand["date_year"] = 2024;
        SheetReading fixed = reread_sheet(used, by_hand, std::nullopt, "resumen.xlsx", Window::statement, Json());
        // A record without a date gives "-" here, so it fails the comparison instead of throwing
        // on an empty optional.
        for (const MovementRecord& r : fixed.records) EXPECT_EQ(r.date.value_or("-").substr(0, 4), "2024");
    }
}

// 29 February exists in 2024 but not in 2025. In the wrong year the date must stay empty, not move
// to 28 February or 1 March.
TEST(SheetReading, LeapDayNeedsALeapYear) {
    CellTable table = read_rows(movement_sheets::yearless_dates_with_period());
    SheetReading rd = read_uploaded_sheet(table, "x.xlsx", Window::ledger);
    ASSERT_EQ(rd.records.size(), 3u);
    EXPECT_EQ(rd.records[2].date, "2024-02-29");
    Json other = rd.mapping;
    other["date_year"] = 2025;
    SheetReading in_2025 = reread_sheet(table, other, std::nullopt, "x.xlsx", Window::ledger, Json());
    EXPECT_FALSE(in_2025.records[2].date.has_value());
}

// The chosen header row counts from 0 over the whole sheet, whatever header the table has now:
// index 1 is sheet row 2 and index 3 is sheet row 4. The empty mapping object leaves the columns
// to be proposed again from the new header.
TEST(SheetReading, UserHeaderRowChoice) {
    CellTable table = read_rows(movement_sheets::statement_under_title_block());
    // The title line (sheet row 2) gives a table without amounts: unusable.
    SheetReading wrong = reread_sheet(table, Json::object(), size_t{1}, "x.xlsx", Window::statement, Json());
    EXPECT_EQ(wrong.report["status"], "unusable") << wrong.report.dump(1);
    EXPECT_EQ(wrong.report["header"]["chosen_by"], "usuario");
    // From that table, sheet row 4 again: the rows above are kept, so a row
    // above or below can be chosen at any time.
    SheetReading right = reread_sheet(*wrong.reheaded, Json::object(), size_t{3}, "x.xlsx", Window::statement, Json());
    EXPECT_EQ(right.report["status"], "ok");
    EXPECT_EQ(right.records.size(), 5u);
    SheetReading first_row =
        reread_sheet(*right.reheaded, Json::object(), size_t{0}, "x.xlsx", Window::statement, Json());
    EXPECT_EQ(first_row.reheaded->columns[0], "Banco Ejemplo - Extracto de cuenta corriente");
    // Header row 4 with 5 movements, a blank, a balance and a total line under it makes 12 sheet
    // rows. With the first as header, 11 remain, so none was lost in the two earlier choices.
    EXPECT_EQ(first_row.reheaded->row_count(), 11u);
}

TEST(SheetReading, BalanceBreaksAreReported) {
    Rows rows = movement_sheets::ledger_in_account_blocks();
    // Index 3 is sheet row 4, because the header is index 0. The balance before it is 150 and the
    // movement is -30, so 120 is expected and 125 found.
    rows[3][5] = 125.0;  // the second movement's balance should be 120
    CellTable table = read_rows(rows);
    SheetReading rd = read_uploaded_sheet(table, "mayor.xlsx", Window::ledger);
    const Json& b = rd.report["balance_check"];
    EXPECT_EQ(b["checked"], 5);
    // One wrong balance costs one check. The other four must still be confirmed, so the error does
    // not spread to the movements after it.
    EXPECT_EQ(b["confirmed"], 4);
    ASSERT_EQ(b["breaks"].size(), 1u);
    EXPECT_EQ(b["breaks"][0]["row"], 4);
    EXPECT_EQ(b["breaks"][0]["expected"], 120.0);
    EXPECT_EQ(b["breaks"][0]["found"], 125.0);
    EXPECT_EQ(rd.report["status"], "warning");
}

// What a reading gives, as one text: mapping, report, records with the
// cells of their rows, and the table a chosen header row made.
std::string reading_text(const SheetReading& rd, const CellTable& read) {
    // The JSON type keeps its keys in insertion order, so two readings give equal text only if
    // their keys also come in the same order.
    std::string out = rd.mapping.dump() + "\n" + rd.report.dump() + "\n";
    const CellTable& source = rd.reheaded ? *rd.reheaded : read;
    CellValue scratch;
    for (const MovementRecord& r : rd.records) {
        out += r.id + " " + std::to_string(r.row_index) + " " + r.date.value_or("-") + " " + r.concept_ + " " + r.ref +
               " " + format_real(r.amount) + " " + format_real(r.debe) + " " + format_real(r.haber) + ":";
        // A record whose row is not found adds no brackets, which keeps it apart from a row of
        // empty cells.
        if (const auto row = original_row(r, &source))
            for (size_t c = 0; c < source.column_count(); ++c)
                out += " [" + text_form(original_cell(source, source.row_view(), *row, c, scratch)) + "]";
        out += "\n";
    }
    // Nothing is added when the header did not move, so a table rebuilt in one form only shows up
    // as a difference.
    if (rd.reheaded) {
        const CellTable& t = *rd.reheaded;
        for (const std::string& name : t.columns) out += name + "|";
        for (size_t r = 0; r < t.row_count(); ++r)
            for (size_t c = 0; c < t.column_count(); ++c) out += text_form(t.raw_cell(r, c)) + "|";
    }
    return out;
}

// A table that stores only its rows with values, or only the values of its
// columns, reads exactly as its plain form: the same records, row numbers,
// skipped rows, balance check, header choice and mapping.
TEST(SheetReading, SparseTablesReadAsTheirPlainForm) {
    Rows broken = movement_sheets::ledger_in_account_blocks();
    broken[3][5] = 125.0;
    const std::pair<const char*, Rows> layouts[] = {
        {"title block", movement_sheets::statement_under_title_block()},
        {"account blocks", movement_sheets::ledger_in_account_blocks()},
        {"account blocks, a balance break", broken},
        {"negative debits", movement_sheets::statement_with_negative_debits_newest_first()},
        {"sign letters", movement_sheets::statement_with_sign_letters()},
        {"yearless dates", movement_sheets::yearless_dates_with_period()},
        {"cheques with blank cells", movement_sheets::cheques_with_blank_cells()},
    };
    for (const auto& [label, rows] : layouts) {
        SCOPED_TRACE(label);
        const CellTable dense = read_rows(rows);
        // If the twin were stored in full, the comparison would set a plain table against another
        // plain one and show nothing about sparse storage.
        ASSERT_TRUE(sparse_tables::sparse_twin(dense).sparse);
        for (const auto& [form, other] : sparse_tables::other_forms(dense)) {
            SCOPED_TRACE(form);
            // Statements are read in the ledger window too. That does no harm here, because both
            // forms are read alike and only their equality counts.
            EXPECT_EQ(reading_text(read_uploaded_sheet(other, "extracto.xlsx", Window::ledger), other),
                      reading_text(read_uploaded_sheet(dense, "extracto.xlsx", Window::ledger), dense));
            // Tries up to the first six sheet rows as header, fewer in a shorter sheet, including
            // rows that give an unusable table. The explicit size_t is needed because std::min
            // takes two arguments of one type and 6 is an int.
            for (size_t header = 0; header < std::min<size_t>(sheet_row_count(dense), 6); ++header) {
                SCOPED_TRACE("header row " + std::to_string(header + 1));
                EXPECT_EQ(reading_text(reread_sheet(other, Json::object(), header, "x.xlsx", Window::statement, Json()),
                                       other),
                          reading_text(reread_sheet(dense, Json::object(), header, "x.xlsx", Window::statement, Json()),
                                       dense));
            }
        }
    }
}

TEST(SheetReading, BlankRowsASparseTableLeavesOutAreCountedAndListed) {
    // Two movements around a long run of blank rows, a balance line after.
    CellTable t;
    t.columns = {"Fecha", "Concepto", "Importe"};
    t.kinds = {ColumnKind::mixed, ColumnKind::mixed, ColumnKind::real};
    t.rows = 200'000;
    t.sparse = true;
    // Positions of the stored rows among the 200,000, from 0 and ascending. Each inner vector of
    // cells is one column with one value per stored row, so all three have three entries.
    t.stored_rows = {0, 150'000, 199'999};
    t.cells = {{CellValue(std::string("01/09/2025")), CellValue(std::string("02/09/2025")), CellValue{}},
               {CellValue(std::string("Pago")), CellValue(std::string("Cobro")), CellValue(std::string("Saldo final"))},
               {CellValue(-10.0), CellValue(25.5), CellValue(15.5)}};
    SheetReading rd = read_uploaded_sheet(t, "banco.xlsx", Window::ledger);
    ASSERT_EQ(rd.records.size(), 2u);
    EXPECT_EQ(rd.records[1].id, "A1_150001");
    EXPECT_EQ(rd.records[1].amount, 25.5);
    const Json& r = rd.report;
    // Of 200,000 rows 3 are stored, leaving 199,997 blank. The closing line counts as a balance
    // line although it has an amount, and brings the omitted rows in the summary to 199,998.
    EXPECT_EQ(r["skipped"], (Json{{"blank", 199'997}, {"balance", 1}, {"total", 0}, {"heading", 0}}));
    EXPECT_EQ(r["summary"], "Se leyeron 2 movimientos; se omitieron 199998 filas que no son movimientos.");
    // The list holds the first 20 skipped rows while the counts cover all of them. Table row 0 is
    // sheet row 2, so the blanks start at row 3 and the twentieth is row 22; the balance line at
    // the end is counted but not listed.
    ASSERT_EQ(r["skipped_rows"].size(), 20u);
    EXPECT_EQ(r["skipped_rows"][0]["row"], 3);
    EXPECT_EQ(r["skipped_rows"][19]["row"], 22);
    EXPECT_EQ(r["skipped_rows"][19]["reason"], "fila en blanco");
}

}  // namespace
}  // namespace recon
