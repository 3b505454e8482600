/*
 * Checks how prepare_records turns a cell table and a column mapping into movement records with
 * identifiers, dates, references and signed amounts. The tests build a table, run the preparation
 * and compare the records with hand-worked values; the two sample workbooks take their mapping
 * from detect_column_mappings, the small tables spell theirs out with mapping_of or raw Json.
 * Records do not carry the source cells here, so expect_original goes back through original to the
 * table, which has to stay alive and unchanged while its records are examined. Later tests also
 * pass a PreparationNotes to see which lines were left out and whether a debit or credit column
 * was read with its sign turned.
 */
#include "intake/prepare_records.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "intake/column_mapping.h"
#include "intake/original_data.h"
#include "support/sample_pair.h"

namespace recon {
namespace {

using recon::testing::integers;
using recon::testing::make_table;
using recon::testing::reals;
using recon::testing::TestColumn;
using recon::testing::texts;

// The original_data value under a column name: the cell of the record's
// row of the table it was read from.
CellValue original(const CellTable& table, const MovementRecord& r, const std::string& column) {
    // The row is found from the record and the table together. A record without a row in this
    // table ends in out_of_range, which fails the running test with the row number in the message.
    const auto row = original_row(r, &table);
    if (!row) throw std::out_of_range("no row " + std::to_string(r.row_index));
    // Working space that original_cell may fill. The function returns a CellValue by value, so the
    // caller's result does not depend on this local.
    CellValue scratch;
    // Names are compared exactly and the first match wins. The cell is read through
    // table.row_view(), so its kind can differ from the one stored in the column: an integer may
    // come back as a real or as text.
    for (size_t i = 0; i < table.column_count(); ++i)
        if (table.columns[i] == column) return original_cell(table, table.row_view(), *row, i, scratch);
    throw std::out_of_range("no column " + column);
}

// T is given explicitly at the calls so that literals convert, such as "7" to std::string or 101
// to int64_t. It also fixes the kind expected: an int64_t 0 and a double 0.0 are different results
// here.
template <typename T>
void expect_original(const CellTable& table, const MovementRecord& r, const std::string& column, const T& expected) {
    SCOPED_TRACE("original_data[" + column + "]");
    const CellValue v = original(table, r, column);
    // The kind has to be settled before std::get, which would throw on another alternative. A
    // failed ASSERT leaves this helper but not the calling test, so the checks after the call
    // still run.
    ASSERT_TRUE(std::holds_alternative<T>(v)) << "kind index " << v.index();
    EXPECT_EQ(std::get<T>(v), expected);
}

// Compares bit patterns, so 0.0 and -0.0 count as different, which == would not notice.
bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Builds the mapping item by item on an explicit object, so an empty list still gives an object.
// Repeating a key keeps the last value.
Json mapping_of(std::initializer_list<std::pair<const char*, Json>> items) {
    Json m = Json::object();
    for (const auto& [k, v] : items) m[k] = v;
    return m;
}

// ---- the example workbooks -----------------------------------------------------

TEST(PrepareRecords, SampleLedger) {
    CellTable table = recon::testing::sample_ledger_table();
    RecordList records = prepare_records(table, detect_column_mappings(table), "A1");
    // The expected array below has 13 entries and is indexed by record, so a wrong count must stop
    // the test here.
    ASSERT_EQ(records.size(), 13u);

    struct Expected {
        const char* date;
        double debe, haber, amount;
    };
    // Amount is debit minus credit: row 1 gives 450000 - 0 = 450000 and row 2 gives 0 - 125000 =
    // -125000.
    const Expected expected[] = {
        {"2025-09-02", 450000.0, 0.0, 450000.0},  {"2025-09-03", 0.0, 125000.0, -125000.0},
        {"2025-09-04", 0.0, 89400.5, -89400.5},   {"2025-09-05", 320000.0, 0.0, 320000.0},
        {"2025-09-08", 150000.0, 0.0, 150000.0},  {"2025-09-08", 250000.0, 0.0, 250000.0},
        {"2025-09-08", 100000.0, 0.0, 100000.0},  {"2025-09-10", 0.0, 75000.0, -75000.0},
        {"2025-09-12", 0.0, 620000.0, -620000.0}, {"2025-09-15", 185200.0, 0.0, 185200.0},
        {"2025-09-18", 0.0, 43150.25, -43150.25}, {"2025-09-22", 0.0, 98000.0, -98000.0},
        {"2025-09-25", 0.0, 12500.0, -12500.0},
    };
    for (size_t i = 0; i < records.size(); ++i) {
        const MovementRecord& r = records[i];
        SCOPED_TRACE("row " + std::to_string(i + 1));
        EXPECT_EQ(r.id, "A1_" + std::to_string(i + 1));
        // Row numbers count from 1 while the table's cells are indexed from 0, hence the shift
        // between i and i + 1.
        EXPECT_EQ(r.row_index, static_cast<int64_t>(i + 1));
        EXPECT_EQ(r.date, std::optional<std::string>(expected[i].date));
        // The display date keeps the day-first text of the cell, "02/09/2025", beside the ISO form
        // "2025-09-02" in date.
        EXPECT_EQ(r.date_display, std::get<std::string>(table.raw_cell(i, 0)));
        EXPECT_EQ(r.concept_, std::get<std::string>(table.raw_cell(i, 2)));
        // The reference comes from the Asiento numbers, which run from 101 to 113, and not from
        // Nro_Comprobante, whose first value is "REC-901".
        EXPECT_EQ(r.ref, std::to_string(101 + i));
        EXPECT_EQ(r.ref_norm, std::to_string(101 + i));
        EXPECT_EQ(r.debe, expected[i].debe);
        EXPECT_EQ(r.haber, expected[i].haber);
        EXPECT_EQ(r.amount, expected[i].amount);
        EXPECT_EQ(r.abs_amount, std::fabs(expected[i].amount));
        EXPECT_EQ(r.status, "Pendiente");
        EXPECT_FALSE(r.match_id.has_value());
        EXPECT_TRUE(r.matched_with.empty());
        EXPECT_EQ(r.match_notes, "");
    }

    const MovementRecord& first = records[0];
    expect_original<std::string>(table, first, "Fecha", "02/09/2025");
    expect_original<int64_t>(table, first, "Asiento", 101);
    expect_original<std::string>(table, first, "Concepto", "Cobranza Factura A-0012 Cliente Orbez");
    expect_original<std::string>(table, first, "Nro_Comprobante", "REC-901");
    // Debe is an integer column and Haber a real one, and the original cells keep that difference
    // although both record fields compare as doubles.
    expect_original<int64_t>(table, first, "Debe", 450000);
    expect_original<double>(table, first, "Haber", 0.0);

    const MovementRecord& second = records[1];
    EXPECT_EQ(second.concept_, "Pago Proveedor Distribuidora Norte Ch. #4401");
    EXPECT_EQ(second.date_display, "03/09/2025");
    expect_original<std::string>(table, second, "Fecha", "03/09/2025");
    expect_original<int64_t>(table, second, "Asiento", 102);
    expect_original<std::string>(table, second, "Nro_Comprobante", "4401");
    expect_original<int64_t>(table, second, "Debe", 0);
    expect_original<double>(table, second, "Haber", 125000.0);
}

TEST(PrepareRecords, SampleBank) {
    CellTable table = recon::testing::sample_bank_table();
    RecordList records = prepare_records(table, detect_column_mappings(table), "A2");
    // Stops before the 11-entry expected array could be read past its end.
    ASSERT_EQ(records.size(), 11u);

    struct Expected {
        const char* date;
        double amount;
    };
    const Expected expected[] = {
        {"2025-09-02", 450000.0}, {"2025-09-04", -125000.0}, {"2025-09-05", -89400.5}, {"2025-09-05", 320000.0},
        {"2025-09-09", 500000.0}, {"2025-09-11", -75000.0},  {"2025-09-14", -620000.0}, {"2025-09-16", 185200.0},
        {"2025-09-19", -43150.25}, {"2025-09-28", -8340.0},  {"2025-09-30", -15600.0},
    };
    for (size_t i = 0; i < records.size(); ++i) {
        const MovementRecord& r = records[i];
        SCOPED_TRACE("row " + std::to_string(i + 1));
        EXPECT_EQ(r.id, "A2_" + std::to_string(i + 1));
        EXPECT_EQ(r.date, std::optional<std::string>(expected[i].date));
        EXPECT_EQ(r.date_display, std::get<std::string>(table.raw_cell(i, 0)));
        EXPECT_EQ(r.concept_, std::get<std::string>(table.raw_cell(i, 1)));
        // The detected mapping gives the bank table no reference: the text of column 1, such as
        // "REC-901", arrives as the concept instead.
        EXPECT_EQ(r.ref, "");
        EXPECT_EQ(r.ref_norm, "");
        // The bank sheet has one signed amount column, so the debit and credit fields stay at zero
        // and the sign comes from the cell itself.
        EXPECT_EQ(r.debe, 0.0);
        EXPECT_EQ(r.haber, 0.0);
        EXPECT_EQ(r.amount, expected[i].amount);
        EXPECT_EQ(r.abs_amount, std::fabs(expected[i].amount));
    }
    EXPECT_EQ(records[0].concept_, "REC-901");
    EXPECT_EQ(records[10].concept_, "MANT-CTA");
    expect_original<std::string>(table, records[0], "Fecha_Operacion", "02/09/2025");
    expect_original<std::string>(table, records[0], "Referencia_Bancaria", "REC-901");
    expect_original<std::string>(table, records[0], "Descripcion_Movimiento", "DEPOSITO EN EFECTIVO TICKET 7712");
    expect_original<double>(table, records[0], "Importe", 450000.0);
}

// ---- row views -------------------------------------------------------------------

TEST(PrepareRecords, TableOfIntegerColumnsOnly) {
    // With integer columns alone the row view hands out texts, so the original of 250 is "250".
    // The amount is still read as the number 250.0.
    CellTable t = make_table({{"Nro", ColumnKind::integer, integers({7, 8})},
                              {"Monto", ColumnKind::integer, integers({250, -30})}});
    RecordList rs = prepare_records(t, mapping_of({{"ref_col", "Nro"}, {"amount_col", "Monto"}}), "A1");
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0].ref, "7");
    EXPECT_EQ(rs[0].ref_norm, "7");
    EXPECT_EQ(rs[0].amount, 250.0);
    EXPECT_EQ(rs[1].amount, -30.0);
    expect_original<std::string>(t, rs[0], "Nro", "7");
    expect_original<std::string>(t, rs[0], "Monto", "250");
    expect_original<std::string>(t, rs[1], "Monto", "-30");
}

