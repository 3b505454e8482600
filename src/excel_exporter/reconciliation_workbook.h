// The reconciliation report: five sheets, preceded by the working paper
// when one is given.
#pragma once

#include <string>

#include "excel_exporter/working_paper_sheet.h"
#include "intake/records.h"

namespace recon {

// Returns the bytes of the finished XLSX file.
std::string generate_reconciliation_excel(const RecordList& records1, const RecordList& records2,
                                          const ReconciliationSummary& summary,
                                          const std::string& label1 = "Archivo 1",
                                          const std::string& label2 = "Archivo 2");

// The same with the working paper as its first sheet.
std::string generate_reconciliation_excel(const RecordList& records1, const RecordList& records2,
                                          const ReconciliationSummary& summary, const std::string& label1,
                                          const std::string& label2, const WorkingPaper& paper,
                                          const PaperHeading& heading);

}  // namespace recon
