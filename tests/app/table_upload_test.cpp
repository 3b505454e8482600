// Uploads of the text and XML table kinds over HTTP against the running
// program: a CSV in Windows-1252, an HTML page saved as .xls, an Excel 2003
// XML workbook and an OpenDocument spreadsheet each give the statement's
// movements as records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/base64_text.h"
#include "support/server_process.h"
#include "support/workbook_files.h"

using namespace testing_support;
using Json = nlohmann::ordered_json;

namespace {

// The expected form of one record, compared field by field with the JSON of /api/state. The
// underscore in concept_ is needed because concept is a keyword from C++20 on.
struct Movement {
    const char* date;  // YYYY-MM-DD
    const char* concept_;
    double amount;
};

// The same three movements in every kind of file.
const std::vector<Movement> MOVEMENTS = {
    {"2025-09-02", "Transferencia recibida", 1500.0},
    {"2025-09-03", "Débito automático", -12340.0},
    {"2025-09-04", "Comisión", -250.5},
};

// The bytes F3, E9 and E1 are ó, é and á in Windows-1252 and are not valid UTF-8 here, so the
// concepts match MOVEMENTS only if the program decodes them. Each amount is written another way:
// 1.500,00EUR must give 1500, $ -12.340,00 must give -12340, and (250,50) must give -250.5, the
// parentheses standing for the minus sign.
std::string csv_windows_1252() {
    // One literal is split after \xE9 because a hex escape takes in every hex digit that follows
    // it, and the b of "bito" is one. The other escapes are followed by letters such as n and t,
    // which are not hex digits.
    return "Fecha;Descripci\xF3n;Importe\r\n"
           "02/09/2025;Transferencia recibida;1.500,00EUR\r\n"
           "03/09/2025;D\xE9" "bito autom\xE1tico;$ -12.340,00\r\n"
           "04/09/2025;Comisi\xF3n;(250,50)\r\n";
}

// The page has two tables: a one-cell title, then the data, which is why the test expects the
// sheet "Tabla 2". "Débito automático" mixes an entity with a raw Latin-1 byte, so both must be
// decoded within one cell, and the page declares no charset.
std::string html_latin1() {
    return "<html><head><title>Movimientos</title></head><body>"
           "<table><tr><td colspan=3>Cuenta corriente en pesos</td></tr></table>"
           "<table border=1><tr><th>Fecha</th><th>Descripci\xF3n</th><th>Importe</th></tr>"
           "<tr><td>02/09/2025</td><td>Transferencia recibida</td><td>$ 1.500,00</td></tr>"
           "<tr><td>03/09/2025</td><td>D&eacute;bito autom\xE1tico</td><td>$ -12.340,00</td></tr>"
           "<tr><td>04/09/2025</td><td>Comisi\xF3n</td><td>-250,50</td></tr></table></body></html>";
}

// The accented text is UTF-8, which is what XML assumes when the declaration names no encoding.
// Amounts are plain numbers with a decimal point, unlike the localised text of the CSV and the
// HTML page.
std::string spreadsheet_xml() {
    // Turns 2025-09-02 into the cell value 2025-09-02T00:00:00.000, with the style "f" that the
    // workbook header defines as a short date.
    auto row = [](const char* date, const char* concept_, const char* amount) {
        return std::string("<Row><Cell ss:StyleID=\"f\"><Data ss:Type=\"DateTime\">") + date +
               "T00:00:00.000</Data></Cell><Cell><Data ss:Type=\"String\">" + concept_ +
               "</Data></Cell><Cell><Data ss:Type=\"Number\">" + amount + "</Data></Cell></Row>";
    };
    return "<?xml version=\"1.0\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
           "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Styles><Style ss:ID=\"f\">"
           "<NumberFormat ss:Format=\"Short Date\"/></Style></Styles><Worksheet ss:Name=\"Extracto\"><Table>"
           "<Row><Cell><Data ss:Type=\"String\">Fecha</Data></Cell><Cell><Data ss:Type=\"String\">Descripción</Data>"
           "</Cell><Cell><Data ss:Type=\"String\">Importe</Data></Cell></Row>" +
           row("2025-09-02", "Transferencia recibida", "1500") + row("2025-09-03", "Débito automático", "-12340") +
           row("2025-09-04", "Comisión", "-250.5") + "</Table></Worksheet></Workbook>";
}

// Dates and amounts are held in attributes with no visible text, so a reader that looks only at
// the text:p content would find those cells empty.
std::string ods() {
    auto text = [](const char* s) {
        return std::string("<table:table-cell office:value-type=\"string\"><text:p>") + s + "</text:p></table:table-cell>";
    };
    auto row = [&](const char* date, const char* concept_, const char* amount) {
        return std::string("<table:table-row><table:table-cell office:value-type=\"date\" office:date-value=\"") + date +
               "\"/>" + text(concept_) + "<table:table-cell office:value-type=\"float\" office:value=\"" + amount +
               "\"/></table:table-row>";
    };
    // The last table row stands for 1048572 empty rows: with the header and three movements that
    // makes 1048576, the full height of a sheet. The test still expects exactly three records.
    const std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
        "<table:table table:name=\"Extracto\"><table:table-row>" + text("Fecha") + text("Descripción") +
        text("Importe") + "</table:table-row>" + row("2025-09-02", "Transferencia recibida", "1500") +
        row("2025-09-03", "Débito automático", "-12340") + row("2025-09-04", "Comisión", "-250.5") +
        "<table:table-row table:number-rows-repeated=\"1048572\"><table:table-cell/></table:table-row>"
        "</table:table></office:spreadsheet></office:body></office:document-content>";
    return workbook_files::make_zip(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
}

// Each test gets its own program, started in SetUp and released with the fixture, so no window
// loaded by one test is seen by another.
class TableUploads : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<ServerProcess>();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no request is sent to a
        // program that did not start.
        ASSERT_TRUE(server->wait_ready()) << server->stderr_text();
    }
    std::unique_ptr<ServerProcess> server;
};

}  // namespace

