// The Office Open XML reader: workbooks written by libxlsxwriter, packages
// assembled part by part, the real files of other readers' test suites, and
// damaged or hostile input.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "workbook/raw_sheet.h"
#include "workbook/workbook_reader.h"
#include "workbook/xlsx_reader.h"
#include "support/workbook_files.h"
#include "support/skip_reasons.h"

using namespace recon;
using namespace workbook_files;
using Texts = std::vector<std::string>;

namespace {

// Goes straight from package bytes to a table: read_xlsx_sheets parses the workbook, then
// build_cell_table turns the first sheet into columns, whose names the tests below expect from
// that sheet's first row. Later sheets are ignored, so tests with several sheets call
// read_xlsx_sheets themselves.
CellTable first_table(const std::string& bytes) {
    std::vector<RawSheet> sheets = read_xlsx_sheets(bytes);
    // Calling front() on an empty vector is undefined behaviour. Throwing first makes an empty
    // result a plain test failure.
    if (sheets.empty()) throw std::runtime_error("no sheets");
    return build_cell_table(sheets.front());
}

std::string fixture(const std::string& rel) { return std::string(FIXTURES_DIR) + "/" + rel; }

}  // namespace

// ---------------------------------------------------------------------------
// Workbooks written by libxlsxwriter.

TEST(XlsxWritten, ReadsEveryCellKind) {
    const std::filesystem::path path = scratch_dir() / "tipos.xlsx";
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Tipos");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format* date_time = workbook_add_format(wb);
    format_set_num_format(date_time, "dd/mm/yyyy hh:mm:ss.000");
    lxw_format* time = workbook_add_format(wb);
    format_set_num_format(time, "hh:mm:ss");
    lxw_format* elapsed = workbook_add_format(wb);
    format_set_num_format(elapsed, "[h]:mm:ss");
    lxw_format* builtin_date = workbook_add_format(wb);
    // A format set by index is stored as a bare id, with no format text in the file. The reader
    // has to know by itself that 14 is a date and, below, that 20 is a time of day.
    format_set_num_format_index(builtin_date, 14);
    lxw_format* builtin_time = workbook_add_format(wb);
    format_set_num_format_index(builtin_time, 20);
    lxw_format* money = workbook_add_format(wb);
    // The quoted ARS contains an S, which outside quotes would be a seconds code. The expected
    // plain 1234.5 checks that quoted text does not turn an amount into a time.
    format_set_num_format(money, "#,##0.00 \"ARS\"");
    lxw_format* clock_ampm = workbook_add_format(wb);
    format_set_num_format(clock_ampm, "h:mm AM/PM");
    lxw_format* minutes = workbook_add_format(wb);
    // Here mm means minutes because ss follows it; in dd/mm/yyyy the same letters mean the month.
    // Serial 45902.4375 must therefore come back as the clock time 10:30:00.
    format_set_num_format(minutes, "mm:ss");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);

    const char* headers[] = {"Fecha", "FechaHora", "Hora", "Duracion", "F14", "F20", "Importe",
                             "Flag", "Formula", "FormulaTexto", "Rico", "Blancos", "HoraAMPM", "Minutos"};
    // The count 14 is repeated here, in the header comparison and in the final loop, and expect
    // has one entry per column in the same order. A new column must be added in all of these
    // places.
    for (lxw_col_t c = 0; c < 14; ++c) worksheet_write_string(ws, 0, c, headers[c], bold);

    lxw_datetime d1 = {2025, 9, 2, 0, 0, 0};
    lxw_datetime dt1 = {2025, 9, 2, 10, 11, 12.5};
    // libxlsxwriter treats 31 December 1899 as day zero, so only the fraction is written: 10.5 /
    // 24 = 0.4375. It is the same value as the literal given to this column in the first data row,
    // so both must read as 10:30:00.
    lxw_datetime t1 = {1899, 12, 31, 10, 30, 0};
    worksheet_write_datetime(ws, 1, 0, &d1, date);
    worksheet_write_datetime(ws, 1, 1, &dt1, date_time);
    worksheet_write_number(ws, 1, 2, 0.4375, time);
    // 25 hours is a little over one day. The brackets in [h] ask for total hours, so the result is
    // 25:00:00 and not 01:00:00.
    worksheet_write_number(ws, 1, 3, 25.0 / 24, elapsed);
    // A full date serial under an elapsed format is counted in hours too: 45902 * 24 + 10.5 =
    // 1101658.5, which reads as 1101658:30:00.
    worksheet_write_number(ws, 3, 3, 45902.4375, elapsed);
    worksheet_write_number(ws, 1, 4, 45902, builtin_date);
    worksheet_write_number(ws, 1, 5, 0.75, builtin_time);
    worksheet_write_number(ws, 1, 6, 1234.5, money);
    worksheet_write_boolean(ws, 1, 7, 1, nullptr);
    // The last argument is the result saved beside the formula. It is given here because
    // libxlsxwriter does not calculate formulas, and it is the value the test expects back.
    worksheet_write_formula_num(ws, 1, 8, "=1+1", nullptr, 2);
    worksheet_write_formula_str(ws, 1, 9, "=\"A\"&\"B\"", nullptr, "AB");
    lxw_rich_string_tuple part1 = {nullptr, const_cast<char*>("Hola ")};
    lxw_rich_string_tuple part2 = {bold, const_cast<char*>("mundo")};
    // The array of runs must end with a null pointer, since the library gets no count. The two
    // runs are stored as separate pieces of one string and must be joined again as "Hola mundo".
    lxw_rich_string_tuple* rich[] = {&part1, &part2, nullptr};
    worksheet_write_rich_string(ws, 1, 10, rich, nullptr);
    worksheet_write_string(ws, 1, 11, "   ", nullptr);
    // Full date-times under time-of-day formats show their clock time.
    worksheet_write_number(ws, 1, 12, 45902.4375, clock_ampm);
    worksheet_write_number(ws, 1, 13, 45902.4375, minutes);
    // Row 3 is left blank; row 4 holds the second values.
    lxw_datetime d2 = {2025, 9, 30, 0, 0, 0};
    worksheet_write_datetime(ws, 3, 0, &d2, date);
    worksheet_write_datetime(ws, 3, 1, &d2, date_time);
    worksheet_write_datetime(ws, 3, 2, &t1, time);
    worksheet_write_number(ws, 3, 12, 0.75, clock_ampm);
    worksheet_write_number(ws, 3, 6, 10, money);
    worksheet_write_boolean(ws, 3, 7, 0, nullptr);
    worksheet_write_formula_num(ws, 3, 8, "=5/2", nullptr, 2.5);
    // A formula whose saved result is an empty string is expected as "~", the same as a cell that
    // was not written, and not as an empty text.
    worksheet_write_formula_str(ws, 3, 9, "=T(\"\")", nullptr, "");
    worksheet_write_string(ws, 3, 10, "x", nullptr);
    worksheet_write_blank(ws, 6, 0, bold);  // styled blank cells far below make no rows
    // Closing is what writes the file, and it also frees the workbook with its sheets and formats.
    // It has to come before read_bytes, and none of those pointers may be used after it.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    CellTable t = first_table(read_bytes(path));
    ASSERT_EQ(t.columns, (Texts{headers, headers + 14}));
    // Zero-based rows 1 to 3 hold the data. Row 2 is empty but has data below it, so it counts as
    // a row and shows up as the middle "~" in each column.
    ASSERT_EQ(t.row_count(), 3u);
    struct Expect {
        ColumnKind kind;
        Texts texts;
    };
    // Full dates give a datetime column even with gaps, while clock times and durations come out
    // as text in a mixed column. A number column with a gap is real, which is why the whole number
    // 10 is expected as "10.0".
    const Expect expect[] = {
        {ColumnKind::datetime, {"2025-09-02 00:00:00", "~", "2025-09-30 00:00:00"}},
        {ColumnKind::datetime, {"2025-09-02 10:11:12.500000", "~", "2025-09-30 00:00:00"}},
        {ColumnKind::mixed, {"10:30:00", "~", "10:30:00"}},
        {ColumnKind::mixed, {"25:00:00", "~", "1101658:30:00"}},
        {ColumnKind::datetime, {"2025-09-02 00:00:00", "~", "~"}},
        {ColumnKind::mixed, {"18:00:00", "~", "~"}},
        {ColumnKind::real, {"1234.5", "~", "10.0"}},
        {ColumnKind::mixed, {"True", "~", "False"}},
        {ColumnKind::real, {"2.0", "~", "2.5"}},
        {ColumnKind::mixed, {"AB", "~", "~"}},
        {ColumnKind::mixed, {"Hola mundo", "~", "x"}},
        {ColumnKind::mixed, {"   ", "~", "~"}},
        {ColumnKind::mixed, {"10:30:00", "~", "18:00:00"}},
        {ColumnKind::mixed, {"10:30:00", "~", "~"}},
    };
    // The trace adds the column name to a failure message, because the checks themselves would
    // only show the differing values.
    for (size_t c = 0; c < 14; ++c) {
        SCOPED_TRACE(t.columns[c]);
        EXPECT_EQ(t.kinds[c], expect[c].kind);
        EXPECT_EQ(column_texts(t, c), expect[c].texts);
    }
}

