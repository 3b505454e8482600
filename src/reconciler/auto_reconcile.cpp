// Automatic reconciliation over indexes of window 2 instead of a scan of
// window 2 per window-1 record. The choices are exactly those of the scan
// (auto_reconcile_scan.cpp):
//
// - Amount equality |a - b| < 0.009 is not transitive, so window-2 records
//   are grouped by their exact abs_amount value and the groups are sorted by
//   value. For a fixed a, the rounded difference a - b never increases as b
//   grows, so the groups equal to a form one contiguous run, found by binary
//   search with the very same comparison. Amounts prepared to two decimals
//   give runs of at most one group. The search looks first within the
//   buckets (of equal width) around a, and keeps that answer when the values
//   just outside show the run cannot reach beyond them. Each window-1
//   record's run is found once, for both amount passes.
// - Reference pass: groups keyed by (ref_norm, value), each a list of
//   window-2 positions in order with a cursor on the first one still free;
//   the earliest free position over the run is the first match of the scan.
// - Date passes: within a value group, records without a date are a list in
//   position order (with a cursor), dated records are sorted by (day,
//   position). The scan's candidate is the first record without a date when
//   it comes before every dated record within the tolerance, otherwise the
//   nearest dated record, the earliest in window 2 on equal distance. In
//   groups with many dated records, "next free" and "previous free" slots are
//   union-find forests and the earliest position within a date range is a
//   minimum segment tree; small groups are scanned.
// - When directions count (respect_sign with a known convention), the
//   reference keys carry the window-2 record's direction class and the
//   amount index is built once per direction; a window-1 record looks only
//   where the scan's direction test would let it match.
#include "reconciler/auto_reconcile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <functional>
#include <vector>

#include "reconciler/auto_reconcile_charges.h"
#include "reconciler/auto_reconcile_round.h"
#include "reconciler/pair_linking.h"

namespace recon {

namespace {

constexpr size_t NONE = std::numeric_limits<size_t>::max();
// How many pairs ahead the linking asks for the records it will write.
constexpr size_t PREFETCH_AHEAD = 8;
// How many window-1 records ahead a look-up asks for the first place it
// reads (twice this: a key's slot, an amount's group) and then for what
// that place leads to (the key's text, the group's first slots).
constexpr size_t LOOKUP_AHEAD = 8;
// How many records ahead a pass over a whole window asks for the fields it
// reads: records are several lines long, too far apart for the processor
// to see the pattern.
constexpr size_t STREAM_AHEAD = 8;
// How many records ahead the search of amount groups asks for its bucket.
constexpr size_t RUN_AHEAD = 16;

bool available(const MovementRecord& r) { return r.status != STATUS_MATCHED; }

// Asks for every line of a record that linking it reads or writes: its
// identifier, and the amount through the match fields.
void prefetch_link_fields(const MovementRecord& r) {
    __builtin_prefetch(&r.id);
    const char* from = reinterpret_cast<const char*>(&r.abs_amount);
    const char* to = reinterpret_cast<const char*>(&r.match_notes + 1);
    for (const char* line = from; line < to; line += 64) __builtin_prefetch(line, 1);
    __builtin_prefetch(to - 1, 1);
}

// A pair the passes chose: positions in each window, the pass (0 reference,
// 1 date window, 2 any date) and the day distance. The passes only note
// pairs; identifiers, reasons and groups are written once, at the end, in
// the order the pairs were chosen.
struct Link {
    size_t first, second;
    uint8_t pass;
    int64_t distance;
};

// What the passes share: which records of each window are taken, the pairs
// so far, and each record's day number, read once.
struct Progress {
    std::vector<char> taken1, taken2;
    std::vector<int64_t> days1, days2;  // UNDATED for none
    // Window 1's amounts and their signs, read once: the amount passes go
    // over these instead of the whole records.
    std::vector<double> abs1;
    std::vector<signed char> sign1;
    std::vector<Link> links;
};

// Slots [0, n) that can only be removed; find(i) gives the first slot at or
// after i still present, n when there is none.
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

// The mirror image: last_before(i) gives the last slot before i (strictly) still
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

// The run [lo, hi) of values[first, last) (sorted ascending) equal to a.
std::pair<size_t, size_t> equal_run(const std::vector<double>& values, size_t first, size_t last, double a) {
    auto b = values.begin() + static_cast<ptrdiff_t>(first);
    auto e = values.begin() + static_cast<ptrdiff_t>(last);
    auto lo = std::partition_point(b, e, [a](double v) { return a - v >= AMOUNT_TOLERANCE; });
    auto hi = std::partition_point(lo, e, [a](double v) { return a - v > -AMOUNT_TOLERANCE; });
    return {static_cast<size_t>(lo - values.begin()), static_cast<size_t>(hi - values.begin())};
}

// ---------------------------------------------------------------------------
// Pass 1: same reference key and equal amount.

// Direction class of a window-2 record: 0 none (zero amount or convention
// unknown), 1 money in, 2 money out.
unsigned direction_class(const MovementRecord& r2, SignConvention c) {
    const int d = bank_direction(r2.amount, c);
    return d == 0 ? 0u : d > 0 ? 1u : 2u;
}

// The distinct reference texts of window 2, numbered in order of first
// appearance: an open-addressing table whose slots hold part of the key's
// hash and where its copy starts in one block of texts, so that a look-up
// reads its slot and one place of that block, and both can be asked for
// ahead.
class KeyTable {
public:
    static constexpr uint32_t MISSING = std::numeric_limits<uint32_t>::max();

