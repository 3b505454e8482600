// Standard Base64 with padding, for request bodies that carry file bytes.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

inline std::string base64(const std::string& bytes) {
    static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Adding to i avoids the wrap-around that size() - 2 would give for inputs under two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // Bytes are made unsigned first; a negative char would spoil the higher bits and the table
        // index.
        uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        out += {A[v >> 18], A[(v >> 12) & 63], A[(v >> 6) & 63], A[v & 63]};
    }
    // One byte left gives two characters and two pads: "M" becomes "TQ==".
    if (i + 1 == bytes.size()) {
        uint32_t v = uint8_t(bytes[i]) << 16;
        out += {A[v >> 18], A[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
        out += {A[v >> 18], A[(v >> 12) & 63], A[(v >> 6) & 63], '='};
    }
    return out;
}

}  // namespace testing_support
