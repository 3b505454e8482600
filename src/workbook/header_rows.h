// Seeing a table as the sheet it came from, rows above the header included,
// and naming its columns from another row of that sheet.
#pragma once

#include <cstddef>
#include <vector>

#include "workbook/cell_table.h"

namespace recon {

// 0-based position, in the sheet as read, of the row that named the columns.
size_t header_row_of(const CellTable& table);

// Rows of the sheet as read: the rows down to the header and the data rows.
size_t sheet_row_count(const CellTable& table);

// Row r of the sheet as read (r < sheet_row_count), one cell per column; the
// header row of a table whose first row named it comes back as its names.
std::vector<CellValue> sheet_row(const CellTable& table, size_t r);

// The rows down to a header are kept cell by cell, so a header row lies
// within the first rows of the sheet: at most this many cells in all.
inline constexpr size_t MAX_HEADER_ROW_CELLS = 1'000'000;

// How many rows from the top may name the columns: the sheet's rows, or
// fewer in a sheet so wide that its rows down to the header would exceed
// MAX_HEADER_ROW_CELLS.
size_t header_row_limit(const CellTable& table);

// The same sheet with row `header` (0-based, r < header_row_limit) naming
// the columns: its trimmed text forms, "Col_" and the 1-based position for
// an empty cell, made unique; the rows below it are the data. Column kinds
// stay, except that a column receiving cells of another kind becomes mixed.
// Keeps the reading notes.
CellTable with_header_row(const CellTable& table, size_t header);

}  // namespace recon
