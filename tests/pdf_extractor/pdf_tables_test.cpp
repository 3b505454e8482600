// Ruled tables of PDF reports: the facility that finds them (characters to
// text, rulings to cells, cells to rows) and the grid reader that turns them
// into one table under a header shared by the whole document.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>
#include <optional>
#include <string>
#include <vector>

#include "pdf_extractor/pdf_document.h"
#include "pdf_extractor/pdf_layout.h"
#include "pdf_extractor/pdf_ruling.h"
#include "pdf_extractor/pdf_tables.h"
#include "pdf_extractor/pdf_text_lines.h"
#include "support/pdf_test_builder.h"
#include "support/skip_reasons.h"

using namespace recon;
using pdftest::GridCell;
using pdftest::PageBuilder;

// Expands to a declaration followed by an if, so it has to stand as statements of its own inside a
// block. The path stays in scope for the rest of the test body under the name given, and the
// caller's semicolon ends the streamed message.
#define REQUIRE_FIXTURE(var, rel)                                                    \
    const std::string var = std::string(FIXTURES_DIR) + "/" + (rel);                 \
    if (!std::filesystem::exists(var)) SKIP_NOT_INSTALLABLE() << "fixture not found: " << var

namespace {

// Marks a position covered by a merged cell when passed to row(). It is a different thing from "",
// which is a cell that exists and holds no text.
constexpr const char* ABSENT = nullptr;

// Builds one table row from literals: a null pointer becomes nullopt, and other pointers become a
// text, even an empty one. The pointer is tested first because constructing a std::string from
// null is undefined.
PdfTableRow row(std::initializer_list<const char*> cells) {
    PdfTableRow r;
    for (const char* c : cells) {
        if (c) r.emplace_back(std::string(c));
        else r.emplace_back(std::nullopt);
    }
    return r;
}

// Makes n movements of six cells that line up with HEADER, on consecutive September days.
// data_rows(3, 10) gives 10/09/2025 to 12/09/2025 with references 100 to 102. Nothing stops the
// day from running past 30, so callers keep first_day + n small. A different first_day lets a test
// tell which table a row came from.
PdfTable data_rows(int n, int first_day = 1) {
    PdfTable t;
    for (int i = 0; i < n; ++i) {
        std::string day = std::to_string(first_day + i);
        // Pads single digits, so day 1 gives "01/09/2025" and the expected texts keep their
        // two-digit form.
        if (day.size() < 2) day = "0" + day;
        std::string date = day + "/09/2025";
        std::string ref = std::to_string(100 + i);
        std::string detail = "Pago " + std::to_string(i);
        t.push_back(row({date.c_str(), ref.c_str(), detail.c_str(), "1.000,00", "", "5.000,00"}));
    }
    return t;
}

// Its six names match the six cells of data_rows(), position by position; changing one means
// changing the other. It is also the default argument of with_header().
const PdfTableRow HEADER = row({"Fecha", "Comprobante", "Concepto", "Debe", "Haber", "Saldo"});

// Takes the body by value, so the header goes into a copy and a table the caller passes by name
// keeps its rows as they were.
PdfTable with_header(PdfTable body, const PdfTableRow& header = HEADER) {
    body.insert(body.begin(), header);
    return body;
}

// Reads one column from top to bottom as texts. An expected list compared with it therefore checks
// the row count and the row order as well as the values.
std::vector<std::string> column(const CellTable& t, size_t col) {
    std::vector<std::string> out;
    for (size_t r = 0; r < t.row_count(); ++r) out.push_back(text_form(t.raw_cell(r, col)));
    return out;
}

// Writes a covered position as "<absent>" so that a comparison of plain strings still tells it
// from an empty cell.
std::string cell_text(const std::optional<std::string>& c) { return c ? *c : std::string("<absent>"); }

}  // namespace

// ---- the grid reader --------------------------------------------------------

TEST(GridTables, HeaderBelowATitleRow) {
    PdfTable t = with_header(data_rows(5));
    // The title fills the first cell and covers the other five, which pushes the header to the
    // second row. The title itself must not show up among the data.
    t.insert(t.begin(), row({"Extracto Bancario - Septiembre", ABSENT, ABSENT, ABSENT, ABSENT, ABSENT}));
    // The outer list holds the pages and the inner one the tables of a page, so this is one page
    // with one table.
    auto table = grid_table_from_tables({{t}});
    ASSERT_TRUE(table);
    EXPECT_EQ(table->columns, (std::vector<std::string>{"Fecha", "Comprobante", "Concepto", "Debe", "Haber", "Saldo"}));
    EXPECT_EQ(column(*table, 0),
              (std::vector<std::string>{"01/09/2025", "02/09/2025", "03/09/2025", "04/09/2025", "05/09/2025"}));
    // The Haber cells are empty in the five rows, and the column still has to come back, filled
    // with empty texts.
    EXPECT_EQ(column(*table, 4), std::vector<std::string>(5, ""));
    // The grid reader hands cells over as texts and converts nothing, so even Debe and Saldo,
    // which hold amounts, must not be reported as numeric.
    for (size_t c = 0; c < table->column_count(); ++c) {
        EXPECT_EQ(table->kinds[c], ColumnKind::mixed);
        EXPECT_FALSE(table->is_numeric_column(c));
    }
}

// The body rows are the same good ones in each case, so whether a table comes back depends on the
// header alone. "Date" is enough next to "Saldo" but not next to "Amount" and "Balance", and
// "Crédito" does not stand in for an amount column. The two words may share one cell, as in "Fecha
// / Importe", and upper case and accents do not matter.
TEST(GridTables, HeaderRecognition) {
    struct Case {
        const char* name;
        PdfTableRow header;
        // Whether a header is recognized, seen from outside by a table being returned or not.
        bool found;
    } cases[] = {
        {"english_words_are_no_keywords", row({"Date", "Description", "Amount", "Balance"}), false},
        {"date_and_saldo", row({"Date", "Description", "Saldo", "x"}), true},
        {"two_cells", row({"Fecha Valor", "Detalle", "Importe", "x"}), true},
        {"one_cell_holds_both", row({"Fecha / Importe", "Detalle", "x", "y"}), true},
        {"upper_case_accents", row({"FECHA", "DÉBITO", "MONTO", "x"}), true},
        {"no_amount_keyword", row({"Fecha", "Detalle", "Crédito", "x"}), false},
        {"private_use_glyphs", row({"\xEF\x81\x86\xEF\x81\xA5\xEF\x81\xA3\xEF\x81\xA8\xEF\x81\xA1", "Detalle", "Debe", "x"}),
         true},  // "Fecha" shifted to U+F046...
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfTable t{c.header};
        // Five rows are enough for a table, and each has a date and an amount so that the row
        // filter keeps it. With fewer, a recognized header would still yield nothing.
        for (int i = 0; i < 5; ++i) t.push_back(row({"03/09/2025", "Pago", "1.000,00", "x"}));
        auto table = grid_table_from_tables({{t}});
        EXPECT_EQ(table.has_value(), c.found);
    }
}

