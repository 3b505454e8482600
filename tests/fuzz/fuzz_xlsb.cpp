// Arbitrary bytes through the binary .xlsb (ZIP + BIFF12) reader and the
// reading rules that turn its grids into tables. Refusing the input with
// std::runtime_error is fine; any other exception, a crash or a sanitizer
// report is a finding.
//
// Mutated ZIP data almost never gets past the archive's checksums, so the
// record parsers would hardly be reached. An input whose first byte is odd
// is therefore taken as package parts instead: the rest, split at "|||",
// is the worksheet, the shared strings and the workbook part (missing ones
// get a valid default), packed into a ZIP here. Other inputs are passed on
// unchanged as a whole package.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/raw_sheet.h"
#include "workbook/xlsb_reader.h"
#include "zip_pack.h"

namespace {

const char* const RELS =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.bin\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.bin\"/></Relationships>";

// BrtBundleSh for sheet "S" with relationship "rId1".
std::string default_workbook() {
    std::string data = std::string(8, '\0');
    const char16_t* rid = u"rId1";
    data += std::string("\x04\0\0\0", 4);
    for (int i = 0; i < 4; ++i) data += {static_cast<char>(rid[i]), '\0'};
    data += std::string("\x01\0\0\0S\0", 6);
    return std::string("\x9C\x01", 2) + static_cast<char>(data.size()) + data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string package;
    if (!input.empty() && (input[0] & 1)) {
        std::vector<std::string> pieces = fuzz::split_parts(input.substr(1), 3);
        if (pieces[2].empty()) pieces[2] = default_workbook();
        package = fuzz::pack_stored_zip({{"xl/worksheets/sheet1.bin", pieces[0]},
                                         {"xl/sharedStrings.bin", pieces[1]},
                                         {"xl/workbook.bin", pieces[2]},
                                         {"xl/_rels/workbook.bin.rels", RELS}});
        input = package;
    }
    try {
        for (const recon::RawSheet& sheet : recon::read_xlsb_sheets(input)) {
            recon::CellTable table = recon::build_cell_table(sheet);
            (void)table;
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
