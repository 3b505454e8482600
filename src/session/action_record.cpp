#include "session/action_record.h"

#include <cstdio>
#include <unordered_set>

#include "session/audit_log.h"

namespace recon {

namespace {

// An amount as the replies write it: whole sums as integers.
Json amount_json(const SumValue& v) {
    return v.is_int ? Json(static_cast<int64_t>(v.value)) : Json(v.value);
}

// The figures of the log's result that the summary gives.
Json summary_figures(const ReconciliationSummary& s) {
    return Json{{"matched_records_1", s.matched_records_1}, {"matched_records_2", s.matched_records_2},
                {"pending_records_1", s.pending_records_1}, {"pending_records_2", s.pending_records_2},
                {"matched_amount_1", amount_json(s.matched_amount_1)},
                {"matched_amount_2", amount_json(s.matched_amount_2)}};
}

// The records whose match_id is one of the ids, as match rows.
void write_matched_records(SessionChange& c, const AppState& state, const std::unordered_set<std::string>& ids) {
    if (ids.empty()) return;
    // One group (a manual match) is compared directly, without hashing.
    const std::string* only = ids.size() == 1 ? &*ids.begin() : nullptr;
    for (int n = 1; n <= 2; ++n) {
        const RecordList& records = state.file(n).records;
        for (size_t i = 0; i < records.size(); ++i) {
            const auto& id = records[i].match_id;
            if (id && (only ? *id == *only : ids.count(*id) > 0)) c.matches.push_back(stored_match(n, i, records[i]));
        }
    }
}

SessionChange session_change(SessionRuntime& s, const AppState& state, const ActionRecord& record) {
    SessionChange c;
    c.drop_windows = record.windows_dropped;
    if (record.windows_dropped) s.sources = {};
    for (const auto& [window, source] : record.files) {
        const int n = window_number(window);
        s.sources[static_cast<size_t>(window_index(window))] = source;
        c.windows.push_back(stored_window(state.file(n), n, source));
    }
    if (record.reread) {
        const int n = window_number(*record.reread);
        const LoadedFile& f = state.file(n);
        c.settings = SessionChange::Settings{n, f.current_sheet, f.stored_mapping_json(),
                                             static_cast<int64_t>(f.records.size())};
    }
    c.reset_matches = record.matches_reset;
    for (const auto& [window, i] : record.records) {
        const int n = window_number(window);
        const MovementRecord& r = state.file(n).records.at(i);
        if (has_match_fields(r))
            c.matches.push_back(stored_match(n, i, r));
        else
            c.cleared.emplace_back(n, static_cast<int64_t>(i));
    }
    c.removed_groups = record.groups_removed;
    std::unordered_set<std::string> added;
    for (const auto& id : record.groups_added) {
        const MatchGroup* g = state.match_groups.find(id);
        if (!g) throw std::runtime_error("el grupo " + id + " no está en memoria");
        c.added_groups.push_back(stored_group(*g));
        added.insert(id);
    }
    if (!record.records_complete) write_matched_records(c, state, added);
    // The counter moves only when groups are made, or back to 1 with a reset.
    if (record.matches_reset || !record.groups_added.empty()) c.next_match_id = state.next_match_id;
    return c;
}

}  // namespace

void save_action(SessionRuntime& s, const AppState& state, const ActionRecord& record) {
    SessionChange c;
    try {
        c = session_change(s, state, record);
    } catch (const std::exception& e) {
        // The change could not be written as rows: the whole state is written.
        std::fprintf(stderr, "Cambio no identificado en %s: %s\n", record.action.c_str(), e.what());
        s.needs_full_save = true;
        if (s.save_error.empty()) s.save_error = e.what();
    }
    Json figures;
    if (record.summary) {
        figures = summary_figures(*record.summary);
    } else if (record.matches_reset) {
        // After a reset every record is pending: the figures need no counting.
        figures = Json{{"matched_records_1", 0}, {"matched_records_2", 0},
                       {"pending_records_1", state.file1.records.size()},
                       {"pending_records_2", state.file2.records.size()},
                       {"matched_amount_1", 0}, {"matched_amount_2", 0}};
    }
    // The month close is written when it changed (a change of groups may
    // change it too: their adjustments and marks go with them).
    std::string close_json = month_close_json(state).dump(-1, ' ', false, Json::error_handler_t::replace);
    if (close_json != s.month_close_saved) {
        c.month_close_json = close_json;
        s.month_close_saved = std::move(close_json);
    }
    LogEntry entry = make_log_entry(record.action, record.params,
                                    log_result(state, record.groups_added, record.groups_removed,
                                               figures.is_object() ? &figures : nullptr),
                                    state, s.sources);
    save_change(s, state, std::move(c), std::move(entry));
}

}  // namespace recon
