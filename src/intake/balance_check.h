// Checking the movements against the balance column a statement prints:
// previous balance + amount = balance, to the cent, in the file's order,
// which may list the oldest movement first or the newest.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "intake/prepare_records.h"
#include "workbook/cell_table.h"

namespace recon {

struct BalanceBreak {
    size_t row = 0;          // 0-based table row of the movement
    double expected = 0.0;   // the balance the movement should leave
    double found = 0.0;      // the balance printed on its row
};

struct BalanceCheck {
    std::string column;
    bool newest_first = false;
    // +1 when the balance grows by the amount (debit minus credit), -1 when
    // it shrinks by it (a bank's debits are money out).
    int sign = 1;
    size_t checked = 0;     // movements with a balance on both sides of the step
    size_t confirmed = 0;   // of those, the ones the balance agrees with
    std::vector<BalanceBreak> breaks;  // the first ones, in file order
    // The order the dates of the movements show (none when they do not
    // show one); only that order is tried when they do.
    std::optional<bool> dates_newest_first;
    // In the chosen order, the movements the other sign confirms; in the
    // other order, the most either sign confirms.
    size_t confirmed_other_sign = 0;
    size_t confirmed_other_order = 0;
    int other_order_sign = 1;  // the sign of that best reading in the other order
};

// The order of the movements' dates: true newest first, false oldest
// first, none when the dates do not tell (all equal, missing, or mixed
// beyond one step in ten against the rest).
std::optional<bool> dates_newest_first(const RecordList& records);

// The balance column: the first column whose folded name is "saldo",
// begins with "saldo" or contains "balance", other than the mapped amount
// columns. nullopt without one.
std::optional<size_t> find_balance_column(const CellTable& table, const nlohmann::ordered_json& mapping);

// Checks the records (built from `table` with `notes`) against the
// balance column. A balance line ("Saldo anterior") starts the chain with
// its balance, and so does the opening balance a reader noted outside the
// table (table.notes); a total line breaks it. Tries both signs, in the
// order the dates show or else in both orders, and keeps the reading the
// balances confirm most; on a tie the sign +1 (balance = previous balance + amount)
// and then the oldest-first order are kept. nullopt without a balance column
// or without two rows that carry a balance.
std::optional<BalanceCheck> check_balances(const CellTable& table, const nlohmann::ordered_json& mapping,
                                           const RecordList& records, const PreparationNotes& notes,
                                           size_t max_breaks = 5);

}  // namespace recon
