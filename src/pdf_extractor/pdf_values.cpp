/*
 * Turns the characters of a printed statement line into typed values: amounts with their sign,
 * dates with or without a year, and folded text for comparing words. The date finders share three
 * local patterns and a numeric reader, and each candidate ends as a DateToken holding byte offsets
 * into the line. Those offsets let a caller pass the date's range to find_amounts, which then
 * searches only the text around it. A date that lacks its year can later be given one by
 * complete_year. Nothing is kept between calls except the compiled patterns.
 */
#include "pdf_extractor/pdf_values.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>

#include "pdf_extractor/pdf_patterns.h"
#include "pdf_extractor/pdf_text_lines.h"
#include "workbook/unicode_text.h"

namespace recon {

namespace {

// Group 1 is the day, 2 the month's name and 3 the optional year; named_month_date and
// find_full_dates read the groups by these numbers, so a new capturing group would shift them.
const Regex& month_date_pattern() {
    // Day, an optional ordinal ending, a separator or blanks (with "de"), the
    // month's name (Spanish or English, whole or abbreviated, optional
    // point), and an optional year after the same kinds of separators.
    static const Regex re(
        R"((?<![\d\w])(\d{1,2})(?:st|nd|rd|th|º|°)?(?:\s*[/\-.]\s*|\s+(?:de\s+)?))"
        R"((enero|febrero|marzo|abril|mayo|junio|julio|agosto|septiembre|setiembre|octubre|noviembre|diciembre|)"
        R"(january|february|march|april|june|july|august|september|october|november|december|)"
        R"(ene|feb|mar|abr|may|jun|jul|ago|sept|sep|set|oct|nov|dic|jan|apr|aug|dec)\.?(?![\w]))"
        R"((?:(?:\s*[/\-.]\s*|,?\s+(?:del?\s+)?)(\d{4}|\d{2})(?![\d\w]))?)",
        true);
    return re;
}

// The English month-first form: the month's name, the day (with an
// optional ordinal ending) and an optional four-digit year after a comma or
// blanks: "Feb 12, 2026", "February 12th 2026", "Feb. 3".
const Regex& month_first_pattern() {
    // Here group 1 is the month and 2 the day, the reverse of month_date_pattern, while the year
    // stays in 3. The lookaheads after the day keep other numbers out: in "feb 2026" the "20" is
    // refused as a day because a digit follows, and in "may 12,50" the "12" is refused because a
    // comma and a digit follow.
    static const Regex re(
        R"((?<![\d\w])(january|february|march|april|may|june|july|august|september|october|november|december|)"
        R"(jan|feb|mar|apr|jun|jul|aug|sept|sep|oct|nov|dec)(?:\.?\s+|-)(\d{1,2})(?:st|nd|rd|th)?(?![\d\w])(?![.,]\d))"
        R"((?:(?:,?\s+|-)(\d{4})(?![\d\w]))?)",
        true);
    return re;
}

// dd/mm at the start of a line, not followed by more of a date.
const Regex& short_date_pattern() {
    // The closing lookahead leaves "22/08/25" to the full-date patterns instead of reading it as
    // 22/08 without a year.
    static const Regex re(R"(^\s*(\d{1,2})[/\-.](\d{1,2})(?![\d]|[/\-.]\d))", false);
    return re;
}

// Three folded letters are enough to tell the months apart in both languages: "septiembre", "sept"
// and "september" all meet "sep", while "setiembre" needs its own "set". An unknown name gives 0,
// which valid_day_month refuses.
int month_number(std::string_view name) {
    std::string m = fold_text(name);
    static const struct {
        const char* prefix;
        int month;
    } MONTHS[] = {{"ene", 1}, {"jan", 1}, {"feb", 2}, {"mar", 3}, {"abr", 4}, {"apr", 4},
                  {"may", 5}, {"jun", 6}, {"jul", 7}, {"ago", 8}, {"aug", 8}, {"sep", 9},
                  {"set", 9}, {"oct", 10}, {"nov", 11}, {"dic", 12}, {"dec", 12}};
    for (const auto& e : MONTHS)
        if (m.compare(0, 3, e.prefix) == 0) return e.month;
    return 0;
}

// Accepts decimal digits of any script, not only ASCII ones. Gives -1 for any other character or
// once the value passes 100000, a cap that also keeps the multiplication from overflowing; an
// empty text gives 0.
int to_int(std::string_view digits) {
    int v = 0;
    for (size_t i = 0; i < digits.size();) {
        char32_t c = next_code_point(digits, i);
        int d = u_charDigitValue(static_cast<UChar32>(c));
        if (d < 0) return -1;
        v = v * 10 + d;
        if (v > 100000) return -1;
    }
    return v;
}

// One or two digits are counted from 2000, so "26" becomes 2026; longer years are taken as
// printed. The length is counted in code points because a digit outside ASCII takes several bytes.
// An unreadable year gives 0.
int full_year(std::string_view digits) {
    int y = to_int(digits);
    if (y < 0) return 0;
    return code_point_count(digits) <= 2 ? 2000 + y : y;
}

// Checks ranges only; the length of the month plays no part. The failure values of to_int (-1) and
// month_number (0) fall outside the ranges, so callers need no separate test for them.
bool valid_day_month(int month, int day) { return month >= 1 && month <= 12 && day >= 1 && day <= 31; }

std::optional<DateToken> numeric_date_at(std::string_view line, const RegexMatch* m);

// The first numeric date with a valid day and month.
std::optional<DateToken> numeric_date(std::string_view line) {
    // A match of date_pattern ends the search, so the short-day forms are tried only on lines
    // without one. A caller that needs the day and month in range tests them itself, as
    // find_full_dates does.
    if (auto m = date_pattern().search(line)) return numeric_date_at(line, &*m);
    // "1/09/2023": a day without its leading zero.
    for (const RegexMatch& m : short_day_date_pattern().find_all(line))
        if (auto t = numeric_date_at(line, &m); t && valid_day_month(t->month, t->day)) return t;
    return std::nullopt;
}

// Splits the matched text at its separators and reads day, month, year in that order: "05/09/25"
// gives day 5, month 9, year 2025. With any other number of parts the three fields stay 0. The
// offsets refer to the whole line, not to the match.
std::optional<DateToken> numeric_date_at(std::string_view line, const RegexMatch* m) {
    DateToken t;
    t.start = m->start;
    t.end = m->end;
    t.numeric = true;
    std::string_view s = m->text(line);
    // dd?mm?yyyy: the separators are single ASCII characters, digits may not be.
    std::vector<std::string_view> parts;
    size_t from = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '/' || s[i] == '-' || s[i] == '.') {
            parts.push_back(s.substr(from, i - from));
            from = i + 1;
        }
    }
    parts.push_back(s.substr(from));
    if (parts.size() == 3) {
        t.day = to_int(parts[0]);
        t.month = to_int(parts[1]);
        t.year = full_year(parts[2]);
    }
    return t;
}

