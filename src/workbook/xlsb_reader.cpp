// Binary Open XML workbooks (.xlsb): a ZIP package of BIFF12 record streams.
// The workbook part lists the sheets with their relationship ids; its
// relationships part maps those to worksheet parts and names the shared
// string table. Cell formats are not consulted, so every number stays a plain
// number (dates read as their serial day numbers).
#include "workbook/xlsb_reader.h"

#include <map>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "workbook/byte_reader.h"
#include "workbook/raw_sheet_builder.h"
#include "workbook/rk_number.h"
#include "workbook/zip_package.h"
#include "workbook/work_limits.h"
#include "workbook/xml_limits.h"

namespace recon {

namespace {

// Record types.
constexpr uint32_t BRT_ROW_HDR = 0;
constexpr uint32_t BRT_CELL_BLANK = 1;
constexpr uint32_t BRT_CELL_RK = 2;
constexpr uint32_t BRT_CELL_ERROR = 3;
constexpr uint32_t BRT_CELL_BOOL = 4;
constexpr uint32_t BRT_CELL_REAL = 5;
constexpr uint32_t BRT_CELL_ST = 6;
constexpr uint32_t BRT_CELL_ISST = 7;
constexpr uint32_t BRT_FMLA_STRING = 8;
constexpr uint32_t BRT_FMLA_NUM = 9;
constexpr uint32_t BRT_FMLA_BOOL = 10;
constexpr uint32_t BRT_FMLA_ERROR = 11;
constexpr uint32_t BRT_SST_ITEM = 19;
constexpr uint32_t BRT_CELL_RSTRING = 62;
// Types from 128 up take two bytes in the stream, low seven bits first: 153 is stored as 0x99
// 0x01.
constexpr uint32_t BRT_WB_PROP = 153;
constexpr uint32_t BRT_BUNDLE_SH = 156;
constexpr uint32_t BRT_MERGE_CELL = 176;

// Relationship types are matched by their ending, since the URI before it differs between the
// transitional and strict forms of the standard. The leading slash makes the whole last segment
// count, so "/chartsheet" is not taken for "/worksheet".
constexpr std::string_view REL_OFFICE_DOCUMENT = "/officeDocument";
constexpr std::string_view REL_WORKSHEET = "/worksheet";
constexpr std::string_view REL_SHARED_STRINGS = "/sharedStrings";

[[noreturn]] void fail(const std::string& why) {
    throw std::runtime_error("Archivo .xlsb dañado: " + why + ".");
}

// One record of a stream. The data is a view that owns nothing, so the callers keep the part's
// string alive in a local while they read from it.
struct Record {
    uint32_t type = 0;
    std::string_view data;
};

// BIFF12 record stream: a type of one or two 7-bit groups, a size of up to
// four 7-bit groups, then the data.
struct RecordStream {
    ByteReader in;

    explicit RecordStream(std::string_view part) : in(part, "registro") {}

