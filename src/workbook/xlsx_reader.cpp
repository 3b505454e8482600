// Office Open XML workbooks: the package (workbook, relationships, styles,
// shared strings) and each worksheet's cells into a RawSheet.
//
// Worksheet and shared-string parts can be hundreds of megabytes. Building
// one DOM for them would cost several hundred bytes per cell, so their long
// element lists (<sheetData> rows, <sst> items) are parsed in slices of a few
// megabytes, each cut after a closing tag and parsed in place as an XML
// fragment; the rest of the part is parsed as a small document of its own.
#include "workbook/xlsx_reader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "workbook/cell_value.h"
#include "workbook/number_format.h"
#include "workbook/plain_list_scan.h"
#include "workbook/unicode_text.h"
#include "workbook/zip_package.h"
#include "workbook/work_limits.h"
#include "workbook/xml_limits.h"

namespace recon {

namespace {

constexpr size_t SLICE_BYTES = 4u << 20;

constexpr unsigned XML_OPTIONS = pugi::parse_escapes | pugi::parse_eol | pugi::parse_cdata |
                                 pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;

[[noreturn]] void fail(const std::string& msg) { throw std::runtime_error(msg); }

// Whether a name is `local`, with or without a namespace prefix; without
// copying or measuring it first.
bool name_is(const char* name, std::string_view local) {
    if (std::strncmp(name, local.data(), local.size()) == 0 && name[local.size()] == '\0') return true;
    const char* colon = std::strrchr(name, ':');
    return colon && std::strncmp(colon + 1, local.data(), local.size()) == 0 && colon[1 + local.size()] == '\0';
}

bool is(const pugi::xml_node& n, std::string_view local) {
    return n.type() == pugi::node_element && name_is(n.name(), local);
}

pugi::xml_node child(const pugi::xml_node& parent, std::string_view local) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (is(c, local)) return c;
    return {};
}

pugi::xml_attribute attr(const pugi::xml_node& n, std::string_view local) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (name_is(a.name(), local)) return a;
    return {};
}

void parse_document(pugi::xml_document& doc, const std::string& xml, const std::string& part) {
    pugi::xml_parse_result res = doc.load_buffer(xml.data(), xml.size(), XML_OPTIONS);
    if (!res) fail("XML inválido en " + part + ": " + res.description());
}

// Parts parsed as one document are first measured: a DOM costs many times
// the text's size, so the number of elements and the nesting are bounded.
constexpr XmlLimits SMALL_PART_LIMITS{200000, 64};
constexpr XmlLimits STYLES_LIMITS{500000, 64};
constexpr XmlLimits WHOLE_PART_LIMITS{1000000, 64};

void parse_small_part(pugi::xml_document& doc, const std::string& xml, const std::string& part,
                      const XmlLimits& limits) {
    check_xml_limits(xml, part, limits);
    parse_document(doc, xml, part);
}

// Decodes the _xHHHH_ escapes of OOXML strings (_x000D_ is a carriage
// return, _x005F_ an underscore); UTF-16 surrogate pairs join into one
// character.
bool read_escape(std::string_view s, size_t i, uint32_t& unit) {
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return false;
    unit = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        char c = s[k];
        unit <<= 4;
        if (c >= '0' && c <= '9') unit |= static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') unit |= static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') unit |= static_cast<uint32_t>(c - 'A' + 10);
        else return false;
    }
    return true;
}

std::string decode_ooxml_escapes(std::string_view s) {
    if (s.find("_x") == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        uint32_t unit = 0;
        if (!read_escape(s, i, unit)) {
            out += s[i++];
            continue;
        }
        i += 7;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            uint32_t low = 0;
            if (read_escape(s, i, low) && low >= 0xDC00 && low <= 0xDFFF) {
                i += 7;
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                continue;
            }
            unit = 0xFFFD;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            unit = 0xFFFD;
        }
        append_utf8(out, unit);
    }
    return out;
}

// The same, keeping the text itself when it holds no escape.
std::string decode_ooxml_escapes(std::string&& s) {
    if (s.find("_x") == std::string::npos) return std::move(s);
    return decode_ooxml_escapes(std::string_view(s));
}

