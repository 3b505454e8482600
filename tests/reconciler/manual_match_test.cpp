#include "reconciler/manual_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "reconciler/auto_reconcile.h"
#include "support/sample_pair.h"

namespace recon {
namespace {

using recon::testing::make_record;
using recon::testing::sample_bank;
using recon::testing::sample_ledger;

// Gives a braced list a definite type, which the EXPECT_EQ templates need because they cannot
// deduce one from bare braces. Items may be text, numbers, null or arrays, since selections are
// raw JSON.
std::vector<Json> ids(std::initializer_list<Json> items) { return std::vector<Json>(items); }

// Compares just the four fields that matching writes; amounts and dates are not looked at. The
// trace adds the record's id to a failure, as these lines are shared by every record.
void expect_match_fields(const MovementRecord& got, const MovementRecord& want) {
    SCOPED_TRACE(want.id);
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.match_id, want.match_id);
    EXPECT_EQ(got.matched_with, want.matched_with);
    EXPECT_EQ(got.match_notes, want.match_notes);
}

void expect_unchanged(const RecordList& got, const RecordList& want) {
    // A fatal assertion leaves only this helper, not the calling test. It is needed here so that
    // the loop cannot index past the end of the shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) expect_match_fields(got[i], want[i]);
}

// The sample pair after automatic reconciliation with the defaults.
struct ReconciledSample : ::testing::Test {
    RecordList w1 = sample_ledger(), w2 = sample_bank();
    int64_t next = 0;
    void SetUp() override {
        // Numbering starts at 1, so a next number of 9 means the numbers up to M-0008 are used and
        // the first manual group becomes M-0009. If the sample data changes, the assertion below
        // fails in SetUp and the test body is skipped, instead of failing later on odd texts.
        next = auto_reconcile(w1, w2, 3, true, 1).next_match_id;
        ASSERT_EQ(next, 9);
    }
};

TEST_F(ReconciledSample, LotDepositOfThreeChequesMatchesOneBankCredit) {
    // Copies are taken first because manual_match writes into the lists it is given.
    const RecordList before1 = w1, before2 = w2;
    auto sel1 = ids({"A1_5", "A1_6", "A1_7"});
    auto sel2 = ids({"A2_5"});
    auto result = manual_match(w1, w2, sel1, sel2, next);

    ASSERT_TRUE(result.success) << result.message;
    EXPECT_EQ(result.message, "Partidas conciliadas exitosamente con identificador M-0009.");
    EXPECT_EQ(result.next_match_id, 10);
    ASSERT_TRUE(result.group.has_value());
    const MatchGroup& g = *result.group;
    EXPECT_EQ(g.match_id, "M-0009");
    // The group's reason and the note on each record differ by the words "de grupo", so the two
    // texts cannot share one constant.
    EXPECT_EQ(g.reason, "Conciliaci\u00f3n manual (3 a 1 partidas)");
    EXPECT_EQ(g.items_1, sel1);
    EXPECT_EQ(g.items_2, sel2);
    EXPECT_EQ(g.total_1, 500000.0);
    EXPECT_EQ(g.total_2, 500000.0);
    EXPECT_EQ(g.difference, 0.0);

    RecordList want1 = before1, want2 = before2;
    // Positions count from zero, so A1_5 to A1_7 sit at 4 to 6 and A2_5 at 4. The expectation
    // starts from the earlier state and changes these four records only, which also proves that
    // the automatic groups survive.
    for (auto* r : {&want1[4], &want1[5], &want1[6], &want2[4]}) {
        r->status = STATUS_MATCHED;
        r->match_id = "M-0009";
        r->match_notes = "Conciliaci\u00f3n manual de grupo (3 a 1 partidas)";
    }
    // Links cross over: each cheque names the whole bank selection, and the bank credit names all
    // three cheques.
    for (size_t i : {4, 5, 6}) want1[i].matched_with = sel2;
    want2[4].matched_with = sel1;
    expect_unchanged(w1, want1);
    expect_unchanged(w2, want2);
}

struct Refusal {
    const char* name;
    std::vector<Json> sel1, sel2;
    std::string message;
};

TEST_F(ReconciledSample, RefusalsChangeNothing) {
    // One message serves both an empty selection and one in which no item names a record of its
    // own window.
    const std::string none = "Debe seleccionar al menos un comprobante en cada ventana.";
    // Identifiers are matched by exact text, so "a1_12" does not find A1_12. In the last case
    // A1_13 is listed twice and counts twice: 98,000 + 2 x 12,500 = 123,000, against 23,940, which
    // leaves 99,060.
    const std::vector<Refusal> refusals = {
        {"TotalsDiffer", ids({"A1_12"}), ids({"A2_11"}),
         "Los importes totales no coinciden: Archivo 1 = $98,000.00 vs Archivo 2 = $15,600.00 "
         "(Diferencia: $82,400.00). La condici\u00f3n exige coincidencia exacta."},
        {"WindowOneSelectionNamesWindowTwoRecords", ids({"A2_10", "A2_11"}), ids({"A2_11"}), none},
        {"WindowOneSelectionNamesNoRecord", ids({"A1_99", "", "a1_12"}), ids({"A2_11"}), none},
        {"WindowTwoSelectionEmpty", ids({"A1_12"}), {}, none},
        {"BothEmpty", {}, {}, none},
        {"OnlyNonTextItems", ids({12, nullptr, true, 1.5}), ids({"A2_11"}), none},
        {"ThreeAgainstTwoFarApart", ids({"A1_12", "A1_13", "A1_13"}), ids({"A2_10", "A2_11"}),
         "Los importes totales no coinciden: Archivo 1 = $123,000.00 vs Archivo 2 = $23,940.00 "
         "(Diferencia: $99,060.00). La condici\u00f3n exige coincidencia exacta."},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        // The cases run on the same lists one after another, which works only because a refusal
        // changes nothing. A fresh copy per case ties any change to the case that made it.
        const RecordList before1 = w1, before2 = w2;
        auto result = manual_match(w1, w2, r.sel1, r.sel2, next);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, r.message);
        // A refusal must not use up a number, or the identifiers would have gaps.
        EXPECT_EQ(result.next_match_id, next);
        EXPECT_FALSE(result.group.has_value());
        expect_unchanged(w1, before1);
        expect_unchanged(w2, before2);
    }
}

