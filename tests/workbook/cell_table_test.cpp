// The reading rules that turn a raw worksheet grid into a typed table:
// serial dates, number formats, header names, cell values and column kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "workbook/number_format.h"
#include "workbook/raw_sheet.h"
#include "workbook/unique_names.h"
#include "workbook/work_limits.h"
#include "support/workbook_files.h"

using namespace recon;
using workbook_files::column_texts;

namespace {

// A test cell of a grid row: empty, number (with a style), text, boolean or error.
struct In {
    // The defaults describe an empty cell, which is what empty() returns.
    RawKind kind = RawKind::empty;
    double number = 0;
    NumberStyle style = NumberStyle::general;
    std::string text;
    bool boolean = false;
};
// These helpers fill In by position, so the order of its fields must stay kind, number, style,
// text, boolean.
In num(double v, NumberStyle s = NumberStyle::general) { return In{RawKind::number, v, s, {}, false}; }
In txt(std::string s) { return In{RawKind::text, 0, NumberStyle::general, std::move(s), false}; }
In bln(bool b) { return In{RawKind::boolean, 0, NumberStyle::general, {}, b}; }
In err(std::string s = "#N/A") { return In{RawKind::error, 0, NumberStyle::general, std::move(s), false}; }
In empty() { return In{}; }
const NumberStyle DATE = NumberStyle::date;
const NumberStyle TIME = NumberStyle::time_only;
const NumberStyle DURATION = NumberStyle::duration;

// Appends the cell as given, with no check for order or for an earlier cell at the same position.
// Tests use this to place duplicates, far-off values and blank cells that exist in the sheet but
// hold nothing.
void put(RawSheet& s, uint32_t row, uint32_t col, const In& in) {
    RawCell c;
    c.row = row;
    c.col = col;
    c.kind = in.kind;
    c.style = in.style;
    c.number = in.number;
    c.boolean = in.boolean;
    // Errors keep their spelling in the text pool too. Other kinds leave the index at its default.
    if (in.kind == RawKind::text || in.kind == RawKind::error) c.text = s.add_text(in.text);
    s.cells.push_back(c);
}

// A sheet from rows of cells, starting at A1.
RawSheet grid(const std::vector<std::vector<In>>& rows) {
    // An empty() entry adds no cell here, so it only moves the later ones to the right. A blank
    // cell that really exists in the sheet has to be added with put.
    RawSheet s;
    s.name = "Hoja";
    for (uint32_t r = 0; r < rows.size(); ++r)
        for (uint32_t c = 0; c < rows[r].size(); ++c)
            if (rows[r][c].kind != RawKind::empty) put(s, r, c, rows[r][c]);
    return s;
}

// One column under the header "X".
RawSheet column(const std::vector<In>& values) {
    std::vector<std::vector<In>> rows{{txt("X")}};
    // An empty() value still takes up a row, which is how the column tests make a gap between two
    // values.
    for (const In& v : values) rows.push_back({v});
    return grid(rows);
}

const char* kind_name(ColumnKind k) {
    switch (k) {
        case ColumnKind::integer: return "integer";
        case ColumnKind::real: return "real";
        case ColumnKind::datetime: return "datetime";
        case ColumnKind::boolean: return "boolean";
        case ColumnKind::mixed: return "mixed";
    }
    // Reached only for a value outside the cases above. The switch has no default, so a compiler
    // can warn when a new kind is not named here.
    return "?";
}

}  // namespace

// ---------------------------------------------------------------------------