    static size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

    explicit KeyTable(size_t expected) {
        size_t n = 16;
        while (n < 2 * expected) n <<= 1;
        slots_.assign(n, 0);
    }
    size_t size() const { return slot_values_.size(); }

    uint32_t add(std::string_view key, size_t h) {
        size_t i = slot_of(key, h);
        if (slots_[i] != 0) return number_at(slots_[i]);
        if (2 * (size() + 1) > slots_.size()) {
            grow();
            i = slot_of(key, h);
        }
        const auto number = static_cast<uint32_t>(size());
        const uint64_t value = (tag(h) << OFFSET_BITS) | (texts_.size() + 1);
        char head[2 * sizeof(uint32_t)];
        const auto length = static_cast<uint32_t>(key.size());
        std::memcpy(head, &number, sizeof number);
        std::memcpy(head + sizeof number, &length, sizeof length);
        texts_.append(head, sizeof head);
        texts_.append(key);
        slot_values_.push_back(value);
        hashes_.push_back(h);
        slots_[i] = value;
        return number;
    }
    uint32_t find(std::string_view key, size_t h) const {
        const uint64_t s = slots_[slot_of(key, h)];
        return s == 0 ? MISSING : number_at(s);
    }
    // The first slot a look-up of hash h reads, and then the text it holds.
    void prefetch_slot(size_t h) const { __builtin_prefetch(&slots_[h & (slots_.size() - 1)]); }
    void prefetch_text(size_t h) const {
        const uint64_t s = slots_[h & (slots_.size() - 1)];
        if (s != 0) __builtin_prefetch(texts_.data() + offset_of(s));
    }

private:
    // A slot: the hash's top bits, then the offset of the key's entry in
    // texts_ plus one (0 for an empty slot). An entry is the key's number
    // and length (32 bits each) and its text.
    static constexpr unsigned OFFSET_BITS = 40;
    static uint64_t tag(size_t h) { return static_cast<uint64_t>(h) >> OFFSET_BITS; }
    static size_t offset_of(uint64_t s) { return static_cast<size_t>((s & ((uint64_t{1} << OFFSET_BITS) - 1)) - 1); }
    uint32_t number_at(uint64_t s) const {
        uint32_t number;
        std::memcpy(&number, texts_.data() + offset_of(s), sizeof number);
        return number;
    }
    std::string_view text_at(uint64_t s) const {
        const char* entry = texts_.data() + offset_of(s);
        uint32_t length;
        std::memcpy(&length, entry + sizeof(uint32_t), sizeof length);
        return {entry + 2 * sizeof(uint32_t), length};
    }
    // The slot holding `key`, or the empty slot where it would go.
    size_t slot_of(std::string_view key, size_t h) const {
        const size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const uint64_t s = slots_[i];
            if (s == 0 || ((s >> OFFSET_BITS) == tag(h) && text_at(s) == key)) return i;
        }
    }
    void grow() {
        slots_.assign(slots_.size() * 2, 0);
        const size_t mask = slots_.size() - 1;
        for (size_t k = 0; k < size(); ++k) {
            size_t i = hashes_[k] & mask;
            while (slots_[i] != 0) i = (i + 1) & mask;
            slots_[i] = slot_values_[k];
        }
    }

