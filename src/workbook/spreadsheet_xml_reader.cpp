/*
 * Turns an Excel 2003 XML workbook held in memory into raw sheets. The document is parsed whole,
 * then the style table is flattened so that a style id leads straight to one number style, and
 * only then are the worksheets walked row by row. Positions are running counters that Index, merge
 * and Span attributes adjust, and cells go to a builder by zero-based row and column. One budget
 * and one string table serve all sheets of the workbook.
 */
#include "workbook/spreadsheet_xml_reader.h"

#include <pugixml.hpp>

#include <charconv>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "workbook/iso_datetime.h"
#include "workbook/number_format.h"
#include "workbook/raw_sheet_builder.h"
#include "workbook/xml_names.h"

namespace recon {

namespace {

using namespace xml_names;

// How deep a chain of style parents is followed.
constexpr int MAX_STYLE_DEPTH = 16;

// Names are compared exactly, including case, and whatever is not one of them is handed on as a
// format code.
NumberStyle named_format_style(std::string_view format) {
    if (format == "General Date" || format == "Short Date" || format == "Medium Date" || format == "Long Date")
        return NumberStyle::date;
    if (format == "Short Time" || format == "Medium Time" || format == "Long Time") return NumberStyle::time_only;
    if (format == "General" || format == "General Number" || format == "Fixed" || format == "Standard" ||
        format == "Percent" || format == "Scientific" || format == "Currency" || format == "Euro Currency" ||
        format == "Yes/No" || format == "True/False" || format == "On/Off")
        return NumberStyle::general;
    return classify_number_format(format);
}

struct Style {
    std::string parent;
    // Tells a style without a NumberFormat from one whose format is general: the first takes its
    // parent's format, the second hides it.
    bool has_format = false;
    NumberStyle style = NumberStyle::general;
};

std::unordered_map<std::string, NumberStyle> read_styles(const pugi::xml_node& workbook) {
    std::unordered_map<std::string, Style> raw;
    for (pugi::xml_node s = child(child(workbook, "Styles"), "Style"); s; s = s.next_sibling()) {
        if (!is(s, "Style")) continue;
        Style st;
        st.parent = attr(s, "Parent").value();
        if (pugi::xml_node nf = child(s, "NumberFormat")) {
            st.has_format = true;
            st.style = named_format_style(attr(nf, "Format").value());
        }
        raw[attr(s, "ID").value()] = std::move(st);
    }
    std::unordered_map<std::string, NumberStyle> out;
    for (const auto& [id, st] : raw) {
        const Style* at = &st;
        // Climbs to the nearest ancestor that sets a format: if s2 has parent s1 and only s1 holds
        // "Short Date", one step makes s2 a date. The depth limit also ends a loop of styles that
        // name each other as parent; those come out as general.
        for (int depth = 0; at && !at->has_format && depth < MAX_STYLE_DEPTH; ++depth) {
            auto it = raw.find(at->parent);
            at = it == raw.end() ? nullptr : &it->second;
        }
        out[id] = at && at->has_format ? at->style : NumberStyle::general;
    }
    return out;
}

// std::from_chars takes neither leading blanks nor a plus sign, so both are stripped. The whole
// text must be used up: "12abc" fails, and so does "1e999", too large for a double. The caller
// then keeps such text as it stands.
bool read_number(std::string_view s, double& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '+')) s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

void read_cell(const pugi::xml_node& cell, uint64_t row, uint64_t col, NumberStyle style,
               RawSheetBuilder& builder) {
    pugi::xml_node data = child(cell, "Data");
    // A cell without Data stores nothing, but the caller still counts its column and its merge.
    if (!data) return;
    const std::string_view type = attr(data, "Type").value();
    const std::string text = text_under(data);
    if (type == "Number") {
        double v = 0;
        if (read_number(text, v)) builder.number(row, col, v, style);
        else if (!text.empty()) builder.text(row, col, text);
    } else if (type == "DateTime") {
        if (std::optional<double> serial = iso_datetime_serial(text)) {
            // Only a time or duration style is kept; under general the serial would pass for a
            // plain number, so it is marked as a date.
            const bool clock = style == NumberStyle::time_only || style == NumberStyle::duration;
            builder.number(row, col, *serial, clock ? style : NumberStyle::date);
        } else if (!text.empty()) {
            builder.text(row, col, text);
        }
    } else if (type == "Boolean") {
        builder.boolean(row, col, text == "1" || text == "true" || text == "TRUE");
    } else if (type == "Error") {
        builder.error(row, col);
    } else if (!text.empty()) {
        if (text.size() > MAX_CELL_TEXT_CHARS) throw std::runtime_error("Una celda del libro XML tiene demasiado texto.");
        builder.text(row, col, text);
    }
}

RawSheet read_worksheet(const pugi::xml_node& ws, size_t number,
                        const std::unordered_map<std::string, NumberStyle>& styles, ReadBudget& budget,
                        SharedStrings& shared) {
    RawSheetBuilder builder(budget, shared);
    std::string name = attr(ws, "Name").value();
    builder.sheet.name = name.empty() ? "Hoja" + std::to_string(number) : name;
    auto style_of = [&](const pugi::xml_node& n) {
        auto it = styles.find(attr(n, "StyleID").value());
        return it == styles.end() ? NumberStyle::general : it->second;
    };
    uint64_t row = 0;
    for (pugi::xml_node r = child(child(ws, "Table"), "Row"); r; r = r.next_sibling()) {
        if (!is(r, "Row")) continue;
        // Index counts from 1, so 5 sets row 4; 0, the fallback passed here, leaves the running
        // position alone.
        if (uint64_t index = uint_attr(r, "Index", 0)) row = index - 1;
        if (row >= MAX_GRID_ROWS) throw std::runtime_error("Una hoja del libro XML tiene demasiadas filas.");
        uint64_t col = 0;
        for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
            if (!is(c, "Cell")) continue;
            if (uint64_t index = uint_attr(c, "Index", 0)) col = index - 1;
            if (col >= MAX_GRID_COLS) throw std::runtime_error("Una hoja del libro XML tiene demasiadas columnas.");
            read_cell(c, row, col, style_of(c), builder);
            // Capped before any adding, so that a huge attribute cannot wrap the 64-bit sums
            // below.
            const uint64_t across = std::min<uint64_t>(uint_attr(c, "MergeAcross", 0), MAX_GRID_COLS);
            const uint64_t down = std::min<uint64_t>(uint_attr(c, "MergeDown", 0), MAX_GRID_ROWS);
            if (across || down) {
                MergeRange m;
                m.first_row = static_cast<uint32_t>(row);
                m.first_col = static_cast<uint32_t>(col);
                m.last_row = static_cast<uint32_t>(std::min<uint64_t>(row + down, MAX_GRID_ROWS - 1));
                m.last_col = static_cast<uint32_t>(std::min<uint64_t>(col + across, MAX_GRID_COLS - 1));
                builder.sheet.merges.push_back(m);
            }
            // Skips the columns the merge covers: from column 3 with MergeAcross 2 the range ends
            // at 5 and the next cell lands on 6.
            col += 1 + across;
        }
        // Span counts the further rows this one stands for, so row 4 with Span 2 is followed by
        // row 7. The cells are stored for the first row alone.
        row += 1 + std::min<uint64_t>(uint_attr(r, "Span", 0), MAX_GRID_ROWS);
    }
    // A member is not moved on return by itself; without std::move the sheet would be copied.
    return std::move(builder.sheet);
}

}  // namespace

