// The automatic reconciliation as a plain scan of every window-2 record for
// every window-1 record. Quadratic; kept as the reference that the indexed
// auto_reconcile is checked against (tests and benchmark), not for use.
#pragma once

#include <cstdint>

#include "reconciler/auto_reconcile.h"

namespace recon {

AutoReconcileResult auto_reconcile_scan(RecordList& records1, RecordList& records2,
                                        const AutoReconcileOptions& options, int64_t starting_match_id = 1);

inline AutoReconcileResult auto_reconcile_scan(RecordList& records1, RecordList& records2,
                                               int64_t date_tolerance_days = 3, bool match_by_ref = true,
                                               int64_t starting_match_id = 1) {
    AutoReconcileOptions options;
    options.date_tolerance_days = date_tolerance_days;
    options.match_by_ref = match_by_ref;
    return auto_reconcile_scan(records1, records2, options, starting_match_id);
}

}  // namespace recon
