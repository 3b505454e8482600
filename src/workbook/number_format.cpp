#include "workbook/number_format.h"

namespace recon {

namespace {

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// True when a bracketed token is an elapsed-time field such as [h], [mm] or
// [ss]: only h, m or s letters, all the same.
bool is_elapsed_token(std::string_view tok) {
    if (tok.empty()) return false;
    char first = lower_ascii(tok[0]);
    if (first != 'h' && first != 'm' && first != 's') return false;
    for (char c : tok)
        if (lower_ascii(c) != first) return false;
    return true;
}

}  // namespace

NumberStyle classify_number_format(std::string_view code) {
    bool has_date_part = false;  // d or y
    bool has_time_part = false;  // h or s (m alone is a month)
    bool has_m = false;
    bool elapsed = false;    // [h], [m] or [s]

    for (size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        switch (c) {
            case '"': {  // quoted literal
                size_t end = code.find('"', i + 1);
                i = end == std::string_view::npos ? code.size() : end;
                continue;
            }
            case '\\':  // escaped character
            case '_':   // space as wide as the next character
            case '*':   // fill with the next character
                ++i;
                continue;
            case '[': {  // colour, condition, locale or elapsed-time field
                size_t end = code.find(']', i + 1);
                if (end == std::string_view::npos) return NumberStyle::general;
                std::string_view tok = code.substr(i + 1, end - i - 1);
                if (is_elapsed_token(tok)) {
                    elapsed = true;
                    char l = lower_ascii(tok[0]);
                    if (l == 'm') has_m = true; else has_time_part = true;
                }
                i = end;
                continue;
            }
            default: break;
        }
        switch (lower_ascii(c)) {
            case 'd':
            case 'y': has_date_part = true; break;
            case 'h':
            case 's': has_time_part = true; break;
            case 'm': has_m = true; break;
            default: break;
        }
    }
    if (has_date_part) return NumberStyle::date;
    if (elapsed) return NumberStyle::duration;
    if (has_time_part) return NumberStyle::time_only;
    if (has_m) return NumberStyle::date;  // "mmm", "mmmm": a month
    return NumberStyle::general;
}

NumberStyle builtin_number_format_style(int id) {
    // 14-17 and 22 are dates and date-times; 18-21, 45 and 47 times of day,
    // 46 ([h]:mm:ss) a duration; 27-36 and 50-58 are the East Asian date formats.
    if ((id >= 14 && id <= 17) || id == 22) return NumberStyle::date;
    if (id == 46) return NumberStyle::duration;
    if ((id >= 18 && id <= 21) || id == 45 || id == 47) return NumberStyle::time_only;
    if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return NumberStyle::date;
    return NumberStyle::general;
}

}  // namespace recon