std::vector<RawSheet> read_spreadsheet_xml_sheets(std::string_view bytes) {
    if (bytes.size() > MAX_SPREADSHEET_XML_BYTES)
        throw std::runtime_error("El libro XML es demasiado grande (más de " +
                                 std::to_string(MAX_SPREADSHEET_XML_BYTES >> 20) + " MB).");
    pugi::xml_document doc;
    // parse_default drops text nodes made only of white space, so a Data element holding just
    // blanks counts as empty.
    pugi::xml_parse_result res = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default);
    if (!res)
        throw std::runtime_error(std::string("El libro XML de Excel 2003 está dañado (") + res.description() +
                                 ", posición " + std::to_string(res.offset) + ").");
    pugi::xml_node workbook = doc.document_element();
    if (!is(workbook, "Workbook"))
        throw std::runtime_error(
            "El archivo XML no es un libro de Excel 2003 (falta el elemento Workbook). Ábralo en Excel y "
            "guárdelo como libro de Excel (.xlsx).");
    const auto styles = read_styles(workbook);
    ReadBudget budget;
    SharedStrings shared;
    std::vector<RawSheet> sheets;
    // An unnamed sheet is numbered by the worksheets read so far, so the second becomes "Hoja2".
    for (pugi::xml_node ws = child(workbook, "Worksheet"); ws; ws = ws.next_sibling())
        if (is(ws, "Worksheet")) sheets.push_back(read_worksheet(ws, sheets.size() + 1, styles, budget, shared));
    if (sheets.empty()) throw std::runtime_error("El libro XML de Excel 2003 no tiene ninguna hoja.");
    return sheets;
}

}  // namespace recon
