// Naming a table's columns from another row of its sheet.
#include "workbook/header_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