TEST_F(ReconciledSample, UnmatchResetsEveryRecordOfTheGroupOnce) {
    ASSERT_TRUE(manual_match(w1, w2, ids({"A1_5", "A1_6", "A1_7"}), ids({"A2_5"}), next).success);
    const RecordList before1 = w1, before2 = w2;

    EXPECT_FALSE(unmatch_group(w1, w2, "m-0009"));  // exact text only
    EXPECT_FALSE(unmatch_group(w1, w2, "M-9999"));
    EXPECT_FALSE(unmatch_group(w1, w2, ""));
    expect_unchanged(w1, before1);
    expect_unchanged(w2, before2);

    EXPECT_TRUE(unmatch_group(w1, w2, "M-0009"));
    RecordList want1 = before1, want2 = before2;
    for (auto* r : {&want1[4], &want1[5], &want1[6], &want2[4]}) r->reset_match();
    expect_unchanged(w1, want1);
    expect_unchanged(w2, want2);
    // The expected lists above were built with reset_match itself, so a mistake in that method
    // would show on both sides and pass. These checks state the cleared values outright.
    for (auto* r : {&w1[4], &w1[5], &w1[6], &w2[4]}) {
        EXPECT_EQ(r->status, STATUS_PENDING);
        EXPECT_FALSE(r->match_id.has_value());
        EXPECT_TRUE(r->matched_with.empty());
        EXPECT_EQ(r->match_notes, "");
    }
    // No record carries the identifier any more, so a second undo finds nothing and reports false.
    EXPECT_FALSE(unmatch_group(w1, w2, "M-0009"));
}