    std::string texts_;
    std::vector<uint64_t> slot_values_;  // key number -> its slot's value
    std::vector<size_t> hashes_;         // key number -> hash
    std::vector<uint64_t> slots_;
};

void reference_pass(const RecordList& records1, const RecordList& records2, Progress& p,
                    SignConvention direction) {
    std::vector<char>& taken = p.taken2;
    struct Entry {
        uint32_t key;
        double value;
        size_t position;
    };
    std::vector<Entry> entries;
    // The window-2 records that take part and the hashes of their keys
    // first; then the keys are numbered, each slot asked for a few records
    // ahead.
    const size_t n2 = records2.size();
    size_t with_key = 0;
    std::vector<size_t> hashes2(n2);
    std::vector<char> keyed2(n2);
    for (size_t j = 0; j < n2; ++j) {
        if (j + STREAM_AHEAD < n2) {
            __builtin_prefetch(&records2[j + STREAM_AHEAD].ref_norm);
            __builtin_prefetch(&records2[j + STREAM_AHEAD].abs_amount);
        }
        const auto& r2 = records2[j];
        with_key += !r2.ref_norm.empty();
        if (taken[j] || !std::isfinite(r2.abs_amount) || utf8_length(r2.ref_norm) < MIN_REF_KEY_CHARS)
            continue;
        keyed2[j] = 1;
        hashes2[j] = KeyTable::hash(r2.ref_norm);
    }
    KeyTable key_ids(with_key);
    entries.reserve(with_key);
    for (size_t j = 0; j < n2; ++j) {
        if (j + LOOKUP_AHEAD < n2 && keyed2[j + LOOKUP_AHEAD]) key_ids.prefetch_slot(hashes2[j + LOOKUP_AHEAD]);
        if (!keyed2[j]) continue;
        const auto& r2 = records2[j];
        // Keys are (reference, direction class).
        entries.push_back(
            {key_ids.add(r2.ref_norm, hashes2[j]) * 3 + direction_class(r2, direction), r2.abs_amount, j});
    }
    if (entries.empty()) return;
    std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
        if (x.key != y.key) return x.key < y.key;
        if (x.value != y.value) return x.value < y.value;
        return x.position < y.position;
    });
    // Groups of equal (key, value): their values, and per group the run of
    // entries and a cursor on the first one that may still be free.
    std::vector<double> values;
    std::vector<size_t> begin, end, cursor;
    std::vector<std::pair<size_t, size_t>> key_groups(key_ids.size() * 3);  // key -> run of groups
    for (size_t i = 0; i < entries.size();) {
        size_t j = i;
        while (j < entries.size() && entries[j].key == entries[i].key && entries[j].value == entries[i].value)
            ++j;
        if (values.empty() || entries[begin.back()].key != entries[i].key)
            key_groups[entries[i].key].first = values.size();
        values.push_back(entries[i].value);
        begin.push_back(i);
        end.push_back(j);
        cursor.push_back(i);
        key_groups[entries[i].key].second = values.size();
        i = j;
    }

    // Each free window-1 record's key number, looked up a few records
    // ahead of its use: the hashes first, then the slots and texts they
    // lead to are asked for before they are read.
    const size_t n1 = records1.size();
    std::vector<size_t> hashes(n1);
    std::vector<uint32_t> keys(n1, KeyTable::MISSING);
    std::vector<char> keyed(n1);
    for (size_t i = 0; i < n1; ++i) {
        if (i + STREAM_AHEAD < n1) __builtin_prefetch(&records1[i + STREAM_AHEAD].ref_norm);
        const MovementRecord& r1 = records1[i];
        if (p.taken1[i] || utf8_length(r1.ref_norm) < MIN_REF_KEY_CHARS) continue;
        keyed[i] = 1;
        hashes[i] = KeyTable::hash(r1.ref_norm);
    }
    for (size_t i = 0; i < n1; ++i) {
        if (i + 2 * LOOKUP_AHEAD < n1 && keyed[i + 2 * LOOKUP_AHEAD])
            key_ids.prefetch_slot(hashes[i + 2 * LOOKUP_AHEAD]);
        if (i + LOOKUP_AHEAD < n1 && keyed[i + LOOKUP_AHEAD]) key_ids.prefetch_text(hashes[i + LOOKUP_AHEAD]);
        if (keyed[i]) keys[i] = key_ids.find(records1[i].ref_norm, hashes[i]);
    }

    for (size_t i = 0; i < n1; ++i) {
        // The key's runs of groups for a record a few ahead are asked for,
        // then the first group of each run.
        if (const size_t far = i + 2 * LOOKUP_AHEAD; far < n1 && keys[far] != KeyTable::MISSING) {
            __builtin_prefetch(&key_groups[keys[far] * 3]);
            __builtin_prefetch(&key_groups[keys[far] * 3 + 2]);
        }
        if (const size_t near = i + LOOKUP_AHEAD; near < n1 && keys[near] != KeyTable::MISSING) {
            for (unsigned cls = 0; cls < 3; ++cls) {
                const auto [first, last] = key_groups[keys[near] * 3 + cls];
                if (first == last) continue;
                __builtin_prefetch(&values[first]);
                __builtin_prefetch(&cursor[first]);
                __builtin_prefetch(&end[first]);
            }
        }
        const uint32_t key = keys[i];
        if (key == KeyTable::MISSING) continue;
        const MovementRecord& r1 = records1[i];
        // Direction classes that agree with r1: class 0 always, and r1's own.
        const int d1 = sign_of(r1.amount);
        size_t best = NONE;
        for (unsigned cls = 0; cls < 3; ++cls) {
            if (cls != 0 && d1 != 0 && cls != (d1 > 0 ? 1u : 2u)) continue;
            auto [first, last] = key_groups[key * 3 + cls];
            auto [lo, hi] = equal_run(values, first, last, r1.abs_amount);
            for (size_t g = lo; g < hi; ++g) {
                while (cursor[g] < end[g] && taken[entries[cursor[g]].position]) ++cursor[g];
                if (cursor[g] < end[g]) best = std::min(best, entries[cursor[g]].position);
            }
        }
        if (best == NONE) continue;
        taken[best] = 1;
        p.taken1[i] = 1;
        p.links.push_back({i, best, 0, 0});
    }
}

