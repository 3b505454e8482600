// Binary Open XML workbooks (.xlsb) into raw sheet grids. Cell formats are
// not consulted: dates stay serial numbers.
#pragma once

#include <string_view>
#include <vector>

#include "workbook/raw_sheet.h"

namespace recon {

// Every worksheet in workbook order. Throws std::runtime_error on malformed input.
std::vector<RawSheet> read_xlsb_sheets(std::string_view bytes);

}  // namespace recon
