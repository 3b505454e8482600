/*
 * Applies print settings to a worksheet through libxlsxwriter, and separately turns ISO date texts
 * into spreadsheet serial numbers. The two share no state; a date that can't be converted gives an
 * empty result, while title rows that the library refuses raise an exception.
 */
#include "excel_exporter/page_setup.h"

#include <stdexcept>

#include "workbook/cell_value.h"

namespace recon {

namespace {

constexpr uint8_t PAPER_A4 = 9;

// A header or footer text with "&" doubled (the field sign of the form).
std::string header_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

// The caller must make sure that s reaches from + n. On failure, out keeps the digits read so far.
bool digits(const std::string& s, size_t from, size_t n, int& out) {
    out = 0;
    for (size_t i = from; i < from + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

void set_print_layout(ReportSheet& sheet, const PrintLayout& layout) {
    lxw_worksheet* ws = sheet.worksheet;
    if (layout.landscape)
        worksheet_set_landscape(ws);
    else
        worksheet_set_portrait(ws);
    worksheet_set_paper(ws, PAPER_A4);
    // As wide as one page, as tall as it takes.
    worksheet_fit_to_pages(ws, 1, 0);
    worksheet_set_margins(ws, 0.4, 0.4, 0.6, 0.6);
    // Title rows repeat only when both ends are given; one alone is ignored.
    if (layout.repeat_first && layout.repeat_last)
        if (worksheet_repeat_rows(ws, *layout.repeat_first, *layout.repeat_last) != LXW_NO_ERROR)
            throw std::runtime_error("no se pudieron fijar las filas de título de la impresión");
    if (!layout.header.empty()) {
        const std::string header = "&C" + header_text(layout.header);
        // The size is in bytes and counts "&C" and the doubled signs. A longer header is left out
        // whole, not cut: 252 plain bytes make 254 and are set, 253 make 255 and are not.
        if (header.size() < 255) worksheet_set_header(ws, header.c_str());
    }
    worksheet_set_footer(ws, "&CPágina &P de &N");
}

std::optional<double> date_serial(const std::optional<std::string>& iso) {
    if (!iso || iso->size() != 10 || (*iso)[4] != '-' || (*iso)[7] != '-') return std::nullopt;
    int y, m, d;
    if (!digits(*iso, 0, 4, y) || !digits(*iso, 5, 2, m) || !digits(*iso, 8, 2, d)) return std::nullopt;
    if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    const int64_t days = days_from_civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
    int32_t yy;
    unsigned mm, dd;
    civil_from_days(days, yy, mm, dd);
    if (static_cast<unsigned>(d) != dd) return std::nullopt;  // 31/04 and the like
    // Serial 1 is 1900-01-01; serial 61 is 1900-03-01 (the form counts a
    // 29 February 1900 that never was).
    const int64_t serial = days - days_from_civil(1899, 12, 30);
    // Earlier dates would come out one too high: 1900-01-01 gives 2 here, not 1. From March 1900
    // on both counts agree, so "2024-01-01" gives 45292.
    if (serial < 61) return std::nullopt;
    return static_cast<double>(serial);
}

}  // namespace recon