// Undoing a group through its lists undoes the records the whole-window
// form undoes, for every group matching made (automatic pairs, a manual
// group with repetitions and a name that finds nothing, a group one of
// whose records a later match took over).
TEST_F(ReconciledSample, UndoThroughTheGroupsListsUndoesTheSameRecordsAsTheWholeWindow) {
    std::vector<MatchGroup> groups = auto_reconcile(w1, w2, 3, true, next).groups;  // nothing left to pair
    EXPECT_TRUE(groups.empty());
    w1 = sample_ledger();
    w2 = sample_bank();
    auto autos = auto_reconcile(w1, w2, 3, true, 1);
    groups = autos.groups;
    w2[4].abs_amount = w1[4].abs_amount + 2 * w1[5].abs_amount + w1[6].abs_amount;  // A1_6 counts twice
    auto manual = manual_match(w1, w2, ids({"A1_5", "A1_6", "A1_6", "A1_0", 7, "A1_7"}), ids({"A2_5"}),
                               autos.next_match_id);
    ASSERT_TRUE(manual.success);
    EXPECT_EQ(manual.rows_1, (std::vector<size_t>{4, 5, 5, 6}));
    EXPECT_EQ(manual.rows_2, (std::vector<size_t>{4}));
    groups.push_back(*manual.group);
    // The first pair's ledger record taken into a group of its own.
    w2[9].abs_amount = w1[0].abs_amount;
    auto taken = manual_match(w1, w2, ids({"A1_1"}), ids({w2[9].id}), manual.next_match_id);
    ASSERT_TRUE(taken.success);
    groups.push_back(*taken.group);
    ASSERT_GE(groups.size(), 9u);
    for (const MatchGroup& g : groups) {
        SCOPED_TRACE(g.match_id);
        RecordList by_lists1 = w1, by_lists2 = w2, whole1 = w1, whole2 = w2;
        const auto through_lists = undo_group_records(by_lists1, by_lists2, g);
        const auto through_windows = undo_group_records(whole1, whole2, g.match_id);
        for (size_t w = 0; w < 2; ++w) {
            std::vector<size_t> sorted = through_lists[w];
            std::sort(sorted.begin(), sorted.end());
            sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
            EXPECT_EQ(sorted, through_windows[w]);
        }
        EXPECT_FALSE(through_windows[0].empty() && through_windows[1].empty());
        expect_unchanged(by_lists1, whole1);
        expect_unchanged(by_lists2, whole2);
    }
}

// ---------------------------------------------------------------------------

struct Accepted {
    const char* name;
    RecordList w1, w2;
    std::vector<Json> sel1, sel2;
    // Totals are sizes without sign: a lone record of -500.00 gives 500.0, which lets a debit meet
    // a credit.
    double total1, total2;
    // Counts the items that name a record, repeats included. Unknown identifiers and items that
    // are not text add nothing, though they stay in the stored selection.
    std::string counts;                 // "1 a 1"
    std::vector<std::string> linked1;   // window-1 records that join the group
    std::vector<std::string> linked2;
};

