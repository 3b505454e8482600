/*
 * Turns typed cells into text and converts calendar dates to day counts and back. text_form picks
 * the conversion by the cell's kind; for reals and datetimes the work is done by writers that fill
 * a caller's buffer and return the length, with the string versions as wrappers around them. The
 * two calendar functions are inverses of each other and stand apart from the text code. Nothing
 * here keeps state between calls.
 */
#include "workbook/cell_value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace recon {

// Takes the shortest round-trip digits from to_chars, splits them into a digit string and a
// decimal exponent, then lays them out again in one of three ways. The output has no terminating
// zero, so callers must use the returned length.
size_t write_real(char* out, double x) {
    char* p = out;
    auto put = [&p](std::string_view s) {
        std::memcpy(p, s.data(), s.size());
        p += s.size();
    };
    if (std::isnan(x)) { put("nan"); return 3; }
    if (std::isinf(x)) { put(x < 0 ? "-inf" : "inf"); return static_cast<size_t>(p - out); }
    // Negative zero compares equal to zero, so only signbit can tell them apart.
    if (x == 0.0) { put(std::signbit(x) ? "-0.0" : "0.0"); return static_cast<size_t>(p - out); }

    // Shortest digits in scientific form: "[-]d[.ddd]e[+-]XX".
    char sci[32];
    const char* end = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific).ptr;
    const char* s = sci;
    if (*s == '-') {
        *p++ = '-';
        ++s;
    }
    char digits[24];
    size_t n = 0;
    // Dropping the point leaves bare significant digits, with the first one worth 10^exp10: 12.5
    // arrives as "1.25e+01" and becomes "125" with exponent 1.
    for (; *s != 'e'; ++s)
        if (*s != '.') digits[n++] = *s;
    ++s;  // 'e'
    const bool negative_exp = *s == '-';
    ++s;  // the exponent's sign
    int exp10 = 0;
    for (; s < end; ++s) exp10 = exp10 * 10 + (*s - '0');
    if (negative_exp) exp10 = -exp10;

    // Here 1.5e-05 keeps its exponent (-5 < -4), while 0.0001 with exponent -4 goes on to the
    // positional form.
    if (exp10 >= 16 || exp10 < -4) {
        *p++ = digits[0];
        if (n > 1) {
            *p++ = '.';
            put(std::string_view(digits + 1, n - 1));
        }
        *p++ = 'e';
        *p++ = exp10 < 0 ? '-' : '+';
        const int a = std::abs(exp10);
        // The exponent has at least two digits; a third is written only from 100 up.
        if (a >= 100) *p++ = static_cast<char>('0' + a / 100);
        *p++ = static_cast<char>('0' + a / 10 % 10);
        *p++ = static_cast<char>('0' + a % 10);
        return static_cast<size_t>(p - out);
    }
    if (exp10 < 0) {
        put("0.");
        // The zeros between the point and the first digit: exponent -4 needs three, giving
        // "0.0001".
        for (int k = 0; k < -exp10 - 1; ++k) *p++ = '0';
        put(std::string_view(digits, n));
        return static_cast<size_t>(p - out);
    }
    // Digits before the point. 1500 has digits "15" and exponent 3, so int_len is 4 and two zeros
    // are padded before ".0"; 12.5 has int_len 2 and splits "125" into "12" and "5".
    const size_t int_len = static_cast<size_t>(exp10) + 1;
    if (n <= int_len) {
        put(std::string_view(digits, n));
        for (size_t k = n; k < int_len; ++k) *p++ = '0';
        put(".0");
    } else {
        put(std::string_view(digits, int_len));
        *p++ = '.';
        put(std::string_view(digits + int_len, n - int_len));
    }
    return static_cast<size_t>(p - out);
}

void append_real(std::string& out, double x) {
    char buf[MAX_REAL_TEXT];
    out.append(buf, write_real(buf, x));
}

std::string format_real(double x) {
    std::string s;
    append_real(s, x);
    return s;
}

size_t write_datetime(char* out, const DateTime& dt) {
    char* p = out;
    // Fills a fixed width from the right and would silently drop higher digits that do not fit,
    // which is why the range test below comes first.
    auto digits = [&p](uint32_t v, int width) {
        for (int k = width - 1; k >= 0; --k) {
            p[k] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        p += width;
    };
    if (dt.year >= 0 && dt.year <= 9999 && dt.month <= 99 && dt.day <= 99 && dt.hour <= 99 && dt.minute <= 99 &&
        dt.second <= 99 && dt.microsecond <= 999999) {
        digits(static_cast<uint32_t>(dt.year), 4);
        *p++ = '-';
        digits(dt.month, 2);
        *p++ = '-';
        digits(dt.day, 2);
        *p++ = ' ';
        digits(dt.hour, 2);
        *p++ = ':';
        digits(dt.minute, 2);
        *p++ = ':';
        digits(dt.second, 2);
        if (dt.microsecond) {
            *p++ = '.';
            digits(dt.microsecond, 6);
        }
        return static_cast<size_t>(p - out);
    }
    // Out-of-range fields keep printf's widening.
    int n;
    if (dt.microsecond) {
        n = std::snprintf(out, MAX_DATETIME_TEXT, "%04d-%02u-%02u %02u:%02u:%02u.%06u", dt.year, dt.month, dt.day,
                          dt.hour, dt.minute, dt.second, dt.microsecond);
    } else {
        n = std::snprintf(out, MAX_DATETIME_TEXT, "%04d-%02u-%02u %02u:%02u:%02u", dt.year, dt.month, dt.day,
                          dt.hour, dt.minute, dt.second);
    }
    // snprintf returns the length the full text would have had, so the result is capped at what
    // the buffer can hold besides the terminator.
    return std::min(static_cast<size_t>(n), MAX_DATETIME_TEXT - 1);
}

std::string format_datetime(const DateTime& dt) {
    char buf[MAX_DATETIME_TEXT];
    // The length is passed on because the digit-by-digit path leaves buf unterminated.
    return std::string(buf, write_datetime(buf, dt));
}

std::string text_form(const CellValue& v) {
    switch (kind_of(v)) {
        case CellKind::missing: return {};
        case CellKind::integer: return std::to_string(std::get<int64_t>(v));
        case CellKind::real: return format_real(std::get<double>(v));
        case CellKind::text: return std::get<std::string>(v);
        case CellKind::datetime: return format_datetime(std::get<DateTime>(v));
        case CellKind::boolean: return std::get<bool>(v) ? "True" : "False";
    }
    // Reached only if the variant's index matches no kind, as with a valueless variant.
    return {};
}

// Howard Hinnant's civil calendar algorithms.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end.
    y -= m <= 2;
    // Division truncates toward zero; subtracting 399 first makes it round down, so year -1 lands
    // in era -1 with yoe 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, from 0. For January 1 the month number is 10, giving (1530 + 2)
    // / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the sum is 4 * 146097 + 135080 = 719468, so the result is 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int32_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. Day 0 has doe 135080, and (135080 - 92 + 3 -
    // 0) / 365 gives 369, hence March-based year 1969.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the calendar year they were moved out of, so 1969 becomes
    // 1970 for day 0.
    y = static_cast<int32_t>(yy + (m <= 2));
}

}  // namespace recon
