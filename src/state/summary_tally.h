// The summary's figures kept in step with the records instead of counted
// again over every record after each action.
//
// Per window, each record's amount and status are kept in a compact column
// (13 bytes a record), together with the number of the group it belongs to.
// A change rewrites the entries of the records it touched and the count of
// records per group; the summary then sums the compact columns in record
// order with the same compensated sum as compute_summary, so its figures are
// those compute_summary gives, bit for bit, at a few milliseconds for a
// million records where a pass over the records themselves takes most of a
// second. The number of groups (distinct identifiers among matched records)
// is kept as it changes.
//
// The columns are valid for one version of the change journal: every change
// that goes through AppState moves them to the next version; a change they
// did not see (another version) makes the next summary rebuild them from the
// records.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "intake/records.h"

namespace recon {

class SummaryTally {
public:
    // The summary of the two windows, from the columns when they describe
    // `version` of the journal, after rebuilding them otherwise.
    ReconciliationSummary summary(const RecordList& records1, const RecordList& records2, uint64_t version,
                                  const std::string& label1, const std::string& label2);

    // The records at `rows` of each window changed their match fields, and
    // the journal moved from `from` to `to`. Rows out of range make the
    // columns rebuild.
    void rows_changed(const RecordList& records1, const RecordList& records2,
                      const std::array<std::vector<size_t>, 2>& rows, uint64_t from, uint64_t to);

    // Every match was undone (every record pending, no group), the journal
    // moved from `from` to `to`.
    void matches_reset(uint64_t from, uint64_t to);

    // Forgets the columns: the next summary rebuilds them.
    void clear();

    bool valid_for(uint64_t version) const { return built_ && version_ == version; }

private:
    static constexpr uint32_t NO_GROUP = UINT32_MAX;
    enum : uint8_t { OTHER = 0, MATCHED = 1, PENDING = 2 };

    struct Column {
        std::vector<double> amount;
        std::vector<uint8_t> status;
        std::vector<uint32_t> group;  // the group number of a matched record, NO_GROUP otherwise
        SumValue total;                // of every amount: no match changes it
    };

    void rebuild(const RecordList& records1, const RecordList& records2);
    void set_row(Column& c, size_t i, const MovementRecord& r);
    uint32_t group_number(const std::string& id);
    void count_in(uint32_t group);
    void count_out(uint32_t group);

    bool built_ = false;
    uint64_t version_ = 0;
    std::array<Column, 2> columns_;
    // Matched records per group number; ids of the form format_match_id
    // gives are numbered by their number, others through the map.
    std::vector<uint32_t> per_group_;
    std::unordered_map<std::string, uint32_t> other_ids_;
    int64_t groups_ = 0;
};

}  // namespace recon
