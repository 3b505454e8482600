// The exact JSON output form and the number forms it relies on.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "api/json_writer.h"
#include "workbook/cell_value.h"
#include "intake/records.h"
#include "workbook/cell_table.h"
#include "support/reference_json_writer.h"

using namespace recon;

// Fixes the JSON text of numbers, strings, cells and movement records, first by worked examples
// and then by comparison with a plain reference writer. The examples start with the number
// helpers, since the writer's output depends on their form, and go on to separators, escapes and
// whole records. The random part builds texts, reals, cells, records and tables from one seeded
// generator passed by reference, so every draw shifts the ones after it and a failure comes back
// when the same build runs again. Both writers append to a string of the caller, and the two
// strings must be equal byte for byte.
TEST(RealTextForm, ShortestRoundTripWithPythonStyleBounds) {
    // The exponent form starts at 1e16 and below 0.0001; 9999999999999998.0 is the last double
    // before the upper bound. Exponents have at least two digits, as in 1e-05. A whole value keeps
    // ".0", which tells a real from an integer, and negative zero keeps its sign. The two extremes
    // are the smallest subnormal and the largest finite double.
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

// The kind of a cell shows in its text: integer 4401 and real 4401.0 differ. Text comes back with
// its blanks, an empty cell gives an empty string, and a date has a fraction of six digits only
// when its microseconds are not zero.
TEST(CellTextForm, EveryKind) {
    EXPECT_EQ(text_form(CellValue{}), "");
    EXPECT_EQ(text_form(CellValue{int64_t{4401}}), "4401");
    EXPECT_EQ(text_form(CellValue{int64_t{-125000}}), "-125000");
    EXPECT_EQ(text_form(CellValue{4401.0}), "4401.0");
    EXPECT_EQ(text_form(CellValue{std::string(" N/A ")}), " N/A ");
    EXPECT_EQ(text_form(CellValue{true}), "True");
    EXPECT_EQ(text_form(CellValue{false}), "False");
    EXPECT_EQ(text_form(CellValue{DateTime{2025, 9, 2, 0, 0, 0, 0}}), "2025-09-02 00:00:00");
    EXPECT_EQ(text_form(CellValue{DateTime{2025, 9, 2, 10, 11, 12, 500000}}), "2025-09-02 10:11:12.500000");
}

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
    // Negative zero compares equal to 0.0, so this line cannot see the sign. The signbit check
    // does, and the sign matters because format_real writes "-0.0".
    EXPECT_EQ(neg, 0.0);
    EXPECT_TRUE(std::signbit(neg));
}

TEST(CompensatedSum, BeatsPlainAddition) {
    NeumaierSum s;
    for (double x : {0.1, 0.2, 0.3}) s.add(x);
    EXPECT_EQ(s.value(), 0.6);
    EXPECT_NE(0.1 + 0.2 + 0.3, 0.6);  // the fault the compensation avoids

    // Adding 1.0 to 1e100 changes nothing in a double, so a plain sum ends at 0. The compensation
    // has to keep the lost 1.0 even though the new term is smaller than the running sum, and again
    // when the large term cancels.
    NeumaierSum big;
    for (double x : {1e100, 1.0, -1e100}) big.add(x);
    EXPECT_EQ(big.value(), 1.0);

    // A sum to which nothing was added counts as an integer and is written as 0. One added value,
    // even 0.0, turns it into a real, written as 0.0.
    NeumaierSum empty;
    SumValue v = empty.rounded(2);
    EXPECT_TRUE(v.is_int);
    EXPECT_EQ(v.value, 0.0);
    NeumaierSum zero;
    zero.add(0.0);
    EXPECT_FALSE(zero.rounded(2).is_int);
}

// Rounding has to come before grouping: 999.999 becomes 1000.00 and only then needs its comma. The
// sign stays outside the groups.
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
    // The number is padded with zeros to four characters and is not cut when longer. A minus sign
    // takes one of the four, so -7 becomes "-007" after the prefix.
    EXPECT_EQ(format_match_id(1), "M-0001");
    EXPECT_EQ(format_match_id(42), "M-0042");
    EXPECT_EQ(format_match_id(12345), "M-12345");
    EXPECT_EQ(format_match_id(1000000), "M-1000000");
    EXPECT_EQ(format_match_id(0), "M-0000");
    EXPECT_EQ(format_match_id(-7), "M--007");
}

