// The example ledger and bank statement workbooks.
#pragma once

#include <filesystem>

namespace recon {

inline constexpr const char* SAMPLE_LEDGER_NAME = "Mayor_Contable_Ejemplo.xlsx";
inline constexpr const char* SAMPLE_BANK_NAME = "Extracto_Bancario_Ejemplo.xlsx";

// Writes both workbooks into `dir` (overwriting) and prints a
// "Generated: <full path>" line for each. Throws std::runtime_error on failure.
void generate_samples(const std::filesystem::path& dir);

}  // namespace recon
