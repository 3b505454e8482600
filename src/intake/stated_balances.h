// The balances a statement or a ledger states for its period, each with
// where it came from.
#pragma once

#include <optional>
#include <string>

namespace recon {

struct StatedBalance {
    std::optional<double> value;
    // Spanish: "línea «Saldo anterior», página 1", "último saldo de la
    // columna Saldo", "indicado por el usuario".
    std::string source;
};

struct StatedBalances {
    StatedBalance opening;
    StatedBalance closing;
};

}  // namespace recon
