/*
 * Turns cells and bare texts into trimmed strings, amounts, dates and references reduced to their
 * digits. The overloads for cells switch on the cell's kind and pass texts, and other values in
 * text form, to the same private readers that the string_view overloads call. Those readers trim
 * first and then walk the UTF-8 by code point, so decimal digits of other scripts count as 0-9.
 * Input that cannot be read gives a fallback value instead of an error: 0.0 for an amount, no ISO
 * date but the trimmed text for a date. Nothing is kept between calls.
 */
#include "intake/normalize.h"
#include "workbook/calendar.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace recon {

namespace {

// ---- UTF-8 walking -------------------------------------------------------

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Code point starting at s[i]; advances i past it. Malformed bytes give a
// negative value and advance by at least one byte.
UChar32 next_code_point(std::string_view s, size_t& i) {
    // Needs i < s.size(). Four bytes hold the longest UTF-8 sequence, so the window cuts none
    // short, and its length fits an int32_t however long the text is.
    const auto* p = reinterpret_cast<const uint8_t*>(s.data() + i);
    int32_t window = static_cast<int32_t>(std::min<size_t>(s.size() - i, 4));
    int32_t off = 0;
    UChar32 c;
    U8_NEXT(p, off, window, c);
    i += static_cast<size_t>(off);
    return c;
}

// Code point ending just before s[end], not reaching below `low`; moves end
// back to its first byte.
UChar32 previous_code_point(std::string_view s, size_t low, size_t& end) {
    // Needs end > low. Not looking below `low` keeps U8_PREV away from bytes that trim's forward
    // pass has already dropped.
    size_t start = end - std::min<size_t>(end - low, 4);
    const auto* p = reinterpret_cast<const uint8_t*>(s.data() + start);
    int32_t off = static_cast<int32_t>(end - start);
    UChar32 c;
    U8_PREV(p, 0, off, c);
    end = start + static_cast<size_t>(off);
    return c;
}

// Malformed input arrives as a negative code point and is not white space, so trim stops at a
// broken byte and keeps it.
bool is_white_space(UChar32 c) {
    if (c < 0x80) return c >= 0 && is_ascii_space(static_cast<unsigned char>(c));
    return u_isUWhiteSpace(c);
}

// Decimal digit value of a code point of category Nd, or -1.
int digit_value(UChar32 c) {
    // A negative code point takes this branch too and gives -1, so the readers treat broken bytes
    // as non-digits.
    if (c < 0x80) return (c >= '0' && c <= '9') ? c - '0' : -1;
    return u_charDigitValue(c);
}

// Removes leading and trailing Unicode white space.
std::string_view trim(std::string_view s) {
    // The result is a view into `s` and lasts only as long as the caller's text.
    size_t begin = 0;
    while (begin < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[begin]);
        if (b < 0x80) {
            if (!is_ascii_space(b)) break;
            ++begin;
            continue;
        }
        // `next` is a trial position: `begin` moves only once the whole code point is known to be
        // white space, so a letter such as "Á" is not cut in half.
        size_t next = begin;
        if (!is_white_space(next_code_point(s, next))) break;
        begin = next;
    }
    size_t end = s.size();
    while (end > begin) {
        unsigned char b = static_cast<unsigned char>(s[end - 1]);
        if (b < 0x80) {
            if (!is_ascii_space(b)) break;
            --end;
            continue;
        }
        size_t prev = end;
        if (!is_white_space(previous_code_point(s, begin, prev))) break;
        end = prev;
    }
    return s.substr(begin, end - begin);
}

bool is_nan_real(const CellValue& v) {
    const double* d = std::get_if<double>(&v);
    return d && std::isnan(*d);
}

// ---- amounts ----------------------------------------------------------------

// Reads a text of ASCII digits with at most one '.' (and at least one digit).
double read_decimal(std::string_view digits) {
    double value = 0.0;
    // from_chars ignores the locale, so '.' is the decimal point on every machine.
    auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                               std::chars_format::fixed);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large for a double: unreadable. Too small: zero.
        size_t dot = digits.find('.');
        // With no dot, `dot` is npos and the whole text is tested for a nonzero digit.
        std::string_view whole = digits.substr(0, dot);
        bool nonzero_whole = whole.find_first_not_of('0') != std::string_view::npos;
        return nonzero_whole ? std::nan("") : 0.0;
    }
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) return std::nan("");
    return value;
}

