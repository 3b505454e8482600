/*
 * Reads dates written as day and month only, and works out which year they belong to. guess_year
 * looks for evidence in order of strength: the rows above the header, then full dates in the same
 * column, then the file name. It may return a period as well as a year. With a period,
 * date_in_period tries the years around it and keeps the nearest day; with just a year,
 * date_in_year builds the date directly. Both rest on day_month_only, which decides what counts as
 * a year-less date.
 */
#include "intake/year_guess.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "intake/normalize.h"
#include "workbook/calendar.h"

namespace recon {

namespace {

constexpr int MIN_YEAR = 1990;
constexpr int MAX_YEAR = 2099;
// Counted in bytes; both text scanners below look no further than this into a cell or file name.
constexpr size_t MAX_TITLE_TEXT = 500;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A year from a text: the year of the first full date it holds, else the
// first free-standing four-digit number between MIN_YEAR and MAX_YEAR.
std::optional<int> year_in_text(std::string_view text) {
    // Trimming the view copies nothing, and a year or date past the cut is not found.
    if (text.size() > MAX_TITLE_TEXT) text = text.substr(0, MAX_TITLE_TEXT);
    // Full dates: try every token.
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ':' || text[i] == ',')) ++i;
        // A token runs to the next blank, tab or comma. A colon is skipped in front of a token but
        // does not end one, so "10:30" stays whole.
        size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != ',') ++j;
        if (j > i) {
            std::string token(text.substr(i, j - i));
            while (!token.empty() && (token.back() == '.' || token.back() == ')')) token.pop_back();
            if (auto iso = parse_date(std::string_view(token)).first) return std::stoi(iso->substr(0, 4));
        }
        i = j;
    }
    // Writing the bound as k + 4 <= size avoids an unsigned underflow on texts shorter than four
    // characters.
    for (size_t k = 0; k + 4 <= text.size(); ++k) {
        if (!(is_digit(text[k]) && is_digit(text[k + 1]) && is_digit(text[k + 2]) && is_digit(text[k + 3]))) continue;
        // Free-standing means no digit on either side; letters may touch it. "mov2025" offers
        // 2025, while "120254" offers nothing, since each four-digit slice of it has a digit
        // beside it.
        if ((k > 0 && is_digit(text[k - 1])) || (k + 4 < text.size() && is_digit(text[k + 4]))) continue;
        int y = std::stoi(std::string(text.substr(k, 4)));
        if (y >= MIN_YEAR && y <= MAX_YEAR) return y;
    }
    return std::nullopt;
}

// Day count of a strict yyyy-mm-dd text, so that two dates can be subtracted; none for any other
// shape or for a day the calendar lacks.
std::optional<int64_t> iso_day_number(const std::string& iso) {
    if (iso.size() != 10 || iso[4] != '-' || iso[7] != '-') return std::nullopt;
    // The digits are checked before std::stoi, which would throw on a text that does not start
    // with a number.
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (!is_digit(iso[i])) return std::nullopt;
    int y = std::stoi(iso.substr(0, 4));
    unsigned m = static_cast<unsigned>(std::stoi(iso.substr(5, 2)));
    unsigned d = static_cast<unsigned>(std::stoi(iso.substr(8, 2)));
    // The month is tested first, so days_in_month is only asked about months 1 to 12.
    if (m < 1 || m > 12 || d < 1 || static_cast<int>(d) > days_in_month(y, m)) return std::nullopt;
    return days_from_civil(y, m, d);
}

// The full dates (ISO) of a text, in order, at most `limit`.
std::vector<std::string> dates_in_text(std::string_view text, size_t limit) {
    std::vector<std::string> out;
    if (text.size() > MAX_TITLE_TEXT) text = text.substr(0, MAX_TITLE_TEXT);
    size_t i = 0;
    // Stops as soon as `limit` dates are found. Tokens are split as in year_in_text, so both
    // functions see the same candidates in a text.
    while (i < text.size() && out.size() < limit) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ':' || text[i] == ',')) ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != ',') ++j;
        if (j > i) {
            std::string token(text.substr(i, j - i));
            while (!token.empty() && (token.back() == '.' || token.back() == ')')) token.pop_back();
            if (auto iso = parse_date(std::string_view(token)).first) out.push_back(*iso);
        }
        i = j;
    }
    return out;
}

