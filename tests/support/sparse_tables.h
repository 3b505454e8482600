// The sparse twin of a table: the same rows, columns, kinds, names and notes,
// with only the rows that hold a value stored; and its thin twin, every
// column keeping only its values. A test can check that whatever reads a
// table reads every form alike.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "workbook/cell_table.h"

namespace sparse_tables {

inline recon::CellTable sparse_twin(const recon::CellTable& dense) {
    recon::CellTable t;
    t.columns = dense.columns;
    t.kinds = dense.kinds;
    t.notes = dense.notes;
    t.header_rows = dense.header_rows;
    t.rows = dense.row_count();
    t.sparse = true;
    t.cells.assign(dense.column_count(), {});
    for (size_t r = 0; r < dense.row_count(); ++r) {
        bool any = false;
        for (size_t c = 0; c < dense.column_count(); ++c) any = any || !recon::is_missing(dense.raw_cell(r, c));
        if (!any) continue;
        t.stored_rows.push_back(static_cast<uint32_t>(r));
        for (size_t c = 0; c < dense.column_count(); ++c) t.cells[c].push_back(dense.raw_cell(r, c));
    }
    return t;
}

inline recon::CellTable thin_twin(const recon::CellTable& table) {
    recon::CellTable t = table;
    for (size_t c = 0; c < t.column_count(); ++c) t.make_thin(c);
    return t;
}

// The table's other forms, named: sparse, thin, and both.
inline std::vector<std::pair<const char*, recon::CellTable>> other_forms(const recon::CellTable& dense) {
    recon::CellTable sparse = sparse_twin(dense);
    std::vector<std::pair<const char*, recon::CellTable>> forms;
    forms.emplace_back("thin", thin_twin(dense));
    forms.emplace_back("sparse and thin", thin_twin(sparse));
    forms.emplace_back("sparse", std::move(sparse));
    return forms;
}

}  // namespace sparse_tables
