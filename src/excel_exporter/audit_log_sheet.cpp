/*
 * Builds the audit log sheet in memory: a header row, then one row for each entry in the order
 * received, with no sorting or filtering. Parameters, results and hashes pass through a length
 * limit before they are written, and the finished workbook is returned as bytes.
 */
#include "excel_exporter/audit_log_sheet.h"

#include <iterator>

#include "excel_exporter/report_styles.h"
#include "excel_exporter/report_writer.h"
#include "workbook/unicode_text.h"

namespace recon {

namespace {

// A cell holds at most 32,767 characters; longer texts are cut at a code
// point boundary and marked.
std::string cell_text(const std::string& text) {
    // Compared with a size in bytes, which is never less than the number of characters, so
    // accented text may be cut earlier than needed. The gap up to 32,767 leaves room for the
    // marker.
    constexpr size_t LIMIT = 32000;
    if (text.size() <= LIMIT) return text;
    return std::string(utf8_prefix(text, LIMIT)) + " …(recortado)";
}

}  // namespace

std::string generate_audit_log_excel(const std::vector<AuditLogRow>& rows) {
    ReportWorkbook book;
    ReportSheet& sheet = add_sheet(book, "Bitácora");
    const char* headers[] = {"N°", "Fecha y hora (UTC)", "Acción", "Parámetros", "Resultado", "Huellas de archivos",
                             "Origen"};
    CellStyle header{Fill::navy_header, Font::white_bold};
    header.align = HAlign::center;
    header.vertical_center = true;
    for (uint16_t c = 0; c < std::size(headers); ++c) write_text(sheet, 0, c, headers[c], header);

    const CellStyle line{Fill::none, Font::regular_font, Border::thin_border};
    CellStyle wrapped = line;
    wrapped.wrap = true;
    uint32_t row = 1;
    for (const auto& r : rows) {
        // Stored entries number from 1; an entry still at 0 shows "sin guardar" in place of a
        // number.
        if (r.seq > 0)
            write_integer(sheet, row, 0, r.seq, line);
        else
            write_text(sheet, row, 0, "sin guardar", line);
        write_text(sheet, row, 1, r.time, line);
        write_text(sheet, row, 2, r.action, line);
        write_text(sheet, row, 3, cell_text(r.params), wrapped);
        write_text(sheet, row, 4, cell_text(r.result), wrapped);
        write_text(sheet, row, 5, cell_text(r.hashes), wrapped);
        write_text(sheet, row, 6, r.origin.empty() ? "esta conciliación" : "importada (SHA-256 " + r.origin + ")",
                   wrapped);
        ++row;
    }
    auto_fit_columns(sheet, 2, 7, 60, false);
    // Keeps the header row in view while scrolling.
    freeze_panes(sheet, 1, 0);
    return serialise_workbook(book);
}

}  // namespace recon