// The two pages use days 1 to 3 and 10 to 12, so a lost page or a page read in the wrong order
// would show in the date column.
TEST(GridTables, HeaderSharedAcrossPages) {
    // Page 2 is read from its first row; its repeated header row holds no
    // date or amount and is dropped.
    auto table = grid_table_from_tables({{with_header(data_rows(3, 1))}, {with_header(data_rows(3, 10))}});
    ASSERT_TRUE(table);
    EXPECT_EQ(column(*table, 0), (std::vector<std::string>{"01/09/2025", "02/09/2025", "03/09/2025", "10/09/2025",
                                                           "11/09/2025", "12/09/2025"}));
}

TEST(GridTables, TablesBeforeTheHeaderAreLost) {
    // The rows of page 1 look exactly like movements. They are dropped because no header has been
    // met yet, and the header found on page 2 does not reach back to them.
    auto table = grid_table_from_tables({{data_rows(5, 1)}, {with_header(data_rows(5, 20))}});
    ASSERT_TRUE(table);
    EXPECT_EQ(column(*table, 0), (std::vector<std::string>{"20/09/2025", "21/09/2025", "22/09/2025", "23/09/2025",
                                                           "24/09/2025"}));
}

TEST(GridTables, HeaderIsLookedForInTheFirstFiveRowsOnly) {
    // Five filler rows put the header in sixth place, one row beyond the search.
    PdfTable late;
    for (int i = 0; i < 5; ++i) late.push_back(row({"Resumen", "", "", "", "", ""}));
    late.push_back(HEADER);
    for (const PdfTableRow& r : data_rows(5)) late.push_back(r);
    EXPECT_FALSE(grid_table_from_tables({{late}}));

    late.erase(late.begin());  // the header is now the fifth row
    auto table = grid_table_from_tables({{late}});
    ASSERT_TRUE(table);
    // The four filler rows left above the header are not counted, only the five movements below
    // it.
    EXPECT_EQ(table->row_count(), 5u);
}

TEST(GridTables, OneRowTablesArePassedOver) {
    // A single-row table holding the header does not set it: the next
    // table's rows come before any header and are lost.
    EXPECT_FALSE(grid_table_from_tables({{PdfTable{HEADER}, data_rows(6)}}));
    // A single-row table in front does no harm either: the second table brings its own header, and
    // its six movements are read.
    auto table = grid_table_from_tables({{PdfTable{HEADER}, with_header(data_rows(6))}});
    ASSERT_TRUE(table);
    EXPECT_EQ(table->row_count(), 6u);
}

// A row stays when a date or an amount is found anywhere in one of its cells, with other text
// around it or not. Bare whole numbers such as "2" and "3" do not count as amounts. Five rows
// pass, which is as few as TooSmallGivesNoTable shows being accepted.
TEST(GridTables, RowFilter) {
    PdfTable t{row({"Fecha", "Concepto", "Importe"})};
    t.push_back(row({"15/09/2025", "Cobranza", "185.200,00"}));   // both patterns
    t.push_back(row({"Saldo inicial", "", "100.000,00"}));       // an amount only
    t.push_back(row({"Subtotal", "1,234.56", ""}));              // "1,23" reads as an amount
    t.push_back(row({"Pagina 1", "2", "3"}));                    // neither
    t.push_back(row({"", "", ""}));                              // empty
    t.push_back(row({ABSENT, ABSENT, ABSENT}));                   // covered
    t.push_back(row({}));                                        // no cells
    t.push_back(row({"Corte 03-09-25", ABSENT, ""}));             // a two-digit year
    t.push_back(row({"Fecha", "Concepto", "Importe"}));           // a repeated header
    t.push_back(row({" 16/09/2025 ", " Débito\nAutomático ", "-125.000,00"}));
    auto table = grid_table_from_tables({{t}});
    ASSERT_TRUE(table);
    EXPECT_EQ(column(*table, 0), (std::vector<std::string>{"15/09/2025", "Saldo inicial", "Subtotal",
                                                           "Corte 03-09-25", "16/09/2025"}));
    // The covered Concepto cell of the "Corte" row comes out as an empty text. Trimming takes the
    // blanks at the ends of " Débito\nAutomático " and leaves the line break inside.
    EXPECT_EQ(column(*table, 1), (std::vector<std::string>{"Cobranza", "", "1,234.56", "", "Débito\nAutomático"}));
    // Amounts stay texts.
    EXPECT_EQ(table->raw_cell(4, 2), CellValue(std::string("-125.000,00")));
}

