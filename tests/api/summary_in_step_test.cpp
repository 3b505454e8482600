// The summary kept in step with the matching actions: after every action,
// in every order, it is the summary counted over every record (bit for bit),
// and the records stamped as changed are exactly those whose match fields
// changed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "api/api.h"
#include "reconciler/summary.h"

using namespace recon;

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_same(const ReconciliationSummary& kept, const ReconciliationSummary& counted) {
    EXPECT_EQ(kept.label1, counted.label1);
    EXPECT_EQ(kept.label2, counted.label2);
    EXPECT_EQ(kept.total_records_1, counted.total_records_1);
    EXPECT_EQ(kept.total_records_2, counted.total_records_2);
    EXPECT_EQ(kept.matched_records_1, counted.matched_records_1);
    EXPECT_EQ(kept.matched_records_2, counted.matched_records_2);
    EXPECT_EQ(kept.pending_records_1, counted.pending_records_1);
    EXPECT_EQ(kept.pending_records_2, counted.pending_records_2);
    EXPECT_EQ(kept.total_groups, counted.total_groups);
    const std::pair<SumValue, SumValue> sums[] = {
        {kept.total_amount_1, counted.total_amount_1},       {kept.total_amount_2, counted.total_amount_2},
        {kept.gross_difference, counted.gross_difference},   {kept.matched_amount_1, counted.matched_amount_1},
        {kept.matched_amount_2, counted.matched_amount_2},   {kept.pending_amount_1, counted.pending_amount_1},
        {kept.pending_amount_2, counted.pending_amount_2},   {kept.pending_difference, counted.pending_difference},
    };
    for (const auto& [a, b] : sums) {
        EXPECT_TRUE(same_bits(a.value, b.value)) << a.value << " vs " << b.value;
        EXPECT_EQ(a.is_int, b.is_int);
    }
    EXPECT_TRUE(same_bits(kept.percentage_matched_1, counted.percentage_matched_1));
    EXPECT_TRUE(same_bits(kept.percentage_matched_2, counted.percentage_matched_2));
}

// Amounts whose compensated sum depends on the order they are added in,
// and records of a third status that count only in the totals.
RecordList window(const char* prefix, size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    RecordList out;
    for (size_t i = 0; i < n; ++i) {
        if (i % 7 == 3) continue;  // rows that were not movements: the numbering has gaps
        MovementRecord r;
        r.row_index = static_cast<int64_t>(i + 2);
        r.id = std::string(prefix) + "_" + std::to_string(r.row_index);
        const double amounts[] = {0.1, 1e15 + 0.25, 3.3, 1234.56, 1e-3, 7.77, 0.3};
        r.abs_amount = amounts[gen() % 7] * static_cast<double>(1 + i % 5);
        r.amount = r.abs_amount;
        if (i % 11 == 5) r.status = "Revisado";
        out.push_back(std::move(r));
    }
    return out;
}

struct Fixture {
    AppState state;
    Fixture() {
        state.file1.filename = "Mayor.xlsx";
        state.file1.records = window("A1", 60, 1);
        state.file2.records = window("A2", 60, 2);
        // Amounts the automatic matching pairs.
        for (size_t i = 0; i < 20; ++i) state.file2.records[i].abs_amount = state.file1.records[i].abs_amount;
        for (size_t i = 0; i < 20; ++i) state.file2.records[i].amount = state.file1.records[i].amount;
        state.window_replaced(1);
        state.window_replaced(2);
    }
    void check(const std::string& step) {
        SCOPED_TRACE(step);
        expect_same(state.summary(), compute_summary(state.file1.records, state.file2.records,
                                                     state.window_label(1), state.window_label(2)));
    }
    std::string pending_id(int n, size_t skip) const {
        for (const auto& r : state.file(n).records)
            if (r.status == STATUS_PENDING && skip-- == 0) return r.id;
        return "";
    }
};

// Match fields of every record, to find which changed.
std::vector<std::string> match_fields(const RecordList& records) {
    std::vector<std::string> out;
    for (const auto& r : records) {
        std::string f = r.status + "|" + r.match_id.value_or("-") + "|" + std::string(r.match_notes.view()) + "|";
        r.matched_with.visit([&](std::string_view t) { f += std::string(t) + ","; }, [&](const Json& j) { f += j.dump(); });
        out.push_back(std::move(f));
    }
    return out;
}

