// Reading a delimited text export (CSV, TXT, TSV) into one raw sheet: its
// charset, delimiter and decimal mark are told from the content.
#pragma once

#include <string_view>
#include <vector>

#include "workbook/raw_sheet.h"

namespace recon {

// Largest text file read.
inline constexpr size_t MAX_TEXT_FILE_BYTES = 256ULL << 20;

// One sheet "Hoja1" whose cells are the fields as texts; amounts with
// currency, signs after the number or thousands separators are given in
// plain point-decimal form (amount_text.h). Throws std::runtime_error with a
// Spanish description when the text has no recognisable columns.
std::vector<RawSheet> read_csv_sheets(std::string_view bytes);

}  // namespace recon
