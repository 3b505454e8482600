/*
 * Serves the full application state as one JSON document and handles the two actions that wipe
 * work: undoing all matches and clearing both windows. It also holds the body checks that other
 * handlers use. The state reply makes two passes over the data, one to estimate its size and one
 * to write it. The actions change the state first and then build both the reply and the record of
 * what was done.
 */
#include "api/api.h"
#include "api/json_writer.h"
#include "api/request_fields.h"
#include "intake/original_data.h"

namespace recon {

// Returns the reference it was given, so the check can be used inline; the result lives only as
// long as the body.
const Json& require_object(const Json& body) {
    if (!body.is_object()) throw BadRequest("El cuerpo de la solicitud debe ser un objeto JSON.");
    return body;
}

// A missing "file_num" means window 1. A value that is present must be exactly 1 or 2, so callers
// can index windows with the result without checking again.
int window_number(const Json& body) {
    auto it = body.find("file_num");
    if (it == body.end()) return 1;
    auto n = json_to_int(*it);
    if (!n || (*n != 1 && *n != 2)) throw BadRequest("Ventana inválida: \"file_num\" debe ser 1 o 2.");
    return static_cast<int>(*n);
}

// A generous estimate of a record's JSON size, so that the reply is written
// into one buffer without regrowing; pages reserved and never written cost
// nothing.
static size_t estimated_record_size(const MovementRecord& r, const CellTable* source) {
    size_t n = 360 + r.id.size() + r.date_display.size() + r.concept_.size() + r.ref.size() + r.ref_norm.size() +
               r.status.size() + r.match_notes.size() + (r.match_id ? r.match_id->size() : 0) +
               24 * r.matched_with.size();
    // The original cells are counted only when the record can be traced to a row of the table.
    // Column names are added for every record because they are repeated as text in each one.
    if (const auto row = original_row(r, source))
        for (size_t c = 0; c < source->column_count(); ++c) {
            n += source->columns[c].size() + 32;
            if (const auto* t = std::get_if<std::string>(&source->raw_cell(*row, c))) n += t->size();
        }
    // Adds an eighth as margin: 800 becomes 900.
    return n + n / 8;
}

static void write_window(JsonWriter& w, const LoadedFile& f) {
    w.begin_object();
    w.fixed_key<"filename">().string(f.filename);
    w.fixed_key<"sheet">().string(f.current_sheet);
    w.fixed_key<"mapping">().value(f.mapping);
    w.fixed_key<"records">().begin_array();
    const CellTable* source = f.df();
    for (const auto& r : f.records) write_record(w, r, source);
    w.end_array();
    w.end_object();
}

Reply api_state(const AppState& state) {
    std::string body;
    size_t size = 4096;
    state.match_groups.for_each([&](const MatchGroup& g) {
        size += 200 + 2 * g.match_id.size() + g.reason.size() + 24 * (g.items_1.size() + g.items_2.size());
    });
    // The table pointer is fetched once per window and shared by all its records.
    for (const auto* f : {&state.file1, &state.file2})
        for (const CellTable* source = f->df(); const auto& r : f->records) size += estimated_record_size(r, source);
    // Must follow both sums. An estimate that is too low costs a regrowth of the buffer, not a
    // wrong reply.
    body.reserve(size);
    JsonWriter w(body);
    w.begin_object();
    w.fixed_key<"file1">();
    write_window(w, state.file1);
    w.fixed_key<"file2">();
    write_window(w, state.file2);
    w.fixed_key<"summary">();
    write_summary(w, state.summary());
    w.fixed_key<"next_match_id">().integer(state.next_match_id);
    w.fixed_key<"match_groups">().begin_object();
    state.match_groups.for_each([&](const MatchGroup& g) {
        w.key(g.match_id);
        write_group(w, g);
    });
    w.end_object();
    w.end_object();
    return json_reply(std::move(body));
}

ActionReply api_reset_matches(AppState& state) {
    state.reset_all_matches();
    ActionRecord record;
    record.action = "Deshacer todas las conciliaciones";
    record.matches_reset = true;
    // Taken after the reset, so the reply and the action record both carry the totals without
    // matches.
    record.summary = state.summary();
    std::string body;
    JsonWriter w(body);
    w.begin_object();
    w.fixed_key<"success">().boolean(true);
    w.fixed_key<"message">().string("Todas las conciliaciones fueron deshechas.");
    w.fixed_key<"summary">();
    write_summary(w, *record.summary);
    w.end_object();
    return action_done(json_reply(std::move(body)), std::move(record));
}

ActionReply api_clear_all(AppState& state) {
    // Assigning a fresh LoadedFile drops the records, table, mapping and file name together, so no
    // part of the old window outlives the others. The matches go next because they refer to those
    // records, and both windows are then announced as replaced.
    state.file1 = LoadedFile{};
    state.file2 = LoadedFile{};
    state.reset_all_matches();
    state.window_replaced(1);
    state.window_replaced(2);
    std::string body;
    JsonWriter w(body);
    w.begin_object();
    w.fixed_key<"success">().boolean(true);
    w.fixed_key<"message">().string("Todas las grillas y datos han sido limpiados.");
    w.end_object();
    ActionRecord record;
    record.action = "Limpieza de todos los datos";
    record.windows_dropped = true;
    record.matches_reset = true;
    return action_done(json_reply(std::move(body)), std::move(record));
}

}  // namespace recon