// Column names come from the header cells, and each data row is then fitted to them. An empty or
// covered header cell is named by its position counted from 1, so the third becomes "Col_3". A
// cell holding a single blank is not empty at that point and ends up with an empty name once
// trimmed. Short rows are filled with empty texts and long ones are cut.
TEST(GridTables, ColumnNames) {
    struct Case {
        const char* name;
        PdfTableRow header;
        // Repeated five times as the body, so the table reaches the size needed to be returned.
        PdfTableRow data;
        std::vector<std::string> columns;
        // The values expected in the first data row. With a repeated name the column keeps one
        // place and the later cell wins: "1,00" and "2,00" under two "Importe" cells leave "2,00".
        std::vector<std::string> first_row;
    } cases[] = {
        {"empty_cell_named_by_position", row({"Fecha", "Importe", "", ABSENT}), row({"03/09/2025", "1,00", "x", "y"}),
         {"Fecha", "Importe", "Col_3", "Col_4"}, {"03/09/2025", "1,00", "x", "y"}},
        {"blank_cell_gives_empty_name", row({"Fecha", "Importe", " "}), row({"03/09/2025", "1,00", "x"}),
         {"Fecha", "Importe", ""}, {"03/09/2025", "1,00", "x"}},
        {"names_are_trimmed", row({" Fecha ", "Importe\n(ARS) "}), row({"03/09/2025", "1,00"}),
         {"Fecha", "Importe\n(ARS)"}, {"03/09/2025", "1,00"}},
        {"repeated_name_takes_last_position", row({"Fecha", "Importe", "Importe"}), row({"03/09/2025", "1,00", "2,00"}),
         {"Fecha", "Importe"}, {"03/09/2025", "2,00"}},
        {"short_row_filled", row({"Fecha", "Concepto", "Debe", "Haber"}), row({"03/09/2025", "Pago"}),
         {"Fecha", "Concepto", "Debe", "Haber"}, {"03/09/2025", "Pago", "", ""}},
        {"long_row_cut", row({"Fecha", "Importe"}), row({"03/09/2025", "1,00", "sobra"}), {"Fecha", "Importe"},
         {"03/09/2025", "1,00"}},
        {"covered_cells_empty", row({"Fecha", "Importe", "Nota"}), row({"03/09/2025", ABSENT, "1,00"}),
         {"Fecha", "Importe", "Nota"}, {"03/09/2025", "", "1,00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfTable t{c.header};
        for (int i = 0; i < 5; ++i) t.push_back(c.data);
        auto table = grid_table_from_tables({{t}});
        ASSERT_TRUE(table);
        EXPECT_EQ(table->columns, c.columns);
        // Stops here when rows are missing, because the loop below reads row 0.
        ASSERT_EQ(table->row_count(), 5u);
        std::vector<std::string> first;
        for (size_t col = 0; col < table->column_count(); ++col) first.push_back(text_form(table->raw_cell(0, col)));
        EXPECT_EQ(first, c.first_row);
    }
}

// A table needs at least five data rows and two distinct column names. The rows are counted over
// the whole document: four on one page are too few, while two, an empty page and three more make
// five.
TEST(GridTables, TooSmallGivesNoTable) {
    EXPECT_FALSE(grid_table_from_tables({}));
    EXPECT_FALSE(grid_table_from_tables({{with_header(data_rows(4))}}));
    EXPECT_TRUE(grid_table_from_tables({{with_header(data_rows(2))}, {}, {data_rows(3, 10)}}));

    // The single name holds both header words and there are six rows, so the lone column is what
    // rules this table out.
    PdfTable one_name{row({"Fecha e Importe"})};
    for (int i = 0; i < 6; ++i) one_name.push_back(row({"03/09/2025 1,00"}));
    EXPECT_FALSE(grid_table_from_tables({{one_name}}));

    // Two cells with the same name collapse into one column, which again leaves a single name.
    PdfTable one_distinct{row({"Fecha Importe", "Fecha Importe"})};
    for (int i = 0; i < 6; ++i) one_distinct.push_back(row({"03/09/2025", "1,00"}));
    EXPECT_FALSE(grid_table_from_tables({{one_distinct}}));
}

// ---- characters to text -----------------------------------------------------

namespace {

// Places one character by its left edge, width and top. Tops grow down the page, so a larger top
// is a lower line. The width may be 0, as it is for marks that share a glyph with the character
// before them.
PdfChar ch(char32_t c, double x0, double width, double top, double size = 10) {
    PdfChar out;
    out.c = c;
    out.x0 = x0;
    out.x1 = x0 + width;
    out.top = top;
    out.bottom = top + size;
    // Set from the character itself, so a blank in a test case cannot be left unflagged by
    // mistake.
    out.space = c == U' ';
    return out;
}

// The layout code takes pointers, which here point into the caller's vector. The loop variable has
// to be a reference, or the stored addresses would be those of a copy that is gone after each
// turn.
std::string text_of(const std::vector<PdfChar>& chars) {
    std::vector<const PdfChar*> ptrs;
    for (const PdfChar& c : chars) ptrs.push_back(&c);
    return chars_to_text(ptrs);
}

}  // namespace

// The gap is measured from the right edge of one character to the left edge of the next. After an
// 'a' ending at 5, a 'b' at 8 leaves exactly 3 and joins, and one at 8.5 leaves 3.5 and starts a
// new word. Lines are gathered by neighbouring tops: 0, 2.9 and 5.8 make one line because each
// step is below 3, although the ends are 5.8 apart. In the last case 'a' starts 0.0005 left of the
// marks and must still follow them.
TEST(PdfLayout, CharactersToWordsAndLines) {
    struct Case {
        const char* name;
        std::vector<PdfChar> chars;
        std::string text;
    } cases[] = {
        {"nothing", {}, ""},
        {"only_spaces", {ch(' ', 0, 3, 0)}, ""},
        {"gap_of_three_joins", {ch('a', 0, 5, 0), ch('b', 8, 5, 0)}, "ab"},
        {"gap_above_three_splits", {ch('a', 0, 5, 0), ch('b', 8.5, 5, 0)}, "a b"},
        {"space_always_splits", {ch('a', 0, 5, 0), ch(' ', 5, 0.1, 0), ch('b', 5.1, 5, 0)}, "a b"},
        {"content_order_does_not_matter", {ch('b', 6, 5, 0), ch('a', 0, 5, 0)}, "ab"},
        {"small_top_differences_share_a_line", {ch('a', 0, 5, 0), ch('b', 5, 5, 2.5), ch('c', 10, 5, 1)}, "abc"},
        {"lines_top_to_bottom", {ch('2', 0, 5, 20), ch('1', 0, 5, 0)}, "1\n2"},
        {"chained_clustering", {ch('a', 0, 5, 0), ch('b', 20, 5, 2.9), ch('c', 40, 5, 5.8)}, "a b c"},
        // Characters that one glyph maps to sit at its end with no width; the
        // next glyph starts there too, but for rounding noise.
        {"zero_width_marks_keep_content_order",
         {ch(0x62D, 0, 7.7285, 0), ch(0x64E, 7.7285, 0, 0), ch(0x628, 7.7285, 0, 0), ch('h', 7.7285, 0, 0),
          ch('a', 7.728, 7.15, 0)},
         "\xD8\xAD\xD9\x8E\xD8\xA8h" "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_of(c.chars), c.text);
    }
}

// In order the values are 0, 3, 6.5, 9.5 and 10. A step of exactly 3 stays in the cluster and the
// step of 3.5 from 3 to 6.5 opens the next one. Clusters are numbered from the smallest value up,
// but the result follows the order of the input, so the leading 10 gives the leading 1.
TEST(PdfLayout, ClusterValues) {
    EXPECT_EQ(cluster_values({10, 0, 3, 6.5, 9.5}, 3), (std::vector<size_t>{1, 0, 0, 1, 1}));
    EXPECT_TRUE(cluster_values({}, 3).empty());
}

// ---- rulings to cells ---------------------------------------------------------

namespace {

// The fields are filled by position: vertical flag, x0, x1, top, bottom. The last four are plain
// numbers, so a swapped pair would still compile. A horizontal edge has equal top and bottom, and
// a vertical one equal x0 and x1.
PdfEdge hedge(double x0, double x1, double top) { return PdfEdge{false, x0, x1, top, top}; }
PdfEdge vedge(double x, double top, double bottom) { return PdfEdge{true, x, x, top, bottom}; }

}  // namespace

TEST(PdfRuling, MergeSnapsJoinsAndFilters) {
    // The two rules at 10 and 12 meet at their mean, 11. The speck at 500 has to go before
    // snapping: if it took part, the rule at 502 would be pulled towards it instead of staying
    // where it is.
    std::vector<PdfEdge> merged = merge_edges({
        vedge(10, 0, 50), vedge(12, 0, 50),       // snapped to 11, then joined
        hedge(0, 40, 100), hedge(42.5, 80, 100),  // a 2.5-point gap joins
        hedge(0, 40, 200), hedge(44, 80, 200),    // a 4-point gap does not
        hedge(0, 2.5, 300),                       // too short
        vedge(500, 0, 0.5),                       // a speck, not even snapped
        vedge(502, 0, 50),
    });
    // Copied into tuples so that the whole result is compared in one step, order included:
    // vertical edges first by x, then horizontal ones by top and left end.
    std::vector<std::tuple<bool, double, double, double, double>> got;
    for (const PdfEdge& e : merged) got.emplace_back(e.vertical, e.x0, e.x1, e.top, e.bottom);
    std::vector<std::tuple<bool, double, double, double, double>> want = {
        {true, 11, 11, 0, 50}, {true, 502, 502, 0, 50},  {false, 0, 80, 100, 100},
        {false, 0, 40, 200, 200}, {false, 44, 80, 200, 200},
    };
    EXPECT_EQ(got, want);
}

TEST(PdfRuling, CellsAndRowsWithAMergedCell) {
    // A 3 x 2 grid whose top row is one merged cell.
    std::vector<PdfEdge> edges = {hedge(0, 90, 0), hedge(0, 90, 10), hedge(0, 90, 20),
                                  vedge(0, 0, 20), vedge(90, 0, 20), vedge(30, 10, 20), vedge(60, 10, 20)};
    auto tables = find_table_cells(edges);
    ASSERT_EQ(tables.size(), 1u);
    // The rows come back with equal length. A merged cell sits at the first column it covers, and
    // the other columns it spans hold no box.
    auto rows = table_rows(tables[0]);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 3u);
    // A box is given as left, top, right, bottom: the merged cell runs the full width from 0 to 90
    // and is 10 high.
    EXPECT_EQ(rows[0][0], (CellBox{0, 0, 90, 10}));
    EXPECT_FALSE(rows[0][1]);
    EXPECT_FALSE(rows[0][2]);
    EXPECT_EQ(rows[1][1], (CellBox{30, 10, 60, 20}));
}

TEST(PdfRuling, LonelyCellsAndOpenLinesAreNoTables) {
    // One box: a single cell. Crossing lines without a closed cell: none.
    EXPECT_TRUE(find_table_cells({hedge(0, 50, 0), hedge(0, 50, 20), vedge(0, 0, 20), vedge(50, 0, 20)}).empty());
    // The two lines cross once, at (50, 50). A cell needs four corners, so nothing closes.
    EXPECT_TRUE(find_table_cells({hedge(0, 100, 50), vedge(50, 0, 100)}).empty());
    EXPECT_TRUE(find_table_cells({}).empty());
}

// At the top left corner the horizontal line starts at 2 and the vertical one at 2.5, so they miss
// each other by 2 points across and 2.5 down. Three lines each way then give two by two cells.
TEST(PdfRuling, NearlyMeetingLinesStillCross) {
    // Lines stopping up to 3 points short of each other still meet.
    std::vector<PdfEdge> edges = {hedge(2, 98, 0), hedge(2, 98, 20), hedge(2, 98, 40),
                                  vedge(0, 2.5, 37.5), vedge(50, 2.5, 37.5), vedge(100, 2.5, 37.5)};
    auto tables = find_table_cells(edges);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].size(), 4u);
}

