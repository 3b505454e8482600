/*
 * Bytes recognised as PDF go to the extractor without the filename; all others go to
 * read_excel_file with it.
 */
#include "state/window_file.h"

#include "pdf_extractor/pdf_extractor.h"
#include "workbook/workbook_format.h"
#include "workbook/workbook_reader.h"

namespace recon {

SheetSet read_window_file(std::string_view bytes, const std::string& filename) {
    return is_pdf_content(bytes) ? extract_pdf_data(bytes) : read_excel_file(bytes, filename);
}

}  // namespace recon
