// POST /api/suggest: suggested matches for the pending records of both
// windows. Read-only; accepting one is a manual match of its two lists.
#include <cstdint>
#include <string>

#include "api/api.h"
#include "api/json_writer.h"
#include "api/request_fields.h"
#include "reconciler/suggest_matches.h"

namespace recon {

namespace {

// This limit and the next are also written out in the error messages of api_suggest, so a change
// here needs the same change there.
constexpr int64_t MAX_WINDOW_DAYS = 366;
constexpr int64_t MAX_ITEMS = 12;

// Reads an optional whole number and refuses one outside lo to hi instead of adjusting it. The
// fallback is returned without a range check, so the defaults in SuggestOptions have to be valid
// themselves.
int64_t read_int(const Json& body, const char* key, int64_t fallback, int64_t lo, int64_t hi, const char* error) {
    auto it = body.find(key);
    if (it == body.end()) return fallback;
    auto v = json_to_int(*it);
    if (!v || *v < lo || *v > hi) throw BadRequest(error);
    return *v;
}

// Pads to four digits and lets longer numbers grow: 7 gives "S-0007" and 12345 gives "S-12345".
std::string suggestion_id(size_t n) {
    std::string digits = std::to_string(n);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return "S-" + digits;
}

}  // namespace

Reply api_suggest(const AppState& state, const Json& body) {
    require_object(body);
    SuggestOptions options;
    options.window_days = read_int(body, "window_days", options.window_days, 0, MAX_WINDOW_DAYS,
                                   "Ventana de días inválida: \"window_days\" debe ser un número entero de 0 a 366.");
    options.max_items = static_cast<int>(read_int(body, "max_items", options.max_items, 2, MAX_ITEMS,
                                                  "Cantidad inválida: \"max_items\" debe ser un número entero de 2 a 12."));
    // Indexed by the numeric value of SuggestionKind, so a new kind needs a larger array and
    // another true here.
    bool wanted[6] = {true, true, true, true, true, true};  // by SuggestionKind
    if (auto it = body.find("kinds"); it != body.end()) {
        // Once "kinds" is present, only what it names is kept. An empty list therefore gives no
        // suggestions, while leaving the key out keeps every kind.
        for (bool& w : wanted) w = false;
        if (!it->is_array()) throw BadRequest("Tipos inválidos: \"kinds\" debe ser una lista.");
        options.combinations = options.monthly_charges = options.pairs = options.signed_groups = false;
        for (const auto& k : *it) {
            // An entry that is not a string is turned into its JSON text, so the error message can
            // show what was sent.
            const std::string name = k.is_string() ? k.get<std::string>() : k.dump();
            SuggestionKind kind;
            if (!suggestion_kind_from_name(name, kind))
                throw BadRequest("Tipo de sugerencia desconocido: " + name +
                                 ". Los tipos son \"combinacion\", \"cargos_del_mes\", \"mismo_importe\", "
                                 "\"mismo_numero\", \"grupo_con_signo\" y \"error_de_importe\".");
            if (kind == SuggestionKind::Combination) options.combinations = true;
            else if (kind == SuggestionKind::MonthlyCharges) options.monthly_charges = true;
            else if (kind == SuggestionKind::SignedGroup) options.signed_groups = true;
            else options.pairs = true;  // the kinds of one against one are searched together
            // The options choose which searches run, while this table chooses what is reported.
            // Both are needed: asking for one kind of pair turns on the search for all pairs, and
            // the unwanted ones are dropped when the reply is written.
            wanted[static_cast<size_t>(kind)] = true;
        }
    }

    const RecordList& records1 = state.file1.records;
    const RecordList& records2 = state.file2.records;
    SuggestResult result = suggest_matches(records1, records2, options);

    std::string out;
    JsonWriter w(out);
    w.begin_object();
    w.key("success").boolean(true);
    w.key("suggestions").begin_array();
    size_t n = 0;
    for (const auto& s : result.suggestions) {
        // Skipping happens before the counter moves, so the ids in a reply run from S-0001 without
        // gaps. They number the entries of this reply and can point to something else after
        // another search.
        if (!wanted[static_cast<size_t>(s.kind)]) continue;
        w.begin_object();
        w.key("id").string(suggestion_id(++n));
        w.key("kind").string(suggestion_kind_name(s.kind));
        w.key("selected_ids_1").begin_array();
        // Suggestions hold positions in the record lists, not ids. They are valid only against the
        // same two lists that were passed to suggest_matches.
        for (size_t p : s.items_1) w.string(records1[p].id);
        w.end_array();
        w.key("selected_ids_2").begin_array();
        for (size_t p : s.items_2) w.string(records2[p].id);
        w.end_array();
        w.key("total").cents(s.total_cents);
        w.key("first_date");
        if (s.first_date) w.string(*s.first_date); else w.null();
        w.key("last_date");
        if (s.last_date) w.string(*s.last_date); else w.null();
        w.key("unique").boolean(s.unique);
        w.key("explanation").string(s.explanation);
        w.end_object();
    }
    w.end_array();
    // These fields describe the search as a whole, including any suggestions filtered out above.
    w.key("complete").boolean(result.complete);
    w.key("elapsed_ms").integer(result.elapsed_ms);
    w.key("sign_convention").string(sign_convention_name(result.sign_convention));
    w.end_object();
    return json_reply(std::move(out));
}

}  // namespace recon
