/*
 * Turns a PDF, given as bytes or as a path, into sheets. The document is opened first, and a
 * usable table from its rulings ends the work with one sheet. Failing that, the statement lines
 * are parsed into a state that serves twice: the section sheets are built from it, and so is the
 * error message when there are none.
 */
#include "pdf_extractor/pdf_extractor.h"

#include <stdexcept>

#include "pdf_extractor/pdf_document.h"
#include "pdf_extractor/pdf_tables.h"
#include "pdf_extractor/pdf_text_lines.h"

namespace recon {

namespace {

SheetSet extract_from(const PdfDocument& doc) {
    SheetSet out;
    if (std::optional<CellTable> grid = extract_tables_mode(doc)) {
        out.sheets.emplace_back(DEFAULT_PDF_SHEET, std::move(*grid));
        return out;
    }
    LineParserState state = read_statement_lines(doc);
    out.sheets = build_section_tables(state);
    if (out.sheets.empty()) throw std::runtime_error(no_movements_message(state));
    return out;
}

}  // namespace

SheetSet extract_pdf_data(std::string_view bytes) { return extract_from(open_pdf(bytes)); }

SheetSet extract_pdf_data_path(const std::string& path) { return extract_from(open_pdf_file(path)); }

}  // namespace recon
