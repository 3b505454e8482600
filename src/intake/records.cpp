// Sums, group numbers and amounts in the forms the records travel in.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "intake/records.h"

namespace recon {


void NeumaierSum::add(double x) {
    double t = sum + x;
    if (std::fabs(sum) >= std::fabs(x))
        comp += (sum - t) + x;
    else
        comp += (x - t) + sum;
    sum = t;
    ++count;
}

SumValue NeumaierSum::rounded(int decimals) const {
    if (count == 0) return SumValue{};
    return SumValue{round_to(value(), decimals), false};
}

SumValue rounded_difference(SumValue a, SumValue b) {
    if (a.is_int && b.is_int) return SumValue{a.value - b.value, true};
    return SumValue{round_to(a.value - b.value, 2), false};
}

std::string format_match_id(int64_t number) {
    char buf[32];
    if (number < 0) {
        std::snprintf(buf, sizeof buf, "M-%04lld", static_cast<long long>(number));
        return buf;
    }
    // "M-" and at least four digits, as "M-%04lld" writes them.
    char digits[24];
    const size_t n = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
    const size_t zeros = n < 4 ? 4 - n : 0;
    std::string out;
    out.reserve(2 + zeros + n);
    out += "M-";
    out.append(zeros, '0');
    out.append(digits, n);
    return out;
}

std::string format_amount_en(double x) {
    char buf[512];
    std::string_view s;
    // Most amounts are whole cents: when x * 100 comes out a whole number N
    // below 2^50, the exact value of x lies well within half a cent of
    // N / 100, so its correctly rounded form is N's digits with the point
    // before the last two.
    const double cents = x * 100.0;
    if (std::fabs(cents) < 1125899906842624.0 && cents == std::trunc(cents)) {
        const int64_t n = static_cast<int64_t>(cents);
        const uint64_t m = n < 0 ? static_cast<uint64_t>(-n) : static_cast<uint64_t>(n);
        // The digits of m, at least three: "005" for five cents.
        char digits[24] = {'0', '0', '0'};
        char raw[24];
        const size_t len = static_cast<size_t>(std::to_chars(raw, raw + sizeof raw, m).ptr - raw);
        const size_t width = len < 3 ? 3 : len;
        std::copy(raw, raw + len, digits + (width - len));
        size_t pos = 0;
        // A negative zero prints "-0.00", as to_chars writes it.
        if (std::signbit(x)) buf[pos++] = '-';
        for (size_t k = 0; k < width; ++k) {
            if (k == width - 2) buf[pos++] = '.';
            buf[pos++] = digits[k];
        }
        s = std::string_view(buf, pos);
    } else {
        // to_chars rounds the exact binary value correctly, like printf, but faster.
        auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
        s = std::string_view(buf, static_cast<size_t>(res.ptr - buf));
    }
    std::string out;
    if (!s.empty() && s[0] == '-') { out += '-'; s.remove_prefix(1); }
    size_t dot = s.find('.');
    std::string_view whole = s.substr(0, dot);
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    if (dot != std::string_view::npos) out += s.substr(dot);
    return out;
}

}  // namespace recon
