// Ledger exports as accounting systems write them: a title row above the
// column names, segment and total lines inside the data, opening-balance
// rows of amount 0, several accounts in one sheet, concepts that hold a
// date.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "intake/sheet_reading.h"
#include "support/movement_sheets.h"
#include "workbook/workbook_reader.h"

namespace recon {
namespace {

using movement_sheets::_;
using movement_sheets::Rows;
using Json = nlohmann::ordered_json;

// The directory carries the running test's name, so tests do not share files. Call it only from
// inside a test: current_test_info() is null otherwise.
std::filesystem::path scratch() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::path(BINARY_DIR) / "test_tmp" / (std::string("LedgerLayouts.") + info->name());
}

// The rows go through a real workbook and back, so cell kinds are those the reader gives. Only the
// first sheet is returned, and at(0) throws if there is none.
CellTable read_rows(const Rows& rows) {
    SheetSet set = read_excel_file(movement_sheets::xlsx_bytes(rows, scratch()), "mayor.xlsx");
    return set.sheets.at(0).second;
}

TEST(LedgerLayouts, RowsThatAreNoMovements) {
    struct Case {
        const char* label;
        Rows rows;
        std::vector<double> amounts;
        std::vector<std::string> concepts;
        const char* proofs;  // kinds of the proofs that hold, in order
        const char* status;
    };
    // In the first case the balance proves each line, 1000 + 100 = 1100 and 1100 - 40 = 1060, and
    // the total line repeats the sums 100 and 40. The second drops the two rows whose debit and
    // credit are both 0. The third prints neither balance nor total, so no proof holds and the
    // status says so.
    const Case cases[] = {
        {"a title row above the names, a segment line and a total line inside the data",
         {{"Libro mayor - Empresa Ejemplo S.A. - septiembre de 2025"},
          {"Fecha", "Asiento", "Concepto", "Debe", "Haber", "Saldo"},
          {_, _, "Segmento: Banco Nación cuenta corriente"},
          {_, _, "Saldo anterior", _, _, 1000.0},
          {"01/09/2025", 1, "Cobro factura 1", 100.0, _, 1100.0},
          {"02/09/2025", 2, "Pago proveedor", _, 40.0, 1060.0},
          {_, _, "Total segmento", 100.0, 40.0, _}},
         {100.0, -40.0},
         {"Cobro factura 1", "Pago proveedor"},
         "running_balance printed_total printed_total opening_closing",
         "ok"},
        {"opening rows holding only the account, a date and a balance",
         {{"Cuenta", "Fecha", "Concepto", "Debe", "Haber", "Saldo"},
          {"1.1.01.02", "31/08/2025", "Opening Balance", 0.0, 0.0, 1000.0},
          {"1.1.01.02", "01/09/2025", "Cobro", 100.0, 0.0, 1100.0},
          {"1.1.01.02", "02/09/2025", _, 0.0, 0.0, 1100.0},
          {"1.1.01.02", "03/09/2025", "Pago", 0.0, 40.0, 1060.0}},
         {100.0, -40.0},
         {"Cobro", "Pago"},
         "running_balance opening_closing",
         "ok"},
        {"a concept holding a full date keeps it, the movement keeps its own date",
         {{"Fecha", "Concepto", "Debe", "Haber"},
          {"05/09/2025", "Pago factura del 15/08/2025", _, 40.0},
          {"06/09/2025", "01/09/2025", 10.0, _}},
         {-40.0, 10.0},
         {"Pago factura del 15/08/2025", "01/09/2025"},
         "",
         "sin verificación"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SheetReading rd = read_uploaded_sheet(read_rows(c.rows), "mayor.xlsx", Window::ledger);
        std::vector<double> amounts;
        std::vector<std::string> concepts;
        // Debits come out positive and credits negative, so a Haber of 40 is expected as -40.
        for (const MovementRecord& r : rd.records) {
            amounts.push_back(r.amount);
            concepts.push_back(r.concept_);
        }
        EXPECT_EQ(amounts, c.amounts) << rd.report.dump(1);
        EXPECT_EQ(concepts, c.concepts);
        // Joins the kinds of the proofs that hold, in report order. A proof that was tried and
        // failed leaves no trace in this string; the status check covers the outcome.
        std::string proofs;
        for (const Json& p : rd.report["proofs"])
            if (p["holds"].get<bool>()) proofs += (proofs.empty() ? "" : " ") + p["kind"].get<std::string>();
        EXPECT_EQ(proofs, c.proofs) << rd.report["proofs"].dump(1);
        EXPECT_EQ(rd.report["status"], c.status) << rd.report["warnings"].dump(1);
    }
    // The concept's date is no movement's date.
    SheetReading rd = read_uploaded_sheet(read_rows(cases[2].rows), "mayor.xlsx", Window::ledger);
    // ASSERT stops the test here, so a wrong count cannot lead to indexing past the records.
    ASSERT_EQ(rd.records.size(), 2u);
    // Day comes first: "05/09/2025" is 5 September, and the 15/08 inside the concept must not
    // replace it.
    EXPECT_EQ(rd.records[0].date, "2025-09-05");
    EXPECT_EQ(rd.records[1].date, "2025-09-06");
}

}  // namespace
}  // namespace recon
