// Amounts and dates as statements print them: either decimal convention,
// signs before or after, parentheses, currency signs, a Db/Cr marker after
// the amount; dates with or without a year, with month numbers or names in
// Spanish or English.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace recon {

// An amount found in a line of text.
struct AmountToken {
    size_t start = 0, end = 0;  // byte range of the amount's text (sign, currency and marker included)
    double value = 0.0;         // signed
    bool has_sign = false;      // a minus, parentheses or a Db/Cr marker gave its sign
    bool glued_minus = false;   // the minus touches the word before and stands apart from the digits
};

// The amounts of `line` outside the byte range [skip_start, skip_end) (the
// date). An amount has two decimals: "1.234,56", "1234,56", "4000.000,00",
// "1,234.56", "45000.00"; it may carry "(" ")", a leading or trailing "-",
// a currency sign ("$", "U$S", "€") and a following "D"/"Db"/"C"/"Cr" marker
// (a debit is negative). Digits that run on from other digits are no amount.
std::vector<AmountToken> find_amounts(std::string_view line, size_t skip_start = 0, size_t skip_end = 0);

// A calendar date.
struct DayDate {
    int year = 0, month = 0, day = 0;
    friend bool operator==(const DayDate&, const DayDate&) = default;
    int key() const { return year * 10000 + month * 100 + day; }
};

// "dd/mm/yyyy".
std::string format_day_date(const DayDate& d);

// A date found in a line.
struct DateToken {
    size_t start = 0, end = 0;  // byte range in the line
    bool numeric = false;       // dd/mm/yyyy or dd/mm/yy with "/", "-" or "."
    bool has_year = true;
    int year = 0, month = 0, day = 0;  // year 0 when the text has none
};

// The date of a statement line: a numeric date with its year anywhere in
// the line; else a date with a month name and a year anywhere ("02/ENE/2026",
// "02-ene-26", "12 de febrero de 2026", "1st February 2026"); else, at the
// start of the line only, a date without a year ("22/08", "12 feb", "12th Feb").
std::optional<DateToken> find_line_date(std::string_view line);

// Every date with a year in the line (numeric or with a month name), in order.
std::vector<DayDate> find_full_dates(std::string_view line);

// Completes a date without a year from the end of the statement's period:
// the year of the period's end, or the year before when the day would fall
// after it (a December movement of a December-January statement).
DayDate complete_year(int month, int day, const DayDate& period_end);

// Lower-case with the accents of Spanish letters removed ("Débito" ->
// "debito"); other characters stay.
std::string fold_text(std::string_view text);

}  // namespace recon
