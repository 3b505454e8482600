// Files that the workbook reader tests write for themselves: a scratch
// directory under the build tree, reading bytes back, and small ZIP packages
// assembled from literal parts.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "workbook/cell_table.h"

namespace workbook_files {

// Text form of a cell, "~" for a missing one.
inline std::string cell_text(const recon::CellValue& v) { return recon::is_missing(v) ? "~" : recon::text_form(v); }

// Every stored cell of a column as cell_text.
inline std::vector<std::string> column_texts(const recon::CellTable& t, size_t col) {
    // Missing cells are kept as "~" instead of being skipped, so entry r of the result is row r of
    // the table and the length equals the row count.
    std::vector<std::string> out;
    for (size_t r = 0; r < t.row_count(); ++r) out.push_back(cell_text(t.raw_cell(r, col)));
    return out;
}


// A directory of its own for the running test, emptied when the test first
// asks for it.
inline std::filesystem::path scratch_dir() {
    // Holds the name of the last test that had its directory emptied. Later calls within that test
    // find the same name and leave alone the files already written there.
    static std::string emptied_for;
    // The test info is null while no test is running, so this can only be called from inside a
    // test body or fixture.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized tests have slashes in their names; "Inst/Suite.Case/0" becomes
    // "Inst_Suite.Case_0", which keeps every scratch directory exactly one level below test_tmp.
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    std::filesystem::path dir = std::filesystem::path(BINARY_DIR) / "test_tmp" / name;
    if (emptied_for != name) {
        std::filesystem::remove_all(dir);
        emptied_for = name;
    }
    // Runs on every call, since the directory is gone after the removal above; an existing
    // directory is no error.
    std::filesystem::create_directories(dir);
    return dir;
}

// Binary mode keeps ZIP bytes unchanged on every platform. A path that can't be opened gives an
// empty string, not an exception.
inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

using Parts = std::vector<std::pair<std::string, std::string>>;

// A ZIP package holding the given parts, as bytes.
inline std::string make_zip(const Parts& parts) {
    // Each call within a test reuses this one path, so the next package replaces the file; callers
    // keep the returned bytes.
    std::filesystem::path path = scratch_dir() / "package.zip";
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) throw std::runtime_error("zip_open failed");
    for (const auto& [name, content] : parts) {
        // The final 0 leaves the buffer with the caller, and libzip reads it only at zip_close.
        // The strings in parts therefore have to outlive the loop, which is why it binds by
        // reference.
        zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
        // A repeated part name replaces the earlier entry. Once added, the source belongs to the
        // archive; only after a failure must it be freed here.
        if (!src || zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(src);
            zip_discard(za);
            throw std::runtime_error("zip_file_add failed");
        }
    }
    // Entries are written to disk at this point, so the file can be read back only after the
    // close.
    if (zip_close(za) != 0) throw std::runtime_error("zip_close failed");
    return read_bytes(path);
}

inline const char* const MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const char* const REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The rows of a worksheet part, wrapped.
inline std::string worksheet_xml(const std::string& sheet_data, const std::string& after = "") {
    // Both arguments are pasted in as raw XML, so callers escape special characters themselves.
    // The second one lands behind sheetData, where elements such as mergeCells belong.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"") +
           MAIN_NS + "\" xmlns:r=\"" + REL_NS + "\"><sheetData>" + sheet_data + "</sheetData>" + after +
           "</worksheet>";
}

inline std::string shared_strings_xml(const std::string& items) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"") + MAIN_NS + "\">" + items +
           "</sst>";
}

// The input of make_package. Sheet names and contents are inserted unescaped, and an empty
// optional string means that its part is left out.
struct PackageParts {
    std::vector<std::pair<std::string, std::string>> sheets;  // name, worksheet part content
    std::string shared_strings;                               // sharedStrings.xml, or empty
    std::string styles;                                       // styles.xml, or empty
    std::string workbook_pr;                                  // e.g. "<workbookPr date1904=\"1\"/>"
};

// A workbook package with sheets at xl/worksheets/sheetN.xml.
inline std::string make_package(const PackageParts& package) {
    std::string sheets, rels;
    Parts parts;
    for (size_t i = 0; i < package.sheets.size(); ++i) {
        // One number ties a sheet together: index 0 gives "1", hence sheetId 1, relationship rId1
        // and the part sheet1.xml.
        std::string n = std::to_string(i + 1);
        sheets += "<sheet name=\"" + package.sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet" + n + ".xml\"/>";
        parts.emplace_back("xl/worksheets/sheet" + n + ".xml", package.sheets[i].second);
    }
    // The ids rIdS and rIdT end in a letter, so they can't collide with the numbered ids of the
    // sheets.
    if (!package.shared_strings.empty()) {
        rels += "<Relationship Id=\"rIdS\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                "Target=\"sharedStrings.xml\"/>";
        parts.emplace_back("xl/sharedStrings.xml", package.shared_strings);
    }
    if (!package.styles.empty()) {
        rels += "<Relationship Id=\"rIdT\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                "Target=\"styles.xml\"/>";
        parts.emplace_back("xl/styles.xml", package.styles);
    }
    parts.emplace_back("xl/workbook.xml", std::string("<?xml version=\"1.0\"?><workbook xmlns=\"") + MAIN_NS +
                                              "\" xmlns:r=\"" + REL_NS + "\">" + package.workbook_pr + "<sheets>" +
                                              sheets + "</sheets></workbook>");
    parts.emplace_back("xl/_rels/workbook.xml.rels",
                       "<?xml version=\"1.0\"?><Relationships "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                           rels + "</Relationships>");
    return make_zip(parts);
}

// A package with one sheet "Hoja1".
inline std::string one_sheet_package(const std::string& sheet_data, const std::string& shared_items = "",
                                     const std::string& styles = "", const std::string& workbook_pr = "") {
    PackageParts package;
    package.sheets.emplace_back("Hoja1", worksheet_xml(sheet_data));
    // Wrapping an empty list would still give a non-empty string, and make_package would then add
    // a shared strings part.
    if (!shared_items.empty()) package.shared_strings = shared_strings_xml(shared_items);
    package.styles = styles;
    package.workbook_pr = workbook_pr;
    return make_package(package);
}

}  // namespace workbook_files
