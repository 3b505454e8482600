// Automatic reconciliation: by reference, by amount and nearest date within a
// tolerance, by amount at any date.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "intake/records.h"
#include "reconciler/sign_convention.h"

namespace recon {

struct AutoReconcileOptions {
    int64_t date_tolerance_days = 3;
    bool match_by_ref = true;
    // Amounts must also agree in direction, under the sign convention read
    // from the data (detect_sign_convention); no effect while it is unknown.
    bool respect_sign = false;
    // Leave out the any-date pass.
    bool date_window_only = false;
    // Before the passes, link the month's charges by concept
    // (auto_reconcile_charges.h) and keep charges taken per movement out of
    // the amount passes.
    bool charges_first = false;
    // Hold out of the amount passes the whole-thousand amounts whose
    // pairing within the tolerance is ambiguous (auto_reconcile_round.h).
    bool round_guard = false;
};

struct AutoReconcileResult {
    int64_t next_match_id = 1;
    std::vector<MatchGroup> groups;  // in order of creation
    // The convention the direction test used; Unknown unless respect_sign.
    SignConvention sign_convention = SignConvention::Unknown;
};

// Changes the records in place; records already matched are left alone.
AutoReconcileResult auto_reconcile(RecordList& records1, RecordList& records2,
                                   const AutoReconcileOptions& options, int64_t starting_match_id = 1);

inline AutoReconcileResult auto_reconcile(RecordList& records1, RecordList& records2,
                                          int64_t date_tolerance_days = 3, bool match_by_ref = true,
                                          int64_t starting_match_id = 1) {
    AutoReconcileOptions options;
    options.date_tolerance_days = date_tolerance_days;
    options.match_by_ref = match_by_ref;
    return auto_reconcile(records1, records2, options, starting_match_id);
}

}  // namespace recon
