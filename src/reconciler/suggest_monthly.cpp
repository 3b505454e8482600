// Monthly charges: the pending records of one window grouped by direction,
// calendar month and concept key (concept_key), such as every "IMP LEY 25413
// DEB" line of September. A group of two or more records whose cents add up
// to one record of the other window, going the same way and dated in that
// month or in the first next_month_days days of the next one, is offered;
// so is the union of two groups of one month (a commission and its VAT).
#include <algorithm>
#include <bit>
#include <unordered_set>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "reconciler/concept_key.h"
#include "reconciler/suggest_pool.h"
#include "reconciler/suggestion_texts.h"
#include "workbook/cell_value.h"

namespace recon::suggest {

namespace {

constexpr size_t MAX_TARGETS = 2;            // per group: enough to show it is ambiguous
constexpr size_t MAX_GROUPS_FOR_UNIONS = 40;  // per window, direction and month
// Unions of three or more: of the month's charge concepts only, at most
// this many of them (the largest), every subset tried.
constexpr size_t MAX_CHARGE_GROUPS = 16;
constexpr int64_t ROUND_SUM_CENTS = 10000;  // $ 100,00

struct ConceptGroup {
    int window;
    int cls;
    int64_t month;       // year * 12 + month - 1
    std::string key;
    std::vector<size_t> members;  // pool entries, ascending
    int64_t cents = 0;
};

int64_t month_of(int64_t day) {
    int32_t y;
    unsigned m, d;
    civil_from_days(day, y, m, d);
    return int64_t{y} * 12 + (m - 1);
}

int64_t first_day_of(int64_t month) {
    const int64_t y = month >= 0 ? month / 12 : -((-month + 11) / 12);
    return days_from_civil(y, static_cast<unsigned>(month - y * 12 + 1), 1);
}

// Targets of one window sorted by (cents, day, entry).
struct Target {
    int64_t cents, day;
    size_t entry;
    bool operator<(const Target& o) const { return std::tie(cents, day, entry) < std::tie(o.cents, o.day, o.entry); }
};

}  // namespace

void find_monthly_charges(const Pool& pool, const RecordList& records1, const RecordList& records2,
                          const SuggestOptions& options, Budget& budget, std::vector<Found>& found) {
    const bool known = pool.convention != SignConvention::Unknown;
    const RecordList* lists[2] = {&records1, &records2};
    std::vector<Target> targets[2];
    std::vector<ConceptGroup> groups;
    for (int w = 0; w < 2; ++w) {
        const auto& entries = pool.entries[w];
        struct Keyed {
            int cls;
            int64_t month;
            std::string key;
            size_t entry;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(entries.size());
        for (size_t e = 0; e < entries.size(); ++e) {
            if (budget.exhausted()) return;
            targets[w].push_back({entries[e].cents, entries[e].day, e});
            const std::string& key = pool.concept_keys[w][e];
            if (!key.empty()) keyed.push_back({entries[e].cls, month_of(entries[e].day), key, e});
        }
        std::sort(targets[w].begin(), targets[w].end());
        std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
            return std::tie(a.cls, a.month, a.key, a.entry) < std::tie(b.cls, b.month, b.key, b.entry);
        });
        for (size_t i = 0; i < keyed.size();) {
            ConceptGroup g{w, keyed[i].cls, keyed[i].month, keyed[i].key, {}, 0};
            size_t j = i;
            for (; j < keyed.size() && keyed[j].cls == g.cls && keyed[j].month == g.month && keyed[j].key == g.key; ++j) {
                g.members.push_back(keyed[j].entry);
                g.cents += entries[keyed[j].entry].cents;
            }
            groups.push_back(std::move(g));
            i = j;
        }
    }

