// The Spanish sentences that explain a suggestion, and the amount and date
// forms they use ("$ 512.300,00", "12/03/2025", "10/03 y 11/03").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace recon::suggest {

// "$ 1.234,56" from whole cents (of an absolute amount).
std::string money_text(int64_t cents);

// "12/03/2025" from a day number.
std::string full_date_text(int64_t day);

// Distinct days as "10/03", "10/03 y 11/03", "10/03, 11/03 y 12/03", or,
// beyond three, "entre el 10/03 y el 14/03" (the caller says "del" before
// the first three forms).
std::string day_list_text(std::vector<int64_t> days);

// "septiembre de 2025".
std::string month_text(int64_t day);

// How a record of a window is called: window 0 the ledger ("movimiento del
// mayor"), window 1 the bank, by direction class when `known` ("crédito",
// "débito"), else "movimiento".
std::string noun(int window, int cls, bool known, bool plural);
std::string record_noun(int window, int cls, bool known, bool plural);  // noun and window name
std::string window_name(int window);  // "del mayor", "del extracto"

struct CombinationText {
    int target_window;
    int target_cls;
    int64_t target_day;
    int64_t cents;
    int parts_cls;
    std::vector<int64_t> part_days;
    bool known;
};
// "El crédito del extracto del 12/03/2025 por $ 512.300,00 suma 3 movimientos
// del mayor del 10/03 y 11/03."
std::string combination_text(const CombinationText& t);

// "2 movimientos del mayor del 03/09 y 04/09 suman $ 600,00, lo mismo que 3
// débitos del extracto del 04/09 y 05/09."
std::string two_sided_text(int cls, bool known, const std::vector<int64_t>& days1,
                           const std::vector<int64_t>& days2, int64_t cents);

struct MonthlyText {
    int group_window;
    int group_cls;
    size_t count;                      // records in the group(s)
    std::vector<std::string> concepts;  // one or more, as written in the file
    int64_t month_day;                  // any day of the month
    int64_t cents;
    int target_cls;
    int64_t target_day;
    bool known;
};
// "Los 23 débitos «IMP LEY 25413 DEB 0,6%» del extracto de septiembre de 2025
// suman $ 8.340,00, lo mismo que el movimiento del mayor del 30/09/2025."
std::string monthly_text(const MonthlyText& t);

}  // namespace recon::suggest
