// The civil calendar: leap years, month lengths and day numbers (days since
// 1970-01-01), kept once for every module that reads or compares dates.
#pragma once

#include <cstdint>

namespace recon {

constexpr bool is_leap_year(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days of a month (1 to 12) of a year.
constexpr int days_in_month(int64_t year, int month) {
    constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : DAYS[month - 1];
}

}  // namespace recon