// Text of a <si> or <is> element: its <t>, or the <t> of each rich-text run
// <r>; phonetic runs <rPh> are not part of the text.
std::string string_item_text(const pugi::xml_node& item) {
    std::string raw;
    for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
        if (is(c, "t")) {
            raw += c.text().get();
        } else if (is(c, "r")) {
            for (pugi::xml_node t = c.first_child(); t; t = t.next_sibling())
                if (is(t, "t")) raw += t.text().get();
        }
    }
    return decode_ooxml_escapes(std::move(raw));
}

// Where the long child list of a container element sits inside a part.
struct ElementBody {
    size_t body_begin = 0;  // just after the container's start tag
    size_t body_end = 0;    // at the container's end tag
    std::string prefix;     // namespace prefix with its colon, or empty
};

bool find_element_body(const std::string& xml, std::string_view name, ElementBody& out) {
    // Parts in UTF-16 are left to the whole-document path.
    if (xml.size() >= 2 && (static_cast<unsigned char>(xml[0]) >= 0xFE || xml[0] == '\0' || xml[1] == '\0'))
        return false;
    size_t pos = 0;
    while ((pos = xml.find(name, pos)) != std::string::npos) {
        size_t after = pos + name.size();
        if (after >= xml.size()) return false;
        char next = xml[after];
        bool boundary = next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\r' || next == '\n';
        size_t lt = pos;
        while (lt > 0 && xml[lt - 1] != '<' && xml[lt - 1] != '>' && xml[lt - 1] != ' ' && pos - lt < 64) --lt;
        if (!boundary || lt == 0 || xml[lt - 1] != '<' || (lt < pos && xml[pos - 1] != ':')) {
            pos = after;
            continue;
        }
        size_t gt = xml.find('>', after);
        if (gt == std::string::npos) return false;
        out.prefix = xml.substr(lt, pos - lt);
        out.body_begin = gt + 1;
        if (xml[gt - 1] == '/') {  // <sheetData/>
            out.body_end = gt + 1;
            return true;
        }
        std::string close = "</" + out.prefix + std::string(name);
        size_t end = xml.rfind(close);
        if (end == std::string::npos || end < out.body_begin) return false;
        out.body_end = end;
        return true;
    }
    return false;
}

// Calls `visit` for every child element of the container `name` in the
// part, reading the list slice by slice, then calls `rest` with the part
// without that list. Falls back to one document when the list cannot be cut.
// When given, `read_plain` is offered each slice first, and the slices it
// reads (it returns true) are not parsed.
void for_each_list_item(std::string& xml, std::string_view name, std::string_view item, const std::string& part,
                        const std::function<void(const pugi::xml_node&)>& visit,
                        const std::function<void(const pugi::xml_document&)>& rest,
                        const std::function<bool(std::string_view)>& read_plain = {}) {
    ElementBody body;
    if (!find_element_body(xml, name, body)) {
        pugi::xml_document doc;
        parse_small_part(doc, xml, part, WHOLE_PART_LIMITS);
        // The container may sit anywhere below the root.
        pugi::xml_node root = doc.document_element();
        pugi::xml_node list;
        if (is(root, name)) list = root;
        else list = child(root, name);
        if (list)
            for (pugi::xml_node c = list.first_child(); c; c = c.next_sibling())
                if (is(c, item)) visit(c);
        rest(doc);
        return;
    }

    {
        std::string head = xml.substr(0, body.body_begin);
        head.append(xml, body.body_end, std::string::npos);
        pugi::xml_document doc;
        parse_small_part(doc, head, part, WHOLE_PART_LIMITS);
        rest(doc);
    }

    const std::string close = "</" + body.prefix + std::string(item) + ">";
    size_t pos = body.body_begin;
    pugi::xml_document doc;
    while (pos < body.body_end) {
        size_t end = body.body_end;
        if (body.body_end - pos > SLICE_BYTES) {
            size_t cut = xml.find(close, pos + SLICE_BYTES);
            if (cut != std::string::npos && cut + close.size() <= body.body_end) end = cut + close.size();
        }
        if (read_plain && read_plain(std::string_view(xml.data() + pos, end - pos))) {
            pos = end;
            continue;
        }
        pugi::xml_parse_result res =
            doc.load_buffer_inplace(xml.data() + pos, end - pos, XML_OPTIONS | pugi::parse_fragment);
        if (!res) fail("XML inválido en " + part + ": " + res.description());
        for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling())
            if (is(c, item)) visit(c);
        pos = end;
    }
}

