/*
 * Checks compute_summary on small hand-built record lists and on the sample pair, then checks
 * format_amount_en against a printf-based reference. Expected figures are written into a
 * WantSummary, and expect_summary compares them with the result exactly, including whether a sum
 * is the integer 0 or a real. The sample test is a running story: auto_reconcile and manual_match
 * change the same two lists, and the summary is taken again after each step. Its steps therefore
 * cannot be reordered, and the match number returned by the automatic step feeds the manual one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "reconciler/summary.h"
#include "reconciler/auto_reconcile.h"
#include "reconciler/manual_match.h"
#include "intake/records.h"
#include "support/sample_pair.h"

namespace recon {
namespace {

using recon::testing::make_record;
using recon::testing::sample_bank;
using recon::testing::sample_ledger;

// A sum as expected on the wire: the whole number 0 or a real.
struct Sum {
    double value;
    // Needed because 0 and 0.0 compare equal as doubles: without this flag a sum over no records
    // would look the same as a sum over records that total zero.
    bool is_int;
};
constexpr Sum WHOLE_ZERO{0.0, true};
Sum real(double v) { return {v, false}; }

// The trace carries the field's name into the failure message, since the failing comparison itself
// sits in this shared helper.
void expect_sum(const SumValue& got, Sum want, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(got.value, want.value);
    EXPECT_EQ(got.is_int, want.is_int);
}

// Filled by position in the tests, so the field order is part of the contract: neighbours of the
// same type can be swapped and still compile.
struct WantSummary {
    int64_t records1, records2;
    Sum total1, total2, gross;
    int64_t matched1, matched2;
    Sum matched_amount1, matched_amount2;
    double pct1, pct2;
    int64_t pending1, pending2;
    Sum pending_amount1, pending_amount2, pending_diff;
    int64_t groups;
};

// Uses EXPECT throughout, so one run reports every field that differs. The two labels are not
// compared here; tests that care check them separately.
void expect_summary(const ReconciliationSummary& s, const WantSummary& w) {
    EXPECT_EQ(s.total_records_1, w.records1);
    EXPECT_EQ(s.total_records_2, w.records2);
    expect_sum(s.total_amount_1, w.total1, "total_amount_1");
    expect_sum(s.total_amount_2, w.total2, "total_amount_2");
    expect_sum(s.gross_difference, w.gross, "gross_difference");
    EXPECT_EQ(s.matched_records_1, w.matched1);
    EXPECT_EQ(s.matched_records_2, w.matched2);
    expect_sum(s.matched_amount_1, w.matched_amount1, "matched_amount_1");
    expect_sum(s.matched_amount_2, w.matched_amount2, "matched_amount_2");
    EXPECT_EQ(s.percentage_matched_1, w.pct1);
    EXPECT_EQ(s.percentage_matched_2, w.pct2);
    EXPECT_EQ(s.pending_records_1, w.pending1);
    EXPECT_EQ(s.pending_records_2, w.pending2);
    expect_sum(s.pending_amount_1, w.pending_amount1, "pending_amount_1");
    expect_sum(s.pending_amount_2, w.pending_amount2, "pending_amount_2");
    expect_sum(s.pending_difference, w.pending_diff, "pending_difference");
    EXPECT_EQ(s.total_groups, w.groups);
}

// Marks one record without touching any partner, which lets a test build one-sided groups or
// groups with an empty identifier.
void matched(MovementRecord& r, const std::string& id) {
    r.status = STATUS_MATCHED;
    r.match_id = id;
}

TEST(Summary, TwoEmptyWindowsGiveWholeZeros) {
    auto s = compute_summary({}, {});
    EXPECT_EQ(s.label1, "Archivo 1");
    EXPECT_EQ(s.label2, "Archivo 2");
    // With both totals at zero the percentages are expected as 0.0, so the division by the total
    // must be avoided.
    expect_summary(s, {0, 0, WHOLE_ZERO, WHOLE_ZERO, WHOLE_ZERO, 0, 0, WHOLE_ZERO, WHOLE_ZERO, 0.0, 0.0, 0, 0,
                       WHOLE_ZERO, WHOLE_ZERO, WHOLE_ZERO, 0});
}

TEST(Summary, SumsOverSomeRecordsAreRealsEvenAtZero) {
    // Window 1: every record matched by reference at amount 0; window 2 one
    // pending record. Window 1's total is the real 0.0, so its percentage is
    // 0.0 although everything is matched; its pending sum is over nothing.
    RecordList w1 = {make_record("A1_1", 0.0), make_record("A1_2", -0.0)};
    matched(w1[0], "M-0001");
    matched(w1[1], "M-0001");
    RecordList w2 = {make_record("A2_1", 12.5)};
    auto s = compute_summary(w1, w2, "L", "B");
    EXPECT_EQ(s.label1, "L");
    EXPECT_EQ(s.label2, "B");
    // The gross difference is window 1 minus window 2: 0.0 - 12.5 = -12.5. Both records of window
    // 1 share M-0001, hence one group.
    expect_summary(s, {2, 1, real(0.0), real(12.5), real(-12.5), 2, 0, real(0.0), WHOLE_ZERO, 0.0, 0.0, 0, 1,
                       WHOLE_ZERO, real(12.5), real(-12.5), 1});
}

TEST(Summary, GroupsAreDistinctNonEmptyIdentifiersOfMatchedRecords) {
    RecordList w1 = {make_record("A1_1", 10), make_record("A1_2", 20), make_record("A1_3", 30),
                     make_record("A1_4", 40), make_record("A1_5", 50)};
    RecordList w2 = {make_record("A2_1", 30), make_record("A2_2", 30)};
    matched(w1[0], "M-0001");  // two records of one window in one group
    matched(w1[1], "M-0001");
    matched(w1[2], "M-0002");  // shared with window 2
    matched(w2[0], "M-0002");
    matched(w1[3], "");        // an empty identifier does not count
    w1[4].match_id = "M-0003"; // not matched: does not count
    // Still counts as a matched record, giving 2 for window 2, but adds no group.
    w2[1].status = STATUS_MATCHED;  // matched without identifier
    auto s = compute_summary(w1, w2);
    // M-0001 and M-0002 remain. Counting per window would give 3, because M-0002 appears in both.
    EXPECT_EQ(s.total_groups, 2);
    EXPECT_EQ(s.matched_records_1, 4);
    EXPECT_EQ(s.matched_records_2, 2);
}

TEST(Summary, FullyMatchedWindowIsExactlyOneHundredPercent) {
    RecordList w1 = {make_record("A1_1", 0.1), make_record("A1_2", 0.2), make_record("A1_3", 1234.57)};
    RecordList w2 = {make_record("A2_1", 2.0), make_record("A2_2", 1.0)};
    for (auto& r : w1) matched(r, "M-0001");
    matched(w2[1], "M-0002");
    auto s = compute_summary(w1, w2);
    EXPECT_EQ(s.percentage_matched_1, 100.0);
    // The share is taken by amount, not by number of records: 1.0 of 3.0 is 33.3 after rounding to
    // one decimal, whereas one record of two would be 50.
    EXPECT_EQ(s.percentage_matched_2, 33.3);
    // 0.1 + 0.2 + 1234.57 picks up binary noise when added as doubles, so exact equality with
    // 1234.87 needs a total rounded to cents.
    expect_sum(s.total_amount_1, real(1234.87), "total_amount_1");
    expect_sum(s.pending_amount_1, WHOLE_ZERO, "pending_amount_1");
    expect_sum(s.pending_difference, real(-2.0), "pending_difference");
}

TEST(Summary, SamplePairThroughItsMatchingSteps) {
    const std::string l1 = "Mayor_Contable_Ejemplo.xlsx", l2 = "Extracto_Bancario_Ejemplo.xlsx";
    RecordList w1 = sample_ledger(), w2 = sample_bank();
    {
        SCOPED_TRACE("as loaded");
        auto s = compute_summary(w1, w2, l1, l2);
        EXPECT_EQ(s.label1, l1);
        EXPECT_EQ(s.label2, l2);
        expect_summary(s, {13, 11, real(2518250.75), real(2431690.75), real(86560.0), 0, 0, WHOLE_ZERO,
                           WHOLE_ZERO, 0.0, 0.0, 13, 11, real(2518250.75), real(2431690.75), real(86560.0), 0});
    }
    // Changes both lists in place; the summaries below read the new status and identifiers from
    // them.
    auto autos = auto_reconcile(w1, w2, 3, true, 1);
    {
        SCOPED_TRACE("after automatic reconciliation");
        // 1907750.75 is 75.8 % of 2518250.75 and 78.5 % of 2431690.75. Equal amounts leave both
        // sides, so the pending difference stays at 86560.
        expect_summary(compute_summary(w1, w2, l1, l2),
                       {13, 11, real(2518250.75), real(2431690.75), real(86560.0), 8, 8, real(1907750.75),
                        real(1907750.75), 75.8, 78.5, 5, 3, real(610500.0), real(523940.0), real(86560.0), 8});
    }
    std::vector<Json> sel1 = {"A1_5", "A1_6", "A1_7"}, sel2 = {"A2_5"};
    // ASSERT, because the figures that follow are meaningless if the group was not made. It adds
    // 500000 to each matched amount, three records to window 1, one to window 2 and one group.
    ASSERT_TRUE(manual_match(w1, w2, sel1, sel2, autos.next_match_id).success);
    {
        SCOPED_TRACE("after the 3-to-1 group");
        expect_summary(compute_summary(w1, w2, l1, l2),
                       {13, 11, real(2518250.75), real(2431690.75), real(86560.0), 11, 9, real(2407750.75),
                        real(2407750.75), 95.6, 99.0, 2, 2, real(110500.0), real(23940.0), real(86560.0), 9});
    }
    // The four movements left pending: no selection of them has equal totals.
    std::vector<std::vector<Json>> left = {{"A1_12"}, {"A1_13"}, {"A1_12", "A1_13"}};
    // With two records left per side, these three selections are all the non-empty ones, so the
    // loops try all nine pairings.
    std::vector<std::vector<Json>> right = {{"A2_10"}, {"A2_11"}, {"A2_10", "A2_11"}};
    for (const auto& a : left)
        for (const auto& b : right) EXPECT_FALSE(manual_match(w1, w2, a, b, 10).success);
}

TEST(Summary, GroupTakenOverByALaterGroupNoLongerCounts) {
    RecordList w1 = {make_record("A1_1", 100, "2025-09-10")};
    RecordList w2 = {make_record("A2_1", 100, "2025-09-10"), make_record("A2_2", 100, "2025-09-30")};
    auto autos = auto_reconcile(w1, w2, 3, true, 1);  // M-0001: A1_1 with A2_1
    ASSERT_EQ(compute_summary(w1, w2).total_groups, 1);
    // M-0002 takes both bank records; M-0001 keeps only A1_1.
    ASSERT_TRUE(manual_match(w1, w2, {"A1_1", "A1_1"}, {"A2_1", "A2_2"}, autos.next_match_id).success);
    // The second match lists A1_1 twice, so 200 stands against 100 + 100. M-0001 is then on no
    // matched record, which is why the count stays 1 instead of rising to 2.
    EXPECT_EQ(compute_summary(w1, w2).total_groups, 1);
    EXPECT_EQ(*w1[0].match_id, "M-0002");
}

}  // namespace
}  // namespace recon

namespace recon {
namespace {

// The amount as "%.2f" writes it (the exact value rounded half to even),
// with "," between thousands.
std::string amount_as_printf(double x) {
    // Room for the longest finite double: 309 integer digits, a sign, the point, two decimals and
    // the terminator.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.2f", x);
    std::string s = buf, out;
    // The sign is set aside first so that it is not counted as a digit when placing commas.
    // Negative zero keeps it and gives "-0.00".
    if (s[0] == '-') {
        out += '-';
        s.erase(0, 1);
    }
    // Relies on a finite amount, since "inf" and "nan" contain no point.
    const size_t dot = s.find('.');
    for (size_t i = 0; i < dot; ++i) {
        // For 1234567.89 the point is at index 7, so commas go before indexes 1 and 4:
        // "1,234,567.89". The test on i prevents a leading comma, as in ",123".
        if (i > 0 && (dot - i) % 3 == 0) out += ',';
        out += s[i];
    }
    return out + s.substr(dot);
}

TEST(AmountText, AgreesWithPrintfOnRandomAmounts) {
    // A fixed seed makes a failure repeatable with the same standard library.
    std::mt19937_64 rng(16);
    // Rounding traps and extremes: 0.125 is an exact tie and goes to 0.12, while 2.675 is stored
    // slightly below its decimal value and goes to 2.67.
    std::vector<double> amounts = {0.0, -0.0, 0.005, 0.015, 0.125, -0.125, 2.675, 1e15, 1e16 + 2, -1e-300,
                                   11258999068426.23, 11258999068426.24, 1e300, 5e-324};
    std::uniform_int_distribution<int64_t> cents(-2'000'000'000'000, 2'000'000'000'000);
    std::uniform_int_distribution<int64_t> small(-100'000, 100'000);
    for (int i = 0; i < 200'000; ++i) {
        switch (i % 5) {
            case 0: amounts.push_back(static_cast<double>(cents(rng)) / 100.0); break;
            case 1: amounts.push_back(static_cast<double>(small(rng)) / 100.0); break;
            case 2: amounts.push_back(static_cast<double>(small(rng)) / 1000.0); break;  // half cents and more
            case 3: amounts.push_back(static_cast<double>(cents(rng)) * 0.01 + 0.005); break;
            default: {
                const uint64_t bits = rng();
                double x;
                // Copying the bytes reinterprets the random bits as a double without breaking the
                // aliasing rules; it reaches magnitudes the cent-based cases do not.
                std::memcpy(&x, &bits, sizeof x);
                if (std::isfinite(x)) amounts.push_back(x);
            }
        }
    }
    // Hexfloat prints the exact stored value, which a rounded decimal could hide.
    for (double x : amounts) ASSERT_EQ(format_amount_en(x), amount_as_printf(x)) << std::hexfloat << x;
}

}  // namespace
}  // namespace recon
