#include "intake/column_mapping.h"

#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "intake/folded_key.h"
#include "workbook/failure.h"
#include "intake/normalize.h"
#include "intake/sign_marker.h"

namespace recon {

namespace {

using Keywords = std::span<const std::string_view>;

// Every keyword is compared with the folded column name (lower case, no
// accents), so "Débito" and "DEBITO" read alike.
constexpr std::string_view DATE_KEYWORDS[] = {"fecha",       "fec",         "date",     "f.emision", "f.deposito",
                                              "fec_",        "concertacion", "liquidacion", "f. valor", "f.valor"};
constexpr std::string_view DATE_LIKE_KEYWORDS[] = {"fecha", "date", "fec", "concertacion", "liquidacion", "f. valor",
                                                   "f.valor"};
constexpr std::string_view CONCEPT_KEYWORDS[] = {"concepto", "descrip", "detalle", "leyenda",
                                                 "motivo",   "glosa",   "referencia"};
constexpr std::string_view CONCEPT_NAME_KEYWORDS[] = {"nombre",  "razon",        "proveedor",
                                                      "cliente", "beneficiario", "titular"};
constexpr std::string_view REF_KEYWORDS[] = {"comprobante", "comp", "cheque", "recibo", "asiento", "nro", "numero", "num"};
// Debit and credit pairs of Spanish and English exports.
constexpr std::string_view DEBIT_KEYWORDS[] = {"debe", "debito", "debit", "cargo", "egreso", "salida", "money out"};
constexpr std::string_view CREDIT_KEYWORDS[] = {"haber", "credito", "credit", "abono", "ingreso", "entrada", "money in"};
// Words of a tax charged on the movements, whose column is no debit of its own.
constexpr std::string_view TAX_KEYWORDS[] = {"impuesto", "imp.", "ley", "iva", "retencion", "percepcion", "sellos"};
// A single amount column: the words that name a movement's amount come
// before those that may name a unit price or a total.
constexpr std::string_view SINGLE_KEYWORDS[] = {"importe", "monto", "amount"};
constexpr std::string_view WEAK_SINGLE_KEYWORDS[] = {"total", "precio", "subtotal"};
constexpr std::string_view BALANCE_KEYWORDS[] = {"saldo", "valor", "neto"};
constexpr std::string_view NOT_AN_AMOUNT_KEYWORDS[] = {"fecha",  "date",    "fec",    "nro",      "numero", "orden",
                                                       "id",     "asiento", "cuenta", "cuit",     "cbu",    "codigo",
                                                       "sucursal", "pagina", "tmp",   "cod"};

constexpr size_t SAMPLE_SIZE = 300;
constexpr double NONZERO_THRESHOLD = 0.001;

bool contains_any(const std::string& key, Keywords words) {
    for (std::string_view w : words)
        if (key.find(w) != std::string::npos) return true;
    return false;
}

// A column with at least one value that is not missing and not blank text.
bool has_value(const CellTable& table, size_t col) {
    for (const CellValue& v : table.cells[col]) {  // the stored rows: blank rows hold no value
        if (is_missing(v)) continue;
        if (const auto* s = std::get_if<std::string>(&v); s && clean_str(std::string_view(*s)).empty()) continue;
        return true;
    }
    return false;
}

struct Columns {
    const CellTable& table;
    std::vector<std::string> keys;
    std::vector<bool> marker;  // sign-marker columns, never amounts
    mutable std::vector<signed char> filled;  // has_value, computed once: -1 unknown

    bool date_like(size_t i) const { return contains_any(keys[i], DATE_LIKE_KEYWORDS); }
    bool non_empty(size_t i) const {
        if (filled[i] < 0) filled[i] = has_value(table, i) ? 1 : 0;
        return filled[i] == 1;
    }

