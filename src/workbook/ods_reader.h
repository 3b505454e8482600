// Reading an OpenDocument spreadsheet (.ods) into raw sheets.
#pragma once

#include <string_view>
#include <vector>

#include "workbook/raw_sheet.h"

namespace recon {

// One sheet per table:table of content.xml, in order, named by table:name.
// Repeated rows and columns are expanded only where they hold values;
// covered (merged) cells are empty; float, percentage and currency cells are
// numbers, date cells dates, time cells times of day (durations under a time
// style that does not wrap at 24 hours), boolean cells booleans, string
// cells the text of their paragraphs. Throws std::runtime_error with a
// Spanish description (a password-protected file says so).
std::vector<RawSheet> read_ods_sheets(std::string_view bytes);

}  // namespace recon