// All the cases go to window 2 of the same program, so the count of three after each one also
// shows that an upload replaces the earlier records and does not add to them.
TEST_F(TableUploads, EachKindGivesTheStatementsMovements) {
    struct Case {
        const char* filename;
        std::string bytes;
        const char* sheet;
    };
    // The names say little about the content: the two .xls files are HTML and XML, and the last
    // case sends the CSV bytes again under a name with no extension.
    const Case cases[] = {
        {"movimientos.csv", csv_windows_1252(), "Hoja1"},
        {"Movimientos.xls", html_latin1(), "Tabla 2"},
        {"extracto_2003.xls", spreadsheet_xml(), "Extracto"},
        {"extracto.ods", ods(), "Extracto"},
        {"sin_extension", csv_windows_1252(), "Hoja1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filename);
        HttpResponse up = server->post_json(
            "/api/upload", Json{{"file_num", 2}, {"filename", c.filename}, {"content_b64", base64(c.bytes)}});
        ASSERT_EQ(up.status, 200) << up.body;
        const Json reply = up.json();
        EXPECT_EQ(reply["current_sheet"], c.sheet);
        EXPECT_EQ(reply["mapping"]["date_col"], "Fecha");
        EXPECT_EQ(reply["mapping"]["amount_col"], "Importe");
        EXPECT_EQ(reply["records_count"], MOVEMENTS.size());

        const Json state = server->get("/api/state").json();
        // A reference into state, which therefore has to be a named object that lives through the
        // loop below.
        const Json& records = state["file2"]["records"];
        // Fatal, because the loop indexes records by the positions of MOVEMENTS.
        ASSERT_EQ(records.size(), MOVEMENTS.size());
        for (size_t i = 0; i < MOVEMENTS.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(records[i]["date"], MOVEMENTS[i].date);
            EXPECT_EQ(records[i]["concept"], MOVEMENTS[i].concept_);
            EXPECT_NEAR(records[i]["amount"].get<double>(), MOVEMENTS[i].amount, 0.001);
        }
    }
}

// A page without any table, as a site may send when a session has ended. The error must name both
// what the file is and what it lacks, and window 1 must stay empty.
TEST_F(TableUploads, AnUnreadablePageSaysWhatItIs) {
    HttpResponse up = server->post_json(
        "/api/upload", Json{{"file_num", 1},
                            {"filename", "extracto.xls"},
                            {"content_b64", base64("<html><body>Su sesi\xF3n ha expirado</body></html>")}});
    EXPECT_EQ(up.status, 500);
    const std::string error = up.json()["error"];
    EXPECT_NE(error.find("es una página HTML"), std::string::npos) << error;
    EXPECT_NE(error.find("no contiene ninguna tabla"), std::string::npos) << error;
    EXPECT_TRUE(server->get("/api/state").json()["file1"]["records"].empty());
}