    // First column whose key contains one of the words; date-like columns
    // skipped on request. With `need_value`, a column without any value is
    // passed over.
    std::optional<size_t> first_with(Keywords words, bool skip_date_like, bool need_value = false) const {
        for (size_t i = 0; i < keys.size(); ++i) {
            if (skip_date_like && date_like(i)) continue;
            if (need_value && (marker[i] || !non_empty(i))) continue;
            if (contains_any(keys[i], words)) return i;
        }
        return std::nullopt;
    }
};

// Position of the first word of the list the key holds (the debit and
// credit lists pair their words by position), or -1.
int word_family(const std::string& key, Keywords words) {
    for (size_t i = 0; i < words.size(); ++i)
        if (key.find(words[i]) != std::string::npos) return static_cast<int>(i);
    return -1;
}

// How many of the column's first sampled values hold a non-zero amount.
size_t count_amounts(const CellTable& table, std::optional<size_t> col) {
    if (!col) return 0;
    size_t n = 0;
    for (const CellValue& v : table.non_missing_values(*col, SAMPLE_SIZE))
        if (std::fabs(parse_amount(v)) > NONZERO_THRESHOLD) ++n;
    return n;
}

}  // namespace

nlohmann::ordered_json detect_column_mappings(const CellTable& table) {
    const auto& names = table.columns;
    Columns cols{table, {}, {}, {}};
    cols.keys.reserve(names.size());
    for (const auto& n : names) cols.keys.push_back(folded_key(n));
    cols.filled.assign(names.size(), -1);
    cols.marker.assign(names.size(), false);
    for (size_t i = 0; i < names.size(); ++i) cols.marker[i] = is_sign_marker_column(table, i);

    nlohmann::ordered_json m = nlohmann::ordered_json::object();
    m["date_col"] = nullptr;
    m["concept_col"] = nullptr;
    m["ref_col"] = nullptr;
    m["amount_mode"] = "single";
    m["amount_col"] = nullptr;
    m["debe_col"] = nullptr;
    m["haber_col"] = nullptr;

    // A date column with values beats an earlier empty one.
    auto date = cols.first_with(DATE_KEYWORDS, false, true);
    if (!date) date = cols.first_with(DATE_KEYWORDS, false);
    if (date) m["date_col"] = names[*date];

    auto concept_col = cols.first_with(CONCEPT_KEYWORDS, false);
    if (!concept_col) concept_col = cols.first_with(CONCEPT_NAME_KEYWORDS, false);
    if (concept_col) m["concept_col"] = names[*concept_col];

    if (auto c = cols.first_with(REF_KEYWORDS, false)) m["ref_col"] = names[*c];

    // The last credit-like column, and the debit-like column that pairs
    // with it: one of the same pair of words (Debe beside Haber, Débito
    // beside Crédito), not a tax ("Impuesto Débito"), nearest to it, else
    // the last. A column of debit/credit letters is a sign marker, not an
    // amount.
    std::optional<size_t> debit, credit;
    std::vector<size_t> debits;
    for (size_t i = 0; i < cols.keys.size(); ++i) {
        if (cols.date_like(i) || cols.marker[i]) continue;
        if (contains_any(cols.keys[i], DEBIT_KEYWORDS))
            debits.push_back(i);
        else if (contains_any(cols.keys[i], CREDIT_KEYWORDS))
            credit = i;
    }
    if (!debits.empty()) debit = debits.back();
    if (credit && debits.size() > 1) {
        const int family = word_family(cols.keys[*credit], CREDIT_KEYWORDS);
        auto rank = [&](size_t i) {
            const size_t distance = i > *credit ? i - *credit : *credit - i;
            return std::tuple(word_family(cols.keys[i], DEBIT_KEYWORDS) == family,
                              !contains_any(cols.keys[i], TAX_KEYWORDS), -static_cast<ptrdiff_t>(distance), i);
        };
        for (size_t i : debits)
            if (rank(i) > rank(*debit)) debit = i;
    }
    std::optional<size_t> single = cols.first_with(SINGLE_KEYWORDS, true, true);
    if (!single) single = cols.first_with(WEAK_SINGLE_KEYWORDS, true, true);

    auto use_pair = [&] {
        m["amount_mode"] = "debe_haber";
        m["debe_col"] = names[*debit];
        m["haber_col"] = names[*credit];
    };

    if (debit && credit) {
        size_t d = count_amounts(table, debit);
        size_t h = count_amounts(table, credit);
        size_t s = count_amounts(table, single);
        if (d + h > 0 && d + h >= s)
            use_pair();
        else if (single && s > 0)
            m["amount_col"] = names[*single];
        else
            use_pair();
    } else if (single) {
        m["amount_col"] = names[*single];
    } else if (auto balance = cols.first_with(BALANCE_KEYWORDS, true, true)) {
        m["amount_col"] = names[*balance];
    } else {
        for (size_t i = 0; i < cols.keys.size(); ++i) {
            if (contains_any(cols.keys[i], NOT_AN_AMOUNT_KEYWORDS)) continue;
            if (table.is_numeric_column(i) && cols.non_empty(i)) {
                m["amount_col"] = names[i];
                break;
            }
        }
    }

    // One signed amount column beside a column of debit/credit letters: the
    // letters give the sign.
    // It is never the column of the date, the concept or the reference.
    if (m["amount_mode"] == "single" && m["amount_col"].is_string()) {
        auto taken = [&](size_t i) {
            for (const char* key : {"amount_col", "date_col", "concept_col", "ref_col"})
                if (m[key].is_string() && m[key].get_ref<const std::string&>() == names[i]) return true;
            return false;
        };
        for (size_t i = 0; i < names.size(); ++i)
            if (cols.marker[i] && !taken(i)) {
                m["sign_col"] = names[i];
                break;
            }
    }
    return m;
}

namespace {

using Json = nlohmann::ordered_json;

constexpr std::pair<const char*, std::optional<std::string> ColumnMapping::*> COLUMN_KEYS[] = {
    {"date_col", &ColumnMapping::date_col}, {"concept_col", &ColumnMapping::concept_col},
    {"ref_col", &ColumnMapping::ref_col},   {"amount_col", &ColumnMapping::amount_col},
    {"debe_col", &ColumnMapping::debe_col}, {"haber_col", &ColumnMapping::haber_col},
    {"sign_col", &ColumnMapping::sign_col},
};

// The year of a "date_year" value: an integer, or a text of one to four
// digits (blanks around allowed), from 1 to 9999.
std::optional<int> year_of(const Json& v) {
    int64_t y = 0;
    if (v.is_number_integer()) {
        y = v.get<int64_t>();
    } else if (v.is_string()) {
        const std::string t = clean_str(std::string_view(v.get_ref<const std::string&>()));
        if (t.empty() || t.size() > 4 || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        y = std::stoi(t);
    } else {
        return std::nullopt;
    }
    if (y < 1 || y > 9999) return std::nullopt;
    return static_cast<int>(y);
}

std::optional<std::pair<std::string, std::string>> period_of(const Json& v) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_string() || !v[1].is_string()) return std::nullopt;
    return std::pair{v[0].get<std::string>(), v[1].get<std::string>()};
}

// What the value of a "date_year" looks like in a message.
std::string shown(const Json& v) {
    return v.is_string() ? "«" + v.get<std::string>() + "»" : v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

ColumnMapping read_mapping(const Json& mapping, bool strict) {
    ColumnMapping m;
    if (!mapping.is_object()) {
        if (strict) throw Failure(FailureKind::client_error, "El mapeo de columnas debe ser un objeto.");
        return m;
    }
    for (const auto& [key, field] : COLUMN_KEYS) {
        auto it = mapping.find(key);
        if (it == mapping.end() || it->is_null()) continue;
        if (it->is_string())
            m.*field = it->get<std::string>();
        else if (strict)
            throw Failure(FailureKind::client_error,
                          std::string("Mapeo de columnas inválido: «") + key + "» debe ser el nombre de una columna.");
    }
    if (auto it = mapping.find("amount_mode"); it != mapping.end() && !it->is_null()) {
        if (strict && !(it->is_string() && (*it == "single" || *it == "debe_haber")))
            throw Failure(FailureKind::client_error,
                          "Mapeo de columnas inválido: «amount_mode» debe ser «single» o «debe_haber».");
        m.debe_haber = *it == "debe_haber";
    }
    if (auto it = mapping.find("date_year"); it != mapping.end() && !it->is_null()) {
        m.year_given = true;
        m.date_year = year_of(*it);
        if (strict && !m.date_year)
            throw Failure(FailureKind::client_error,
                          "Año inválido: " + shown(*it) +
                              " no es un año. Indique el año de las fechas con cuatro cifras, por ejemplo 2025.");
    }
    if (auto it = mapping.find("date_period"); it != mapping.end() && !it->is_null()) {
        m.date_period = period_of(*it);
        if (strict && !m.date_period)
            throw Failure(FailureKind::client_error,
                          "Mapeo de columnas inválido: «date_period» debe ser una lista de dos fechas.");
    }
    return m;
}

}  // namespace

ColumnMapping read_column_mapping(const nlohmann::ordered_json& mapping) { return read_mapping(mapping, false); }

ColumnMapping parse_column_mapping(const nlohmann::ordered_json& mapping) { return read_mapping(mapping, true); }

}  // namespace recon
