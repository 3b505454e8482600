// Making a row of column names unique: a repeated name gets ".1", ".2" and so
// on, skipping any suffixed candidate that already stands among the names.
#pragma once

#include <string>
#include <vector>

namespace recon {

// `placeholder[i]` marks names given in place of an empty header cell
// ("Unnamed: n", "Col_n"); the other names claim their spelling first, so
// placeholders are the ones that get suffixes when both collide. `placeholder`
// may be empty (no placeholders).
void make_unique_names(std::vector<std::string>& names, const std::vector<bool>& placeholder);

}  // namespace recon
