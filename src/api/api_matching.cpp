/*
 * Carries out the three matching changes: automatic, by hand, and the undoing of a group. They
 * follow one path: check the request, change the records, log the changed rows and groups in
 * state.changes, update state.match_groups and fill the ActionRecord. summary_reply comes last
 * because it counts the state as it then stands. Both ways of matching start from
 * state.next_match_id and store the number they get back, while undoing leaves that counter alone.
 */
#include <algorithm>
#include <functional>

#include "api/api.h"
#include "api/json_writer.h"
#include "api/request_fields.h"
#include "reconciler/auto_reconcile.h"
#include "reconciler/manual_match.h"

namespace recon {

namespace {

// The reply after a matching change; its summary goes into the record too.
Reply summary_reply(AppState& state, ActionRecord& record, std::string_view message,
                    const std::function<void(JsonWriter&)>& extra = nullptr) {
    // Call it only when the records and groups have their final form. The summary is computed once
    // and then serves three uses: the change log remembers it for api_changes, the reply shows it,
    // and the record keeps it.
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
    record.summary = summary;
    w.end_object();
    return json_reply(std::move(out));
}

// An absent key and a text both give an empty list, while another value that is not a list, null
// included, throws. Items may be any scalar and are passed on with their JSON type; only nested
// lists and objects are turned down.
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
    // A text stands as it is, true reads True and null reads None, so a "match_id" of true is
    // answered with "No existe el grupo True."
    switch (v.type()) {
        case Json::value_t::string: return v.get<std::string>();
        case Json::value_t::boolean: return v.get<bool>() ? "True" : "False";
        case Json::value_t::number_integer: return std::to_string(v.get<int64_t>());
        case Json::value_t::number_unsigned: return std::to_string(v.get<uint64_t>());
        case Json::value_t::number_float: return format_real(v.get<double>());
        default: return "None";
    }
}

// The automatic matching's yes/no switches: the request key, the log's
// name, the option.
struct AutoSwitch {
    const char* key;
    const char* log_key;
    bool AutoReconcileOptions::*field;
};
// One row here is enough to have a switch both read and logged, because the loop in
// api_auto_reconcile sets the option through the member pointer. The option must be a bool of
// AutoReconcileOptions.
constexpr AutoSwitch AUTO_SWITCHES[] = {
    {"respect_sign", "respetar_signo", &AutoReconcileOptions::respect_sign},
    {"date_window_only", "solo_dentro_de_la_tolerancia", &AutoReconcileOptions::date_window_only},
    {"charges_first", "cargos_del_mes_primero", &AutoReconcileOptions::charges_first},
    {"round_guard", "redondos_ambiguos_aparte", &AutoReconcileOptions::round_guard},
};

}  // namespace

// Matches the records of both windows automatically and stores the groups that result. A missing
// "tolerance_days" means 3 days; a value that does not convert to an integer throws before
// anything is changed.
ActionReply api_auto_reconcile(AppState& state, const Json& body) {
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
    // The switches the request names are used and logged; the others keep
    // their defaults and are not logged.
    std::vector<std::pair<const char*, bool>> switches_used;
    // Being named is what counts for the log, not being on: "respect_sign": false is logged as
    // respetar_signo false, while leaving the key out logs nothing.
    for (const auto& [key, log_key, field] : AUTO_SWITCHES)
        if (auto it = body.find(key); it != body.end()) {
            options.*field = json_truthy(*it);
            switches_used.emplace_back(log_key, options.*field);
        }

    // auto_reconcile marks the records in place, so the marks must be taken before it runs. The
    // difference afterwards gives the positions matched by this call, apart from those matched
    // earlier.
    const auto matched_before = state.matched_marks();
    AutoReconcileResult result =
        auto_reconcile(state.file1.records, state.file2.records, options, state.next_match_id);
    state.next_match_id = result.next_match_id;
    const size_t created = result.groups.size();
    const auto matched_now = state.matched_since(matched_before);
    state.rows_changed(matched_now);
    state.match_groups.make_room(created);

    ActionRecord record;
    // The records matched now are the groups' records: the save takes them
    // from here instead of looking for them.
    record.records.reserve(matched_now[0].size() + matched_now[1].size());
    // Ledger rows come first, then statement rows, each as a pair of window and position.
    for (Window window : {Window::ledger, Window::statement})
        for (size_t i : matched_now[static_cast<size_t>(window_index(window))]) record.records.emplace_back(window, i);
    record.records_complete = true;
    record.action = "Conciliación automática";
    record.params["tolerancia_dias"] = options.date_tolerance_days;
    record.params["por_comprobante"] = options.match_by_ref;
    for (const auto& [log_key, value] : switches_used) record.params[log_key] = value;
    record.groups_added.reserve(created);
    // The id is noted in the change log and the record before the group is moved into the state,
    // since the moved group can no longer be relied on to hold it.
    for (auto& g : result.groups) {
        state.changes.group_added(g.match_id);
        record.groups_added.push_back(g.match_id);
        state.match_groups.add(std::move(g));
    }

    Reply reply = summary_reply(state, record,
                         "Conciliación automática ejecutada: se crearon " + std::to_string(created) +
                             " grupos de cruce.",
                         [&](JsonWriter& w) {
                             w.key("groups_created").integer(static_cast<int64_t>(created));
                             // Said only to a caller that asked for the direction test.
                             if (options.respect_sign)
                                 w.key("sign_convention").string(sign_convention_name(result.sign_convention));
                         });
    return action_done(std::move(reply), std::move(record));
}

