// Black-box tests of uploads that cost the program real work or attack its
// limits: the state stays answered while a long file is read, a reading past
// the time limit or abandoned by its client stops with a clear error, hostile
// packages are refused quickly within a memory bound, and the memory of a
// released window goes back to the system.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "support/base64_text.h"
#include "support/cfb_builder.h"
#include "support/heavy_workbooks.h"
#include "support/server_process.h"
#include "support/xlsx_probe.h"
#include "workbook/biff_builder.h"

using namespace testing_support;
namespace probe = recon::xlsx_test;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The sanitizers' allocator keeps freed memory in quarantine and adds its
// own overhead: the memory bounds hold for the plain build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool PLAIN_ALLOCATOR = false;
#else
constexpr bool PLAIN_ALLOCATOR = true;
#endif

std::unique_ptr<ServerProcess> start(std::vector<std::string> extra = {}) {
    ServerOptions opts;
    for (auto& a : extra) opts.args.push_back(a);
    auto server = std::make_unique<ServerProcess>(opts);
    EXPECT_TRUE(server->wait_ready()) << server->stderr_text();
    return server;
}

std::string upload_body(int window, const std::string& filename, const std::string& bytes) {
    return Json{{"file_num", window}, {"filename", filename}, {"content_b64", base64(bytes)}}.dump();
}

