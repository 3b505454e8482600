// The fixed cell styles of both report workbooks: named fills, fonts,
// borders, number formats and alignments, and the column auto-width rule.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/cell_value.h"

namespace recon {

struct ReportSheet;

// Solid fills; foreground and background carry the same colour.
enum class Fill : uint8_t { none, navy_header, dark_header, green_soft, yellow_soft, red_soft, total_fill };

// Calibri fonts. `none` keeps the workbook's default font.
enum class Font : uint8_t {
    none,
    white_bold,
    white_title,
    black_bold,
    regular_font,
    regular_bold,
    title_font,
    subtitle_font,
};

enum class Border : uint8_t { none, thin_border, total_border };

enum class NumberFormat : uint8_t { general, curr_format, pct_format, grouped_decimal, grouped_integer, date_format };

enum class HAlign : uint8_t { general, left, center, right };

inline constexpr std::string_view FONT_FACE = "Calibri";
inline constexpr std::string_view CURR_FORMAT = "$ #,##0.00;($ #,##0.00);\"-\"";
inline constexpr std::string_view PCT_FORMAT = "0.0%";
inline constexpr std::string_view GROUPED_DECIMAL_FORMAT = "#,##0.00";
inline constexpr std::string_view GROUPED_INTEGER_FORMAT = "#,##0";
inline constexpr std::string_view DATE_FORMAT = "dd/mm/yyyy";

inline constexpr uint32_t BORDER_GREY = 0xD9D9D9;
inline constexpr uint32_t BORDER_NAVY = 0x1F4E79;

struct FontSpec {
    double size = 11;
    bool bold = false;
    bool italic = false;
    uint32_t rgb = 0;
};

// RGB of a fill (0 for Fill::none).
uint32_t fill_rgb(Fill fill);
// Size, weight, slant and colour of a font (Font::none gives the defaults).
FontSpec font_spec(Font font);
// Format code of a number format ("" for the general format).
std::string_view number_format_code(NumberFormat format);

// Everything a cell can be given: one of each kind, plus the alignments.
struct CellStyle {
    Fill fill = Fill::none;
    Font font = Font::none;
    Border border = Border::none;
    NumberFormat number_format = NumberFormat::general;
    HAlign align = HAlign::general;
    bool vertical_center = false;
    bool wrap = false;

    friend auto operator<=>(const CellStyle&, const CellStyle&) = default;
};

// A distinct small number for each style: every field packed into its bits.
inline constexpr size_t STYLE_KEYS = size_t{1} << 15;
inline size_t style_key(const CellStyle& s) {
    return static_cast<size_t>(s.fill) | static_cast<size_t>(s.font) << 3 | static_cast<size_t>(s.border) << 6 |
           static_cast<size_t>(s.number_format) << 8 | static_cast<size_t>(s.align) << 11 |
           static_cast<size_t>(s.vertical_center) << 13 | static_cast<size_t>(s.wrap) << 14;
}

// The text a cell counts with when its column is sized: empty for missing
// and zero-like values (the empty text, 0, 0.0, -0.0, false); texts as they
// are; integers in decimal; reals in their shortest round-trip form ("0.5",
// "12500.0", "1e+16"); true as "True".
std::string width_text(const CellValue& value);

// Sets the width of every column of the sheet, from A to the last column with
// a written cell, to min(max(longest + extra, minimum), maximum), where
// longest is the largest number of code points among the column's width
// texts (row 1 left out when skip_first_row is set).
void auto_fit_columns(ReportSheet& sheet, int extra, int minimum, int maximum, bool skip_first_row);

}  // namespace recon
