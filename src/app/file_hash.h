// SHA-256 of file contents, as the hex text stored with saved files and
// written in the audit log.
#pragma once

#include <string>
#include <string_view>

namespace recon {

std::string sha256_hex(std::string_view bytes);

}  // namespace recon
