// The scans of worksheet rows and shared strings in their plain form: what
// they take, what makes them give up, and that a workbook read through them
// gives the same grid (or the same error) as when the XML parser reads it.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "workbook/plain_list_scan.h"
#include "workbook/raw_sheet.h"
#include "workbook/xlsx_reader.h"
#include "support/workbook_files.h"

using namespace recon;
using namespace workbook_files;

namespace {

std::string shown(std::string_view v) { return v.data() ? "[" + std::string(v) + "]" : "-"; }

// Each row as "r|cell;cell" and each cell as "r,t,s,v", absent parts as "-".
std::vector<std::string> scanned(const PlainRowsScan& scan) {
    std::vector<std::string> out;
    for (const ScannedRow& row : scan.rows) {
        std::string line = shown(row.r) + "|";
        for (uint32_t i = row.first_cell; i < row.first_cell + row.cell_count; ++i) {
            const ScannedCell& c = scan.cells[i];
            if (i > row.first_cell) line += ";";
            line += shown(c.r) + "," + shown(c.t) + "," + shown(c.s) + "," + shown(c.v);
        }
        out.push_back(line);
    }
    return out;
}

// The grid of the first sheet, one line per cell, or the reader's error.
std::vector<std::string> grid_of(const std::string& package) {
    std::vector<std::string> out;
    try {
        std::vector<RawSheet> sheets = read_xlsx_sheets(package);
        const RawSheet& sheet = sheets.at(0);
        for (const RawCell& c : sheet.cells) {
            out.push_back(std::to_string(c.row) + ":" + std::to_string(c.col) + " kind " +
                          std::to_string(static_cast<int>(c.kind)) + " style " +
                          std::to_string(static_cast<int>(c.style)) + " " + (c.boolean ? "true " : "false ") +
                          format_real(c.number) + " " + (c.kind == RawKind::text ? sheet.texts.at(c.text) : ""));
        }
    } catch (const std::exception& e) {
        out.push_back(std::string("error: ") + e.what());
    }
    return out;
}

const std::string STYLES = std::string("<styleSheet xmlns=\"") + MAIN_NS +
                           "\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";


// A one-sheet package of these rows and shared string items, with STYLES.
std::string styled_package(const std::string& rows, const std::string& items) {
    PackageParts parts;
    parts.sheets.emplace_back("Hoja1", worksheet_xml(rows));
    parts.shared_strings = shared_strings_xml(items);
    parts.styles = STYLES;
    return make_package(parts);
}

}  // namespace

TEST(PlainRowsScan, TakesTheFirstOfEachAttributeAndValue) {
    PlainRowsScan scan;
    ASSERT_TRUE(scan_plain_rows(
        "\n <row r=\"1\" spans=\"1:3\" x14ac:dyDescent='0.25'><c r=\"A1\" s=\"2\" t=\"s\"><v>0</v></c>"
        "<c r='B1' x:t=\"n\" t=\"str\"><f>A1&amp;\"x\"</f><v> 1 </v><v>2</v></c><c r=\"C1\" s=\"3\"/></row>\n"
        "<row><c><v/></c><c t=\"\"><v></v></c></row><row r=\"9\"/><row r=\"10\"></row>",
        scan));
    EXPECT_EQ(scanned(scan), (std::vector<std::string>{
                                 "[1]|[A1],[s],[2],[0];[B1],[n],-,[ 1 ];[C1],-,[3],-",
                                 "-|-,-,-,[];-,[],-,[]",
                                 "[9]|",
                                 "[10]|",
                             }));
    ASSERT_TRUE(scan_plain_rows("  \n", scan));
    EXPECT_TRUE(scan.rows.empty());
}

TEST(PlainStringItemsScan, TakesTheTextOfEachItem) {
    std::vector<std::string_view> texts;
    ASSERT_TRUE(scan_plain_string_items(
        "<si><t>a</t></si><si><t xml:space=\"preserve\"> b </t></si><si/><si></si><si><t/></si>\n"
        "<si>\n  <t>c_x0031_ ></t>\n</si>",
        texts));
    EXPECT_EQ(texts, (std::vector<std::string_view>{"a", " b ", "", "", "", "c_x0031_ >"}));
}

