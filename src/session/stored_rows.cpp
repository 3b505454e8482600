#include "session/stored_rows.h"

#include <cctype>
#include <future>
#include <stdexcept>

#include "pdf_extractor/pdf_extractor.h"
#include "intake/prepare_records.h"
#include "intake/sheet_reading.h"
#include "workbook/workbook_reader.h"

namespace recon {

namespace {

std::string json_array_text(const IdList& items) { return Json(items).dump(); }

IdList json_array_items(const std::string& text) {
    Json a = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!a.is_array()) throw std::runtime_error("lista guardada ilegible");
    return IdList(std::vector<Json>(std::make_move_iterator(a.begin()), std::make_move_iterator(a.end())));
}

bool is_pdf_name(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (auto& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".pdf";
}

LoadedFile rebuild_window(const StoredWindow& w) {
    LoadedFile f;
    f.filename = w.filename;
    if (!w.bytes) throw std::runtime_error("falta el archivo guardado de la ventana");
    f.sheets = read_window_file(*w.bytes, w.filename);
    if (f.sheets.empty()) throw std::runtime_error("el archivo «" + w.filename + "» ya no tiene hojas legibles");
    const CellTable* table = f.sheets.find(w.sheet);
    if (!table) throw std::runtime_error("el archivo «" + w.filename + "» no tiene la hoja «" + w.sheet + "»");
    f.current_sheet = w.sheet;
    f.mapping = Json::parse(w.mapping_json, nullptr, /*allow_exceptions=*/false);
    if (!f.mapping.is_object()) throw std::runtime_error("el mapeo guardado de «" + w.filename + "» es ilegible");
    restore_chosen_header_row(f);
    table = f.sheets.find(w.sheet);
    SheetReading reading = reread_sheet(*table, f.mapping, std::nullopt, f.filename, "A" + std::to_string(w.window),
                                        Json());
    f.records = std::move(reading.records);
    f.reading = std::move(reading.report);
    if (static_cast<int64_t>(f.records.size()) != w.record_count)
        throw std::runtime_error("el archivo «" + w.filename + "» da otra cantidad de movimientos que al guardarlo");
    return f;
}

}  // namespace

SheetSet read_window_file(std::string_view bytes, const std::string& filename) {
    return is_pdf_name(filename) ? extract_pdf_data(bytes) : read_excel_file(bytes, filename);
}

bool has_match_fields(const MovementRecord& r) {
    return r.status != STATUS_PENDING || r.match_id || !r.matched_with.empty() || !r.match_notes.empty();
}

StoredMatch stored_match(int window, size_t position, const MovementRecord& r) {
    StoredMatch m;
    m.window = window;
    m.position = static_cast<int64_t>(position);
    m.status = r.status;
    m.match_id = r.match_id;
    m.matched_with_json = json_array_text(r.matched_with);
    m.notes = r.match_notes.str();
    return m;
}

StoredGroup stored_group(const MatchGroup& g) {
    StoredGroup s;
    s.match_id = g.match_id;
    s.reason = g.reason.str();
    s.items_1_json = json_array_text(g.items_1);
    s.items_2_json = json_array_text(g.items_2);
    s.total_1 = g.total_1;
    s.total_2 = g.total_2;
    s.difference = g.difference;
    return s;
}

StoredWindow stored_window(const LoadedFile& f, int window, const WindowSource& source) {
    StoredWindow w;
    w.window = window;
    w.filename = f.filename;
    w.bytes = source.bytes;
    w.sha256 = source.sha256;
    w.sheet = f.current_sheet;
    w.mapping_json = f.stored_mapping_json();
    w.record_count = static_cast<int64_t>(f.records.size());
    return w;
}

SessionChange full_state_change(const AppState& state, const std::array<WindowSource, 2>& sources) {
    SessionChange c;
    c.drop_windows = true;
    c.reset_matches = true;
    for (int n = 1; n <= 2; ++n) {
        const LoadedFile& f = state.file(n);
        if (!f.loaded()) continue;
        c.windows.push_back(stored_window(f, n, sources[static_cast<size_t>(n - 1)]));
        for (size_t i = 0; i < f.records.size(); ++i)
            if (has_match_fields(f.records[i])) c.matches.push_back(stored_match(n, i, f.records[i]));
    }
    state.match_groups.for_each([&](const MatchGroup& g) { c.added_groups.push_back(stored_group(g)); });
    c.next_match_id = state.next_match_id;
    return c;
}

AppState rebuild_state(const SessionContents& contents) {
    AppState state;
    std::future<LoadedFile> second;
    if (contents.windows[1]) second = std::async(std::launch::async, rebuild_window, std::cref(*contents.windows[1]));
    if (contents.windows[0]) state.file1 = rebuild_window(*contents.windows[0]);
    if (second.valid()) state.file2 = second.get();

    for (const auto& m : contents.matches) {
        if (m.window != 1 && m.window != 2) throw std::runtime_error("fila de conciliación con ventana inválida");
        RecordList& records = state.file(m.window).records;
        if (m.position < 0 || static_cast<uint64_t>(m.position) >= records.size())
            throw std::runtime_error("una conciliación guardada señala un movimiento que no existe");
        MovementRecord& r = records[static_cast<size_t>(m.position)];
        r.status = m.status;
        r.match_id = m.match_id;
        r.matched_with = json_array_items(m.matched_with_json);
        r.match_notes = m.notes;
    }
    for (const auto& s : contents.groups) {
        MatchGroup g;
        g.match_id = s.match_id;
        g.reason = s.reason;
        g.items_1 = json_array_items(s.items_1_json);
        g.items_2 = json_array_items(s.items_2_json);
        g.total_1 = s.total_1;
        g.total_2 = s.total_2;
        g.difference = s.difference;
        state.match_groups.add(std::move(g));
    }
    if (contents.next_match_id < 1) throw std::runtime_error("contador de grupos guardado inválido");
    state.next_match_id = contents.next_match_id;
    return state;
}

}  // namespace recon
