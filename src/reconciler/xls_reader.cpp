#include "reconciler/xls_reader.h"

#include <stdexcept>

namespace recon {

// Placeholder until the BIFF reader lands.
std::vector<RawSheet> read_xls_sheets(std::string_view) {
    throw std::runtime_error("El formato .xls todavía no está disponible.");
}

}  // namespace recon