// A comma is due after a closed container just as after a plain value, which the keys following
// "b", "c" and "d" show. Empty containers have no blank inside.
TEST(JsonWriter, SeparatorsAndNesting) {
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    w.key("a").integer(1);
    w.key("b").begin_array().real(1.0).string("x").null().boolean(false).end_array();
    w.key("c").begin_object().end_object();
    w.key("d").begin_array().end_array();
    // A default SumValue is the sum of nothing and prints as an integer; the next line has the
    // same value marked as a real.
    w.key("e").number(SumValue{});
    w.key("f").number(SumValue{0.0, false});
    w.end_object();
    EXPECT_EQ(out, R"({"a": 1, "b": [1.0, "x", null, false], "c": {}, "d": [], "e": 0, "f": 0.0})");
}

TEST(JsonWriter, FixedKeysTakeTheSameSeparatorsAsOtherKeys) {
    // Fixed keys first, after other keys, after nested values, and inside
    // objects that are not the first item of their array.
    std::string fixed, plain;
    JsonWriter f(fixed), p(plain);
    f.begin_array();
    p.begin_array();
    // Both writers get the same calls in step, one with fixed keys and one with ordinary keys.
    // From the second round on, the object opens after a comma, where a separator built into a
    // fixed key could go wrong.
    for (int i = 0; i < 3; ++i) {
        f.begin_object().fixed_key<"id">().integer(i).key("x y").string("v");
        p.begin_object().key("id").integer(i).key("x y").string("v");
        f.fixed_key<"nested">().begin_object().fixed_key<"a_1">().begin_array().end_array().end_object();
        p.key("nested").begin_object().key("a_1").begin_array().end_array().end_object();
        f.fixed_key<"last key">().null().end_object();
        p.key("last key").null().end_object();
    }
    f.end_array();
    p.end_array();
    EXPECT_EQ(fixed, plain);
    // Equality alone would also hold if both ways made the same mistake, so the start is compared
    // with a literal too. It runs into the second object to include the separator between items.
    const std::string first = R"([{"id": 0, "x y": "v", "nested": {"a_1": []}, "last key": null}, {"id": 1)";
    EXPECT_EQ(fixed.substr(0, first.size()), first);
}

// The slash stays as it is, while \x7f is escaped although JSON does not demand it. A truncated
// sequence gives one replacement character (bytes EF BF BD). The three surrogate bytes give three,
// because \xED cannot be followed by \xA0 in valid UTF-8 and the other two are stray continuation
// bytes. "bad\xff" is split from "byte" because the letter b would be read as part of the hex
// escape.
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

// JSON has no NaN or infinity. Writing null keeps the text valid and the array at its length.
TEST(JsonWriter, NonFiniteRealsBecomeNull) {
    std::string out;
    JsonWriter w(out);
    w.begin_array().real(std::numeric_limits<double>::quiet_NaN()).real(INFINITY).end_array();
    EXPECT_EQ(out, "[null, null]");
}

// The sign has to be written apart from the whole part: -7 has a whole part of 0, which carries no
// sign of its own. The smallest int64_t has no positive counterpart in that type, so a plain
// negation would overflow.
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

// The parser keeps integer 1 and real 2.0 apart, and the writer has to do the same. The key order
// z, a, m shows that nothing is sorted, and 1.5e16 is written again in the writer's own form.
TEST(JsonWriter, OrderedJsonKeepsOrderAndNumberForms) {
    auto v = nlohmann::ordered_json::parse(R"({"z": 1, "a": [2.0, "t", true, null], "m": {"k": 1.5e16}})");
    std::string out;
    JsonWriter(out).value(v);
    EXPECT_EQ(out, R"({"z": 1, "a": [2.0, "t", true, null], "m": {"k": 1.5e+16}})");
}

