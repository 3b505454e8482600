// Builds small Excel binary workbooks (.xlsb) for the tests: BIFF12 records
// (a type and a size in 7-bit groups), text cells written inline, number
// cells, and the package of one sheet "Hoja1" around them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "support/workbook_files.h"

namespace xlsb_builder {

inline std::string u8(uint8_t v) { return std::string(1, static_cast<char>(v)); }
inline std::string u16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::string u32(uint32_t v) { return u16(static_cast<uint16_t>(v)) + u16(static_cast<uint16_t>(v >> 16)); }

inline std::string record(uint32_t type, const std::string& data) {
    std::string out;
    if (type < 0x80) {
        out += u8(static_cast<uint8_t>(type));
    } else {
        out += u8(static_cast<uint8_t>((type & 0x7F) | 0x80));
        out += u8(static_cast<uint8_t>(type >> 7));
    }
    size_t n = data.size();
    do {
        uint8_t b = n & 0x7F;
        n >>= 7;
        if (n) b |= 0x80;
        out += u8(b);
    } while (n);
    return out + data;
}

// A UTF-16LE string with its 32-bit count of code units.
inline std::string wide(const std::u16string& s) {
    std::string out = u32(static_cast<uint32_t>(s.size()));
    for (char16_t c : s) out += u16(static_cast<uint16_t>(c));
    return out;
}

using Cell = std::variant<std::u16string, double>;

// One row of cells from column A on: text inline, numbers as doubles.
inline std::string row(uint32_t index, const std::vector<Cell>& cells) {
    std::string out = record(0, u32(index) + u32(0) + u16(300) + u16(0) + u8(0));
    for (uint32_t col = 0; col < cells.size(); ++col) {
        const std::string where = u32(col) + u32(0);
        if (const auto* text = std::get_if<std::u16string>(&cells[col])) {
            out += record(6, where + wide(*text));
        } else {
            std::string bytes(8, '\0');
            const double v = std::get<double>(cells[col]);
            std::memcpy(bytes.data(), &v, 8);
            out += record(5, where + bytes);
        }
    }
    return out;
}

// The workbook package with one sheet "Hoja1" holding the given rows.
inline std::string one_sheet_workbook(const std::string& rows) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string book = record(131, "") + record(153, u32(0) + u32(0) + wide(u"")) + record(143, "") +
                             record(156, u32(0) + u32(1) + wide(u"rId1") + wide(u"Hoja1")) + record(144, "") +
                             record(132, "");
    const std::string sheet = record(129, "") + record(145, "") + rows + record(146, "") + record(130, "");
    return workbook_files::make_zip({
        {"[Content_Types].xml",
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"bin\" ContentType=\"application/vnd.ms-excel.sheet.binary.macroEnabled.main\"/>"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "</Types>"},
        {"_rels/.rels", "<?xml version=\"1.0\"?><Relationships "
                        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                        "Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>"},
        {"xl/workbook.bin", book},
        {"xl/_rels/workbook.bin.rels",
         "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
             rel + "worksheet\" Target=\"worksheets/sheet1.bin\"/></Relationships>"},
        {"xl/worksheets/sheet1.bin", sheet},
    });
}

}  // namespace xlsb_builder
