// The raw grid that every workbook reader (.xlsx, .xls, .xlsb) produces, and
// the step that turns it into a CellTable by the common reading rules
// (header naming, missing-value markers, number/date typing, column kinds).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/cell_table.h"

namespace recon {

enum class RawKind : uint8_t { empty, number, text, boolean, error };

// How a number cell is formatted, as far as typing is concerned: a time of
// day (hh:mm:ss, h:mm AM/PM, mm:ss) shows only the clock time of the serial,
// a duration ([h]:mm:ss, [mm]:ss) counts every elapsed hour.
enum class NumberStyle : uint8_t { general, date, time_only, duration };

struct RawCell {
    uint32_t row = 0;  // 0-based grid row
    uint32_t col = 0;  // 0-based grid column
    RawKind kind = RawKind::empty;
    NumberStyle style = NumberStyle::general;  // only for numbers
    bool boolean = false;
    double number = 0.0;
    uint32_t text = 0;  // index into RawSheet::texts for text cells
};

struct MergeRange {
    uint32_t first_row = 0, first_col = 0, last_row = 0, last_col = 0;  // inclusive
};

struct RawSheet {
    std::string name;
    std::vector<RawCell> cells;       // any order; a later cell at the same position wins
    std::vector<std::string> texts;   // text pool for RawCell::text
    std::vector<MergeRange> merges;   // non-top-left cells of a merge are cleared
    bool date1904 = false;            // serial numbers count from 1904-01-01
    std::vector<std::string> warnings;  // doubts of the reader, in plain Spanish, for the table's notes

    uint32_t add_text(std::string s) {
        texts.push_back(std::move(s));
        return static_cast<uint32_t>(texts.size() - 1);
    }
};

// Limits applied by every reader to hostile input.
inline constexpr uint64_t MAX_SHEET_CELLS = 50'000'000;
inline constexpr uint32_t MAX_GRID_ROWS = 1'048'576;
inline constexpr uint32_t MAX_GRID_COLS = 16'384;

// Excel serial day number (with fraction) to a date-time in the 1900 or 1904
// system; throws std::runtime_error when out of range.
DateTime excel_serial_to_datetime(double serial, bool date1904);

// Applies the reading rules to a raw grid.
CellTable build_cell_table(const RawSheet& sheet);
// The same table, with each text that only one of its cells holds moved out
// of sheet.texts instead of copied (those texts are left empty): for a sheet
// whose grid is dropped next.
CellTable build_cell_table_taking_texts(RawSheet& sheet);

}  // namespace recon
