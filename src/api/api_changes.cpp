// Incremental reads for the page: a window's records in a compact column
// form, and what changed since a version the page already holds. The
// replies of the other requests keep their shapes; these only add.
#include <algorithm>
#include <unordered_set>

#include "api/api.h"
#include "api/export_names.h"
#include "api/json_writer.h"
#include "api/records_binary.h"
#include "api/request_fields.h"
#include "intake/original_data.h"

namespace recon {

namespace {

// A query parameter read as a non-negative integer; `fallback` when absent.
uint64_t query_count(std::string_view query, std::string_view name, uint64_t fallback) {
    const std::string raw = query_parameter(query, name);
    if (raw.empty()) return fallback;
    auto v = parse_decimal_int(raw);
    if (!v || *v < 0) throw BadRequest("Parámetro inválido: \"" + std::string(name) + "\" debe ser un entero no negativo.");
    return static_cast<uint64_t>(*v);
}

void write_optional(JsonWriter& w, const std::optional<std::string>& s) {
    if (s) w.string(*s); else w.null();
}

template <typename F>
void column(JsonWriter& w, std::string_view name, size_t begin, size_t end, F&& each) {
    w.key(name).begin_array();
    for (size_t i = begin; i < end; ++i) each(i);
    w.end_array();
}

// The match fields of the listed positions of one window.
void write_match_columns(JsonWriter& w, const RecordList& records, const std::vector<size_t>& positions) {
    w.begin_object();
    w.key("pos").begin_array();
    for (size_t p : positions) w.integer(static_cast<int64_t>(p));
    w.end_array();
    w.key("id").begin_array();
    for (size_t p : positions) w.string(records[p].id);
    w.end_array();
    w.key("status").begin_array();
    for (size_t p : positions) w.string(records[p].status);
    w.end_array();
    w.key("match_id").begin_array();
    for (size_t p : positions) write_optional(w, records[p].match_id);
    w.end_array();
    w.key("match_notes").begin_array();
    for (size_t p : positions) w.string(records[p].match_notes);
    w.end_array();
    w.end_object();
}

// Original columns asked for by index, "extra=0,3".
std::vector<size_t> extra_columns(std::string_view query, size_t available) {
    std::vector<size_t> out;
    std::string raw = query_parameter(query, "extra");
    size_t start = 0;
    while (start <= raw.size() && !raw.empty()) {
        size_t comma = raw.find(',', start);
        std::string_view part(raw.data() + start, (comma == std::string::npos ? raw.size() : comma) - start);
        auto v = parse_decimal_int(part);
        if (!v || *v < 0 || static_cast<uint64_t>(*v) >= available)
            throw BadRequest("Parámetro inválido: \"extra\" debe listar columnas existentes del archivo.");
        if (std::find(out.begin(), out.end(), static_cast<size_t>(*v)) == out.end()) out.push_back(static_cast<size_t>(*v));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace

Reply api_records(const AppState& state, std::string_view query) {
    std::string raw = query_parameter(query, "file_num");
    auto n = parse_decimal_int(raw.empty() ? "1" : raw);
    if (!n || (*n != 1 && *n != 2)) throw BadRequest("Ventana inválida: \"file_num\" debe ser 1 o 2.");
    const int window = static_cast<int>(*n);
    const LoadedFile& f = state.file(window);
    const RecordList& records = f.records;
    const size_t total = records.size();
    const size_t offset = std::min<uint64_t>(query_count(query, "offset", 0), total);
    const uint64_t limit = query_count(query, "limit", total);
    const size_t end = offset + static_cast<size_t>(std::min<uint64_t>(limit, total - offset));

    static const std::vector<std::string> NO_COLUMNS;
    const CellTable* source = f.df();
    const std::vector<std::string>& originals =
        !records.empty() && original_row(records.front(), source) ? source->columns : NO_COLUMNS;
    const std::vector<size_t> extra = extra_columns(query, originals.size());
    // Record i's cell in column c of the table it was read from; null when
    // it has none.
    const CellTable::RowView view = source ? source->row_view() : CellTable::RowView::as_stored;
    CellValue scratch;
    auto write_original = [&](JsonWriter& w, size_t i, size_t c) {
        const auto row = original_row(records[i], source);
        if (row && c < source->column_count()) w.value(original_cell(*source, view, *row, c, scratch));
        else w.null();
    };

    auto header = [&](JsonWriter& w) {
        w.key("instance").string(state.changes.instance);
        w.key("version").integer(static_cast<int64_t>(state.changes.version));
        w.key("file_num").integer(window);
        w.key("filename").string(f.filename);
        w.key("sheet").string(f.current_sheet);
        // Every sheet of the file, so that a page that did not see the
        // upload (a reload, a resumed session) can offer them all.
        w.key("sheet_names").begin_array();
        for (const auto& [name, table] : f.sheets.sheets) w.string(name);
        w.end_array();
        w.key("mapping").value(f.mapping);
        w.key("total").integer(static_cast<int64_t>(total));
        w.key("offset").integer(static_cast<int64_t>(offset));
        w.key("count").integer(static_cast<int64_t>(end - offset));
        w.key("original_columns").begin_array();
        for (const auto& c : originals) w.string(c);
        w.end_array();
    };
    // "form=binary": the grid's columns in the binary form (no "extra").
    const std::string form = query_parameter(query, "form");
    if (!form.empty() && form != "json" && form != "binary")
        throw BadRequest("Parámetro inválido: \"form\" debe ser json o binary.");
    if (form == "binary") {
        if (!extra.empty()) throw BadRequest("Parámetro inválido: la forma binaria no lleva columnas \"extra\".");
        // "head=K": the file's own columns of the first K records too (at
        // most 100), for the page's preview, read in the same state.
        const size_t head = std::min<uint64_t>({query_count(query, "head", 0), 100, end - offset});
        auto with_head = [&](JsonWriter& w) {
            header(w);
            if (!head) return;
            w.key("original_head").begin_object();
            for (size_t c = 0; c < originals.size(); ++c) {
                column(w, std::to_string(c), offset, offset + head, [&](size_t i) { write_original(w, i, c); });
            }
            w.end_object();
        };
        // "columns=concept,ref": only those columns (after a change that
        // rewrote them in place).
        std::vector<std::string> only;
        const std::string listed = query_parameter(query, "columns");
        for (size_t start = 0; !listed.empty() && start <= listed.size();) {
            const size_t comma = std::min(listed.find(',', start), listed.size());
            std::string name = listed.substr(start, comma - start);
            if (!is_records_binary_column(name))
                throw BadRequest("Parámetro inválido: \"columns\" debe listar columnas de la grilla.");
            only.push_back(std::move(name));
            start = comma + 1;
        }
        return file_reply(records_binary(with_head, records, offset, end, only), "application/octet-stream");
    }

    std::string out;
    out.reserve(512 + (end - offset) * (120 + 16 * extra.size()));
    JsonWriter w(out);
    w.begin_object();
    header(w);
    // "base=0" leaves out the grid's own columns, for a read of "extra" ones.
    const bool base = query_parameter(query, "base") != "0";
    w.key("columns").begin_object();
    if (base) {
        column(w, "id", offset, end, [&](size_t i) { w.string(records[i].id); });
        column(w, "row_index", offset, end, [&](size_t i) { w.integer(records[i].row_index); });
        column(w, "date", offset, end, [&](size_t i) { write_optional(w, records[i].date); });
        column(w, "date_display", offset, end, [&](size_t i) { w.string(records[i].date_display); });
        column(w, "concept", offset, end, [&](size_t i) { w.string(records[i].concept_); });
        column(w, "ref", offset, end, [&](size_t i) { w.string(records[i].ref); });
        column(w, "amount", offset, end, [&](size_t i) { w.real(records[i].amount); });
        column(w, "abs_amount", offset, end, [&](size_t i) { w.real(records[i].abs_amount); });
        column(w, "status", offset, end, [&](size_t i) { w.string(records[i].status); });
        column(w, "match_id", offset, end, [&](size_t i) { write_optional(w, records[i].match_id); });
        column(w, "match_notes", offset, end, [&](size_t i) { w.string(records[i].match_notes); });
    }
    w.end_object();
    w.key("original").begin_object();
    for (size_t c : extra) column(w, std::to_string(c), offset, end, [&](size_t i) { write_original(w, i, c); });
    w.end_object();
    w.end_object();
    return json_reply(std::move(out));
}

Reply api_changes(const AppState& state, std::string_view query) {
    const ChangeLog& log = state.changes;
    uint64_t since = query_count(query, "since", 0);
    const std::string instance = query_parameter(query, "instance");
    // A version of another run, or one this run never gave, is read afresh.
    if ((!instance.empty() && instance != log.instance) || since > log.version) since = 0;

    bool reload[2];
    for (int n = 1; n <= 2; ++n)
        reload[n - 1] = since < log.loaded_at[static_cast<size_t>(n - 1)] ||
                        log.out_of_step(n, state.file(n).records.size());
    const bool groups_reset = since < log.matches_reset_at;
    const uint64_t after = std::max(since, log.matches_reset_at);

    std::string out;
    JsonWriter w(out);
    w.begin_object();
    w.key("instance").string(log.instance);
    w.key("version").integer(static_cast<int64_t>(log.version));
    w.key("reload").begin_array();
    for (int n = 1; n <= 2; ++n)
        if (reload[n - 1]) w.integer(n);
    w.end_array();
    w.key("matches_reset").boolean(groups_reset);
    w.key("changed").begin_object();
    for (int n = 1; n <= 2; ++n) {
        if (reload[n - 1]) continue;
        const auto& stamps = log.record_stamps[static_cast<size_t>(n - 1)];
        std::vector<size_t> positions;
        for (size_t i = 0; i < stamps.size(); ++i)
            if (stamps[i] > after) positions.push_back(i);
        w.key(std::to_string(n));
        write_match_columns(w, state.file(n).records, positions);
    }
    w.end_object();
    // Windows whose rows stayed while some grid columns were rewritten.
    w.key("columns").begin_object();
    for (int n = 1; n <= 2; ++n) {
        if (reload[n - 1]) continue;
        const auto names = log.columns_since(n, since);
        if (names.empty()) continue;
        w.key(std::to_string(n)).begin_array();
        for (const auto& name : names) w.string(name);
        w.end_array();
    }
    w.end_object();

    w.key("groups_reset").boolean(groups_reset);
    w.key("groups_added").begin_array();
    std::vector<std::string> removed;
    if (groups_reset) {
        state.match_groups.for_each([&](const MatchGroup& g) { write_group(w, g); });
    } else {
        // Events are in version order: skip to the first one after `since`,
        // then keep, per group, what its last event says.
        const auto& ev = log.group_events;
        auto first = std::upper_bound(ev.begin(), ev.end(), since,
                                      [](uint64_t v, const GroupEvent& e) { return v < e.version; });
        // A number is never given out again before a reset, so a group
        // removed after `since` is not added back later.
        std::unordered_set<std::string_view> gone;
        for (auto it = first; it != ev.end(); ++it)
            if (!it->added) {
                removed.push_back(it->match_id);
                gone.insert(it->match_id);
            }
        for (auto it = first; it != ev.end(); ++it) {
            if (!it->added || gone.count(it->match_id)) continue;
            if (const MatchGroup* g = state.match_groups.find(it->match_id)) write_group(w, *g);
        }
    }
    w.end_array();
    w.key("groups_removed").begin_array();
    for (const auto& id : removed) w.string(id);
    w.end_array();
    w.key("next_match_id").integer(state.next_match_id);
    w.key("summary");
    const bool in_step = !log.out_of_step(1, state.file1.records.size()) && !log.out_of_step(2, state.file2.records.size());
    if (const ReconciliationSummary* known = in_step ? log.summary_now() : nullptr)
        write_summary(w, *known);
    else
        write_summary(w, state.summary());
    w.end_object();
    return json_reply(std::move(out));
}

}  // namespace recon
