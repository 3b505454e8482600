// Naming a table's columns from another row of its sheet.
#include "workbook/header_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sparse_tables.h"

namespace recon {
namespace {

std::string text_or_tilde(const CellValue& v) { return is_missing(v) ? "~" : text_form(v); }

// A table as the reader leaves it after a header search: the sheet's first
// row gave "EXTRACTO" and two unnamed columns, row 1 is blank, row 2 named
// the columns; two data rows follow.
CellTable searched_table() {
    CellTable t;
    t.add_column("Fecha", ColumnKind::mixed, {CellValue(std::string("01/09/2025")), CellValue(std::string("Total"))});
    t.add_column("Importe", ColumnKind::real, {CellValue(10.5), CellValue{}});
    t.add_column("Col_3", ColumnKind::integer, {CellValue(int64_t{7}), CellValue(int64_t{8})});
    t.header_rows = {
        {CellValue(std::string("EXTRACTO")), CellValue{}, CellValue{}},
        {CellValue{}, CellValue{}, CellValue{}},
        {CellValue(std::string("Fecha")), CellValue(std::string("Importe")), CellValue{}},
    };
    t.notes.warnings.push_back("nota del lector");
    return t;
}

TEST(HeaderRows, SheetViewOfATable) {
    CellTable t = searched_table();
    EXPECT_EQ(header_row_of(t), 2u);
    EXPECT_EQ(sheet_row_count(t), 5u);
    std::vector<std::string> row3;
    for (const auto& v : sheet_row(t, 3)) row3.push_back(text_or_tilde(v));
    EXPECT_EQ(row3, (std::vector<std::string>{"01/09/2025", "10.5", "7"}));

    CellTable plain;
    plain.add_column("Fecha", ColumnKind::mixed, {CellValue(std::string("x"))});
    plain.add_column("Unnamed: 1", ColumnKind::real, {CellValue(1.0)});
    EXPECT_EQ(header_row_of(plain), 0u);
    EXPECT_EQ(sheet_row_count(plain), 2u);
    auto first = sheet_row(plain, 0);
    EXPECT_EQ(text_or_tilde(first[0]), "Fecha");
    EXPECT_TRUE(is_missing(first[1]));  // an unnamed column had an empty cell
}

TEST(HeaderRows, AnotherRowNamesTheColumns) {
    struct Case {
        const char* label;
        size_t header;
        std::vector<std::string> names;
        size_t rows;
        std::vector<ColumnKind> kinds;
        std::string first_cell;  // of the first data row, first column
    };
    const Case cases[] = {
        {"same row", 2, {"Fecha", "Importe", "Col_3"}, 2,
         {ColumnKind::mixed, ColumnKind::real, ColumnKind::integer}, "01/09/2025"},
        {"a row up: the old header becomes data, columns receiving text turn mixed", 0,
         {"EXTRACTO", "Col_2", "Col_3"}, 4, {ColumnKind::mixed, ColumnKind::mixed, ColumnKind::mixed}, "~"},
        {"a data row below", 3, {"01/09/2025", "10.5", "7"}, 1,
         {ColumnKind::mixed, ColumnKind::real, ColumnKind::integer}, "Total"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CellTable t = with_header_row(searched_table(), c.header);
        EXPECT_EQ(t.columns, c.names);
        EXPECT_EQ(t.row_count(), c.rows);
        EXPECT_EQ(t.kinds, c.kinds);
        EXPECT_EQ(text_or_tilde(t.raw_cell(0, 0)), c.first_cell);
        EXPECT_EQ(header_row_of(t), c.header);
        EXPECT_EQ(sheet_row_count(t), 5u);  // the whole sheet stays reachable
        EXPECT_EQ(t.notes.warnings, std::vector<std::string>{"nota del lector"});
    }
    // Choosing again from a re-named table goes back to the same sheet.
    CellTable down = with_header_row(searched_table(), 3);
    CellTable back = with_header_row(down, 2);
    EXPECT_EQ(back.columns, (std::vector<std::string>{"Fecha", "Importe", "Col_3"}));
    EXPECT_EQ(back.row_count(), 2u);
    EXPECT_THROW(with_header_row(searched_table(), 5), std::out_of_range);
}

// Every cell of the sheet as read, row by row, as texts ("~" for missing).
std::vector<std::vector<std::string>> sheet_texts(const CellTable& t) {
    std::vector<std::vector<std::string>> out;
    for (size_t r = 0; r < sheet_row_count(t); ++r) {
        std::vector<std::string> row;
        for (const auto& v : sheet_row(t, r)) row.push_back(text_or_tilde(v));
        out.push_back(std::move(row));
    }
    return out;
}

TEST(HeaderRows, SparseTableReadsAsItsPlainForm) {
    // The searched table with blank rows among its data, in both forms.
    CellTable dense = searched_table();
    const CellValue blank_row[] = {CellValue{}, CellValue{}, CellValue{}};
    for (size_t c = 0; c < 3; ++c) {
        auto& cells = dense.cells[c];
        cells.insert(cells.begin() + 1, 2, blank_row[c]);
        cells.push_back(c == 0 ? CellValue(std::string("Saldo")) : CellValue{});
        cells.push_back(CellValue{});
    }
    dense.rows = 6;
    for (size_t c = 0; c < 3; ++c) dense.kinds[c] = ColumnKind::mixed;
    ASSERT_EQ(sparse_tables::sparse_twin(dense).stored_rows, (std::vector<uint32_t>{0, 3, 4}));
    for (const auto& [form, other] : sparse_tables::other_forms(dense)) {
        SCOPED_TRACE(form);
        EXPECT_EQ(sheet_texts(other), sheet_texts(dense));
        for (size_t header = 0; header < sheet_row_count(dense); ++header) {
            SCOPED_TRACE("header row " + std::to_string(header));
            CellTable a = with_header_row(dense, header), b = with_header_row(other, header);
            EXPECT_EQ(b.sparse, other.sparse);
            EXPECT_EQ(b.columns, a.columns);
            EXPECT_EQ(b.kinds, a.kinds);
            EXPECT_EQ(b.row_count(), a.row_count());
            EXPECT_EQ(sheet_texts(b), sheet_texts(a));
            for (size_t k = 0; k < b.stored_row_count(); ++k)
                EXPECT_EQ(b.raw_cell(b.stored_row(k), 0), b.stored_cell(k, 0));
        }
    }
}

// A long column with values in few rows keeps only those under another
// header row, its values moved up with the rows.
TEST(HeaderRows, ALongColumnOfFewValuesStaysThinUnderAnotherHeader) {
    std::vector<CellValue> dates(1000), notes(1000);
    for (size_t r = 0; r < 1000; ++r) dates[r] = std::string("01/09/2025");
    notes[1] = std::string("Concepto");
    notes[500] = std::string("nota");
    CellTable t;
    t.add_column("Fecha", ColumnKind::mixed, dates);
    t.add_column("Nota", ColumnKind::mixed, notes);
    t.thin_if_worth(0);
    t.thin_if_worth(1);
    ASSERT_FALSE(t.is_thin(0));
    ASSERT_TRUE(t.is_thin(1));
    const CellTable named = with_header_row(t, 2);  // the sheet's third row: the table's second
    EXPECT_EQ(named.columns, (std::vector<std::string>{"01/09/2025", "Concepto"}));
    ASSERT_EQ(named.row_count(), 998u);
    EXPECT_TRUE(named.is_thin(1));
    EXPECT_EQ(named.cells[1].size(), 1u);
    for (size_t r = 0; r < named.row_count(); ++r)
        ASSERT_EQ(named.raw_cell(r, 1), r == 498 ? CellValue(std::string("nota")) : CellValue{}) << r;
}

TEST(HeaderRows, AWideSheetTakesItsHeaderFromItsFirstRows) {
    CellTable wide;
    wide.rows = 600'000;
    wide.sparse = true;
    wide.stored_rows = {599'999};
    for (size_t c = 0; c < 1000; ++c) {
        wide.columns.push_back("C" + std::to_string(c));
        wide.kinds.push_back(ColumnKind::real);
        wide.cells.push_back({CellValue(1.0)});
    }
    // The rows down to the header are kept cell by cell: a million cells at most.
    EXPECT_EQ(header_row_limit(wide), 1000u);
    EXPECT_EQ(with_header_row(wide, 999).row_count(), 600'000u - 999u);
    EXPECT_THROW(with_header_row(wide, 1000), std::out_of_range);
    EXPECT_EQ(header_row_limit(searched_table()), 5u);
}

TEST(HeaderRows, RepeatedNamesAreMadeUnique) {
    CellTable t;
    t.add_column("A", ColumnKind::mixed, {CellValue(std::string("Importe"))});
    t.add_column("B", ColumnKind::mixed, {CellValue(std::string(" Importe "))});
    CellTable named = with_header_row(t, 1);
    EXPECT_EQ(named.columns, (std::vector<std::string>{"Importe", "Importe.1"}));
    EXPECT_EQ(named.row_count(), 0u);
}

}  // namespace
}  // namespace recon
