/*
 * Supplies the year that dates written as day and month alone leave out. guess_year looks for it
 * in the rows above the header, then in the column's full dates, then in the file name, and stops
 * at the first source that yields one, returning the year with a Spanish phrase that names the
 * source. date_in_year builds a whole date from a text cell and a year, while count_yearless_dates
 * tells how many cells of the column lack one. Both recognise such texts through day_month_only.
 */
#include "reconciler/year_guess.h"

#include <cstdio>
#include <map>

#include "reconciler/normalize.h"

namespace recon {

namespace {

constexpr int MIN_YEAR = 1990;
constexpr int MAX_YEAR = 2099;
constexpr size_t MAX_TITLE_TEXT = 500;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int days_in_month(int year, unsigned month) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return DAYS[month - 1];
}

// A year from a text: the year of the first full date it holds, else the
// first free-standing four-digit number between MIN_YEAR and MAX_YEAR.
std::optional<int> year_in_text(std::string_view text) {
    // The cap bounds the work on long cells; a year past the first 500 bytes is not found.
    if (text.size() > MAX_TITLE_TEXT) text = text.substr(0, MAX_TITLE_TEXT);
    // Full dates: try every token.
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ':' || text[i] == ',')) ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != ',') ++j;
        if (j > i) {
            // A full stop or bracket that ends a sentence is cut off before parsing, so
            // "31/01/2025." is tried as "31/01/2025".
            std::string token(text.substr(i, j - i));
            while (!token.empty() && (token.back() == '.' || token.back() == ')')) token.pop_back();
            if (auto iso = parse_date(std::string_view(token)).first) return std::stoi(iso->substr(0, 4));
        }
        i = j;
    }
    for (size_t k = 0; k + 4 <= text.size(); ++k) {
        if (!(is_digit(text[k]) && is_digit(text[k + 1]) && is_digit(text[k + 2]) && is_digit(text[k + 3]))) continue;
        // A longer run of digits holds no year: in "20245" both 2024 and 0245 touch another digit,
        // so neither counts.
        if ((k > 0 && is_digit(text[k - 1])) || (k + 4 < text.size() && is_digit(text[k + 4]))) continue;
        int y = std::stoi(std::string(text.substr(k, 4)));
        if (y >= MIN_YEAR && y <= MAX_YEAR) return y;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::pair<unsigned, unsigned>> day_month_only(std::string_view text) {
    std::string t = clean_str(text);
    size_t i = 0;
    // Reads up to three digits so that a number too long is noticed: "5" and "05" pass, "123"
    // fails on its third digit, and a missing number fails too.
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
    // Text left after the month refuses the cell, so "05/03/2024" is not taken for a yearless
    // date.
    if (!number(month) || i != t.size()) return std::nullopt;
    if (day < 1 || day > 31 || month < 1 || month > 12) return std::nullopt;
    return std::make_pair(day, month);
}

std::optional<std::pair<std::string, std::string>> date_in_year(const CellValue& cell, int year) {
    const auto* s = std::get_if<std::string>(&cell);
    if (!s || year < 1 || year > 9999) return std::nullopt;
    auto dm = day_month_only(*s);
    if (!dm) return std::nullopt;
    auto [day, month] = *dm;
    // day_month_only has no year and lets 29/02 through. With 2023 February ends at 28 and the
    // result is empty; with 2024 it is "2024-02-29" and "29/02/2024".
    if (static_cast<int>(day) > days_in_month(year, month)) return std::nullopt;
    char iso[16], display[16];
    std::snprintf(iso, sizeof iso, "%04d-%02u-%02u", year, month, day);
    std::snprintf(display, sizeof display, "%02u/%02u/%04d", day, month, year);
    return std::make_pair(std::string(iso), std::string(display));
}

size_t count_yearless_dates(const CellTable& table, size_t date_col) {
    size_t n = 0;
    for (size_t r = 0; r < table.row_count(); ++r)
        if (const auto* s = std::get_if<std::string>(&table.raw_cell(r, date_col)); s && day_month_only(*s)) ++n;
    return n;
}

std::optional<YearGuess> guess_year(const CellTable& table, size_t date_col, const std::string& filename) {
    // The rows above the header: an issue date or a period.
    if (table.header_rows.size() > 1) {
        // The last of header_rows is the header itself and is left out; the first cell with a year
        // wins, in row order.
        for (size_t r = 0; r + 1 < table.header_rows.size(); ++r)
            for (const CellValue& v : table.header_rows[r]) {
                if (const auto* dt = std::get_if<DateTime>(&v)) return YearGuess{dt->year, "el encabezado del archivo"};
                if (const auto* s = std::get_if<std::string>(&v))
                    if (auto y = year_in_text(*s)) return YearGuess{*y, "el encabezado del archivo"};
            }
    }
    // Other full dates of the column.
    std::map<int, size_t> years;
    for (size_t r = 0; r < table.row_count(); ++r) {
        const CellValue& v = table.raw_cell(r, date_col);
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
        // The map runs in ascending years and the test is strict, so a tie goes to the earlier
        // year: 2023 and 2024 with four dates apiece give 2023.
        for (auto it = years.begin(); it != years.end(); ++it)
            if (it->second > best->second) best = it;
        return YearGuess{best->first, "otras fechas de la columna"};
    }
    if (auto y = year_in_text(filename)) return YearGuess{*y, "el nombre del archivo"};
    return std::nullopt;
}

}  // namespace recon
