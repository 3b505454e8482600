/*
 * Assigns a charge class to a concept by trying an ordered list of word patterns, and converts
 * that list to and from JSON. Patterns and concepts both pass through rule_words, so pattern_fits
 * can compare plain lower-case words without caring about case or punctuation. ChargeClassifier
 * prepares the patterns once and keeps their order, which decides the result when several fit. An
 * edited list is checked in full by parse_charge_rules before it replaces the caller's rules.
 */
#include "reconciler/charge_classes.h"

#include "intake/folded_key.h"

namespace recon {

namespace {

bool is_ascii_alnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The list is built on the first call and the returned reference stays valid for the rest of the
// program. Since the first fit wins, a new narrow rule must go above any shorter one that also
// fits its concepts. Example: "IMP LEY 25413 DEB" fails "LEY 25413 CRED" at its last word, fails
// "IMP DEB" and its like because "ley" follows "imp", and is caught by "LEY 25413" as
// ley25413_debitos.
const ChargeRules& default_charge_rules() {
    using C = ChargeClass;
    // Order matters: the tax on credits before the general Ley 25.413 forms,
    // VAT perceptions before other perceptions, VAT before commissions (an
    // "IVA S/COMISION" line is VAT).
    static const ChargeRules rules = {
        {"LEY 25413 CRED", C::ley25413_creditos},
        {"LEY 25413 S CRED", C::ley25413_creditos},
        {"IMP CRED", C::ley25413_creditos},
        {"IMP S CRED", C::ley25413_creditos},
        {"CREDITO LEY 25413", C::ley25413_creditos},
        {"LEY 25413", C::ley25413_debitos},
        {"IMP DEB", C::ley25413_debitos},
        {"IMP S DEB", C::ley25413_debitos},
        {"IMP CHEQUE", C::ley25413_debitos},
        {"SIRCREB", C::retenciones_iibb},
        {"ING BRUTOS", C::retenciones_iibb},
        {"IIBB", C::retenciones_iibb},
        {"RET ARBA", C::retenciones_iibb},
        {"RETENCION ARBA", C::retenciones_iibb},
        {"PERC IVA", C::percepciones_iva},
        {"PERCEPCION IVA", C::percepciones_iva},
        {"PERC", C::retenciones_iibb},
        {"IVA", C::iva_comisiones},
        {"COMISION", C::comisiones},
        {"MANT", C::comisiones},
        {"GASTO", C::comisiones},
        {"CARGO", C::comisiones},
        {"SELLOS", C::sellos},
        {"INTERES", C::intereses},
    };
    return rules;
}

// Separators are not written when met but remembered in pending_space and written before the next
// letter or digit. Runs of them therefore become one space, and none appears at either end; text
// with no letters or digits gives an empty string.
std::string rule_words(std::string_view text) {
    const std::string folded = folded_key(text);
    std::string out;
    out.reserve(folded.size());
    bool pending_space = false;
    for (size_t i = 0; i < folded.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(folded[i]);
        // Bytes from 0x80 up belong to multi-byte UTF-8 characters; keeping them as word
        // characters avoids cutting such a character in two.
        if (c >= 0x80 || is_ascii_alnum(c)) {
            if (pending_space && !out.empty()) out += ' ';
            pending_space = false;
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            continue;
        }
        // "25.413" and "1,5" stay one word.
        if ((c == '.' || c == ',') && i > 0 && i + 1 < folded.size() &&
            is_digit(static_cast<unsigned char>(folded[i - 1])) &&
            is_digit(static_cast<unsigned char>(folded[i + 1])))
            continue;
        pending_space = true;
    }
    return out;
}

namespace {

// The words are views into `s`, so the text behind it must outlive the returned vector.
std::vector<std::string_view> split_words(std::string_view s) {
    std::vector<std::string_view> words;
    size_t start = 0;
    while (start < s.size()) {
        size_t end = s.find(' ', start);
        if (end == std::string_view::npos) end = s.size();
        if (end > start) words.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

}  // namespace

// Slides the pattern along the concept one word at a time. For "imp deb" on "pago impuesto
// debito", start 0 fails at "pago" and start 1 fits both prefixes. A short pattern thus fits every
// word that begins with it: "mant" covers "mantenimiento".
bool pattern_fits(std::string_view pattern_words, std::string_view concept_words) {
    const std::vector<std::string_view> p = split_words(pattern_words);
    if (p.empty()) return false;
    const std::vector<std::string_view> c = split_words(concept_words);
    if (c.size() < p.size()) return false;
    for (size_t start = 0; start + p.size() <= c.size(); ++start) {
        bool all = true;
        for (size_t k = 0; k < p.size() && all; ++k) all = c[start + k].starts_with(p[k]);
        if (all) return true;
    }
    return false;
}

// Copies the prepared patterns, so the classifier does not depend on `rules` afterwards, and later
// edits to that list have no effect on it.
ChargeClassifier::ChargeClassifier(const ChargeRules& rules) {
    folded.reserve(rules.size());
    for (const ChargeRule& r : rules) folded.emplace_back(rule_words(r.pattern), r.cls);
}

ChargeClass ChargeClassifier::classify(std::string_view concept_text) const {
    const std::string words = rule_words(concept_text);
    for (const auto& [pattern, cls] : folded)
        if (pattern_fits(pattern, words)) return cls;
    return ChargeClass::otros;
}

// Prepares the whole list again on each call; in a loop over many concepts, build one
// ChargeClassifier instead.
ChargeClass classify_concept(const ChargeRules& rules, std::string_view concept_text) {
    return ChargeClassifier(rules).classify(concept_text);
}

// Patterns go out as the user wrote them, not in rule_words form, and in list order, because the
// order carries meaning.
nlohmann::ordered_json charge_rules_json(const ChargeRules& rules) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const ChargeRule& r : rules)
        out.push_back({{"pattern", r.pattern}, {"class", std::string(charge_class_key(r.cls))}});
    return out;
}

// Checks stop at the first failure, with rules numbered from 1 in the message. An empty list is
// accepted and leaves every concept as `otros`.
std::optional<std::string> parse_charge_rules(const nlohmann::ordered_json& value, ChargeRules& out) {
    if (!value.is_array()) return "Las reglas de clasificación deben ser una lista.";
    if (value.size() > MAX_CHARGE_RULES)
        return "Se admiten hasta " + std::to_string(MAX_CHARGE_RULES) + " reglas de clasificación.";
    ChargeRules rules;
    rules.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const auto& item = value[i];
        if (!item.is_object()) return "La regla " + n + " no tiene la forma {pattern, class}.";
        auto p = item.find("pattern");
        auto c = item.find("class");
        // The tests run left to right, so get_ref is reached only for a string. A pattern made of
        // punctuation alone, such as "--", counts as having no text because it could fit nothing.
        if (p == item.end() || !p->is_string() || rule_words(p->get_ref<const std::string&>()).empty())
            return "La regla " + n + " no tiene texto.";
        const auto& pattern = p->get_ref<const std::string&>();
        if (pattern.size() > MAX_RULE_PATTERN_BYTES)
            return "El texto de la regla " + n + " es demasiado largo (hasta " +
                   std::to_string(MAX_RULE_PATTERN_BYTES) + " caracteres).";
        if (c == item.end() || !c->is_string()) return "La regla " + n + " no indica su clase.";
        const auto cls = charge_class_from_key(c->get_ref<const std::string&>());
        if (!cls) return "La clase «" + c->get_ref<const std::string&>() + "» de la regla " + n + " no existe.";
        rules.push_back({pattern, *cls});
    }
    // Assigned only once every rule has passed, which is what keeps `out` intact on an error.
    out = std::move(rules);
    return std::nullopt;
}

}  // namespace recon