// Takes off one sign mark, keeps only digits, '.' and ',', decides which of the two marks the
// decimals and reads what is left. Currency signs, letters and inner spaces drop out: "$ 1.234,56"
// gives 1234.56. A text without digits gives 0.0, which a caller cannot tell from a real zero.
double parse_amount_text(std::string_view text) {
    std::string_view t = trim(text);
    if (t.empty()) return 0.0;

    bool negative = false;
    // "(50)", "-50" and "50-" all give -50. A lone "-" leaves an empty text, which ends as 0.0
    // below.
    if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
        negative = true;
        t = trim(t.substr(1, t.size() - 2));
    } else if (t.front() == '-') {
        negative = true;
        t = trim(t.substr(1));
    } else if (t.back() == '-') {
        negative = true;
        t = trim(t.substr(0, t.size() - 1));
    }

    // Keep digits (as ASCII), '.' and ','.
    std::string kept;
    kept.reserve(t.size());
    size_t dots = 0, commas = 0, last_dot = 0, last_comma = 0;
    bool any_digit = false;
    for (size_t i = 0; i < t.size();) {
        unsigned char b = static_cast<unsigned char>(t[i]);
        if (b < 0x80) {
            ++i;
            if (b >= '0' && b <= '9') {
                kept += static_cast<char>(b);
                any_digit = true;
            } else if (b == '.') {
                // A position in `kept`, not in `t`; it serves only to see which mark comes last.
                last_dot = kept.size();
                ++dots;
                kept += '.';
            } else if (b == ',') {
                last_comma = kept.size();
                ++commas;
                kept += ',';
            }
            continue;
        }
        int d = digit_value(next_code_point(t, i));
        if (d >= 0) {
            kept += static_cast<char>('0' + d);
            any_digit = true;
        }
    }
    if (kept.empty() || !any_digit) return 0.0;

    auto remove_char = [&](char c) { kept.erase(std::remove(kept.begin(), kept.end(), c), kept.end()); };
    // With both marks present, the last one marks the decimals and the other groups thousands:
    // "1.234,56" and "1,234.56" both become "1234.56".
    if (dots > 0 && commas > 0) {
        if (last_comma > last_dot) {
            remove_char('.');
            std::replace(kept.begin(), kept.end(), ',', '.');
            // `dots` has to count the points now in `kept`, so that the check below turns down
            // "1.234,5,6".
            dots = commas;
        } else {
            remove_char(',');
        }
    } else if (commas > 0) {
        size_t first_comma = kept.find(',');
        size_t tail = kept.size() - first_comma - 1;  // characters after the first comma
        bool thousands = true;
        size_t piece = 0;
        // Every group after the first comma must have three characters. The loop runs one step
        // past the end so that the last group is checked too.
        for (size_t i = first_comma + 1; i <= kept.size(); ++i) {
            if (i == kept.size() || kept[i] == ',') {
                if (piece != 3) thousands = false;
                piece = 0;
            } else {
                ++piece;
            }
        }
        // One comma with at most two characters after it marks decimals ("12,5" is 12.5); full
        // groups of three are thousands ("1,234" is 1234). Otherwise the commas become points, so
        // "1,2345" is 1.2345 and "1,23,45" ends as 0.0.
        if (commas == 1 && tail <= 2) {
            kept[first_comma] = '.';
            dots = 1;
        } else if (thousands) {
            remove_char(',');
        } else {
            std::replace(kept.begin(), kept.end(), ',', '.');
            dots = commas;
        }
    }
    // A single point without commas was left alone above and marks decimals: "1.234" is 1.234.
    if (dots > 1) return 0.0;

    double value = read_decimal(kept);
    // Keeps NaN from leaving this function. A negative zero can leave it ("-0"), and still equals
    // 0.0.
    if (std::isnan(value)) return 0.0;
    return negative ? -value : value;
}

// ---- dates ------------------------------------------------------------------

struct DatePattern {
    bool year_first;
    char separator;
    int year_digits;
};

// The order does not affect the result: the separator, the place of the year and its length let a
// text match at most one pattern. Two-digit years are read only with '/' and at the end.
constexpr DatePattern DATE_PATTERNS[] = {
    {false, '/', 4}, {true, '-', 4}, {false, '-', 4}, {false, '/', 2}, {true, '/', 4}, {false, '.', 4},
};

