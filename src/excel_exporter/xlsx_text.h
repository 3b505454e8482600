// Texts as an XLSX package can hold them: cell texts, sheet titles and the
// Unicode helpers (code-point counting, upper case, caseless comparison) that
// the report writers need.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace recon {

// Longest text a cell holds, in UTF-16 code units.
inline constexpr size_t MAX_CELL_TEXT = 32767;
// Longest sheet title, in UTF-16 code units.
inline constexpr size_t MAX_SHEET_TITLE = 31;

// A text ready for a cell: `stored` is what goes into the package, `length`
// the number of code points the reader of the sheet will see.
struct CellText {
    std::string stored;
    size_t length = 0;
};

// Ill-formed UTF-8 becomes U+FFFD; control characters other than tab, line
// feed and carriage return (and U+FFFE, U+FFFF) are dropped; a literal
// "_xHHHH_" gets its underscore escaped as "_x005F_" so that spreadsheet
// applications show it as written; the text is cut so that what is stored
// stays within MAX_CELL_TEXT.
CellText make_cell_text(std::string_view text);
// The same, written into `out` (whose storage is reused).
void fill_cell_text(std::string_view text, CellText& out);

// A title a workbook accepts: ill-formed UTF-8 becomes U+FFFD, the characters
// \ / ? * [ ] : and control characters become "_", as does an apostrophe at
// either end; cut to MAX_SHEET_TITLE. An empty title becomes "_".
std::string clean_sheet_title(std::string_view title);

// The first n code points of the text (all of it when shorter).
std::string first_code_points(std::string_view text, size_t n);

// Full Unicode upper case ("Straße" -> "STRASSE"), independent of locale.
std::string utf8_upper(std::string_view text);

// Full Unicode lower case, independent of locale.
std::string utf8_lower(std::string_view text);

// True when the two texts are equal after Unicode case folding.
bool equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace recon
