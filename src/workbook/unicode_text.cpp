/*
 * Decodes and encodes UTF-8 one code point at a time and builds trimming, character-class tests
 * and counting on that decoder. The scanning loops hand their index to next_code_point, which
 * moves it by at least one byte, so they end on malformed input too. lower_unicode goes through
 * ICU instead, and utf8_prefix looks only at byte patterns. No state is kept between calls, and
 * the views returned by trim_unicode and utf8_prefix point into the caller's text.
 */
#include "workbook/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace recon {

namespace {
constexpr char32_t REPLACEMENT = 0xFFFD;
}

// The caller must keep i below text.size(), because the first byte is read without a check.
char32_t next_code_point(std::string_view text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // min is the smallest value that needs this many bytes; it serves below to reject overlong
    // forms.
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else { ++i; return REPLACEMENT; }
    if (i + len > text.size()) { ++i; return REPLACEMENT; }
    for (size_t k = 1; k < len; ++k) {
        unsigned char b = byte(i + k);
        // Stepping one byte, not len, keeps a good character after a broken lead: C3 41 gives
        // U+FFFD and then "A".
        if ((b & 0xC0) != 0x80) { ++i; return REPLACEMENT; }
        // E2 82 AC grows from 0x2 to 0x82 and then to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // C0 80 decodes to 0, below its min of 0x80, and is refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return REPLACEMENT; }
    i += len;
    return cp;
}

void append_utf8(std::string& out, char32_t c) {
    // Replaced before the length is chosen, so the bytes written are always valid UTF-8.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = REPLACEMENT;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool is_unicode_space(char32_t c) {
    if (c <= 0x20) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || c == 0x20;
    switch (c) {
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trim_unicode(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t next = begin;
        if (!is_unicode_space(next_code_point(text, next))) break;
        begin = next;
    }
    // Scan forward remembering the end of the last non-space character: UTF-8
    // cannot be decoded backwards safely when it may be malformed.
    size_t end = begin;
    for (size_t i = begin; i < text.size();) {
        char32_t c = next_code_point(text, i);
        // i already stands past c, so it marks the end to keep. A malformed byte decodes to
        // U+FFFD, which is no space, and is kept.
        if (!is_unicode_space(c)) end = i;
    }
    return text.substr(begin, end - begin);
}

std::string lower_unicode(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result independent of the system's language, such as Turkish with
    // its dotless i.
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool is_unicode_digits(std::string_view text) {
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size();)
        if (!u_isdigit(static_cast<UChar32>(next_code_point(text, i)))) return false;
    return true;
}

bool is_unicode_letters(std::string_view text) {
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size();) {
        switch (u_charType(static_cast<UChar32>(next_code_point(text, i)))) {
            case U_UPPERCASE_LETTER: case U_LOWERCASE_LETTER: case U_TITLECASE_LETTER:
            case U_MODIFIER_LETTER: case U_OTHER_LETTER:
                break;
            default:
                return false;
        }
    }
    return true;
}

size_t code_point_count(std::string_view text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++n) next_code_point(text, i);
    return n;
}

std::string_view utf8_prefix(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // text[cut] is the first byte left out; if it is a continuation byte, the cut would split a
    // character. "aé" (61 C3 A9) with max_bytes 2 gives "a".
    size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

std::string latin1_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t c = next_code_point(text, i);  // U+FFFD for a malformed sequence
        // Code points up to 0xFF equal their ISO-8859-1 byte. Line breaks become "_", so the
        // result stays on one line.
        out += c > 0xFF || c < 0x20 || c == 0x7F ? '_' : static_cast<char>(c);
    }
    return out;
}

}  // namespace recon
