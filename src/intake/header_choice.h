// Choosing the row that names a table's columns when the first guess of the
// reader (the first row with a header word) gives a table without dates or
// amounts, as when a title block above the header holds "Fecha de
// generación del informe: 13/11/2025".
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "workbook/cell_table.h"

namespace recon {

// Whether a table read with a mapping looks like movements: among its first
// rows, some date cell reads as a date (a year-less "05/09" counts) and some
// mapped amount cell holds a non-zero amount.
struct TableFit {
    bool dates = false;
    bool amounts = false;
    bool plausible() const { return dates && amounts; }
};
TableFit table_fit(const CellTable& table, const nlohmann::ordered_json& mapping);

// How much a sheet row looks like a header: texts that hold the words of
// dates, amounts, concepts and references, with a bonus for having both a
// date word and an amount word. 0 for a row without such words.
int header_row_score(const CellTable& table, size_t sheet_row);

struct HeaderChoice {
    size_t row = 0;       // 0-based row of the sheet as read
    bool moved = false;   // another row than the reader's
    std::string reason;   // Spanish, for the reading report
};

// Keeps the reader's header row when the table it gives fits; otherwise
// takes the best-scored row among the following ones whose table fits.
HeaderChoice choose_header_row(const CellTable& table);

}  // namespace recon
