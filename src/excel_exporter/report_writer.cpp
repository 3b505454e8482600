/*
 * Writes workbooks through libxlsxwriter in constant-memory mode and returns the finished file as
 * bytes. A ReportWorkbook owns the file the library writes to, its sheets and a cache of formats.
 * The write functions check the position, pass the cell to the sheet's row writer and note its
 * text length for column sizing. serialise_workbook ends the work: it flushes the rows, applies
 * the widths, closes the library's workbook and reads the file back, after which the workbook
 * cannot be serialised again. Errors detected here are thrown as std::runtime_error.
 */
#include "excel_exporter/report_writer.h"
#include "excel_exporter/xlsx_deflate.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#else
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "excel_exporter/xlsx_text.h"
#include "workbook/utf8_path.h"
#include "workbook/unicode_text.h"

namespace recon {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("Error al generar el Excel: " + what);
}

// Turns a libxlsxwriter error code into an exception whose text joins what with the library's own
// description.
void check(lxw_error error, const char* what) {
    if (error != LXW_NO_ERROR) fail(std::string(what) + " (" + lxw_strerror(error) + ")");
}

// Indices are 0-based, so the last ones accepted are row 1,048,575 and column 16,383.
void check_cell(uint32_t row, uint16_t col) {
    if (row >= LXW_ROW_MAX) fail("la hoja supera el máximo de 1.048.576 filas");
    if (col >= LXW_COL_MAX) fail("la hoja supera el máximo de 16.384 columnas");
}

// A cell of a row that is still open for writing.
void check_cell(ReportSheet& sheet, uint32_t row, uint16_t col) {
    check_cell(row, col);
    // Constant-memory mode does not keep finished rows, so writing cannot go back. After a cell in
    // row 5, another in row 5 is accepted but one in row 4 throws.
    if (row < sheet.first_open_row) fail("las filas se escriben en orden");
    sheet.first_open_row = row;
}

// Records what the cell counts with when its column is sized.
void note_width(ReportSheet& sheet, uint32_t row, uint16_t col, size_t length) {
    // Both vectors grow together, so one column index is valid in both. Even a length of 0 makes
    // them grow, which is how a blank cell makes its column count for auto-fitting.
    if (sheet.longest.size() <= col) {
        sheet.longest.resize(col + 1u, 0);
        sheet.longest_first.resize(col + 1u, 0);
    }
    // The first row is kept apart so that auto_fit_columns can leave it out.
    auto& slot = row == 0 ? sheet.longest_first[col] : sheet.longest[col];
    if (length > slot) slot = length;
}

// libxlsxwriter takes at most 32,767 code points in a cell.
void check_text_length(const std::string& stored, const char* what) {
    // UTF-8 text never has more code points than bytes, so a short byte size settles the matter
    // without counting. A text of 20,000 two-byte letters has 40,000 bytes, is counted and passes.
    if (stored.size() > MAX_CELL_TEXT && code_point_count(stored) > MAX_CELL_TEXT)
        check(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED, what);
}

lxw_color_t color(uint32_t rgb) {
    // libxlsxwriter reads 0 as "no colour".
    return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb;
}

}  // namespace

#ifdef _WIN32

// Windows has no anonymous in-memory file: the workbook goes to a file of
// its own in the user's temporary folder (private to the user), read back
// and deleted. libxlsxwriter's own scratch files go there too, rather than
// to the root of the drive.
ReportWorkbook::ReportWorkbook() {
    // Referring to the deflate level keeps its replacement of minizip's
    // function in every program that writes workbooks.
    (void)report_deflate_level_applies();
    // Shared by all workbooks of the process and atomic, so two threads creating workbooks at once
    // still get different file names.
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) fail("no se encontró la carpeta temporal (" + ec.message() + ")");
    std::random_device seed;
    // The process id separates running programs and the counter separates workbooks within one;
    // the random number makes a clash with a file left by an earlier process unlikely.
    file = dir / ("conciliador-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) + "-" +
                  std::to_string(seed()) + ".xlsx");
    temp_dir = utf8_text(dir);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = temp_dir.data();
    const std::string name = utf8_text(file);
    workbook = workbook_new_opt(name.c_str(), &options);
    if (!workbook) fail("no se pudo crear el libro");
}

ReportWorkbook::~ReportWorkbook() {
    // Null once serialise_workbook has closed the workbook, so it is not closed twice. The close
    // comes before the removal because Windows does not normally delete a file that is still open.
    if (workbook) workbook_close(workbook);
    std::error_code ec;
    // The overload with an error code does not throw, as a destructor must not.
    std::filesystem::remove(file, ec);
}

#else

