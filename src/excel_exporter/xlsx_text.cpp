/*
 * Makes arbitrary bytes fit for worksheet cells and sheet titles, and compares or changes the case
 * of text by Unicode rules. Cell text first goes through a read-only check that copies it whole
 * when nothing has to change; text that fails is cleaned, then escaped and cut in a second pass.
 * Decoding goes through one helper or the same ICU macro, so ill-formed input never stops a call.
 * Size limits count UTF-16 units, while the reported cell length counts code points.
 */
#include "excel_exporter/xlsx_text.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <unicode/utf16.h>

namespace recon {

namespace {

constexpr UChar32 REPLACEMENT = 0xFFFD;

// Next code point of the text at i (advancing i); ill-formed sequences give
// U+FFFD.
UChar32 next_code_point(std::string_view text, size_t& i) {
    // Needs i below the text's size. At least one byte is consumed even when the sequence is
    // ill-formed, so loops driven by i end. Positions are 32-bit because the ICU macro works on
    // int32_t.
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t pos = static_cast<int32_t>(i);
    const auto len = static_cast<int32_t>(text.size());
    UChar32 c;
    U8_NEXT(s, pos, len, c);
    i = static_cast<size_t>(pos);
    return c < 0 ? REPLACEMENT : c;
}

// A value that has no UTF-8 form, such as a surrogate, appends nothing.
void append_utf8(std::string& out, UChar32 c) {
    uint8_t buf[U8_MAX_LENGTH];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(buf, n, U8_MAX_LENGTH, c, error);
    if (error) return;
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

// Surrogates need no test here: decoding has already made them U+FFFD or a negative value.
bool is_forbidden_in_xml(UChar32 c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF;
}

// Well-formed UTF-8 without the characters XML cannot carry.
std::string clean_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x80) {  // printable ASCII, the common case
            out += text[i++];
            continue;
        }
        UChar32 c = next_code_point(text, i);
        if (is_forbidden_in_xml(c)) continue;
        // The source bytes may be the ill-formed ones, so they can't be copied; a genuine U+FFFD
        // encodes back to the same three bytes.
        if (c == REPLACEMENT)
            append_utf8(out, c);  // also stands for an ill-formed sequence
        else
            out.append(text, start, i - start);
    }
    return out;
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "_xHHHH_" starting at i: the form spreadsheet applications decode.
bool starts_escape_sequence(std::string_view s, size_t i) {
    // The length test comes first and keeps the indexing within the text: "_x0041_" takes exactly
    // seven bytes.
    return i + 7 <= s.size() && s[i] == '_' && s[i + 1] == 'x' && is_hex(s[i + 2]) && is_hex(s[i + 3]) &&
           is_hex(s[i + 4]) && is_hex(s[i + 5]) && s[i + 6] == '_';
}

std::string to_utf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

icu::UnicodeString from_utf8(std::string_view text) {
    // Ill-formed sequences become U+FFFD first, as everywhere in this file.
    std::string clean;
    for (size_t i = 0; i < text.size();) append_utf8(clean, next_code_point(text, i));
    return icu::UnicodeString::fromUTF8(icu::StringPiece(clean.data(), static_cast<int32_t>(clean.size())));
}

}  // namespace

namespace {

// Whether the eight bytes at p are all printable ASCII (DEL included) other
// than '_'.
bool plain_ascii_word(const uint8_t* p) {
    // Tests all eight bytes with plain integer arithmetic. Subtracting 0x20 borrows into the top
    // bit of a byte below it, and the XOR turns '_' into zero, which the second subtraction finds
    // the same way. A borrow can wrongly mark a neighbouring byte, but only when some byte really
    // matched, so the yes or no answer is exact.
    constexpr uint64_t ONES = 0x0101010101010101ull;
    constexpr uint64_t HIGH = 0x8080808080808080ull;
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    const uint64_t below_space = (w - ONES * 0x20) & ~w & HIGH;
    const uint64_t underscore = w ^ (ONES * '_');
    const uint64_t has_underscore = (underscore - ONES) & ~underscore & HIGH;
    return ((below_space | has_underscore) | (w & HIGH)) == 0;
}

// The number of code points of the text when it is stored as it is:
// well-formed UTF-8 without a character XML cannot carry nor an underscore
// that starts "_xHHHH_", within MAX_CELL_TEXT. Otherwise nothing.
std::optional<size_t> stored_as_is(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto len = static_cast<int32_t>(text.size());
    size_t points = 0, units = 0;
    for (int32_t i = 0; i < len;) {
        // Printable ASCII, the common case, eight bytes at a time.
        if (i + 8 <= len && plain_ascii_word(s + i)) {
            // No escape can start inside the skipped word, since it holds no underscore; each byte
            // is one code point and one unit.
            i += 8;
            points += 8;
            units += 8;
            continue;
        }
        if (s[i] >= 0x20 && s[i] < 0x80) {
            if (s[i] == '_' && starts_escape_sequence(text, static_cast<size_t>(i))) return std::nullopt;
            ++i;
            ++points;
            ++units;
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, len, c);
        if (c < 0 || is_forbidden_in_xml(c)) return std::nullopt;
        ++points;
        // The two counts part here: an emoji beyond U+FFFF adds one point but two units.
        units += static_cast<size_t>(U16_LENGTH(c));
    }
    if (units > MAX_CELL_TEXT) return std::nullopt;
    return points;
}

}  // namespace

