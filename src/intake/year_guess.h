// Dates written without a year ("05/09"): recognising them, and finding the
// year the file implies.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "workbook/cell_table.h"

namespace recon {

// Day and month of a text written "d/m", "dd/mm", "dd-mm" or "dd.mm" (and
// nothing else but blanks around it), when they can name a date.
std::optional<std::pair<unsigned, unsigned>> day_month_only(std::string_view text);

// The (iso, display) pair of parse_date for a year-less date cell given a
// year; nullopt when the cell is no year-less date or the day does not
// exist in that year.
std::optional<std::pair<std::string, std::string>> date_in_year(const CellValue& cell, int year);

// A statement's period, first and last day as ISO dates ("2025-12-15").
struct DatePeriod {
    std::string from, to;
};

struct YearGuess {
    int year = 0;
    std::string source;  // Spanish: "el encabezado del archivo", "otras fechas de la columna", "el nombre del archivo"
    // The period the title block names (two full dates in one row), when it
    // has one; `year` is then the year it begins in.
    std::optional<DatePeriod> period;
};

// The (iso, display) pair for a year-less date cell given a period: the
// year that puts the day inside the period or, failing that, nearest to
// it, so that a December-January statement gives each day its own year.
std::optional<std::pair<std::string, std::string>> date_in_period(const CellValue& cell, const DatePeriod& period);

// Cells of the column that hold a year-less date.
size_t count_yearless_dates(const CellTable& table, size_t date_col);

// The year for the column's year-less dates: a period (two full dates in
// one row), a full date or a four-digit year in the rows above the header, else the most frequent year of the
// column's full dates, else a four-digit year in the file name.
std::optional<YearGuess> guess_year(const CellTable& table, size_t date_col, const std::string& filename);

}  // namespace recon
