#include "pdf_extractor/pdf_extractor.h"

#include <stdexcept>

#include "pdf_extractor/pdf_document.h"
#include "pdf_extractor/pdf_tables.h"
#include "pdf_extractor/pdf_text_lines.h"

namespace recon {

namespace {

const char* const NO_MOVEMENTS_MESSAGE =
    "No se pudieron detectar movimientos tabulares en el PDF. "
    "Verifique que el archivo contenga texto seleccionable.";

SheetSet extract_from(const PdfDocument& doc) {
    std::optional<CellTable> table = extract_tables_mode(doc);
    if (!table) table = extract_lines_mode(doc);
    if (!table || table->row_count() == 0) throw std::runtime_error(NO_MOVEMENTS_MESSAGE);
    SheetSet out;
    out.sheets.emplace_back("Movimientos_PDF", std::move(*table));
    return out;
}

}  // namespace

SheetSet extract_pdf_data(std::string_view bytes) { return extract_from(open_pdf(bytes)); }

SheetSet extract_pdf_data_path(const std::string& path) { return extract_from(open_pdf_file(path)); }

}  // namespace recon
