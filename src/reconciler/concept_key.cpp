/*
 * Turns free concept text into a comparable key and tests whether that text names a bank charge.
 * The test takes words from the key and digits from the original text, because the key has already
 * lost every digit. Both functions are stateless apart from a constant word list.
 */
#include "reconciler/concept_key.h"

#include <set>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "workbook/unicode_text.h"

namespace recon {

std::string concept_key(std::string_view concept_text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    icu::UnicodeString decomposed;
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(concept_text.data(), static_cast<int32_t>(concept_text.size())));
    if (nfkd && U_SUCCESS(status)) decomposed = nfkd->normalize(source, status);
    // If ICU fails, the source is used as it came: letters still fold to lower case, but
    // precomposed accents stay.
    if (!nfkd || U_FAILURE(status)) decomposed = source;

    std::string out;
    bool pending_blank = false;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        if (u_charType(c) == U_NON_SPACING_MARK) continue;  // accents after NFKD
        if (!u_isalpha(c)) {
            // A run of non-letters only marks a blank as due; it is written before the next
            // letter, so the key never starts or ends with one.
            pending_blank = !out.empty();
            continue;
        }
        if (pending_blank) out += ' ';
        pending_blank = false;
        append_utf8(out, static_cast<char32_t>(u_tolower(c)));
    }
    return out;
}

bool names_charge(std::string_view concept_text) {
    static const std::set<std::string, std::less<>> WORDS = {
        "gastos", "gasto", "impuesto", "impuestos", "imp", "comision", "comisiones", "com", "percepcion",
        "percepciones", "perc", "retencion", "retenciones", "ret", "iva", "sircreb", "iibb", "sellos",
        "mantenimiento", "mant", "arancel", "aranceles", "cargo", "cargos"};
    const std::string key = concept_key(concept_text);
    for (size_t i = 0; i < key.size();) {
        size_t j = key.find(' ', i);
        if (j == std::string::npos) j = key.size();
        if (WORDS.count(std::string_view(key).substr(i, j - i))) return true;
        i = j + 1;
    }
    std::string digits;  // the digits of the text, separators between them dropped
    for (char c : concept_text) {
        if (c >= '0' && c <= '9') digits += c;
        else if (c != '.' && !digits.empty() && digits.back() != ' ') digits += ' ';
    }
    // The padding demands a whole number: "Ley 25.413 0,6%" gives "25413 0 6 " and matches, while
    // "125413" does not.
    return (" " + digits + " ").find(" 25413 ") != std::string::npos;
}

}  // namespace recon