namespace {

// Dates with a month name: the pattern's groups hold the day and the month in
// the given order, then an optional year.
std::optional<DateToken> named_month_date(const Regex& pattern, std::string_view line, bool need_year,
                                          int day_group, int month_group) {
    size_t from = 0;
    // A refused match does not end the search, which goes on behind it. With need_year set, "12
    // feb PAGO 3 mar 2026" passes over "12 feb" and returns 3 March 2026.
    while (auto m = pattern.search(line, from)) {
        DateToken t;
        t.start = m->start;
        t.end = m->end;
        t.day = to_int(m->nth(line, day_group));
        t.month = month_number(m->nth(line, month_group));
        std::string_view year = m->nth(line, 3);
        t.has_year = !year.empty();
        t.year = t.has_year ? full_year(year) : 0;
        if (valid_day_month(t.month, t.day) && (t.has_year || !need_year)) return t;
        from = m->end;
    }
    return std::nullopt;
}

}  // namespace

std::optional<DateToken> month_date(std::string_view line, bool need_year) {
    return named_month_date(month_date_pattern(), line, need_year, 1, 2);
}

std::optional<DateToken> month_first_date(std::string_view line, bool need_year) {
    return named_month_date(month_first_pattern(), line, need_year, 2, 1);
}

// The earlier of two dates found in a line.
std::optional<DateToken> earlier(std::optional<DateToken> a, std::optional<DateToken> b) {
    if (!a) return b;
    if (!b) return a;
    // On equal starts the first argument wins.
    return b->start < a->start ? b : a;
}

}  // namespace