TEST(ExcelSerial, ConvertsBothDateSystems) {
    struct Case {
        double serial;
        bool date1904;
        const char* expected;
    };
    // In the 1900 system serial 60 is the leap day that never existed, so real dates from 61 on
    // sit one higher than a true day count. The two systems are 1462 days apart: 44197 and 42735
    // both give 2021-01-01. The fraction is the part of a day, so .5 is noon, and 37812 seconds
    // are 10:30:12.
    const Case cases[] = {
        {1, false, "1900-01-01 00:00:00"},
        {59, false, "1900-02-28 00:00:00"},
        {60, false, "1900-02-29 00:00:00"},  // Excel's fictitious leap day
        {61, false, "1900-03-01 00:00:00"},
        {111, false, "1900-04-20 00:00:00"},
        {44197, false, "2021-01-01 00:00:00"},
        {45902, false, "2025-09-02 00:00:00"},
        {45902.5, false, "2025-09-02 12:00:00"},
        {45902 + (10 * 3600 + 11 * 60 + 12.5) / 86400.0, false, "2025-09-02 10:11:12.500000"},
        {45902 + 37812.0 / 86400, false, "2025-09-02 10:30:12"},  // inexact fraction rounds to the second
        {45902.9999999999999, false, "2025-09-03 00:00:00"},    // rounds into the next day
        {2958465, false, "9999-12-31 00:00:00"},
        {0, true, "1904-01-01 00:00:00"},
        {1, true, "1904-01-02 00:00:00"},
        {42735, true, "2021-01-01 00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.serial) + (c.date1904 ? " (1904)" : " (1900)"));
        EXPECT_EQ(format_datetime(excel_serial_to_datetime(c.serial, c.date1904)), c.expected);
    }
}

TEST(ExcelSerial, RejectsValuesOutsideTheCalendar) {
    // 2958466 is one day past 9999-12-31, the last date accepted above. NaN needs its own care: it
    // compares false with any bound, so a plain test for too small or too large would let it
    // through.
    const double bad[] = {-1.0, -0.5, 2958466.0, 1e300, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
    for (double v : bad) {
        SCOPED_TRACE(v);
        EXPECT_THROW(excel_serial_to_datetime(v, false), std::runtime_error);
    }
}

TEST(NumberFormat, ClassifiesCustomCodes) {
    struct Case {
        const char* code;
        NumberStyle style;
    };
    // The letter m is a month or a minute depending on its neighbours: "mmmm" is a date, "mm:ss" a
    // time. Letters in quotes, after a backslash or in a colour or currency bracket do not count,
    // so the d of [Red] makes no date. Brackets matter only around h, m or s, where they mean
    // elapsed time.
    const Case cases[] = {
        {"dd/mm/yyyy", DATE},
        {"d-mmm-yy", DATE},
        {"yyyy-mm-dd hh:mm:ss", DATE},
        {"DD/MM/YYYY", DATE},
        {"[$-F800]dddd, mmmm dd, yyyy", DATE},
        {"mmmm", DATE},  // a month alone is still a date
        {"yyyy\"h\"", DATE},
        {"h:mm:ss", TIME},
        {"hh:mm AM/PM", TIME},
        {"mm:ss", TIME},
        {"[h]:mm:ss", DURATION},
        {"[mm]:ss", DURATION},
        {"[ss]", DURATION},
        {"[hh]:mm", DURATION},
        {"[Red][h]:mm", DURATION},
        {"[Red]hh:mm", TIME},  // a colour is no elapsed field
        {"General", NumberStyle::general},
        {"0.00", NumberStyle::general},
        {"#,##0.00 \"días\"", NumberStyle::general},  // letters in quotes
        {"0\\d", NumberStyle::general},               // escaped letter
        {"[Red]#,##0", NumberStyle::general},
        {"[$USD] #,##0.00", NumberStyle::general},
        {"[$-409]#,##0.00", NumberStyle::general},
        {"_(* #,##0.00_);_(* (#,##0.00)", NumberStyle::general},
        {"0.00E+00", NumberStyle::general},
        {"@", NumberStyle::general},
        {"", NumberStyle::general},
        {"[h", NumberStyle::general},  // unterminated bracket
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(classify_number_format(c.code), c.style);
    }
}

TEST(NumberFormat, BuiltinIds) {
    // Runs well past the highest listed id, so an id between or after the ranges that wrongly
    // became a date would show up too.
    for (int id = 0; id < 200; ++id) {
        SCOPED_TRACE(id);
        NumberStyle expected = NumberStyle::general;
        if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
            expected = DATE;
        // The time ids do not overlap the date ranges above, so the order of these ifs does not
        // change the result.
        if ((id >= 18 && id <= 21) || id == 45 || id == 47) expected = TIME;
        if (id == 46) expected = DURATION;  // [h]:mm:ss
        EXPECT_EQ(builtin_number_format_style(id), expected);
    }
}

TEST(UniqueNames, SuffixesRepeatsAndPassesOverTakenNames) {
    struct Case {
        std::vector<std::string> names;
        std::vector<bool> placeholder;
        std::vector<std::string> expected;
    };
    // A suffix is skipped when any column already has that name, even a later one: in "a", "a",
    // "a.1" the second "a" becomes "a.2" and the real "a.1" stays as it is. An empty name is
    // treated like any other, so its repeat is ".1".
    const Case cases[] = {
        {{"Importe", "Importe", "Importe"}, {}, {"Importe", "Importe.1", "Importe.2"}},
        {{"a", "a", "a.1"}, {}, {"a", "a.2", "a.1"}},
        {{"a", "a.1", "a", "a"}, {}, {"a", "a.1", "a.2", "a.3"}},
        {{"a", "b", "c"}, {}, {"a", "b", "c"}},
        {{"", "", " "}, {}, {"", ".1", " "}},
        // Named columns claim their spelling before placeholders do.
        {{"Unnamed: 1", "Unnamed: 1"}, {true, false}, {"Unnamed: 1.1", "Unnamed: 1"}},
        {{"Col_2", "Col_2", "x"}, {false, true, false}, {"Col_2", "Col_2.1", "x"}},
    };
    for (const Case& c : cases) {
        // make_unique_names changes the vector in place, so it works on a copy of the constant
        // case.
        std::vector<std::string> names = c.names;
        make_unique_names(names, c.placeholder);
        EXPECT_EQ(names, c.expected);
    }
}

TEST(CellTableHeader, NamesColumnsFromTheFirstRow) {
    struct Case {
        const char* what;
        std::vector<In> header;
        std::vector<std::string> expected;
    };
    // A header number is written as short as it can be, 2025 and not 2025.0. A time is a part of a
    // day, so 0.4375 is 10.5 hours, or 10:30:00. Markers such as NA mean missing only below the
    // header. Unnamed columns are numbered from zero, and their made-up name gives way when a real
    // header already uses it.
    const Case cases[] = {
        {"repeats", {txt("Importe"), txt("Importe"), txt("Importe")}, {"Importe", "Importe.1", "Importe.2"}},
        {"empty fourth cell", {txt("A"), txt("B"), txt("C"), empty(), txt("E")},
         {"A", "B", "C", "Unnamed: 3", "E"}},
        {"number headers", {num(2025), num(2.5), num(-3)}, {"2025", "2.5", "-3"}},
        {"date header", {num(45902, DATE), num(0.4375, TIME)}, {"2025-09-02 00:00:00", "10:30:00"}},
        {"boolean header", {bln(true), bln(false)}, {"True", "False"}},
        {"markers are names in the header", {txt("NA"), txt("null"), txt("N/A")}, {"NA", "null", "N/A"}},
        {"blanks are kept", {txt("  "), txt(" Debe ")}, {"  ", " Debe "}},
        {"error header is unnamed", {err("#REF!"), txt("B")}, {"Unnamed: 0", "B"}},
        {"empty text is unnamed", {txt(""), txt("B")}, {"Unnamed: 0", "B"}},
        {"a literal Unnamed name wins over the placeholder", {txt("Unnamed: 1"), empty(), txt("x")},
         {"Unnamed: 1", "Unnamed: 1.1", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The single value under the header gives the table one data row. It sits in the first
        // column, so it does not widen the header being tested.
        CellTable t = build_cell_table(grid({c.header, {num(1)}}));
        EXPECT_EQ(t.columns, c.expected);
    }
}

TEST(CellTableHeader, ValueBeyondTheLastHeaderCellGetsAnUnnamedColumn) {
    // The third column has neither a header nor a value, but it lies inside the grid's width and
    // so gets a name as well. The 7 is at index 3, hence "Unnamed: 3".
    CellTable t = build_cell_table(grid({{txt("Fecha"), txt("Importe")}, {txt("x"), num(1), empty(), num(7)}}));
    EXPECT_EQ(t.columns, (std::vector<std::string>{"Fecha", "Importe", "Unnamed: 2", "Unnamed: 3"}));
    EXPECT_EQ(column_texts(t, 3), (std::vector<std::string>{"7"}));
}

TEST(CellTableColumns, DecidesKindsAndValues) {
    struct Case {
        const char* what;
        std::vector<In> cells;
        ColumnKind kind;
        std::vector<std::string> texts;  // "~" is missing
    };
    // One cell can change how a whole column reads. A gap turns integers into reals, and one text
    // that is no number makes the column mixed, where "0012" keeps its zeros instead of becoming
    // 12. Whole numbers beyond the 64-bit range, such as 1e20, fall back to real. For
    // 10.6320601851852 a time style drops the 10 days and shows 15:10:10, while a duration adds
    // them as 240 hours: 255:10:10.
    const Case cases[] = {
        {"whole numbers", {num(1), num(2), num(-450000)}, ColumnKind::integer, {"1", "2", "-450000"}},
        {"a gap makes reals", {num(4401), empty(), num(4402)}, ColumnKind::real, {"4401.0", "~", "4402.0"}},
        {"one fraction makes reals", {num(1), num(2.5)}, ColumnKind::real, {"1.0", "2.5"}},
        {"digit texts", {txt("0012"), txt("0013")}, ColumnKind::integer, {"12", "13"}},
        {"signed digit texts with blanks", {txt(" 12 "), txt("+3"), txt("-7")}, ColumnKind::integer,
         {"12", "3", "-7"}},
        {"point text", {txt("4401.0"), num(12)}, ColumnKind::real, {"4401.0", "12.0"}},
        {"exponent and bare points", {txt("1e3"), txt(".5"), txt("5."), txt("-2.5E-1")}, ColumnKind::real,
         {"1000.0", "0.5", "5.0", "-0.25"}},
        {"digit text beyond 64 bits", {txt("99999999999999999999")}, ColumnKind::real, {"1e+20"}},
        {"whole number beyond 64 bits", {num(1e20)}, ColumnKind::real, {"1e+20"}},
        {"a text that is not a number", {txt("0012"), txt("A-3")}, ColumnKind::mixed, {"0012", "A-3"}},
        {"numbers with a comma stay texts", {txt("1.234,56"), txt("12")}, ColumnKind::mixed, {"1.234,56", "12"}},
        {"mixed keeps each kind", {txt("REC-901"), txt("4401"), num(4401), num(89400.5)}, ColumnKind::mixed,
         {"REC-901", "4401", "4401", "89400.5"}},
        {"marker is missing", {txt("N/A"), num(5)}, ColumnKind::real, {"~", "5.0"}},
        {"marker with blanks is text", {txt(" N/A "), num(5)}, ColumnKind::mixed, {" N/A ", "5"}},
        {"error is missing", {err("#DIV/0!"), num(3)}, ColumnKind::real, {"~", "3.0"}},
        {"all missing is real", {empty(), err(), txt("nan")}, ColumnKind::real, {"~", "~", "~"}},
        {"dates", {num(45902, DATE), num(45903.75, DATE)}, ColumnKind::datetime,
         {"2025-09-02 00:00:00", "2025-09-03 18:00:00"}},
        {"dates with a gap", {num(45902, DATE), empty(), num(1, DATE)}, ColumnKind::datetime,
         {"2025-09-02 00:00:00", "~", "1900-01-01 00:00:00"}},
        {"dates and text", {num(45902, DATE), txt("x")}, ColumnKind::mixed, {"2025-09-02 00:00:00", "x"}},
        {"times are texts", {num(0.4375, TIME), num(0.5 + 0.5 / 86400, TIME)}, ColumnKind::mixed,
         {"10:30:00", "12:00:00.500000"}},
        {"a time of day shows the clock time of a full date-time",
         {num(45902.4375, TIME), num(10.6320601851852, TIME), num(45902.5, TIME)}, ColumnKind::mixed,
         {"10:30:00", "15:10:10", "12:00:00"}},
        {"a duration keeps counting hours past a day", {num(10.6320601851852, DURATION), num(0.25, DURATION)},
         ColumnKind::mixed, {"255:10:10", "06:00:00"}},
        {"a date style on a negative number keeps the number", {num(-1, DATE), num(2)}, ColumnKind::integer,
         {"-1", "2"}},
        {"booleans", {bln(true), bln(false)}, ColumnKind::boolean, {"True", "False"}},
        {"boolean and text", {bln(true), txt("x")}, ColumnKind::mixed, {"True", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CellTable t = build_cell_table(column(c.cells));
        // An assert, because the next lines index column 0 and must not run without it.
        ASSERT_EQ(t.column_count(), 1u);
        // Comparing names instead of enum values makes a failure print readable words.
        EXPECT_STREQ(kind_name(t.kinds[0]), kind_name(c.kind));
        EXPECT_EQ(column_texts(t, 0), c.texts);
    }
}

TEST(CellTableColumns, StoresTheKindItsColumnGives) {
    CellTable t = build_cell_table(grid({{txt("I"), txt("R"), txt("M")},
                                         {txt("0012"), txt("4401.0"), txt("4401")},
                                         {num(7), num(1), num(4401)},
                                         {num(8), num(2), txt("REC-901")}}));
    // These look at the stored type, which the printed text cannot fully show: "4401" prints the
    // same as a text and as an integer. In M the two stay apart, because a mixed column converts
    // no texts.
    EXPECT_EQ(kind_of(t.raw_cell(0, 0)), CellKind::integer);
    EXPECT_EQ(std::get<int64_t>(t.raw_cell(0, 0)), 12);
    EXPECT_EQ(kind_of(t.raw_cell(0, 1)), CellKind::real);
    EXPECT_EQ(kind_of(t.raw_cell(1, 1)), CellKind::real);
    EXPECT_EQ(kind_of(t.raw_cell(0, 2)), CellKind::text);
    EXPECT_EQ(kind_of(t.raw_cell(1, 2)), CellKind::integer);
}

TEST(CellTableGrid, ExtentRowsAndMerges) {
    {
        SCOPED_TRACE("grid starts at A1 even when the first rows and columns are empty");
        RawSheet s;
        // Sheet row 0 is taken as the header although it is empty. The value in sheet row 2 is
        // therefore data row 1, below one blank data row.
        put(s, 2, 2, txt("v"));
        CellTable t = build_cell_table(s);
        EXPECT_EQ(t.columns, (std::vector<std::string>{"Unnamed: 0", "Unnamed: 1", "Unnamed: 2"}));
        EXPECT_EQ(column_texts(t, 2), (std::vector<std::string>{"~", "v"}));
    }
    {
        SCOPED_TRACE("blank rows inside stay, blank rows after the last value do not");
        RawSheet s = grid({{txt("A")}, {num(1)}, {}, {num(2)}});
        // Neither cell counts as a value, so the table ends at sheet row 3 with three data rows
        // and one column. The blank row inside turns the numbers into reals.
        put(s, 9, 0, txt(""));     // an empty text far below
        put(s, 12, 3, empty());    // a styled blank cell
        CellTable t = build_cell_table(s);
        EXPECT_EQ(t.row_count(), 3u);
        EXPECT_EQ(t.column_count(), 1u);
        EXPECT_EQ(column_texts(t, 0), (std::vector<std::string>{"1.0", "~", "2.0"}));
    }
    {
        SCOPED_TRACE("a later cell at the same position wins");
        RawSheet s = grid({{txt("A")}, {num(1)}});
        // grid has already put a 1 at this position, so the sheet now holds two cells for A2, and
        // their order in the list decides.
        put(s, 1, 0, txt("dos"));
        EXPECT_EQ(column_texts(build_cell_table(s), 0), (std::vector<std::string>{"dos"}));
    }
    {
        SCOPED_TRACE("merged areas keep only their top-left value");
        RawSheet s = grid({{txt("Titulo"), txt("oculto"), txt("C")},
                           {txt("a"), txt("b"), num(1)},
                           {txt("x"), txt("y"), num(2)},
                           {txt("z"), empty(), empty()}});
        // A merge is given as first row, first column, last row, last column, counted from zero
        // with both ends included.
        s.merges.push_back({0, 0, 0, 1});  // A1:B1
        s.merges.push_back({1, 0, 3, 0});  // A2:A4
        // Its own top-left cell A4 already lies inside the merge above, so "z" does not come back.
        s.merges.push_back({3, 0, 5, 9});  // reaches beyond the grid
        CellTable t = build_cell_table(s);
        EXPECT_EQ(t.columns, (std::vector<std::string>{"Titulo", "Unnamed: 1", "C"}));
        EXPECT_EQ(t.row_count(), 2u);  // row 4 held only merged-away values
        EXPECT_EQ(column_texts(t, 0), (std::vector<std::string>{"a", "~"}));
        EXPECT_EQ(column_texts(t, 1), (std::vector<std::string>{"b", "y"}));
    }
}

// A sheet whose few values lie far apart keeps only the rows that hold
// them; every other row reads as blank, and the table reads as the full
// grid would.
TEST(CellTableGrid, ValuesFarApartKeepOnlyTheirRows) {
    {
        SCOPED_TRACE("a value in the last row and column of the sheet");
        RawSheet s = grid({{txt("Fecha"), txt("Importe")}, {txt("01/09/2025"), num(100)}});
        // The largest position a sheet allows. Five values would otherwise need a full grid of the
        // maximum size.
        put(s, MAX_GRID_ROWS - 1, MAX_GRID_COLS - 1, num(7));
        CellTable t = build_cell_table(s);
        ASSERT_EQ(t.row_count(), MAX_GRID_ROWS - 1);
        ASSERT_EQ(t.column_count(), MAX_GRID_COLS);
        EXPECT_TRUE(t.sparse);
        // Stored rows are data rows, counted from below the header, so the last sheet row
        // MAX_GRID_ROWS - 1 becomes MAX_GRID_ROWS - 2.
        EXPECT_EQ(t.stored_rows, (std::vector<uint32_t>{0, MAX_GRID_ROWS - 2}));
        EXPECT_EQ(t.columns[2], "Unnamed: 2");
        // Comparing whole CellValue objects checks the type along with the value, so an integer
        // 100 would not pass for 100.0.
        EXPECT_EQ(t.raw_cell(0, 0), CellValue(std::string("01/09/2025")));
        EXPECT_EQ(t.raw_cell(0, 1), CellValue(100.0));  // the blank rows make it a real column
        EXPECT_EQ(t.kinds[1], ColumnKind::real);
        EXPECT_TRUE(is_missing(t.raw_cell(1, 1)));
        EXPECT_TRUE(is_missing(t.raw_cell(500'000, MAX_GRID_COLS - 1)));
        EXPECT_EQ(t.raw_cell(MAX_GRID_ROWS - 2, MAX_GRID_COLS - 1), CellValue(7.0));
        // The search jumps over the blank rows to the next one kept. With none left it returns the
        // row count, so a loop can use that as its end.
        EXPECT_EQ(t.next_stored_row(1), MAX_GRID_ROWS - 2);
        EXPECT_EQ(t.next_stored_row(MAX_GRID_ROWS - 1), t.row_count());
    }
    {
        SCOPED_TRACE("a merged area over blank rows; a few blank rows stay plain");
        RawSheet s = grid({{txt("A"), txt("B")}, {num(1), txt("x")}, {}, {num(3), bln(true)}});
        put(s, 5000, 1, txt("lejos"));
        put(s, 6000, 0, txt("tapada"));
        put(s, 9000, 0, num(4));
        // The area's top-left cell A5001 is empty, so the merge leaves no value behind, and the
        // rows of both hidden texts are not stored. Only data rows 0, 2 and 8999 remain. The
        // single blank row between the first two is not stored either.
        s.merges.push_back({5000, 0, 7000, 1});  // B5001 and A6001 are merged away
        CellTable t = build_cell_table(s);
        EXPECT_TRUE(t.sparse);
        EXPECT_EQ(t.row_count(), 9000u);
        EXPECT_EQ(t.stored_rows, (std::vector<uint32_t>{0, 2, 8999}));
        EXPECT_EQ(t.kinds, (std::vector<ColumnKind>{ColumnKind::real, ColumnKind::mixed}));
        EXPECT_EQ(t.raw_cell(2, 1), CellValue(true));
        EXPECT_TRUE(is_missing(t.raw_cell(4999, 1)));
        EXPECT_TRUE(is_missing(t.raw_cell(5999, 0)));
        EXPECT_EQ(t.raw_cell(8999, 0), CellValue(4.0));

        RawSheet near = grid({{txt("A")}, {num(1)}});
        // A gap of about 900 rows is not enough to switch to sparse storage: all 900 data rows are
        // kept, blank ones included.
        put(near, 900, 0, num(2));
        CellTable plain = build_cell_table(near);
        EXPECT_FALSE(plain.sparse);
        EXPECT_EQ(plain.stored_row_count(), 900u);
        EXPECT_EQ(plain.raw_cell(0, 0), CellValue(1.0));
        EXPECT_TRUE(is_missing(plain.raw_cell(1, 0)));
        EXPECT_EQ(plain.raw_cell(899, 0), CellValue(2.0));
    }
}

// A column with values in few of its rows keeps only those values and an
// index of their rows; every cell still reads as it was, the rows above a
// header can still be dropped, and the table costs what its values cost.
TEST(CellTableGrid, ColumnsWithFewValuesKeepOnlyThem) {
    // Four columns over 1,000 data rows: a date in every row, an amount in
    // every tenth, a column with one value in the last row and one with a
    // value only in its header.
    const size_t ROWS = 1000;
    RawSheet s = grid({{txt("Fecha"), txt("Importe"), txt("Nota"), txt("Vacia")}});
    // A default CellValue stands for missing, so only the cells that get a value need to be set
    // below.
    std::vector<std::vector<CellValue>> expected(4, std::vector<CellValue>(ROWS));
    for (uint32_t r = 0; r < ROWS; ++r) {
        put(s, r + 1, 0, txt("01/09/2025"));
        expected[0][r] = std::string("01/09/2025");
        // Gives rows 3, 13, 23 and so on up to 993: 100 values in 1,000 rows.
        if (r % 10 == 3) {
            put(s, r + 1, 1, num(r));
            // The expected value is a double because the gaps make this a real column.
            expected[1][r] = static_cast<double>(r);
        }
    }
    // Sheet row ROWS is data row ROWS - 1, as the header takes sheet row 0.
    put(s, ROWS, 2, txt("última"));
    expected[2][ROWS - 1] = std::string("última");
    // Compares cell by cell, with `from` as the number of rows dropped from the top: expected row
    // r is read at r - from. The table may have more rows than expected, which the far-apart case
    // below needs. A failed assert here leaves only the lambda, and the test goes on.
    auto check = [](const CellTable& t, const std::vector<std::vector<CellValue>>& want, size_t from) {
        ASSERT_GE(t.row_count(), want[0].size() - from);
        for (size_t c = 0; c < want.size(); ++c)
            for (size_t r = from; r < want[c].size(); ++r)
                ASSERT_EQ(t.raw_cell(r - from, c), want[c][r]) << "column " << c << ", row " << r;
    };

    CellTable t = build_cell_table(s);
    EXPECT_FALSE(t.sparse);
    EXPECT_EQ(t.row_count(), ROWS);
    EXPECT_EQ(t.kinds, (std::vector<ColumnKind>{ColumnKind::mixed, ColumnKind::real, ColumnKind::mixed,
                                                ColumnKind::real}));
    // Only the full column stays plain. A thin column's cells hold just its values, so the sizes
    // below count values, not rows, down to zero for the column with nothing but a header.
    EXPECT_FALSE(t.is_thin(0));
    EXPECT_TRUE(t.is_thin(1));
    EXPECT_TRUE(t.is_thin(2));
    EXPECT_TRUE(t.is_thin(3));
    EXPECT_EQ(t.cells[0].size(), ROWS);
    EXPECT_EQ(t.cells[1].size(), ROWS / 10);
    EXPECT_EQ(t.cells[2].size(), 1u);
    EXPECT_EQ(t.cells[3].size(), 0u);
    check(t, expected, 0);
    // The second argument limits how many values come back: the first two of column 1 are in rows
    // 3 and 13.
    EXPECT_EQ(t.non_missing_values(1, 2), (std::vector<CellValue>{CellValue(3.0), CellValue(13.0)}));

    {
        SCOPED_TRACE("rows dropped above a header");
        CellTable dropped = t;
        dropped.drop_leading_rows(25);
        EXPECT_TRUE(dropped.is_thin(1));
        // The 25 dropped rows held the values of rows 3, 13 and 23. The row index of the remaining
        // values has to move up by 25, which the check then confirms.
        EXPECT_EQ(dropped.cells[1].size(), ROWS / 10 - 3);
        check(dropped, expected, 25);
        // Dropping all the rows must also empty the thin columns, not just set the row count to
        // zero.
        dropped.drop_leading_rows(dropped.row_count());
        EXPECT_EQ(dropped.row_count(), 0u);
        for (const auto& column : dropped.cells) EXPECT_TRUE(column.empty());
    }
    {
        SCOPED_TRACE("a plain column made thin, and a full one left plain");
        CellTable made = t;
        // make_thin converts even a full column, and thin_if_worth then does not turn it back. On
        // the untouched copy below, thin_if_worth leaves the full column plain.
        made.make_thin(0);
        made.thin_if_worth(0);
        EXPECT_TRUE(made.is_thin(0));
        check(made, expected, 0);
        CellTable worth = t;
        worth.thin_if_worth(0);
        EXPECT_FALSE(worth.is_thin(0));
    }
    {
        SCOPED_TRACE("rows far apart: a sparse table with thin columns");
        RawSheet far = s;
        // Only column 0 gets this value. The other columns must read as missing in the new last
        // row and in the rows between, which are not stored at all.
        put(far, 500'000, 0, txt("02/09/2025"));
        CellTable f = build_cell_table(far);
        EXPECT_TRUE(f.sparse);
        EXPECT_TRUE(f.is_thin(1));
        EXPECT_EQ(f.raw_cell(499'999, 0), CellValue(std::string("02/09/2025")));
        EXPECT_TRUE(is_missing(f.raw_cell(499'999, 1)));
        EXPECT_TRUE(is_missing(f.raw_cell(200'000, 2)));
        check(f, expected, 0);
    }
    {
        SCOPED_TRACE("memory: many columns of one value each over many rows");
        // 300,000 rows with a value in the first column, 90 more columns
        // named in the header and empty below: 27 million places, which as
        // plain columns took over a gigabyte.
        RawSheet wide;
        wide.name = "Hoja";
        for (uint32_t c = 0; c < 91; ++c) put(wide, 0, c, txt("C" + std::to_string(c)));
        for (uint32_t r = 1; r <= 300'000; ++r) put(wide, r, 0, num(r));
        WorkLimits limits;
        // 200 MiB, well below what plain columns would need for 91 columns of 300,000 rows.
        limits.memory_budget = 200ULL << 20;
        // Has to exist before the build starts, or the table would be built without this budget.
        WorkLimitsScope scope(limits);
        CellTable w = build_cell_table(wide);
        EXPECT_EQ(w.row_count(), 300'000u);
        EXPECT_EQ(w.column_count(), 91u);
        // The first column has a whole number in each data row, so with no gap it stays integer.
        EXPECT_EQ(w.raw_cell(299'999, 0), CellValue(int64_t{300'000}));
        EXPECT_TRUE(is_missing(w.raw_cell(299'999, 90)));
    }
}

TEST(CellTableGrid, EmptyAndHeaderOnlySheets) {
    CellTable none = build_cell_table(RawSheet{});
    EXPECT_EQ(none.column_count(), 0u);
    EXPECT_EQ(none.row_count(), 0u);

    RawSheet blanks;
    // A blank cell and an empty text exist in this sheet, but neither is a value, so the result
    // has no columns, just as for a sheet without cells.
    put(blanks, 4, 4, empty());
    put(blanks, 5, 5, txt(""));
    EXPECT_EQ(build_cell_table(blanks).column_count(), 0u);

    CellTable header = build_cell_table(grid({{txt("Fecha"), txt("Importe")}}));
    EXPECT_EQ(header.columns, (std::vector<std::string>{"Fecha", "Importe"}));
    EXPECT_EQ(header.row_count(), 0u);
    // With no values to judge by, a column is real, the same as one whose values are all missing.
    EXPECT_EQ(header.kinds, (std::vector<ColumnKind>{ColumnKind::real, ColumnKind::real}));
}

TEST(CellTableGrid, HostileGridsFailCleanly) {
    {
        SCOPED_TRACE("row beyond the sheet");
        RawSheet s;
        // Rows count from zero, so MAX_GRID_ROWS is the first index past the end. The last allowed
        // one, MAX_GRID_ROWS - 1, is used in a test above.
        put(s, MAX_GRID_ROWS, 0, num(1));
        EXPECT_THROW(build_cell_table(s), std::runtime_error);
    }
    {
        SCOPED_TRACE("column beyond the sheet");
        RawSheet s;
        put(s, 0, MAX_GRID_COLS, num(1));
        EXPECT_THROW(build_cell_table(s), std::runtime_error);
    }
    {
        SCOPED_TRACE("text index outside the pool");
        RawSheet s;
        RawCell c;
        c.kind = RawKind::text;
        // Nothing was added to the text pool, so index 3 points at no text and must be refused
        // before it is used.
        c.text = 3;
        s.cells.push_back(c);
        EXPECT_THROW(build_cell_table(s), std::runtime_error);
    }
    {
        SCOPED_TRACE("values on a diagonal: every column and as many rows with data");
        RawSheet s;
        s.name = "Hoja";
        // Storing only the rows with data does not help here: each value has its own row and its
        // own column, so 8,000 values still span 8,000 x 8,000, or 64 million, places.
        for (uint32_t k = 0; k < 8000; ++k) put(s, k * 100, k, num(k));
        // Caught by hand because EXPECT_THROW cannot check the message, which has to name the
        // sheet and count the rows with data, not the full height of the grid.
        try {
            build_cell_table(s);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "La hoja 'Hoja' es demasiado grande (8000 filas con datos x 8000 columnas).");
        }
    }
    {
        SCOPED_TRACE("piles of overlapping merges");
        RawSheet s;
        put(s, 0, 0, num(1));
        put(s, 3999, 999, num(2));
        // Each merge covers 4,000 x 1,000 cells, so 100 of them add up to 400 million cells to
        // clear, although the sheet holds only two values.
        for (int i = 0; i < 100; ++i) s.merges.push_back({0, 0, 3999, 999});
        EXPECT_THROW(build_cell_table(s), std::runtime_error);
    }
}