TEST(ManualMatch, AcceptedGroups) {
    // As doubles, 100.01 - 100.00 is slightly more than 0.01, so a bare comparison of the
    // difference with 0.01 would refuse the first case. Likewise 0.1 + 0.2 is not exactly 0.3, yet
    // the total must equal 0.3.
    const std::vector<Accepted> cases = {
        {"OneCentApartIsAccepted",
         {make_record("A1_1", 100.00)}, {make_record("A2_1", 100.01)},
         ids({"A1_1"}), ids({"A2_1"}), 100.0, 100.01, "1 a 1", {"A1_1"}, {"A2_1"}},
        {"DebitAgainstCreditOfSameSize",
         {make_record("A1_1", 500.00)}, {make_record("A2_1", -500.00)},
         ids({"A1_1"}), ids({"A2_1"}), 500.0, 500.0, "1 a 1", {"A1_1"}, {"A2_1"}},
        {"UnknownIdentifierIsKeptButNotCounted",
         {make_record("A1_1", 40.0)}, {make_record("A2_1", 40.0)},
         ids({"A1_1", "A1_99"}), ids({"A2_1"}), 40.0, 40.0, "1 a 1", {"A1_1"}, {"A2_1"}},
        {"RepeatedIdentifierCountsTwice",
         {make_record("A1_1", 50.0)}, {make_record("A2_1", 100.0)},
         ids({"A1_1", "A1_1"}), ids({"A2_1"}), 100.0, 100.0, "2 a 1", {"A1_1"}, {"A2_1"}},
        {"NonTextItemsAreKeptAsSent",
         {make_record("A1_1", 7.5)}, {make_record("A2_1", 7.5)},
         ids({7, "A1_1", nullptr, Json::array({"A1_1"})}), ids({"A2_1", false}), 7.5, 7.5, "1 a 1",
         {"A1_1"}, {"A2_1"}},
        {"TotalsAreRoundedSums",
         {make_record("A1_1", 0.1), make_record("A1_2", 0.2)}, {make_record("A2_1", 0.3)},
         ids({"A1_1", "A1_2"}), ids({"A2_1"}), 0.3, 0.3, "2 a 1", {"A1_1", "A1_2"}, {"A2_1"}},
        {"ZeroAmountsMatch",
         {make_record("A1_1", 0.0)}, {make_record("A2_1", 0.0), make_record("A2_2", 0.0)},
         ids({"A1_1"}), ids({"A2_2", "A2_1"}), 0.0, 0.0, "1 a 2", {"A1_1"}, {"A2_1", "A2_2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const and manual_match changes its lists, so each case works on copies.
        RecordList w1 = c.w1, w2 = c.w2;
        auto result = manual_match(w1, w2, c.sel1, c.sel2, 41);
        ASSERT_TRUE(result.success) << result.message;
        EXPECT_EQ(result.message, "Partidas conciliadas exitosamente con identificador M-0041.");
        EXPECT_EQ(result.next_match_id, 42);
        ASSERT_TRUE(result.group);
        EXPECT_EQ(result.group->match_id, "M-0041");
        EXPECT_EQ(result.group->reason, "Conciliaci\u00f3n manual (" + c.counts + " partidas)");
        EXPECT_EQ(result.group->items_1, c.sel1);
        EXPECT_EQ(result.group->items_2, c.sel2);
        EXPECT_EQ(result.group->total_1, c.total1);
        EXPECT_EQ(result.group->total_2, c.total2);
        // Zero is expected even for the case that is one cent apart: an accepted group reports no
        // remaining difference.
        EXPECT_EQ(result.group->difference, 0.0);
        // Here `linked` says which records must be marked, in no particular order, while `other`
        // is the opposite selection exactly as sent, with its order, repeats and unknown items.
        auto check_side = [&](const RecordList& list, const std::vector<std::string>& linked,
                              const std::vector<Json>& other) {
            for (const auto& r : list) {
                bool in = std::find(linked.begin(), linked.end(), r.id) != linked.end();
                SCOPED_TRACE(r.id);
                if (!in) {
                    EXPECT_EQ(r.status, STATUS_PENDING);
                    continue;
                }
                EXPECT_EQ(r.status, STATUS_MATCHED);
                EXPECT_EQ(r.match_id, "M-0041");
                EXPECT_EQ(r.matched_with, other);
                EXPECT_EQ(r.match_notes, "Conciliaci\u00f3n manual de grupo (" + c.counts + " partidas)");
            }
        };
        check_side(w1, c.linked1, c.sel2);
        check_side(w2, c.linked2, c.sel1);
    }
}

TEST(ManualMatch, RefusesTwoCentsAndTotalsThatAreNotNumbers) {
    // Infinity minus infinity is NaN, and every ordering comparison with NaN is false.
    const double inf = std::numeric_limits<double>::infinity();
    const std::string prefix = "Los importes totales no coinciden: ";
    struct Case {
        const char* name;
        double a1, a2;
        std::string message;  // only the start is fixed for totals that are not numbers
    } cases[] = {
        {"TwoCents", 100.00, 100.02,
         prefix + "Archivo 1 = $100.00 vs Archivo 2 = $100.02 (Diferencia: $0.02). "
                  "La condici\u00f3n exige coincidencia exacta."},
        // Infinite amounts make totals and a difference that are not numbers,
        // which no "greater than 0.01" test rejects by itself.
        {"InfiniteOnBothSides", inf, inf, prefix},
        {"InfiniteOnOneSide", inf, 5.0, prefix},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordList w1 = {make_record("A1_1", c.a1)}, w2 = {make_record("A2_1", c.a2)};
        auto result = manual_match(w1, w2, ids({"A1_1"}), ids({"A2_1"}), 3);
        EXPECT_FALSE(result.success);
        // A message equal to the bare prefix marks a case where only the start is compared; rfind
        // with position 0 returns 0 exactly when the text begins with the prefix.
        if (c.message == prefix)
            EXPECT_EQ(result.message.rfind(prefix, 0), 0u) << result.message;
        else
            EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.next_match_id, 3);
        EXPECT_FALSE(result.group.has_value());
        EXPECT_EQ(w1[0].status, STATUS_PENDING);
        EXPECT_EQ(w2[0].status, STATUS_PENDING);
    }
}

TEST(ManualMatch, TakingOverARecordLeavesItsFormerPartnerInTheOldGroup) {
    RecordList w1 = {make_record("A1_1", 100, "2025-09-10"), make_record("A1_2", 100, "2025-09-11")};
    RecordList w2 = {make_record("A2_1", 100, "2025-09-10"), make_record("A2_2", 100, "2025-09-11")};
    auto autos = auto_reconcile(w1, w2, 3, true, 1);
    ASSERT_EQ(autos.groups.size(), 2u);  // M-0001: A1_1/A2_1, M-0002: A1_2/A2_2

    // A1_1 comes from M-0001 and A2_2 from M-0002, so one call breaks into two groups. Being
    // matched already does not bar a record from a new group.
    auto result = manual_match(w1, w2, ids({"A1_1"}), ids({"A2_2"}), autos.next_match_id);
    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.group->match_id, "M-0003");
    EXPECT_EQ(w1[0].match_id, "M-0003");
    EXPECT_EQ(w1[0].matched_with, ids({"A2_2"}));
    EXPECT_EQ(w2[1].match_id, "M-0003");
    // The former partners keep their old groups and still name the records.
    EXPECT_EQ(w2[0].match_id, "M-0001");
    EXPECT_EQ(w2[0].matched_with, ids({"A1_1"}));
    EXPECT_EQ(w1[1].match_id, "M-0002");
    EXPECT_EQ(w1[1].matched_with, ids({"A2_2"}));

    // Undoing M-0001 now resets only the partner that still carries it.
    EXPECT_TRUE(unmatch_group(w1, w2, "M-0001"));
    // A1_1 moved on to M-0003, so A2_1 was the last record carrying M-0001. Undoing goes by the
    // identifier a record holds now, not by the links its former partner kept.
    EXPECT_EQ(w2[0].status, STATUS_PENDING);
    EXPECT_EQ(w1[0].match_id, "M-0003");
    EXPECT_EQ(w2[1].match_id, "M-0003");
    EXPECT_EQ(w1[1].match_id, "M-0002");
}

