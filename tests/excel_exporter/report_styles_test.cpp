// The named report styles, column auto-width and the in-memory writer,
// checked in the package they produce.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "excel_exporter/report_styles.h"
#include "excel_exporter/report_writer.h"
#include "support/xlsx_probe.h"

using namespace recon;
using namespace recon::xlsx_test;

// width_text gives the text a column is measured by, which is not what the cell stores: 0, 0.0,
// -0.0 and false come out empty although they are written as real cells. Other finite reals take
// the shortest digits that read back to the same value, keep ".0" on whole numbers and move to an
// exponent for 1e16 and 1.5e-5.
TEST(WidthText, ZeroLikeValuesAreEmptyAndRealsShortest) {
    struct Case {
        CellValue value;
        const char* text;
    } cases[] = {
        {CellValue(), ""},
        {std::string(""), ""},
        {int64_t{0}, ""},
        {0.0, ""},
        {-0.0, ""},
        {false, ""},
        {true, "True"},
        {int64_t{-42}, "-42"},
        {std::string("05/03/2024"), "05/03/2024"},
        {std::string("=SUM(A1:A2)"), "=SUM(A1:A2)"},
        {89400.5, "89400.5"},
        {125000.0, "125000.0"},
        {12500.0, "12500.0"},
        {0.5, "0.5"},
        {1e16, "1e+16"},
        {1.5e-5, "1.5e-05"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-2.5, "-2.5"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(width_text(c.value), c.text);
    }
}

// The width is the longest width_text in the column plus the padding 3, held between 5 and 20. In
// column I, -12345 has 6 characters and gets 9; in column F, 0.30000000000000004 has 19, and 22 is
// cut to 20.
TEST(AutoFitColumns, WidthFromLongestWidthTextWithinBounds) {
    // The flag changes column A alone, since no other column has a cell in row 1. Counted, the
    // title gives 25 + 3 = 28, cut to 20; skipped, "ab" gives 2 + 3 = 5.
    for (bool skip_first_row : {false, true}) {
        SCOPED_TRACE(skip_first_row);
        ReportWorkbook book;
        ReportSheet& sheet = add_sheet(book, "S");
        const CellStyle plain{};
        write_text(sheet, 0, 0, "a title of twenty-five ch", plain);  // 25 characters in row 1
        write_text(sheet, 1, 0, "ab", plain);
        // D is never written; E holds 5 code points in 7 bytes.
        write_text(sheet, 1, 4, "\u00f1and\u00fa", plain);
        write_real(sheet, 1, 5, 0.1 + 0.2, plain);
        // The stored result 0.0 plays no part in the width: the formula's 11 characters, equals
        // sign included, give 11 + 3 = 14.
        write_formula(sheet, 1, 6, "=SUM(G1:G1)", 0.0, plain);
        write_boolean(sheet, 1, 7, true, plain);
        merge_text(sheet, 2, 1, 2, "0123456789abcdef", plain);  // B3:C3, counted in B only
        write_integer(sheet, 2, 8, -12345, plain);
        write_real(sheet, 2, 9, 89400.5, plain);
        // C4 to C8 hold zero-like values whose printed forms would widen the column: "False" would
        // give 5 + 3 = 8, while the empty width text leaves C at the minimum of 5.
        write_real(sheet, 3, 2, 0.0, plain);
        write_integer(sheet, 4, 2, 0, plain);
        write_boolean(sheet, 5, 2, false, plain);
        write_text(sheet, 6, 2, "", plain);
        write_real(sheet, 7, 2, -0.0, plain);
        write_blank(sheet, 9, 10, plain);
        // The widths come from cells already written, so this call has to follow the writes and
        // come before serialising.
        auto_fit_columns(sheet, 3, 5, 20, skip_first_row);
        const Workbook wb = read_workbook(serialise_workbook(book));
        const Sheet& s = wb.sheet("S");
        const std::map<int, double> expected = {
            {1, skip_first_row ? 5 : 20},  // "ab" + 3 -> 5, or the title capped at 20
            {2, 19},                       // the merged text, 16 + 3
            {3, 5},                        // zero-like values and the merge's other cell: empty
            {4, 5},                        // never written
            {5, 8},                        // code points, not bytes
            {6, 20},                       // 19 characters of rounding noise, capped
            {7, 14},                       // the formula's text
            {8, 7},                        // True
            {9, 9},                        // -12345
            {10, 10},                      // 89400.5
            {11, 5},                       // a styled empty cell
        };
        EXPECT_EQ(s.widths, expected);
    }
}

TEST(ReportWriter, StoresWidthsHeightsAndPanesExactly) {
    ReportWorkbook book;
    ReportSheet& sheet = add_sheet(book, "S");
    const int widths[] = {2, 6, 13, 14, 16, 38, 48, 55, 60, 255};
    for (uint16_t c = 0; c < std::size(widths); ++c) set_column_width(sheet, c, widths[c]);
    set_column_width(sheet, 3, 99);  // a later width replaces an earlier one
    // Rows are zero-based here and one-based in the file, so these heights come back as rows 1 and
    // 3. Row 1 also has a cell while row 3 has a height alone; both must be written.
    set_row_height(sheet, 0, 28);
    write_text(sheet, 0, 0, "x", CellStyle{});
    set_row_height(sheet, 2, 18.5);
    // Row 3 and column 0 are the first ones that scroll, so rows 1 to 3 stay put and the first
    // free cell is A4.
    freeze_panes(sheet, 3, 0);
    const Workbook wb = read_workbook(serialise_workbook(book));
    const Sheet& s = wb.sheet("S");
    const std::string& xml = wb.parts.at("xl/worksheets/sheet1.xml");
    for (uint16_t c = 0; c < std::size(widths); ++c) {
        const int w = c == 3 ? 99 : widths[c];
        SCOPED_TRACE(w);
        EXPECT_EQ(s.widths.at(c + 1), w);
        // The closing quote right after the number makes the search exact: a width padded to 13.71
        // in place of 13 would not be found.
        const std::string attribute = "<col min=\"" + std::to_string(c + 1) + "\" max=\"" + std::to_string(c + 1) +
                                      "\" width=\"" + std::to_string(w) + "\"";
        EXPECT_NE(xml.find(attribute), std::string::npos);
    }
    EXPECT_EQ(s.heights, (std::map<int, double>{{1, 28}, {3, 18.5}}));
    EXPECT_EQ(s.frozen_at, "A4");
    // Serialising finishes the workbook; a width set afterwards could no longer reach the file and
    // has to be refused.
    EXPECT_THROW(set_column_width(sheet, 0, 1), std::runtime_error);
}

// Members left out of a case keep the defaults of CellStyle. The first cases pair a fill with a
// font; the later ones add a border, number format or alignment without a fill or font, so a wrong
// one cannot hide behind another part of the style.
TEST(ReportStyles, NamedStylesAsStoredInThePackage) {
    struct Case {
        CellStyle style;
        Expect expect;
    } cases[] = {
        {{Fill::navy_header, Font::white_bold}, {"navy_header", "white_bold"}},
        {{Fill::dark_header, Font::white_title}, {"dark_header", "white_title"}},
        {{Fill::green_soft, Font::black_bold}, {"green_soft", "black_bold"}},
        {{Fill::yellow_soft, Font::regular_font}, {"yellow_soft", "regular_font"}},
        {{Fill::red_soft, Font::regular_bold}, {"red_soft", "regular_bold"}},
        {{Fill::total_fill, Font::title_font}, {"total_fill", "title_font"}},
        {{Fill::none, Font::subtitle_font}, {"", "subtitle_font"}},
        {{Fill::none, Font::none, Border::thin_border}, {"", "", "thin_border"}},
        {{Fill::none, Font::none, Border::total_border}, {"", "", "total_border"}},
        {{Fill::none, Font::none, Border::none, NumberFormat::curr_format}, {"", "", "", "curr_format"}},
        {{Fill::none, Font::none, Border::none, NumberFormat::pct_format}, {"", "", "", "pct_format"}},
        {{Fill::none, Font::none, Border::none, NumberFormat::grouped_decimal}, {"", "", "", "#,##0.00"}},
        {{Fill::none, Font::none, Border::none, NumberFormat::grouped_integer}, {"", "", "", "#,##0"}},
        {{Fill::none, Font::none, Border::none, NumberFormat::general, HAlign::left}, {"", "", "", "", "left"}},
        {{Fill::none, Font::none, Border::none, NumberFormat::general, HAlign::right, true, true},
         {"", "", "", "", "right", true, true}},
        {{Fill::none, Font::none, Border::none, NumberFormat::general, HAlign::center, true},
         {"", "", "", "", "center", true}},
    };
    ReportWorkbook book;
    ReportSheet& sheet = add_sheet(book, "S");
    for (uint32_t i = 0; i < std::size(cases); ++i) write_text(sheet, i, 0, "x", cases[i].style);
    const Workbook wb = read_workbook(serialise_workbook(book));
    const Sheet& s = wb.sheet("S");
    for (uint32_t i = 0; i < std::size(cases); ++i) expect_text(wb, s, "A" + std::to_string(i + 1), "x", &cases[i].expect);

    // The number formats are custom codes with exactly these texts.
    const std::string& styles = wb.parts.at("xl/styles.xml");
    // The codes are searched as raw XML, hence the escaped quotes. The first has three sections,
    // for positive, negative and zero: 1234.5 shows as $ 1,234.50, -1234.5 in parentheses and 0 as
    // a dash.
    for (const char* code : {"formatCode=\"$ #,##0.00;($ #,##0.00);&quot;-&quot;\"", "formatCode=\"0.0%\"",
                             "formatCode=\"#,##0.00\"", "formatCode=\"#,##0\""})
        EXPECT_NE(styles.find(code), std::string::npos) << code;
}

TEST(ReportWriter, AmountsRoundTripAndNonFiniteRealsBecomeText) {
    ReportWorkbook book;
    ReportSheet& sheet = add_sheet(book, "S");
    const double amounts[] = {2518250.75, 89400.5, 0.853, -43150.25, 1234567890123.45, 0.044, 1e-7};
    for (uint32_t i = 0; i < std::size(amounts); ++i) write_real(sheet, i, 0, amounts[i], CellStyle{});
    const uint32_t n = std::size(amounts);
    // XLSX number cells have no form for infinity or NaN, so the writer has to store them as the
    // texts inf and nan.
    write_real(sheet, n, 0, std::numeric_limits<double>::infinity(), CellStyle{});
    write_real(sheet, n + 1, 0, std::numeric_limits<double>::quiet_NaN(), CellStyle{});
    // A formula must stay a formula even if its result is NaN; the stored result becomes 0
    // instead.
    write_formula(sheet, n + 2, 0, "=SUM(A1:A2)", std::numeric_limits<double>::quiet_NaN(), CellStyle{});
    const Workbook wb = read_workbook(serialise_workbook(book));
    const Sheet& s = wb.sheet("S");
    for (uint32_t i = 0; i < n; ++i) {
        const Cell* c = s.find("A" + std::to_string(i + 1));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->kind, "n");
        EXPECT_EQ(c->number, amounts[i]);  // exactly
    }
    expect_text(wb, s, "A" + std::to_string(n + 1), "inf");
    expect_text(wb, s, "A" + std::to_string(n + 2), "nan");
    const Cell* f = s.find("A" + std::to_string(n + 3));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, "f");
    EXPECT_EQ(f->number, 0.0);
}

