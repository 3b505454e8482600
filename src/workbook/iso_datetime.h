// ISO 8601 date-times and durations as the XML spreadsheet formats store
// them ("2025-09-02T10:30:00.000", "PT10H30M00S"), turned into Excel serial
// day numbers.
#pragma once

#include <optional>
#include <string_view>

namespace recon {

// "YYYY-MM-DD" with an optional "THH:MM:SS" and fraction of a second, as an
// Excel serial in the 1900 system; nullopt when unreadable or out of range.
std::optional<double> iso_datetime_serial(std::string_view text);

// "PnDTnHnMnS" (any part may be missing, seconds may have a fraction) in days.
std::optional<double> iso_duration_days(std::string_view text);

}  // namespace recon