ReportWorkbook::ReportWorkbook() {
    // Referring to the deflate level keeps its replacement of minizip's
    // function in every program that writes workbooks.
    (void)report_deflate_level_applies();
    // The file has no name in any folder and disappears with its last descriptor. MFD_CLOEXEC
    // keeps the descriptor from passing to programs started with exec.
    fd = memfd_create("report.xlsx", MFD_CLOEXEC);
    if (fd < 0) fail(std::string("no se pudo crear el archivo en memoria (") + std::strerror(errno) + ")");
    // The library takes a path, not a descriptor. With descriptor 7, /proc/self/fd/7 opens the
    // same in-memory file.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    workbook = workbook_new_opt(path.c_str(), &options);
    // A destructor does not run for an object whose constructor throws, so the descriptor has to
    // be closed here.
    if (!workbook) {
        ::close(fd);
        fd = -1;
        fail("no se pudo crear el libro");
    }
}

ReportWorkbook::~ReportWorkbook() {
    // A workbook abandoned half-way is still closed (into the in-memory file,
    // which is then dropped): that releases its sheets and temporary files.
    if (workbook) workbook_close(workbook);
    // Must come after workbook_close: the library's path leads through this descriptor and works
    // only while it is open.
    if (fd >= 0) ::close(fd);
}

#endif

// Compares without regard to case because Excel treats such sheet names as equal. The title is
// recorded only after the library has accepted it.
ReportSheet& add_sheet(ReportWorkbook& book, const std::string& title) {
    for (const auto& existing : book.titles)
        if (equal_ignoring_case(existing, title)) fail("título de hoja repetido: " + title);
    lxw_worksheet* ws = nullptr;
    {
        const ScratchScope scope(book.scratch);
        ws = workbook_add_worksheet(book.workbook, title.c_str());
    }
    // The library returns null for a title it rejects, such as one over 31 characters or one
    // containing any of [ ] : * ? / \.
    if (!ws) fail("título de hoja no válido: " + title);
    // In constant-memory mode every row goes to the sheet's scratch file as
    // it is finished, a few dozen bytes at a time; a larger buffer than the
    // default page writes it in far fewer calls. Nothing was written yet, and
    // where the file was opened through scratch_file_hook_applies() it has
    // its buffer already.
    if (ws->file && !scratch_file_hook_applies()) give_scratch_buffer(book.scratch, ws->file);
    book.titles.push_back(title);
    ReportSheet& sheet = book.sheets.emplace_back();
    sheet.worksheet = ws;
    // The sheet points back to its workbook for formats and the shared text buffer, so the
    // workbook must stay at the same address while its sheets are in use.
    sheet.book = &book;
    sheet.rows.worksheet = ws;
    return sheet;
}

// Gives one library format per distinct style, created on first use and then found by its key.
// Regular font (4) with a thin border (1) and nothing else has the key 4 * 8 + 1 * 64 = 96. The
// formats belong to the library's workbook and must not be used after it is closed.
lxw_format* format_for(ReportWorkbook& book, const CellStyle& style) {
    const size_t key = style_key(style);
    if (book.formats.empty()) book.formats.assign(STYLE_KEYS, nullptr);
    if (lxw_format* known = book.formats[key]) return known;
    lxw_format* f = workbook_add_format(book.workbook);
    if (!f) fail("no se pudo crear un formato");
    if (style.font != Font::none) {
        const FontSpec font = font_spec(style.font);
        format_set_font_name(f, std::string(FONT_FACE).c_str());
        format_set_font_size(f, font.size);
        if (font.bold) format_set_bold(f);
        if (font.italic) format_set_italic(f);
        format_set_font_color(f, color(font.rgb));
    }
    if (style.fill != Fill::none) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_fg_color(f, color(fill_rgb(style.fill)));
        format_set_bg_color(f, color(fill_rgb(style.fill)));
    }
    if (style.border != Border::none) {
        format_set_left(f, LXW_BORDER_THIN);
        format_set_right(f, LXW_BORDER_THIN);
        format_set_left_color(f, BORDER_GREY);
        format_set_right_color(f, BORDER_GREY);
        format_set_top(f, LXW_BORDER_THIN);
        // Both kinds of border have thin grey sides and a thin top. A total row differs in its
        // navy top and its double navy bottom line.
        if (style.border == Border::thin_border) {
            format_set_top_color(f, BORDER_GREY);
            format_set_bottom(f, LXW_BORDER_THIN);
            format_set_bottom_color(f, BORDER_GREY);
        } else {
            format_set_top_color(f, BORDER_NAVY);
            format_set_bottom(f, LXW_BORDER_DOUBLE);
            format_set_bottom_color(f, BORDER_NAVY);
        }
    }
    if (style.number_format != NumberFormat::general)
        format_set_num_format(f, std::string(number_format_code(style.number_format)).c_str());
    switch (style.align) {
        case HAlign::general: break;
        case HAlign::left: format_set_align(f, LXW_ALIGN_LEFT); break;
        case HAlign::center: format_set_align(f, LXW_ALIGN_CENTER); break;
        case HAlign::right: format_set_align(f, LXW_ALIGN_RIGHT); break;
    }
    // The library keeps vertical and horizontal alignment separately, so this does not undo the
    // one set above.
    if (style.vertical_center) format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    if (style.wrap) format_set_text_wrap(f);
    book.formats[key] = f;
    return f;
}