TEST(PrepareRecords, NumberTableWithARealColumnSeesReals) {
    // Saldo holds no value, yet its real kind is enough to make the integer columns appear as
    // reals: 7 is seen as 7.0 and 250 as 250.0. The missing cell itself reads as an empty text.
    CellTable t = make_table({{"Nro", ColumnKind::integer, integers({7})},
                              {"Monto", ColumnKind::integer, integers({250})},
                              {"Saldo", ColumnKind::real, {CellValue{}}}});
    RecordList rs = prepare_records(t, mapping_of({{"ref_col", "Nro"}, {"amount_col", "Monto"}}), "A1");
    ASSERT_EQ(rs.size(), 1u);
    // A whole real reference reads as its integer text; the row copy keeps the real.
    EXPECT_EQ(rs[0].ref, "7");
    EXPECT_EQ(rs[0].ref_norm, "7");
    EXPECT_EQ(rs[0].amount, 250.0);
    expect_original<double>(t, rs[0], "Nro", 7.0);
    expect_original<double>(t, rs[0], "Monto", 250.0);
    expect_original<std::string>(t, rs[0], "Saldo", "");
}

TEST(PrepareRecords, BooleanTableSeesTexts) {
    // A table made up of boolean columns is seen as texts, "True" and "False". That is why Importe
    // gives no amount here, while the same true value in a mixed table counts as 1.
    CellTable t = make_table({{"Activo", ColumnKind::boolean, {CellValue(true), CellValue(false)}},
                              {"Importe", ColumnKind::boolean, {CellValue(true), CellValue(true)}}});
    RecordList rs = prepare_records(t, mapping_of({{"concept_col", "Activo"}, {"ref_col", "Activo"},
                                                   {"amount_col", "Importe"}}),
                                    "A1");
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0].concept_, "True");
    EXPECT_EQ(rs[0].ref_norm, "True");
    EXPECT_EQ(rs[1].concept_, "False");
    EXPECT_EQ(rs[0].amount, 0.0);  // the text "True" holds no amount
    expect_original<std::string>(t, rs[0], "Activo", "True");
    expect_original<std::string>(t, rs[1], "Activo", "False");
    expect_original<std::string>(t, rs[1], "Importe", "True");
}