std::string iso_of(const DateTime& dt) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", dt.year, dt.month, dt.day);
    return buf;
}

// Needs a full ten-character ISO date, because substr throws when it starts past the end.
// guess_year passes only dates that period_of has already validated.
std::string display_of_iso(const std::string& iso) { return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4); }

// Longest period taken for a statement's: longer spans are two unrelated dates.
constexpr int64_t MAX_PERIOD_DAYS = 400;

// A period from the full dates of one title row: the first two, in order.
std::optional<DatePeriod> period_of(const std::vector<std::string>& dates) {
    // One date alone is an issue date rather than a period; guess_year can still take its year in
    // its second pass.
    if (dates.size() < 2) return std::nullopt;
    auto a = iso_day_number(dates[0]), b = iso_day_number(dates[1]);
    if (!a || !b) return std::nullopt;
    DatePeriod p{dates[0], dates[1]};
    // Only the texts are swapped, not a and b, which is why the length test below takes the
    // absolute difference.
    if (*b < *a) std::swap(p.from, p.to);
    if (std::llabs(*b - *a) > MAX_PERIOD_DAYS) return std::nullopt;
    return p;
}

}  // namespace

// Tries the cell's day and month in each candidate year and keeps the date closest to the period.
// For 2025-12-15 to 2026-01-14, "20/12" lies 360 days before it in 2024, inside it in 2025 and 340
// days after it in 2026, so 2025 wins; "05/01" gets 2026 the same way.
std::optional<std::pair<std::string, std::string>> date_in_period(const CellValue& cell, const DatePeriod& period) {
    auto from = iso_day_number(period.from), to = iso_day_number(period.to);
    if (!from || !to || *to < *from) return std::nullopt;
    const int first_year = std::stoi(period.from.substr(0, 4));
    const int last_year = std::stoi(period.to.substr(0, 4));
    std::optional<std::pair<std::string, std::string>> best;
    int64_t best_distance = 0;
    // One year is added at each end because a day just outside the period may belong to the
    // neighbouring year, such as 30/12 for a period starting on 2 January.
    for (int y = first_year - 1; y <= last_year + 1; ++y) {
        auto d = date_in_year(cell, y);
        // 29/02 drops out here in years that are not leap years; if no candidate year has the day,
        // the result is empty.
        if (!d) continue;
        // date_in_year returns only real dates with a four-digit year, so the day number has a
        // value here.
        int64_t n = *iso_day_number(d->first);
        // Zero inside the period, otherwise the days to its nearer end.
        int64_t distance = n < *from ? *from - n : (n > *to ? n - *to : 0);
        // The strict comparison leaves a tie with the earlier year.
        if (!best || distance < best_distance) {
            best = std::move(d);
            best_distance = distance;
        }
    }
    return best;
}

std::optional<std::pair<unsigned, unsigned>> day_month_only(std::string_view text) {
    std::string t = clean_str(text);
    size_t i = 0;
    // Reads up to three digits but accepts only one or two, so a longer number fails instead of
    // being cut. In "05/2025" the month part reads 202 and is refused.
    auto number = [&](unsigned& out) {
        size_t start = i;
        out = 0;
        while (i < t.size() && is_digit(t[i]) && i - start < 3) out = out * 10 + static_cast<unsigned>(t[i++] - '0');
        return i - start >= 1 && i - start <= 2;
    };
    unsigned day = 0, month = 0;
    if (!number(day)) return std::nullopt;
    if (i >= t.size() || (t[i] != '/' && t[i] != '-' && t[i] != '.')) return std::nullopt;
    ++i;
    // The month must end the text, so "05/09/2025" is not taken for a year-less date.
    if (!number(month) || i != t.size()) return std::nullopt;
    // 31/02 still passes, because no year is known yet; date_in_year makes the exact check for the
    // month's length.
    if (day < 1 || day > 31 || month < 1 || month > 12) return std::nullopt;
    return std::make_pair(day, month);
}

