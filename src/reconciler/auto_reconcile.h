// Automatic reconciliation: by reference, by amount and nearest date within a
// tolerance, by amount at any date.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "reconciler/records.h"

namespace recon {

struct AutoReconcileResult {
    int64_t next_match_id = 1;
    std::vector<MatchGroup> groups;  // in order of creation
};

// Changes the records in place; records already matched are left alone.
AutoReconcileResult auto_reconcile(RecordList& records1, RecordList& records2,
                                   int64_t date_tolerance_days = 3, bool match_by_ref = true,
                                   int64_t starting_match_id = 1);

}  // namespace recon
