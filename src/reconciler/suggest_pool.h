// What the suggestion searches share: the pending records of both windows
// in whole cents and day numbers, the found combinations before they are
// ranked, and the time budget.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "intake/records.h"
#include "reconciler/sign_convention.h"
#include "reconciler/suggest_matches.h"

namespace recon::suggest {

struct Entry {
    size_t position;  // in its window's record list
    int64_t cents;    // absolute amount, > 0
    int64_t day;      // days since 1970-01-01
    // Direction class: in the ledger's terms (+1 money in, -1 money out)
    // when the convention is known, else the amount's own sign.
    int cls;
};

struct Pool {
    std::vector<Entry> entries[2];  // window 1, window 2; in list order
    SignConvention convention = SignConvention::Unknown;
    // Whether a target of class `a` may take parts of class `b` from the
    // other window: equal classes when the convention is known; any class
    // otherwise (the parts still share one class among themselves).
    bool classes_agree(int a, int b) const { return convention == SignConvention::Unknown || a == b; }
};

Pool build_pool(const RecordList& records1, const RecordList& records2);

// A combination found: entries (indexes into the pool's entries) of each
// window, and the target that it was searched for.
struct Found {
    SuggestionKind kind;
    std::vector<size_t> side[2];  // pool entry indexes, ascending
    int64_t cents;
    // Alternatives share a target key; -1 for none (two against two).
    int64_t target_key = -1;
    std::string explanation;
};

class Budget {
public:
    explicit Budget(int64_t ms) : start_(std::chrono::steady_clock::now()), ms_(ms) {}
    // True once the time is up; checked every few calls only.
    bool exhausted() {
        if (out_) return true;
        if (++calls_ % 16 != 0 && ms_ > 0) return false;
        out_ = elapsed_ms() >= ms_;
        return out_;
    }
    bool ran_out() const { return out_; }
    int64_t elapsed_ms() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
            .count();
    }

private:
    std::chrono::steady_clock::time_point start_;
    int64_t ms_;
    uint64_t calls_ = 0;
    bool out_ = false;
};

// Combinations: one target against 2..max_items parts of the other window,
// then two against two or three among what those left.
void find_combinations(const Pool& pool, const RecordList& records1, const RecordList& records2,
                       const SuggestOptions& options, Budget& budget, std::vector<Found>& found);

// Monthly charges: one concept, or two, over a calendar month against one
// record of the other window.
void find_monthly_charges(const Pool& pool, const RecordList& records1, const RecordList& records2,
                          const SuggestOptions& options, Budget& budget, std::vector<Found>& found);

}  // namespace recon::suggest
