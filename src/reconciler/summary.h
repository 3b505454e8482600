// The reconciliation summary: counts and totals per window, matched and
// pending, and the number of groups.
#pragma once

#include <string>

#include "intake/records.h"

namespace recon {

ReconciliationSummary compute_summary(const RecordList& records1, const RecordList& records2,
                                      const std::string& label1 = "Archivo 1",
                                      const std::string& label2 = "Archivo 2");

}  // namespace recon
