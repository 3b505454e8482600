// The exact JSON output form and the number forms it relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/json_writer.h"
#include "workbook/cell_value.h"
#include "reconciler/records.h"

using namespace recon;

TEST(RealTextForm, ShortestRoundTripWithPythonStyleBounds) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {9999999999999998.0, "9999999999999998.0"},
        {0.00001, "1e-05"},
        {0.0001, "0.0001"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {4401.0, "4401.0"},
        {125000.0, "125000.0"},
        {89400.5, "89400.5"},
        {-125000.0, "-125000.0"},
        {1e22, "1e+22"},
        {1.2345e-7, "1.2345e-07"},
        {123456789012345.6, "123456789012345.6"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-2.5e-5, "-2.5e-05"},
        {0.5, "0.5"},
        {100.0, "100.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_real(c.value), c.text);
    }
}

// The text shows which kind a cell holds: the integer 4401 and the real 4401.0 give different
// strings. Blanks around text are kept, and an empty cell gives an empty string.
TEST(CellTextForm, EveryKind) {
    EXPECT_EQ(text_form(CellValue{}), "");
    EXPECT_EQ(text_form(CellValue{int64_t{4401}}), "4401");
    EXPECT_EQ(text_form(CellValue{int64_t{-125000}}), "-125000");
    EXPECT_EQ(text_form(CellValue{4401.0}), "4401.0");
    EXPECT_EQ(text_form(CellValue{std::string(" N/A ")}), " N/A ");
    EXPECT_EQ(text_form(CellValue{true}), "True");
    EXPECT_EQ(text_form(CellValue{false}), "False");
    EXPECT_EQ(text_form(CellValue{DateTime{2025, 9, 2, 0, 0, 0, 0}}), "2025-09-02 00:00:00");
    // The fraction appears only when it is not zero, and then with six digits; the midnight case
    // above has none.
    EXPECT_EQ(text_form(CellValue{DateTime{2025, 9, 2, 10, 11, 12, 500000}}), "2025-09-02 10:11:12.500000");
}

// Rounding looks at the value the double really holds. 0.125 and 0.375 are exact ties, so they go
// to the even digit, 0.12 and 0.38. 2.675 is stored slightly below its decimal form and gives
// 2.67, while 78.45 is stored slightly above and gives 78.5.
TEST(Rounding, ExactBinaryValueHalvesToEven) {
    struct Case {
        double value;
        int decimals;
        double expected;
    } cases[] = {
        {0.125, 2, 0.12}, {2.675, 2, 2.67}, {0.375, 2, 0.38}, {1.005, 2, 1.0},
        {75.84, 1, 75.8}, {78.45, 1, 78.5}, {-1.5, 0, -2.0}, {2.5, 0, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(round_to(c.value, c.decimals), c.expected);
    }
    double neg = round_to(-0.004, 2);
    // This comparison also holds for positive zero, because -0.0 == 0.0. Only the signbit check
    // below proves that the sign survives rounding.
    EXPECT_EQ(neg, 0.0);
    EXPECT_TRUE(std::signbit(neg));
}

TEST(CompensatedSum, BeatsPlainAddition) {
    NeumaierSum s;
    for (double x : {0.1, 0.2, 0.3}) s.add(x);
    EXPECT_EQ(s.value(), 0.6);
    EXPECT_NE(0.1 + 0.2 + 0.3, 0.6);  // the fault the compensation avoids

    // Plain addition loses the 1.0 inside 1e100 and ends at 0. The compensation term must keep it
    // even though the new term is larger than the running sum.
    NeumaierSum big;
    for (double x : {1e100, 1.0, -1e100}) big.add(x);
    EXPECT_EQ(big.value(), 1.0);

    // A sum that received no term is marked as an integer, while a single 0.0 makes it a real.
    // Both are worth zero, but they are written as 0 and 0.0.
    NeumaierSum empty;
    SumValue v = empty.rounded(2);
    EXPECT_TRUE(v.is_int);
    EXPECT_EQ(v.value, 0.0);
    NeumaierSum zero;
    zero.add(0.0);
    EXPECT_FALSE(zero.rounded(2).is_int);
}

// Rounding comes before grouping: 999.999 carries to 1000.00 and so gains a separator. The minus
// sign stands before the first digit.
TEST(AmountText, ThousandsAndTwoDecimals) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {450000.0, "450,000.00"}, {98000.0, "98,000.00"}, {82400.0, "82,400.00"}, {0.0, "0.00"},
        {999.999, "1,000.00"},    {1234567.891, "1,234,567.89"}, {-1500.5, "-1,500.50"}, {12.0, "12.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_amount_en(c.value), c.text);
    }
    // Four digits are a minimum width, not a limit, so 12345 is written in full.
    EXPECT_EQ(format_match_id(1), "M-0001");
    EXPECT_EQ(format_match_id(42), "M-0042");
    EXPECT_EQ(format_match_id(12345), "M-12345");
}

