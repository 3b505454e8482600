/*
 * Writes a reconciliation's identity as JSON, reads it back with checks, builds the account key
 * and proposes an identity from the text of the loaded files. One table of keys and members drives
 * the emptiness test, the writer and the reader, so the three cover the same fields. The reader
 * normalizes each value on a copy and hands the copy over once everything has passed. The proposal
 * scans the statement's lines and then the ledger's, filling only fields that are still empty.
 */
#include "state/session_identity.h"

#include <array>
#include <cctype>
#include <utility>

#include "intake/folded_key.h"
#include "workbook/cell_value.h"

namespace recon {

namespace {

// Ties a JSON key to the member that holds its text; the pointer to member lets one loop reach
// each field as id.*f.member.
struct Field {
    const char* key;
    std::string SessionIdentity::*member;
};

// The order here is the order of the keys in the JSON and of the checks in parse_identity, so it
// also decides which error is reported first. A new member of SessionIdentity needs an entry, or
// it is neither written nor read. The array size must match the list: a larger size would leave
// entries with a null key.
const std::array<Field, 11> FIELDS = {{
    {"empresa", &SessionIdentity::empresa},
    {"cuit", &SessionIdentity::cuit},
    {"banco", &SessionIdentity::banco},
    {"cuenta_tipo", &SessionIdentity::cuenta_tipo},
    {"cuenta_numero", &SessionIdentity::cuenta_numero},
    {"moneda", &SessionIdentity::moneda},
    {"periodo_desde", &SessionIdentity::periodo_desde},
    {"periodo_hasta", &SessionIdentity::periodo_hasta},
    {"fecha_corte", &SessionIdentity::fecha_corte},
    {"preparo", &SessionIdentity::preparo},
    {"reviso", &SessionIdentity::reviso},
}};

// Drops separators and letters alike: "1234-5/6" gives "123456", and a text without digits gives
// "".
std::string digits_of(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

// The second loop stops at the first one's bound, so a text of nothing but spaces gives "". The
// casts matter because isspace is undefined for negative values, which the bytes of accented
// letters have where char is signed.
std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// The length is tested before any character is read, and v is left untouched on failure.
bool two_digits(const std::string& s, size_t at, int& v) {
    if (at + 2 > s.size() || !std::isdigit(static_cast<unsigned char>(s[at])) ||
        !std::isdigit(static_cast<unsigned char>(s[at + 1])))
        return false;
    v = (s[at] - '0') * 10 + (s[at + 1] - '0');
    return true;
}

// ISO form of "YYYY-MM-DD" or "dd/mm/aaaa" when it is a calendar date.
std::optional<std::string> iso_date(const std::string& s) {
    int y = 0, m = 0, d = 0;
    if (s.size() == 10 && s[4] == '-' && s[7] == '-') {
        // The year is read in two halves: "2024" gives 20 and 24, then 20 * 100 + 24.
        int hi, lo;
        if (!two_digits(s, 0, hi) || !two_digits(s, 2, lo) || !two_digits(s, 5, m) || !two_digits(s, 8, d))
            return std::nullopt;
        y = hi * 100 + lo;
    } else if (s.size() == 10 && s[2] == '/' && s[5] == '/') {
        int hi, lo;
        if (!two_digits(s, 0, d) || !two_digits(s, 3, m) || !two_digits(s, 6, hi) || !two_digits(s, 8, lo))
            return std::nullopt;
        y = hi * 100 + lo;
    } else {
        return std::nullopt;
    }
    // The month must be in range before the conversion below; the upper limit of the day is left
    // to the round trip.
    if (m < 1 || m > 12 || d < 1 || y < 1900) return std::nullopt;
    int32_t yy;
    unsigned mm, dd;
    // Going to a day number and back exposes days the month does not have: 31/02/2024 comes back
    // as 2 March, and 2 is not 31.
    civil_from_days(days_from_civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)), yy, mm, dd);
    if (static_cast<int>(dd) != d) return std::nullopt;
    char buf[32];
    // The zero padding makes text order equal date order, which the period check in parse_identity
    // relies on.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return std::string(buf);
}

bool is_date_field(const char* key) {
    return std::string_view(key) == "periodo_desde" || std::string_view(key) == "periodo_hasta" ||
           std::string_view(key) == "fecha_corte";
}

}  // namespace