    int64_t next_key = int64_t{1} << 50;  // target keys apart from those of combinations
    // Offers the members against each fitting record of the other window.
    auto offer = [&](const std::vector<const ConceptGroup*>& parts) {
        const ConceptGroup& g = *parts.front();
        const int tw = 1 - g.window;
        int64_t cents = 0;
        std::vector<size_t> members;
        for (const auto* p : parts) {
            cents += p->cents;
            members.insert(members.end(), p->members.begin(), p->members.end());
        }
        std::sort(members.begin(), members.end());
        const int64_t from = first_day_of(g.month);
        const int64_t to = first_day_of(g.month + 1) + options.next_month_days;  // exclusive
        const auto& ts = targets[tw];
        auto it = std::lower_bound(ts.begin(), ts.end(), Target{cents, from, 0});
        const int64_t key = next_key++;
        size_t offered = 0;
        // A round sum of charges meets round records too easily: then the
        // record must say it is a charge too.
        bool charges = true;
        for (const auto* p : parts)
            charges = charges && names_charge((*lists[p->window])[pool.entries[p->window][p->members.front()].position].concept_);
        const bool round = charges && cents % ROUND_SUM_CENTS == 0;
        for (; it != ts.end() && it->cents == cents && it->day < to && offered < MAX_TARGETS; ++it) {
            const Entry& t = pool.entries[tw][it->entry];
            if (!pool.classes_agree(g.cls, t.cls)) continue;
            if (round && !names_charge((*lists[tw])[t.position].concept_)) continue;
            Found f;
            f.kind = SuggestionKind::MonthlyCharges;
            f.charges = charges;
            f.cents = cents;
            f.target_key = key;
            f.side[g.window] = members;
            f.side[tw] = {it->entry};
            MonthlyText text{g.window, g.cls, members.size(), {}, pool.entries[g.window][members.front()].day,
                             cents, t.cls, t.day, known};
            for (const auto* p : parts)
                text.concepts.push_back((*lists[g.window])[pool.entries[g.window][p->members.front()].position].concept_);
            f.explanation = monthly_text(text);
            found.push_back(std::move(f));
            ++offered;
        }
    };

    for (const auto& g : groups) {
        if (budget.exhausted()) return;
        if (g.members.size() >= 2) offer({&g});
    }
    // Unions of two groups of one window, direction and month: the largest
    // groups first, a bounded number of them.
    for (size_t i = 0; i < groups.size();) {
        size_t j = i;
        while (j < groups.size() && groups[j].window == groups[i].window && groups[j].cls == groups[i].cls &&
               groups[j].month == groups[i].month)
            ++j;
        std::vector<const ConceptGroup*> run;
        for (size_t k = i; k < j; ++k) run.push_back(&groups[k]);
        std::stable_sort(run.begin(), run.end(), [](const ConceptGroup* a, const ConceptGroup* b) {
            return a->members.size() > b->members.size();
        });
        if (run.size() > MAX_GROUPS_FOR_UNIONS) run.resize(MAX_GROUPS_FOR_UNIONS);
        for (size_t a = 0; a < run.size(); ++a) {
            if (budget.exhausted()) return;
            for (size_t b = a + 1; b < run.size(); ++b) {
                // Keep the two in the order of their keys, so that the text does not depend on sizes.
                if (run[a]->key < run[b]->key) offer({run[a], run[b]}); else offer({run[b], run[a]});
            }
        }
        // Three or more charge concepts (commissions, their VAT, perceptions,
        // maintenance): every subset whose sum some record of the other
        // window in reach holds.
        std::vector<const ConceptGroup*> charges;
        for (const auto* g : run)
            if (names_charge((*lists[g->window])[pool.entries[g->window][g->members.front()].position].concept_))
                charges.push_back(g);
        if (charges.size() > MAX_CHARGE_GROUPS) charges.resize(MAX_CHARGE_GROUPS);
        std::sort(charges.begin(), charges.end(),
                  [](const ConceptGroup* a, const ConceptGroup* b) { return a->key < b->key; });
        if (charges.size() >= 3) {
            const ConceptGroup& g0 = *charges.front();
            const int tw = 1 - g0.window;
            const int64_t from = first_day_of(g0.month);
            const int64_t to = first_day_of(g0.month + 1) + options.next_month_days;
            std::unordered_set<int64_t> sums;  // of records of the other window in reach
            for (const auto& t : targets[tw]) {
                const Entry& e = pool.entries[tw][t.entry];
                if (e.day >= from && e.day < to && pool.classes_agree(g0.cls, e.cls)) sums.insert(t.cents);
            }
            const uint32_t n = static_cast<uint32_t>(charges.size());
            std::vector<int64_t> subset_sum(size_t{1} << n, 0);
            for (uint32_t m = 1; m < subset_sum.size(); ++m) {
                if ((m & 1023u) == 0 && budget.exhausted()) return;
                subset_sum[m] = subset_sum[m & (m - 1)] + charges[std::countr_zero(m)]->cents;
                if (std::popcount(m) < 3 || !sums.count(subset_sum[m])) continue;
                std::vector<const ConceptGroup*> parts;
                for (uint32_t k = 0; k < n; ++k)
                    if (m >> k & 1u) parts.push_back(charges[k]);
                offer(parts);
            }
        }
        i = j;
    }
}

}  // namespace recon::suggest