// ---------------------------------------------------------------------------
// Cell references.

// "B12" to 0-based row and column; false when malformed or out of the sheet.
bool parse_cell_ref(std::string_view ref, uint32_t& row, uint32_t& col) {
    size_t i = 0;
    uint64_t c = 0;
    while (i < ref.size() && i < 4) {
        char ch = ref[i];
        if (ch >= 'A' && ch <= 'Z') c = c * 26 + static_cast<uint64_t>(ch - 'A' + 1);
        else if (ch >= 'a' && ch <= 'z') c = c * 26 + static_cast<uint64_t>(ch - 'a' + 1);
        else break;
        ++i;
    }
    if (i == 0 || c > MAX_GRID_COLS) return false;
    uint64_t r = 0;
    size_t digits = 0;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && digits < 8) {
        r = r * 10 + static_cast<uint64_t>(ref[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0 || i != ref.size() || r == 0 || r > MAX_GRID_ROWS) return false;
    row = static_cast<uint32_t>(r - 1);
    col = static_cast<uint32_t>(c - 1);
    return true;
}

bool parse_range_ref(std::string_view ref, MergeRange& m) {
    size_t colon = ref.find(':');
    std::string_view a = ref.substr(0, colon);
    std::string_view b = colon == std::string_view::npos ? a : ref.substr(colon + 1);
    if (!parse_cell_ref(a, m.first_row, m.first_col) || !parse_cell_ref(b, m.last_row, m.last_col)) return false;
    if (m.first_row > m.last_row) std::swap(m.first_row, m.last_row);
    if (m.first_col > m.last_col) std::swap(m.first_col, m.last_col);
    return true;
}

std::string_view trim_ascii(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool parse_uint(std::string_view s, uint64_t& out) {
    s = trim_ascii(s);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool parse_double(std::string_view s, double& out) {
    s = trim_ascii(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

bool truthy_attr(const pugi::xml_attribute& a) {
    std::string_view v = a.value();
    return v == "1" || v == "true" || v == "on";
}

// ISO 8601 date or date-time of a t="d" cell as a serial day number.
bool iso_to_serial(std::string_view s, bool date1904, double& serial) {
    s = trim_ascii(s);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double sec = 0;
    auto num = [&](size_t at, size_t len, int& v) {
        if (at + len > s.size()) return false;
        auto r = std::from_chars(s.data() + at, s.data() + at + len, v);
        return r.ec == std::errc() && r.ptr == s.data() + at + len;
    };
    if (!num(0, 4, y) || s.size() < 10 || s[4] != '-' || !num(5, 2, mo) || s[7] != '-' || !num(8, 2, d))
        return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31) return false;
    if (s.size() > 10) {
        if (s[10] != 'T' || !num(11, 2, h) || s.size() < 16 || s[13] != ':' || !num(14, 2, mi)) return false;
        size_t end = s.size();
        if (s.back() == 'Z') --end;
        if (end > 16) {
            if (s[16] != ':') return false;
            std::string_view secs = s.substr(17, end - 17);
            auto r = std::from_chars(secs.data(), secs.data() + secs.size(), sec);
            if (r.ec != std::errc() || r.ptr != secs.data() + secs.size()) return false;
        }
        if (h > 23 || mi > 59 || sec < 0 || sec >= 61) return false;
    }
    int64_t days = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    int64_t base;
    if (date1904) {
        base = days_from_civil(1904, 1, 1);
    } else {
        base = days_from_civil(1899, 12, 30);
        if (days - base < 61) base = days_from_civil(1899, 12, 31);
    }
    if (days < base) return false;
    serial = static_cast<double>(days - base) + (h * 3600.0 + mi * 60.0 + sec) / 86400.0;
    return true;
}

// ---------------------------------------------------------------------------
// Package parts.

struct Relationship {
    std::string type;    // last path segment of the type URI ("worksheet")
    std::string target;  // part name inside the package
};

// Resolves a relationship target against the folder of the source part.
std::string resolve_target(std::string_view base_dir, std::string_view target) {
    std::string path;
    if (!target.empty() && target.front() == '/') {
        path = std::string(target.substr(1));
    } else {
        path = std::string(base_dir) + std::string(target);
    }
    // Fold "." and ".." segments.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string seg = path.substr(start, slash - start);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        start = slash + 1;
    }
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out;
}

std::unordered_map<std::string, Relationship> read_relationships(ZipPackage& pkg, const std::string& part,
                                                                 std::string_view base_dir) {
    std::unordered_map<std::string, Relationship> rels;
    std::optional<std::string> xml = read_zip_entry(pkg, part, PartRole::relationships);
    if (!xml) return rels;
    pugi::xml_document doc;
    parse_small_part(doc, *xml, part, SMALL_PART_LIMITS);
    for (pugi::xml_node r = doc.document_element().first_child(); r; r = r.next_sibling()) {
        if (!is(r, "Relationship")) continue;
        if (std::string_view(attr(r, "TargetMode").value()) == "External") continue;
        std::string_view type = attr(r, "Type").value();
        size_t slash = type.rfind('/');
        Relationship rel;
        rel.type = std::string(slash == std::string_view::npos ? type : type.substr(slash + 1));
        rel.target = resolve_target(base_dir, attr(r, "Target").value());
        rels.emplace(attr(r, "Id").value(), std::move(rel));
    }
    return rels;
}

// Number style of every cell format (the s attribute of a cell indexes it).
std::vector<NumberStyle> read_cell_styles(ZipPackage& pkg, const std::string& part) {
    std::vector<NumberStyle> styles;
    std::optional<std::string> xml = read_zip_entry(pkg, part, PartRole::styles);
    if (!xml) return styles;
    pugi::xml_document doc;
    parse_small_part(doc, *xml, part, STYLES_LIMITS);
    pugi::xml_node root = doc.document_element();

    std::unordered_map<uint64_t, NumberStyle> custom;
    for (pugi::xml_node f = child(child(root, "numFmts"), "numFmt"); f; f = f.next_sibling()) {
        if (!is(f, "numFmt")) continue;
        uint64_t id = 0;
        if (!parse_uint(attr(f, "numFmtId").value(), id)) continue;
        custom[id] = classify_number_format(attr(f, "formatCode").value());
    }
    for (pugi::xml_node xf = child(root, "cellXfs").first_child(); xf; xf = xf.next_sibling()) {
        if (!is(xf, "xf")) continue;
        uint64_t id = 0;
        NumberStyle style = NumberStyle::general;
        if (parse_uint(attr(xf, "numFmtId").value(), id)) {
            auto it = custom.find(id);
            if (it != custom.end()) style = it->second;
            else if (id < 1000) style = builtin_number_format_style(static_cast<int>(id));
        }
        styles.push_back(style);
    }
    return styles;
}

std::vector<std::string> read_shared_strings(ZipPackage& pkg, const std::string& part) {
    std::vector<std::string> strings;
    std::optional<std::string> xml = read_zip_entry(pkg, part, PartRole::shared_strings);
    if (!xml) return strings;
    auto add = [&](auto&& text) {
        check_work_limits();
        if (strings.size() >= MAX_SHEET_CELLS) fail("Demasiadas cadenas compartidas en " + part + ".");
        strings.push_back(std::forward<decltype(text)>(text));
    };
    std::vector<std::string_view> plain;
    for_each_list_item(
        *xml, "sst", "si", part, [&](const pugi::xml_node& si) { add(string_item_text(si)); },
        [](const pugi::xml_document&) {},
        [&](std::string_view items) {
            if (!scan_plain_string_items(items, plain)) return false;
            for (std::string_view text : plain) add(decode_ooxml_escapes(text));
            return true;
        });
    return strings;
}

// ---------------------------------------------------------------------------
// Worksheets.

// Adds a text to the sheet's pool, charged to the reading's memory budget.
uint32_t kept_text(RawSheet& sheet, std::string text) {
    charge_work_memory(sizeof(std::string) + text.size());
    return sheet.add_text(std::move(text));
}

// The shared strings a sheet uses are copied into its own text pool once
// each, so that a pool never holds more texts than the sheet has cells. The
// last worksheet read takes them instead of copying them: none is needed
// after it.
struct SharedStringPool {
    std::vector<std::string> strings;
    std::vector<uint32_t> slot;      // per shared string: its index in the sheet's pool, or NO_SLOT
    std::vector<uint32_t> touched;   // shared strings given a slot for the current sheet
    bool last_sheet = false;         // strings are moved, not copied
    static constexpr uint32_t NO_SLOT = UINT32_MAX;

    // Whether the string is empty (a moved string is in the pool, and was not).
    bool empty(uint64_t idx) const { return slot[idx] == NO_SLOT && strings[idx].empty(); }
    uint32_t text_for(uint64_t idx, RawSheet& sheet) {
        uint32_t& s = slot[idx];
        if (s == NO_SLOT) {
            s = kept_text(sheet, last_sheet ? std::move(strings[idx]) : strings[idx]);
            touched.push_back(static_cast<uint32_t>(idx));
        }
        return s;
    }
    void next_sheet() {
        for (uint32_t i : touched) slot[i] = NO_SLOT;
        touched.clear();
    }
};

struct SheetContext {
    SharedStringPool* shared = nullptr;
    const std::vector<NumberStyle>* styles = nullptr;
    std::string part;
    uint64_t* workbook_cells = nullptr;  // cells read so far in the whole workbook
};

// What is read of a <c> element, from the XML parser's nodes or from a
// scan of the plain form (workbook/plain_list_scan.h): the first attribute
// and the first child element of each local name, as attr() and child()
// find them. An absent attribute or <v> has a null data().
struct CellSource {
    std::string_view r, t, s;
    std::string_view v;  // the text of <v>
    pugi::xml_node is;   // an inline string's element (parser only)
};

std::string_view present(const pugi::xml_attribute& a) { return a ? std::string_view(a.value()) : std::string_view(); }

// The part of a name after its namespace prefix.
const char* local_name(const char* name) {
    const char* local = name;
    for (const char* p = name; *p; ++p)
        if (*p == ':') local = p + 1;
    return local;
}

// One pass over the cell's attributes and one over its children.
CellSource cell_source(const pugi::xml_node& c) {
    pugi::xml_attribute r, t, s;
    CellSource source;
    for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
        const char* name = local_name(a.name());
        if (name[0] == '\0' || name[1] != '\0') continue;
        pugi::xml_attribute* slot = name[0] == 'r' ? &r : name[0] == 't' ? &t : name[0] == 's' ? &s : nullptr;
        if (slot && !*slot) *slot = a;
    }
    bool has_v = false;
    for (pugi::xml_node n = c.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        const char* name = local_name(n.name());
        if (name[0] == 'v' && name[1] == '\0') {
            if (!has_v) source.v = n.text().get();
            has_v = true;
        } else if (name[0] == 'i' && name[1] == 's' && name[2] == '\0') {
            if (!source.is) source.is = n;
        }
    }
    source.r = present(r);
    source.t = t.value();
    source.s = present(s);
    return source;
}

void read_cell(const CellSource& source, uint32_t row, uint32_t col, RawSheet& sheet, const SheetContext& ctx) {
    const std::string_view type = source.t;
    RawCell cell;
    cell.row = row;
    cell.col = col;

    if (type == "inlineStr") {
        if (!source.is) return;
        std::string text = string_item_text(source.is);
        if (text.empty()) return;
        cell.kind = RawKind::text;
        cell.text = kept_text(sheet, std::move(text));
        sheet.cells.push_back(cell);
        return;
    }
    if (!source.v.data()) return;  // a formula without a stored result, or a blank styled cell
    const std::string_view value = source.v;

    if (type == "s") {
        uint64_t idx = 0;
        if (!parse_uint(value, idx) || idx >= ctx.shared->strings.size())
            fail("Índice de cadena compartida fuera de rango en " + ctx.part + ": '" + std::string(value) + "'.");
        if (ctx.shared->empty(idx)) return;
        cell.kind = RawKind::text;
        cell.text = ctx.shared->text_for(idx, sheet);
    } else if (type == "str") {
        std::string text = decode_ooxml_escapes(value);
        if (text.empty()) return;
        cell.kind = RawKind::text;
        cell.text = kept_text(sheet, std::move(text));
    } else if (type == "b") {
        std::string_view b = trim_ascii(value);
        if (b == "1" || b == "true" || b == "TRUE") cell.boolean = true;
        else if (b == "0" || b == "false" || b == "FALSE") cell.boolean = false;
        else fail("Valor lógico inválido en " + ctx.part + ": '" + std::string(value) + "'.");
        cell.kind = RawKind::boolean;
    } else if (type == "e") {
        cell.kind = RawKind::error;
    } else if (type == "d") {
        double serial = 0;
        if (iso_to_serial(value, sheet.date1904, serial)) {
            cell.kind = RawKind::number;
            cell.number = serial;
            cell.style = NumberStyle::date;
        } else {
            if (trim_ascii(value).empty()) return;
            cell.kind = RawKind::text;
            cell.text = kept_text(sheet, std::string(value));
        }
    } else if (type.empty() || type == "n") {
        if (trim_ascii(value).empty()) return;
        if (!parse_double(value, cell.number))
            fail("Valor numérico inválido en " + ctx.part + ": '" + std::string(value) + "'.");
        cell.kind = RawKind::number;
        uint64_t style = 0;
        // A style index the workbook does not define formats nothing.
        if (source.s.data() && parse_uint(source.s, style) && style < ctx.styles->size())
            cell.style = (*ctx.styles)[style];
    } else {
        fail("Tipo de celda desconocido en " + ctx.part + ": '" + std::string(type) + "'.");
    }
    sheet.cells.push_back(cell);
}

// The grid row of a <row> element (its r attribute, or the one after the
// previous row).
uint32_t start_row(std::string_view r_attr, uint32_t& next_row, const SheetContext& ctx) {
    check_work_limits();
    uint32_t r = next_row;
    if (r_attr.data()) {
        uint64_t n = 0;
        if (!parse_uint(r_attr, n) || n == 0 || n > MAX_GRID_ROWS)
            fail("Número de fila inválido en " + ctx.part + ": '" + std::string(r_attr) + "'.");
        r = static_cast<uint32_t>(n - 1);
    }
    if (r >= MAX_GRID_ROWS) fail("Demasiadas filas en " + ctx.part + ".");
    next_row = r + 1;
    return r;
}

// A <c> element of grid row r; its column is its r attribute, or the one
// after the previous cell's.
void read_row_cell(const CellSource& c, uint32_t r, uint32_t& next_col, RawSheet& sheet, const SheetContext& ctx) {
    uint32_t cr = r, cc = next_col;
    if (c.r.data() && !parse_cell_ref(c.r, cr, cc))
        fail("Referencia de celda inválida en " + ctx.part + ": '" + std::string(c.r) + "'.");
    if (cc >= MAX_GRID_COLS) fail("Demasiadas columnas en " + ctx.part + ".");
    next_col = cc + 1;
    if (++*ctx.workbook_cells > MAX_SHEET_CELLS)
        fail("El libro tiene demasiadas celdas (más de " + std::to_string(MAX_SHEET_CELLS) + ").");
    charge_work_memory(sizeof(RawCell));
    read_cell(c, cr, cc, sheet, ctx);
}

void read_row(const pugi::xml_node& row, uint32_t& next_row, RawSheet& sheet, const SheetContext& ctx) {
    const uint32_t r = start_row(present(attr(row, "r")), next_row, ctx);
    uint32_t next_col = 0;
    for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling())
        if (is(c, "c")) read_row_cell(cell_source(c), r, next_col, sheet, ctx);
}

// Rows scanned in their plain form, read as read_row reads them.
void read_scanned_rows(const PlainRowsScan& scan, uint32_t& next_row, RawSheet& sheet, const SheetContext& ctx) {
    for (const ScannedRow& row : scan.rows) {
        const uint32_t r = start_row(row.r, next_row, ctx);
        uint32_t next_col = 0;
        CellSource source;
        for (uint32_t i = row.first_cell; i < row.first_cell + row.cell_count; ++i) {
            const ScannedCell& c = scan.cells[i];
            source.r = c.r;
            source.t = c.t.data() ? c.t : std::string_view("");
            source.s = c.s;
            source.v = c.v;
            read_row_cell(source, r, next_col, sheet, ctx);
        }
    }
}

void read_worksheet(std::string& xml, RawSheet& sheet, const SheetContext& ctx) {
    // A cell takes at least 16 bytes of XML. Reserving for that many saves
    // the copies of a growing vector; pages never written cost nothing.
    sheet.cells.reserve(static_cast<size_t>(std::min<uint64_t>(xml.size() / 16, MAX_SHEET_CELLS)));
    uint32_t next_row = 0;
    PlainRowsScan scan;
    for_each_list_item(
        xml, "sheetData", "row", ctx.part, [&](const pugi::xml_node& row) { read_row(row, next_row, sheet, ctx); },
        [&](const pugi::xml_document& doc) {
            pugi::xml_node root = doc.document_element();
            for (pugi::xml_node m = child(child(root, "mergeCells"), "mergeCell"); m; m = m.next_sibling()) {
                if (!is(m, "mergeCell")) continue;
                MergeRange range;
                if (parse_range_ref(attr(m, "ref").value(), range)) sheet.merges.push_back(range);
            }
        },
        [&](std::string_view rows) {
            if (!scan_plain_rows(rows, scan)) return false;
            read_scanned_rows(scan, next_row, sheet, ctx);
            return true;
        });
}

}  // namespace

