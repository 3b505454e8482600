// The form in which names and short texts are compared with keywords:
// lower-cased, accents removed, trimmed.
#pragma once

#include <string>
#include <string_view>

namespace recon {

// Full Unicode lower-casing, then every combining mark dropped after
// canonical decomposition ("Débito" -> "debito", "NÚMERO" -> "numero"),
// trimmed of Unicode white space. ASCII texts take a fast path.
std::string folded_key(std::string_view text);

}  // namespace recon
