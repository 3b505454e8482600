/*
 * Finds cells, rows and columns in a column-major table whose storage may leave out blank rows,
 * missing cells or both. A lookup takes up to two steps: a binary search turns a table row into a
 * position among the stored rows when the table is sparse, and the bit index turns that position
 * into an index among the column's values when the column is thin. Either step answers an absent
 * cell with one shared missing value. Columns are added in plain form and may be thinned
 * afterwards.
 */
#include "workbook/cell_table.h"

#include <algorithm>
#include <stdexcept>

namespace recon {

ptrdiff_t CellTable::column_index(std::string_view name) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == name) return static_cast<ptrdiff_t>(i);
    return -1;
}

// The flags start true and each column can only knock them down, so a table without columns
// returns early; otherwise it would pass as all_integer. A boolean column among numeric ones
// clears both flags and gives as_stored.
CellTable::RowView CellTable::row_view() const {
    if (kinds.empty()) return RowView::as_stored;
    bool all_numbers = true, any_real = false, all_bool = true;
    for (ColumnKind k : kinds) {
        if (k == ColumnKind::real) any_real = true;
        if (k != ColumnKind::integer && k != ColumnKind::real) all_numbers = false;
        if (k != ColumnKind::boolean) all_bool = false;
    }
    if (all_numbers) return any_real ? RowView::all_real : RowView::all_integer;
    if (all_bool) return RowView::all_boolean_text;
    return RowView::as_stored;
}

namespace {

// Lookups return references, so an absent cell needs an object that outlives the call.
const CellValue MISSING;

// Thin columns only pay off in tables of some length; a short table keeps
// plain columns.
constexpr size_t THIN_MIN_ROWS = 64;

}  // namespace

// Each entry counts the values before its word; position() adds those below the row's bit inside
// the word. With values at stored rows 3, 64 and 70, before is {0, 1} and row 70 gets 1 + 1 = 2.
void ThinColumn::count() {
    before.resize(bits.size());
    uint32_t n = 0;
    for (size_t w = 0; w < bits.size(); ++w) {
        before[w] = n;
        n += static_cast<uint32_t>(__builtin_popcountll(bits[w]));
    }
}

// With 64 stored rows, 31 values are worth it (62 < 64) and 32 are not.
bool thin_is_worth(size_t values, size_t stored_rows) {
    return stored_rows >= THIN_MIN_ROWS && values * 2 < stored_rows;
}

// The search needs stored_rows in ascending order. What goes on to stored_cell is the match's
// place in that list, not the table row, so a sparse table can also have thin columns.
const CellValue& CellTable::sparse_cell(size_t row, size_t col) const {
    auto it = std::lower_bound(stored_rows.begin(), stored_rows.end(), row);
    if (it == stored_rows.end() || *it != row) return MISSING;
    return stored_cell(static_cast<size_t>(it - stored_rows.begin()), col);
}

const CellValue& CellTable::thin_cell(size_t k, size_t col) const {
    const ptrdiff_t at = thin[col].position(k);
    return at < 0 ? MISSING : cells[col][static_cast<size_t>(at)];
}

void CellTable::make_thin(size_t col) {
    if (is_thin(col)) return;
    std::vector<CellValue>& column = cells[col];
    if (thin.size() <= col) thin.resize(col + 1);
    ThinColumn& index = thin[col];
    // The index is sized by stored rows, so this must come before the column shrinks to its
    // values. With no rows the index stays empty and is_thin still answers false.
    index.reset(column.size());
    size_t kept = 0;
    for (size_t k = 0; k < column.size(); ++k) {
        if (is_missing(column[k])) continue;
        index.mark(k);
        // Values slide down over the gaps and keep their row order. The test avoids moving a value
        // onto itself, which could lose a text.
        if (kept != k) column[kept] = std::move(column[k]);
        ++kept;
    }
    column.resize(kept);
    column.shrink_to_fit();
    index.count();
}

void CellTable::thin_if_worth(size_t col) {
    if (is_thin(col)) return;
    size_t values = 0;
    for (const CellValue& v : cells[col]) values += !is_missing(v);
    if (thin_is_worth(values, cells[col].size())) make_thin(col);
}

