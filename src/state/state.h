// The application state: both windows, the match groups and the one lock
// that serialises every API request.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/month_close.h"
#include "state/summary_tally.h"
#include "state/sync_journal.h"
#include "workbook/cell_table.h"
#include "intake/records.h"

namespace recon {

struct LoadedFile {
    std::string filename;
    SheetSet sheets;
    std::string current_sheet;
    nlohmann::ordered_json mapping = nlohmann::ordered_json::object();
    RecordList records;
    // The reading report of the current sheet (intake/reading_report.h).
    nlohmann::ordered_json reading;
    // Sheets whose columns another row than the reader's own names (chosen
    // on upload past a title block, or by the user): sheet name and 0-based
    // row of the sheet as read. Reading the file again needs it.
    std::map<std::string, size_t> chosen_header_rows;

    bool loaded() const { return !sheets.empty(); }
    // The table of the current sheet (the one the records were built from).
    const CellTable* df() const { return sheets.find(current_sheet); }
    // The mapping as a saved session keeps it: with "header_row" (1-based)
    // when the current sheet's header row was chosen.
    std::string stored_mapping_json() const;
};

// Undoes stored_mapping_json on a window rebuilt from its file: takes
// "header_row" out of the mapping and names the current sheet's columns
// from that row.
void restore_chosen_header_row(LoadedFile& f);

// Match groups in order of creation, looked up by identifier. Removal leaves
// an empty slot, so that adding and removing stay cheap with many groups.
// The look-up is an open-addressing table of slot numbers: a group costs no
// heap object of its own beyond what it holds.
class GroupMap {
public:
    const MatchGroup* find(const std::string& id) const;
    void add(MatchGroup g);  // replaces in place when the id exists
    bool remove(const std::string& id);
    void clear();
    // Room for `more` groups to come without growing on the way.
    void make_room(size_t more);
    size_t size() const { return count_; }

    template <typename F>
    void for_each(F&& f) const {
        for (const auto& slot : slots_)
            if (slot) f(*slot);
    }

private:
    static constexpr uint32_t EMPTY = 0;
    static constexpr uint32_t REMOVED = UINT32_MAX;
    // The table entry that holds `id`, NONE when there is none.
    size_t entry_of(std::string_view id) const;
    void rebuild(size_t table_size);

    std::vector<std::optional<MatchGroup>> slots_;
    std::vector<uint32_t> table_;  // slot + 1, EMPTY or REMOVED
    size_t count_ = 0, removed_ = 0;
};

struct AppState {
    LoadedFile file1;
    LoadedFile file2;
    int64_t next_match_id = 1;
    GroupMap match_groups;
    // The month close: identity, typed balances, rules, notes.
    MonthClose close;
    // Every handler that changes the state records it here: a new record
    // list through window_replaced, matches through rows_changed and the
    // group events (reset_all_matches does its own part).
    ChangeLog changes;
    // The summary's figures, kept in step with the changes above.
    mutable SummaryTally tally;

    LoadedFile& file(int n) { return n == 1 ? file1 : file2; }
    const LoadedFile& file(int n) const { return n == 1 ? file1 : file2; }

    // Resets the match fields of every record of both windows, restarts the
    // group numbering and drops every group.
    void reset_all_matches();
    // Window label for summaries: the file name, or "Archivo n".
    std::string window_label(int n) const;
    ReconciliationSummary summary() const;
    // Window n holds a new record list (upload, mapping, samples, clearing).
    void window_replaced(int n) { changes.window_replaced(n, file(n).records.size()); }
    // The match fields of the records at `rows` of each window (window n at
    // index n-1) changed: stamps them and keeps the summary in step.
    void rows_changed(const std::array<std::vector<size_t>, 2>& rows);
    // For a matching action that only matches records not matched yet
    // (automatic matching): which records are matched before it, and after
    // it, the positions of those matched since.
    std::array<std::vector<uint8_t>, 2> matched_marks() const;
    std::array<std::vector<size_t>, 2> matched_since(const std::array<std::vector<uint8_t>, 2>& marks) const;
    // The positions of the records that belong to the group `match_id`
    // (a pass over both windows, for an action that does not say).
    std::array<std::vector<size_t>, 2> rows_of_group(const std::string& match_id) const;
};

// The one application state and the lock every API handler holds from
// dispatch until its reply is written.
extern AppState STATE;
extern std::mutex STATE_LOCK;

}  // namespace recon
