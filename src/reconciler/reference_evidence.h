// Which column of a window holds the references the other window knows: for
// every column of the window's table that is not mapped as date or amount
// (the concept column may hold the references too) and whose values are mostly single words (not descriptions), the
// distinct reference keys (normalize_ref, at least three
// characters with a digit) found among the other window's reference keys
// and the numbers in its concepts. When one column shares clearly more than
// the column mapped as reference (at least MIN_SHARED, and more than twice
// as many), it is offered in its place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "intake/records.h"
#include "workbook/cell_table.h"

namespace recon {

inline constexpr size_t MIN_SHARED = 5;

struct ColumnEvidence {
    std::string column;
    size_t shared = 0;  // distinct keys of the column the other window holds
};

struct ReferenceOffer {
    std::string column;          // the column offered
    size_t shared = 0;
    std::string current;         // the column mapped as reference now ("" for none)
    size_t current_shared = 0;
    std::string message;         // "La columna Nro_Comprobante comparte 42 números con el extracto; ¿usarla como referencia?"
};

// Evidence for every candidate column, in table order.
std::vector<ColumnEvidence> reference_evidence(const CellTable& table, const nlohmann::ordered_json& mapping,
                                               const RecordList& other);

// The offer for window `window` (1 ledger, 2 statement), when there is one.
std::optional<ReferenceOffer> reference_offer(const CellTable& table, const nlohmann::ordered_json& mapping,
                                              const RecordList& other, int window);

}  // namespace recon