TEST(SummaryInStep, EveryActionLeavesTheCountedSummaryAndStampsWhatChanged) {
    Fixture f;
    AppState& s = f.state;
    f.check("loaded");
    std::mt19937 gen(5);
    std::vector<std::string> groups;
    for (int step = 0; step < 60; ++step) {
        auto before1 = match_fields(s.file1.records), before2 = match_fields(s.file2.records);
        uint64_t version = s.changes.version;
        std::string name;
        const unsigned kind = gen() % 10;
        if (kind < 4) {
            name = "manual match";
            // A pending record named twice (and an identifier naming
            // nothing) against one of the other window, amounts made equal.
            const std::string a = f.pending_id(1, gen() % 5), b = f.pending_id(2, gen() % 5);
            if (a.empty() || b.empty()) continue;
            for (auto& r : s.file2.records)
                if (r.id == b)
                    for (const auto& l : s.file1.records)
                        if (l.id == a) r.abs_amount = 2 * l.abs_amount;
            s.window_replaced(2);  // an amount changed: the figures are counted again
            f.check("amount changed");
            version = s.changes.version;
            const Reply r = api_manual_match(s, Json{{"selected_ids_1", {a, a, "A1_0"}}, {"selected_ids_2", {b}}}).reply;
            ASSERT_EQ(r.status, 200) << r.body;
            groups.push_back(Json::parse(r.body)["group_info"]["match_id"].get<std::string>());
        } else if (kind < 7 && !groups.empty()) {
            name = "unmatch";
            const size_t k = gen() % groups.size();
            ASSERT_EQ(api_unmatch(s, Json{{"match_id", groups[k]}}).reply.status, 200);
            groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(k));
        } else if (kind == 7) {
            name = "unmatch of a group that does not exist";
            ASSERT_EQ(api_unmatch(s, Json{{"match_id", "M-9999"}}).reply.status, 400);
        } else if (kind == 8) {
            name = "automatic matching";
            const Reply r = api_auto_reconcile(s, Json{{"tolerance_days", 3}}).reply;
            ASSERT_EQ(r.status, 200) << r.body;
            s.match_groups.for_each([&](const MatchGroup& g) {
                if (std::find(groups.begin(), groups.end(), g.match_id) == groups.end()) groups.push_back(g.match_id);
            });
        } else {
            name = "reset";
            ASSERT_EQ(api_reset_matches(s).reply.status, 200);
            groups.clear();
        }
        SCOPED_TRACE("step " + std::to_string(step) + ": " + name);
        f.check(name);
        if (name == "reset") continue;  // the page reads every record again
        const auto after1 = match_fields(s.file1.records), after2 = match_fields(s.file2.records);
        const std::vector<std::string>* before[2] = {&before1, &before2};
        const std::vector<std::string>* after[2] = {&after1, &after2};
        for (size_t w = 0; w < 2; ++w)
            for (size_t i = 0; i < after[w]->size(); ++i)
                EXPECT_EQ(s.changes.record_stamps[w][i] > version, (*before[w])[i] != (*after[w])[i])
                    << "window " << w + 1 << " record " << i;
    }
}

// Groups named otherwise than the program names them (a session of another
// origin) and a group whose records were taken by a later match.
TEST(SummaryInStep, GroupsOfAnyNameAreCountedOnce) {
    Fixture f;
    AppState& s = f.state;
    const char* names[] = {"X-1", "M-1", "M-00001", "M-0001", ""};
    for (size_t k = 0; k < std::size(names); ++k)
        for (size_t j = 0; j < 2; ++j) {
            MovementRecord& r = s.file1.records[2 * k + j];
            r.status = STATUS_MATCHED;
            r.match_id = names[k];
        }
    // The group of the first name, as a session of another origin keeps it.
    MatchGroup x;
    x.match_id = "X-1";
    x.items_1 = IdList(std::vector<Json>{s.file1.records[0].id, s.file1.records[1].id});
    s.match_groups.add(x);
    s.window_replaced(1);
    f.check("restored groups");
    EXPECT_EQ(s.summary().total_groups, 4);  // the empty name is no group
    const std::string a = f.pending_id(1, 0), b = f.pending_id(2, 0);
    for (auto& r : s.file2.records)
        if (r.id == b)
            for (const auto& l : s.file1.records)
                if (l.id == a) r.abs_amount = l.abs_amount;
    s.window_replaced(2);
    ASSERT_EQ(api_manual_match(s, Json{{"selected_ids_1", {a}}, {"selected_ids_2", {b}}}).reply.status, 200);
    f.check("a match beside them");
    // The record of "X-1" taken into a new group: "X-1" keeps one record.
    const std::string taken = s.file1.records[0].id;
    const std::string other = f.pending_id(2, 0);
    for (auto& r : s.file2.records)
        if (r.id == other) r.abs_amount = s.file1.records[0].abs_amount;
    s.window_replaced(2);
    ASSERT_EQ(api_manual_match(s, Json{{"selected_ids_1", {taken}}, {"selected_ids_2", {other}}}).reply.status, 200);
    f.check("one record moved to another group");
    ASSERT_EQ(api_unmatch(s, Json{{"match_id", "X-1"}}).reply.status, 200);
    f.check("the rest of X-1 undone");
}

}  // namespace
