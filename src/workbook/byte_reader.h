// Bounds-checked little-endian reading of binary file structures. Every read
// past the end throws std::runtime_error naming what was being read, so the
// binary readers never touch memory outside their input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "workbook/unicode_text.h"

namespace recon {

// Little-endian values at a known-valid position (caller checked the bounds).
inline uint16_t load_u16le(const char* p) {
    auto b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t load_u32le(const char* p) {
    auto b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
inline uint64_t load_u64le(const char* p) {
    return static_cast<uint64_t>(load_u32le(p)) | (static_cast<uint64_t>(load_u32le(p + 4)) << 32);
}
inline double load_f64le(const char* p) {
    uint64_t bits = load_u64le(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Sequential reader over a byte range. `what` names the structure in errors.
struct ByteReader {
    std::string_view data;
    size_t pos = 0;
    const char* what = "datos";

    ByteReader() = default;
    ByteReader(std::string_view d, const char* w) : data(d), what(w) {}

    size_t size() const { return data.size(); }
    size_t remaining() const { return data.size() - pos; }
    bool at_end() const { return pos >= data.size(); }

    [[noreturn]] void fail() const {
        throw std::runtime_error(std::string("Archivo dañado: ") + what + " truncado.");
    }
    void need(size_t n) const {
        if (n > remaining()) fail();
    }

    uint8_t u8() {
        need(1);
        return static_cast<uint8_t>(data[pos++]);
    }
    uint16_t u16() {
        need(2);
        uint16_t v = load_u16le(data.data() + pos);
        pos += 2;
        return v;
    }
    uint32_t u32() {
        need(4);
        uint32_t v = load_u32le(data.data() + pos);
        pos += 4;
        return v;
    }
    uint64_t u64() {
        need(8);
        uint64_t v = load_u64le(data.data() + pos);
        pos += 8;
        return v;
    }
    double f64() {
        need(8);
        double v = load_f64le(data.data() + pos);
        pos += 8;
        return v;
    }
    std::string_view bytes(size_t n) {
        need(n);
        std::string_view v = data.substr(pos, n);
        pos += n;
        return v;
    }
    void skip(size_t n) {
        need(n);
        pos += n;
    }
    void seek(size_t p) {
        if (p > data.size()) fail();
        pos = p;
    }
};

// Appends UTF-16LE code units (2 bytes each, `units` of them) as UTF-8.
// Surrogate pairs are joined; a lone surrogate becomes U+FFFD. `pending_high`
// carries a high surrogate across calls (for strings read in pieces); pass 0
// at the start and flush with finish_utf16 at the end.
inline void append_utf16le(std::string& out, const char* p, size_t units, uint32_t& pending_high) {
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = load_u16le(p + 2 * i);
        if (pending_high) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((pending_high - 0xD800) << 10) + (u - 0xDC00));
                pending_high = 0;
                continue;
            }
            append_utf8(out, 0xFFFD);
            pending_high = 0;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            pending_high = u;
        } else {
            append_utf8(out, u);
        }
    }
}
inline void finish_utf16(std::string& out, uint32_t& pending_high) {
    if (pending_high) append_utf8(out, 0xFFFD);
    pending_high = 0;
}

// Appends Latin-1 bytes (each byte is its own code point) as UTF-8.
inline void append_latin1(std::string& out, std::string_view bytes) {
    for (unsigned char c : bytes) append_utf8(out, c);
}

}  // namespace recon
