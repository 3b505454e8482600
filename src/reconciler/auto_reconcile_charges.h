// The month's charges, before any pass on amounts alone: the lines of one
// charge concept (or of a union of the month's charge concepts) that add up
// to one record of the other window are linked as one group when nothing
// else adds up the same way; afterwards the charges taken per movement
// (such as the tax on each debit and credit) are held out of the passes
// that pair records by amount, where they would meet unrelated records.
#pragma once

#include <vector>

#include "reconciler/auto_reconcile.h"
#include "intake/records.h"

namespace recon {

// Links the month's charges into result (groups and next number) and marks
// in held1 / held2 (sized to the lists) the per-movement charge lines still
// pending, which the amount passes must leave alone.
void link_monthly_charges(RecordList& records1, RecordList& records2, AutoReconcileResult& result,
                          std::vector<char>& held1, std::vector<char>& held2);

}  // namespace recon
