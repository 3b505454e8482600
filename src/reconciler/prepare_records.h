// Turning a table and a column mapping into movement records.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "workbook/cell_table.h"
#include "reconciler/records.h"

namespace recon {

// `mapping` is read leniently (missing, null, empty or unknown names leave a
// role unfilled). Throws std::runtime_error when the table repeats a column
// name. `prefix` is "A1" or "A2".
RecordList prepare_records(const CellTable& table, const nlohmann::ordered_json& mapping,
                           const std::string& prefix);

}  // namespace recon