std::string post_request(unsigned short port, const std::string& path, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

TEST(UploadLimits, StateIsAnsweredWhileALongFileIsRead) {
    auto server = start();
    const std::string request =
        post_request(server->port(), "/api/upload", upload_body(1, "largo.xlsx", heavy_workbooks::long_ledger(60000)));
    std::atomic<bool> done{false};
    HttpResponse uploaded;
    std::thread upload([&] {
        uploaded = raw_http(server->port(), request, 120);
        done = true;
    });
    std::vector<double> while_reading;
    while (!done) {
        const auto t0 = Clock::now();
        auto r = server->get("/api/state");
        const double took = seconds_since(t0);
        if (done) break;
        ASSERT_EQ(r.status, 200);
        // Until the new window is stored, the state is the one before.
        EXPECT_EQ(r.json()["file1"]["filename"], "");
        while_reading.push_back(took);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    upload.join();
    ASSERT_EQ(uploaded.status, 200) << uploaded.body;
    EXPECT_EQ(uploaded.json()["records_count"], 60000);
    ASSERT_GE(while_reading.size(), 3u) << "the upload ended too soon to watch it";
    std::sort(while_reading.begin(), while_reading.end());
    // Typically a few milliseconds; a read blocked by the upload would wait
    // for the whole reading.
    EXPECT_LT(while_reading[while_reading.size() / 2], 0.1);
    EXPECT_LT(while_reading.back(), 1.0);
    EXPECT_EQ(server->get("/api/state").json()["file1"]["filename"], "largo.xlsx");
}

TEST(UploadLimits, ReadingPastTheTimeLimitStopsWithAClearError) {
    auto server = start({"--upload-time-limit", "1"});
    // A million rows take several seconds to read even on a fast, idle
    // machine, so the one-second limit is always reached.
    const std::string body = upload_body(1, "enorme.xlsx", heavy_workbooks::long_ledger(1000000, true));
    const auto t0 = Clock::now();
    auto r = server->post("/api/upload", body);
    EXPECT_LT(seconds_since(t0), 10.0);
    ASSERT_EQ(r.status, 500) << r.body;
    EXPECT_EQ(r.json()["error"], "Error al procesar Excel: la lectura del archivo superó el tiempo máximo de 1 "
                                 "segundos; el archivo es demasiado grande o complejo para procesarlo.");
    EXPECT_EQ(server->get("/api/state").json()["file1"]["filename"], "");
}

TEST(UploadLimits, AnUploadWhoseClientLeftIsStopped) {
    auto server = start();
    const std::string request =
        post_request(server->port(), "/api/upload", upload_body(2, "abandonado.xlsx", heavy_workbooks::long_ledger(250000)));
    int fd = connect_loopback(server->port());
    ASSERT_GE(fd, 0);
    size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        sent += static_cast<size_t>(n);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(fd);
    const std::string note = "la carga se canceló: el navegador cerró la conexión.";
    std::string log;
    for (auto t0 = Clock::now(); seconds_since(t0) < 20 && log.find(note) == std::string::npos;)
        log = server->stderr_text();
    EXPECT_NE(log.find(note), std::string::npos) << log.substr(0, 2000);
    EXPECT_EQ(server->get("/api/state").json()["file2"]["filename"], "");
}

TEST(UploadLimits, HostilePackagesAreRefusedQuicklyWithinAMemoryBound) {
    using heavy_workbooks::one_sheet_parts;
    using heavy_workbooks::workbook_part;
    using heavy_workbooks::zip_parts;
    auto with = [](const std::string& name, const std::string& content, bool declared_small = false) {
        workbook_files::Parts parts = one_sheet_parts("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
        bool replaced = false;
        for (auto& [n, c] : parts)
            if (n == name) c = content, replaced = true;
        if (!replaced) parts.emplace_back(name, content);
        std::string zip = zip_parts(parts, true);
        return declared_small ? heavy_workbooks::with_declared_sizes(zip, 200) : zip;
    };
    std::string elements = workbook_part() + "<definedNames>";
    for (int i = 0; i < 210000; ++i) elements += "<definedName name=\"n\">1</definedName>";
    elements += "</definedNames>";
    std::string deep = "<styleSheet>";
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    const std::string bomb(64u << 20, ' ');
    struct Case {
        const char* label;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"workbook_inflating_to_64_mb", with("xl/workbook.xml", workbook_part() + bomb),
         "La parte xl/workbook.xml del libro es demasiado grande"},
        {"workbook_declared_small", with("xl/workbook.xml", workbook_part() + bomb, true),
         "La parte xl/workbook.xml del libro es demasiado grande"},
        {"styles_inflating_to_64_mb", with("xl/styles.xml", bomb), "La parte xl/styles.xml del libro es demasiado grande"},
        {"relationships_inflating_to_64_mb", with("xl/_rels/workbook.xml.rels", bomb),
         "La parte xl/_rels/workbook.xml.rels del libro es demasiado grande"},
        {"workbook_of_210000_elements", with("xl/workbook.xml", elements),
         "La parte xl/workbook.xml del libro tiene demasiados elementos"},
        {"styles_nested_200000_deep", with("xl/styles.xml", deep), "La parte xl/styles.xml del libro anida elementos"},
    };
    auto server = start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_LT(c.bytes.size(), 2u << 20);
        const std::string body = upload_body(1, "hostil.xlsx", c.bytes);
        const long before = process_memory(server->pid()).rss_kb;
        reset_peak_memory(server->pid());
        const auto t0 = Clock::now();
        auto r = server->post("/api/upload", body);
        const double took = seconds_since(t0);
        const ProcessMemory m = process_memory(server->pid());
        ASSERT_EQ(r.status, 500) << r.body;
        const std::string error = r.json()["error"].get<std::string>();
        EXPECT_EQ(error.rfind("Error al procesar Excel: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_LT(took, 2.0);
        if (PLAIN_ALLOCATOR) {
            EXPECT_LT(m.peak_kb, 300 * 1024) << "from " << before << " kB";
        }
    }
    EXPECT_EQ(server->get("/api/state").json()["file1"]["filename"], "");
}

// A package of a few hundred bytes whose sheet claims to be a gigabyte,
// packed into a megabyte or into a gigabyte: memory was set aside for the
// claim before a byte was read. A stored sheet cannot be read past its real
// end and is refused; a deflated one ends where its data ends and is read.
TEST(UploadLimits, PartsClaimingHugeSizesCostOnlyWhatTheyHold) {
    struct Case {
        const char* label;
        bool deflated;
        uint32_t packed;
    } cases[] = {
        {"stored, packed into a megabyte", false, 1'100'000},
        {"stored, packed into a gigabyte", false, 1'000'000'000},
        {"deflated, packed into a megabyte", true, 1'100'000},
        {"deflated, packed into a gigabyte", true, 1'000'000'000},
    };
    auto server = start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string sheet_data =
            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Fecha</t></is></c>"
            "<c r=\"B1\" t=\"inlineStr\"><is><t>Importe</t></is></c></row>"
            "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>01/09/2025</t></is></c><c r=\"B2\"><v>100</v></c></row>";
        const std::string bytes = heavy_workbooks::with_part_sizes(
            heavy_workbooks::zip_parts(heavy_workbooks::one_sheet_parts(sheet_data), c.deflated),
            "xl/worksheets/sheet1.xml", 1'000'000'000, c.packed);
        ASSERT_LT(bytes.size(), 4096u);
        reset_peak_memory(server->pid());
        const auto t0 = Clock::now();
        auto r = server->post("/api/upload", upload_body(1, "mentira.xlsx", bytes));
        const double took = seconds_since(t0);
        const ProcessMemory m = process_memory(server->pid());
        if (c.deflated) {
            ASSERT_EQ(r.status, 200) << r.body.substr(0, 2000);
            EXPECT_EQ(r.json()["records_count"], 1);
        } else {
            ASSERT_EQ(r.status, 500) << r.body.substr(0, 2000);
            const std::string error = r.json()["error"].get<std::string>();
            EXPECT_EQ(error.rfind("Error al procesar Excel: Parte del paquete dañada (xl/worksheets/sheet1.xml)", 0), 0u)
                << error;
        }
        EXPECT_LT(took, 2.0);
        if (PLAIN_ALLOCATOR) {
            EXPECT_LT(m.peak_kb, 300 * 1024);
        }
    }
}

namespace {

// A ledger header and one movement, then one value far down and to the
// right: at the last row and column given.
std::string far_cell_sheet_data(const std::string& far_ref, unsigned far_row) {
    return "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Fecha</t></is></c>"
           "<c r=\"B1\" t=\"inlineStr\"><is><t>Importe</t></is></c></row>"
           "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>01/09/2025</t></is></c><c r=\"B2\"><v>100</v></c></row>"
           "<row r=\"" + std::to_string(far_row) + "\"><c r=\"" + far_ref + "\"><v>7</v></c></row>";
}

std::string far_cell_xlsx(int sheets, const std::string& far_ref = "AN1000000", unsigned far_row = 1000000) {
    std::string list, rels;
    workbook_files::Parts parts;
    for (int i = 1; i <= sheets; ++i) {
        const std::string n = std::to_string(i);
        list += "<sheet name=\"Hoja" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet" + n + ".xml\"/>";
        parts.emplace_back("xl/worksheets/sheet" + n + ".xml",
                           workbook_files::worksheet_xml(far_cell_sheet_data(far_ref, far_row)));
    }
    parts.emplace_back("xl/workbook.xml", heavy_workbooks::workbook_part(list));
    parts.emplace_back("xl/_rels/workbook.xml.rels",
                       "<?xml version=\"1.0\"?><Relationships "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels +
                           "</Relationships>");
    return heavy_workbooks::zip_parts(parts, true);
}

// An OpenDocument spreadsheet of the tables given.
std::string ods_of_tables(const std::string& tables) {
    const std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>" +
        tables + "</office:spreadsheet></office:body></office:document-content>";
    return heavy_workbooks::zip_parts(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}}, true);
}

std::string far_cell_ods() {
    return ods_of_tables(
        "<table:table table:name=\"Hoja1\">"
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Fecha</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><text:p>Importe</text:p></table:table-cell></table:table-row>"
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>01/09/2025</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"100\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"999997\"><table:table-cell/></table:table-row>"
        "<table:table-row><table:table-cell table:number-columns-repeated=\"39\"/>"
        "<table:table-cell office:value-type=\"float\" office:value=\"7\"/></table:table-row>"
        "</table:table>");
}

std::string far_cell_spreadsheet_xml() {
    return "<?xml version=\"1.0\"?><?mso-application progid=\"Excel.Sheet\"?>"
           "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
           "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"Hoja1\"><Table>"
           "<Row><Cell><Data ss:Type=\"String\">Fecha</Data></Cell><Cell><Data ss:Type=\"String\">Importe</Data></Cell></Row>"
           "<Row><Cell><Data ss:Type=\"String\">01/09/2025</Data></Cell><Cell><Data ss:Type=\"Number\">100</Data></Cell></Row>"
           "<Row ss:Index=\"1000000\"><Cell ss:Index=\"40\"><Data ss:Type=\"Number\">7</Data></Cell></Row>"
           "</Table></Worksheet></Workbook>";
}

std::string far_cell_csv() {
    return "Fecha;Importe\n01/09/2025;100\n" + std::string(999997, '\n') + std::string(39, ';') + "7\n";
}

std::string far_cell_xls() {
    namespace bb = biff_builder;
    // BIFF8 rows end at 65,536 and columns at 256.
    std::string body = bb::number(1, 1, 100) + bb::number(65535, 255, 7);
    return cfb_builder::build({{"Workbook", bb::workbook(bb::BIFF8, "", {{"Hoja1", body}})}}).bytes;
}

}  // namespace

// One value far from the others used to make every reader build the whole
// grid between them: a few kilobytes took gigabytes. Each window keeps only
// the rows with values, and what follows the upload (the state, the export,
// another header row) stays as small.
TEST(UploadLimits, SparseSheetsAreReadWithinAMemoryBound) {
    struct Case {
        const char* label;
        const char* filename;
        std::string bytes;
        size_t total_rows, columns, records;
    } cases[] = {
        {"xlsx_one_far_cell", "lejos.xlsx", far_cell_xlsx(1), 999999, 40, 2},
        {"xlsx_four_sheets_each_with_a_far_cell", "lejos4.xlsx", far_cell_xlsx(4), 999999, 40, 2},
        {"xlsx_last_cell_of_the_sheet", "ultima.xlsx", far_cell_xlsx(1, "XFD1048576", 1048576), 1048575, 16384, 2},
        {"ods_repeated_rows_and_columns", "lejos.ods", far_cell_ods(), 999999, 40, 2},
        {"spreadsheet_xml_row_and_cell_index", "lejos.xml", far_cell_spreadsheet_xml(), 999999, 40, 2},
        {"csv_blank_lines", "lejos.csv", far_cell_csv(), 999999, 40, 2},
        {"xls_last_cell_of_the_sheet", "ultima.xls", far_cell_xls(), 65535, 256, 2},
    };
    auto server = start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_LT(c.bytes.size(), 2u << 20);
        reset_peak_memory(server->pid());
        const auto t0 = Clock::now();
        auto r = server->post("/api/upload", upload_body(1, c.filename, c.bytes));
        const double took = seconds_since(t0);
        ASSERT_EQ(r.status, 200) << r.body.substr(0, 2000);
        const Json reply = r.json();
        EXPECT_EQ(reply["total_rows"], c.total_rows);
        EXPECT_EQ(reply["columns"].size(), c.columns);
        EXPECT_EQ(reply["records_count"], c.records);
        EXPECT_EQ(reply["reading"]["skipped"]["blank"], c.total_rows - c.records);

        auto state = server->get("/api/state");
        ASSERT_EQ(state.status, 200);
        EXPECT_EQ(state.json()["file1"]["records"].size(), c.records);
        auto exported = server->get("/api/export_single?file_num=1");
        ASSERT_EQ(exported.status, 200) << exported.body.substr(0, 500);
        const probe::Workbook wb = probe::read_workbook(exported.body);
        const probe::Sheet& sheet = wb.sheet("Movimientos");
        if (c.columns < 16384) {
            EXPECT_EQ(sheet.cells.count("A2"), 0u);
        } else {
            // The export adds three columns of its own; the file's columns
            // without a value stay out and the sheet says so. The far value
            // is still there, beside the date and the amount.
            EXPECT_EQ(sheet.cells.at("A2").text,
                      "Se omitieron 16.381 columnas vacías del archivo: la hoja admite hasta 16.384 columnas.");
            EXPECT_EQ(sheet.cells.at("D3").text, "Fecha");
            EXPECT_EQ(sheet.cells.at("E3").text, "Importe");
            EXPECT_EQ(sheet.cells.at("F5").number, 7.0);
            EXPECT_EQ(sheet.cells.count("G3"), 0u);
        }
        auto remapped = server->post("/api/set_mapping", Json{{"file_num", 1}, {"header_row", 2}}.dump());
        ASSERT_EQ(remapped.status, 200) << remapped.body.substr(0, 2000);
        EXPECT_EQ(remapped.json()["total_rows"], c.total_rows - 1);
        const ProcessMemory m = process_memory(server->pid());
        // Typically well under a second; a grid built cell by cell took
        // tens of seconds.
        EXPECT_LT(took, 10.0);
        if (PLAIN_ALLOCATOR) {
            EXPECT_LT(m.peak_kb, 300 * 1024);
        }
    }
}

namespace {

// A header of WIDE_COLUMNS names over WIDE_ROWS movements that fill only
// the first two columns.
constexpr int WIDE_COLUMNS = 90;
constexpr int WIDE_ROWS = 300'000;

std::string wide_header_ods() {
    return ods_of_tables(
        "<table:table table:name=\"Hoja1\"><table:table-row>"
        "<table:table-cell office:value-type=\"string\"><text:p>Fecha</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><text:p>Importe</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\" table:number-columns-repeated=\"" +
        std::to_string(WIDE_COLUMNS - 2) +
        "\"><text:p>Nota</text:p></table:table-cell></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"" + std::to_string(WIDE_ROWS) + "\">"
        "<table:table-cell office:value-type=\"string\"><text:p>01/09/2025</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"5\"/></table:table-row></table:table>");
}

std::string wide_header_xlsx() {
    std::string data = "<row r=\"1\">";
    for (int c = 0; c < WIDE_COLUMNS; ++c)
        data += "<c r=\"" + probe::column_name(c + 1) + "1\" t=\"inlineStr\"><is><t>" +
                (c == 0 ? std::string("Fecha") : c == 1 ? std::string("Importe") : "Nota " + std::to_string(c)) +
                "</t></is></c>";
    data += "</row>";
    for (int i = 0; i < WIDE_ROWS; ++i) {
        const std::string r = std::to_string(i + 2);
        data += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>01/09/2025</t></is></c><c r=\"B" +
                r + "\"><v>5</v></c></row>";
    }
    return heavy_workbooks::zip_parts(heavy_workbooks::one_sheet_parts(data), true);
}

}  // namespace

// A header of many columns over rows that fill only a few of them: every
// column took a cell for every row, about a gigabyte here, and a few
// kilobytes of OpenDocument repeating one row reach it.
TEST(UploadLimits, WideSheetsOfFewValuesPerRowAreReadWithinAMemoryBound) {
    struct Case {
        const char* label;
        const char* filename;
        std::string bytes;
    } cases[] = {
        {"ods_one_row_repeated", "ancha.ods", wide_header_ods()},
        {"xlsx", "ancha.xlsx", wide_header_xlsx()},
    };
    auto server = start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each file on its own: the window read before is let go.
        ASSERT_EQ(server->post("/api/clear_all", "{}").status, 200);
        reset_peak_memory(server->pid());
        const auto t0 = Clock::now();
        auto r = server->post("/api/upload", upload_body(1, c.filename, c.bytes));
        const double took = seconds_since(t0);
        ASSERT_EQ(r.status, 200) << r.body.substr(0, 2000);
        const Json reply = r.json();
        EXPECT_EQ(reply["total_rows"], WIDE_ROWS);
        EXPECT_EQ(reply["columns"].size(), WIDE_COLUMNS);
        EXPECT_EQ(reply["records_count"], WIDE_ROWS);
        const ProcessMemory m = process_memory(server->pid());
        // Under a second in the plain build, with a peak under 200 MB;
        // each took over 1.2 GB before.
        EXPECT_LT(took, PLAIN_ALLOCATOR ? 5.0 : 30.0);
        if (PLAIN_ALLOCATOR) {
            EXPECT_LT(m.peak_kb, 300 * 1024);
        }
    }
}

// A row of one value and thousands of empty cells, repeated down the sheet,
// is a few hundred kilobytes; walking its empty cells again for every
// repetition took minutes.
TEST(UploadLimits, RepeatedRowsOfMostlyEmptyCellsAreReadQuickly) {
    std::string empty;
    for (int i = 0; i < 10000; ++i) empty += "<table:covered-table-cell/>";
    const std::string bytes = ods_of_tables(
        "<table:table table:name=\"Hoja1\"><table:table-row table:number-rows-repeated=\"100000\">"
        "<table:table-cell office:value-type=\"float\" office:value=\"5\"/>" + empty +
        "</table:table-row></table:table>");
    auto server = start();
    const auto t0 = Clock::now();
    auto r = server->post("/api/upload", upload_body(1, "repetida.ods", bytes));
    const double took = seconds_since(t0);
    ASSERT_EQ(r.status, 200) << r.body.substr(0, 2000);
    // The first row is the header.
    EXPECT_EQ(r.json()["records_count"], 99999);
    // Typically well under a second; the empty cells walked for every row
    // took over thirty.
    EXPECT_LT(took, 10.0);
}

// Spans in an HTML table: a wide rowspan above a million rows, and
// thousands of tall ones. Walking every spanned column again for each row
// took seconds per megabyte.
TEST(UploadLimits, HtmlTablesWithLargeSpansAreReadQuickly) {
    std::string wide = "<html><body><table><tr>";
    for (int i = 0; i < 15; ++i) wide += "<td colspan=1000>x</td>";
    wide += "<td colspan=1000 rowspan=2>Importe</td>";
    for (int i = 0; i < 1000000; ++i) wide += "<tr>";
    wide += "<tr><td>01/09/2025</td><td>5</td></table></body></html>";
    std::string tall = "<html><body><table><tr>";
    for (int i = 0; i < 16000; ++i) tall += "<td rowspan=65534>x</td>";
    for (int i = 0; i < 65000; ++i) tall += "<tr><td>1</td>";
    tall += "</table></body></html>";
    struct Case {
        const char* label;
        std::string html;
        const char* error;  // "" when the page is read
    } cases[] = {
        {"a wide span above a million rows", wide, ""},
        {"sixteen thousand tall spans", tall, "las tablas de la página tienen demasiadas celdas combinadas para leerlas."},
    };
    auto server = start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto t0 = Clock::now();
        auto r = server->post("/api/upload", upload_body(1, "extracto.xls", c.html));
        const double took = seconds_since(t0);
        if (*c.error) {
            ASSERT_EQ(r.status, 500) << r.body.substr(0, 2000);
            const std::string error = r.json()["error"].get<std::string>();
            EXPECT_EQ(error.rfind("Error al procesar Excel: ", 0), 0u) << error;
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else {
            ASSERT_EQ(r.status, 200) << r.body.substr(0, 2000);
            EXPECT_EQ(r.json()["records_count"], 1);
        }
        // Under a second in the plain build, about two with the sanitizers;
        // the first page took five to eight seconds in the plain build.
        EXPECT_LT(took, PLAIN_ALLOCATOR ? 3.0 : 10.0);
    }
}

TEST(UploadLimits, AFileNeedingMoreMemoryThanAllowedIsRefused) {
    auto server = start({"--upload-memory-limit", "64"});
    // 250,000 movements keep about 100 MB of cells and texts as read.
    auto r = server->post("/api/upload", upload_body(1, "grande.xlsx", heavy_workbooks::long_ledger(250000, true)));
    ASSERT_EQ(r.status, 500) << r.body.substr(0, 500);
    EXPECT_EQ(r.json()["error"], "Error al procesar Excel: el archivo necesita más memoria de la permitida para leerlo "
                                 "(más de 64 MB); quite las hojas o las celdas que no hacen falta, o divídalo en "
                                 "archivos más chicos.");
    EXPECT_EQ(server->get("/api/state").json()["file1"]["filename"], "");
    // A smaller one, and a sheet of far-apart values, fit in the same limit.
    EXPECT_EQ(server->post("/api/upload", upload_body(1, "chico.xlsx", heavy_workbooks::long_ledger(5000, true))).status,
              200);
    EXPECT_EQ(server->post("/api/upload", upload_body(2, "lejos.xlsx", far_cell_xlsx(4))).status, 200);
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(UploadLimits, MemoryOfAReleasedWindowGoesBack) {
    auto server = start();
    const long start_kb = process_memory(server->pid()).rss_kb;
    const std::string body = upload_body(1, "grande.xlsx", heavy_workbooks::long_ledger(200000));
    ASSERT_EQ(server->post("/api/upload", body).status, 200);
    const long loaded_kb = process_memory(server->pid()).rss_kb;
    ASSERT_GT(loaded_kb - start_kb, 50 * 1024) << "the window should take some room";
    ASSERT_EQ(server->post("/api/clear_all", "").status, 200);
    const long cleared_kb = process_memory(server->pid()).rss_kb;
    EXPECT_LT(cleared_kb - start_kb, (loaded_kb - start_kb) / 4)
        << "start " << start_kb << " kB, loaded " << loaded_kb << " kB, cleared " << cleared_kb << " kB";
    // Replacing a window gives back the old one as well.
    ASSERT_EQ(server->post("/api/upload", body).status, 200);
    const std::string small = upload_body(
        1, "chico.xlsx",
        heavy_workbooks::zip_parts(heavy_workbooks::one_sheet_parts(
                                       "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Importe</t></is></c></row>"
                                       "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>"),
                                   true));
    ASSERT_EQ(server->post("/api/upload", small).status, 200);
    const long replaced_kb = process_memory(server->pid()).rss_kb;
    EXPECT_LT(replaced_kb - start_kb, (loaded_kb - start_kb) / 4) << "replaced " << replaced_kb << " kB";
}
#endif
