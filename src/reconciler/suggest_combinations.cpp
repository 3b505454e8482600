// Combinations: for each pending record (the target), the nearest records of
// the other window by date that go the same way and are smaller, at most
// max_candidates of them within window_days; then every subset of 2 to
// max_items of them whose cents add up to the target's, by meeting in the
// middle (the subset sums of each half, one half sorted and searched for
// what the other half leaves). Afterwards, among records that no one-sided
// combination took, two records against two or three of the other window
// with the same sum, all within window_days of each other.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <string>
#include <cstdint>
#include <utility>
#include <vector>

#include "reconciler/pair_linking.h"
#include "reconciler/suggest_pool.h"
#include "reconciler/suggestion_texts.h"

namespace recon::suggest {

namespace {

constexpr size_t MAX_SOLUTIONS = 2;      // per target and class: enough to show it is ambiguous
constexpr size_t MAX_STATED_SOLUTIONS = 64;  // looked through when the target says how many parts it holds
constexpr size_t SCAN_PER_CANDIDATE = 32;  // records looked at per candidate kept, at most
constexpr int MAX_CANDIDATES = 24;       // 2^12 subset sums per half
constexpr int64_t LINKED_DAYS = 45;      // linked records are tried this far from the target
constexpr size_t MAX_BLOCKS = 4;         // blocks tried per target
constexpr size_t MAX_BLOCK_MEMBERS = 200;

// Pool entries of one window and direction class, sorted by (day, position).
struct DayIndex {
    std::vector<size_t> entries;
    std::vector<int64_t> days;
};

DayIndex day_index(const std::vector<Entry>& all, int cls, const std::vector<char>& left_out) {
    DayIndex ix;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].cls == cls && !left_out[i]) ix.entries.push_back(i);
    std::stable_sort(ix.entries.begin(), ix.entries.end(),
                     [&](size_t a, size_t b) { return all[a].day < all[b].day; });
    for (size_t e : ix.entries) ix.days.push_back(all[e].day);
    return ix;
}

// The nearest entries to `day` (within `window` days) smaller than `below`.
void nearest_smaller(const DayIndex& ix, const std::vector<Entry>& all, int64_t day, int64_t window,
                     int64_t below, size_t limit, std::vector<size_t>& out) {
    out.clear();
    const size_t n = ix.days.size();
    size_t right = static_cast<size_t>(std::lower_bound(ix.days.begin(), ix.days.end(), day) - ix.days.begin());
    size_t left = right;  // next to look at on the left is left - 1
    size_t scanned = 0;
    const size_t max_scan = limit * SCAN_PER_CANDIDATE;
    while (out.size() < limit && scanned < max_scan) {
        const bool can_left = left > 0 && day - ix.days[left - 1] <= window;
        const bool can_right = right < n && ix.days[right] - day <= window;
        if (!can_left && !can_right) break;
        size_t pick;
        if (can_right && (!can_left || ix.days[right] - day <= day - ix.days[left - 1]))
            pick = right++;
        else
            pick = --left;
        ++scanned;
        const size_t e = ix.entries[pick];
        if (all[e].cents < below) out.push_back(e);
    }
}

