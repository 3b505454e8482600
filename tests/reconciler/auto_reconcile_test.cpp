/*
 * Checks automatic reconciliation by running an indexed form and a plain scan on the same records.
 * Hand-worked cases fix the expected pairs, their order, reason texts and numbering for both
 * forms; random inputs then use the scan as reference for the indexed form. Both forms write match
 * fields into the windows they receive, so each test copies its input before a run. The
 * comparisons cover the returned groups as well as the records, which also reveals a write to a
 * record that should have been left alone.
 */
#include "reconciler/auto_reconcile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/auto_reconcile_scan.h"
#include "workbook/cell_value.h"
#include "support/sample_pair.h"

namespace recon {
namespace {

using recon::testing::make_record;
using recon::testing::sample_bank;
using recon::testing::sample_ledger;

using Reconcile = AutoReconcileResult (*)(RecordList&, RecordList&, int64_t, bool, int64_t);

// The anonymous namespace keeps this type apart from the one of the same name in the options
// tests, whose function pointer has another signature.
struct Implementation {
    const char* name;
    Reconcile run;
};

// Lets GoogleTest show the form's name when it prints a parameter; it is found through the
// namespace of Implementation.
void PrintTo(const Implementation& impl, std::ostream* os) { *os << impl.name; }

// The type of the run member selects the overload that takes tolerance, reference switch and
// starting number, so no cast is needed.
const Implementation IMPLEMENTATIONS[] = {
    {"Indexed", &auto_reconcile},
    {"Scan", &auto_reconcile_scan},
};

// The argument is an absolute day number, not an offset: callers add their offset to a
// days_from_civil value first. Month and day are zero-padded, and the year has at least four
// digits.
std::string date_plus(int64_t days_from_epoch) {
    int32_t y;
    unsigned m, d;
    civil_from_days(days_from_epoch, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, m, d);
    return buf;
}

bool same_double(double a, double b) {
    // NaN has to be dealt with first, since it compares unequal even to itself and the line below
    // would report a difference.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

// Compares position by position, so the order of the records matters as well. ASSERT in a helper
// returns from the helper only; a caller that must stop has to ask for HasFailure itself.
void expect_same_records(const RecordList& got, const RecordList& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(want[i].id);
        const auto& g = got[i];
        const auto& w = want[i];
        EXPECT_EQ(g.id, w.id);
        EXPECT_EQ(g.date, w.date);
        EXPECT_EQ(g.ref, w.ref);
        EXPECT_EQ(g.ref_norm, w.ref_norm);
        // EXPECT_EQ would reject two equal NaN amounts here and would accept 0.0 against -0.0.
        EXPECT_TRUE(same_double(g.abs_amount, w.abs_amount));
        EXPECT_EQ(g.status, w.status);
        EXPECT_EQ(g.match_id, w.match_id);
        EXPECT_EQ(g.matched_with, w.matched_with);
        EXPECT_EQ(g.match_notes, w.match_notes);
    }
}

// The order of the groups is part of the result: two forms that find the same pairs in a different
// order fail here, because their numbers would be given to different pairs.
void expect_same_groups(const std::vector<MatchGroup>& got, const std::vector<MatchGroup>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(want[i].match_id);
        EXPECT_EQ(got[i].match_id, want[i].match_id);
        EXPECT_EQ(got[i].reason, want[i].reason);
        EXPECT_EQ(got[i].items_1, want[i].items_1);
        EXPECT_EQ(got[i].items_2, want[i].items_2);
        EXPECT_TRUE(same_double(got[i].total_1, want[i].total_1));
        EXPECT_TRUE(same_double(got[i].total_2, want[i].total_2));
        // Compared with its sign bit, so a difference of -0.0 in one form and 0.0 in the other is
        // reported.
        EXPECT_TRUE(same_double(got[i].difference, want[i].difference));
    }
}

// ---------------------------------------------------------------------------
// Worked cases, run on both the indexed form and the plain scan.

struct ExpectedPair {
    // The reason is the complete text, as it must appear both in the group and in the notes of the
    // two records.
    std::string id1, id2, reason;
};

// Checks the result against the expected pairs (in order of creation) and
// that every other record kept its match fields.
void expect_pairs(const RecordList& before1, const RecordList& before2, const RecordList& after1,
                  const RecordList& after2, const AutoReconcileResult& result, int64_t start,
                  const std::vector<ExpectedPair>& pairs) {
    // One number is used per group, without gaps: start 9999 with two pairs must end at 10001, and
    // no pairs must leave the start as it was.
    EXPECT_EQ(result.next_match_id, start + static_cast<int64_t>(pairs.size()));
    ASSERT_EQ(result.groups.size(), pairs.size());
    // The expected state is the input plus the changes for the listed pairs. A record that no pair
    // names therefore has to come out exactly as it went in.
    RecordList want1 = before1, want2 = before2;
    // The pointer returned refers into the list. It stays valid because the two expected lists are
    // not resized after this point.
    auto find = [](RecordList& list, const std::string& id) -> MovementRecord* {
        for (auto& r : list)
            if (r.id == id) return &r;
        return nullptr;
    };
    for (size_t k = 0; k < pairs.size(); ++k) {
        const auto& p = pairs[k];
        // The k-th pair, counted from 0, must have the number start + k, which ties the numbering
        // to the order of creation.
        const std::string match_id = format_match_id(start + static_cast<int64_t>(k));
        MovementRecord* r1 = find(want1, p.id1);
        MovementRecord* r2 = find(want2, p.id2);
        // A wrong id in a case table ends the check here, before the null pointer is used.
        ASSERT_TRUE(r1 && r2) << p.id1 << " " << p.id2;
        // Goes over the pair in both directions, so that each record names the other as its
        // partner while both share one id and one reason.
        for (auto [r, other] : {std::pair{r1, r2}, std::pair{r2, r1}}) {
            r->status = STATUS_MATCHED;
            r->match_id = match_id;
            r->matched_with = {Json(other->id)};
            r->match_notes = p.reason;
        }
        const auto& g = result.groups[k];
        SCOPED_TRACE(match_id);
        EXPECT_EQ(g.match_id, match_id);
        EXPECT_EQ(g.reason, p.reason);
        EXPECT_EQ(g.items_1, std::vector<Json>{Json(p.id1)});
        EXPECT_EQ(g.items_2, std::vector<Json>{Json(p.id2)});
        // Totals are absolute amounts: a pair of -100 and 100 gives 100 on both sides and a
        // difference of 0, not 200.
        EXPECT_EQ(g.total_1, r1->abs_amount);
        EXPECT_EQ(g.total_2, r2->abs_amount);
        EXPECT_EQ(g.difference, 0.0);
        // -0.0 equals 0.0 in the check above, so the sign needs a check of its own; a negative
        // zero could show up as -0.00 when printed.
        EXPECT_FALSE(std::signbit(g.difference));
    }
    // Done last, once all pairs have been entered into the expected lists.
    expect_same_records(after1, want1);
    expect_same_records(after2, want2);
}

// An empty fixture whose parameter is the form to run; each test below is executed for both.
class AutoReconcileCases : public ::testing::TestWithParam<Implementation> {};

// The reference pass is switched on, yet every expected reason names the amount: without voucher
// references the pairs have to come from amount and date.
TEST_P(AutoReconcileCases, SamplePairLinksEightPairsByAmountAndDate) {
    RecordList w1 = sample_ledger(), w2 = sample_bank();
    // Taken before the run, which changes the windows in place.
    const RecordList before1 = w1, before2 = w2;
    auto result = GetParam().run(w1, w2, 3, true, 1);
    expect_pairs(before1, before2, w1, w2, result, 1,
                 {
                     {"A1_1", "A2_1", "Coincidencia por Importe ($450,000.00) (misma fecha)"},
                     {"A1_2", "A2_2", "Coincidencia por Importe ($125,000.00) (dif. fecha: 1 días)"},
                     {"A1_3", "A2_3", "Coincidencia por Importe ($89,400.50) (dif. fecha: 1 días)"},
                     {"A1_4", "A2_4", "Coincidencia por Importe ($320,000.00) (misma fecha)"},
                     {"A1_8", "A2_6", "Coincidencia por Importe ($75,000.00) (dif. fecha: 1 días)"},
                     {"A1_9", "A2_7", "Coincidencia por Importe ($620,000.00) (dif. fecha: 2 días)"},
                     {"A1_10", "A2_8", "Coincidencia por Importe ($185,200.00) (dif. fecha: 1 días)"},
                     {"A1_11", "A2_9", "Coincidencia por Importe ($43,150.25) (dif. fecha: 1 días)"},
                 });
    EXPECT_EQ(result.next_match_id, 9);

    // A second run finds nothing more.
    const RecordList again1 = w1, again2 = w2;
    // Continues at 9, the number returned by the first run. The matched records must no longer be
    // candidates, and the number must not advance when nothing is linked.
    auto second = GetParam().run(w1, w2, 3, true, 9);
    EXPECT_EQ(second.next_match_id, 9);
    EXPECT_TRUE(second.groups.empty());
    expect_same_records(w1, again1);
    expect_same_records(w2, again2);
}

// The same eight pairs as without references, but now found by the reference pass. The reasons
// show which pass was at work, which the pairs alone would not.
TEST_P(AutoReconcileCases, SamplePairWithVoucherReferencesLinksByReference) {
    RecordList w1 = sample_ledger(true), w2 = sample_bank(true);
    const RecordList before1 = w1, before2 = w2;
    auto result = GetParam().run(w1, w2, 3, true, 1);
    // The text in parentheses is the reference as written, with its prefix, such as REC-901.
    auto by_ref = [](const char* ref) {
        return std::string("Coincidencia exacta por N\u00b0 Comprobante/Cheque (") + ref + ") e Importe";
    };
    expect_pairs(before1, before2, w1, w2, result, 1,
                 {
                     {"A1_1", "A2_1", by_ref("REC-901")},
                     {"A1_2", "A2_2", by_ref("4401")},
                     {"A1_3", "A2_3", by_ref("4402")},
                     {"A1_4", "A2_4", by_ref("TRF-8821")},
                     {"A1_8", "A2_6", by_ref("4403")},
                     {"A1_9", "A2_7", by_ref("4404")},
                     {"A1_10", "A2_8", by_ref("REC-905")},
                     {"A1_11", "A2_9", by_ref("4405")},
                 });
    // Spells the degree sign as its two UTF-8 bytes. The expectations above use an escape that
    // depends on the execution character set, so this check fixes the bytes themselves.
    EXPECT_EQ(result.groups[0].reason,
              "Coincidencia exacta por N\xC2\xB0 Comprobante/Cheque (REC-901) e Importe");
}

// A record of a small case: window is taken from the id's prefix.
struct R {
    // Must be unique within its window, since expect_pairs takes the first record with that id.
    std::string id;
    double amount;
    std::optional<std::string> date;
    // The reference as written is what the reason text quotes, while the key below decides the
    // match. CH-77 and 77 pair because both have the key 77, and the reason quotes CH-77, the
    // window-1 form.
    std::string ref = "";
    std::string key = "";
    // Set for a record that enters the run already matched.
    bool prematched = false;
};

struct SmallCase {
    const char* name;
    std::vector<R> w1, w2;
    // In days, and the limit is included: 3 accepts 09-01 with 09-04 but not with 09-05. With -1
    // the date-window pass links only pairs where a date is missing, and same-day pairs wait for
    // the any-date pass.
    int64_t tolerance;
    bool by_ref;
    int64_t start;
    // In order of creation, which need not be window order: with tolerance -1, A1_2 links in the
    // second pass and so comes before A1_1, which links in the third. An empty list means that
    // nothing may be linked.
    std::vector<ExpectedPair> pairs;
};

RecordList build(const std::vector<R>& specs) {
    RecordList out;
    for (const auto& s : specs) {
        auto r = make_record(s.id, s.amount, s.date, s.ref, s.key);
        // The id and partner are fixed values that no case expects as a result, so an overwritten
        // record stands out in the comparison.
        if (s.prematched) {
            r.status = STATUS_MATCHED;
            r.match_id = "M-0500";
            r.matched_with = {Json("A9_9")};
            r.match_notes = "Conciliaci\u00f3n manual de grupo (1 a 1 partidas)";
        }
        out.push_back(std::move(r));
    }
    return out;
}

const std::string FAR_DATE_A = "2000-01-01";
// 999998 days is the greatest distance that still links; one day more does not, even with the
// largest possible tolerance. The two dates sit on either side of that limit.
const std::string FAR_DATE_999998 = date_plus(days_from_civil(2000, 1, 1) + 999998);
const std::string FAR_DATE_999999 = date_plus(days_from_civil(2000, 1, 1) + 999999);

// The amount is passed already formatted, with separators and two decimals, and the note brings
// its own parentheses.
std::string by_amount(const std::string& amount, const std::string& note) {
    return "Coincidencia por Importe ($" + amount + ") " + note;
}

// The table is built on the first call and then shared. As this happens while a test runs, the far
// dates defined above are ready by then.
const std::vector<SmallCase>& small_cases() {
    // A later candidate replaces the held one only if it is strictly nearer, so at equal distance
    // the earlier in window 2 stays. An undated one is taken only while none is held, and a dated
    // one does not displace it afterwards. With 09-13, undated and 09-11 against 09-10, the first
    // is held at 3 days, the undated one is ignored, and the last wins with 1 day. Choices are
    // greedy in window-1 order: an earlier record keeps its partner even if a later one would have
    // been nearer.
    static const std::vector<SmallCase> cases = {
        {"NearerLaterRecordWinsWithinTolerance",
         {{"A1_1", 100, "2025-09-01"}, {"A1_2", 100, "2025-09-05"}},
         {{"A2_1", 100, "2025-09-05"}},
         3, true, 1,
         {{"A1_2", "A2_1", by_amount("100.00", "(misma fecha)")}}},
        {"WiderToleranceLetsTheFirstRecordTakeIt",
         {{"A1_1", 100, "2025-09-01"}, {"A1_2", 100, "2025-09-05"}},
         {{"A2_1", 100, "2025-09-05"}},
         5, true, 1,
         {{"A1_1", "A2_1", by_amount("100.00", "(dif. fecha: 4 días)")}}},
        {"DistanceEqualToToleranceQualifies",
         {{"A1_1", 100, "2025-09-01"}},
         {{"A2_1", 100, "2025-09-04"}},
         3, true, 1,
         {{"A1_1", "A2_1", by_amount("100.00", "(dif. fecha: 3 días)")}}},
        {"OneDayBeyondToleranceGoesToAnyDatePass",
         {{"A1_1", 100, "2025-09-01"}},
         {{"A2_1", 100, "2025-09-05"}},
         3, true, 1,
         {{"A1_1", "A2_1", by_amount("100.00", "(dif. fecha: 4 días, sin filtro)")}}},
        {"EqualDistanceEarlierInWindowTwoWinsAfterFirst",
         {{"A1_1", 100, "2025-09-10"}},
         {{"A2_1", 100, "2025-09-11"}, {"A2_2", 100, "2025-09-09"}},
         3, true, 1,
         {{"A1_1", "A2_1", by_amount("100.00", "(dif. fecha: 1 días)")}}},
        {"EqualDistanceEarlierInWindowTwoWinsBeforeFirst",
         {{"A1_1", 100, "2025-09-10"}},
         {{"A2_1", 100, "2025-09-09"}, {"A2_2", 100, "2025-09-11"}},
         3, true, 1,
         {{"A1_1", "A2_1", by_amount("100.00", "(dif. fecha: 1 días)")}}},
        {"SameDayTieTakesEarliestInWindowTwo",
         {{"A1_1", 100, "2025-09-10"}},
         {{"A2_1", 100, "2025-09-13"}, {"A2_2", 100, "2025-09-10"}, {"A2_3", 100, "2025-09-10"}},
         3, true, 1,
         {{"A1_1", "A2_2", by_amount("100.00", "(misma fecha)")}}},
        {"UndatedCandidateBeforeSameDayOneWins",
         {{"A1_1", 100, "2025-09-10"}},
         {{"A2_1", 100, std::nullopt}, {"A2_2", 100, "2025-09-10"}},
         3, true, 1,
         {{"A1_1", "A2_1", by_amount("100.00", "(misma fecha)")}}},
        {"UndatedCandidateAfterSameDayOneIsIgnored",
         {{"A1_1", 100, "2025-09-10"}},
         {{"A2_1", 100, "2025-09-10"}, {"A2_2", 100, std::nullopt}},
         3, true, 1,
         {{"A1_1", "A2_1", by_amount("100.00", "(misma fecha)")}}},
        {"UndatedCandidateAfterFarDatedOneStillWins",
         // The dated record is out of tolerance, so it never became a candidate.
         {{"A1_1", 100, "2025-09-10"}},
         {{"A2_1", 100, "2025-10-30"}, {"A2_2", 100, std::nullopt}},
         3, true, 1,
         {{"A1_1", "A2_2", by_amount("100.00", "(misma fecha)")}}},
        {"UndatedCandidateAfterNearerOneLosesEvenToALaterNearer",
         {{"A1_1", 100, "2025-09-10"}},
         {{"A2_1", 100, "2025-09-13"}, {"A2_2", 100, std::nullopt}, {"A2_3", 100, "2025-09-11"}},
         3, true, 1,
         {{"A1_1", "A2_3", by_amount("100.00", "(dif. fecha: 1 días)")}}},
        {"UndatedWindowOneRecordTakesFirstEqualAmount",
         {{"A1_1", 100, std::nullopt}},
         {{"A2_1", 50, "2025-09-10"}, {"A2_2", 100, "2019-01-01"}, {"A2_3", 100, "2025-09-10"}},
         3, true, 1,
         {{"A1_1", "A2_2", by_amount("100.00", "(misma fecha)")}}},
        {"ZeroAmountsLinkByReferenceOnly",
         {{"A1_1", 0, "2025-09-10", "CH-77", "77"}, {"A1_2", 0, "2025-09-10", "CH-78", "78"}},
         {{"A2_1", 0, "2025-09-10", "X-78X", "78"}, {"A2_2", 0, "2025-09-10", "CH-77", "77"},
          {"A2_3", 0, "2025-09-10"}},
         3, true, 1,
         {{"A1_1", "A2_2", "Coincidencia exacta por N\u00b0 Comprobante/Cheque (CH-77) e Importe"},
          {"A1_2", "A2_1", "Coincidencia exacta por N\u00b0 Comprobante/Cheque (CH-78) e Importe"}}},
        {"OneCentApartNeverLinks",
         {{"A1_1", 100.00, "2025-09-10", "7", "77"}},
         {{"A2_1", 100.01, "2025-09-10", "7", "77"}},
         3, true, 1,
         {}},
        {"OppositeSignsAreEqualAmounts",
         {{"A1_1", -100.00, "2025-09-10"}},
         {{"A2_1", 100.00, "2025-09-10"}},
         3, true, 1,
         {{"A1_1", "A2_1", by_amount("100.00", "(misma fecha)")}}},
        {"ReferencePassOffUsesAmountPasses",
         {{"A1_1", 100, "2025-09-10", "CH-77", "77"}},
         {{"A2_1", 100, "2025-09-01"}, {"A2_2", 100, "2025-09-20", "77", "77"}},
         3, false, 1,
         {{"A1_1", "A2_1", by_amount("100.00", "(dif. fecha: 9 días, sin filtro)")}}},
        {"ReferencePassBeatsNearerDate",
         {{"A1_1", 100, "2025-09-10", "CH-77", "77"}},
         {{"A2_1", 100, "2025-09-10"}, {"A2_2", 100, "2025-09-20", "77", "77"}},
         3, true, 1,
         {{"A1_1", "A2_2", "Coincidencia exacta por N\u00b0 Comprobante/Cheque (CH-77) e Importe"}}},
        {"OneCharacterKeysTakeNoPartInReferencePass",
         {{"A1_1", 100, "2025-09-10", "AJ-01", "1"}, {"A1_2", 200, "2025-09-10", "\u00e9", "\u00e9"}},
         {{"A2_1", 100, "2025-09-01", "1", "1"}, {"A2_2", 200, "2025-09-01", "\u00e9", "\u00e9"}},
         3, true, 1,
         {{"A1_1", "A2_1", by_amount("100.00", "(dif. fecha: 9 días, sin filtro)")},
          {"A1_2", "A2_2", by_amount("200.00", "(dif. fecha: 9 días, sin filtro)")}}},
        {"TwoCharacterKeyOfOneCodePointEachTakesPart",
         {{"A1_1", 100, "2025-09-10", "\u00e9\u00e9", "\u00e9\u00e9"}},
         {{"A2_1", 100, "2025-09-10"}, {"A2_2", 100, "2025-09-01", "x\u00e9\u00e9", "\u00e9\u00e9"}},
         3, true, 1,
         {{"A1_1", "A2_2",
           "Coincidencia exacta por N\u00b0 Comprobante/Cheque (\u00e9\u00e9) e Importe"}}},
        {"RepeatedReferenceTakesTheOneWithEqualAmount",
         {{"A1_1", 300, "2025-09-10", "4401", "4401"}, {"A1_2", 100, "2025-09-10", "CH 4401", "4401"}},
         {{"A2_1", 100, "2025-09-10", "4401", "4401"}, {"A2_2", 300, "2025-09-10", "4401", "4401"},
          {"A2_3", 100, "2025-09-10", "00004401", "4401"}},
         3, true, 1,
         {{"A1_1", "A2_2", "Coincidencia exacta por N\u00b0 Comprobante/Cheque (4401) e Importe"},
          {"A1_2", "A2_1", "Coincidencia exacta por N\u00b0 Comprobante/Cheque (CH 4401) e Importe"}}},
        {"NegativeToleranceLinksUndatedInPassTwoAndSameDayInPassThree",
         {{"A1_1", 100, "2025-09-10"}, {"A1_2", 200, "2025-09-10"}},
         {{"A2_1", 100, "2025-09-10"}, {"A2_2", 200, std::nullopt}},
         -1, true, 1,
         {{"A1_2", "A2_2", by_amount("200.00", "(misma fecha)")},
          {"A1_1", "A2_1", by_amount("100.00", "(sin fecha)")}}},
        {"ZeroToleranceSameDayIsPassTwo",
         {{"A1_1", 100, "2025-09-10"}, {"A1_2", 100, "2025-09-10"}},
         {{"A2_1", 100, "2025-09-11"}, {"A2_2", 100, "2025-09-10"}},
         0, true, 1,
         {{"A1_1", "A2_2", by_amount("100.00", "(misma fecha)")},
          {"A1_2", "A2_1", by_amount("100.00", "(dif. fecha: 1 días, sin filtro)")}}},
        {"DatesTooFarApartNeverLink",
         {{"A1_1", 100, FAR_DATE_A}, {"A1_2", 200, FAR_DATE_A}},
         {{"A2_1", 100, FAR_DATE_999999}, {"A2_2", 200, FAR_DATE_999998}},
         std::numeric_limits<int64_t>::max(), true, 1,
         {{"A1_2", "A2_2", by_amount("200.00", "(dif. fecha: 999998 días)")}}},
        {"DatesTooFarApartNeverLinkInAnyDatePass",
         {{"A1_1", 100, FAR_DATE_A}, {"A1_2", 200, FAR_DATE_A}},
         {{"A2_1", 100, FAR_DATE_999999}, {"A2_2", 200, FAR_DATE_999998}},
         3, true, 1,
         {{"A1_2", "A2_2", by_amount("200.00", "(dif. fecha: 999998 días, sin filtro)")}}},
        {"AlreadyMatchedRecordsAreNeitherCandidatesNorChanged",
         {{"A1_1", 100, "2025-09-10", "", "", true}, {"A1_2", 100, "2025-09-10"}},
         {{"A2_1", 100, "2025-09-10", "", "", true}, {"A2_2", 100, "2025-09-12"}},
         3, true, 1,
         {{"A1_2", "A2_2", by_amount("100.00", "(dif. fecha: 2 días)")}}},
        {"GroupNumbersContinueFromTheStartingNumber",
         {{"A1_1", 0.5, "2025-09-10"}, {"A1_2", 1234567.89, "2025-09-10"}},
         {{"A2_1", 0.5, "2025-09-10"}, {"A2_2", 1234567.89, "2025-09-10"}},
         3, true, 9999,
         {{"A1_1", "A2_1", by_amount("0.50", "(misma fecha)")},
          {"A1_2", "A2_2", by_amount("1,234,567.89", "(misma fecha)")}}},
        {"EmptyWindowsChangeNothing", {}, {{"A2_1", 100, "2025-09-10"}}, 3, true, 7, {}},
        {"GreedyInWindowOneOrder",
         // A1_1 takes the only record within its tolerance, although A1_2
         // would have matched it on the same day.
         {{"A1_1", 100, "2025-09-10"}, {"A1_2", 100, "2025-09-12"}},
         {{"A2_1", 100, "2025-09-12"}},
         3, true, 1,
         {{"A1_1", "A2_1", by_amount("100.00", "(dif. fecha: 2 días)")}}},
    };
    return cases;
}

// Puts the whole table through one form. The cases share nothing but the table: each builds fresh
// records, so a failure in one does not affect the next.
TEST_P(AutoReconcileCases, WorkedCases) {
    for (const auto& c : small_cases()) {
        SCOPED_TRACE(c.name);
        RecordList w1 = build(c.w1), w2 = build(c.w2);
        // Kept so that expect_pairs can tell which fields the run has changed.
        const RecordList before1 = w1, before2 = w2;
        auto result = GetParam().run(w1, w2, c.tolerance, c.by_ref, c.start);
        expect_pairs(before1, before2, w1, w2, result, c.start, c.pairs);
    }
}

// The number is padded to four digits but not cut to them: after M-9999 comes M-10000. Code that
// orders or slices these ids as fixed-width text would go wrong from there on.
TEST_P(AutoReconcileCases, MatchIdentifierWidthGrowsPastFourDigits) {
    // The two amounts differ, so each record has one possible partner and the groups follow the
    // order of window 1.
    RecordList w1 = build({{"A1_1", 5, "2025-09-10"}, {"A1_2", 6, "2025-09-10"}});
    RecordList w2 = build({{"A2_1", 5, "2025-09-10"}, {"A2_2", 6, "2025-09-10"}});
    auto result = GetParam().run(w1, w2, 3, true, 9999);
    ASSERT_EQ(result.groups.size(), 2u);
    EXPECT_EQ(result.groups[0].match_id, "M-9999");
    EXPECT_EQ(result.groups[1].match_id, "M-10000");
    EXPECT_EQ(*w2[1].match_id, "M-10000");
    EXPECT_EQ(result.next_match_id, 10001);
}

// Registers the fixture for both forms, with the name as test suffix so that a failure can be
// traced to one of them.
INSTANTIATE_TEST_SUITE_P(BothForms, AutoReconcileCases, ::testing::ValuesIn(IMPLEMENTATIONS),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The indexed form against the plain scan on random inputs.

struct RandomShape {
    // An upper limit, not a fixed size: each window draws its own length from 0 up to this, so
    // empty and unequal windows occur too.
    size_t max_records;
    int day_spread;  // dates fall within +- this many days of a base day
};

RecordList random_window(std::mt19937_64& rng, const char* prefix, size_t n, int day_spread) {
    // Values close to cent and half-cent limits, where rounding and comparison are easily got
    // wrong. 1e15 + 0.125 is the next double after 1e15, so the two differ by less than a cent.
    // Infinity and NaN test that amounts without a usable order do not make the two forms
    // disagree.
    static const double TRICKY[] = {0.0,    0.004,  0.005, 0.009,  0.01,   0.5,       100.0, 100.004,
                                    100.005, 100.009, 100.01, 100.02, 89400.5, 1e15, 1e15 + 0.125,
                                    std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN()};
    // Holds keys on both sides of the two-character minimum. The accented letter takes two bytes
    // in UTF-8 but is one character, so a length counted in bytes would wrongly let it into the
    // reference pass.
    static const char* KEYS[] = {"", "1", "7", "12", "901", "4401", "\u00e9", "\u00e9\u00e9", "IMP-DEB"};
    const int64_t base = days_from_civil(2025, 9, 1);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Few distinct amounts per case, so that collisions are the rule.
    const int pool = pick(1, 6);
    RecordList out;
    for (size_t i = 0; i < n; ++i) {
        double amount;
        // Of 100 draws about 70 come from the small pool, 20 from the tricky list and 10 are
        // arbitrary amounts in whole cents up to 1000.
        int kind = pick(0, 99);
        if (kind < 70)
            amount = 10.0 * pick(0, pool);
        else if (kind < 90)
            amount = TRICKY[pick(0, static_cast<int>(std::size(TRICKY)) - 1)];
        else
            amount = pick(0, 100000) / 100.0;
        // Applies to the special values as well, so -0.0 and negative infinity also turn up.
        if (pick(0, 1)) amount = -amount;

        std::optional<std::string> date;
        // About 20 in 100 records have no date, 3 have an impossible one that must count as none,
        // 5 lie near the greatest linkable distance, and the rest fall close to the base day.
        // Since the near dates vary around that day, the distances to the far ones come out on
        // either side of the limit.
        int dk = pick(0, 99);
        if (dk < 20)
            date = std::nullopt;
        else if (dk < 23)
            date = "2025-02-30";  // not a calendar date: no date
        else if (dk < 28)
            date = date_plus(base + std::vector<int64_t>{999997, 999998, 999999, 1000000, -3}[pick(0, 4)]);
        else
            date = date_plus(base + pick(-day_spread, day_spread));

        std::string key = KEYS[pick(0, static_cast<int>(std::size(KEYS)) - 1)];
        // The written reference differs from the key, so a form that compared or quoted the wrong
        // one of the two would be noticed.
        std::string ref = key.empty() ? "" : "R-" + key;
        auto r = make_record(std::string(prefix) + "_" + std::to_string(i + 1), amount, date, ref, key);
        // The fixed id may coincide with a number given out in the run, as the start is random.
        // That does not disturb the comparison, since both forms receive the same records.
        if (pick(0, 9) == 0) {
            r.status = STATUS_MATCHED;
            r.match_id = "M-0777";
            r.matched_with = {Json("A9_1")};
            r.match_notes = "previo";
        }
        out.push_back(std::move(r));
    }
    return out;
}

// For each case draws two windows and the settings, runs both forms on equal copies and compares
// everything they return and change. The result depends only on the seed and the standard
// library's distributions.
void compare_on_random_cases(uint64_t seed, int cases, RandomShape shape) {
    std::mt19937_64 rng(seed);
    auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    for (int c = 0; c < cases; ++c) {
        RecordList w1 = random_window(rng, "A1", pick(0, shape.max_records), shape.day_spread);
        RecordList w2 = random_window(rng, "A2", pick(0, shape.max_records), shape.day_spread);
        // Includes negative values, for which no dated pair is within the tolerance.
        int64_t tolerance = pick(-2, 10);
        // One case in twenty uses an extreme instead: values around the greatest linkable
        // distance, and the limits of int64_t, where adding the tolerance to a day number would
        // overflow.
        if (pick(0, 19) == 0) tolerance = std::vector<int64_t>{999998, 999999, 1000000,
                                                               std::numeric_limits<int64_t>::max(),
                                                               std::numeric_limits<int64_t>::min()}[pick(0, 4)];
        bool by_ref = pick(0, 3) != 0;
        // The range spans numbers below and above 9999, so ids of four and of five digits are both
        // compared.
        int64_t start = pick(1, 20000);
        // Records the drawn settings, so that a failure message shows the case without the
        // generator having to be rerun.
        SCOPED_TRACE("case " + std::to_string(c) + " tolerance " + std::to_string(tolerance) +
                     (by_ref ? " by ref" : " no ref") + " sizes " + std::to_string(w1.size()) + "x" +
                     std::to_string(w2.size()));

        // Must come before both runs, as each of them changes the windows it is given.
        RecordList s1 = w1, s2 = w2;
        auto want = auto_reconcile_scan(s1, s2, tolerance, by_ref, start);
        auto got = auto_reconcile(w1, w2, tolerance, by_ref, start);
        ASSERT_EQ(got.next_match_id, want.next_match_id);
        expect_same_groups(got.groups, want.groups);
        expect_same_records(w1, s1);
        expect_same_records(w2, s2);
        // The helpers above report failures but return only from themselves. Without this test one
        // fault would be repeated for thousands of later cases.
        if (::testing::Test::HasFailure()) return;
    }
}

// Many small cases: with at most 24 records a side a failure is still short enough to trace by
// hand.
TEST(AutoReconcileIndexed, SameAsScanOnSmallRandomInputs) {
    compare_on_random_cases(20250901, 5000, {24, 8});
}

// Up to 80 records share few amounts and only 11 different near days, so ties in both amount and
// date are frequent.
TEST(AutoReconcileIndexed, SameAsScanOnRandomInputsWithLargeAmountGroups) {
    // Enough records per amount for the searched (not scanned) groups.
    compare_on_random_cases(31337, 1500, {80, 5});
}

// Only 12 cases, because a plain scan may look at every pair: 1200 records a side already make
// 1.44 million combinations.
TEST(AutoReconcileIndexed, SameAsScanOnLargerRandomInputs) {
    compare_on_random_cases(977, 12, {1200, 30});
}

// Runs twice over the same windows with different settings, so that the second run starts from
// records matched by the code itself and not only from prepared ones.
TEST(AutoReconcileIndexed, SameAsScanWhenRunAgainAfterEarlierMatches) {
    std::mt19937_64 rng(4242);
    for (int c = 0; c < 300; ++c) {
        SCOPED_TRACE(c);
        RecordList w1 = random_window(rng, "A1", 30, 6), w2 = random_window(rng, "A2", 30, 6);
        RecordList s1 = w1, s2 = w2;
        // Tolerance -1 without references leaves dated pairs to the any-date pass in this first
        // run.
        auto a = auto_reconcile(w1, w2, -1, false, 1);
        auto b = auto_reconcile_scan(s1, s2, -1, false, 1);
        // Each form continues from its own returned number and its own changed windows, so a
        // deviation in the first run carries over and is seen in the comparison after the second.
        auto a2 = auto_reconcile(w1, w2, 5, true, a.next_match_id);
        auto b2 = auto_reconcile_scan(s1, s2, 5, true, b.next_match_id);
        EXPECT_EQ(a2.next_match_id, b2.next_match_id);
        expect_same_groups(a2.groups, b2.groups);
        expect_same_records(w1, s1);
        expect_same_records(w2, s2);
        // Ends the test at the first differing case, for the comparison helpers cannot end it
        // themselves.
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace recon
