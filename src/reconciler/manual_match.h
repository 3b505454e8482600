// Matching a hand-picked group of records, and undoing a group.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "intake/records.h"

namespace recon {

struct ManualMatchResult {
    bool success = false;
    std::string message;
    int64_t next_match_id = 1;
    std::optional<MatchGroup> group;
    // The positions of the records matched in each window (those the
    // selections named, repetitions kept).
    std::vector<size_t> rows_1, rows_2;
};

struct ManualMatchOptions {
    // The signed rule: the ledger's Debe - Haber must equal the statement's
    // money in - money out (under the sign convention read from the data;
    // while it is unknown, the two signed sums must agree up to one sign for
    // all). A group may then hold amounts of both signs on one side, such as
    // a card settlement booked gross with a line of its fees. Off: the
    // absolute totals are compared.
    bool respect_sign = false;
};

// Selections are taken exactly as the caller sent them: JSON values, where
// only texts can name a record.
ManualMatchResult manual_match(RecordList& records1, RecordList& records2,
                               const std::vector<Json>& selected_ids1,
                               const std::vector<Json>& selected_ids2, int64_t next_match_id,
                               const ManualMatchOptions& options = {});

// Undoes every record of both windows that belongs to the group `match_id`;
// true when there was one.
bool unmatch_group(RecordList& records1, RecordList& records2, const std::string& match_id);

// The same, returning the positions of the records undone in each window.
std::array<std::vector<size_t>, 2> undo_group_records(RecordList& records1, RecordList& records2,
                                                      const std::string& match_id);

// Undoes the records the group's lists name that still belong to it, found
// by their identifiers without walking the windows; returns their positions.
// The same records as the forms above for a group whose lists name its
// records, as every group that matching creates does.
std::array<std::vector<size_t>, 2> undo_group_records(RecordList& records1, RecordList& records2,
                                                      const MatchGroup& group);

}  // namespace recon