void write_text(ReportSheet& sheet, uint32_t row, uint16_t col, std::string_view text, const CellStyle& style) {
    check_cell(sheet, row, col);
    // One buffer serves the whole workbook and is refilled by each call, so its content is good
    // only until the next text is written.
    CellText& cell = sheet.book->cell_text;
    fill_cell_text(text, cell);
    // A text with nothing to store becomes a blank cell, which still shows its fill and border.
    if (cell.stored.empty()) {
        write_blank(sheet, row, col, style);
        return;
    }
    check_text_length(cell.stored, "no se pudo escribir un texto");
    rows_write_text(sheet.rows, row, col, cell.stored, format_for(*sheet.book, style));
    note_width(sheet, row, col, cell.length);
}

void write_real(ReportSheet& sheet, uint32_t row, uint16_t col, double value, const CellStyle& style) {
    // XLSX number cells cannot hold NaN or infinity, so these are written as text.
    if (!std::isfinite(value)) {
        write_text(sheet, row, col, format_real(value), style);
        return;
    }
    check_cell(sheet, row, col);
    rows_write_number(sheet.rows, row, col, value, format_for(*sheet.book, style));
    char text[MAX_REAL_TEXT];
    // This write_real is the overload that fills a character buffer and returns the length.
    // 12500.0 counts 7, and zero counts 0 as in width_text; characters added by the number format
    // are not counted.
    note_width(sheet, row, col, value == 0.0 ? 0 : write_real(text, value));
}

