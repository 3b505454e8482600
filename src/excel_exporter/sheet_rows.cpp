/*
 * Turns cells into worksheet XML one row at a time and appends it to the scratch file of a
 * libxlsxwriter worksheet, in place of the library's own cell writers. The write functions collect
 * cells in the held row; touching another row turns the held one into markup in an output buffer,
 * which goes to the file in large blocks. Row order is not checked here, so callers must move
 * downwards, and rows_flush must follow the last write. The worksheet's extent and merge list are
 * updated directly, because the library reads them when it closes the workbook.
 */
#include "excel_exporter/sheet_rows.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace recon {

namespace {

// Finished rows are handed to the file in blocks of about this size.
constexpr size_t HANDOVER_BYTES = size_t{1} << 16;

void append_unsigned(std::string& out, uint32_t n) {
    // A uint32_t has at most 10 digits, so the conversion cannot run out of room.
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

// "A", "B", ... "Z", "AA", ... for a 0-based column.
size_t column_name(char (&name)[4], uint16_t col) {
    // The letters come out last first and are then turned round. The result has no terminating
    // null, so callers must use the returned length.
    char reversed[4];
    size_t n = 0;
    unsigned rest = col + 1u;
    while (rest > 0 && n < sizeof reversed) {
        reversed[n++] = static_cast<char>('A' + (rest - 1) % 26);
        rest = (rest - 1) / 26;
    }
    for (size_t i = 0; i < n; ++i) name[i] = reversed[n - 1 - i];
    return n;
}

// Carriage return is included: an XML reader would turn a raw one into a line feed, so "a\rb" is
// stored as "a_x000D_b".
bool is_escaped_control(unsigned char c) { return c >= 0x01 && c < 0x20 && c != '\t' && c != '\n'; }

bool needs_escape(unsigned char c) { return c == '&' || c == '<' || c == '>' || is_escaped_control(c); }

// Control characters other than tab and line feed as "_xHHHH_" (as
// libxlsxwriter stores them in inline texts when `controls` is set), then
// the XML escapes of element text.
void append_escaped(std::string& out, std::string_view text, bool controls) {
    // Start of the stretch not yet copied. Plain text is copied in whole stretches: for "a<b", "a"
    // is added when "<" is met, then "&lt;", and the "b" after the loop. Bytes of multi-byte UTF-8
    // characters never match an escape, so they pass through intact.
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!needs_escape(c) || (!controls && is_escaped_control(c))) continue;
        out.append(text, run, i - run);
        run = i + 1;
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: {
                char code[8];
                // The code is seven characters long, which with the terminating null exactly fills
                // the buffer.
                std::snprintf(code, sizeof code, "_x%04X_", c);
                out += code;
            }
        }
    }
    out.append(text, run, text.size() - run);
}

// isspace() in the C locale.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void start_row(SheetRows& rows, uint32_t row) {
    rows.holding = true;
    rows.row = row;
    rows.height_set = false;
    rows.height = LXW_DEF_ROW_HEIGHT;
    rows.hidden = false;
    // Cells refer to their text by offset into texts, so both are emptied together. Clearing keeps
    // the capacity, and later rows can reuse the memory.
    rows.cells.clear();
    rows.texts.clear();
}

void append_cell_start(std::string& out, const char* ref, size_t ref_size, int32_t style) {
    out += "<c r=\"";
    out.append(ref, ref_size);
    out += '"';
    // Style 0 is the default cell style, so the attribute is left out.
    if (style != 0) {
        out += " s=\"";
        append_unsigned(out, static_cast<uint32_t>(style));
        out += '"';
    }
}

