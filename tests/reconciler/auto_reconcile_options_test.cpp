// The precision options of the automatic passes (direction of the amounts,
// no any-date pass) and the reading of the sign convention they rely on.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "reconciler/auto_reconcile.h"
#include "support/auto_reconcile_scan.h"
#include "reconciler/sign_convention.h"
#include "support/sample_pair.h"
#include "workbook/cell_value.h"

namespace recon {
namespace {

using testing::make_record;
using testing::sample_bank;
using testing::sample_ledger;

// The ref text serves as both the reference and its matching key, so a case has to write it in key
// form already, as in 4401. Leaving it out gives an empty key.
struct Row {
    const char* id;
    double amount;
    const char* date;  // nullptr: none
    const char* ref = "";
};

// Turns table rows into records in the same order, which matters because the passes break ties by
// position. The date pointer is tested first because building a std::string from a null pointer is
// undefined; a null becomes an empty optional instead.
RecordList build(const std::vector<Row>& rows) {
    RecordList out;
    for (const auto& r : rows)
        out.push_back(make_record(r.id, r.amount, r.date ? std::optional<std::string>(r.date) : std::nullopt,
                                  r.ref, r.ref));
    return out;
}

// (window-1 id, window-2 id) of each group, in order of creation.
std::vector<std::pair<std::string, std::string>> pairs_of(const AutoReconcileResult& r) {
    std::vector<std::pair<std::string, std::string>> out;
    // Only the first id of each side is read, so this fits one-to-one groups; a group of one to
    // three would show just its first bank id. at() throws on an empty side, which fails the test
    // instead of reading out of bounds.
    for (const auto& g : r.groups) out.emplace_back(g.items_1.at(0).get<std::string>(), g.items_2.at(0).get<std::string>());
    return out;
}

// Equal signs vote for DebeIsCredit and opposite signs for DebeIsDebit; a tie or no vote at all
// gives Unknown. Each row of the table isolates one rule about which pairs may vote.
TEST(SignConvention, ReadFromPairsThatPlainlyBelongTogether) {
    struct Case {
        const char* name;
        std::vector<Row> w1, w2;
        SignConvention want;
    };
    // In the majority case 100/-100 and -30/30 have opposite signs and 70/70 has equal ones, so
    // two votes against one give DebeIsDebit. In the reference-before-day case the pair under 4401
    // says opposite while A1_1 and A2_2, on the same day, say equal; the reference pair decides
    // alone, since adding both votes would give a tie and Unknown.
    const std::vector<Case> cases = {
        {"no records", {}, {}, SignConvention::Unknown},
        {"same day, same signs",
         {{"A1_1", 100, "2025-09-01"}, {"A1_2", -250.5, "2025-09-03"}},
         {{"A2_1", 100, "2025-09-01"}, {"A2_2", -250.5, "2025-09-03"}},
         SignConvention::DebeIsCredit},
        {"same day, opposite signs",
         {{"A1_1", 100, "2025-09-01"}, {"A1_2", -250.5, "2025-09-03"}},
         {{"A2_1", -100, "2025-09-01"}, {"A2_2", 250.5, "2025-09-03"}},
         SignConvention::DebeIsDebit},
        {"equal amounts on different days say nothing",
         {{"A1_1", 100, "2025-09-01"}}, {{"A2_1", -100, "2025-09-02"}}, SignConvention::Unknown},
        {"one vote each way is a tie",
         {{"A1_1", 100, "2025-09-01"}, {"A1_2", 70, "2025-09-05"}},
         {{"A2_1", 100, "2025-09-01"}, {"A2_2", -70, "2025-09-05"}},
         SignConvention::Unknown},
        {"the majority wins",
         {{"A1_1", 100, "2025-09-01"}, {"A1_2", 70, "2025-09-05"}, {"A1_3", -30, "2025-09-06"}},
         {{"A2_1", -100, "2025-09-01"}, {"A2_2", 70, "2025-09-05"}, {"A2_3", 30, "2025-09-06"}},
         SignConvention::DebeIsDebit},
        {"a reference pair counts whatever its dates",
         {{"A1_1", -4500, "2025-09-01", "4401"}}, {{"A2_1", 4500, "2025-09-20", "4401"}},
         SignConvention::DebeIsDebit},
        {"the reference vote comes before the day vote",
         {{"A1_1", -4500, "2025-09-01", "4401"}},
         {{"A2_1", 4500, "2025-09-20", "4401"}, {"A2_2", -4500, "2025-09-01"}},
         SignConvention::DebeIsDebit},
        {"both signs under one key give no vote",
         {{"A1_1", 100, "2025-09-01"}}, {{"A2_1", 100, "2025-09-01"}, {"A2_2", -100, "2025-09-01"}},
         SignConvention::Unknown},
        {"zero amounts give no vote",
         {{"A1_1", 0, "2025-09-01"}}, {{"A2_1", 0, "2025-09-01"}}, SignConvention::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The ledger side goes first and the bank side second. EXPECT lets the remaining cases run
        // after a mismatch, and the trace above tells which row failed.
        EXPECT_EQ(detect_sign_convention(build(c.w1), build(c.w2)), c.want);
    }
    // These texts are compared literally, so changing a name in the code fails here even when the
    // detection itself is unchanged.
    EXPECT_EQ(sign_convention_name(SignConvention::DebeIsCredit), "debe_es_credito");
    EXPECT_EQ(sign_convention_name(SignConvention::DebeIsDebit), "debe_es_debito");
    EXPECT_EQ(sign_convention_name(SignConvention::Unknown), "desconocida");
}

// Reads the convention from the sample data twice, the second time with one side negated. Negating
// only the bank turns every equal-sign pair into an opposite-sign one, so the answer must swap and
// not merely become Unknown.
TEST(SignConvention, SamplePairKeepsTheSignsOfTheBank) {
    EXPECT_EQ(detect_sign_convention(sample_ledger(), sample_bank()), SignConvention::DebeIsCredit);
    RecordList flipped = sample_bank();
    // Only the sign changes, so the absolute amount held in each record remains correct without
    // being recomputed.
    for (auto& r : flipped) r.amount = -r.amount;
    EXPECT_EQ(detect_sign_convention(sample_ledger(), flipped), SignConvention::DebeIsDebit);
}

using Reconcile = AutoReconcileResult (*)(RecordList&, RecordList&, const AutoReconcileOptions&, int64_t);
// One form of the algorithm under test. The name ends up in the generated test names, where
// GoogleTest accepts only letters, digits and underscores.
struct Implementation {
    const char* name;
    Reconcile run;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Implementation. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Implementation& impl, std::ostream* os) { *os << impl.name; }
// The functions are overloaded, and the cast selects the form that takes AutoReconcileOptions. A
// form added here runs through every TEST_P of this fixture.
const Implementation IMPLEMENTATIONS[] = {
    {"Indexed", static_cast<Reconcile>(&auto_reconcile)},
    {"Scan", static_cast<Reconcile>(&auto_reconcile_scan)},
};

// Carries no state of its own; it only gives the tests GetParam(), the form to run.
class AutoReconcileOptionCases : public ::testing::TestWithParam<Implementation> {};

// Turning both options on must cost the sample data none of its pairs. The run with options is
// compared with a default run on the same input, down to the reason texts, so the options may
// filter candidates but not alter how a found pair is described.
TEST_P(AutoReconcileOptionCases, SamplePairGivesItsEightGroupsWithBothOptions) {
    const std::vector<std::pair<std::string, std::string>> want = {
        {"A1_1", "A2_1"}, {"A1_2", "A2_2"}, {"A1_3", "A2_3"}, {"A1_4", "A2_4"},
        {"A1_8", "A2_6"}, {"A1_9", "A2_7"}, {"A1_10", "A2_8"}, {"A1_11", "A2_9"},
    };
    AutoReconcileOptions both;
    both.respect_sign = true;
    both.date_window_only = true;
    // With the flipped bank the right direction is opposite signs. A direction test that simply
    // demanded equal signs would pass the first round and lose all the pairs in the second.
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "bank signs flipped" : "bank signs as written");
        RecordList w1 = sample_ledger(), w2 = sample_bank();
        if (flip)
            for (auto& r : w2) r.amount = -r.amount;
        // A run writes match fields into the records it is given, so the second run needs its own
        // untouched copies. They are taken after the flip so that both runs see the same signs.
        RecordList d1 = w1, d2 = w2;
        auto with = GetParam().run(w1, w2, both, 1);
        auto plain = GetParam().run(d1, d2, AutoReconcileOptions{}, 1);
        EXPECT_EQ(pairs_of(with), want);
        // Numbering starts at 1 and each of the eight groups uses one number, which leaves 9 as
        // the next free one.
        EXPECT_EQ(with.next_match_id, 9);
        EXPECT_EQ(with.sign_convention, flip ? SignConvention::DebeIsDebit : SignConvention::DebeIsCredit);
        EXPECT_EQ(plain.sign_convention, SignConvention::Unknown);  // not read when not asked for
        // ASSERT is needed because the loop below indexes both lists by the size of the first.
        ASSERT_EQ(with.groups.size(), plain.groups.size());
        for (size_t i = 0; i < with.groups.size(); ++i) EXPECT_EQ(with.groups[i].reason, plain.groups[i].reason);
    }
}

// Most cases come in twos, the same records with an option on and off, so that a change in the
// result can only come from that option.
TEST_P(AutoReconcileOptionCases, EachOptionChangesOnlyWhatItSays) {
    // A1_1/A2_1 and A1_2/A2_2 are same-day pairs with equal signs: the
    // convention is "debe es crédito".
    const std::vector<Row> evidence1 = {{"A1_1", 500, "2025-09-01"}, {"A1_2", -800, "2025-09-02"}};
    // Any row added to these must not upset the two votes. The added pair -100000/100000 on one
    // day votes the other way, and two against one still leaves the convention at equal signs.
    const std::vector<Row> evidence2 = {{"A2_1", 500, "2025-09-01"}, {"A2_2", -800, "2025-09-02"}};
    // The base is taken by value, so the shared evidence rows are not altered from one case to the
    // next. Added rows come after the evidence, which keeps the evidence pairs first in the amount
    // passes.
    auto with = [](std::vector<Row> base, std::vector<Row> more) {
        base.insert(base.end(), more.begin(), more.end());
        return base;
    };
    struct Case {
        const char* name;
        std::vector<Row> w1, w2;
        bool respect_sign, date_window_only, by_ref;
        std::vector<std::pair<std::string, std::string>> want;
    };
    // The wanted pairs are in order of creation. In the reference case A1_3/A2_4 therefore comes
    // before the evidence pairs, as the reference pass runs before the amount passes. A2_3 shares
    // the key 4401 and the day but has the opposite sign, so it is skipped. In the
    // unknown-convention case the dates differ by a day and there is no reference, hence no vote
    // and no direction to enforce. In the far-apart cases the 700s lie 19 days from each other,
    // which only the any-date pass accepts.
    const std::vector<Case> cases = {
        {"a payment does not pair with a deposit of the same amount",
         with(evidence1, {{"A1_3", -100000, "2025-09-10"}}), with(evidence2, {{"A2_3", 100000, "2025-09-10"}}),
         true, false, true, {{"A1_1", "A2_1"}, {"A1_2", "A2_2"}}},
        {"without the option it does",
         with(evidence1, {{"A1_3", -100000, "2025-09-10"}}), with(evidence2, {{"A2_3", 100000, "2025-09-10"}}),
         false, false, true, {{"A1_1", "A2_1"}, {"A1_2", "A2_2"}, {"A1_3", "A2_3"}}},
        {"the nearer wrong-way candidate is passed over for the right-way one",
         with(evidence1, {{"A1_3", -100000, "2025-09-10"}}),
         with(evidence2, {{"A2_3", 100000, "2025-09-10"}, {"A2_4", -100000, "2025-09-12"}}),
         true, false, true, {{"A1_1", "A2_1"}, {"A1_2", "A2_2"}, {"A1_3", "A2_4"}}},
        {"the reference pass also looks at the direction",
         with(evidence1, {{"A1_3", -4500, "2025-09-10", "4401"}}),
         with(evidence2, {{"A2_3", 4500, "2025-09-10", "4401"}, {"A2_4", -4500, "2025-09-11", "4401"}}),
         true, false, true, {{"A1_3", "A2_4"}, {"A1_1", "A2_1"}, {"A1_2", "A2_2"}}},
        {"with an unknown convention the direction test lets everything through",
         {{"A1_1", -100000, "2025-09-10"}}, {{"A2_1", 100000, "2025-09-11"}},
         true, true, true, {{"A1_1", "A2_1"}}},
        {"no any-date pass: a pair far apart stays pending",
         with(evidence1, {{"A1_3", 700, "2025-09-01"}}), with(evidence2, {{"A2_3", 700, "2025-09-20"}}),
         false, true, true, {{"A1_1", "A2_1"}, {"A1_2", "A2_2"}}},
        {"the any-date pass links it otherwise",
         with(evidence1, {{"A1_3", 700, "2025-09-01"}}), with(evidence2, {{"A2_3", 700, "2025-09-20"}}),
         false, false, true, {{"A1_1", "A2_1"}, {"A1_2", "A2_2"}, {"A1_3", "A2_3"}}},
        {"a pair within the tolerance still links with both options",
         with(evidence1, {{"A1_3", 700, "2025-09-01"}}), with(evidence2, {{"A2_3", 700, "2025-09-04"}}),
         true, true, false, {{"A1_1", "A2_1"}, {"A1_2", "A2_2"}, {"A1_3", "A2_3"}}},
        {"undated records still link in the date-window pass",
         with(evidence1, {{"A1_3", -700, nullptr}}), with(evidence2, {{"A2_3", -700, "2025-09-30"}}),
         true, true, true, {{"A1_1", "A2_1"}, {"A1_2", "A2_2"}, {"A1_3", "A2_3"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordList w1 = build(c.w1), w2 = build(c.w2);
        // Fields not set here keep their defaults, the date tolerance among them, so the
        // within-tolerance case with its three days also depends on that default.
        AutoReconcileOptions o;
        o.respect_sign = c.respect_sign;
        o.date_window_only = c.date_window_only;
        o.match_by_ref = c.by_ref;
        EXPECT_EQ(pairs_of(GetParam().run(w1, w2, o, 1)), c.want);
    }
}

// Runs each TEST_P once per form and uses the form's name as suffix in place of an index, so a
// failure shows which form broke.
INSTANTIATE_TEST_SUITE_P(BothForms, AutoReconcileOptionCases, ::testing::ValuesIn(IMPLEMENTATIONS),
                         [](const auto& info) { return std::string(info.param.name); });

// Takes a day number on the scale of days_from_civil and writes it as zero-padded year-month-day.
// A 32-bit year needs at most 11 characters, so the text and its terminator fit in the buffer.
std::string day_text(int64_t day) {
    int32_t y;
    unsigned m, d;
    civil_from_days(day, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, m, d);
    return buf;
}

// Few amounts in both directions, shared references and nearby dates, so
// that the direction test and the missing any-date pass decide often.
RecordList random_window(std::mt19937_64& rng, const char* prefix, size_t n) {
    // Both bounds are included: pick(0, 9) == 0 holds for one draw in ten.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // The empty key is listed twice, so about two records in five have no reference and must be
    // settled by the amount passes.
    static const char* KEYS[] = {"", "", "12", "901", "4401"};
    const int64_t base = days_from_civil(2025, 9, 1);
    RecordList out;
    for (size_t i = 0; i < n; ++i) {
        // Gives 0, 10, 20, 30 or 40, at times with 0.004 added. 10.004 and 10 print the same with
        // two decimals but are different doubles, so both forms have to agree on how such amounts
        // compare.
        double amount = 10.0 * pick(0, 4) + (pick(0, 9) == 0 ? 0.004 : 0.0);
        // A zero amount becomes -0.0 here, which has a sign bit but no direction.
        if (pick(0, 1)) amount = -amount;
        std::optional<std::string> date;
        // One record in ten has no date; the others fall within a span of 25 days, so that some
        // pairs are within the tolerance and others are just outside it.
        if (pick(0, 9) != 0) date = day_text(base + pick(-12, 12));
        std::string key = KEYS[pick(0, 4)];
        auto r = make_record(std::string(prefix) + "_" + std::to_string(i + 1), amount, date, key, key);
        // Some records arrive already matched, to a partner that is in neither window. Both forms
        // must pass over them, and the comparison of match ids shows if either one overwrites
        // them.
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

// The scan serves as the reference for the indexed form. The seed is fixed, so a failing case
// number can be run again with the same standard library; the distributions may draw differently
// under another one.
TEST(AutoReconcileOptionsIndexed, SameAsScanOnRandomInputs) {
    std::mt19937_64 rng(8080);
    for (int c = 0; c < 3000; ++c) {
        const size_t n1 = std::uniform_int_distribution<size_t>(0, 40)(rng);
        const size_t n2 = std::uniform_int_distribution<size_t>(0, 40)(rng);
        RecordList w1 = random_window(rng, "A1", n1), w2 = random_window(rng, "A2", n2);
        AutoReconcileOptions o;
        // The range includes -1, below any possible day distance, and 0, which accepts the same
        // day only.
        o.date_tolerance_days = std::uniform_int_distribution<int>(-1, 6)(rng);
        o.match_by_ref = rng() % 4 != 0;
        o.respect_sign = rng() % 4 != 0;
        o.date_window_only = rng() % 2 != 0;
        SCOPED_TRACE("case " + std::to_string(c));
        // Both forms modify their input, so the scan works on copies made before either has run.
        RecordList s1 = w1, s2 = w2;
        auto want = auto_reconcile_scan(s1, s2, o, 5);
        auto got = auto_reconcile(w1, w2, o, 5);
        // ASSERT stops at the first mismatch. The order goes from cause to effect: a different
        // convention would change the groups, and different groups the ids on the records.
        ASSERT_EQ(got.sign_convention, want.sign_convention);
        ASSERT_EQ(got.next_match_id, want.next_match_id);
        ASSERT_EQ(pairs_of(got), pairs_of(want));
        // The pair lists were found equal just above, so both results have the same number of
        // groups and the index is valid for each.
        for (size_t i = 0; i < got.groups.size(); ++i) ASSERT_EQ(got.groups[i].reason, want.groups[i].reason);
        // Looks at every record and not only at those named in a group, so a stray write to an
        // unpaired or earlier matched record is noticed too.
        for (size_t i = 0; i < w1.size(); ++i) ASSERT_EQ(w1[i].match_id, s1[i].match_id);
        for (size_t i = 0; i < w2.size(); ++i) ASSERT_EQ(w2[i].match_id, s2[i].match_id);
    }
}

}  // namespace
}  // namespace recon

namespace recon {
namespace {

// Unlike Row, the date is required here: it is turned into a string without a null test.
struct ChargeRow {
    const char* id;
    double amount;
    const char* date;
    const char* concept_text;
};

RecordList build_charges(const std::vector<ChargeRow>& rows) {
    RecordList out;
    for (const auto& r : rows) {
        out.push_back(testing::make_record(r.id, r.amount, std::string(r.date)));
        // The concept is set on the stored record, as make_record is called here without one. The
        // field's trailing underscore keeps it clear of the C++20 keyword.
        out.back().concept_ = r.concept_text;
    }
    return out;
}

// The month's charges first: a tax taken on each debit is a round 3.000,00
// that an unrelated payment of the same amount would take by amount alone.
TEST(AutoReconcileChargesFirst, MonthlyChargesBeforeThePassesOnAmounts) {
    // A1_2 is the sum of the three bank lines below, 3000.00 + 300.20 + 117.00 = 3417.20, though
    // it is booked in the following month. A1_1 has the amount and day of A2_1 alone, which is the
    // tempting wrong pair.
    const std::vector<ChargeRow> ledger = {
        {"A1_1", -3000.00, "2025-09-12", "Pago proveedor"},
        {"A1_2", -3417.20, "2025-10-02", "Impuesto ley 25413 s/débitos septiembre"},
    };
    const std::vector<ChargeRow> bank = {
        {"A2_1", -3000.00, "2025-09-12", "IMP LEY 25413 DEB 0,6%"},
        {"A2_2", -300.20, "2025-09-15", "IMP LEY 25413 DEB 0,6%"},
        {"A2_3", -117.00, "2025-09-22", "IMP LEY 25413 DEB 0,6%"},
    };
    struct Case {
        const char* name;
        bool charges_first;
        std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> groups;
        bool tax_entry = true;  // the ledger holds the month's tax entry
    };
    const std::vector<Case> cases = {
        {"off: the amount pass pairs the payment with one tax line", false, {{{"A1_1"}, {"A2_1"}}}},
        {"on: the month's tax lines go with the tax entry, the payment stays pending", true,
         {{{"A1_2"}, {"A2_1", "A2_2", "A2_3"}}}},
        {"on, the tax not yet booked: a tax line still never pairs by amount", true, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordList w1 = build_charges(ledger), w2 = build_charges(bank);
        // Removes A1_2, so the tax entry has to remain the last ledger row.
        if (!c.tax_entry) w1.pop_back();
        AutoReconcileOptions o;
        o.charges_first = c.charges_first;
        auto r = auto_reconcile(w1, w2, o, 1);
        // Collects all ids of both sides, since a charge group links one ledger record to several
        // bank records.
        std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> got;
        for (const auto& g : r.groups) {
            got.emplace_back();
            for (const auto& id : g.items_1.items()) got.back().first.push_back(id.get<std::string>());
            for (const auto& id : g.items_2.items()) got.back().second.push_back(id.get<std::string>());
        }
        EXPECT_EQ(got, c.groups);
        EXPECT_EQ(r.next_match_id, 1 + static_cast<int64_t>(c.groups.size()));
        // The first ledger record is the supplier payment. It is matched only when the option is
        // off, including in the case where no group can be formed for the tax lines.
        EXPECT_EQ(w1[0].status, c.charges_first ? STATUS_PENDING : STATUS_MATCHED);
        if (c.charges_first && c.tax_entry) {
            // Checks the third tax line, to show that the group's id reaches its last member as
            // well as its first.
            EXPECT_EQ(w2[2].match_id, "M-0001");
            // The total is a sum of doubles that may differ from the literal in its last bits,
            // hence the tolerant comparison.
            EXPECT_DOUBLE_EQ(r.groups.at(0).total_2, 3417.20);
            // The literal has 36 characters, the length given to substr; change both together. The
            // part 1 a 3 counts one ledger record against three bank records.
            EXPECT_EQ(r.groups.at(0).reason.view().substr(0, 36), "Cargos del mes por concepto (1 a 3 p");
        }
    }
}

// A charge line that is not taken per movement (one commission) still
// pairs by amount when nothing groups it.
TEST(AutoReconcileChargesFirst, SingleChargeLinesStillPairByAmount) {
    // Same day and same amount, but only one line on each side. Holding back every charge line
    // from the amount passes would leave this pair pending.
    RecordList w1 = build_charges({{"A1_1", -1512.30, "2025-09-30", "Comisión mantenimiento"}});
    RecordList w2 = build_charges({{"A2_1", -1512.30, "2025-09-30", "COMISION MANTENIMIENTO CTA"}});
    AutoReconcileOptions o;
    o.charges_first = true;
    auto r = auto_reconcile(w1, w2, o, 1);
    // Stops before the access to groups[0] if nothing was linked.
    ASSERT_EQ(r.groups.size(), 1u);
    EXPECT_EQ(r.groups[0].reason.view(), "Coincidencia por Importe ($1,512.30) (misma fecha)");
}

}  // namespace
}  // namespace recon

namespace recon {
namespace {

// Whole thousands with more than one counterpart within the tolerance are
// held out of the amount passes when round_guard is on.
TEST(AutoReconcileRoundGuard, AmbiguousRoundFiguresAreLeftToTheUser) {
    struct Case {
        const char* name;
        std::vector<Row> w1, w2;
        bool guard;
        std::vector<std::pair<std::string, std::string>> want;
    };
    // In the first two cases A2_1 lies one day from both A1_1 and A1_2. Without the guard the tie
    // goes to A1_1, the earlier record; with it nobody gets the pair. The third case has the
    // contest on the bank side. In the fourth A1_2 is 19 days away and so does not count as a
    // rival. 70000.5 is not a whole thousand, and a shared reference settles the last case before
    // the amount passes.
    const std::vector<Case> cases = {
        {"off: the nearest of two round candidates is taken",
         {{"A1_1", -70000, "2025-09-10"}, {"A1_2", -70000, "2025-09-12"}}, {{"A2_1", -70000, "2025-09-11"}}, false,
         {{"A1_1", "A2_1"}}},
        {"on: two ledger records could be the bank's one: none is paired",
         {{"A1_1", -70000, "2025-09-10"}, {"A1_2", -70000, "2025-09-12"}}, {{"A2_1", -70000, "2025-09-11"}}, true, {}},
        {"on: two bank records for one ledger record: none is paired",
         {{"A1_1", 5000, "2025-09-10"}}, {{"A2_1", 5000, "2025-09-09"}, {"A2_2", 5000, "2025-09-12"}}, true, {}},
        {"on: a round figure alone within the tolerance is paired",
         {{"A1_1", -70000, "2025-09-10"}, {"A1_2", -70000, "2025-09-30"}}, {{"A2_1", -70000, "2025-09-11"}}, true,
         {{"A1_1", "A2_1"}}},
        {"on: an amount with cents is never held",
         {{"A1_1", -70000.5, "2025-09-10"}, {"A1_2", -70000.5, "2025-09-12"}}, {{"A2_1", -70000.5, "2025-09-11"}},
         true, {{"A1_1", "A2_1"}}},
        {"on: a shared reference still pairs a contested round figure",
         {{"A1_1", -70000, "2025-09-10", "4401"}, {"A1_2", -70000, "2025-09-12"}},
         {{"A2_1", -70000, "2025-09-11", "4401"}}, true, {{"A1_1", "A2_1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordList w1 = build(c.w1), w2 = build(c.w2);
        AutoReconcileOptions o;
        o.round_guard = c.guard;
        // The option is tried on the indexed form only; the tolerance is the default one.
        auto r = auto_reconcile(w1, w2, o, 1);
        EXPECT_EQ(pairs_of(r), c.want);
    }
}

}  // namespace
}  // namespace recon
