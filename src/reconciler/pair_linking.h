// Pieces shared by the automatic matching passes: the amount and date tests,
// the reason texts and the linking of one pair into a new group.
#pragma once

#include <cstddef>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reconciler/auto_reconcile.h"
#include "intake/records.h"

namespace recon {

// Two amounts are equal when they differ by less than this (strictly).
inline constexpr double AMOUNT_TOLERANCE = 0.009;
// Day distances at or beyond this are never linked.
inline constexpr int64_t NO_DISTANCE = 999999;
// A reference key needs at least this many characters to take part.
inline constexpr size_t MIN_REF_KEY_CHARS = 2;

inline bool amounts_equal(double a, double b) { return std::fabs(a - b) < AMOUNT_TOLERANCE; }

// Days since 1970-01-01 of a valid "YYYY-MM-DD" text; nullopt for a missing
// date and for any text that is not a real calendar date in that form.
std::optional<int64_t> day_number(const std::optional<std::string>& date);

// Number of characters (code points) of a UTF-8 text.
size_t utf8_length(std::string_view s);

// "Coincidencia exacta por N° Comprobante/Cheque (<ref>) e Importe",
// appended to `out`.
void append_reference_reason(std::string& out, std::string_view ref);
std::string reference_reason(std::string_view ref);

// "Coincidencia por Importe ($<amount>)" and the date note of the
// date-window pass or, with `any_date` set, of the any-date pass.
void append_amount_reason(std::string& out, double amount, int64_t distance, bool any_date);
std::string amount_reason(double amount, int64_t distance, bool any_date);

// Marks both records reconciled with a new group identifier taken from
// result.next_match_id (which moves on by one) and appends the group. The
// records and the group share the reason's text; each holds the other
// side's identifier as a list of one text.
void link_pair(MovementRecord& r1, MovementRecord& r2, const SharedText& reason,
               AutoReconcileResult& result);

}  // namespace recon
