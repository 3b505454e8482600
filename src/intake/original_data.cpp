/*
 * Finds the table row a record was read from and gives that row's cells in the form shown as the
 * record's original data. original_row comes first: it checks the range, and original_cell relies
 * on the row it is given.
 */
#include "intake/original_data.h"

#include <cmath>
#include <string>

#include "intake/normalize.h"

namespace recon {

namespace {

// These live as long as the program, so original_cell can return references to them.
const CellValue EMPTY_TEXT = std::string();
const CellValue TRUE_TEXT = std::string("True");
const CellValue FALSE_TEXT = std::string("False");

}  // namespace

std::optional<size_t> original_row(const MovementRecord& r, const CellTable* table) {
    // row_index counts from 1; turning down lower values first keeps the cast below from making a
    // huge row of a negative one.
    if (!table || table->column_count() == 0 || r.row_index < 1) return std::nullopt;
    const auto row = static_cast<size_t>(r.row_index - 1);
    if (row >= table->row_count()) return std::nullopt;
    return row;
}

// Use the result before the next call with the same `scratch`, which may overwrite it.
const CellValue& original_cell(const CellTable& table, CellTable::RowView view, size_t row, size_t col,
                               CellValue& scratch) {
    using RowView = CellTable::RowView;
    const CellValue& stored = table.raw_cell(row, col);
    switch (kind_of(stored)) {
        case CellKind::missing: return EMPTY_TEXT;
        case CellKind::datetime: scratch = parse_date(stored).second; return scratch;  // DD/MM/YYYY
        case CellKind::integer: {
            const int64_t i = std::get<int64_t>(stored);
            if (view == RowView::all_real) {
                scratch = static_cast<double>(i);
                return scratch;
            }
            if (view == RowView::all_integer) {
                scratch = std::to_string(i);
                return scratch;
            }
            return stored;
        }
        // Both choices are existing objects, so the reference returned never points to a
        // temporary.
        case CellKind::real: return std::isnan(std::get<double>(stored)) ? EMPTY_TEXT : stored;
        case CellKind::boolean:
            if (view == RowView::all_boolean_text) return std::get<bool>(stored) ? TRUE_TEXT : FALSE_TEXT;
            return stored;
        case CellKind::text: return stored;
    }
    return EMPTY_TEXT;
}

}  // namespace recon
