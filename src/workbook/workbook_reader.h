// Reading a workbook (.xlsx, .xlsm, .xls, .xlsb) into a SheetSet.
#pragma once

#include <string>
#include <string_view>

#include "workbook/cell_table.h"

namespace recon {

// Reads a workbook from its bytes; `filename` chooses the format by its
// extension, with a second attempt by content sniffing. Throws
// std::runtime_error with a readable description on failure.
SheetSet read_excel_file(std::string_view bytes, const std::string& filename);

// Reads a workbook from a path given as UTF-8 text; the path itself names the
// format when `filename` is empty.
SheetSet read_excel_file_path(const std::string& path, const std::string& filename = "");

}  // namespace recon
