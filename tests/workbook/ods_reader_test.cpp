// OpenDocument spreadsheets (.ods) read through read_excel_file, from
// packages the tests assemble.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/workbook_files.h"
#include "workbook/workbook_reader.h"

using namespace recon;
using namespace workbook_files;
using Texts = std::vector<std::string>;

namespace {

// Media type that ods() stores in the "mimetype" part. The text document case in
// RefusalsSayWhatToDo carries a type with another last word and is refused as not being a
// spreadsheet.
const char* const MIMETYPE = "application/vnd.oasis.opendocument.spreadsheet";

// Wraps style and table fragments into a whole content.xml. Both are pasted in without escaping,
// so they must already be well-formed XML and can only use the five prefixes declared here:
// office, table, text, style and number. An undeclared prefix would make the document fail as XML
// before the feature under test is reached.
std::string content_xml(const std::string& automatic_styles, const std::string& tables) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
           "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\">"
           "<office:automatic-styles>" + automatic_styles + "</office:automatic-styles>"
           "<office:body><office:spreadsheet>" + tables + "</office:spreadsheet></office:body>"
           "</office:document-content>";
}

// Zips a package with "mimetype" as its first entry, the place the OpenDocument format gives it,
// then content.xml, then the extra parts in their given order. The content is taken as it comes,
// which lets the refusal tests pass bytes that are not XML. Extra parts are appended and replace
// nothing, so a second "content.xml" would become a second entry.
std::string ods(const std::string& content, const Parts& more = {}) {
    Parts parts = {{"mimetype", MIMETYPE}, {"content.xml", content}};
    parts.insert(parts.end(), more.begin(), more.end());
    return make_zip(parts);
}

// A cell style "ce_dur" whose data style shows hours past 24: a duration.
const char* const DURATION_STYLE =
    "<number:time-style style:name=\"N_horas\" number:truncate-on-overflow=\"false\">"
    "<number:hours/></number:time-style>"
    "<style:style style:name=\"ce_dur\" style:family=\"table-cell\" style:data-style-name=\"N_horas\"/>";

// The text goes in unescaped, so an ampersand or a less-than sign must be given as a reference by
// the caller.
std::string text_cell(const std::string& text) {
    return "<table:table-cell office:value-type=\"string\"><text:p>" + text + "</text:p></table:table-cell>";
}

}  // namespace

