// Uploads of the text and XML table kinds over HTTP against the running
// program: a CSV in Windows-1252, an HTML page saved as .xls, an Excel 2003
// XML workbook and an OpenDocument spreadsheet, each laid out as bank
// exports are (a title block above the header, a blank row under it, an
// opening balance line, a running balance and a total line), give the
// statement's movements as records and a reading report that says what was
// left out and that the balance confirms the movements.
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

// Holds one expected movement in the form the API returns it, so the test can compare it directly
// with a record of the state.
struct Movement {
    const char* date;  // YYYY-MM-DD
    const char* concept_;
    // Signed: money coming in is positive and money going out negative, whichever way the file
    // writes the sign.
    double amount;
};

// The same three movements in every kind of file.
const std::vector<Movement> MOVEMENTS = {
    {"2025-09-02", "Transferencia recibida", 1500.0},
    {"2025-09-03", "Débito automático", -12340.0},
    {"2025-09-04", "Comisión", -250.5},
};

// Every file below: two title lines, the header on sheet row 3, a blank
// row, the opening balance (10.000,00), the three movements with their
// running balance, and a total line.
std::string csv_windows_1252() {
    // The literal is split after \xE9 because a hex escape takes as many hex digits as follow it:
    // the "b" of "bito" would be read as part of the number. The other escapes are followed by
    // letters that are not hex digits. The three amounts are written differently on purpose: a
    // currency suffix, a "$" before the minus sign, and parentheses for a negative, so (250,50)
    // has to be read as -250.5.
    return "Banco Ejemplo S.A. - Movimientos de la cuenta corriente\r\n"
           "Fecha de generaci\xF3n del informe: 13/11/2025\r\n"
           "Fecha;Descripci\xF3n;Importe;Saldo\r\n"
           ";;;\r\n"
           ";Saldo anterior;;10.000,00\r\n"
           "02/09/2025;Transferencia recibida;1.500,00EUR;11.500,00\r\n"
           "03/09/2025;D\xE9" "bito autom\xE1tico;$ -12.340,00;-840,00\r\n"
           "04/09/2025;Comisi\xF3n;(250,50);-1.090,50\r\n"
           ";Total del per\xEDodo;-11.090,50;\r\n";
}

std::string html_latin1() {
    // The one-cell table comes first so that the statement is the second table of the page, which
    // is what the test's sheet name and warning depend on. The row holding only &nbsp; has to
    // count as blank, and "Débito automático" mixes an entity with a raw Latin-1 byte in one cell.
    // No charset is declared in the page.
    return "<html><head><title>Movimientos</title></head><body>"
           "<table><tr><td colspan=3>Cuenta corriente en pesos</td></tr></table>"
           "<table border=1><tr><td colspan=4>Banco Ejemplo S.A. - Movimientos de la cuenta corriente</td></tr>"
           "<tr><td colspan=4>Fecha de generaci\xF3n del informe: 13/11/2025</td></tr>"
           "<tr><th>Fecha</th><th>Descripci\xF3n</th><th>Importe</th><th>Saldo</th></tr>"
           "<tr><td>&nbsp;</td><td></td><td></td><td></td></tr>"
           "<tr><td></td><td>Saldo anterior</td><td></td><td>$ 10.000,00</td></tr>"
           "<tr><td>02/09/2025</td><td>Transferencia recibida</td><td>$ 1.500,00</td><td>$ 11.500,00</td></tr>"
           "<tr><td>03/09/2025</td><td>D&eacute;bito autom\xE1tico</td><td>$ -12.340,00</td><td>$ -840,00</td></tr>"
           "<tr><td>04/09/2025</td><td>Comisi\xF3n</td><td>-250,50</td><td>$ -1.090,50</td></tr>"
           "<tr><td></td><td>Total del per\xEDodo</td><td>-11.090,50</td><td></td></tr></table></body></html>";
}

