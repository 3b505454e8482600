// Movements from the ruled tables of a PDF report: one header, found once,
// names the columns of every table of the document.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pdf_extractor/pdf_document.h"
#include "pdf_extractor/pdf_ruling.h"
#include "workbook/cell_table.h"

namespace recon {

// A grid table needs this many kept rows.
constexpr size_t MIN_GRID_ROWS = 5;
// The header is looked for among a table's first rows.
constexpr size_t HEADER_SEARCH_ROWS = 5;

struct GridState {
    bool has_header = false;
    std::vector<std::string> names;     // the header's names, by position
    std::vector<std::string> distinct;  // distinct names, in order of first position
    std::vector<size_t> source;         // for each distinct name, its last position
    std::vector<std::vector<std::string>> rows;  // kept rows, one value per distinct name
};

// Feeds the tables of one page, in page order.
void add_grid_tables(GridState& state, const std::vector<PdfTable>& tables);

// The grid table: mixed columns of texts named by the header, or absent with
// fewer than MIN_GRID_ROWS kept rows or fewer than two columns.
std::optional<CellTable> build_grid_table(const GridState& state);

// The same over tables given directly, page after page.
std::optional<CellTable> grid_table_from_tables(const std::vector<std::vector<PdfTable>>& pages);

// Reads the ruled tables of every page, one page at a time.
std::optional<CellTable> extract_tables_mode(const PdfDocument& doc);

}  // namespace recon
