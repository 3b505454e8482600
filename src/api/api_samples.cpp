/*
 * Loads the example ledger and bank workbooks into the two windows, as if the user had picked
 * them. Each file is read into memory once, and those same bytes feed the hash, the sheet reader
 * and the source kept in the action record. Column detection runs on the first sheet, and its
 * mapping then drives the reading of that sheet into records. The application state is changed
 * only after both windows have been built, so an exception on either file leaves the windows and
 * matches as they were.
 */
#include <fstream>
#include <memory>
#include <sstream>

#include "reconciler/summary.h"
#include "api/api.h"
#include "api/json_writer.h"
#include "crear_ejemplos_prueba/samples.h"
#include "intake/column_mapping.h"
#include "intake/prepare_records.h"
#include "intake/sheet_reading.h"
#include "session/file_hash.h"
#include "workbook/workbook_reader.h"
#include "workbook/utf8_path.h"

namespace fs = std::filesystem;

namespace recon {

namespace {

std::shared_ptr<const std::string> file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    // A failed open sets the fail bit without end-of-file and throws. An empty file sets the fail
    // bit on ss alone, so it passes and gives an empty string.
    if (!in && !in.eof()) throw std::runtime_error("no se pudo leer " + utf8_text(p));
    return std::make_shared<const std::string>(std::move(ss).str());
}

// The sample file read as a window; `source` gets its bytes and their hash.
LoadedFile load_sample_file(const fs::path& path, const std::string& name, Window window, WindowSource& source) {
    source.bytes = file_bytes(path);
    source.sha256 = sha256_hex(*source.bytes);
    LoadedFile f;
    f.filename = name;
    f.sheets = read_excel_file(*source.bytes, utf8_text(path));
    if (f.sheets.empty()) throw std::runtime_error("el archivo de ejemplo no tiene hojas: " + utf8_text(path));
    // Taking the front sheet relies on the emptiness check just above.
    f.current_sheet = f.sheets.sheets.front().first;
    const CellTable& table = f.sheets.sheets.front().second;
    f.mapping = detect_column_mappings(table);
    SheetReading reading = reread_sheet(table, f.mapping, std::nullopt, name, window, nlohmann::ordered_json());
    f.records = std::move(reading.records);
    f.reading = std::move(reading.report);
    return f;
}

}  // namespace

ActionReply api_load_sample(AppState& state, const fs::path& base_dir) {
    const fs::path ledger = base_dir / SAMPLE_LEDGER_NAME;
    const fs::path bank = base_dir / SAMPLE_BANK_NAME;
    // One absent file is enough to run the generator for the folder.
    if (!fs::exists(ledger) || !fs::exists(bank)) generate_samples(base_dir);

    // Both windows are built before either is stored.
    ActionRecord record;
    record.action = "Carga de los archivos de ejemplo";
    record.windows_dropped = true;
    record.matches_reset = true;
    WindowSource source1, source2;
    LoadedFile f1 = load_sample_file(ledger, SAMPLE_LEDGER_NAME, Window::ledger, source1);
    LoadedFile f2 = load_sample_file(bank, SAMPLE_BANK_NAME, Window::statement, source2);
    record.files = {{Window::ledger, std::move(source1)}, {Window::statement, std::move(source2)}};
    state.file1 = std::move(f1);
    state.file2 = std::move(f2);
    // Existing matches refer to records of the windows just replaced, so they are dropped along
    // with them.
    state.reset_all_matches();
    state.window_replaced(1);
    state.window_replaced(2);
    // The summary reads from state because f1 and f2 have been moved from by now.
    record.summary = compute_summary(state.file1.records, state.file2.records, SAMPLE_LEDGER_NAME, SAMPLE_BANK_NAME);

    std::string out;
    JsonWriter w(out);
    w.begin_object();
    w.key("success").boolean(true);
    w.key("message").string("Archivos de ejemplo cargados con éxito.");
    w.key("summary");
    write_summary(w, *record.summary);
    w.end_object();
    return action_done(json_reply(std::move(out)), std::move(record));
}

}  // namespace recon
