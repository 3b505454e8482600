/*
 * Builds the JSON replies and downloads of the month close from the session state, and applies the
 * user's edits to that state. The read handlers take the state as const and compute the working
 * paper anew on each call; the adjusting entries are derived from that same paper, so the two
 * agree. The write handlers check the shape of the body before they touch the state, then return
 * an ActionReply pairing the JSON answer with an ActionRecord of what was done. A refusal is
 * either a thrown BadRequest or an action_refused reply. Figures that depend on an edit, such as
 * the unexplained difference, are computed after the edit is stored.
 */
#include "api/api_month_close.h"

#include <cmath>
#include <ctime>

#include "api/api.h"
#include "api/export_names.h"
#include "api/json_writer.h"
#include "excel_exporter/adjusting_entries_export.h"
#include "excel_exporter/working_paper_sheet.h"
#include "reconciler/difference_match.h"
#include "reconciler/summary.h"
#include "workbook/rounding.h"

#ifndef CONCILIADOR_VERSION
// Fallback for a build that doesn't define the macro itself; a definition given by the build wins.
// The value ends up in the "Programa" field of the paper's heading.
#define CONCILIADOR_VERSION "1.0.0"
#endif

namespace recon {

namespace {

using OJson = nlohmann::ordered_json;

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a section is added. The empty key after it is reached only by a value outside the cases.
std::string_view section_key(PaperSection s) {
    switch (s) {
        case PaperSection::deposits_in_transit: return "deposits_in_transit";
        case PaperSection::payments_pending: return "payments_pending";
        case PaperSection::bank_items: return "bank_items";
        case PaperSection::booked_differences: return "booked_differences";
    }
    return "";
}

// Items of these two sections carry a charge class worth sending; for the others paper_json writes
// null, whatever their cls field holds.
bool classed(PaperSection s) { return s == PaperSection::bank_items || s == PaperSection::booked_differences; }

OJson paper_balance_json(const PaperBalance& b) {
    return {{"value", b.value}, {"source", b.source}, {"assumed", b.assumed}};
}

// Optional values become explicit nulls instead of missing keys, so every item has the same set of
// keys. Items and subtotals keep the order the paper gives them.
OJson paper_json(const WorkingPaper& p) {
    OJson items = OJson::array();
    for (const PaperItem& i : p.items) {
        OJson o = {{"section", section_key(i.section)},
                   {"class", classed(i.section) ? OJson(charge_class_key(i.cls)) : OJson(nullptr)},
                   {"id", i.id},
                   {"date", i.date ? OJson(*i.date) : OJson(nullptr)},
                   {"date_display", i.date_display},
                   {"age_days", i.age_days ? OJson(*i.age_days) : OJson(nullptr)},
                   {"ref", i.ref},
                   {"concept", i.concept_},
                   {"amount", i.amount},
                   {"effect", i.effect},
                   {"note", i.note},
                   {"carried", i.carried},
                   {"origin", i.origin}};
        items.push_back(std::move(o));
    }
    OJson subtotals = OJson::array();
    // Unlike an item, a subtotal has its own optional class, so null here comes from the subtotal
    // itself and not from its section.
    for (const PaperSubtotal& s : p.subtotals)
        subtotals.push_back({{"section", section_key(s.section)},
                             {"class", s.cls ? OJson(charge_class_key(*s.cls)) : OJson(nullptr)},
                             {"label", s.label},
                             {"count", s.count},
                             {"effect", s.effect}});
    OJson remarks = OJson::array();
    for (const auto& r : p.remarks) remarks.push_back(r);
    return {{"title", working_paper_title(p)},
            {"cutoff_date", p.cutoff_date},
            {"statement_balance", paper_balance_json(p.statement_balance)},
            {"books_balance", paper_balance_json(p.books_balance)},
            {"items", std::move(items)},
            {"subtotals", std::move(subtotals)},
            {"reconciled_books", p.reconciled_books},
            {"unexplained", p.unexplained},
            {"closes", p.closes()},
            {"statement_sign", p.statement_sign},
            {"remarks", std::move(remarks)}};
}

// Lines are built first and moved into their entry, which keeps each entry's accounts nested under
// it in their original order.
OJson entries_json(const std::vector<AdjustingEntry>& entries) {
    OJson out = OJson::array();
    for (const AdjustingEntry& e : entries) {
        OJson lines = OJson::array();
        for (const EntryLine& l : e.lines)
            lines.push_back({{"account", l.account.text()}, {"debe", l.debe}, {"haber", l.haber}});
        out.push_back({{"number", e.number},
                       {"date", e.date},
                       {"class", charge_class_key(e.cls)},
                       {"amount", e.amount},
                       {"concept", e.concept_},
                       {"lines", std::move(lines)}});
    }
    return out;
}

// A window's "Saldo inicial · Movimientos · Saldo final".
OJson window_balance_json(const AppState& state, int window, int sign) {
    // A side that was not stated is worked out from the other one and the movements. With an
    // opening of 1000.00 and movements of 250.10, the closing becomes 1250.10; with only a closing
    // of 1250.10, the opening becomes 1000.00. The source text tells a calculated figure from a
    // stated one.
    const StatedBalances b = window_balances(state, window);
    // Compensated summation keeps rounding error from building up over a long list of records
    // before the total is rounded to cents.
    NeumaierSum sum;
    for (const auto& r : state.file(window).records) sum.add(r.amount);
    // The sign applies to window 2 alone: records summing to -250.10 with a sign of -1 give
    // movements of 250.10. Window 1 is summed as it stands.
    const double movements = round_to((window == 2 ? sign : 1) * sum.value(), 2);
    // Both stay null when neither balance is known. When both are stated, both are sent untouched,
    // even if the movements don't bridge them.
    OJson opening = nullptr, closing = nullptr;
    if (b.opening.value) {
        opening = {{"value", *b.opening.value}, {"source", b.opening.source}};
    } else if (b.closing.value) {
        opening = {{"value", round_to(*b.closing.value - movements, 2)}, {"source", "calculado desde el saldo final"}};
    }
    if (b.closing.value) {
        closing = {{"value", *b.closing.value}, {"source", b.closing.source}};
    } else if (b.opening.value) {
        closing = {{"value", round_to(*b.opening.value + movements, 2)},
                   {"source", "saldo inicial más los movimientos"}};
    }
    // Typed balances are indexed from 0 while windows count from 1. They are sent apart from the
    // effective ones, so the page can tell what the user entered from what was found or
    // calculated.
    const StatedBalances& typed = state.close.typed_balances[static_cast<size_t>(window - 1)];
    return {{"file_num", window},
            {"opening", opening},
            {"movements", movements},
            {"closing", closing},
            {"typed", {{"opening", typed.opening.value ? OJson(*typed.opening.value) : OJson(nullptr)},
                       {"closing", typed.closing.value ? OJson(*typed.closing.value) : OJson(nullptr)}}}};
}

// The date follows the server's local time zone. localtime_r fills a local struct, so concurrent
// calls don't share the static buffer that localtime uses.
std::string today_iso() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

// An empty date stays empty and never reaches display_iso_date.
std::string display(const std::string& iso) { return iso.empty() ? "" : display_iso_date(iso); }

// Empty parts are skipped along with their separator, so {"A", "", "B"} gives "A · B" and a list
// of empty parts gives an empty string.
std::string joined(std::initializer_list<std::string> parts, const char* sep) {
    std::string out;
    for (const auto& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += sep;
        out += p;
    }
    return out;
}

// Tells three cases apart: a missing key gives present = false and no value; null gives present =
// true and no value, which callers take as a request to clear; a number gives its value rounded to
// cents, so 1500.126 becomes 1500.13.
std::optional<double> balance_field(const Json& body, const char* key, bool& present) {
    auto it = body.find(key);
    present = it != body.end();
    if (!present || it->is_null()) return std::nullopt;
    // The type test must come first, because get<double>() throws the JSON library's own exception
    // on a string or an object. Magnitudes of 1e15 and above are refused.
    if (!it->is_number() || !std::isfinite(it->get<double>()) || std::fabs(it->get<double>()) >= 1e15)
        throw BadRequest(std::string("El saldo «") + key + "» debe ser un importe.");
    return round_to(it->get<double>(), 2);
}

}  // namespace

// The order matters: paper_heading reads the hash of window n at index n - 1.
PaperFiles paper_files(const SessionRuntime& s) { return PaperFiles{{s.sources[0].sha256, s.sources[1].sha256}}; }

// Used by both the page reply and the XLSX download, so they show the same heading. Fields are
// added in display order, and a field without data keeps its label with an empty value.
PaperHeading paper_heading(const AppState& state, const PaperFiles& files) {
    const SessionIdentity& id = state.close.identity;
    PaperHeading h;
    const std::string cuit = id.cuit.empty() ? "" : "CUIT " + cuit_display(id.cuit);
    h.fields.emplace_back("Empresa", joined({id.empresa, cuit}, " · "));
    h.fields.emplace_back("Cuenta", joined({id.banco, id.cuenta_tipo,
                                            id.cuenta_numero.empty() ? "" : "Nº " + id.cuenta_numero, id.moneda},
                                           " · "));
    std::string period;
    if (!id.periodo_desde.empty() || !id.periodo_hasta.empty())
        period = "del " + display(id.periodo_desde) + " al " + display(id.periodo_hasta);
    h.fields.emplace_back("Período", period);
    for (int n = 1; n <= 2; ++n) {
        const LoadedFile& f = state.file(n);
        std::string text = f.filename.empty() ? "-" : f.filename;
        const std::string& sha = files.sha256[static_cast<size_t>(n - 1)];
        // The hash is added only when there is one, so a window without it shows just its file
        // name, or "-" when that is empty too.
        if (!sha.empty()) text += " (SHA-256 " + sha + ")";
        h.fields.emplace_back(n == 1 ? "Mayor" : "Extracto", text);
    }
    h.fields.emplace_back("Programa", std::string("conciliador ") + CONCILIADOR_VERSION);
    h.preparo = id.preparo;
    h.reviso = id.reviso;
    h.printed_on = today_iso();
    return h;
}

Reply api_working_paper(const AppState& state, const PaperFiles& files) {
    const WorkingPaper paper = state_working_paper(state);
    // Takes the paper computed above, so the entries and the paper in one reply describe the same
    // figures.
    const auto entries = state_adjusting_entries(state, paper);
    // The proposal is made from the heading lines of both files and only sent beside the saved
    // identity; nothing is stored here.
    const SessionIdentity proposed = propose_identity(heading_lines(state.file1), heading_lines(state.file2));
    OJson reasons = OJson::array();
    for (std::string_view r : DIFFERENCE_REASONS) reasons.push_back(r);
    OJson classes = OJson::array();
    // The cast relies on the ChargeClass values running from 0 to CHARGE_CLASS_COUNT - 1 without
    // gaps.
    for (size_t i = 0; i < CHARGE_CLASS_COUNT; ++i)
        classes.push_back({{"key", charge_class_key(static_cast<ChargeClass>(i))},
                           {"label", charge_class_label(static_cast<ChargeClass>(i))}});
    const PaperHeading heading = paper_heading(state, files);
    OJson head = OJson::array();
    for (const auto& [label, value] : heading.fields) head.push_back({{"label", label}, {"value", value}});
    // Both windows use the paper's statement_sign, so their movements follow the same orientation
    // as the paper. The limit is kept as a fraction and sent as a percentage: 0.05 goes out as 5.
    const OJson out = {
        {"success", true},
        {"identity", identity_json(state.close.identity)},
        {"proposed_identity", identity_json(proposed)},
        {"account_key", account_key(state.close.identity)},
        {"heading", std::move(head)},
        {"balances", OJson::array({window_balance_json(state, 1, paper.statement_sign),
                                   window_balance_json(state, 2, paper.statement_sign)})},
        {"paper", paper_json(paper)},
        {"entries", entries_json(entries)},
        {"settings",
         {{"rules", charge_rules_json(state.close.rules)},
          {"entries", entry_settings_json(state.close.entries)},
          {"difference_limit",
           {{"max_amount", state.close.limit.max_amount}, {"max_percent", state.close.limit.max_fraction * 100.0}}}}},
        {"classes", std::move(classes)},
        {"difference_reasons", std::move(reasons)},
    };
    // With the replace handler, bytes that aren't valid UTF-8 come out as the replacement
    // character; the default strict handler would throw and the whole reply would be lost.
    return json_reply(out.dump(-1, ' ', false, OJson::error_handler_t::replace));
}

Reply api_export_working_paper(const AppState& state, const PaperFiles& files) {
    // Records in one window are enough to export; the request is refused only when both are empty.
    if (state.file1.records.empty() && state.file2.records.empty()) return error_page(400, "No data to export");
    const WorkingPaper paper = state_working_paper(state);
    return download_reply(generate_working_paper_excel(paper, paper_heading(state, files)),
                          "Conciliacion_Bancaria_Papel_de_Trabajo.xlsx");
}

Reply api_export_entries(const AppState& state, std::string_view query) {
    if (state.file1.records.empty() && state.file2.records.empty()) return error_page(400, "No data to export");
    std::string format = query_parameter(query, "format");
    // An empty format means XLSX. Any other value must match exactly, in lower case.
    if (format.empty()) format = "xlsx";
    if (format != "xlsx" && format != "csv") throw BadRequest("Formato inválido: format debe ser xlsx o csv");
    const WorkingPaper paper = state_working_paper(state);
    const auto entries = state_adjusting_entries(state, paper);
    if (format == "csv") return download_reply(adjusting_entries_csv(entries), "Asientos_de_ajuste.csv");
    const SessionIdentity& id = state.close.identity;
    // Only the workbook takes this subtitle; the CSV has already been returned above with the
    // entries alone.
    const std::string subtitle = joined({id.empresa, id.banco, id.cuenta_numero, working_paper_title(paper)}, " · ");
    return download_reply(generate_adjusting_entries_excel(entries, subtitle), "Asientos_de_ajuste.xlsx");
}

ActionReply api_set_identity(AppState& state, const Json& body) {
    require_object(body);
    auto it = body.find("identity");
    if (it == body.end()) throw BadRequest("Faltan los datos de la conciliación («identity»).");
    // Parsing works on a copy of the current identity, so an error halfway leaves the saved one as
    // it was, and fields the parser doesn't set keep their present values.
    SessionIdentity id = state.close.identity;
    if (auto error = parse_identity(*it, id)) return action_refused(json_error(400, *error));
    state.close.identity = std::move(id);
    // Reads the identity back from the state, since the local copy has been moved from.
    const OJson out = {{"success", true},
                       {"message", "Datos de la conciliación guardados."},
                       {"identity", identity_json(state.close.identity)}};
    ActionRecord record;
    record.action = "Datos de la conciliación";
    record.params["datos"] = identity_json(state.close.identity);
    return action_done(json_reply(out.dump()), std::move(record));
}

ActionReply api_set_balance(AppState& state, const Json& body) {
    require_object(body);
    const int n = window_number(body);
    bool has_opening = false, has_closing = false;
    // Both fields are read before either is stored, so an invalid closing can't leave a new
    // opening behind.
    const auto opening = balance_field(body, "opening", has_opening);
    const auto closing = balance_field(body, "closing", has_closing);
    if (!has_opening && !has_closing) throw BadRequest("Indique el saldo inicial («opening») o final («closing»).");
    StatedBalances& typed = state.close.typed_balances[static_cast<size_t>(n - 1)];
    const char* source = "indicado por el usuario";
    // Only the keys present in the body are applied. {"opening": 1500, "closing": null} sets the
    // opening and resets the closing to a default StatedBalance; leaving "closing" out would keep
    // the one already typed.
    if (has_opening) typed.opening = opening ? StatedBalance{opening, source} : StatedBalance{};
    if (has_closing) typed.closing = closing ? StatedBalance{closing, source} : StatedBalance{};
    // Must follow the two assignments above: the balance and the unexplained amount in the reply
    // have to reflect what was just typed.
    const WorkingPaper paper = state_working_paper(state);
    const OJson out = {{"success", true},
                       {"message", "Saldo guardado."},
                       {"balance", window_balance_json(state, n, paper.statement_sign)},
                       {"unexplained", paper.unexplained}};
    ActionRecord record;
    record.action = "Saldo indicado por el usuario";
    record.params["ventana"] = n;
    // Null in the record means the balance was cleared; an absent key means it was not part of the
    // request.
    if (has_opening) record.params["saldo_inicial"] = opening ? Json(*opening) : Json(nullptr);
    if (has_closing) record.params["saldo_final"] = closing ? Json(*closing) : Json(nullptr);
    return action_done(json_reply(out.dump()), std::move(record));
}

ActionReply api_set_close_settings(AppState& state, const Json& body) {
    require_object(body);
    // All three parts are parsed into this copy. If the difference limit is refused, valid rules
    // and entries sent in the same body are dropped with it. Identity, typed balances and notes
    // travel along unchanged.
    MonthClose c = state.close;
    ActionRecord record;
    record.action = "Configuración del cierre";
    if (auto it = body.find("rules"); it != body.end()) {
        // Null restores the default rules. The other two sections have no such shortcut here:
        // their parsers receive whatever value was sent.
        if (it->is_null())
            c.rules = default_charge_rules();
        else if (auto error = parse_charge_rules(*it, c.rules))
            return action_refused(json_error(400, *error));
        record.params["reglas"] = charge_rules_json(c.rules);
    }
    if (auto it = body.find("entries"); it != body.end()) {
        if (auto error = parse_entry_settings(*it, c.entries)) return action_refused(json_error(400, *error));
        record.params["asientos"] = entry_settings_json(c.entries);
    }
    if (auto it = body.find("difference_limit"); it != body.end()) {
        if (auto error = parse_difference_limit(*it, c.limit)) return action_refused(json_error(400, *error));
        record.params["limite_diferencia"] = {{"importe", c.limit.max_amount}, {"porcentaje", c.limit.max_fraction * 100.0}};
    }
    // The single point where the settings take effect, reached only after every section sent has
    // been accepted.
    state.close = std::move(c);
    return action_done(json_reply(OJson{{"success", true}, {"message", "Configuración guardada."}}.dump()),
                       std::move(record));
}

// Gathers the request, lets match_with_difference decide, then registers the new group and answers
// with the figures recomputed around it. Both id lists are required as arrays of strings.
ActionReply api_match_with_difference(AppState& state, const Json& body) {
    require_object(body);
    DifferenceMatchRequest req;
    for (const char* key : {"selected_ids_1", "selected_ids_2"}) {
        auto it = body.find(key);
        if (it == body.end() || !it->is_array())
            throw BadRequest("Selección inválida: se esperaba una lista de identificadores.");
        // Index 13 is the last character of "selected_ids_1" and "selected_ids_2", the digit that
        // names the window. Renaming these keys would break the choice.
        auto& out = key[13] == '1' ? req.selected_ids1 : req.selected_ids2;
        for (const auto& item : *it) {
            if (!item.is_string()) throw BadRequest("Selección inválida: cada identificador debe ser un texto.");
            out.push_back(item);
        }
    }
    // A reason or note that is missing or isn't text is not rejected here; the request just keeps
    // its initial value for it.
    if (auto it = body.find("reason"); it != body.end() && it->is_string()) req.reason = it->get<std::string>();
    if (auto it = body.find("note"); it != body.end() && it->is_string()) req.note = it->get<std::string>();
    // The limit comes from the saved settings, not from the body, so a request can't bring its
    // own.
    req.limit = state.close.limit;
    req.statement_sign = statement_sign(state);
    ManualMatchResult result =
        match_with_difference(state.file1.records, state.file2.records, req, state.next_match_id);
    if (!result.success) return action_refused(json_error(400, result.message));
    // Advanced only on success, so a refused match doesn't move the counter.
    state.next_match_id = result.next_match_id;
    // A copy of its own, used for the calls below, the reply and the record, and independent of
    // what the state does with the stored group.
    const MatchGroup group = *result.group;
    state.rows_changed(state.rows_of_group(group.match_id));
    state.changes.group_added(group.match_id);
    state.match_groups.add(*result.group);
    // Taken once the group has been added. The same summary is remembered, sent to the page and
    // kept in the record, so the three can't differ.
    const ReconciliationSummary summary = state.summary();
    state.changes.remember_summary(summary);
    const WorkingPaper paper = state_working_paper(state);
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    w.key("success").boolean(true);
    w.key("message").string(result.message);
    w.key("group_info");
    write_group(w, group);
    w.key("unexplained").real(paper.unexplained);
    w.key("summary");
    write_summary(w, summary);
    w.end_object();
    ActionRecord record;
    record.action = "Conciliación con diferencia";
    record.params["ids_1"] = req.selected_ids1;
    record.params["ids_2"] = req.selected_ids2;
    record.params["motivo"] = req.reason;
    record.params["nota"] = req.note;
    record.params["diferencia"] = group.adjustment;
    record.groups_added.push_back(group.match_id);
    record.summary = summary;
    return action_done(json_reply(std::move(out)), std::move(record));
}

// Annotates either a group or a single record. "match_id" is looked at first and its branch always
// returns or throws, so "record_id" is ignored when both are sent.
ActionReply api_set_note(AppState& state, const Json& body) {
    require_object(body);
    std::string note;
    // Tells an empty note, which clears the text, from a note that wasn't sent, which leaves a
    // group's note alone.
    bool has_note = false;
    if (auto it = body.find("note"); it != body.end()) {
        if (!it->is_string()) throw BadRequest("La nota debe ser un texto.");
        note = it->get<std::string>();
        has_note = true;
        // The size is measured in bytes, so an accented letter such as "ñ" counts as two in UTF-8.
        if (note.size() > MAX_NOTE_BYTES)
            return action_refused(json_error(400, "La nota es demasiado larga (hasta " +
                                                      std::to_string(MAX_NOTE_BYTES) + " caracteres)."));
    }
    if (auto it = body.find("match_id"); it != body.end()) {
        if (!it->is_string()) throw BadRequest("ID de grupo inválido: debe ser un texto.");
        const MatchGroup* g = state.match_groups.find(it->get<std::string>());
        if (!g) return action_refused(json_error(400, "El grupo " + it->get<std::string>() + " no existe."));
        // The edits go to a copy that is handed back through add() at the end. If "reviewed" turns
        // out not to be a boolean, the exception leaves the stored group without the new note as
        // well.
        MatchGroup copy = *g;
        ActionRecord record;
        record.action = "Nota";
        record.params["grupo"] = copy.match_id;
        if (has_note) {
            copy.note = note;
            record.params["nota"] = note;
        }
        if (auto r = body.find("reviewed"); r != body.end()) {
            if (!r->is_boolean()) throw BadRequest("«reviewed» debe ser verdadero o falso.");
            copy.reviewed = r->get<bool>();
            // When a note and a review mark arrive together, the record takes this action name but
            // keeps both parameters.
            record.action = "Marca de revisión";
            record.params["revisado"] = copy.reviewed;
        }
        state.match_groups.add(std::move(copy));
        return action_done(
            json_reply(OJson{{"success", true}, {"message", "Grupo " + it->get<std::string>() + " anotado."}}.dump()),
            std::move(record));
    }
    if (auto it = body.find("record_id"); it != body.end()) {
        if (!it->is_string()) throw BadRequest("ID de partida inválido: debe ser un texto.");
        const std::string& id = it->get_ref<const std::string&>();
        bool exists = false;
        // Ids are searched in both windows, so the body needs no file number. This also keeps
        // notes from being stored for ids that no loaded record has.
        for (const RecordList* list : {&state.file1.records, &state.file2.records})
            for (const auto& r : *list)
                if (r.id == id) exists = true;
        if (!exists) return action_refused(json_error(400, "La partida " + id + " no existe."));
        if (!has_note) throw BadRequest("Falta la nota («note»).");
        // An empty note deletes the entry instead of storing a blank one. The cap applies to new
        // ids alone: with MAX_ITEM_NOTES reached, a record that already has a note can still be
        // rewritten or cleared.
        if (note.empty())
            state.close.item_notes.erase(id);
        else if (state.close.item_notes.size() >= MAX_ITEM_NOTES && !state.close.item_notes.count(id))
            return action_refused(json_error(400, "Se alcanzó el máximo de notas por conciliación."));
        else
            state.close.item_notes[id] = note;
        ActionRecord record;
        record.action = "Nota";
        record.params["partida"] = id;
        record.params["nota"] = note;
        return action_done(json_reply(OJson{{"success", true}, {"message", "Partida " + id + " anotada."}}.dump()),
                           std::move(record));
    }
    // Reached only when the body names neither target.
    throw BadRequest("Indique el grupo («match_id») o la partida («record_id»).");
}

}  // namespace recon
