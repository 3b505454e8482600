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
    // Per entry: a charge taken on each movement (a concept that names a
    // charge, without a reference key, seen at least PER_MOVEMENT_MIN times
    // in one month and direction). Such lines are summed by month and concept only; they
    // take part in no other search.
    std::vector<char> per_movement[2];
    // Per entry: its concept_key, read once.
    std::vector<std::string> concept_keys[2];
    SignConvention convention = SignConvention::Unknown;
    // Whether a target of class `a` may take parts of class `b` from the
    // other window: equal classes when the convention is known; any class
    // otherwise (the parts still share one class among themselves).
    bool classes_agree(int a, int b) const { return convention == SignConvention::Unknown || a == b; }
};

Pool build_pool(const RecordList& records1, const RecordList& records2);

// Lines of one charge concept in one month and direction from which on the
// concept is a charge taken per movement.
inline constexpr size_t PER_MOVEMENT_MIN = 3;

// Numbers of five or more digits (leading zeros dropped) in a record's
// concept and reference, each once: what can tie a cheque, a transfer or a
// lot to the other window's text.
std::vector<std::string> long_numbers(const MovementRecord& r);

// What ties records of the two windows besides amounts: a number of five or
// more digits found in both texts, or the same reference key. Numbers or
// keys that more than MAX_LINK_USES entries of a window carry tie nothing.
inline constexpr size_t MAX_LINK_USES = 12;
struct Links {
    // Per window and entry: the entries of the other window tied to it.
    std::vector<std::vector<size_t>> linked[2];
};
Links build_links(const Pool& pool, const RecordList& records1, const RecordList& records2);


// A combination found: entries (indexes into the pool's entries) of each
// window, and the target that it was searched for.
struct Found {
    SuggestionKind kind;
    std::vector<size_t> side[2];  // pool entry indexes, ascending
    int64_t cents;
    // Alternatives share a target key; -1 for none (two against two).
    int64_t target_key = -1;
    std::string explanation;
    // A month's group of charge concepts: kept as such when a combination
    // finds the same records.
    bool charges = false;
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
void find_combinations(const Pool& pool, const Links& links, const RecordList& records1, const RecordList& records2,
                       const SuggestOptions& options, Budget& budget, std::vector<Found>& found);

// One against one: the same amount and direction at any distance when the
// amount is pending once in each window and is not a whole thousand, and
// equal amounts tied by a number or reference.
void find_pairs(const Pool& pool, const Links& links, const RecordList& records1, const RecordList& records2,
                const SuggestOptions& options, Budget& budget, std::vector<Found>& found);

// Monthly charges: one concept, or two, over a calendar month against one
// record of the other window.
void find_monthly_charges(const Pool& pool, const RecordList& records1, const RecordList& records2,
                          const SuggestOptions& options, Budget& budget, std::vector<Found>& found);

// Signed groups: ledger lines sharing a reference key, or a run of
// consecutive lines of one concept on one day, of any signs (up to
// MAX_SIGNED_LINES), whose signed sum is the amount of one bank line going
// that way within window_days.
inline constexpr size_t MAX_SIGNED_LINES = 200;
void find_signed_groups(const Pool& pool, const RecordList& records1, const SuggestOptions& options, Budget& budget,
                        std::vector<Found>& found);

}  // namespace recon::suggest
