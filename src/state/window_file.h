// Reading a window's file, the same for an upload, the sample files and a
// saved session: the reader is chosen by the file's content (a PDF under
// any name is read as a PDF; a workbook or table named ".pdf" as what it
// is), the name only helping among the workbook formats.
#pragma once

#include <string>
#include <string_view>

#include "workbook/cell_table.h"

namespace recon {

SheetSet read_window_file(std::string_view bytes, const std::string& filename);

}  // namespace recon
