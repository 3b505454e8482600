// Matching with a difference: the limit, the adjustment's sign, the reasons
// and the refusals.
#include "reconciler/difference_match.h"

#include <gtest/gtest.h>

#include "support/sample_pair.h"

namespace recon {
namespace {

using recon::testing::make_record;

TEST(DifferenceLimit, TheSmallerOfTheAmountAndThePercentOfTheGroup) {
    struct Case {
        DifferenceLimit limit;
        double total1, total2, difference;
        double allowed;
        bool refused;
    };
    const DifferenceLimit defaults;
    const Case cases[] = {
        {defaults, 15600.0, 15500.0, 100.0, 156.0, false},     // 1 % of 15.600,00
        {defaults, 15600.0, 15400.0, 200.0, 156.0, true},
        {defaults, 500000.0, 499500.0, 500.0, 1000.0, false},  // $ 1.000,00 is smaller than 5.000,00
        {defaults, 500000.0, 498999.0, 1001.0, 1000.0, true},
        {defaults, 100000.0, 99000.0, 1000.0, 1000.0, false},  // exactly at the limit
        {defaults, 100.0, 99.0, -1.0, 1.0, false},             // the size counts, not the sign
        {{50.0, 0.05}, 2000.0, 1950.0, 50.0, 50.0, false},
        {{0.0, 0.01}, 2000.0, 1999.0, 1.0, 0.0, true},         // no difference allowed at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total1);
        EXPECT_DOUBLE_EQ(allowed_difference(c.limit, c.total1, c.total2), c.allowed);
        EXPECT_EQ(difference_refusal(c.limit, c.total1, c.total2, c.difference).has_value(), c.refused);
    }
    EXPECT_EQ(*difference_refusal(defaults, 15600.0, 15400.0, 200.0),
              "La diferencia de $ 200,00 supera el límite de $ 156,00 (el menor entre $ 1.000,00 y el 1 % del "
              "grupo, $ 156,00). Revise la selección o cambie el límite.");
}

TEST(DifferenceLimit, ReadFromTheRequest) {
    DifferenceLimit l;
    ASSERT_FALSE(parse_difference_limit(Json::parse(R"({"max_amount": 250.5, "max_percent": 0.5})"), l));
    EXPECT_DOUBLE_EQ(l.max_amount, 250.5);
    EXPECT_DOUBLE_EQ(l.max_fraction, 0.005);
    const char* bad[] = {R"({"max_amount": -1})", R"({"max_amount": "10"})", R"({"max_percent": 101})", "3"};
    for (const char* b : bad) {
        DifferenceLimit kept = l;
        EXPECT_TRUE(parse_difference_limit(Json::parse(b), kept).has_value()) << b;
        EXPECT_DOUBLE_EQ(kept.max_amount, 250.5);
    }
}

struct Pair : ::testing::Test {
    RecordList ledger, bank;
    void SetUp() override {
        // A payment booked at 15.500,00 that the bank debited at 15.600,00
        // with its commission; a deposit of 2.000,00 credited at 1.999,00.
        ledger = {make_record("A1_1", -15500.0, "2025-01-10"), make_record("A1_2", 2000.0, "2025-01-11")};
        bank = {make_record("A2_1", -15600.0, "2025-01-10"), make_record("A2_2", 1999.0, "2025-01-12")};
    }
    DifferenceMatchRequest request(const char* id1, const char* id2, const char* reason = "gastos bancarios") {
        DifferenceMatchRequest r;
        r.selected_ids1 = {Json(id1)};
        r.selected_ids2 = {Json(id2)};
        r.reason = reason;
        r.note = "comisión sin factura";
        return r;
    }
};

TEST_F(Pair, TheGroupKeepsTheSignedDifferenceAsAnAdjustment) {
    struct Case {
        const char* id1;
        const char* id2;
        int statement_sign;
        double adjustment;
    };
    const Case cases[] = {
        {"A1_1", "A2_1", 1, -100.0},  // the bank shows 100,00 less money than the books
        {"A1_2", "A2_2", 1, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id1);
        RecordList l = ledger, b = bank;
        auto req = request(c.id1, c.id2);
        req.statement_sign = c.statement_sign;
        const ManualMatchResult res = match_with_difference(l, b, req, 7);
        ASSERT_TRUE(res.success) << res.message;
        ASSERT_TRUE(res.group.has_value());
        EXPECT_EQ(res.group->match_id, "M-0007");
        EXPECT_EQ(res.next_match_id, 8);
        EXPECT_DOUBLE_EQ(res.group->adjustment, c.adjustment);
        EXPECT_EQ(res.group->adjustment_reason, "gastos bancarios");
        EXPECT_EQ(res.group->adjustment_note, "comisión sin factura");
        EXPECT_DOUBLE_EQ(res.group->difference, std::fabs(c.adjustment));
        for (const RecordList* side : {&l, &b})
            for (const auto& r : *side)
                if (r.id == c.id1 || r.id == c.id2) {
                    EXPECT_TRUE(r.is_matched());
                    EXPECT_EQ(r.match_id, "M-0007");
                }
    }
    // A statement written with debits positive: the same money, the same adjustment.
    RecordList b = bank;
    for (auto& r : b) r.amount = -r.amount;
    auto req = request("A1_1", "A2_1");
    req.statement_sign = -1;
    RecordList l = ledger;
    const ManualMatchResult res = match_with_difference(l, b, req, 1);
    ASSERT_TRUE(res.success);
    EXPECT_DOUBLE_EQ(res.group->adjustment, -100.0);
    EXPECT_EQ(res.message,
              "Partidas conciliadas con una diferencia de -$ 100,00 (gastos bancarios) con identificador M-0001.");
}

TEST_F(Pair, RefusalsLeaveTheRecordsAlone) {
    struct Case {
        const char* name;
        DifferenceMatchRequest req;
        const char* message_start;
    };
    auto over = request("A1_1", "A2_1");
    over.limit.max_amount = 50.0;
    auto equal = request("A1_1", "A2_1");
    RecordList same_bank = bank;
    auto bad_reason = request("A1_1", "A2_1", "porque sí");
    auto empty = request("A1_9", "A2_1");
    auto long_note = request("A1_1", "A2_1");
    long_note.note.assign(MAX_DIFFERENCE_NOTE_BYTES + 1, 'x');
    const Case cases[] = {
        {"over the limit", over, "La diferencia de $ 100,00 supera el límite de $ 50,00"},
        {"unknown reason", bad_reason, "Elija el motivo de la diferencia de la lista."},
        {"nothing on one side", empty, "Debe seleccionar al menos un comprobante en cada ventana."},
        {"note too long", long_note, "La nota es demasiado larga"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordList l = ledger, b = bank;
        const ManualMatchResult res = match_with_difference(l, b, c.req, 3);
        EXPECT_FALSE(res.success);
        EXPECT_TRUE(res.message.starts_with(c.message_start)) << res.message;
        EXPECT_EQ(res.next_match_id, 3);
        for (const auto& r : l) EXPECT_FALSE(r.is_matched());
        for (const auto& r : b) EXPECT_FALSE(r.is_matched());
    }
    // Totals that agree go through the plain match.
    RecordList l = ledger, b = bank;
    b[0].amount = -15500.0;
    b[0].abs_amount = 15500.0;
    EXPECT_EQ(match_with_difference(l, b, equal, 1).message, "Los totales coinciden: use «Conciliar selección».");
    // A record already in a group.
    l[0].status = STATUS_MATCHED;
    l[0].match_id = "M-0002";
    EXPECT_EQ(match_with_difference(l, bank, equal, 1).message,
              "La partida A1_1 ya está conciliada (grupo M-0002): desconcílie ese grupo primero.");
}

}  // namespace
}  // namespace recon
