// Turning the bytes of a text file (CSV, TXT, HTML) into UTF-8: byte-order
// marks, declared charsets, and the fallback to Windows-1252 for bytes that
// are not valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace recon {

struct DecodedText {
    std::string text;     // UTF-8, without a byte-order mark
    std::string charset;  // the encoding that was read ("UTF-8", "windows-1252", "UTF-16LE"...)
};

// A byte-order mark decides first. Otherwise a declared charset (an HTML
// meta charset, say) is followed, except that a declared UTF-8 that is not
// valid UTF-8 and a declared ISO-8859-1 are read as Windows-1252, as
// browsers do. Without either, valid UTF-8 is UTF-8 and anything else
// Windows-1252. Throws std::runtime_error when ICU cannot convert.
DecodedText decode_to_utf8(std::string_view bytes, std::string_view declared = {});

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Whether the bytes look like text rather than a binary file: a byte-order
// mark, or no NUL byte and hardly any control characters in the first 64 KiB.
bool looks_like_text(std::string_view bytes);

}  // namespace recon
