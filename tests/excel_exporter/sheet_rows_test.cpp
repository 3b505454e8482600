// The report writer writes a sheet's rows itself: the package must hold the
// bytes libxlsxwriter's own cell functions write for the same cells. Each
// case is a list of steps applied to two workbooks, once through the report
// writer and once through libxlsxwriter's functions, and every part but the
// one with the time of writing is compared.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "excel_exporter/report_writer.h"
#include "excel_exporter/sheet_rows.h"
#include "excel_exporter/xlsx_text.h"
#include "workbook/zip_package.h"

using namespace recon;

namespace {

// One kind of step per writer function under test, plus the start of a new sheet. Both switch
// statements below have to handle a kind added here.
enum class Op { sheet, text, number, integer, boolean, blank, formula, merge, height };

// Cases fill the members by position, so their order is part of the cases below. text and number
// change meaning with op: {Op::merge, 0, 0, "INFORME & TÍTULO", 3, 1} merges A1:D1 and writes the
// title there with STYLES[1].
struct Step {
    Op op;
    uint32_t row = 0;
    uint16_t col = 0;
    std::string text;  // title, text or formula; for merge, its text
    double number = 0;  // value, result, height; for merge, its last column
    int style = 0;
};

// Step::style indexes this table. The cases use the positions 0 to 4 directly and one test cycles
// with row % 5, so add new styles at the end and adjust that cycle.
const CellStyle STYLES[] = {
    CellStyle{},
    CellStyle{Fill::navy_header, Font::white_bold, Border::none, NumberFormat::general, HAlign::center, true, true},
    CellStyle{Fill::none, Font::regular_font, Border::thin_border, NumberFormat::curr_format, HAlign::right},
    CellStyle{Fill::green_soft, Font::regular_font, Border::thin_border, NumberFormat::general, HAlign::left},
    CellStyle{Fill::total_fill, Font::black_bold, Border::total_border, NumberFormat::pct_format},
};

// A step list has to begin with Op::sheet: the target sheet is null until then, and the other
// steps write through it. A further Op::sheet sends the steps after it to the new sheet.
void through_report_writer(ReportWorkbook& book, const std::vector<Step>& steps) {
    ReportSheet* sheet = nullptr;
    for (const Step& s : steps) {
        const CellStyle& style = STYLES[s.style];
        switch (s.op) {
            case Op::sheet: sheet = &add_sheet(book, s.text); break;
            case Op::text: write_text(*sheet, s.row, s.col, s.text, style); break;
            case Op::number: write_real(*sheet, s.row, s.col, s.number, style); break;
            case Op::integer: write_integer(*sheet, s.row, s.col, static_cast<int64_t>(s.number), style); break;
            case Op::boolean: write_boolean(*sheet, s.row, s.col, s.number != 0, style); break;
            case Op::blank: write_blank(*sheet, s.row, s.col, style); break;
            case Op::formula: write_formula(*sheet, s.row, s.col, s.text, s.number, style); break;
            case Op::merge:
                merge_text(*sheet, s.row, s.col, static_cast<uint16_t>(s.number), s.text, style);
                break;
            case Op::height: set_row_height(*sheet, s.row, s.number); break;
        }
    }
}

// The same through libxlsxwriter's cell functions, with the texts prepared
// as the report writer prepares them.
void through_libxlsxwriter(ReportWorkbook& book, const std::vector<Step>& steps) {
    // Sheets and formats still come from the report writer's add_sheet and format_for, so a
    // difference between the packages points to the cells and rows and not to the setup.
    lxw_worksheet* ws = nullptr;
    for (const Step& s : steps) {
        lxw_format* format = s.op == Op::sheet ? nullptr : format_for(book, STYLES[s.style]);
        // Both paths must start from the same prepared text, or the comparison would report the
        // preparation. Formulas are passed unprepared, as s.text.
        const std::string stored = make_cell_text(s.text).stored;
        lxw_error e = LXW_NO_ERROR;
        switch (s.op) {
            case Op::sheet: ws = add_sheet(book, s.text).worksheet; break;
            case Op::text:
                // A text that is empty after preparation becomes a styled blank cell, the form
                // expected from write_text as well.
                e = stored.empty() ? worksheet_write_blank(ws, s.row, s.col, format)
                                   : worksheet_write_string(ws, s.row, s.col, stored.c_str(), format);
                break;
            case Op::number: e = worksheet_write_number(ws, s.row, s.col, s.number, format); break;
            case Op::integer:
                e = worksheet_write_number(ws, s.row, s.col, static_cast<double>(static_cast<int64_t>(s.number)),
                                           format);
                break;
            case Op::boolean: e = worksheet_write_boolean(ws, s.row, s.col, s.number != 0, format); break;
            case Op::blank: e = worksheet_write_blank(ws, s.row, s.col, format); break;
            case Op::formula:
                e = worksheet_write_formula_num(ws, s.row, s.col, s.text.c_str(), format, s.number);
                break;
            case Op::merge:
                e = worksheet_merge_range(ws, s.row, s.col, s.row, static_cast<lxw_col_t>(s.number),
                                          stored.c_str(), format);
                break;
            case Op::height: e = worksheet_set_row(ws, s.row, s.number, nullptr); break;
        }
        // A fatal assertion needs a function returning void and leaves just this one, so the first
        // step libxlsxwriter refuses ends the list here.
        ASSERT_EQ(e, LXW_NO_ERROR) << lxw_strerror(e);
    }
}

void expect_same_package(const std::vector<Step>& steps) {
    ReportWorkbook ours, theirs;
    through_report_writer(ours, steps);
    through_libxlsxwriter(theirs, steps);
    const size_t sheets = ours.sheets.size();
    const std::string a = serialise_workbook(ours), b = serialise_workbook(theirs);
    auto pa = open_zip_package(a), pb = open_zip_package(b);
    ASSERT_TRUE(pa && pb);
    // docProps/core.xml is left out because it carries the creation time. Parts are picked by
    // name, so a new kind of part is compared once it is added here.
    std::vector<std::string> names = {"[Content_Types].xml", "_rels/.rels", "docProps/app.xml",
                                      "xl/_rels/workbook.xml.rels", "xl/workbook.xml", "xl/styles.xml"};
    for (size_t i = 1; i <= sheets; ++i) names.push_back("xl/worksheets/sheet" + std::to_string(i) + ".xml");
    for (const std::string& name : names) {
        const auto part_a = read_zip_entry(*pa, name, PartRole::sheet);
        const auto part_b = read_zip_entry(*pb, name, PartRole::sheet);
        ASSERT_TRUE(part_b) << name;
        ASSERT_TRUE(part_a) << name;
        if (*part_a == *part_b) continue;
        // Finds the first differing byte. If one part is a prefix of the other, this stops at the
        // shorter length, which is still a valid start for substr.
        size_t at = 0;
        while (at < part_a->size() && at < part_b->size() && (*part_a)[at] == (*part_b)[at]) ++at;
        // Shows 80 bytes before the difference for context, stopping at the start: at 500 the
        // excerpts cover bytes 420 to 619, at 30 they begin at 0.
        const size_t from = at < 80 ? 0 : at - 80;
        ADD_FAILURE() << name << " differs at byte " << at << "\nours:   " << part_a->substr(from, 200)
                      << "\ntheirs: " << part_b->substr(from, 200);
    }
}

Step sheet(const char* title) { return {Op::sheet, 0, 0, title}; }
Step text(uint32_t row, uint16_t col, std::string t, int style = 0) { return {Op::text, row, col, std::move(t), 0, style}; }
Step number(uint32_t row, uint16_t col, double v, int style = 0) { return {Op::number, row, col, "", v, style}; }

TEST(SheetRows, TextsAreStoredAsLibxlsxwriterStoresThem) {
    // The texts cover what XML or the format treats specially: spaces at the ends, tabs, returns,
    // an _x0041_ that looks like an escape, and broken UTF-8. Two are over the 32767 characters a
    // cell holds; in the second, 20000 + 2 characters come first, so the limit falls among the
    // ampersands, which grow when escaped.
    const std::string texts[] = {
        "Conciliado", " leading space", "trailing space ", "\ttab first", "line feed last\n",
        "carriage\rreturn", "\rstarts with a return", "ends with a return\r", "a & b < c > d", "quotes \" and '",
        "_x0041_ literal escape", "ñandú € 💶", "   ", "\t", "mixed\r\n\ttext", std::string(40000, 'x'),
        std::string(20000, 'x') + "\xC3\xA9\xC3\xA9" + std::string(20000, '&'), "bad \xC3 utf-8 \xFF", "",
    };
    std::vector<Step> steps = {sheet("Textos")};
    uint32_t row = 0;
    for (const std::string& t : texts) {
        // Styles rotate with the row: the empty text is last, at index 18, and gets 18 % 5 = 3, so
        // it is a blank cell with a fill.
        steps.push_back(text(row, 1, t, static_cast<int>(row % 5)));
        ++row;
    }
    expect_same_package(steps);
}

TEST(SheetRows, NumbersAreWrittenAsPrintfWritesThem) {
    // Several values sit where 16-digit printf output changes form: 1e15 is written in full and
    // 1e16 as 1E+16, 1e-4 as 0.0001 and 1e-5 as 1E-05. 0.30000000000000004 loses its last digit
    // and becomes 0.3.
    std::vector<double> values = {0.0,       -0.0,         1.0,      -1.0,       0.1,          1.0 / 3.0,
                                  2518250.75, 86560.0,      0.758,    1e15,       1e16,         1e17,
                                  1e21,       1.5e-7,       1e-5,     1e-4,       123456789012345678.0,
                                  9.999999999999999e22,     DBL_MAX,  DBL_MIN,    5e-324,       -1e-300,
                                  0.30000000000000004,      1e100,    12345.678901234567};
    // A fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 bits(16);
    while (values.size() < 2000) {
        double v;
        const uint64_t b = bits();
        std::memcpy(&v, &b, sizeof v);
        // Random bits can form an infinity or a NaN; those are dropped because the report writer
        // stores them as text, which worksheet_write_number does not.
        if (std::isfinite(v)) values.push_back(v);
        // Amounts as the reports hold them: cents, up to thousands of millions.
        values.push_back(static_cast<double>(bits() % 100000000000ULL) / 100.0);
    }
    std::vector<Step> steps = {sheet("Numeros")};
    uint32_t row = 0;
    for (double v : values) {
        steps.push_back(number(row, 0, v, row % 3 == 0 ? 2 : 0));
        ++row;
    }
    // These go on below the reals, since row is not reset and rows must ascend; column D and style
    // 4 set them apart.
    for (int64_t n : {int64_t{0}, int64_t{-7}, int64_t{1} << 53, std::numeric_limits<int64_t>::max(),
                      std::numeric_limits<int64_t>::min()})
        steps.push_back({Op::integer, row++, 3, "", static_cast<double>(n), 4});
    expect_same_package(steps);
}

TEST(SheetRows, RowsCellKindsMergesAndStylesMatch) {
    const std::vector<std::vector<Step>> cases = {
        // A sheet with nothing written, beside one with a cell.
        {sheet("Vacia"), sheet("Una"), text(0, 0, "x")},
        // Heights: set, default, hidden (0), a row with a height only, and a
        // height set before any cell, whose column widens the extent.
        {sheet("Altos"), {Op::height, 0, 0, "", 26}, text(0, 2, "c"), {Op::height, 1, 0, "", 12.75},
         text(1, 3, "d"), {Op::height, 2, 0, "", 15}, text(2, 2, "e"), {Op::height, 4, 0, "", 22},
         {Op::height, 6, 0, "", 0}, text(6, 4, "f"), {Op::height, 8, 0, "", 18.5}},
        // A height set once cells have begun at a later column.
        {sheet("Extension"), text(0, 2, "c"), {Op::height, 1, 0, "", 30}, text(1, 3, "d")},
        // Cells out of column order, and a cell written twice.
        {sheet("Orden"), text(0, 5, "f", 1), number(0, 1, 2.5, 2), text(0, 3, "d", 3), text(0, 1, "b again", 4),
         {Op::blank, 0, 0, "", 0, 2}, text(1, 0, "next")},
        // Every kind of cell, with formulas that need escaping.
        {sheet("Tipos"), {Op::boolean, 0, 0, "", 1, 1}, {Op::boolean, 0, 1, "", 0, 0}, {Op::blank, 0, 2, "", 0, 3},
         {Op::formula, 1, 0, "=SUM(A1:A3)", 42.5, 2}, {Op::formula, 1, 1, "IF(A1<2,\"a&b\",\">\")", 0, 4},
         {Op::formula, 1, 2, "=1/3", 1.0 / 3.0, 0}, {Op::integer, 2, 0, "", 123456789, 1}},
        // Merged rows, at the top and further down, the first with a height.
        {sheet("Combinadas"), {Op::height, 0, 0, "", 28}, {Op::merge, 0, 0, "INFORME & TÍTULO", 3, 1},
         {Op::merge, 1, 0, " subtítulo ", 7, 2}, text(2, 0, "a"), {Op::merge, 40, 2, "", 4, 3}, text(41, 9, "z")},
        // Styles first used in different orders on two sheets.
        {sheet("Primera"), text(0, 0, "a", 4), text(0, 1, "b", 3), number(1, 0, 1, 2), sheet("Segunda"),
         text(0, 0, "a", 1), text(0, 1, "b", 0), text(0, 2, "c", 4)},
    };
    // The first step of a case is its sheet, so its title names the case in a failure.
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i) + ": " + cases[i][0].text);
        expect_same_package(cases[i]);
    }
}

