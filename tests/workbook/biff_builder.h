// Builds BIFF8 and BIFF5 workbook streams record by record for the .xls
// reader tests: little-endian fields, strings in both BIFF8 widths and as
// BIFF5 byte strings, and a workbook assembler that lays out the globals,
// the sheet list with the right stream offsets, and the sheet substreams.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace biff_builder {

constexpr uint16_t BIFF8 = 0x0600;
constexpr uint16_t BIFF5 = 0x0500;

inline std::string u8(uint8_t v) { return std::string(1, static_cast<char>(v)); }
inline std::string u16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::string u32(uint32_t v) {
    return u16(static_cast<uint16_t>(v)) + u16(static_cast<uint16_t>(v >> 16));
}
inline std::string f64(double d) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &d, 8);
    return s;
}

inline std::string record(uint16_t type, const std::string& data) {
    return u16(type) + u16(static_cast<uint16_t>(data.size())) + data;
}

inline std::string bof(uint16_t version, uint16_t kind) {
    std::string data = u16(version) + u16(kind) + u16(0x0DBB) + u16(0x07CC);
    if (version == BIFF8) data += u32(0) + u32(0x0006);
    return record(0x0809, data);
}
inline std::string eof() { return record(0x000A, ""); }

// BIFF8 strings: 16-bit count, option byte, characters (1 byte each when
// compressed, UTF-16LE otherwise).
inline std::string str(const std::string& latin1) {
    return u16(static_cast<uint16_t>(latin1.size())) + u8(0) + latin1;
}
inline std::string wide_chars(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += u16(static_cast<uint16_t>(c));
    return out;
}
inline std::string wstr(const std::u16string& s) {
    return u16(static_cast<uint16_t>(s.size())) + u8(1) + wide_chars(s);
}
// BIFF8 string with an 8-bit count (sheet names).
inline std::string short_str(const std::string& latin1) {
    return u8(static_cast<uint8_t>(latin1.size())) + u8(0) + latin1;
}
// BIFF5 byte strings with an 8- or 16-bit count.
inline std::string bytes8(const std::string& b) { return u8(static_cast<uint8_t>(b.size())) + b; }
inline std::string bytes16(const std::string& b) { return u16(static_cast<uint16_t>(b.size())) + b; }

inline std::string cell(uint16_t row, uint16_t col, uint16_t xf = 0) { return u16(row) + u16(col) + u16(xf); }

inline std::string number(uint16_t row, uint16_t col, double v, uint16_t xf = 0) {
    return record(0x0203, cell(row, col, xf) + f64(v));
}
inline std::string rk(uint16_t row, uint16_t col, uint32_t rk_value, uint16_t xf = 0) {
    return record(0x027E, cell(row, col, xf) + u32(rk_value));
}
inline std::string labelsst(uint16_t row, uint16_t col, uint32_t index) {
    return record(0x00FD, cell(row, col) + u32(index));
}
inline std::string boolerr(uint16_t row, uint16_t col, uint8_t value, bool is_error) {
    return record(0x0205, cell(row, col) + u8(value) + u8(is_error ? 1 : 0));
}
// A formula with its 8-byte cached result and a one-token expression.
inline std::string formula(uint16_t row, uint16_t col, const std::string& result8, uint16_t xf = 0) {
    return record(0x0006, cell(row, col, xf) + result8 + u16(0) + u32(0) + u16(1) + u8(0x17));
}
inline std::string special_result(uint8_t type, uint8_t value = 0) {
    return u8(type) + u8(0) + u8(value) + u8(0) + u8(0) + u8(0) + u16(0xFFFF);
}

struct Sheet {
    std::string name;  // already encoded for the version (see BOUNDSHEET below)
    std::string body;  // records between the sheet's BOF and EOF
    uint8_t type = 0;  // 0 worksheet, 1 macro sheet, 2 chart
    uint8_t visibility = 0;
};

// The whole workbook stream. `globals` goes between the globals BOF and the
// sheet list. Sheet names are given as plain Latin-1/code-page bytes.
inline std::string workbook(uint16_t version, const std::string& globals, const std::vector<Sheet>& sheets) {
    auto boundsheet = [&](const Sheet& s, uint32_t offset) {
        std::string name = version == BIFF8 ? short_str(s.name) : bytes8(s.name);
        return record(0x0085, u32(offset) + u8(s.visibility) + u8(s.type) + name);
    };
    size_t head = bof(version, 0x0005).size() + globals.size() + eof().size();
    for (const Sheet& s : sheets) head += boundsheet(s, 0).size();
    std::string list, bodies;
    for (const Sheet& s : sheets) {
        uint16_t kind = s.type == 2 ? 0x0020 : s.type == 1 ? 0x0040 : 0x0010;
        list += boundsheet(s, static_cast<uint32_t>(head + bodies.size()));
        bodies += bof(version, kind) + s.body + eof();
    }
    return bof(version, 0x0005) + globals + list + eof() + bodies;
}

}  // namespace biff_builder
