// Automatic reconciliation over indexes of window 2 instead of a scan of
// window 2 per window-1 record. The choices are exactly those of the scan
// (auto_reconcile_scan.cpp):
//
// - Amount equality |a - b| < 0.009 is not transitive, so window-2 records
//   are grouped by their exact abs_amount value and the groups are sorted by
//   value. For a fixed a, the rounded difference a - b never increases as b
//   grows, so the groups equal to a form one contiguous run, found by binary
//   search with the very same comparison. Amounts prepared to two decimals
//   give runs of at most one group.
// - Reference pass: groups keyed by (ref_norm, value), each a list of
//   window-2 positions in order with a cursor on the first one still free;
//   the earliest free position over the run is the first match of the scan.
// - Date passes: within a value group, records without a date are a list in
//   position order (with a cursor), dated records are sorted by (day,
//   position). The scan's candidate is the first record without a date when
//   it comes before every dated record within the tolerance, otherwise the
//   nearest dated record, the earliest in window 2 on equal distance. "Next
//   free" and "previous free" slots are union-find forests, the earliest
//   position within a date range is a minimum segment tree.
#include "reconciler/auto_reconcile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reconciler/pair_linking.h"

namespace recon {

namespace {

constexpr size_t NONE = std::numeric_limits<size_t>::max();

bool available(const MovementRecord& r) { return r.status != STATUS_MATCHED; }

// Slots [0, n) that can only be freed-up-for-removal; find(i) gives the
// first slot at or after i still present, n when there is none.
struct NextPresent {
    std::vector<size_t> parent;
    explicit NextPresent(size_t n) : parent(n + 1) { std::iota(parent.begin(), parent.end(), 0); }
    size_t find(size_t i) {
        while (parent[i] != i) {
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    }
    void remove(size_t i) { parent[i] = i + 1; }
};

// The mirror image: last(i) gives the last slot before i (strictly) still
// present, NONE when there is none.
struct PrevPresent {
    std::vector<size_t> parent;  // shifted by one: entry 0 is "none"
    explicit PrevPresent(size_t n) : parent(n + 1) { std::iota(parent.begin(), parent.end(), 0); }
    size_t last_before(size_t i) {
        size_t j = i;  // slot i - 1, shifted
        while (parent[j] != j) {
            parent[j] = parent[parent[j]];
            j = parent[j];
        }
        return j == 0 ? NONE : j - 1;
    }
    void remove(size_t i) { parent[i + 1] = i; }
};

// Minimum over slot ranges, with removal (a removed slot holds NONE).
struct MinTree {
    size_t n;
    std::vector<size_t> t;
    explicit MinTree(const std::vector<size_t>& values) : n(values.size()), t(2 * values.size()) {
        std::copy(values.begin(), values.end(), t.begin() + static_cast<ptrdiff_t>(n));
        for (size_t i = n; i-- > 1;) t[i] = std::min(t[2 * i], t[2 * i + 1]);
    }
    void remove(size_t i) {
        i += n;
        t[i] = NONE;
        for (i >>= 1; i >= 1; i >>= 1) t[i] = std::min(t[2 * i], t[2 * i + 1]);
    }
    size_t min(size_t lo, size_t hi) const {  // [lo, hi)
        size_t best = NONE;
        for (lo += n, hi += n; lo < hi; lo >>= 1, hi >>= 1) {
            if (lo & 1) best = std::min(best, t[lo++]);
            if (hi & 1) best = std::min(best, t[--hi]);
        }
        return best;
    }
};

// The run [first, last) of `groups` (sorted by value) whose values equal a.
template <typename Group>
std::pair<size_t, size_t> equal_run(const std::vector<Group>& groups, size_t first, size_t last,
                                    double a) {
    auto b = groups.begin() + static_cast<ptrdiff_t>(first);
    auto e = groups.begin() + static_cast<ptrdiff_t>(last);
    auto lo = std::partition_point(b, e, [a](const Group& g) { return a - g.value >= AMOUNT_TOLERANCE; });
    auto hi = std::partition_point(lo, e, [a](const Group& g) { return a - g.value > -AMOUNT_TOLERANCE; });
    return {static_cast<size_t>(lo - groups.begin()), static_cast<size_t>(hi - groups.begin())};
}

// ---------------------------------------------------------------------------
// Pass 1: same reference key and equal amount.

void reference_pass(RecordList& records1, RecordList& records2, std::vector<char>& taken,
                    AutoReconcileResult& result) {
    struct Group {
        double value;
        size_t begin, end, cursor;  // into `positions`
    };
    std::unordered_map<std::string_view, uint32_t> key_ids;
    std::vector<uint32_t> key_of(records2.size());
    std::vector<size_t> positions;
    for (size_t j = 0; j < records2.size(); ++j) {
        const auto& r2 = records2[j];
        if (taken[j] || !std::isfinite(r2.abs_amount) || utf8_length(r2.ref_norm) < MIN_REF_KEY_CHARS)
            continue;
        auto [it, fresh] = key_ids.try_emplace(r2.ref_norm, static_cast<uint32_t>(key_ids.size()));
        key_of[j] = it->second;
        positions.push_back(j);
    }
    if (positions.empty()) return;
    std::sort(positions.begin(), positions.end(), [&](size_t x, size_t y) {
        if (key_of[x] != key_of[y]) return key_of[x] < key_of[y];
        if (records2[x].abs_amount != records2[y].abs_amount)
            return records2[x].abs_amount < records2[y].abs_amount;
        return x < y;
    });
    std::vector<Group> groups;
    std::vector<std::pair<size_t, size_t>> key_groups(key_ids.size());  // key -> group run
    for (size_t i = 0; i < positions.size();) {
        size_t j = i;
        uint32_t key = key_of[positions[i]];
        double value = records2[positions[i]].abs_amount;
        while (j < positions.size() && key_of[positions[j]] == key &&
               records2[positions[j]].abs_amount == value)
            ++j;
        if (groups.empty() || key_of[positions[groups.back().begin]] != key)
            key_groups[key].first = groups.size();
        groups.push_back({value, i, j, i});
        key_groups[key].second = groups.size();
        i = j;
    }

    for (auto& r1 : records1) {
        if (!available(r1) || utf8_length(r1.ref_norm) < MIN_REF_KEY_CHARS) continue;
        auto key = key_ids.find(r1.ref_norm);
        if (key == key_ids.end()) continue;
        auto [first, last] = key_groups[key->second];
        auto [lo, hi] = equal_run(groups, first, last, r1.abs_amount);
        size_t best = NONE;
        for (size_t g = lo; g < hi; ++g) {
            Group& grp = groups[g];
            while (grp.cursor < grp.end && taken[positions[grp.cursor]]) ++grp.cursor;
            if (grp.cursor < grp.end) best = std::min(best, positions[grp.cursor]);
        }
        if (best == NONE) continue;
        taken[best] = 1;
        link_pair(r1, records2[best], reference_reason(r1.ref), result);
    }
}

// ---------------------------------------------------------------------------
// Passes 2 and 3: equal non-zero amount, nearest date.

class AmountIndex {
public:
    AmountIndex(const RecordList& records2, const std::vector<char>& taken);

