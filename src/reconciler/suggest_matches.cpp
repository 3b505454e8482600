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

#include "reconciler/concept_key.h"
#include "reconciler/pair_linking.h"
#include "reconciler/suggest_pool.h"
#include "workbook/cell_value.h"

namespace recon {

// Turns two record lists into ranked suggestions through one shared Pool. build_pool filters the
// records and restates them as entries, and build_links, which needs the finished pool, ties
// entries of both windows that carry the same number or reference. suggest_matches passes these to
// the finders, which append Found objects to one vector while drawing on one time budget. Between
// those steps records are named by their index in pool.entries[w], not by their place in the input
// list; the ranking turns indices back into positions.
std::string_view suggestion_kind_name(SuggestionKind kind) {
    switch (kind) {
        case SuggestionKind::Combination: return "combinacion";
        case SuggestionKind::MonthlyCharges: return "cargos_del_mes";
        case SuggestionKind::SameAmount: return "mismo_importe";
        case SuggestionKind::SameNumber: return "mismo_numero";
        case SuggestionKind::SignedGroup: return "grupo_con_signo";
        case SuggestionKind::AmountTypo: return "error_de_importe";
    }
    return "";
}

// Searches the names given by suggestion_kind_name, so each spelling is written once. A new kind
// must also be added to this list, or its name will not be recognised. On false, `kind` keeps the
// value the caller had in it.
bool suggestion_kind_from_name(std::string_view name, SuggestionKind& kind) {
    for (SuggestionKind k : {SuggestionKind::Combination, SuggestionKind::MonthlyCharges, SuggestionKind::SameAmount,
                             SuggestionKind::SameNumber, SuggestionKind::SignedGroup, SuggestionKind::AmountTypo})
        if (suggestion_kind_name(k) == name) {
            kind = k;
            return true;
        }
    return false;
}

namespace suggest {

Pool build_pool(const RecordList& records1, const RecordList& records2) {
    Pool pool;
    // Comes before the loop because the direction class of every entry from records2 depends on
    // it.
    pool.convention = detect_sign_convention(records1, records2);
    const RecordList* lists[2] = {&records1, &records2};
    for (int w = 0; w < 2; ++w) {
        const RecordList& list = *lists[w];
        for (size_t i = 0; i < list.size(); ++i) {
            const auto& r = list[i];
            // The comparison also keeps the conversion exact: below 1e13 the cents stay under
            // 1e15, which fits int64_t and lies within the whole numbers a double holds exactly.
            if (r.is_matched() || !std::isfinite(r.abs_amount) || r.abs_amount >= 1e13) continue;
            const int64_t cents = std::llround(r.abs_amount * 100.0);
            // Tests the rounded value, so an amount such as 0.004, which is not zero but rounds to
            // 0 cents, is dropped too.
            if (cents <= 0) continue;
            auto day = day_number(r.date);
            if (!day) continue;
            // The raw sign serves for the first window, and for the second while the convention is
            // unknown. Once it is known, the second window's sign is translated, so that classes
            // of both windows can be compared.
            int cls = sign_of(r.amount);
            if (w == 1 && pool.convention != SignConvention::Unknown) cls = bank_direction(r.amount, pool.convention);
            // The position is stored because skipped records shift the indices: if record 0 is
            // already matched, record 1 becomes entry 0 with position 1.
            pool.entries[w].push_back({i, cents, *day, cls});
        }
        // Charges taken per movement: a charge concept seen PER_MOVEMENT_MIN
        // times or more in one month and direction.
        auto& flags = pool.per_movement[w];
        // The flags and concept_keys run parallel to entries[w], so they are sized after its last
        // push_back and share its index.
        flags.assign(pool.entries[w].size(), 0);
        pool.concept_keys[w].resize(pool.entries[w].size());
        for (size_t e = 0; e < pool.entries[w].size(); ++e)
            pool.concept_keys[w][e] = concept_key(list[pool.entries[w][e].position].concept_);
        std::map<std::tuple<int, int64_t, std::string>, std::vector<size_t>> by_concept;
        for (size_t e = 0; e < pool.entries[w].size(); ++e) {
            const auto& r = list[pool.entries[w][e].position];
            // A charge line with a reference belongs with what the reference names.
            if (utf8_length(r.ref_norm) >= MIN_REF_KEY_CHARS || !names_charge(r.concept_)) continue;
            int32_t y;
            unsigned m, d;
            civil_from_days(pool.entries[w][e].day, y, m, d);
            // Year and month become one number that differs for every calendar month: December
            // 2024 gives 2024 * 12 + 12 = 24300 and January 2025 gives 24301.
            by_concept[{pool.entries[w][e].cls, int64_t{y} * 12 + m, pool.concept_keys[w][e]}].push_back(e);
        }
        // Flagged entries stay in the pool, but build_links and find_pairs pass over them, so a
        // repeated charge is not tied to a single record by its number or amount.
        for (const auto& [key, members] : by_concept)
            if (members.size() >= PER_MOVEMENT_MIN)
                for (size_t e : members) flags[e] = 1;
    }
    return pool;
}

// Collects the distinct digit runs of the concept and the reference, in order of appearance.
// Leading zeros are stripped so that padded and unpadded forms compare equal: "00012345" yields
// "12345".
std::vector<std::string> long_numbers(const MovementRecord& r) {
    std::vector<std::string> out;
    for (const std::string* text : {&r.concept_, &r.ref}) {
        const std::string& t = *text;
        for (size_t i = 0; i < t.size();) {
            if (t[i] < '0' || t[i] > '9') {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j;
            size_t k = i;
            while (k < j && t[k] == '0') ++k;
            // The length counts what remains after the zeros: "0001234" has seven digits but four
            // significant ones, so it is left out. A run over 20 digits is dropped whole, not cut.
            if (j - k >= 5 && j - k <= 20) {
                std::string n = t.substr(k, j - k);
                if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(std::move(n));
            }
            i = j;
        }
    }
    return out;
}

// Fills linked[0][a] with entries of the second window and linked[1][b] with entries of the first.
// Each list is ascending and free of repeats; an entry without ties has an empty one.
Links build_links(const Pool& pool, const RecordList& records1, const RecordList& records2) {
    Links links;
    const RecordList* lists[2] = {&records1, &records2};
    // Keys of each window: "n" + number, "r" + reference key; each with the
    // entries that carry it.
    std::unordered_map<std::string, std::vector<size_t>> keys[2];
    for (int w = 0; w < 2; ++w) {
        links.linked[w].assign(pool.entries[w].size(), {});
        for (size_t e = 0; e < pool.entries[w].size(); ++e) {
            if (pool.per_movement[w][e]) continue;
            const auto& r = (*lists[w])[pool.entries[w][e].position];
            // The prefix keeps the two sorts of key apart, so a number cannot meet a reference key
            // that happens to have the same text.
            for (auto& n : long_numbers(r)) keys[w]["n" + n].push_back(e);
            if (utf8_length(r.ref_norm) >= MIN_REF_KEY_CHARS) {
                auto& v = keys[w]["r" + r.ref_norm];
                if (v.empty() || v.back() != e) v.push_back(e);
            }
        }
    }
    for (const auto& [key, members0] : keys[0]) {
        // A key carried by too many entries in either window is ignored altogether, not trimmed.
        // This also limits the pairs made per key to MAX_LINK_USES squared.
        if (members0.size() > MAX_LINK_USES) continue;
        auto it = keys[1].find(key);
        if (it == keys[1].end() || it->second.size() > MAX_LINK_USES) continue;
        for (size_t a : members0)
            for (size_t b : it->second) {
                links.linked[0][a].push_back(b);
                links.linked[1][b].push_back(a);
            }
    }
    for (int w = 0; w < 2; ++w)
        for (auto& v : links.linked[w]) {
            // Two entries sharing both a number and a reference were linked once per key, and the
            // hash map is walked in no fixed order. Sorting and removing repeats makes the lists
            // independent of both.
            std::sort(v.begin(), v.end());
            v.erase(std::unique(v.begin(), v.end()), v.end());
        }
    return links;
}

}  // namespace suggest

namespace {

using suggest::Found;

constexpr int64_t ROUND_CENTS = 100000;  // $ 1.000,00

// Looks at both sides, so one record that is not a whole thousand is enough for false: 300000
// cents passes, 250000 leaves 50000 and fails.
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
    // One budget serves all the searches, so the order of the calls below decides which kinds are
    // given up first. Whatever was found before it ran out is still ranked and returned.
    suggest::Budget budget(options.time_budget_ms);
    const suggest::Pool pool = suggest::build_pool(records1, records2);
    result.sign_convention = pool.convention;