TEST(ManualMatch, LongAndShortSelectionsFindTheSameRecords) {
    // Short selections are looked up by scanning, long ones through an
    // index: both take the first record of a repeated identifier and pass
    // over what names nothing.
    RecordList w1, w2;
    // Each amount equals the number in the identifier, so the expected totals can be worked out
    // from the names.
    for (int i = 1; i <= 200; ++i) w1.push_back(make_record("A1_" + std::to_string(i), i));
    // It lands at position 200. Its amount of 1000 would upset the total if a lookup took the last
    // A1_7 instead of the first.
    w1.push_back(make_record("A1_7", 1000.0));  // a second record named A1_7
    for (int i = 1; i <= 200; ++i) w2.push_back(make_record("A2_" + std::to_string(i), i));

    // With 0 extra the selections hold 4 and 1 items; with 30 they hold 64 and 31, to reach both
    // ways of looking up.
    for (size_t extra : {0, 30}) {
        SCOPED_TRACE(extra);
        RecordList a = w1, b = w2;
        // A1_7 counts twice, giving 14 to meet A2_14, while A1_0 and the number 3 name nothing.
        // With 30 extra, the amounts 100 to 129 add 3435 to each side, for a total of 3449.
        std::vector<Json> sel1 = ids({"A1_7", "A1_0", 3, "A1_7"});
        std::vector<Json> sel2 = ids({"A2_14"});
        double total = 14;
        for (size_t k = 0; k < extra; ++k) {
            sel1.push_back("A1_" + std::to_string(100 + k));
            sel1.push_back("A9_" + std::to_string(k));
            sel2.push_back("A2_" + std::to_string(100 + k));
            total += static_cast<double>(100 + k);
        }
        auto result = manual_match(a, b, sel1, sel2, 1);
        ASSERT_TRUE(result.success) << result.message;
        EXPECT_EQ(result.group->total_1, total);
        EXPECT_EQ(result.group->total_2, total);
        EXPECT_EQ(a[6].match_id, "M-0001");
        EXPECT_EQ(a[200].status, STATUS_PENDING);  // the second A1_7
        // Half of the 60 items added to the first side name nothing, so the long round reads "32 a
        // 31" and not "62 a 31".
        EXPECT_EQ(result.group->reason,
                  "Conciliaci\u00f3n manual (" + std::to_string(2 + extra) + " a " + std::to_string(1 + extra) +
                      " partidas)");
        EXPECT_EQ(b[13].matched_with, sel1);
    }
}

}  // namespace
}  // namespace recon