// row_index counts from 1, so index 2 takes the second row: 102, 125000.0 and "4401". Cells keep
// their kind, which is why Nro stays quoted. Fields not set here show their defaults, among them a
// null match_id and the status "Pendiente".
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
    // original_data comes from the record's row of the table it was read from.
    CellTable source;
    source.add_column("Asiento", ColumnKind::integer, {CellValue{int64_t{101}}, CellValue{int64_t{102}}});
    source.add_column("Haber", ColumnKind::real, {CellValue{}, CellValue{125000.0}});
    source.add_column("Nro", ColumnKind::mixed, {CellValue{std::string("4400")}, CellValue{std::string("4401")}});
    std::string out;
    JsonWriter w(out);
    write_record(w, r, &source);
    EXPECT_EQ(out,
              R"({"id": "A1_2", "row_index": 2, "date": "2025-09-03", "date_display": "03/09/2025", )"
              R"("concept": "Pago", "ref": "102", "ref_norm": "102", "amount": -125000.0, "abs_amount": 125000.0, )"
              R"("debe": 0.0, "haber": 125000.0, "status": "Pendiente", "match_id": null, "matched_with": [], )"
              R"("match_notes": "", "original_data": {"Asiento": 102, "Haber": 125000.0, "Nro": "4401"}})");

    // Without its table, or with a row the table does not have, it is empty.
    for (const CellTable* table : std::initializer_list<const CellTable*>{nullptr, &source}) {
        // The two rounds isolate one cause each: first no table with a valid index 2, then a table
        // of two rows with index 3. The text searched for includes the record's closing brace, so
        // original_data must also be the last key.
        MovementRecord beyond = r;
        if (table) beyond.row_index = 3;
        std::string empty;
        JsonWriter e(empty);
        write_record(e, beyond, table);
        EXPECT_NE(empty.find(R"("original_data": {}})"), std::string::npos) << empty;
    }
}

// ---------------------------------------------------------------------------
// The fast writer against the plain one it replaced, on random input.