std::vector<AmountToken> find_amounts(std::string_view line, size_t skip_start, size_t skip_end) {
    const Regex& re = amount_pattern();
    std::vector<RegexMatch> matches;
    // The text on either side of the date is searched separately, so no amount can begin in one
    // part and run through the date into the other.
    if (skip_end > skip_start) {
        matches = re.find_all(line, 0, skip_start);
        for (const RegexMatch& m : re.find_all(line, skip_end)) matches.push_back(m);
    } else {
        matches = re.find_all(line);
    }
    std::vector<AmountToken> out;
    out.reserve(matches.size());
    for (const RegexMatch& m : matches) {
        std::string_view text = m.text(line);
        // The digits' span: from the first to the last digit.
        size_t first = std::string_view::npos, last = 0;
        // Separates the number from what surrounds it. Signs, parentheses and currency signs end
        // up in `before` and `after`, and parse_num_str receives only the digits with their
        // separators, so the sign is applied once, below.
        for (size_t i = 0; i < text.size();) {
            size_t at = i;
            char32_t c = next_code_point(text, i);
            if (u_isdigit(static_cast<UChar32>(c))) {
                if (first == std::string_view::npos) first = at;
                last = i;
            }
        }
        if (first == std::string_view::npos) continue;
        // An amount below one printed without its zero (".02") starts at its separator.
        if (first > 0 && (text[first - 1] == '.' || text[first - 1] == ',')) --first;
        std::string_view before = text.substr(0, first), after = text.substr(last);
        // Both parentheses must be there; one alone does not make the amount negative.
        bool parens = before.find('(') != std::string_view::npos && after.find(')') != std::string_view::npos;
        bool minus = before.find('-') != std::string_view::npos || after.find('-') != std::string_view::npos;
        AmountToken t;
        t.start = m.start;
        t.end = m.end;
        double v = parse_num_str(text.substr(first, last - first));
        t.has_sign = parens || minus;
        t.value = t.has_sign ? -v : v;
        // "CUIT 20-12345678- 1.000,00": a minus that closes the word before
        // it, apart from the digits, may be that word's.
        size_t minus_at = before.find('-');
        // The value stays negative even when this flag is set; the flag only tells the caller that
        // the sign is doubtful. Parentheses or a minus after the digits rule it out, since they
        // settle the sign by themselves.
        t.glued_minus = !parens && minus_at != std::string_view::npos && after.find('-') == std::string_view::npos &&
                        m.start + minus_at > 0 && line[m.start + minus_at - 1] != ' ' &&
                        line[m.start + minus_at - 1] != '\t' && minus_at + 1 < before.size() &&
                        (before[minus_at + 1] == ' ' || before[minus_at + 1] == '\t');
        // A Db/Cr marker as the next word.
        size_t i = m.end;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        // At least one blank must separate the marker from the amount, and the whole word must
        // match, so "1.000,00 CREDITO" has no marker.
        if (j > i && i > m.end) {
            std::string w = fold_text(line.substr(i, j - i));
            if (!w.empty() && w.back() == '.') w.pop_back();
            bool debit = w == "d" || w == "db" || w == "deb";
            bool credit = w == "c" || w == "cr" || w == "cred";
            if (debit || credit) {
                // The marker outranks a printed sign: "1.000,00- Cr" gives 1000.0 and "1.000,00
                // Db." gives -1000.0. The token's end moves past the marker so that it does not
                // remain as part of the description.
                double a = t.value < 0 ? -t.value : t.value;
                t.value = debit ? -a : a;
                t.has_sign = true;
                t.end = j;
            }
        }
        out.push_back(t);
    }
    return out;
}

std::string format_day_date(const DayDate& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.day, d.month, d.year);
    return buf;
}

