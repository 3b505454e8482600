// The two download requests over HTTP against the running program: the
// window number of the single export, the refusals of an empty state, and
// that the served report carries the uploaded names and the current summary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/base64_text.h"
#include "support/server_process.h"
#include "support/xlsx_probe.h"

using namespace testing_support;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;
namespace probe = recon::xlsx_test;

namespace {

// Drives the export endpoints of a running server process and checks status lines, headers and
// workbook contents. The fixture starts a new process for each test, so uploads and matches made
// in one test cannot reach another. Data gets in through the sample load or through an upload of
// base64 text. Successful downloads pass a shared header check before their body is parsed as a
// workbook, while refusals are recognised by their full status line. The report's figures are
// compared with the state endpoint of the same process.
const char* XLSX_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// Binary mode keeps the workbook's bytes unchanged. A file that cannot be opened raises no error
// and gives an empty string.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ExportRequests : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no request goes to a process that
    // did not come up. Its stderr is added to the message.
    void SetUp() override {
        ServerOptions opts;
        opts.private_dir = true;  // the sample files are written into the program's own directory
        server = std::make_unique<ServerProcess>(opts);
        ASSERT_TRUE(server->wait_ready()) << server->stderr_text();
    }
    // A failed ASSERT leaves only this helper: the test is marked as failed but its body goes on.
    void load_sample() { ASSERT_EQ(server->post("/api/load_sample", "").status, 200); }
    std::unique_ptr<ServerProcess> server;
};

// EXPECT is used throughout so that one run reports all wrong headers together. The length is
// compared with the bytes received. An xlsx file is a ZIP archive, which starts with "PK"; an
// empty body fails that line without throwing, because substr(0, 2) is valid on an empty string.
void expect_download(const HttpResponse& r, const std::string& file_name) {
    EXPECT_EQ(r.status_line, "HTTP/1.0 200 OK");
    EXPECT_EQ(r.header("Content-Type"), XLSX_TYPE);
    EXPECT_EQ(r.header("Content-Disposition"), "attachment; filename=\"" + file_name + "\"");
    EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
    EXPECT_EQ(r.body.substr(0, 2), "PK");
}

}  // namespace

