#include "workbook/cell_value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace recon {

void append_real(std::string& out, double x) {
    if (std::isnan(x)) { out += "nan"; return; }
    if (std::isinf(x)) { out += x < 0 ? "-inf" : "inf"; return; }
    if (x == 0.0) { out += std::signbit(x) ? "-0.0" : "0.0"; return; }

    // Shortest digits in scientific form: "d[.ddd]e[+-]XX".
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    bool negative = false;
    if (!sci.empty() && sci[0] == '-') { negative = true; sci.remove_prefix(1); }
    size_t epos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, epos)) if (c != '.') digits += c;
    int exp10 = std::atoi(std::string(sci.substr(epos + 1)).c_str());

    if (negative) out += '-';
    if (exp10 >= 16 || exp10 < -4) {
        out += digits[0];
        if (digits.size() > 1) { out += '.'; out.append(digits, 1, std::string::npos); }
        out += 'e';
        out += exp10 < 0 ? '-' : '+';
        int a = std::abs(exp10);
        if (a < 10) out += '0';
        out += std::to_string(a);
        return;
    }
    if (exp10 < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exp10 - 1), '0');
        out += digits;
        return;
    }
    size_t int_len = static_cast<size_t>(exp10) + 1;
    if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
    } else {
        out.append(digits, 0, int_len);
        out += '.';
        out.append(digits, int_len, std::string::npos);
    }
}

std::string format_real(double x) {
    std::string s;
    append_real(s, x);
    return s;
}

std::string format_datetime(const DateTime& dt) {
    char buf[64];
    if (dt.microsecond) {
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u.%06u", dt.year, dt.month, dt.day,
                      dt.hour, dt.minute, dt.second, dt.microsecond);
    } else {
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", dt.year, dt.month, dt.day, dt.hour,
                      dt.minute, dt.second);
    }
    return buf;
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
    return {};
}

// Howard Hinnant's civil calendar algorithms.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int32_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int32_t>(yy + (m <= 2));
}

}  // namespace recon
