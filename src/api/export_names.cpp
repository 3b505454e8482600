/*
 * Turns file names into labels and download names, and reads parameters out of a query string.
 * Names are cleaned by Unicode character rather than by byte, so accented letters survive in a
 * download name. Query text is first split at its separators and then decoded, pair by pair, until
 * a usable value turns up.
 */
#include "api/export_names.h"
#include "workbook/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace recon {

namespace {

// The search resumes at the same position because the erased text has been replaced by what
// followed it. The text to remove must not be empty, or the loop would never end.
void remove_all(std::string& s, std::string_view what) {
    for (size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos)) s.erase(pos, what.size());
}

// Combining marks are not in the list, so an accent stored as a separate character after its
// letter counts as neither letter nor number.
bool is_letter_or_number(UChar32 c) {
    switch (u_charType(c)) {
        case U_UPPERCASE_LETTER:
        case U_LOWERCASE_LETTER:
        case U_TITLECASE_LETTER:
        case U_MODIFIER_LETTER:
        case U_OTHER_LETTER:
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER: return true;
        default: return false;
    }
}

}  // namespace

std::string export_label(const std::string& filename, int window) {
    std::string label = filename;
    // The longer extension has to go first: removing ".xls" from "a.xlsx" would leave "ax".
    remove_all(label, ".xlsx");
    remove_all(label, ".xls");
    if (label.empty()) return window == 1 ? "Archivo 1" : "Archivo 2";
    return label;
}

std::string single_export_download_name(const std::string& filename, int window) {
    std::string name = filename.empty() ? "Archivo_" + std::to_string(window) : filename;
    // Drop the extension when something other than dots stands before it.
    size_t dot = name.rfind('.');
    // "a.b.xls" becomes "a.b", while ".xls" stays whole because nothing but the dot itself leads
    // up to it.
    if (dot != std::string::npos && name.find_first_not_of('.') < dot) name.resize(dot);

    std::string out;
    int32_t i = 0;
    const int32_t len = static_cast<int32_t>(name.size());
    while (i < len) {
        int32_t start = i;
        UChar32 c;
        // Advances i past one whole character and sets c negative on malformed UTF-8, which then
        // becomes "_". Accepted characters are copied as their original bytes, so "Banco Río
        // (1).xls" gives "Banco_Río__1__Exportado.xlsx".
        U8_NEXT(name.data(), i, len, c);
        if (c < 0) {
            out += '_';
        } else if (c == '_' || c == '-' || c == '.' || is_letter_or_number(c)) {
            out.append(name, static_cast<size_t>(start), static_cast<size_t>(i - start));
        } else {
            out += '_';
        }
    }
    return out + "_Exportado.xlsx";
}

std::string latin1_header_text(std::string_view s) {
    std::string out = latin1_text(s);
    // A double quote would end a quoted header value early.
    for (char& c : out)
        if (c == '"') c = '_';
    return out;
}

namespace {
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string form_decode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            // In form encoding a plus sign stands for a space. A percent sign without two hex
            // digits after it is kept as it is, so "50%" stays "50%".
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
                   hex_value(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}
}  // namespace

std::string query_parameter(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        // The rest of the query is set before any continue, so each round consumes a pair and the
        // loop ends.
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        size_t eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        // Decoding after the split keeps an encoded "&" or "=" inside its value.
        std::string key = form_decode(pair.substr(0, eq));
        std::string value = form_decode(pair.substr(eq + 1));
        // An empty value does not end the search: "a=&a=2" gives "2" for "a".
        if (key == name && !value.empty()) return value;
    }
    return "";
}

}  // namespace recon
