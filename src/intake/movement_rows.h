// Telling movements from the other lines of a table: blank rows, balance
// lines ("Saldo anterior", "Saldo final") and total lines ("Total",
// "Subtotal") are not movements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "workbook/cell_table.h"

namespace recon {

// `excluded`: a row the user left out by hand (prepare_records.h).
enum class RowKind : uint8_t { movement, blank, balance, total, heading, excluded };

struct RowClass {
    RowKind kind = RowKind::movement;
    std::string text;  // the text that made it a balance or total line
};

// `date_col` is the mapped date column; `dated` tells whether the row's date
// cell was read as a date. A row is
// - blank when every cell is missing or blank text;
// - a balance line when one of its first two texts (in column order) begins
//   with an opening or closing balance phrase ("saldo anterior", "saldo
//   inicial", "saldo final", "opening balance"...) or is just "saldo";
// - a total line when it has no date and one of its first two texts begins
//   with "total" or "subtotal";
// - a movement otherwise. Texts are compared folded (no case, no accents).
RowClass classify_row(const CellTable& table, size_t row, bool dated);

// A heading of a ledger in account blocks, for a row whose date did not
// read: nothing in the amount columns (`amount_cols`, the mapped ones) and
// one or two texts with letters as its only content ("1.1.01.02 Banco
// Nación cuenta corriente", or the code and the name in two cells). The
// texts, joined, go to `text`.
bool is_heading_row(const CellTable& table, size_t row, const std::vector<size_t>& amount_cols, std::string* text);

// Whether a text (folded here) is or begins with an opening or closing
// balance phrase ("Saldo anterior", "Opening Balance").
bool is_balance_phrase(const std::string& text);

// Spanish name of a kind for the reading report: "fila en blanco",
// "línea de saldo", "línea de total", "título sin fecha ni importe",
// "excluida a mano".
const char* row_kind_label(RowKind kind);

}  // namespace recon