// ---------------------------------------------------------------------------
// Passes 2 and 3: equal non-zero amount, nearest date.

// Window-2 records with a non-zero finite amount, in slots sorted by
// (value, undated first, day, position); a group is the run of slots of one
// value: its undated slots, then its dated ones. Groups with few dated slots
// are simply scanned; larger ones are searched through the forests and the
// tree, which only follow their slots.
constexpr int64_t UNDATED = std::numeric_limits<int64_t>::min();
// How far around an amount its buckets are searched: any value beyond is
// far from equal to it.
constexpr double BUCKET_MARGIN = 0.5;
constexpr size_t SMALL_GROUP = 16;

struct AmountIndex {
    struct Slot {
        int64_t day;  // UNDATED for none
        size_t position;
        bool indexed;  // in a group searched through the forests and the tree
    };
    struct Group {
        size_t dated_begin, end;  // slots; the undated ones start where the previous group ends
        size_t undated_cursor;    // first undated slot that may still be free
        bool small;
    };
    std::vector<Slot> slots;
    std::vector<size_t> position_slot;  // window-2 position -> slot or NONE
    std::vector<double> values;         // group -> value, ascending
    std::vector<Group> groups;
    NextPresent next{0};  // over dated slots of large groups still free
    PrevPresent prev{0};
    MinTree earliest{{}};  // window-2 position of those slots
    // Where to look for a value: the values cut into buckets of equal width
    // from 0 to the largest, and the first group of each bucket (one more
    // entry, for the end).
    std::vector<size_t> bucket_first;
    double bucket_scale = 0.0;