std::optional<std::pair<std::string, std::string>> date_in_year(const CellValue& cell, int year) {
    const auto* s = std::get_if<std::string>(&cell);
    if (!s || year < 1 || year > 9999) return std::nullopt;
    auto dm = day_month_only(*s);
    if (!dm) return std::nullopt;
    auto [day, month] = *dm;
    if (static_cast<int>(day) > days_in_month(year, month)) return std::nullopt;
    char iso[16], display[16];
    std::snprintf(iso, sizeof iso, "%04d-%02u-%02u", year, month, day);
    std::snprintf(display, sizeof display, "%02u/%02u/%04d", day, month, year);
    return std::make_pair(std::string(iso), std::string(display));
}

// `date_col` must be a column of the table; it is used as an index without a check, here and in
// guess_year.
size_t count_yearless_dates(const CellTable& table, size_t date_col) {
    size_t n = 0;
    for (const CellValue& v : table.cells[date_col])  // blank rows hold no date
        if (const auto* s = std::get_if<std::string>(&v); s && day_month_only(*s)) ++n;
    return n;
}

// Returns at the first source that yields a year, so weaker evidence never overrides stronger.
// `period` is set only when two full dates in one title row form one.
std::optional<YearGuess> guess_year(const CellTable& table, size_t date_col, const std::string& filename) {
    // The rows above the header: an issue date or a period.
    if (table.header_rows.size() > 1) {
        // A period: two full dates in one row, in one text or in cells of
        // their own ("Período", 15/12/2025, "al", 14/01/2026).
        for (size_t r = 0; r + 1 < table.header_rows.size(); ++r) {
            // Collected afresh for each row, so dates from two different rows never form a period.
            std::vector<std::string> dates;
            for (const CellValue& v : table.header_rows[r]) {
                if (const auto* dt = std::get_if<DateTime>(&v)) dates.push_back(iso_of(*dt));
                else if (const auto* s = std::get_if<std::string>(&v))
                    for (std::string& d : dates_in_text(*s, 2)) dates.push_back(std::move(d));
                if (dates.size() >= 2) break;
            }
            if (auto p = period_of(dates)) {
                YearGuess g{std::stoi(p->from.substr(0, 4)), "el encabezado del archivo", p};
                if (p->from.substr(0, 4) != p->to.substr(0, 4))
                    g.source = "el período del encabezado del archivo (" + display_of_iso(p->from) + " al " +
                               display_of_iso(p->to) + ")";
                return g;
            }
        }
        // This pass runs only after every title row has failed to give a period, so a lone issue
        // date higher up cannot hide a period below it.
        for (size_t r = 0; r + 1 < table.header_rows.size(); ++r)
            for (const CellValue& v : table.header_rows[r]) {
                if (const auto* dt = std::get_if<DateTime>(&v)) return YearGuess{dt->year, "el encabezado del archivo", std::nullopt};
                if (const auto* s = std::get_if<std::string>(&v))
                    if (auto y = year_in_text(*s)) return YearGuess{*y, "el encabezado del archivo", std::nullopt};
            }
    }
    // Other full dates of the column.
    std::map<int, size_t> years;
    for (const CellValue& v : table.cells[date_col]) {
        if (is_missing(v)) continue;
        if (const auto* dt = std::get_if<DateTime>(&v)) {
            ++years[dt->year];
            continue;
        }
        if (std::holds_alternative<std::string>(v))
            if (auto iso = parse_date(v).first) ++years[std::stoi(iso->substr(0, 4))];
    }
    if (!years.empty()) {
        auto best = years.begin();
        // The map runs by ascending year and only a strictly higher count replaces the best, so a
        // tie such as three dates in 2024 and three in 2025 gives 2024.
        for (auto it = years.begin(); it != years.end(); ++it)
            if (it->second > best->second) best = it;
        return YearGuess{best->first, "otras fechas de la columna", std::nullopt};
    }
    if (auto y = year_in_text(filename)) return YearGuess{*y, "el nombre del archivo", std::nullopt};
    return std::nullopt;
}

}  // namespace recon
