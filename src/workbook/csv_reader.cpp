/*
 * Turns the bytes of a delimited text into a single sheet of text cells. The text is decoded
 * first, then the delimiter is taken from a "sep=" line or chosen by trial splits of the first
 * lines. The same splitter, driven by callbacks, serves both those trials and the full read, so
 * quotes and line breaks count alike in both. Amounts are normalised once all the cells are in
 * place, and the sheet is accepted only if it has two columns, a date and a number.
 */
#include "workbook/csv_reader.h"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>
#include <string>

#include "workbook/amount_text.h"
#include "workbook/raw_sheet_builder.h"
#include "workbook/text_decoding.h"

namespace recon {

namespace {

// Lines examined to choose the delimiter.
constexpr size_t SNIFF_LINES = 200;
// The order settles ties: a later candidate must score strictly higher to replace an earlier one.
constexpr std::array<char, 4> DELIMITERS = {';', '\t', ',', '|'};

// Calls on_field(row, col, text) for every field and on_row(row) after every
// line, reading quotes as CSV does ("" inside quotes is one quote, line
// breaks inside quotes belong to the field). Stops after max_lines lines.
template <typename OnField, typename OnRow>
void split_fields(std::string_view text, char delim, size_t max_lines, OnField on_field, OnRow on_row) {
    // One buffer is reused for successive fields, so a callback that wants to keep the text must
    // copy it before returning.
    std::string field;
    const char stops[] = {delim, '\n', '\r', '\0'};
    size_t row = 0, col = 0, i = 0;
    const size_t n = text.size();
    while (i < n && row < max_lines) {
        field.clear();
        bool quoted = false;
        // A quote opens a quoted field only as its first character; elsewhere it is plain text.
        // For example, "a""b"x is read as a"bx.
        if (text[i] == '"') {
            quoted = true;
            ++i;
            // A quote that is never closed takes in the rest of the text, delimiters and line
            // breaks included.
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        }
        // Unquoted text, or what follows a closing quote, up to the delimiter.
        const size_t stop = std::min(text.find_first_of(stops, i), n);
        field.append(text.substr(i, stop - i));
        i = stop;
        on_field(row, col, field, quoted);
        if (i < n && text[i] == delim) {
            ++i;
            ++col;
            // A delimiter that ends the whole text still has an empty field after it, reported
            // here because the loop will not run again: "a;" gives two fields. Before a line
            // break, the next pass reports that field instead.
            if (i < n) continue;
            on_field(row, col, std::string(), false);
        }
        // End of line: \r\n, \n or \r.
        if (i < n && text[i] == '\r') ++i;
        if (i < n && text[i] == '\n') ++i;
        on_row(row, col + 1);
        ++row;
        col = 0;
    }
}

// How many of the first lines split into the most common number of fields
// (two or more) with this delimiter.
size_t delimiter_score(std::string_view text, char delim, size_t& fields) {
    // Maps a number of fields to how many lines have it. Three lines of 4 fields and one of 2
    // score 3; lines that stay in one piece are not counted, so a delimiter absent from the text
    // scores 0.
    std::map<size_t, size_t> counts;
    split_fields(
        text, delim, SNIFF_LINES, [](size_t, size_t, const std::string&, bool) {},
        [&](size_t, size_t n) {
            if (n >= 2) ++counts[n];
        });
    size_t best = 0;
    fields = 0;
    for (const auto& [n, lines] : counts)
        if (lines > best || (lines == best && n > fields)) best = lines, fields = n;
    return best;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A day, month (or its name) and maybe year separated by "/", "-" or ".", or
// a year first.
bool looks_like_date(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    int groups = 0;
    char sep = 0;
    while (i < s.size()) {
        const size_t start = i;
        while (i < s.size() && is_digit(s[i])) ++i;
        size_t len = i - start;
        // Letters are accepted only in second place, so "02-sep-2025" passes and "sep-02-2025"
        // does not.
        if (len == 0 && groups == 1) {
            // A month by name: "02-sep-2025", "02/SEP/25".
            while (i < s.size() && ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z'))) ++i;
            len = i - start;
            if (len < 3 || len > 10) return false;
        } else if (len == 0 || len > 4) {
            return false;
        }
        ++groups;
        // Reading stops after the third group, so a time behind the date does not matter:
        // "02/09/2025 10:15" passes.
        if (i >= s.size() || groups == 3) break;
        const char c = s[i];
        if (c != '/' && c != '-' && c != '.') break;
        if (sep && c != sep) return false;
        sep = c;
        ++i;
    }
    // Two groups are enough only with a slash: "12/5" counts as a date, while "12.50" and "12-50"
    // do not.
    return groups >= 2 && sep != 0 && (sep == '/' || groups == 3);
}

bool looks_like_number(std::string_view s) {
    // Expects amounts already in point-decimal form, so a comma rules the text out. Dates such as
    // "02-09-2025" pass too, which is why the caller also excludes dates.
    bool digit = false;
    for (char c : s) {
        if (is_digit(c)) digit = true;
        else if (c != '.' && c != '-' && c != ' ') return false;
    }
    return digit;
}

}  // namespace

std::vector<RawSheet> read_csv_sheets(std::string_view bytes) {
    if (bytes.size() > MAX_TEXT_FILE_BYTES)
        throw std::runtime_error("El archivo de texto es demasiado grande (más de " +
                                 std::to_string(MAX_TEXT_FILE_BYTES >> 20) + " MB).");
    DecodedText decoded = decode_to_utf8(bytes);
    // This is only a view, so decoded must stay alive until the fields have been split.
    std::string_view text = decoded.text;

    // Excel's "sep=;" first line names the delimiter.
    char delim = 0;
    // The line must end right after the delimiter, which may be any single byte, not just one of
    // the candidates. Its line break is removed with it, so row 0 is the first line of data.
    if (text.size() >= 5 && (text.substr(0, 4) == "sep=" || text.substr(0, 4) == "SEP=") &&
        (text.size() == 5 || text[5] == '\r' || text[5] == '\n')) {
        delim = text[4];
        text.remove_prefix(5);
        if (!text.empty() && text.front() == '\r') text.remove_prefix(1);
        if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
    }
    // Checked after the "sep=" line is gone, so a file holding nothing else is reported as empty.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        throw std::runtime_error("El archivo de texto está vacío: no contiene ningún movimiento.");
    if (!delim) {
        size_t best = 0;
        for (char d : DELIMITERS) {
            size_t fields = 0;
            const size_t score = delimiter_score(text, d, fields);
            if (score > best) best = score, delim = d;
        }
        if (!delim)
            throw std::runtime_error(
                "El archivo de texto no tiene columnas reconocibles: ninguna línea se divide en columnas con "
                "punto y coma, coma, tabulación ni barra vertical. Expórtelo de nuevo como CSV (separado por "
                "punto y coma o coma) o como libro de Excel.");
    }

    ReadBudget budget;
    SharedStrings shared;
    RawSheetBuilder builder(budget, shared);
    builder.sheet.name = "Hoja1";
    size_t max_cols = 0;
    bool any_date = false, any_number = false;
    split_fields(
        text, delim, SIZE_MAX,
        [&](size_t row, size_t col, const std::string& field, bool quoted) {
            // Empty fields create no cell and are not held to the limits below, but they still
            // count towards the column total passed to on_row.
            if (field.empty()) return;
            if (row >= MAX_GRID_ROWS)
                throw std::runtime_error("El archivo de texto tiene más de " + std::to_string(MAX_GRID_ROWS) +
                                         " líneas; no se puede leer como una hoja.");
            if (col >= MAX_GRID_COLS)
                throw std::runtime_error("Una línea del archivo de texto tiene más de " +
                                         std::to_string(MAX_GRID_COLS) + " columnas.");
            if (field.size() > MAX_CELL_TEXT_CHARS)
                throw std::runtime_error("Un campo del archivo de texto es demasiado largo (línea " +
                                         std::to_string(row + 1) + ").");
            (void)quoted;
            // Dates are looked for in the fields as written, before amounts are rewritten.
            if (!any_date && looks_like_date(field)) any_date = true;
            builder.text(row, col, field);
        },
        [&](size_t, size_t cols) { max_cols = std::max(max_cols, cols); });

    RawSheet& sheet = builder.sheet;
    // Must run before the search for a number: "1.234,56" would be refused for its comma, while
    // its plain form "1234.56" is accepted.
    plain_amount_texts(sheet);
    for (const RawCell& c : sheet.cells)
        if (c.kind == RawKind::text && looks_like_number(sheet.texts[c.text]) && !looks_like_date(sheet.texts[c.text])) {
            any_number = true;
            break;
        }
    if (max_cols < 2 || !any_date || !any_number)
        throw std::runtime_error(
            std::string("El archivo de texto no tiene columnas de fecha e importe reconocibles (") +
            (max_cols < 2 ? "todas las líneas tienen una sola columna"
                          : !any_date ? "ningún campo es una fecha" : "ningún campo es un importe") +
            "). Revise que sea el extracto o el mayor exportado como CSV, o expórtelo como libro de Excel.");
    std::vector<RawSheet> out;
    out.push_back(std::move(sheet));
    return out;
}

}  // namespace recon
