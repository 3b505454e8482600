/*
 * Treats a table as the sheet it was read from and can cut that sheet again at another header row.
 * Positions count from the top of the sheet: the rows down to the header come first, then the data
 * rows. The helpers that convert between sheet and table positions are shared by the row reader
 * and the re-cutting, so they must agree on where the data begins. The source table is left as it
 * is and a new one is built.
 */
#include "workbook/header_rows.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "workbook/unicode_text.h"
#include "workbook/unique_names.h"

namespace recon {

namespace {

bool fits_kind(const CellValue& v, ColumnKind kind) {
    switch (kind_of(v)) {
        // Integer and boolean columns cannot hold a gap, so an empty cell moved into one of them
        // turns it into a mixed column.
        case CellKind::missing: return kind != ColumnKind::integer && kind != ColumnKind::boolean;
        case CellKind::integer: return kind == ColumnKind::integer || kind == ColumnKind::mixed;
        case CellKind::real: return kind == ColumnKind::real || kind == ColumnKind::mixed;
        case CellKind::datetime: return kind == ColumnKind::datetime || kind == ColumnKind::mixed;
        case CellKind::boolean: return kind == ColumnKind::boolean || kind == ColumnKind::mixed;
        case CellKind::text: return kind == ColumnKind::mixed;
    }
    return false;
}

}  // namespace

size_t header_row_of(const CellTable& table) {
    // The stored rows run from the top of the sheet through the header, so the last of them is the
    // header. None stored means that row 0 named the columns.
    return table.header_rows.empty() ? 0 : table.header_rows.size() - 1;
}

size_t sheet_row_count(const CellTable& table) {
    // With 5 stored rows and 100 data rows this gives 4 + 1 + 100 = 105.
    return table.column_count() == 0 ? 0 : header_row_of(table) + 1 + table.row_count();
}

std::vector<CellValue> sheet_row(const CellTable& table, size_t r) {
    const size_t cols = table.column_count();
    const size_t top = header_row_of(table) + 1;
    std::vector<CellValue> row(cols);
    if (r < top) {
        if (!table.header_rows.empty()) {
            const auto& stored = table.header_rows[r];
            for (size_t c = 0; c < cols && c < stored.size(); ++c) row[c] = stored[c];
        } else {
            for (size_t c = 0; c < cols; ++c)
                if (table.columns[c].rfind("Unnamed:", 0) != 0) row[c] = table.columns[c];
        }
        return row;
    }
    if (r - top >= table.row_count()) throw std::out_of_range("fila fuera de la hoja");
    for (size_t c = 0; c < cols; ++c) row[c] = table.raw_cell(r - top, c);
    return row;
}

size_t header_row_limit(const CellTable& table) {
    const size_t cols = std::max<size_t>(table.column_count(), 1);
    // With 20 columns the limit is 50,000 rows. The inner maximum keeps at least one row however
    // wide the sheet is, and cols is at least 1 to avoid dividing by zero.
    return std::min(sheet_row_count(table), std::max<size_t>(MAX_HEADER_ROW_CELLS / cols, 1));
}

CellTable with_header_row(const CellTable& table, size_t header) {
    const size_t total = sheet_row_count(table);
    // The limit never exceeds the sheet's row count, so total - first_data below cannot wrap
    // around.
    if (header >= header_row_limit(table)) throw std::out_of_range("fila de encabezado fuera de la hoja");
    const size_t cols = table.column_count();
    const size_t top = header_row_of(table) + 1;

    CellTable out;
    out.notes = table.notes;
    out.header_rows.reserve(header + 1);
    for (size_t r = 0; r <= header; ++r) out.header_rows.push_back(sheet_row(table, r));
    // Keeping row 0 of a table without stored rows changes nothing, so the list is emptied again
    // and the existing names are reused.
    if (header == 0 && table.header_rows.empty()) out.header_rows.clear();

    std::vector<std::string> names(cols);
    std::vector<bool> placeholder(cols, false);
    // The conditional yields a temporary copy in both cases, and binding it to a const reference
    // keeps it alive to the end of the function.
    const std::vector<CellValue>& named = out.header_rows.empty() ? std::vector<CellValue>{} : out.header_rows.back();
    for (size_t c = 0; c < cols; ++c) {
        if (out.header_rows.empty()) {
            names[c] = table.columns[c];
            placeholder[c] = names[c].rfind("Unnamed:", 0) == 0;
            continue;
        }
        std::string name = is_missing(named[c]) ? std::string() : std::string(trim_unicode(text_form(named[c])));
        // Remembers which names are invented, so that make_unique_names can tell them from names
        // found in the sheet.
        placeholder[c] = name.empty();
        names[c] = name.empty() ? "Col_" + std::to_string(c + 1) : std::move(name);
    }
    make_unique_names(names, placeholder);

    // The data: the kept rows above the old header that now fall below the
    // new one, then the table's rows from the first below the new header. A
    // sparse table stays sparse, its rows moved by the same amount.
    const size_t first_data = header + 1;
    const size_t data_rows = total - first_data;
    // At most one of these two is above zero. With the old header at row 4, top is 5: a new header
    // at row 1 moves rows 2 to 4 down into the data, and one at row 7 skips the first 3 data rows.
    const size_t moved_down = first_data < top ? top - first_data : 0;
    const size_t skip = first_data > top ? first_data - top : 0;
    size_t first_kept = skip;  // index of the first stored row kept
    if (table.sparse) {
        // stored_rows must be in ascending order for this search. With stored rows 1, 4 and 9 and
        // a skip of 3, the first kept is index 1, and the rows become 1 and 6.
        first_kept = static_cast<size_t>(
            std::lower_bound(table.stored_rows.begin(), table.stored_rows.end(), skip) - table.stored_rows.begin());
        out.sparse = true;
        out.stored_rows.reserve(moved_down + table.stored_rows.size() - first_kept);
        for (size_t r = 0; r < moved_down; ++r) out.stored_rows.push_back(static_cast<uint32_t>(r));
        for (size_t k = first_kept; k < table.stored_rows.size(); ++k)
            out.stored_rows.push_back(static_cast<uint32_t>(table.stored_rows[k] - skip + moved_down));
    }
    out.columns = std::move(names);
    out.rows = cols == 0 ? 0 : data_rows;
    for (size_t c = 0; c < cols; ++c) {
        ColumnKind kind = table.kinds[c];
        const size_t stored = table.stored_row_count();
        std::vector<CellValue> values;
        values.reserve(moved_down + stored - std::min(first_kept, stored));
        // Runs only when header_rows is filled: without stored rows top is 1, and first_data is
        // never below that. The old header row is among the rows moved.
        for (size_t r = first_data; r < top; ++r) {
            CellValue v = c < table.header_rows[r].size() ? table.header_rows[r][c] : CellValue{};
            if (!fits_kind(v, kind)) kind = ColumnKind::mixed;
            values.push_back(std::move(v));
        }
        // A thin column does not hold a value for each stored row, so it is read through
        // stored_cell; the others can be copied as one range.
        if (table.is_thin(c))
            for (size_t k = first_kept; k < stored; ++k) values.push_back(table.stored_cell(k, c));
        else
            values.insert(values.end(), table.cells[c].begin() + static_cast<ptrdiff_t>(first_kept),
                          table.cells[c].end());
        out.kinds.push_back(kind);
        out.cells.push_back(std::move(values));
        // Columns with values in few rows keep only those, as when read.
        out.thin_if_worth(c);
    }
    return out;
}

}  // namespace recon
