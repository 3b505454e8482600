#include "workbook/html_reader.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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
// Tables a page may hold (layout tables included).
constexpr size_t MAX_TABLES = 10'000;
// Places of a page's tables that spans cover, counted as they are marked and
// as they are stepped over: far more than any statement has, few enough to
// be walked in a fraction of a second.
constexpr uint64_t MAX_SPANNED_PLACES = 20'000'000;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

size_t find_ci(std::string_view hay, std::string_view needle, size_t from) {
    for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && lower(hay[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

bool name_is(const xmlChar* name, const char* want) {
    return xmlStrEqual(name, reinterpret_cast<const xmlChar*>(want));
}

// A span attribute among a start tag's attributes: its leading digits, 1
// when absent, zero or unreadable.
uint64_t span_of(const xmlChar** attrs, const char* attr, uint64_t cap) {
    for (size_t i = 0; attrs && attrs[i]; i += 2) {
        if (!name_is(attrs[i], attr) || !attrs[i + 1]) continue;
        uint64_t n = 0;
        const char* p = reinterpret_cast<const char*>(attrs[i + 1]);
        while (*p == ' ') ++p;
        for (; *p >= '0' && *p <= '9' && n <= cap; ++p) n = n * 10 + static_cast<uint64_t>(*p - '0');
        return n == 0 ? 1 : std::min(n, cap);
    }
    return 1;
}

bool is_html_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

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
    s.erase(e);
    s.erase(0, b);
}

// One table being read: its grid so far, the rows covered by a rowspan
// above, and the cell whose text is being gathered.
struct TableState {
    RawSheetBuilder builder;
    uint64_t row = 0, col = 0;
    bool in_row = false, in_cell = false;
    std::vector<uint64_t> covered_until;  // per column, the first row a rowspan above no longer covers
    uint64_t& spanned_places;             // the page's count of places spans cover
    std::string text;                     // the open cell's text, blanks collapsed
    size_t filled = 0;                    // cells that hold text
    size_t depth = 0;                     // tables open around it when it began

    TableState(ReadBudget& budget, SharedStrings& shared, std::string name, uint64_t& spanned)
        : builder(budget, shared), spanned_places(spanned) {
        builder.sheet.name = std::move(name);
    }

    void start_row() {
        end_row();
        if (row >= MAX_GRID_ROWS)
            throw std::runtime_error("Una tabla de la página tiene más de " + std::to_string(MAX_GRID_ROWS) +
                                     " filas.");
        col = 0;
        in_row = true;
    }
    void count_spanned(uint64_t places) {
        spanned_places += places;
        if (spanned_places > MAX_SPANNED_PLACES)
            throw std::runtime_error("Las tablas de la página tienen demasiadas celdas combinadas para leerlas.");
    }
    void end_row() {
        end_cell();
        if (in_row) ++row;
        in_row = false;
    }
    void start_cell(const xmlChar** attrs) {
        end_cell();
        if (!in_row) start_row();  // a cell outside any <tr> opens a row
        while (col < covered_until.size() && covered_until[col] > row) {
            ++col;
            count_spanned(1);
        }
        const uint64_t colspan = span_of(attrs, "colspan", MAX_COLSPAN);
        const uint64_t rowspan = span_of(attrs, "rowspan", MAX_ROWSPAN);
        if (col + colspan > MAX_GRID_COLS)
            throw std::runtime_error("Una fila de una tabla de la página tiene más de " +
                                     std::to_string(MAX_GRID_COLS) + " columnas.");
        if (rowspan > 1) {
            count_spanned(colspan);
            if (covered_until.size() < col + colspan) covered_until.resize(col + colspan, 0);
            for (uint64_t c = col; c < col + colspan; ++c) covered_until[c] = std::max(covered_until[c], row + rowspan);
        }
        cell_col = col;
        col += colspan;
        in_cell = true;
        text.clear();
    }
    void end_cell() {
        if (!in_cell) return;
        in_cell = false;
        trim_cell(text);
        if (text.empty()) return;
        builder.text(row, cell_col, text);
        ++filled;
    }
    void append(const char* p, int len) {
        if (!in_cell) return;
        // Runs of other characters go in whole; a run of blanks becomes one.
        for (int i = 0; i < len;) {
            if (is_html_blank(p[i])) {
                if (!text.empty() && text.back() != ' ') text += ' ';
                ++i;
                continue;
            }
            int j = i + 1;
            while (j < len && !is_html_blank(p[j])) ++j;
            text.append(p + i, static_cast<size_t>(j - i));
            i = j;
        }
        if (text.size() > MAX_CELL_TEXT_CHARS) throw std::runtime_error("Una celda de la página tiene demasiado texto.");
    }
    void blank() {
        if (in_cell && !text.empty() && text.back() != ' ') text += ' ';
    }

    uint64_t cell_col = 0;
};

// The tags the reader acts on; libxml2 gives HTML tag names in lower case.
enum class Tag : uint8_t { other, table, row, cell, line_break, block, skipped };

Tag tag_of(const xmlChar* name) {
    const auto* n = reinterpret_cast<const char*>(name);
    switch (n[0]) {
        case 't':
            if (n[1] == 'r' && !n[2]) return Tag::row;
            if ((n[1] == 'd' || n[1] == 'h') && !n[2]) return Tag::cell;
            if (std::strcmp(n, "table") == 0) return Tag::table;
            return Tag::other;
        case 'b': return n[1] == 'r' && !n[2] ? Tag::line_break : Tag::other;
        case 'p': return !n[1] ? Tag::block : Tag::other;
        case 'd': return std::strcmp(n, "div") == 0 ? Tag::block : Tag::other;
        case 'l': return n[1] == 'i' && !n[2] ? Tag::block : Tag::other;
        case 's': return std::strcmp(n, "script") == 0 || std::strcmp(n, "style") == 0 ? Tag::skipped : Tag::other;
        default: return Tag::other;
    }
}

// What the SAX callbacks share: the open tables, innermost last, and the
// tables read so far in the order they began.
struct PageState {
    ReadBudget budget;
    SharedStrings shared;
    std::vector<std::unique_ptr<TableState>> tables;  // in page order
    std::vector<TableState*> open;                    // innermost last
    int skipped_depth = 0;                            // inside <script> or <style>
    uint64_t spanned_places = 0;                      // places spans cover, in every table
    std::string error;                                // a limit exceeded, reported after parsing
};

PageState& page_of(void* ctx) {
    auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
    return *static_cast<PageState*>(parser->_private);
}

void stop_with(void* ctx, PageState& page, const std::exception& e) {
    if (page.error.empty()) page.error = e.what();
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

void on_start(void* ctx, const xmlChar* name, const xmlChar** attrs) {
    PageState& page = page_of(ctx);
    if (!page.error.empty()) return;
    try {
        const Tag tag = tag_of(name);
        switch (tag) {
            case Tag::other: return;
            case Tag::skipped: ++page.skipped_depth; return;
            case Tag::table:
                if (page.tables.size() >= MAX_TABLES)
                    throw std::runtime_error("La página tiene más de " + std::to_string(MAX_TABLES) + " tablas.");
                page.tables.push_back(std::make_unique<TableState>(
                    page.budget, page.shared, "Tabla " + std::to_string(page.tables.size() + 1), page.spanned_places));
                page.tables.back()->depth = page.open.size();
                page.open.push_back(page.tables.back().get());
                return;
            default: break;
        }
        if (page.open.empty()) return;
        TableState& t = *page.open.back();
        if (tag == Tag::row) t.start_row();
        else if (tag == Tag::cell) t.start_cell(attrs);
        else t.blank();
    } catch (const std::exception& e) {
        stop_with(ctx, page, e);
    }
}

void on_end(void* ctx, const xmlChar* name) {
    PageState& page = page_of(ctx);
    if (!page.error.empty()) return;
    try {
        const Tag tag = tag_of(name);
        if (tag == Tag::other || tag == Tag::line_break) return;
        if (tag == Tag::skipped) {
            if (page.skipped_depth > 0) --page.skipped_depth;
            return;
        }
        if (page.open.empty()) return;
        TableState& t = *page.open.back();
        switch (tag) {
            case Tag::table:
                t.end_row();
                page.open.pop_back();
                break;
            case Tag::row: t.end_row(); break;
            case Tag::cell: t.end_cell(); break;
            default: t.blank(); break;
        }
    } catch (const std::exception& e) {
        stop_with(ctx, page, e);
    }
}

void on_characters(void* ctx, const xmlChar* chars, int len) {
    PageState& page = page_of(ctx);
    if (!page.error.empty() || page.skipped_depth > 0 || page.open.empty()) return;
    try {
        page.open.back()->append(reinterpret_cast<const char*>(chars), len);
    } catch (const std::exception& e) {
        stop_with(ctx, page, e);
    }
}

void ignore_message(void*, const char*, ...) {}

struct CtxtFree {
    void operator()(htmlParserCtxt* c) const { htmlFreeParserCtxt(c); }
};

void init_libxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

namespace {

// A text that can only be a value: digits with the marks of dates and
// amounts ("02/09/2025", "$ 1.234,56", "-50"), no letters.
bool value_text(std::string_view t) {
    bool digit = false;
    for (char c : t) {
        if (c >= '0' && c <= '9') digit = true;
        else if (!std::strchr("./,-$() +", c)) return false;
    }
    return digit;
}

// The texts of a sheet's first row by column, and the sheet's width.
std::vector<std::string> first_row(const RawSheet& sheet, uint32_t* width) {
    uint32_t top = UINT32_MAX;
    *width = 0;
    for (const RawCell& c : sheet.cells) {
        top = std::min(top, c.row);
        *width = std::max(*width, c.col + 1);
    }
    std::vector<std::string> out(*width);
    for (const RawCell& c : sheet.cells)
        if (c.row == top && c.kind == RawKind::text) out[c.col] = sheet.texts[c.text];
    return out;
}

// A table that continues the one before it: as wide, beginning with a row
// of values where the one before begins with its names.
bool continues(const RawSheet& before, const RawSheet& next) {
    uint32_t w1 = 0, w2 = 0;
    const std::vector<std::string> names = first_row(before, &w1), first = first_row(next, &w2);
    if (w1 != w2 || w1 < 2) return false;
    for (const std::string& t : names)
        if (value_text(t)) return false;
    for (const std::string& t : first)
        if (value_text(t)) return true;
    return false;
}

// Appends the rows of `next` below those of `sheet`.
void append_rows(RawSheet& sheet, RawSheet& next) {
    uint32_t rows = 0;
    for (const RawCell& c : sheet.cells) rows = std::max(rows, c.row + 1);
    uint32_t top = UINT32_MAX, bottom = 0;
    for (const RawCell& c : next.cells) {
        top = std::min(top, c.row);
        bottom = std::max(bottom, c.row);
    }
    if (static_cast<uint64_t>(rows) + (bottom - top) >= MAX_GRID_ROWS)
        throw std::runtime_error("Una tabla de la página tiene más de " + std::to_string(MAX_GRID_ROWS) + " filas.");
    for (RawCell c : next.cells) {
        c.row = c.row - top + rows;
        if (c.kind == RawKind::text) c.text = sheet.add_text(std::move(next.texts[c.text]));
        sheet.cells.push_back(c);
    }
    next.cells.clear();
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

    // The page is read as a stream of tags (SAX): no document tree is built.
    std::unique_ptr<htmlParserCtxt, CtxtFree> ctxt(
        htmlCreateMemoryParserCtxt(decoded.text.data(), static_cast<int>(decoded.text.size())));
    if (!ctxt) throw std::runtime_error("No se pudo leer la página HTML.");
    htmlSAXHandler handler{};
    handler.startElement = on_start;
    handler.endElement = on_end;
    handler.characters = on_characters;
    handler.cdataBlock = on_characters;
    handler.warning = ignore_message;
    handler.error = ignore_message;
    *ctxt->sax = handler;
    PageState page;
    ctxt->_private = &page;
    ctxt->userData = ctxt.get();
    // The text is UTF-8 now; naming the encoding keeps libxml2 from
    // following the page's own (possibly different) meta charset.
    if (xmlCharEncodingHandlerPtr utf8 = xmlFindCharEncodingHandler("UTF-8")) xmlSwitchToEncoding(ctxt.get(), utf8);
    htmlCtxtUseOptions(ctxt.get(), HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                        HTML_PARSE_NOIMPLIED);
    htmlParseDocument(ctxt.get());
    if (!page.error.empty()) throw std::runtime_error(page.error);
    for (TableState* t : page.open) t->end_row();  // tables the page never closed

    // A table split in two (an export that starts a new <table> every so
    // many rows, the second without the header) is one table.
    TableState* last = nullptr;
    for (const auto& t : page.tables) {
        if (t->filled == 0) continue;
        if (last && last->depth == t->depth && continues(last->builder.sheet, t->builder.sheet)) {
            append_rows(last->builder.sheet, t->builder.sheet);
            last->filled += std::exchange(t->filled, 0);
            continue;
        }
        last = t.get();
    }
    std::vector<RawSheet> sheets;
    std::vector<size_t> filled;
    for (const auto& t : page.tables) {
        if (t->filled == 0) continue;
        plain_amount_texts(t->builder.sheet);
        sheets.push_back(std::move(t->builder.sheet));
        filled.push_back(t->filled);
    }
    const bool any_table = !page.tables.empty();
    if (sheets.empty())
        throw std::runtime_error(
            !any_table
                ? "La página no contiene ninguna tabla. Si la guardó desde el navegador, descargue el extracto del "
                  "home banking con la opción de exportar a Excel o CSV y cargue ese archivo."
                : "Las tablas de la página están vacías. Descargue el extracto del home banking con la opción de "
                  "exportar a Excel o CSV y cargue ese archivo.");
    // The table with the most data is the one the upload uses.
    const size_t main = static_cast<size_t>(std::max_element(filled.begin(), filled.end()) - filled.begin());
    std::rotate(sheets.begin(), sheets.begin() + static_cast<ptrdiff_t>(main),
                sheets.begin() + static_cast<ptrdiff_t>(main) + 1);
    if (sheets.size() > 1)
        sheets[0].warnings.push_back("La página tiene " + std::to_string(sheets.size()) + " tablas con datos; se usa «" +
                                     sheets[0].name +
                                     "», la que más datos tiene. Si los movimientos están en otra, elija esa hoja.");
    return sheets;
}

}  // namespace recon