TEST(ReportWriter, RefusesWhatAWorkbookCannotHold) {
    ReportWorkbook book;
    ReportSheet& sheet = add_sheet(book, "D\u00e9bitos");
    EXPECT_THROW(add_sheet(book, "D\u00c9BITOS"), std::runtime_error);  // same title ignoring case
    // A slash is not allowed in a sheet title, and 31 characters is the longest title Excel
    // accepts, so 32 is the first length refused.
    EXPECT_THROW(add_sheet(book, "a/b"), std::runtime_error);
    EXPECT_THROW(add_sheet(book, std::string(32, 'x')), std::runtime_error);
    // Indexes are zero-based: the last row is 1048575 and the last column 16383, so both calls are
    // one past the end.
    EXPECT_THROW(write_text(sheet, 1048576, 0, "x", CellStyle{}), std::runtime_error);
    EXPECT_THROW(write_real(sheet, 0, 16384, 1.0, CellStyle{}), std::runtime_error);
    write_text(sheet, 5, 0, "x", CellStyle{});
    // Rows go forward only.
    EXPECT_THROW(write_text(sheet, 2, 0, "y", CellStyle{}), std::runtime_error);
    // The workbook is still complete and well formed.
    const Workbook wb = read_workbook(serialise_workbook(book));
    EXPECT_EQ(wb.names(), std::vector<std::string>{"D\u00e9bitos"});
    // A workbook is serialised once; a second call throws.
    EXPECT_THROW(serialise_workbook(book), std::runtime_error);
}

// The letters count without a zero digit, so the cases sit on both sides of each change in length:
// 25 is Z and 26 is AA, 701 is ZZ and 702 is AAA. 16383 is the last column a sheet has.
TEST(ReportWriter, ColumnLetters) {
    struct Case {
        uint16_t col;
        const char* letters;
    } cases[] = {{0, "A"}, {6, "G"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        EXPECT_EQ(column_letters(c.col), c.letters);
    }
}
