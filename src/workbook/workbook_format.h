// Which reader a workbook calls for, told by its file name or by its content.
#pragma once

#include <string_view>

namespace recon {

enum class WorkbookFormat { none, xlsx, xls, xlsb };

// By the lower-cased name's ending: ".xlsb", then ".xls", then ".xlsx" or
// ".xlsm"; any other name gives none.
WorkbookFormat workbook_format_by_name(std::string_view name);

// By the bytes: a compound document or a bare BIFF stream is .xls; a ZIP
// package with xl/workbook.xml is .xlsx, with xl/workbook.bin .xlsb.
WorkbookFormat workbook_format_by_content(std::string_view bytes);

}  // namespace recon
