// The long lists of a workbook's parts, cut in runs from their container,
// read without building a document when they are written in the plain form
// that spreadsheet programs write: a worksheet's rows as <row>, <c>, <v>
// and <f> elements, the shared strings as <si> items of one <t> each;
// without namespace prefixes, with attributes in double or single quotes,
// and no comments, processing instructions, CDATA sections, entity or
// character references (but in a formula, whose text is not read), carriage
// returns or other control characters. Anything else makes a scan give up,
// and the caller reads the run with the XML parser, which reads the plain
// form to the same texts.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace recon {

// Texts of a scan point into the scanned run; an absent attribute or
// element has a null data() (a present but empty one does not).
struct ScannedCell {
    std::string_view r, t, s;  // the first attribute of each local name
    std::string_view v;        // the text of the first <v> child
};

struct ScannedRow {
    std::string_view r;     // the row's r attribute
    uint32_t first_cell = 0;  // index of its first cell in the scan's cells
    uint32_t cell_count = 0;
};

struct PlainRowsScan {
    std::vector<ScannedRow> rows;
    std::vector<ScannedCell> cells;
};

// Scans `run` into `out` (cleared first); false when the run is not in the
// plain form, `out` then holds nothing of use.
bool scan_plain_rows(std::string_view run, PlainRowsScan& out);

// The text of each <si> item of `run` (its one <t> element's, or empty for
// an item without one) into `texts` (cleared first); false when the run is
// not in the plain form.
bool scan_plain_string_items(std::string_view run, std::vector<std::string_view>& texts);

}  // namespace recon