TEST(PrepareRecords, MixedTableKeepsEachKind) {
    // One text column beside the others is enough for integers, reals and booleans to keep their
    // own kinds in the row view.
    CellTable t = make_table({
        {"Desc", ColumnKind::mixed, texts({"a"})},
        {"Ref", ColumnKind::integer, integers({4401})},
        {"RefReal", ColumnKind::real, reals({4401.0})},
        {"Importe", ColumnKind::boolean, {CellValue(true)}},
    });
    // The same table is prepared twice with a different reference column: the integer 4401 and the
    // real 4401.0 must give the same reference text, with no ".0" left behind.
    RecordList int_ref = prepare_records(t, mapping_of({{"ref_col", "Ref"}, {"amount_col", "Importe"}}), "A1");
    RecordList real_ref = prepare_records(t, mapping_of({{"ref_col", "RefReal"}}), "A1");
    EXPECT_EQ(int_ref[0].ref, "4401");
    EXPECT_EQ(int_ref[0].ref_norm, "4401");
    EXPECT_EQ(int_ref[0].amount, 1.0);  // a boolean true counts as 1
    EXPECT_EQ(real_ref[0].ref, "4401");
    EXPECT_EQ(real_ref[0].ref_norm, "4401");
    expect_original<int64_t>(t, int_ref[0], "Ref", 4401);
    expect_original<double>(t, int_ref[0], "RefReal", 4401.0);
    expect_original<bool>(t, int_ref[0], "Importe", true);
}

TEST(PrepareRecords, OriginalDataForms) {
    // The time of day is dropped from the original value: 2 September 2025 at 10:30 reads as
    // "02/09/2025".
    DateTime noon{2025, 9, 2, 10, 30, 0, 0};
    // Nota has a text in each row so that no row is blank. Without it, the rows whose Valor is
    // missing would be skipped as blank lines and the row count of 7 would not hold.
    CellTable t = make_table({{"Valor", ColumnKind::mixed,
                               {CellValue{}, CellValue(noon), CellValue(int64_t{-5}), CellValue(0.5),
                                CellValue(false), CellValue(std::string("  con blancos ")),
                                CellValue(std::nan(""))}},
                              {"Nota", ColumnKind::mixed, texts({"a", "b", "c", "d", "e", "f", "g"})}});
    // An empty mapping still yields one record per row, since the original cells do not depend on
    // which columns are mapped.
    RecordList rs = prepare_records(t, Json::object(), "A1");
    ASSERT_EQ(rs.size(), 7u);
    expect_original<std::string>(t, rs[0], "Valor", "");
    expect_original<std::string>(t, rs[1], "Valor", "02/09/2025");
    expect_original<int64_t>(t, rs[2], "Valor", -5);
    expect_original<double>(t, rs[3], "Valor", 0.5);
    expect_original<bool>(t, rs[4], "Valor", false);
    // Blanks around a text survive in the original value, whereas the mapped concept and reference
    // fields are trimmed.
    expect_original<std::string>(t, rs[5], "Valor", "  con blancos ");
    expect_original<std::string>(t, rs[6], "Valor", "");  // a real that is not a number counts as missing
}

