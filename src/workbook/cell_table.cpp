#include "workbook/cell_table.h"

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

CellValue CellTable::cell(size_t row, size_t col) const {
    const CellValue& v = cells[col][row];
    switch (row_view()) {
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
    for (size_t r = 0; r < rows && out.size() < n; ++r)
        if (!is_missing(cells[col][r])) out.push_back(cells[col][r]);
    return out;
}

bool CellTable::is_numeric_column(size_t col) const {
    ColumnKind k = kinds[col];
    return k == ColumnKind::integer || k == ColumnKind::real || k == ColumnKind::boolean;
}

void CellTable::add_column(std::string name, ColumnKind kind, std::vector<CellValue> values) {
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
