/*
 * Builds Excel downloads from what the state already holds, without changing it. One handler puts
 * both windows, their summary and the working paper into a single workbook; the other writes just
 * the window named in the query. Both answer a 400 page when there is nothing to write, before a
 * workbook is generated.
 */
#include "reconciler/summary.h"
#include "api/api.h"
#include "api/api_month_close.h"
#include "api/export_names.h"
#include "api/request_fields.h"
#include "excel_exporter/reconciliation_workbook.h"
#include "excel_exporter/single_export.h"

namespace recon {

Reply api_export_excel(const AppState& state, const PaperFiles& files) {
    // One side with records is enough: the refusal needs both windows empty.
    if (state.file1.records.empty() && state.file2.records.empty()) return error_page(400, "No data to export");
    const std::string label1 = export_label(state.file1.filename, 1);
    const std::string label2 = export_label(state.file2.filename, 2);
    ReconciliationSummary summary = compute_summary(state.file1.records, state.file2.records, label1, label2);
    const WorkingPaper paper = state_working_paper(state);
    std::string bytes = generate_reconciliation_excel(state.file1.records, state.file2.records, summary, label1,
                                                      label2, paper, paper_heading(state, files));
    return download_reply(std::move(bytes), "Conciliacion_Contable_Bancaria.xlsx");
}

Reply api_export_single(const AppState& state, std::string_view query) {
    std::string raw = query_parameter(query, "file_num");
    if (raw.empty()) raw = "1";
    auto n = parse_decimal_int(raw);
    if (!n || (*n != 1 && *n != 2)) throw BadRequest("Ventana inexistente: file_num debe ser 1 o 2");
    const int window = static_cast<int>(*n);
    const LoadedFile& f = state.file(window);
    if (f.records.empty()) return error_page(400, "No hay datos para exportar en la Ventana " + std::to_string(window));

    // The generator gets Archivo_1 or Archivo_2 when the window has no name, while the download
    // name below is worked out from the stored name, even an empty one.
    const std::string name = f.filename.empty() ? "Archivo_" + std::to_string(window) : f.filename;
    std::string bytes = generate_single_file_excel(f.records, f.df(), name, "Ventana " + std::to_string(window));
    return download_reply(std::move(bytes), latin1_header_text(single_export_download_name(f.filename, window)));
}

}  // namespace recon
