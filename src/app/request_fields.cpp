/*
 * Turns loosely typed request data into C++ values: whole numbers from text or JSON, a truth value
 * from any JSON value, and bytes from Base64 text. The number functions answer bad or out-of-range
 * input with nullopt, whereas decode_base64 throws with a message in Spanish. None of them keeps
 * state between calls.
 */
#include "app/request_fields.h"

#include <cmath>
#include <limits>

namespace recon {

// Accepts surrounding blanks, one sign and single underscores between digits. Empty text, a lone
// sign and values outside int64_t give nullopt.
std::optional<int64_t> parse_decimal_int(std::string_view s) {
    auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    uint64_t value = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // An underscore that is first, last or doubled fails this test and is then refused as a
        // non-digit, so "1__0" gives nullopt.
        if (c == '_' && i > 0 && i + 1 < s.size() && s[i - 1] != '_') continue;  // 1_000
        if (c < '0' || c > '9') return std::nullopt;
        // Checked before multiplying: up to this bound, value * 10 + 9 still fits in 64 bits.
        if (value > (std::numeric_limits<uint64_t>::max() - 9) / 10) return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (!negative && value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    if (negative && value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) return std::nullopt;
    // Negating as unsigned also works for the magnitude 2^63, which gives the lowest int64_t.
    return negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
}

std::optional<int64_t> json_to_int(const Json& v) {
    switch (v.type()) {
        case Json::value_t::boolean: return v.get<bool>() ? 1 : 0;
        case Json::value_t::number_integer: return v.get<int64_t>();
        case Json::value_t::number_unsigned: {
            uint64_t u = v.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
            return static_cast<int64_t>(u);
        }
        case Json::value_t::number_float: {
            // Drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
            double d = std::trunc(v.get<double>());
            // 9.2e18 lies a little below 2^63, about 9.223e18; casting a double outside the
            // int64_t range is undefined.
            if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
            return static_cast<int64_t>(d);
        }
        case Json::value_t::string: return parse_decimal_int(v.get_ref<const std::string&>());
        default: return std::nullopt;
    }
}

// Zero, null, empty text and empty containers count as false. The text "0" and an array holding
// only false are true, since contents are not looked at.
bool json_truthy(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded: return false;
        case Json::value_t::boolean: return v.get<bool>();
        case Json::value_t::number_integer: return v.get<int64_t>() != 0;
        case Json::value_t::number_unsigned: return v.get<uint64_t>() != 0;
        case Json::value_t::number_float: return v.get<double>() != 0.0;
        case Json::value_t::string: return !v.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object: return !v.empty();
        case Json::value_t::binary: return true;
    }
    return true;
}

namespace {
int base64_value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

// Collects 6 bits per character in acc and emits 3 bytes for every 4 characters. Line breaks and
// other ASCII characters outside the alphabet are skipped, and decoding stops at the first
// completed padding, ignoring what follows.
std::string decode_base64(std::string_view text) {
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
                    // Two characters carry 12 bits, of which the low 4 are filler: "QQ==" gives 16
                    // * 64 + 16 = 1040, and 1040 >> 4 is 65, "A".
                    if (quad == 2) out += static_cast<char>((acc >> 4) & 0xFF);
                    else {
                        // Three characters carry 18 bits, the low 2 being filler, so "QUI=" gives
                        // the two bytes "AB".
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
    // One leftover character holds just 6 bits, less than a byte. Two or three left over mean that
    // the padding was missing or incomplete.
    if (quad == 1) throw std::runtime_error("Base64 inválido: sobra un carácter al final del contenido");
    if (quad != 0) throw std::runtime_error("Base64 inválido: relleno incorrecto al final del contenido");
    return out;
}

}  // namespace recon