// ---- dates, concepts and references ------------------------------------------------

TEST(PrepareRecords, MappedCellsAreNormalised) {
    // One minute before midnight, so a conversion that rounded up or shifted the time would show
    // as 4 September instead of the 3rd.
    DateTime dt{2025, 9, 3, 23, 59, 0, 0};
    // The last row has no date, concept or reference. Its "d" in Nota keeps it from being skipped
    // as a blank line, so the empty results can be checked.
    CellTable t = make_table({
        {"Fecha", ColumnKind::mixed,
         {CellValue(std::string(" 03/09/2025 ")), CellValue(std::string("Transferencia")), CellValue(dt),
          CellValue{}}},
        {"Concepto", ColumnKind::mixed,
         {CellValue(std::string("\u00a0Pago\u00a0")), CellValue(int64_t{12}), CellValue(1.5), CellValue{}}},
        {"Ref", ColumnKind::mixed,
         {CellValue(std::string(" REC-0901 ")), CellValue(std::string("IMP-DEB")), CellValue(int64_t{4401}),
          CellValue{}}},
        {"Nota", ColumnKind::mixed, texts({"a", "b", "c", "d"})},
    });
    RecordList rs =
        prepare_records(t, mapping_of({{"date_col", "Fecha"}, {"concept_col", "Concepto"}, {"ref_col", "Ref"}}), "A1");
    ASSERT_EQ(rs.size(), 4u);
    struct Expected {
        std::optional<std::string> date;
        const char *display, *concept_text, *ref, *ref_norm;
    };
    // A cell that is no date leaves date empty but keeps its text for display, as "Transferencia"
    // does. The normalised reference keeps the digits without leading zeros, so "REC-0901" becomes
    // "901", while "IMP-DEB" has no digits and stays whole. The concept also loses no-break
    // spaces, and numbers become text: 12 gives "12" and 1.5 gives "1.5".
    const Expected expected[] = {
        {"2025-09-03", "03/09/2025", "Pago", "REC-0901", "901"},
        {std::nullopt, "Transferencia", "12", "IMP-DEB", "IMP-DEB"},
        {"2025-09-03", "03/09/2025", "1.5", "4401", "4401"},
        {std::nullopt, "", "", "", ""},
    };
    for (size_t i = 0; i < rs.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        EXPECT_EQ(rs[i].date, expected[i].date);
        EXPECT_EQ(rs[i].date_display, expected[i].display);
        EXPECT_EQ(rs[i].concept_, expected[i].concept_text);
        EXPECT_EQ(rs[i].ref, expected[i].ref);
        EXPECT_EQ(rs[i].ref_norm, expected[i].ref_norm);
    }
}

