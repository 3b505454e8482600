/*
 * Decides which encoding a text file is in and turns its bytes into UTF-8, and separately judges
 * whether bytes are text at all. Decoding looks for a byte-order mark, then weighs the declared
 * charset against whether the bytes are valid UTF-8. Windows-1252 is the fallback and has its own
 * table-driven path, while other encodings go through ICU.
 */
#include "workbook/text_decoding.h"

#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace recon {

namespace {

constexpr size_t SNIFF_BYTES = 64 * 1024;

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Blanks and quotes are dropped as well, so a declaration copied with its quotes, such as
// "'UTF-8'", still compares equal to "utf-8".
std::string lower_ascii(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' || c == '"' || c == '\'') continue;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

// Converts with an ICU converter into UTF-8.
std::string convert(std::string_view bytes, const char* from) {
    if (bytes.empty()) return {};
    // ICU takes 32-bit lengths. A quarter of INT32_MAX leaves room for the output buffer of three
    // times the input plus 16, whose size is cast to int32_t below.
    if (bytes.size() > static_cast<size_t>(INT32_MAX) / 4)
        throw std::runtime_error("El archivo de texto es demasiado grande para leerlo.");
    UErrorCode status = U_ZERO_ERROR;
    const int32_t in_len = static_cast<int32_t>(bytes.size());
    // A byte becomes at most three UTF-8 bytes (a UTF-16 pair, four for two).
    std::string out(bytes.size() * 3 + 16, '\0');
    int32_t n = ucnv_convert("UTF-8", from, out.data(), static_cast<int32_t>(out.size()), bytes.data(), in_len,
                             &status);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("No se pudo convertir el texto desde la codificación ") + from + ".");
    out.resize(static_cast<size_t>(n));
    return out;
}

// Windows-1252 into UTF-8 through a table of the 128 upper bytes that ICU's
// own converter fills once: the same text as convert(), with ASCII runs
// copied as they are.
std::string convert_windows_1252(std::string_view bytes) {
    // Built on the first call and shared by later ones; initialisation of a local static is
    // thread-safe.
    static const std::array<std::string, 128> upper = [] {
        std::array<std::string, 128> t;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const char in = static_cast<char>(b);
            t[static_cast<size_t>(b - 0x80)] = convert(std::string_view(&in, 1), "windows-1252");
        }
        return t;
    }();
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8 + 16);
    size_t i = 0;
    while (i < bytes.size()) {
        size_t run = i;
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
        out.append(bytes.data() + i, run - i);
        if (run == bytes.size()) break;
        // The table starts at byte 0x80, so 0xE9 reads entry 0x69, which holds "é" as two bytes.
        out += upper[static_cast<unsigned char>(bytes[run]) - 0x80];
        i = run + 1;
    }
    return out;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t len = bytes.size();
    size_t i = 0;
    while (i < len) {
        // ASCII runs are the common case.
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        int32_t j = 0;
        // A code point takes at most four bytes, so a window of eight is enough, and it keeps the
        // length within int32_t however large the input is.
        const int32_t chunk = static_cast<int32_t>(std::min<size_t>(len - i, 8));
        UChar32 c;
        U8_NEXT(p + i, j, chunk, c);
        if (c < 0) return false;
        i += static_cast<size_t>(j);
    }
    return true;
}

DecodedText decode_to_utf8(std::string_view bytes, std::string_view declared) {
    if (starts_with(bytes, "\xEF\xBB\xBF")) return {std::string(bytes.substr(3)), "UTF-8"};
    if (starts_with(bytes, "\xFF\xFE")) return {convert(bytes.substr(2), "UTF-16LE"), "UTF-16LE"};
    if (starts_with(bytes, "\xFE\xFF")) return {convert(bytes.substr(2), "UTF-16BE"), "UTF-16BE"};

    const std::string name = lower_ascii(declared);
    const bool utf8 = is_valid_utf8(bytes);
    // A UTF-16 name gets this far only without a byte-order mark. It is not followed: the bytes
    // are read as UTF-8 if valid, otherwise as Windows-1252.
    if (name.empty() || name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii" ||
        name == "iso-8859-1" || name == "latin1" || name == "iso8859-1" || name == "windows-1252" ||
        name == "cp1252" || name.rfind("utf-16", 0) == 0) {
        // A Latin-1 declaration over bytes that are valid UTF-8 (and not
        // plain ASCII) is a file saved as UTF-8 under an old template.
        if (utf8) return {std::string(bytes), "UTF-8"};
        return {convert_windows_1252(bytes), "windows-1252"};
    }
    UErrorCode status = U_ZERO_ERROR;
    // Opened only to learn whether ICU knows the name. convert() would throw on an unknown one,
    // whereas here it leads to the same fallback as no declaration.
    UConverter* probe = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status) || !probe) {
        if (probe) ucnv_close(probe);
        if (utf8) return {std::string(bytes), "UTF-8"};
        return {convert_windows_1252(bytes), "windows-1252"};
    }
    ucnv_close(probe);
    return {convert(bytes, name.c_str()), name};
}

bool looks_like_text(std::string_view bytes) {
    // Must come before the NUL test, because UTF-16 text in Latin letters has a NUL in every other
    // byte.
    if (starts_with(bytes, "\xEF\xBB\xBF") || starts_with(bytes, "\xFF\xFE") || starts_with(bytes, "\xFE\xFF"))
        return true;
    if (bytes.empty()) return false;
    const std::string_view head = bytes.substr(0, SNIFF_BYTES);
    size_t controls = 0;
    for (char ch : head) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0) return false;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') ++controls;
    }
    // At most one control character per hundred bytes: a full 65536-byte sample passes with 655
    // and fails with 656, and a sample under 100 bytes may have none.
    return controls * 100 <= head.size();
}

}  // namespace recon
