// Suggested matches for what one-to-one matching leaves pending: one record
// against the sum of several of the other window ("combinacion", also two
// against two or three), and a month's lines of one concept (or of two
// concepts, such as a commission and its VAT) against one record of the
// other window ("cargos_del_mes"), or of any union of the month's charge
// concepts; one against one when the amount is pending once on each side
// ("mismo_importe") or a number or reference ties two equal amounts
// ("mismo_numero"). Nothing is changed; the caller shows the
// suggestions and accepting one is a manual match of its two lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "intake/records.h"
#include "reconciler/sign_convention.h"

namespace recon {

enum class SuggestionKind { Combination, MonthlyCharges, SameAmount, SameNumber, SignedGroup, AmountTypo };

// "combinacion", "cargos_del_mes", "mismo_importe", "mismo_numero",
// "grupo_con_signo" (ledger lines of both signs sharing a reference or a
// run of one concept on one day, whose signed sum is one bank line:
// accepted by the signed rule of manual_match), "error_de_importe" (two
// records tied by a number or reference whose amounts differ by one wrong
// digit or two adjacent digits swapped: never unique, accepted only as a
// match with a difference).
std::string_view suggestion_kind_name(SuggestionKind kind);
// The kind of a name; false for a name that is none.
bool suggestion_kind_from_name(std::string_view name, SuggestionKind& kind);

struct SuggestOptions {
    int64_t window_days = 7;     // combinations: days either side of the target
    int max_items = 6;           // combinations: at most this many records on the summed side
    bool combinations = true;
    bool monthly_charges = true;
    int max_candidates = 16;     // combinations: nearest records by date tried per target
    int next_month_days = 10;    // monthly charges: the booking may fall this many days into the next month
    int64_t time_budget_ms = 2500;
    bool pairs = true;  // one against one: "mismo_importe" and "mismo_numero"
    bool signed_groups = true;
};

struct Suggestion {
    SuggestionKind kind = SuggestionKind::Combination;
    std::vector<size_t> items_1, items_2;  // positions in records1 / records2, ascending
    int64_t total_cents = 0;               // the common absolute total
    std::optional<std::string> first_date, last_date;  // YYYY-MM-DD over all its records
    // The only combination found for its target, and none of its records is
    // in another suggestion; never for a combination made only of round
    // figures (whole thousands), which add up to each other too easily.
    bool unique = false;
    std::string explanation;  // one Spanish sentence
};

struct SuggestResult {
    std::vector<Suggestion> suggestions;
    bool complete = true;  // false when the time budget cut the search
    int64_t elapsed_ms = 0;
    SignConvention sign_convention = SignConvention::Unknown;
};

// Looks only at pending records with a date and a non-zero amount. The
// result depends on the records and options alone, unless the time budget
// runs out (then `complete` is false and the search stopped part way).
SuggestResult suggest_matches(const RecordList& records1, const RecordList& records2,
                              const SuggestOptions& options = {});

}  // namespace recon
