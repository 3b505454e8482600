#include "workbook/ods_reader.h"

#include <pugixml.hpp>

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "workbook/iso_datetime.h"
#include "workbook/raw_sheet_builder.h"
#include "workbook/xml_names.h"
#include "workbook/zip_package.h"
#include "workbook/xml_limits.h"

namespace recon {

namespace {

using namespace xml_names;

constexpr unsigned XML_OPTIONS = pugi::parse_default | pugi::parse_ws_pcdata;
// Cells that repeating a row or a cell with a value may add to a file: a
// few bytes of XML must not unfold into millions of cells.
constexpr uint64_t MAX_REPEATED_VALUE_CELLS = 1'000'000;

[[noreturn]] void fail(const std::string& msg) { throw std::runtime_error(msg); }

void parse_part(pugi::xml_document& doc, const std::string& xml, const char* part) {
    pugi::xml_parse_result res = doc.load_buffer(xml.data(), xml.size(), XML_OPTIONS);
    if (!res) fail(std::string("La hoja de cálculo .ods está dañada: XML inválido en ") + part + " (" +
                   res.description() + ").");
}

// Cell styles (by name) whose time format runs past 24 hours: their time
// values are durations, every other time value a time of day.
struct DurationStyles {
    std::unordered_set<std::string> data_styles;             // number:time-style names
    std::unordered_map<std::string, std::string> cell_style;  // style:style name -> data style name

