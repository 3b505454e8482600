#include "pdf_extractor/pdf_columns.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace recon {

namespace {

// How far beside a column's name a number may start or end and still be
// under it.
constexpr double COLUMN_MARGIN = 24.0;

struct Name {
    std::string_view word;
    ColumnRole role;
};

// Words as fold_text gives them, without a final ":" or ".".
constexpr Name NAMES[] = {
    {"fecha", ColumnRole::date},          {"date", ColumnRole::date},
    {"fec", ColumnRole::date},            {"dia", ColumnRole::date},
    {"concepto", ColumnRole::description},    {"descripcion", ColumnRole::description},
    {"detalle", ColumnRole::description},     {"description", ColumnRole::description},
    {"movimiento", ColumnRole::description},  {"operacion", ColumnRole::description},
    {"details", ColumnRole::description},     {"comprobante", ColumnRole::reference},
    {"referencia", ColumnRole::reference}, {"reference", ColumnRole::reference},
    {"asiento", ColumnRole::reference},   {"documento", ColumnRole::reference},
    {"debito", ColumnRole::money_out},    {"debitos", ColumnRole::money_out},
    {"cargo", ColumnRole::money_out},     {"cargos", ColumnRole::money_out},
    {"retiro", ColumnRole::money_out},    {"retiros", ColumnRole::money_out},
    {"egresos", ColumnRole::money_out},   {"debit", ColumnRole::money_out},
    {"debits", ColumnRole::money_out},    {"withdrawals", ColumnRole::money_out},
    {"haber", ColumnRole::money_in},     {"credito", ColumnRole::money_in},
    {"creditos", ColumnRole::money_in},   {"abono", ColumnRole::money_in},
    {"abonos", ColumnRole::money_in},     {"deposito", ColumnRole::money_in},
    {"depositos", ColumnRole::money_in},  {"ingresos", ColumnRole::money_in},
    {"credit", ColumnRole::money_in},     {"credits", ColumnRole::money_in},
    {"deposits", ColumnRole::money_in},   {"debe", ColumnRole::money_out},
    {"importe", ColumnRole::amount},      {"monto", ColumnRole::amount},
    {"amount", ColumnRole::amount},       {"saldo", ColumnRole::balance},
    {"saldos", ColumnRole::balance},      {"balance", ColumnRole::balance},
};

// Names of the columns of other tables: limits, rates, taxes, due dates.
constexpr std::string_view SIDE_NAMES[] = {
    "limite", "tasa", "alicuota", "base", "impuesto", "vencimiento", "cuota", "cuotas", "desde",
    "hasta", "tipo", "plazo", "acuerdo", "tna", "tea", "cft", "porcentaje", "cantidad", "percepcion",
    "retencion", "empresa", "servicio", "adherido", "monto", "importe", "total", "concepto", "detalle",
    "asignado", "utilizado", "promedio", "t.n.a", "t.e.a", "disponible",
};

// Strips repeatedly, so "saldo.:" gives "saldo"; a word made of nothing but these marks becomes
// empty and matches no name.
std::string_view bare(std::string_view w) {
    while (!w.empty() && (w.back() == ':' || w.back() == '.' || w.back() == ',')) w.remove_suffix(1);
    return w;
}

bool has_digit(std::string_view w) {
    for (char c : w)
        if (c >= '0' && c <= '9') return true;
    return false;
}

}  // namespace

HeaderLine read_header(const LayoutLine& line, const std::vector<std::string>& folded) {
    HeaderLine out;
    if (line.words.size() < 2 || line.words.size() > 16) return out;
    bool date = false, money = false;
    size_t side = 0, known = 0, words = 0;
    std::vector<HeaderColumn> columns;
    for (size_t i = 0; i < folded.size(); ++i) {
        std::string_view w = bare(folded[i]);
        if (has_digit(w)) return out;  // numbers make it a line of data
        if (std::any_of(w.begin(), w.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })) ++words;
        ColumnRole role = ColumnRole::other;
        for (const Name& n : NAMES)
            if (w == n.word) role = n.role;
        for (std::string_view s : SIDE_NAMES)
            if (w == s) ++side;
        if (role == ColumnRole::other) continue;
        ++known;
        if (w == "debe" || w == "haber") out.debe_haber = true;
        if (role == ColumnRole::date) date = true;
        if (role == ColumnRole::money_in || role == ColumnRole::money_out || role == ColumnRole::amount ||
            role == ColumnRole::balance) {
            money = true;
            columns.push_back({role, line.words[i].x0, line.words[i].x1});
        }
    }
    bool money_in = false, money_out = false, described = false;
    for (const HeaderColumn& c : columns) {
        money_in = money_in || c.role == ColumnRole::money_in;
        money_out = money_out || c.role == ColumnRole::money_out;
    }
    for (const std::string& f : folded) {
        std::string_view w = bare(f);
        for (const Name& n : NAMES)
            if (w == n.word && (n.role == ColumnRole::description || n.role == ColumnRole::reference)) described = true;
    }
    // A header naming no date column but a concept or voucher and both a
    // debit and a credit column: the day's date stands on a line of its own.
    if ((date && money) || (money_in && money_out && described)) {
        out.kind = HeaderKind::movements;
        out.columns = std::move(columns);
    } else if (!date && side >= 2 && side + known >= words / 2 + 1) {
        out.kind = HeaderKind::side_table;
    }
    return out;
}

std::optional<size_t> column_under(const std::vector<HeaderColumn>& columns, double x0, double x1) {
    std::optional<size_t> best;
    // Holds a score, which is negative for a number lying beside the name, hence the very low
    // start.
    double best_overlap = -1e300;
    for (size_t i = 0; i < columns.size(); ++i) {
        double lo = columns[i].x0 - COLUMN_MARGIN, hi = columns[i].x1 + COLUMN_MARGIN;
        double overlap = std::min(hi, x1) - std::max(lo, x0);
        if (overlap <= 0) continue;
        // Prefer the column whose own name overlaps more; between equals, the
        // nearer right edge (amounts are right-aligned).
        double own = std::min(columns[i].x1, x1) - std::max(columns[i].x0, x0);
        // In the margin own is minus the gap, so the nearer name wins. With names at 300-340 and
        // 360-405, a number at 330-402 scores 10 * 1000 - 62 = 9938 and 42 * 1000 - 3 = 41997, and
        // goes to the second.
        double score = own * 1000.0 - std::abs(columns[i].x1 - x1);
        // Strict, so on equal scores the earlier column stays.
        if (score > best_overlap) {
            best_overlap = score;
            best = i;
        }
    }
    return best;
}

}  // namespace recon