TEST(PrepareRecords, MappingIsReadLeniently) {
    CellTable t = make_table({{"Fecha", ColumnKind::mixed, texts({"02/09/2025"})},
                              {"Concepto", ColumnKind::mixed, texts({"Pago"})},
                              {"Ref", ColumnKind::mixed, texts({"A-01"})}});
    struct Case {
        const char* label;
        Json mapping;
        bool filled;
    };
    // Column names must match exactly, case and blanks included. A mapping entry that does not
    // apply, or has the wrong type, counts as not mapped: it raises no error and leaves the fields
    // empty.
    const Case cases[] = {
        {"names that apply", mapping_of({{"date_col", "Fecha"}, {"concept_col", "Concepto"}, {"ref_col", "Ref"}}),
         true},
        {"names not in the table",
         mapping_of({{"date_col", "Otra"}, {"concept_col", "Detalle"}, {"ref_col", "Nro"}}), false},
        {"names differ in case",
         mapping_of({{"date_col", "fecha"}, {"concept_col", "CONCEPTO"}, {"ref_col", "ref"}}), false},
        {"names with blanks", mapping_of({{"date_col", " Fecha"}, {"concept_col", "Concepto "}, {"ref_col", "Ref\t"}}),
         false},
        {"nulls", mapping_of({{"date_col", nullptr}, {"concept_col", nullptr}, {"ref_col", nullptr}}), false},
        {"empty texts", mapping_of({{"date_col", ""}, {"concept_col", ""}, {"ref_col", ""}}), false},
        {"not texts",
         mapping_of({{"date_col", 0}, {"concept_col", true}, {"ref_col", Json::array({"Ref"})}}), false},
        {"no keys", Json::object(), false},
        {"not an object", Json::array({"Fecha", "Concepto", "Ref"}), false},
        {"null mapping", Json(nullptr), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RecordList rs = prepare_records(t, c.mapping, "A1");
        ASSERT_EQ(rs.size(), 1u);
        if (c.filled) {
            EXPECT_EQ(rs[0].date, std::optional<std::string>("2025-09-02"));
            EXPECT_EQ(rs[0].date_display, "02/09/2025");
            EXPECT_EQ(rs[0].concept_, "Pago");
            EXPECT_EQ(rs[0].ref, "A-01");
            // "A-01" loses its letter, its dash and the leading zero.
            EXPECT_EQ(rs[0].ref_norm, "1");
        } else {
            EXPECT_FALSE(rs[0].date.has_value());
            EXPECT_EQ(rs[0].date_display, "");
            EXPECT_EQ(rs[0].concept_, "");
            EXPECT_EQ(rs[0].ref, "");
            EXPECT_EQ(rs[0].ref_norm, "");
        }
        // None of the three columns has a name the fallback search knows, so the amount stays zero
        // in each case.
        EXPECT_EQ(rs[0].amount, 0.0);
        EXPECT_EQ(original_row(rs[0], &t), std::optional<size_t>(0));  // its row all the same
    }
}

// ---- amounts ---------------------------------------------------------------------------

TEST(PrepareRecords, DebitCreditRule) {
    // Each case is a table of one row. The last three numbers are the amount and the debit and
    // credit as stored in the record.
    struct Case {
        const char* label;
        CellValue debe, haber;
        std::optional<double> importe;  // a further "Importe" column for the fallback search
        double amount, debe_value, haber_value;
    };
    const CellValue none{};
    // The amount is debit minus credit, rounded to cents; a zero result leads to the fallback
    // column. Two sides at most 0.001 apart, such as 5.0 and 5.001, count as equal: if positive,
    // the debit is taken, giving 5.0 where the difference would round to zero. For -50 and -50 the
    // difference 0 stands, so Importe supplies 30, or the amount stays 0. A debit of 0.004 rounds
    // to zero and falls back too, though the debe field keeps 0.004.
    const Case cases[] = {
        {"debit", 450000.0, 0.0, std::nullopt, 450000.0, 450000.0, 0.0},
        {"credit", int64_t{0}, 125000.0, std::nullopt, -125000.0, 0.0, 125000.0},
        {"equal debit and credit take the debit", 100.0, 100.0, std::nullopt, 100.0, 100.0, 100.0},
        {"equal credit just above the debit", 5.0, 5.001, std::nullopt, 5.0, 5.0, 5.001},
        {"equal negative sides fall back", -50.0, -50.0, 30.0, 30.0, -50.0, -50.0},
        {"equal negative sides without fallback", -50.0, -50.0, std::nullopt, 0.0, -50.0, -50.0},
        {"a tiny debit keeps its value and falls back", 0.004, none, 7.0, 7.0, 0.004, 0.0},
        {"a tiny debit without fallback", 0.004, none, std::nullopt, 0.0, 0.004, 0.0},
        {"a tiny credit without fallback", none, 0.004, std::nullopt, 0.0, 0.0, 0.004},
        {"a negative debit", -3.0, none, std::nullopt, -3.0, -3.0, 0.0},
        {"halves go to even", 0.125, 0.0, std::nullopt, 0.12, 0.125, 0.0},
        {"rounding of the exact binary value", 2.675, 0.0, std::nullopt, 2.67, 2.675, 0.0},
        {"texts", std::string("1.234,56"), std::string(""), std::nullopt, 1234.56, 1234.56, 0.0},
        {"accounting negatives", std::string("(100,00)"), std::string("50,00-"), std::nullopt, -50.0, -100.0, -50.0},
        {"both missing fall back", none, none, -12.345, -12.35, 0.0, 0.0},  // -12.3450000000000006...
        {"a non-zero debit does not consult the fallback", 10.0, none, 99.0, 10.0, 10.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<TestColumn> cols = {{"Debe", ColumnKind::mixed, {c.debe}}, {"Haber", ColumnKind::mixed, {c.haber}}};
        // Added just for the cases that give a value, so the others show what happens when the
        // fallback search finds no column.
        if (c.importe) cols.push_back({"Importe", ColumnKind::real, {CellValue(*c.importe)}});
        CellTable t = make_table(std::move(cols));
        RecordList rs = prepare_records(
            t, mapping_of({{"amount_mode", "debe_haber"}, {"debe_col", "Debe"}, {"haber_col", "Haber"}}), "A1");
        ASSERT_EQ(rs.size(), 1u);
        EXPECT_EQ(rs[0].amount, c.amount);
        EXPECT_EQ(rs[0].abs_amount, std::fabs(c.amount));
        // The EXPECT_EQ above treats -0.0 and 0.0 as equal, so the sign of a zero needs its own
        // check.
        EXPECT_FALSE(std::signbit(rs[0].abs_amount));
        // The sides are stored unrounded: a debit of 2.675 stays 2.675 while the amount becomes
        // 2.67, because the nearest double lies just below 2.675.
        EXPECT_EQ(rs[0].debe, c.debe_value);
        EXPECT_EQ(rs[0].haber, c.haber_value);
    }
}

TEST(PrepareRecords, DebitCreditRuleWithoutApplicableColumnsUsesTheFallback) {
    // Debe is mapped but absent from the table and no credit column is mapped. Both sides
    // therefore read as zero, and the zero difference sends the search to Importe.
    CellTable t = make_table({{"Importe", ColumnKind::real, reals({40.0})}});
    // In this rule the fallback does not pass over the column named by amount_col.
    RecordList rs = prepare_records(
        t, mapping_of({{"amount_mode", "debe_haber"}, {"amount_col", "Importe"}, {"debe_col", "Debe"}}), "A1");
    EXPECT_EQ(rs[0].amount, 40.0);
    EXPECT_EQ(rs[0].debe, 0.0);
    EXPECT_EQ(rs[0].haber, 0.0);
}

TEST(PrepareRecords, SingleAmountRuleAndFallbackSearch) {
    struct Case {
        const char* label;
        std::vector<TestColumn> columns;
        Json mapping;
        double amount;
    };
    // The column is declared mixed, so one helper can carry reals, texts and missing cells, each
    // seen in its own kind.
    auto real = [](const char* name, CellValue v) { return TestColumn{name, ColumnKind::mixed, {std::move(v)}}; };
    const Json single_importe = mapping_of({{"amount_col", "Importe"}});
    // A mapped amount that rounds to zero starts a search of the fallback names, in which monto
    // comes before Total. The search judges the unrounded value: 0.004 is above the 0.001
    // threshold, so it stops there and the amount rounds to 0.0, though Monto holds 50. A value of
    // exactly 0.001 is passed over and Monto's 50 is used. A mapped -0.001 rounds to negative
    // zero, which also counts as zero, so Monto gives 8. The array is not const because the loop
    // moves the columns out.
    Case cases[] = {
        {"amount column", {real("Importe", -89400.5)}, single_importe, -89400.5},
        {"amount column as text", {real("Importe", std::string("(1.500,00)"))}, single_importe, -1500.0},
        {"zero amount falls back to another name",
         {real("Importe", 0.0), real("importe", 250.0)},
         single_importe,
         250.0},
        {"the search passes over the mapped column",
         {real("Importe", 0.0004), real("Monto", 3.0)},
         single_importe,
         3.0},
        {"upper-case names are never consulted", {real("IMPORTE", 99.0)}, Json::object(), 0.0},
        {"the search stops at a small amount",
         {real("Importe", 0.004), real("Monto", 50.0)},
         Json::object(),
         0.0},
        {"a value at the threshold is passed over",
         {real("Importe", 0.001), real("Monto", 50.0)},
         Json::object(),
         50.0},
        {"search order", {real("Importe", 0.0), real("Total", 3.0), real("monto", 5.0)}, Json::object(), 5.0},
        {"missing cells are passed over", {real("Importe", CellValue{}), real("Monto", 7.0)}, Json::object(), 7.0},
        {"negative zero counts as zero", {real("Valor", -0.001), real("Monto", 8.0)},
         mapping_of({{"amount_col", "Valor"}}), 8.0},
        {"amount_col not in the table", {real("importe", 10.0)}, single_importe, 10.0},
        {"other modes count as single",
         {real("Importe", 4.0), real("Debe", 9.0)},
         mapping_of({{"amount_mode", "DEBE_HABER"}, {"amount_col", "Importe"}, {"debe_col", "Debe"}}),
         4.0},
        {"a non-text mode counts as single",
         {real("Importe", 4.0), real("Debe", 9.0)},
         mapping_of({{"amount_mode", 1}, {"amount_col", "Importe"}, {"debe_col", "Debe"}}),
         4.0},
        {"a non-text amount column passes nothing over",
         {real("Importe", 6.0)},
         mapping_of({{"amount_col", 5}}),
         6.0},
        {"nothing to find", {real("Saldo", 6.0)}, Json::object(), 0.0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The columns are moved into the table, so c.columns must not be read after this line. The
        // mapping and the expected amount stay intact.
        CellTable t = make_table(std::move(c.columns));
        RecordList rs = prepare_records(t, c.mapping, "A1");
        ASSERT_EQ(rs.size(), 1u);
        EXPECT_EQ(rs[0].amount, c.amount);
        EXPECT_EQ(rs[0].abs_amount, std::fabs(c.amount));
        // Holds even where a Debe column is mapped: the mode text "DEBE_HABER" and the number 1
        // are both treated as the single amount rule, which leaves debit and credit at zero.
        EXPECT_EQ(rs[0].debe, 0.0);
        EXPECT_EQ(rs[0].haber, 0.0);
    }
}

TEST(PrepareRecords, EmptyMappingFindsEveryFallbackName) {
    // Each name stands alone in its table, so a name dropped from the search shows up as an amount
    // of 0 under its own trace.
    for (const char* name : {"Importe", "importe", "Monto", "monto", "Total", "total"}) {
        SCOPED_TRACE(name);
        CellTable t = make_table({{"Fecha", ColumnKind::mixed, texts({"x"})}, {name, ColumnKind::real, reals({12.5})}});
        RecordList rs = prepare_records(t, Json::object(), "A2");
        EXPECT_EQ(rs[0].amount, 12.5);
    }
}

TEST(PrepareRecords, AmountsRoundLikeRoundTo) {
    // Every amount is the read value rounded to cents exactly as round_to
    // rounds it, sign of zero included.
    std::vector<double> values = {0.125,  0.135,  2.675,   1.005,   -0.005,  0.015,   -0.004,  1e13 + 0.5,
                                  1e13 - 0.005, 99999999999.995, 123456789.125, 1e15 + 0.3, 5e-324, 1e300,
                                  -1e-320, 0.1 + 0.2, 4503599627370495.5, 0.285, 1.115, -2.345};
    // The constant seed makes a failing value come up again on the next run of the same build.
    std::mt19937_64 rng(12345);
    std::uniform_int_distribution<int64_t> cents(-100'000'000'000'000, 100'000'000'000'000);
    std::uniform_real_distribution<double> any(-1e7, 1e7);
    std::uniform_int_distribution<int> scale(-6, 16);
    // Adds 12,000 values to the 20 fixed ones. Cents divided by 100 are already whole cents, those
    // divided by 1000 often end in a third decimal of 5, right beside a rounding tie, and the
    // scaled ones spread the magnitudes widely.
    for (int i = 0; i < 3000; ++i) {
        values.push_back(static_cast<double>(cents(rng)) / 100.0);
        values.push_back(static_cast<double>(cents(rng)) / 1000.0);
        values.push_back(any(rng));
        values.push_back(any(rng) * std::pow(10.0, scale(rng)));
    }
    std::vector<CellValue> cells(values.begin(), values.end());
    // Valor is not a fallback name, so a value that rounds to zero finds no other column to
    // replace it and its zero can be compared, sign included.
    CellTable t = make_table({{"Valor", ColumnKind::real, cells}});
    RecordList rs = prepare_records(t, mapping_of({{"amount_col", "Valor"}}), "A1");
    ASSERT_EQ(rs.size(), values.size());
    size_t mismatches = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        // A bitwise comparison is needed here: for -0.004, a result of 0.0 in place of -0.0 would
        // pass an ordinary ==.
        if (!same_double(rs[i].amount, round_to(values[i], 2))) {
            // Details are printed for the first ten mismatches; the count goes on, so the final
            // check reports the full number.
            if (++mismatches <= 10)
                ADD_FAILURE() << "value " << format_real(values[i]) << ": " << format_real(rs[i].amount)
                              << " instead of " << format_real(round_to(values[i], 2));
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

// ---- tables ------------------------------------------------------------------------------

TEST(PrepareRecords, IdentifiersAndSharedColumnNames) {
    CellTable t = make_table({{"Importe", ColumnKind::real, reals({1.0, 2.0, 3.0})},
                              {"Nota", ColumnKind::mixed, texts({"a", "b", "c"})}});
    RecordList rs = prepare_records(t, mapping_of({{"amount_col", "Importe"}}), "A2");
    ASSERT_EQ(rs.size(), 3u);
    for (size_t i = 0; i < rs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rs[i].id, "A2_" + std::to_string(i + 1));
        EXPECT_EQ(rs[i].row_index, static_cast<int64_t>(i + 1));
        EXPECT_EQ(rs[i].amount, static_cast<double>(i + 1));
        // The record with row_index 1 belongs to table row 0, so the row found is one less than
        // the number in the identifier.
        EXPECT_EQ(original_row(rs[i], &t), std::optional<size_t>(i));
        // The letter follows the row: row 0 expects "a" and row 2 expects "c", so a record tied to
        // the wrong row is noticed.
        expect_original<std::string>(t, rs[i], "Nota", std::string(1, static_cast<char>('a' + i)));
    }
}

// Covers a table without any columns and one with columns but no rows. Neither is an error, even
// when the mapping names an existing column.
TEST(PrepareRecords, EmptyTables) {
    EXPECT_TRUE(prepare_records(CellTable{}, Json::object(), "A1").empty());
    CellTable header_only = make_table({{"Fecha", ColumnKind::real, {}}, {"Importe", ColumnKind::real, {}}});
    EXPECT_TRUE(prepare_records(header_only, mapping_of({{"amount_col", "Importe"}}), "A1").empty());
}

TEST(PrepareRecords, RepeatedColumnNamesAreRefused) {
    // The mapping and the original values find columns by name, so two columns called Importe
    // would leave it open whether 1.0 or 2.0 is meant.
    CellTable t = make_table({{"Importe", ColumnKind::real, reals({1.0})},
                              {"Fecha", ColumnKind::mixed, texts({"x"})},
                              {"Importe", ColumnKind::real, reals({2.0})}});
    try {
        prepare_records(t, mapping_of({{"amount_col", "Importe"}}), "A1");
        // Reached when no exception was thrown. FAIL ends the test at once, and an exception of a
        // type not caught below also counts as a failure.
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        // The message has to name the repeated column in double quotes, so that the user can find
        // it in the sheet.
        EXPECT_NE(std::string(e.what()).find("\"Importe\""), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace recon

namespace recon {
namespace {

// The unnamed namespace is reopened in the same source file, so mapping_of and the using
// declarations from above are still visible here.
TEST(PrepareRecords, LinesThatAreNotMovements) {
    struct Case {
        const char* label;
        std::vector<CellValue> fecha, concepto, importe;
        RowKind kind;
    };
    const CellValue none;
    auto text = [](const char* s) { return CellValue(std::string(s)); };
    // A balance line is recognised with or without a date, and also without an amount. A total
    // needs the date to be absent: "Total" alone is skipped, while "Total Energía SA" dated
    // 01/09/2025 is a movement. "Pago saldo tarjeta" stays a movement although it contains
    // "saldo". The first two texts of the row are examined, so "Total" in the third column after
    // "x" and "y" has no effect. No-break spaces count as blank.
    const Case cases[] = {
        {"blank", {none}, {none}, {none}, RowKind::blank},
        {"blank texts", {text(" ")}, {text("\u00a0")}, {none}, RowKind::blank},
        {"opening balance with a date", {text("01/09/2025")}, {text("SALDO ANTERIOR DE LA CUENTA")}, {CellValue(5.0)},
         RowKind::balance},
        {"initial balance", {none}, {text("Saldo inicial")}, {CellValue(5.0)}, RowKind::balance},
        {"final balance", {none}, {text("Saldo final al 30/09")}, {CellValue(5.0)}, RowKind::balance},
        {"accented opening balance in English", {none}, {text("Opening balance")}, {none}, RowKind::balance},
        {"total without a date", {none}, {text("Total")}, {CellValue(5.0)}, RowKind::total},
        {"totals in the date column", {text("Totales")}, {none}, {CellValue(5.0)}, RowKind::total},
        {"subtotal per account", {none}, {text("Subtotal cuenta 1.1.01")}, {CellValue(5.0)}, RowKind::total},
        {"a dated movement that mentions a total", {text("01/09/2025")}, {text("Total Energía SA")},
         {CellValue(5.0)}, RowKind::movement},
        {"a card balance payment", {text("01/09/2025")}, {text("Pago saldo tarjeta")}, {CellValue(5.0)},
         RowKind::movement},
        {"a third text is not looked at", {text("x")}, {text("y")}, {text("Total")}, RowKind::movement},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CellTable t = make_table({{"Fecha", ColumnKind::mixed, c.fecha},
                                  {"Concepto", ColumnKind::mixed, c.concepto},
                                  {"Importe", ColumnKind::mixed, c.importe}});
        // A fresh object per case, so the skipped lines and flags of one table cannot leak into
        // the next.
        PreparationNotes notes;
        RecordList rs = prepare_records(t, mapping_of({{"date_col", "Fecha"}, {"concept_col", "Concepto"},
                                                       {"amount_col", "Importe"}}),
                                        "A1", &notes);
        if (c.kind == RowKind::movement) {
            EXPECT_EQ(rs.size(), 1u);
            EXPECT_TRUE(notes.skipped.empty());
        } else {
            EXPECT_TRUE(rs.empty());
            // Guards the access to skipped[0] below. A line left out of the records must be noted
            // exactly once, with its reason.
            ASSERT_EQ(notes.skipped.size(), 1u);
            EXPECT_EQ(notes.skipped[0].kind, c.kind);
        }
    }
}

TEST(PrepareRecords, PrintedNegativeDebitsAreStillDebits) {
    struct Case {
        const char* label;
        std::vector<double> debe, haber;
        std::vector<double> amounts;
        bool debit_flag, credit_flag;
    };
    // The sign is judged over whole columns, not row by row: in the first case -100 and 40 stand
    // in different rows, yet the debit is turned to 100. A side is turned when it is printed
    // negative beside a positive other side. If both are negative, nothing is turned and row 1
    // gives -50 - (-50) = 0. In the last case debits of both signs show that the minus is meant,
    // so row 2 gives -5 - 40 = -45.
    const Case cases[] = {
        {"negative debits beside positive credits", {-100.0, 0.0}, {0.0, 40.0}, {100.0, -40.0}, true, false},
        {"negative credits beside positive debits", {100.0, 0.0}, {0.0, -40.0}, {100.0, -40.0}, false, true},
        {"both negative: no side is turned", {-50.0, -10.0}, {-50.0, 0.0}, {0.0, -10.0}, false, false},
        {"signs as they come", {100.0, -5.0}, {0.0, 40.0}, {100.0, -45.0}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The date column takes its length from debe, so a new case needs debe, haber and amounts
        // of the same length.
        std::vector<CellValue> d, h, f(c.debe.size(), CellValue(std::string("01/09/2025")));
        for (double v : c.debe) d.emplace_back(v);
        for (double v : c.haber) h.emplace_back(v);
        CellTable t = make_table({{"Fecha", ColumnKind::mixed, f}, {"Debe", ColumnKind::real, d},
                                  {"Haber", ColumnKind::real, h}});
        PreparationNotes notes;
        RecordList rs = prepare_records(
            t, mapping_of({{"date_col", "Fecha"}, {"amount_mode", "debe_haber"}, {"debe_col", "Debe"}, {"haber_col", "Haber"}}),
            "A1", &notes);
        ASSERT_EQ(rs.size(), c.amounts.size());
        for (size_t i = 0; i < rs.size(); ++i) EXPECT_EQ(rs[i].amount, c.amounts[i]) << i;
        // The flags report which column was turned, and stay false when the signs were taken as
        // printed.
        EXPECT_EQ(notes.debit_printed_negative, c.debit_flag);
        EXPECT_EQ(notes.credit_printed_negative, c.credit_flag);
    }
}

}  // namespace
}  // namespace recon
