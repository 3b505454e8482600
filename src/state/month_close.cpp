/*
 * Prepares the inputs of the month close from the state and converts its settings to JSON and
 * back. Balances are settled in window_balances, which serves both the choice of the statement's
 * sign and the working paper. month_close_json and apply_month_close_json mirror each other: a key
 * changed in one must change in the other. Restoring expects the groups to be in the state
 * already, since part of the data belongs to them.
 */
#include "state/month_close.h"

#include <cmath>

#include "reconciler/sign_convention.h"
#include "state/state.h"

namespace recon {

namespace {

using OJson = nlohmann::ordered_json;

// Takes a bare number, which gets default_source, or an object with "value" and an optional
// "source". Anything else, or a value that is not finite, leaves out untouched, so what the caller
// had before stands.
void read_balance(const OJson& v, StatedBalance& out, const char* default_source) {
    if (v.is_number()) {
        const double d = v.get<double>();
        if (std::isfinite(d)) out = {d, default_source};
        return;
    }
    if (!v.is_object()) return;
    auto value = v.find("value");
    if (value == v.end() || !value->is_number() || !std::isfinite(value->get<double>())) return;
    out.value = value->get<double>();
    auto source = v.find("source");
    out.source = source != v.end() && source->is_string() ? source->get<std::string>() : default_source;
}

OJson balance_json(const StatedBalance& b) {
    // Null means that no balance was stated, which keeps it apart from a stated balance of 0.
    if (!b.value) return OJson(nullptr);
    return {{"value", *b.value}, {"source", b.source}};
}

// Accepts only the object form that balance_json writes; a stored null leaves the balance empty.
void read_stored_balance(const OJson& v, StatedBalance& out) {
    if (!v.is_object()) return;
    read_balance(v, out, "indicado por el usuario");
}

}  // namespace

OJson balances_json(const StatedBalances& b) {
    return {{"opening", balance_json(b.opening)}, {"closing", balance_json(b.closing)}};
}

// Opening and closing are settled separately, each from the first source that has it: typed by the
// user, the report's "balances", then its "reader" fields. With 1000 and 1500 in the file and a
// typed closing of 1520, the result is 1000 and 1520. The window must be 1 or 2, as it indexes the
// typed balances.
StatedBalances window_balances(const AppState& state, int window) {
    const LoadedFile& f = state.file(window);
    StatedBalances from_file;
    const OJson& reading = f.reading;
    if (reading.is_object()) {
        if (auto b = reading.find("balances"); b != reading.end() && b->is_object()) {
            if (auto o = b->find("opening"); o != b->end()) read_balance(*o, from_file.opening, "indicado en el archivo");
            if (auto c = b->find("closing"); c != b->end()) read_balance(*c, from_file.closing, "indicado en el archivo");
        }
        if (auto r = reading.find("reader"); r != reading.end() && r->is_object()) {
            // Fills only a side that "balances" left empty, so that section takes precedence.
            if (!from_file.opening.value)
                if (auto o = r->find("opening_balance"); o != r->end())
                    read_balance(*o, from_file.opening, "saldo anterior indicado en el archivo");
            if (!from_file.closing.value)
                if (auto c = r->find("closing_balance"); c != r->end())
                    read_balance(*c, from_file.closing, "saldo final indicado en el archivo");
        }
    }
    const StatedBalances& typed = state.close.typed_balances[static_cast<size_t>(window - 1)];
    StatedBalances out = from_file;
    if (typed.opening.value) out.opening = typed.opening;
    if (typed.closing.value) out.closing = typed.closing;
    return out;
}

// Gives the factor 1 or -1. The stated balances of window 2 and the sum of its amounts decide when
// they can; otherwise the records of both windows are compared, and only DebeIsDebit gives -1.
int statement_sign(const AppState& state) {
    NeumaierSum sum;
    for (const auto& r : state.file2.records) sum.add(r.amount);
    if (auto s = sign_from_balances(window_balances(state, 2), sum.value())) return *s;
    switch (detect_sign_convention(state.file1.records, state.file2.records)) {
        case SignConvention::DebeIsDebit: return -1;
        default: return 1;
    }
}

WorkingPaper state_working_paper(const AppState& state) {
    PaperInputs in;
    in.ledger = &state.file1.records;
    in.statement = &state.file2.records;
    in.ledger_balances = window_balances(state, 1);
    in.statement_balances = window_balances(state, 2);
    in.cutoff_date = state.close.identity.fecha_corte;
    in.rules = &state.close.rules;
    std::unordered_map<std::string, ItemAnnotation> notes;
    for (const auto& [id, note] : state.close.item_notes) notes[id].note = note;
    // The inputs point at this local map and into the state, so they are good only until this
    // function returns.
    in.annotations = &notes;
    // The latest date of a group's records: the date of its difference.
    std::unordered_map<std::string, std::string> latest;
    for (const RecordList* list : {&state.file1.records, &state.file2.records})
        for (const auto& r : *list)
            if (r.match_id && r.date) {
                std::string& d = latest[*r.match_id];
                // Compared as text, which finds the latest date only when dates are written year
                // first with fixed widths, as "2026-03-09" before "2026-03-10".
                if (*r.date > d) d = *r.date;
            }
    state.match_groups.for_each([&](const MatchGroup& g) {
        // An adjustment of exactly 0 means that no difference was booked for the group.
        if (g.adjustment == 0.0) return;
        BookedDifference d{g.match_id, g.adjustment, g.adjustment_reason, g.adjustment_note, std::nullopt};
        // The date stays empty when none of the group's records has one.
        if (auto it = latest.find(g.match_id); it != latest.end() && !it->second.empty()) d.date = it->second;
        in.differences.push_back(std::move(d));
    });
    return compute_working_paper(in);
}

std::vector<AdjustingEntry> state_adjusting_entries(const AppState& state, const WorkingPaper& paper) {
    return propose_adjusting_entries(paper, state.close.entries);
}

OJson month_close_json(const AppState& state) {
    const MonthClose& c = state.close;
    OJson notes = OJson::object();
    for (const auto& [id, note] : c.item_notes) notes[id] = note;
    OJson groups = OJson::object();
    state.match_groups.for_each([&](const MatchGroup& g) {
        // A group with no adjustment, mark or note is left out, and on loading it simply keeps the
        // values it has.
        if (g.adjustment == 0.0 && !g.reviewed && g.note.empty()) return;
        groups[g.match_id] = {{"adjustment", g.adjustment},
                              {"adjustment_reason", g.adjustment_reason},
                              {"adjustment_note", g.adjustment_note},
                              {"reviewed", g.reviewed},
                              {"note", g.note}};
    });
    // The percentage limit is held as a fraction and written as a percentage: 0.02 becomes 2.
    return {{"identity", identity_json(c.identity)},
            {"balances", OJson::array({balances_json(c.typed_balances[0]), balances_json(c.typed_balances[1])})},
            {"rules", charge_rules_json(c.rules)},
            {"entries", entry_settings_json(c.entries)},
            {"difference_limit", {{"max_amount", c.limit.max_amount}, {"max_percent", c.limit.max_fraction * 100.0}}},
            {"item_notes", std::move(notes)},
            {"groups", std::move(groups)}};
}

void apply_month_close_json(AppState& state, const OJson& stored) {
    // Filled apart and moved into the state once read, so an exception from one of the parsers
    // leaves the previous close in place.
    MonthClose c;
    // Text that did not parse, or any other value that is not an object, resets the close to its
    // defaults and leaves the groups alone.
    if (!stored.is_object()) {
        state.close = std::move(c);
        return;
    }
    if (auto it = stored.find("identity"); it != stored.end()) parse_identity(*it, c.identity);
    // The array holds window 1 and then window 2; with any other length no typed balance is
    // restored.
    if (auto it = stored.find("balances"); it != stored.end() && it->is_array() && it->size() == 2)
        for (size_t w = 0; w < 2; ++w) {
            const OJson& b = (*it)[w];
            if (!b.is_object()) continue;
            if (auto o = b.find("opening"); o != b.end()) read_stored_balance(*o, c.typed_balances[w].opening);
            if (auto k = b.find("closing"); k != b.end()) read_stored_balance(*k, c.typed_balances[w].closing);
        }
    if (auto it = stored.find("rules"); it != stored.end()) parse_charge_rules(*it, c.rules);
    if (auto it = stored.find("entries"); it != stored.end()) parse_entry_settings(*it, c.entries);
    if (auto it = stored.find("difference_limit"); it != stored.end()) parse_difference_limit(*it, c.limit);
    if (auto it = stored.find("item_notes"); it != stored.end() && it->is_object())
        for (const auto& [id, note] : it->items())
            if (note.is_string() && c.item_notes.size() < MAX_ITEM_NOTES) c.item_notes[id] = note.get<std::string>();
    state.close = std::move(c);
    if (auto it = stored.find("groups"); it != stored.end() && it->is_object())
        for (const auto& [id, v] : it->items()) {
            const MatchGroup* g = state.match_groups.find(id);
            // Data for a group that does not exist is skipped, so the month close cannot create
            // groups.
            if (!g || !v.is_object()) continue;
            // find() gives read-only access, so the change is made on a copy that goes back
            // through add() under the same id.
            MatchGroup copy = *g;
            // A missing key takes the default given, but a key whose value has another type makes
            // value() throw.
            copy.adjustment = v.value("adjustment", 0.0);
            copy.adjustment_reason = v.value("adjustment_reason", std::string());
            copy.adjustment_note = v.value("adjustment_note", std::string());
            copy.reviewed = v.value("reviewed", false);
            copy.note = v.value("note", std::string());
            state.match_groups.add(std::move(copy));
        }
}

// Collects the texts of the header candidates in the order of the reading report. A missing level
// or one of another type gives an empty list instead of an error, and a row without text is passed
// over.
std::vector<std::string> heading_lines(const LoadedFile& f) {
    std::vector<std::string> lines;
    const OJson& reading = f.reading;
    if (!reading.is_object()) return lines;
    auto h = reading.find("header");
    if (h == reading.end() || !h->is_object()) return lines;
    auto c = h->find("candidates");
    if (c == h->end() || !c->is_array()) return lines;
    for (const auto& row : *c)
        if (row.is_object() && row.contains("text") && row["text"].is_string())
            lines.push_back(row["text"].get<std::string>());
    return lines;
}

}  // namespace recon
