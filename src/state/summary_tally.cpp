/*
 * Keeps a compact copy of each record's amount, status and group, so that the summary need not go
 * through the full records each time. Changed rows are copied again one by one, while group counts
 * are adjusted as rows leave and join. Each update names the version it starts from; when that
 * does not fit, the figures are dropped and the next summary rebuilds them from the records.
 * Matched and pending sums are added up afresh for each summary.
 */
#include "state/summary_tally.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "workbook/rounding.h"

namespace recon {

namespace {

// Marks group numbers that came from other_ids_; count_in and count_out mask it off to get the
// index into per_group_.
constexpr uint32_t OTHER_ID_BIT = 0x80000000u;

// Gives one decimal: 50 matched of 200 is 25.0. A total of zero gives 0.0 instead of a division by
// zero.
double percentage(SumValue matched, SumValue total) {
    if (total.value > 0) return round_to(matched.value / total.value * 100.0, 1);
    return 0.0;
}

// The number of an identifier written as format_match_id writes it.
std::optional<int64_t> canonical_number(const std::string& id) {
    if (id.size() < 6 || id[0] != 'M' || id[1] != '-') return std::nullopt;
    int64_t n = 0;
    const auto [end, error] = std::from_chars(id.data() + 2, id.data() + id.size(), n);
    if (error != std::errc() || end != id.data() + id.size() || n < 0) return std::nullopt;
    // Writing the number back refuses other spellings of it, so two different ids cannot share one
    // count.
    if (format_match_id(n) != id) return std::nullopt;
    return n;
}

}  // namespace

void SummaryTally::clear() {
    built_ = false;
    for (Column& c : columns_) c = Column{};
    per_group_.clear();
    other_ids_.clear();
    groups_ = 0;
}

// Returns a number whose counter in per_group_ exists. The limit depends on the column sizes, so
// both columns must have their final size before the first call; otherwise the two ranges could
// overlap. With 100 and 50 rows it is 4 * 150 + 1024 = 1624: lower canonical numbers index
// directly, and other ids take the slots from 1624 on.
uint32_t SummaryTally::group_number(const std::string& id) {
    // Numbers beyond what the records could hold go through the map, so
    // that the counts stay as small as the windows.
    const size_t limit = 4 * (columns_[0].status.size() + columns_[1].status.size()) + 1024;
    if (const auto n = canonical_number(id); n && static_cast<uint64_t>(*n) < limit) {
        const auto k = static_cast<uint32_t>(*n);
        if (per_group_.size() <= k) per_group_.resize(std::max<size_t>(k + 1, per_group_.size() * 2), 0);
        return k;
    }
    // The size is read before the insertion, so the first such id gets 0; a known id keeps its
    // number.
    const auto [it, added] = other_ids_.try_emplace(id, static_cast<uint32_t>(other_ids_.size()));
    (void)added;
    const size_t slot = limit + it->second;
    if (per_group_.size() <= slot) per_group_.resize(std::max(slot + 1, per_group_.size() * 2), 0);
    return static_cast<uint32_t>(slot) | OTHER_ID_BIT;
}

// A group is counted when its first row arrives, whichever window it is in, so one with rows on
// both sides counts once.
void SummaryTally::count_in(uint32_t group) {
    if (group == NO_GROUP) return;
    if (per_group_[group & ~OTHER_ID_BIT]++ == 0) ++groups_;
}

void SummaryTally::count_out(uint32_t group) {
    if (group == NO_GROUP) return;
    if (--per_group_[group & ~OTHER_ID_BIT] == 0) --groups_;
}

// The old group is counted out before it is overwritten, so c.group[i] must already hold a valid
// value. Setting the same row twice leaves the counts right. The column's total is not touched: it
// is set in rebuild alone, so the amounts are expected to be those already summed.
void SummaryTally::set_row(Column& c, size_t i, const MovementRecord& r) {
    count_out(c.group[i]);
    c.amount[i] = r.abs_amount;
    const bool matched = r.status == STATUS_MATCHED;
    c.status[i] = matched ? MATCHED : r.status == STATUS_PENDING ? PENDING : OTHER;
    // A matched row without an id still counts as matched, but belongs to no group.
    c.group[i] = matched && r.match_id && !r.match_id->empty() ? group_number(*r.match_id) : NO_GROUP;
    count_in(c.group[i]);
}

void SummaryTally::rebuild(const RecordList& records1, const RecordList& records2) {
    clear();
    const RecordList* lists[2] = {&records1, &records2};
    // Both windows are sized before any row is set, because group_number takes its limit from
    // both. Groups start as NO_GROUP so that the first count_out does nothing.
    for (size_t w = 0; w < 2; ++w) {
        const size_t n = lists[w]->size();
        columns_[w].amount.resize(n);
        columns_[w].status.resize(n);
        columns_[w].group.assign(n, NO_GROUP);
    }
    for (size_t w = 0; w < 2; ++w) {
        Column& c = columns_[w];
        NeumaierSum all;
        for (size_t i = 0; i < c.status.size(); ++i) {
            const MovementRecord& r = (*lists[w])[i];
            set_row(c, i, r);
            all.add(r.abs_amount);
        }
        c.total = all.rounded(2);
    }
    built_ = true;
}

void SummaryTally::rows_changed(const RecordList& records1, const RecordList& records2,
                                const std::array<std::vector<size_t>, 2>& rows, uint64_t from, uint64_t to) {
    // Figures from another version may lack changes in between, so updating only these rows would
    // hide the gap.
    if (!valid_for(from)) {
        built_ = false;
        return;
    }
    const RecordList* lists[2] = {&records1, &records2};
    for (size_t w = 0; w < 2; ++w) {
        Column& c = columns_[w];
        if (c.status.size() != lists[w]->size()) {
            built_ = false;
            return;
        }
        for (size_t i : rows[w]) {
            if (i >= c.status.size()) {
                // Rows already set stay changed, which does no harm: rebuild starts by clearing
                // everything.
                built_ = false;
                return;
            }
            set_row(c, i, (*lists[w])[i]);
        }
    }
    version_ = to;
}

void SummaryTally::matches_reset(uint64_t from, uint64_t to) {
    if (!valid_for(from)) {
        built_ = false;
        return;
    }
    // Amounts and totals stay; only status and group start over, without reading the records.
    for (Column& c : columns_) {
        std::fill(c.status.begin(), c.status.end(), PENDING);
        std::fill(c.group.begin(), c.group.end(), NO_GROUP);
    }
    per_group_.clear();
    other_ids_.clear();
    groups_ = 0;
    version_ = to;
}

ReconciliationSummary SummaryTally::summary(const RecordList& records1, const RecordList& records2,
                                            uint64_t version, const std::string& label1, const std::string& label2) {
    // The sizes are compared too, since the columns are read by position. rebuild does not set the
    // version, so it is set here.
    if (!valid_for(version) || columns_[0].status.size() != records1.size() ||
        columns_[1].status.size() != records2.size()) {
        rebuild(records1, records2);
        version_ = version;
    }
    struct Totals {
        int64_t count = 0, matched = 0, pending = 0;
        SumValue total, matched_amount, pending_amount;
    };
    Totals t[2];
    for (size_t w = 0; w < 2; ++w) {
        const Column& c = columns_[w];
        NeumaierSum matched, pending;
        // Summing again avoids the rounding drift of adding and subtracting over many changes.
        // Rows with status OTHER count in the total but in neither sum, so matched and pending may
        // fall short of it.
        for (size_t i = 0; i < c.status.size(); ++i) {
            if (c.status[i] == MATCHED) {
                matched.add(c.amount[i]);
            } else if (c.status[i] == PENDING) {
                pending.add(c.amount[i]);
            }
        }
        t[w].count = static_cast<int64_t>(c.status.size());
        t[w].matched = static_cast<int64_t>(matched.count);
        t[w].pending = static_cast<int64_t>(pending.count);
        t[w].total = c.total;
        t[w].matched_amount = matched.rounded(2);
        t[w].pending_amount = pending.rounded(2);
    }
    ReconciliationSummary s;
    s.label1 = label1;
    s.label2 = label2;
    s.total_records_1 = t[0].count;
    s.total_records_2 = t[1].count;
    s.total_amount_1 = t[0].total;
    s.total_amount_2 = t[1].total;
    s.gross_difference = rounded_difference(t[0].total, t[1].total);
    s.matched_records_1 = t[0].matched;
    s.matched_records_2 = t[1].matched;
    s.matched_amount_1 = t[0].matched_amount;
    s.matched_amount_2 = t[1].matched_amount;
    s.percentage_matched_1 = percentage(t[0].matched_amount, t[0].total);
    s.percentage_matched_2 = percentage(t[1].matched_amount, t[1].total);
    s.pending_records_1 = t[0].pending;
    s.pending_records_2 = t[1].pending;
    s.pending_amount_1 = t[0].pending_amount;
    s.pending_amount_2 = t[1].pending_amount;
    s.pending_difference = rounded_difference(t[0].pending_amount, t[1].pending_amount);
    // Counts groups that have at least one matched row, not the entries of the group map.
    s.total_groups = groups_;
    return s;
}

}  // namespace recon
