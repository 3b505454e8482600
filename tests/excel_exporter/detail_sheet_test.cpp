// The counterparts a detail row lists, found through the other window's id
// table, and the scratch files of a workbook given their buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "excel_exporter/detail_sheet.h"
#include "excel_exporter/report_writer.h"
#include "excel_exporter/xlsx_scratch_files.h"

using namespace recon;

namespace {

MovementRecord record(const std::string& id, const std::string& ref, double abs_amount) {
    MovementRecord r;
    r.id = id;
    r.ref = ref;
    r.abs_amount = abs_amount;
    return r;
}

MovementRecord matched_to(IdList ids) {
    MovementRecord r;
    r.id = "A1_1";
    r.matched_with = std::move(ids);
    return r;
}

TEST(CrossReferenceText, ListsTheCounterpartsFoundInTheOtherWindow) {
    const RecordList other = {record("A2_1", "4401", 125000.0), record("A2_2", "", 43150.25),
                              record("A2_3", "old", 1.0), record("A2_3", "new", 2.0)};
    const RecordLookup lookup = make_record_lookup(other);
    const RecordList empty;
    const RecordLookup no_records = make_record_lookup(empty);
    struct Case {
        const char* what;
        IdList ids;
        const RecordLookup* lookup;
        std::string expected;
    };
    const Case cases[] = {
        {"with and without a reference", {Json("A2_1"), Json("A2_2")}, &lookup, "4401 ($125,000.00), $43,150.25"},
        {"a repeated id names its last record", {Json("A2_3")}, &lookup, "new ($2.00)"},
        {"unknown ids and non-texts are left out", {Json("A2_9"), Json(7), Json("A2_2")}, &lookup, "$43,150.25"},
        {"nothing found", {Json("A1_1"), Json("")}, &lookup, "-"},
        {"no counterparts", {}, &lookup, "-"},
        {"an empty window", {Json("A2_1")}, &no_records, "-"},
    };
    std::string reused = "left over from another row";
    for (const Case& c : cases) {
        const MovementRecord r = matched_to(c.ids);
        EXPECT_EQ(cross_reference_text(r, *c.lookup), c.expected) << c.what;
        fill_cross_reference_text(r, *c.lookup, reused);
        EXPECT_EQ(reused, c.expected) << c.what;
    }
}

TEST(CrossReferenceText, FindsEveryRecordOfALargeWindow) {
    // Enough ids that many share a first slot and probes wrap around the end.
    RecordList other;
    for (int i = 0; i < 5000; ++i) other.push_back(record("A2_" + std::to_string(i), std::to_string(i), i));
    const RecordLookup lookup = make_record_lookup(other);
    for (int i = 0; i < 5000; ++i) {
        const MovementRecord* found = find_record(lookup, "A2_" + std::to_string(i));
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found, &other[static_cast<size_t>(i)]);
        EXPECT_EQ(find_record(lookup, "A1_" + std::to_string(i)), nullptr) << i;
    }
}

TEST(ScratchFiles, EachScratchFileOfAWorkbookGetsItsBuffer) {
    ReportWorkbook book;
    for (const char* title : {"Uno", "Dos"}) {
        ReportSheet& sheet = add_sheet(book, title);
        for (uint32_t row = 0; row < 100; ++row) write_text(sheet, row, 0, "celda", CellStyle{});
    }
    // Each sheet's rows file has its buffer as soon as the sheet is added.
    EXPECT_EQ(book.scratch.buffers.size(), 2u);
    const std::string bytes = serialise_workbook(book);
    EXPECT_EQ(bytes.substr(0, 2), "PK");
    if (scratch_file_hook_applies())
        // Packing opens one file for each part, the two sheets among them.
        EXPECT_GE(book.scratch.buffers.size(), 2u + 2u + 5u);
    else
        EXPECT_EQ(book.scratch.buffers.size(), 2u);
}

#if defined(XLSX_DEFLATE_LEVEL_HOOK) && !defined(_WIN32)
// A libxlsxwriter that reaches minizip through the dynamic linker is a shared
// one, whose calls to its own exported functions go the same way.
TEST(ScratchFiles, HookAppliesWithASharedLibxlsxwriter) { EXPECT_TRUE(scratch_file_hook_applies()); }
#endif

}  // namespace
