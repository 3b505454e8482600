// The reference column by evidence: which column of a window shares the
// other window's numbers, and when it is offered instead of the mapped one.
#include "reconciler/reference_evidence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sample_pair.h"

namespace recon {
namespace {

using testing::integers;
using testing::make_record;
using testing::make_table;
using testing::texts;

// Bank records whose concepts or references carry the cheque numbers.
RecordList bank_with_numbers() {
    RecordList out;
    // The six numbers to be found are 4401 to 4405 and 88123; COMISION carries none. The first two
    // are padded with zeros, so "0004401" must still meet the ledger's "4401", and the numbers sit
    // inside longer texts, so whole cells cannot simply be compared.
    const char* concepts[] = {"DEBITO CHEQUE 0004401", "DEBITO CHEQUE 0004402", "CHEQUE CAMARA 4403",
                              "PAGO CHEQUE 4404", "CH 4405", "TRANSF 88123", "COMISION"};
    for (size_t i = 0; i < 7; ++i) {
        out.push_back(make_record("A2_" + std::to_string(i + 1), -100.0 * (i + 1), std::string("2025-09-10")));
        out.back().concept_ = concepts[i];
    }
    // This record holds 88123 in its concept as well as in its reference. The number still counts
    // once: the expected total below is six, not seven.
    out[5].ref = "88123";
    out[5].ref_norm = "88123";
    return out;
}

// A null ref leaves ref_col present as JSON null, the form of a mapping with no reference column
// chosen.
nlohmann::ordered_json mapping(const char* ref) {
    nlohmann::ordered_json m = {{"date_col", "Fecha"}, {"concept_col", "Concepto"}, {"ref_col", nullptr},
                                {"amount_mode", "debe_haber"}, {"amount_col", nullptr}, {"debe_col", "Debe"},
                                {"haber_col", "Haber"}};
    if (ref) m["ref_col"] = ref;
    return m;
}

TEST(ReferenceEvidence, CountsSharedNumbersAndOffersTheColumnThatHoldsThem) {
    // Asiento shares nothing with the bank, Nro_Comprobante holds all six numbers (one written
    // "CH-4403"), and Concepto holds just 4401. Observaciones holds all six too, but inside
    // sentences, so it must not compete with Nro_Comprobante.
    const CellTable ledger = make_table({
        {"Fecha", ColumnKind::mixed, texts({"10/09/2025", "10/09/2025", "10/09/2025", "10/09/2025", "10/09/2025", "10/09/2025"})},
        {"Asiento", ColumnKind::integer, integers({101, 102, 103, 104, 105, 106})},
        {"Nro_Comprobante", ColumnKind::mixed, texts({"4401", "4402", "CH-4403", "4404", "4405", "88123"})},
        {"Concepto", ColumnKind::mixed,
         texts({"Pago proveedor 4401", "Pago", "Pago", "Pago", "Pago", "Transferencia recibida de cliente"})},
        {"Debe", ColumnKind::real, {CellValue(0.0), CellValue(0.0), CellValue(0.0), CellValue(0.0), CellValue(0.0), CellValue(600.0)}},
        {"Haber", ColumnKind::real,
         {CellValue(100.0), CellValue(200.0), CellValue(300.0), CellValue(400.0), CellValue(500.0), CellValue(0.0)}},
        {"Observaciones", ColumnKind::mixed,
         texts({"pagado con cheque 4401", "pagado con cheque 4402", "pagado con cheque 4403", "pagado con cheque 4404",
                "pagado con cheque 4405", "transferencia 88123"})},
    });
    const RecordList bank = bank_with_numbers();
    const auto evidence = reference_evidence(ledger, mapping("Asiento"), bank);
    // Column and count are compared in table order. A candidate column that shares nothing is
    // still listed, as Asiento is with 0.
    std::vector<std::pair<std::string, size_t>> got;
    for (const auto& e : evidence) got.emplace_back(e.column, e.shared);
    // Date and amounts are mapped elsewhere; the remarks are sentences, not
    // references (the concepts, mostly one word, are counted too).
    EXPECT_EQ(got, (std::vector<std::pair<std::string, size_t>>{{"Asiento", 0}, {"Nro_Comprobante", 6}, {"Concepto", 1}}));

    struct Case {
        const char* name;
        const char* mapped;
        bool offered;
    };
    for (const Case& c : {Case{"the entry number is mapped: the cheque numbers are offered", "Asiento", true},
                          Case{"nothing is mapped: offered", nullptr, true},
                          Case{"the right column is mapped already: nothing to offer", "Nro_Comprobante", false}}) {
        SCOPED_TRACE(c.name);
        auto offer = reference_offer(ledger, mapping(c.mapped), bank, 1);
        ASSERT_EQ(offer.has_value(), c.offered);
        // Where no offer is expected there is nothing to dereference, so the remaining checks are
        // skipped.
        if (!offer) continue;
        EXPECT_EQ(offer->column, "Nro_Comprobante");
        EXPECT_EQ(offer->shared, 6u);
        // With nothing mapped, current is expected to be empty text, and the conditional keeps a
        // null pointer out of the comparison.
        EXPECT_EQ(offer->current, c.mapped ? c.mapped : "");
        EXPECT_EQ(offer->message,
                  "La columna Nro_Comprobante comparte 6 números con el extracto; ¿usarla como referencia?");
    }
}

// An offer has to pass two tests: enough shared numbers in the other column, and clearly more of
// them than the mapped column has.
TEST(ReferenceEvidence, TooFewSharedOrNotClearlyMoreIsNoOffer) {
    const RecordList bank = bank_with_numbers();
    struct Case {
        const char* name;
        std::vector<CellValue> mapped, other;
        bool offered;
    };
    // The cases stand on both sides of each limit: 4 against 0 is refused, 5 against 3 is refused
    // and 5 against 2 is offered. In the last case, cutting 4401.5 down to 4401 would give five
    // shared numbers and a wrong offer.
    const std::vector<Case> cases = {
        {"four shared are too few", texts({"1", "2", "3", "4", "5"}), texts({"4401", "4402", "4403", "4404", "999"}),
         false},
        {"five shared against three is not clearly more", texts({"4401", "4402", "4403", "9", "9"}),
         texts({"4401", "4402", "4403", "4404", "4405"}), false},
        {"five shared against two is", texts({"4401", "4402", "7", "8", "9"}),
         texts({"4401", "4402", "4403", "4404", "4405"}), true},
        {"amounts with cents are never references", texts({"1", "2", "3", "4", "5"}),
         {CellValue(4401.5), CellValue(4402.5), CellValue(4403.5), CellValue(4404.5), CellValue(4405.5)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CellTable t = make_table({{"Ref", ColumnKind::mixed, c.mapped}, {"Otra", ColumnKind::mixed, c.other}});
        // The mapping here has ref_col alone, so reference_offer must also work when the date,
        // concept and amount keys are absent.
        nlohmann::ordered_json m = {{"ref_col", "Ref"}};
        EXPECT_EQ(reference_offer(t, m, bank, 1).has_value(), c.offered);
    }
}

}  // namespace
}  // namespace recon
