#include "pdf_extractor/pdf_text_lines.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>

#include "pdf_extractor/pdf_layout.h"
#include "pdf_extractor/pdf_patterns.h"
#include "workbook/rounding.h"
#include "workbook/unicode_text.h"

namespace recon {

namespace {

// Lines that are page furniture or running totals, never movements.
constexpr std::string_view SKIP_PREFIXES[] = {"página", "hoja", "impreso el", "powered by"};
constexpr std::string_view SKIP_ANYWHERE[] = {"total general", "saldo transporte", "saldo anterior"};

// Share of rows that must carry a debit or a credit for the two columns to
// stay, and the smallest amount that counts.
constexpr double DEBE_HABER_MIN_SHARE = 0.05;
constexpr double NONZERO_AMOUNT = 0.001;

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

bool is_skipped(std::string_view line) {
    std::string lower = lower_unicode(line);
    for (std::string_view p : SKIP_PREFIXES)
        if (starts_with(lower, p)) return true;
    for (std::string_view p : SKIP_ANYWHERE)
        if (lower.find(p) != std::string::npos) return true;
    return false;
}

// The voucher of a dated line: a portfolio cheque made of digits, else a
// reference keyword's value, else a prefix made of digits.
std::string find_comprobante(std::string_view line, std::string_view prefix) {
    if (auto m = portfolio_cheque_pattern().search(line)) {
        std::string id;
        for (char c : m->group(line))
            if (c != '(' && c != ')') id += c;
        std::string_view trimmed = trim_unicode(id);
        if (is_unicode_digits(trimmed)) return std::string(trimmed);
    }
    if (auto m = reference_pattern().search(line)) return std::string(trim_unicode(m->group(line)));
    if (is_unicode_digits(prefix)) return std::string(prefix);
    return std::string();
}

void continue_movement(LineMovement& prev, std::string_view line) {
    if (code_point_count(line) <= 2 || starts_with(line, "---")) return;
    prev.concepto += " | ";
    prev.concepto += line;
    const std::string& c = prev.comprobante;
    if (c.empty() || c == "-" || c == "X" || is_unicode_letters(c)) {
        if (auto m = cheque_pattern().search(line)) prev.comprobante = std::string(m->group(line));
    }
}

// Applies the amount rules to the first three amounts of a line.
void assign_amounts(LineMovement& mv, const std::vector<double>& amounts) {
    double debe = 0.0, haber = 0.0, importe = 0.0, saldo = 0.0;
    if (amounts.size() >= 3) {
        debe = amounts[0];
        haber = amounts[1];
        saldo = amounts[2];
        importe = round_to(amounts[0] - amounts[1], 2);
    } else if (amounts.size() == 2) {
        double a0 = amounts[0], a1 = amounts[1];
        if (a1 == 1.0) {
            importe = a0;  // a rate or a quantity of one beside the amount
        } else if (a0 == 0.0 || a1 == 0.0) {
            debe = a0;
            haber = a1;
            importe = round_to(debe > 0 ? debe : -haber, 2);
        } else {
            importe = a0;
            saldo = a1;
        }
    } else if (amounts.size() == 1) {
        importe = amounts[0];
    }
    mv.debe = debe;
    mv.haber = haber;
    mv.importe = importe != 0 ? importe : (debe > 0 ? debe : -haber);
    mv.saldo = saldo;
}

void parse_line(LineParserState& state, std::string_view raw, int64_t page) {
    std::string_view line = trim_unicode(raw);
    if (line.empty() || is_skipped(line)) return;

    std::optional<RegexMatch> date = date_pattern().search(line);
    if (!date) {
        if (!state.movements.empty()) continue_movement(state.movements.back(), line);
        return;
    }

    // Amounts before and after the date; the date's own text is left out so
    // that "02.09.2025" is not read as the amount 2.09.
    const Regex& amount = amount_pattern();
    std::vector<RegexMatch> matches = amount.find_all(line, 0, date->start);
    for (const RegexMatch& m : amount.find_all(line, date->end)) matches.push_back(m);
    if (matches.empty()) return;

    std::vector<double> amounts;
    amounts.reserve(matches.size());
    for (const RegexMatch& m : matches) amounts.push_back(parse_num_str(m.text(line)));

    std::string_view prefix = trim_unicode(line.substr(0, date->start));
    std::string_view middle;
    if (matches.front().start >= date->end)
        middle = trim_unicode(line.substr(date->end, matches.front().start - date->end));

    LineMovement mv;
    mv.fecha = std::string(date->text(line));
    std::string comprobante = find_comprobante(line, prefix);
    if (!comprobante.empty()) mv.comprobante = std::move(comprobante);
    else if (!prefix.empty()) mv.comprobante = std::string(prefix);
    else mv.comprobante.assign(1, '-');
    mv.concepto = middle.empty() ? DEFAULT_LINE_CONCEPT : std::string(middle);
    assign_amounts(mv, amounts);
    mv.page = page;
    state.movements.push_back(std::move(mv));
}

}  // namespace

std::string decode_f000(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        char32_t c = next_code_point(text, i);
        if (c >= 0xF000 && c <= 0xF0FF) {
            append_utf8(out, c - 0xF000);
        } else {
            out.append(text.substr(start, i - start));  // malformed bytes pass unchanged
        }
    }
    return out;
}