// Subsets of 2..max_items of `cents` adding up to `target`, as bit masks;
// at most `max_found`.
std::vector<uint32_t> subsets_with_sum(const std::vector<int64_t>& cents, int64_t target, int max_items,
                                       size_t max_found) {
    std::vector<uint32_t> out;
    const size_t n = cents.size();
    const size_t h = n / 2, rest = n - h;
    int64_t all = 0;
    for (int64_t c : cents) all += c;
    if (all < target) return out;

    // Subset sums and sizes of each half, each mask from the one without its lowest bit.
    std::vector<int64_t> sum_a(size_t{1} << h), sum_b(size_t{1} << rest);
    std::vector<uint8_t> size_a(sum_a.size()), size_b(sum_b.size());
    for (uint32_t m = 1; m < sum_a.size(); ++m) {
        sum_a[m] = sum_a[m & (m - 1)] + cents[std::countr_zero(m)];
        size_a[m] = static_cast<uint8_t>(size_a[m & (m - 1)] + 1);
    }
    for (uint32_t m = 1; m < sum_b.size(); ++m) {
        sum_b[m] = sum_b[m & (m - 1)] + cents[h + std::countr_zero(m)];
        size_b[m] = static_cast<uint8_t>(size_b[m & (m - 1)] + 1);
    }
    std::vector<std::pair<int64_t, uint32_t>> b;
    b.reserve(sum_b.size());
    for (uint32_t m = 0; m < sum_b.size(); ++m)
        if (size_b[m] <= max_items && sum_b[m] <= target) b.emplace_back(sum_b[m], m);
    std::sort(b.begin(), b.end());
    for (uint32_t a = 0; a < sum_a.size(); ++a) {
        const int ca = size_a[a];
        if (ca > max_items || sum_a[a] > target) continue;
        const int64_t need = target - sum_a[a];
        auto it = std::lower_bound(b.begin(), b.end(), std::pair<int64_t, uint32_t>{need, 0});
        for (; it != b.end() && it->first == need; ++it) {
            const int count = ca + size_b[it->second];
            if (count < 2 || count > max_items) continue;
            out.push_back(a | (it->second << h));
            if (out.size() >= max_found) return out;
        }
    }
    return out;
}

std::vector<int64_t> days_of(const std::vector<Entry>& all, const std::vector<size_t>& idx) {
    std::vector<int64_t> out;
    for (size_t e : idx) out.push_back(all[e].day);
    return out;
}

// How many cheques a deposit's text says it holds ("DEPOSITO 3 VALORES",
// "DEP. 2 CHEQUES"), 0 when it says nothing.
int stated_count(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9' || (i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9')) continue;
        size_t j = i;
        int n = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9' && n < 1000) n = n * 10 + (text[j++] - '0');
        if (j >= text.size() || text[j] != ' ') continue;
        std::string word;
        for (size_t k = j + 1; k < text.size() && word.size() < 4 && text[k] != ' '; ++k)
            word += static_cast<char>(text[k] >= 'a' && text[k] <= 'z' ? text[k] - 32 : text[k]);
        if (n >= 2 && n <= 99 && (word.rfind("VALO", 0) == 0 || word.rfind("CHEQ", 0) == 0 || word.rfind("CHQ", 0) == 0))
            return n;
    }
    return 0;
}

// Consecutive pending entries of one window, direction and day that share a
// concept key or a reference key (a deposit slip, a lot, a payroll): tried
// as one part.
struct Block {
    int64_t day;
    int64_t cents;
    std::vector<size_t> members;
};

std::vector<Block> blocks_of(const Pool& pool, const RecordList& records, int w, int cls) {
    std::vector<Block> out;
    const auto& all = pool.entries[w];
    auto same_run = [&](size_t a, size_t b) {
        if (all[a].day != all[b].day || all[a].cls != all[b].cls) return false;
        if (!pool.concept_keys[w][a].empty() && pool.concept_keys[w][a] == pool.concept_keys[w][b]) return true;
        const auto& ra = records[all[a].position].ref_norm;
        return ra.size() >= MIN_REF_KEY_CHARS && ra == records[all[b].position].ref_norm;
    };
    for (size_t i = 0; i < all.size();) {
        size_t j = i + 1;
        if (all[i].cls == cls && !pool.per_movement[w][i])
            while (j < all.size() && !pool.per_movement[w][j] && same_run(j - 1, j) && j - i < MAX_BLOCK_MEMBERS) ++j;
        if (j - i >= 2) {
            Block b{all[i].day, 0, {}};
            for (size_t k = i; k < j; ++k) {
                b.members.push_back(k);
                b.cents += all[k].cents;
            }
            out.push_back(std::move(b));
        }
        i = j;
    }
    std::stable_sort(out.begin(), out.end(), [](const Block& a, const Block& b) { return a.day < b.day; });
    return out;
}

