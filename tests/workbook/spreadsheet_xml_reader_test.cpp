// Excel 2003 XML workbooks (SpreadsheetML) read through read_excel_file.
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

// Builds a workbook document around the given fragments, which go in unescaped. The default
// namespace and the ss prefix are bound to the same URI, so a test may write Data or ss:Data and
// mean the same element, while attributes need the prefix to be in that namespace.
std::string workbook(const std::string& styles, const std::string& worksheets) {
    return "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
           "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
           "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\" xmlns:html=\"http://www.w3.org/TR/REC-html40\">\n"
           "<Styles>" + styles + "</Styles>\n" + worksheets + "</Workbook>\n";
}

// Formats come both as names, such as "Short Date" and "Long Time", and as patterns. "hija" has no
// number format of its own and gets the date format through its parent "fecha". The brackets in
// [h] are what makes "horas" a duration and "hora" a time of day.
const char* const STYLES =
    "<Style ss:ID=\"Default\" ss:Name=\"Normal\"/>"
    "<Style ss:ID=\"fecha\"><NumberFormat ss:Format=\"Short Date\"/></Style>"
    "<Style ss:ID=\"hora\"><NumberFormat ss:Format=\"hh:mm:ss\"/></Style>"
    "<Style ss:ID=\"hora_larga\"><NumberFormat ss:Format=\"Long Time\"/></Style>"
    "<Style ss:ID=\"horas\"><NumberFormat ss:Format=\"[h]:mm:ss\"/></Style>"
    "<Style ss:ID=\"hija\" ss:Parent=\"fecha\"><Font ss:Bold=\"1\"/></Style>"
    "<Style ss:ID=\"dinero\"><NumberFormat ss:Format=\"Standard\"/></Style>";

}  // namespace

TEST(SpreadsheetXmlReader, CellsStylesAndSheets) {
    const std::string xml = workbook(
        STYLES,
        "<Worksheet ss:Name=\"Movimientos\"><Table>"
        "<Row><Cell><Data ss:Type=\"String\">Fecha</Data></Cell><Cell><Data ss:Type=\"String\">Hora</Data></Cell>"
        "<Cell><Data ss:Type=\"String\">Concepto</Data></Cell><Cell><Data ss:Type=\"String\">Importe</Data></Cell>"
        "<Cell><Data ss:Type=\"String\">Duracion</Data></Cell><Cell><Data ss:Type=\"String\">Ok</Data></Cell></Row>"
        "<Row><Cell ss:StyleID=\"fecha\"><Data ss:Type=\"DateTime\">2025-09-02T00:00:00.000</Data></Cell>"
        "<Cell ss:StyleID=\"hora\"><Data ss:Type=\"Number\">45902.4375</Data></Cell>"
        "<Cell><ss:Data ss:Type=\"String\"><B>Pago</B> &amp; <Font>cuota</Font></ss:Data></Cell>"
        "<Cell ss:StyleID=\"dinero\"><Data ss:Type=\"Number\">-1500.5</Data></Cell>"
        "<Cell ss:StyleID=\"horas\"><Data ss:Type=\"Number\">1.5</Data></Cell>"
        "<Cell><Data ss:Type=\"Boolean\">1</Data></Cell></Row>"
        // Row 3 is skipped by the index of row 4; cells are placed by ss:Index.
        // A full date-time under a named clock format shows its time of day.
        "<Row ss:Index=\"4\"><Cell ss:StyleID=\"hija\"><Data ss:Type=\"Number\">45903</Data></Cell>"
        "<Cell ss:StyleID=\"hora_larga\"><Data ss:Type=\"DateTime\">2025-09-03T18:00:00.000</Data></Cell>"
        "<Cell ss:Index=\"4\"><Data ss:Type=\"Number\">2</Data></Cell>"
        "<Cell><Data ss:Type=\"Error\">#N/A</Data></Cell>"
        "<Cell><Data ss:Type=\"Boolean\">0</Data></Cell></Row>"
        "</Table></Worksheet>"
        "<Worksheet ss:Name=\"Resumen\"><Table><Row><Cell ss:MergeAcross=\"1\"><Data ss:Type=\"String\">T\xC3\xADtulo</Data></Cell>"
        "<Cell><Data ss:Type=\"String\">C</Data></Cell></Row></Table></Worksheet>");
    // The same bytes must read alike whether the name picks the legacy reader, picks this one or
    // picks none, so the content has the last word.
    for (const char* name : {"export.xls", "export.xml", ""}) {
        SCOPED_TRACE(name);
        SheetSet set = read_excel_file(xml, name);
        ASSERT_EQ(set.names(), (Texts{"Movimientos", "Resumen"}));
        const CellTable& t = set.sheets[0].second;
        ASSERT_EQ(t.columns, (Texts{"Fecha", "Hora", "Concepto", "Importe", "Duracion", "Ok"}));
        // By column again, with "~" in the middle for the skipped row 3. The fraction .4375 of a
        // day is 10.5 hours, hence 10:30:00, and 1.5 days are 36:00:00. Serial 45903 reads as a
        // date only through the parent style. The jump to ss:Index 4 leaves Concepto missing in
        // the last row, and the error value counts as missing too.
        const std::vector<Texts> expected = {
            {"2025-09-02 00:00:00", "~", "2025-09-03 00:00:00"},
            {"10:30:00", "~", "18:00:00"},
            {"Pago & cuota", "~", "~"},
            {"-1500.5", "~", "2.0"},
            {"36:00:00", "~", "~"},
            {"True", "~", "False"},
        };
        for (size_t c = 0; c < expected.size(); ++c) EXPECT_EQ(column_texts(t, c), expected[c]) << t.columns[c];
        const CellTable& resumen = set.sheets[1].second;
        // The merged title covers two columns, so "C" falls in the third. The covered one is named
        // by its position counted from zero.
        EXPECT_EQ(resumen.columns, (Texts{"Título", "Unnamed: 1", "C"}));
    }
}

TEST(SpreadsheetXmlReader, DamagedFilesSaySo) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* name;
        const char* part;
    };
    // The first 300 characters end before the Workbook element is closed. The second document is
    // well-formed and fails for its root element, the third for having styles but no worksheet.
    const Case cases[] = {
        {"cut short", workbook(STYLES, "<Worksheet ss:Name=\"A\"><Table><Row>").substr(0, 300), "export.xml",
         "está dañado"},
        {"another XML document", "<?xml version=\"1.0\"?><factura><total>1</total></factura>", "factura.xml",
         "no es un libro de Excel 2003"},
        {"no worksheet", workbook(STYLES, ""), "export.xls", "no tiene ninguna hoja"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            read_excel_file(c.bytes, c.name);
            // Needed because the result is dropped: without it, a file read without an error would
            // pass.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.part), std::string::npos) << e.what();
        }
    }
}
