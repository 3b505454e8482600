// Reading a workbook file into a SheetSet: choosing the reader by name and by
// content, the second attempt, header-row detection and name trimming.
#include "workbook/workbook_reader.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "workbook/raw_sheet.h"
#include "workbook/unique_names.h"
#include "workbook/csv_reader.h"
#include "workbook/html_reader.h"
#include "workbook/ods_reader.h"
#include "workbook/spreadsheet_xml_reader.h"
#include "workbook/unreadable_file.h"
#include "workbook/utf8_path.h"
#include "workbook/workbook_format.h"
#include "workbook/xls_reader.h"
#include "workbook/xlsb_reader.h"
#include "workbook/xlsx_reader.h"

namespace recon {

namespace {

// Largest workbook file read from a path.
constexpr uint64_t MAX_WORKBOOK_FILE_BYTES = 2ULL << 30;

// Rows examined for a header row lower down, and the words that mark one.
constexpr size_t HEADER_SEARCH_ROWS = 10;
constexpr std::array<std::string_view, 10> HEADER_KEYWORDS = {
    "fecha", "date", "comp", "importe", "total", "cliente", "nombre", "saldo", "debe", "precio"};

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::vector<RawSheet> read_raw_sheets(WorkbookFormat format, std::string_view bytes) {
    switch (format) {
        case WorkbookFormat::xlsx: return read_xlsx_sheets(bytes);
        case WorkbookFormat::xls: return read_xls_sheets(bytes);
        case WorkbookFormat::xlsb: return read_xlsb_sheets(bytes);
        case WorkbookFormat::ods: return read_ods_sheets(bytes);
        case WorkbookFormat::spreadsheet_xml: return read_spreadsheet_xml_sheets(bytes);
        case WorkbookFormat::html: return read_html_sheets(bytes);
        case WorkbookFormat::csv: return read_csv_sheets(bytes);
        case WorkbookFormat::none: break;
    }
    throw std::runtime_error(unreadable_file_message(bytes));
}

bool is_text_format(WorkbookFormat f) {
    return f == WorkbookFormat::csv || f == WorkbookFormat::html || f == WorkbookFormat::spreadsheet_xml;
}

// The extension of a file name, lower-cased, with its point (".xls").
std::string extension_of(const std::string& filename) {
    const size_t dot = filename.find_last_of('.');
    const size_t slash = filename.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return lower_ascii(std::string_view(filename).substr(dot));
}

// White space as Unicode defines it for trimming: the separators (Zs, Zl,
// Zp) and the characters of bidirectional class WS, B or S (tab, line feed,
// carriage return, the information separators and the like).
bool is_unicode_space(UChar32 c) {
    int8_t type = u_charType(c);
    if (type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR) return true;
    UCharDirection dir = u_charDirection(c);
    return dir == U_WHITE_SPACE_NEUTRAL || dir == U_BLOCK_SEPARATOR || dir == U_SEGMENT_SEPARATOR;
}

std::string trim_unicode(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const int32_t len = static_cast<int32_t>(s.size());
    int32_t begin = 0;
    while (begin < len) {
        int32_t i = begin;
        UChar32 c;
        U8_NEXT(p, i, len, c);
        if (c < 0 || !is_unicode_space(c)) break;
        begin = i;
    }
    int32_t end = len;
    while (end > begin) {
        int32_t i = end;
        UChar32 c;
        U8_PREV(p, begin, i, c);
        if (c < 0 || !is_unicode_space(c)) break;
        end = i;
    }
    return std::string(s.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

bool has_header_keyword(const CellValue& v) {
    std::string text = lower_ascii(text_form(v));
    for (std::string_view k : HEADER_KEYWORDS)
        if (text.find(k) != std::string::npos) return true;
    return false;
}

// When many columns are unnamed, a title block probably sits above the real
// header: the first of the leading rows with a header keyword names the
// columns, and it and the rows above it are dropped. Returns which names
// were made up for empty cells.
std::vector<bool> detect_header_row(CellTable& table) {
    const size_t cols = table.column_count();
    std::vector<bool> placeholder(cols, false);
    for (size_t c = 0; c < cols; ++c) placeholder[c] = table.columns[c].rfind("Unnamed:", 0) == 0;
    const size_t unnamed = static_cast<size_t>(std::count(placeholder.begin(), placeholder.end(), true));
    if (!(static_cast<double>(unnamed) > 0.4 * static_cast<double>(cols)) || table.row_count() <= 1)
        return placeholder;

    const size_t examine = std::min(HEADER_SEARCH_ROWS, table.row_count());
    for (size_t r = 0; r < examine; ++r) {
        bool header = false;
        for (size_t c = 0; c < cols && !header; ++c) {
            const CellValue& v = table.raw_cell(r, c);
            header = !is_missing(v) && has_header_keyword(v);
        }
        if (!header) continue;

        // Keep the rows down to the header, as read, for a later choice of
        // another header row.
        table.header_rows.assign(r + 2, std::vector<CellValue>(cols));
        for (size_t c = 0; c < cols; ++c) {
            if (!placeholder[c]) table.header_rows[0][c] = table.columns[c];
            for (size_t k = 0; k <= r; ++k) table.header_rows[k + 1][c] = table.raw_cell(k, c);
        }
        for (size_t c = 0; c < cols; ++c) {
            const CellValue& v = table.raw_cell(r, c);
            std::string name = is_missing(v) ? std::string() : trim_unicode(text_form(v));
            placeholder[c] = name.empty();
            table.columns[c] = name.empty() ? "Col_" + std::to_string(c + 1) : std::move(name);
        }
        table.drop_leading_rows(r + 1);
        break;
    }
    return placeholder;
}

// The sheet's texts go to the table (the grid is dropped next).
CellTable read_sheet_table(RawSheet& raw) {
    CellTable table = build_cell_table_taking_texts(raw);
    std::vector<bool> placeholder = detect_header_row(table);
    for (std::string& name : table.columns) name = trim_unicode(name);
    // Trimming or a detected header row can repeat a name; every column must
    // stay addressable by its name.
    make_unique_names(table.columns, placeholder);
    return table;
}

}  // namespace

SheetSet read_excel_file(std::string_view bytes, const std::string& filename) {
    const WorkbookFormat by_name = workbook_format_by_name(filename);
    const WorkbookFormat by_content = workbook_format_by_content(bytes);
    // A text name (.csv, .txt, .html, .xml) says little about which text it
    // is, and nothing when the bytes are a workbook: the content decides.
    WorkbookFormat first = by_name != WorkbookFormat::none ? by_name : by_content;
    if (is_text_format(by_name) && by_content != WorkbookFormat::none) first = by_content;

    std::vector<RawSheet> raw;
    try {
        raw = read_raw_sheets(first, bytes);
    } catch (const std::exception&) {
        // A wrong extension or a damaged file: once more by content. The same
        // reader would fail the same way, so its error stands.
        if (by_content == first) throw;
        try {
            raw = read_raw_sheets(by_content, bytes);
        } catch (const std::exception& e) {
            // Say what the file really is (an HTML page saved under an .xls
            // name is a common bank export); a file no reader knows gets the
            // message that says so.
            if (!is_text_format(by_content) && by_content != WorkbookFormat::ods) throw;
            const std::string ext = extension_of(filename);
            std::string why = e.what();
            if (why.size() > 1 && why[0] >= 'A' && why[0] <= 'Z' && !(why[1] >= 'A' && why[1] <= 'Z'))
                why[0] = static_cast<char>(why[0] - 'A' + 'a');
            throw std::runtime_error("El archivo" + (ext.empty() ? std::string() : " tiene extensión " + ext + " pero") +
                                     " es " + std::string(describe_workbook_format(by_content)) + ": " + why);
        }
    }

    SheetSet set;
    set.sheets.reserve(raw.size());
    for (RawSheet& sheet : raw) {
        CellTable table = read_sheet_table(sheet);
        for (std::string& w : sheet.warnings) table.notes.warnings.push_back(std::move(w));
        std::string name = std::move(sheet.name);
        sheet = RawSheet{};  // release the grid before the next sheet is built
        set.sheets.emplace_back(std::move(name), std::move(table));
    }
    return set;
}

SheetSet read_excel_file_path(const std::string& path, const std::string& filename) {
    std::error_code ec;
    const std::filesystem::path file = path_from_utf8(path);
    if (!std::filesystem::is_regular_file(file, ec)) throw std::runtime_error("No se pudo abrir el archivo: " + path);
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("No se pudo abrir el archivo: " + path);
    std::streamoff size = in.tellg();
    if (size < 0) throw std::runtime_error("No se pudo leer el archivo: " + path);
    if (static_cast<uint64_t>(size) > MAX_WORKBOOK_FILE_BYTES)
        throw std::runtime_error("El archivo es demasiado grande: " + path);
    std::string bytes(static_cast<size_t>(size), '\0');
    in.seekg(0);
    if (size > 0 && !in.read(bytes.data(), size)) throw std::runtime_error("No se pudo leer el archivo: " + path);
    return read_excel_file(bytes, filename.empty() ? path : filename);
}

}  // namespace recon
