// The matches sheet of the reconciliation workbook: each reconciled group
// with its window-1 and window-2 records side by side.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "excel_exporter/report_writer.h"
#include "intake/records.h"

namespace recon {

inline const std::string MATCHES_SHEET_TITLE = "Partidas Conciliadas (Cruces)";

// Views into the records the groups were collected from.
struct ReportGroup {
    std::string_view match_id;
    std::string_view notes;  // match_notes of the first record met
    std::span<const MovementRecord* const> side1;
    std::span<const MovementRecord* const> side2;
    // Sum of side1's abs_amount minus sum of side2's (each compensated),
    // rounded to 2 decimals.
    double difference = 0.0;
};

// The groups formed by the match ids of the records (window 1 first, each
// window in stored order), sorted by match id in code-point order.
struct ReportGroups {
    std::vector<ReportGroup> groups;
    std::vector<const MovementRecord*> members;  // what the sides view
};
ReportGroups collect_report_groups(const RecordList& records1, const RecordList& records2);

// Appends the matches sheet. The labels are cut to 15 code points in the
// headers.
void write_matches_sheet(ReportWorkbook& book, const RecordList& records1, const RecordList& records2,
                         const std::string& label1, const std::string& label2);

}  // namespace recon