// Only the digits of the account number count, so "191-12345/6" and "191 123456" give the same
// key. A change to the parts or the separator makes earlier keys stop matching.
std::string account_key(const SessionIdentity& id) {
    const std::string who = id.cuit.empty() ? folded_key(id.empresa) : folded_key(id.cuit);
    return who + "|" + folded_key(id.banco) + "|" + digits_of(id.cuenta_numero);
}

bool identity_empty(const SessionIdentity& id) {
    for (const Field& f : FIELDS)
        if (!(id.*f.member).empty()) return false;
    return true;
}

nlohmann::ordered_json identity_json(const SessionIdentity& id) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const Field& f : FIELDS) out[f.key] = id.*f.member;
    return out;
}

std::optional<std::string> parse_identity(const nlohmann::ordered_json& value, SessionIdentity& out) {
    if (!value.is_object()) return "Los datos de la conciliación deben ser un objeto.";
    // Errors return before the move at the end, so a half-read object does not reach `out`.
    // Starting from the values in `out` also lets the period check compare a date just sent with
    // one kept from before.
    SessionIdentity id = out;
    for (const Field& f : FIELDS) {
        auto it = value.find(f.key);
        if (it == value.end()) continue;
        // A null empties the field, while an absent key keeps it.
        if (it->is_null()) {
            (id.*f.member).clear();
            continue;
        }
        if (!it->is_string()) return std::string("El campo «") + f.key + "» debe ser un texto.";
        std::string text = trimmed(it->get_ref<const std::string&>());
        if (text.size() > MAX_IDENTITY_FIELD_BYTES)
            return std::string("El campo «") + f.key + "» es demasiado largo (hasta " +
                   std::to_string(MAX_IDENTITY_FIELD_BYTES) + " caracteres).";
        // The string_view compares the text; == on the bare pointer would compare addresses.
        // Digits are taken before counting, so "30-71234567-8" passes as 11.
        if (std::string_view(f.key) == "cuit") {
            text = digits_of(text);
            if (!text.empty() && text.size() != 11) return "El CUIT debe tener 11 dígitos.";
        } else if (is_date_field(f.key) && !text.empty()) {
            auto iso = iso_date(text);
            if (!iso) return std::string("El campo «") + f.key + "» no es una fecha válida (dd/mm/aaaa).";
            text = *iso;
        }
        id.*f.member = std::move(text);
    }
    // Both dates are ISO here, so comparing texts compares dates. Equal dates pass, and the check
    // waits until both ends are known.
    if (!id.periodo_desde.empty() && !id.periodo_hasta.empty() && id.periodo_desde > id.periodo_hasta)
        return "El período empieza después de terminar.";
    out = std::move(id);
    return std::nullopt;
}

std::string cuit_display(const std::string& digits) {
    if (digits.size() != 11) return digits;
    return digits.substr(0, 2) + "-" + digits.substr(2, 8) + "-" + digits.substr(10);
}

namespace {

// The first CUIT-shaped number in the text: 11 digits, alone or as
// "30-71234567-8".
std::string find_cuit(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) continue;
        // A number is entered only at its first digit, so the tail of a longer one is not taken
        // for a CUIT.
        if (i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1]))) continue;
        std::string d;
        size_t j = i;
        // Collects up to 12 digits although 11 are wanted: the twelfth shows that the number is
        // too long. Dashes are skipped wherever they stand.
        while (j < text.size() && d.size() < 12 &&
               (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '-')) {
            if (text[j] != '-') d += text[j];
            ++j;
        }
        if (d.size() == 11 && (j >= text.size() || !std::isdigit(static_cast<unsigned char>(text[j])))) {
            // An 11-digit number with another prefix is passed over and the search goes on.
            const std::string prefix = d.substr(0, 2);
            if (prefix == "20" || prefix == "23" || prefix == "24" || prefix == "27" || prefix == "30" ||
                prefix == "33" || prefix == "34")
                return d;
        }
        // Goes on behind the digits just read. With 22 digits in a row the loop above stops after
        // 12, and the previous-digit test then passes over the rest.
        i = j;
    }
    return "";
}

