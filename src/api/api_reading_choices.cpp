// What the user decides about a window's reading: a misread line left out
// by hand (or brought back), and a reading accepted as it stands. Both are
// kept in the window's mapping, so that a saved session reads them again.
#include <algorithm>
#include <string>
#include <vector>

#include "api/api.h"
#include "api/json_writer.h"
#include "api/request_fields.h"
#include "intake/sheet_reading.h"

namespace recon {

namespace {

// The loaded window the body names ("file_num", 1 when missing); none when
// it holds no file.
LoadedFile* window_of(AppState& state, const Json& body, int* number) {
    int64_t n = 1;
    if (auto it = body.find("file_num"); it != body.end()) {
        auto v = json_to_int(*it);
        if (!v) throw BadRequest("Ventana inválida: \"file_num\" debe ser 1 o 2.");
        n = *v;
    }
    if ((n != 1 && n != 2) || !state.file(static_cast<int>(n)).loaded()) return nullptr;
    *number = static_cast<int>(n);
    return &state.file(*number);
}

bool flag(const Json& body, const char* key) {
    auto it = body.find(key);
    return it == body.end() || json_truthy(*it);
}

}  // namespace

ActionReply api_exclude_row(AppState& state, const Json& body) {
    require_object(body);
    int n = 0;
    LoadedFile* loaded = window_of(state, body, &n);
    if (!loaded) return action_refused(json_error(400, "Archivo no cargado"));
    LoadedFile& f = *loaded;
    const CellTable* table = f.df();
    if (!table) throw std::runtime_error("la hoja actual no existe: " + f.current_sheet);
    const auto row = body.contains("row_index") ? json_to_int(body["row_index"]) : std::nullopt;
    if (!row || *row < 1 || static_cast<uint64_t>(*row) > table->row_count())
        throw BadRequest("Fila inválida: \"row_index\" debe ser una fila de la tabla, de 1 a " +
                         std::to_string(table->row_count()) + ".");
    const bool exclude = flag(body, "excluded");

    Json mapping = f.mapping.is_object() ? f.mapping : Json::object();
    std::vector<int64_t> rows;
    if (auto it = mapping.find("excluded_rows"); it != mapping.end() && it->is_array())
        for (const Json& v : *it)
            if (v.is_number_integer()) rows.push_back(v.get<int64_t>());
    const bool listed = std::find(rows.begin(), rows.end(), *row) != rows.end();
    if (exclude) {
        auto at = std::lower_bound(f.records.begin(), f.records.end(), *row,
                                   [](const MovementRecord& r, int64_t v) { return r.row_index < v; });
        const bool movement = at != f.records.end() && at->row_index == *row;
        if (!movement) throw BadRequest("La fila " + std::to_string(*row) + " no es un movimiento leído.");
        rows.push_back(*row);
    } else {
        if (!listed) throw BadRequest("La fila " + std::to_string(*row) + " no está excluida.");
        rows.erase(std::remove(rows.begin(), rows.end(), *row), rows.end());
    }
    std::sort(rows.begin(), rows.end());
    if (rows.empty()) mapping.erase("excluded_rows");
    else mapping["excluded_rows"] = rows;
    // Read again as a change of mapping: the records, the report and the
    // matches of both windows follow.
    ActionReply done = api_set_mapping(state, Json{{"file_num", n}, {"mapping", std::move(mapping)}});
    if (done.record) {
        done.record->action = exclude ? "Exclusión de una línea" : "Línea incluida de nuevo";
        done.record->params = Json{{"ventana", n}, {"fila", *row}};
    }
    return done;
}

ActionReply api_accept_reading(AppState& state, const Json& body) {
    require_object(body);
    int n = 0;
    LoadedFile* loaded = window_of(state, body, &n);
    if (!loaded || !loaded->reading.is_object()) return action_refused(json_error(400, "Archivo no cargado"));
    LoadedFile& f = *loaded;
    const bool accept = flag(body, "accepted");
    if (!f.mapping.is_object()) f.mapping = Json::object();
    if (accept) f.mapping["reading_accepted"] = reading_fingerprint(f.reading);
    else f.mapping.erase("reading_accepted");
    f.reading["accepted"] = accept;
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    w.key("success").boolean(true);
    w.key("reading").value(f.reading);
    w.end_object();

    // The mapping is saved with the acceptance; the records stay as they are.
    ActionRecord record;
    record.action = accept ? "Lectura aceptada" : "Aceptación de la lectura retirada";
    record.reread = n == 1 ? Window::ledger : Window::statement;
    record.params = Json{{"ventana", n}, {"movimientos", f.records.size()}, {"estado", f.reading.value("status", "")}};
    return action_done(json_reply(std::move(out)), std::move(record));
}

}  // namespace recon
