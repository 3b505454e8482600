// Suggested matches on realistic months (realistic_month.h): how many
// movements end in exactly their true group, and how many of those placed
// are placed rightly, for the automatic passes as they are, with the two
// precision options, and with the options plus every unique suggestion
// accepted; a real month's patterns at 1x and 10x with recall, precision,
// group recall and the movements left at each stage; then the time of
// suggest_matches at 1,000, 10,000 and 100,000 pending records per window.
//
//     suggest_bench [seeds]     (default 5 quarters)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "realistic_month.h"
#include "reconciler/auto_reconcile.h"
#include "reconciler/manual_match.h"
#include "reconciler/suggest_matches.h"

namespace {

using namespace recon;

// Tallies summed over the seeds. Recall is placed_rightly over truly_grouped, precision is
// placed_rightly over placed, so a wrongly placed record lowers precision whether or not it had a
// counterpart.
struct Score {
    int64_t truly_grouped = 0;  // records with a counterpart
    int64_t placed = 0;
    int64_t placed_rightly = 0;
    void add(const Score& o) {
        truly_grouped += o.truly_grouped;
        placed += o.placed;
        placed_rightly += o.placed_rightly;
    }
};

// A record is placed rightly when its group holds exactly the records of
// its true group.
Score score(const bench_month::Generated& g, const RecordList& w1, const RecordList& w2) {
    using Member = std::pair<int, size_t>;
    // Members are (window, index) pairs, with 0 for w1 and 1 for w2, so equal indexes in the two
    // lists stay distinct. The truth vectors are read at the same index, so w1 and w2 must keep
    // the order in which the records were generated.
    std::map<std::string, std::set<Member>> placed;
    std::map<int64_t, std::set<Member>> truth;
    const RecordList* lists[2] = {&w1, &w2};
    const std::vector<int64_t>* truths[2] = {&g.truth_ledger, &g.truth_bank};
    for (int w = 0; w < 2; ++w)
        for (size_t i = 0; i < lists[w]->size(); ++i) {
            const auto& r = (*lists[w])[i];
            if (r.match_id) placed[*r.match_id].insert({w, i});
            // A negative truth value marks a record without a counterpart. It joins no true group,
            // yet still counts as placed below if it received a match_id.
            if ((*truths[w])[i] >= 0) truth[(*truths[w])[i]].insert({w, i});
        }
    Score s;
    for (int w = 0; w < 2; ++w)
        for (size_t i = 0; i < lists[w]->size(); ++i) {
            const auto& r = (*lists[w])[i];
            const int64_t t = (*truths[w])[i];
            if (t >= 0) ++s.truly_grouped;
            if (!r.match_id) continue;
            ++s.placed;
            // The whole sets must be equal, so a partly right group earns nothing: if the truth is
            // one ledger record with two bank records and only one of the two was matched, placed
            // grows by 2 and placed_rightly by 0.
            if (t >= 0 && placed[*r.match_id] == truth[t]) ++s.placed_rightly;
        }
    return s;
}

void print_score(const char* what, const Score& s) {
    std::printf("%-56s recall %6.2f %%  precision %6.2f %%  (%lld of %lld placed rightly, %lld placed)\n", what,
                100.0 * static_cast<double>(s.placed_rightly) / static_cast<double>(s.truly_grouped),
                100.0 * static_cast<double>(s.placed_rightly) / static_cast<double>(s.placed),
                static_cast<long long>(s.placed_rightly), static_cast<long long>(s.truly_grouped),
                static_cast<long long>(s.placed));
}

// Accepts every unique suggestion as a manual match (signed groups by the
// signed rule, as the page does); returns how many.
size_t accept_unique(RecordList& w1, RecordList& w2, int64_t& next_id, const SuggestResult& result) {
    size_t accepted = 0;
    for (const auto& s : result.suggestions) {
        if (!s.unique) continue;
        std::vector<Json> ids1, ids2;
        for (size_t p : s.items_1) ids1.push_back(w1[p].id);
        for (size_t p : s.items_2) ids2.push_back(w2[p].id);
        ManualMatchOptions mo;
        mo.respect_sign = s.kind == SuggestionKind::SignedGroup;
        auto r = manual_match(w1, w2, ids1, ids2, next_id, mo);
        if (!r.success) {
            std::fprintf(stderr, "refused: %s\n", r.message.c_str());
            std::exit(1);
        }
        next_id = r.next_match_id;
        ++accepted;
    }
    return accepted;
}

void quality(int seeds, int trap_percent) {
    std::printf("Realistic quarters (3 months of 120 money events, %d %% round-figure traps), %d seeds:\n",
                trap_percent, seeds);
    Score plain, options, one_round, suggested, plain_suggested;
    size_t records = 0, offered = 0, unique = 0;
    int rounds = 1;
    for (int seed = 1; seed <= seeds; ++seed) {
        bench_month::Generator gen(static_cast<uint64_t>(seed), days_from_civil(2025, 7, 1), trap_percent);
        const bench_month::Generated g = gen.months(3, 120);
        records += g.ledger.size() + g.bank.size();
        {
            // The matching writes into the lists, so each variant starts from its own copy and g
            // stays unmatched for the next one.
            RecordList w1 = g.ledger, w2 = g.bank;
            auto r = auto_reconcile(w1, w2, AutoReconcileOptions{}, 1);
            plain.add(score(g, w1, w2));
            int64_t next = r.next_match_id;
            accept_unique(w1, w2, next, suggest_matches(w1, w2));
            plain_suggested.add(score(g, w1, w2));
        }
        RecordList w1 = g.ledger, w2 = g.bank;
        AutoReconcileOptions o;
        o.respect_sign = true;
        o.date_window_only = true;
        auto r = auto_reconcile(w1, w2, o, 1);
        options.add(score(g, w1, w2));
        SuggestResult sr = suggest_matches(w1, w2);
        // Only the first round's suggestions are counted as offered, while unique also adds those
        // accepted in later rounds.
        offered += sr.suggestions.size();
        int64_t next = r.next_match_id;
        unique += accept_unique(w1, w2, next, sr);
        // Scored before the loop below changes the same lists further, which keeps the one-round
        // figure separate from the final one.
        one_round.add(score(g, w1, w2));
        // As on the page: accepting the unique ones and asking again, until
        // nothing new is unique (at most four rounds).
        for (int round = 2; round <= 4; ++round) {
            // Accepted matches change what is still pending, so the suggestions are worked out
            // anew each round.
            const size_t more = accept_unique(w1, w2, next, suggest_matches(w1, w2));
            unique += more;
            if (!more) break;
            // Reached only when the round accepted something: if round 2 accepts three and round 3
            // none, this seed counts as 2 rounds. The maximum over the seeds is printed.
            rounds = std::max(rounds, round);
        }
        suggested.add(score(g, w1, w2));
    }
    std::printf("  %zu records in all; %zu suggestions offered after the passes with the options, %zu unique ones "
                "accepted over up to %d rounds\n",
                records, offered, unique, rounds);
    print_score("  automatic passes", plain);
    print_score("  automatic passes + unique suggestions (one round)", plain_suggested);
    print_score("  automatic passes with both options", options);
    print_score("  with both options + unique suggestions (one round)", one_round);
    print_score("  with both options + unique suggestions (rounds)", suggested);
}

// Group recall: true groups (with records on both sides) placed exactly as
// one group; and the movements left pending in both windows.
struct GroupScore {
    int64_t true_groups = 0, exact = 0, left = 0;
};

GroupScore group_score(const bench_month::Generated& g, const RecordList& w1, const RecordList& w2) {
    using Member = std::pair<int, size_t>;
    std::map<std::string, std::set<Member>> placed;
    std::map<int64_t, std::set<Member>> truth;
    std::map<int64_t, int> sides;
    const RecordList* lists[2] = {&w1, &w2};
    const std::vector<int64_t>* truths[2] = {&g.truth_ledger, &g.truth_bank};
    GroupScore s;
    for (int w = 0; w < 2; ++w)
        for (size_t i = 0; i < lists[w]->size(); ++i) {
            const auto& r = (*lists[w])[i];
            if (r.match_id) placed[*r.match_id].insert({w, i});
            else ++s.left;
            const int64_t t = (*truths[w])[i];
            if (t >= 0) {
                truth[t].insert({w, i});
                sides[t] |= 1 << w;
            }
        }
    for (const auto& [t, members] : truth) {
        if (sides[t] != 3) continue;
        ++s.true_groups;
        const auto& first = *members.begin();
        const auto& r = (*lists[first.first])[first.second];
        if (r.match_id && placed[*r.match_id] == members) ++s.exact;
    }
    return s;
}

void print_stage(const char* what, const bench_month::Generated& g, const RecordList& w1, const RecordList& w2) {
    const Score s = score(g, w1, w2);
    const GroupScore gs = group_score(g, w1, w2);
    std::printf("  %-44s recall %6.2f %%  precision %6.2f %%  group recall %6.2f %%  left %6lld\n", what,
                100.0 * static_cast<double>(s.placed_rightly) / static_cast<double>(s.truly_grouped),
                s.placed ? 100.0 * static_cast<double>(s.placed_rightly) / static_cast<double>(s.placed) : 0.0,
                100.0 * static_cast<double>(gs.exact) / static_cast<double>(gs.true_groups),
                static_cast<long long>(gs.left));
}

// A real month's patterns (realistic_month.h, `rich`) at 1x and 10x: the
// automatic passes as they come, with the four options (respect_sign,
// date_window_only, charges_first, round_guard), then the unique
// suggestions accepted once and over rounds; and the time of one search
// after the options, as POST /api/suggest runs it.
void realistic(int seeds) {
    for (int scale : {1, 10}) {
        for (int seed = 1; seed <= seeds; ++seed) {
            bench_month::Generator gen(static_cast<uint64_t>(seed) * 7919, days_from_civil(2025, 9, 1), 4, true);
            const bench_month::Generated g = gen.months(1, 1000 * scale);
            std::printf("Real month %dx, seed %d: %zu ledger and %zu bank lines\n", scale, seed, g.ledger.size(),
                        g.bank.size());
            {
                RecordList w1 = g.ledger, w2 = g.bank;
                auto_reconcile(w1, w2, AutoReconcileOptions{}, 1);
                print_stage("automatic passes, default options", g, w1, w2);
            }
            RecordList w1 = g.ledger, w2 = g.bank;
            AutoReconcileOptions o;
            o.respect_sign = true;
            o.date_window_only = true;
            o.charges_first = true;
            o.round_guard = true;
            auto r = auto_reconcile(w1, w2, o, 1);
            print_stage("with the four options", g, w1, w2);
            const auto t0 = std::chrono::steady_clock::now();
            SuggestResult sr = suggest_matches(w1, w2);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            size_t unique = 0;
            for (const auto& s : sr.suggestions) unique += s.unique;
            std::printf("  suggest_matches: %.1f ms, %zu suggestions, %zu unique, complete %s\n", ms,
                        sr.suggestions.size(), unique, sr.complete ? "true" : "false");
            int64_t next = r.next_match_id;
            accept_unique(w1, w2, next, sr);
            print_stage("+ unique suggestions, one round", g, w1, w2);
            int rounds = 1;
            for (; rounds < 8; ++rounds)
                if (!accept_unique(w1, w2, next, suggest_matches(w1, w2))) break;
            char label[64];
            std::snprintf(label, sizeof label, "+ unique suggestions, %d rounds", rounds);
            print_stage(label, g, w1, w2);
        }
    }
}

void timing() {
    std::printf("suggest_matches on pending records only (3 months, default options):\n");
    for (size_t n : {size_t{1000}, size_t{10000}, size_t{100000}}) {
        bench_month::Generator gen(7, days_from_civil(2025, 7, 1));
        // For n = 1000 this asks for 166 events a month, 498 in the quarter. The loop below tops
        // up until both windows hold at least n records.
        bench_month::Generated g = gen.months(3, static_cast<int>(n / 6));
        while (g.ledger.size() < n || g.bank.size() < n) {
            // The seed depends on the ledger's current size, so it changes as the ledger grows and
            // a top-up does not simply repeat the previous quarter.
            bench_month::Generator more(g.ledger.size() + 11, days_from_civil(2025, 7, 1));
            bench_month::Generated h = more.months(3, static_cast<int>(n / 6));
            for (auto& r : h.ledger) {
                // Appended records are renumbered by their place in the joined list, as separate
                // quarters could bring the same ids: after 900 records the next becomes A1_901.
                r.id = "A1_" + std::to_string(g.ledger.size() + 1);
                g.ledger.push_back(std::move(r));
            }
            for (auto& r : h.bank) {
                r.id = "A2_" + std::to_string(g.bank.size() + 1);
                g.bank.push_back(std::move(r));
            }
        }
        // Cuts both windows to exactly n. This may split a true group, which does not matter here
        // because timing computes no score.
        g.ledger.resize(n);
        g.bank.resize(n);
        const auto t0 = std::chrono::steady_clock::now();
        const std::clock_t c0 = std::clock();
        // No automatic pass runs first, so the search faces all n records of each window.
        SuggestResult r = suggest_matches(g.ledger, g.bank);
        const double cpu_ms = 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        // The budget is wall time: on a busy machine the search stops sooner.
        std::printf("  %7zu per window: %8.1f ms (processor %8.1f ms), %zu suggestions, complete %s\n", n, ms, cpu_ms,
                    r.suggestions.size(), r.complete ? "true" : "false");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    realistic(std::min(seeds, 2));
    quality(seeds, 4);
    quality(seeds, 10);
    timing();
    return 0;
}
