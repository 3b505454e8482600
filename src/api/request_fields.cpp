/*
 * Converts loosely typed request input into plain values: whole numbers from text or JSON, a truth
 * value from any JSON, and bytes from and to Base64. The integer functions report unusable input
 * as an empty optional, with JSON strings handed on to the text parser, while the Base64 decoder
 * throws std::runtime_error. The functions keep no state between calls and share only a constant
 * lookup table.
 */
#include "api/request_fields.h"

#include <array>
#include <cmath>
#include <limits>

namespace recon {

// Accepts surrounding blanks, one sign, and single underscores between digits: " -1_000 " gives
// -1000. An empty text, a lone sign, "_1", "1_" and "1__0" give nothing.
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
        if (c == '_' && i > 0 && i + 1 < s.size() && s[i - 1] != '_') continue;  // 1_000
        if (c < '0' || c > '9') return std::nullopt;
        // Checked before multiplying, so that value * 10 + 9 cannot wrap around.
        if (value > (std::numeric_limits<uint64_t>::max() - 9) / 10) return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (!negative && value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    // The negative side reaches one further than the positive one, to 2^63.
    if (negative && value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) return std::nullopt;
    // Negated while still unsigned, where wrapping is defined; 2^63 thus becomes the smallest
    // int64_t without a signed overflow.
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
            // Cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
            double d = std::trunc(v.get<double>());
            // Converting a double outside the int64_t range is undefined, so the limit sits a
            // little below 2^63, about 9.223e18. NaN and the infinities stop here too.
            if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
            return static_cast<int64_t>(d);
        }
        case Json::value_t::string: return parse_decimal_int(v.get_ref<const std::string&>());
        default: return std::nullopt;
    }
}

// Strings and containers count as true when they are not empty, so the texts "0" and "false" are
// true. NaN also counts as true, since it differs from 0.0.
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
// Value of each byte in the Base64 alphabet; 64 for "=", 65 for other ASCII,
// 66 for non-ASCII bytes.
constexpr uint8_t PAD = 64, SKIP = 65, FOREIGN = 66;
constexpr std::array<uint8_t, 256> BASE64_VALUES = [] {
    std::array<uint8_t, 256> t{};
    // Fills in the defaults first; the alphabet and "=" then overwrite their entries.
    for (size_t c = 0; c < 256; ++c) t[c] = c < 0x80 ? SKIP : FOREIGN;
    for (uint8_t v = 0; v < 26; ++v) {
        t['A' + v] = v;
        t['a' + v] = static_cast<uint8_t>(26 + v);
    }
    for (uint8_t v = 0; v < 10; ++v) t['0' + v] = static_cast<uint8_t>(52 + v);
    t['+'] = 62;
    t['/'] = 63;
    t['='] = PAD;
    return t;
}();
}  // namespace

std::string decode_base64(std::string_view text) {
    // An upper bound: three bytes per whole group and room for a partial one. It is cut to the
    // written length before returning.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    char* o = out.data();
    // Unsigned, so that bytes from 0x80 up index the table and do not turn negative.
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    uint32_t acc = 0;
    int quad = 0;  // data characters in the current group
    int pads = 0;  // "=" seen while completing the current group
    while (i < n) {
        // Whole groups of four alphabet characters, the usual case, go
        // straight through.
        if (quad == 0) {
            while (i + 4 <= n) {
                const uint32_t a = BASE64_VALUES[in[i]], b = BASE64_VALUES[in[i + 1]],
                               c = BASE64_VALUES[in[i + 2]], d = BASE64_VALUES[in[i + 3]];
                // Alphabet values use six bits and the three markers all have bit 6 set, so one OR
                // shows whether a marker is among the four.
                if ((a | b | c | d) >= 64) break;
                // "TWFu" has the values 19, 22, 5 and 46, which join into the 24 bits of "Man".
                const uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
                o[0] = static_cast<char>(v >> 16);
                o[1] = static_cast<char>((v >> 8) & 0xFF);
                o[2] = static_cast<char>(v & 0xFF);
                o += 3;
                i += 4;
            }
            if (i >= n) break;
        }
        // Slow path, one character at a time, for groups broken up by line breaks, padding or the
        // end of the text. It goes back to the fast loop once a group is complete.
        const uint8_t v = BASE64_VALUES[in[i++]];
        if (v == FOREIGN) throw std::runtime_error("Base64 inválido: el texto contiene caracteres que no son ASCII");
        if (v == PAD) {
            // A pad only counts once the group has at least two data characters.
            if (quad >= 2) {
                ++pads;
                // Two data characters need two pads and three need one. "TQ==" has acc = 19 * 64 +
                // 16 = 1232, and 1232 >> 4 = 77 is "M"; the spare low bits are dropped. Decoding
                // ends here, and text after the padding is not read.
                if (quad + pads >= 4) {
                    if (quad == 2) {
                        *o++ = static_cast<char>((acc >> 4) & 0xFF);
                    } else {
                        *o++ = static_cast<char>((acc >> 10) & 0xFF);
                        *o++ = static_cast<char>((acc >> 2) & 0xFF);
                    }
                    out.resize(static_cast<size_t>(o - out.data()));
                    return out;
                }
            }
            continue;
        }
        // Other ASCII, such as blanks and line breaks, is passed over without ending the group.
        if (v == SKIP) continue;
        if (pads > 0) pads = 0;  // data after an incomplete padding continues the group
        acc = (acc << 6) | v;
        if (++quad == 4) {
            *o++ = static_cast<char>((acc >> 16) & 0xFF);
            *o++ = static_cast<char>((acc >> 8) & 0xFF);
            *o++ = static_cast<char>(acc & 0xFF);
            acc = 0;
            quad = 0;
        }
    }
    // One character carries only six bits, less than a byte. Two or three left over could be
    // decoded, but are refused without their padding: "TQ" throws where "TQ==" does not.
    if (quad == 1) throw std::runtime_error("Base64 inválido: sobra un carácter al final del contenido");
    if (quad != 0) throw std::runtime_error("Base64 inválido: relleno incorrecto al final del contenido");
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

std::string encode_base64(std::string_view bytes) {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Four characters per started group of three bytes, filled with "=" beforehand, so the tail
    // below writes only its data characters.
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    char* o = out.data();
    size_t i = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
        const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        o[0] = ALPHABET[v >> 18];
        o[1] = ALPHABET[(v >> 12) & 63];
        o[2] = ALPHABET[(v >> 6) & 63];
        o[3] = ALPHABET[v & 63];
    }
    // One or two bytes remain. "M" alone gives "T" and "Q" and leaves both pads; with a second
    // byte the third character is written and one pad stays.
    if (i < n) {
        const uint32_t v = (uint32_t{in[i]} << 16) | (i + 1 < n ? uint32_t{in[i + 1]} << 8 : 0);
        o[0] = ALPHABET[v >> 18];
        o[1] = ALPHABET[(v >> 12) & 63];
        if (i + 1 < n) o[2] = ALPHABET[(v >> 6) & 63];
    }
    return out;
}

}  // namespace recon
