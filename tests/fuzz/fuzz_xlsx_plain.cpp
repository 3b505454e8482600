// The .xlsx reader scans worksheet rows and shared strings written in the
// plain form without building a document, and hands anything else to the
// XML parser. This target checks that both ways read the same: the input,
// split at "|||", is the content of <sheetData> and of <sst>; the package is
// read as it is, and again with a comment in front of each list, which the
// scan never takes, so the parser reads it. Both readings must give the same
// cells, texts and warnings, or both refuse the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/plain_list_scan.h"
#include "workbook/raw_sheet.h"
#include "workbook/xlsx_reader.h"
#include "zip_pack.h"

namespace {

const char* const MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Style 1 is a date, style 2 a time of day, style 0 general.
const char* const STYLES =
    "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"21\"/></cellXfs></styleSheet>";

std::string package(const std::string& rows, const std::string& items) {
    const std::string ns = std::string(" xmlns=\"") + MAIN_NS + "\" xmlns:r=\"" + REL_NS + "\"";
    return fuzz::pack_stored_zip({
        {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook" + ns +
                                "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
         "Target=\"sharedStrings.xml\"/>"
         "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
         "Target=\"styles.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?><worksheet" + ns + "><sheetData>" + rows +
                                         "</sheetData></worksheet>"},
        {"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst" + ns + ">" + items + "</sst>"},
        {"xl/styles.xml", STYLES},
    });
}

// Everything a reading gave, as one text, or "refused".
std::string reading(const std::string& bytes) {
    std::string out;
    try {
        for (const recon::RawSheet& sheet : recon::read_xlsx_sheets(bytes)) {
            out += "sheet " + sheet.name + "\n";
            for (const recon::RawCell& c : sheet.cells) {
                uint64_t bits = 0;
                std::memcpy(&bits, &c.number, sizeof bits);
                out += std::to_string(c.row) + "," + std::to_string(c.col) + " k" +
                       std::to_string(static_cast<int>(c.kind)) + " s" + std::to_string(static_cast<int>(c.style)) +
                       " b" + std::to_string(c.boolean) + " n" + std::to_string(bits);
                if (c.kind == recon::RawKind::text) out += " t[" + sheet.texts.at(c.text) + "]";
                out += "\n";
            }
            for (const recon::MergeRange& m : sheet.merges)
                out += "merge " + std::to_string(m.first_row) + "," + std::to_string(m.first_col) + "\n";
            for (const std::string& w : sheet.warnings) out += "warning " + w + "\n";
        }
    } catch (const std::runtime_error&) {
        // The parser's message depends on where it stopped, which the
        // comment in front may change.
        out = "refused";
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> pieces =
        fuzz::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 2);
    // Only a list the scan takes is read two ways; the other stays as it is
    // in both readings, since a comment may move where the parser stops.
    recon::PlainRowsScan rows;
    std::vector<std::string_view> texts;
    const bool rows_scanned = recon::scan_plain_rows(pieces[0], rows);
    const bool items_scanned = recon::scan_plain_string_items(pieces[1], texts);
    if (!rows_scanned && !items_scanned) return 0;
    const std::string scanned = reading(package(pieces[0], pieces[1]));
    const std::string parsed = reading(package(rows_scanned ? "<!---->" + pieces[0] : pieces[0],
                                               items_scanned ? "<!---->" + pieces[1] : pieces[1]));
    if (scanned != parsed) {
        std::fprintf(stderr, "plain scan:\n%s\nXML parser:\n%s\n", scanned.c_str(), parsed.c_str());
        std::abort();
    }
    return 0;
}
