// A single typed spreadsheet cell and its text form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace recon {

// Calendar date with time of day to the microsecond, no time zone.
struct DateTime {
    int32_t year = 1970;
    uint8_t month = 1;
    uint8_t day = 1;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint32_t microsecond = 0;

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Index order of the variant is the kind order; std::monostate is "missing".
using CellValue = std::variant<std::monostate, int64_t, double, std::string, DateTime, bool>;

enum class CellKind : uint8_t { missing = 0, integer, real, text, datetime, boolean };

inline CellKind kind_of(const CellValue& v) { return static_cast<CellKind>(v.index()); }
inline bool is_missing(const CellValue& v) { return v.index() == 0; }

// Shortest round-trip text of a double: positional with at least one
// fraction digit for 1e-4 <= |x| < 1e16 ("4401.0", "0.0001"), exponent form
// otherwise ("1e+16", "1.5e-05"); "-0.0" for negative zero.
// Non-finite values give "nan", "inf" and "-inf".
std::string format_real(double x);
void append_real(std::string& out, double x);
// The same text written into out (at least MAX_REAL_TEXT bytes); returns its
// length.
inline constexpr size_t MAX_REAL_TEXT = 32;
size_t write_real(char* out, double x);

// "YYYY-MM-DD hh:mm:ss", plus ".ffffff" when there are microseconds.
std::string format_datetime(const DateTime& dt);
// The same text written into out (at least MAX_DATETIME_TEXT bytes); returns
// its length.
inline constexpr size_t MAX_DATETIME_TEXT = 64;
size_t write_datetime(char* out, const DateTime& dt);

// Text form of a value: integer digits, format_real, the text itself,
// format_datetime, "True"/"False". Missing gives "".
std::string text_form(const CellValue& v);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d);
void civil_from_days(int64_t z, int32_t& y, unsigned& m, unsigned& d);

}  // namespace recon
