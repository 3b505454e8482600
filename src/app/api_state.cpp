/*
 * Answers the requests for the whole state, for undoing all matches and for clearing both windows,
 * and holds two body checks for other handlers. Replies are written directly into a string through
 * JsonWriter, without building a JSON tree first. The handlers that change the state do so before
 * writing, so a summary shows the result.
 */
#include "app/api.h"
#include "app/json_writer.h"
#include "app/request_fields.h"

namespace recon {

const Json& require_object(const Json& body) {
    if (!body.is_object()) throw BadRequest("El cuerpo de la solicitud debe ser un objeto JSON.");
    return body;
}

// A missing file_num means window 1, but a present one must be usable: 2.9 truncates to 2 and
// passes, 0.5 becomes 0 and throws. On a body that is not an object, find gives end() and the
// answer is 1, so require_object has to come first.
int window_number(const Json& body) {
    auto it = body.find("file_num");
    if (it == body.end()) return 1;
    auto n = json_to_int(*it);
    if (!n || (*n != 1 && *n != 2)) throw BadRequest("Ventana inválida: \"file_num\" debe ser 1 o 2.");
    return static_cast<int>(*n);
}

static void write_window(JsonWriter& w, const LoadedFile& f) {
    w.begin_object();
    w.key("filename").string(f.filename);
    w.key("sheet").string(f.current_sheet);
    w.key("mapping").value(f.mapping);
    w.key("records").begin_array();
    for (const auto& r : f.records) write_record(w, r);
    w.end_array();
    w.end_object();
}

Reply api_state(const AppState& state) {
    std::string body;
    size_t n = state.file1.records.size() + state.file2.records.size();
    // An estimate to avoid repeated regrowth: 10,000 records reserve 4,001,024 bytes. Longer text
    // still grows the string.
    body.reserve(1024 + n * 400);
    JsonWriter w(body);
    w.begin_object();
    w.key("file1");
    write_window(w, state.file1);
    w.key("file2");
    write_window(w, state.file2);
    w.key("summary");
    write_summary(w, state.summary());
    w.key("next_match_id").integer(state.next_match_id);
    w.key("match_groups").begin_object();
    state.match_groups.for_each([&](const MatchGroup& g) {
        w.key(g.match_id);
        write_group(w, g);
    });
    w.end_object();
    w.end_object();
    return json_reply(std::move(body));
}

Reply api_reset_matches(AppState& state) {
    state.reset_all_matches();
    std::string body;
    JsonWriter w(body);
    w.begin_object();
    w.key("success").boolean(true);
    w.key("message").string("Todas las conciliaciones fueron deshechas.");
    w.key("summary");
    write_summary(w, state.summary());
    w.end_object();
    return json_reply(std::move(body));
}

Reply api_clear_all(AppState& state) {
    // Both windows are emptied first, so the reset and the window_replaced calls below find no
    // records.
    state.file1 = LoadedFile{};
    state.file2 = LoadedFile{};
    state.reset_all_matches();
    state.window_replaced(1);
    state.window_replaced(2);
    std::string body;
    JsonWriter w(body);
    w.begin_object();
    w.key("success").boolean(true);
    w.key("message").string("Todas las grillas y datos han sido limpiados.");
    w.end_object();
    return json_reply(std::move(body));
}

}  // namespace recon
