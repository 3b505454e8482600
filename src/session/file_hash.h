// SHA-256 of file contents, as the hex text stored with saved files and
// written in the audit log.
#pragma once

#include <string>
#include <string_view>

namespace recon {

// Through OpenSSL's libcrypto where the build found it (fast on processors
// with SHA instructions), through the portable form otherwise.
std::string sha256_hex(std::string_view bytes);

// MuPDF's SHA-256, the same hash on every platform.
std::string sha256_hex_portable(std::string_view bytes);

}  // namespace recon
