/*
 * Checks that read_xlsb_sheets turns the binary parts of an .xlsb package into RawSheet grids, and
 * that damaged input ends in std::runtime_error. One group of tests reads fixture workbooks and
 * compares cells, tables and sheet order with fixed values or with the .xlsx and .xls copies of
 * the same workbook. Another assembles packages in memory: small helpers produce record bytes,
 * these are joined into parts, and make_zip wraps the parts before the reader sees them. Results
 * are mostly compared as short strings made by describe, or as columns of the table that
 * build_cell_table derives from a raw sheet. The last group unpacks fixtures, damages one part at
 * a time and zips them again. The tests share no mutable state, so they can run in any order.
 */
#include "workbook/xlsb_reader.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <tuple>

#include "workbook/workbook_reader.h"
#include "workbook/xls_reader.h"
#include "workbook/xlsx_reader.h"
#include "support/xlsb_builder.h"
#include "support/raw_fixtures.h"
#include "support/workbook_files.h"
#include "support/skip_reasons.h"

using namespace recon;
using raw_fixtures::fixture_path;
using raw_fixtures::raw_at;
using workbook_files::cell_text;
using workbook_files::column_texts;

namespace {

// ---------------------------------------------------------------------------
// Helpers

// "n:<number>", "s:<text>", "b:1"/"b:0", "e", or "-" for no cell. Numbers of
// .xlsb cells never carry a date or time style.
std::string describe(const RawSheet& s, uint32_t row, uint32_t col) {
    // A null result means that the sheet holds no cell at this position, which is kept apart from
    // a stored cell of kind empty.
    const RawCell* c = raw_at(s, row, col);
    if (!c) return "-";
    switch (c->kind) {
        case RawKind::number:
            // A number with any style but general gets the prefix "styled:", so it cannot match an
            // expected "n:" value. This lets a plain string comparison also check that the reader
            // attached no date or time style.
            return (c->style == NumberStyle::general ? "n:" : "styled:") + format_real(c->number);
        // A text cell holds only an index into its sheet's texts, so it must be looked up in the
        // sheet it came from. at() throws on a bad index instead of reading past the end.
        case RawKind::text: return "s:" + s.texts.at(c->text);
        case RawKind::boolean: return c->boolean ? "b:1" : "b:0";
        case RawKind::error: return "e";
        case RawKind::empty: return "empty";
    }
    return "?";
}

std::vector<std::string> sheet_names(const std::vector<RawSheet>& sheets) {
    std::vector<std::string> out;
    for (const RawSheet& s : sheets) out.push_back(s.name);
    return out;
}

// Returns a reference into the caller's vector, so it must not be used after that vector is gone.
// A missing name throws, which ends the test with a message rather than giving an empty sheet to
// compare.
const RawSheet& sheet_named(const std::vector<RawSheet>& sheets, const std::string& name) {
    for (const RawSheet& s : sheets)
        if (s.name == name) return s;
    throw std::runtime_error("no sheet " + name);
}

// BIFF12 records: type in one or two 7-bit groups, size in up to four.
using xlsb_builder::u16;
using xlsb_builder::u32;
using xlsb_builder::u8;
using xlsb_builder::wide;
std::string rec(uint32_t type, const std::string& data) { return xlsb_builder::record(type, data); }
// Copies the eight bytes in the host's order, which gives the little-endian doubles of the format
// on a little-endian machine.
std::string f64(double d) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &d, 8);
    return s;
}
// The common start of a cell record: the column and a zero field. There is no row in it, so a cell
// belongs to the row of the last row_header before it, and a test must write that header first.
std::string cell(uint32_t col) { return u32(col) + u32(0); }
std::string row_header(uint32_t row) { return rec(0, u32(row) + u32(0) + u16(300) + u16(0) + u8(0)); }
// The relationship id comes before the sheet name. The id is what ties the sheet to its part,
// through the matching entry in the workbook's .rels file.
std::string bundle_sheet(const std::u16string& name, const std::u16string& rel_id) {
    return rec(156, u32(0) + u32(1) + wide(rel_id) + wide(name));
}

