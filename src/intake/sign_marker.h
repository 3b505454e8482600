// Columns of debit/credit letters ("D"/"C", "Db"/"Cr", "Débito"/"Crédito")
// that give the sign of a single amount column.
#pragma once

#include <cstddef>

#include "workbook/cell_table.h"

namespace recon {

// +1 for a debit marker, -1 for a credit marker, 0 for anything else.
// Which sign a debit finally takes depends on the file: a ledger's Debe is
// money in, a statement's debit money out (sheet_reading.h decides).
int sign_marker(const CellValue& value);

// True for a mixed column of which at least 95 % of the first 300 non-blank
// values, two or more, are markers.
bool is_sign_marker_column(const CellTable& table, size_t col);

}  // namespace recon