// ---- generated PDFs -------------------------------------------------------------

namespace {

// Five column edges bound four columns, matching the four cells in each row of STATEMENT.
const std::vector<double> XS = {40, 110, 200, 400, 480};
// The second movement has an empty Comprobante on purpose of the checks below: it must read as an
// empty cell in the table and leave no trace in the page text.
const std::vector<std::vector<std::string>> STATEMENT = {
    {"Fecha", "Comprobante", "Concepto", "Importe"},
    {"03/09/2025", "4401", "Pago Proveedor", "-125.000,00"},
    {"04/09/2025", "", "Transferencia recibida", "320.000,00"},
    {"05/09/2025", "77", "Comisión", "-1.210,50"},
};

// Returns the edges of the rows, one more than there are rows: row_tops(100, 4) gives 100, 116,
// 132, 148 and 164.
std::vector<double> row_tops(double first, size_t rows, double height = 16) {
    std::vector<double> ys;
    for (size_t i = 0; i <= rows; ++i) ys.push_back(first + height * static_cast<double>(i));
    return ys;
}

// Turns a table into plain strings so that it can be compared with nested literals, with covered
// positions written as "<absent>".
std::vector<std::vector<std::string>> table_texts(const PdfTable& t) {
    std::vector<std::vector<std::string>> out;
    for (const PdfTableRow& r : t) {
        std::vector<std::string> cells;
        for (const auto& c : r) cells.push_back(cell_text(c));
        out.push_back(cells);
    }
    return out;
}

}  // namespace

TEST(PdfFacility, RuledTableFromLines) {
    PageBuilder pb;
    // Stands 50 points above the grid, so it belongs to the page text and must not turn up in the
    // table.
    pb.text(40, 50, "Extracto de cuenta corriente");
    pdftest::ruled_table(pb, XS, row_tops(100, STATEMENT.size()), STATEMENT);
    auto doc = open_pdf(pdftest::build_pdf({pb.done()}));
    auto tables = pdf_page_tables(doc, 0);
    ASSERT_EQ(tables.size(), 1u);
    auto expected = STATEMENT;
    expected[2][1] = "";  // an empty cell is an empty text
    EXPECT_EQ(table_texts(tables[0]), expected);
    // The page text ignores the rulings: each table row is one line with its words parted by
    // single blanks. The empty Comprobante therefore vanishes here, and the date is followed
    // directly by "Transferencia recibida".
    EXPECT_EQ(pdf_page_text(doc, 0),
              "Extracto de cuenta corriente\nFecha Comprobante Concepto Importe\n"
              "03/09/2025 4401 Pago Proveedor -125.000,00\n04/09/2025 Transferencia recibida 320.000,00\n"
              "05/09/2025 77 Comisión -1.210,50");
}