namespace recon {
namespace {

// The signed rule ("respetar el sentido") against the absolute one. Two
// matched same-day pairs tell the convention (equal signs, or opposite ones
// when `flipped`); a card settlement booked gross (+1.000,00) with its fees
// (-35,50) is one bank credit of 964,50.
TEST(ManualMatchSigned, SignedRuleAgainstAbsoluteRule) {
    struct Case {
        const char* name;
        std::vector<double> ledger, bank;
        bool respect_sign;
        int convention;  // +1 debe es crédito, -1 debe es débito, 0 unknown
        bool accepted;
        double total_1, total_2;  // when accepted
        std::string message_start;  // when refused
    };
    const std::vector<Case> cases = {
        {"gross and fees against the net credit, signed", {1000.00, -35.50}, {964.50}, true, 1, true, 964.50, 964.50, ""},
        {"the same under the absolute rule is refused", {1000.00, -35.50}, {964.50}, false, 1, false, 0, 0,
         "Los importes totales no coinciden: Archivo 1 = $1,035.50 vs Archivo 2 = $964.50"},
        {"a debit against a credit of the same size: absolute rule accepts", {-500.00}, {500.00}, false, 1, true, 500.00,
         500.00, ""},
        {"the same, signed: refused (they go opposite ways)", {-500.00}, {500.00}, true, 1, false, 0, 0,
         "Los importes netos no coinciden: Archivo 1 = $-500.00 vs Archivo 2 = $500.00 (Diferencia: $1,000.00)."},
        {"flipped convention: Debe against a negative bank amount, signed", {1000.00, -35.50}, {-964.50}, true, -1,
         true, 964.50, 964.50, ""},
        {"unknown convention: the signed sums agree up to one sign", {-1000.00, 35.50}, {964.50}, true, 0, true,
         -964.50, -964.50, ""},
        {"unknown convention: signs inside a side still count", {1000.00, 35.50}, {964.50}, true, 0, false, 0, 0,
         "Los importes netos no coinciden: Archivo 1 = $1,035.50 vs Archivo 2 = $964.50"},
        {"a supplier batch with a credit note, one bank debit", {-300.00, -200.00, 50.00}, {-450.00}, true, 1, true,
         -450.00, -450.00, ""},
        {"one cent apart is accepted, signed", {100.00, -0.50}, {99.51}, true, 1, true, 99.50, 99.51, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordList w1, w2;
        std::vector<Json> s1, s2;
        for (double a : c.ledger) {
            w1.push_back(make_record("A1_" + std::to_string(w1.size() + 1), a, std::string("2025-09-10")));
            s1.push_back(w1.back().id);
        }
        for (double a : c.bank) {
            w2.push_back(make_record("A2_" + std::to_string(w2.size() + 1), a, std::string("2025-09-11")));
            s2.push_back(w2.back().id);
        }
        if (c.convention != 0) {
            for (double a : {777.77, -555.55}) {
                w1.push_back(make_record("A1_" + std::to_string(w1.size() + 1), a, std::string("2025-08-01")));
                w2.push_back(make_record("A2_" + std::to_string(w2.size() + 1), c.convention * a,
                                         std::string("2025-08-01")));
            }
        }
        const RecordList before1 = w1, before2 = w2;
        ManualMatchOptions o;
        o.respect_sign = c.respect_sign;
        auto r = manual_match(w1, w2, s1, s2, 7, o);
        EXPECT_EQ(r.success, c.accepted) << r.message;
        if (c.accepted) {
            ASSERT_TRUE(r.group.has_value());
            EXPECT_DOUBLE_EQ(r.group->total_1, c.total_1);
            EXPECT_DOUBLE_EQ(r.group->total_2, c.total_2);
            EXPECT_EQ(r.group->signed_totals, c.respect_sign);
            EXPECT_EQ(r.group->reason.view(), std::string("Conciliaci\u00f3n manual (") +
                                                  (c.respect_sign ? "con signo, " : "") +
                                                  std::to_string(c.ledger.size()) + " a " +
                                                  std::to_string(c.bank.size()) + " partidas)");
            EXPECT_EQ(w1[0].status, STATUS_MATCHED);
        } else {
            EXPECT_EQ(r.message.substr(0, c.message_start.size()), c.message_start);
            EXPECT_EQ(r.next_match_id, 7);
            expect_unchanged(w1, before1);
            expect_unchanged(w2, before2);
        }
    }
}

}  // namespace
}  // namespace recon
