/*
 * Feeds .xls bytes to the reader and checks the raw sheets, the tables built from them and the
 * errors raised. The bytes come from real fixture files, from BIFF records assembled by the
 * biff_builder helpers, or from a Python generator. Most checks follow one path: read_xls_sheets
 * turns bytes into RawSheet values, describe renders one raw cell as a short string, and
 * build_cell_table applies the table rules when the final text matters. Raw rows and columns count
 * from zero and include the header row, while table rows start just below it. A few tests go
 * through read_excel_file instead, to cover format detection and the whole path to a table.
 */
#include "workbook/xls_reader.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>

#include "biff_builder.h"
#include "support/cfb_builder.h"
#include "workbook/workbook_reader.h"
#include "support/raw_fixtures.h"
#include "support/workbook_files.h"

using namespace recon;
namespace bb = biff_builder;
using raw_fixtures::fixture_path;
using raw_fixtures::raw_at;
using workbook_files::cell_text;
using workbook_files::column_texts;

namespace {

// ---------------------------------------------------------------------------
// Helpers

// A workbook stream inside a compound file, as Excel stores it.
std::string as_xls(const std::string& stream, const std::string& name = "Workbook") {
    // The stream name matters because the reader has to find the workbook inside the container.
    // The BIFF5 tests pass "Book" in place of the default.
    return cfb_builder::build({{name, stream}}).bytes;
}

// A compact description of a raw cell: "n:<number>", "d:<number>" (date
// style), "t:<number>" (time of day), "h:<number>" (duration), "s:<text>",
// "b:1", "e", or "-" for none.
std::string describe(const RawSheet& s, uint32_t row, uint32_t col) {
    // A position with no stored cell gives a null pointer and reads as "-". That keeps it distinct
    // from a cell that exists but holds zero-length text, which reads as "s:".
    const RawCell* c = raw_at(s, row, col);
    if (!c) return "-";
    switch (c->kind) {
        case RawKind::number: {
            // The style is part of the result, so a serial number read with the wrong format fails
            // even when its value is right: 38406 must come out as "d:38406.0", not "n:38406.0".
            const char* p = c->style == NumberStyle::date        ? "d:"
                            : c->style == NumberStyle::time_only ? "t:"
                            : c->style == NumberStyle::duration  ? "h:"
                                                                 : "n:";
            return p + format_real(c->number);
        }
        // Text cells hold an index into the sheet's text pool, not the characters. The checked
        // at() turns a bad index into an exception that fails the test.
        case RawKind::text: return "s:" + s.texts.at(c->text);
        case RawKind::boolean: return c->boolean ? "b:1" : "b:0";
        case RawKind::error: return "e";
        case RawKind::empty: return "empty";
    }
    // Reached only when the kind holds a value outside the listed enumerators, since each case
    // above returns.
    return "?";
}

std::vector<std::string> sheet_names(const std::vector<RawSheet>& sheets) {
    std::vector<std::string> out;
    for (const RawSheet& s : sheets) out.push_back(s.name);
    return out;
}

// Returns a reference into the caller's vector, so that vector must outlive it and must not be
// reassigned while the reference is in use. A missing name throws, which fails the test without
// touching a wrong sheet.
const RawSheet& sheet_named(const std::vector<RawSheet>& sheets, const std::string& name) {
    for (const RawSheet& s : sheets)
        if (s.name == name) return s;
    throw std::runtime_error("no sheet " + name);
}

// A one-sheet BIFF8 workbook with the given globals and sheet records.
std::string biff8_book(const std::string& sheet_body, const std::string& globals = "") {
    return as_xls(bb::workbook(bb::BIFF8, globals, {{"Hoja1", sheet_body}}));
}

// ---------------------------------------------------------------------------
// Real files

TEST(XlsFixtures, SheetsAreTheWorksheetsInWorkbookOrder) {
    struct Case {
        const char* file;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        // The .xls copy of this workbook has no spc_chrs sheet (only the .xlsx and .xlsb do).
        {"calamine/issues.xls", {"datatypes", "Sheet1", "issue2", "issue5", "issue6"}},
        {"calamine/misc_biff5_parsing.xls",
         {"Sheet1", "Sheet2", "Sheet3", "Sheet4", "Sheet5", "Sheet6", "Sheet7", "Sheet8", "Sheet9", "Sheet10",
          "Sheet11"}},
        {"xlrd/Formate.xls", {"Blätt1", "ÖÄÜ", "Blätt3", "Formate"}},
        {"calamine/biff5_write.xls", {"SheetJS"}},
        {"calamine/xls_formula.xls", {"Sheet1", "Sheet2"}},
        {"xlrd/formula_test_sjmachin.xls", {"Sheet1", "Sheet2", "Sheet3"}},
        {"sheetjs/biff5/ErrorTypes.xls", {"RawErrors"}},
        {"sheetjs/RkNumber.xls", {"RkNumber"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LOAD_FIXTURE(bytes, c.file);
        EXPECT_EQ(sheet_names(read_xls_sheets(bytes)), c.names);
    }
}

// The number of sheets in this file is pinned by the names test above; here the point is that a
// sheet without cells still converts to a table, with zero columns and zero rows, instead of
// failing for want of a header row.
TEST(XlsFixtures, EmptySheetsOfBiff5WorkbookGiveEmptyTables) {
    LOAD_FIXTURE(bytes, "calamine/misc_biff5_parsing.xls");
    for (const RawSheet& s : read_xls_sheets(bytes)) {
        SCOPED_TRACE(s.name);
        EXPECT_TRUE(s.cells.empty());
        CellTable t = build_cell_table(s);
        EXPECT_EQ(t.column_count(), 0u);
        EXPECT_EQ(t.row_count(), 0u);
    }
}

// Dates through the cell formats and both date systems, read as tables.
TEST(XlsFixtures, DateColumnsInBothEpochs) {
    struct Case {
        const char* file;
        bool date1904;
        size_t col;
        const char* header;
        std::vector<std::string> values;
    };
    // Both lists come from the same serial numbers read in two date systems. Serial 111 is
    // 1900-04-20 in the 1900 system, which counts a 29 February 1900 that never existed, and
    // 1904-04-21 in the 1904 system, where serial 0 is 1 January 1904.
    const std::vector<std::string> d1900 = {"1900-01-11 00:00:00", "1900-04-20 00:00:00",
                                            "1903-01-15 00:00:00", "1930-06-02 00:00:00"};
    const std::vector<std::string> d1904 = {"1904-01-12 00:00:00", "1904-04-21 00:00:00",
                                            "1907-01-16 00:00:00", "1934-06-03 00:00:00"};
    // In the first column of date.xls the last cell is an elapsed time, so it must read as
    // 255:10:10 and not as a date, although the cells above it are dates. The column of plain
    // numbers beside it shows that formats apply per cell.
    const Case cases[] = {
        {"calamine/date.xls", false, 0, "2021-01-01 00:00:00", {"2021-01-02 00:00:00", "255:10:10"}},
        {"calamine/date.xls", false, 1, "15", {"16", "17"}},
        {"calamine/date_1904.xls", true, 0, "2021-01-01 00:00:00", {"2021-01-02 00:00:00", "255:10:10"}},
        // A2 is a formula whose cached result carries the date format.
        {"calamine/formula-date-format.xls", true, 0, "2017-02-27 00:00:00", {"2017-02-28 00:00:00"}},
        {"sheetjs/1904/1900.xls", false, 1, "1900-01-01 00:00:00", d1900},
        {"sheetjs/1904/1900.biff5", false, 1, "1900-01-01 00:00:00", d1900},
        {"sheetjs/1904/1904.xls", true, 1, "1904-01-02 00:00:00", d1904},
        {"sheetjs/1904/1904.biff5", true, 1, "1904-01-02 00:00:00", d1904},
        // Cached TEXT() and T() results (formula strings in STRING records).
        {"sheetjs/1904/1900.xls",
         false,
         2,
         "1900-01-01",
         {"1900-01-11", "1900-04-20", "1903-01-15", "1930-06-02"}},
        {"sheetjs/1904/1904.biff5",
         true,
         3,
         "1904-01-02.1",
         {"1904-01-12", "1904-04-21", "1907-01-16", "1934-06-03"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " column " + std::to_string(c.col));
        LOAD_FIXTURE(bytes, c.file);
        std::vector<RawSheet> sheets = read_xls_sheets(bytes);
        ASSERT_FALSE(sheets.empty());
        EXPECT_EQ(sheets[0].date1904, c.date1904);
        CellTable t = build_cell_table(sheets[0]);
        // Stops the case before columns[c.col] and column_texts would index past the end of a
        // table that came out too narrow.
        ASSERT_LT(c.col, t.column_count());
        EXPECT_EQ(t.columns[c.col], c.header);
        EXPECT_EQ(column_texts(t, c.col), c.values);
    }
}

// An RK value packs a number into 32 bits with two flag bits: one says the payload is an integer
// rather than the top of a double, the other says to divide by 100. The four rows cover the four
// combinations, so a swapped or ignored flag changes at least one value.
TEST(XlsFixtures, RkEncodingsAllDecode) {
    LOAD_FIXTURE(bytes, "sheetjs/RkNumber.xls");
    std::vector<RawSheet> sheets = read_xls_sheets(bytes);
    ASSERT_EQ(sheets.size(), 1u);
    const RawSheet& s = sheets[0];
    // Rows: (fX100, fInt, sample) for every combination of the two RK flags.
    EXPECT_EQ(describe(s, 1, 2), "n:10000000.0");
    EXPECT_EQ(describe(s, 2, 2), "n:1200455.0");
    EXPECT_EQ(describe(s, 3, 2), "n:0.01");
    EXPECT_EQ(describe(s, 4, 2), "n:12004.55");
    // The same numbers again through the table: sheet row 0 turns into the column names, so sheet
    // row 1 is table row 0.
    CellTable t = build_cell_table(s);
    EXPECT_EQ(t.columns, (std::vector<std::string>{"fX100", "fInt", "sample"}));
    EXPECT_EQ(column_texts(t, 2), (std::vector<std::string>{"10000000.0", "1200455.0", "0.01", "12004.55"}));
}

// The number at the end of each long string is its row plus one, so row 133 ends in 0134. An error
// of even one byte in crossing a CONTINUE boundary would shift the strings that follow, which is
// why a late row is checked along with the first. The cell count shows that none were dropped or
// added.
TEST(XlsFixtures, SharedStringsAfterContinueBoundary) {
    LOAD_FIXTURE(bytes, "calamine/sst_continue.xls");
    std::vector<RawSheet> sheets = read_xls_sheets(bytes);
    ASSERT_EQ(sheets.size(), 1u);
    const RawSheet& s = sheets[0];
    EXPECT_EQ(describe(s, 135, 0), "s:New CONTINUE block");
    EXPECT_EQ(describe(s, 0, 0), "s:This is a long string with a serial number at the end 0001");
    EXPECT_EQ(describe(s, 133, 0), "s:This is a long string with a serial number at the end 0134");
    EXPECT_EQ(s.cells.size(), 136u);
}

// BIFF5 stores text as single bytes with no width flag, so accented letters come out right only if
// the bytes are converted from the workbook's code page to UTF-8.
TEST(XlsFixtures, Biff5TextsUseTheCodePage) {
    LOAD_FIXTURE(rich, "calamine/biff5-rich-text-string.xls");
    std::vector<RawSheet> sheets = read_xls_sheets(rich);
    ASSERT_FALSE(sheets.empty());
    EXPECT_EQ(describe(sheets[0], 0, 0),
              "s:ELECTORAL DIVISION OF SOMERSET EAST ; FIELD-CÓRNËTCY No. 5, ZWAGERSHÓÊN.");

    LOAD_FIXTURE(write, "calamine/biff5_write.xls");
    sheets = read_xls_sheets(write);
    ASSERT_FALSE(sheets.empty());
    EXPECT_EQ(describe(sheets[0], 1, 3), "s:sheetjs");
}

TEST(XlsFixtures, GermanFormatsMergesAndChartSheet) {
    LOAD_FIXTURE(bytes, "xlrd/Formate.xls");
    std::vector<RawSheet> sheets = read_xls_sheets(bytes);
    const RawSheet& first = sheet_named(sheets, "Blätt1");
    // Name and value of the first ten rows, before any table rules. The fractions are parts of a
    // day: 0.2736111111111111 times 24 hours is 06:34. The percentages are plain numbers, since a
    // percent format does not change the kind of value.
    const char* expected[][2] = {
        {"s:Huber", "d:2741.0"},
        {"s:Äcker", "d:38406.0"},
        {"s:Öcker", "d:32266.0"},
        {"s:Morgen", "t:0.2736111111111111"},
        {"s:Mittag", "t:0.5388888888888889"},
        {"s:Abends", "t:0.7411226851851852"},
        {"s:gut", "n:0.974"},
        {"s:schlecht", "n:0.124"},
        {"s:viel", "n:1000.3"},
        {"s:wenig", "n:1.2"},
    };
    for (uint32_t r = 0; r < 10; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(describe(first, r, 0), expected[r][0]);
        EXPECT_EQ(describe(first, r, 1), expected[r][1]);
    }
    // The first row, Huber, is taken as the header, so ten raw rows give nine values here.
    CellTable t = build_cell_table(first);
    EXPECT_EQ(column_texts(t, 1),
              (std::vector<std::string>{"2005-02-23 00:00:00", "1988-05-03 00:00:00", "06:34:00", "12:56:00",
                                        "17:47:13", "0.974", "0.124", "1000.3", "1.2"}));

    const RawSheet& merged = sheet_named(sheets, "ÖÄÜ");
    EXPECT_EQ(describe(merged, 2, 2), "s:MERGED CELLS");
    // Merge bounds are zero-based and inclusive at both ends, so rows 2 to 4 and columns 2 to 4
    // are the range C3:E5.
    ASSERT_EQ(merged.merges.size(), 1u);
    EXPECT_EQ(merged.merges[0].first_row, 2u);
    EXPECT_EQ(merged.merges[0].first_col, 2u);
    EXPECT_EQ(merged.merges[0].last_row, 4u);
    EXPECT_EQ(merged.merges[0].last_col, 4u);

    // The chart embedded in this sheet has records of its own; none become cells.
    const RawSheet& chart_host = sheet_named(sheets, "Blätt3");
    EXPECT_EQ(describe(chart_host, 0, 0), "n:100.0");
    EXPECT_EQ(chart_host.cells.size(), 12u);
}

TEST(XlsFixtures, FormulaCachedResultsOfEveryKind) {
    LOAD_FIXTURE(bytes, "xlrd/formula_test_sjmachin.xls");
    std::vector<RawSheet> sheets = read_xls_sheets(bytes);
    ASSERT_FALSE(sheets.empty());
    // Column B holds one stored formula result per row. A FORMULA record keeps numbers, booleans
    // and errors inside itself, while non-empty text follows in a separate record, so this column
    // exercises both routes.
    const RawSheet& s = sheets[0];
    EXPECT_EQ(describe(s, 1, 1), "s:МОСКВА Москва");
    EXPECT_EQ(describe(s, 2, 1), "n:0.14285714285714285");
    EXPECT_EQ(describe(s, 3, 1), "s:ABCDEF");
    EXPECT_EQ(describe(s, 4, 1), "s:");  // zero-length text, not blank
    EXPECT_EQ(describe(s, 5, 1), "b:1");
    EXPECT_EQ(describe(s, 6, 1), "e");
    EXPECT_EQ(describe(s, 7, 1), "s:МОСКВА Москва");
    // Through the rules: the empty text and the error are missing.
    CellTable t = build_cell_table(s);
    EXPECT_EQ(column_texts(t, 1), (std::vector<std::string>{"МОСКВА Москва", "0.14285714285714285", "ABCDEF",
                                                            "~", "True", "~", "МОСКВА Москва"}));
}

TEST(XlsFixtures, IssuesWorkbookValues) {
    LOAD_FIXTURE(bytes, "calamine/issues.xls");
    std::vector<RawSheet> sheets = read_xls_sheets(bytes);
    struct Case {
        const char* sheet;
        uint32_t row, col;
        const char* expected;
    };
    // The pairs worth keeping are those that look alike: 0.0 in Sheet1 is a real number and not a
    // blank, false is a boolean and not zero, and 42663 carries a date style while its neighbours
    // do not.
    const Case cases[] = {
        {"datatypes", 0, 0, "n:1.0"}, {"datatypes", 1, 0, "n:1.5"},  {"datatypes", 2, 0, "s:ab"},
        {"datatypes", 3, 0, "b:0"},   {"datatypes", 4, 0, "s:test"}, {"datatypes", 5, 0, "d:42663.0"},
        {"Sheet1", 1, 0, "n:0.0"},    {"issue2", 0, 0, "n:1.0"},     {"issue2", 0, 1, "s:a"},
        {"issue2", 2, 0, "n:3.0"},    {"issue2", 2, 1, "s:c"},       {"issue5", 0, 0, "n:0.5"},
        {"issue6", 0, 0, "n:1.0"},    {"issue6", 1, 0, "n:2.0"},     {"issue6", 2, 0, "s:ab"},
        {"issue6", 3, 0, "b:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sheet) + " " + std::to_string(c.row) + "," + std::to_string(c.col));
        EXPECT_EQ(describe(sheet_named(sheets, c.sheet), c.row, c.col), c.expected);
    }
}

TEST(XlsFixtures, MergedRangesAndCrossSheetFormulas) {
    LOAD_FIXTURE(merge, "calamine/merge_cells.xls");
    std::vector<RawSheet> sheets = read_xls_sheets(merge);
    ASSERT_FALSE(sheets.empty());
    // Copied into arrays in the order first row, first column, last row, last column and then
    // sorted, so the check does not depend on the order in which the file lists its ranges.
    std::vector<std::array<uint32_t, 4>> ranges;
    for (const MergeRange& m : sheets[0].merges)
        ranges.push_back({m.first_row, m.first_col, m.last_row, m.last_col});
    std::sort(ranges.begin(), ranges.end());
    // A1:B1, A2:A4, B2:D4
    EXPECT_EQ(ranges, (std::vector<std::array<uint32_t, 4>>{{0, 0, 0, 1}, {1, 0, 3, 0}, {1, 1, 3, 3}}));

    LOAD_FIXTURE(formulas, "calamine/xls_formula.xls");
    sheets = read_xls_sheets(formulas);
    ASSERT_EQ(sheets.size(), 2u);
    // These are formula workbook values as stored in the file, including one on the second sheet;
    // a mistake in pairing sheet entries with their record streams would show as values on the
    // wrong sheet.
    EXPECT_EQ(describe(sheets[0], 0, 0), "n:10.0");
    EXPECT_EQ(describe(sheets[0], 1, 0), "n:20.0");
    EXPECT_EQ(describe(sheets[0], 2, 0), "n:110.0");
    EXPECT_EQ(describe(sheets[0], 3, 0), "n:65.0");
    EXPECT_EQ(describe(sheets[1], 0, 0), "n:55.0");
}

TEST(XlsFixtures, ErrorCellsAndBiff5FormulaCaches) {
    LOAD_FIXTURE(bytes, "sheetjs/biff5/ErrorTypes.xls");
    std::vector<RawSheet> sheets = read_xls_sheets(bytes);
    ASSERT_EQ(sheets.size(), 1u);
    CellTable t = build_cell_table(sheets[0]);
    ASSERT_EQ(t.columns.size(), 10u);
    EXPECT_EQ(t.columns[0], "Error");
    // The seven real error values become missing, but "#WTF" is ordinary text that merely looks
    // like an error and must survive. The rows after it show that number, text, date and boolean
    // cells keep their own kinds in the same column.
    EXPECT_EQ(column_texts(t, 0), (std::vector<std::string>{"~", "~", "~", "~", "~", "~", "~", "#WTF", "123",
                                                            "foo", "2014-10-11 00:00:00", "True", "array"}));
    // ISNA (formula results): true only on the #N/A row.
    EXPECT_EQ(t.columns[8], "ISNA");
    std::vector<std::string> isna = column_texts(t, 8);
    // The count is asserted first so that the loop covers all thirteen rows; with a shorter column
    // it would check fewer rows and still pass.
    ASSERT_EQ(isna.size(), 13u);
    for (size_t r = 0; r < isna.size(); ++r) EXPECT_EQ(isna[r], r == 6 ? "True" : "False") << r;
}

// ---------------------------------------------------------------------------
// Streams built record by record

TEST(XlsBuilt, CellRecordsOfEveryKind) {
    // The shared string table starts with two counts, total uses and distinct strings, followed by
    // the strings. Cells refer to them by position: index 0 is "compartido" and index 1 is
    // "Año—2025".
    std::string sst =
        bb::record(0x00FC, bb::u32(2) + bb::u32(2) + bb::str("compartido") + bb::wstr(u"Año—2025"));
    std::string body;
    body += bb::number(0, 0, 1234.56);
    // Bit 1 marks an integer and bit 0 a division by 100, with the signed value in the upper 30
    // bits. The negative number checks that the reader restores the sign when it shifts the flags
    // out. In the next record 12345 with both bits set must give 12345 / 100 = 123.45.
    body += bb::rk(0, 1, (static_cast<uint32_t>(-125000) << 2) | 0x2);  // integer RK
    body += bb::rk(0, 2, (12345u << 2) | 0x3);                          // integer RK / 100
    // One record carries a run of cells: the row, the first column, a format index and RK value
    // for each cell, then the last column. Here 7 goes to column 0 and 8 to column 1.
    body += bb::record(0x00BD, bb::u16(1) + bb::u16(0) + bb::u16(0) + bb::u32((7u << 2) | 2) + bb::u16(0) +
                                   bb::u32((8u << 2) | 2) + bb::u16(1));  // MULRK A2:B2
    // The largest 16-bit value shows that the field is unsigned; read as signed it would come out
    // as -1.
    body += bb::record(0x0002, bb::u16(1) + bb::u16(2) + std::string(3, '\0') + bb::u16(65535));  // INTEGER
    body += bb::labelsst(2, 0, 1);
    body += bb::record(0x0204, bb::cell(2, 1) + bb::str("latino"));     // LABEL
    body += bb::record(0x0204, bb::cell(2, 2) + bb::wstr(u"ancho €"));  // LABEL, 16-bit characters
    // The text is followed by a count of formatting runs and the runs themselves. They must not
    // leak into the cell's text, which stays "rico".
    body += bb::record(0x00D6,
                       bb::cell(2, 3) + bb::str("rico") + bb::u16(1) + bb::u16(0) + bb::u16(1));  // RSTRING
    body += bb::boolerr(3, 0, 1, false);
    body += bb::boolerr(3, 1, 0, false);
    // The last argument says whether the byte is an error code or a boolean, so this 7 has to
    // become an error and not true.
    body += bb::boolerr(3, 2, 0x07, true);  // #DIV/0!
    body += bb::formula(4, 0, bb::f64(2.5));
    body += bb::formula(4, 1, bb::special_result(1, 1));     // TRUE
    body += bb::formula(4, 2, bb::special_result(2, 0x2A));  // #N/A
    body += bb::formula(4, 3, bb::special_result(3));        // empty text
    // The formula itself holds just a marker that its result is text. The value is in the next
    // record, so these two lines must stay together and in this order.
    body += bb::formula(4, 4, bb::special_result(0));        // text in the STRING record
    body += bb::record(0x0207, bb::str("resultado"));
    body += bb::record(0x0201, bb::cell(5, 0));                                                  // BLANK
    body += bb::record(0x00BE, bb::u16(5) + bb::u16(1) + bb::u16(0) + bb::u16(0) + bb::u16(2));  // MULBLANK
    body += bb::labelsst(6, 0, 0);
    body += bb::labelsst(6, 1, 0);  // the same shared string again

    std::vector<RawSheet> sheets = read_xls_sheets(biff8_book(body, sst));
    ASSERT_EQ(sheets.size(), 1u);
    const RawSheet& s = sheets[0];
    struct Case {
        uint32_t row, col;
        const char* expected;
    };
    const Case cases[] = {
        {0, 0, "n:1234.56"},
        {0, 1, "n:-125000.0"},
        {0, 2, "n:123.45"},
        {1, 0, "n:7.0"},
        {1, 1, "n:8.0"},
        {1, 2, "n:65535.0"},
        {2, 0, "s:Año—2025"},
        {2, 1, "s:latino"},
        {2, 2, "s:ancho €"},
        {2, 3, "s:rico"},
        {3, 0, "b:1"},
        {3, 1, "b:0"},
        {3, 2, "e"},
        {4, 0, "n:2.5"},
        {4, 1, "b:1"},
        {4, 2, "e"},
        {4, 3, "s:"},
        {4, 4, "s:resultado"},
        {5, 0, "-"},
        {5, 1, "-"},
        {6, 0, "s:compartido"},
        {6, 1, "s:compartido"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
        EXPECT_EQ(describe(s, c.row, c.col), c.expected);
    }
    // Blank records hold no value and so do not reach the grid.
    for (const RawCell& c : s.cells) EXPECT_NE(c.row, 5u);
    // A shared string used twice is kept once in the sheet's text pool.
    EXPECT_EQ(raw_at(s, 6, 0)->text, raw_at(s, 6, 1)->text);
}

// Strings split across CONTINUE records: the characters that continue in
// the next record restart with an option byte that may change their width;
// a string whose header starts a CONTINUE record has no extra byte.
TEST(XlsBuilt, SharedStringsSplitAcrossContinueRecords) {
    // The five strings are laid out so that a record boundary falls in a different place each
    // time: inside the characters, exactly between strings, among the formatting runs, and inside
    // the characters again. An error at one boundary also damages the strings after it.
    std::string part1 = bb::u32(5) + bb::u32(5);
    part1 += bb::str("primero");
    // "conciliación" begins 8-bit and continues as 16-bit characters.
    std::string s2 = "concili";
    // The header promises 12 characters but only the 7 of "concili" fit here. The remaining 5 open
    // the next record, behind an option byte of 1 that switches them to 16-bit.
    part1 += bb::u16(12) + bb::u8(0) + s2;
    std::string cont1 = bb::u8(1) + bb::wide_chars(u"ación");
    // Next string starts exactly at the record boundary: header, no option byte.
    std::string cont2 = bb::wstr(u"€uro");
    // A rich string (runs) with a phonetic block, its runs split across records.
    std::string rich = bb::u16(4) + bb::u8(0x0C) + bb::u16(2) + bb::u32(3) + "rico" + bb::u16(0) + bb::u16(1);
    cont2 += rich;
    // Runs and phonetic bytes continue without an option byte, unlike characters. A reader that
    // skipped one here would lose its place, and the string that follows in the same record would
    // be garbled.
    std::string cont3 = bb::u16(2) + bb::u16(0) + "abc";  // rest of the runs and the phonetic block
    // 16-bit characters continuing as 8-bit ones.
    cont3 += bb::u16(6) + bb::u8(1) + bb::wide_chars(u"ñan");
    // The last string declares 6 characters in 16-bit form: 3 were in the previous record and
    // these 3 complete it as single bytes, so the width changes in the opposite direction to
    // "conciliación".
    std::string cont4 = bb::u8(0) +
                        "d\xFA"
                        "s";  // "dús" in 8-bit (Latin-1) characters
    std::string globals = bb::record(0x00FC, part1) + bb::record(0x003C, cont1) + bb::record(0x003C, cont2) +
                          bb::record(0x003C, cont3) + bb::record(0x003C, cont4);
    std::string body;
    // Row i shows shared string i, so a failure below names the string that was misread.
    for (uint16_t i = 0; i < 5; ++i) body += bb::labelsst(i, 0, i);
    std::vector<RawSheet> sheets = read_xls_sheets(biff8_book(body, globals));
    ASSERT_EQ(sheets.size(), 1u);
    const RawSheet& s = sheets[0];
    EXPECT_EQ(describe(s, 0, 0), "s:primero");
    EXPECT_EQ(describe(s, 1, 0), "s:conciliación");
    EXPECT_EQ(describe(s, 2, 0), "s:€uro");
    EXPECT_EQ(describe(s, 3, 0), "s:rico");
    EXPECT_EQ(describe(s, 4, 0), "s:ñandús");
}

// A formula's text result may sit in a STRING record after shared-formula
// records and may itself continue in CONTINUE records.
TEST(XlsBuilt, FormulaTextResultRecords) {
    std::string body;
    body += bb::formula(0, 0, bb::special_result(0));
    body += bb::record(0x04BC, std::string(10, '\0'));  // SHRFMLA
    // Declares 6 characters and supplies 3; the CONTINUE record adds the other 3 as 16-bit
    // characters to make "partió". The record between the formula and this one must not break the
    // link between them.
    body += bb::record(0x0207, bb::u16(6) + bb::u8(0) + "par");
    body += bb::record(0x003C, bb::u8(1) + bb::wide_chars(u"tió"));
    // No STRING follows: the formula has no stored result.
    body += bb::formula(1, 0, bb::special_result(0));
    // A cell record in this position closes the wait for a text result. Without that, the stray
    // STRING record below would be attached to the formula at row 1, column 0.
    body += bb::number(1, 1, 9);
    // A STRING record not after a formula belongs to nothing.
    body += bb::record(0x0207, bb::str("huérfano"));
    std::vector<RawSheet> sheets = read_xls_sheets(biff8_book(body));
    const RawSheet& s = sheets.at(0);
    EXPECT_EQ(describe(s, 0, 0), "s:partió");
    EXPECT_EQ(describe(s, 1, 0), "-");
    EXPECT_EQ(describe(s, 1, 1), "n:9.0");
    // Two cells remain, "partió" and 9: the formula without a result leaves no cell at all, rather
    // than an empty text.
    EXPECT_EQ(s.cells.size(), 2u);
}

TEST(XlsBuilt, NumberFormatsDecideDatesAndTimes) {
    std::string globals = bb::record(0x0022, bb::u16(1));  // DATEMODE: 1904
    globals += bb::record(0x041E, bb::u16(164) + bb::str("dd/mm/yyyy"));
    globals += bb::record(0x041E, bb::u16(165) + bb::str("hh:mm"));
    globals += bb::record(0x041E, bb::u16(166) + bb::str("0.00%"));
    globals += bb::record(0x041E, bb::u16(167) + bb::str("\"d\"0"));  // a quoted d is no date
    globals += bb::record(0x041E, bb::u16(168) + bb::str("[h]:mm"));
    // Format codes in the order of the format table, whose position is the index cells refer to.
    // Codes from 164 up are the custom ones defined above and the others are built in, so number 2
    // in this list is "hh:mm" and number 9 is the built-in code 46.
    const uint16_t formats[] = {0, 164, 165, 14, 166, 20, 167, 22, 168, 46};
    for (uint16_t f : formats) globals += bb::record(0x00E0, bb::u16(0) + bb::u16(f) + std::string(16, '\0'));
    std::string body;
    // The same value goes into ten columns with format index equal to the column. As the number
    // never changes, any difference in the description comes from the format.
    for (uint16_t xf = 0; xf < 10; ++xf) body += bb::number(0, xf, 45902.5, xf);
    body += bb::number(1, 0, 1, 200);  // an XF index beyond the table reads as General
    std::vector<RawSheet> sheets = read_xls_sheets(biff8_book(body, globals));
    const RawSheet& s = sheets.at(0);
    EXPECT_TRUE(s.date1904);
    const char* expected[] = {"n:45902.5", "d:45902.5", "t:45902.5", "d:45902.5", "n:45902.5",
                              "t:45902.5", "n:45902.5", "d:45902.5", "h:45902.5", "h:45902.5"};
    for (uint32_t c = 0; c < 10; ++c) EXPECT_EQ(describe(s, 0, c), expected[c]) << "xf " << c;
    EXPECT_EQ(describe(s, 1, 0), "n:1.0");

    // Read through to the table: a full date-time under a clock format shows
    // its time of day; under an elapsed-time format it counts hours.
    std::string timed = bb::record(0x0204, bb::cell(0, 0) + bb::str("Hora")) +
                        bb::record(0x0204, bb::cell(0, 1) + bb::str("Horas"));
    // The last argument picks the format: 2 is "hh:mm", 8 is "[h]:mm" and 5 is built-in code 20.
    // The fraction .4375 is 10.5 hours, hence 10:30:00. As elapsed time, 45902 days are 1101648
    // hours, and 10.5 more give 1101658:30:00.
    timed += bb::number(1, 0, 45902.4375, 2) + bb::number(1, 1, 45902.4375, 8) + bb::number(2, 0, 0.75, 5);
    const SheetSet set = read_excel_file(biff8_book(timed, globals), "horas.xls");
    const CellTable& t = set.sheets.at(0).second;
    EXPECT_EQ(column_texts(t, 0), (std::vector<std::string>{"10:30:00", "18:00:00"}));
    // Row 2 has a value in the first column alone, so the second column ends with a missing cell.
    EXPECT_EQ(column_texts(t, 1), (std::vector<std::string>{"1101658:30:00", "~"}));
}

TEST(XlsBuilt, OnlyWorksheetsAreRead) {
    // An embedded chart inside a worksheet: its records are not the sheet's.
    std::string with_chart = bb::number(0, 0, 1) + bb::bof(bb::BIFF8, 0x0020) + bb::number(5, 5, 99) +
                             bb::eof() + bb::number(1, 0, 2);
    // The last two numbers are the sheet type and the visibility. Type alone decides whether a
    // sheet is read, so both hidden degrees stay in the list while the chart and macro sheets are
    // left out.
    std::vector<bb::Sheet> sheets = {
        {"Datos", with_chart, 0, 0},
        {"Grafico", bb::number(0, 0, 7), 2, 0},  // chart sheet
        {"Macro", bb::number(0, 0, 8), 1, 0},    // macro sheet
        {"Oculta", bb::number(0, 0, 3), 0, 1},   // hidden worksheet: still a worksheet
        {"MuyOculta", bb::number(0, 0, 4), 0, 2},
    };
    std::vector<RawSheet> raw = read_xls_sheets(as_xls(bb::workbook(bb::BIFF8, "", sheets)));
    EXPECT_EQ(sheet_names(raw), (std::vector<std::string>{"Datos", "Oculta", "MuyOculta"}));
    EXPECT_EQ(describe(raw[0], 0, 0), "n:1.0");
    EXPECT_EQ(describe(raw[0], 1, 0), "n:2.0");
    EXPECT_EQ(describe(raw[0], 5, 5), "-");
    EXPECT_EQ(describe(raw[1], 0, 0), "n:3.0");
}

// BIFF5 byte strings (cells, sheet names, formula results) follow CODEPAGE.
TEST(XlsBuilt, Biff5CodePages) {
    struct Case {
        const char* label;
        std::string globals;
        std::string bytes;
        const char* utf8;
    };
    // Some literals are split because a hex escape takes in every hex digit after it: "\xF1a"
    // would be read as one escape, while "\xF1" "a" is two bytes. The first and last cases show
    // that a missing code page and an unknown one both decode like Windows-1252.
    const Case cases[] = {
        {"default_1252", "",
         "Ca\xF1"
         "a \x80",
         "Caña €"},
        {"windows_1252", bb::record(0x0042, bb::u16(1252)),
         "Ca\xF1"
         "a",
         "Caña"},
        {"windows_1251", bb::record(0x0042, bb::u16(1251)), "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        {"mac_roman", bb::record(0x0042, bb::u16(10000)),
         "Ca\x96"
         "a",
         "Caña"},
        {"mac_roman_alias", bb::record(0x0042, bb::u16(32768)), "\x8E", "é"},
        {"ibm_850", bb::record(0x0042, bb::u16(850)), "\xA4", "ñ"},
        {"unknown_falls_back", bb::record(0x0042, bb::u16(4242)), "\xE9", "é"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The same bytes are used as a cell, as a formula result and as the sheet name, since each
        // reaches the reader through a different record. BIFF5 strings here are a length and
        // bytes, with no option byte.
        std::string body = bb::record(0x0204, bb::cell(0, 0) + bb::bytes16(c.bytes));
        body += bb::formula(1, 0, bb::special_result(0));
        body += bb::record(0x0207, bb::bytes16(c.bytes));
        std::string stream = bb::workbook(bb::BIFF5, c.globals, {{c.bytes, body}});
        std::vector<RawSheet> sheets = read_xls_sheets(as_xls(stream, "Book"));
        ASSERT_EQ(sheets.size(), 1u);
        EXPECT_EQ(sheets[0].name, c.utf8);
        EXPECT_EQ(describe(sheets[0], 0, 0), std::string("s:") + c.utf8);
        EXPECT_EQ(describe(sheets[0], 1, 0), std::string("s:") + c.utf8);
    }
}

// Passes the record stream to the reader directly, without the compound file that as_xls would
// add, so the BOF record is the first thing in the data.
TEST(XlsBuilt, BareBiffStreamWithoutContainer) {
    std::string stream = bb::workbook(bb::BIFF8, "", {{"Suelta", bb::number(0, 0, 42)}});
    std::vector<RawSheet> sheets = read_xls_sheets(stream);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "Suelta");
    EXPECT_EQ(describe(sheets[0], 0, 0), "n:42.0");
}

TEST(XlsBuilt, LargeWorkbookStreamOutsideMiniStream) {
    std::string body;
    // A NUMBER record takes 18 bytes, so 3000 of them make 54,000 bytes. Compound files keep
    // streams below 4096 bytes in a separate mini stream, so this one has to be read through the
    // regular sectors instead.
    for (uint16_t r = 0; r < 3000; ++r) body += bb::number(r, 0, r * 0.5);
    std::vector<RawSheet> sheets = read_xls_sheets(biff8_book(body));
    ASSERT_EQ(sheets.at(0).cells.size(), 3000u);
    EXPECT_EQ(describe(sheets[0], 2999, 0), "n:1499.5");
}

// Malformed and unreadable files end in std::runtime_error with a message
// that says why.
TEST(XlsBuilt, MalformedFilesAreReported) {
    auto cell_book = [](const std::string& body, const std::string& globals = "") {
        return biff8_book(body, globals);
    };
    std::string good = bb::workbook(bb::BIFF8, "", {{"Hoja1", bb::number(0, 0, 1)}});
    // The reason is a fragment of the expected message, not the whole of it, so the wording around
    // it can change. It keeps a case from passing because the file failed for some other cause.
    struct Case {
        const char* label;
        std::string bytes;
        const char* reason;
    };
    std::string overlapping = [&] {
        // Two sheet entries pointing at the same substream.
        std::string body = bb::number(0, 0, 1);
        for (int i = 0; i < 200; ++i) body += bb::number(1, 1, 2);
        std::string s = bb::workbook(bb::BIFF8, "", {{"A", body}, {"B", ""}});
        // Point B at A's substream: both BOUNDSHEETs hold A's offset.
        size_t first = s.find(std::string("\x85\x00", 2));
        size_t second = s.find(std::string("\x85\x00", 2), first + 4);
        s.replace(second + 4, 4, s.substr(first + 4, 4));
        return as_xls(s);
    }();
    // The two cut cases remove bytes from the end of a valid stream, which closes with a 4-byte
    // EOF record. Dropping 2 leaves half a record header; dropping 7 takes the whole EOF and 3
    // bytes of the cell before it, so the header is intact but its data falls short. In the
    // multi-cell case the first value lands on column 16383 and the second on 16384.
    const Case cases[] = {
        {"encrypted", cell_book("", bb::record(0x002F, bb::u16(1) + std::string(52, '\0'))), "contraseña"},
        {"encrypted_ooxml", cfb_builder::build({{"EncryptionInfo", "x"}, {"EncryptedPackage", "y"}}).bytes,
         "contraseña"},
        {"no_workbook_stream", cfb_builder::build({{"WordDocument", "x"}}).bytes, "Workbook"},
        {"not_a_workbook", "Fecha;Importe\n01/09/2025;1.234,56\n", "no es un libro"},
        {"biff4", bb::record(0x0409, bb::u16(0) + bb::u16(0x0010)) + bb::eof(), "antigua"},
        {"single_worksheet_stream", bb::bof(bb::BIFF8, 0x0010) + bb::eof(), "solo una hoja"},
        {"no_bof", as_xls(bb::number(0, 0, 1)), "BOF"},
        {"globals_without_eof", as_xls(bb::bof(bb::BIFF8, 0x0005) + bb::record(0x0022, bb::u16(0))), "EOF"},
        {"record_cut_short", as_xls(good.substr(0, good.size() - 7)), "truncado"},
        {"record_header_cut", as_xls(good.substr(0, good.size() - 2)), "cabecera de registro truncada"},
        {"shared_string_index_out_of_range", cell_book(bb::labelsst(0, 0, 3)), "fuera de rango"},
        {"sheet_offset_beyond_stream", as_xls(bb::bof(bb::BIFF8, 0x0005) +
                                              bb::record(0x0085, bb::u32(100000) + bb::u8(0) + bb::u8(0) +
                                                                     bb::short_str("X")) +
                                              bb::eof()),
         "fuera del flujo"},
        {"sheet_offset_not_at_bof", [] {
             // The sheet entry points just past the globals, at a NUMBER record.
             std::string head = bb::bof(bb::BIFF8, 0x0005);
             // The entry is built first with offset 0 just to measure it. The offset field has a
             // fixed width, so the size is unchanged when the entry is rebuilt with the real
             // value, which is the length of everything before the NUMBER record.
             std::string entry = bb::record(0x0085, bb::u32(0) + bb::u8(0) + bb::u8(0) + bb::short_str("X"));
             uint32_t offset = static_cast<uint32_t>(head.size() + entry.size() + bb::eof().size());
             entry = bb::record(0x0085, bb::u32(offset) + bb::u8(0) + bb::u8(0) + bb::short_str("X"));
             return as_xls(head + entry + bb::eof() + bb::number(0, 0, 1));
         }(),
         "BOF"},
        {"column_beyond_grid", cell_book(bb::number(0, 20000, 1)), "límites"},
        {"mulrk_beyond_grid",
         cell_book(bb::record(0x00BD, bb::u16(0) + bb::u16(16383) + bb::u16(0) + bb::u32(2) + bb::u16(0) +
                                          bb::u32(2) + bb::u16(16384))),
         "límites"},
        {"cell_record_too_short", cell_book(bb::record(0x0203, bb::cell(0, 0) + "1234")), "truncado"},
        {"sst_string_cut", cell_book("", bb::record(0x00FC, bb::u32(1) + bb::u32(1) + bb::u16(10) + bb::u8(0) + "abc")),
         "truncado"},
        {"wide_character_split", cell_book("", bb::record(0x00FC, bb::u32(1) + bb::u32(1) + bb::u16(2) + bb::u8(1) +
                                                                       "a") +
                                                   bb::record(0x003C, bb::u8(1) + "\0b\0")),
         "partido"},
        {"overlapping_sheets", overlapping, "superpuestas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            read_xls_sheets(c.bytes);
            // Reached when the reader accepts the damaged file. An exception of another type is
            // not caught below and fails the test as well.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

// Damaged copies of real and built files: any outcome but a crash, a hang or
// an exception other than std::runtime_error. Meant to run under the
// sanitizers.
TEST(XlsRobustness, TruncatedAndCorruptedFilesFailCleanly) {
    // Fixtures that are not on disk are left out here, so the test still runs on the workbook
    // built below, which has both a number and a shared string to damage.
    std::vector<std::string> samples;
    for (const char* rel : {"calamine/sst_continue.xls", "xlrd/Formate.xls", "sheetjs/biff5/ErrorTypes.xls",
                            "xlrd/formula_test_sjmachin.xls", "calamine/biff5-rich-text-string.xls"})
        if (std::filesystem::exists(fixture_path(rel)))
            samples.push_back(workbook_files::read_bytes(fixture_path(rel)));
    samples.push_back(biff8_book(bb::number(0, 0, 1) + bb::labelsst(1, 0, 0),
                                 bb::record(0x00FC, bb::u32(1) + bb::u32(1) + bb::str("uno"))));
    // A fixed seed makes the damage identical on each run, so a failure can be reproduced.
    std::mt19937 rng(12345);
    size_t attempts = 0, failures = 0;
    // Runs one damaged file and counts a std::runtime_error as an expected refusal. Other
    // exception types pass through and fail the test.
    auto attempt = [&](const std::string& bytes) {
        ++attempts;
        try {
            read_xls_sheets(bytes);
        } catch (const std::runtime_error&) {
            ++failures;
        }
    };
    for (const std::string& s : samples) {
        // The step grows with the file, which keeps the number of cuts near 150 for large samples:
        // 30,000 bytes give a step of 201 and 150 cuts. The first cut has length zero, so empty
        // input is covered too.
        for (size_t len = 0; len < s.size(); len += 1 + s.size() / 150) attempt(s.substr(0, len));
        for (int i = 0; i < 300; ++i) {
            std::string m = s;
            // Overwrites between 1 and 8 bytes at random positions. The length stays the same, so
            // these copies reach deeper into the parser than the truncated ones.
            int flips = 1 + static_cast<int>(rng() % 8);
            for (int k = 0; k < flips; ++k) m[rng() % m.size()] = static_cast<char>(rng() & 0xFF);
            attempt(m);
        }
    }
    // Truncations almost always fail; a clean run is what this test checks.
    EXPECT_GT(failures, 0u);
    EXPECT_GT(attempts, failures);
}

// ---------------------------------------------------------------------------
// A workbook written by xlwt (BIFF8) next to the same data written by
// openpyxl (.xlsx): both must give the same tables.

struct GeneratedPair {
    std::string xls, xlsx;
};

// Runs the generator. Only a missing Python module (the generator's exit
// status 3) lets the test skip; any other failure of the generator fails it.
enum class Generated { ok, module_missing, failed };

// Fills out only on success and why only on failure. The caller checks beforehand that the
// interpreter exists, so a missing interpreter is not mistaken for a failed generator.
Generated generate_ledger(GeneratedPair& out, std::string& why) {
    std::filesystem::path dir = workbook_files::scratch_dir();
    std::filesystem::path xls = dir / "ledger.xls", xlsx = dir / "ledger.xlsx";
    std::string cmd = "/usr/bin/python3 " + std::string(SOURCE_DIR) +
                      "/tests/support/generators/ledger_workbooks.py " + xls.string() + " " + xlsx.string();
    int rc = std::system(cmd.c_str());
    if (rc != 0) {
        why = "generator ended with status " + std::to_string(rc);
        // std::system returns a wait status, not the exit code: an exit with 3 typically arrives
        // as 768. WIFEXITED comes first because WEXITSTATUS has meaning only for a process that
        // ended by itself, so one killed by a signal counts as failed.
        return WIFEXITED(rc) && WEXITSTATUS(rc) == 3 ? Generated::module_missing : Generated::failed;
    }
    out.xls = workbook_files::read_bytes(xls);
    out.xlsx = workbook_files::read_bytes(xlsx);
    return Generated::ok;
}

TEST(XlsGenerated, XlwtWorkbookMatchesTheSameDataAsXlsx) {
    if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
    GeneratedPair files;
    std::string why;
    const Generated g = generate_ledger(files, why);
    if (g == Generated::module_missing) GTEST_SKIP() << "python3-xlwt or python3-openpyxl is not installed: " << why;
    ASSERT_EQ(g, Generated::ok) << "the workbook generator failed: " << why;

    SheetSet from_xls = read_excel_file(files.xls, "ledger.xls");
    SheetSet from_xlsx = read_excel_file(files.xlsx, "ledger.xlsx");
    // The names and their order are asserted before the loop, which pairs sheets by position and
    // relies on both sets having the same length.
    ASSERT_EQ(from_xls.names(), (std::vector<std::string>{"Mayor", "Notas", "Oculta"}));
    ASSERT_EQ(from_xls.names(), from_xlsx.names());
    for (size_t i = 0; i < from_xls.size(); ++i) {
        const CellTable& a = from_xls.sheets[i].second;
        const CellTable& b = from_xlsx.sheets[i].second;
        SCOPED_TRACE(from_xls.sheets[i].first);
        // Columns and row counts must match before the cells are compared, since the loops take
        // their limits from the first table and index both with them.
        ASSERT_EQ(a.columns, b.columns);
        ASSERT_EQ(a.kinds, b.kinds);
        ASSERT_EQ(a.row_count(), b.row_count());
        for (size_t c = 0; c < a.column_count(); ++c)
            for (size_t r = 0; r < a.row_count(); ++r)
                ASSERT_EQ(a.raw_cell(r, c), b.raw_cell(r, c)) << "row " << r << " column " << a.columns[c];
    }

    // And the values themselves, from the .xls.
    const CellTable& t = *from_xls.find("Mayor");
    EXPECT_EQ(t.columns, (std::vector<std::string>{"Fecha", "Concepto", "Comprobante", "Debe", "Haber",
                                                   "Hora", "Conciliado", "Total"}));
    ASSERT_EQ(t.row_count(), 400u);
    EXPECT_EQ(cell_text(t.raw_cell(0, 0)), "2025-09-01 00:00:00");
    EXPECT_EQ(cell_text(t.raw_cell(1, 1)), "Transferencia nº 0001 – Banco Nación");
    // Sizes are in UTF-8 bytes: 14 for the first part plus 1500 times 10, or 15,014. The text has
    // 9013 characters, which take 18,026 bytes in 16-bit form. A BIFF8 record holds at most 8224,
    // so the string has to span several CONTINUE records.
    EXPECT_EQ(cell_text(t.raw_cell(7, 1)).size(),
              std::string("Conciliación ").size() + 1500 * std::string("ñandú–").size());
    EXPECT_EQ(cell_text(t.raw_cell(398, 1)), "Transferencia nº 0398 – Banco Nación");
    EXPECT_EQ(cell_text(t.raw_cell(12, 2)), "12.0");  // "000012" in a column with a blank row: real
    EXPECT_EQ(cell_text(t.raw_cell(5, 3)), "-98765.43");
    EXPECT_EQ(cell_text(t.raw_cell(9, 3)), "1000000000000000.0");
    EXPECT_EQ(cell_text(t.raw_cell(3, 5)), "10:30:03");
    EXPECT_EQ(cell_text(t.raw_cell(2, 6)), "True");
    EXPECT_EQ(cell_text(t.raw_cell(2, 7)), "~");  // xlwt stores no formula result
    for (size_t c = 0; c < t.column_count(); ++c) EXPECT_EQ(cell_text(t.raw_cell(200, c)), "~");  // blank row
    const CellTable& notes = *from_xls.find("Notas");
    // The second column has no header text in the sheet, so it gets a name made from its
    // zero-based position.
    EXPECT_EQ(notes.columns, (std::vector<std::string>{"Extracto bancario", "Unnamed: 1"}));
    EXPECT_EQ(cell_text(notes.raw_cell(0, 1)), "1500.75");
}

// The same bytes are read under a matching name, an upper-case extension, two misleading
// extensions and no name at all. The result must be identical, so content has to win over a wrong
// extension.
TEST(XlsGenerated, ReadExcelFileFindsXlsByNameAndByContent) {
    LOAD_FIXTURE(bytes, "calamine/issues.xls");
    for (const char* name : {"datos.xls", "datos.XLS", "datos.xlsx", "datos.csv", ""}) {
        SCOPED_TRACE(name);
        SheetSet set = read_excel_file(bytes, name);
        EXPECT_EQ(set.names(),
                  (std::vector<std::string>{"datatypes", "Sheet1", "issue2", "issue5", "issue6"}));
    }
}

}  // namespace