std::vector<RawSheet> read_xlsx_sheets(std::string_view bytes) {
    std::string why;
    std::optional<ZipPackage> pkg = open_zip_package(bytes, &why);
    if (!pkg) fail("El archivo no es un libro de Excel válido (ZIP ilegible: " + why + ").");

    const std::string workbook_part = "xl/workbook.xml";
    std::optional<std::string> workbook_xml = read_zip_entry(*pkg, workbook_part, PartRole::workbook);
    if (!workbook_xml) fail("El archivo no es un libro de Excel: falta xl/workbook.xml.");

    pugi::xml_document wb;
    parse_small_part(wb, *workbook_xml, workbook_part, SMALL_PART_LIMITS);
    workbook_xml.reset();
    pugi::xml_node root = wb.document_element();
    if (!is(root, "workbook")) fail("xl/workbook.xml no describe un libro de Excel.");
    const bool date1904 = truthy_attr(attr(child(root, "workbookPr"), "date1904"));

    auto rels = read_relationships(*pkg, "xl/_rels/workbook.xml.rels", "xl/");
    std::string styles_part = "xl/styles.xml", shared_part = "xl/sharedStrings.xml";
    for (const auto& [id, rel] : rels) {
        if (rel.type == "styles") styles_part = rel.target;
        else if (rel.type == "sharedStrings") shared_part = rel.target;
    }
    const std::vector<NumberStyle> styles = read_cell_styles(*pkg, styles_part);
    SharedStringPool shared;
    shared.strings = read_shared_strings(*pkg, shared_part);
    for (const std::string& text : shared.strings) charge_work_memory(sizeof(std::string) + text.size());
    shared.slot.assign(shared.strings.size(), SharedStringPool::NO_SLOT);

    // The last worksheet to be read takes the shared strings.
    auto is_worksheet = [&](const pugi::xml_node& s) {
        if (!is(s, "sheet")) return false;
        if (rels.empty()) return true;
        auto it = rels.find(attr(s, "id").value());
        return it != rels.end() && it->second.type == "worksheet";
    };
    pugi::xml_node last_worksheet;
    for (pugi::xml_node s = child(root, "sheets").first_child(); s; s = s.next_sibling())
        if (is_worksheet(s)) last_worksheet = s;

    std::vector<RawSheet> sheets;
    uint64_t workbook_cells = 0;
    for (pugi::xml_node s = child(root, "sheets").first_child(); s; s = s.next_sibling()) {
        if (!is(s, "sheet")) continue;
        std::string part;
        if (rels.empty()) {
            // A package without workbook relationships: the conventional part name.
            part = "xl/worksheets/sheet" + std::string(attr(s, "sheetId").value()) + ".xml";
        } else {
            auto it = rels.find(attr(s, "id").value());
            if (it == rels.end()) fail("La hoja '" + std::string(attr(s, "name").value()) + "' no tiene su parte en el libro.");
            if (it->second.type != "worksheet") continue;  // chart, dialog and macro sheets hold no table
            part = it->second.target;
        }
        std::optional<std::string> xml = read_zip_entry(*pkg, part, PartRole::sheet);
        if (!xml) fail("Falta la parte de la hoja '" + std::string(attr(s, "name").value()) + "' (" + part + ").");

        RawSheet sheet;
        sheet.name = attr(s, "name").value();
        sheet.date1904 = date1904;
        SheetContext ctx{&shared, &styles, part, &workbook_cells};
        shared.next_sheet();
        shared.last_sheet = s == last_worksheet;
        read_worksheet(*xml, sheet, ctx);
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

}  // namespace recon
