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

#include "workbook/raw_sheet.h"
#include "workbook/work_limits.h"

namespace recon {

// Longest single cell text accepted, in characters (Excel itself stops at 32,767).
inline constexpr size_t MAX_CELL_TEXT_CHARS = 1 << 20;
// Total bytes of UTF-8 text kept for all sheets of one workbook.
inline constexpr uint64_t MAX_WORKBOOK_TEXT_BYTES = 512ULL << 20;

// Running totals over all sheets of one workbook; what is kept is charged
// to the reading's memory budget (work_limits.h).
struct ReadBudget {
    uint64_t cells = 0;
    uint64_t text_bytes = 0;

    void add_cell() {
        if (++cells > MAX_SHEET_CELLS)
            throw std::runtime_error("El libro tiene demasiadas celdas para leerlo.");
        charge_work_memory(sizeof(RawCell));
    }
    void add_text(size_t bytes) {
        text_bytes += bytes;
        if (text_bytes > MAX_WORKBOOK_TEXT_BYTES)
            throw std::runtime_error("El libro tiene demasiado texto para leerlo.");
        charge_work_memory(sizeof(std::string) + bytes);
    }
};

// A workbook's shared strings, and for each the index it got in the text
// pool of the sheet being built, tagged with that sheet's number: one table
// of slots serves every sheet however many there are.
struct SharedStrings {
    std::vector<std::string> strings;
    std::vector<uint64_t> slot;  // (sheet number << 32) | pool index; 0 when unused
    uint32_t sheets_started = 0;
};

struct RawSheetBuilder {
    RawSheet sheet;
    ReadBudget& budget;
    SharedStrings& shared;
    uint64_t tag;  // this sheet's number in the high half of a slot

    RawSheetBuilder(ReadBudget& b, SharedStrings& s) : budget(b), shared(s) {
        shared.slot.resize(shared.strings.size(), 0);
        tag = static_cast<uint64_t>(++shared.sheets_started) << 32;
    }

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
        if (index >= shared.strings.size())
            throw std::runtime_error("Archivo dañado: índice de texto compartido fuera de rango.");
        RawCell& c = add(row, col, RawKind::text);
        uint64_t& slot = shared.slot[index];
        if ((slot & 0xFFFFFFFF00000000ULL) != tag) {
            budget.add_text(shared.strings[index].size());
            slot = tag | sheet.add_text(shared.strings[index]);
        }
        c.text = static_cast<uint32_t>(slot);
    }
    void boolean(uint64_t row, uint64_t col, bool v) { add(row, col, RawKind::boolean).boolean = v; }
    void error(uint64_t row, uint64_t col) { add(row, col, RawKind::error); }
};

}  // namespace recon
