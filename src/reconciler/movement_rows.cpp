#include "reconciler/movement_rows.h"

#include <string_view>

#include "reconciler/folded_key.h"
#include "reconciler/normalize.h"

namespace recon {

namespace {

constexpr std::string_view BALANCE_PHRASES[] = {
    "saldo anterior", "saldo inicial",  "saldo final",   "saldo al ",      "saldo de apertura", "saldo de cierre",
    "saldo actual",   "saldo a la fecha", "saldo del periodo", "saldo disponible", "saldo ant.", "sdo. anterior",
    "sdo anterior",   "sdo. final",     "opening balance", "closing balance", "previous balance",
    "balance brought forward", "balance carried forward", "balance forward"};
constexpr std::string_view TOTAL_PHRASES[] = {"total", "subtotal", "sub-total", "sub total"};
constexpr size_t TEXTS_LOOKED_AT = 2;

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool is_balance_text(const std::string& key) {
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
        std::string trimmed = clean_str(std::string_view(*s));
        if (trimmed.empty()) continue;
        blank = false;
        if (texts >= TEXTS_LOOKED_AT || out.kind != RowKind::movement) continue;
        ++texts;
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

const char* row_kind_label(RowKind kind) {
    switch (kind) {
        case RowKind::blank: return "fila en blanco";
        case RowKind::balance: return "línea de saldo";
        case RowKind::total: return "línea de total";
        case RowKind::movement: break;
    }
    return "movimiento";
}

}  // namespace recon
