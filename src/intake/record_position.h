// Finding a record of a window by its identifier without walking the window.
//
// Records prepared from a table are named by the window's prefix and their
// row number ("A1_37") and listed in ascending row order, so the row number
// in an identifier leads to the record by a binary search. A list in
// another order, or an identifier of another form, is searched whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "intake/records.h"

namespace recon {

// The position of the first record whose identifier is `id`; nothing when
// none has it.
std::optional<size_t> record_position(const RecordList& records, std::string_view id);

}  // namespace recon