TEST(XlsxWritten, SheetsInOrderHiddenIncludedChartsheetsSkipped) {
    const std::filesystem::path path = scratch_dir() / "hojas.xlsx";
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* a = workbook_add_worksheet(wb, "Año 2025");
    lxw_worksheet* b = workbook_add_worksheet(wb, "Oculta");
    lxw_chart* chart = workbook_add_chart(wb, LXW_CHART_COLUMN);
    // The quotes around the sheet name are part of the reference syntax and are needed because the
    // name contains a space.
    chart_add_series(chart, nullptr, "='Año 2025'!$A$2:$A$3");
    lxw_chartsheet* cs = workbook_add_chartsheet(wb, "Gráfico");
    chartsheet_set_chart(cs, chart);
    lxw_worksheet* c = workbook_add_worksheet(wb, "Vacía");
    worksheet_write_string(a, 0, 0, "Importe", nullptr);
    worksheet_write_number(a, 1, 0, 1, nullptr);
    worksheet_write_number(a, 2, 0, 2, nullptr);
    worksheet_write_string(b, 0, 0, "Saldo", nullptr);
    // The second sheet is the one hidden because the first is the active sheet by default, and an
    // active sheet cannot be hidden.
    worksheet_hide(b);
    (void)c;
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    std::vector<RawSheet> sheets = read_xlsx_sheets(read_bytes(path));
    // Four tabs were added, but the chartsheet does not count. It sits between the second and
    // third worksheets, so the names below also show that skipping it leaves the order intact.
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[0].name, "Año 2025");
    EXPECT_EQ(sheets[1].name, "Oculta");
    EXPECT_EQ(sheets[2].name, "Vacía");
    // Without a gap in the column, whole numbers stay integers and print as "1" and "2", with no
    // decimal part.
    EXPECT_EQ(column_texts(build_cell_table(sheets[0]), 0), (Texts{"1", "2"}));
    EXPECT_EQ(build_cell_table(sheets[1]).columns, (Texts{"Saldo"}));
    // A worksheet with no cells is still listed, and it gives a table with no columns instead of
    // an error.
    EXPECT_EQ(build_cell_table(sheets[2]).column_count(), 0u);
}

