// Reading one sheet into movements: the header row, the column mapping, the
// records and the reading report, for an upload and for a later change of
// sheet, header row or mapping.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "intake/reading_report.h"
#include "intake/records.h"
#include "intake/stated_balances.h"
#include "intake/window.h"
#include "workbook/cell_table.h"

namespace recon {

struct SheetReading {
    std::optional<CellTable> reheaded;  // the table when another row now names the columns
    nlohmann::ordered_json mapping;     // detected (upload, new header row) or as received
    RecordList records;
    nlohmann::ordered_json report;
    StatedBalances balances;  // the opening and closing balances of the period, with their sources
};

// What identifies a reading for the user's acceptance: {"movements",
// "net"} of its report. A mapping whose "reading_accepted" holds the
// fingerprint of the reading it gives marks the report "accepted"; any
// change to the movements read (another column, a line excluded) lets the
// acceptance lapse.
nlohmann::ordered_json reading_fingerprint(const nlohmann::ordered_json& report);

// A statement (window 2) is read with money in positive. Where a reading
// allows both signs, its proofs decide: the balance of a statement rises
// with money in, so the reading is the one for which balance = previous
// balance + amount, whatever the columns are called; a chain that closes
// only the other way means the signs came inverted, and they are turned
// (the report says so). Without a balance, a debit column is money out
// unless the file's own signed amount column says otherwise.

// An upload: the header row is chosen (header_choice.h), the mapping
// detected; when the date column holds dates without a year, the mapping
// gains "date_year" (the year the file implies, or null).
SheetReading read_uploaded_sheet(const CellTable& table, const std::string& filename, Window window);

// A change. With `header_row` (0-based row of the sheet as read) that row
// names the columns and the mapping is detected anew; otherwise `mapping`
// is used as received (a year-less date column without "date_year" gets the
// year the file implies). `previous_header` carries the header part of the
// last report when the header row stays.
SheetReading reread_sheet(const CellTable& table, const nlohmann::ordered_json& mapping,
                          std::optional<size_t> header_row, const std::string& filename, Window window,
                          const nlohmann::ordered_json& previous_header);

}  // namespace recon
