// Ruled tables: ruling edges to cells, cells to tables, tables to rows of
// cell texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pdf_extractor/pdf_document.h"

namespace recon {

constexpr double EDGE_PREFILTER_LENGTH = 1.0;  // shorter edges are no rulings at all
constexpr double SNAP_TOLERANCE = 3.0;         // edges this close share one position
constexpr double JOIN_TOLERANCE = 3.0;         // gaps this small join collinear edges
constexpr double EDGE_MIN_LENGTH = 3.0;        // shorter joined edges are dropped
constexpr double INTERSECTION_TOLERANCE = 3.0; // how near edges must come to cross
// Bound on the steps of the grid search of one page.
constexpr size_t MAX_GRID_WORK = 50000000;

struct CellBox {
    double x0 = 0, top = 0, x1 = 0, bottom = 0;
    friend bool operator==(const CellBox&, const CellBox&) = default;
};

// A table as rows from top to bottom, each with one entry per column
// position from left to right: the cell's text (lines joined by line feeds,
// empty when nothing is written in it) or absent where a merged cell covers
// the position.
using PdfTableRow = std::vector<std::optional<std::string>>;
using PdfTable = std::vector<PdfTableRow>;

// Snaps nearby parallel edges to one position, joins collinear pieces and
// drops short edges.
std::vector<PdfEdge> merge_edges(const std::vector<PdfEdge>& edges);

// The cells of each table found from the edges, tables ordered by their top
// and then their left. Throws std::runtime_error when the page is too complex.
std::vector<std::vector<CellBox>> find_table_cells(const std::vector<PdfEdge>& edges);

// Rows of cell boxes (absent where no cell starts) for one table's cells.
std::vector<std::vector<std::optional<CellBox>>> table_rows(const std::vector<CellBox>& cells);

// The tables of a loaded page (needs its characters and edges).
std::vector<PdfTable> extract_page_tables(const PdfPage& page);

// The tables of page `index` (0-based) of a document; the page's text is
// only read when its rulings form a table.
std::vector<PdfTable> pdf_page_tables(const PdfDocument& doc, int index);

}  // namespace recon
