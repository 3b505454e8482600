/*
 * Runs generate_samples in temporary directories and checks the ledger and bank workbooks it
 * writes. One test opens the zip parts and compares the raw XML cell by cell, and another reads
 * the files back through the program's own reader and record preparation. Both take their expected
 * values from the sample rows in support/sample_pair.h, which ties the files to the data the
 * engine tests use. The remaining tests look at the printed paths and at what is left on disk
 * after a first run, a repeated run and a failed one.
 */
#include "crear_ejemplos_prueba/samples.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "reconciler/auto_reconcile.h"
#include "intake/column_mapping.h"
#include "intake/prepare_records.h"
#include "workbook/workbook_reader.h"
#include "support/sample_pair.h"

namespace recon {
namespace {

namespace fs = std::filesystem;
using recon::testing::display_date;
using recon::testing::sample_bank;
using recon::testing::sample_bank_rows;
using recon::testing::sample_ledger;
using recon::testing::sample_ledger_rows;

// A fresh directory, removed afterwards.
struct TempDir {
    fs::path path;
    // mkdtemp overwrites the six X in place, so it needs a writable string, and afterwards pattern
    // holds the real name. It also creates the directory.
    TempDir() {
        std::string pattern = (fs::path(::testing::TempDir()) / "samples_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    // The error_code overload is used so that a failed removal does not throw out of a destructor.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // Sorted because directory iteration has no fixed order. Every entry is listed, whatever its
    // name, so a leftover temporary file would show up in the comparisons.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Returns what generate_samples printed. GoogleTest allows one stdout capture at a time, so it has
// to be ended on the failing path too, or the next call would abort the test program.
std::string generate_quietly(const fs::path& dir) {
    ::testing::internal::CaptureStdout();
    try {
        generate_samples(dir);
    } catch (...) {
        ::testing::internal::GetCapturedStdout();
        throw;
    }
    return ::testing::internal::GetCapturedStdout();
}

// Returns the uncompressed content of one entry. An absent entry, a short read and an empty entry
// all leave out empty and end in the same exception.
std::string zip_entry(const fs::path& file, const char* name) {
    int err = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &err);
    if (!z) throw std::runtime_error("not a zip: " + file.string());
    zip_stat_t st;
    zip_file_t* f = nullptr;
    std::string out;
    // f is set only when the entry exists and opens, so the block never works with a null handle
    // or an unset size.
    if (zip_stat(z, name, 0, &st) == 0 && (f = zip_fopen(z, name, 0))) {
        out.resize(st.size);
        zip_int64_t got = zip_fread(f, out.data(), st.size);
        zip_fclose(f);
        if (got != static_cast<zip_int64_t>(st.size)) out.clear();
    }
    // Closed before the check below, so that the handle is released when the function throws.
    zip_close(z);
    if (out.empty()) throw std::runtime_error(std::string("missing entry ") + name);
    return out;
}

using Expected = std::variant<std::string, double>;  // text cell or number cell

// The values stand in the order of the headers in sample_files. The entry number is not in the
// source rows but counted from 101, so the first row has 101 and the thirteenth 113.
std::vector<std::vector<Expected>> expected_ledger() {
    std::vector<std::vector<Expected>> rows;
    const auto& src = sample_ledger_rows();
    for (size_t i = 0; i < src.size(); ++i) {
        const auto& r = src[i];
        rows.push_back({display_date(r.date), 101.0 + static_cast<double>(i), std::string(r.concept_text),
                        std::string(r.voucher), r.debe, r.haber});
    }
    return rows;
}

std::vector<std::vector<Expected>> expected_bank() {
    std::vector<std::vector<Expected>> rows;
    for (const auto& r : sample_bank_rows())
        rows.push_back({display_date(r.date), std::string(r.reference), std::string(r.description), r.amount});
    return rows;
}

// rows[r][col] belongs under headers[col], so each row must have as many values as there are
// headers.
struct SampleFile {
    const char* name;
    std::vector<std::string> headers;
    std::vector<std::vector<Expected>> rows;
};

std::vector<SampleFile> sample_files() {
    return {
        {SAMPLE_LEDGER_NAME, {"Fecha", "Asiento", "Concepto", "Nro_Comprobante", "Debe", "Haber"}, expected_ledger()},
        {SAMPLE_BANK_NAME, {"Fecha_Operacion", "Referencia_Bancaria", "Descripcion_Movimiento", "Importe"},
         expected_bank()},
    };
}

// Takes zero-based positions: (0, 0) gives A1 and (3, 5) gives F4. It writes a single letter,
// which covers columns 0 to 25; the samples use six at most.
std::string cell_ref(size_t row, size_t col) { return std::string(1, static_cast<char>('A' + col)) + std::to_string(row + 1); }

// Whether cell style `s` is bold with a thin border on all four sides,
// centred horizontally and aligned to the top.
void expect_header_style(const pugi::xml_document& styles, unsigned s) {
    auto sheet = styles.child("styleSheet");
    // Styles are referred to by position, so the predicate counts the children and accepts the one
    // numbered s. If s is past the end the result is a null node, which the next line reports.
    auto xf = sheet.child("cellXfs").find_child([&, i = 0u](pugi::xml_node) mutable { return i++ == s; });
    ASSERT_TRUE(xf) << "style " << s;
    unsigned font_id = xf.attribute("fontId").as_uint(), border_id = xf.attribute("borderId").as_uint();
    auto nth = [](pugi::xml_node parent, unsigned n) {
        return parent.find_child([&, i = 0u](pugi::xml_node) mutable { return i++ == n; });
    };
    auto font = nth(sheet.child("fonts"), font_id);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font.child("b")) << "bold";
    auto border = nth(sheet.child("borders"), border_id);
    ASSERT_TRUE(border);
    // In pugixml a missing child or attribute reads as an empty string, so an absent side fails
    // the comparison and does not crash.
    for (const char* side : {"left", "right", "top", "bottom"})
        EXPECT_STREQ(border.child(side).attribute("style").value(), "thin") << side;
    EXPECT_STREQ(xf.child("alignment").attribute("horizontal").value(), "center");
    EXPECT_STREQ(xf.child("alignment").attribute("vertical").value(), "top");
}

TEST(Samples, WritesBothWorkbooksAndPrintsTheirPaths) {
    TempDir dir;
    std::string out = generate_quietly(dir.path);
    // The printed paths are expected to be absolute and normalised, however the directory was
    // given.
    fs::path base = fs::absolute(dir.path).lexically_normal();
    EXPECT_EQ(out, "Generated: " + (base / SAMPLE_LEDGER_NAME).string() + "\nGenerated: " +
                       (base / SAMPLE_BANK_NAME).string() + "\n");
    // The listing is sorted, so the bank file comes first here although the ledger is the first
    // one printed.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{SAMPLE_BANK_NAME, SAMPLE_LEDGER_NAME}));
}

TEST(Samples, SheetHoldsTheCellsTypesAndHeaderStyle) {
    TempDir dir;
    generate_quietly(dir.path);
    for (const auto& file : sample_files()) {
        SCOPED_TRACE(file.name);
        const fs::path path = dir.path / file.name;

        pugi::xml_document workbook, sheet, strings, styles;
        ASSERT_TRUE(workbook.load_string(zip_entry(path, "xl/workbook.xml").c_str()));
        ASSERT_TRUE(sheet.load_string(zip_entry(path, "xl/worksheets/sheet1.xml").c_str()));
        ASSERT_TRUE(strings.load_string(zip_entry(path, "xl/sharedStrings.xml").c_str()));
        ASSERT_TRUE(styles.load_string(zip_entry(path, "xl/styles.xml").c_str()));

        auto sheets = workbook.child("workbook").child("sheets");
        ASSERT_EQ(std::distance(sheets.children("sheet").begin(), sheets.children("sheet").end()), 1);
        EXPECT_STREQ(sheets.child("sheet").attribute("name").value(), "Sheet1");

        // Text cells hold only an index into this list, so its order must be kept.
        std::vector<std::string> shared;
        for (auto si : strings.child("sst").children("si")) shared.push_back(si.child("t").text().get());

        // Every written cell, by reference.
        struct Cell {
            // style is a handle into the sheet document, not a copy, and is null when the cell has
            // no s attribute. The document is declared earlier in the same scope and outlives the
            // map.
            std::string type, value;
            pugi::xml_attribute style;
        };
        std::map<std::string, Cell> cells;
        for (auto row : sheet.child("worksheet").child("sheetData").children("row"))
            for (auto c : row.children("c"))
                cells[c.attribute("r").value()] = {c.attribute("t").value(), c.child("v").text().get(),
                                                   c.attribute("s")};
        // Catches extra cells, which the loops below would not visit. The ledger gives 6 × (1 +
        // 13) = 84 cells and the bank 4 × (1 + 11) = 48.
        EXPECT_EQ(cells.size(), file.headers.size() * (1 + file.rows.size()));

        // An index outside the list gives a text that no sample holds, so the comparison fails
        // without reading out of bounds.
        auto text_of = [&](const Cell& c) {
            size_t i = std::stoul(c.value);
            return i < shared.size() ? shared[i] : std::string("<bad index>");
        };
        for (size_t col = 0; col < file.headers.size(); ++col) {
            std::string ref = cell_ref(0, col);
            SCOPED_TRACE(ref);
            // Checked first because operator[] on the map would insert an empty cell for a missing
            // reference.
            ASSERT_TRUE(cells.count(ref));
            const Cell& c = cells[ref];
            EXPECT_EQ(c.type, "s");
            EXPECT_EQ(text_of(c), file.headers[col]);
            ASSERT_TRUE(c.style);
            expect_header_style(styles, c.style.as_uint());
        }
        for (size_t r = 0; r < file.rows.size(); ++r)
            for (size_t col = 0; col < file.headers.size(); ++col) {
                std::string ref = cell_ref(r + 1, col);
                SCOPED_TRACE(ref);
                ASSERT_TRUE(cells.count(ref));
                const Cell& c = cells[ref];
                EXPECT_FALSE(c.style) << "data cells carry no format";
                if (const auto* text = std::get_if<std::string>(&file.rows[r][col])) {
                    EXPECT_EQ(c.type, "s");
                    EXPECT_EQ(text_of(c), *text);
                } else {
                    // In SpreadsheetML a cell without a t attribute is a number, so both ways of
                    // writing it are accepted.
                    EXPECT_TRUE(c.type.empty() || c.type == "n") << c.type;
                    // Compared exactly: the digits in the file must parse back to the very same
                    // double.
                    EXPECT_EQ(std::strtod(c.value.c_str(), nullptr), std::get<double>(file.rows[r][col]));
                }
            }
    }
}

TEST(Samples, ReadBackWithTheExpectedColumnKindsAndRecords) {
    TempDir dir;
    generate_quietly(dir.path);
    using K = ColumnKind;
    struct Want {
        const char* name;
        std::vector<ColumnKind> kinds;
        size_t rows;
    } wants[] = {
        {SAMPLE_LEDGER_NAME, {K::mixed, K::integer, K::mixed, K::mixed, K::integer, K::real}, 13},
        {SAMPLE_BANK_NAME, {K::mixed, K::mixed, K::mixed, K::real}, 11},
    };
    std::vector<RecordList> prepared;
    for (const auto& w : wants) {
        SCOPED_TRACE(w.name);
        SheetSet set = read_excel_file_path((dir.path / w.name).string());
        ASSERT_EQ(set.size(), 1u);
        EXPECT_EQ(set.sheets[0].first, "Sheet1");
        const CellTable& t = set.sheets[0].second;
        EXPECT_EQ(t.kinds, w.kinds);
        EXPECT_EQ(t.row_count(), w.rows);
        // The first file read gets the prefix A1 and the second A2, so wants must list the ledger
        // before the bank for the ids to match those of sample_ledger and sample_bank.
        prepared.push_back(prepare_records(t, detect_column_mappings(t), prepared.empty() ? "A1" : "A2"));
    }
    ASSERT_EQ(prepared.size(), 2u);

    // The records built in code for the engine tests are the ones the files give.
    RecordList want1 = sample_ledger(), want2 = sample_bank();
    // The pairs hold pointers, so the loop copies addresses and not whole record lists.
    for (auto [got, want] : {std::pair{&prepared[0], &want1}, std::pair{&prepared[1], &want2}}) {
        ASSERT_EQ(got->size(), want->size());
        for (size_t i = 0; i < got->size(); ++i) {
            const auto& g = (*got)[i];
            const auto& w = (*want)[i];
            SCOPED_TRACE(w.id);
            EXPECT_EQ(g.id, w.id);
            EXPECT_EQ(g.row_index, w.row_index);
            EXPECT_EQ(g.date, w.date);
            EXPECT_EQ(g.date_display, w.date_display);
            EXPECT_EQ(g.concept_, w.concept_);
            EXPECT_EQ(g.ref, w.ref);
            EXPECT_EQ(g.ref_norm, w.ref_norm);
            // Amounts are compared with no tolerance, since both sides should come from the same
            // values.
            EXPECT_EQ(g.amount, w.amount);
            EXPECT_EQ(g.abs_amount, w.abs_amount);
            EXPECT_EQ(g.debe, w.debe);
            EXPECT_EQ(g.haber, w.haber);
            EXPECT_EQ(g.status, STATUS_PENDING);
        }
    }
    // Uses the records read from the files, not the ones built in code, so the whole path from
    // generator to engine is covered.
    auto result = auto_reconcile(prepared[0], prepared[1], 3, true, 1);
    EXPECT_EQ(result.next_match_id, 9);
}

TEST(Samples, OverwritesExistingFilesAndRewritesAMissingOne) {
    TempDir dir;
    { std::ofstream(dir.path / SAMPLE_LEDGER_NAME) << "not a workbook"; }
    // The stream above is a temporary, closed and flushed at the end of its statement, so the
    // invalid file is complete on disk when the generator runs.
    generate_quietly(dir.path);
    EXPECT_NO_THROW(read_excel_file_path((dir.path / SAMPLE_LEDGER_NAME).string()));

    // The second run meets both situations at once: the ledger is there to be replaced and the
    // bank file has to be created.
    fs::remove(dir.path / SAMPLE_BANK_NAME);
    generate_quietly(dir.path);
    EXPECT_NO_THROW(read_excel_file_path((dir.path / SAMPLE_BANK_NAME).string()));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{SAMPLE_BANK_NAME, SAMPLE_LEDGER_NAME}));
}

TEST(Samples, FailuresThrowAndLeaveNoPartialFile) {
    {
        SCOPED_TRACE("missing directory");
        TempDir dir;
        // The generator must not create the directory it is given; the next check confirms that
        // the parent is still empty.
        EXPECT_THROW(generate_quietly(dir.path / "missing"), std::runtime_error);
        EXPECT_TRUE(dir.names().empty());
    }
    {
        SCOPED_TRACE("target name taken by a directory that is not empty");
        TempDir dir;
        // A file cannot be renamed over a directory, and one with content cannot simply be removed
        // as an empty one could, so writing the ledger has to fail.
        fs::create_directories(dir.path / SAMPLE_LEDGER_NAME / "inside");
        std::string out;
        EXPECT_THROW(out = generate_quietly(dir.path), std::runtime_error);
        // The exact list also shows that no bank workbook is there after the ledger failed.
        EXPECT_EQ(dir.names(), std::vector<std::string>{SAMPLE_LEDGER_NAME});  // no temporary file left
        // What already stood under the target name must survive the failure.
        EXPECT_TRUE(fs::is_directory(dir.path / SAMPLE_LEDGER_NAME / "inside"));
    }
}

}  // namespace
}  // namespace recon