// Writes the held row into `out`, in column order.
void finish_row(SheetRows& rows) {
    if (!rows.holding) return;
    // Marks the row as done, so finishing again, as a repeated flush would, does not write it
    // twice.
    rows.holding = false;
    if (rows.cells.empty() && !rows.height_set) return;
    std::string& out = rows.out;
    char ref[16];
    // Three letters are enough because check_cell in the report writer stops columns at XFD. The
    // digits stay in place for the whole row while each cell puts its letters right before them.
    char* const row_digits = ref + 3;  // room for the column letters before
    const size_t row_size =
        static_cast<size_t>(std::to_chars(row_digits, ref + sizeof ref, rows.row + 1).ptr - row_digits);

    out += "<row r=\"";
    out.append(row_digits, row_size);
    out += '"';
    // A height equal to the default needs no attributes. A hidden row holds the worksheet's
    // default height, so it normally gets only the hidden attribute.
    const bool custom_height = rows.height != LXW_DEF_ROW_HEIGHT;
    if (custom_height) {
        out += " ht=\"";
        append_number_text(out, rows.height);
        out += '"';
    }
    if (rows.hidden) out += " hidden=\"1\"";
    if (custom_height) out += " customHeight=\"1\"";
    if (rows.cells.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    // Cells of a row must appear in ascending column order in the file. Rows filled from left to
    // right already do, and the check spares them the sort.
    if (!std::is_sorted(rows.cells.begin(), rows.cells.end(),
                        [](const SheetRows::Cell& a, const SheetRows::Cell& b) { return a.col < b.col; }))
        std::sort(rows.cells.begin(), rows.cells.end(),
                  [](const SheetRows::Cell& a, const SheetRows::Cell& b) { return a.col < b.col; });
    for (const SheetRows::Cell& cell : rows.cells) {
        char letters[4];
        const size_t letter_count = column_name(letters, cell.col);
        // For column index 27 in row 12, the two letters go two places before the digits and name
        // points at "AB12".
        char* const name = row_digits - letter_count;
        std::copy(letters, letters + letter_count, name);
        const size_t name_size = letter_count + row_size;
        // libxlsxwriter assigns the index the first time it is asked for, based on the format's
        // properties at that moment.
        const int32_t style = cell.format ? lxw_format_get_xf_index(cell.format) : 0;
        append_cell_start(out, name, name_size, style);
        const std::string_view text(rows.texts.data() + cell.text_at, cell.text_size);
        switch (cell.kind) {
            case SheetRows::Kind::number:
                out += "><v>";
                append_number_text(out, cell.number);
                out += "</v></c>";
                break;
            case SheetRows::Kind::text:
                // Texts are stored in the cell itself rather than in a shared string table.
                // Without the preserve attribute, a reader may drop spaces at either end.
                out += cell.preserve_space ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                           : " t=\"inlineStr\"><is><t>";
                out += text;
                out += "</t></is></c>";
                break;
            case SheetRows::Kind::blank: out += "/>"; break;
            case SheetRows::Kind::boolean:
                out += cell.number != 0.0 ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
                break;
            case SheetRows::Kind::formula:
                out += "><f>";
                out += text;
                out += "</f><v>";
                append_number_text(out, cell.number);
                out += "</v></c>";
                break;
        }
    }
    out += "</row>";
}

bool hand_over(SheetRows& rows) {
    if (rows.out.empty()) return true;
    const size_t written = std::fwrite(rows.out.data(), 1, rows.out.size(), rows.worksheet->file);
    const bool ok = written == rows.out.size();
    // The buffer is emptied even after a failed write, so it cannot keep growing. The caller has
    // to keep the failure.
    rows.out.clear();
    return ok;
}

// Holds `row`, writing out the row held before when it is another.
void hold_row(SheetRows& rows, uint32_t row) {
    if (rows.holding && row == rows.row) return;
    finish_row(rows);
    // hand_over stands first so that it runs even after an earlier failure, and that failure is
    // kept until rows_flush reports it.
    if (rows.out.size() >= HANDOVER_BYTES) rows.failed = !hand_over(rows) || rows.failed;
    start_row(rows, row);
}

// The cell of the held row at that column, the row started when it is a
// later one.
SheetRows::Cell& cell_at(SheetRows& rows, uint32_t row, uint16_t col) {
    hold_row(rows, row);
    widen_extent(rows.worksheet, row, col);
    if (rows.cells.empty() || rows.cells.back().col < col) return rows.cells.emplace_back();
    for (SheetRows::Cell& cell : rows.cells)
        if (cell.col == col) return cell = SheetRows::Cell{};
    return rows.cells.emplace_back();
}

}  // namespace

void append_number_text(std::string& out, double value) {
    char text[32];
    // Sixteen significant digits hide the usual rounding noise: 0.1 + 0.2 is written as "0.3", and
    // 12500.0 as "12500". Callers must pass finite values, since a number cell cannot hold "inf"
    // or "nan".
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 16).ptr;
    for (char* p = text; p != end; ++p)
        if (*p == 'e') *p = 'E';
    out.append(text, end);
}