    // Reads the next record into rec, overwriting the previous one. Returns false only when the
    // stream ends between two records. Example: bytes 0x9C 0x01 give 0x1C + (1 << 7) = 156, a
    // BRT_BUNDLE_SH.
    bool next(Record& rec) {
        if (in.at_end()) return false;
        uint8_t b = in.u8();
        rec.type = b & 0x7F;
        if (b & 0x80) {
            b = in.u8();
            if (b & 0x80) fail("tipo de registro inválido");
            rec.type |= static_cast<uint32_t>(b) << 7;
        }
        uint32_t size = 0;
        for (int i = 0;; ++i) {
            // A fifth size byte is refused, so a size has at most 28 bits and the shift never goes
            // past 21. Example: 0x85 0x02 is 5 + (2 << 7) = 261 bytes.
            if (i == 4) fail("tamaño de registro inválido");
            b = in.u8();
            size |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) break;
        }
        rec.data = in.bytes(size);
        return true;
    }
};

// XLWideString: a 32-bit character count and UTF-16LE characters.
std::string wide_string(ByteReader& r) {
    uint32_t cch = r.u32();
    // The count comes from the file, so it is bounded before it sizes the read and the reservation
    // below.
    if (cch > MAX_CELL_TEXT_CHARS) fail("texto demasiado largo");
    std::string_view raw = r.bytes(static_cast<size_t>(cch) * 2);
    std::string out;
    out.reserve(cch);
    // Carries state from the append to the finishing call, so both need this same variable, in
    // this order.
    uint32_t high = 0;
    append_utf16le(out, raw.data(), cch, high);
    finish_utf16(out, high);
    return out;
}

// XLNullableWideString: as above, with 0xFFFFFFFF for "no string".
std::string nullable_wide_string(ByteReader& r) {
    // Looks at the count without consuming it: only the marker is skipped here, while an ordinary
    // count must still be there for wide_string to read.
    if (r.remaining() >= 4 && load_u32le(r.data.data() + r.pos) == 0xFFFFFFFFu) {
        r.skip(4);
        return {};
    }
    return wide_string(r);
}

// RichStr: a flags byte, then the text (formatting runs after it are ignored).
std::string rich_string(ByteReader& r) {
    r.u8();
    return wide_string(r);
}

struct Relationship {
    std::string type;
    std::string target;  // part name, resolved against the source part's folder
};

// Keeps the trailing slash so that a name can be appended directly: "xl/workbook.bin" gives "xl/",
// and a name without a slash gives an empty folder.
std::string folder_of(std::string_view part) {
    size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// Resolves a relationship target to a part name: absolute targets start at
// the package root, others at the source part's folder; "." and ".." steps
// are applied.
std::string resolve_target(std::string_view source_folder, std::string_view target) {
    // Example: folder "xl/" with target "../data/a.bin" makes "xl/../data/a.bin", which folds to
    // "data/a.bin".
    std::string path = !target.empty() && target[0] == '/' ? std::string(target.substr(1))
                                                           : std::string(source_folder) + std::string(target);
    std::vector<std::string> parts;
    size_t start = 0;
    // The <= lets an empty last segment through, which is then dropped; the loop ends once start
    // is one past the end of the path.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string seg = path.substr(start, end - start);
        if (seg == "..") {
            // A ".." at the package root has nothing to remove and is ignored.
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(std::move(seg));
        }
        start = end + 1;
    }
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Relationships of `part`, by id; empty when the part has none.
std::map<std::string, Relationship> read_relationships(ZipPackage& pkg, const std::string& part) {
    std::string folder = folder_of(part);
    // Example: "xl/workbook.bin" gives "xl/_rels/workbook.bin.rels". An empty part gives
    // "_rels/.rels", the relationships of the package itself, which workbook_part relies on.
    std::string rels_name = folder + "_rels/" + part.substr(folder.size()) + ".rels";
    std::map<std::string, Relationship> rels;
    std::optional<std::string> xml = read_zip_entry(pkg, rels_name, PartRole::relationships);
    if (!xml) return rels;
    // Must run before the DOM is built, because it is the DOM that costs memory.
    check_xml_limits(*xml, rels_name, XmlLimits{200000, 64});
    pugi::xml_document doc;
    if (!doc.load_buffer(xml->data(), xml->size())) fail("relaciones ilegibles en " + rels_name);
    for (pugi::xml_node n : doc.child("Relationships").children("Relationship")) {
        // External targets lie outside the package and must not be resolved as part names. A sheet
        // that refers to one is later reported as having no part.
        if (std::string_view(n.attribute("TargetMode").as_string()) == "External") continue;
        // If an id is repeated, the last entry wins.
        rels[n.attribute("Id").as_string()] = {n.attribute("Type").as_string(),
                                               resolve_target(folder, n.attribute("Target").as_string())};
    }
    return rels;
}

// Finds the workbook through the package's own relationships, taking the first match in id order,
// and falls back to the conventional name when there is none.
std::string workbook_part(ZipPackage& pkg) {
    for (auto& [id, rel] : read_relationships(pkg, ""))
        if (ends_with(rel.type, REL_OFFICE_DOCUMENT)) return rel.target;
    return "xl/workbook.bin";
}

SharedStrings read_shared_strings(ZipPackage& pkg, const std::string& part, ReadBudget& budget) {
    SharedStrings shared;
    std::vector<std::string>& strings = shared.strings;
    std::optional<std::string> bytes = read_zip_entry(pkg, part, PartRole::shared_strings);
    if (!bytes) return shared;
    RecordStream rs(*bytes);
    Record rec;
    while (rs.next(rec)) {
        if (rec.type != BRT_SST_ITEM) continue;
        ByteReader r(rec.data, "texto compartido");
        // Cells refer to these strings by position, so each item is kept, even an empty or
        // repeated one; dropping one would shift all later indexes.
        strings.push_back(rich_string(r));
        budget.add_text(strings.back().size());
    }
    return shared;
}

void read_worksheet(std::string_view part, RawSheetBuilder& b) {
    RecordStream rs(part);
    Record rec;
    // Cell records carry only a column. The row comes from the last row header, so records must be
    // handled in stream order.
    uint64_t row = 0;
    while (rs.next(rec)) {
        check_work_limits();
        ByteReader r(rec.data, "registro de celda");
        // This first switch sorts the records: "continue" moves on to the next record, while
        // "break" leads cell records to the shared prefix and the second switch.
        switch (rec.type) {
            case BRT_ROW_HDR: row = r.u32(); continue;
            case BRT_MERGE_CELL: {
                MergeRange m;
                uint32_t r1 = r.u32(), r2 = r.u32(), c1 = r.u32(), c2 = r.u32();
                // Ranges that are inverted or reach outside the grid are dropped without failing
                // the workbook.
                if (r1 <= r2 && c1 <= c2 && r2 < MAX_GRID_ROWS && c2 < MAX_GRID_COLS) {
                    m.first_row = r1;
                    m.last_row = r2;
                    m.first_col = c1;
                    m.last_col = c2;
                    b.sheet.merges.push_back(m);
                }
                continue;
            }
            case BRT_CELL_BLANK:
            case BRT_CELL_RK:
            case BRT_CELL_ERROR:
            case BRT_CELL_BOOL:
            case BRT_CELL_REAL:
            case BRT_CELL_ST:
            case BRT_CELL_ISST:
            case BRT_FMLA_STRING:
            case BRT_FMLA_NUM:
            case BRT_FMLA_BOOL:
            case BRT_FMLA_ERROR:
            case BRT_CELL_RSTRING: break;
            default: continue;
        }
        // Every cell record starts with its column and its style (ignored).
        uint32_t col = r.u32();
        r.u32();
        switch (rec.type) {
            // A blank cell has a style but no value, so nothing is added to the sheet.
            case BRT_CELL_BLANK: break;
            case BRT_CELL_RK: b.number(row, col, decode_rk(r.u32())); break;
            case BRT_CELL_ERROR:
            case BRT_FMLA_ERROR: b.error(row, col); break;
            case BRT_CELL_BOOL:
            case BRT_FMLA_BOOL: b.boolean(row, col, r.u8() != 0); break;
            // Formula records hold their stored result first, so they read like plain values; the
            // formula after it stays unread and nothing is recalculated.
            case BRT_CELL_REAL:
            case BRT_FMLA_NUM: b.number(row, col, r.f64()); break;
            case BRT_CELL_ST:
            case BRT_FMLA_STRING: b.text(row, col, wide_string(r)); break;
            case BRT_CELL_RSTRING: b.text(row, col, rich_string(r)); break;
            // Only the index is stored in the cell; the builder was given the shared strings,
            // which must therefore be loaded before any worksheet is read.
            case BRT_CELL_ISST: b.shared_text(row, col, r.u32()); break;
            default: break;
        }
    }
}

}  // namespace

std::vector<RawSheet> read_xlsb_sheets(std::string_view bytes) {
    std::string why;
    std::optional<ZipPackage> pkg = open_zip_package(bytes, &why);
    if (!pkg) throw std::runtime_error("El archivo no es un libro .xlsb válido (ZIP ilegible: " + why + ").");

    const std::string wb_part = workbook_part(*pkg);
    std::optional<std::string> wb_bytes = read_zip_entry(*pkg, wb_part, PartRole::workbook);
    if (!wb_bytes) throw std::runtime_error("El archivo no es un libro .xlsb (falta " + wb_part + ").");
    std::map<std::string, Relationship> rels = read_relationships(*pkg, wb_part);

    struct SheetRef {
        std::string name;
        std::string part;
    };
    std::vector<SheetRef> sheets;
    // Stays false when the workbook has no properties record.
    bool date1904 = false;
    {
        RecordStream rs(*wb_bytes);
        Record rec;
        while (rs.next(rec)) {
            ByteReader r(rec.data, "lista de hojas");
            if (rec.type == BRT_WB_PROP) {
                date1904 = (r.u32() & 0x1) != 0;
            } else if (rec.type == BRT_BUNDLE_SH) {
                r.u32();  // visibility: hidden worksheets are read too
                r.u32();  // tab id
                std::string rel_id = nullable_wide_string(r);
                std::string name = wide_string(r);
                auto it = rels.find(rel_id);
                // Applies to sheets of all kinds, since the kind is known only from the
                // relationship.
                if (it == rels.end()) fail("la hoja \"" + name + "\" no tiene parte asociada");
                // Chart sheets, macro sheets and dialog sheets hold no cell table.
                if (ends_with(it->second.type, REL_WORKSHEET))
                    sheets.push_back({std::move(name), it->second.target});
            }
        }
    }

    // One budget covers the shared strings and all the sheets together, so the limit is for the
    // whole workbook, not for each sheet.
    ReadBudget budget;
    SharedStrings shared;
    for (auto& [id, rel] : rels)
        if (ends_with(rel.type, REL_SHARED_STRINGS)) {
            shared = read_shared_strings(*pkg, rel.target, budget);
            break;
        }

    std::vector<RawSheet> out;
    out.reserve(sheets.size());
    for (const SheetRef& s : sheets) {
        std::optional<std::string> part = read_zip_entry(*pkg, s.part, PartRole::sheet);
        // A listed worksheet without its part stops the reading, so the caller never gets a
        // workbook with a sheet silently left out.
        if (!part) fail("falta la parte " + s.part + " de la hoja \"" + s.name + "\"");
        // Each sheet gets a new builder, while the budget and shared strings carry over from one
        // to the next.
        RawSheetBuilder b(budget, shared);
        b.sheet.name = s.name;
        b.sheet.date1904 = date1904;
        read_worksheet(*part, b);
        out.push_back(std::move(b.sheet));
    }
    return out;
}

}  // namespace recon
