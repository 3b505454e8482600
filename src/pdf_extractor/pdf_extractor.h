// Movements from a PDF report: ruled tables first, text lines otherwise.
#pragma once

#include <string>
#include <string_view>

#include "workbook/cell_table.h"

namespace recon {

// Returns a SheetSet with the sheet "Movimientos_PDF", or one sheet per
// section (account or currency) of a statement that holds several. Throws
// std::runtime_error with a readable message when the document cannot be
// opened or holds no movements.
SheetSet extract_pdf_data(std::string_view bytes);
SheetSet extract_pdf_data_path(const std::string& path);

}  // namespace recon