    size_t bucket_of(double v) const {
        const double x = v * bucket_scale;
        const size_t last = bucket_first.size() - 2;
        if (!(x > 0)) return 0;
        if (!(x < static_cast<double>(last))) return last;
        return static_cast<size_t>(x);
    }
    // The bucket entry a search for a reads first, then the first value it
    // leads to.
    void prefetch_bucket(double a) const {
        if (!values.empty()) __builtin_prefetch(&bucket_first[bucket_of(a - BUCKET_MARGIN)]);
    }
    void prefetch_values(double a) const {
        if (!values.empty()) __builtin_prefetch(&values[bucket_first[bucket_of(a - BUCKET_MARGIN)]]);
    }
    // The groups equal to a (equal_run over all the values), searched
    // within the buckets around a when the groups just outside them are
    // certainly not equal.
    std::pair<size_t, size_t> run_of(double a) const {
        const size_t n = values.size();
        if (n == 0) return {0, 0};
        const size_t first = bucket_first[bucket_of(a - BUCKET_MARGIN)];
        const size_t last = bucket_first[bucket_of(a + BUCKET_MARGIN) + 1];
        const bool below = first == 0 || a - values[first - 1] >= AMOUNT_TOLERANCE;
        const bool above = last == n || !(a - values[last] > -AMOUNT_TOLERANCE);
        if (first <= last && below && above) return equal_run(values, first, last, a);
        return equal_run(values, 0, n, a);
    }
};

// Fills the buckets of an index whose values are all set.
void build_buckets(AmountIndex& ix) {
    const size_t n = ix.values.size();
    if (n == 0) return;
    size_t buckets = 1;
    while (buckets < n) buckets <<= 1;
    ix.bucket_first.assign(buckets + 1, n);
    ix.bucket_scale = static_cast<double>(buckets) / ix.values.back();
    size_t g = 0;
    for (size_t b = 0; b < buckets; ++b) {
        while (g < n && ix.bucket_of(ix.values[g]) < b) ++g;
        ix.bucket_first[b] = g;
    }
}

// `direction` 0 takes every record; +1 or -1 only those of that direction
// under the convention.
AmountIndex build_amount_index(const RecordList& records2, const Progress& p, int direction,
                               SignConvention convention) {
    const std::vector<char>& taken = p.taken2;
    AmountIndex ix;
    struct Entry {
        double value;
        int64_t day;
        size_t position;
    };
    // Room for every record, only reserved: what stays unused is never
    // touched.
    std::vector<Entry> entries;
    entries.reserve(records2.size());
    for (size_t j = 0; j < records2.size(); ++j) {
        if (j + STREAM_AHEAD < records2.size()) __builtin_prefetch(&records2[j + STREAM_AHEAD].abs_amount);
        const auto& r2 = records2[j];
        if (taken[j] || r2.abs_amount == 0 || !std::isfinite(r2.abs_amount)) continue;
        if (direction != 0 && bank_direction(r2.amount, convention) != direction) continue;
        entries.push_back({r2.abs_amount, p.days2[j], j});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
        if (x.value != y.value) return x.value < y.value;
        if (x.day != y.day) return x.day < y.day;
        return x.position < y.position;
    });

    const size_t n = entries.size();
    ix.slots.resize(n);
    ix.position_slot.assign(records2.size(), NONE);
    std::vector<size_t> tree_values(n, NONE);
    ix.values.reserve(n);
    ix.groups.reserve(n);
    for (size_t i = 0; i < n;) {
        size_t j = i, dated = NONE;
        for (; j < n && entries[j].value == entries[i].value; ++j)
            if (dated == NONE && entries[j].day != UNDATED) dated = j;
        if (dated == NONE) dated = j;
        const bool small = j - dated <= SMALL_GROUP;
        for (size_t k = i; k < j; ++k) {
            // The positions come in no order: the entry each one writes is
            // asked for a few slots ahead.
            if (k + PREFETCH_AHEAD < n)
                __builtin_prefetch(&ix.position_slot[entries[k + PREFETCH_AHEAD].position], 1);
            const bool indexed = !small && k >= dated;
            ix.slots[k] = {entries[k].day, entries[k].position, indexed};
            ix.position_slot[entries[k].position] = k;
            if (indexed) tree_values[k] = entries[k].position;
        }
        ix.values.push_back(entries[i].value);
        ix.groups.push_back({dated, j, i, small});
        i = j;
    }
    build_buckets(ix);
    ix.next = NextPresent(n);
    ix.prev = PrevPresent(n);
    ix.earliest = MinTree(tree_values);
    return ix;
}