void one_sided(const Pool& pool, const Links& links, const RecordList* lists[2], const SuggestOptions& options,
               Budget& budget, std::vector<Found>& found) {
    const bool known = pool.convention != SignConvention::Unknown;
    const size_t limit = static_cast<size_t>(std::clamp(options.max_candidates, 2, MAX_CANDIDATES));
    const int max_items = std::max(2, options.max_items);
    DayIndex index[2][2];  // window, class (0 out, 1 in)
    std::vector<Block> blocks[2][2];
    for (int w = 0; w < 2; ++w)
        for (int c = 0; c < 2; ++c) {
            index[w][c] = day_index(pool.entries[w], c == 0 ? -1 : 1, pool.per_movement[w]);
            blocks[w][c] = blocks_of(pool, *lists[w], w, c == 0 ? -1 : 1);
        }

    std::vector<size_t> nearest;
    std::vector<std::vector<size_t>> items;  // each a list of pool entries
    std::vector<int64_t> cents;
    std::vector<std::vector<size_t>> solutions;
    std::vector<char> in_items[2] = {std::vector<char>(pool.entries[0].size()),
                                     std::vector<char>(pool.entries[1].size())};
    // Targets of the bank first (deposits of several cheques), then of the ledger.
    for (int tw : {1, 0}) {
        const int pw = 1 - tw;
        const auto& targets = pool.entries[tw];
        const auto& parts = pool.entries[pw];
        for (size_t t = 0; t < targets.size(); ++t) {
            if (budget.exhausted()) return;
            if (pool.per_movement[tw][t]) continue;
            const Entry& target = targets[t];
            const int64_t key = static_cast<int64_t>(tw) << 40 | static_cast<int64_t>(t);
            for (int pc : {-1, 1}) {
                if (!pool.classes_agree(target.cls, pc)) continue;
                items.clear();
                solutions.clear();
                auto add_single = [&](size_t e) {
                    if (in_items[pw][e] || items.size() >= limit) return;
                    in_items[pw][e] = 1;
                    items.push_back({e});
                };
                // Linked records first, then blocks near the date, then the nearest by date.
                for (size_t e : links.linked[tw][t]) {
                    const Entry& x = parts[e];
                    if (x.cls == pc && x.cents < target.cents && !pool.per_movement[pw][e] &&
                        std::abs(x.day - target.day) <= LINKED_DAYS)
                        add_single(e);
                }
                const auto& bl = blocks[pw][pc > 0];
                auto b0 = std::lower_bound(bl.begin(), bl.end(), target.day - options.window_days,
                                           [](const Block& b, int64_t d) { return b.day < d; });
                size_t added_blocks = 0;
                for (auto b = b0; b != bl.end() && b->day <= target.day + options.window_days &&
                                  added_blocks < MAX_BLOCKS && items.size() < limit;
                     ++b) {
                    if (b->cents > target.cents) continue;
                    if (b->cents == target.cents) {
                        if (solutions.size() < MAX_SOLUTIONS) solutions.push_back(b->members);
                        continue;
                    }
                    items.push_back(b->members);
                    ++added_blocks;
                }
                nearest_smaller(index[pw][pc > 0], parts, target.day, options.window_days, target.cents, limit,
                                nearest);
                for (size_t e : nearest) add_single(e);
                for (const auto& it : items)
                    if (it.size() == 1) in_items[pw][it.front()] = 0;
                if (items.size() >= 2) {
                cents.clear();
                for (const auto& it : items) {
                    int64_t c = 0;
                    for (size_t e : it) c += parts[e].cents;
                    cents.push_back(c);
                }
                const int stated = stated_count((*lists[tw])[target.position].concept_);
                for (uint32_t mask : subsets_with_sum(cents, target.cents, max_items,
                                                      stated ? MAX_STATED_SOLUTIONS : MAX_SOLUTIONS + 2)) {
                    std::vector<size_t> members;
                    for (size_t i = 0; i < items.size(); ++i)
                        if (mask >> i & 1u) members.insert(members.end(), items[i].begin(), items[i].end());
                    // "DEPOSITO 3 VALORES": the deposit says how many cheques it holds.
                    if (stated && members.size() != static_cast<size_t>(stated)) continue;
                    std::sort(members.begin(), members.end());
                    if (std::adjacent_find(members.begin(), members.end()) != members.end()) continue;
                    if (std::find(solutions.begin(), solutions.end(), members) != solutions.end()) continue;
                    if (solutions.size() >= MAX_SOLUTIONS) break;
                    solutions.push_back(std::move(members));
                }
                }
                for (auto& members : solutions) {
                    Found f;
                    f.kind = SuggestionKind::Combination;
                    f.cents = target.cents;
                    f.target_key = key;
                    f.side[tw] = {t};
                    f.side[pw] = std::move(members);
                    f.explanation = combination_text({tw, target.cls, target.day, target.cents, pc,
                                                      days_of(parts, f.side[pw]), known});
                    found.push_back(std::move(f));
                }
            }
        }
    }
}