TEST(SheetRows, ManyRowsAreHandedOverInBlocks) {
    // More markup than one block, so that rows reach the file in several.
    std::vector<Step> steps = {sheet("Largo")};
    // Three cells in each of 5000 rows, two of them texts and one with characters to escape. A row
    // lost, repeated or cut where one block ends would show as a differing byte.
    for (uint32_t row = 0; row < 5000; ++row) {
        steps.push_back(text(row, 0, "M-" + std::to_string(row), 1));
        steps.push_back(number(row, 1, row * 1.25, 2));
        steps.push_back(text(row, 2, "Pago Proveedor & Cia. <" + std::to_string(row) + ">", 3));
    }
    expect_same_package(steps);
}

TEST(SheetRows, NumberTextIsPrintfs) {
    std::mt19937_64 bits(7);
    for (int i = 0; i < 20000; ++i) {
        double v;
        const uint64_t b = bits();
        std::memcpy(&v, &b, sizeof v);
        if (!std::isfinite(v)) continue;
        // 64 bytes are ample: sign, 16 digits, point and an exponent such as E-308 take 23.
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.16G", v);
        // append_number_text adds to the string it is given, so each value starts from an empty
        // one.
        std::string got;
        append_number_text(got, v);
        ASSERT_EQ(got, expected);
    }
}

}  // namespace