TEST(XlsxWritten, MergedRangesAndInlineStringsOfConstantMemoryMode) {
    const std::filesystem::path path = scratch_dir() / "combinadas.xlsx";
    lxw_workbook_options options = {};
    // In this mode each row is flushed to disk when the next one starts, and strings are written
    // inside their cells instead of in the shared table. Cells must therefore be written in row
    // order, so the merge in row 0 comes first.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* center = workbook_add_format(wb);
    format_set_align(center, LXW_ALIGN_CENTER);
    worksheet_merge_range(ws, 0, 0, 0, 2, "Título combinado", center);
    worksheet_write_string(ws, 1, 0, "Línea\tcon tab & <signos>", nullptr);
    // The hex escape ends at z because z is not a hex digit. A letter from a to f in its place
    // would be absorbed into the escape and change the character under test.
    worksheet_write_string(ws, 1, 1, "a\x01z", nullptr);  // a control character travels escaped
    worksheet_write_number(ws, 1, 2, 7, nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    std::vector<RawSheet> sheets = read_xlsx_sheets(read_bytes(path));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "Sheet1");
    ASSERT_EQ(sheets[0].merges.size(), 1u);
    const MergeRange& m = sheets[0].merges[0];
    // Merge bounds are zero-based and include both ends, so A1:C1 is rows 0 to 0 and columns 0 to
    // 2.
    EXPECT_EQ((std::vector<uint32_t>{m.first_row, m.first_col, m.last_row, m.last_col}),
              (std::vector<uint32_t>{0, 0, 0, 2}));
    CellTable t = build_cell_table(sheets[0]);
    // Only the top left cell of a merge carries the text. The covered header cells count as empty
    // and are named by their zero-based position, "Unnamed: 1" and "Unnamed: 2".
    EXPECT_EQ(t.columns, (Texts{"Título combinado", "Unnamed: 1", "Unnamed: 2"}));
    EXPECT_EQ(column_texts(t, 0), (Texts{"Línea\tcon tab & <signos>"}));
    EXPECT_EQ(column_texts(t, 1), (Texts{"a\x01z"}));
    EXPECT_EQ(column_texts(t, 2), (Texts{"7"}));
}

// ---------------------------------------------------------------------------
// Packages assembled part by part.

namespace {

// A cell's s attribute is a zero-based position in cellXfs, not a format id. So s="1" leads to
// 164, a date; s="2" to 165, elapsed hours; s="3" and s="4" to the built-in ids 22 and 20. s="5"
// leads to id 14, which this sheet redefines as 0.00, so 45902 must stay a number. Reordering the
// xf elements changes the meaning of the cases that use them.
const std::string STYLES = std::string("<styleSheet xmlns=\"") + MAIN_NS +
                           "\"><numFmts count=\"3\">"
                           "<numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
                           "<numFmt numFmtId=\"165\" formatCode=\"[h]:mm:ss\"/>"
                           "<numFmt numFmtId=\"14\" formatCode=\"0.00\"/>"  // a redefined built-in id
                           "</numFmts><cellXfs count=\"6\">"
                           "<xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
                           "<xf numFmtId=\"22\"/><xf numFmtId=\"20\"/><xf numFmtId=\"14\"/>"
                           "</cellXfs></styleSheet>";

// Builds one inline string cell. Both arguments are pasted in unescaped, so text with & or < must
// arrive already written as XML entities.
std::string inl(const std::string& ref, const std::string& text) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

}  // namespace