TEST(PdfFacility, MergedCellsAreAbsent) {
    // Title over all four columns; "Cheques" spans two rows in column 3; a
    // cell with two written lines.
    std::vector<GridCell> cells = {
        {0, 0, 1, 4, "Movimientos del mes"},
        {1, 0, 1, 1, "Fecha"}, {1, 1, 1, 1, "Comprobante"}, {1, 2, 2, 1, "Cheques\nvarios"}, {1, 3, 1, 1, "Importe"},
        {2, 0, 1, 1, "03/09/2025"}, {2, 1, 1, 1, "4401"}, {2, 3, 1, 1, "10,00"},
    };
    PageBuilder pb;
    // Each entry above gives row, column, rows spanned, columns spanned and text. The last two
    // rows are 30 points high against 16 for the title, and "Cheques" covers both of them.
    pdftest::ruled_cells(pb, XS, {100, 116, 146, 176}, cells);
    auto doc = open_pdf(pdftest::build_pdf({pb.done()}));
    auto tables = pdf_page_tables(doc, 0);
    ASSERT_EQ(tables.size(), 1u);
    std::vector<std::vector<std::string>> want = {
        {"Movimientos del mes", "<absent>", "<absent>", "<absent>"},
        {"Fecha", "Comprobante", "Cheques\nvarios", "Importe"},
        {"03/09/2025", "4401", "<absent>", "10,00"},
    };
    EXPECT_EQ(table_texts(tables[0]), want);
}

TEST(PdfFacility, RotatedPagesGiveTheSameTableAndText) {
    // One drawing routine serves the upright page and the turned ones, so a difference in the
    // results can only come from the turning.
    auto draw = [](PageBuilder& pb) {
        pb.text(40, 50, "Extracto");
        pdftest::ruled_table(pb, XS, row_tops(100, STATEMENT.size()), STATEMENT);
    };
    PageBuilder upright;
    draw(upright);
    auto doc = open_pdf(pdftest::build_pdf({upright.done()}));
    // The reading of the upright page is the reference for the others. at(0) throws when no table
    // is found, where an index would be undefined.
    const auto want_tables = table_texts(pdf_page_tables(doc, 0).at(0));
    const std::string want_text = pdf_page_text(doc, 0);

    std::vector<pdftest::Page> pages;
    // A rotation of 360 is a full turn and has to read like an upright page.
    for (int rotate : {90, 180, 270, 360}) {
        PageBuilder pb(595, 842, rotate);
        draw(pb);
        pages.push_back(pb.done());
    }
    // The content itself turned a quarter anticlockwise on a landscape sheet
    // (text running upwards), and a quarter clockwise (text running down).
    PageBuilder turned_left(842, 595);
    // This matrix sends a point (x, y) to (842 - y, x), for example (40, 500) to (342, 40). The
    // closing Q restores the state, so the turn applies to the drawn content alone.
    turned_left.raw("q 0 1 -1 0 842 0 cm");
    draw(turned_left);
    turned_left.raw("Q");
    pages.push_back(turned_left.done());
    PageBuilder turned_right(842, 595);
    // The opposite turn: (x, y) goes to (y, 595 - x), so (40, 500) lands on (500, 555).
    turned_right.raw("q 0 -1 1 0 0 595 cm");
    draw(turned_right);
    turned_right.raw("Q");
    pages.push_back(turned_right.done());

    auto rotated = open_pdf(pdftest::build_pdf(pages));
    // Four pages turned by their rotation entry and two by their content.
    ASSERT_EQ(rotated.page_count, 6);
    for (int i = 0; i < rotated.page_count; ++i) {
        SCOPED_TRACE(i);
        auto tables = pdf_page_tables(rotated, i);
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(table_texts(tables[0]), want_tables);
        EXPECT_EQ(pdf_page_text(rotated, i), want_text);
    }
}

// Text and tables are found independently of each other: rulings alone give a table of empty
// cells, and text alone gives lines but no table.
TEST(PdfFacility, PagesWithoutTextOrRulings) {
    PageBuilder blank;
    PageBuilder grid_only;
    pdftest::ruled_table(grid_only, XS, row_tops(100, 3), {});
    PageBuilder text_only;
    text_only.text(40, 60, "03/09/2025 Pago 10,00");
    auto doc = open_pdf(pdftest::build_pdf({blank.done(), grid_only.done(), text_only.done()}));
    EXPECT_EQ(pdf_page_text(doc, 0), "");
    EXPECT_TRUE(pdf_page_tables(doc, 0).empty());
    EXPECT_EQ(pdf_page_text(doc, 1), "");
    auto tables = pdf_page_tables(doc, 1);
    ASSERT_EQ(tables.size(), 1u);
    // Three rows of four cells. The cells are closed by rulings, so they are empty texts and not
    // absent ones.
    EXPECT_EQ(table_texts(tables[0]), std::vector<std::vector<std::string>>(3, std::vector<std::string>(4, "")));
    EXPECT_TRUE(pdf_page_tables(doc, 2).empty());
    EXPECT_EQ(pdf_page_text(doc, 2), "03/09/2025 Pago 10,00");
}

// The tables are drawn in the order C, E, A and must come back as A, C, E: higher ones first, and
// from left to right at the same height.
TEST(PdfFacility, TablesInPageOrder) {
    PageBuilder pb;
    pdftest::ruled_table(pb, {300, 350, 400}, row_tops(100, 2), {{"C", "D"}, {"3", "4"}});  // right, higher
    pdftest::ruled_table(pb, {40, 90, 140}, row_tops(300, 2), {{"E", "F"}, {"5", "6"}});    // lower
    pdftest::ruled_table(pb, {40, 90, 140}, row_tops(100, 2), {{"A", "B"}, {"1", "2"}});    // left, higher
    auto doc = open_pdf(pdftest::build_pdf({pb.done()}));
    auto tables = pdf_page_tables(doc, 0);
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(cell_text(tables[0][0][0]), "A");
    EXPECT_EQ(cell_text(tables[1][0][0]), "C");
    EXPECT_EQ(cell_text(tables[2][0][0]), "E");
}

TEST(PdfFacility, RulingsDrawnInManyWays) {
    PageBuilder pb;
    // Thin filled bars as horizontal rules, vertical rules a point apart
    // from one another, a rule drawn in two pieces, and a diagonal and a
    // curve that are no rulings at all.
    for (double t : {100.0, 116.0, 132.0}) pb.rect(40, t - 0.25, 200, 0.5, true);
    // The middle rule stands at 141 in the first row and at 139.5 in the second. The 1.5 points
    // between them are within the snapping distance, so both rows share one column edge.
    pb.line(40, 100, 40, 132).line(141, 100, 141, 116).line(139.5, 116, 139.5, 132);
    // The two pieces leave a gap of 2 points, from 115 to 117, small enough to be joined into one
    // rule. The row edge at 116 falls inside that gap.
    pb.line(240, 100, 240, 115).line(240, 117, 240, 132);
    pb.line(40, 100, 240, 132);
    pb.raw("0.5 w 300 700 m 350 760 400 760 450 700 c S");
    pb.text(42, 110, "Fecha").text(143, 110, "Importe");
    pb.text(42, 126, "03/09/2025").text(143, 126, "10,00");
    auto doc = open_pdf(pdftest::build_pdf({pb.done()}));
    auto tables = pdf_page_tables(doc, 0);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(table_texts(tables[0]),
              (std::vector<std::vector<std::string>>{{"Fecha", "Importe"}, {"03/09/2025", "10,00"}}));
}

