/*
 * Lowers a pure ASCII text byte by byte, and sends a text with any byte from 0x80 up through ICU,
 * which lowers it, decomposes it and leaves out the non-spacing marks. Both paths end in
 * clean_str.
 */
#include "intake/folded_key.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "intake/normalize.h"

namespace recon {

std::string folded_key(std::string_view text) {
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    std::string out;
    if (ascii) {
        out.assign(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return clean_str(std::string_view(out));
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    // If ICU reports an error here or in normalize, u stays lowered but keeps its accents, so a
    // key still comes back.
    if (U_SUCCESS(status)) {
        icu::UnicodeString decomposed = nfd->normalize(u, status);
        if (U_SUCCESS(status)) {
            icu::UnicodeString kept;
            for (int32_t i = 0; i < decomposed.length();) {
                UChar32 c = decomposed.char32At(i);
                if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
                // A character beyond U+FFFF takes two UTF-16 units, so the step is one or two.
                i += U16_LENGTH(c);
            }
            u = kept;
        }
    }
    u.toUTF8String(out);
    return clean_str(std::string_view(out));
}

}  // namespace recon