// One header row, one row with a cell of each kind and one row repeated twice give three texts in
// each column.
TEST(OdsReader, CellKindsRepeatsAndCoveredCells) {
    const std::string styles = DURATION_STYLE;
    // The header row is nested in table:table-header-rows, so it is found only if that group is
    // entered. In the repeated row the covered cell takes up the third column, which moves the two
    // cells of value 3 to the fourth and fifth.
    const std::string tables =
        "<table:table table:name=\"Movimientos\">"
        "<table:table-column table:number-columns-repeated=\"7\"/>"
        "<table:table-header-rows><table:table-row>" + text_cell("Fecha") + text_cell("Hora") +
        text_cell("Concepto") + text_cell("Importe") + text_cell("Duracion") + text_cell("Ok") +
        text_cell("Pct") + "</table:table-row></table:table-header-rows>"
        "<table:table-row>"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2025-09-02\"><text:p>02/09/25</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"time\" office:time-value=\"PT1101658H30M00S\"><text:p>10:30</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><text:p>Pago<text:s text:c=\"2\"/><text:span>cuota</text:span></text:p>"
        "<text:p>segunda</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"currency\" office:currency=\"ARS\" office:value=\"-1500.5\"><text:p>$ -1.500,50</text:p></table:table-cell>"
        "<table:table-cell table:style-name=\"ce_dur\" office:value-type=\"time\" office:time-value=\"PT36H00M00S\"/>"
        "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"
        "<table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"/>"
        "</table:table-row>"
        // Two repeated identical rows, a merged cell and its covered neighbour.
        "<table:table-row table:number-rows-repeated=\"2\">"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2025-09-03T18:00:00\"/>"
        "<table:table-cell table:number-columns-spanned=\"2\" office:value-type=\"float\" office:value=\"7\"/>"
        "<table:covered-table-cell/>"
        "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"float\" office:value=\"3\"/>"
        "</table:table-row>"
        // A million blank rows below the data, as spreadsheets write them.
        "<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row>"
        "</table:table>"
        "<table:table table:name=\"Vac\xC3\xAD" "a\"/>";
    SheetSet set = read_excel_file(ods(content_xml(styles, tables)), "libro.ods");
    // Stops the test here if a sheet is missing, since both are indexed below. In the XML the
    // second name is split after its escaped bytes because a hex escape would otherwise take the
    // following "a" as one more digit.
    ASSERT_EQ(set.names(), (Texts{"Movimientos", "Vacía"}));
    const CellTable& t = set.sheets[0].second;
    ASSERT_EQ(t.columns, (Texts{"Fecha", "Hora", "Concepto", "Importe", "Duracion", "Ok", "Pct"}));
    // Listed by column, with "~" for a missing cell. 1101658 hours are 45902 days of 24 hours plus
    // 10, so the time without a duration style drops the days and reads 10:30:00, while 36 hours
    // under ce_dur stay 36:00:00. The 3 reads "3.0" beside -1500.5 but "3" beside a duration.
    // Three texts in each column also show that the million blank rows add none.
    const std::vector<Texts> expected = {
        {"2025-09-02 00:00:00", "2025-09-03 18:00:00", "2025-09-03 18:00:00"},
        {"10:30:00", "7", "7"},
        {"Pago  cuota\nsegunda", "~", "~"},
        {"-1500.5", "3.0", "3.0"},
        {"36:00:00", "3", "3"},
        {"True", "~", "~"},
        {"0.25", "~", "~"},
    };
    for (size_t c = 0; c < expected.size(); ++c) EXPECT_EQ(column_texts(t, c), expected[c]) << t.columns[c];
    // A table element without rows still counts as a sheet, with no columns.
    EXPECT_EQ(set.sheets[1].second.column_count(), 0u);
}

