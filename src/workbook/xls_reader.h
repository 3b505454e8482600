// Legacy BIFF8/BIFF5 workbooks (.xls) into raw sheet grids.
#pragma once

#include <string_view>
#include <vector>

#include "workbook/raw_sheet.h"

namespace recon {

// Every worksheet in workbook order. Throws std::runtime_error on malformed
// or encrypted input.
std::vector<RawSheet> read_xls_sheets(std::string_view bytes);

}  // namespace recon
