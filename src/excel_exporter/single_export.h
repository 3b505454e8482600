// The one-sheet export of a single window.
#pragma once

#include <string>
#include <string_view>

#include "reconciler/records.h"

namespace recon {

// Returns the bytes of the finished XLSX file.
std::string generate_single_file_excel(const RecordList& records, const std::string& filename,
                                       const std::string& label = "Ventana 1");

// "monetary", "date", "id" or "text" for a data column name.
std::string get_col_type(std::string_view name);

}  // namespace recon
