#include <functional>

#include "api/api.h"
#include "api/json_writer.h"
#include "api/request_fields.h"
#include "reconciler/auto_reconcile.h"
#include "reconciler/manual_match.h"

namespace recon {

namespace {

Reply summary_reply(AppState& state, std::string_view message,
                    const std::function<void(JsonWriter&)>& extra = nullptr) {
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    w.key("success").boolean(true);
    w.key("message").string(message);
    if (extra) extra(w);
    w.key("summary");
    const ReconciliationSummary summary = state.summary();
    state.changes.remember_summary(summary);
    write_summary(w, summary);
    w.end_object();
    return json_reply(std::move(out));
}

std::vector<Json> read_selection(const Json& body, const char* key) {
    std::vector<Json> ids;
    auto it = body.find(key);
    if (it == body.end()) return ids;
    if (it->is_string()) return ids;  // a text names no list of records
    if (!it->is_array()) throw BadRequest("Selección inválida: se esperaba una lista de identificadores.");
    ids.reserve(it->size());
    for (const auto& item : *it) {
        if (item.is_array() || item.is_object())
            throw BadRequest("Selección inválida: cada identificador debe ser un texto.");
        ids.push_back(item);
    }
    return ids;
}

// How a scalar request value reads inside a message.
std::string scalar_text(const Json& v) {
    switch (v.type()) {
        case Json::value_t::string: return v.get<std::string>();
        case Json::value_t::boolean: return v.get<bool>() ? "True" : "False";
        case Json::value_t::number_integer: return std::to_string(v.get<int64_t>());
        case Json::value_t::number_unsigned: return std::to_string(v.get<uint64_t>());
        case Json::value_t::number_float: return format_real(v.get<double>());
        default: return "None";
    }
}

}  // namespace

Reply api_auto_reconcile(AppState& state, const Json& body) {
    require_object(body);
    int64_t tolerance = 3;
    if (auto it = body.find("tolerance_days"); it != body.end()) {
        auto v = json_to_int(*it);
        if (!v) throw BadRequest("Tolerancia inválida: \"tolerance_days\" debe ser un número entero de días.");
        tolerance = *v;
    }
    AutoReconcileOptions options;
    options.date_tolerance_days = tolerance;
    if (auto it = body.find("match_by_ref"); it != body.end()) options.match_by_ref = json_truthy(*it);
    const auto sign_field = body.find("respect_sign");
    if (sign_field != body.end()) options.respect_sign = json_truthy(*sign_field);
    if (auto it = body.find("date_window_only"); it != body.end()) options.date_window_only = json_truthy(*it);
    if (auto it = body.find("charges_first"); it != body.end()) options.charges_first = json_truthy(*it);
    if (auto it = body.find("round_guard"); it != body.end()) options.round_guard = json_truthy(*it);

    const MatchSnapshot before = state.changes.snapshot(state.file1.records, state.file2.records);
    AutoReconcileResult result =
        auto_reconcile(state.file1.records, state.file2.records, options, state.next_match_id);
    state.next_match_id = result.next_match_id;
    const size_t created = result.groups.size();
    state.changes.records_changed(before, state.file1.records, state.file2.records);
    state.match_groups.make_room(created);
    for (auto& g : result.groups) {
        state.changes.group_added(g.match_id);
        state.match_groups.add(std::move(g));
    }

    return summary_reply(state,
                         "Conciliación automática ejecutada: se crearon " + std::to_string(created) +
                             " grupos de cruce.",
                         [&](JsonWriter& w) {
                             w.key("groups_created").integer(static_cast<int64_t>(created));
                             // Said only to a caller that asked for the direction test.
                             if (options.respect_sign)
                                 w.key("sign_convention").string(sign_convention_name(result.sign_convention));
                         });
}

Reply api_manual_match(AppState& state, const Json& body) {
    require_object(body);
    std::vector<Json> ids1 = read_selection(body, "selected_ids_1");
    std::vector<Json> ids2 = read_selection(body, "selected_ids_2");
    ManualMatchOptions options;
    if (auto it = body.find("respect_sign"); it != body.end()) options.respect_sign = json_truthy(*it);
    const MatchSnapshot before = state.changes.snapshot(state.file1.records, state.file2.records);
    ManualMatchResult result =
        manual_match(state.file1.records, state.file2.records, ids1, ids2, state.next_match_id, options);
    if (!result.success) return json_error(400, result.message);
    state.next_match_id = result.next_match_id;
    const MatchGroup group = *result.group;
    state.changes.records_changed(before, state.file1.records, state.file2.records);
    state.changes.group_added(group.match_id);
    state.match_groups.add(*result.group);
    return summary_reply(state, result.message, [&](JsonWriter& w) {
        w.key("group_info");
        write_group(w, group);
    });
}

Reply api_unmatch(AppState& state, const Json& body) {
    require_object(body);
    auto it = body.find("match_id");
    if (it == body.end() || !json_truthy(*it)) return json_error(400, "ID de grupo no especificado.");
    if (it->is_array() || it->is_object()) throw BadRequest("ID de grupo inválido: debe ser un texto.");
    const std::string id = scalar_text(*it);
    if (it->is_string()) {
        const MatchSnapshot before = state.changes.snapshot(state.file1.records, state.file2.records);
        unmatch_group(state.file1.records, state.file2.records, id);
        state.changes.records_changed(before, state.file1.records, state.file2.records);
        if (state.match_groups.remove(id)) state.changes.group_removed(id);
    }
    return summary_reply(state, "Grupo " + id + " desvinculado.");
}

}  // namespace recon
