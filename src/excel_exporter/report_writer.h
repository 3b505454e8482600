// An XLSX workbook built in memory with libxlsxwriter: sheets written row by
// row (constant-memory mode, the rows through sheet_rows.h), cells typed and
// styled from CellStyle, and the column extents that auto_fit_columns needs.
// Serialised once, to bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <xlsxwriter.h>

#include "excel_exporter/report_styles.h"
#include "excel_exporter/sheet_rows.h"
#include "excel_exporter/xlsx_scratch_files.h"
#include "excel_exporter/xlsx_text.h"

namespace recon {

struct ReportWorkbook;

struct ReportSheet {
    lxw_worksheet* worksheet = nullptr;
    ReportWorkbook* book = nullptr;
    // Per column from A to the last written one: the longest width text (in
    // code points) below row 1, and that of row 1.
    std::vector<size_t> longest;
    std::vector<size_t> longest_first;
    // Column widths to store (0: default), applied once when serialising so
    // that a column set twice ends with one width.
    std::vector<int> widths;
    // Lowest row that may still be written (rows are streamed out in order).
    uint32_t first_open_row = 0;
    // The row being written and the markup of those finished.
    SheetRows rows;
};

// Owns the libxlsxwriter workbook and the anonymous in-memory file it is
// written to (on Windows, a private temporary file deleted afterwards);
// closes both on destruction.
struct ReportWorkbook {
    ReportWorkbook();
    ~ReportWorkbook();
    ReportWorkbook(const ReportWorkbook&) = delete;
    ReportWorkbook& operator=(const ReportWorkbook&) = delete;

    lxw_workbook* workbook = nullptr;
    int fd = -1;
    // The buffers of libxlsxwriter's scratch files; destroyed after the
    // workbook is closed.
    ScratchBuffers scratch;
#ifdef _WIN32
    std::filesystem::path file;
    std::string temp_dir;
#endif
    // The format of each style, created on its first use and shared by every
    // cell of that style; indexed by style_key.
    std::vector<lxw_format*> formats;
    // Reused for each cell's text, so that writing a cell allocates nothing.
    CellText cell_text;
    std::deque<ReportSheet> sheets;
    std::vector<std::string> titles;
};

// Appends a sheet. The title must be one a workbook accepts (see
// clean_sheet_title) and must differ, ignoring case, from every other title.
ReportSheet& add_sheet(ReportWorkbook& book, const std::string& title);

lxw_format* format_for(ReportWorkbook& book, const CellStyle& style);

// Cells are addressed from 0 (row 0 is row 1, column 0 is column A). Rows must
// be written in ascending order; within a row any order is fine.
void write_text(ReportSheet& sheet, uint32_t row, uint16_t col, std::string_view text, const CellStyle& style);
// Non-finite reals are written as their text ("nan", "inf"): no XLSX number
// can hold them.
void write_real(ReportSheet& sheet, uint32_t row, uint16_t col, double value, const CellStyle& style);
void write_integer(ReportSheet& sheet, uint32_t row, uint16_t col, int64_t value, const CellStyle& style);
void write_boolean(ReportSheet& sheet, uint32_t row, uint16_t col, bool value, const CellStyle& style);
void write_blank(ReportSheet& sheet, uint32_t row, uint16_t col, const CellStyle& style);
// A formula ("=SUM(G4:G13)") stored together with its computed result.
void write_formula(ReportSheet& sheet, uint32_t row, uint16_t col, const std::string& formula, double result,
                   const CellStyle& style);
// Merges one row from first_col to last_col; the text goes into the first
// cell, the others stay empty with the same style.
void merge_text(ReportSheet& sheet, uint32_t row, uint16_t first_col, uint16_t last_col, std::string_view text,
                const CellStyle& style);

// Row height in points. Call before writing the row's cells.
void set_row_height(ReportSheet& sheet, uint32_t row, double points);
// Column width in character units, stored exactly as given (at least 2); a
// later call for the same column replaces an earlier one.
void set_column_width(ReportSheet& sheet, uint16_t col, int width);
// Keeps the rows above `row` and the columns left of `col` in view.
void freeze_panes(ReportSheet& sheet, uint32_t row, uint16_t col);

// The text, or "-" when it is empty (how the reports show an empty field).
inline std::string_view text_or_hyphen(std::string_view text) {
    return text.empty() ? std::string_view("-") : text;
}

// Column letters of a 0-based column: 0 -> "A", 26 -> "AA".
std::string column_letters(uint16_t col);

// Writes the package and returns its bytes; the workbook cannot be used
// afterwards.
std::string serialise_workbook(ReportWorkbook& book);

}  // namespace recon
