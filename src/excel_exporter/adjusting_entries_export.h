// The proposed adjusting entries as files: an XLSX sheet ("Asientos de
// ajuste propuestos") and a CSV for an accounting package, both with one
// line per side of an entry: asiento, fecha, cuenta, debe, haber, concepto.
#pragma once

#include <string>
#include <vector>

#include "excel_exporter/report_writer.h"
#include "intake/adjusting_entry_types.h"

namespace recon {

inline const std::string ENTRIES_SHEET_TITLE = "Asientos de ajuste propuestos";

void write_adjusting_entries_sheet(ReportWorkbook& book, const std::vector<AdjustingEntry>& entries,
                                   const std::string& subtitle);

std::string generate_adjusting_entries_excel(const std::vector<AdjustingEntry>& entries,
                                             const std::string& subtitle);

// UTF-8 with a byte order mark, ";" between fields, CRLF line ends, dates
// "31/01/2025", amounts "1234,56" (comma, no grouping, empty for zero);
// fields with ";", quotes or line breaks quoted.
std::string adjusting_entries_csv(const std::vector<AdjustingEntry>& entries);

}  // namespace recon