// The table drives one loop for both outcomes: a filled part must occur in the error message, and
// an empty part means that the file must be read.
TEST(OdsReader, RefusalsSayWhatToDo) {
    // Marks content.xml as encrypted. The bytes of that part are not XML either, so the expected
    // message has to come from this entry and not from a failed parse.
    const std::string manifest =
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
        "<manifest:file-entry manifest:full-path=\"content.xml\"><manifest:encryption-data/></manifest:file-entry>"
        "</manifest:manifest>";
    struct Case {
        const char* what;
        std::string bytes;
        const char* name;
        const char* part;
    };
    // The repeat counts sit just past the limits. 1000 rows of 1001 cells make 1,001,000 cells.
    // 16000 + 384 blank columns put the value in column 16385, one past the last of 16384, and
    // 16380 + 5 ends in the same column. 1048575 + 2 rows end at row 1048577, one past the last of
    // 1048576.
    const Case cases[] = {
        {"password protected", ods("\x01\x02 cifrado", {{"META-INF/manifest.xml", manifest}}), "libro.ods",
         "protegida con contraseña"},
        {"a text document", make_zip({{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", "<x/>"}}),
         "carta.ods", "no es una hoja de cálculo"},
        {"damaged content", ods("<office:document-content><office:body>"), "libro.ods", "dañada"},
        {"a few bytes that unfold into millions of cells",
         ods(content_xml("", "<table:table table:name=\"H\"><table:table-row table:number-rows-repeated=\"1000\">"
                             "<table:table-cell table:number-columns-repeated=\"1001\" office:value-type=\"float\" "
                             "office:value=\"1\"/></table:table-row></table:table>")),
         "libro.ods", "repite demasiadas celdas"},
        {"a value past the last column",
         ods(content_xml("", "<table:table table:name=\"H\"><table:table-row>"
                             "<table:table-cell table:number-columns-repeated=\"16000\"/><table:covered-table-cell "
                             "table:number-columns-repeated=\"384\"/><table:table-cell office:value-type=\"float\" "
                             "office:value=\"1\"/></table:table-row></table:table>")),
         "libro.ods", "demasiadas columnas"},
        {"a value repeated across the last column",
         ods(content_xml("", "<table:table table:name=\"H\"><table:table-row table:number-rows-repeated=\"3\">"
                             "<table:table-cell table:number-columns-repeated=\"16380\"/><table:table-cell "
                             "table:number-columns-repeated=\"5\" office:value-type=\"float\" office:value=\"1\"/>"
                             "</table:table-row></table:table>")),
         "libro.ods", "demasiadas columnas"},
        {"a value below the last row",
         ods(content_xml("", "<table:table table:name=\"H\"><table:table-row table:number-rows-repeated=\"1048575\">"
                             "<table:table-cell/></table:table-row><table:table-row table:number-rows-repeated=\"2\">"
                             "<table:table-cell office:value-type=\"float\" office:value=\"1\"/></table:table-row>"
                             "</table:table>")),
         "libro.ods", "demasiadas filas"},
        {"a spreadsheet saved with an .xlsx name", ods(content_xml("", "<table:table table:name=\"H\"/>")), "libro.xlsx",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            SheetSet set = read_excel_file(c.bytes, c.name);
            EXPECT_EQ(std::string(c.part), "") << "read without error";
            EXPECT_EQ(set.names(), (Texts{"H"}));
        } catch (const std::runtime_error& e) {
            // For an empty part this check is the one that fails, because searching a message for
            // an empty text succeeds at position 0.
            EXPECT_NE(std::string(c.part), "") << e.what();
            EXPECT_NE(std::string(e.what()).find(c.part), std::string::npos) << e.what();
        }
    }
}

// A repeated cell without a style of its own takes each column's default
// style: one time value repeated across columns is a duration only where
// the column says so, in every repeated row.
TEST(OdsReader, RepeatedCellsTakeEachColumnsStyle) {
    const std::string styles = DURATION_STYLE;
    // Columns A, C and D default to the duration style and B has none. The time is repeated over A
    // to C, and a covered cell stands in D.
    const std::string tables =
        "<table:table table:name=\"H\">"
        "<table:table-column table:default-cell-style-name=\"ce_dur\"/><table:table-column/>"
        "<table:table-column table:number-columns-repeated=\"2\" table:default-cell-style-name=\"ce_dur\"/>"
        "<table:table-row>" + text_cell("A") + text_cell("B") + text_cell("C") + text_cell("D") + "</table:table-row>"
        "<table:table-row table:number-rows-repeated=\"2\">"
        "<table:table-cell table:number-columns-repeated=\"3\" office:value-type=\"time\" "
        "office:time-value=\"PT30H00M00S\"/><table:covered-table-cell/></table:table-row>"
        "</table:table>";
    SheetSet set = read_excel_file(ods(content_xml(styles, tables)), "libro.ods");
    const CellTable& t = set.sheets[0].second;
    ASSERT_EQ(t.columns, (Texts{"A", "B", "C", "D"}));
    EXPECT_EQ(column_texts(t, 0), (Texts{"30:00:00", "30:00:00"}));
    // 30 hours less one whole day leave 06:00:00, since column B names no duration style.
    EXPECT_EQ(column_texts(t, 1), (Texts{"06:00:00", "06:00:00"}));
    EXPECT_EQ(column_texts(t, 2), (Texts{"30:00:00", "30:00:00"}));
    // The default style of column D gives its covered cells no value.
    EXPECT_EQ(column_texts(t, 3), (Texts{"~", "~"}));
}