std::string spreadsheet_xml() {
    // The text goes into the markup unescaped, so callers must not pass & or <.
    auto text = [](const char* s) { return std::string("<Cell><Data ss:Type=\"String\">") + s + "</Data></Cell>"; };
    auto number = [](const char* n) { return std::string("<Cell><Data ss:Type=\"Number\">") + n + "</Data></Cell>"; };
    // Dates are typed DateTime values in ISO form and amounts are plain numbers with a decimal
    // point, so this file has none of the local number formats that the CSV and HTML ones carry.
    auto row = [&](const char* date, const char* concept_, const char* amount, const char* balance) {
        return std::string("<Row><Cell ss:StyleID=\"f\"><Data ss:Type=\"DateTime\">") + date +
               "T00:00:00.000</Data></Cell>" + text(concept_) + number(amount) + number(balance) + "</Row>";
    };
    // Position comes from ss:Index here. The jump to row 5 is the only trace of the blank row 4,
    // and rows without an index follow on: the movements fall on rows 6 to 8 and the total on row
    // 9. In the total row the cell after ss:Index 2 lands in column 3, Importe.
    return "<?xml version=\"1.0\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
           "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Styles><Style ss:ID=\"f\">"
           "<NumberFormat ss:Format=\"Short Date\"/></Style></Styles><Worksheet ss:Name=\"Extracto\"><Table>"
           "<Row>" + text("Banco Ejemplo S.A. - Movimientos de la cuenta corriente") + "</Row>"
           "<Row>" + text("Fecha de generación del informe: 13/11/2025") + "</Row>"
           "<Row>" + text("Fecha") + text("Descripción") + text("Importe") + text("Saldo") + "</Row>"
           // Sheet row 4 is left out: a blank row.
           "<Row ss:Index=\"5\"><Cell ss:Index=\"2\"><Data ss:Type=\"String\">Saldo anterior</Data></Cell>"
           "<Cell ss:Index=\"4\"><Data ss:Type=\"Number\">10000</Data></Cell></Row>" +
           row("2025-09-02", "Transferencia recibida", "1500", "11500") +
           row("2025-09-03", "Débito automático", "-12340", "-840") + row("2025-09-04", "Comisión", "-250.5", "-1090.5") +
           "<Row><Cell ss:Index=\"2\"><Data ss:Type=\"String\">Total del período</Data></Cell>" + number("-11090.5") +
           "</Row></Table></Worksheet></Workbook>";
}

std::string ods() {
    auto text = [](const char* s) {
        return std::string("<table:table-cell office:value-type=\"string\"><text:p>") + s + "</text:p></table:table-cell>";
    };
    auto number = [](const char* n) {
        return std::string("<table:table-cell office:value-type=\"float\" office:value=\"") + n + "\"/>";
    };
    // A cell's column is given by its order in the row, so gaps must be written out: without the
    // leading empty cell, "Saldo anterior" would slide into the Fecha column.
    const std::string empty = "<table:table-cell/>";
    auto row = [&](const char* date, const char* concept_, const char* amount, const char* balance) {
        return std::string("<table:table-row><table:table-cell office:value-type=\"date\" office:date-value=\"") + date +
               "\"/>" + text(concept_) + number(amount) + number(balance) + "</table:table-row>";
    };
    // The last row element repeats an empty row 1,048,566 times, filling the sheet far below the
    // total. The test still expects a single blank row, so this tail must not be counted among the
    // rows left out.
    const std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
        "<table:table table:name=\"Extracto\">"
        "<table:table-row>" + text("Banco Ejemplo S.A. - Movimientos de la cuenta corriente") + "</table:table-row>"
        "<table:table-row>" + text("Fecha de generación del informe: 13/11/2025") + "</table:table-row>"
        "<table:table-row>" + text("Fecha") + text("Descripción") + text("Importe") + text("Saldo") +
        "</table:table-row><table:table-row><table:table-cell table:number-columns-repeated=\"4\"/></table:table-row>"
        "<table:table-row>" + empty + text("Saldo anterior") + empty + number("10000") + "</table:table-row>" +
        row("2025-09-02", "Transferencia recibida", "1500", "11500") +
        row("2025-09-03", "Débito automático", "-12340", "-840") + row("2025-09-04", "Comisión", "-250.5", "-1090.5") +
        "<table:table-row>" + empty + text("Total del período") + number("-11090.5") + empty + "</table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048566\"><table:table-cell/></table:table-row>"
        "</table:table></office:spreadsheet></office:body></office:document-content>";
    return workbook_files::make_zip(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
}

// GoogleTest builds a new fixture for each test, so each one starts its own server and sees no
// window loaded by another.
class TableUploads : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<ServerProcess>();
        // A fatal failure in SetUp keeps the test body from running against a server that never
        // became ready.
        ASSERT_TRUE(server->wait_ready()) << server->stderr_text();
    }
    std::unique_ptr<ServerProcess> server;
};

}  // namespace