void write_integer(ReportSheet& sheet, uint32_t row, uint16_t col, int64_t value, const CellStyle& style) {
    check_cell(sheet, row, col);
    // Excel numbers are doubles, so integers are exact up to 2^53 in magnitude and may be rounded
    // beyond that.
    rows_write_number(sheet.rows, row, col, static_cast<double>(value), format_for(*sheet.book, style));
    // Enough for any int64_t, which needs at most 20 characters with its sign.
    char digits[24];
    note_width(sheet, row, col,
               value == 0 ? 0 : static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
}

void write_boolean(ReportSheet& sheet, uint32_t row, uint16_t col, bool value, const CellStyle& style) {
    check_cell(sheet, row, col);
    rows_write_boolean(sheet.rows, row, col, value, format_for(*sheet.book, style));
    // The length of "True"; false counts as nothing.
    note_width(sheet, row, col, value ? 4 : 0);
}

void write_blank(ReportSheet& sheet, uint32_t row, uint16_t col, const CellStyle& style) {
    check_cell(sheet, row, col);
    rows_write_blank(sheet.rows, row, col, format_for(*sheet.book, style));
    note_width(sheet, row, col, 0);
}

void write_formula(ReportSheet& sheet, uint32_t row, uint16_t col, const std::string& formula, double result,
                   const CellStyle& style) {
    check_cell(sheet, row, col);
    // A stored result must be a finite number; a viewer that does not
    // recalculate would otherwise show a broken value.
    if (!std::isfinite(result)) result = 0.0;
    // The file format stores formulas without the leading equals sign: "=SUM(A1:A3)" is stored as
    // "SUM(A1:A3)". The width note below still counts all 11 characters.
    const std::string_view stored = !formula.empty() && formula[0] == '=' ? std::string_view(formula).substr(1)
                                                                          : std::string_view(formula);
    if (formula.empty()) check(LXW_ERROR_NULL_PARAMETER_IGNORED, "no se pudo escribir una fórmula");
    rows_write_formula(sheet.rows, row, col, stored, result, format_for(*sheet.book, style));
    note_width(sheet, row, col, code_point_count(formula));
}

// Puts the text in the first cell and styled blanks in the rest, so that fill and border cover the
// whole merged range.
void merge_text(ReportSheet& sheet, uint32_t row, uint16_t first_col, uint16_t last_col, std::string_view text,
                const CellStyle& style) {
    check_cell(sheet, row, last_col);
    // A single cell cannot be merged.
    if (first_col == last_col) check(LXW_ERROR_PARAMETER_VALIDATION, "no se pudo combinar celdas");
    if (first_col > last_col) std::swap(first_col, last_col);
    if (!rows_add_merge(sheet.rows, row, first_col, last_col))
        check(LXW_ERROR_MEMORY_MALLOC_FAILED, "no se pudo combinar celdas");
    CellText cell = make_cell_text(text);
    check_text_length(cell.stored, "no se pudo combinar celdas");
    lxw_format* format = format_for(*sheet.book, style);
    if (cell.stored.empty())
        rows_write_blank(sheet.rows, row, first_col, format);
    else
        rows_write_text(sheet.rows, row, first_col, cell.stored, format);
    for (uint32_t c = first_col + 1u; c <= last_col; ++c)
        rows_write_blank(sheet.rows, row, static_cast<uint16_t>(c), format);
    // The whole length is charged to the first column, while the others are noted with 0 so that
    // they count as written.
    note_width(sheet, row, first_col, cell.length);
    for (uint32_t c = first_col + 1u; c <= last_col; ++c) note_width(sheet, row, static_cast<uint16_t>(c), 0);
}

void set_row_height(ReportSheet& sheet, uint32_t row, double points) {
    // Setting a height obeys the row order too: it opens the row, and earlier rows can no longer
    // be written.
    check_cell(sheet, row, 0);
    rows_set_height(sheet.rows, row, points);
}

// Only records the width; serialise_workbook applies it. It can therefore be called after the rows
// are written, and the last call for a column wins.
void set_column_width(ReportSheet& sheet, uint16_t col, int width) {
    check_cell(0, col);
    // In widths, 0 marks a column that was never set, so a real width must not be 0.
    if (width < 2) fail("ancho de columna demasiado pequeño");
    if (sheet.widths.size() <= col) sheet.widths.resize(col + 1u, 0);
    sheet.widths[col] = width;
}

void freeze_panes(ReportSheet& sheet, uint32_t row, uint16_t col) {
    // Uses the overload without a sheet, which checks limits but not row order, so panes can be
    // frozen after all rows have been written.
    check_cell(row, col);
    worksheet_freeze_panes(sheet.worksheet, row, col);
}

// Counts in base 26 without a zero digit, hence the n - 1. For col 27, n is 28: the remainder 1
// gives B, then n becomes 1 and gives A, so the result is "AB". Column 25 is "Z" and 26 is "AA".
std::string column_letters(uint16_t col) {
    std::string out;
    unsigned n = col + 1u;
    while (n > 0) {
        const unsigned rem = (n - 1) % 26;
        out.insert(out.begin(), static_cast<char>('A' + rem));
        n = (n - 1) / 26;
    }
    return out;
}

std::string serialise_workbook(ReportWorkbook& book) {
    if (!book.workbook) fail("el libro ya fue cerrado");
    // Rows go out before the close below, which packs the sheets into the file.
    for (ReportSheet& sheet : book.sheets)
        if (!rows_flush(sheet.rows)) fail("no se pudo escribir una hoja");
    for (ReportSheet& sheet : book.sheets)
        for (size_t col = 0; col < sheet.widths.size(); ++col) {
            // Never set, so the column keeps the default width.
            if (sheet.widths[col] == 0) continue;
            // libxlsxwriter adds the cell padding (5 pixels of a 7-pixel digit)
            // to the width it is given; taking it off first stores the width
            // exactly.
            const auto c = static_cast<lxw_col_t>(col);
            check(worksheet_set_column(sheet.worksheet, c, c, sheet.widths[col] - 5.0 / 7.0, nullptr),
                  "no se pudo fijar el ancho de una columna");
        }
    lxw_workbook* wb = book.workbook;
    // workbook_close frees the workbook even when it fails. Clearing the pointer first keeps the
    // destructor from closing it again if the check below throws.
    book.workbook = nullptr;
    lxw_error closed = LXW_NO_ERROR;
    {
        // Packing opens a scratch file for each part.
        const ScratchScope scope(book.scratch);
        closed = workbook_close(wb);
    }
    check(closed, "no se pudo escribir el libro");

#ifdef _WIN32
    std::ifstream in(book.file, std::ios::binary);
    if (!in) fail("no se pudo leer el libro");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) fail("no se pudo leer el libro");
#else
    struct stat st {};
    if (fstat(book.fd, &st) != 0) fail(std::string("no se pudo leer el libro (") + std::strerror(errno) + ")");
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        // pread takes its own offset, so the descriptor's current position does not matter and a
        // partial read continues at done.
        const ssize_t n = pread(book.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 means the file ended before the size reported by fstat; without this exit
        // the loop would never finish.
        if (n <= 0) fail(std::string("no se pudo leer el libro (") + std::strerror(errno) + ")");
        done += static_cast<size_t>(n);
    }
#endif
    return bytes;
}

}  // namespace recon