TEST(PdfFacility, CellTextIsSplitByPosition) {
    // Characters belong to the cell their centre falls in; words far apart
    // in one cell are joined by one blank.
    PageBuilder pb;
    pdftest::ruled_table(pb, {40, 140, 240}, row_tops(100, 1, 30), {});
    pb.text(42, 112, "Pago").text(100, 112, "final");
    pb.text(42, 124, "segunda línea");
    // It is drawn last but on the height of "Pago final", so its "X" ends the first line of the
    // left cell and does not follow "segunda línea".
    pb.text(134, 112, "XY");  // straddles the rule: "X" left of it, "Y" right
    auto doc = open_pdf(pdftest::build_pdf({pb.done()}));
    auto tables = pdf_page_tables(doc, 0);
    ASSERT_EQ(tables.size(), 1u);
    // The cells of a one-row table: a single row of two cells.
    EXPECT_EQ(table_texts(tables[0]),
              (std::vector<std::vector<std::string>>{{"Pago final X\nsegunda línea", "Y"}}));
}

TEST(PdfFacility, GridTablesOfADocument) {
    // Page 1: the header under a title row and three movements; page 2 repeats
    // the header and brings two more.
    std::vector<std::vector<std::string>> p1 = {{"Banco Ejemplo", "", "", ""}, STATEMENT[0], STATEMENT[1], STATEMENT[2],
                                                STATEMENT[3]};
    std::vector<std::vector<std::string>> p2 = {STATEMENT[0],
                                                {"06/09/2025", "78", "Débito automático", "-5.000,00"},
                                                {"07/09/2025", "79", "Depósito", "2.000,00"}};
    PageBuilder a, b;
    pdftest::ruled_table(a, XS, row_tops(100, p1.size()), p1);
    pdftest::ruled_table(b, XS, row_tops(60, p2.size()), p2);
    auto doc = open_pdf(pdftest::build_pdf({a.done(), b.done()}));
    // Runs the whole path from the document to a single table. The three movements of page 1 and
    // the two of page 2 only reach the required five together, so losing one row would lose the
    // table.
    auto table = extract_tables_mode(doc);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->columns, STATEMENT[0]);
    EXPECT_EQ(column(*table, 0), (std::vector<std::string>{"03/09/2025", "04/09/2025", "05/09/2025", "06/09/2025",
                                                           "07/09/2025"}));
    EXPECT_EQ(column(*table, 2), (std::vector<std::string>{"Pago Proveedor", "Transferencia recibida", "Comisión",
                                                           "Débito automático", "Depósito"}));
    EXPECT_EQ(column(*table, 3),
              (std::vector<std::string>{"-125.000,00", "320.000,00", "-1.210,50", "-5.000,00", "2.000,00"}));
}

// ---- real documents -------------------------------------------------------------

TEST(PdfFixtures, CamelotTableTurnedOnThePage) {
    REQUIRE_FIXTURE(path, "camelot/anticlockwise_table_1.pdf");
    auto doc = open_pdf_file(path);
    auto tables = pdf_page_tables(doc, 0);
    // The page may give further tables; the first one is compared in full, cell by cell.
    ASSERT_GE(tables.size(), 1u);
    // Camelot shows the positions covered by merged cells as "", we as
    // absent; its header texts carry doubled blanks that our word joining
    // makes single.
    const char* A = "<absent>";
    std::vector<std::vector<std::string>> want = {
        {"State", "Nutritional Assessment\n(No. of individuals)", A, A, A, "IYCF Practices\n(No. of mothers:\n2011-12)",
         "Blood Pressure\n(No. of adults:\n2011-12)", A, "Fasting Blood Sugar\n(No. of adults:\n2011-12)", A},
        {A, "1975-79", "1988-90", "1996-97", "2011-12", A, "Men", "Women", "Men", "Women"},
        {"Kerala", "5738", "6633", "8864", "8297", "245", "2161", "3195", "1645", "2391"},
        {"Tamil Nadu", "7387", "10217", "5813", "7851", "413", "2134", "2858", "1119", "1739"},
        {"Karnataka", "6453", "8138", "12606", "8958", "428", "2467", "2894", "1628", "2028"},
        {"Andhra Pradesh", "5844", "9920", "9545", "8300", "557", "1899", "2493", "1111", "1529"},
        {"Maharashtra", "5161", "7796", "6883", "9525", "467", "2368", "2648", "1417", "1599"},
        {"Gujarat", "4403", "5374", "4866", "9645", "477", "2687", "3021", "2122", "2503"},
        {"Madhya Pradesh", "*", "*", "*", "7942", "470", "1965", "2150", "1579", "1709"},
        {"Orissa", "3756", "5540", "12024", "8473", "398", "2040", "2624", "1093", "1628"},
        {"West Bengal", "*", "*", "*", "8047", "423", "2058", "2743", "1413", "2027"},
        {"Uttar Pradesh", "*", "*", "*", "9860", "581", "2139", "2415", "1185", "1366"},
        {"Pooled", "38742", "53618", "60601", "86898", "4459", "21918", "27041", "14312", "18519"},
    };
    EXPECT_EQ(table_texts(tables[0]), want);
}

namespace {

// Keeps empty lines: an empty text gives one empty line, and "a\n" gives "a" and "". The result
// therefore has at least one element, so front() and back() can be called on it.
std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t nl = s.find('\n', start);
        out.push_back(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) return out;
        start = nl + 1;
    }
}

// Reads a count with its thousands commas removed: "71,137" gives 71137 and an empty text gives 0.
// A text that does not start as a number, such as "<absent>", makes stoll throw, so a covered cell
// in a count column fails the test and is not taken for zero.
long long count_of(const std::string& s) {
    std::string digits;
    for (char c : s)
        if (c != ',') digits += c;
    return digits.empty() ? 0 : std::stoll(digits);
}