// Tries the readings from the most certain to the least, and the order decides the result. A full
// numeric date that opens the line wins at once; one further in yields to a short date at the
// start.
std::optional<DateToken> find_line_date(std::string_view line) {
    std::optional<DateToken> full = numeric_date(line);
    if (full && trim_unicode(line.substr(0, full->start)).empty()) return full;
    // A date without a year that opens the line is the movement's, whatever
    // full date its concept holds ("05/09 PAGO FACTURA 01/08/2025").
    if (auto m = short_date_pattern().search(line)) {
        DateToken t;
        t.start = m->group_starts[0];
        t.end = m->end;
        t.numeric = true;
        t.has_year = false;
        t.day = to_int(m->nth(line, 1));
        t.month = to_int(m->nth(line, 2));
        // This first pass takes the short date only when a full numeric date competes with it.
        // Without one, month-name dates with a year are tried before the short form gets its turn
        // below.
        if (valid_day_month(t.month, t.day) && full) return t;
    }
    if (full) return full;
    if (auto t = earlier(month_date(line, true), month_first_date(line, true))) return t;
    // Forms without a year count only at the start of the line.
    if (auto m = short_date_pattern().search(line)) {
        DateToken t;
        t.start = m->group_starts[0];
        t.end = m->end;
        t.numeric = true;
        t.has_year = false;
        t.day = to_int(m->nth(line, 1));
        t.month = to_int(m->nth(line, 2));
        if (valid_day_month(t.month, t.day)) return t;
    }
    // Only blanks may stand before these: "12 feb COMPRA" is dated, "CUOTA 12 feb" is not.
    for (auto t : {month_date(line, false), month_first_date(line, false)})
        if (t && trim_unicode(line.substr(0, t->start)).empty()) return t;
    return std::nullopt;
}

// Gathers the matches of three patterns with their positions, because each pattern scans the whole
// line by itself; sorting by position restores the printed order. A date printed twice appears
// twice, and two-digit years count.
std::vector<DayDate> find_full_dates(std::string_view line) {
    std::vector<std::pair<size_t, DayDate>> found;
    for (const RegexMatch& m : date_pattern().find_all(line)) {
        if (auto t = numeric_date(m.text(line)); t && valid_day_month(t->month, t->day))
            found.push_back({m.start, DayDate{t->year, t->month, t->day}});
    }
    size_t from = 0;
    while (auto m = month_date_pattern().search(line, from)) {
        from = m->end;
        std::string_view year = m->nth(line, 3);
        int month = month_number(m->nth(line, 2)), day = to_int(m->nth(line, 1));
        if (!year.empty() && valid_day_month(month, day)) found.push_back({m->start, DayDate{full_year(year), month, day}});
    }
    from = 0;
    while (auto m = month_first_pattern().search(line, from)) {
        from = m->end;
        std::string_view year = m->nth(line, 3);
        int month = month_number(m->nth(line, 1)), day = to_int(m->nth(line, 2));
        if (!year.empty() && valid_day_month(month, day)) found.push_back({m->start, DayDate{full_year(year), month, day}});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<DayDate> out;
    for (const auto& f : found) out.push_back(f.second);
    return out;
}

DayDate complete_year(int month, int day, const DayDate& period_end) {
    DayDate d{period_end.year, month, day};
    // The keys compare as yyyymmdd numbers. For a period ending 31/01/2026, 28/12 gives 20261228,
    // above 20260131, and becomes 2025; 15/01 stays in 2026, as does the closing day itself.
    if (d.key() > period_end.key()) d.year -= 1;
    return d;
}

// An accented letter of two bytes shrinks to one, so offsets into the folded text do not fit the
// original line.
std::string fold_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
            ++i;
            continue;
        }
        size_t at = i;
        char32_t c = next_code_point(text, i);
        switch (c) {
            case U'á': case U'Á': case U'à': case U'À': case U'ä': case U'Ä': out += 'a'; break;
            case U'é': case U'É': case U'è': case U'È': case U'ë': case U'Ë': out += 'e'; break;
            case U'í': case U'Í': case U'ì': case U'Ì': case U'ï': case U'Ï': out += 'i'; break;
            case U'ó': case U'Ó': case U'ò': case U'Ò': case U'ö': case U'Ö': out += 'o'; break;
            case U'ú': case U'Ú': case U'ù': case U'Ù': case U'ü': case U'Ü': out += 'u'; break;
            case U'ñ': case U'Ñ': out += 'n'; break;
            // Copies the character's own bytes, so whatever is not listed passes through
            // unchanged.
            default: out.append(text.substr(at, i - at));
        }
    }
    return out;
}

}  // namespace recon