TEST_F(ExportRequests, EmptyStateIsRefusedWithAnErrorPage) {
    struct Case {
        const char* target;
        const char* status_line;
    } cases[] = {
        {"/api/export_excel", "HTTP/1.0 400 No data to export"},
        {"/api/export_single", "HTTP/1.0 400 No hay datos para exportar en la Ventana 1"},
        {"/api/export_single?file_num=2", "HTTP/1.0 400 No hay datos para exportar en la Ventana 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto r = server->get(c.target);
        EXPECT_EQ(r.status_line, c.status_line);
        EXPECT_EQ(r.header("Content-Type"), "text/html;charset=utf-8");
        EXPECT_NE(r.body.find("Error response"), std::string::npos);
    }
    // Window 2 alone is enough for the report; window 1 stays refused.
    load_sample();
    // The sample was loaded only for the file it leaves in the program's directory. Clearing
    // afterwards empties both windows, so the upload alone decides what can be exported.
    const std::string bank = read_file(server->base_dir() / "Extracto_Bancario_Ejemplo.xlsx");
    ASSERT_EQ(server->post("/api/clear_all", "").status, 200);
    ASSERT_EQ(server->post_json("/api/upload", Json{{"file_num", 2}, {"filename", "banco.xlsx"},
                                                   {"content_b64", base64(bank)}})
                  .status,
              200);
    EXPECT_EQ(server->get("/api/export_excel").status, 200);
    EXPECT_EQ(server->get("/api/export_single?file_num=1").status_line,
              "HTTP/1.0 400 No hay datos para exportar en la Ventana 1");
    EXPECT_EQ(server->get("/api/export_single?file_num=2").status, 200);
}

TEST_F(ExportRequests, SingleExportWindowNumberForms) {
    load_sample();
    // A missing or empty number means window 1, and blanks around it are dropped: %202%20 decodes
    // to " 2 ". Of repeated parameters the first one with a value counts, so "2" then "1" gives 2,
    // and an empty one is passed over. The twenty-digit number does not fit in 64 bits and has to
    // be refused like any other wrong window instead of wrapping round.
    struct Case {
        const char* query;
        int window;  // 0: refused
    } cases[] = {
        {"", 1},
        {"?file_num=", 1},
        {"?file_num=1", 1},
        {"?file_num=2", 2},
        {"?file_num=02", 2},
        {"?file_num=%202%20", 2},
        {"?file_num=+2", 2},
        {"?file_num=2&file_num=1", 2},
        {"?file_num=&file_num=2", 2},
        {"?other=5&file_num=2", 2},
        {"?file_num=3", 0},
        {"?file_num=0", 0},
        {"?file_num=-1", 0},
        {"?file_num=dos", 0},
        {"?file_num=2.0", 0},
        {"?file_num=99999999999999999999", 0},
    };
    // Index 0 is a filler so that the window number can be used as the index; refused cases leave
    // the loop body before reaching it.
    const std::string names[] = {"", "Mayor_Contable_Ejemplo_Exportado.xlsx", "Extracto_Bancario_Ejemplo_Exportado.xlsx"};
    const std::string titles[] = {"", "Ventana 1: Mayor_Contable_Ejemplo.xlsx",
                                  "Ventana 2: Extracto_Bancario_Ejemplo.xlsx"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto r = server->get(std::string("/api/export_single") + c.query);
        if (c.window == 0) {
            EXPECT_EQ(r.status_line, "HTTP/1.0 400 Ventana inexistente: file_num debe ser 1 o 2");
            EXPECT_EQ(r.header("Content-Type"), "text/html;charset=utf-8");
            continue;
        }
        expect_download(r, names[c.window]);
        const probe::Workbook wb = probe::read_workbook(r.body);
        // Asserted, because the next line looks the sheet up by this name.
        ASSERT_EQ(wb.names(), std::vector<std::string>{"Movimientos"});
        EXPECT_EQ(wb.sheet("Movimientos").cells.at("A1").text, titles[c.window]);
    }
    // The refusals changed nothing.
    EXPECT_EQ(server->get("/api/state").json()["summary"]["total_records_2"], 11);
}

// The same check runs before and after the automatic matching, so a report built from stale
// figures would fail the second time.
TEST_F(ExportRequests, ReportCarriesTheUploadedNamesAndTheCurrentSummary) {
    load_sample();
    // Window 2 again under a name of the user's, with an accented letter.
    const std::string bank = read_file(server->base_dir() / "Extracto_Bancario_Ejemplo.xlsx");
    ASSERT_FALSE(bank.empty());
    auto up = server->post_json("/api/upload",
                                Json{{"file_num", 2}, {"filename", "Extracto Año.xlsx"}, {"content_b64", base64(bank)}});
    ASSERT_EQ(up.status, 200) << up.body;

    // The expected group count fixes which state is being looked at. Without it a summary and a
    // report that both stayed at zero would agree after the matching too.
    auto check_report = [&](int groups) {
        const Json summary = server->get("/api/state").json()["summary"];
        ASSERT_EQ(summary["total_groups"], groups);
        auto r = server->get("/api/export_excel");
        expect_download(r, "Conciliacion_Contable_Bancaria.xlsx");
        const probe::Workbook wb = probe::read_workbook(r.body);
        // The working paper first, then the five sheets of the report.
        ASSERT_EQ(wb.names().size(), 6u);
        EXPECT_EQ(wb.names()[0], "Conciliación bancaria");
        // The file name loses its extension and is cut to 20 characters: Mayor_Contable_Ejemplo
        // has 22 and drops "lo". With the prefix that makes 28, within Excel's limit of 31 for a
        // sheet name.
        EXPECT_EQ(wb.names()[2], "Detalle Mayor_Contable_Ejemp");
        EXPECT_EQ(wb.names()[3], "Detalle Extracto Año");
        const probe::Sheet& s = wb.sheet("Resumen Conciliación");
        EXPECT_EQ(s.cells.at("A2").text, "Cruce integral entre: Mayor_Contable_Ejemplo vs. Extracto Año");
        // Upper case has to cover ñ as well, which an ASCII-only conversion would leave small.
        EXPECT_EQ(s.cells.at("A6").text, "TOTAL EXTRACTO AÑO");
        // Exact comparison of doubles: the value must survive both the JSON text and the cell text
        // without losing a digit.
        EXPECT_EQ(s.cells.at("B5").number, summary["total_amount_1"].get<double>());
        EXPECT_EQ(s.cells.at("C5").number, summary["total_records_1"].get<double>());
        EXPECT_EQ(s.cells.at("C6").number, summary["total_records_2"].get<double>());
        EXPECT_EQ(s.cells.at("B11").number, summary["matched_amount_1"].get<double>());
        EXPECT_EQ(s.cells.at("D11").number, summary["matched_records_1"].get<double>());
        EXPECT_EQ(s.cells.at("D12").number, summary["matched_records_2"].get<double>());
        EXPECT_EQ(s.cells.at("D13").number, summary["pending_records_1"].get<double>());
        EXPECT_EQ(s.cells.at("B19").number, summary["total_groups"].get<double>());
    };
    check_report(0);
    ASSERT_EQ(server->post_json("/api/auto_reconcile", Json::object()).status, 200);
    check_report(8);

    // The single export of window 2 is named after the uploaded file; the
    // header carries the name in ISO-8859-1.
    auto single = server->get("/api/export_single?file_num=2");
    // \xF1 is ñ as a single byte, and the escape ends there because "o" is no hex digit. The blank
    // of the uploaded name becomes an underscore here, while the title in A1 keeps it.
    expect_download(single, "Extracto_A\xF1o_Exportado.xlsx");
    EXPECT_EQ(probe::read_workbook(single.body).sheet("Movimientos").cells.at("A1").text,
              "Ventana 2: Extracto Año.xlsx");
}
