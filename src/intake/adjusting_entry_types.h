// Proposed adjusting entries (asientos de ajuste): the bank's movements the
// books lack and the differences booked when matching, one two-sided entry
// per class and month.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "intake/charge_class.h"

namespace recon {

struct EntryAccount {
    std::string code;  // the account plan's code, may be empty
    std::string name;

    // "1.1.02 Banco" or the name alone.
    std::string text() const { return code.empty() ? name : code + " " + name; }
};

struct EntryLine {
    EntryAccount account;
    double debe = 0.0;
    double haber = 0.0;
};

struct AdjustingEntry {
    int number = 0;      // 1, 2, ... in the order proposed
    std::string date;    // YYYY-MM-DD
    std::string month;   // YYYY-MM, or empty for undated items
    ChargeClass cls = ChargeClass::otros;
    size_t item_count = 0;
    double amount = 0.0;  // net, signed in the account's terms (money in positive)
    std::string concept_;
    std::vector<EntryLine> lines;  // debits first; debe and haber totals agree
};

}  // namespace recon
