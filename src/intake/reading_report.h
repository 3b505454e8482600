// The reading report of a loaded sheet: what became movements, what was
// left out and why, which row named the columns, whether the printed
// balances confirm the amounts, and warnings in plain Spanish.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "intake/balance_check.h"
#include "intake/prepare_records.h"
#include "intake/statement_proofs.h"
#include "intake/year_guess.h"
#include "workbook/cell_table.h"

namespace recon {

struct HeaderInfo {
    size_t row = 0;          // 0-based row of the sheet as read
    std::string reason;      // Spanish
    bool by_user = false;
};

struct YearInfo {
    size_t yearless = 0;                 // date cells without a year
    std::optional<int> year;             // the year applied
    std::string source;                  // where it came from (Spanish), empty when the user gave it
    bool spans_years = false;            // a period over two years gave each date its own year
};

// Share of the movements above which missing dates or zero amounts make the
// table unusable.
inline constexpr double UNUSABLE_SHARE = 0.5;

// The report as a JSON object with these keys, in order:
// "status" ("ok" when some proof covers every movement and all hold,
// "sin verificación" when the file offers none, "warning" or "unusable"), "summary" (one Spanish
// sentence), "rows_read", "movements", "skipped" {"blank", "balance",
// "total", "heading" (texts without date or amount, such as an account's
// name in a ledger of several accounts)}, "skipped_rows" (the first ones: "row" of the sheet, "reason",
// "text"), "without_date", "zero_amount", "header" {"row" (1-based row of
// the sheet), "reason", "chosen_by" ("automático"/"usuario"), "candidates"
// (the sheet's first rows: "row" and "text")}, "balance_check" (null or
// {"column", "order", "checked", "confirmed", "breaks": [{"row",
// "expected", "found"}]}), "year" (null or {"value", "source",
// "yearless"}), "reader" (the reader's notes: "skipped" [{"reason",
// "count"}], "opening_balance", "closing_balance"), "notes" and "warnings"
// (Spanish texts), "proofs" ([{"kind", "label", "holds", "covers_all",
// "expected", "found", "break_rows" (the row_index of the first records where it fails)}]),
// "balances" {"opening", "closing": {"value", "source"}}, "totals"
// {"money_in", "money_out", "net"} and "lines" {"read",
// "dated_amount_skipped"}, "excluded" (rows left out by hand: "row_index",
// "row" of the sheet, "text") and "accepted" (false; the sheet reading sets
// it when the user accepted this very reading).
nlohmann::ordered_json build_reading_report(const CellTable& table, const RecordList& records,
                                            const PreparationNotes& notes, const HeaderInfo& header,
                                            const std::optional<BalanceCheck>& balance, const YearInfo& year,
                                            const StatementProofs& proofs = {});

}  // namespace recon
