/*
 * Pairs the records of two lists greedily, in up to three passes: equal references with equal
 * amounts, then equal amounts within the date tolerance, then equal amounts at any date. Each pass
 * skips records whose status is already matched, so the order of the passes sets their priority.
 * All of them add to one result, which also carries the next match id and the sign convention.
 */
#include "support/auto_reconcile_scan.h"

#include <cstdlib>
#include <optional>

#include "reconciler/pair_linking.h"

namespace recon {

namespace {
bool available(const MovementRecord& r) { return r.status != STATUS_MATCHED; }

// The date-window pass (with_tolerance) or the any-date pass.
void amount_pass(RecordList& records1, RecordList& records2, bool with_tolerance,
                 int64_t tolerance, SignConvention direction, AutoReconcileResult& result) {
    for (auto& r1 : records1) {
        if (!available(r1) || r1.abs_amount == 0) continue;
        MovementRecord* candidate = nullptr;
        int64_t best = NO_DISTANCE;
        std::optional<int64_t> d1 = day_number(r1.date);
        for (auto& r2 : records2) {
            if (!available(r2) || r2.abs_amount == 0 || !amounts_equal(r1.abs_amount, r2.abs_amount) ||
                !directions_agree(r1.amount, r2.amount, direction))
                continue;
            std::optional<int64_t> d2 = day_number(r2.date);
            if (d1 && d2) {
                // The nearest date wins and a tie keeps the earlier record: for day 10, days 12, 9
                // and 11 give distances 2, 1 and 1, and day 9 is taken.
                int64_t distance = std::llabs(*d1 - *d2);
                if ((!with_tolerance || distance <= tolerance) && distance < best) {
                    candidate = &r2;
                    best = distance;
                }
            } else if (!candidate) {
                // With a date missing on either side, the record is taken only if there is no
                // candidate yet. Its distance of 0 then keeps any later dated record from
                // replacing it, since none can be smaller.
                candidate = &r2;
                best = 0;
            }
        }
        if (candidate)
            link_pair(r1, *candidate, amount_reason(r1.abs_amount, best, !with_tolerance), result);
    }
}
}  // namespace

AutoReconcileResult auto_reconcile_scan(RecordList& records1, RecordList& records2,
                                        const AutoReconcileOptions& options, int64_t starting_match_id) {
    AutoReconcileResult result;
    result.next_match_id = starting_match_id;
    if (options.respect_sign) result.sign_convention = detect_sign_convention(records1, records2);
    const SignConvention direction = result.sign_convention;

    if (options.match_by_ref) {
        for (auto& r1 : records1) {
            if (!available(r1) || utf8_length(r1.ref_norm) < MIN_REF_KEY_CHARS) continue;
            for (auto& r2 : records2) {
                if (!available(r2) || utf8_length(r2.ref_norm) < MIN_REF_KEY_CHARS) continue;
                if (r2.ref_norm == r1.ref_norm && amounts_equal(r1.abs_amount, r2.abs_amount) &&
                    directions_agree(r1.amount, r2.amount, direction)) {
                    link_pair(r1, r2, reference_reason(r1.ref), result);
                    // The first agreeing record in list order is taken; dates are not compared in
                    // this pass.
                    break;
                }
            }
        }
    }
    // The window pass goes first so that close dates are paired before the any-date pass, which
    // ignores its tolerance argument, takes what is left.
    amount_pass(records1, records2, true, options.date_tolerance_days, direction, result);
    if (!options.date_window_only) amount_pass(records1, records2, false, 0, direction, result);
    return result;
}

}  // namespace recon