CellText make_cell_text(std::string_view text) {
    CellText result;
    fill_cell_text(text, result);
    return result;
}

void fill_cell_text(std::string_view text, CellText& result) {
    if (const std::optional<size_t> points = stored_as_is(text)) {
        result.stored.assign(text);
        result.length = *points;
        return;
    }
    // The result may hold an earlier cell's text. The input must not be a view of result.stored,
    // which is emptied before the input is read.
    result.stored.clear();
    result.length = 0;
    const std::string clean = clean_utf8(text);
    result.stored.reserve(clean.size());
    size_t units = 0;
    for (size_t i = 0; i < clean.size();) {
        const size_t start = i;
        if (starts_escape_sequence(clean, i)) {
            // The escape goes in whole or not at all, as half of one would show as literal text.
            if (units + 7 > MAX_CELL_TEXT) break;
            // Only the underscore is replaced and the rest follows as ordinary text: "_x0041_" is
            // stored as "_x005F_x0041_", 13 units, yet its length is 7. A closing underscore that
            // opens another sequence is escaped in its turn.
            result.stored += "_x005F_";
            units += 7;
            ++i;
        } else {
            UChar32 c = next_code_point(clean, i);
            const size_t cost = static_cast<size_t>(U16_LENGTH(c));
            if (units + cost > MAX_CELL_TEXT) break;
            result.stored.append(clean, start, i - start);
            units += cost;
        }
        ++result.length;
    }
}

std::string clean_sheet_title(std::string_view title) {
    std::u32string chars;
    size_t units = 0;
    for (size_t i = 0; i < title.size();) {
        UChar32 c = next_code_point(title, i);
        switch (c) {
            case '\\': case '/': case '?': case '*': case '[': case ']': case ':': c = '_'; break;
            default:
                // Tabs and line breaks are replaced too, unlike in cell text.
                if (c < 0x20 || c == 0x7F || c == 0xFFFE || c == 0xFFFF) c = '_';
        }
        const size_t cost = static_cast<size_t>(U16_LENGTH(c));
        if (units + cost > MAX_SHEET_TITLE) break;
        units += cost;
        chars.push_back(static_cast<char32_t>(c));
    }
    if (chars.empty()) return "_";
    // Done after the cut, which can leave an inner apostrophe at the end.
    if (chars.front() == U'\'') chars.front() = U'_';
    if (chars.back() == U'\'') chars.back() = U'_';
    std::string out;
    for (char32_t c : chars) append_utf8(out, static_cast<UChar32>(c));
    return out;
}

std::string first_code_points(std::string_view text, size_t n) {
    // Cuts between code points without cleaning: an ill-formed sequence counts as one and keeps
    // its bytes. "añb" with n = 2 gives the three bytes of "añ".
    size_t i = 0;
    for (size_t k = 0; k < n && i < text.size(); ++k) next_code_point(text, i);
    return std::string(text.substr(0, i));
}

std::string utf8_upper(std::string_view text) {
    // The root locale makes the result independent of the machine's language. The length can
    // change: "ß" becomes "SS".
    return to_utf8(from_utf8(text).toUpper(icu::Locale::getRoot()));
}

std::string utf8_lower(std::string_view text) {
    return to_utf8(from_utf8(text).toLower(icu::Locale::getRoot()));
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    // Full folding makes "STRASSE" equal "straße". Nothing is normalized, so "é" as one code point
    // differs from "e" with a combining accent.
    return from_utf8(a).foldCase() == from_utf8(b).foldCase();
}

}  // namespace recon
