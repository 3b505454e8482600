// Matching a hand-picked group whose totals differ ("Conciliar con
// diferencia…"): the difference stays on the group as an adjustment line
// with a reason and a note, within a limit the user sets. The plain manual
// match (manual_match.h) keeps its exact rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "intake/records.h"
#include "reconciler/manual_match.h"

namespace recon {

struct DifferenceLimit {
    double max_amount = 1000.0;   // pesos
    double max_fraction = 0.01;   // of the group's larger total
};

// The largest difference allowed for a group of those totals: the smaller
// of the amount and the fraction of the larger total, to the cent.
double allowed_difference(const DifferenceLimit& limit, double total1, double total2);

// Spanish refusal when the difference (its size) is beyond the limit, none
// when it is within.
std::optional<std::string> difference_refusal(const DifferenceLimit& limit, double total1, double total2,
                                              double difference);

// Reads {"max_amount": 1000, "max_percent": 1} over `out`; a Spanish error
// leaves `out` alone.
std::optional<std::string> parse_difference_limit(const Json& value, DifferenceLimit& out);

inline constexpr size_t MAX_DIFFERENCE_NOTE_BYTES = 1000;

struct DifferenceMatchRequest {
    std::vector<Json> selected_ids1, selected_ids2;
    std::string reason;  // one of DIFFERENCE_REASONS
    std::string note;
    DifferenceLimit limit;
    // +1: a positive statement amount is money in; -1: money out.
    int statement_sign = 1;
};

// Like manual_match, but the totals may differ within the limit. The group's
// adjustment is the statement's signed total minus the ledger's (ledger
// Debe - Haber; statement money in - money out), to the cent; a selection
// whose totals agree is refused (the plain match is the one to use), and so
// is a reason not in the list.
ManualMatchResult match_with_difference(RecordList& records1, RecordList& records2,
                                        const DifferenceMatchRequest& request, int64_t next_match_id);

}  // namespace recon
