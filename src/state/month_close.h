// What a reconciliation holds besides the windows and the groups to close
// the month: who and what it is about, the balances the user typed, the
// concept rules and entry accounts, the limit of a difference, the notes on
// pending items; and the working paper and entries computed from all that.
#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "intake/adjusting_entry_types.h"
#include "intake/stated_balances.h"
#include "intake/working_paper_types.h"
#include "reconciler/adjusting_entries.h"
#include "reconciler/charge_classes.h"
#include "reconciler/difference_match.h"
#include "reconciler/working_paper.h"
#include "state/session_identity.h"

namespace recon {

struct AppState;
struct LoadedFile;

struct MonthClose {
    SessionIdentity identity;
    // Balances the user typed, by window (0 ledger, 1 statement); they win
    // over what the file states.
    std::array<StatedBalances, 2> typed_balances;
    ChargeRules rules = default_charge_rules();
    EntrySettings entries;
    DifferenceLimit limit;
    // Notes on pending records, by record id.
    std::unordered_map<std::string, std::string> item_notes;
};

inline constexpr size_t MAX_NOTE_BYTES = 1000;
inline constexpr size_t MAX_ITEM_NOTES = 100000;

// The balances of a window as the paper takes them: typed ones first, then
// what its reading report says the file states (its "balances", else the
// reader's opening and closing lines).
StatedBalances window_balances(const AppState& state, int window);

// The statement's sign: +1 when a positive amount is money in.
int statement_sign(const AppState& state);

WorkingPaper state_working_paper(const AppState& state);
std::vector<AdjustingEntry> state_adjusting_entries(const AppState& state, const WorkingPaper& paper);

// What the session keeps: everything of MonthClose plus the groups' own
// month-close fields (adjustment, reason, note, reviewed), by match id.
nlohmann::ordered_json month_close_json(const AppState& state);
// Puts a stored form back (groups that no longer exist are passed over).
// Unreadable parts keep their defaults.
void apply_month_close_json(AppState& state, const nlohmann::ordered_json& stored);

// The JSON of a group's month-close fields, and of a window's balances.
nlohmann::ordered_json balances_json(const StatedBalances& b);

// Lines of text at the top of a window's file, for proposing the identity.
std::vector<std::string> heading_lines(const LoadedFile& f);

}  // namespace recon
