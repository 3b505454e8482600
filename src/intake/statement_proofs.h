// The proofs a file offers of its own reading: the running balance of each
// line, the opening balance plus the movements giving the closing one, the
// printed totals of debits and credits and the printed count of movements.
// Each says whether it holds for the movements as read and whether it
// covers every movement.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "intake/balance_check.h"
#include "intake/prepare_records.h"
#include "intake/records.h"
#include "intake/stated_balances.h"
#include "workbook/cell_table.h"

namespace recon {

struct Proof {
    // "running_balance", "opening_closing", "printed_total" or "printed_count".
    std::string kind;
    std::string label;        // Spanish, as the page shows it
    bool holds = false;
    bool covers_all = false;  // every movement read takes part in it
    double expected = 0.0;    // what the file prints (a count for counts)
    double found = 0.0;       // what the movements as read give
    std::vector<size_t> break_rows;  // 0-based table rows of the first movements where it fails
};

struct StatementProofs {
    std::vector<Proof> proofs;
    StatedBalances balances;
    bool opening_printed = false;  // the opening balance is the file's own, not worked out from the first line
    double net = 0.0;              // the movements' signed sum
    double money_in = 0.0;         // sum of the positive amounts
    double money_out = 0.0;        // sum of the negative amounts, as a positive figure
    size_t dated_amount_lines_skipped = 0;  // lines with a date and an amount that gave no movement
};

// Collects the proofs of `records` (read from `table` with `mapping`; the
// balance check already run over them). Sheet lines such as "Saldo
// anterior" and "Total" give opening balances and totals as a reader's
// notes (table.notes) do.
StatementProofs collect_proofs(const CellTable& table, const nlohmann::ordered_json& mapping,
                               const RecordList& records, const PreparationNotes& notes,
                               const std::optional<BalanceCheck>& balance);

// True when some proof covers every movement and every proof holds.
bool proofs_verify(const StatementProofs& p);

}  // namespace recon
