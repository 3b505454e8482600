// Collecting the cells of one sheet into a RawSheet under the limits that
// protect the binary readers (.xls, .xlsb) from hostile files: cells inside
// the grid, a cap on cells and on kept text for the whole workbook, and each
// shared string copied into a sheet's text pool at most once however many
// cells use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "reconciler/raw_sheet.h"

namespace recon {

// Longest single cell text accepted, in characters (Excel itself stops at 32,767).
inline constexpr size_t MAX_CELL_TEXT_CHARS = 1 << 20;
// Total bytes of UTF-8 text kept for all sheets of one workbook.
inline constexpr uint64_t MAX_WORKBOOK_TEXT_BYTES = 512ULL << 20;

// Running totals over all sheets of one workbook.
struct ReadBudget {
    uint64_t cells = 0;
    uint64_t text_bytes = 0;

    void add_cell() {
        if (++cells > MAX_SHEET_CELLS)
            throw std::runtime_error("El libro tiene demasiadas celdas para leerlo.");
    }
    void add_text(size_t bytes) {
        text_bytes += bytes;
        if (text_bytes > MAX_WORKBOOK_TEXT_BYTES)
            throw std::runtime_error("El libro tiene demasiado texto para leerlo.");
    }
};

struct RawSheetBuilder {
    RawSheet sheet;
    ReadBudget& budget;
    const std::vector<std::string>& shared;  // the workbook's shared strings
    std::vector<uint32_t> slot;              // pool index of each shared string, once used

    RawSheetBuilder(ReadBudget& b, const std::vector<std::string>& s)
        : budget(b), shared(s), slot(s.size(), UINT32_MAX) {}

    RawCell& add(uint64_t row, uint64_t col, RawKind kind) {
        if (row >= MAX_GRID_ROWS || col >= MAX_GRID_COLS)
            throw std::runtime_error("Archivo dañado: celda fuera de los límites de la hoja.");
        budget.add_cell();
        RawCell& c = sheet.cells.emplace_back();
        c.row = static_cast<uint32_t>(row);
        c.col = static_cast<uint32_t>(col);
        c.kind = kind;
        return c;
    }
    void number(uint64_t row, uint64_t col, double v, NumberStyle style = NumberStyle::general) {
        RawCell& c = add(row, col, RawKind::number);
        c.number = v;
        c.style = style;
    }
    void text(uint64_t row, uint64_t col, std::string s) {
        RawCell& c = add(row, col, RawKind::text);
        budget.add_text(s.size());
        c.text = sheet.add_text(std::move(s));
    }
    void shared_text(uint64_t row, uint64_t col, uint64_t index) {
        if (index >= shared.size())
            throw std::runtime_error("Archivo dañado: índice de texto compartido fuera de rango.");
        RawCell& c = add(row, col, RawKind::text);
        if (slot[index] == UINT32_MAX) {
            budget.add_text(shared[index].size());
            slot[index] = sheet.add_text(shared[index]);
        }
        c.text = slot[index];
    }
    void boolean(uint64_t row, uint64_t col, bool v) { add(row, col, RawKind::boolean).boolean = v; }
    void error(uint64_t row, uint64_t col) { add(row, col, RawKind::error); }
};

}  // namespace recon