void remove_taken(AmountIndex& ix, size_t position) {
    size_t slot = ix.position_slot[position];
    if (slot == NONE || !ix.slots[slot].indexed) return;  // others are checked against `taken`
    ix.next.remove(slot);
    ix.prev.remove(slot);
    ix.earliest.remove(slot);
}

// The first free undated record of a group, NONE when there is none.
size_t first_undated(AmountIndex& ix, const std::vector<char>& taken, AmountIndex::Group& g) {
    size_t& c = g.undated_cursor;
    while (c < g.dated_begin && taken[ix.slots[c].position]) ++c;
    return c < g.dated_begin ? ix.slots[c].position : NONE;
}

struct Choice {
    size_t position = NONE;
    int64_t distance = 0;
};

// The window-2 position the scan chooses for a window-1 record of amount a
// and day `day` (UNDATED for none), taking dated candidates up to `limit` days away (none when
// negative).
Choice choose(AmountIndex& ix, const std::vector<char>& taken, std::pair<size_t, size_t> run, int64_t day,
              int64_t limit) {
    const auto [lo, hi] = run;
    Choice choice;
    size_t undated = NONE;
    if (day == UNDATED) {
        // Every candidate counts as undated: the first free one wins.
        for (size_t g = lo; g < hi; ++g) {
            auto& grp = ix.groups[g];
            undated = std::min(undated, first_undated(ix, taken, grp));
            if (!grp.small) {
                undated = std::min(undated, ix.earliest.min(grp.dated_begin, grp.end));
                continue;
            }
            for (size_t k = grp.dated_begin; k < grp.end; ++k)
                if (!taken[ix.slots[k].position]) undated = std::min(undated, ix.slots[k].position);
        }
        choice.position = undated;
        return choice;
    }
    const int64_t d = day;
    size_t earliest_in_range = NONE;
    size_t best = NONE;
    int64_t best_distance = 0;
    auto consider = [&](size_t position, int64_t distance) {
        earliest_in_range = std::min(earliest_in_range, position);
        if (best == NONE || distance < best_distance || (distance == best_distance && position < best)) {
            best = position;
            best_distance = distance;
        }
    };
    auto day_at = [&](size_t k) { return ix.slots[k].day; };
    auto lower = [&](size_t from, size_t to, int64_t x) {  // first slot in [from, to) with day >= x
        while (from < to) {
            size_t mid = from + (to - from) / 2;
            if (day_at(mid) < x) from = mid + 1; else to = mid;
        }
        return from;
    };
    for (size_t g = lo; g < hi; ++g) {
        auto& grp = ix.groups[g];
        undated = std::min(undated, first_undated(ix, taken, grp));
        if (limit < 0 || grp.dated_begin == grp.end) continue;
        if (grp.small) {
            for (size_t k = grp.dated_begin; k < grp.end; ++k) {
                const auto& slot = ix.slots[k];
                int64_t distance = slot.day > d ? slot.day - d : d - slot.day;
                if (distance <= limit && !taken[slot.position]) consider(slot.position, distance);
            }
            continue;
        }
        size_t i0 = lower(grp.dated_begin, grp.end, d - limit);
        size_t i1 = lower(i0, grp.end, d + limit + 1);
        if (i0 == i1) continue;
        size_t earliest = ix.earliest.min(i0, i1);
        if (earliest == NONE) continue;  // all taken
        earliest_in_range = std::min(earliest_in_range, earliest);
        size_t mid = lower(i0, i1, d);
        size_t after = ix.next.find(mid);
        if (after < i1) consider(ix.slots[after].position, day_at(after) - d);
        size_t before = ix.prev.last_before(mid);
        if (before != NONE && before >= i0) {
            // The earliest free record of that day is the first free slot of
            // its run of equal days.
            size_t first = ix.next.find(lower(i0, before + 1, day_at(before)));
            consider(ix.slots[first].position, d - day_at(first));
        }
    }
    if (undated != NONE && undated < earliest_in_range) {
        choice.position = undated;
    } else if (best != NONE) {
        choice.position = best;
        choice.distance = best_distance;
    }
    return choice;
}

