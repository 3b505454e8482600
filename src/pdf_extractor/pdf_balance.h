// The balance chain of a statement section: previous balance + amount =
// balance for every movement that prints a balance, starting from the
// opening balance when the statement gives one.
#pragma once

#include <vector>

#include "pdf_extractor/pdf_text_lines.h"
#include "workbook/cell_table.h"

namespace recon {

struct BalanceChainResult {
    size_t checked = 0;    // movements with a known balance before and after
    size_t confirmed = 0;  // of those, the ones the chain agrees with (after repairs)
    size_t repaired = 0;   // readings changed because exactly one other kept the chain
};

// Checks the chain and, where a movement breaks it and exactly one of its
// other readings keeps it, takes that reading. Tells what it changed or
// could not confirm in `notes` (plain Spanish), and checks opening balance +
// movements = closing balance when both are known.
BalanceChainResult repair_balance_chain(std::vector<LineMovement>& movements, ReadingNotes& notes);

}  // namespace recon
