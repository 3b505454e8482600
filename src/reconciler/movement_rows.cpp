/*
 * Tells real movements from the other rows of a sheet: blanks, balance lines, totals and headings.
 * One function classifies a row by its first texts, another tests separately for a heading, given
 * the amount columns, and a third gives the Spanish label for a kind. Phrases are compared by
 * prefix on folded text, so wording after the phrase does not matter.
 */
#include "reconciler/movement_rows.h"

#include <string_view>

#include "reconciler/folded_key.h"
#include "reconciler/normalize.h"

namespace recon {

namespace {

// Written in the folded form that keys have. The blank ending "saldo al " is needed: it accepts
// "saldo al 31/05" but not "saldo alquiler".
constexpr std::string_view BALANCE_PHRASES[] = {
    "saldo anterior", "saldo inicial",  "saldo final",   "saldo al ",      "saldo de apertura", "saldo de cierre",
    "saldo actual",   "saldo a la fecha", "saldo del periodo", "saldo disponible", "saldo ant.", "sdo. anterior",
    "sdo anterior",   "sdo. final",     "opening balance", "closing balance", "previous balance",
    "balance brought forward", "balance carried forward", "balance forward"};
constexpr std::string_view TOTAL_PHRASES[] = {"total", "subtotal", "sub-total", "sub total"};
constexpr size_t TEXTS_LOOKED_AT = 2;

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool is_balance_text(const std::string& key) {
    // These bare words must be the whole text; as prefixes they would also catch concepts that
    // merely begin with "saldo".
    if (key == "saldo" || key == "saldos" || key == "balance") return true;
    for (std::string_view p : BALANCE_PHRASES)
        if (starts_with(key, p)) return true;
    return false;
}

bool is_total_text(const std::string& key) {
    for (std::string_view p : TOTAL_PHRASES)
        if (starts_with(key, p)) return true;
    return false;
}

}  // namespace

// A date rules out a total but not a balance: a dated "Total Seguros" is not taken for a total,
// while a dated "Saldo inicial" is still a balance line.
RowClass classify_row(const CellTable& table, size_t row, bool dated) {
    RowClass out;
    size_t texts = 0;
    bool blank = true;
    for (size_t c = 0; c < table.column_count(); ++c) {
        const CellValue& v = table.raw_cell(row, c);
        if (is_missing(v)) continue;
        const auto* s = std::get_if<std::string>(&v);
        // A number or other non-text value makes the row non-blank but does not use up one of the
        // texts looked at.
        if (!s) {
            blank = false;
            continue;
        }
        if (texts >= TEXTS_LOOKED_AT && !blank) continue;
        std::string trimmed = clean_str(std::string_view(*s));
        if (trimmed.empty()) continue;
        blank = false;
        if (texts >= TEXTS_LOOKED_AT || out.kind != RowKind::movement) continue;
        ++texts;
        // A long text is not compared with the phrases, yet it has already counted as one of the
        // two.
        if (trimmed.size() > 200) continue;
        std::string key = folded_key(trimmed);
        if (is_balance_text(key)) {
            out.kind = RowKind::balance;
            out.text = std::move(trimmed);
        } else if (!dated && is_total_text(key)) {
            out.kind = RowKind::total;
            out.text = std::move(trimmed);
        }
    }
    if (blank) out.kind = RowKind::blank;
    return out;
}

// A heading has nothing in the amount columns and one or two non-blank cells, all texts, with a
// letter among them: "Sucursal Centro" qualifies, "2024" alone does not. `text` is written only
// when the answer is true.
bool is_heading_row(const CellTable& table, size_t row, const std::vector<size_t>& amount_cols, std::string* text) {
    auto blank = [&](size_t c) {
        const CellValue& v = table.raw_cell(row, c);
        if (is_missing(v)) return true;
        const auto* s = std::get_if<std::string>(&v);
        // The last two bytes are the UTF-8 non-breaking space, so cells padded with it count as
        // blank.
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
        if (!s || ++texts > 2) return false;
        // Bytes from 0xC0 up begin multi-byte UTF-8 characters, so a text such as "Ñ" counts as
        // having a letter.
        for (char ch : *s)
            if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || static_cast<unsigned char>(ch) >= 0xC0)
                letters = true;
        if (text) {
            if (!joined.empty()) joined += ' ';
            joined += clean_str(std::string_view(*s));
        }
    }
    if (texts == 0 || !letters) return false;
    if (text) *text = std::move(joined);
    return true;
}

const char* row_kind_label(RowKind kind) {
    switch (kind) {
        case RowKind::heading: return "título sin fecha ni importe";
        case RowKind::blank: return "fila en blanco";
        case RowKind::balance: return "línea de saldo";
        case RowKind::total: return "línea de total";
        case RowKind::movement: break;
    }
    return "movimiento";
}

}  // namespace recon
