// The regular expressions of the PDF readers (PCRE2, Unicode-aware), compiled
// once, and the small search interface they are used through.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace recon {

struct RegexMatch {
    size_t start = 0;  // byte offsets into the subject
    size_t end = 0;
    bool has_group = false;  // group 1 took part in the match
    size_t group_start = 0;
    size_t group_end = 0;
    // Groups 1..MAX_GROUPS: start and end, npos when the group took no part.
    static constexpr size_t MAX_GROUPS = 6;
    size_t group_starts[MAX_GROUPS] = {};
    size_t group_ends[MAX_GROUPS] = {};

    std::string_view text(std::string_view subject) const { return subject.substr(start, end - start); }
    // Group k (1-based); empty when it took no part.
    std::string_view nth(std::string_view subject, size_t k) const {
        if (k == 0 || k > MAX_GROUPS || group_starts[k - 1] == std::string_view::npos) return {};
        return subject.substr(group_starts[k - 1], group_ends[k - 1] - group_starts[k - 1]);
    }
    std::string_view group(std::string_view subject) const {
        return has_group ? subject.substr(group_start, group_end - group_start) : std::string_view();
    }
};

// A compiled PCRE2 pattern with PCRE2_UTF | PCRE2_UCP (Unicode digits, blanks,
// word characters and boundaries). Searching is thread-safe.
class Regex {
public:
    Regex(std::string_view pattern, bool caseless);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // Leftmost match starting at or after byte `from`; the subject ends at
    // byte `limit` (the pattern sees nothing beyond it).
    std::optional<RegexMatch> search(std::string_view subject, size_t from = 0,
                                     size_t limit = std::string_view::npos) const;

    // Non-overlapping matches from left to right, each search starting where
    // the previous match ended.
    std::vector<RegexMatch> find_all(std::string_view subject, size_t from = 0,
                                     size_t limit = std::string_view::npos) const;

private:
    void* code_;
};

// Dates: dd/mm/yyyy or dd/mm/yy with "/", "-" or "." as separators.
const Regex& date_pattern();
// The same with a day or month of one digit ("1/09/2023"), never the tail
// of a longer number.
const Regex& short_day_date_pattern();
// Amounts: "1.234,56", "1234,56", "1,234.56" and ".02" (below one, after a
// blank or a sign), with an optional "(", "-",
// "$" and blanks before and ")" after. A comma-grouped amount with a point
// decimal ("1,234.56", "12,345,678.90") is taken whole.
const Regex& amount_pattern();
// A cheque number on a continuation line ("Ch. 4401", "cheque #12").
const Regex& cheque_pattern();
// A portfolio cheque ("Valor de Terceros (1201)").
const Regex& portfolio_cheque_pattern();
// A voucher keyword and its reference ("Nro 123", "Comp. 55", "Asiento: 15").
const Regex& reference_pattern();
// Row filters of grid tables: a date with a 2- to 4-digit year, and an
// amount with comma decimals.
const Regex& grid_date_pattern();
const Regex& grid_amount_pattern();

}  // namespace recon
