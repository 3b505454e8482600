#include "reconciler/summary.h"
#include "api/api.h"
#include "api/json_writer.h"
#include "crear_ejemplos_prueba/samples.h"
#include "intake/column_mapping.h"
#include "intake/prepare_records.h"
#include "intake/sheet_reading.h"
#include "workbook/workbook_reader.h"
#include "workbook/utf8_path.h"

namespace fs = std::filesystem;

namespace recon {

namespace {

LoadedFile load_sample_file(const fs::path& path, const std::string& name, const std::string& prefix) {
    LoadedFile f;
    f.filename = name;
    f.sheets = read_excel_file_path(utf8_text(path));
    if (f.sheets.empty()) throw std::runtime_error("el archivo de ejemplo no tiene hojas: " + utf8_text(path));
    f.current_sheet = f.sheets.sheets.front().first;
    const CellTable& table = f.sheets.sheets.front().second;
    f.mapping = detect_column_mappings(table);
    SheetReading reading = reread_sheet(table, f.mapping, std::nullopt, name, prefix, nlohmann::ordered_json());
    f.records = std::move(reading.records);
    f.reading = std::move(reading.report);
    return f;
}

}  // namespace

Reply api_load_sample(AppState& state, const fs::path& base_dir) {
    const fs::path ledger = base_dir / SAMPLE_LEDGER_NAME;
    const fs::path bank = base_dir / SAMPLE_BANK_NAME;
    if (!fs::exists(ledger) || !fs::exists(bank)) generate_samples(base_dir);

    // Both windows are built before either is stored.
    LoadedFile f1 = load_sample_file(ledger, SAMPLE_LEDGER_NAME, "A1");
    LoadedFile f2 = load_sample_file(bank, SAMPLE_BANK_NAME, "A2");
    state.file1 = std::move(f1);
    state.file2 = std::move(f2);
    state.reset_all_matches();
    state.window_replaced(1);
    state.window_replaced(2);

    std::string out;
    JsonWriter w(out);
    w.begin_object();
    w.key("success").boolean(true);
    w.key("message").string("Archivos de ejemplo cargados con éxito.");
    w.key("summary");
    write_summary(w, compute_summary(state.file1.records, state.file2.records, SAMPLE_LEDGER_NAME, SAMPLE_BANK_NAME));
    w.end_object();
    return json_reply(std::move(out));
}

}  // namespace recon
