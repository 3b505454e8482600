/*
 * Translates the named styles into the colours, font details and format codes that the writer
 * passes to libxlsxwriter, and sizes columns from the text lengths the writer notes on each sheet.
 * The style lookups keep no state, while auto_fit_columns reads what earlier writes recorded and
 * so belongs after them.
 */
#include "excel_exporter/report_styles.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "excel_exporter/report_writer.h"

namespace recon {

uint32_t fill_rgb(Fill fill) {
    switch (fill) {
        case Fill::none: return 0;
        case Fill::navy_header: return 0x1F4E79;
        case Fill::dark_header: return 0x203764;
        case Fill::green_soft: return 0xE2EFDA;
        case Fill::yellow_soft: return 0xFFF2CC;
        case Fill::red_soft: return 0xFCE4D6;
        case Fill::total_fill: return 0xEDEDED;
    }
    // Reached only by a value outside the enum. Without a default case, a compiler can warn when a
    // new fill is not handled.
    return 0;
}

FontSpec font_spec(Font font) {
    switch (font) {
        case Font::none: return {};
        // The fields are size, bold, italic and colour, in that order.
        case Font::white_bold: return {11, true, false, 0xFFFFFF};
        case Font::white_title: return {13, true, false, 0xFFFFFF};
        case Font::black_bold: return {11, true, false, 0x000000};
        case Font::regular_font: return {10, false, false, 0x1F2937};
        case Font::regular_bold: return {10, true, false, 0x1F2937};
        case Font::title_font: return {15, true, false, 0x1F4E79};
        case Font::subtitle_font: return {10, false, true, 0x595959};
    }
    return {};
}

std::string_view number_format_code(NumberFormat format) {
    switch (format) {
        case NumberFormat::general: return {};
        case NumberFormat::curr_format: return CURR_FORMAT;
        case NumberFormat::pct_format: return PCT_FORMAT;
        case NumberFormat::grouped_decimal: return GROUPED_DECIMAL_FORMAT;
        case NumberFormat::grouped_integer: return GROUPED_INTEGER_FORMAT;
        case NumberFormat::date_format: return DATE_FORMAT;
    }
    return {};
}

// The writer notes lengths by the same rule for zeros and booleans without calling this, so a
// change here has to be matched there.
std::string width_text(const CellValue& value) {
    switch (kind_of(value)) {
        case CellKind::missing: return {};
        case CellKind::integer: {
            const int64_t v = std::get<int64_t>(value);
            return v == 0 ? std::string() : std::to_string(v);
        }
        case CellKind::real: {
            const double v = std::get<double>(value);
            return v == 0.0 ? std::string() : format_real(v);
        }
        case CellKind::boolean: return std::get<bool>(value) ? "True" : "";
        case CellKind::text:
        case CellKind::datetime: return text_form(value);
    }
    return {};
}

void auto_fit_columns(ReportSheet& sheet, int extra, int minimum, int maximum, bool skip_first_row) {
    const size_t columns = std::max(sheet.longest.size(), sheet.longest_first.size());
    for (size_t col = 0; col < columns; ++col) {
        size_t longest = col < sheet.longest.size() ? sheet.longest[col] : 0;
        if (!skip_first_row && col < sheet.longest_first.size())
            longest = std::max(longest, sheet.longest_first[col]);
        // Signed arithmetic, so a negative extra cannot wrap around.
        const int64_t wanted = static_cast<int64_t>(longest) + extra;
        // The maximum is applied last and wins if the limits conflict. The result must be at least
        // 2, or set_column_width throws.
        const int64_t width = std::min<int64_t>(std::max<int64_t>(wanted, minimum), maximum);
        set_column_width(sheet, static_cast<uint16_t>(col), static_cast<int>(width));
    }
}

}  // namespace recon