// The longest candidate any pattern accepts: "dd/mm/yyyy".
constexpr size_t MAX_DATE_SYMBOLS = 10;

// A candidate as symbols: 0-9 for digits, the separator's negated code for
// '/', '-' and '.', and -1000 for anything else.
constexpr int OTHER_SYMBOL = -1000;

struct Ymd {
    int year, month, day;
};

// Matches the whole candidate against one pattern; fields must hold only
// digits with the lengths the pattern allows.
std::optional<Ymd> match_pattern(const int* sym, size_t n, const DatePattern& p) {
    int fields[3] = {0, 0, 0};
    int lengths[3] = {0, 0, 0};
    int field = 0;
    for (size_t i = 0; i < n; ++i) {
        int s = sym[i];
        // Only digits are zero or more, so the sign tells them from separators. OTHER_SYMBOL
        // equals no separator's code and ends the match.
        if (s >= 0) {
            if (lengths[field] == 4) return std::nullopt;  // no field is longer (and a long one would overflow)
            fields[field] = fields[field] * 10 + s;
            ++lengths[field];
        } else if (s == -static_cast<int>(p.separator) && field < 2) {
            ++field;
        } else {
            return std::nullopt;
        }
    }
    if (field != 2) return std::nullopt;
    // The month is the middle field in both orders; only year and day change places.
    int yi = p.year_first ? 0 : 2, di = p.year_first ? 2 : 0;
    if (lengths[yi] != p.year_digits) return std::nullopt;
    if (lengths[1] < 1 || lengths[1] > 2 || lengths[di] < 1 || lengths[di] > 2) return std::nullopt;
    Ymd d{fields[yi], fields[1], fields[di]};
    // Two-digit years run from 1969 to 2068: "68" is 2068 and "69" is 1969.
    if (p.year_digits == 2) d.year += d.year <= 68 ? 2000 : 1900;
    // The month is checked first, so days_in_month is asked only about months 1 to 12.
    if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1) return std::nullopt;
    if (d.day > days_in_month(d.year, d.month)) return std::nullopt;
    return d;
}

// Fills the buffer from the right with leading zeros: 7 with width 2 gives "07". Needs a value of
// zero or more and a width of at most 8; digits beyond the width are lost.
void put_digits(std::string& out, int value, int width) {
    char buf[8];
    for (int i = width - 1; i >= 0; --i) {
        buf[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buf, static_cast<size_t>(width));
}

// Does not check its parts: callers must pass a year from 0 to 9999. 2024, 3 and 5 give
// "2024-03-05" and "05/03/2024".
std::pair<std::optional<std::string>, std::string> date_pair(int year, int month, int day) {
    std::string iso, display;
    iso.reserve(10);
    put_digits(iso, year, 4);
    iso += '-';
    put_digits(iso, month, 2);
    iso += '-';
    put_digits(iso, day, 2);
    display.reserve(10);
    put_digits(display, day, 2);
    display += '/';
    put_digits(display, month, 2);
    display += '/';
    put_digits(display, year, 4);
    return {std::move(iso), std::move(display)};
}

// "5/3/2024 10:30" and "2024-03-05T10:30" both give the ISO date "2024-03-05". When no pattern
// matches, the display text is the whole trimmed text, with any time part.
std::pair<std::optional<std::string>, std::string> parse_date_text(std::string_view text) {
    std::string_view t = trim(text);
    if (t.empty()) return {std::nullopt, std::string()};

    // The candidate ends at the first white space or capital 'T'.
    int sym[MAX_DATE_SYMBOLS];
    size_t n = 0;
    bool too_long = false;
    for (size_t i = 0; i < t.size();) {
        unsigned char b = static_cast<unsigned char>(t[i]);
        UChar32 c;
        if (b < 0x80) {
            c = b;
            ++i;
        } else {
            c = next_code_point(t, i);
        }
        if (c == 'T' || is_white_space(c)) break;
        // Tested before the write, so `sym` cannot overflow. An eleventh symbol rules the
        // candidate out; it is not cut to its first ten.
        if (n == MAX_DATE_SYMBOLS) {
            too_long = true;
            break;
        }
        int d = digit_value(c);
        if (d >= 0)
            sym[n++] = d;
        else if (c == '/' || c == '-' || c == '.')
            sym[n++] = -static_cast<int>(c);
        else
            sym[n++] = OTHER_SYMBOL;
    }
    // `n` is zero when the text begins with 'T', as "Total" does.
    if (!too_long && n > 0) {
        for (const DatePattern& p : DATE_PATTERNS)
            if (auto d = match_pattern(sym, n, p)) return date_pair(d->year, d->month, d->day);
    }
    return {std::nullopt, std::string(t)};
}

// ---- references -------------------------------------------------------------

std::string normalize_ref_text(std::string_view text) {
    // Zeros are dropped only before the first nonzero digit, so "FC 0001-00234" gives "100234",
    // the same as a plain "100234".
    std::string_view t = trim(text);
    std::string digits;
    bool any_digit = false;
    for (size_t i = 0; i < t.size();) {
        unsigned char b = static_cast<unsigned char>(t[i]);
        int d;
        if (b < 0x80) {
            d = (b >= '0' && b <= '9') ? b - '0' : -1;
            ++i;
        } else {
            d = digit_value(next_code_point(t, i));
        }
        if (d < 0) continue;
        any_digit = true;
        if (d == 0 && digits.empty()) continue;  // leading zero
        digits += static_cast<char>('0' + d);
    }
    // The test is on `any_digit`, not on an empty `digits`: "000" gives an empty string, while
    // "ABC" stays "ABC".
    if (!any_digit) return std::string(t);
    return digits;
}

}  // namespace

