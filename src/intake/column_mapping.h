// Proposing which columns hold date, concept, reference and amounts.
#pragma once

#include <nlohmann/json.hpp>

#include "workbook/cell_table.h"

namespace recon {

// Returns the mapping object with the seven keys, in this order:
// "date_col", "concept_col", "ref_col", "amount_mode", "amount_col",
// "debe_col", "haber_col" (column names or null; amount_mode "single" or
// "debe_haber"). Names are compared with keywords in folded form (lower
// case, accents removed); a column without any value is never proposed for
// the date or the amount. When a single amount column stands beside a column
// of debit/credit letters, an eighth key "sign_col" names that column.
nlohmann::ordered_json detect_column_mappings(const CellTable& table);

}  // namespace recon
