// Proposing the adjusting entries of a working paper: its bank items and
// booked differences grouped by class and month, each group one entry
// between the bank's account and the class's account. The tax of Ley
// 25.413 is split between its expense and the part computable against
// Impuesto a las Ganancias.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "intake/adjusting_entry_types.h"
#include "intake/working_paper_types.h"

namespace recon {

struct EntrySettings {
    EntryAccount bank{"", "Banco cuenta corriente"};
    std::array<EntryAccount, CHARGE_CLASS_COUNT> class_accounts = default_class_accounts();
    // Where the computable part of the Ley 25.413 tax goes.
    EntryAccount ganancias{"", "Anticipo Impuesto a las Ganancias (Ley 25.413)"};
    // Share of the tax computable against Ganancias, in percent (Decree
    // 409/2018: 33; micro and small firms: 100).
    double ley25413_computable_percent = 33.0;

    static std::array<EntryAccount, CHARGE_CLASS_COUNT> default_class_accounts();
};

std::vector<AdjustingEntry> propose_adjusting_entries(const WorkingPaper& paper, const EntrySettings& settings);

// {"bank": {"code","name"}, "ganancias": {...}, "ley25413_computable_percent": 33,
//  "class_accounts": {"comisiones": {"code","name"}, ...}}
nlohmann::ordered_json entry_settings_json(const EntrySettings& s);
// Reads the keys present over `out` (others keep their value). Returns a
// Spanish error and leaves `out` alone when a value cannot be used.
std::optional<std::string> parse_entry_settings(const nlohmann::ordered_json& value, EntrySettings& out);

}  // namespace recon