ActionReply api_manual_match(AppState& state, const Json& body) {
    require_object(body);
    std::vector<Json> ids1 = read_selection(body, "selected_ids_1");
    std::vector<Json> ids2 = read_selection(body, "selected_ids_2");
    ManualMatchOptions options;
    const auto sign_field = body.find("respect_sign");
    if (sign_field != body.end()) options.respect_sign = json_truthy(*sign_field);
    ManualMatchResult result =
        manual_match(state.file1.records, state.file2.records, ids1, ids2, state.next_match_id, options);
    // A refusal leaves here before the counter, the change log or the groups are touched, so the
    // failed attempt uses up no number.
    if (!result.success) return action_refused(json_error(400, result.message));
    state.next_match_id = result.next_match_id;
    // This copy is for the reply, which is written after the group has been added to the state.
    const MatchGroup group = *result.group;
    state.rows_changed({result.rows_1, result.rows_2});
    state.changes.group_added(group.match_id);
    state.match_groups.add(*result.group);

    ActionRecord record;
    for (Window window : {Window::ledger, Window::statement}) {
        // Works on a copy, so the lists in `result` stay as they were. Positions 7, 2, 7 become 2,
        // 7: the record names each row once and in order.
        std::vector<size_t> rows = window == Window::ledger ? result.rows_1 : result.rows_2;
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        for (size_t i : rows) record.records.emplace_back(window, i);
    }
    record.records_complete = true;
    record.action = "Conciliación manual";
    record.params["ids_1"] = ids1;
    record.params["ids_2"] = ids2;
    if (sign_field != body.end()) record.params["respetar_signo"] = options.respect_sign;
    record.groups_added.push_back(group.match_id);
    Reply reply = summary_reply(state, record, result.message, [&](JsonWriter& w) {
        w.key("group_info");
        write_group(w, group);
    });
    return action_done(std::move(reply), std::move(record));
}

// Frees the records of one group and removes it. A missing or falsy "match_id" and an unknown
// group are both refused with 400 and change nothing; a list or an object that is not falsy
// throws.
ActionReply api_unmatch(AppState& state, const Json& body) {
    require_object(body);
    auto it = body.find("match_id");
    if (it == body.end() || !json_truthy(*it)) return action_refused(json_error(400, "ID de grupo no especificado."));
    if (it->is_array() || it->is_object()) throw BadRequest("ID de grupo inválido: debe ser un texto.");
    const std::string id = scalar_text(*it);
    // Only a group that exists can be undone; anything else changes nothing.
    const MatchGroup* group = it->is_string() ? state.match_groups.find(id) : nullptr;
    if (!group) return action_refused(json_error(400, "No existe el grupo " + id + "."));

    ActionRecord record;
    record.action = "Desvinculación de grupo";
    record.params["grupo"] = id;
    // The group's lists lead to its records, without walking the windows.
    auto undone = undo_group_records(state.file1.records, state.file2.records, *group);
    // `rows` is a reference, so sorting and dropping repeats also tidies the lists that
    // rows_changed receives below.
    for (Window window : {Window::ledger, Window::statement}) {
        auto& rows = undone[static_cast<size_t>(window_index(window))];
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        for (size_t i : rows) record.records.emplace_back(window, i);
    }
    state.rows_changed(undone);
    // `group` points into the collection and must not be used after this removal; what follows
    // needs only `id`, which is a separate copy. The records were freed earlier, while the group's
    // lists could still be read.
    if (state.match_groups.remove(id)) state.changes.group_removed(id);
    record.groups_removed.push_back(id);
    Reply reply = summary_reply(state, record, "Grupo " + id + " desvinculado.");
    return action_done(std::move(reply), std::move(record));
}

}  // namespace recon
