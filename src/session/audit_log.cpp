/*
 * Builds the entries of the audit log and turns a list of them into a workbook. save_action calls
 * log_result for the figures and hands them to make_log_entry, which adds the time, the parameters
 * and the hashes of the loaded files. Both read the state as it stands, so they must run once the
 * action has changed it. The JSON parts are kept in the entry as text, which audit_log_workbook
 * passes on unchanged.
 */
#include "session/audit_log.h"

#include "excel_exporter/audit_log_sheet.h"

namespace recon {

Json log_result(const AppState& state, const std::vector<std::string>& created,
                const std::vector<std::string>& removed, const Json* summary) {
    Json r = Json::object();
    if (!created.empty()) r["grupos_creados"] = created;
    if (!removed.empty()) r["grupos_deshechos"] = removed;
    static const std::pair<const char*, const char*> FIGURES[] = {
        {"conciliados_1", "matched_records_1"},   {"conciliados_2", "matched_records_2"},
        {"pendientes_1", "pending_records_1"},     {"pendientes_2", "pending_records_2"},
        {"importe_conciliado_1", "matched_amount_1"}, {"importe_conciliado_2", "matched_amount_2"},
    };
    bool given = summary && summary->is_object();
    // The summary is taken whole or not at all: if one of the six keys is absent, the figures come
    // from state.summary(), so the six share one source.
    for (const auto& [ours, theirs] : FIGURES) given = given && summary->contains(theirs);
    if (given) {
        for (const auto& [ours, theirs] : FIGURES) r[ours] = (*summary)[theirs];
    } else {
        ReconciliationSummary s = state.summary();
        r["conciliados_1"] = s.matched_records_1;
        r["conciliados_2"] = s.matched_records_2;
        r["pendientes_1"] = s.pending_records_1;
        r["pendientes_2"] = s.pending_records_2;
        r["importe_conciliado_1"] = s.matched_amount_1.value;
        r["importe_conciliado_2"] = s.matched_amount_2.value;
    }
    r["grupos"] = static_cast<int64_t>(state.match_groups.size());
    return r;
}

LogEntry make_log_entry(std::string action, Json params, Json result, const AppState& state,
                        const std::array<WindowSource, 2>& sources) {
    LogEntry e;
    e.time = utc_now_text();
    e.action = std::move(action);
    // With the replace handler, bytes that are not valid UTF-8 become U+FFFD instead of making
    // dump throw.
    e.params_json = params.dump(-1, ' ', false, Json::error_handler_t::replace);
    e.result_json = result.dump(-1, ' ', false, Json::error_handler_t::replace);
    Json hashes = Json::object();
    for (int n = 1; n <= 2; ++n) {
        const LoadedFile& f = state.file(n);
        if (!f.loaded()) continue;
        Json h = Json::object();
        h["archivo"] = f.filename;
        // Window n has its source at index n - 1, so ventana_2 takes sources[1].
        h["sha256"] = sources[static_cast<size_t>(n - 1)].sha256;
        hashes["ventana_" + std::to_string(n)] = std::move(h);
    }
    e.hashes_json = hashes.dump(-1, ' ', false, Json::error_handler_t::replace);
    return e;
}

std::string audit_log_workbook(const std::vector<LogEntry>& entries) {
    std::vector<AuditLogRow> rows;
    rows.reserve(entries.size());
    for (const auto& e : entries)
        rows.push_back({e.seq, e.time, e.action, e.params_json, e.result_json, e.hashes_json, e.origin});
    return generate_audit_log_excel(rows);
}

}  // namespace recon