namespace {

// Texts mixing plain ASCII runs, characters that need escaping, valid UTF-8
// of every length, and ill-formed bytes (lone continuation bytes, truncated
// sequences, surrogates, overlong forms).
std::string random_text(std::mt19937_64& rng) {
    static const char* const PIECES[] = {
        "a", "Transferencia recibida ", "0123456789", "\"", "\\", "/", "\n", "\r", "\t", "\b", "\f", "\x01",
        "\x1f", "\x7f", " ", "é", "ñ", "N°", "€", "😀", "\xC3", "\xFF", "\x80", "\xED\xA0\x80", "\xC0\xAF",
        "\xE0\x80\xAF", "\xF4\x90\x80\x80", "\xF0\x9F\x98", "abcdefgh", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    };
    // Both bounds of the distribution are inclusive, hence the minus one. Pieces are joined
    // without regard to their neighbours, so a lone \xC3 followed by \x80 can form a valid
    // character across the seam.
    std::uniform_int_distribution<size_t> count(0, 24), pick(0, std::size(PIECES) - 1);
    std::string s;
    const size_t n = count(rng);
    for (size_t i = 0; i < n; ++i) s += PIECES[pick(rng)];
    if (rng() % 4 == 0) {  // raw random bytes, NUL included
        const size_t extra = rng() % 20;
        for (size_t i = 0; i < extra; ++i) s += static_cast<char>(rng() & 0xFF);
    }
    return s;
}

// Doubles of every shape: random bit patterns (subnormals, huge, tiny,
// non-finite), amounts in cents, whole numbers, powers of ten.
double random_real(std::mt19937_64& rng) {
    switch (rng() % 5) {
        case 0: {
            // memcpy turns the random bits into a double without breaking the aliasing rules.
            const uint64_t bits = rng();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        // Cast to signed before the subtraction, which would otherwise wrap round in unsigned
        // arithmetic. The amounts run from -10,000,000.00 to 9,999,999.99.
        case 1: return static_cast<double>(static_cast<int64_t>(rng() % 2000000000) - 1000000000) / 100.0;
        // The random shift spreads the numbers over all magnitudes, where unshifted draws would
        // nearly all be huge. A negative result needs a shift of zero.
        case 2: return static_cast<double>(static_cast<int64_t>(rng() >> (rng() % 64)));
        // Exponents from -30 to 29 fall on both sides of the two places where the exponent form
        // begins.
        case 3: return std::pow(10.0, static_cast<double>(static_cast<int>(rng() % 60) - 30)) * ((rng() & 1) ? -1 : 1);
        default: return std::ldexp(static_cast<double>(rng() % 1000003), static_cast<int>(rng() % 200) - 100);
    }
}

CellValue random_cell(std::mt19937_64& rng) {
    switch (rng() % 6) {
        case 0: return CellValue{};
        case 1: return CellValue{static_cast<int64_t>(rng())};
        case 2: return CellValue{random_real(rng)};
        case 3: return CellValue{random_text(rng)};
        case 4: {
            DateTime dt;
            // A third of the years lie between -20000 and 19999, which brings in negative and
            // five-digit years; the others lie between 1900 and 2099.
            dt.year = static_cast<int32_t>(rng() % 3 == 0 ? static_cast<int64_t>(rng() % 40000) - 20000
                                                          : 1900 + static_cast<int64_t>(rng() % 200));
            // Month 0 or 13, day 0, hours up to 255 and microseconds above 999999 are no real
            // dates. They are drawn so that both formatters must also agree on fields outside the
            // calendar.
            dt.month = static_cast<uint8_t>(rng() % 14);
            dt.day = static_cast<uint8_t>(rng() % 32);
            dt.hour = static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 256 : rng() % 24);
            dt.minute = static_cast<uint8_t>(rng() % 60);
            dt.second = static_cast<uint8_t>(rng() % 60);
            dt.microsecond = static_cast<uint32_t>(rng() % 3 == 0 ? 0 : rng() % (rng() % 8 == 0 ? 5000000 : 1000000));
            return CellValue{dt};
        }
        default: return CellValue{static_cast<bool>(rng() & 1)};
    }
}

// The fields are drawn independently, so abs_amount need not match amount. That is enough for
// comparing text, but the record is no valid movement. The optional date and match_id are left
// unset about half the time, which exercises null.
MovementRecord random_record(std::mt19937_64& rng) {
    MovementRecord r;
    r.id = random_text(rng);
    r.row_index = static_cast<int64_t>(rng());
    if (rng() & 1) r.date = random_text(rng);
    r.date_display = random_text(rng);
    r.concept_ = random_text(rng);
    r.ref = random_text(rng);
    r.ref_norm = random_text(rng);
    r.amount = random_real(rng);
    r.abs_amount = random_real(rng);
    r.debe = random_real(rng);
    r.haber = random_real(rng);
    r.status = random_text(rng);
    if (rng() & 1) r.match_id = random_text(rng);
    for (size_t i = rng() % 4; i > 0; --i) {
        if (rng() % 3 == 0)
            r.matched_with.emplace_back(static_cast<int64_t>(rng()));
        else
            r.matched_with.emplace_back(random_text(rng));
    }
    r.match_notes = random_text(rng);
    return r;
}

// A table of a few rows whose columns are all numbers, all booleans, or of
// any kind (the three row views a table can have), with unique names.
CellTable random_table(std::mt19937_64& rng) {
    CellTable t;
    const size_t rows = 1 + rng() % 4, columns = rng() % 8;
    const unsigned flavour = rng() % 3;
    for (size_t c = 0; c < columns; ++c) {
        std::vector<CellValue> values;
        ColumnKind kind = ColumnKind::mixed;
        if (flavour == 0) {
            kind = rng() % 2 ? ColumnKind::integer : ColumnKind::real;
            for (size_t i = 0; i < rows; ++i) {
                if (kind == ColumnKind::integer)
                    values.emplace_back(static_cast<int64_t>(rng()));
                else
                    values.emplace_back(random_real(rng));
            }
        } else if (flavour == 1) {
            kind = ColumnKind::boolean;
            for (size_t i = 0; i < rows; ++i) values.push_back(CellValue{static_cast<bool>(rng() & 1)});
        } else {
            for (size_t i = 0; i < rows; ++i) values.push_back(random_cell(rng));
        }
        // There are at most seven columns, so the index is a single digit and the names differ in
        // their first character whatever random text follows.
        t.add_column(std::to_string(c) + random_text(rng), kind, std::move(values));
    }
    // Without columns there is nothing to take a row count from, so it is set directly. This gives
    // a table that has rows but no cells.
    if (columns == 0) t.rows = rows;
    return t;
}

}  // namespace

