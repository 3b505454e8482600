// Deciding from a number format whether a number is a date, a date-time, a
// time of day or a duration. Shared by the .xlsx and .xls readers.
#pragma once

#include <string_view>

#include "workbook/raw_sheet.h"

namespace recon {

// A format code is a date when it holds d, m, y, h or s outside quotes,
// brackets and escapes; a duration when, without d or y, it holds an elapsed
// field ([h], [m], [s]); a time of day when its letters are only h, m and s.
NumberStyle classify_number_format(std::string_view code);

// Style of a built-in format id (14-22, 45-47 and the like).
NumberStyle builtin_number_format_style(int id);

}  // namespace recon
