// The detail sheet of one window in the reconciliation workbook: every
// movement with its status and counterparts, and a grand total.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "excel_exporter/report_writer.h"
#include "intake/records.h"

namespace recon {

// Record id -> record of one window (a repeated id keeps its last record):
// an open-addressing table of positions in the list, with part of each id's
// hash beside its position so that a probe seldom reads a record it passes.
struct RecordLookup {
    struct Slot {
        uint32_t position = 0;  // in the list, plus one; 0 for an empty slot
        uint32_t tag = 0;       // the high half of the id's hash
    };
    const RecordList* records = nullptr;
    std::vector<Slot> slots;  // a power of two, at least twice the records
};

RecordLookup make_record_lookup(const RecordList& records);

// The record with that id, or null.
const MovementRecord* find_record(const RecordLookup& lookup, std::string_view id);

// The counterparts of a record, by walking its matched_with list and keeping
// the ids found in the other window: "4401 ($125,000.00)" for a counterpart
// with a reference, "$43,150.25" for one without, joined with ", "; "-" when
// none is found.
std::string cross_reference_text(const MovementRecord& record, const RecordLookup& other_window);
// The same, written into `out` (whose storage is reused).
void fill_cross_reference_text(const MovementRecord& record, const RecordLookup& other_window, std::string& out);

// Titles of the two detail sheets: "Detalle " and the first 20 code points of
// each label, made valid as sheet titles; a "1" is appended to the second when
// both are equal ignoring case.
std::pair<std::string, std::string> detail_sheet_titles(std::string_view label1, std::string_view label2);

// Appends the detail sheet of one window: header row, one row per record in
// stored order, the total row, and the column widths.
void write_detail_sheet(ReportWorkbook& book, const std::string& title, const RecordList& records,
                        const RecordLookup& other_window);

}  // namespace recon
