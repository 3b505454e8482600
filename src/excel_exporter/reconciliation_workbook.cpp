/*
 * Builds the reconciliation report as an XLSX workbook and returns its bytes. Both public
 * overloads create a workbook, fill it through write_report and serialise it; the one given a
 * working paper writes that sheet first, because sheets appear in the order they are added.
 * write_report then adds the summary, a detail sheet for each record list, the matches and the
 * pending items, and sets the print layout of each sheet right after writing it. Rows and columns
 * are 0-based here, and a sheet is filled from top to bottom because the writer throws on a return
 * to an earlier row.
 */
#include "excel_exporter/reconciliation_workbook.h"

#include <cstdlib>

#include "excel_exporter/detail_sheet.h"
#include "excel_exporter/matches_sheet.h"
#include "excel_exporter/page_setup.h"
#include "excel_exporter/report_writer.h"
#include "excel_exporter/xlsx_text.h"
#include "program_version.h"

namespace recon {

namespace {

// Titles must differ within a workbook even when case is ignored: add_sheet throws on a repeat.
const std::string SUMMARY_SHEET_TITLE = "Resumen Conciliación";
const std::string PENDING_SHEET_TITLE = "Pendientes y Diferencias";


// Subtracts the smaller from the larger, so 117 and 120 give 3 in either order. It serves the
// record counts; the differences in amount come from the summary as they are.
int64_t abs_difference(int64_t a, int64_t b) { return a > b ? a - b : b - a; }

// One body row of the summary's first table (rows 5 to 7).
void write_totals_row(ReportSheet& sheet, uint32_t row, const std::string& label, double amount, int64_t count,
                      const std::string& comment, Fill fill) {
    // The styles build on one another: the amount copies the bold label style, while the count and
    // the comment keep the regular font.
    const CellStyle cell{fill, Font::regular_font, Border::thin_border};
    CellStyle label_style = cell;
    label_style.font = Font::regular_bold;
    CellStyle amount_style = label_style;
    amount_style.number_format = NumberFormat::curr_format;
    amount_style.align = HAlign::right;
    CellStyle count_style = cell;
    count_style.align = HAlign::center;
    write_text(sheet, row, 0, label, label_style);
    write_real(sheet, row, 1, amount, amount_style);
    write_integer(sheet, row, 2, count, count_style);
    write_text(sheet, row, 3, comment, cell);
}

// One body row of the summary's second table (rows 11 to 15).
void write_status_row(ReportSheet& sheet, uint32_t row, const std::string& label, double amount, double fraction,
                      int64_t count, Fill fill, bool net_row) {
    // The net row is bold black in all four cells. The other rows set only the label and the
    // amount in bold, through label_style.
    const CellStyle cell{fill, net_row ? Font::black_bold : Font::regular_font, Border::thin_border};
    CellStyle label_style = cell;
    if (!net_row) label_style.font = Font::regular_bold;
    CellStyle amount_style = label_style;
    amount_style.number_format = NumberFormat::curr_format;
    amount_style.align = HAlign::right;
    CellStyle pct_style = cell;
    pct_style.number_format = NumberFormat::pct_format;
    pct_style.align = HAlign::center;
    CellStyle count_style = cell;
    count_style.align = HAlign::center;
    write_text(sheet, row, 0, label, label_style);
    write_real(sheet, row, 1, amount, amount_style);
    // The net row ignores fraction and writes a 0, shown as 0.0%, so the cell still carries its
    // fill and border.
    if (net_row)
        write_integer(sheet, row, 2, 0, pct_style);
    else
        write_real(sheet, row, 2, fraction, pct_style);
    write_integer(sheet, row, 3, count, count_style);
}

// The parameter is an array of exactly four, matching the loop and the four columns. Callers must
// give all four texts, since a shorter list would leave null pointers in the array.
void write_header_row(ReportSheet& sheet, uint32_t row, Fill fill, const char* const (&texts)[4]) {
    CellStyle header{fill, Font::white_bold};
    header.align = HAlign::center;
    header.vertical_center = true;
    set_row_height(sheet, row, 24);
    for (uint16_t c = 0; c < 4; ++c) write_text(sheet, row, c, texts[c], header);
}

// Fills the sheet downwards: title and subtitle in rows 0 and 1, the totals table from row 3, the
// status table from row 9 and the metrics from row 17. The amounts are taken ready from the
// summary; only the count differences and the percentage fractions are worked out here.
void write_summary_sheet(ReportWorkbook& book, const ReconciliationSummary& s, const std::string& label1,
                         const std::string& label2) {
    ReportSheet& sheet = add_sheet(book, SUMMARY_SHEET_TITLE);

    CellStyle title{Fill::none, Font::title_font};
    title.vertical_center = true;
    CellStyle subtitle{Fill::none, Font::subtitle_font};
    subtitle.vertical_center = true;
    set_row_height(sheet, 0, 28);
    merge_text(sheet, 0, 0, 3, "INFORME EJECUTIVO DE CONCILIACIÓN", title);
    set_row_height(sheet, 1, 18);
    merge_text(sheet, 1, 0, 3, "Cruce integral entre: " + label1 + " vs. " + label2, subtitle);

    write_header_row(sheet, 3, Fill::navy_header,
                     {"Concepto General", "Importe (ARS)", "Cant. Registros", "Comentarios"});
    const std::string loaded = "Total consolidado de movimientos cargados";
    write_totals_row(sheet, 4, "TOTAL " + utf8_upper(label1), s.total_amount_1, s.total_records_1, loaded,
                     Fill::none);
    write_totals_row(sheet, 5, "TOTAL " + utf8_upper(label2), s.total_amount_2, s.total_records_2, loaded,
                     Fill::none);
    write_totals_row(sheet, 6, "DIFERENCIA BRUTA A CONCILIAR", s.gross_difference,
                     abs_difference(s.total_records_1, s.total_records_2),
                     "Diferencia algebraica antes del cruce analítico", Fill::yellow_soft);

    write_header_row(sheet, 9, Fill::dark_header,
                     {"Estado de las Partidas", "Importe (ARS)", "% Efectividad", "Cant. Comprobantes"});
    // The summary holds percentages from 0 to 100, but Excel's percent format multiplies by 100
    // itself. So 87.5 is written as 0.875 and shows as 87.5%.
    write_status_row(sheet, 10, "Conciliado en " + label1, s.matched_amount_1, s.percentage_matched_1 / 100.0,
                     s.matched_records_1, Fill::green_soft, false);
    write_status_row(sheet, 11, "Conciliado en " + label2, s.matched_amount_2, s.percentage_matched_2 / 100.0,
                     s.matched_records_2, Fill::green_soft, false);
    // The pending share is what the matched share leaves: with 87.5 matched, (100 - 87.5) / 100
    // gives 0.125, shown as 12.5%.
    write_status_row(sheet, 12, "Pendiente en " + label1, s.pending_amount_1,
                     (100.0 - s.percentage_matched_1) / 100.0, s.pending_records_1, Fill::yellow_soft, false);
    write_status_row(sheet, 13, "Pendiente en " + label2, s.pending_amount_2,
                     (100.0 - s.percentage_matched_2) / 100.0, s.pending_records_2, Fill::yellow_soft, false);
    write_status_row(sheet, 14, "DIFERENCIA NETA PENDIENTE", s.pending_difference, 0.0,
                     abs_difference(s.pending_records_1, s.pending_records_2), Fill::red_soft, true);

    write_text(sheet, 17, 0, "MÉTRICAS DEL PROCESO DE CONCILIACIÓN", CellStyle{Fill::none, Font::title_font});
    const CellStyle metric_label{Fill::none, Font::regular_bold, Border::thin_border};
    const CellStyle metric_value{Fill::none, Font::regular_font, Border::thin_border};
    write_text(sheet, 18, 0, "Total de Grupos Conciliados (Cruces)", metric_label);
    write_integer(sheet, 18, 1, s.total_groups, metric_value);
    write_text(sheet, 19, 0, "Condición de Conciliación Manual", metric_label);
    write_text(sheet, 19, 1, "Estricta: Sumatoria seleccionada igual a cero ($0.00 diferencia)", metric_value);
    write_text(sheet, 20, 0, "Criterio Automático Principal", metric_label);
    write_text(sheet, 20, 1, "Importe exacto y cercanía de fecha (con comprobante cuando existe)", metric_value);
    write_text(sheet, 21, 0, "Versión del programa", metric_label);
    write_text(sheet, 21, 1, std::string("Conciliador contable y bancario ") + PROGRAM_VERSION, metric_value);

    // These widths are fixed. A merged text counts with its full length in its first column, so
    // auto-fitting would size column A by the long subtitle.
    set_column_width(sheet, 0, 38);
    set_column_width(sheet, 1, 24);
    set_column_width(sheet, 2, 20);
    set_column_width(sheet, 3, 48);
}

// Lists the pending records of both sides under one header row, those of records1 first. When
// nothing is pending, the sheet holds just its header.
void write_pending_sheet(ReportWorkbook& book, const RecordList& records1, const RecordList& records2,
                         const std::string& label1, const std::string& label2) {
    ReportSheet& sheet = add_sheet(book, PENDING_SHEET_TITLE);
    const char* headers[] = {"Origen / Archivo",      "Fecha",         "Nro. Comprobante / Ref",
                             "Concepto / Descripción", "Importe (ARS)", "Estado / Explicación"};
    CellStyle header{Fill::navy_header, Font::white_bold};
    header.align = HAlign::center;
    header.vertical_center = true;
    header.wrap = true;
    set_row_height(sheet, 0, 26);
    for (uint16_t c = 0; c < std::size(headers); ++c) write_text(sheet, 0, c, headers[c], header);

    // Shared by both write_window calls through the reference capture, so the second list
    // continues directly below the first. With three pending records in records1, they take rows 1
    // to 3 and records2 starts at row 4.
    uint32_t row = 1;
    auto write_window = [&](const RecordList& records, const std::string& own, const std::string& other,
                            Fill fill) {
        const CellStyle line{fill, Font::regular_font, Border::thin_border};
        CellStyle left = line;
        left.align = HAlign::left;
        CellStyle centred = line;
        centred.align = HAlign::center;
        CellStyle amount = line;
        amount.align = HAlign::right;
        amount.number_format = NumberFormat::curr_format;
        const std::string explanation = "Partida registrada en " + own + " sin contrapartida en " + other;
        for (const auto& r : records) {
            // A skipped record does not advance row, so the listing has no gaps.
            if (r.status != STATUS_PENDING) continue;
            write_text(sheet, row, 0, own, left);
            write_text(sheet, row, 1, text_or_hyphen(r.date_display), centred);
            write_text(sheet, row, 2, text_or_hyphen(r.ref), centred);
            write_text(sheet, row, 3, text_or_hyphen(r.concept_), left);
            write_real(sheet, row, 4, r.abs_amount, amount);
            write_text(sheet, row, 5, explanation, left);
            ++row;
        }
    };
    // The labels swap places in the second call, because each explanation names the record's own
    // side first and the side lacking a counterpart second. The fill tells the two lists apart.
    write_window(records1, label1, label2, Fill::yellow_soft);
    write_window(records2, label2, label1, Fill::red_soft);

    // Must follow the last row, as it works from the text lengths noted during writing. The header
    // counts too: a longest text of 20 gives 23, one of 5 is raised to 14 and one of 60 is cut to
    // 55.
    auto_fit_columns(sheet, 3, 14, 55, false);
}

}  // namespace

namespace {

// A sheet whose first row holds its column titles: that row stays in view
// and is printed on every page.
void titled_rows(ReportSheet& sheet) {
    freeze_panes(sheet, 1, 0);
    PrintLayout layout;
    // Both ends are inclusive, so 0 to 0 repeats just the first row.
    layout.repeat_first = 0;
    layout.repeat_last = 0;
    set_print_layout(sheet, layout);
}

// Relies on each write function adding its sheet last: book.sheets.back() is then the sheet just
// written, and its layout has to be set before the next one is added.
void write_report(ReportWorkbook& book, const RecordList& records1, const RecordList& records2,
                  const ReconciliationSummary& summary, const std::string& label1, const std::string& label2) {
    // The lookups are used crosswise: the detail sheet of one list receives the lookup of the
    // other. Both must therefore exist before the first detail sheet is written.
    const RecordLookup lookup1 = make_record_lookup(records1);
    const RecordLookup lookup2 = make_record_lookup(records2);

    write_summary_sheet(book, summary, label1, label2);
    // The default layout repeats no rows, as the summary has several tables and no single title
    // row.
    set_print_layout(book.sheets.back(), PrintLayout{});
    const auto [title1, title2] = detail_sheet_titles(label1, label2);
    write_detail_sheet(book, title1, records1, lookup2);
    titled_rows(book.sheets.back());
    write_detail_sheet(book, title2, records2, lookup1);
    titled_rows(book.sheets.back());
    write_matches_sheet(book, records1, records2, label1, label2);
    titled_rows(book.sheets.back());
    write_pending_sheet(book, records1, records2, label1, label2);
    titled_rows(book.sheets.back());
}

}  // namespace

std::string generate_reconciliation_excel(const RecordList& records1, const RecordList& records2,
                                          const ReconciliationSummary& summary, const std::string& label1,
                                          const std::string& label2) {
    // The workbook is local, so if a step throws, its destructor still closes it and releases its
    // file.
    ReportWorkbook book;
    write_report(book, records1, records2, summary, label1, label2);
    return serialise_workbook(book);
}

std::string generate_reconciliation_excel(const RecordList& records1, const RecordList& records2,
                                          const ReconciliationSummary& summary, const std::string& label1,
                                          const std::string& label2, const WorkingPaper& paper,
                                          const PaperHeading& heading) {
    ReportWorkbook book;
    // Comes before write_report so that the paper is the first sheet. write_report changes the
    // layout of its own sheets only, so the paper's stays as it was left here.
    write_working_paper_sheet(book, paper, heading);
    write_report(book, records1, records2, summary, label1, label2);
    return serialise_workbook(book);
}

}  // namespace recon