TEST(PlainStringItemsScan, GivesUpOnAnythingButOneText) {
    const char* const runs[] = {
        "<si><r><t>a</t></r></si>",                      // rich text runs
        "<si><t>a</t><rPh><t>x</t></rPh></si>",          // a phonetic reading
        "<si><t>a</t><t>b</t></si>",                     // two texts
        "<si><t>a&amp;b</t></si>",                       // a reference
        "<si>a</si>",                                    // text outside <t>
        "<x:si><x:t>a</x:t></x:si>",                     // prefixed elements
        "<si><t>a</t></si><extLst/>",                    // another element
        "<si><t>a</t>",                                  // cut short
    };
    for (const char* run : runs) {
        SCOPED_TRACE(run);
        std::vector<std::string_view> texts;
        EXPECT_FALSE(scan_plain_string_items(run, texts));
    }
}

TEST(PlainRowsScan, GivesUpOnAnythingButThePlainForm) {
    const char* const runs[] = {
        "<row><c><v>1&amp;2</v></c></row>",                 // a reference in a value
        "<row><c r=\"A&#49;\"><v>1</v></c></row>",          // a reference in an attribute
        "<row><c><v><![CDATA[1]]></v></c></row>",           // CDATA
        "<row><!-- note --><c><v>1</v></c></row>",          // a comment
        "<?pi x?><row><c><v>1</v></c></row>",               // a processing instruction
        "<x:row><x:c><x:v>1</x:v></x:c></x:row>",           // prefixed elements
        "<row><c><v>1</v></c></row>\r\n",                   // a carriage return
        "<row><c t=\"inlineStr\"><is><t>A</t></is></c></row>",  // an inline string
        "<row><c><v>1</v><extLst/></c></row>",              // another element in a cell
        "<row><cell><v>1</v></cell></row>",                 // another element in a row
        "<sheetPr/><row><c><v>1</v></c></row>",             // another element among the rows
        "<row><c><v>1</v></c></rows>",                      // a wrong end tag
        "<row><c><v>1</v></c></row >",                      // an end tag with blanks
        "<row><c><v>1</c></v></row>",                       // crossed elements
        "<row><c><v>1</v></c>",                             // an element left open
        "<row><c r=A1><v>1</v></c></row>",                  // an unquoted attribute
        "<row><c r=\"A1\"t=\"n\"><v>1</v></c></row>",       // attributes not apart
        "<row><c r = \"A1\"><v>1</v></c></row>",            // blanks around the equals sign
        "<row><c r=\"A1><v>1</v></c></row>",                // an attribute left open
        "<row>x<c><v>1</v></c></row>",                      // text in a row
        "<row><c>x<v>1</v></c></row>",                      // text in a cell
        "x<row><c><v>1</v></c></row>",                      // text among the rows
        "<row><c><v>1\x01</v></c></row>",                   // a control character
        "<row><c><v>1",                                     // cut short
        "<row",                                             // cut short in a tag
    };
    for (const char* run : runs) {
        SCOPED_TRACE(run);
        PlainRowsScan scan;
        EXPECT_FALSE(scan_plain_rows(run, scan));
    }
}

// The same rows read by the scan and, behind a comment that the scan does
// not take, by the XML parser.
TEST(PlainRowsScan, SheetReadsAsTheXmlParserReadsIt) {
    const std::string shared = "<si><t>Fecha</t></si><si><t xml:space=\"preserve\">Pago _x0031_ </t></si><si><t></t></si>";
    const char* const runs[] = {
        "<row r=\"1\" spans=\"1:4\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>45902</v></c><c r=\"B2\" t=\"s\"><v>1</v></c>"
        "<c r=\"C2\" t=\"s\"><v>2</v></c><c r=\"D2\" s=\"1\"/></row>",
        "<row><c><v> 7 </v></c><c t=\"n\"><v>-1.5E+2</v></c><c t='b'><v>1</v></c><c t=\"e\"><v>#N/A</v></c></row>"
        "<row><c t=\"str\"><f>A1</f><v>x_x0009_y</v></c><c t=\"d\"><v>2025-09-02T10:30:00Z</v></c>"
        "<c t=\"d\"><v>not a date</v></c><c><f>1+1</f></c><c><v/></c><c t=\"inlineStr\"/></row>",
        "<row r=\"3\"><c r=\"C3\" x:s=\"1\" s=\"0\"><v>45902</v></c></row><row><c r=\"B4\"><v>1</v></c><c><v>2</v></c></row>",
        "<row r=\"0\"><c><v>1</v></c></row>",
        "<row r=\"x\"><c><v>1</v></c></row>",
        "<row><c r=\"1A\"><v>1</v></c></row>",
        "<row><c r=\"\"><v>1</v></c></row>",
        "<row><c><v>1,5</v></c></row>",
        "<row><c t=\"b\"><v>2</v></c></row>",
        "<row><c t=\"s\"><v>9</v></c></row>",
        "<row><c t=\"q\"><v>1</v></c></row>",
        "<row r=\"1048577\"/>",
    };
    for (const char* run : runs) {
        SCOPED_TRACE(run);
        PlainRowsScan scan;
        ASSERT_TRUE(scan_plain_rows(run, scan));
        std::vector<std::string_view> texts;
        ASSERT_TRUE(scan_plain_string_items(shared, texts));
        auto package = styled_package;
        const std::string parsed = "<!-- parsed -->";
        const std::vector<std::string> plain = grid_of(package(run, shared));
        EXPECT_FALSE(plain.empty());
        EXPECT_EQ(plain, grid_of(package(parsed + run, shared)));
        EXPECT_EQ(plain, grid_of(package(run, parsed + shared)));
    }
}

