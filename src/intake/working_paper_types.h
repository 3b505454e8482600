// The bank reconciliation working paper (conciliación bancaria) of a cut-off
// date, in one column: the statement's balance, plus or minus every pending
// item by section and class, gives the books' balance; what is left is the
// unexplained difference, which must be 0,00.
//
// Amounts of items are signed in the account's terms: money in (a deposit,
// a credit of the bank) positive, money out negative. An item's `effect` is
// what it adds on the way from the statement's balance to the books':
// the books' own pending items enter with their sign (a deposit in transit
// adds, a cheque not yet debited subtracts); the bank's items the books lack
// and the booked differences enter with the opposite sign (a bank charge
// not yet in the books adds: the books are still higher by it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "intake/charge_class.h"

namespace recon {

enum class PaperSection : uint8_t {
    deposits_in_transit,  // ledger money in the bank has not credited
    payments_pending,     // ledger cheques and payments the bank has not debited
    bank_items,           // statement movements the books lack, by class
    booked_differences,   // differences of groups matched with one, by reason
};
inline constexpr size_t PAPER_SECTION_COUNT = 4;

// "Más: depósitos y créditos registrados en libros no acreditados por el
// banco", ...
std::string_view paper_section_label(PaperSection s);

struct PaperItem {
    PaperSection section = PaperSection::bank_items;
    ChargeClass cls = ChargeClass::otros;  // bank items and booked differences
    std::string id;                        // record id, or the group's match id
    std::optional<std::string> date;       // YYYY-MM-DD
    std::string date_display;
    std::optional<int64_t> age_days;       // at the cut-off date; none without a date
    std::string ref;
    std::string concept_;
    double amount = 0.0;  // signed, money in positive
    double effect = 0.0;  // signed, as it enters the paper
    std::string note;     // the group's reason or the user's note
    bool carried = false;  // brought from the previous period
    std::string origin;    // "del período anterior (archivo)" for carried items
};

struct PaperSubtotal {
    PaperSection section = PaperSection::bank_items;
    std::optional<ChargeClass> cls;  // only for bank items and booked differences
    std::string label;
    size_t count = 0;
    double effect = 0.0;
};

struct PaperBalance {
    double value = 0.0;
    std::string source;    // Spanish: where the figure came from
    bool assumed = false;  // no file or user gave it
};

struct WorkingPaper {
    std::string cutoff_date;  // YYYY-MM-DD, empty when no date is known
    PaperBalance statement_balance;  // saldo según extracto
    PaperBalance books_balance;      // saldo según libros (mayor)
    // The paper's items, by section, then class, then date; and a subtotal
    // for each section and, within bank items and booked differences, each
    // class, in the same order.
    std::vector<PaperItem> items;
    std::vector<PaperSubtotal> subtotals;
    double reconciled_books = 0.0;  // statement balance + every effect
    double unexplained = 0.0;       // books balance - reconciled_books
    // +1: a positive statement amount is money in; -1: money out.
    int statement_sign = 1;
    size_t zero_items = 0;  // pending records of amount 0, left out
    // Spanish remarks the paper prints under its heading: assumed balances,
    // an assumed sign, items dated after the cut-off.
    std::vector<std::string> remarks;

    bool closes() const { return unexplained == 0.0; }
};

}  // namespace recon
