// The byte-by-byte Base64 decoder the uploads used before the fast one;
// tests compare the two on random texts.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace recon::reference {

inline int base64_value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
inline std::string decode_base64(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t acc = 0;
    int quad = 0;  // data characters in the current group
    int pads = 0;  // "=" seen while completing the current group
    for (unsigned char c : text) {
        if (c >= 0x80) throw std::runtime_error("Base64 inválido: el texto contiene caracteres que no son ASCII");
        if (c == '=') {
            // A pad only counts once the group has at least two data characters.
            if (quad >= 2) {
                ++pads;
                if (quad + pads >= 4) {
                    if (quad == 2) out += static_cast<char>((acc >> 4) & 0xFF);
                    else {
                        out += static_cast<char>((acc >> 10) & 0xFF);
                        out += static_cast<char>((acc >> 2) & 0xFF);
                    }
                    return out;
                }
            }
            continue;
        }
        int v = base64_value(c);
        if (v < 0) continue;
        if (pads > 0) pads = 0;  // data after an incomplete padding continues the group
        acc = (acc << 6) | static_cast<uint32_t>(v);
        if (++quad == 4) {
            out += static_cast<char>((acc >> 16) & 0xFF);
            out += static_cast<char>((acc >> 8) & 0xFF);
            out += static_cast<char>(acc & 0xFF);
            acc = 0;
            quad = 0;
        }
    }
    if (quad == 1) throw std::runtime_error("Base64 inválido: sobra un carácter al final del contenido");
    if (quad != 0) throw std::runtime_error("Base64 inválido: relleno incorrecto al final del contenido");
    return out;
}

}  // namespace recon::reference
