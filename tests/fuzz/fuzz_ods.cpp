// Arbitrary bytes through the OpenDocument (.ods) reader and the reading rules that turn
// its grids into tables. Refusing the input with std::runtime_error is fine;
// any other exception, a crash or a sanitizer report is a finding.
//
// Mutated ZIP data almost never gets past the archive's checksums, so an
// input whose first byte is odd is taken as package parts instead: the rest,
// split at "|||", is content.xml and styles.xml, packed here with the
// spreadsheet's mimetype. Other inputs are passed on unchanged as a whole
// package.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/ods_reader.h"
#include "workbook/raw_sheet.h"
#include "zip_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string package;
    if (!input.empty() && (input[0] & 1)) {
        std::vector<std::string> pieces = fuzz::split_parts(input.substr(1), 2);
        std::vector<std::pair<std::string, std::string>> parts = {
            {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", pieces[0]}};
        if (!pieces[1].empty()) parts.emplace_back("styles.xml", pieces[1]);
        package = fuzz::pack_stored_zip(parts);
        input = package;
    }
    try {
        for (const recon::RawSheet& sheet : recon::read_ods_sheets(input)) {
            recon::CellTable table = recon::build_cell_table(sheet);
            (void)table;
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
