/*
 * Guesses which columns of an imported table hold the date, concept, reference and amounts, and
 * returns the guess as a JSON object of column names. Headers are reduced to lower-case keys and
 * searched for known words; cell values are consulted only to choose between a debit/credit pair
 * and a single amount column, or when no header suggests an amount. Each role is searched
 * independently, so one column may fill several. A role with no candidate stays null.
 */
#include "reconciler/column_mapping.h"

#include <cmath>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "reconciler/normalize.h"

namespace recon {

namespace {

using Keywords = std::span<const std::string_view>;

// The words in these lists are searched as substrings of a lower-cased header, so they must be
// lower case themselves, and a short one also covers longer forms: "fec" is found in "fecha".
constexpr std::string_view DATE_KEYWORDS[] = {"fecha", "fec", "date", "f.emision", "f.deposito", "fec_"};
constexpr std::string_view DATE_LIKE_KEYWORDS[] = {"fecha", "date", "fec"};
constexpr std::string_view CONCEPT_KEYWORDS[] = {"concepto", "descrip", "detalle", "leyenda",
                                       "motivo",   "glosa",   "referencia"};
constexpr std::string_view CONCEPT_NAME_KEYWORDS[] = {"nombre", "razon", "proveedor", "cliente", "beneficiario", "titular"};
constexpr std::string_view REF_KEYWORDS[] = {"comprobante", "comp", "cheque", "recibo", "asiento", "nro", "numero", "num"};
constexpr std::string_view DEBIT_KEYWORDS[] = {"debe", "debito"};
constexpr std::string_view CREDIT_KEYWORDS[] = {"haber", "credito"};
constexpr std::string_view SINGLE_KEYWORDS[] = {"importe", "monto", "amount", "total", "precio", "subtotal"};
constexpr std::string_view BALANCE_KEYWORDS[] = {"saldo", "valor", "neto"};
constexpr std::string_view NOT_AN_AMOUNT_KEYWORDS[] = {"fecha",  "date",   "fec",      "nro",    "numero", "orden",
                                             "id",     "asiento", "cuenta",  "cuit",   "cbu",    "codigo",
                                             "sucursal", "pagina", "tmp",    "cod"};

// Limits the values read per column, so the cost of the comparison does not grow with the table.
constexpr size_t SAMPLE_SIZE = 300;
constexpr double NONZERO_THRESHOLD = 0.001;

// The name lower-cased (full Unicode case mapping, no locale tailoring) and
// trimmed of Unicode white space.
std::string column_key(const std::string& name) {
    // Plain ASCII headers are lowered byte by byte; ICU is needed only when a byte of 0x80 or more
    // shows a character outside that range.
    bool ascii = true;
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    std::string lower;
    if (ascii) {
        lower = name;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    } else {
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(name);
        // The root locale keeps the result the same whatever the machine's language settings.
        u.toLower(icu::Locale::getRoot());
        u.toUTF8String(lower);
    }
    return clean_str(std::string_view(lower));
}

bool contains_any(const std::string& key, Keywords words) {
    for (std::string_view w : words)
        if (key.find(w) != std::string::npos) return true;
    return false;
}

// First column whose key contains one of the words, optionally skipping
// date-like columns.
std::optional<size_t> first_with(const std::vector<std::string>& keys, Keywords words, bool skip_date_like) {
    // Column order decides, not word order: with the keys "detalle" and "concepto", the first is
    // returned even though "concepto" comes first in the word list.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (skip_date_like && contains_any(keys[i], DATE_LIKE_KEYWORDS)) continue;
        if (contains_any(keys[i], words)) return i;
    }
    return std::nullopt;
}

// How many of the column's first sampled values hold a non-zero amount.
size_t count_amounts(const CellTable& table, std::optional<size_t> col) {
    // No column counts as zero amounts, so callers can pass a failed search straight in.
    if (!col) return 0;
    size_t n = 0;
    for (const CellValue& v : table.non_missing_values(*col, SAMPLE_SIZE))
        if (std::fabs(parse_amount(v)) > NONZERO_THRESHOLD) ++n;
    return n;
}

}  // namespace

nlohmann::ordered_json detect_column_mappings(const CellTable& table) {
    const auto& names = table.columns;
    std::vector<std::string> keys;
    keys.reserve(names.size());
    for (const auto& n : names) keys.push_back(column_key(n));

    // Every key is created up front, so readers find all seven even when nothing is detected, and
    // the order of the output does not depend on what is found.
    nlohmann::ordered_json m = nlohmann::ordered_json::object();
    m["date_col"] = nullptr;
    m["concept_col"] = nullptr;
    m["ref_col"] = nullptr;
    m["amount_mode"] = "single";
    m["amount_col"] = nullptr;
    m["debe_col"] = nullptr;
    m["haber_col"] = nullptr;

    if (auto c = first_with(keys, DATE_KEYWORDS, false)) m["date_col"] = names[*c];

    auto concept_col = first_with(keys, CONCEPT_KEYWORDS, false);
    // Party names are a separate, second search so that they lose to a true concept column even
    // when they stand further left: "Cliente", "Concepto" gives "Concepto".
    if (!concept_col) concept_col = first_with(keys, CONCEPT_NAME_KEYWORDS, false);
    if (concept_col) m["concept_col"] = names[*concept_col];

    if (auto c = first_with(keys, REF_KEYWORDS, false)) m["ref_col"] = names[*c];

    // The last debit-like and the last credit-like columns.
    std::optional<size_t> debit, credit;
    for (size_t i = 0; i < keys.size(); ++i) {
        // Keeps a header such as "fecha debito" from being taken as the debit amounts.
        if (contains_any(keys[i], DATE_LIKE_KEYWORDS)) continue;
        if (contains_any(keys[i], DEBIT_KEYWORDS))
            debit = i;
        else if (contains_any(keys[i], CREDIT_KEYWORDS))
            credit = i;
    }
    std::optional<size_t> single = first_with(keys, SINGLE_KEYWORDS, true);

    // Reads both optionals without a test, so it may be called only when debit and credit are set.
    // amount_col stays null in this mode.
    auto use_pair = [&] {
        m["amount_mode"] = "debe_haber";
        m["debe_col"] = names[*debit];
        m["haber_col"] = names[*credit];
    };

    if (debit && credit) {
        size_t d = count_amounts(table, debit);
        size_t h = count_amounts(table, credit);
        size_t s = count_amounts(table, single);
        // The two counts are added because a movement usually fills just one column of the pair.
        // With 120 debits, 180 credits and 300 single amounts, 300 >= 300 and the pair wins the
        // tie. With 0, 0 and 300 the single column is used. When all three are 0 the values decide
        // nothing, and the pair is taken on its headers alone.
        if (d + h > 0 && d + h >= s)
            use_pair();
        else if (single && s > 0)
            m["amount_col"] = names[*single];
        else
            use_pair();
    } else if (single) {
        m["amount_col"] = names[*single];
    } else if (auto balance = first_with(keys, BALANCE_KEYWORDS, true)) {
        m["amount_col"] = names[*balance];
    } else {
        // Last resort, also reached when just one half of a debit/credit pair exists: the leftmost
        // numeric column wins, unless its header suggests a date, number or code. Without the
        // exclusion, a numeric "cuenta" column could be taken for amounts.
        for (size_t i = 0; i < keys.size(); ++i) {
            if (contains_any(keys[i], NOT_AN_AMOUNT_KEYWORDS)) continue;
            if (table.is_numeric_column(i)) {
                m["amount_col"] = names[i];
                break;
            }
        }
    }
    return m;
}

}  // namespace recon
