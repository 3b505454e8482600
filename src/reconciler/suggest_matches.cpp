// The suggestion search: the pending records as whole cents and day numbers,
// the two kinds of search, then the ranking: exact duplicates dropped, the
// alternatives of one target and the records shared between suggestions
// marked as not unique, and a stable order (combinations first, then
// monthly charges; earlier dates first).
#include "reconciler/suggest_matches.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "reconciler/pair_linking.h"
#include "reconciler/suggest_pool.h"
#include "workbook/cell_value.h"

namespace recon {

std::string_view suggestion_kind_name(SuggestionKind kind) {
    return kind == SuggestionKind::Combination ? "combinacion" : "cargos_del_mes";
}

namespace suggest {

Pool build_pool(const RecordList& records1, const RecordList& records2) {
    Pool pool;
    pool.convention = detect_sign_convention(records1, records2);
    const RecordList* lists[2] = {&records1, &records2};
    for (int w = 0; w < 2; ++w) {
        const RecordList& list = *lists[w];
        for (size_t i = 0; i < list.size(); ++i) {
            const auto& r = list[i];
            if (r.is_matched() || !std::isfinite(r.abs_amount) || r.abs_amount >= 1e13) continue;
            const int64_t cents = std::llround(r.abs_amount * 100.0);
            if (cents <= 0) continue;
            auto day = day_number(r.date);
            if (!day) continue;
            int cls = sign_of(r.amount);
            if (w == 1 && pool.convention != SignConvention::Unknown) cls = bank_direction(r.amount, pool.convention);
            pool.entries[w].push_back({i, cents, *day, cls});
        }
    }
    return pool;
}

}  // namespace suggest

namespace {

using suggest::Found;

constexpr int64_t ROUND_CENTS = 100000;  // $ 1.000,00

bool all_round(const suggest::Pool& pool, const Found& f) {
    for (int w = 0; w < 2; ++w)
        for (size_t e : f.side[w])
            if (pool.entries[w][e].cents % ROUND_CENTS != 0) return false;
    return true;
}

std::string iso_date(int64_t day) {
    int32_t y;
    unsigned m, d;
    civil_from_days(day, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(y), m, d);
    return buf;
}

}  // namespace

SuggestResult suggest_matches(const RecordList& records1, const RecordList& records2,
                              const SuggestOptions& options) {
    SuggestResult result;
    suggest::Budget budget(options.time_budget_ms);
    const suggest::Pool pool = suggest::build_pool(records1, records2);
    result.sign_convention = pool.convention;

    std::vector<Found> found;
    if (options.monthly_charges) suggest::find_monthly_charges(pool, records1, records2, options, budget, found);
    if (options.combinations && !budget.ran_out())
        suggest::find_combinations(pool, records1, records2, options, budget, found);

    // The same records found twice (card payouts of one concept within a
    // week are also a month's group): the combination, found within the
    // date window, stays.
    std::set<std::pair<std::vector<size_t>, std::vector<size_t>>> seen;
    std::vector<Found> kept;
    kept.reserve(found.size());
    for (SuggestionKind kind : {SuggestionKind::Combination, SuggestionKind::MonthlyCharges})
        for (auto& f : found)
            if (f.kind == kind && seen.insert({f.side[0], f.side[1]}).second) kept.push_back(std::move(f));

    std::unordered_map<int64_t, int> per_target;
    std::unordered_map<size_t, int> uses[2];
    for (const auto& f : kept) {
        if (f.target_key >= 0) ++per_target[f.target_key];
        for (int w = 0; w < 2; ++w)
            for (size_t e : f.side[w]) ++uses[w][e];
    }

    struct Ranked {
        int kind_order;
        int64_t first_day;
        size_t first1, first2;
        Suggestion s;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(kept.size());
    for (auto& f : kept) {
        Ranked r;
        r.s.kind = f.kind;
        r.s.total_cents = f.cents;
        r.s.explanation = std::move(f.explanation);
        bool unique = f.target_key < 0 || per_target[f.target_key] == 1;
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (int w = 0; w < 2; ++w) {
            auto& items = w == 0 ? r.s.items_1 : r.s.items_2;
            for (size_t e : f.side[w]) {
                const auto& entry = pool.entries[w][e];
                items.push_back(entry.position);
                lo = std::min(lo, entry.day);
                hi = std::max(hi, entry.day);
                if (uses[w][e] > 1) unique = false;
            }
            std::sort(items.begin(), items.end());
        }
        // Round figures add up to each other easily: a sum made only of
        // whole thousands is no evidence that the records belong together,
        // however few other sums the bounded search saw.
        if (f.kind == SuggestionKind::Combination && all_round(pool, f)) {
            unique = false;
            if (!r.s.explanation.empty() && r.s.explanation.back() == '.') r.s.explanation.pop_back();
            r.s.explanation += "; son importes redondos, revíselos antes de aceptar.";
        }
        r.s.unique = unique;
        if (lo <= hi) {
            r.s.first_date = iso_date(lo);
            r.s.last_date = iso_date(hi);
        }
        r.kind_order = f.kind == SuggestionKind::Combination ? 0 : 1;
        r.first_day = lo;
        r.first1 = r.s.items_1.empty() ? SIZE_MAX : r.s.items_1.front();
        r.first2 = r.s.items_2.empty() ? SIZE_MAX : r.s.items_2.front();
        ranked.push_back(std::move(r));
    }
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return std::tie(a.kind_order, a.first_day, a.first1, a.first2, a.s.items_1, a.s.items_2) <
               std::tie(b.kind_order, b.first_day, b.first1, b.first2, b.s.items_1, b.s.items_2);
    });
    result.suggestions.reserve(ranked.size());
    for (auto& r : ranked) result.suggestions.push_back(std::move(r.s));
    result.complete = !budget.ran_out();
    result.elapsed_ms = budget.elapsed_ms();
    return result;
}

}  // namespace recon