TEST_F(TableUploads, EachKindGivesTheStatementsMovements) {
    struct Case {
        const char* filename;
        std::string bytes;
        const char* sheet;
        // Never null: the test reads its first character to tell whether a warning is expected.
        const char* warning;  // part of the reading's only warning, "" for none
    };
    // The names tell little about the content: two .xls files hold HTML and XML, and the last case
    // repeats the CSV with no extension at all, so it has to be recognised by its bytes.
    const Case cases[] = {
        {"movimientos.csv", csv_windows_1252(), "Hoja1", ""},
        {"Movimientos.xls", html_latin1(), "Tabla 2", "La página tiene 2 tablas con datos; se usa «Tabla 2»"},
        {"extracto_2003.xls", spreadsheet_xml(), "Extracto", ""},
        {"extracto.ods", ods(), "Extracto", ""},
        {"sin_extension", csv_windows_1252(), "Hoja1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filename);
        // Base64 is needed because the Windows-1252 and Latin-1 bytes are not valid UTF-8 and
        // could not travel in a JSON string. The cases share one server and window 2, so each
        // upload takes the place of the one before.
        HttpResponse up = server->post_json(
            "/api/upload", Json{{"file_num", 2}, {"filename", c.filename}, {"content_b64", base64(c.bytes)}});
        ASSERT_EQ(up.status, 200) << up.body;
        const Json reply = up.json();
        EXPECT_EQ(reply["current_sheet"], c.sheet);
        EXPECT_EQ(reply["mapping"]["date_col"], "Fecha");
        EXPECT_EQ(reply["mapping"]["amount_col"], "Importe");
        EXPECT_EQ(reply["records_count"], MOVEMENTS.size());

        // What was left out, which row named the columns, and the balance.
        const Json& reading = reply["reading"];
        if (*c.warning) {
            EXPECT_EQ(reading["status"], "warning") << reading.dump(1);
            // Fatal, because the next line indexes the first warning.
            ASSERT_EQ(reading["warnings"].size(), 1u) << reading.dump(1);
            EXPECT_NE(reading["warnings"][0].get<std::string>().find(c.warning), std::string::npos);
        } else {
            EXPECT_EQ(reading["status"], "ok") << reading.dump(1);
        }
        EXPECT_EQ(reading["movements"], MOVEMENTS.size());
        // Six rows lie under the header: three movements, plus one blank, one opening balance and
        // one total. The two title lines above the header are not counted, hence no headings.
        EXPECT_EQ(reading["skipped"], (Json{{"blank", 1}, {"balance", 1}, {"total", 1}, {"heading", 0}}));
        EXPECT_EQ(reading["without_date"], 0);
        EXPECT_EQ(reading["zero_amount"], 0);
        EXPECT_EQ(reading["header"]["row"], 3);
        // Must hold before the members are read: indexing a null const Json by key throws, and the
        // failure would not show the reading.
        ASSERT_TRUE(reading["balance_check"].is_object()) << reading.dump(1);
        EXPECT_EQ(reading["balance_check"]["column"], "Saldo");
        EXPECT_EQ(reading["balance_check"]["checked"], MOVEMENTS.size());
        // The balances follow from the opening one: 10.000 + 1.500 = 11.500, then - 12.340 = -840,
        // then - 250,50 = -1.090,50. The first movement can be confirmed this way only through the
        // "Saldo anterior" row, although that row gives no record.
        EXPECT_EQ(reading["balance_check"]["confirmed"], MOVEMENTS.size());
        EXPECT_TRUE(reading["balance_check"]["breaks"].empty());
        // The reading can be asked for again after the upload and must be the same as in the
        // reply.
        EXPECT_EQ(server->get("/api/reading?file_num=2").json(), reading);

        const Json state = server->get("/api/state").json();
        // Refers into state, which has to outlive it.
        const Json& records = state["file2"]["records"];
        ASSERT_EQ(records.size(), MOVEMENTS.size());
        for (size_t i = 0; i < MOVEMENTS.size(); ++i) {
            SCOPED_TRACE(i);
            // The text dates are day first: 02/09/2025 is 2 September, not 9 February.
            EXPECT_EQ(records[i]["date"], MOVEMENTS[i].date);
            EXPECT_EQ(records[i]["concept"], MOVEMENTS[i].concept_);
            // The tolerance is well under a cent, so it absorbs only floating-point noise.
            EXPECT_NEAR(records[i]["amount"].get<double>(), MOVEMENTS[i].amount, 0.001);
        }
    }
}

TEST_F(TableUploads, AnUnreadablePageSaysWhatItIs) {
    HttpResponse up = server->post_json(
        "/api/upload", Json{{"file_num", 1},
                            {"filename", "extracto.xls"},
                            {"content_b64", base64("<html><body>Su sesi\xF3n ha expirado</body></html>")}});
    EXPECT_EQ(up.status, 500);
    // Copied into a string at once, since the parsed reply is a temporary that ends with this
    // statement.
    const std::string error = up.json()["error"];
    EXPECT_NE(error.find("es una página HTML"), std::string::npos) << error;
    EXPECT_NE(error.find("no contiene ninguna tabla"), std::string::npos) << error;
    // The refused upload must leave window 1 as it was on the new server, without records.
    EXPECT_TRUE(server->get("/api/state").json()["file1"]["records"].empty());
}