// Needles are searched as substrings of the folded line, so they must be spelled as folded_key
// writes text. The first match in table order wins, wherever it stands in the line.
const std::array<std::pair<const char*, const char*>, 16> BANKS = {{
    {"banco de la nacion", "Banco de la Nación Argentina"},
    {"banco nacion", "Banco de la Nación Argentina"},
    {"galicia", "Banco Galicia"},
    {"santander", "Banco Santander"},
    {"bbva", "BBVA"},
    {"macro", "Banco Macro"},
    {"banco provincia", "Banco Provincia"},
    {"icbc", "ICBC"},
    {"credicoop", "Banco Credicoop"},
    {"hsbc", "HSBC"},
    {"patagonia", "Banco Patagonia"},
    {"banco ciudad", "Banco Ciudad"},
    {"supervielle", "Banco Supervielle"},
    {"comafi", "Banco Comafi"},
    {"hipotecario", "Banco Hipotecario"},
    {"itau", "Banco Itaú"},
}};

// The original text after the first ":" of a line whose folded form holds
// the label before it ("Razón social: Metalúrgica SA" gives "Metalúrgica SA").
std::string after_label(const std::string& line, const std::string& folded, const char* label) {
    // The label is found in the folded text but the value is cut from the original, which keeps
    // its capitals and accents. Each text gets its own colon position because offsets in one need
    // not fit the other.
    const size_t at = folded.find(label);
    const size_t colon_folded = folded.find(':');
    const size_t colon = line.find(':');
    if (at == std::string::npos || colon_folded == std::string::npos || colon == std::string::npos ||
        at > colon_folded)
        return "";
    return trimmed(line.substr(colon + 1));
}

}  // namespace

SessionIdentity propose_identity(const std::vector<std::string>& ledger_lines,
                                 const std::vector<std::string>& statement_lines) {
    SessionIdentity id;
    auto scan = [&](const std::vector<std::string>& lines, bool statement) {
        for (const std::string& line : lines) {
            // Title lines are short; longer ones are skipped whole, before any folding or
            // searching.
            if (line.size() > 400) continue;
            const std::string folded = folded_key(line);
            if (id.cuit.empty()) id.cuit = find_cuit(line);
            if (statement && id.banco.empty())
                for (const auto& [needle, name] : BANKS)
                    if (folded.find(needle) != std::string::npos) {
                        id.banco = name;
                        break;
                    }
            if (id.cuenta_tipo.empty()) {
                if (folded.find("cuenta corriente") != std::string::npos ||
                    folded.find("cta. cte") != std::string::npos || folded.find("cta cte") != std::string::npos)
                    id.cuenta_tipo = "Cuenta corriente";
                else if (folded.find("caja de ahorro") != std::string::npos)
                    id.cuenta_tipo = "Caja de ahorro";
            }
            if (id.moneda.empty()) {
                // Dollar marks are tested first, so a line that names both currencies gives USD.
                if (folded.find("dolares") != std::string::npos || folded.find("u$s") != std::string::npos ||
                    folded.find("usd") != std::string::npos)
                    id.moneda = "USD";
                else if (folded.find("pesos") != std::string::npos)
                    id.moneda = "ARS";
            }
            if (id.empresa.empty()) {
                // Labels are tried in this order, not in the order of the line. A value that is
                // too long is not cut; the next label is tried.
                for (const char* label : {"razon social", "titular", "empresa", "cliente"}) {
                    std::string v = after_label(line, folded, label);
                    if (!v.empty() && v.size() <= MAX_IDENTITY_FIELD_BYTES) {
                        id.empresa = std::move(v);
                        break;
                    }
                }
            }
            if (statement && id.cuenta_numero.empty()) {
                for (const char* label : {"cuenta n", "cta. n", "cta n", "nro. de cuenta", "numero de cuenta"}) {
                    const size_t at = folded.find(label);
                    if (at == std::string::npos) continue;
                    std::string number;
                    // The window is counted from the start of the label: after "cuenta n", 8 bytes
                    // long, at most 16 bytes without a digit are skipped.
                    size_t j = at + std::string_view(label).size();
                    while (j < folded.size() && !std::isdigit(static_cast<unsigned char>(folded[j])) && j < at + 24) ++j;
                    while (j < folded.size() && (std::isdigit(static_cast<unsigned char>(folded[j])) ||
                                                 folded[j] == '/' || folded[j] == '-'))
                        number += folded[j++];
                    // Fewer than four digits are not accepted as an account number, and the next
                    // label is tried. The number keeps its dashes and slashes; account_key drops
                    // them.
                    if (digits_of(number).size() >= 4) {
                        id.cuenta_numero = number;
                        break;
                    }
                }
            }
        }
    };
    // The statement goes first, so its values win over the ledger's. The bank and the account
    // number are taken from the statement alone.
    scan(statement_lines, true);
    scan(ledger_lines, false);
    return id;
}

}  // namespace recon
