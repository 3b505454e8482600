// A sheet as ordered, named columns of typed cells, and the ordered sheets of
// one file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workbook/cell_value.h"

namespace recon {

// Decided once when the table is built; never re-decided.
enum class ColumnKind : uint8_t { integer, real, datetime, boolean, mixed };

// What a reader learned about a sheet beyond its cells: the lines it left out
// and why, the balances the file prints, and doubts worth telling the user
// (plain Spanish texts).
// A total the file prints for its movements.
struct PrintedTotal {
    std::string label;   // as printed: "Total débitos", "TOTAL MOVIMIENTOS"
    double amount = 0.0;  // as printed, positive
    int direction = 0;    // -1 debits (money out), +1 credits (money in), 0 a signed net total
    // The 0-based data rows it covers; none: the whole table.
    std::optional<size_t> first_row, last_row;
};

struct ReadingNotes {
    std::vector<std::pair<std::string, size_t>> skipped;  // reason and count, in first-seen order
    std::optional<double> opening_balance;
    std::optional<double> closing_balance;
    std::vector<std::string> warnings;
    std::vector<PrintedTotal> printed_totals;
    std::optional<int64_t> printed_count;        // "Cantidad de movimientos: N"
    std::string opening_source, closing_source;  // where the balances came from (Spanish)
    size_t dated_amount_lines_skipped = 0;       // lines with a date and an amount not read as movements
    std::string chosen_reading;                  // which reading was chosen and why (Spanish)

    bool empty() const {
        return skipped.empty() && !opening_balance && !closing_balance && warnings.empty() &&
               printed_totals.empty() && !printed_count && opening_source.empty() && closing_source.empty() &&
               dated_amount_lines_skipped == 0 && chosen_reading.empty();
    }
};

// Which stored rows of a thin column hold a value: one bit per stored row,
// and for each word of bits the number of values in the words before it.
struct ThinColumn {
    std::vector<uint64_t> bits;
    std::vector<uint32_t> before;

    bool empty() const { return bits.empty(); }
    void reset(size_t stored_rows) {
        bits.assign((stored_rows + 63) / 64, 0);
        before.clear();
    }
    void mark(size_t k) { bits[k >> 6] |= uint64_t{1} << (k & 63); }
    void count();  // fills `before` once every value is marked
    // Position among the values of the k-th stored row's value, or -1.
    ptrdiff_t position(size_t k) const {
        const uint64_t word = bits[k >> 6];
        const uint64_t bit = uint64_t{1} << (k & 63);
        if (!(word & bit)) return -1;
        return static_cast<ptrdiff_t>(before[k >> 6]) + __builtin_popcountll(word & (bit - 1));
    }
};

// Cheapest form worth giving a column with this many values among this
// many stored rows: thin when fewer than half of them hold a value (and
// there are enough rows for it to matter).
bool thin_is_worth(size_t values, size_t stored_rows);

struct CellTable {
    std::vector<std::string> columns;          // names, in order
    std::vector<ColumnKind> kinds;             // one per column
    // Column-major: cells[col][k] is the cell of the k-th stored row. Every
    // row is stored, unless the table is sparse: then only the rows listed
    // in stored_rows are, and every other row is blank (all cells missing),
    // so that a sheet of a few values far apart costs what its values cost.
    // A thin column (one with an index in `thin`) keeps only its values, in
    // row order, and the index tells which stored rows hold them: a column
    // that holds a value in few rows costs what its values cost. Going
    // through cells[col] therefore visits every value of a column, and
    // missing cells only where the column is not thin.
    std::vector<std::vector<CellValue>> cells;
    size_t rows = 0;
    bool sparse = false;
    std::vector<uint32_t> stored_rows;  // ascending table rows; only when sparse
    std::vector<ThinColumn> thin;       // by column; empty (or shorter) for columns that are not thin
    ReadingNotes notes;
    // When the names came from a row below the sheet's first, the sheet's
    // rows from the first down to that one, as read (the first as the names
    // it gave, missing where unnamed), so that another row can name the
    // columns later (workbook/header_rows.h). Empty when the first row names
    // the columns.
    std::vector<std::vector<CellValue>> header_rows;

    size_t column_count() const { return columns.size(); }
    size_t row_count() const { return rows; }

    // Position of the first column with this exact name, or -1.
    ptrdiff_t column_index(std::string_view name) const;
    bool has_column(std::string_view name) const { return column_index(name) >= 0; }

    // The stored cell, with the kind its column gave it (missing for a row
    // that is not stored).
    const CellValue& raw_cell(size_t row, size_t col) const {
        return sparse ? sparse_cell(row, col) : stored_cell(row, col);
    }
    // The cell of the k-th stored row.
    const CellValue& stored_cell(size_t k, size_t col) const {
        return is_thin(col) ? thin_cell(k, col) : cells[col][k];
    }
    bool is_thin(size_t col) const { return col < thin.size() && !thin[col].empty(); }
    // Puts a column in the thin form (nothing when it is thin already), or
    // does so only when thin_is_worth.
    void make_thin(size_t col);
    void thin_if_worth(size_t col);

    // The stored rows, for going through the values of a column without
    // visiting blank rows: row stored_row(k) holds stored_cell(k, col).
    size_t stored_row_count() const { return sparse ? stored_rows.size() : rows; }
    size_t stored_row(size_t k) const { return sparse ? stored_rows[k] : k; }
    // The first stored row at or after `row` (row_count() when none): the
    // rows between are blank.
    size_t next_stored_row(size_t row) const;

    // Drops the first n rows (n <= row_count()).
    void drop_leading_rows(size_t n);

    // The cell as the row view gives it: in a table made only of integer and
    // real columns with at least one real column, numbers come out as reals;
    // in a table made only of boolean columns, booleans come out as the texts
    // "True"/"False"; otherwise as stored.
    CellValue cell(size_t row, size_t col) const { return cell(row, col, row_view()); }

    enum class RowView : uint8_t { as_stored, all_real, all_integer, all_boolean_text };
    RowView row_view() const;  // looks at every column: for many cells, ask once
    CellValue cell(size_t row, size_t col, RowView view) const;

    // First n non-missing values of a column, in row order (empty texts count).
    std::vector<CellValue> non_missing_values(size_t col, size_t n) const;

    // True for integer, real and boolean columns.
    bool is_numeric_column(size_t col) const;

    // Appends a column; all columns must end with the same length. Only for
    // a table that is not sparse.
    void add_column(std::string name, ColumnKind kind, std::vector<CellValue> values);

private:
    const CellValue& sparse_cell(size_t row, size_t col) const;
    const CellValue& thin_cell(size_t k, size_t col) const;
};

// Ordered map from sheet name to table, in the file's order.
struct SheetSet {
    std::vector<std::pair<std::string, CellTable>> sheets;

    bool empty() const { return sheets.empty(); }
    size_t size() const { return sheets.size(); }
    const CellTable* find(std::string_view name) const;
    std::vector<std::string> names() const;
};

}  // namespace recon
