// The proofs of a statement section: the balance chain (previous balance +
// amount = balance for every movement that prints a balance, starting from
// the opening balance when the statement gives one, in the order the
// statement runs), opening balance + movements = closing balance, and the
// totals the statement prints. The chain may choose between the readings of
// a line; a change is kept only when it breaks no other proof.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pdf_extractor/pdf_text_lines.h"
#include "workbook/cell_table.h"

namespace recon {

struct BalanceChainResult {
    size_t checked = 0;    // movements with a known balance before and after
    size_t confirmed = 0;  // of those, the ones the chain agrees with (after repairs)
    size_t repaired = 0;   // readings changed because exactly one other kept the chain
    bool newest_first = false;  // the chain ran from the last line up
    bool reverted = false;      // the chain's changes broke another proof and were undone
    bool proofs_hold = false;   // every proof the section offers holds (false when it offers none)
};

// True when the movements' dates run from the newest down to the oldest.
bool dates_run_newest_first(const std::vector<LineMovement>& movements);

// Whether each printed total agrees with the movements (signed amounts,
// money in positive), in the order of notes.printed_totals.
std::vector<bool> totals_hold(const std::vector<LineMovement>& movements, const ReadingNotes& notes);

// How many of the proofs agree with the movements as they stand: links of
// the balance chain, the closing balance and each printed total.
size_t proofs_held(const std::vector<LineMovement>& movements, const ReadingNotes& notes);

// Checks the chain in the order the dates give and, where a movement
// breaks it and exactly one of its other readings keeps it, takes that
// reading; the changes are undone when they break the closing balance or a
// printed total that held before. Tells what it changed or could not
// confirm in `notes` (plain Spanish): a change is called a correction only
// when every proof holds after it. Checks opening balance + movements =
// closing balance when both are known, and the printed totals.
BalanceChainResult repair_balance_chain(std::vector<LineMovement>& movements, ReadingNotes& notes);

// Argentine form of an amount: "-1.234,56".
std::string amount_text(double v);

}  // namespace recon