const char* const REL_BASE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Each tuple is id, type and target, where type is just the last word of the relationship URI and
// REL_BASE supplies the rest. Values go into the XML unescaped, so they must not contain quotes,
// ampersands or angle brackets.
std::string rels_xml(const std::vector<std::tuple<std::string, std::string, std::string>>& rels) {
    std::string out =
        "<?xml version=\"1.0\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const auto& [id, type, target] : rels)
        out += "<Relationship Id=\"" + id + "\" Type=\"" + REL_BASE + type + "\" Target=\"" + target + "\"/>";
    return out + "</Relationships>";
}

// A one-sheet package "Hoja1" with the given worksheet records and shared strings.
std::string one_sheet_xlsb(const std::string& sheet_records, const std::vector<std::u16string>& shared = {},
                           bool date1904 = false) {
    std::string sst =
        rec(159, u32(static_cast<uint32_t>(shared.size())) + u32(static_cast<uint32_t>(shared.size())));
    // The position in shared is the index that a type 7 cell record carries: with {"cero",
    // "uno—1"}, index 1 selects the second string.
    for (const auto& s : shared) sst += rec(19, u8(0) + wide(s));
    sst += rec(160, "");
    // The date1904 flag travels as the lowest bit of the first field of record 153, and it is the
    // only thing here that tells the reader which date system applies.
    std::string wb = rec(131, "") + rec(153, u32(date1904 ? 1 : 0) + u32(0) + wide(u"")) + rec(143, "") +
                     bundle_sheet(u"Hoja1", u"rId1") + rec(144, "") + rec(132, "");
    // There is no _rels/.rels in this package, so the reader has to find the workbook part at its
    // usual name, xl/workbook.bin. The sheet records go in whole between 145 and 146, so merge
    // records passed by a test land there too.
    return workbook_files::make_zip({
        {"xl/workbook.bin", wb},
        {"xl/_rels/workbook.bin.rels", rels_xml({{"rId1", "worksheet", "worksheets/sheet1.bin"},
                                                 {"rId2", "sharedStrings", "sharedStrings.bin"}})},
        {"xl/worksheets/sheet1.bin",
         rec(129, "") + rec(145, "") + sheet_records + rec(146, "") + rec(130, "")},
        {"xl/sharedStrings.bin", sst},
    });
}

// Every entry of a ZIP package, by name.
std::map<std::string, std::string> unzip_all(const std::string& bytes) {
    std::map<std::string, std::string> out;
    zip_error_t err;
    zip_error_init(&err);
    // The 0 leaves ownership of the buffer with the caller: libzip reads straight from bytes,
    // which must stay alive until the archive is discarded below.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
    if (!za) {
        // A successful open takes over the source, but a failed one does not, so it is freed here
        // and only here.
        if (src) zip_source_free(src);
        zip_error_fini(&err);
        throw std::runtime_error("cannot open test package");
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        std::string data(static_cast<size_t>(st.size), '\0');
        // An empty entry has nothing to read and stays in the map as an empty string.
        if (st.size) zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        out[st.name] = data;
    }
    // Drops the archive without writing anything and releases the source along with it. The
    // entries were copied into out, so the result does not depend on bytes afterwards.
    zip_discard(za);
    zip_error_fini(&err);
    return out;
}

// ---------------------------------------------------------------------------
// Real files

