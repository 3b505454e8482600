#include "workbook/amount_text.h"

#include <array>

namespace recon {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Blanks between the parts of an amount: ASCII white space and the no-break
// spaces (U+00A0, U+202F) that spreadsheets put between groups and signs.
size_t blank_at(std::string_view s, size_t i) {
    if (i >= s.size()) return 0;
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return 1;
    if (s.substr(i, 2) == "\xC2\xA0") return 2;
    if (s.substr(i, 3) == "\xE2\x80\xAF") return 3;
    return 0;
}

std::string_view trim_blanks(std::string_view s) {
    for (size_t n; (n = blank_at(s, 0)) > 0;) s.remove_prefix(n);
    while (!s.empty()) {
        size_t n = 0;
        if (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n') n = 1;
        else if (s.size() >= 2 && s.substr(s.size() - 2) == "\xC2\xA0") n = 2;
        else if (s.size() >= 3 && s.substr(s.size() - 3) == "\xE2\x80\xAF") n = 3;
        if (!n) break;
        s.remove_suffix(n);
    }
    return s;
}

// Currency signs and ISO codes seen in bank exports, longest first where one
// begins another.
constexpr std::array<std::string_view, 22> CURRENCIES = {
    "US$", "U$S", "u$s", "U$D", "AR$", "R$", "$", "\xE2\x82\xAC" /* € */, "\xC2\xA3" /* £ */,
    "EUR", "USD", "ARS", "GBP", "BRL", "CLP", "UYU", "MXN", "PEN", "COP", "PYG", "BOB", "CHF"};

// Bytes a currency token can begin or end with; others need no comparison.
bool may_start_currency(char c) {
    return std::string_view("UuAR$\xE2\xC2" "EGBCMP").find(c) != std::string_view::npos;
}
bool may_end_currency(char c) {
    return std::string_view("$SsDRCYUNFLBP\xAC\xA3").find(c) != std::string_view::npos;
}

size_t currency_prefix(std::string_view s) {
    if (s.empty() || !may_start_currency(s.front())) return 0;
    for (std::string_view c : CURRENCIES)
        if (s.substr(0, c.size()) == c) return c.size();
    return 0;
}
size_t currency_suffix(std::string_view s) {
    if (s.empty() || !may_end_currency(s.back())) return 0;
    for (std::string_view c : CURRENCIES)
        if (s.size() >= c.size() && s.substr(s.size() - c.size()) == c) return c.size();
    return 0;
}

// The number part of an amount with its separators, and what the text around
// it said.
struct AmountParts {
    std::string_view core;  // digits, '.' and ','
    bool negative = false;
    bool decorated = false;  // currency, sign after the number or parentheses
};

// Texts with more letters than two currency codes hold are no amounts;
// telling so early keeps the common case (concepts, names) cheap.
bool too_wordy(std::string_view s) {
    int letters = 0;
    bool digit = false;
    for (char c : s) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            if (++letters > 6) return true;
        } else if (is_digit(c)) {
            digit = true;
        }
    }
    return !digit;
}

std::optional<AmountParts> split_amount(std::string_view text) {
    if (text.empty() || text.size() > 64 || too_wordy(text)) return std::nullopt;
    AmountParts out;
    std::string_view s = trim_blanks(text);
    if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
        out.negative = out.decorated = true;
        s = trim_blanks(s.substr(1, s.size() - 2));
    }
    int signs = out.negative ? 1 : 0;
    // Peel currency and signs off both ends.
    for (bool changed = true; changed && !s.empty();) {
        changed = false;
        if (size_t n = currency_prefix(s)) {
            s = trim_blanks(s.substr(n));
            out.decorated = changed = true;
        } else if (s.front() == '-' || s.front() == '+') {
            out.negative = out.negative || s.front() == '-';
            ++signs;
            s = trim_blanks(s.substr(1));
            changed = true;
        }
        if (size_t n = currency_suffix(s)) {
            s = trim_blanks(s.substr(0, s.size() - n));
            out.decorated = changed = true;
        } else if (!s.empty() && (s.back() == '-' || s.back() == '+')) {
            out.negative = out.negative || s.back() == '-';
            ++signs;
            s = trim_blanks(s.substr(0, s.size() - 1));
            out.decorated = changed = true;
        }
    }
    if (signs > 1 || s.empty() || !is_digit(s.front()) || !is_digit(s.back())) return std::nullopt;
    for (char c : s)
        if (!is_digit(c) && c != '.' && c != ',') return std::nullopt;
    out.core = s;
    return out;
}

