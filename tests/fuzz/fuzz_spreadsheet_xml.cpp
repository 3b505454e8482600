// Arbitrary bytes through the Excel 2003 XML (SpreadsheetML) reader and the reading rules that turn
// its grids into tables. Refusing the input with std::runtime_error is fine;
// any other exception, a crash or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "workbook/spreadsheet_xml_reader.h"
#include "workbook/raw_sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        for (const recon::RawSheet& sheet : recon::read_spreadsheet_xml_sheets(bytes)) {
            recon::CellTable table = recon::build_cell_table(sheet);
            (void)table;
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
