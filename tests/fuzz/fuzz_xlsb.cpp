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
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/raw_sheet.h"
#include "workbook/xlsb_reader.h"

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

std::string pack(const std::vector<std::pair<std::string, std::string>>& parts) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!src) return {};
    zip_source_keep(src);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    if (!za) {
        zip_source_free(src);
        zip_source_free(src);
        return {};
    }
    for (const auto& [name, content] : parts) {
        zip_source_t* s = zip_source_buffer(za, content.data(), content.size(), 0);
        zip_int64_t idx = s ? zip_file_add(za, name.c_str(), s, ZIP_FL_OVERWRITE) : -1;
        if (idx < 0) {
            if (s) zip_source_free(s);
            continue;
        }
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    }
    std::string out;
    if (zip_close(za) == 0 && zip_source_open(src) == 0) {
        char buf[1 << 14];
        zip_int64_t n;
        while ((n = zip_source_read(src, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        zip_source_close(src);
    } else {
        zip_discard(za);
    }
    zip_source_free(src);
    zip_error_fini(&err);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string package;
    if (!input.empty() && (input[0] & 1)) {
        std::vector<std::string> pieces;
        std::string_view rest = input.substr(1);
        for (size_t at; pieces.size() < 2 && (at = rest.find("|||")) != std::string_view::npos;) {
            pieces.emplace_back(rest.substr(0, at));
            rest = rest.substr(at + 3);
        }
        pieces.emplace_back(rest);
        pieces.resize(3);
        if (pieces[2].empty()) pieces[2] = default_workbook();
        package = pack({{"xl/worksheets/sheet1.bin", pieces[0]},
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