// One index of every window-2 record, or, when directions count, one per
// direction (money in first).
struct AmountIndexes {
    std::vector<AmountIndex> by_direction;
    AmountIndex& for_sign(int sign) { return by_direction.size() == 1 || sign >= 0 ? by_direction[0] : by_direction[1]; }
};

void amount_pass(const RecordList& records1, AmountIndexes& indexes, Progress& p,
                 const std::vector<std::pair<size_t, size_t>>& runs, int64_t limit, bool any_date) {
    const size_t n1 = records1.size();
    auto wanted = [&](size_t i) { return !p.taken1[i] && p.abs1[i] != 0 && runs[i].first < runs[i].second; };
    for (size_t i = 0; i < n1; ++i) {
        // The group a record a few ahead will read is asked for, then the
        // slots it starts with.
        if (const size_t far = i + 2 * LOOKUP_AHEAD; far < n1 && wanted(far))
            __builtin_prefetch(&indexes.for_sign(p.sign1[far]).groups[runs[far].first]);
        if (const size_t near = i + LOOKUP_AHEAD; near < n1 && wanted(near)) {
            const AmountIndex& ix = indexes.for_sign(p.sign1[near]);
            __builtin_prefetch(ix.slots.data() + ix.groups[runs[near].first].undated_cursor);
        }
        if (p.taken1[i] || p.abs1[i] == 0) continue;
        Choice choice = choose(indexes.for_sign(p.sign1[i]), p.taken2, runs[i], p.days1[i], limit);
        if (choice.position == NONE) continue;
        p.taken2[choice.position] = 1;
        p.taken1[i] = 1;
        for (auto& index : indexes.by_direction) remove_taken(index, choice.position);
        p.links.push_back({i, choice.position, static_cast<uint8_t>(any_date ? 2 : 1), choice.distance});
    }
}

// For each window-1 record still free with a non-zero amount, the run of
// amount groups of its index equal to its amount: the indexes keep their
// values through both amount passes.
std::vector<std::pair<size_t, size_t>> amount_runs(AmountIndexes& indexes, const Progress& p) {
    const size_t n1 = p.taken1.size();
    std::vector<std::pair<size_t, size_t>> runs(n1);
    auto wanted = [&p](size_t i) { return !p.taken1[i] && p.abs1[i] != 0; };
    for (size_t i = 0; i < n1; ++i) {
        // The bucket of a record a few ahead is asked for, then its first
        // values.
        const size_t ahead = i + RUN_AHEAD;
        if (ahead < n1 && wanted(ahead)) indexes.for_sign(p.sign1[ahead]).prefetch_bucket(p.abs1[ahead]);
        const size_t near = i + RUN_AHEAD / 2;
        if (near < n1 && wanted(near)) indexes.for_sign(p.sign1[near]).prefetch_values(p.abs1[near]);
        if (wanted(i)) runs[i] = indexes.for_sign(p.sign1[i]).run_of(p.abs1[i]);
    }
    return runs;
}

}  // namespace