    void collect(const pugi::xml_node& root) {
        std::vector<pugi::xml_node> stack{root};
        while (!stack.empty()) {
            pugi::xml_node n = stack.back();
            stack.pop_back();
            if (is(n, "time-style")) {
                if (std::string_view(attr(n, "truncate-on-overflow").value()) == "false")
                    data_styles.insert(attr(n, "name").value());
                continue;
            }
            if (is(n, "style")) {
                if (const char* ds = attr(n, "data-style-name").value(); *ds)
                    cell_style[attr(n, "name").value()] = ds;
                continue;
            }
            if (is(n, "automatic-styles") || is(n, "styles") || is(n, "document-content") ||
                is(n, "document-styles") || n.type() == pugi::node_document)
                for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) stack.push_back(c);
        }
    }
    bool is_duration(const std::string& style) const {
        auto it = cell_style.find(style);
        return it != cell_style.end() && data_styles.count(it->second);
    }
};

// The text of a cell: its paragraphs joined by line breaks, with the
// spaces, tabs and line breaks that text:s, text:tab and text:line-break stand for.
std::string paragraph_text(const pugi::xml_node& cell) {
    std::string out;
    bool first = true;
    for (pugi::xml_node p = cell.first_child(); p; p = p.next_sibling()) {
        if (!is(p, "p") && !is(p, "h")) continue;
        if (!first) out += '\n';
        first = false;
        std::vector<pugi::xml_node> stack;
        for (pugi::xml_node c = p.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
        while (!stack.empty()) {
            pugi::xml_node n = stack.back();
            stack.pop_back();
            if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
                out += n.value();
            } else if (is(n, "s")) {
                out.append(std::min<uint64_t>(uint_attr(n, "c", 1), 1024), ' ');
            } else if (is(n, "tab")) {
                out += '\t';
            } else if (is(n, "line-break")) {
                out += '\n';
            } else if (!is(n, "annotation") && !is(n, "note")) {
                for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
            }
            if (out.size() > MAX_CELL_TEXT_CHARS) fail("Una celda de la hoja .ods tiene demasiado texto.");
        }
    }
    return out;
}

bool read_double(std::string_view s, double& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// What a value cell holds, read once for every place it repeats to.
struct CellValue {
    RawKind kind = RawKind::text;
    double number = 0;
    NumberStyle style = NumberStyle::general;
    bool boolean = false;
    std::string text;  // empty: nothing to place
};

// One cell's value, as builder calls.
struct CellReader {
    const DurationStyles& durations;
    RawSheetBuilder& builder;

    // Whether the cell holds any value.
    static bool holds_value(const pugi::xml_node& cell) {
        return attr(cell, "value-type") || child(cell, "p") || child(cell, "h");
    }

    CellValue value(const pugi::xml_node& cell, const std::string& style) const {
        CellValue v;
        const std::string_view type = attr(cell, "value-type").value();
        auto as_number = [&v](double n, NumberStyle s) {
            v.kind = RawKind::number;
            v.number = n;
            v.style = s;
            return v;
        };
        if (type == "float" || type == "percentage" || type == "currency") {
            double n = 0;
            if (read_double(attr(cell, "value").value(), n)) return as_number(n, NumberStyle::general);
        } else if (type == "date") {
            if (auto serial = iso_datetime_serial(attr(cell, "date-value").value()))
                return as_number(*serial, NumberStyle::date);
        } else if (type == "time") {
            if (auto days = iso_duration_days(attr(cell, "time-value").value()))
                return as_number(*days, durations.is_duration(style) ? NumberStyle::duration : NumberStyle::time_only);
        } else if (type == "boolean") {
            v.kind = RawKind::boolean;
            v.boolean = std::string_view(attr(cell, "boolean-value").value()) == "true";
            return v;
        }
        // Strings, and values whose attribute is missing or unreadable: the
        // text shown.
        v.text = attr(cell, "string-value") ? std::string(attr(cell, "string-value").value()) : paragraph_text(cell);
        return v;
    }

    void put(const CellValue& v, uint64_t row, uint64_t col) {
        switch (v.kind) {
            case RawKind::number: return builder.number(row, col, v.number, v.style);
            case RawKind::boolean: return builder.boolean(row, col, v.boolean);
            default:
                if (!v.text.empty()) builder.text(row, col, v.text);
        }
    }
};

// Rows of a table in order, through header-rows, row-groups and rows
// containers.
std::vector<pugi::xml_node> table_rows(const pugi::xml_node& table) {
    std::vector<pugi::xml_node> rows, stack;
    for (pugi::xml_node c = table.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        if (is(n, "table-row")) rows.push_back(n);
        else if (is(n, "table-header-rows") || is(n, "table-row-group") || is(n, "table-rows"))
            for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
    }
    return rows;
}

// Default cell style of each column (table:table-column), expanded up to
// the grid's width where it matters.
std::vector<std::string> column_styles(const pugi::xml_node& table) {
    std::vector<std::string> out;
    std::vector<pugi::xml_node> stack;
    for (pugi::xml_node c = table.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        if (is(n, "table-column")) {
            const uint64_t repeat = std::min<uint64_t>(uint_attr(n, "number-columns-repeated", 1), MAX_GRID_COLS);
            const std::string style = attr(n, "default-cell-style-name").value();
            for (uint64_t i = 0; i < repeat && out.size() < MAX_GRID_COLS; ++i) out.push_back(style);
        } else if (is(n, "table-header-columns") || is(n, "table-column-group") || is(n, "table-columns")) {
            for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
        }
    }
    return out;
}

// A cell of a row that holds a value, where it starts and how many times
// it repeats across.
struct ValueRun {
    pugi::xml_node cell;
    std::string style;
    uint64_t col, repeat;
    std::optional<CellValue> value;  // read at its first place
    std::string value_style;         // the style it was read with
};

// The runs of value cells of one row element, read once however many times
// the row repeats: empty and covered cells only move the column, and a row
// of a few value cells among thousands of empty ones repeated a million
// times must cost its values, not its elements.
std::vector<ValueRun> row_value_runs(const pugi::xml_node& row) {
    std::vector<ValueRun> runs;
    uint64_t col = 0;
    for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
        const bool covered = is(c, "covered-table-cell");
        if (!covered && !is(c, "table-cell")) continue;
        const uint64_t repeat = std::max<uint64_t>(1, uint_attr(c, "number-columns-repeated", 1));
        if (covered || !CellReader::holds_value(c)) {
            col += std::min<uint64_t>(repeat, MAX_GRID_COLS);
            continue;
        }
        runs.push_back({c, attr(c, "style-name").value(), col, repeat, std::nullopt, {}});
        // A run that reaches past the last column stops the reading there.
        col += std::min<uint64_t>(repeat, MAX_GRID_COLS);
    }
    return runs;
}

RawSheet read_table(const pugi::xml_node& table, size_t number, const DurationStyles& durations,
                    ReadBudget& budget, SharedStrings& shared, uint64_t& repeated) {
    auto count_repeats = [&](uint64_t extra) {
        repeated += extra;
        if (repeated > MAX_REPEATED_VALUE_CELLS)
            fail("La hoja de cálculo .ods repite demasiadas celdas con datos para leerla.");
    };
    RawSheetBuilder builder(budget, shared);
    const std::string name = attr(table, "name").value();
    builder.sheet.name = name.empty() ? "Hoja" + std::to_string(number) : name;
    const std::vector<std::string> col_styles = column_styles(table);
    CellReader reader{durations, builder};
    uint64_t row = 0;
    for (const pugi::xml_node& r : table_rows(table)) {
        const uint64_t row_repeat = std::max<uint64_t>(1, uint_attr(r, "number-rows-repeated", 1));
        std::vector<ValueRun> runs = row_value_runs(r);
        if (runs.empty()) {
            // Blank rows, however many are repeated, only move the position.
            row += std::min<uint64_t>(row_repeat, MAX_GRID_ROWS);
            continue;
        }
        for (uint64_t k = 0; k < row_repeat; ++k, ++row) {
            if (row >= MAX_GRID_ROWS) fail("Una hoja de la hoja de cálculo .ods tiene demasiadas filas.");
            for (ValueRun& run : runs) {
                for (uint64_t i = 0; i < run.repeat; ++i) {
                    const uint64_t col = run.col + i;
                    if (col >= MAX_GRID_COLS) fail("Una hoja de la hoja de cálculo .ods tiene demasiadas columnas.");
                    if (k > 0 || i > 0) count_repeats(1);
                    const std::string& s = run.style.empty() && col < col_styles.size() ? col_styles[col] : run.style;
                    // The value depends on the cell and its style alone.
                    if (!run.value || run.value_style != s) {
                        run.value = reader.value(run.cell, s);
                        run.value_style = s;
                    }
                    reader.put(*run.value, row, col);
                }
            }
        }
    }
    return std::move(builder.sheet);
}

}  // namespace