double parse_num_str(std::string_view input) {
    std::string_view s = trim_unicode(input);
    if (s.empty()) return 0.0;
    bool negative = false;
    std::string work;
    if (starts_with(s, "(") && ends_with(s, ")")) {
        negative = true;
        s = trim_unicode(s.substr(1, s.size() - 2));
        work = std::string(s);
    } else if (starts_with(s, "-") || ends_with(s, "-")) {
        negative = true;
        std::string without;
        for (char c : s)
            if (c != '-') without += c;
        work = std::string(trim_unicode(without));
    } else {
        work = std::string(s);
    }

    // Digits of any script as ASCII digits, points and commas; nothing else.
    std::string kept;
    for (size_t i = 0; i < work.size();) {
        char32_t c = next_code_point(work, i);
        if (c == '.' || c == ',') kept += static_cast<char>(c);
        else if (u_isdigit(static_cast<UChar32>(c)))
            kept += static_cast<char>('0' + u_charDigitValue(static_cast<UChar32>(c)));
    }
    if (kept.empty()) return 0.0;

    size_t last_comma = kept.rfind(',');
    size_t last_point = kept.rfind('.');
    std::string number;
    if (last_comma != std::string::npos && last_point != std::string::npos) {
        if (last_comma > last_point) {
            for (char c : kept)
                if (c != '.') number += (c == ',' ? '.' : c);
        } else {
            for (char c : kept)
                if (c != ',') number += c;
        }
    } else if (last_comma != std::string::npos) {
        size_t first_comma = kept.find(',');
        bool decimal = first_comma == last_comma && kept.size() - last_comma - 1 <= 2;
        for (char c : kept) {
            if (c != ',') number += c;
            else if (decimal) number += '.';
        }
    } else {
        number = kept;
    }

    // A decimal number: digits with at most one point, at least one digit.
    size_t digits = 0, points = 0;
    for (char c : number) (c == '.' ? points : digits) += 1;
    if (digits == 0 || points > 1) return 0.0;
    double value = 0.0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return 0.0;
    return negative ? -value : value;
}

void parse_page_lines(LineParserState& state, std::string_view page_text, int64_t page_number) {
    std::string text = decode_f000(page_text);
    std::string_view rest(text);
    while (true) {
        size_t nl = rest.find('\n');
        parse_line(state, rest.substr(0, nl), page_number);
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
}

std::optional<CellTable> build_lines_table(const LineParserState& state) {
    const std::vector<LineMovement>& rows = state.movements;
    if (rows.empty()) return std::nullopt;
    std::vector<CellValue> fecha, comprobante, concepto, debe, haber, importe, saldo, pagina;
    size_t debe_count = 0, haber_count = 0;
    bool any_saldo = false;
    for (const LineMovement& m : rows) {
        fecha.emplace_back(m.fecha);
        comprobante.emplace_back(m.comprobante);
        concepto.emplace_back(m.concepto);
        debe.emplace_back(m.debe);
        haber.emplace_back(m.haber);
        importe.emplace_back(m.importe);
        saldo.emplace_back(m.saldo);
        pagina.emplace_back(m.page);
        if (std::fabs(m.debe) > NONZERO_AMOUNT) ++debe_count;
        if (std::fabs(m.haber) > NONZERO_AMOUNT) ++haber_count;
        if (std::fabs(m.saldo) > NONZERO_AMOUNT) any_saldo = true;
    }
    const double threshold = DEBE_HABER_MIN_SHARE * static_cast<double>(rows.size());
    const bool keep_debe_haber = static_cast<double>(debe_count) > threshold ||
                                 static_cast<double>(haber_count) > threshold;

    CellTable table;
    table.add_column("Fecha", ColumnKind::mixed, std::move(fecha));
    table.add_column("Comprobante", ColumnKind::mixed, std::move(comprobante));
    table.add_column("Concepto", ColumnKind::mixed, std::move(concepto));
    if (keep_debe_haber) {
        table.add_column("Debe", ColumnKind::real, std::move(debe));
        table.add_column("Haber", ColumnKind::real, std::move(haber));
    }
    table.add_column("Importe", ColumnKind::real, std::move(importe));
    if (any_saldo) table.add_column("Saldo", ColumnKind::real, std::move(saldo));
    table.add_column("Pagina_PDF", ColumnKind::integer, std::move(pagina));
    return table;
}

std::optional<CellTable> lines_table_from_texts(const std::vector<std::string>& page_texts) {
    LineParserState state;
    for (size_t i = 0; i < page_texts.size(); ++i)
        parse_page_lines(state, page_texts[i], static_cast<int64_t>(i + 1));
    return build_lines_table(state);
}

std::optional<CellTable> extract_lines_mode(const PdfDocument& doc) {
    LineParserState state;
    for (int i = 0; i < doc.page_count; ++i) parse_page_lines(state, pdf_page_text(doc, i), i + 1);
    return build_lines_table(state);
}

}  // namespace recon
