// Normalisation of cell values: texts, amounts, dates and references.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "reconciler/cell_value.h"

namespace recon {

std::string clean_str(const CellValue& value);
double parse_amount(const CellValue& value);
// (iso "YYYY-MM-DD" or nullopt, display text)
std::pair<std::optional<std::string>, std::string> parse_date(const CellValue& value);
std::string normalize_ref(const CellValue& value);

}  // namespace recon
