/*
 * Adds up each window's records by status and sets the two windows side by side. compute_summary
 * takes one pass per window through window_totals, derives differences and percentages from those
 * totals, and then goes over both lists again to count distinct match ids. The sums use absolute
 * amounts, so the differences compare volumes and not signed balances.
 */
#include <cmath>
#include <unordered_set>

#include "reconciler/summary.h"

namespace recon {


namespace {
struct WindowTotals {
    int64_t count = 0, matched = 0, pending = 0;
    SumValue total, matched_amount, pending_amount;
};

WindowTotals window_totals(const RecordList& records) {
    WindowTotals w;
    // Compensated sums, rounded once after the loop, so that neither binary error nor repeated
    // rounding builds up over a long list.
    NeumaierSum all, matched, pending;
    for (const auto& r : records) {
        ++w.count;
        all.add(r.abs_amount);
        if (r.status == STATUS_MATCHED) {
            ++w.matched;
            matched.add(r.abs_amount);
        } else if (r.status == STATUS_PENDING) {
            // A record with some other status counts in the totals only, so matched plus pending
            // can be less than the count.
            ++w.pending;
            pending.add(r.abs_amount);
        }
    }
    w.total = all.rounded(2);
    w.matched_amount = matched.rounded(2);
    w.pending_amount = pending.rounded(2);
    return w;
}

double percentage(SumValue matched, SumValue total) {
    // An empty window or one of zero amounts gives 0.0 instead of a division by zero; 50 matched
    // of 150 gives 33.3.
    if (total.value > 0) return round_to(matched.value / total.value * 100.0, 1);
    return 0.0;
}
}  // namespace

ReconciliationSummary compute_summary(const RecordList& records1, const RecordList& records2,
                                      const std::string& label1, const std::string& label2) {
    ReconciliationSummary s;
    s.label1 = label1;
    s.label2 = label2;
    WindowTotals w1 = window_totals(records1), w2 = window_totals(records2);
    s.total_records_1 = w1.count;
    s.total_records_2 = w2.count;
    s.total_amount_1 = w1.total;
    s.total_amount_2 = w2.total;
    s.gross_difference = rounded_difference(w1.total, w2.total);
    s.matched_records_1 = w1.matched;
    s.matched_records_2 = w2.matched;
    s.matched_amount_1 = w1.matched_amount;
    s.matched_amount_2 = w2.matched_amount;
    s.percentage_matched_1 = percentage(w1.matched_amount, w1.total);
    s.percentage_matched_2 = percentage(w2.matched_amount, w2.total);
    s.pending_records_1 = w1.pending;
    s.pending_records_2 = w2.pending;
    s.pending_amount_1 = w1.pending_amount;
    s.pending_amount_2 = w2.pending_amount;
    s.pending_difference = rounded_difference(w1.pending_amount, w2.pending_amount);

    // Holds views of the ids inside the records, which outlive the set. A group with records in
    // both windows has one id and counts once.
    std::unordered_set<std::string_view> ids;
    for (const RecordList* list : {&records1, &records2})
        for (const auto& r : *list)
            if (r.status == STATUS_MATCHED && r.match_id && !r.match_id->empty()) ids.insert(*r.match_id);
    s.total_groups = static_cast<int64_t>(ids.size());
    return s;
}

}  // namespace recon
