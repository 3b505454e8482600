// A record's original_data: the cells of the table row it was read from,
// each as the record gives it. Records keep only their row (`row_index`);
// replies and reports read the cells from the table when they write them.
#pragma once

#include <cstddef>
#include <optional>

#include "workbook/cell_table.h"
#include "intake/records.h"

namespace recon {

// The 0-based row of `table` that `r` was read from, when the table has
// columns and that row.
std::optional<size_t> original_row(const MovementRecord& r, const CellTable* table);

// One cell of original_data, for a table whose row view is `view`: missing
// cells and NaN as "", dates as DD/MM/YYYY text, integers as reals in a
// table of numbers with a real column and as texts in one of integers only,
// booleans as "True"/"False" in a table of booleans only, anything else as
// stored. The result is the stored cell itself, a constant, or `scratch`.
const CellValue& original_cell(const CellTable& table, CellTable::RowView view, size_t row, size_t col,
                               CellValue& scratch);

}  // namespace recon
