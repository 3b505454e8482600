// Proposing which columns hold date, concept, reference and amounts.
#pragma once

#include <nlohmann/json.hpp>

#include "workbook/cell_table.h"

namespace recon {

// Returns the mapping object with the seven keys, in this order:
// "date_col", "concept_col", "ref_col", "amount_mode", "amount_col",
// "debe_col", "haber_col" (column names or null; amount_mode "single" or
// "debe_haber").
nlohmann::ordered_json detect_column_mappings(const CellTable& table);

}  // namespace recon