void widen_extent(lxw_worksheet* ws, uint32_t row, uint16_t col) {
    // The minimums start at the sheet limits, so the first cell sets them. libxlsxwriter takes an
    // untouched extent to mean an empty sheet and would leave out the rows written here.
    if (row < ws->dim_rowmin) ws->dim_rowmin = row;
    if (row > ws->dim_rowmax) ws->dim_rowmax = row;
    if (col < ws->dim_colmin) ws->dim_colmin = col;
    if (col > ws->dim_colmax) ws->dim_colmax = col;
}

void rows_write_text(SheetRows& rows, uint32_t row, uint16_t col, std::string_view text, lxw_format* format) {
    SheetRows::Cell& cell = cell_at(rows, row, col);
    cell.col = col;
    cell.kind = SheetRows::Kind::text;
    cell.format = format;
    // An offset rather than a pointer, because texts may move in memory as later cells of the row
    // add to it.
    cell.text_at = rows.texts.size();
    append_escaped(rows.texts, text, true);
    cell.text_size = rows.texts.size() - cell.text_at;
    // The test looks at the escaped text, so a leading carriage return, by now "_x000D_", does not
    // count as a space, while a tab or line feed does.
    cell.preserve_space =
        cell.text_size > 0 && (is_space(rows.texts[cell.text_at]) || is_space(rows.texts.back()));
}

void rows_write_number(SheetRows& rows, uint32_t row, uint16_t col, double value, lxw_format* format) {
    SheetRows::Cell& cell = cell_at(rows, row, col);
    cell.col = col;
    cell.kind = SheetRows::Kind::number;
    cell.format = format;
    cell.number = value;
}

void rows_write_boolean(SheetRows& rows, uint32_t row, uint16_t col, bool value, lxw_format* format) {
    SheetRows::Cell& cell = cell_at(rows, row, col);
    cell.col = col;
    cell.kind = SheetRows::Kind::boolean;
    cell.format = format;
    cell.number = value ? 1.0 : 0.0;
}

void rows_write_blank(SheetRows& rows, uint32_t row, uint16_t col, lxw_format* format) {
    SheetRows::Cell& cell = cell_at(rows, row, col);
    cell.col = col;
    cell.kind = SheetRows::Kind::blank;
    cell.format = format;
}

void rows_write_formula(SheetRows& rows, uint32_t row, uint16_t col, std::string_view formula, double result,
                        lxw_format* format) {
    SheetRows::Cell& cell = cell_at(rows, row, col);
    cell.col = col;
    cell.kind = SheetRows::Kind::formula;
    cell.format = format;
    cell.number = result;
    cell.text_at = rows.texts.size();
    // Formulas get only the XML escapes: A1<B1 becomes A1&lt;B1, and control characters stay as
    // they are.
    append_escaped(rows.texts, formula, false);
    cell.text_size = rows.texts.size() - cell.text_at;
}

void rows_set_height(SheetRows& rows, uint32_t row, double points) {
    hold_row(rows, row);
    // As libxlsxwriter does: the row, at the leftmost column written so far.
    lxw_worksheet* ws = rows.worksheet;
    widen_extent(ws, row, ws->dim_colmin != LXW_COL_MAX ? ws->dim_colmin : 0);
    // Lets the row be written even if it never receives a cell.
    rows.height_set = true;
    rows.hidden = points == 0;
    rows.height = points == 0 ? ws->default_row_height : points;
}

bool rows_add_merge(SheetRows& rows, uint32_t row, uint16_t first_col, uint16_t last_col) {
    lxw_worksheet* ws = rows.worksheet;
    auto* range = static_cast<lxw_merged_range*>(std::calloc(1, sizeof(lxw_merged_range)));
    if (!range) return false;
    // Only the far end is added to the extent here; the first column is covered when its own cell
    // is written.
    widen_extent(ws, row, last_col);
    range->first_row = row;
    range->last_row = row;
    range->first_col = first_col;
    range->last_col = last_col;
    // Owned by the worksheet from here, which releases it with free().
    STAILQ_INSERT_TAIL(ws->merged_ranges, range, list_pointers);
    ++ws->merged_range_count;
    return true;
}

bool rows_flush(SheetRows& rows) {
    finish_row(rows);
    // hand_over runs before the flag is read, so the last block is written even when an earlier
    // one failed, and the result covers all blocks of the sheet.
    return hand_over(rows) && !rows.failed;
}

}  // namespace recon
