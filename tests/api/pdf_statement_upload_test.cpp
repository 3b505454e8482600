// A PDF statement uploaded over HTTP against the running program: the PDF
// reader as the program links it gives the statement's movements as records,
// with the Saldo column it prints.
#include <gtest/gtest.h>

#include <string>

#include "support/base64_text.h"
#include "support/server_process.h"
#include "support/statement_pdfs.h"

using namespace testing_support;
using Json = nlohmann::ordered_json;

TEST(PdfStatementUpload, GivesTheMovementsOverHttp) {
    ServerProcess server;
    ASSERT_TRUE(server.wait_ready()) << server.stderr_text();
    const std::string pdf = pdftest::build_pdf({statement_pdfs::zero_balance_debit()});
    HttpResponse up = server.post_json(
        "/api/upload", Json{{"file_num", 2}, {"filename", "Resumen de cuenta.pdf"}, {"content_b64", base64(pdf)}});
    ASSERT_EQ(up.status, 200) << up.body;
    const Json reply = up.json();
    EXPECT_EQ(reply["current_sheet"], "Movimientos_PDF");
    EXPECT_EQ(reply["records_count"], 3);
    bool has_saldo = false;
    for (const auto& col : reply["columns"]) has_saldo = has_saldo || col == "Saldo";
    EXPECT_TRUE(has_saldo) << reply["columns"];

    const struct {
        const char* date;
        double amount;
    } want[] = {{"2025-09-05", -412530.40}, {"2025-09-08", 1000.0}, {"2025-09-09", -1000.0}};
    const Json records = server.get("/api/state").json()["file2"]["records"];
    ASSERT_EQ(records.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i]["date"], want[i].date);
        EXPECT_NEAR(records[i]["amount"].get<double>(), want[i].amount, 0.001);
    }
}
