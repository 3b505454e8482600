// The concept rules that tell the class of a bank movement (intake/
// charge_class.h): an
// ordered list of folded word patterns, the first that fits a concept wins.
// The defaults know the usual Argentine wordings ("IMP LEY 25413 DEB",
// "REG.RECAU.SIRCREB", "PERCEPCION IVA", "COMISION MANT CTA"); the user may
// edit the list, and it is kept per company.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "intake/charge_class.h"

namespace recon {

struct ChargeRule {
    std::string pattern;  // words as the user wrote them ("IMP DEB")
    ChargeClass cls = ChargeClass::otros;
};

using ChargeRules = std::vector<ChargeRule>;

// Limits of an edited list.
inline constexpr size_t MAX_CHARGE_RULES = 200;
inline constexpr size_t MAX_RULE_PATTERN_BYTES = 80;

const ChargeRules& default_charge_rules();

// A concept in the form rules are compared in: folded (case and accents),
// every character that is not a letter or digit a word break, and a point
// or comma between two digits dropped ("Imp. Ley 25.413 Déb." gives
// "imp ley 25413 deb").
std::string rule_words(std::string_view text);

// Whether a pattern fits a concept, both in rule_words form: the pattern's
// words are found as consecutive words of the concept, each concept word
// beginning with its pattern word ("imp deb" fits "impuesto debito ley
// 25413"; "iva" does not fit "privada"). An empty pattern fits nothing.
bool pattern_fits(std::string_view pattern_words, std::string_view concept_words);

// The class of the first rule that fits; `otros` when none does.
ChargeClass classify_concept(const ChargeRules& rules, std::string_view concept_text);

// Classifies many concepts against one list, with the rules folded once.
struct ChargeClassifier {
    explicit ChargeClassifier(const ChargeRules& rules);
    ChargeClass classify(std::string_view concept_text) const;

    std::vector<std::pair<std::string, ChargeClass>> folded;
};

// [{"pattern": "IMP DEB", "class": "ley25413_debitos"}, ...]
nlohmann::ordered_json charge_rules_json(const ChargeRules& rules);
// Reads an edited list. Returns the Spanish error ("La regla 3 no tiene
// texto.", "La clase «x» de la regla 2 no existe.") and leaves `out` alone
// when the list cannot be used.
std::optional<std::string> parse_charge_rules(const nlohmann::ordered_json& value, ChargeRules& out);

}  // namespace recon
