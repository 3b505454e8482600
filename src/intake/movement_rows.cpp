/*
 * Sorts the rows of a table into movements and lines that are none, such as blank rows, balances
 * and totals. classify_row trims the first texts of a row, passes them through the cheap test
 * may_open_phrase, and folds and compares the ones that pass. is_heading_row is a separate test,
 * which needs to know the amount columns; classify_row itself does not report headings or rows
 * excluded by hand. row_kind_label puts the kinds into Spanish.
 */
#include "intake/movement_rows.h"

#include <string_view>

#include "intake/folded_key.h"
#include "intake/normalize.h"

namespace recon {

namespace {

// Compared with the start of a folded text. The blank at the end of "saldo al " matters: without
// it "saldo alquiler" would be read as a balance.
constexpr std::string_view BALANCE_PHRASES[] = {
    "saldo anterior", "saldo inicial",  "saldo final",   "saldo al ",      "saldo de apertura", "saldo de cierre",
    "saldo actual",   "saldo a la fecha", "saldo del periodo", "saldo disponible", "saldo ant.", "sdo. anterior",
    "sdo anterior",   "sdo. final",     "opening balance", "closing balance", "previous balance",
    "balance brought forward", "balance carried forward", "balance forward"};
constexpr std::string_view TOTAL_PHRASES[] = {"total", "subtotal", "sub-total", "sub total"};
constexpr size_t TEXTS_LOOKED_AT = 2;

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool is_balance_text(const std::string& key) {
    // These words count when they are the whole text, so "saldo" is a balance line while "saldo
    // factura 12" stays a movement.
    if (key == "saldo" || key == "saldos" || key == "balance") return true;
    for (std::string_view p : BALANCE_PHRASES)
        if (starts_with(key, p)) return true;
    return false;
}

}  // namespace

bool is_balance_phrase(const std::string& text) { return is_balance_text(folded_key(text)); }

namespace {

bool is_total_text(const std::string& key) {
    for (std::string_view p : TOTAL_PHRASES)
        if (starts_with(key, p)) return true;
    return false;
}

// The text without the blanks clean_str removes at its ends (ASCII white
// space and no-break spaces); clean_str(trimmed) is then the cleaned text.
std::string_view trim_blanks(std::string_view s) {
    // Both lambdas return the bytes to cut: 1 for ASCII white space, 2 for a no-break space in
    // UTF-8 (C2 A0), and 0 to end the loop.
    auto blank_at_start = [&](std::string_view t) -> size_t {
        if (t.empty()) return 0;
        unsigned char c = static_cast<unsigned char>(t[0]);
        if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
        if (t.size() >= 2 && c == 0xC2 && static_cast<unsigned char>(t[1]) == 0xA0) return 2;
        return 0;
    };
    auto blank_at_end = [&](std::string_view t) -> size_t {
        if (t.empty()) return 0;
        unsigned char c = static_cast<unsigned char>(t.back());
        if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
        if (t.size() >= 2 && c == 0xA0 && static_cast<unsigned char>(t[t.size() - 2]) == 0xC2) return 2;
        return 0;
    };
    for (size_t n; (n = blank_at_start(s)) > 0;) s.remove_prefix(n);
    for (size_t n; (n = blank_at_end(s)) > 0;) s.remove_suffix(n);
    return s;
}

// Whether the folded text may be or begin with a balance or total phrase:
// every phrase is five characters long at least and begins with one of
// these three letters; an ASCII text folds by lowering its case. Spares
// folding the texts of ordinary movements.
constexpr std::string_view PHRASE_OPENINGS[] = {"sal", "sdo", "bal", "tot", "sub", "ope", "clo", "pre"};

bool may_open_phrase(std::string_view trimmed) {
    if (trimmed.size() < 5) return false;
    char head[3];
    for (size_t i = 0; i < 3; ++i) {
        unsigned char c = static_cast<unsigned char>(trimmed[i]);
        // Folding may turn this character into a plain letter, as "Sáldo" into "saldo", so the
        // text is let through for the full comparison.
        if (c >= 0x80) return true;
        head[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    for (std::string_view p : PHRASE_OPENINGS)
        if (p == std::string_view(head, 3)) return true;
    return false;
}

}  // namespace

RowClass classify_row(const CellTable& table, size_t row, bool dated) {
    RowClass out;
    size_t texts = 0;
    bool blank = true;
    for (size_t c = 0; c < table.column_count(); ++c) {
        const CellValue& v = table.raw_cell(row, c);
        if (is_missing(v)) continue;
        const auto* s = std::get_if<std::string>(&v);
        if (!s) {
            blank = false;
            continue;
        }
        if (texts >= TEXTS_LOOKED_AT && !blank) continue;
        std::string_view trimmed = trim_blanks(*s);
        // Other Unicode blanks at either end: the full trim decides.
        std::string owned;
        if (!trimmed.empty() && (static_cast<unsigned char>(trimmed.front()) >= 0x80 ||
                                 static_cast<unsigned char>(trimmed.back()) >= 0x80)) {
            // owned is declared outside this block because trimmed points into it until the end of
            // the pass.
            owned = clean_str(trimmed);
            trimmed = owned;
        }
        if (trimmed.empty()) continue;
        blank = false;
        // The first phrase found settles the kind; later cells no longer change it.
        if (texts >= TEXTS_LOOKED_AT || out.kind != RowKind::movement) continue;
        ++texts;
        if (trimmed.size() > 200 || !may_open_phrase(trimmed)) continue;
        std::string key = folded_key(trimmed);
        // The balance test ignores dated: "Saldo inicial" is a balance line with or without a
        // date, while "Subtotal" makes a total line just in a row not marked as dated.
        if (is_balance_text(key)) {
            out.kind = RowKind::balance;
            out.text = clean_str(trimmed);
        } else if (!dated && is_total_text(key)) {
            out.kind = RowKind::total;
            out.text = clean_str(trimmed);
        }
    }
    if (blank) out.kind = RowKind::blank;
    return out;
}

bool is_heading_row(const CellTable& table, size_t row, const std::vector<size_t>& amount_cols, std::string* text) {
    auto blank = [&](size_t c) {
        const CellValue& v = table.raw_cell(row, c);
        if (is_missing(v)) return true;
        const auto* s = std::get_if<std::string>(&v);
        return s && s->find_first_not_of(" \t\r\n\xC2\xA0") == std::string::npos;
    };
    for (size_t c : amount_cols)
        if (!blank(c)) return false;
    size_t texts = 0;
    bool letters = false;
    std::string joined;
    for (size_t c = 0; c < table.column_count(); ++c) {
        if (blank(c)) continue;
        const auto* s = std::get_if<std::string>(&table.raw_cell(row, c));
        // A filled cell that is no text, or a third text, rules out a heading.
        if (!s || ++texts > 2) return false;
        // A heading needs a letter, so "---" or "2025" alone is refused; bytes from 0xC0 up open a
        // multi-byte UTF-8 character and count as letters.
        for (char ch : *s)
            if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || static_cast<unsigned char>(ch) >= 0xC0)
                letters = true;
        if (text) {
            if (!joined.empty()) joined += ' ';
            joined += clean_str(std::string_view(*s));
        }
    }
    if (texts == 0 || !letters) return false;
    // Written on success alone, so after false the caller's string is unchanged.
    if (text) *text = std::move(joined);
    return true;
}

const char* row_kind_label(RowKind kind) {
    switch (kind) {
        case RowKind::heading: return "título sin fecha ni importe";
        case RowKind::blank: return "fila en blanco";
        case RowKind::balance: return "línea de saldo";
        case RowKind::total: return "línea de total";
        case RowKind::excluded: return "excluida a mano";
        case RowKind::movement: break;
    }
    // Reached for movement and for a value outside the enumeration.
    return "movimiento";
}

}  // namespace recon
