// Small Unicode helpers over UTF-8 texts: code points, white space, trimming,
// full lower-casing and character-class tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace recon {

// Decodes the code point at byte i and advances i past it. A malformed
// sequence yields U+FFFD and advances one byte.
char32_t next_code_point(std::string_view text, size_t& i);

// Appends c as UTF-8; surrogates and values beyond U+10FFFF become U+FFFD.
void append_utf8(std::string& out, char32_t c);

// White space as the text layer understands it: the ASCII controls
// U+0009..U+000D and U+001C..U+001F, the blank, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_unicode_space(char32_t c);

// Removes leading and trailing white space (is_unicode_space).
std::string_view trim_unicode(std::string_view text);

// Full Unicode lower-casing ("PÁGINA" -> "página").
std::string lower_unicode(std::string_view text);

// Non-empty and made only of decimal digits of any script (category Nd).
bool is_unicode_digits(std::string_view text);

// Non-empty and made only of letters (categories Lu, Ll, Lt, Lm, Lo).
bool is_unicode_letters(std::string_view text);

// Number of code points (each ill-formed byte counts one).
size_t code_point_count(std::string_view text);

// The longest start of the text of at most `max_bytes` bytes that ends at
// a whole character.
std::string_view utf8_prefix(std::string_view text, size_t max_bytes);

// The text in ISO-8859-1, for header lines: a character outside it, a
// control character or a malformed sequence becomes "_".
std::string latin1_text(std::string_view text);

}  // namespace recon