AutoReconcileResult auto_reconcile(RecordList& records1, RecordList& records2,
                                   const AutoReconcileOptions& options, int64_t starting_match_id) {
    AutoReconcileResult result;
    result.next_match_id = starting_match_id;
    std::vector<char> held1, held2;
    if (options.charges_first) {
        held1.assign(records1.size(), 0);
        held2.assign(records2.size(), 0);
        link_monthly_charges(records1, records2, result, held1, held2);
    }
    if (options.respect_sign) result.sign_convention = detect_sign_convention(records1, records2);
    const SignConvention direction = result.sign_convention;
    Progress p;
    p.taken1.resize(records1.size());
    p.taken2.resize(records2.size());
    p.days1.resize(records1.size());
    p.abs1.resize(records1.size());
    p.sign1.resize(records1.size());
    p.days2.resize(records2.size());
    size_t free1 = 0, free2 = 0;
    for (size_t j = 0; j < records2.size(); ++j) {
        if (j + STREAM_AHEAD < records2.size()) {
            __builtin_prefetch(&records2[j + STREAM_AHEAD].date);
            __builtin_prefetch(&records2[j + STREAM_AHEAD].status);
        }
        p.taken2[j] = records2[j].is_matched();
        free2 += !p.taken2[j];
        p.days2[j] = day_number(records2[j].date).value_or(UNDATED);
    }
    for (size_t i = 0; i < records1.size(); ++i) {
        if (i + STREAM_AHEAD < records1.size()) {
            __builtin_prefetch(&records1[i + STREAM_AHEAD].date);
            __builtin_prefetch(&records1[i + STREAM_AHEAD].status);
        }
        p.taken1[i] = !available(records1[i]);
        free1 += !p.taken1[i];
        p.days1[i] = day_number(records1[i].date).value_or(UNDATED);
        p.abs1[i] = records1[i].abs_amount;
        p.sign1[i] = static_cast<signed char>(sign_of(records1[i].amount));
    }
    // Each group takes one free record of each side. The space is only
    // reserved: what stays unused is never touched.
    result.groups.reserve(result.groups.size() + std::min(free1, free2));

    p.links.reserve(std::min(free1, free2));
    if (options.match_by_ref) reference_pass(records1, records2, p, direction);
    if (options.round_guard) {
        held1.resize(records1.size(), 0);
        held2.resize(records2.size(), 0);
        // Counted over the records pending before the passes (those the
        // reference pass took still count as contenders).
        hold_ambiguous_round_figures(records1, records2, options.date_tolerance_days, direction, held1, held2);
        for (size_t i = 0; i < held1.size(); ++i) held1[i] = held1[i] && !p.taken1[i];
        for (size_t j = 0; j < held2.size(); ++j) held2[j] = held2[j] && !p.taken2[j];
    }
    // Charges taken per movement stay out of the amount passes.
    for (size_t i = 0; i < held1.size(); ++i) p.taken1[i] = p.taken1[i] || held1[i];
    for (size_t j = 0; j < held2.size(); ++j) p.taken2[j] = p.taken2[j] || held2[j];

    AmountIndexes indexes;
    if (direction == SignConvention::Unknown) {
        indexes.by_direction.push_back(build_amount_index(records2, p, 0, direction));
    } else {
        indexes.by_direction.push_back(build_amount_index(records2, p, 1, direction));
        indexes.by_direction.push_back(build_amount_index(records2, p, -1, direction));
    }
    // A distance must stay below NO_DISTANCE to be taken, in both passes.
    const int64_t widest = NO_DISTANCE - 1;
    const auto runs = amount_runs(indexes, p);
    amount_pass(records1, indexes, p, runs, std::min(options.date_tolerance_days, widest), false);
    if (!options.date_window_only) amount_pass(records1, indexes, p, runs, widest, true);
    indexes.by_direction.clear();

    // Every reason goes into one block of text that the records and groups
    // share, so a reconciliation makes no text of its own per pair.
    std::string block;
    block.reserve(p.links.size() * 72);
    std::vector<size_t> ends(p.links.size());
    for (size_t k = 0; k < p.links.size(); ++k) {
        // The window-1 field each reason is written from, asked for ahead.
        if (k + PREFETCH_AHEAD < p.links.size()) {
            const Link& ahead = p.links[k + PREFETCH_AHEAD];
            const MovementRecord& r = records1[ahead.first];
            __builtin_prefetch(ahead.pass == 0 ? static_cast<const void*>(&r.ref) : &r.abs_amount);
        }
        const Link& l = p.links[k];
        const MovementRecord& r1 = records1[l.first];
        if (l.pass == 0) append_reference_reason(block, r1.ref);
        else append_amount_reason(block, r1.abs_amount, l.distance, l.pass == 2);
        ends[k] = block.size();
    }
    const auto reasons = std::make_shared<const std::string>(std::move(block));
    for (size_t k = 0; k < p.links.size(); ++k) {
        // Window-2 records come in no order, and window-1 records come with
        // gaps: the lines of both are asked for a few pairs ahead, so that
        // the misses overlap.
        if (k + PREFETCH_AHEAD < p.links.size()) {
            const Link& ahead = p.links[k + PREFETCH_AHEAD];
            prefetch_link_fields(records1[ahead.first]);
            prefetch_link_fields(records2[ahead.second]);
        }
        const Link& l = p.links[k];
        const size_t begin = k == 0 ? 0 : ends[k - 1];
        link_pair(records1[l.first], records2[l.second], SharedText(reasons, begin, ends[k] - begin), result);
    }
    return result;
}

}  // namespace recon
