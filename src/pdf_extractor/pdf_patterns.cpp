#include "pdf_extractor/pdf_patterns.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace recon {

namespace {

pcre2_code* code_of(void* p) { return static_cast<pcre2_code*>(p); }

struct MatchDataDeleter {
    void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};

}  // namespace

Regex::Regex(std::string_view pattern, bool caseless) : code_(nullptr) {
    uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (caseless) options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     options, &error, &offset, nullptr);
    if (!code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        throw std::logic_error("bad regular expression at " + std::to_string(offset) + ": " +
                               reinterpret_cast<const char*>(message));
    }
    // Compiled to machine code where the platform allows; the interpreter
    // runs otherwise, with the same results.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    code_ = code;
}

Regex::~Regex() { pcre2_code_free(code_of(code_)); }

std::optional<RegexMatch> Regex::search(std::string_view subject, size_t from, size_t limit) const {
    if (limit > subject.size()) limit = subject.size();
    if (from > limit) return std::nullopt;
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(code_of(code_), nullptr));
    if (!data) throw std::bad_alloc();
    int rc = pcre2_match(code_of(code_), reinterpret_cast<PCRE2_SPTR>(subject.data()), limit, from, 0,
                         data.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
    if (rc < 0) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(rc, message, sizeof message);
        throw std::runtime_error(std::string("regular expression failed: ") +
                                 reinterpret_cast<const char*>(message));
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
    RegexMatch m;
    m.start = ov[0];
    m.end = ov[1];
    if (rc >= 2 && ov[2] != PCRE2_UNSET) {
        m.has_group = true;
        m.group_start = ov[2];
        m.group_end = ov[3];
    }
    for (size_t k = 0; k < RegexMatch::MAX_GROUPS; ++k) {
        bool set = static_cast<size_t>(rc) > k + 1 && ov[2 * (k + 1)] != PCRE2_UNSET;
        m.group_starts[k] = set ? ov[2 * (k + 1)] : std::string_view::npos;
        m.group_ends[k] = set ? ov[2 * (k + 1) + 1] : std::string_view::npos;
    }
    return m;
}

std::vector<RegexMatch> Regex::find_all(std::string_view subject, size_t from, size_t limit) const {
    if (limit > subject.size()) limit = subject.size();
    std::vector<RegexMatch> out;
    while (from <= limit) {
        auto m = search(subject, from, limit);
        if (!m) break;
        out.push_back(*m);
        if (m->end > m->start) {
            from = m->end;
        } else {
            // An empty match: step over one whole character.
            if (m->end >= limit) break;
            from = m->end + 1;
            while (from < limit && (static_cast<unsigned char>(subject[from]) & 0xC0) == 0x80) ++from;
        }
    }
    return out;
}

const Regex& date_pattern() {
    static const Regex re(R"((\d{2}[/\-\.]\d{2}[/\-\.]\d{4}|\d{2}[/\-\.]\d{2}[/\-\.]\d{2}))", false);
    return re;
}

const Regex& short_day_date_pattern() {
    static const Regex re(R"((?<!\d)(\d{1,2}[/\-\.]\d{1,2}[/\-\.](?:\d{4}|\d{2}))(?!\d))", false);
    return re;
}

const Regex& amount_pattern() {
    // Sign, parentheses and currency sign around the digits, which take one of
    // three forms: comma groups with point decimals ("1,234.56", taken whole,
    // not as "1,23" and "4.56"); point groups or none with comma decimals
    // ("1.234,56", "1234,56", and "4000.000,00" with the millions separator
    // missing); point decimals without groups ("45000.00"). The digits must
    // not run on from or into other digits or separators, so the tail of a
    // longer number ("000.00" of "45000.00") is never an amount of its own.
    static const Regex re(
        R"(\(?-?(?:U\$S|US\$|\$|€)?\s*-?\s*(?<![\d.,])(?:)"
        R"(\d{1,3}(?:,\d{3})+\.\d{2}(?![\d,]))"
        R"(|\d+(?:\.\d{3})*,\d{2}(?![\d.,]\d))"
        R"(|\d+\.\d{2}(?![\d.,]\d))"
        R"(|(?<=^|[\s$(\-])[.,]\d{2}(?![\d.,]\d))"
        R"()(?!\d)(?:\s*\))?-?)",
        false);
    return re;
}

const Regex& cheque_pattern() {
    static const Regex re(R"(\b(?:cheque|chq\.?|ch\.|#)\s*[:#]?\s*(\d+))", true);
    return re;
}

const Regex& portfolio_cheque_pattern() {
    static const Regex re(R"(Valor (?:de Terceros|Propio)\s+([0-9A-Za-z\(\)\-]+))", true);
    return re;
}

const Regex& reference_pattern() {
    // A keyword is a whole word, or an abbreviation closed by its point
    // ("Nro.", "Comp.", "Chq.", "Ch.", "Op."), which may be followed by a
    // blank: "Nro. 123" and "Ch. #4402" are references. Never before "de"
    // ("Nro de cuenta").
    static const Regex re(
        R"(\b(?:(?:cheque|chq|nro|comp|asiento|recibo|op)\b|(?:chq|ch|nro|comp|op)\.))"
        R"((?!\s*de\b)\s*[:#]?\s*([A-Za-z0-9\-\/]+))",
        true);
    return re;
}

const Regex& grid_date_pattern() {
    static const Regex re(R"(\d{2}[/\-\.]\d{2}[/\-\.]\d{2,4})", false);
    return re;
}

const Regex& grid_amount_pattern() {
    static const Regex re(R"([\d\.]+,\d{2})", false);
    return re;
}

}  // namespace recon