// Shared by the upright and the rotated report, which must give the same table. An ASSERT leaves
// just this function and not the calling test, so the callers run it as their last step.
void check_nics(const PdfDocument& doc) {
    auto tables = pdf_page_tables(doc, 0);
    ASSERT_GE(tables.size(), 1u);
    const PdfTable& t = tables[0];
    ASSERT_EQ(t.size(), 17u);
    // Fixes the width of every row before the loops below index up to column 24.
    for (const PdfTableRow& r : t) ASSERT_EQ(r.size(), 25u);
    EXPECT_EQ(cell_text(t[0][0]), "NICS Firearm Background Checks\nNovember - 2015");
    // The body is ruled every five states: rows 2..12 hold 55 states and
    // territories, one per written line; row 13 holds the totals.
    std::vector<std::string> states;
    // Eleven rows of five written lines make the 55 names. A line lost or split inside a cell
    // would change that count.
    for (size_t r = 2; r <= 12; ++r)
        for (const std::string& s : split_lines(cell_text(t[r][0]))) states.push_back(s);
    ASSERT_EQ(states.size(), 55u);
    EXPECT_EQ(states.front(), "Alabama");
    EXPECT_EQ(states.back(), "Wyoming");
    EXPECT_EQ(cell_text(t[13][0]), "Totals");
    // The state totals (the 23rd column of the text-aligned reading, which
    // leaves out the two empty rental columns) are our 25th.
    EXPECT_EQ(split_lines(cell_text(t[2][24])).front(), "71,137");
    EXPECT_EQ(split_lines(cell_text(t[12][24])).back(), "5,017");
    // Every numeric column adds up: all rows including the totals row give
    // twice the totals row.
    for (size_t c = 1; c < 25; ++c) {
        SCOPED_TRACE(c);
        long long sum = 0;
        for (size_t r = 2; r <= 13; ++r)
            for (const std::string& v : split_lines(cell_text(t[r][c]))) sum += count_of(v);
        EXPECT_EQ(sum, 2 * count_of(cell_text(t[13][c])));
    }
}

}  // namespace

TEST(PdfFixtures, NicsRuledReport) {
    REQUIRE_FIXTURE(path, "pdfplumber/nics-background-checks-2015-11.pdf");
    auto doc = open_pdf_file(path);
    // Loads the edges of the page directly, so a change in what is taken for a ruling shows in
    // these counts even where the table still comes out the same.
    auto page = load_pdf_page(doc, 0, PDF_EDGES);
    size_t vertical = 0, horizontal = 0;
    // The conditional picks one of the two counters as the target of the increment.
    for (const PdfEdge& e : page.edges) (e.vertical ? vertical : horizontal) += 1;
    EXPECT_EQ(vertical, 700u);
    EXPECT_EQ(horizontal, 508u);
    EXPECT_EQ(page.width, 1008);
    EXPECT_EQ(page.height, 612);
    check_nics(doc);
}

TEST(PdfFixtures, NicsWithPageRotation) {
    REQUIRE_FIXTURE(path, "pdfplumber/nics-background-checks-2015-11-rotated.pdf");
    auto doc = open_pdf_file(path);
    // Displayed 612 wide and 1008 tall with the text running down; turned
    // back so that the text reads across.
    auto page = load_pdf_page(doc, 0, PDF_CHARS);
    EXPECT_EQ(page.width, 1008);
    EXPECT_EQ(page.height, 612);
    // The same checks as for the upright report, down to the column sums.
    check_nics(doc);
}

TEST(PdfFixtures, InvoiceTableWithCurrencyCells) {
    REQUIRE_FIXTURE(path, "pdfplumber/issue-140-example.pdf");
    auto doc = open_pdf_file(path);
    auto tables = pdf_page_tables(doc, 0);
    // The outer box holding the sections comes first, then the line table.
    ASSERT_GE(tables.size(), 2u);
    const PdfTable& t = tables[1];
    ASSERT_EQ(t.size(), 5u);
    std::vector<std::string> header = {"Line no",      "UPC code",       "Location",      "Item Description",
                                       "Item Quantity", "Bill Amount", "Accrued Amount", "Handling Rate",
                                       "PO number"};
    EXPECT_EQ(table_texts(t).front(), header);
    // The first and last cells are ruled but hold nothing, so they are expected as empty texts. A
    // currency sign and its number stay together in one cell, with a blank between them.
    std::vector<std::string> last = {"", "0085648100300", "CENTRAL KMA", "LILYS 55% DARK CHOC BAR", "415",
                                     "$ 0.61", "$ 253.15", "0.0000", ""};
    EXPECT_EQ(table_texts(t).back(), last);
}

TEST(PdfFixtures, RateSheetWithRoundedBorders) {
    REQUIRE_FIXTURE(path, "pdfplumber/pr-138-example.pdf");
    auto doc = open_pdf_file(path);
    ASSERT_EQ(doc.page_count, 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto tables = pdf_page_tables(doc, i);
        ASSERT_GE(tables.size(), 1u);
        // Both pages open their first table with the same twelve-column header row.
        EXPECT_EQ(tables[0][0].size(), 12u);
        EXPECT_EQ(cell_text(tables[0][0][0]), "Loan Type");
    }
    EXPECT_NE(pdf_page_text(doc, 0).find("Effective as at 9 April 2019"), std::string::npos);
}

TEST(PdfFixtures, SpanishVotingRecord) {
    REQUIRE_FIXTURE(path, "tabula-java/argentina_diputados_voting_record.pdf");
    auto doc = open_pdf_file(path);
    auto tables = pdf_page_tables(doc, 0);
    ASSERT_EQ(tables.size(), 1u);
    auto t = table_texts(tables[0]);
    // The header row and 31 members.
    ASSERT_EQ(t.size(), 32u);
    // The column of votes has no title, and its empty header cell still counts as the fourth
    // column.
    EXPECT_EQ(t[0], (std::vector<std::string>{"Apellido y Nombre", "Bloque político", "Provincia", ""}));
    EXPECT_EQ(t[1], (std::vector<std::string>{"ABDALA de MATARAZZO, Norma Amanda", "Frente Cívico por Santiago",
                                              "Santiago del Estero", "AFIRMATIVO"}));
    EXPECT_EQ(t[2], (std::vector<std::string>{"ALBRIEU, Oscar Edmundo Nicolas", "Frente para la Victoria - PJ",
                                              "Rio Negro", "AFIRMATIVO"}));
    // Looked up by content, so the row may stand anywhere in the table; the first two members and
    // the last one are checked by position.
    EXPECT_NE(std::find(t.begin(), t.end(),
                        std::vector<std::string>{"BARRANDEGUY, Raúl Enrique", "Frente para la Victoria - PJ",
                                                 "Entre Ríos", "AFIRMATIVO"}),
              t.end());
    EXPECT_EQ(t.back(), (std::vector<std::string>{"CURRILEN, Oscar Rubén", "Frente para la Victoria - PJ", "Chubut",
                                                  "AFIRMATIVO"}));
    // No header names a date and an amount: the document holds no grid table.
    EXPECT_FALSE(extract_tables_mode(doc));
}