    const suggest::Links links = suggest::build_links(pool, records1, records2);

    std::vector<Found> found;
    if (options.monthly_charges) suggest::find_monthly_charges(pool, records1, records2, options, budget, found);
    if (options.pairs && !budget.ran_out())
        suggest::find_pairs(pool, links, records1, records2, options, budget, found);
    if (options.combinations && !budget.ran_out())
        suggest::find_combinations(pool, links, records1, records2, options, budget, found);
    if (options.signed_groups && !budget.ran_out())
        suggest::find_signed_groups(pool, records1, options, budget, found);

    // The same records found twice (card payouts of one concept within a
    // week are also a month's group): the combination, found within the
    // date window, stays, unless the records are a month's charges.
    std::set<std::pair<std::vector<size_t>, std::vector<size_t>>> seen;
    std::vector<Found> kept;
    kept.reserve(found.size());
    for (auto& f : found)
        if (f.charges && seen.insert({f.side[0], f.side[1]}).second) kept.push_back(std::move(f));
    // The order of this list is the priority among duplicates: a pair found both by number and by
    // amount stays as SameNumber. The insert comes last in the condition, so a Found of another
    // kind cannot claim the records before its turn. Testing !f.charges also skips those already
    // moved out above.
    for (SuggestionKind kind : {SuggestionKind::SameNumber, SuggestionKind::SameAmount, SuggestionKind::Combination,
                                SuggestionKind::MonthlyCharges, SuggestionKind::SignedGroup, SuggestionKind::AmountTypo})
        for (auto& f : found)
            if (f.kind == kind && !f.charges && seen.insert({f.side[0], f.side[1]}).second)
                kept.push_back(std::move(f));

