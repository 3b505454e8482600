#include "pdf_extractor/pdf_text_lines.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "pdf_extractor/pdf_balance.h"
#include "pdf_extractor/pdf_layout.h"
#include "pdf_extractor/pdf_patterns.h"
#include "workbook/rounding.h"
#include "workbook/unicode_text.h"

namespace recon {

namespace {

// Lines that are page furniture, never movements nor descriptions.
constexpr std::string_view FURNITURE_PREFIXES[] = {"pagina", "hoja", "impreso el", "powered by", "page "};
// Lines that state a balance or a total.
constexpr std::string_view BALANCE_PREFIXES[] = {"saldo", "balance", "opening balance", "closing balance",
                                                 "saldos"};
constexpr std::string_view BALANCE_ANYWHERE[] = {"saldo transporte", "saldo anterior", "saldo inicial",
                                                 "saldo final", "saldo al ", "saldo actual",
                                                 "balance brought forward", "balance carried forward"};
constexpr std::string_view OPENING_WORDS[] = {"anterior", "inicial", "apertura", "opening", "brought", "previous"};
constexpr std::string_view CLOSING_WORDS[] = {"final", "actual", "cierre", "closing", "saldo al "};
constexpr std::string_view TOTAL_PREFIXES[] = {"total", "subtotal", "totales"};
// Words of a total that covers only part of the movements.
constexpr std::string_view PARTIAL_TOTAL_WORDS[] = {"subtotal", "pagina", "hoja", "transporte", "a transportar"};
constexpr std::string_view DEBIT_TOTAL_WORDS[] = {"debito", "debitos", "debe", "cargo", "egreso", "retiro", "debit",
                                                  "withdrawal"};
constexpr std::string_view CREDIT_TOTAL_WORDS[] = {"credito", "creditos", "haber", "abono", "ingreso", "deposito",
                                                   "credit", "deposit"};
constexpr size_t MAX_PRINTED_TOTALS = 200;
// Lines of an overdraft agreement or credit limit, printed on every page.
constexpr std::string_view AGREEMENT_PREFIXES[] = {"acuerdo", "limite de", "limite:", "monto asignado",
                                                   "vencimiento acuerdo", "tna", "t.n.a", "tasa nominal"};
// Titles of the lists a statement prints after its closing balance.
constexpr std::string_view ANNEX_TITLES[] = {"pagos directos", "transferencias enviadas", "transferencias recibidas",
                                             "debitos automaticos", "detalle de transferencias", "anexo",
                                             "detalle de pagos", "cheques depositados", "cheques rechazados"};
constexpr std::string_view TOTAL_ANYWHERE[] = {"total general"};
// Words of a period or issue-date line.
constexpr std::string_view PERIOD_WORDS[] = {"periodo", "period", "desde", "hasta", "del ", " al ", "from ",
                                             "emision", "fecha de cierre", "cierre", "statement", "extracto",
                                             "resumen"};
// Titles of sections: account kinds and currencies.
constexpr std::string_view ACCOUNT_PREFIXES[] = {"cuenta corriente", "caja de ahorro", "cta. cte", "cta cte",
                                                 "cuenta unica", "cuenta en", "checking account",
                                                 "savings account", "cuenta sueldo", "tarjeta de credito",
                                                 "tarjeta visa", "tarjeta mastercard", "tarjeta american express",
                                                 "resumen de tarjeta"};
constexpr std::string_view CURRENCY_WORDS[] = {"pesos", "dolares", "u$s", "usd", "euros", "eur", "ars",
                                               "moneda"};

// Skip reasons, as the reading report shows them.
const char* const SKIP_FURNITURE = "encabezado o pie de página";
const char* const SKIP_BALANCE = "línea de saldo";
const char* const SKIP_TOTAL = "línea de totales";
const char* const SKIP_PERIOD = "línea del período";
const char* const SKIP_HEADER = "encabezado de columnas";
const char* const SKIP_SIDE_TABLE = "tabla que no es de movimientos";
const char* const SKIP_NO_AMOUNT = "línea con fecha y sin importe";
const char* const SKIP_ONLY_BALANCE = "línea con fecha y solo un saldo";
const char* const SKIP_NO_YEAR = "fecha sin año";
const char* const SKIP_ANNEX = "anexo después del saldo final";
const char* const SKIP_SETTLEMENT = "venta o cargo de la liquidación";

// Share of rows that must carry a debit or a credit for the two columns to
// stay, and the smallest amount that counts.
constexpr double DEBE_HABER_MIN_SHARE = 0.05;
constexpr double NONZERO_AMOUNT = 0.001;
// A gap between lines this many times larger than the others separates two
// movements' lines.
constexpr double BAND_GAP_RATIO = 1.3;
// How far above its amount line a description line may start.
constexpr double MAX_ABOVE_GAP = 16.0;
// Width of one character of a page given as text.
constexpr double TEXT_CHAR_WIDTH = 5.0;
constexpr double TEXT_LINE_HEIGHT = 12.0;
// Excel's limit for a sheet name; sheet_name_of counts code points against it.
constexpr size_t MAX_SHEET_NAME = 31;
// Bounds on what hostile text can make the parser keep: lines remembered as
// page 1's furniture, and sections.
constexpr size_t MAX_FURNITURE_LINES = 64;
constexpr size_t MAX_SECTIONS = 50;

// substr clamps to the length of s, so a text shorter than the prefix compares unequal instead of
// throwing.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
// The size test comes first because the subtraction would wrap around for a text shorter than the
// suffix.
bool ends_with(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}
bool contains(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

template <size_t N>
bool starts_with_any(std::string_view s, const std::string_view (&list)[N]) {
    for (std::string_view p : list)
        if (starts_with(s, p)) return true;
    return false;
}

template <size_t N>
bool contains_any(std::string_view s, const std::string_view (&list)[N]) {
    for (std::string_view p : list)
        if (contains(s, p)) return true;
    return false;
}

// Keeps one counter per reason, in order of first use: a second balance line raises the count of
// SKIP_BALANCE from 1 to 2 and adds no entry.
void note_skip(StatementSection& section, const char* reason) {
    for (auto& [r, n] : section.notes.skipped) {
        if (r == reason) {
            ++n;
            return;
        }
    }
    section.notes.skipped.emplace_back(reason, 1);
}

// A text already present is dropped, since read_line raises the same warning for each date without
// a year.
void note_warning(StatementSection& section, const std::string& text) {
    for (const std::string& w : section.notes.warnings)
        if (w == text) return;
    section.notes.warnings.push_back(text);
}

// The voucher of a dated line: a portfolio cheque made of digits, else a
// reference keyword's value, else a prefix made of digits.
std::string find_comprobante(std::string_view line, std::string_view prefix) {
    // A portfolio cheque whose text is not all digits once the parentheses are gone falls through
    // to the next rules. An empty result tells read_line to use the raw prefix, or "-" when there
    // is none.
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

void continue_movement(LineMovement& prev, std::string_view line, bool above) {
    // Lines of one or two characters and dashed rules carry no description, so they are dropped
    // here for all callers.
    if (code_point_count(line) <= 2 || starts_with(line, "---")) return;
    if (above) {
        // A line above the amount line comes first in the description.
        if (starts_with(prev.concepto, DEFAULT_LINE_CONCEPT))
            prev.concepto.replace(0, DEFAULT_LINE_CONCEPT.size(), line);
        else
            prev.concepto = std::string(line) + " | " + prev.concepto;
    } else {
        prev.concepto += " | ";
        prev.concepto += line;
    }
    // A voucher from the movement's own line is replaced only when it is empty, a placeholder or
    // made of letters. With "-" a cheque number found in the description takes its place; with
    // "001234" the number stays.
    const std::string& c = prev.comprobante;
    if (c.empty() || c == "-" || c == "X" || is_unicode_letters(c)) {
        if (auto m = cheque_pattern().search(line)) prev.comprobante = std::string(m->group(line));
    }
}

// The amount rules of lines read without column positions, on the first
// three amounts of a line.
void assign_amounts(LineMovement& mv, const std::vector<AmountToken>& tokens) {
    double debe = 0.0, haber = 0.0, importe = 0.0, saldo = 0.0;
    bool has_saldo = false;
    if (tokens.size() >= 3) {
        debe = tokens[0].value;
        haber = tokens[1].value;
        saldo = tokens[2].value;
        has_saldo = true;
        importe = round_to(debe - haber, 2);
        // Debit and credit columns the other way round (a bank's Débitos
        // before its Créditos).
        mv.alternatives.push_back({round_to(haber - debe, 2), saldo});
    } else if (tokens.size() == 2) {
        double a0 = tokens[0].value, a1 = tokens[1].value;
        if (a1 == 1.0) {
            importe = a0;  // a rate or a quantity of one beside the amount
        } else if (a1 == 0.0 && tokens[0].has_sign) {
            // A signed movement that leaves a balance of 0,00.
            importe = a0;
            has_saldo = true;
        } else if (a0 == 0.0 || a1 == 0.0) {
            debe = a0;
            haber = a1;
            importe = round_to(debe > 0 ? debe : -haber, 2);
            if (a1 == 0.0) {
                // Or an unsigned movement and a balance of 0,00.
                mv.alternatives.push_back({-a0, 0.0});
                mv.alternatives.push_back({a0, 0.0});
            }
        } else {
            importe = a0;
            saldo = a1;
            has_saldo = true;
            if (!tokens[0].has_sign) mv.alternatives.push_back({-a0, a1});
            // Or the balance printed before the amount.
            mv.balance_first = std::pair<double, double>{a1, a0};
        }
    } else if (tokens.size() == 1) {
        importe = tokens[0].value;
    }
    mv.debe = debe;
    mv.haber = haber;
    mv.importe = importe != 0 ? importe : (debe > 0 ? debe : -haber);
    mv.saldo = has_saldo ? saldo : 0.0;
    mv.has_saldo = has_saldo;
}

// The extent on the page of the bytes [start, end) of a line's text built
// from its words joined by one blank.
std::pair<double, double> extent_of(const LayoutLine& line, const std::vector<size_t>& word_starts, size_t start,
                                    size_t end) {
    // The bounds start crossed, so a range that touches no word comes back with x0 > x1, which
    // assign_by_columns treats as a failure. A word counts as soon as one of its bytes lies in the
    // range.
    double x0 = 1e300, x1 = -1e300;
    for (size_t i = 0; i < line.words.size(); ++i) {
        size_t ws = word_starts[i], we = ws + line.words[i].text.size();
        if (we <= start || ws >= end) continue;
        x0 = std::min(x0, line.words[i].x0);
        x1 = std::max(x1, line.words[i].x1);
    }
    return {x0, x1};
}

// Places each amount in the column of the header above; false when one
// falls under no amount column or two under the same one.
bool assign_by_columns(LineMovement& mv, const std::vector<AmountToken>& tokens, const LayoutLine& line,
                       const std::vector<size_t>& word_starts, std::string_view text,
                       const std::vector<HeaderColumn>& columns) {
    std::vector<int> used(columns.size(), 0);
    std::vector<size_t> where(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        size_t start = tokens[i].start;
        while (start < tokens[i].end && (text[start] == ' ' || text[start] == '(')) ++start;
        auto [x0, x1] = extent_of(line, word_starts, start, tokens[i].end);
        if (x0 > x1) return false;
        auto col = column_under(columns, x0, x1);
        if (!col || used[*col]++) return false;
        where[i] = *col;
    }
    double importe = 0.0;
    bool has_amount = false, sign_known = true;
    for (size_t i = 0; i < tokens.size(); ++i) {
        double v = tokens[i].value;
        switch (columns[where[i]].role) {
            case ColumnRole::money_in:
                // A minus that closes the concept is no sign of a credit.
                importe += tokens[i].has_sign && !tokens[i].glued_minus ? v : std::fabs(v);
                has_amount = true;
                break;
            case ColumnRole::money_out:
                importe -= std::fabs(v);
                has_amount = true;
                break;
            case ColumnRole::amount:
                importe += v;
                has_amount = true;
                sign_known = sign_known && tokens[i].has_sign;
                break;
            case ColumnRole::balance:
                mv.saldo = v;
                mv.has_saldo = true;
                break;
            default:
                return false;
        }
    }
    if (!has_amount) return false;
    mv.importe = round_to(importe, 2);
    mv.sign_known = sign_known;
    if (!sign_known && mv.has_saldo) mv.alternatives.push_back({-mv.importe, mv.saldo});
    return true;
}

// Folded text with digits and blanks dropped: repeated page furniture
// ("Hoja 1", "Hoja 2") compares equal.
std::string furniture_key(std::string_view folded) {
    // Only ASCII digits and blanks are dropped: "pagina 1 de 3" becomes "paginade". A line made of
    // digits and blanks alone gives an empty key.
    std::string out;
    for (char c : folded)
        if (!(c >= '0' && c <= '9') && c != ' ') out += c;
    return out;
}

// The key of a printed line for repeated_lines: its words without digits
// and its height to the point.
std::string repeated_key(std::string_view folded, double top, long shift = 0) {
    // "hoja 2" printed at height 40.4 gives "hoja@40"; shift asks for the key of a neighbouring
    // height.
    return furniture_key(folded) + "@" + std::to_string(std::lround(top) + shift);
}

bool is_repeated_line(const LineParserState& st, std::string_view folded, double top) {
    if (st.repeated_lines.empty()) return false;
    // Rounding can part two nearly equal heights, 40.4 to 40 and 40.6 to 41, so one point up and
    // one down are tried too.
    for (long shift : {0L, -1L, 1L})
        if (st.repeated_lines.count(repeated_key(folded, top, shift))) return true;
    return false;
}

// Leaves out the characters Excel refuses in a sheet name: "Cuenta 12/3" becomes "Cuenta 123". The
// cut works on whole code points, so it does not split a UTF-8 sequence, and the trim comes last
// because the cut may leave a blank at the end.
std::string sheet_name_of(std::string_view title) {
    std::string out;
    for (size_t i = 0; i < title.size();) {
        size_t at = i;
        char32_t c = next_code_point(title, i);
        if (c == '[' || c == ']' || c == ':' || c == '*' || c == '?' || c == '/' || c == '\\') continue;
        if (code_point_count(out) >= MAX_SHEET_NAME) break;
        out.append(title.substr(at, i - at));
    }
    return std::string(trim_unicode(out));
}

// An account title may run to ten words, a currency title only to four, so a longer line that
// starts with "pesos" stays a description. read_line also demands that the line have neither date
// nor amount.
bool is_section_title(std::string_view folded, size_t words) {
    if (words > 10) return false;
    std::string_view t = folded;
    if (starts_with_any(t, ACCOUNT_PREFIXES)) return true;
    if (words > 4) return false;
    for (std::string_view w : CURRENCY_WORDS) {
        // A bare currency must be the whole line or be followed by a blank, which keeps "arsenal"
        // from matching "ars". "movimientos en dolares" matches through the third form.
        if (t == w || starts_with(t, std::string(w) + " ") || starts_with(t, "movimientos en " + std::string(w)) ||
            starts_with(t, "en " + std::string(w)))
            return true;
    }
    return false;
}

// One printed line as the parser sees it.
struct Line {
    // Borrowed: the layout line must outlive this object, which holds in parse_page_layout, where
    // the column stays in place during the loop.
    const LayoutLine* layout;
    std::string text;  // words joined by one blank
    // Byte offset in text of each layout word, one entry per word: "05/09 PAGO 100,00" gives 0, 6
    // and 11. extent_of uses these to go from bytes back to positions on the page.
    std::vector<size_t> word_starts;
    std::vector<std::string> folded_words;
    std::string folded;
};

Line make_line(const LayoutLine& layout) {
    Line l;
    l.layout = &layout;
    for (size_t i = 0; i < layout.words.size(); ++i) {
        if (i > 0) {
            l.text += ' ';
            l.folded += ' ';
        }
        l.word_starts.push_back(l.text.size());
        l.text += layout.words[i].text;
        // Words are folded one by one because read_header takes them beside the layout words.
        // Folding may change a word's length, so offsets into text are not valid in folded.
        l.folded_words.push_back(fold_text(layout.words[i].text));
        l.folded += l.folded_words.back();
    }
    return l;
}

// Items of one column of a page, in reading order, before descriptions are
// attached.
struct Item {
    enum Kind { movement, text } kind;
    // Indexes and not a pointer, because the list of movements goes on growing while the column is
    // read.
    size_t section = 0, index = 0;  // a movement's place
    double top = 0;
    std::string line;  // a description line
};

StatementSection& current(LineParserState& st) {
    // Made on first use, so a statement without any title still has a section, an unnamed one.
    if (st.sections.empty()) st.sections.emplace_back();
    return st.sections[st.current];
}

void enter_section(LineParserState& st, const std::string& title) {
    // Sections are matched by the folded sheet name, so a title printed again on the next page
    // returns to its section. Titles that differ only beyond the 31st character share one.
    std::string name = sheet_name_of(title);
    std::string key = fold_text(name);
    for (size_t i = 0; i < st.sections.size(); ++i) {
        if (st.sections[i].key == key) {
            st.current = i;
            return;
        }
    }
    // The movements read before the first title stay in their own section
    // only when there are some.
    if (st.sections.size() == 1 && st.sections[0].name.empty() && st.sections[0].movements.empty() &&
        st.sections[0].notes.skipped.empty()) {
        // The untouched unnamed section becomes the titled one. One that has counted a skipped
        // line stays apart even without movements, and build_section_tables then leaves it out.
        st.sections[0].name = name;
        st.sections[0].key = key;
        st.current = 0;
        return;
    }
    // st.current does not move, so the lines under an ignored title join the section already in
    // force.
    if (st.sections.size() >= MAX_SECTIONS) return;  // beyond the bound, titles are ignored
    st.sections.emplace_back();
    st.sections.back().name = name;
    st.sections.back().key = key;
    st.current = st.sections.size() - 1;
}

// The last day of the month a period line names by its month and year
// ("ENERO 2023", "Período: enero 2023", "Resumen del mes de Enero 2023").
std::optional<DayDate> month_period_end(const std::vector<std::string>& words) {
    static const std::string_view MONTHS[] = {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio",
                                              "agosto", "septiembre", "octubre", "noviembre", "diciembre"};
    static const std::string_view LEAD[] = {"periodo", "period", "mes", "resumen", "extracto", "de", "del",
                                            "correspondiente", "al", "movimientos", "setiembre"};
    if (words.size() < 2 || words.size() > 8) return std::nullopt;
    const std::string_view year_word = words.back();
    if (year_word.size() != 4 || !std::all_of(year_word.begin(), year_word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::string_view month_word = words[words.size() - 2];
    while (!month_word.empty() && (month_word.back() == ':' || month_word.back() == ',')) month_word.remove_suffix(1);
    int month = 0;
    for (int k = 0; k < 12; ++k)
        if (month_word == MONTHS[k]) month = k + 1;
    if (month_word == "setiembre") month = 9;
    if (month == 0) return std::nullopt;
    for (size_t i = 0; i + 2 < words.size(); ++i) {
        std::string_view w = words[i];
        while (!w.empty() && (w.back() == ':' || w.back() == ',')) w.remove_suffix(1);
        if (std::find(std::begin(LEAD), std::end(LEAD), w) == std::end(LEAD)) return std::nullopt;
    }
    int year = (year_word[0] - '0') * 1000 + (year_word[1] - '0') * 100 + (year_word[2] - '0') * 10 + (year_word[3] - '0');
    static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int last = DAYS[month - 1];
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) last = 29;
    return DayDate{year, month, last};
}

bool is_weekday(std::string_view folded) {
    static const std::string_view DAYS[] = {"lunes", "martes", "miercoles", "jueves", "viernes", "sabado", "domingo"};
    for (std::string_view d : DAYS)
        if (folded == d) return true;
    return false;
}

// "Cantidad de movimientos: 42" (or "Cantidad de operaciones").
std::optional<int64_t> printed_count_of(std::string_view folded) {
    for (std::string_view key : {std::string_view("cantidad de movimientos"), std::string_view("cantidad de operaciones")}) {
        size_t at = folded.find(key);
        if (at == std::string_view::npos) continue;
        size_t i = at + key.size();
        while (i < folded.size() && (folded[i] == ' ' || folded[i] == ':')) ++i;
        int64_t n = 0;
        size_t digits = 0;
        while (i < folded.size() && folded[i] >= '0' && folded[i] <= '9' && digits < 9) {
            n = n * 10 + (folded[i] - '0');
            ++i;
            ++digits;
        }
        if (digits > 0 && (i == folded.size() || folded[i] == ' ')) return n;
    }
    return std::nullopt;
}

// The direction a total's words give: -1 debits, +1 credits, 0 neither.
int total_direction(std::string_view folded) {
    for (std::string_view w : DEBIT_TOTAL_WORDS)
        if (contains(folded, w)) return -1;
    for (std::string_view w : CREDIT_TOTAL_WORDS)
        if (contains(folded, w)) return 1;
    return 0;
}

std::string label_of(std::string_view text) {
    std::string_view t = trim_unicode(text);
    while (!t.empty() && (t.back() == ':' || t.back() == '$' || t.back() == '-')) t = trim_unicode(t.substr(0, t.size() - 1));
    return std::string(t);
}

// The totals a total line prints: each amount with the words before it
// (or the line's first words), its direction from the column it stands
// under or from its words. Page subtotals and carried amounts are left out.
void record_totals(LineParserState& st, StatementSection& sec, const Line& l, std::string_view text,
                   const std::vector<AmountToken>& amounts) {
    if (amounts.empty() || contains_any(l.folded, PARTIAL_TOTAL_WORDS)) return;
    if (sec.notes.printed_totals.size() >= MAX_PRINTED_TOTALS) return;
    std::string first_label = label_of(text.substr(0, amounts.front().start));
    size_t from = 0;
    for (const AmountToken& a : amounts) {
        std::string label = label_of(text.substr(from, a.start - from));
        from = a.end;
        if (label.empty() || !std::any_of(label.begin(), label.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
            label = first_label;
        int direction = total_direction(fold_text(label));
        if (!st.columns.empty()) {
            size_t start = a.start;
            while (start < a.end && (text[start] == ' ' || text[start] == '(')) ++start;
            auto [x0, x1] = extent_of(*l.layout, l.word_starts, start, a.end);
            if (x0 <= x1) {
                if (auto col = column_under(st.columns, x0, x1)) {
                    ColumnRole role = st.columns[*col].role;
                    if (role == ColumnRole::balance) continue;
                    if (role == ColumnRole::money_out) direction = -1;
                    if (role == ColumnRole::money_in) direction = 1;
                }
            }
        }
        PrintedTotal t;
        t.label = label.empty() ? std::string("Total") : label;
        t.amount = std::fabs(a.value);
        t.direction = direction;
        sec.notes.printed_totals.push_back(std::move(t));
        sec.totals_at.push_back(sec.movements.size());
    }
}

// Where a balance was printed, for the reading report.
std::string balance_source(std::string_view text, const std::vector<AmountToken>& amounts, size_t k, int64_t page) {
    size_t from = k == 0 ? 0 : amounts[k - 1].end;
    std::string label = label_of(text.substr(from, amounts[k].start - from));
    if (label.empty()) label = label_of(text.substr(0, amounts.front().start));
    if (auto d = find_line_date(label); d && d->start == 0) label = label_of(std::string_view(label).substr(d->end));
    return "línea «" + label + "», página " + std::to_string(page);
}

// The opening and closing balances a balance line prints: "Saldo anterior"
// opens wherever it stands; both on one line ("Saldo inicial: $ X  Saldo
// final: $ Y"), the first opens; a header box names the period's start
// ("Desde") or end ("Hasta"); any other balance opens before the first
// movement and closes after it.
void record_balances(LineParserState& st, StatementSection& sec, std::string_view text, const std::string& folded,
                     const std::vector<AmountToken>& amounts, int64_t page) {
    const size_t last = amounts.size() - 1;
    const double v = amounts.back().value;
    auto set_opening = [&](size_t k) {
        sec.notes.opening_balance = amounts[k].value;
        sec.notes.opening_source = balance_source(text, amounts, k, page);
    };
    auto set_closing = [&](size_t k, bool covers_all) {
        sec.notes.closing_balance = amounts[k].value;
        sec.notes.closing_source = balance_source(text, amounts, k, page);
        sec.movements_at_closing = sec.movements.size();
        sec.closing_covers_all = covers_all;
    };
    const bool opening_word = contains_any(folded, OPENING_WORDS);
    const bool closing_word = contains_any(folded, CLOSING_WORDS);
    const bool box_start = contains(folded, "desde"), box_end = contains(folded, "hasta");
    if (amounts.size() >= 2 && ((opening_word && closing_word) || (box_start && box_end))) {
        if (!sec.notes.opening_balance) set_opening(0);
        set_closing(last, sec.movements.empty());
    } else if (box_start && !box_end && contains(folded, "saldo")) {
        if (!sec.notes.opening_balance) set_opening(last);
    } else if (box_end && !box_start && contains(folded, "saldo")) {
        set_closing(last, sec.movements.empty());
        if (std::vector<DayDate> dates = find_full_dates(text); !dates.empty()) st.period_end = dates.back();
    } else if (opening_word && !sec.notes.opening_balance) {
        set_opening(last);
    } else if (sec.movements.empty()) {
        if (!sec.notes.opening_balance) set_opening(last);
    } else {
        set_closing(last, false);
    }
    (void)v;
}

// What read_line made of a line.
enum class LineKind { movement, description, column_header, other };

// The movement's date from the line's date token: as printed when it is a
// full numeric date, else completed from the period (or waiting for it).
LineMovement dated_movement(const LineParserState& st, std::string_view text, const DateToken& date) {
    LineMovement mv;
    const std::string_view printed = text.substr(date.start, date.end - date.start);
    const size_t first_separator = printed.find_first_of("/-.");
    const bool short_day =
        first_separator == 1 || printed.find_first_of("/-.", first_separator + 1) == first_separator + 2;
    if (date.numeric && date.has_year && !short_day) {
        mv.fecha = std::string(printed);
    } else if (date.numeric && date.has_year) {
        mv.fecha = format_day_date(DayDate{date.year, date.month, date.day});  // "1/09/2023" as 01/09/2023
    } else {
        DayDate d{date.year, date.month, date.day};
        if (!date.has_year) {
            std::optional<DayDate> end = st.period_end ? st.period_end : st.last_full_date;
            if (!end) {
                // The period may be printed further on: the year waits for it.
                mv.year_pending = true;
                mv.month = date.month;
                mv.day = date.day;
            } else {
                d = complete_year(date.month, date.day, *end);
            }
        }
        if (!mv.year_pending) mv.fecha = format_day_date(d);
    }
    return mv;
}

// Places the line's amounts in the movement (by the columns of the header
// above, else by the amount rules) and adds it; a lone balance under the
// balance column is no movement.
LineKind add_movement(LineParserState& st, StatementSection& sec, const Line& l, LineMovement mv,
                      const std::vector<AmountToken>& amounts, int64_t page, std::vector<Item>& items) {
    const std::string_view text = l.text;
    mv.page = page;
    bool placed = !st.columns.empty() && assign_by_columns(mv, amounts, *l.layout, l.word_starts, text, st.columns);
    if (placed && st.columns_debe_haber) {
        mv.debe_haber = true;
        mv.alternatives.clear();
    }
    if (!placed) {
        mv.saldo = 0.0;
        mv.has_saldo = false;
        mv.alternatives.clear();
        // Only a balance under the balance column: no movement.
        if (!st.columns.empty() && amounts.size() == 1) {
            size_t start = amounts[0].start;
            while (start < amounts[0].end && text[start] == ' ') ++start;
            auto [x0, x1] = extent_of(*l.layout, l.word_starts, start, amounts[0].end);
            auto col = column_under(st.columns, x0, x1);
            if (col && st.columns[*col].role == ColumnRole::balance) {
                note_skip(sec, SKIP_ONLY_BALANCE);
                return LineKind::other;
            }
        }
        assign_amounts(mv, amounts);
    }
    ++(placed ? sec.by_columns : sec.by_rules);
    sec.movements.push_back(std::move(mv));
    items.push_back({Item::movement, st.current, sec.movements.size() - 1, l.layout->top, {}});
    return LineKind::movement;
}

// A line without a date that carries amounts is a movement of its own when
// the day's date stands on a line of its own above it, when it opens with
// "- " below the day's first movement (the date printed once a day), or
// when it holds the amounts of the dated line just before it (across a
// page break too). Else it is no movement (absent).
std::optional<LineKind> undated_movement(LineParserState& st, StatementSection& sec, const Line& l,
                                         const std::vector<AmountToken>& amounts, int64_t page,
                                         std::vector<Item>& items) {
    const std::string_view text = l.text;
    const std::string_view before = trim_unicode(text.substr(0, amounts.front().start));
    const bool dash = before.size() >= 2 && before[0] == '-' && (before[1] == ' ' || std::isalpha(static_cast<unsigned char>(before[1])));
    std::optional<PendingDate>& pending = st.pending_date;
    LineMovement mv;
    std::string_view said = before;
    if (pending && pending->standalone && pending->section == st.current) {
        mv = pending->proto;
    } else if (pending && !pending->standalone && pending->section == st.current && pending->lines_after == 0) {
        mv = pending->proto;
        said = {};
        for (auto& [reason, n] : sec.notes.skipped)
            if (reason == SKIP_NO_AMOUNT && n > 0) --n;
        pending.reset();
    } else if (dash && !sec.movements.empty() && !sec.movements.back().fecha.empty()) {
        const LineMovement& day = sec.movements.back();
        mv.fecha = day.fecha;
        mv.year_pending = day.year_pending;
        mv.month = day.month;
        mv.day = day.day;
    } else {
        return std::nullopt;
    }
    if (!said.empty()) {
        if (dash) said = trim_unicode(said.substr(1));
        // A number closing the said is the movement's voucher.
        size_t cut = said.rfind(' ');
        std::string_view last = cut == std::string_view::npos ? said : said.substr(cut + 1);
        std::string_view first = said.substr(0, said.find(' '));
        if (is_unicode_digits(last) && cut != std::string_view::npos) {
            mv.comprobante = std::string(last);
            said = trim_unicode(said.substr(0, cut));
        } else if (is_unicode_digits(first) && first.size() < said.size()) {
            mv.comprobante = std::string(first);
            said = trim_unicode(said.substr(first.size()));
        }
        std::string reference = find_comprobante(text, {});
        if (!reference.empty()) mv.comprobante = reference;
        mv.concepto = said.empty() ? DEFAULT_LINE_CONCEPT : std::string(said);
    }
    if (mv.comprobante.empty()) mv.comprobante.assign(1, '-');
    if (mv.concepto.empty()) mv.concepto = DEFAULT_LINE_CONCEPT;
    return add_movement(st, sec, l, std::move(mv), amounts, page, items);
}

// Classifies one line; adds a movement or a description item, or notes why
// the line was skipped.

LineKind classify_line(LineParserState& st, const Line& l, int64_t page, bool preamble, std::vector<Item>& items,
                       const std::optional<DateToken>& date, const std::vector<AmountToken>& amounts) {
    const std::string_view text = l.text;
    const std::string& folded = l.folded;
    StatementSection* sec = &current(st);

    // A line with a date and an amount is never page furniture, however
    // like the lines of other pages it is.
    const bool dated_amount = date && !amounts.empty();
    if (!dated_amount &&
        (starts_with_any(folded, FURNITURE_PREFIXES) ||
         (page > 1 && preamble && !st.first_page_preamble.empty() &&
          std::find(st.first_page_preamble.begin(), st.first_page_preamble.end(), furniture_key(folded)) !=
              st.first_page_preamble.end()))) {
        note_skip(*sec, SKIP_FURNITURE);
        return LineKind::other;
    }
    // A card settlement for a merchant: its sales and charges are no
    // movements of the bank account; each net payment credited is.
    if (!st.settlement && sec->movements.empty() && amounts.empty() && contains(folded, "liquidacion") &&
        (contains(folded, "establecimiento") || contains(folded, "comercio") || contains(folded, "ventas"))) {
        st.settlement = true;
        note_skip(*sec, SKIP_PERIOD);
        return LineKind::other;
    }
    if (st.settlement) {
        if (date && amounts.empty() && contains(folded, "pago")) {
            LineMovement day = dated_movement(st, text, *date);
            st.payment_date = std::move(day);
            note_skip(*sec, SKIP_PERIOD);
            return LineKind::other;
        }
        if (!amounts.empty() && contains(folded, "neto")) {
            LineMovement mv;
            if (date) mv = dated_movement(st, text, *date);
            else if (st.payment_date) mv = *st.payment_date;
            else if (st.last_full_date) mv.fecha = format_day_date(*st.last_full_date);
            if (mv.fecha.empty() && !mv.year_pending) {
                note_skip(*sec, SKIP_SETTLEMENT);
                return LineKind::other;
            }
            std::string_view said = trim_unicode(text.substr(0, amounts.front().start));
            if (date && date->start == 0) said = trim_unicode(text.substr(date->end, amounts.front().start - date->end));
            mv.concepto = said.empty() ? DEFAULT_LINE_CONCEPT : label_of(said);
            mv.comprobante.assign(1, '-');
            mv.page = page;
            mv.importe = round_to(std::fabs(amounts.back().value), 2);
            mv.sign_known = true;
            ++sec->by_rules;
            sec->movements.push_back(std::move(mv));
            items.push_back({Item::movement, st.current, sec->movements.size() - 1, l.layout->top, {}});
            return LineKind::movement;
        }
        if (!amounts.empty()) {
            note_skip(*sec, SKIP_SETTLEMENT);
            return LineKind::other;
        }
    }
    // After the closing balance, the lists the statement appends (payments
    // made, transfers sent) are no movements, whatever their headers name.
    if (st.in_annex) {
        if (!date && amounts.empty() && is_section_title(folded, l.layout->words.size())) {
            st.in_annex = false;
        } else {
            note_skip(*sec, SKIP_ANNEX);
            return LineKind::other;
        }
    }
    if (!date && amounts.empty() && starts_with_any(folded, ANNEX_TITLES) && !sec->movements.empty() &&
        sec->notes.closing_balance && sec->movements_at_closing == sec->movements.size()) {
        st.in_annex = true;
        note_skip(*sec, SKIP_ANNEX);
        return LineKind::other;
    }
    // "PERIODO 01/09/2025 AL 30/09/2025 TOTAL DEL IMPORTE DEBITADO 0,45": a
    // tax's period and total, no movement.
    if (date && !amounts.empty() && (starts_with(folded, "periodo") || starts_with(folded, "period ")) &&
        find_full_dates(text).size() >= 2) {
        note_skip(*sec, SKIP_PERIOD);
        return LineKind::other;
    }
    if (auto count = printed_count_of(folded)) {
        sec->notes.printed_count = *count;
        note_skip(*sec, SKIP_TOTAL);
        return LineKind::other;
    }

    HeaderLine header = read_header(*l.layout, l.folded_words);
    if (header.kind == HeaderKind::movements) {
        st.columns = header.columns;
        st.columns_debe_haber = header.debe_haber;
        st.in_side_table = false;
        note_skip(*sec, SKIP_HEADER);
        return LineKind::column_header;
    }
    if (header.kind == HeaderKind::side_table) {
        st.in_side_table = true;
        note_skip(*sec, SKIP_SIDE_TABLE);
        return LineKind::other;
    }
    if (starts_with_any(folded, AGREEMENT_PREFIXES)) {
        note_skip(*sec, SKIP_SIDE_TABLE);
        return LineKind::other;
    }

    // What follows the date, folded: "Saldo anterior", "Total débitos".
    std::string rest_text = folded;
    if (date && date->start == 0) rest_text = std::string(trim_unicode(fold_text(text.substr(date->end))));
    if (starts_with_any(rest_text, TOTAL_PREFIXES) || contains_any(folded, TOTAL_ANYWHERE)) {
        note_skip(*sec, SKIP_TOTAL);
        record_totals(st, *sec, l, text, amounts);
        return LineKind::other;
    }
    const bool balance_box = !amounts.empty() && contains(folded, "saldo") &&
                             (contains(folded, "desde") || contains(folded, "hasta"));
    if (balance_box || starts_with_any(rest_text, BALANCE_PREFIXES) || contains_any(folded, BALANCE_ANYWHERE)) {
        note_skip(*sec, SKIP_BALANCE);
        if (!amounts.empty()) record_balances(st, *sec, text, folded, amounts, page);
        return LineKind::other;
    }

    if (!date) {
        if (is_section_title(folded, l.layout->words.size()) && amounts.empty()) {
            enter_section(st, std::string(trim_unicode(text)));
            st.in_side_table = false;
            return LineKind::other;
        }
        if (st.in_side_table) {
            note_skip(*sec, SKIP_SIDE_TABLE);
            return LineKind::other;
        }
        if (amounts.empty()) {
            if (std::optional<DayDate> end = month_period_end(l.folded_words)) {
                if (!st.period_end) st.period_end = end;
                note_skip(*sec, SKIP_PERIOD);
                return LineKind::other;
            }
        }
        if (amounts.empty() && is_repeated_line(st, folded, l.layout->top)) {
            note_skip(*sec, SKIP_FURNITURE);
            return LineKind::other;
        }
        if (!amounts.empty())
            if (std::optional<LineKind> kind = undated_movement(st, *sec, l, amounts, page, items)) return *kind;
        if (st.pending_date && !st.pending_date->standalone) ++st.pending_date->lines_after;
        items.push_back({Item::text, 0, 0, l.layout->top, std::string(trim_unicode(text))});
        return LineKind::description;
    }

    if (date->has_year && date->year > 0) st.last_full_date = DayDate{date->year, date->month, date->day};
    if (amounts.empty()) {
        // A period line: two dates or a period word.
        std::vector<DayDate> dates = find_full_dates(text);
        if (!dates.empty() && (dates.size() >= 2 || contains_any(folded, PERIOD_WORDS))) {
            if (!st.period_end || sec->movements.empty()) st.period_end = dates.back();
            note_skip(*sec, SKIP_PERIOD);
        } else {
            note_skip(*sec, SKIP_NO_AMOUNT);
            // The day's date on a line of its own, or a movement whose
            // amounts follow on the next line (or page).
            std::string_view after = trim_unicode(text.substr(date->end));
            std::string_view lead = trim_unicode(text.substr(0, date->start));
            PendingDate p;
            p.proto = dated_movement(st, text, *date);
            p.section = st.current;
            p.standalone = lead.empty() && (after.empty() || is_weekday(fold_text(after)));
            if (!p.standalone) {
                std::string comprobante = find_comprobante(text, lead);
                p.proto.comprobante = !comprobante.empty() ? comprobante : lead.empty() ? "-" : std::string(lead);
                p.proto.concepto = after.empty() ? DEFAULT_LINE_CONCEPT : std::string(after);
            }
            st.pending_date = std::move(p);
        }
        return LineKind::other;
    }
    if (st.in_side_table) {
        note_skip(*sec, SKIP_SIDE_TABLE);
        return LineKind::other;
    }

    LineMovement mv = dated_movement(st, text, *date);
    std::string_view prefix = trim_unicode(text.substr(0, date->start));
    std::string_view middle;
    if (amounts.front().start >= date->end)
        middle = trim_unicode(text.substr(date->end, amounts.front().start - date->end));
    std::string comprobante = find_comprobante(text, prefix);
    if (!comprobante.empty()) mv.comprobante = std::move(comprobante);
    else if (!prefix.empty()) mv.comprobante = std::string(prefix);
    else mv.comprobante.assign(1, '-');
    mv.concepto = middle.empty() ? DEFAULT_LINE_CONCEPT : std::string(middle);
    st.pending_date.reset();
    return add_movement(st, *sec, l, std::move(mv), amounts, page, items);
}

LineKind read_line(LineParserState& st, const Line& l, int64_t page, bool preamble, std::vector<Item>& items) {
    ++st.text_lines;
    std::optional<DateToken> date = find_line_date(l.text);
    std::vector<AmountToken> amounts =
        date ? find_amounts(l.text, date->start, date->end) : find_amounts(l.text);
    if (date) ++st.dated_lines;
    if (!amounts.empty()) ++st.amount_lines;
    LineKind kind = classify_line(st, l, page, preamble, items, date, amounts);
    if (kind != LineKind::movement && date && !amounts.empty()) ++current(st).notes.dated_amount_lines_skipped;
    return kind;
}

struct Anchor {
    size_t section = 0, index = 0;
    // Comparable only with heights of the same column; last_anchor fills in 0 for a movement
    // carried over from before.
    double top = 0;
    bool here = false;  // on this column of this page
};

// Gives the description lines of one column of a page to the movements:
// lines between two movements go to the nearer one by the widest gap;
// lines above the first movement of the page go to the last movement before
// (or, when descriptions sit above their amounts, to the first movement).
void attach_descriptions(LineParserState& st, const std::vector<Item>& items, std::optional<Anchor>& last) {
    // The last movement before this column, on an earlier page or in the page's left column. It is
    // kept apart because last moves on in the loop.
    const std::optional<Anchor> before_page = last;
    std::vector<const Item*> chain;
    std::vector<const Item*> top_chain;
    bool top_done = false;
    std::optional<Anchor> first_here;
    int above_votes = 0, below_votes = 0;
    auto give = [&](const Anchor& a, const Item* it, bool above) {
        continue_movement(st.sections[a.section].movements[a.index], it->line, above);
    };
    for (const Item& it : items) {
        if (it.kind == Item::text) {
            chain.push_back(&it);
            continue;
        }
        Anchor b{it.section, it.index, it.top, true};
        if (!top_done) {
            // The lines above the first movement wait until the whole column has voted on whether
            // descriptions sit above or below their amounts.
            top_chain = chain;
            first_here = b;
            top_done = true;
        } else if (!chain.empty() && last && last->section == b.section) {
            // Gaps: anchor above to first line, between lines, last line to b.
            std::vector<double> gaps;
            // Here last already belongs to this column, because the first movement took the branch
            // above, so the heights can be subtracted.
            gaps.push_back(chain.front()->top - last->top);
            for (size_t i = 1; i < chain.size(); ++i) gaps.push_back(chain[i]->top - chain[i - 1]->top);
            gaps.push_back(b.top - chain.back()->top);
            size_t widest = 0;
            for (size_t i = 1; i < gaps.size(); ++i)
                if (gaps[i] > gaps[widest]) widest = i;
            double second = 0;
            for (size_t i = 0; i < gaps.size(); ++i)
                if (i != widest) second = std::max(second, gaps[i]);
            // With movements at 100 and 150, lines at 110 and 140 leave gaps of 10, 30 and 10; the
            // middle one is widest, so the first line goes up and the second goes down. Lines at
            // 110 and 120 leave the widest gap last, and both go up. Even spacing, below the 1.3
            // ratio, also sends all lines up.
            size_t split = chain.size();  // lines before `split` go up
            if (widest + 1 < gaps.size() && gaps[widest] >= BAND_GAP_RATIO * second) split = widest;
            for (size_t i = 0; i < chain.size(); ++i) give(i < split ? *last : b, chain[i], i >= split);
            // One line given to the movement below is enough for a vote that descriptions sit
            // above their amounts.
            if (split < chain.size()) ++above_votes;
            else ++below_votes;
        } else if (!chain.empty() && last && last->section != b.section) {
            // The movement above belongs to another section, so all the lines go to the one below
            // and no text crosses sections.
            for (const Item* c : chain) give(b, c, true);
        }
        chain.clear();
        last = b;
    }
    if (!top_done) {
        top_chain = chain;
        chain.clear();
    }
    // A tie, or a column without votes, keeps what earlier columns and pages showed.
    if (above_votes > below_votes) st.descriptions_above = true;
    else if (below_votes > above_votes) st.descriptions_above = false;
    // Lines above the page's first movement: with descriptions above their
    // amounts, the ones just above it are its own; the rest continue the
    // movement before the page.
    size_t own_from = top_chain.size();
    if (first_here && st.descriptions_above) {
        double below = first_here->top;
        // Climbs while each step is at most 16: with the movement at 150 and lines at 138, 126 and
        // 90, the steps are 12, 12 and 36, so two lines are its own and the one at 90 is left for
        // the movement before.
        while (own_from > 0 && below - top_chain[own_from - 1]->top <= MAX_ABOVE_GAP) {
            below = top_chain[own_from - 1]->top;
            --own_from;
        }
    }
    // A column without movements continues the previous movement entirely; otherwise both
    // movements must be of one section. Lines that fit neither case are dropped.
    bool continues = before_page && (!first_here || before_page->section == first_here->section);
    // own_from falls below the size only when first_here is set, so first_here can be dereferenced
    // here.
    for (size_t i = 0; i < top_chain.size(); ++i) {
        if (i >= own_from) give(*first_here, top_chain[i], true);
        else if (continues) give(*before_page, top_chain[i], false);
    }
    // Lines below the page's last movement.
    if (!chain.empty() && last)
        for (const Item* c : chain) give(*last, c, false);
}

// Splits a page printed in two columns of movements: lines holding two
// dated movements side by side, the second starting at the same place.
bool looks_like_date_word(std::string_view w) {
    // Cheap tests before the date search: "05/09" passes, while "05/09/2025-001" is too long at 14
    // characters. The length test also makes w[0] valid for an empty word.
    if (w.size() < 4 || w.size() > 12 || w[0] < '0' || w[0] > '9') return false;
    if (w.find_first_of("/-.") == std::string_view::npos) return false;
    auto d = find_line_date(w);
    return d && d->start == 0 && d->end == w.size();
}

bool looks_like_amount_word(std::string_view w) {
    // Both a digit and a separator are required, so a voucher number such as "001234" does not
    // pass for an amount.
    if (w.find_first_of("0123456789") == std::string_view::npos || w.find_first_of(".,") == std::string_view::npos)
        return false;
    return !find_amounts(w).empty();
}

// Where the second copy of a header printed twice on one line starts (two
// tables side by side), or absent.
std::optional<double> repeated_header_split(const std::vector<LayoutLine>& lines) {
    for (const LayoutLine& line : lines) {
        const size_t n = line.words.size();
        if (n < 6 || n % 2 != 0 || n > 32) continue;
        bool same = true;
        for (size_t i = 0; i < n / 2 && same; ++i)
            same = fold_text(line.words[i].text) == fold_text(line.words[n / 2 + i].text);
        if (!same) continue;
        LayoutLine half{line.top, line.bottom, {line.words.begin(), line.words.begin() + static_cast<ptrdiff_t>(n / 2)}};
        std::vector<std::string> folded;
        for (const LayoutWord& w : half.words) folded.push_back(fold_text(w.text));
        if (read_header(half, folded).kind != HeaderKind::movements) continue;
        return line.words[n / 2].x0 - 2.0;
    }
    return std::nullopt;
}

std::vector<std::vector<LayoutLine>> split_at(std::vector<LayoutLine> lines, double split) {
    std::vector<LayoutLine> left, right;
    for (LayoutLine& line : lines) {
        LayoutLine l{line.top, line.bottom, {}}, r{line.top, line.bottom, {}};
        for (LayoutWord& w : line.words) (w.x0 < split ? l : r).words.push_back(std::move(w));
        if (!l.words.empty()) left.push_back(std::move(l));
        if (!r.words.empty()) right.push_back(std::move(r));
    }
    return {std::move(left), std::move(right)};
}

std::vector<std::vector<LayoutLine>> split_columns(std::vector<LayoutLine> lines, double width) {
    if (std::optional<double> split = repeated_header_split(lines)) return split_at(std::move(lines), *split);
    std::vector<double> seconds;
    // Lines whose second date is followed at once by an amount (or ends the
    // line): a value date between the amount and the balance, not a second
    // movement beside the first.
    size_t value_dates = 0;
    for (const LayoutLine& line : lines) {
        if (line.words.size() < 4) continue;
        size_t dates = 0;
        bool amount_between = false, described = false;
        double second_x = 0;
        for (size_t i = 0; i < line.words.size(); ++i) {
            const LayoutWord& w = line.words[i];
            if (looks_like_date_word(w.text)) {
                if (dates == 1 && amount_between) {
                    second_x = w.x0;
                    described = i + 1 < line.words.size() && !looks_like_amount_word(line.words[i + 1].text) &&
                                !looks_like_date_word(line.words[i + 1].text);
                }
                ++dates;
            } else if (dates == 1 && !amount_between && looks_like_amount_word(w.text)) {
                amount_between = true;
            }
        }
        if (dates >= 2 && second_x > width * 0.3) {
            if (described) seconds.push_back(second_x);
            else ++value_dates;
        }
    }
    if (seconds.size() < 2 || value_dates >= seconds.size()) return {std::move(lines)};
    double lo = *std::min_element(seconds.begin(), seconds.end());
    double hi = *std::max_element(seconds.begin(), seconds.end());
    if (hi - lo > 20.0) return {std::move(lines)};
    return split_at(std::move(lines), lo - 2.0);
}

std::optional<Anchor> last_anchor(const LineParserState& st) {
    // Looks only at the current section: when it has no movement yet, lines at the top of a page
    // have nothing to continue.
    if (st.sections.empty()) return std::nullopt;
    const StatementSection& s = st.sections[st.current];
    if (s.movements.empty()) return std::nullopt;
    return Anchor{st.current, s.movements.size() - 1, 0.0, false};
}

}  // namespace

std::string decode_f000(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        char32_t c = next_code_point(text, i);
        // Maps this private-use range to the code points 0 to 255: U+F041 becomes "A".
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
    // Text that cannot be read gives 0.0 throughout this function, so a caller cannot tell it from
    // a printed zero.
    if (s.empty()) return 0.0;
    bool negative = false;
    std::string work;
    if (starts_with(s, "(") && ends_with(s, ")")) {
        // Accounting style: "(1.234,56)" is -1234.56.
        negative = true;
        s = trim_unicode(s.substr(1, s.size() - 2));
        work = std::string(s);
    } else if (starts_with(s, "-") || ends_with(s, "-")) {
        // The sign may stand at either end: "1.234,56-" is -1234.56. All hyphens are removed.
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
    // Currency signs and inner blanks vanish here: "$ 1 234,50" leaves "1234,50".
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
        // With both marks present, the later one is the decimal mark: "1.234,56" and "1,234.56"
        // both give 1234.56.
        if (last_comma > last_point) {
            for (char c : kept)
                if (c != '.') number += (c == ',' ? '.' : c);
        } else {
            for (char c : kept)
                if (c != ',') number += c;
        }
    } else if (last_comma != std::string::npos) {
        size_t first_comma = kept.find(',');
        // Commas alone: a single one with at most two digits after it is decimal, so "12,5" is
        // 12.5, while "1,234" is 1234 and "1,234,567" is 1234567.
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
    // from_chars reads a point as the decimal mark whatever the locale. A number out of range or
    // characters left over give 0.0.
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return 0.0;
    return negative ? -value : value;
}

void parse_page_layout(LineParserState& st, std::vector<LayoutLine> lines, int64_t page, double width) {
    ++st.pages;
    for (LayoutLine& line : lines)
        for (LayoutWord& w : line.words) w.text = decode_f000(w.text);
    std::optional<Anchor> last = last_anchor(st);
    const bool first_page = st.pages == 1;
    bool first_column = true;
    for (std::vector<LayoutLine>& column : split_columns(std::move(lines), width)) {
        // A day's date of one column of the page is not another column's.
        if (!first_column) st.pending_date.reset();
        first_column = false;
        std::vector<Item> items;
        // Lines above the page's first movement or column header: on page 1
        // they are remembered, on later pages they are page furniture when
        // page 1 had them too.
        bool preamble = true;
        for (const LayoutLine& layout : column) {
            Line l = make_line(layout);
            if (trim_unicode(l.text).empty()) continue;
            LineKind kind = read_line(st, l, page, preamble, items);
            bool ends_preamble = kind == LineKind::movement || kind == LineKind::column_header;
            if (preamble && first_page && !ends_preamble && st.first_page_preamble.size() < MAX_FURNITURE_LINES)
                st.first_page_preamble.push_back(furniture_key(l.folded));
            if (ends_preamble) preamble = false;
        }
        if (last && last->section != st.current && !items.empty()) last.reset();
        attach_descriptions(st, items, last);
    }
}

// Makes up positions for a page given as text: a word on bytes 10 to 16 spans x from 50 to 80, so
// amounts aligned with blanks can be matched to header columns.
void parse_page_lines(LineParserState& state, std::string_view page_text, int64_t page_number) {
    std::vector<LayoutLine> lines;
    std::string_view rest(page_text);
    double top = 0;
    while (true) {
        size_t nl = rest.find('\n');
        std::string_view raw = rest.substr(0, nl);
        LayoutLine line;
        line.top = top;
        line.bottom = top + TEXT_LINE_HEIGHT - 2;
        size_t i = 0;
        while (i < raw.size()) {
            while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t' || raw[i] == '\r')) ++i;
            size_t j = i;
            while (j < raw.size() && raw[j] != ' ' && raw[j] != '\t' && raw[j] != '\r') ++j;
            if (j > i) {
                std::string_view w = raw.substr(i, j - i);
                // Drops words made only of Unicode blanks, which the ASCII splitting above lets
                // through.
                if (!trim_unicode(w).empty())
                    line.words.push_back({std::string(w), TEXT_CHAR_WIDTH * static_cast<double>(i),
                                          TEXT_CHAR_WIDTH * static_cast<double>(j)});
            }
            i = j;
        }
        if (!line.words.empty()) lines.push_back(std::move(line));
        // Blank lines advance the height too. Neighbouring lines are 12 apart, within
        // MAX_ABOVE_GAP, and lines with a blank one between them are 24 apart, beyond it.
        top += TEXT_LINE_HEIGHT;
        // Must come before the next step: npos + 1 is 0, which would remove nothing and loop
        // forever.
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    // The huge width puts the 30% limit of split_columns at 3e8, out of reach of ordinary lines,
    // so a text page is read as one column.
    parse_page_layout(state, std::move(lines), page_number, 1e9);
}

// The movements as read, section after section, without the balance repair that
// build_section_table makes.
std::vector<LineMovement> all_movements(const LineParserState& state) {
    std::vector<LineMovement> out;
    for (const StatementSection& s : state.sections) out.insert(out.end(), s.movements.begin(), s.movements.end());
    return out;
}

namespace {

// Debe and Haber columns read the statement's way (Haber is money in) or
// the ledger's (Debe is): the one whose balance, closing balance and
// totals hold more. Returns what was chosen and why, or nothing without
// such columns.
std::string choose_debe_haber(std::vector<LineMovement>& rows, const ReadingNotes& notes) {
    if (std::none_of(rows.begin(), rows.end(), [](const LineMovement& m) { return m.debe_haber; })) return {};
    std::vector<LineMovement> ledger = rows;
    for (LineMovement& m : ledger)
        if (m.debe_haber) m.importe = -m.importe;
    size_t as_statement = proofs_held(rows, notes), as_ledger = proofs_held(ledger, notes);
    if (as_ledger > as_statement) {
        rows = std::move(ledger);
        return "Columnas Debe y Haber leídas como las de un mayor (el Debe suma): solo así cierra lo que el "
               "PDF imprime.";
    }
    return as_statement > 0 ? "Columnas Debe y Haber leídas como las de un extracto (el Haber es dinero que entra), "
                              "y lo que el PDF imprime lo confirma."
                            : "Columnas Debe y Haber leídas como las de un extracto (el Haber es dinero que entra); "
                              "nada impreso lo confirma.";
}

// Lines of two amounts read without a header: the amount then the balance,
// or the balance then the amount, whichever the proofs hold more (the first
// on a tie). Returns what was chosen when the second was.
std::string choose_balance_first(std::vector<LineMovement>& rows, const ReadingNotes& notes) {
    size_t lines = 0;
    for (const LineMovement& m : rows) lines += m.balance_first ? 1 : 0;
    if (lines < 2) return {};
    std::vector<LineMovement> swapped = rows;
    for (LineMovement& m : swapped) {
        if (!m.balance_first) continue;
        m.importe = m.balance_first->first;
        m.saldo = m.balance_first->second;
        m.alternatives.clear();
        m.alternatives.push_back({-m.importe, m.saldo});
    }
    if (proofs_held(swapped, notes) <= proofs_held(rows, notes)) return {};
    rows = std::move(swapped);
    return "En " + std::to_string(lines) + " líneas de dos importes el primero es el saldo y el segundo el "
           "movimiento: solo así cierra el saldo impreso.";
}

// Which reading of the lines was taken, and why, for the reading report.
std::string chosen_reading_text(const StatementSection& section, const BalanceChainResult& chain) {
    std::string out;
    if (section.by_columns > 0 && section.by_rules == 0)
        out = "Importes y saldos ubicados por las columnas del encabezado.";
    else if (section.by_columns > 0)
        out = "Importes ubicados por las columnas del encabezado (" + std::to_string(section.by_columns) +
              " líneas) y por su posición en la línea (" + std::to_string(section.by_rules) + ").";
    else
        out = "Sin encabezado de columnas: el primer importe de cada línea es el movimiento y el último, su saldo.";
    if (chain.newest_first)
        out += " Las fechas van de la más reciente a la más antigua: el saldo se comprobó en ese orden.";
    if (chain.repaired > 0)
        out += std::string(" Se tomó otra lectura de ") + std::to_string(chain.repaired) +
               (chain.repaired == 1 ? " línea" : " líneas") + " porque cierra con el saldo impreso" +
               (chain.proofs_hold ? " y con todo lo que el extracto imprime." : ", aunque el extracto no cierra del todo.");
    if (chain.reverted)
        out += " Se mantuvo la lectura impresa: la que pedía el saldo no cerraba con los totales o el saldo final.";
    return out;
}

}  // namespace

CellTable build_section_table(const StatementSection& section, bool* proofs_hold) {
    std::vector<LineMovement> rows = section.movements;
    ReadingNotes notes = section.notes;
    if (notes.closing_balance && !section.closing_covers_all && section.movements_at_closing != rows.size()) {
        notes.closing_balance.reset();
        notes.closing_source.clear();
    }
    // A total printed before the movements or after all of them covers the
    // whole table; one printed midway covers the movements above it.
    for (size_t k = 0; k < notes.printed_totals.size() && k < section.totals_at.size(); ++k) {
        size_t at = section.totals_at[k];
        if (at > 0 && at < rows.size()) {
            notes.printed_totals[k].first_row = 0;
            notes.printed_totals[k].last_row = at - 1;
        }
    }
    const std::string debe_haber = choose_debe_haber(rows, notes);
    const std::string balance_first = choose_balance_first(rows, notes);
    BalanceChainResult chain = repair_balance_chain(rows, notes);
    if (proofs_hold) *proofs_hold = chain.proofs_hold;
    notes.chosen_reading = chosen_reading_text(section, chain);
    if (!debe_haber.empty()) notes.chosen_reading += " " + debe_haber;
    if (!balance_first.empty()) notes.chosen_reading += " " + balance_first;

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
        saldo.push_back(m.has_saldo ? CellValue(m.saldo) : CellValue());
        pagina.emplace_back(m.page);
        if (std::fabs(m.debe) > NONZERO_AMOUNT) ++debe_count;
        if (std::fabs(m.haber) > NONZERO_AMOUNT) ++haber_count;
        if (m.has_saldo) any_saldo = true;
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
    table.notes = std::move(notes);
    return table;
}

std::vector<std::pair<std::string, CellTable>> build_section_tables(const LineParserState& state) {
    std::vector<const StatementSection*> used;
    for (const StatementSection& s : state.sections)
        if (!s.movements.empty()) used.push_back(&s);
    std::vector<std::pair<std::string, CellTable>> out;
    std::vector<std::string> names;
    // The sheet shown first: the section whose proofs hold with the most
    // movements (an account, not a card summary of one line); without one,
    // the section with the most movements.
    size_t best = 0;
    bool best_holds = false;
    for (const StatementSection* s : used) {
        std::string name = used.size() == 1 || s->name.empty() ? DEFAULT_PDF_SHEET : s->name;
        std::string unique = name;
        for (int k = 2; std::find(names.begin(), names.end(), unique) != names.end(); ++k)
            unique = name.substr(0, MAX_SHEET_NAME - 4) + " (" + std::to_string(k) + ")";
        names.push_back(unique);
        bool holds = false;
        out.emplace_back(unique, build_section_table(*s, &holds));
        const size_t rows = out.back().second.row_count();
        if (out.size() == 1 || (holds && !best_holds) ||
            (holds == best_holds && rows > out[best].second.row_count())) {
            best = out.size() - 1;
            best_holds = holds;
        }
    }
    if (best > 0) {
        auto chosen = std::move(out[best]);
        out.erase(out.begin() + static_cast<ptrdiff_t>(best));
        out.insert(out.begin(), std::move(chosen));
    }
    return out;
}

std::optional<CellTable> build_lines_table(const LineParserState& state) {
    // Returns the first section that has movements and ignores the others; build_section_tables
    // gives them all.
    for (const StatementSection& s : state.sections)
        if (!s.movements.empty()) return build_section_table(s);
    return std::nullopt;
}

std::optional<CellTable> lines_table_from_texts(const std::vector<std::string>& page_texts) {
    LineParserState state;
    for (size_t i = 0; i < page_texts.size(); ++i)
        parse_page_lines(state, page_texts[i], static_cast<int64_t>(i + 1));
    finish_statement(state);
    return build_lines_table(state);
}

std::unordered_set<std::string> find_repeated_lines(const std::vector<std::vector<LayoutLine>>& pages) {
    std::unordered_set<std::string> out;
    if (pages.size() < 2) return out;
    // Per key and height, the pages that print it.
    std::unordered_map<std::string, std::vector<size_t>> seen;
    for (size_t p = 0; p < pages.size(); ++p) {
        // The band of the page's movement lines: a date word and an amount word.
        double band_top = 0, band_bottom = -1;
        // Remembered per line for the second loop, which can run only once the band of the whole
        // page is known.
        std::vector<char> has_amount(pages[p].size(), 0);
        for (size_t i = 0; i < pages[p].size(); ++i) {
            bool dated = false, amount = false;
            for (const LayoutWord& w : pages[p][i].words) {
                dated = dated || looks_like_date_word(w.text);
                amount = amount || looks_like_amount_word(w.text);
            }
            has_amount[i] = amount;
            if (dated && amount) {
                // A bottom above the top marks a band not yet started; the first movement line
                // sets both edges to its own height.
                if (band_bottom < band_top) band_top = band_bottom = pages[p][i].top;
                band_top = std::min(band_top, pages[p][i].top);
                band_bottom = std::max(band_bottom, pages[p][i].top);
            }
        }
        for (size_t i = 0; i < pages[p].size(); ++i) {
            const LayoutLine& line = pages[p][i];
            if (has_amount[i] || line.words.empty()) continue;
            // Text between the movements may be a description that happens to recur at the same
            // height, so only lines outside the band are candidates.
            if (band_bottom >= band_top && line.top >= band_top && line.top <= band_bottom) continue;
            // Decoded here as well, because parse_page_layout decodes its words later and both
            // sides must build the same key.
            std::string folded = fold_text(decode_f000(line_text(line)));
            // Lines of digits alone would all share one key and pass for the same text.
            if (furniture_key(folded).empty()) continue;
            std::vector<size_t>& where = seen[repeated_key(folded, line.top)];
            // Pages come in rising order, so looking at the last entry is enough to count a page
            // once even if it prints the line twice.
            if (where.empty() || where.back() != p) where.push_back(p);
        }
    }
    for (const auto& [key, where] : seen) {
        // Neighbouring heights count together.
        size_t at = key.rfind('@');
        // The height follows the last "@", since the printed text may contain one itself.
        long top = std::stol(key.substr(at + 1));
        std::vector<size_t> all = where;
        for (long shift : {-1L, 1L}) {
            auto it = seen.find(key.substr(0, at + 1) + std::to_string(top + shift));
            if (it != seen.end()) all.insert(all.end(), it->second.begin(), it->second.end());
        }
        // One page may be listed under two heights, so pages are sorted and made unique before
        // counting.
        std::sort(all.begin(), all.end());
        size_t pages_with = static_cast<size_t>(std::unique(all.begin(), all.end()) - all.begin());
        // At least two pages and more than half of them: both of 2, 2 of 3, 3 of 4, 3 of 5.
        if (pages_with >= 2 && pages_with * 2 > pages.size()) out.insert(key);
    }
    return out;
}

void finish_statement(LineParserState& st) {
    const std::optional<DayDate> end = st.period_end ? st.period_end : st.last_full_date;
    for (StatementSection& sec : st.sections) {
        if (std::none_of(sec.movements.begin(), sec.movements.end(),
                         [](const LineMovement& m) { return m.year_pending; }))
            continue;
        std::vector<LineMovement> kept;
        kept.reserve(sec.movements.size());
        size_t dropped = 0;
        for (LineMovement& m : sec.movements) {
            if (m.year_pending && !end) {
                ++dropped;
                continue;
            }
            if (m.year_pending) {
                m.fecha = format_day_date(complete_year(m.month, m.day, *end));
                m.year_pending = false;
            }
            kept.push_back(std::move(m));
        }
        sec.movements = std::move(kept);
        if (dropped == 0) continue;
        st.undated_year_lines += dropped;
        sec.notes.dated_amount_lines_skipped += dropped;
        for (size_t k = 0; k < dropped; ++k) note_skip(sec, SKIP_NO_YEAR);
        note_warning(sec, "Hay líneas con fecha sin año y el PDF no muestra el período del extracto: "
                          "no se leyeron como movimientos.");
        sec.movements_at_closing = std::min(sec.movements_at_closing, sec.movements.size());
    }
}

LineParserState read_statement_lines(const PdfDocument& doc) {
    LineParserState state;
    std::vector<std::vector<LayoutLine>> pages;
    std::vector<double> widths;
    pages.reserve(static_cast<size_t>(std::max(doc.page_count, 0)));
    for (int i = 0; i < doc.page_count; ++i) {
        PdfPage page = load_pdf_page(doc, i, PDF_CHARS);
        pages.push_back(page_lines(page));
        widths.push_back(page.width);
    }
    state.repeated_lines = find_repeated_lines(pages);
    for (size_t i = 0; i < pages.size(); ++i)
        parse_page_layout(state, std::move(pages[i]), static_cast<int64_t>(i + 1), widths[i]);
    finish_statement(state);
    return state;
}

std::optional<CellTable> extract_lines_mode(const PdfDocument& doc) {
    return build_lines_table(read_statement_lines(doc));
}

// Meant for a state without movements: the text states that none were found and does not check it.
std::string no_movements_message(const LineParserState& state) {
    if (state.text_lines == 0)
        return "El PDF no contiene texto: parece escaneado (solo imágenes de las páginas). Cargue el extracto "
               "descargado del banco en PDF con texto o en Excel, o pase el escaneo por un programa de "
               "reconocimiento de texto (OCR).";
    auto counted = [](size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    // The counts of dated lines and of lines with amounts include totals and balances, so both can
    // be above zero although no movement was found.
    std::string msg = std::string("No se encontraron movimientos en el PDF: ") +
                      (state.pages == 1 ? "se leyó " : "se leyeron ") + counted(state.pages, "página", "páginas") +
                      " con " + counted(state.text_lines, "línea", "líneas") + " de texto, " +
                      std::to_string(state.dated_lines) + " con fecha y " + std::to_string(state.amount_lines) +
                      " con importes, pero ninguna con fecha e importe. ";
    if (state.undated_year_lines > 0)
        msg += "Hay " + counted(state.undated_year_lines, "línea", "líneas") +
               " con fecha sin año y el PDF no muestra el período del extracto. ";
    msg += "Se espera una línea por movimiento con su fecha (05/09/2025, 05/09, 5 sep 2025) y su importe "
           "(1.234,56 o 1,234.56).";
    return msg;
}

}  // namespace recon
