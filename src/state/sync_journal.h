// What changed in the application state, and when: a version number that
// every change increments, the version at which each window's records were
// last replaced, the version of the last match reset, the version of each
// record's last match change and a journal of the groups added and removed.
// The page uses it to ask only for what changed since the version it holds.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "intake/records.h"

namespace recon {

struct GroupEvent {
    uint64_t version = 0;
    std::string match_id;
    bool added = true;
};

// The grid columns ("date", "date_display", "concept", "ref", "amount")
// whose values differ between two record lists of the same rows; nullopt
// when the lists do not hold the same rows in the same order.
std::optional<std::vector<std::string>> rewritten_columns(const RecordList& before, const RecordList& after);

struct ChangeLog {
    // Identifies this run of the program: a version read from another run
    // means nothing here.
    std::string instance;
    uint64_t version = 1;
    std::array<uint64_t, 2> loaded_at{1, 1};  // window n at index n-1
    uint64_t matches_reset_at = 1;
    std::array<std::vector<uint64_t>, 2> record_stamps;
    // Grid columns rewritten in place since the window's records were last
    // replaced (a new mapping over the same rows): name -> version.
    std::array<std::map<std::string, uint64_t>, 2> column_stamps;
    std::vector<GroupEvent> group_events;  // since the last match reset, in order
    // The summary a matching reply computed at `summary_version`: the page
    // asks for the changes right after, and gets it without a second pass
    // over every record.
    std::optional<ReconciliationSummary> summary;
    uint64_t summary_version = 0;

    ChangeLog();

    // Window n got a new record list of `count` records.
    void window_replaced(int n, size_t count);
    // Window n holds the same rows, with the listed grid columns rewritten.
    void columns_rewritten(int n, const std::vector<std::string>& names);
    // The grid columns of window n rewritten after `since`.
    std::vector<std::string> columns_since(int n, uint64_t since) const;
    // Every match of both windows was undone and every group dropped.
    void matches_reset();
    // The match fields of the records at `rows` of each window (window n at
    // index n-1) changed: only those are stamped.
    void rows_changed(const std::array<std::vector<size_t>, 2>& rows);
    void group_added(const std::string& id);
    void group_removed(const std::string& id);
    void remember_summary(const ReconciliationSummary& s) {
        summary = s;
        summary_version = version;
    }
    const ReconciliationSummary* summary_now() const {
        return summary && summary_version == version ? &*summary : nullptr;
    }

    // True when the stamps no longer describe window n (its record list was
    // replaced without window_replaced): the window must be read whole.
    bool out_of_step(int n, size_t count) const { return record_stamps[static_cast<size_t>(n - 1)].size() != count; }
};

}  // namespace recon
