// Office Open XML workbooks (.xlsx, .xlsm) into raw sheet grids.
#pragma once

#include <string_view>
#include <vector>

#include "workbook/raw_sheet.h"

namespace recon {

// Every worksheet in workbook order. Throws std::runtime_error on malformed input.
std::vector<RawSheet> read_xlsx_sheets(std::string_view bytes);

}  // namespace recon
