// A movement's concept reduced to the words that name what it is, so that
// the lines of one bank charge group together: case, accents and
// compatibility forms ("º" is "o") folded,
// digits and punctuation dropped ("IMP LEY 25413 DEB 0,6%" and
// "Imp. Ley 25.413 Déb." both give "imp ley deb").
#pragma once

#include <string>
#include <string_view>

namespace recon {

// Letters only, lower case, without accents, words separated by one blank;
// "" when the concept holds no letter.
std::string concept_key(std::string_view concept_text);

}  // namespace recon

namespace recon {

// Whether a concept names a bank charge or a tax on bank movements: one of
// its words is "gastos", "impuesto" ("imp"), "comision", "percepcion",
// "retencion", "iva", "sircreb", "iibb", "sellos", "mantenimiento",
// "arancel" or "cargo(s)", or it holds the law number 25413 ("25.413").
bool names_charge(std::string_view concept_text);

}  // namespace recon
