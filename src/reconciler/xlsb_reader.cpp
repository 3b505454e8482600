#include "reconciler/xlsb_reader.h"

#include <stdexcept>

namespace recon {

// Placeholder until the BIFF12 reader lands.
std::vector<RawSheet> read_xlsb_sheets(std::string_view) {
    throw std::runtime_error("El formato .xlsb todavía no está disponible.");
}

}  // namespace recon