// ---- texts ------------------------------------------------------------------

std::string clean_str(std::string_view text) { return std::string(trim(text)); }

double parse_amount(std::string_view text) { return parse_amount_text(text); }

std::pair<std::optional<std::string>, std::string> parse_date(std::string_view text) {
    return parse_date_text(text);
}

std::string normalize_ref(std::string_view text) { return normalize_ref_text(text); }

// ---- cells ------------------------------------------------------------------

std::string clean_str(const CellValue& value) {
    switch (kind_of(value)) {
        case CellKind::missing: return {};
        case CellKind::text: return std::string(trim(std::get<std::string>(value)));
        case CellKind::real:
            // NaN counts as an empty cell here and in the date and reference overloads.
            if (is_nan_real(value)) return {};
            return format_real(std::get<double>(value));
        default: return text_form(value);  // integers, date-times, booleans: no blanks
    }
}

double parse_amount(const CellValue& value) {
    switch (kind_of(value)) {
        case CellKind::missing: return 0.0;
        case CellKind::integer: return static_cast<double>(std::get<int64_t>(value));
        case CellKind::real: {
            double d = std::get<double>(value);
            // Infinity passes through, so a caller that needs a finite amount has to test for it.
            return std::isnan(d) ? 0.0 : d;
        }
        case CellKind::boolean: return std::get<bool>(value) ? 1.0 : 0.0;
        case CellKind::text: return parse_amount_text(std::get<std::string>(value));
        case CellKind::datetime: return parse_amount_text(format_datetime(std::get<DateTime>(value)));
    }
    return 0.0;
}

std::pair<std::optional<std::string>, std::string> parse_date(const CellValue& value) {
    switch (kind_of(value)) {
        case CellKind::missing: return {std::nullopt, std::string()};
        case CellKind::datetime: {
            const DateTime& dt = std::get<DateTime>(value);
            if (dt.year < 0 || dt.year > 9999) {
                // Outside four-digit years the fixed-width forms do not apply.
                return {std::nullopt, format_datetime(dt)};
            }
            return date_pair(dt.year, dt.month, dt.day);
        }
        case CellKind::text: return parse_date_text(std::get<std::string>(value));
        case CellKind::real:
            if (is_nan_real(value)) return {std::nullopt, std::string()};
            // A date needs two separators, so a plain number gives no ISO date and comes back as
            // display text.
            return parse_date_text(format_real(std::get<double>(value)));
        default: return parse_date_text(text_form(value));
    }
}

std::string normalize_ref(const CellValue& value) {
    switch (kind_of(value)) {
        case CellKind::missing: return {};
        case CellKind::text: return normalize_ref_text(std::get<std::string>(value));
        case CellKind::real:
            if (is_nan_real(value)) return {};
            // Digits after the point count too: "19237.0" would give "192370". prepare_records
            // passes its references through reference_text first, which writes whole numbers
            // without a point.
            return normalize_ref_text(format_real(std::get<double>(value)));
        default: return normalize_ref_text(text_form(value));
    }
}

}  // namespace recon
