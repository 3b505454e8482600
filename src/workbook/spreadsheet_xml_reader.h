// Reading an Excel 2003 XML workbook (SpreadsheetML, often saved with an
// .xls or .xml name) into raw sheets.
#pragma once

#include <string_view>
#include <vector>

#include "workbook/raw_sheet.h"

namespace recon {

// Largest XML workbook read.
inline constexpr size_t MAX_SPREADSHEET_XML_BYTES = 512ULL << 20;

// One sheet per <Worksheet>, in order, named by ss:Name. Number cells take
// their style's number format (named formats such as "Short Date" and
// "Long Time", or format codes); DateTime cells are dates, or times of day
// under a time format. Throws std::runtime_error with a Spanish description.
std::vector<RawSheet> read_spreadsheet_xml_sheets(std::string_view bytes);

}  // namespace recon