// Rows made at random from the pieces of the plain form and its near
// misses, then damaged at a few random bytes: whatever the scan takes must
// read as the XML parser reads it.
TEST(PlainRowsScan, RandomRowsReadAsTheXmlParserReadsThem) {
    std::mt19937 random(20251215);
    auto pick = [&](std::initializer_list<const char*> options) {
        std::uniform_int_distribution<size_t> d(0, options.size() - 1);
        return std::string(options.begin()[d(random)]);
    };
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    auto value = [&] {
        std::string v;
        const int n = std::uniform_int_distribution<int>(0, 6)(random);
        for (int i = 0; i < n; ++i)
            v += chance(97) ? pick({"1", "0", "2.5", "-", "E", "3", " ", "\t", "\n", "x", "_x0031_", ">", "'",
                                    "\xC3\xA9", "true", "2025-09-02", "#N/A"})
                            : pick({"&amp;", "\"", "\r", "<"});
        return v;
    };
    auto attribute = [&](const std::string& name) {
        const std::string quote = chance(20) ? "'" : "\"";
        return (chance(85) ? " " : pick({"\n", "\t", "  "})) + name + "=" + quote + value() + quote;
    };
    auto cell = [&] {
        std::string c = "<c";
        const int n = std::uniform_int_distribution<int>(0, 4)(random);
        for (int i = 0; i < n; ++i)
            c += attribute(pick({"r", "t", "s", "x:t", "x:r", "cm", "vm", "ph"}));
        if (chance(20)) c += pick({"/>", " />"});
        else {
            c += ">";
            const int children = std::uniform_int_distribution<int>(0, 3)(random);
            for (int i = 0; i < children; ++i) {
                if (chance(25)) c += pick({"", " ", "\n"});
                if (chance(30)) c += chance(50) ? "<f/>" : "<f>" + value() + "</f>";
                else c += chance(15) ? "<v/>" : "<v>" + value() + "</v>";
            }
            c += "</c>";
        }
        return c;
    };
    const std::string shared = "<si><t>Fecha</t></si><si><t>Pago</t></si>";
    auto package = [&](const std::string& rows) { return styled_package(rows, shared); };
    size_t taken = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string run;
        const int rows = std::uniform_int_distribution<int>(1, 3)(random);
        for (int r = 0; r < rows; ++r) {
            run += "<row";
            if (chance(70)) run += attribute(pick({"r", "spans", "x14ac:dyDescent", "x:r"}));
            if (chance(10)) {
                run += "/>";
                continue;
            }
            run += ">";
            const int cells = std::uniform_int_distribution<int>(0, 3)(random);
            for (int i = 0; i < cells; ++i) run += cell();
            run += chance(95) ? "</row>" : pick({"</row >", "</rows>"});
            if (chance(20)) run += chance(90) ? pick({" ", "\n"}) : pick({"\r\n", "x"});
        }
        const int damage = chance(70) ? 0 : std::uniform_int_distribution<int>(1, 2)(random);
        for (int d = 0; d < damage && !run.empty(); ++d) {
            const size_t at = std::uniform_int_distribution<size_t>(0, run.size() - 1)(random);
            if (chance(50)) run.erase(at, 1);
            else run.insert(at, pick({"<", ">", "/", "\"", "=", " ", "&", "\x01", "c", "v"}));
        }
        PlainRowsScan scan;
        if (!scan_plain_rows(run, scan)) continue;
        ++taken;
        SCOPED_TRACE(run);
        ASSERT_EQ(grid_of(package(run)), grid_of(package("<!-- parsed -->" + run)));
    }
    // Most rounds are taken whole: the comparison is not an empty one.
    EXPECT_GT(taken, 400u);
}
