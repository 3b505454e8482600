// Computing the working paper (intake/working_paper_types.h) from the two
// windows' records, the groups matched with a difference, the balances the
// files state or the user typed, and the cut-off date.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "intake/records.h"
#include "intake/stated_balances.h"
#include "intake/working_paper_types.h"
#include "reconciler/charge_classes.h"

namespace recon {

// A group matched with a difference, as the paper needs it.
struct BookedDifference {
    std::string match_id;
    double amount = 0.0;  // statement's signed total - ledger's signed total
    std::string reason;   // one of DIFFERENCE_REASONS
    std::string note;
    std::optional<std::string> date;  // YYYY-MM-DD: the latest date of the group
};

// Where a carried record came from and what the user wrote on an item.
struct ItemAnnotation {
    bool carried = false;
    std::string origin;
    std::string note;
};

struct PaperInputs {
    const RecordList* ledger = nullptr;
    const RecordList* statement = nullptr;
    std::vector<BookedDifference> differences;
    StatedBalances ledger_balances;
    StatedBalances statement_balances;
    // YYYY-MM-DD; empty: the latest date of the statement, else of the ledger.
    std::string cutoff_date;
    // +1 or -1 when known (see WorkingPaper::statement_sign); 0: decided from
    // the stated balances, else from the pairs that plainly belong together
    // (sign_convention.h), else +1 with a remark.
    int statement_sign = 0;
    const ChargeRules* rules = nullptr;  // null: default_charge_rules()
    // By record id; records not named have none.
    const std::unordered_map<std::string, ItemAnnotation>* annotations = nullptr;
};

WorkingPaper compute_working_paper(const PaperInputs& in);

// The sign that makes opening + sign × sum = closing, when both balances are
// stated and exactly one sign does (to the cent).
std::optional<int> sign_from_balances(const StatedBalances& balances, double movement_sum);

// "31/01/2025" from "2025-01-31"; the text unchanged when it is not that form.
std::string display_iso_date(const std::string& iso);

}  // namespace recon
