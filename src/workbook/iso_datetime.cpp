/*
 * Turns ISO 8601 text into day counts with two hand-written parsers that share one pattern: an
 * index moves over the text, and two small helpers test what stands there and step past it.
 * Date-times go through a civil day number and are then shifted to Excel's serial count. Durations
 * are summed in seconds and divided into days at the end. Unreadable text gives nullopt, not an
 * exception.
 */
#include "workbook/iso_datetime.h"

#include <charconv>

#include "workbook/cell_value.h"

namespace recon {

namespace {

// Reads exactly `count` digits; `i` moves only on success, though `out` may already be overwritten
// on failure.
bool take_digits(std::string_view s, size_t& i, size_t count, int& out) {
    if (i + count > s.size()) return false;
    out = 0;
    for (size_t k = 0; k < count; ++k) {
        const char c = s[i + k];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    i += count;
    return true;
}

// At the end of the text this is simply false, so callers can probe for optional parts without a
// length check.
bool take(std::string_view s, size_t& i, char c) {
    if (i < s.size() && s[i] == c) {
        ++i;
        return true;
    }
    return false;
}

}  // namespace

std::optional<double> iso_datetime_serial(std::string_view s) {
    size_t i = 0;
    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    if (!take_digits(s, i, 4, y) || !take(s, i, '-') || !take_digits(s, i, 2, m) || !take(s, i, '-') ||
        !take_digits(s, i, 2, d))
        return std::nullopt;
    // A coarse check that makes the unsigned casts below valid; days too high for their month pass
    // here and are caught by the round trip.
    if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1899) return std::nullopt;
    double fraction = 0.0;
    if (take(s, i, 'T')) {
        if (!take_digits(s, i, 2, hh) || !take(s, i, ':') || !take_digits(s, i, 2, mm)) return std::nullopt;
        if (take(s, i, ':') && !take_digits(s, i, 2, ss)) return std::nullopt;
        if (i < s.size() && s[i] == '.') {
            const size_t start = i;
            ++i;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
            // Parsing starts at the point, so ".250" gives 0.25; a lone point fails to parse and
            // leaves the fraction at 0.
            std::from_chars(s.data() + start, s.data() + i, fraction);
        }
        if (hh > 23 || mm > 59 || ss > 59) return std::nullopt;
    }
    // A zone designator is ignored: cell values carry none.
    if (i < s.size() && s[i] != 'Z' && s[i] != '+' && s[i] != '-') return std::nullopt;
    const int64_t days = days_from_civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
    // Check the day exists (31 February comes back as another date).
    int32_t yy = 0;
    unsigned mo = 0, da = 0;
    // 2025-02-31 comes back as 2025-03-03, so the comparison refuses it.
    civil_from_days(days, yy, mo, da);
    if (yy != y || static_cast<int>(mo) != m || static_cast<int>(da) != d) return std::nullopt;
    // Serial 1 is 1900-01-01; Excel's fictitious 29 February 1900 shifts
    // every later day by one.
    const int64_t from_1899_12_30 = days - days_from_civil(1899, 12, 30);
    // Times of day alone are stored on 1899-12-31, serial 0.
    const int64_t serial = from_1899_12_30 >= 61 ? from_1899_12_30 : from_1899_12_30 - 1;
    // 1899-12-30 would give -1 and is refused. 2025-09-02T10:30:00 gives 45902 + 37800 / 86400 =
    // 45902.4375.
    if (serial < 0 || serial > 2'958'465) return std::nullopt;
    return static_cast<double>(serial) + (hh * 3600.0 + mm * 60.0 + ss + fraction) / 86400.0;
}

std::optional<double> iso_duration_days(std::string_view s) {
    size_t i = 0;
    bool negative = take(s, i, '-');
    if (!take(s, i, 'P')) return std::nullopt;
    double total_seconds = 0.0;
    bool in_time = false, any = false;
    while (i < s.size()) {
        if (take(s, i, 'T')) {
            in_time = true;
            continue;
        }
        const size_t start = i;
        while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) ++i;
        // Each number needs a unit after it: "PT5" is refused.
        if (i == start || i >= s.size()) return std::nullopt;
        double v = 0.0;
        auto r = std::from_chars(s.data() + start, s.data() + i, v);
        // The end pointer must match too, or "1.2.3" would pass as 1.2.
        if (r.ec != std::errc() || r.ptr != s.data() + i) return std::nullopt;
        const char unit = s[i++];
        // The units depend on the T: an M before it would be months, which have no fixed length,
        // and is refused.
        if (unit == 'D' && !in_time) total_seconds += v * 86400.0;
        else if (unit == 'H' && in_time) total_seconds += v * 3600.0;
        else if (unit == 'M' && in_time) total_seconds += v * 60.0;
        else if (unit == 'S' && in_time) total_seconds += v;
        else return std::nullopt;
        any = true;
        if (total_seconds > 1e12) return std::nullopt;
    }
    // "P" and "PT" hold no part and are not read as zero.
    if (!any) return std::nullopt;
    return (negative ? -total_seconds : total_seconds) / 86400.0;
}

}  // namespace recon