// The digits of a core under a decimal mark, "." before the decimals; nullopt
// when the separators do not fit (groups of three between thousands
// separators, at most one decimal mark, after them).
// Whether the separators of a core fit the decimal mark; with `out`, the
// digits are written there, "." before the decimals.
bool read_core(std::string_view core, char mark, std::string* out) {
    const char thousands = mark == ',' ? '.' : ',';
    const size_t dec = core.find(mark);
    if (dec != std::string_view::npos && core.find(mark, dec + 1) != std::string_view::npos) return false;
    std::string_view whole = core.substr(0, dec);
    std::string_view fraction = dec == std::string_view::npos ? std::string_view() : core.substr(dec + 1);
    if (fraction.find(thousands) != std::string_view::npos || whole.empty()) return false;
    if (out) {
        out->clear();
        out->reserve(core.size());
    }
    size_t group = 0;
    bool grouped = false;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (whole[i] == thousands) {
            if (group == 0 || (grouped && group != 3) || (!grouped && group > 3)) return false;
            grouped = true;
            group = 0;
            continue;
        }
        if (out) *out += whole[i];
        ++group;
    }
    if (grouped && group != 3) return false;
    if (dec != std::string_view::npos) {
        if (fraction.empty()) return false;
        if (out) {
            *out += '.';
            out->append(fraction);
        }
    }
    return true;
}

std::optional<std::string> core_digits(std::string_view core, char mark) {
    std::string out;
    if (!read_core(core, mark, &out)) return std::nullopt;
    return out;
}

// Whether a text is already a number the reading rules read (an optional sign,
// digits and at most one point).
bool is_plain_number(std::string_view s) {
    s = trim_blanks(s);
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    bool point = false, digit = false;
    for (char c : s) {
        if (is_digit(c)) digit = true;
        else if (c == '.' && !point) point = true;
        else return false;
    }
    return digit;
}

}  // namespace

std::optional<std::string> plain_amount(std::string_view text, char decimal_mark) {
    std::optional<AmountParts> parts = split_amount(text);
    if (!parts) return std::nullopt;
    std::optional<std::string> digits = core_digits(parts->core, decimal_mark);
    if (!digits) return std::nullopt;
    return parts->negative ? "-" + *digits : *digits;
}

namespace {

struct MarkVotes {
    size_t comma = 0, point = 0, either = 0;
    std::string example;  // the first text that reads either way
};

// With `found`, the amount-like texts are listed there (cell index and
// parts) for the caller to convert without splitting them again.
MarkVotes count_votes(const RawSheet& sheet, std::vector<std::pair<size_t, AmountParts>>* found = nullptr) {
    MarkVotes v;
    for (size_t i = 0; i < sheet.cells.size(); ++i) {
        const RawCell& c = sheet.cells[i];
        if (c.kind != RawKind::text) continue;
        std::optional<AmountParts> parts = split_amount(sheet.texts[c.text]);
        if (!parts) continue;
        if (found) found->emplace_back(i, *parts);
        const bool by_comma = read_core(parts->core, ',', nullptr);
        const bool by_point = read_core(parts->core, '.', nullptr);
        if (by_comma && by_point) {
            // A lone "1.500" or "1,500" (plain digits read the same either way).
            if (parts->core.find_first_of(".,") != std::string_view::npos && v.either++ == 0)
                v.example = sheet.texts[c.text];
        } else if (by_comma || by_point) {
            (by_comma ? v.comma : v.point) += 1;
        }
    }
    return v;
}

}  // namespace

char sniff_decimal_mark(const RawSheet& sheet) {
    const MarkVotes v = count_votes(sheet);
    return v.point > v.comma ? '.' : ',';
}

void plain_amount_texts(RawSheet& sheet) {
    std::vector<std::pair<size_t, AmountParts>> found;
    const MarkVotes votes = count_votes(sheet, &found);
    const char mark = votes.point > votes.comma ? '.' : ',';
    if (votes.comma == 0 && votes.point == 0 && votes.either > 0)
        sheet.warnings.push_back("Ningún importe de la hoja «" + sheet.name +
                                 "» muestra cuál es el separador decimal: se tomó la coma, así que «" +
                                 votes.example + "» se leyó como " +
                                 plain_amount(votes.example, ',').value_or("?") + ". Revise los importes.");
    std::string digits;
    // Cells may share a text: it is converted once, and the parts of a later
    // cell would look into the text as it was.
    std::vector<bool> converted(sheet.texts.size(), false);
    for (const auto& [index, amount] : found) {
        const uint32_t t = sheet.cells[index].text;
        if (converted[t]) continue;
        converted[t] = true;
        std::string& text = sheet.texts[t];
        if (mark == '.' && is_plain_number(text)) continue;
        const AmountParts* parts = &amount;
        // Plain digits ("0012", "45902") keep their form: references and
        // codes are read by the reading rules, not here.
        if (!parts->decorated && !parts->negative &&
            parts->core.find_first_of(".,") == std::string_view::npos)
            continue;
        // The parts look into `text`: the new text is built aside first.
        if (read_core(parts->core, mark, &digits)) text = parts->negative ? "-" + digits : digits;
    }
}

}  // namespace recon