    // The window-2 position the scan would choose for a window-1 record of
    // amount `a` and day `day`, considering dated candidates up to `limit`
    // days away (none when negative); NONE when there is none.
    struct Choice {
        size_t position = NONE;
        int64_t distance = 0;
    };
    Choice choose(double a, std::optional<int64_t> day, int64_t limit);
    void remove(size_t position);

private:
    struct Group {
        double value;
        size_t missing_begin, dated_begin, end;  // slots: undated, then dated
        size_t missing_cursor;
    };
    std::vector<Group> groups_;
    std::vector<size_t> slot_position_;  // slot -> window-2 position
    std::vector<int64_t> slot_day_;      // slot -> day (dated slots)
    std::vector<size_t> position_slot_;  // window-2 position -> slot or NONE
    std::vector<char> slot_dated_;
    const std::vector<char>& taken_;
    NextPresent next_;
    PrevPresent prev_;
    MinTree tree_;

    static std::vector<size_t> tree_values(const std::vector<size_t>& positions,
                                           const std::vector<char>& dated);
    size_t first_missing(Group& g);
};

std::vector<size_t> AmountIndex::tree_values(const std::vector<size_t>& positions,
                                             const std::vector<char>& dated) {
    std::vector<size_t> v(positions.size());
    for (size_t s = 0; s < positions.size(); ++s) v[s] = dated[s] ? positions[s] : NONE;
    return v;
}

namespace {
struct Slotting {
    std::vector<size_t> positions;
    std::vector<int64_t> days;
    std::vector<char> dated;
};

Slotting make_slots(const RecordList& records2, const std::vector<char>& taken) {
    Slotting s;
    std::vector<std::optional<int64_t>> day(records2.size());
    for (size_t j = 0; j < records2.size(); ++j) {
        const auto& r2 = records2[j];
        if (taken[j] || r2.abs_amount == 0 || !std::isfinite(r2.abs_amount)) continue;
        day[j] = day_number(r2.date);
        s.positions.push_back(j);
    }
    // By value; within a value the undated records first; then by day and
    // position.
    std::sort(s.positions.begin(), s.positions.end(), [&](size_t x, size_t y) {
        double vx = records2[x].abs_amount, vy = records2[y].abs_amount;
        if (vx != vy) return vx < vy;
        if (day[x].has_value() != day[y].has_value()) return !day[x].has_value();
        if (day[x] && *day[x] != *day[y]) return *day[x] < *day[y];
        return x < y;
    });
    s.days.resize(s.positions.size());
    s.dated.resize(s.positions.size());
    for (size_t k = 0; k < s.positions.size(); ++k) {
        const auto& d = day[s.positions[k]];
        s.dated[k] = d.has_value();
        s.days[k] = d.value_or(0);
    }
    return s;
}
}  // namespace

AmountIndex::AmountIndex(const RecordList& records2, const std::vector<char>& taken)
    : taken_(taken), next_(0), prev_(0), tree_({}) {
    Slotting s = make_slots(records2, taken);
    size_t n = s.positions.size();
    position_slot_.assign(records2.size(), NONE);
    for (size_t k = 0; k < n; ++k) position_slot_[s.positions[k]] = k;
    for (size_t i = 0; i < n;) {
        double value = records2[s.positions[i]].abs_amount;
        size_t j = i, dated = NONE;
        while (j < n && records2[s.positions[j]].abs_amount == value) {
            if (s.dated[j] && dated == NONE) dated = j;
            ++j;
        }
        groups_.push_back({value, i, dated == NONE ? j : dated, j, i});
        i = j;
    }
    next_ = NextPresent(n);
    prev_ = PrevPresent(n);
    tree_ = MinTree(tree_values(s.positions, s.dated));
    slot_position_ = std::move(s.positions);
    slot_day_ = std::move(s.days);
    slot_dated_ = std::move(s.dated);
}

size_t AmountIndex::first_missing(Group& g) {
    while (g.missing_cursor < g.dated_begin && taken_[slot_position_[g.missing_cursor]])
        ++g.missing_cursor;
    return g.missing_cursor < g.dated_begin ? slot_position_[g.missing_cursor] : NONE;
}

void AmountIndex::remove(size_t position) {
    size_t slot = position_slot_[position];
    if (slot == NONE || !slot_dated_[slot]) return;  // undated: the cursor skips it
    next_.remove(slot);
    prev_.remove(slot);
    tree_.remove(slot);
}

AmountIndex::Choice AmountIndex::choose(double a, std::optional<int64_t> day, int64_t limit) {
    auto [lo, hi] = equal_run(groups_, 0, groups_.size(), a);
    Choice choice;
    size_t missing = NONE;
    if (!day) {
        // Every candidate is taken as undated: the first free one wins.
        for (size_t g = lo; g < hi; ++g) {
            missing = std::min(missing, first_missing(groups_[g]));
            missing = std::min(missing, tree_.min(groups_[g].dated_begin, groups_[g].end));
        }
        choice.position = missing;
        return choice;
    }
    const int64_t d = *day;
    size_t earliest_in_range = NONE;
    size_t best = NONE;
    int64_t best_distance = 0;
    auto consider = [&](size_t position, int64_t distance) {
        if (best == NONE || distance < best_distance || (distance == best_distance && position < best)) {
            best = position;
            best_distance = distance;
        }
    };
    for (size_t g = lo; g < hi; ++g) {
        Group& grp = groups_[g];
        missing = std::min(missing, first_missing(grp));
        if (limit < 0 || grp.dated_begin == grp.end) continue;
        auto day_begin = slot_day_.begin();
        auto lower = [&](size_t from, size_t to, int64_t x) {
            return static_cast<size_t>(std::lower_bound(day_begin + static_cast<ptrdiff_t>(from),
                                                        day_begin + static_cast<ptrdiff_t>(to), x) -
                                       day_begin);
        };
        size_t i0 = lower(grp.dated_begin, grp.end, d - limit);
        size_t i1 = static_cast<size_t>(
            std::upper_bound(day_begin + static_cast<ptrdiff_t>(i0), day_begin + static_cast<ptrdiff_t>(grp.end),
                             d + limit) -
            day_begin);
        if (i0 == i1) continue;
        size_t earliest = tree_.min(i0, i1);
        if (earliest == NONE) continue;  // all taken
        earliest_in_range = std::min(earliest_in_range, earliest);
        size_t mid = lower(i0, i1, d);
        size_t after = next_.find(mid);
        if (after < i1) consider(slot_position_[after], slot_day_[after] - d);
        size_t before = prev_.last_before(mid);
        if (before != NONE && before >= i0) {
            // The earliest free record of that day is the first free slot of
            // its run of equal days.
            size_t first = next_.find(lower(i0, before + 1, slot_day_[before]));
            consider(slot_position_[first], d - slot_day_[first]);
        }
    }
    if (missing != NONE && missing < earliest_in_range) {
        choice.position = missing;
        choice.distance = 0;
    } else if (best != NONE) {
        choice.position = best;
        choice.distance = best_distance;
    }
    return choice;
}

void amount_pass(RecordList& records1, RecordList& records2, AmountIndex& index,
                 std::vector<char>& taken, int64_t limit, bool any_date, AutoReconcileResult& result) {
    for (auto& r1 : records1) {
        if (!available(r1) || r1.abs_amount == 0) continue;
        auto choice = index.choose(r1.abs_amount, day_number(r1.date), limit);
        if (choice.position == NONE) continue;
        taken[choice.position] = 1;
        index.remove(choice.position);
        link_pair(r1, records2[choice.position], amount_reason(r1.abs_amount, choice.distance, any_date),
                  result);
    }
}

}  // namespace

AutoReconcileResult auto_reconcile(RecordList& records1, RecordList& records2,
                                   int64_t date_tolerance_days, bool match_by_ref,
                                   int64_t starting_match_id) {
    AutoReconcileResult result;
    result.next_match_id = starting_match_id;
    std::vector<char> taken(records2.size());
    for (size_t j = 0; j < records2.size(); ++j) taken[j] = records2[j].is_matched();

    if (match_by_ref) reference_pass(records1, records2, taken, result);

    AmountIndex index(records2, taken);
    // A distance must stay below NO_DISTANCE to be taken, in both passes.
    const int64_t widest = NO_DISTANCE - 1;
    amount_pass(records1, records2, index, taken, std::min(date_tolerance_days, widest), false, result);
    amount_pass(records1, records2, index, taken, widest, true, result);
    return result;
}

}  // namespace recon
