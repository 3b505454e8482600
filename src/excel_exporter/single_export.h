// The one-sheet export of a single window.
#pragma once

#include <string>
#include <string_view>

#include "intake/records.h"
#include "workbook/cell_table.h"

namespace recon {

// Returns the bytes of the finished XLSX file. `source`: the table the
// records were read from, whose columns the sheet shows (without one, the
// records' own fields are shown).
std::string generate_single_file_excel(const RecordList& records, const CellTable* source,
                                       const std::string& filename, const std::string& label = "Ventana 1");

// "monetary", "date", "id" or "text" for a data column name.
std::string get_col_type(std::string_view name);

}  // namespace recon
