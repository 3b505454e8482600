/*
 * Gathers the rows of ruled tables from a whole document into one table of movements. A single
 * state travels over the pages: the first header found fixes the columns, and tables after it add
 * rows under those columns, whether or not they repeat the header. Rows without a date or an
 * amount are filtered out. The table is built at the end, and too few rows or columns give no
 * result, which sends the caller on to the text lines.
 */
#include "pdf_extractor/pdf_tables.h"

#include "pdf_extractor/pdf_patterns.h"
#include "pdf_extractor/pdf_text_lines.h"
#include "workbook/unicode_text.h"

namespace recon {

namespace {

constexpr std::string_view DATE_KEYWORDS[] = {"fecha", "date"};
constexpr std::string_view AMOUNT_KEYWORDS[] = {"importe", "monto", "debe", "saldo"};

// Finds keywords anywhere inside a cell, so "fecha valor" counts as a date heading. The keywords
// are lower case, and the cells must be too.
bool contains_any(const std::vector<std::string>& cells, const std::string_view* begin, const std::string_view* end) {
    for (const std::string& cell : cells)
        for (auto k = begin; k != end; ++k)
            if (cell.find(*k) != std::string::npos) return true;
    return false;
}

bool is_header(const PdfTableRow& row) {
    std::vector<std::string> cleaned;
    cleaned.reserve(row.size());
    for (const std::optional<std::string>& cell : row)
        cleaned.push_back(cell ? lower_unicode(trim_unicode(decode_f000(*cell))) : std::string());
    return contains_any(cleaned, std::begin(DATE_KEYWORDS), std::end(DATE_KEYWORDS)) &&
           contains_any(cleaned, std::begin(AMOUNT_KEYWORDS), std::end(AMOUNT_KEYWORDS));
}

// Appends to the names without clearing them, so it must run once per state; the has_header flag
// ensures this in add_grid_tables.
void take_header(GridState& state, const PdfTableRow& row) {
    state.has_header = true;
    for (size_t i = 0; i < row.size(); ++i) {
        const std::optional<std::string>& cell = row[i];
        // A cell of blanks is not empty: it names its column with "".
        if (cell && !cell->empty()) state.names.emplace_back(trim_unicode(decode_f000(*cell)));
        else state.names.push_back("Col_" + std::to_string(i + 1));
    }
    // Maps each distinct name to the position its values are read from. The headings Fecha,
    // Importe, an empty cell and Importe give the names Fecha, Importe, Col_3 and Importe; the
    // distinct names are then Fecha, Importe and Col_3, with sources 0, 3 and 2.
    for (size_t i = 0; i < state.names.size(); ++i) {
        size_t k = 0;
        while (k < state.distinct.size() && state.distinct[k] != state.names[i]) ++k;
        if (k == state.distinct.size()) {
            state.distinct.push_back(state.names[i]);
            state.source.push_back(i);
        } else {
            state.source[k] = i;  // a repeated name takes its last position's cell
        }
    }
}

bool is_blank_row(const PdfTableRow& row) {
    for (const std::optional<std::string>& cell : row)
        if (cell && !cell->empty()) return false;
    return true;
}

void add_row(GridState& state, const PdfTableRow& row) {
    if (is_blank_row(row)) return;
    std::vector<std::string> values;
    values.reserve(state.distinct.size());
    std::string joined;
    for (size_t k = 0; k < state.distinct.size(); ++k) {
        // Positions past the end of a shorter row, absent cells and empty cells give an empty
        // value. A stored row thus has one value per distinct name, which build_grid_table needs
        // when it reads row[k].
        size_t pos = state.source[k];
        std::string value;
        if (pos < row.size() && row[pos] && !row[pos]->empty()) value = std::string(trim_unicode(decode_f000(*row[pos])));
        if (k > 0) joined += ' ';
        joined += value;
        values.push_back(std::move(value));
    }
    // The match may come from any kept column. This also drops a header repeated on a later page,
    // as headings such as "Fecha Importe" hold neither a date nor an amount.
    if (grid_date_pattern().search(joined) || grid_amount_pattern().search(joined))
        state.rows.push_back(std::move(values));
}

}  // namespace

void add_grid_tables(GridState& state, const std::vector<PdfTable>& tables) {
    for (const PdfTable& table : tables) {
        if (table.size() < 2) continue;
        // Rows up to and including the header are skipped in the table that provides it; later
        // tables are read from their first row.
        size_t first = 0;
        if (!state.has_header) {
            for (size_t r = 0; r < table.size() && r < HEADER_SEARCH_ROWS; ++r) {
                if (is_header(table[r])) {
                    take_header(state, table[r]);
                    first = r + 1;
                    break;
                }
            }
            if (!state.has_header) continue;  // a table before the header is lost
        }
        for (size_t r = first; r < table.size(); ++r) add_row(state, table[r]);
    }
}

std::optional<CellTable> build_grid_table(const GridState& state) {
    // Distinct names are counted as well, since a header that repeats one name would leave a
    // single column.
    if (state.rows.size() < MIN_GRID_ROWS || state.names.size() < 2 || state.distinct.size() < 2)
        return std::nullopt;
    CellTable table;
    for (size_t k = 0; k < state.distinct.size(); ++k) {
        std::vector<CellValue> column;
        column.reserve(state.rows.size());
        for (const std::vector<std::string>& row : state.rows) column.emplace_back(row[k]);
        table.add_column(state.distinct[k], ColumnKind::mixed, std::move(column));
    }
    return table;
}

std::optional<CellTable> grid_table_from_tables(const std::vector<std::vector<PdfTable>>& pages) {
    GridState state;
    for (const std::vector<PdfTable>& tables : pages) add_grid_tables(state, tables);
    return build_grid_table(state);
}

std::optional<CellTable> extract_tables_mode(const PdfDocument& doc) {
    // The state lives outside the page loop, so a table that continues on the next page without a
    // header still has its columns.
    GridState state;
    for (int i = 0; i < doc.page_count; ++i) add_grid_tables(state, pdf_page_tables(doc, i));
    return build_grid_table(state);
}

}  // namespace recon
