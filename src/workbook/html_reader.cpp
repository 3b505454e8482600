#include "workbook/html_reader.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "workbook/amount_text.h"
#include "workbook/csv_reader.h"
#include "workbook/raw_sheet_builder.h"
#include "workbook/text_decoding.h"

namespace recon {

namespace {

// Bytes searched for a meta charset.
constexpr size_t META_SEARCH_BYTES = 64 * 1024;
// The largest spans HTML itself allows.
constexpr uint64_t MAX_COLSPAN = 1000;
constexpr uint64_t MAX_ROWSPAN = 65534;

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

size_t find_ci(std::string_view hay, std::string_view needle, size_t from) {
    for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && lower(hay[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

bool is_element(const xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>(name));
}

// A span attribute: its leading digits, 1 when absent, zero or unreadable.
uint64_t span_of(xmlNode* cell, const char* attr, uint64_t cap) {
    xmlChar* v = xmlGetProp(cell, reinterpret_cast<const xmlChar*>(attr));
    if (!v) return 1;
    uint64_t n = 0;
    const char* p = reinterpret_cast<const char*>(v);
    while (*p == ' ') ++p;
    for (; *p >= '0' && *p <= '9' && n <= cap; ++p) n = n * 10 + static_cast<uint64_t>(*p - '0');
    xmlFree(v);
    return n == 0 ? 1 : std::min(n, cap);
}

bool is_html_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Appends text with runs of white space collapsed to one blank.
void append_collapsed(std::string& out, const char* text) {
    for (const char* p = text; *p; ++p) {
        if (is_html_blank(*p)) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += *p;
        }
    }
}

// Removes blanks and no-break spaces at both ends (an "&nbsp;" cell is empty).
void trim_cell(std::string& s) {
    auto blank_prefix = [&](size_t i) -> size_t {
        if (i < s.size() && is_html_blank(s[i])) return 1;
        if (s.compare(i, 2, "\xC2\xA0") == 0) return 2;
        return 0;
    };
    size_t b = 0;
    for (size_t n; (n = blank_prefix(b)) > 0;) b += n;
    size_t e = s.size();
    while (e > b) {
        if (is_html_blank(s[e - 1])) --e;
        else if (e - b >= 2 && s.compare(e - 2, 2, "\xC2\xA0") == 0) e -= 2;
        else break;
    }
    s = s.substr(b, e - b);
}

// The text of a cell, without the text of tables nested in it; line breaks
// and block boundaries become blanks.
std::string cell_text(xmlNode* cell) {
    std::string out;
    std::vector<xmlNode*> stack;
    for (xmlNode* c = cell->last; c; c = c->prev) stack.push_back(c);
    while (!stack.empty()) {
        xmlNode* n = stack.back();
        stack.pop_back();
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            if (n->content) append_collapsed(out, reinterpret_cast<const char*>(n->content));
            continue;
        }
        if (n->type != XML_ELEMENT_NODE || is_element(n, "table") || is_element(n, "script") ||
            is_element(n, "style"))
            continue;
        if (is_element(n, "br") || is_element(n, "p") || is_element(n, "div") || is_element(n, "li")) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        }
        for (xmlNode* c = n->last; c; c = c->prev) stack.push_back(c);
    }
    trim_cell(out);
    return out;
}

// The rows of a table in order: <tr> elements under it (through thead,
// tbody, tfoot), not those of nested tables.
std::vector<xmlNode*> table_rows(xmlNode* table) {
    std::vector<xmlNode*> rows, stack;
    for (xmlNode* c = table->last; c; c = c->prev) stack.push_back(c);
    while (!stack.empty()) {
        xmlNode* n = stack.back();
        stack.pop_back();
        if (n->type != XML_ELEMENT_NODE || is_element(n, "table")) continue;
        if (is_element(n, "tr")) {
            rows.push_back(n);
            continue;
        }
        for (xmlNode* c = n->last; c; c = c->prev) stack.push_back(c);
    }
    return rows;
}

// Reads one table; returns the number of cells that hold text.
size_t read_table(xmlNode* table, RawSheetBuilder& builder) {
    size_t filled = 0;
    std::vector<uint64_t> pending;  // rows still covered by a rowspan above, per column
    uint64_t row = 0;
    for (xmlNode* tr : table_rows(table)) {
        if (row >= MAX_GRID_ROWS)
            throw std::runtime_error("Una tabla de la página tiene más de " + std::to_string(MAX_GRID_ROWS) +
                                     " filas.");
        std::vector<bool> covered(pending.size());
        for (size_t c = 0; c < pending.size(); ++c)
            if (pending[c] > 0) covered[c] = true, --pending[c];
        uint64_t col = 0;
        for (xmlNode* cell = tr->children; cell; cell = cell->next) {
            if (!is_element(cell, "td") && !is_element(cell, "th")) continue;
            while (col < covered.size() && covered[col]) ++col;
            const uint64_t colspan = span_of(cell, "colspan", MAX_COLSPAN);
            const uint64_t rowspan = span_of(cell, "rowspan", MAX_ROWSPAN);
            if (col + colspan > MAX_GRID_COLS)
                throw std::runtime_error("Una fila de una tabla de la página tiene más de " +
                                         std::to_string(MAX_GRID_COLS) + " columnas.");
            std::string text = cell_text(cell);
            if (!text.empty()) {
                if (text.size() > MAX_CELL_TEXT_CHARS)
                    throw std::runtime_error("Una celda de la página tiene demasiado texto.");
                builder.text(row, col, std::move(text));
                ++filled;
            }
            if (rowspan > 1) {
                if (pending.size() < col + colspan) pending.resize(col + colspan, 0);
                for (uint64_t c = col; c < col + colspan; ++c) pending[c] = std::max(pending[c], rowspan - 1);
            }
            col += colspan;
        }
        ++row;
    }
    return filled;
}

void init_libxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

std::string declared_html_charset(std::string_view bytes) {
    const std::string_view head = bytes.substr(0, META_SEARCH_BYTES);
    for (size_t at = find_ci(head, "<meta", 0); at != std::string_view::npos; at = find_ci(head, "<meta", at + 5)) {
        const size_t end = head.find('>', at);
        const std::string_view tag = head.substr(at, end == std::string_view::npos ? head.size() - at : end - at);
        size_t cs = find_ci(tag, "charset", 0);
        if (cs == std::string_view::npos) continue;
        cs += 7;
        while (cs < tag.size() && (tag[cs] == ' ' || tag[cs] == '=' || tag[cs] == '"' || tag[cs] == '\'')) ++cs;
        size_t stop = cs;
        while (stop < tag.size() && tag[stop] != '"' && tag[stop] != '\'' && tag[stop] != ';' && tag[stop] != ' ' &&
               tag[stop] != '/')
            ++stop;
        if (stop > cs) return std::string(tag.substr(cs, stop - cs));
    }
    return {};
}

std::vector<RawSheet> read_html_sheets(std::string_view bytes) {
    if (bytes.size() > MAX_TEXT_FILE_BYTES)
        throw std::runtime_error("La página HTML es demasiado grande (más de " +
                                 std::to_string(MAX_TEXT_FILE_BYTES >> 20) + " MB).");
    init_libxml();
    const DecodedText decoded = decode_to_utf8(bytes, declared_html_charset(bytes));
    if (decoded.text.size() > static_cast<size_t>(INT32_MAX))
        throw std::runtime_error("La página HTML es demasiado grande.");
    // The text is UTF-8 now; naming the encoding keeps libxml2 from
    // following the page's own (possibly different) meta charset.
    std::unique_ptr<xmlDoc, DocFree> doc(htmlReadMemory(
        decoded.text.data(), static_cast<int>(decoded.text.size()), nullptr, "UTF-8",
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_COMPACT));
    if (!doc) throw std::runtime_error("No se pudo leer la página HTML.");

    std::vector<xmlNode*> tables, stack;
    if (xmlNode* root = xmlDocGetRootElement(doc.get())) stack.push_back(root);
    while (!stack.empty()) {
        xmlNode* n = stack.back();
        stack.pop_back();
        if (n->type != XML_ELEMENT_NODE) continue;
        if (is_element(n, "table")) tables.push_back(n);
        for (xmlNode* c = n->last; c; c = c->prev) stack.push_back(c);
    }

    ReadBudget budget;
    SharedStrings shared;
    std::vector<RawSheet> sheets;
    std::vector<size_t> filled;
    for (size_t t = 0; t < tables.size(); ++t) {
        RawSheetBuilder builder(budget, shared);
        builder.sheet.name = "Tabla " + std::to_string(t + 1);
        const size_t n = read_table(tables[t], builder);
        if (n == 0) continue;
        plain_amount_texts(builder.sheet);
        sheets.push_back(std::move(builder.sheet));
        filled.push_back(n);
    }
    if (sheets.empty())
        throw std::runtime_error(
            tables.empty()
                ? "La página no contiene ninguna tabla. Si la guardó desde el navegador, descargue el extracto del "
                  "home banking con la opción de exportar a Excel o CSV y cargue ese archivo."
                : "Las tablas de la página están vacías. Descargue el extracto del home banking con la opción de "
                  "exportar a Excel o CSV y cargue ese archivo.");
    // The table with the most data is the one the upload uses.
    const size_t main = static_cast<size_t>(std::max_element(filled.begin(), filled.end()) - filled.begin());
    std::rotate(sheets.begin(), sheets.begin() + static_cast<ptrdiff_t>(main),
                sheets.begin() + static_cast<ptrdiff_t>(main) + 1);
    return sheets;
}

}  // namespace recon