TEST(JsonWriterAgainstReference, RealsOfEveryShape) {
    std::mt19937_64 rng(20251215);
    for (int i = 0; i < 300000; ++i) {
        const double d = random_real(rng);
        std::string fast, plain;
        append_real(fast, d);
        reference::append_real(plain, d);
        // The bit pattern identifies the input exactly, even for a NaN, and can be turned back
        // into the failing double.
        ASSERT_EQ(fast, plain) << "bits " << std::hex << std::bit_cast<uint64_t>(d);
    }
}

TEST(JsonWriterAgainstReference, StringsOfEveryByte) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 100000; ++i) {
        const std::string s = random_text(rng);
        std::string fast, plain;
        append_json_string(fast, s);
        reference::append_json_string(plain, s);
        ASSERT_EQ(fast, plain) << "input of " << s.size() << " bytes";
    }
    // Every single byte and every pair of bytes, at every offset within an
    // eight-byte word.
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned b = 0; b < 256; ++b)
            for (size_t offset : {0u, 5u, 7u, 8u, 13u}) {
                // The offset moves the pair against the word boundary: at 7 the first byte ends
                // one word and the second begins the next, while 8 and 13 place the pair in the
                // second word. The text behind it makes the writer continue after an escape or a
                // broken sequence.
                std::string s(offset, 'x');
                s += static_cast<char>(a);
                s += static_cast<char>(b);
                s += "tail text";
                std::string fast, plain;
                append_json_string(fast, s);
                reference::append_json_string(plain, s);
                ASSERT_EQ(fast, plain) << a << " " << b << " at " << offset;
            }
}

TEST(JsonWriterAgainstReference, RandomRecordsAndCells) {
    std::mt19937_64 rng(42);
    for (int i = 0; i < 20000; ++i) {
        MovementRecord r = random_record(rng);
        const CellTable table = random_table(rng);
        // One record in eight is written without a table.
        const bool has_table = rng() % 8 != 0;
        // A row of the table, most of the time.
        r.row_index = static_cast<int64_t>(rng() % (table.row_count() + 2));
        // States on its own the rule write_record must follow: a table, at least one column, and a
        // row from 1 to row_count. The index was drawn from 0 to row_count + 1, so both sides just
        // outside are hit. The test against 1 comes before the cast to an unsigned type.
        const bool has_row = has_table && table.column_count() > 0 && r.row_index >= 1 &&
                             static_cast<size_t>(r.row_index) <= table.row_count();
        std::string fast, plain;
        JsonWriter w(fast);
        write_record(w, r, has_table ? &table : nullptr);
        reference::Writer p(plain);
        // The reference gets a copy of the row, counted from 0, hence the minus one. An empty list
        // stands for a record without a row.
        reference::write_record(
            p, r, has_row ? reference::copied_row(table, static_cast<size_t>(r.row_index - 1))
                          : std::vector<std::pair<std::string, CellValue>>{});
        ASSERT_EQ(fast, plain);
    }
    for (int i = 0; i < 100000; ++i) {
        const CellValue v = random_cell(rng);
        std::string fast, plain;
        JsonWriter(fast).value(v);
        reference::Writer(plain).value(v);
        ASSERT_EQ(fast, plain);
        // std::get throws on any other kind, so the separate date formatter is compared only for
        // date cells.
        if (kind_of(v) == CellKind::datetime) {
            ASSERT_EQ(format_datetime(std::get<DateTime>(v)), reference::datetime_text(std::get<DateTime>(v)));
        }
    }
}
