// How a report sheet prints: A4 landscape, as wide as one page, the title
// rows repeated on every page, a footer with the page number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "excel_exporter/report_writer.h"

namespace recon {

struct PrintLayout {
    bool landscape = true;
    // Rows from first to last (0-based) printed on top of every page.
    std::optional<uint32_t> repeat_first, repeat_last;
    // Text at the centre of each page's header (none when empty).
    std::string header;
};

void set_print_layout(ReportSheet& sheet, const PrintLayout& layout);

// The Excel serial (1900 date system) of "YYYY-MM-DD", none when it is not
// a calendar date of that form.
std::optional<double> date_serial(const std::optional<std::string>& iso);

}  // namespace recon
