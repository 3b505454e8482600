// The five-sheet reconciliation report.
#pragma once

#include <string>

#include "intake/records.h"

namespace recon {

// Returns the bytes of the finished XLSX file.
std::string generate_reconciliation_excel(const RecordList& records1, const RecordList& records2,
                                          const ReconciliationSummary& summary,
                                          const std::string& label1 = "Archivo 1",
                                          const std::string& label2 = "Archivo 2");

}  // namespace recon
