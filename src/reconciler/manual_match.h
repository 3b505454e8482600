// Matching a hand-picked group of records, and undoing a group.
#pragma once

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
};

// Selections are taken exactly as the caller sent them: JSON values, where
// only texts can name a record.
ManualMatchResult manual_match(RecordList& records1, RecordList& records2,
                               const std::vector<Json>& selected_ids1,
                               const std::vector<Json>& selected_ids2, int64_t next_match_id);

bool unmatch_group(RecordList& records1, RecordList& records2, const std::string& match_id);

}  // namespace recon