TEST(XlsbFixtures, SheetsAreTheWorksheetsInWorkbookOrder) {
    struct Case {
        const char* file;
        std::vector<std::string> names;
    };
    // Names are compared as whole lists, so an extra sheet, a missing one or a changed order fails
    // the case.
    const Case cases[] = {
        // Hidden and very hidden worksheets are worksheets; the chart sheet is not.
        {"calamine/any_sheets.xlsb", {"Visible", "Hidden", "VeryHidden"}},
        // This copy lists issue2 before Sheet1 (the .xlsx has them the other way round).
        {"calamine/issues.xlsb", {"datatypes", "issue2", "Sheet1", "issue5", "issue6", "spc_chrs"}},
        {"calamine/issue_182.xlsb", {"formula_vals"}},
        {"sheetjs/ErrorTypes.xlsb", {"RawErrors"}},
        {"sheetjs/formula_stress_test.xlsb",
         {"Database", "Date", "Engineering", "Finance", "Information", "Logical", "Lookup", "Math",
          "Statistical", "Text"}},
        {"sheetjs/1904/1904.xlsb", {"Sheet1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LOAD_FIXTURE(bytes, c.file);
        EXPECT_EQ(sheet_names(read_xlsb_sheets(bytes)), c.names);
    }
}

// Cell formats are not consulted: date cells read as their serial numbers.
TEST(XlsbFixtures, DatesStaySerialNumbers) {
    struct Case {
        const char* file;
        bool date1904;
        size_t col;
        const char* header;
        std::vector<std::string> values;
    };
    // The first row becomes the header, so the expected values start at the second. A column that
    // contains a fraction shows its whole numbers with a decimal (44198.0), while a column of
    // integers does not (16). The two date files hold the same day under different date systems:
    // 44197 - 42735 = 1462 days, the distance between the 1900 and 1904 epochs. The reader reports
    // the flag and leaves the serial number unshifted.
    const Case cases[] = {
        {"calamine/date.xlsb", false, 0, "44197", {"44198.0", "10.6320601851852"}},
        {"calamine/date.xlsb", false, 1, "15", {"16", "17"}},
        {"calamine/date_1904.xlsb", true, 0, "42735", {"42736.0", "10.6320601851852"}},
        {"sheetjs/1904/1904.xlsb", true, 1, "1.1", {"11", "111", "1111", "11111"}},
        // Cached TEXT() results keep the dates the file computed.
        {"sheetjs/1904/1904.xlsb",
         true,
         2,
         "1904-01-02",
         {"1904-01-12", "1904-04-21", "1907-01-16", "1934-06-03"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " column " + std::to_string(c.col));
        LOAD_FIXTURE(bytes, c.file);
        std::vector<RawSheet> sheets = read_xlsb_sheets(bytes);
        ASSERT_FALSE(sheets.empty());
        EXPECT_EQ(sheets[0].date1904, c.date1904);
        for (const RawCell& cell : sheets[0].cells) EXPECT_EQ(cell.style, NumberStyle::general);
        CellTable t = build_cell_table(sheets[0]);
        // Stops the test before the lines below index a column that does not exist.
        ASSERT_LT(c.col, t.column_count());
        EXPECT_EQ(t.columns[c.col], c.header);
        EXPECT_EQ(column_texts(t, c.col), c.values);
    }
}

TEST(XlsbFixtures, FormulaCachesSharedAndInlineStrings) {
    struct Case {
        const char* file;
        const char* sheet;
        uint32_t row, col;
        const char* expected;
    };
    // Rows and columns count from zero in the raw sheet, so row 0 is the first row itself and not
    // yet a table header.
    const Case cases[] = {
        {"calamine/issue_182.xlsb", "formula_vals", 0, 0, "n:3.0"},
        {"calamine/issue_182.xlsb", "formula_vals", 1, 0, "s:Ab"},
        {"calamine/issue_182.xlsb", "formula_vals", 2, 0, "b:0"},
        {"calamine/issues.xlsb", "issue6", 0, 0, "n:1.0"},
        {"calamine/issues.xlsb", "issue6", 2, 0, "s:ab"},
        {"calamine/issues.xlsb", "issue6", 3, 0, "b:0"},
        {"calamine/issues.xlsb", "issue5", 0, 0, "n:0.5"},
        {"calamine/issues.xlsb", "issue2", 1, 1, "s:b"},
        {"calamine/issues.xlsb", "Sheet1", 1, 0, "n:0.0"},
        {"calamine/issues.xlsb", "datatypes", 3, 0, "b:0"},
        {"calamine/issues.xlsb", "datatypes", 5, 0, "n:42663.0"},
        {"calamine/issues.xlsb", "spc_chrs", 0, 0, "s:&"},
        {"calamine/issues.xlsb", "spc_chrs", 3, 0, "s:aaa ' aaa"},
        {"calamine/issues.xlsb", "spc_chrs", 5, 0, "s:☺"},
        {"calamine/issues.xlsb", "spc_chrs", 6, 0, "s:֍"},
        {"calamine/issues.xlsb", "spc_chrs", 7, 0, "s:àâéêèçöïî«»"},
        {"sheetjs/formula_stress_test.xlsb", "Text", 1, 1, "s:Foobarbazqux"},
        {"sheetjs/formula_stress_test.xlsb", "Logical", 1, 1, "b:0"},
        {"sheetjs/formula_stress_test.xlsb", "Logical", 2, 1, "b:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.sheet + " " + std::to_string(c.row) + "," +
                     std::to_string(c.col));
        LOAD_FIXTURE(bytes, c.file);
        // sheet_named returns a reference into the temporary vector. That works because describe
        // returns its own string before the vector is destroyed at the end of the expression.
        EXPECT_EQ(describe(sheet_named(read_xlsb_sheets(bytes), c.sheet), c.row, c.col), c.expected);
    }
}

TEST(XlsbFixtures, ErrorCellsAreMissing) {
    LOAD_FIXTURE(bytes, "sheetjs/ErrorTypes.xlsb");
    std::vector<RawSheet> sheets = read_xlsb_sheets(bytes);
    ASSERT_EQ(sheets.size(), 1u);
    // Row 0 is the header, so the error cells are rows 1 to 7. In the raw sheet they are still
    // cells of kind error; only the table built from it shows them as missing, written "~".
    for (uint32_t r = 1; r <= 7; ++r) EXPECT_EQ(describe(sheets[0], r, 0), "e") << r;
    CellTable t = build_cell_table(sheets[0]);
    EXPECT_EQ(t.columns[0], "Error");
    EXPECT_EQ(column_texts(t, 0), (std::vector<std::string>{"~", "~", "~", "~", "~", "~", "~", "#WTF", "123",
                                                            "foo", "41923", "True", "array"}));
    EXPECT_EQ(t.columns[8], "ISNA");
    std::vector<std::string> isna = column_texts(t, 8);
    ASSERT_EQ(isna.size(), 13u);
    // Table row r is sheet row r + 1, so r == 6 is sheet row 7, the last of the error cells
    // checked above. The other twelve rows must give False, a cached boolean and not a missing
    // value.
    for (size_t r = 0; r < isna.size(); ++r) EXPECT_EQ(isna[r], r == 6 ? "True" : "False") << r;
}

// The same workbook saved in the three formats gives the same grid: .xls and
// .xlsx the same tables, .xlsb the same cells except that numbers formatted
// as dates or times stay plain numbers.
TEST(XlsbFixtures, SameWorkbookInThreeFormats) {
    const char* stems[] = {"calamine/date", "calamine/date_1904", "calamine/issues", "sheetjs/1904/1904"};
    for (const char* stem : stems) {
        SCOPED_TRACE(stem);
        std::string base = stem;
        LOAD_FIXTURE(xlsx, base + ".xlsx");
        LOAD_FIXTURE(xls, base + ".xls");
        LOAD_FIXTURE(xlsb, base + ".xlsb");

        SheetSet from_xlsx = read_excel_file(xlsx, "libro.xlsx");
        SheetSet from_xls = read_excel_file(xls, "libro.xls");
        for (const auto& [name, table] : from_xls.sheets) {
            SCOPED_TRACE("xls " + name);
            const CellTable* other = from_xlsx.find(name);
            // The table is dereferenced right after this, so a missing sheet has to end the test
            // here. The equal column and row counts asserted next likewise make the column loop
            // meaningful.
            ASSERT_NE(other, nullptr);
            ASSERT_EQ(table.columns, other->columns);
            ASSERT_EQ(table.kinds, other->kinds);
            ASSERT_EQ(table.row_count(), other->row_count());
            for (size_t c = 0; c < table.column_count(); ++c)
                EXPECT_EQ(column_texts(table, c), column_texts(*other, c)) << table.columns[c];
        }

        std::vector<RawSheet> raw_xlsx = read_xlsx_sheets(xlsx);
        std::vector<RawSheet> raw_xlsb = read_xlsb_sheets(xlsb);
        ASSERT_EQ(raw_xlsb.size(), raw_xlsx.size());
        for (const RawSheet& a : raw_xlsx) {
            SCOPED_TRACE("xlsb " + a.name);
            // Sheets are paired by name and not by position, because the formats may store them in
            // a different order, as the issues workbook does.
            const RawSheet& b = sheet_named(raw_xlsb, a.name);
            EXPECT_EQ(a.date1904, b.date1904);
            size_t compared = 0;
            for (const RawCell& ca : a.cells) {
                SCOPED_TRACE(std::to_string(ca.row) + "," + std::to_string(ca.col));
                const RawCell* cb = raw_at(b, ca.row, ca.col);
                // An .xlsx cell without a value may have no counterpart in the .xlsb sheet, so it
                // is neither compared nor counted.
                if (ca.kind == RawKind::empty) continue;
                ASSERT_NE(cb, nullptr);
                EXPECT_EQ(cb->kind, ca.kind);
                EXPECT_EQ(cb->style, NumberStyle::general);
                if (ca.kind == RawKind::number) {
                    EXPECT_EQ(cb->number, ca.number);
                }
                if (ca.kind == RawKind::text) {
                    // Compares the strings and not the indexes: each sheet numbers its own texts,
                    // and equal text may sit at different positions in the two.
                    EXPECT_EQ(b.texts.at(cb->text), a.texts.at(ca.text));
                }
                if (ca.kind == RawKind::boolean) {
                    EXPECT_EQ(cb->boolean, ca.boolean);
                }
                ++compared;
            }
            // The loop above only proves that the .xlsx values exist in the .xlsb sheet. Equal
            // counts of cells with a value add the other direction, that the .xlsb sheet has no
            // extra ones.
            size_t valued = 0;
            for (const RawCell& cb : b.cells) valued += cb.kind != RawKind::empty;
            EXPECT_EQ(valued, compared);
        }
    }
}

// ---------------------------------------------------------------------------
// Packages built record by record

TEST(XlsbBuilt, CellRecordsOfEveryKind) {
    std::string s;
    s += row_header(0);
    s += rec(1, cell(0));                                               // blank
    // In an RK number the two lowest bits are flags, 2 for an integer and 1 for division by 100,
    // and the value fills the upper 30 bits. -42 becomes 0xFFFFFF5A, and an arithmetic shift right
    // by two gives -42 back, so the sign must survive. The next record sets both flags: 12345 /
    // 100 = 123.45.
    s += rec(2, cell(1) + u32((static_cast<uint32_t>(-42) << 2) | 2));  // RK integer
    s += rec(2, cell(2) + u32((12345u << 2) | 3));                      // RK integer / 100
    uint64_t bits;
    double half = 2.5;
    std::memcpy(&bits, &half, 8);
    // Without the integer flag, an RK number is the upper 30 bits of a double with the rest taken
    // as zero. 2.5 fits exactly: its upper half is 0x40040000, whose two lowest bits are already
    // clear and so read as no flags.
    s += rec(2, cell(3) + u32(static_cast<uint32_t>(bits >> 32)));  // RK float
    s += rec(3, cell(4) + u8(0x07));                                // #DIV/0!
    s += rec(4, cell(5) + u8(1));                                   // TRUE
    s += rec(5, cell(6) + f64(1234.56));                            // real
    s += row_header(1);
    s += rec(6, cell(0) + wide(u"en línea"));                   // inline string
    s += rec(7, cell(1) + u32(1));                              // shared string
    // In the formula records the cached result comes first, followed by flags and an empty
    // formula. The expected values below come from that cached result alone.
    s += rec(8, cell(2) + wide(u"fórmula") + u16(0) + u32(0));  // formula, text result
    s += rec(9, cell(3) + f64(-0.5) + u16(0) + u32(0));         // formula, number
    s += rec(10, cell(4) + u8(0) + u16(0) + u32(0));            // formula, FALSE
    s += rec(11, cell(5) + u8(0x2A) + u16(0) + u32(0));         // formula, #N/A
    s += rec(62, cell(6) + u8(1) + wide(u"rico") + u32(0));     // rich string
    s += row_header(70000);                                     // beyond the .xls row limit
    // Column 16383 is written before 16382, so the cells of this row arrive in descending order
    // and both must still be found.
    s += rec(7, cell(16383) + u32(1));                          // last column
    s += rec(7, cell(16382) + u32(1));
    // A merge record lists first row, last row, first column, last column. The first range covers
    // rows 0 to 1 and columns 0 to 2; the second runs from row 5 back to row 4.
    s += rec(177, u32(2)) + rec(176, u32(0) + u32(1) + u32(0) + u32(2)) +
         rec(176, u32(5) + u32(4) + u32(0) + u32(0)) + rec(178, "");
    std::vector<RawSheet> sheets = read_xlsb_sheets(one_sheet_xlsb(s, {u"cero", u"uno—1"}, true));
    ASSERT_EQ(sheets.size(), 1u);
    const RawSheet& sh = sheets[0];
    EXPECT_EQ(sh.name, "Hoja1");
    EXPECT_TRUE(sh.date1904);
    struct Case {
        uint32_t row, col;
        const char* expected;
    };
    // The blank record at 0,0 must leave no cell at all, hence "-" and not "empty".
    const Case cases[] = {
        {0, 0, "-"},       {0, 1, "n:-42.0"},   {0, 2, "n:123.45"},        {0, 3, "n:2.5"},
        {0, 4, "e"},       {0, 5, "b:1"},       {0, 6, "n:1234.56"},       {1, 0, "s:en línea"},
        {1, 1, "s:uno—1"}, {1, 2, "s:fórmula"}, {1, 3, "n:-0.5"},          {1, 4, "b:0"},
        {1, 5, "e"},       {1, 6, "s:rico"},    {70000, 16383, "s:uno—1"}, {70000, 16382, "s:uno—1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
        EXPECT_EQ(describe(sh, c.row, c.col), c.expected);
    }
    EXPECT_EQ(raw_at(sh, 70000, 16383)->text, raw_at(sh, 1, 1)->text);  // one copy of a shared string
    ASSERT_EQ(sh.merges.size(), 1u);                                    // the reversed range is dropped
    EXPECT_EQ(sh.merges[0].first_row, 0u);
    EXPECT_EQ(sh.merges[0].last_row, 1u);
    EXPECT_EQ(sh.merges[0].first_col, 0u);
    EXPECT_EQ(sh.merges[0].last_col, 2u);
}

// Relationship targets relative to the workbook part, absolute ones, a
// workbook part away from its usual place, and sheets that are not worksheets.
TEST(XlsbBuilt, RelationshipsLeadToTheParts) {
    // The chart sheet stands between the two worksheets, so the test also shows that skipping it
    // does not disturb the order or pairing of the others. Its name gives no hint to the reader;
    // only the relationship type tells it apart.
    std::string wb = rec(131, "") + rec(143, "") + bundle_sheet(u"Primera", u"rA") +
                     bundle_sheet(u"Grafico", u"rC") + bundle_sheet(u"Segunda", u"rB") + rec(144, "") +
                     rec(132, "");
    // These parts hold bare row and cell records without the opening and closing records that
    // one_sheet_xlsb writes, so the reader must manage without them.
    auto sheet = [](double v) { return row_header(0) + rec(5, cell(0) + f64(v)); };
    // Targets resolve against the folder of libro/datos.bin: hojas/uno.bin leads to
    // libro/hojas/uno.bin, and ../compartidos.bin to compartidos.bin at the root. A leading slash
    // starts from the root, and the dots are folded, so /otra/../hojas2/dos.bin is hojas2/dos.bin.
    // The chart part contains a readable cell with 3, so reading it by mistake would show up as a
    // third sheet.
    std::string pkg = workbook_files::make_zip({
        {"_rels/.rels", rels_xml({{"rId1", "officeDocument", "/libro/datos.bin"}})},
        {"libro/datos.bin", wb},
        {"libro/_rels/datos.bin.rels", rels_xml({{"rA", "worksheet", "hojas/uno.bin"},
                                                 {"rB", "worksheet", "/otra/../hojas2/dos.bin"},
                                                 {"rC", "chartsheet", "graficos/g.bin"},
                                                 {"rX", "sharedStrings", "../compartidos.bin"}})},
        {"libro/hojas/uno.bin", sheet(1)},
        {"hojas2/dos.bin", sheet(2) + rec(7, cell(1) + u32(0))},
        {"libro/graficos/g.bin", sheet(3)},
        {"compartidos.bin", rec(19, u8(0) + wide(u"desde arriba"))},
    });
    std::vector<RawSheet> sheets = read_xlsb_sheets(pkg);
    EXPECT_EQ(sheet_names(sheets), (std::vector<std::string>{"Primera", "Segunda"}));
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(describe(sheets[0], 0, 0), "n:1.0");
    EXPECT_EQ(describe(sheets[1], 0, 0), "n:2.0");
    EXPECT_EQ(describe(sheets[1], 0, 1), "s:desde arriba");
}

TEST(XlsbBuilt, MalformedPackagesAreReported) {
    auto with_sheet = [](const std::string& records) { return one_sheet_xlsb(records, {u"a"}); };
    // reason is a fragment that must occur in the exception text, so rewording a message in the
    // reader can break a case here.
    struct Case {
        const char* label;
        std::string bytes;
        const char* reason;
    };
    // The sheet asks for rId9 while the relationships of its package define only rId1, so the
    // lookup by id fails before any part is opened.
    const std::string wb_missing_rel = rec(131, "") + bundle_sheet(u"Hoja1", u"rId9") + rec(132, "");
    // Limits are tested one step past the last valid value: rows end at 1048575, columns at 16383,
    // and with a single shared string only index 0 exists. The cut record announces 40 bytes, but
    // its 16 bytes of data and the short closing records run out first. The short cell has 12
    // bytes where column, zero field and double need 16. A string length of 50 with two bytes
    // behind it is reported as truncated, while 0x7FFFFFFF gets the message for an excessive
    // length instead.
    const Case cases[] = {
        {"not_a_zip", "PK\x03\x04 not really", "no es un libro .xlsb"},
        {"no_workbook_part", workbook_files::make_zip({{"xl/workbook.xml", "<workbook/>"}}),
         "falta xl/workbook.bin"},
        {"sheet_without_relationship",
         workbook_files::make_zip(
             {{"xl/workbook.bin", wb_missing_rel},
              {"xl/_rels/workbook.bin.rels", rels_xml({{"rId1", "worksheet", "s.bin"}})}}),
         "no tiene parte"},
        {"relationship_to_missing_part",
         workbook_files::make_zip(
             {{"xl/workbook.bin", rec(131, "") + bundle_sheet(u"Hoja1", u"rId1")},
              {"xl/_rels/workbook.bin.rels", rels_xml({{"rId1", "worksheet", "nada.bin"}})}}),
         "falta la parte xl/nada.bin"},
        {"unreadable_relationships",
         workbook_files::make_zip({{"xl/workbook.bin", rec(131, "") + bundle_sheet(u"Hoja1", u"rId1")},
                                   {"xl/_rels/workbook.bin.rels", "<Relationships><Rel"}}),
         "relaciones ilegibles"},
        {"record_size_too_long", with_sheet(u8(5) + "\xFF\xFF\xFF\xFF\x01"), "tamaño de registro"},
        {"record_type_too_long", with_sheet("\x85\x85\x01\x00"), "tipo de registro"},
        {"record_data_cut", with_sheet(u8(5) + u8(40) + cell(0) + f64(1)), "truncado"},
        {"cell_record_too_short", with_sheet(row_header(0) + rec(5, cell(0) + "1234")), "truncado"},
        {"string_longer_than_record", with_sheet(row_header(0) + rec(6, cell(0) + u32(50) + "ab")),
         "truncado"},
        {"string_over_cap", with_sheet(row_header(0) + rec(6, cell(0) + u32(0x7FFFFFFF))), "demasiado largo"},
        {"row_beyond_grid", with_sheet(row_header(1048576) + rec(5, cell(0) + f64(1))), "límites"},
        {"column_beyond_grid", with_sheet(row_header(0) + rec(5, cell(16384) + f64(1))), "límites"},
        {"shared_string_index_out_of_range", with_sheet(row_header(0) + rec(7, cell(0) + u32(1))),
         "fuera de rango"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Only std::runtime_error is accepted; another exception type escapes and fails the test.
        // ADD_FAILURE records the missing error without leaving the loop, so the remaining cases
        // still run.
        try {
            read_xlsb_sheets(c.bytes);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

// Damaged record streams inside intact packages (damaged ZIP data is the ZIP
// library's to reject): any outcome but a crash or another exception type.
TEST(XlsbRobustness, DamagedPartsFailCleanly) {
    std::vector<std::map<std::string, std::string>> packages;
    for (const char* rel : {"calamine/issues.xlsb", "sheetjs/ErrorTypes.xlsb", "calamine/any_sheets.xlsb"})
        if (std::filesystem::exists(fixture_path(rel)))
            packages.push_back(unzip_all(workbook_files::read_bytes(fixture_path(rel))));
    // With no fixture present there would be nothing to damage, and the check on attempts at the
    // end would fail.
    if (packages.empty()) SKIP_NOT_INSTALLABLE() << "fixtures not available under " << FIXTURES_DIR;
    // The fixed seed and the sorted order of the maps make the damage repeat from run to run with
    // the same fixtures, so a failure can be reproduced.
    std::mt19937 rng(2024);
    size_t attempts = 0, failures = 0;
    for (const auto& parts : packages) {
        for (const auto& [target, content] : parts) {
            // An empty part must be skipped because the random positions below are taken modulo
            // its size. The length test keeps the subtraction in substr from wrapping around.
            if (content.empty() || target.size() < 4 || target.substr(target.size() - 4) != ".bin") continue;
            if (target.find("worksheet") == std::string::npos &&
                target.find("workbook") == std::string::npos &&
                target.find("sharedStrings") == std::string::npos)
                continue;
            for (int i = 0; i < 16; ++i) {
                // Each attempt starts from a fresh copy, so damage never builds up and the other
                // parts stay as they were.
                workbook_files::Parts damaged(parts.begin(), parts.end());
                for (auto& [name, data] : damaged) {
                    if (name != target) continue;
                    // Odd attempts cut the part to a random length from 0 to size - 1, and even
                    // ones write four random bytes at random positions, eight attempts of each
                    // kind per part. An overwritten byte may happen to keep its value, so an
                    // attempt is allowed to succeed.
                    if (i % 2)
                        data.resize(rng() % data.size());
                    else
                        for (int k = 0; k < 4; ++k)
                            data[rng() % data.size()] = static_cast<char>(rng() & 0xFF);
                }
                ++attempts;
                try {
                    // make_zip builds a new, valid archive around the damaged part, so the damage
                    // reaches the record parsing and is not stopped by a checksum.
                    read_xlsb_sheets(workbook_files::make_zip(damaged));
                } catch (const std::runtime_error&) {
                    ++failures;
                }
            }
        }
    }
    // These two guard the test itself: the first fails if the name filter matched no part, the
    // second if no damage was ever noticed by the reader.
    EXPECT_GT(attempts, 0u);
    EXPECT_GT(failures, 0u);
}

TEST(XlsbFixtures, ReadExcelFileChoosesTheBinaryReader) {
    LOAD_FIXTURE(bytes, "calamine/issue_182.xlsb");
    // The bytes are the same each time and only the name changes: upper case, a wrong extension,
    // or no name at all. The same result for the four names shows that the content decides which
    // reader is used.
    for (const char* name : {"Extracto.XLSB", "datos.xlsx", "datos.xls", ""}) {
        SCOPED_TRACE(name);
        SheetSet set = read_excel_file(bytes, name);
        ASSERT_EQ(set.names(), std::vector<std::string>{"formula_vals"});
        // The first row holds the number 3, which becomes the column name "3", without the decimal
        // that describe shows for the same cell.
        EXPECT_EQ(set.sheets[0].second.columns, std::vector<std::string>{"3"});
    }
}

}  // namespace