TEST(PdfFixtures, PrivateUseBullets) {
    REQUIRE_FIXTURE(path, "tabula-java/icdar2013-dataset/competition-dataset-us/us-006.pdf");
    auto doc = open_pdf_file(path);
    ASSERT_EQ(doc.page_count, 3);
    const std::string bullet = "\xEF\x81\xAE";  // U+F06E
    std::vector<std::string> bulleted;
    // Gathers the bulleted lines of the three pages in reading order, so the count of five covers
    // the whole document.
    for (int i = 0; i < doc.page_count; ++i)
        for (const std::string& line : split_lines(pdf_page_text(doc, i)))
            if (line.find(bullet) != std::string::npos) bulleted.push_back(line);
    ASSERT_EQ(bulleted.size(), 5u);
    EXPECT_EQ(bulleted[0], bullet + " Randomized Control. The Congressional mandate for this study had a clearly stated");
    // The page text keeps the private-use character as it is; decoding is a separate step that
    // maps U+F06E to U+006E, the letter "n", and leaves the ordinary characters alone.
    EXPECT_EQ(decode_f000(bulleted[0]), "n Randomized Control. The Congressional mandate for this study had a clearly stated");
    auto tables = pdf_page_tables(doc, 0);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(table_texts(tables[0])[1], (std::vector<std::string>{"Hispanic", "37.4%", "51.6%"}));
}

TEST(PdfFixtures, ArabicLineOnPagesTurnedEveryWay) {
    REQUIRE_FIXTURE(path, "py-pdf-sample-files/015-arabic/habibi-rotated.pdf");
    auto doc = open_pdf_file(path);
    ASSERT_EQ(doc.page_count, 4);
    const std::string first = pdf_page_text(doc, 0);
    // One line: the Arabic word with its diacritic, then "habibi"; the glyphs
    // whose characters the file maps to nothing come out as U+FFFD.
    EXPECT_EQ(first.find('\n'), std::string::npos);
    // rfind with position 0 tests for a prefix. The rest of the line is left open here.
    EXPECT_EQ(first.rfind("\xD8\xAD\xD9\x8E\xD8\xA8\xD9\x8A\xD8\xA8\xD9\x8A habibi", 0), 0u);
    // The other pages are compared with the whole first line, including the part the prefix test
    // does not cover.
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pdf_page_text(doc, i), first);
    }
}

TEST(PdfFixtures, UnruledLedgerText) {
    REQUIRE_FIXTURE(path, "pdfplumber/senate-expenditures.pdf");
    auto doc = open_pdf_file(path);
    std::vector<std::string> lines = split_lines(pdf_page_text(doc, 0));
    // Glyphs closer than 3 points make one word: the payee has no blanks.
    auto it = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("DHAW20190070", 0) == 0; });
    // Has to stop the test when the line is missing, because the iterator is dereferenced next.
    ASSERT_NE(it, lines.end());
    // The blank at the end of the prefix makes sure that the second date is a complete word. What
    // follows it is not compared.
    EXPECT_EQ(it->rfind("DHAW20190070 09/09/2019 CITIBANK-TRAVELCBACARD 08/12/2019 08/14/2019 ", 0), 0u) << *it;
}

TEST(PdfFixtures, BorderlessInventoryText) {
    REQUIRE_FIXTURE(path, "markitdown/SPARSE-2024-INV-1234_borderless_table.pdf");
    auto doc = open_pdf_file(path);
    ASSERT_EQ(doc.page_count, 2);
    std::vector<std::string> p1 = split_lines(pdf_page_text(doc, 0));
    std::vector<std::string> title(p1.begin(), p1.begin() + 5);
    EXPECT_EQ(title, (std::vector<std::string>{"INVENTORY RECONCILIATION REPORT", "Report ID: SPARSE-2024-INV-1234",
                                               "Warehouse: Distribution Center East", "Report Date: 2024-11-15",
                                               "Prepared By: Sarah Martinez"}));
    // The column titles come directly after the five title lines, as one line of words.
    EXPECT_EQ(p1[5], "Product Code Location Expected Actual Variance Status");
    EXPECT_NE(std::find(p1.begin(), p1.end(), "Total Variance Cost: $4,287.50"), p1.end());
    std::vector<std::string> p2 = split_lines(pdf_page_text(doc, 1));
    // The page text has no sign of the empty Notes cell of this product, while the table below
    // must show it as an empty text.
    EXPECT_NE(std::find(p2.begin(), p2.end(), "SKU-8847 Electronics $45.00 $13,005.00 2024-10-15"), p2.end());
    EXPECT_NE(std::find(p2.begin(), p2.end(), "SKU-1123 Hardware $55.00 $27,500.00 2024-10-30 Verified"), p2.end());
    // "Borderless" by its name, the file still draws rules: page 2's table
    // comes out whole, ten products under six titles.
    auto tables = pdf_page_tables(doc, 1);
    ASSERT_EQ(tables.size(), 1u);
    auto t = table_texts(tables[0]);
    ASSERT_EQ(t.size(), 11u);
    EXPECT_EQ(t[0], (std::vector<std::string>{"Product Code", "Category", "Unit Cost", "Total Value", "Last Audit",
                                              "Notes"}));
    EXPECT_EQ(t[1], (std::vector<std::string>{"SKU-8847", "Electronics", "$45.00", "$13,005.00", "2024-10-15", ""}));
    // The missing audit date has to stay as an empty cell, or "Critical" would slide from Notes
    // into Last Audit.
    EXPECT_EQ(t[3], (std::vector<std::string>{"SKU-4563", "Software", "$120.00", "$18,720.00", "", "Critical"}));
    EXPECT_EQ(t[10], (std::vector<std::string>{"SKU-1123", "Hardware", "$55.00", "$27,500.00", "2024-10-30",
                                               "Verified"}));
    // The codes are compared as a list, which shows a product that is lost, doubled or out of
    // order even in rows not compared in full.
    std::vector<std::string> codes;
    for (size_t r = 1; r < t.size(); ++r) codes.push_back(t[r][0]);
    EXPECT_EQ(codes, (std::vector<std::string>{"SKU-8847", "SKU-9201", "SKU-4563", "SKU-7728", "SKU-3345",
                                               "SKU-5512", "SKU-6678", "SKU-7789", "SKU-2234", "SKU-1123"}));
}