// Two or three entries of one window and class, near each other in time.
struct Group {
    int cls;
    int64_t sum;
    uint8_t n;
    std::array<size_t, 3> e;
    int64_t first_day, last_day;
    bool operator<(const Group& o) const {
        if (cls != o.cls) return cls < o.cls;
        if (sum != o.sum) return sum < o.sum;
        if (n != o.n) return n < o.n;
        return e < o.e;
    }
};

constexpr size_t NEIGHBOURS = 6;  // following entries by date paired with each one
constexpr size_t MAX_PER_SUM = 3;  // more groups of one sum than this: too ambiguous to offer

std::vector<Group> small_groups(const std::vector<Entry>& all, const std::vector<char>& taken, int64_t window,
                                int size, Budget& budget) {
    std::vector<Group> out;
    for (int cls : {-1, 1}) {
        DayIndex ix = day_index(all, cls, taken);
        std::vector<size_t> free;
        for (size_t e : ix.entries)
            if (!taken[e]) free.push_back(e);
        for (size_t i = 0; i < free.size(); ++i) {
            if (budget.exhausted()) return out;
            const Entry& a = all[free[i]];
            const size_t end = std::min(free.size(), i + 1 + NEIGHBOURS);
            for (size_t j = i + 1; j < end; ++j) {
                const Entry& b = all[free[j]];
                if (b.day - a.day > window) break;
                if (size == 2) {
                    out.push_back({cls, a.cents + b.cents, 2, {free[i], free[j], 0}, a.day, b.day});
                    continue;
                }
                for (size_t k = j + 1; k < end; ++k) {
                    const Entry& c = all[free[k]];
                    if (c.day - a.day > window) break;
                    out.push_back({cls, a.cents + b.cents + c.cents, 3, {free[i], free[j], free[k]}, a.day, c.day});
                }
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The groups of one class (groups are sorted by class first).
std::pair<std::vector<Group>::const_iterator, std::vector<Group>::const_iterator> class_run(
    const std::vector<Group>& g, int cls) {
    auto lo = std::partition_point(g.begin(), g.end(), [cls](const Group& x) { return x.cls < cls; });
    auto hi = std::partition_point(lo, g.end(), [cls](const Group& x) { return x.cls == cls; });
    return {lo, hi};
}

// Two against two that are just two pairs of equal amounts: those pairs
// are the suggestion (one against one), not the group of four.
bool splits_into_pairs(const Pool& pool, const Group& x, const Group& y) {
    const int64_t a0 = pool.entries[0][x.e[0]].cents, a1 = pool.entries[0][x.e[1]].cents;
    const int64_t b0 = pool.entries[1][y.e[0]].cents, b1 = pool.entries[1][y.e[1]].cents;
    return (a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0);
}

// Sums found on both sides (for each pair of classes that agree), few
// enough times to be worth offering; three against three is left out.
void join(const Pool& pool, const std::vector<Group>& g1, const std::vector<Group>& g2, int64_t window,
          std::vector<Found>& found) {
    const bool known = pool.convention != SignConvention::Unknown;
    for (int c1 : {-1, 1}) {
        for (int c2 : {-1, 1}) {
            if (!pool.classes_agree(c1, c2)) continue;
            auto r1 = class_run(g1, c1);
            auto r2 = class_run(g2, c2);
            auto a = r1.first, b = r2.first;
            while (a != r1.second && b != r2.second) {
                if (a->sum < b->sum) { ++a; continue; }
                if (b->sum < a->sum) { ++b; continue; }
                auto a_end = a, b_end = b;
                while (a_end != r1.second && a_end->sum == a->sum) ++a_end;
                while (b_end != r2.second && b_end->sum == b->sum) ++b_end;
                if (static_cast<size_t>(a_end - a) <= MAX_PER_SUM && static_cast<size_t>(b_end - b) <= MAX_PER_SUM) {
                    for (auto x = a; x != a_end; ++x) {
                        for (auto y = b; y != b_end; ++y) {
                            if (x->n == 3 && y->n == 3) continue;
                            if (x->n == 2 && y->n == 2 && splits_into_pairs(pool, *x, *y)) continue;
                            const int64_t lo = std::min(x->first_day, y->first_day);
                            const int64_t hi = std::max(x->last_day, y->last_day);
                            if (hi - lo > window) continue;
                            Found f;
                            f.kind = SuggestionKind::Combination;
                            f.cents = x->sum;
                            f.side[0].assign(x->e.begin(), x->e.begin() + x->n);
                            f.side[1].assign(y->e.begin(), y->e.begin() + y->n);
                            std::sort(f.side[0].begin(), f.side[0].end());
                            std::sort(f.side[1].begin(), f.side[1].end());
                            f.explanation = two_sided_text(y->cls, known, days_of(pool.entries[0], f.side[0]),
                                                           days_of(pool.entries[1], f.side[1]), x->sum);
                            found.push_back(std::move(f));
                        }
                    }
                }
                a = a_end;
                b = b_end;
            }
        }
    }
}

void two_sided(const Pool& pool, const SuggestOptions& options, Budget& budget, std::vector<Found>& found) {
    std::vector<char> taken[2] = {std::vector<char>(pool.entries[0].size()),
                                  std::vector<char>(pool.entries[1].size())};
    for (const auto& f : found)
        for (int w = 0; w < 2; ++w)
            for (size_t e : f.side[w]) taken[w][e] = 1;
    for (int w = 0; w < 2; ++w)
        for (size_t e = 0; e < taken[w].size(); ++e)
            if (pool.per_movement[w][e]) taken[w][e] = 1;
    std::vector<Group> pairs1 = small_groups(pool.entries[0], taken[0], options.window_days, 2, budget);
    std::vector<Group> pairs2 = small_groups(pool.entries[1], taken[1], options.window_days, 2, budget);
    if (budget.ran_out()) return;
    join(pool, pairs1, pairs2, options.window_days, found);
    if (options.max_items < 3) return;
    std::vector<Group> triples1 = small_groups(pool.entries[0], taken[0], options.window_days, 3, budget);
    if (budget.ran_out()) return;
    std::vector<Group> triples2 = small_groups(pool.entries[1], taken[1], options.window_days, 3, budget);
    if (budget.ran_out()) return;
    join(pool, pairs1, triples2, options.window_days, found);
    join(pool, triples1, pairs2, options.window_days, found);
}

}  // namespace

void find_combinations(const Pool& pool, const Links& links, const RecordList& records1, const RecordList& records2,
                       const SuggestOptions& options, Budget& budget, std::vector<Found>& found) {
    const RecordList* lists[2] = {&records1, &records2};
    one_sided(pool, links, lists, options, budget, found);
    // Two against two or three only among records nothing else took.
    if (!budget.ran_out()) two_sided(pool, options, budget, found);
}

}  // namespace recon::suggest
