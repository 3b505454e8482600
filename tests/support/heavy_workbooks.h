// Workbooks that cost the program real work or attack its limits, written by
// the tests themselves: a long ledger, and packages whose parts inflate far
// beyond their size or nest without end.
#pragma once

#include <zip.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/workbook_files.h"

namespace heavy_workbooks {

// A ZIP package of the parts, stored (method 0) or deflated at the fastest
// level, so that even parts of hundreds of megabytes are packed quickly.
inline std::string zip_parts(const workbook_files::Parts& parts, bool deflate) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_source_keep(out);
    zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &err);
    if (!za) throw std::runtime_error("zip_open_from_source failed");
    for (const auto& [name, content] : parts) {
        zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
        zip_int64_t idx = src ? zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE) : -1;
        if (idx < 0) {
            zip_source_free(src);
            zip_discard(za);
            throw std::runtime_error("zip_file_add failed");
        }
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 deflate ? 1 : 0);
    }
    if (zip_close(za) != 0) throw std::runtime_error("zip_close failed");
    zip_stat_t st;
    std::string bytes;
    if (zip_source_stat(out, &st) == 0 && zip_source_open(out) == 0) {
        bytes.resize(st.size);
        zip_int64_t n = zip_source_read(out, bytes.data(), bytes.size());
        bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
        zip_source_close(out);
    }
    zip_source_free(out);
    return bytes;
}

inline const char* const WORKBOOK_RELS =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/></Relationships>";

inline std::string workbook_part(const std::string& inside_sheets = "<sheet name=\"Hoja1\" sheetId=\"1\" r:id=\"rId1\"/>") {
    return std::string("<?xml version=\"1.0\"?><workbook xmlns=\"") + workbook_files::MAIN_NS + "\" xmlns:r=\"" +
           workbook_files::REL_NS + "\"><sheets>" + inside_sheets + "</sheets></workbook>";
}

// The parts of a one-sheet workbook, for tests that replace one of them.
inline workbook_files::Parts one_sheet_parts(const std::string& sheet_data) {
    return {{"xl/workbook.xml", workbook_part()},
            {"xl/_rels/workbook.xml.rels", WORKBOOK_RELS},
            {"xl/worksheets/sheet1.xml", workbook_files::worksheet_xml(sheet_data)}};
}

// A ledger sheet of `rows` movements (date, concept, voucher, amount) with
// inline strings, so that reading it takes a while; `deflate` packs it small.
inline std::string long_ledger(size_t rows, bool deflate = false) {
    std::string data = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Fecha</t></is></c>"
                       "<c r=\"B1\" t=\"inlineStr\"><is><t>Concepto</t></is></c>"
                       "<c r=\"C1\" t=\"inlineStr\"><is><t>Comprobante</t></is></c>"
                       "<c r=\"D1\" t=\"inlineStr\"><is><t>Importe</t></is></c></row>";
    data.reserve(rows * 200);
    for (size_t i = 0; i < rows; ++i) {
        const std::string r = std::to_string(i + 2);
        data += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>" + std::to_string(1 + i % 28) +
                "/09/2025</t></is></c><c r=\"B" + r + "\" t=\"inlineStr\"><is><t>Movimiento " + r +
                "</t></is></c><c r=\"C" + r + "\"><v>" + std::to_string(10000 + i) + "</v></c><c r=\"D" + r +
                "\"><v>" + std::to_string(1000 + i % 5000) + ".25</v></c></row>";
    }
    return zip_parts(one_sheet_parts(data), deflate);
}

// Sets the uncompressed size recorded for every entry, in the local and the
// central headers, to `size`: the package then claims its parts are small.
inline std::string with_declared_sizes(std::string zip, uint32_t size) {
    auto put = [&](size_t at) { std::memcpy(zip.data() + at, &size, 4); };
    for (size_t i = 0; i + 46 <= zip.size(); ++i) {
        if (std::memcmp(zip.data() + i, "PK\x03\x04", 4) == 0) put(i + 22);
        else if (std::memcmp(zip.data() + i, "PK\x01\x02", 4) == 0) put(i + 24);
    }
    return zip;
}

// Sets the sizes recorded for the entry `name`, in its local and central
// headers: the package then claims that part is `size` bytes, packed into
// `packed`.
inline std::string with_part_sizes(std::string zip, const std::string& name, uint32_t size, uint32_t packed) {
    auto put = [&](size_t at, uint32_t v) { std::memcpy(zip.data() + at, &v, 4); };
    auto u16 = [&](size_t at) {
        return static_cast<size_t>(static_cast<unsigned char>(zip[at]) | static_cast<unsigned char>(zip[at + 1]) << 8);
    };
    for (size_t i = 0; i + 46 <= zip.size(); ++i) {
        if (std::memcmp(zip.data() + i, "PK\x03\x04", 4) == 0 && u16(i + 26) == name.size() &&
            zip.compare(i + 30, name.size(), name) == 0) {
            put(i + 18, packed);
            put(i + 22, size);
        } else if (std::memcmp(zip.data() + i, "PK\x01\x02", 4) == 0 && u16(i + 28) == name.size() &&
                   zip.compare(i + 46, name.size(), name) == 0) {
            put(i + 20, packed);
            put(i + 24, size);
        }
    }
    return zip;
}

}  // namespace heavy_workbooks
