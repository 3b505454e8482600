// The rows of a sheet written straight into the file libxlsxwriter keeps a
// sheet's rows in (constant-memory mode), as the same bytes its own cell
// functions would write there, without a heap cell per value and a formatted
// print per cell.
//
// The cells of one row are held until a later row is started (a cell may be
// written twice and in any column order, as libxlsxwriter allows); the row
// is then written in column order, each cell's format getting its style
// index at that moment, in the order libxlsxwriter gives them. The sheet's
// extent (its <dimension>) and merged ranges are kept in the worksheet as
// libxlsxwriter keeps them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <xlsxwriter.h>

namespace recon {

struct SheetRows {
    enum class Kind : uint8_t { text, number, boolean, blank, formula };
    struct Cell {
        uint16_t col = 0;
        Kind kind = Kind::blank;
        bool preserve_space = false;  // a text that starts or ends with white space
        lxw_format* format = nullptr;
        double number = 0.0;          // also a formula's result and a boolean's value
        size_t text_at = 0, text_size = 0;  // escaped text (or formula) in `texts`
    };

    lxw_worksheet* worksheet = nullptr;
    bool holding = false;  // whether a row is held
    uint32_t row = 0;
    bool height_set = false;
    double height = LXW_DEF_ROW_HEIGHT;
    bool hidden = false;
    std::vector<Cell> cells;
    std::string texts;
    // Markup of finished rows not yet handed to the file.
    std::string out;
    bool failed = false;  // the file did not take a block
};

// The row and column of a cell about to be written (or of a row whose height
// is set) widen the sheet's extent.
void widen_extent(lxw_worksheet* ws, uint32_t row, uint16_t col);

// A text as stored in the cell (see fill_cell_text); must not be empty.
void rows_write_text(SheetRows& rows, uint32_t row, uint16_t col, std::string_view text, lxw_format* format);
void rows_write_number(SheetRows& rows, uint32_t row, uint16_t col, double value, lxw_format* format);
void rows_write_boolean(SheetRows& rows, uint32_t row, uint16_t col, bool value, lxw_format* format);
void rows_write_blank(SheetRows& rows, uint32_t row, uint16_t col, lxw_format* format);
// The formula without its leading "=", with its computed result.
void rows_write_formula(SheetRows& rows, uint32_t row, uint16_t col, std::string_view formula, double result,
                        lxw_format* format);
// Height in points; 0 hides the row (at the default height).
void rows_set_height(SheetRows& rows, uint32_t row, double points);
// Records the merged range first_col..last_col of one row (the cells are
// written separately); false when out of memory.
bool rows_add_merge(SheetRows& rows, uint32_t row, uint16_t first_col, uint16_t last_col);

// Writes the held row and hands every finished row to the file; false when
// the file could not take them.
bool rows_flush(SheetRows& rows);

// The text "%.16G" gives for the value, appended.
void append_number_text(std::string& out, double value);

}  // namespace recon
