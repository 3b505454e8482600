// Uploads of Excel's binary workbook kinds over HTTP against the running
// program: a BIFF8 .xls written by xlwt gives the same records as the same
// ledger written as .xlsx by openpyxl, and an .xlsb statement gives its
// movements.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/base64_text.h"
#include "support/server_process.h"
#include "support/workbook_files.h"
#include "support/xlsb_builder.h"

using namespace testing_support;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Sends workbooks as base64 inside JSON to a server started for each test, then reads the window's
// records back from the full state. One test compares two workbooks of the same ledger, made by a
// Python generator, record by record. The other builds its bytes in memory and compares the
// records with a fixed table. Both go through `upload`, which returns the upload reply and fills
// the caller's `records`.
class BinaryWorkbookUploads : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server->wait_ready()) << server->stderr_text();
    }
    // Uploads into a window; returns the reply, and the window's records
    // through `records`.
    Json upload(int window, const std::string& filename, const std::string& bytes, Json& records) {
        // The bytes go as base64 because a JSON string holds text, and a workbook's raw bytes are
        // not valid UTF-8 in general.
        HttpResponse up = server->post_json(
            "/api/upload", Json{{"file_num", window}, {"filename", filename}, {"content_b64", base64(bytes)}});
        EXPECT_EQ(up.status, 200) << up.body;
        // EXPECT does not stop the function, so a refused upload leaves here with an empty object
        // and `records` as the caller passed it.
        if (up.status != 200) return Json::object();
        records = server->get("/api/state").json()["file" + std::to_string(window)]["records"];
        return up.json();
    }
    std::unique_ptr<ServerProcess> server;
};

}  // namespace

TEST_F(BinaryWorkbookUploads, XlsGivesTheRecordsOfTheSameLedgerAsXlsx) {
    const fs::path dir = workbook_files::scratch_dir();
    const fs::path xls = dir / "mayor.xls", xlsx = dir / "mayor.xlsx";
    // The quotes keep a path with spaces as one argument for the shell that std::system runs.
    const std::string cmd = "/usr/bin/python3 " + std::string(SOURCE_DIR) +
                            "/tests/support/generators/ledger_workbooks.py '" + xls.string() + "' '" +
                            xlsx.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0)
        << "the workbook generator failed (python3-xlwt and python3-openpyxl come from scripts/install_deps.sh)";

    // Both files go into window 1, one after the other. `upload` copies the records out before the
    // next file is sent, so each variable keeps its own reading.
    Json from_xlsx, from_xls;
    const Json reply_xlsx = upload(1, "mayor.xlsx", workbook_files::read_bytes(xlsx), from_xlsx);
    const Json reply_xls = upload(1, "mayor.xls", workbook_files::read_bytes(xls), from_xls);
    ASSERT_EQ(reply_xls["current_sheet"], "Mayor");
    EXPECT_EQ(reply_xls["mapping"], reply_xlsx["mapping"]);
    EXPECT_EQ(reply_xls["mapping"]["date_col"], "Fecha");
    // Two empty lists would compare equal, so a minimum size is required first.
    ASSERT_GT(from_xls.size(), 300u);
    // Must be ASSERT: the loop below uses one index for both lists.
    ASSERT_EQ(from_xls.size(), from_xlsx.size());
    for (size_t i = 0; i < from_xls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(from_xls[i]["date"], from_xlsx[i]["date"]);
        EXPECT_EQ(from_xls[i]["concept"], from_xlsx[i]["concept"]);
        EXPECT_EQ(from_xls[i]["amount"], from_xlsx[i]["amount"]);
    }
}

TEST_F(BinaryWorkbookUploads, XlsbStatementGivesItsMovements) {
    using xlsb_builder::row;
    // Row 0 holds the headings. Dates are written as text and amounts as numbers, so the reader
    // has to parse the former and take the latter as they are.
    const std::string bytes = xlsb_builder::one_sheet_workbook(
        row(0, {u"Fecha", u"Descripción", u"Importe"}) + row(1, {u"02/09/2025", u"Transferencia recibida", 1500.0}) +
        row(2, {u"03/09/2025", u"Débito automático", -12340.0}) + row(3, {u"04/09/2025", u"Comisión", -250.5}));
    Json records;
    const Json reply = upload(2, "extracto.xlsb", bytes, records);
    EXPECT_EQ(reply["current_sheet"], "Hoja1");
    EXPECT_EQ(reply["mapping"]["date_col"], "Fecha");
    EXPECT_EQ(reply["mapping"]["amount_col"], "Importe");
    struct Movement {
        const char* date;
        const char* concept_;
        double amount;
    };
    // The dates are read day first: 02/09/2025 becomes 2025-09-02, the second of September.
    const Movement expected[] = {
        {"2025-09-02", "Transferencia recibida", 1500.0},
        {"2025-09-03", "Débito automático", -12340.0},
        {"2025-09-04", "Comisión", -250.5},
    };
    // Must be ASSERT: the loop runs to records.size() and indexes the fixed table with it.
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i]["date"], expected[i].date);
        EXPECT_EQ(records[i]["concept"], expected[i].concept_);
        EXPECT_NEAR(records[i]["amount"].get<double>(), expected[i].amount, 0.001);
    }
}