std::vector<RawSheet> read_ods_sheets(std::string_view bytes) {
    std::string why;
    std::optional<ZipPackage> pkg = open_zip_package(bytes, &why);
    if (!pkg) fail("La hoja de cálculo .ods no se puede abrir: no es un paquete ZIP válido.");
    if (std::optional<std::string> manifest = read_zip_entry(*pkg, "META-INF/manifest.xml", PartRole::content_types);
        manifest && manifest->find("encryption-data") != std::string::npos)
        fail("La hoja de cálculo .ods está protegida con contraseña. Ábrala en LibreOffice, quite la contraseña "
             "(Archivo > Propiedades > Seguridad) o guárdela sin contraseña, y vuelva a cargarla.");
    if (std::optional<std::string> mime = read_zip_entry(*pkg, "mimetype", PartRole::content_types);
        mime && mime->rfind("application/vnd.oasis.opendocument.spreadsheet", 0) != 0)
        fail("El documento OpenDocument no es una hoja de cálculo (" + *mime +
             "). Cargue la planilla exportada como .ods, .xlsx o CSV.");
    std::optional<std::string> content = read_zip_entry(*pkg, "content.xml", PartRole::sheet);
    if (!content) fail("La hoja de cálculo .ods no tiene contenido (falta content.xml).");

    DurationStyles durations;
    if (std::optional<std::string> styles = read_zip_entry(*pkg, "styles.xml", PartRole::styles)) {
        check_xml_limits(*styles, "styles.xml", XmlLimits{500000, 64});
        pugi::xml_document sdoc;
        if (sdoc.load_buffer(styles->data(), styles->size(), XML_OPTIONS)) durations.collect(sdoc);
    }
    // The whole content is one document: its tree is bounded before it is built.
    check_xml_limits(*content, "content.xml", XmlLimits{4000000, 64});
    pugi::xml_document doc;
    parse_part(doc, *content, "content.xml");
    content.reset();
    durations.collect(doc);

    pugi::xml_node spreadsheet = child(child(doc.document_element(), "body"), "spreadsheet");
    if (!spreadsheet) fail("El documento OpenDocument no contiene una hoja de cálculo.");
    ReadBudget budget;
    SharedStrings shared;
    uint64_t repeated = 0;
    std::vector<RawSheet> sheets;
    for (pugi::xml_node t = spreadsheet.first_child(); t; t = t.next_sibling())
        if (is(t, "table")) sheets.push_back(read_table(t, sheets.size() + 1, durations, budget, shared, repeated));
    return sheets;
}

}  // namespace recon
