#include "workbook/cell_table.h"

#include <algorithm>
#include <stdexcept>

namespace recon {

ptrdiff_t CellTable::column_index(std::string_view name) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == name) return static_cast<ptrdiff_t>(i);
    return -1;
}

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

const CellValue& CellTable::sparse_cell(size_t row, size_t col) const {
    static const CellValue MISSING;
    auto it = std::lower_bound(stored_rows.begin(), stored_rows.end(), row);
    if (it == stored_rows.end() || *it != row) return MISSING;
    return cells[col][static_cast<size_t>(it - stored_rows.begin())];
}

size_t CellTable::next_stored_row(size_t row) const {
    if (!sparse) return std::min(row, rows);
    auto it = std::lower_bound(stored_rows.begin(), stored_rows.end(), row);
    return it == stored_rows.end() ? rows : *it;
}

void CellTable::drop_leading_rows(size_t n) {
    if (n > rows) throw std::logic_error("dropping more rows than the table has");
    size_t stored = n;
    if (sparse) {
        stored = static_cast<size_t>(std::lower_bound(stored_rows.begin(), stored_rows.end(), n) - stored_rows.begin());
        stored_rows.erase(stored_rows.begin(), stored_rows.begin() + static_cast<ptrdiff_t>(stored));
        for (uint32_t& r : stored_rows) r -= static_cast<uint32_t>(n);
    }
    for (auto& column : cells) column.erase(column.begin(), column.begin() + static_cast<ptrdiff_t>(stored));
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
        default:
            return v;
    }
}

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
    if (!columns.empty() && values.size() != rows)
        throw std::logic_error("column length differs from the table's row count");
    rows = values.size();
    columns.push_back(std::move(name));
    kinds.push_back(kind);
    cells.push_back(std::move(values));
}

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