TEST(JsonWriter, SeparatorsAndNesting) {
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    w.key("a").integer(1);
    // The calls chain on one writer, which places the commas itself. A value after a key gets no
    // comma, and each later array element gets ", " in front.
    w.key("b").begin_array().real(1.0).string("x").null().boolean(false).end_array();
    w.key("c").begin_object().end_object();
    w.key("d").begin_array().end_array();
    w.key("e").number(SumValue{});
    w.key("f").number(SumValue{0.0, false});
    w.end_object();
    EXPECT_EQ(out, R"({"a": 1, "b": [1.0, "x", null, false], "c": {}, "d": [], "e": 0, "f": 0.0})");
}

TEST(JsonWriter, StringEscapes) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"Conciliación N°", "\"Conciliación N°\""},  // non-ASCII stays as itself
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {"a\nb\tc\rd", "\"a\\nb\\tc\\rd\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {"\b\f", "\"\\b\\f\""},
        {"bad\xff" "byte", "\"bad\xEF\xBF\xBD" "byte\""},       // invalid UTF-8 replaced
        {"\xC3", "\"\xEF\xBF\xBD\""},                           // truncated sequence
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate
        {"😀", "\"😀\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string out;
        append_json_string(out, c.in);
        EXPECT_EQ(out, c.out);
    }
}

// JSON has no form for NaN or infinity, so null keeps the array well formed and its element count
// intact.
TEST(JsonWriter, NonFiniteRealsBecomeNull) {
    std::string out;
    JsonWriter w(out);
    w.begin_array().real(std::numeric_limits<double>::quiet_NaN()).real(INFINITY).end_array();
    EXPECT_EQ(out, "[null, null]");
}

// The smallest int64 has no positive counterpart, so taking its magnitude by plain negation would
// overflow. The values from 5 to 50 and -7 check the zero padding and the sign when the whole part
// is 0.
TEST(JsonWriter, CentsWithTwoDecimals) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0.00"}, {5, "0.05"}, {50, "0.50"}, {123456, "1234.56"}, {50000000, "500000.00"},
        {-7, "-0.07"}, {-123456, "-1234.56"},
        {std::numeric_limits<int64_t>::min(), "-92233720368547758.08"},
    };
    for (const auto& [cents, want] : cases) {
        std::string out;
        JsonWriter(out).cents(cents);
        EXPECT_EQ(out, want) << cents;
    }
}

// The ordered variant of the JSON type is needed here, because the default one sorts keys and
// would put "a" before "z". Integers and reals stay distinct: 1 keeps no point and 2.0 keeps its
// own.
TEST(JsonWriter, OrderedJsonKeepsOrderAndNumberForms) {
    auto v = nlohmann::ordered_json::parse(R"({"z": 1, "a": [2.0, "t", true, null], "m": {"k": 1.5e16}})");
    std::string out;
    JsonWriter(out).value(v);
    EXPECT_EQ(out, R"({"z": 1, "a": [2.0, "t", true, null], "m": {"k": 1.5e+16}})");
}

TEST(JsonWriter, RecordKeysInOrder) {
    MovementRecord r;
    r.id = "A1_2";
    r.row_index = 2;
    r.date = "2025-09-03";
    r.date_display = "03/09/2025";
    r.concept_ = "Pago";
    r.ref = "102";
    r.ref_norm = "102";
    r.amount = -125000.0;
    r.abs_amount = 125000.0;
    r.haber = 125000.0;
    // Column names and cell values pair up by position, so both lists need the same order:
    // "Asiento" goes with 102 and "Nro" with the text "4401". Fields not set in this test, such as
    // status and match_id, are expected in their default form.
    r.original_columns = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"Asiento", "Haber", "Nro"});
    r.original_values = {CellValue{int64_t{102}}, CellValue{125000.0}, CellValue{std::string("4401")}};
    std::string out;
    JsonWriter w(out);
    write_record(w, r);
    EXPECT_EQ(out,
              R"({"id": "A1_2", "row_index": 2, "date": "2025-09-03", "date_display": "03/09/2025", )"
              R"("concept": "Pago", "ref": "102", "ref_norm": "102", "amount": -125000.0, "abs_amount": 125000.0, )"
              R"("debe": 0.0, "haber": 125000.0, "status": "Pendiente", "match_id": null, "matched_with": [], )"
              R"("match_notes": "", "original_data": {"Asiento": 102, "Haber": 125000.0, "Nro": "4401"}})");
}
