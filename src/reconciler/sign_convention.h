// Which way the ledger's signs run against the bank's. Money in on the ledger
// (Debe) is money in on the bank (a credit); whether a ledger amount of
// Debe - Haber carries the same sign as the bank's amount or the opposite one
// depends on how each file writes its amounts, so it is read from the data.
#pragma once

#include <string_view>

#include "intake/records.h"

namespace recon {

enum class SignConvention {
    Unknown,        // no evidence, or as much one way as the other
    DebeIsCredit,   // a positive ledger amount goes with a positive bank amount
    DebeIsDebit,    // a positive ledger amount goes with a negative bank amount
};

// "desconocida", "debe_es_credito", "debe_es_debito".
std::string_view sign_convention_name(SignConvention c);

// Votes of pairs that plainly belong together: the same reference key (at
// least two characters) and the same amount, or, failing that, the same day
// and the same amount, with every candidate of the other window on one side.
// Each such window-1 record votes for equal or opposite signs; the majority
// wins, a tie or no vote gives Unknown. Matched records count as well.
SignConvention detect_sign_convention(const RecordList& records1, const RecordList& records2);

// -1, 0 or +1.
inline int sign_of(double amount) { return amount > 0 ? 1 : amount < 0 ? -1 : 0; }

// The direction of a window-2 amount in the ledger's terms: +1 money in,
// -1 money out, 0 for zero or when the convention is unknown.
inline int bank_direction(double amount, SignConvention c) {
    if (c == SignConvention::Unknown) return 0;
    return c == SignConvention::DebeIsDebit ? -sign_of(amount) : sign_of(amount);
}

// Whether two amounts of the two windows may be the same money: always when
// the convention is unknown or either is zero.
inline bool directions_agree(double amount1, double amount2, SignConvention c) {
    const int d1 = sign_of(amount1), d2 = bank_direction(amount2, c);
    return d1 == 0 || d2 == 0 || d1 == d2;
}

}  // namespace recon
