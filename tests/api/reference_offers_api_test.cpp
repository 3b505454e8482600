// GET /api/reference_offers against the running program on the sample pair:
// the ledger's voucher column and then the bank's reference column are
// offered in turn, and once both are mapped the reference pass pairs the
// eight movements by their numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/server_process.h"

using namespace testing_support;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Each test runs its own program with a private directory, so mappings and matches never carry
// over. offers() only reads, while take() accepts an offer by writing the mapping back.
class ReferenceOffersApi : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(build_dir() / "conciliador")) GTEST_SKIP() << "program not built at " << build_dir();
        ServerOptions opts;
        opts.private_dir = true;
        server = std::make_unique<ServerProcess>(opts);
        ASSERT_TRUE(server->wait_ready()) << server->stderr_text();
    }
    // Uses EXPECT rather than ASSERT because gtest's fatal macros return without a value and need
    // a void function.
    Json offers() {
        auto r = server->get("/api/reference_offers");
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json()["offers"];
    }
    void take(int n, const std::string& column) {
        // Starts from the mapping the program holds now and replaces only ref_col, so the other
        // mapped columns go back unchanged.
        Json mapping = server->get("/api/state").json()[n == 1 ? "file1" : "file2"]["mapping"];
        mapping["ref_col"] = column;
        auto r = server->post_json("/api/set_mapping", {{"file_num", n}, {"mapping", mapping}});
        ASSERT_EQ(r.status, 200) << r.body;
    }
    std::unique_ptr<ServerProcess> server;
};

TEST_F(ReferenceOffersApi, OfferedInTurnThenTheReferencePassPairsByNumber) {
    EXPECT_EQ(offers(), Json::array()) << "nothing loaded";
    ASSERT_EQ(server->post("/api/load_sample", "").status, 200);
    Json first = offers();
    ASSERT_EQ(first.size(), 2u) << first.dump();
    // ordered_json compares objects with their keys in order, so this checks the order of the
    // fields as well as their values. The offered column shares 8 numbers where the current one
    // shares 0.
    EXPECT_EQ(first[0], (Json{{"file_num", 1},
                              {"column", "Nro_Comprobante"},
                              {"shared", 8},
                              {"current", "Asiento"},
                              {"current_shared", 0},
                              {"message", "La columna Nro_Comprobante comparte 8 números con el extracto; ¿usarla como "
                                          "referencia?"}}));
    EXPECT_EQ(first[1]["file_num"], 2);
    EXPECT_EQ(first[1]["column"], "Referencia_Bancaria");
    // No reference column is mapped for the bank file yet, so current is null here, where the
    // ledger's offer names "Asiento".
    EXPECT_EQ(first[1]["current"], nullptr);

    take(1, "Nro_Comprobante");
    Json second = offers();
    ASSERT_EQ(second.size(), 1u) << second.dump();
    // The ledger's offer is gone once taken, so the bank's moves from index 1 to index 0.
    EXPECT_EQ(second[0]["file_num"], 2);
    EXPECT_EQ(second[0]["shared"], 8);
    EXPECT_EQ(second[0]["message"], "La columna Referencia_Bancaria comparte 8 números con el mayor; ¿usarla como referencia?");

    take(2, "Referencia_Bancaria");
    EXPECT_EQ(offers(), Json::array()) << "both windows use the columns that share the numbers";
    auto a = server->post_json("/api/auto_reconcile", Json::object());
    ASSERT_EQ(a.status, 200) << a.body;
    // Eight shared numbers give eight groups, one for each number.
    EXPECT_EQ(a.json()["groups_created"], 8);
    Json groups = server->get("/api/state").json()["match_groups"];
    // The reason names the number REC-901, which shows that the pair came from the reference pass
    // and not from the amount alone.
    EXPECT_EQ(groups["M-0001"]["reason"], "Coincidencia exacta por N° Comprobante/Cheque (REC-901) e Importe");
}

}  // namespace