TEST(XlsxParts, ReadsCellsAsWritten) {
    struct Case {
        const char* what;
        // Rows as they stand inside sheetData. A row without a number follows the previous one,
        // and a cell without a reference takes the next column, starting again at A in each row.
        // In the third case B1 is followed by an unnamed cell that becomes C1, and the bare row
        // after row 3 becomes row 4, so its 9 lands in A4.
        std::string sheet_data;
        // The si items of the shared table, addressed by position from 0. Escapes are decoded
        // once: _x005F_ gives an underscore and the x0041_ after it stays literal. Sequences
        // without four hex digits and a closing underscore remain as written. The pair D83D, DE00
        // joins into one emoji, while DE00 alone becomes the replacement character U+FFFD.
        std::string shared;
        // A full styles part, or empty. With STYLES, 1.5 under s="2" is 36:00:00 and 45902.5 under
        // s="3" is noon on 2025-09-02. Style 99 lies past the end of the list, and its cell is
        // expected as a plain number.
        std::string styles;
        // Carries the date system flag, accepted as "1" or "true". With it, serial 0 is
        // 1904-01-01. Serial 42735 is 2021-01-01, because the two systems lie 1462 days apart and
        // 42735 + 1462 = 44197 in the 1900 system.
        std::string workbook_pr;
        Texts columns;
        // One list per column and one text per data row, with "~" for an empty cell. Error values
        // and formulas without a saved result count as empty too. A gap makes a number column
        // real, so a lone 2 below an error reads "2.0".
        std::vector<Texts> values;  // per column
    };
    const Case cases[] = {
        {"rows and cells without references",
         "<row><c t=\"inlineStr\"><is><t>A</t></is></c><c t=\"inlineStr\"><is><t>B</t></is></c></row>"
         "<row><c><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c><c><v>4.5</v></c></row>",
         "", "", "", {"A", "B"}, {{"1", "3"}, {"2.0", "4.5"}}},
        {"sparse rows and columns",
         "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c></row>"
         "<row r=\"4\"><c r=\"C4\"><v>5</v></c></row>",
         "<si><t>X</t></si><si><t>Y</t></si>", "", "", {"X", "Unnamed: 1", "Y"},
         {{"~", "~", "~"}, {"~", "~", "~"}, {"~", "~", "5.0"}}},
        {"cells without references follow the previous one",
         "<row r=\"1\">" + inl("B1", "B") + "<c t=\"inlineStr\"><is><t>C</t></is></c></row>"
         "<row r=\"3\"><c r=\"B3\"><v>1</v></c><c><v>2</v></c></row><row><c><v>9</v></c></row>",
         "", "", "", {"Unnamed: 0", "B", "C"}, {{"~", "~", "9.0"}, {"~", "1.0", "~"}, {"~", "2.0", "~"}}},
        {"rich text runs without the phonetic reading",
         "<row><c t=\"s\"><v>0</v></c></row><row><c t=\"s\"><v>1</v></c></row>",
         "<si><t>Nombre</t></si><si><r><t>Ho</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">la </t></r>"
         "<rPh sb=\"0\" eb=\"1\"><t>ホ</t></rPh><phoneticPr fontId=\"1\"/></si>",
         "", "", {"Nombre"}, {{"Hola "}}},
        {"escapes of control characters and underscores",
         "<row>" + inl("A1", "T") + "</row><row><c r=\"A2\" t=\"s\"><v>0</v></c></row>"
         "<row><c r=\"A3\" t=\"s\"><v>1</v></c></row><row><c r=\"A4\" t=\"s\"><v>2</v></c></row>"
         "<row><c r=\"A5\" t=\"str\"><v>x_x0009_y</v></c></row>",
         "<si><t>ABC_x000D__x000a_DEF</t></si><si><t>_x005F_x0041_ _x00G1_ _x12</t></si>"
         "<si><t>_xD83D__xDE00_ _xDE00_</t></si>",
         "", "", {"T"}, {{"ABC\r\nDEF", "_x0041_ _x00G1_ _x12", "\xF0\x9F\x98\x80 \xEF\xBF\xBD", "x\ty"}}},
        {"entities and blanks-only texts",
         "<row><c t=\"s\"><v>1</v></c></row><row><c t=\"s\"><v>0</v></c></row>",
         "<si><t>&amp; &lt;b&gt; &#233;&#x4E2D;</t></si><si><t xml:space=\"preserve\">   </t></si>", "", "",
         {"   "}, {{"& <b> é中"}}},
        {"booleans, errors, formula results and formulas without one",
         "<row>" + inl("A1", "B") + inl("B1", "E") + inl("C1", "S") + inl("D1", "F") + "</row>"
         "<row><c r=\"A2\" t=\"b\"><v>1</v></c><c r=\"B2\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
         "<c r=\"C2\" t=\"str\"><f>\"A\"&amp;\"B\"</f><v>AB</v></c><c r=\"D2\"><f>1+1</f></c></row>"
         "<row><c r=\"A3\" t=\"b\"><v>0</v></c><c r=\"B3\"><f>2</f><v>2</v></c>"
         "<c r=\"C3\" t=\"str\"><f>\"\"</f><v></v></c><c r=\"D3\"><f>1+2</f><v>3</v></c></row>",
         "", "", "", {"B", "E", "S", "F"}, {{"True", "False"}, {"~", "2.0"}, {"AB", "~"}, {"~", "3.0"}}},
        {"inline string with a stray value",
         "<row>" + inl("A1", "ID") + "</row><row><c r=\"A2\" t=\"inlineStr\"><v>9</v><is><t>RQ1</t></is></c></row>",
         "", "", "", {"ID"}, {{"RQ1"}}},
        {"ISO dates", "<row>" + inl("A1", "F") + "</row><row><c r=\"A2\" t=\"d\"><v>2025-09-02T10:30:00Z</v></c></row>"
         "<row><c r=\"A3\" t=\"d\"><v>2025-09-03</v></c></row>",
         "", "", "", {"F"}, {{"2025-09-02 10:30:00", "2025-09-03 00:00:00"}}},
        {"number forms", "<row>" + inl("A1", "N") + "</row><row><c r=\"A2\"><v>1.5E+2</v></c></row>"
         "<row><c r=\"A3\"><v> 7 </v></c></row><row><c r=\"A4\"><v>-0.25</v></c></row>",
         "", "", "", {"N"}, {{"150.0", "7.0", "-0.25"}}},
        {"custom, built-in and unknown styles",
         "<row>" + inl("A1", "C") + inl("B1", "H") + inl("C1", "D") + inl("D1", "T") + inl("E1", "R") +
             inl("F1", "X") + "</row>"
             "<row><c r=\"A2\" s=\"1\"><v>45902</v></c><c r=\"B2\" s=\"2\"><v>1.5</v></c>"
             "<c r=\"C2\" s=\"3\"><v>45902.5</v></c><c r=\"D2\" s=\"4\"><v>0.5</v></c>"
             "<c r=\"E2\" s=\"5\"><v>45902</v></c><c r=\"F2\" s=\"99\"><v>3</v></c></row>",
         "", STYLES, "", {"C", "H", "D", "T", "R", "X"},
         {{"2025-09-02 00:00:00"}, {"36:00:00"}, {"2025-09-02 12:00:00"}, {"12:00:00"}, {"45902"}, {"3"}}},
        {"1904 date system", "<row>" + inl("A1", "F") + "</row><row><c r=\"A2\" s=\"1\"><v>0</v></c></row>"
         "<row><c r=\"A3\" s=\"1\"><v>42735</v></c></row>",
         "", STYLES, "<workbookPr date1904=\"1\"/>", {"F"}, {{"1904-01-01 00:00:00", "2021-01-01 00:00:00"}}},
        {"1904 flag written as true", "<row>" + inl("A1", "F") + "</row><row><c r=\"A2\" s=\"1\"><v>1</v></c></row>",
         "", STYLES, "<workbookPr date1904=\"true\"/>", {"F"}, {{"1904-01-02 00:00:00"}}},
        {"empty sheet data", "", "", "", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CellTable t = first_table(one_sheet_package(c.sheet_data, c.shared, c.styles, c.workbook_pr));
        EXPECT_EQ(t.columns, c.columns);
        // The loop indexes the table by the expected columns, so a differing count has to stop the
        // test here instead of reading past the end. The empty sheet has zero on both sides and
        // skips the loop.
        ASSERT_EQ(t.column_count(), c.values.size());
        for (size_t col = 0; col < c.values.size(); ++col) EXPECT_EQ(column_texts(t, col), c.values[col]);
    }
}

TEST(XlsxParts, WholeWorksheetVariants) {
    // Row 2 is wider than the header row on purpose: B2 has no header above it, so its column is
    // called "Unnamed: 1". Each variant has to deliver this same content.
    const std::string body = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>A</t></is></c></row>"
                             "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2</v></c></row>";
    struct Case {
        const char* what;
        std::string xml;
        Texts columns;
    };
    // Each variant defeats a shortcut: matching tag names without their prefix, trusting the
    // stated dimension A1, taking the line breaks between elements for content, or searching the
    // text for sheetData, which would stop at the comment first.
    const Case cases[] = {
        {"namespace prefixes",
         std::string("<x:worksheet xmlns:x=\"") + MAIN_NS +
             "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>A</x:t></x:is></x:c></x:row>"
             "<x:row r=\"2\"><x:c r=\"A2\"><x:v>1</x:v></x:c><x:c r=\"B2\"><x:v>2</x:v></x:c></x:row>"
             "</x:sheetData></x:worksheet>",
         {"A", "Unnamed: 1"}},
        {"cells beyond the stated dimension",
         std::string("<worksheet xmlns=\"") + MAIN_NS + "\"><dimension ref=\"A1\"/><sheetData>" + body +
             "</sheetData></worksheet>",
         {"A", "Unnamed: 1"}},
        {"indented with line breaks",
         std::string("<?xml version=\"1.0\"?>\r\n<worksheet xmlns=\"") + MAIN_NS +
             "\">\r\n  <sheetData>\r\n    <row r=\"1\">\r\n      <c r=\"A1\" t=\"inlineStr\">\r\n        <is><t>A</t></is>\r\n"
             "      </c>\r\n    </row>\r\n    <row r=\"2\">\n      <c r=\"A2\"><v>1</v></c>\n      <c r=\"B2\">"
             "<v>2</v></c>\n    </row>\n  </sheetData>\n</worksheet>\n",
         {"A", "Unnamed: 1"}},
        {"a sheet data name in a comment before the real one",
         std::string("<!-- sheetData --><worksheet xmlns=\"") + MAIN_NS + "\"><sheetData>" + body +
             "</sheetData></worksheet>",
         {"A", "Unnamed: 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackageParts package;
        package.sheets.emplace_back("Hoja1", c.xml);
        CellTable t = first_table(make_package(package));
        EXPECT_EQ(t.columns, c.columns);
        // Checking the second column is what shows that nothing was cut off, since B2 lies outside
        // the stated dimension and has no header.
        EXPECT_EQ(column_texts(t, 1), (Texts{"2"}));
    }
}

TEST(XlsxParts, PackageLayoutVariants) {
    const std::string sheet = worksheet_xml("<row><c t=\"inlineStr\"><is><t>A</t></is></c></row>");
    // This and rels_head are opening tags only. Each case appends the content and the matching
    // closing tag.
    const std::string wb_head = std::string("<workbook xmlns=\"") + MAIN_NS + "\" xmlns:r=\"" + REL_NS + "\">";
    const std::string rels_head =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // The relationship type, not the target path, marks a sheet as a worksheet. The macro sheet
    // case relies on this.
    const std::string ws_type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
    struct Case {
        const char* what;
        Parts parts;
        Texts names;
    };
    // Targets are resolved against the xl folder: ./x/../worksheets/a.xml becomes
    // xl/worksheets/a.xml, while a leading slash starts at the package root. Hoja.xml has to match
    // HOJA.xml, so case is ignored. Without relationships the name comes from sheetId, so id 2
    // means sheet2.xml although it is the first sheet listed. The macro sheet's target is not
    // among the parts, so it must be skipped without being opened.
    const Case cases[] = {
        {"absolute targets and an upper-case part name",
         {{"xl/workbook.xml", wb_head + "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"r1\"/></sheets></workbook>"},
          {"xl/_rels/workbook.xml.rels",
           rels_head + "<Relationship Id=\"r1\" Type=\"" + ws_type + "\" Target=\"/xl/worksheets/Hoja.xml\"/>" +
               "</Relationships>"},
          {"xl/worksheets/HOJA.xml", sheet}},
         {"S"}},
        {"targets with dot segments",
         {{"xl/workbook.xml", wb_head + "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"r1\"/></sheets></workbook>"},
          {"xl/_rels/workbook.xml.rels",
           rels_head + "<Relationship Id=\"r1\" Type=\"" + ws_type + "\" Target=\"./x/../worksheets/a.xml\"/>" +
               "</Relationships>"},
          {"xl/worksheets/a.xml", sheet}},
         {"S"}},
        {"no workbook relationships: conventional part names",
         {{"xl/workbook.xml", wb_head + "<sheets><sheet name=\"T\" sheetId=\"2\" r:id=\"rId9\"/></sheets></workbook>"},
          {"xl/worksheets/sheet2.xml", sheet}},
         {"T"}},
        {"macro and dialog sheets are not tables",
         {{"xl/workbook.xml", wb_head + "<sheets><sheet name=\"M\" sheetId=\"1\" r:id=\"r1\"/>"
                                        "<sheet name=\"W\" sheetId=\"2\" r:id=\"r2\"/></sheets></workbook>"},
          {"xl/_rels/workbook.xml.rels",
           rels_head +
               "<Relationship Id=\"r1\" Type=\"http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet\" "
               "Target=\"macrosheets/sheet1.xml\"/>"
               "<Relationship Id=\"r2\" Type=\"" + ws_type + "\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
          {"xl/worksheets/sheet1.xml", sheet}},
         {"W"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RawSheet> sheets = read_xlsx_sheets(make_zip(c.parts));
        Texts names;
        for (const RawSheet& s : sheets) names.push_back(s.name);
        EXPECT_EQ(names, c.names);
        // The last check reads sheets[0], so an empty result must end the test before it.
        ASSERT_FALSE(sheets.empty());
        EXPECT_EQ(build_cell_table(sheets[0]).columns, (Texts{"A"}));
    }
}

TEST(XlsxParts, SharedStringsServeEverySheetOnce) {
    PackageParts package;
    package.sheets.emplace_back("Uno", worksheet_xml("<row><c t=\"s\"><v>0</v></c></row><row><c t=\"s\"><v>1</v></c></row>"
                                                  "<row><c t=\"s\"><v>0</v></c></row>"));
    package.sheets.emplace_back("Dos", worksheet_xml("<row><c t=\"s\"><v>2</v></c></row><row><c t=\"s\"><v>0</v></c></row>"));
    package.shared_strings = shared_strings_xml("<si><t>Fecha</t></si><si><t>REC-901</t></si><si><t>Importe</t></si>"
                                             "<si><t>sin uso</t></si>");
    std::vector<RawSheet> sheets = read_xlsx_sheets(make_package(package));
    ASSERT_EQ(sheets.size(), 2u);
    // Each sheet's pool holds the strings it uses, once each.
    EXPECT_EQ(sheets[0].texts, (Texts{"Fecha", "REC-901"}));
    // The pool follows the order of first use in the sheet, not the shared table: index 2 comes
    // first here, so Importe precedes Fecha. The unused fourth string appears in neither pool.
    EXPECT_EQ(sheets[1].texts, (Texts{"Importe", "Fecha"}));
    CellTable one = build_cell_table(sheets[0]), two = build_cell_table(sheets[1]);
    EXPECT_EQ(one.columns, (Texts{"Fecha"}));
    // Fecha is both the header and the last value, so a string held once in the pool can still
    // serve several cells.
    EXPECT_EQ(column_texts(one, 0), (Texts{"REC-901", "Fecha"}));
    EXPECT_EQ(two.columns, (Texts{"Importe"}));
    EXPECT_EQ(column_texts(two, 0), (Texts{"Fecha"}));
}

// Parts of several megabytes are read in slices; every row must come through
// whole, whatever slice it falls in.
TEST(XlsxParts, LargePartsReadCompletely) {
    // The padding brings the shared strings over the 4 MiB checked below. An item has about 48
    // bytes without it, or 1.9 MB for 40000 items, and about 112 bytes with it, or 4.5 MB.
    const std::string PAD(64, '.');
    // Both spellings are run in full, because a prefix changes each tag that has to be found in
    // the slices.
    for (std::string p : {"", "x:"}) {
        SCOPED_TRACE("prefix '" + p + "'");
        const int rows = 40000;
        // Wraps content in an element with the current prefix. Attributes must bring their own
        // leading space, and nothing is escaped.
        auto el = [&](const std::string& name, const std::string& attrs, const std::string& content) {
            return "<" + p + name + attrs + ">" + content + "</" + p + name + ">";
        };
        auto inline_cell = [&](const std::string& ref, const std::string& text) {
            return el("c", " r=\"" + ref + "\" t=\"inlineStr\"", el("is", "", el("t", "", text)));
        };
        std::string items;
        for (int i = 0; i < rows; ++i) items += el("si", "", el("t", "", "cadena número " + std::to_string(i) + " con relleno" + PAD));
        std::string data = el("row", " r=\"1\"", inline_cell("A1", "S") + inline_cell("B1", "N") + inline_cell("C1", "I"));
        for (int i = 0; i < rows; ++i) {
            // Row 1 holds the headers, so data row i is sheet row i + 2. Its A cell points at
            // string rows - 1 - i: the first row uses string 39999 and the last uses string 0. A
            // reader that paired strings with rows by position would be caught.
            const std::string r = std::to_string(i + 2);
            data += el("row", " r=\"" + r + "\"",
                       el("c", " r=\"A" + r + "\" t=\"s\"", el("v", "", std::to_string(rows - 1 - i))) +
                           el("c", " r=\"B" + r + "\"", el("v", "", std::to_string(i) + ".5")) +
                           inline_cell("C" + r, "t" + std::to_string(i)));
        }
        // Keeps the test honest: if rows or padding were reduced, the parts could become too small
        // to be sliced, and the test would pass without covering that path.
        ASSERT_GT(data.size(), 4u << 20);
        ASSERT_GT(items.size(), 4u << 20);
        // The attribute value is left open here. MAIN_NS and the closing quote are added where the
        // root elements are built.
        const std::string ns = p.empty() ? " xmlns=\"" : " xmlns:x=\"";
        PackageParts package;
        package.sheets.emplace_back("Grande", el("worksheet", ns + MAIN_NS + "\"", el("sheetData", "", data)));
        package.shared_strings = el("sst", ns + MAIN_NS + "\"", items);
        CellTable t = first_table(make_package(package));
        ASSERT_EQ(t.columns, (Texts{"S", "N", "I"}));
        ASSERT_EQ(t.row_count(), static_cast<size_t>(rows));
        int bad = 0;
        for (int i = 0; i < rows; ++i) {
            // std::get throws if the cell holds another type, so a wrong type fails the test as
            // well. Comparing doubles with == is exact here, because i + 0.5 has an exact binary
            // form at this size.
            bool ok = std::get<std::string>(t.raw_cell(i, 0)) ==
                          "cadena número " + std::to_string(rows - 1 - i) + " con relleno" + PAD &&
                      std::get<double>(t.raw_cell(i, 1)) == i + 0.5 &&
                      std::get<std::string>(t.raw_cell(i, 2)) == "t" + std::to_string(i);
            // Each bad row is counted, but only the first four are reported, so a general failure
            // does not print 40000 messages. The check after the loop shows the total.
            if (!ok && ++bad < 5) ADD_FAILURE() << "row " << i << " read wrong";
        }
        EXPECT_EQ(bad, 0);
    }
}

// ---------------------------------------------------------------------------
// Damaged and hostile input.

TEST(XlsxMalformed, FailsWithAClearError) {
    const std::filesystem::path dir = scratch_dir();
    const std::filesystem::path good_path = dir / "bueno.xlsx";
    {
        lxw_workbook* wb = workbook_new(good_path.c_str());
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        for (int r = 0; r < 200; ++r) worksheet_write_string(ws, r, 0, ("texto " + std::to_string(r)).c_str(), nullptr);
        ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    }
    // A ZIP file keeps its directory at the end, closed by a record of at least 22 bytes. Cutting
    // 10 bytes damages that record alone, while cutting half also removes entry data.
    const std::string good = read_bytes(good_path);
    const std::string wb_head = std::string("<workbook xmlns=\"") + MAIN_NS + "\" xmlns:r=\"" + REL_NS + "\">";
    auto with_sheet = [](const std::string& data, const std::string& shared = "") {
        return one_sheet_package(data, shared);
    };
    struct Case {
        const char* what;
        std::string bytes;
        // Text that must occur in the error message, usually the offending value or part name. An
        // empty string is found in any message, so the two cut archives only need to fail with
        // some non-empty text.
        const char* message_part;
    };
    // The limits are tested one step outside: XFD is the last column and 1048576 the last row, so
    // XFE1 and A1048577 are refused. Row 99999999999 does not even fit in 32 bits, and 1e999 is
    // beyond the range of a double. With no relationships part, sheetId 7 leads to the name
    // sheet7.xml, which the error must mention.
    const Case cases[] = {
        {"no bytes", "", "libro de Excel"},
        {"not a zip", "Fecha;Importe\n02/09/2025;100\n", "ZIP"},
        {"truncated zip", good.substr(0, good.size() / 2), ""},
        {"zip cut at the end", good.substr(0, good.size() - 10), ""},
        {"zip without a workbook", make_zip({{"hola.txt", "hola"}}), "xl/workbook.xml"},
        {"workbook that is not XML", make_zip({{"xl/workbook.xml", "<workbook><sheets>"}}), "XML"},
        {"workbook of another kind", make_zip({{"xl/workbook.xml", "<document/>"}}), "workbook.xml"},
        {"missing sheet part",
         make_zip({{"xl/workbook.xml", wb_head + "<sheets><sheet name=\"S\" sheetId=\"7\" r:id=\"x\"/></sheets></workbook>"}}),
         "sheet7.xml"},
        {"sheet with no relationship",
         make_zip({{"xl/workbook.xml", wb_head + "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rX\"/></sheets></workbook>"},
                   {"xl/_rels/workbook.xml.rels",
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"r1\" Type=\"a/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"}}),
         "'S'"},
        {"shared string index out of range", with_sheet("<row><c t=\"s\"><v>5</v></c></row>", "<si><t>a</t></si>"),
         "cadena compartida"},
        {"shared string index without shared strings", with_sheet("<row><c t=\"s\"><v>0</v></c></row>"),
         "cadena compartida"},
        {"shared string index not a number", with_sheet("<row><c t=\"s\"><v>-1</v></c></row>", "<si><t>a</t></si>"),
         "cadena compartida"},
        {"broken sheet XML", with_sheet("<row><c><v>1</v></row>"), "XML"},
        {"cell reference of row 0", with_sheet("<row><c r=\"A0\"><v>1</v></c></row>"), "A0"},
        {"cell reference beyond the columns", with_sheet("<row><c r=\"XFE1\"><v>1</v></c></row>"), "XFE1"},
        {"cell reference beyond the rows", with_sheet("<row><c r=\"A1048577\"><v>1</v></c></row>"), "A1048577"},
        {"row number 0", with_sheet("<row r=\"0\"><c><v>1</v></c></row>"), "fila"},
        {"row number beyond the sheet", with_sheet("<row r=\"99999999999\"><c><v>1</v></c></row>"), "fila"},
        {"number that is not one", with_sheet("<row><c><v>12abc</v></c></row>"), "12abc"},
        {"number that is infinite", with_sheet("<row><c><v>1e999</v></c></row>"), "1e999"},
        {"boolean that is not one", with_sheet("<row><c t=\"b\"><v>2</v></c></row>"), "lógico"},
        {"unknown cell type", with_sheet("<row><c t=\"q\"><v>2</v></c></row>"), "'q'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // The error must come from reading itself, before any table is built. Only
            // std::runtime_error is caught: a std::out_of_range, for instance, is a logic_error,
            // so it would escape and fail the test.
            std::vector<RawSheet> sheets = read_xlsx_sheets(c.bytes);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()), "");
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
}

TEST(XlsxMalformed, RefusesAnEntryThatExpandsLikeABomb) {
    // Blanks compress more than a thousandfold: a 80 MiB sheet part from a few
    // dozen kilobytes is refused before it is inflated.
    std::string sheet = worksheet_xml("");
    // The blanks go in just before the closing tag, which relies on worksheet_xml ending in
    // exactly that tag. The XML stays well formed, so size is the only reason to refuse it.
    sheet.insert(sheet.size() - std::string("</worksheet>").size(), std::string(80u << 20, ' '));
    PackageParts package;
    package.sheets.emplace_back("Hoja1", sheet);
    const std::string bytes = make_package(package);
    // Confirms the premise: 83886080 / 1000 allows at most 83885 bytes. DEFLATE reaches about 1032
    // to 1, so the archive can pass this check, but only narrowly.
    ASSERT_LT(bytes.size(), (80u << 20) / 1000);
    try {
        read_xlsx_sheets(bytes);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // Looking for this word separates the intended refusal from some other failure, such as a
        // parse error or one from the zip writer's output.
        EXPECT_NE(std::string(e.what()).find("bomba"), std::string::npos) << e.what();
    }
}

// ---------------------------------------------------------------------------
// Real workbooks from other readers' test suites, read through the whole
// reading path (header-row detection included).

TEST(XlsxFixtures, ReadAsTheirContentsAndOurRulesSay) {
    struct Sheet {
        std::string name;
        Texts columns;
        // Left empty when the sheet has no data rows, even if it has headers, as with issue5 and
        // its single header 0.5.
        std::vector<Texts> values;  // per column
    };
    struct Case {
        const char* file;
        std::vector<Sheet> sheets;  // the first ones, in order
        // May exceed the number of sheets described: errors.xlsx has three, of which only the
        // first is compared.
        size_t sheet_count;         // all of them
    };
    // Header cells become text whatever their type, so a date can name a column, and a repeated
    // name gets a suffix, as in 1904-01-02.1. The two calamine date files use different date
    // systems but must give identical tables. In the 1904 file, serial 111 is 111 days after
    // 1904-01-01, which is 1904-04-21.
    const Case cases[] = {
        {"calamine/date.xlsx",
         {{"Sheet1", {"2021-01-01 00:00:00", "15"}, {{"2021-01-02 00:00:00", "255:10:10"}, {"16", "17"}}}}, 1},
        {"calamine/date_1904.xlsx",
         {{"Sheet1", {"2021-01-01 00:00:00", "15"}, {{"2021-01-02 00:00:00", "255:10:10"}, {"16", "17"}}}}, 1},
        {"sheetjs/1904/1904.xlsx",
         {{"Sheet1",
           {"1", "1904-01-02 00:00:00", "1904-01-02", "1904-01-02.1"},
           {{"11", "111", "1111", "11111"},
            {"1904-01-12 00:00:00", "1904-04-21 00:00:00", "1907-01-16 00:00:00", "1934-06-03 00:00:00"},
            {"1904-01-12", "1904-04-21", "1907-01-16", "1934-06-03"},
            {"1904-01-12", "1904-04-21", "1907-01-16", "1934-06-03"}}}},
         1},
        {"calamine/errors.xlsx", {{"Feuil1", {"Unnamed: 0"}, {{"~", "~", "~", "~", "~", "~"}}}}, 3},
        {"calamine/empty_sheet.xlsx", {{"Sheet1", {}, {}}}, 1},
        {"calamine/issues.xlsx",
         {{"datatypes", {"1"}, {{"1.5", "ab", "False", "test", "2016-10-20 00:00:00"}}},
          {"Sheet1", {"Unnamed: 0"}, {{"0"}}},
          {"issue2", {"1", "a"}, {{"2", "3"}, {"b", "c"}}},
          {"issue5", {"0.5"}, {}},
          {"issue6", {"1"}, {{"2", "ab", "False"}}},
          {"spc_chrs", {"&"}, {{"<", ">", "aaa ' aaa", "\"", "☺", "֍", "àâéêèçöïî«»"}}}},
         6},
        {"calamine/merge_cells.xlsx",
         {{"Sheet1", {"Row Merge", "Unnamed: 1", "Not Merged"}, {{"Column Merge"}, {"Chunk Merged"}, {"~"}}}}, 1},
        {"calamine/has_x000D_inline.xlsx", {{"Sheet1", {"ABC\r\nDEF"}, {}}}, 1},
        {"calamine/issue221.xlsm", {{"Sheet1", {"Cell_A1", "Cell_B1"}, {{"Cell_A2"}, {"Cell_B2"}}}}, 1},
        {"calamine/header-row.xlsx",
         {{"Sheet1",
           {"Unnamed: 0", "Unnamed: 1", "Unnamed: 2", "Unnamed: 3"},
           {{"~", "~", "~", "~", "~", "~", "~", "Columns", "put data here"},
            {"~", "~", "~", "~", "~", "~", "~", "Column A", "1"},
            {"~", "Note 1", "~", "~", "~", "~", "~", "Column B", "2"},
            {"~", "~", "~", "~", "~", "~", "~", "Column C", "3"}}}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = fixture(c.file);
        if (!std::filesystem::exists(path)) SKIP_NOT_INSTALLABLE() << "fixture not present: " << path;
        // Unlike first_table, this starts from a path and returns finished tables paired with
        // their sheet names.
        SheetSet set = read_excel_file_path(path);
        EXPECT_EQ(set.size(), c.sheet_count);
        // The count above may fail and let the test go on, but too few sheets must stop it,
        // because the loop indexes set.sheets by the expected entries.
        ASSERT_GE(set.size(), c.sheets.size());
        for (size_t i = 0; i < c.sheets.size(); ++i) {
            const auto& [name, table] = set.sheets[i];
            const Sheet& want = c.sheets[i];
            SCOPED_TRACE(want.name);
            EXPECT_EQ(name, want.name);
            EXPECT_EQ(table.columns, want.columns);
            // An empty list cannot go through the column check below: a sheet with one header and
            // no rows has one column, not zero. Only the absence of rows is checked for it.
            if (want.values.empty()) {
                EXPECT_EQ(table.row_count(), 0u);
                continue;
            }
            ASSERT_EQ(table.column_count(), want.values.size());
            for (size_t col = 0; col < want.values.size(); ++col) EXPECT_EQ(column_texts(table, col), want.values[col]);
        }
    }
}

TEST(XlsxFixtures, SparseFormulaCellsAndInlineStringsWithValues) {
    {
        const std::string path = fixture("calamine/formula.issue.xlsx");
        if (!std::filesystem::exists(path)) SKIP_NOT_INSTALLABLE() << "fixture not present: " << path;
        // The table is held by value, so it outlives the temporary set it is taken from. The at
        // call throws if there are no sheets.
        CellTable t = read_excel_file_path(path).sheets.at(0).second;
        ASSERT_EQ(t.column_count(), 10u);
        EXPECT_EQ(t.columns[0], "23");
        EXPECT_EQ(t.columns[2], "23.1");
        EXPECT_EQ(t.row_count(), 13u);  // G13 and J14 hold the last values
        // Row 1 supplies the headers, so G13 is data row 11 and column 6, and J14 is data row 12
        // and column 9, the last of the 13 rows.
        EXPECT_EQ(workbook_files::cell_text(t.raw_cell(11, 6)), "2.0");
        EXPECT_EQ(workbook_files::cell_text(t.raw_cell(12, 9)), "US");
    }
    {
        const std::string path = fixture("calamine/inlineStr_with_value.xlsx");
        if (!std::filesystem::exists(path)) SKIP_NOT_INSTALLABLE() << "fixture not present: " << path;
        CellTable t = read_excel_file_path(path).sheets.at(0).second;
        // Columns 3 and 4 are read below, so at least five must exist.
        ASSERT_GE(t.column_count(), 5u);
        EXPECT_EQ(t.columns[4], "ID");
        // The cell has both a stray value and an inline string, and the inline string must win, as
        // in the assembled case with RQ1.
        EXPECT_EQ(workbook_files::cell_text(t.raw_cell(0, 4)), "RQ11610");
        // D2 holds the text "1.", which reads in full as a number.
        EXPECT_EQ(t.kinds[3], ColumnKind::real);
        EXPECT_EQ(workbook_files::cell_text(t.raw_cell(0, 3)), "1.0");
    }
}