    // Counted over `kept`, after duplicates are gone; otherwise the same records found twice would
    // make the surviving suggestion look ambiguous.
    std::unordered_map<int64_t, int> per_target;
    std::unordered_map<size_t, int> uses[2];
    for (const auto& f : kept) {
        if (f.target_key >= 0) ++per_target[f.target_key];
        for (int w = 0; w < 2; ++w)
            for (size_t e : f.side[w]) ++uses[w][e];
    }

    // Holds the sort keys beside the suggestion, since the kind's rank and the numeric day are not
    // part of Suggestion.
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
        // A negative target_key means there is no target with alternatives to count. Otherwise,
        // two kept suggestions for one target both lose the mark.
        bool unique = f.target_key < 0 || per_target[f.target_key] == 1;
        // Starting from inverted extremes lets the first entry set both bounds. With no entries lo
        // stays above hi, and the dates are left unset.
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (int w = 0; w < 2; ++w) {
            auto& items = w == 0 ? r.s.items_1 : r.s.items_2;
            for (size_t e : f.side[w]) {
                const auto& entry = pool.entries[w][e];
                items.push_back(entry.position);
                lo = std::min(lo, entry.day);
                hi = std::max(hi, entry.day);
                // `uses` is keyed by entry index, not position. A record used in two suggestions
                // has a count of 2, which clears the mark on both of them.
                if (uses[w][e] > 1) unique = false;
            }
            std::sort(items.begin(), items.end());
        }
        // Round figures add up to each other easily: a sum made only of
        // whole thousands is no evidence that the records belong together,
        // however few other sums the bounded search saw.
        if (f.kind == SuggestionKind::Combination && all_round(pool, f)) {
            unique = false;
            // The final full stop is removed so that the warning continues the same sentence after
            // a semicolon.
            if (!r.s.explanation.empty() && r.s.explanation.back() == '.') r.s.explanation.pop_back();
            r.s.explanation += "; son importes redondos, revíselos antes de aceptar.";
        }
        // Amounts that differ are matched only with a difference, by the user.
        if (f.kind == SuggestionKind::AmountTypo) unique = false;
        r.s.unique = unique;
        if (lo <= hi) {
            r.s.first_date = iso_date(lo);
            r.s.last_date = iso_date(hi);
        }
        // This is the order of presentation and is separate from the duplicate priority above:
        // SameNumber wins over Combination there but is listed after it here.
        r.kind_order = f.kind == SuggestionKind::Combination      ? 0
                       : f.kind == SuggestionKind::MonthlyCharges ? 1
                       : f.kind == SuggestionKind::SignedGroup    ? 2
                       : f.kind == SuggestionKind::SameNumber     ? 3
                       : f.kind == SuggestionKind::SameAmount     ? 4
                                                                  : 5;
        r.first_day = lo;
        // front() is the lowest position because the items were sorted above. SIZE_MAX places an
        // empty side after any real position.
        r.first1 = r.s.items_1.empty() ? SIZE_MAX : r.s.items_1.front();
        r.first2 = r.s.items_2.empty() ? SIZE_MAX : r.s.items_2.front();
        ranked.push_back(std::move(r));
    }
    // std::sort does not preserve the order of equal elements, so the comparison goes down to the
    // full item lists to settle suggestions that share kind, day and first records.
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
