// Proposing which columns hold date, concept, reference and amounts.
#pragma once

#include <optional>
#include <string>
#include <utility>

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

// A mapping read into its parts. Column names are as given (a name the
// table lacks maps nothing); `date_year` is a year from 1 to 9999, given as
// an integer or a text of at most four digits.
struct ColumnMapping {
    std::optional<std::string> date_col, concept_col, ref_col, amount_col, debe_col, haber_col, sign_col;
    bool debe_haber = false;       // "amount_mode": "debe_haber"; else one amount column
    bool year_given = false;       // "date_year" present and not null
    std::optional<int> date_year;  // the year of dates written without one
    std::optional<std::pair<std::string, std::string>> date_period;  // "date_period": [from, to]
};

// A mapping the program wrote (detected, stored): a value of the wrong kind
// is read as absent.
ColumnMapping read_column_mapping(const nlohmann::ordered_json& mapping);

// A mapping received with a request: the same reading, but a value of the
// wrong kind (a column that is not a text, an unknown amount mode, a year
// such as "2024x" or "02024", a period that is not two dates) is refused
// with a Spanish message (a client error).
ColumnMapping parse_column_mapping(const nlohmann::ordered_json& mapping);

}  // namespace recon