size_t CellTable::next_stored_row(size_t row) const {
    // A row past the end gives rows, the same answer as a sparse table with nothing stored further
    // on.
    if (!sparse) return std::min(row, rows);
    auto it = std::lower_bound(stored_rows.begin(), stored_rows.end(), row);
    return it == stored_rows.end() ? rows : *it;
}

void CellTable::drop_leading_rows(size_t n) {
    if (n > rows) throw std::logic_error("dropping more rows than the table has");
    size_t stored = n;
    if (sparse) {
        // n counts table rows, while stored counts the listed rows among them. With stored_rows
        // {2, 5, 9} and n = 5, one entry goes and the others are renumbered to {0, 4}.
        stored = static_cast<size_t>(std::lower_bound(stored_rows.begin(), stored_rows.end(), n) - stored_rows.begin());
        stored_rows.erase(stored_rows.begin(), stored_rows.begin() + static_cast<ptrdiff_t>(stored));
        for (uint32_t& r : stored_rows) r -= static_cast<uint32_t>(n);
    }
    const size_t kept_rows = stored_row_count() - stored;
    for (size_t c = 0; c < cells.size(); ++c) {
        std::vector<CellValue>& column = cells[c];
        if (!is_thin(c)) {
            column.erase(column.begin(), column.begin() + static_cast<ptrdiff_t>(stored));
            continue;
        }
        // The values of the dropped rows go, and the index moves up by as
        // many rows.
        ThinColumn moved;
        moved.reset(kept_rows);
        size_t first_kept = column.size();
        for (size_t k = stored; k < stored + kept_rows; ++k) {
            const ptrdiff_t at = thin[c].position(k);
            if (at < 0) continue;
            first_kept = std::min(first_kept, static_cast<size_t>(at));
            moved.mark(k - stored);
        }
        column.erase(column.begin(), column.begin() + static_cast<ptrdiff_t>(first_kept));
        moved.count();
        thin[c] = std::move(moved);
    }
    rows -= n;
}

CellValue CellTable::cell(size_t row, size_t col, RowView view) const {
    const CellValue& v = raw_cell(row, col);
    switch (view) {
        case RowView::all_real:
            if (auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
            return v;
        case RowView::all_boolean_text:
            if (auto* b = std::get_if<bool>(&v)) return std::string(*b ? "True" : "False");
            return v;
        // all_integer ends here too, as its numbers need no conversion.
        default:
            return v;
    }
}

// Walks the column's own vector instead of table rows, which suits sparse and thin storage alike
// because values sit there in row order. The result does not tell which rows they came from.
std::vector<CellValue> CellTable::non_missing_values(size_t col, size_t n) const {
    std::vector<CellValue> out;
    const std::vector<CellValue>& values = cells[col];
    for (size_t k = 0; k < values.size() && out.size() < n; ++k)
        if (!is_missing(values[k])) out.push_back(values[k]);
    return out;
}

bool CellTable::is_numeric_column(size_t col) const {
    ColumnKind k = kinds[col];
    return k == ColumnKind::integer || k == ColumnKind::real || k == ColumnKind::boolean;
}

void CellTable::add_column(std::string name, ColumnKind kind, std::vector<CellValue> values) {
    if (sparse) throw std::logic_error("a column added to a sparse table");
    // The first column sets the row count, whatever its length; each later one must match it.
    if (!columns.empty() && values.size() != rows)
        throw std::logic_error("column length differs from the table's row count");
    rows = values.size();
    columns.push_back(std::move(name));
    kinds.push_back(kind);
    cells.push_back(std::move(values));
}

// The pointer leads into the sheets vector, so adding or removing sheets can invalidate it.
const CellTable* SheetSet::find(std::string_view name) const {
    for (auto& [n, t] : sheets)
        if (n == name) return &t;
    return nullptr;
}

std::vector<std::string> SheetSet::names() const {
    std::vector<std::string> out;
    for (auto& [n, t] : sheets) out.push_back(n);
    return out;
}

}  // namespace recon
