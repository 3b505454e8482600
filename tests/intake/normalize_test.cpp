/*
 * Pins the functions that turn one cell into comparable values: clean_str gives trimmed text,
 * parse_amount a real, parse_date an ISO date with a display form, and normalize_ref a key of
 * digits. Each is tried on cells of several kinds and on texts, and the text and cell overloads
 * must agree. Input that cannot be read gives a plain result instead of an error: 0.0 for an
 * amount, no ISO date for a date. Amount and date texts run as parameterized suites, grouped by
 * rule.
 */
#include "intake/normalize.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace recon {
namespace {

// Fields are narrowed without a range check, so pass values that fit; `us` counts microseconds, so
// half a second is 500000.
DateTime date_time(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, unsigned us = 0) {
    DateTime dt;
    dt.year = y;
    dt.month = static_cast<uint8_t>(mo);
    dt.day = static_cast<uint8_t>(d);
    dt.hour = static_cast<uint8_t>(h);
    dt.minute = static_cast<uint8_t>(mi);
    dt.second = static_cast<uint8_t>(s);
    dt.microsecond = us;
    return dt;
}

// A NaN cell is expected to behave like a missing one in each function tested here: empty text,
// amount 0.0, no date, empty key.
const double NAN_REAL = std::numeric_limits<double>::quiet_NaN();

// ---- clean_str ---------------------------------------------------------------

TEST(CleanStr, CellsGiveTheirTrimmedTextForm) {
    struct Case {
        const char* label;
        CellValue value;
        std::string expected;
    };
    // Reals keep their decimal part even when whole, so 450000.0 gives "450000.0"; normalize_ref
    // shows the effect on keys. Trimming covers Unicode white space at both ends but leaves inner
    // blanks alone, and a zero-width space stays because it is not white space. Invalid UTF-8
    // bytes pass through unchanged instead of being replaced or rejected.
    const Case cases[] = {
        {"missing", CellValue{}, ""},
        {"true", true, "True"},
        {"false", false, "False"},
        {"date-time", date_time(2025, 9, 2), "2025-09-02 00:00:00"},
        {"date-time with fraction", date_time(2025, 9, 2, 10, 11, 12, 500000), "2025-09-02 10:11:12.500000"},
        {"whole real", 450000.0, "450000.0"},
        {"negative zero", -0.0, "-0.0"},
        {"real not a number", NAN_REAL, ""},
        {"integer", int64_t{101}, "101"},
        {"negative integer", int64_t{-125000}, "-125000"},
        {"text with blanks", std::string("  Pago Proveedor \t\n"), "Pago Proveedor"},
        {"inner blanks kept", std::string(" a  b "), "a  b"},
        {"no-break spaces", std::string("\u00a0Cobranza\u00a0"), "Cobranza"},
        {"other Unicode spaces", std::string("\u2003\u3000\u202fX\u205f\u1680\u2028"), "X"},
        {"next line", std::string("\u0085X\u0085"), "X"},
        {"zero-width space is not white space", std::string("\u200bX"), "\u200bX"},
        {"only blanks", std::string(" \u00a0 "), ""},
        {"empty text", std::string(), ""},
        {"invalid UTF-8 kept", std::string("\xff abc \xc3"), "\xff abc \xc3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(clean_str(c.value), c.expected);
    }
}

TEST(CleanStr, TextOverloadsAgreeWithTextCells) {
    for (const char* s : {"", "  x ", "\u00a0\u00a0", "Pago\u2003"}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(clean_str(s), clean_str(CellValue(std::string(s))));
        EXPECT_EQ(clean_str(std::string(s)), clean_str(CellValue(std::string(s))));
    }
}

// ---- parse_amount ------------------------------------------------------------

struct AmountCase {
    const char* text;
    double expected;
};

class ParseAmountText : public ::testing::TestWithParam<AmountCase> {};

TEST_P(ParseAmountText, ReadsTheText) {
    const AmountCase& c = GetParam();
    double got = parse_amount(c.text);
    // Exact equality is intended: the parsed value must be the double nearest to the decimal text,
    // as the literal in the case is.
    EXPECT_EQ(got, c.expected) << "text: \"" << c.text << "\"";
    // The same text as a cell gives the same value.
    double as_cell = parse_amount(CellValue(std::string(c.text)));
    // -0.0 equals 0.0, so EXPECT_EQ alone would miss a sign that differs between the two
    // overloads.
    EXPECT_EQ(std::signbit(as_cell), std::signbit(got));
    EXPECT_EQ(as_cell, got);
}

// With both marks present, the last one is the decimal mark. A lone comma groups thousands when
// exactly three digits follow ("1,234" is 1234) and is decimal otherwise ("1,2345" is 1.2345).
// Points alone are never grouping, so "$ 1.500" is 1.5 and "1.234.567", with two points, is
// unreadable. Other characters are dropped, which makes "1e5" 15 and "5-3" 53. Parentheses need
// both ends to negate.
INSTANTIATE_TEST_SUITE_P(
    DocumentedExamples, ParseAmountText,
    ::testing::Values(AmountCase{"1.234,56", 1234.56}, AmountCase{"1,234.56", 1234.56},
                      AmountCase{"1.234.567,89", 1234567.89}, AmountCase{"1,234,567.89", 1234567.89},
                      AmountCase{"(1.500,00)", -1500.0}, AmountCase{"1.500,00-", -1500.0},
                      AmountCase{"-$ 1.500,00", -1500.0}, AmountCase{"$ 1.500", 1.5},
                      AmountCase{"1.234.567", 0.0}, AmountCase{"12,5", 12.5}, AmountCase{"45,00", 45.0},
                      AmountCase{"1,234", 1234.0}, AmountCase{"0,001", 1.0}, AmountCase{"1,2345", 1.2345},
                      AmountCase{"1,234,56", 0.0}, AmountCase{",5", 0.5}, AmountCase{"5,", 5.0},
                      AmountCase{"USD 1,000.00", 1000.0}, AmountCase{"1e5", 15.0}, AmountCase{"(500", 500.0},
                      AmountCase{"5-3", 53.0}, AmountCase{".", 0.0}, AmountCase{"abc", 0.0}));

// Signs do not multiply: "--5" and "(5)-" are both -5. The sign is tested on the trimmed text
// before symbols are dropped, so "-$ 1.500,00" is negative while the minus in "$ -1.500,00"
// disappears with the "$".
INSTANTIATE_TEST_SUITE_P(
    Signs, ParseAmountText,
    ::testing::Values(AmountCase{"--5", -5.0}, AmountCase{"- 5", -5.0}, AmountCase{"( 5 )", -5.0},
                      AmountCase{"5 -", -5.0}, AmountCase{"+5", 5.0}, AmountCase{"(5)-", -5.0},
                      AmountCase{"-(5)", -5.0}, AmountCase{"\u22125", 5.0},       // Unicode minus is no sign
                      AmountCase{"\u00a0-1.500,00\u00a0", -1500.0},                // trimmed before the sign test
                      AmountCase{"(1.500,00)\u2003", -1500.0}, AmountCase{"\u30001.500,00-\u3000", -1500.0},
                      AmountCase{"$ -1.500,00", 1500.0},  // the sign must lead
                      AmountCase{"()", 0.0}, AmountCase{"-", 0.0}, AmountCase{"(-)", 0.0}));

// In "1.234,5.6" the comma is removed as grouping, which leaves "1.2345.6" with two points, hence
// 0.0. 9007199254740993 is 2^53 + 1, which a double cannot hold; the tie goes to the even
// neighbour, ending in 992.
INSTANTIATE_TEST_SUITE_P(
    Separators, ParseAmountText,
    ::testing::Values(AmountCase{"1.234,5", 1234.5}, AmountCase{"1,234.5", 1234.5},
                      AmountCase{"1.234,5.6", 0.0},     // '.' is the decimal mark, then two dots
                      AmountCase{"1,2,3", 0.0},  // becomes "1.2.3"
                      AmountCase{"1,234,567", 1234567.0}, AmountCase{"12,", 12.0}, AmountCase{"0,5", 0.5},
                      AmountCase{"1 234,56", 1234.56}, AmountCase{"1\u00a0234,56", 1234.56},
                      AmountCase{"1.5", 1.5}, AmountCase{"007", 7.0}, AmountCase{"0.1", 0.1},
                      AmountCase{"0.1000000000000000055511151231257827", 0.1},
                      AmountCase{"9007199254740993", 9007199254740992.0},  // correctly rounded
                      AmountCase{"$", 0.0}, AmountCase{",", 0.0}, AmountCase{",.", 0.0}, AmountCase{"", 0.0},
                      AmountCase{" \t ", 0.0}));

// Decimal digits of other scripts count by their value, but only the ASCII comma and point are
// marks. A full-width comma is dropped like a letter, so full-width "12,5" becomes 125.
INSTANTIATE_TEST_SUITE_P(
    UnicodeDigits, ParseAmountText,
    ::testing::Values(AmountCase{"\u0663", 3.0},                                 // Arabic-Indic three
                      AmountCase{"\u0661\u0662\u0663,\u0664\u0665", 123.45},       // Arabic-Indic with comma
                      AmountCase{"\uff11\uff12", 12.0},                           // full-width digits
                      AmountCase{"\uff11\uff12\uff0c\uff15", 125.0},              // a full-width comma is no comma
                      AmountCase{"\u0967\u0968\u0969", 123.0},                    // Devanagari
                      AmountCase{"\u00b2", 0.0},                                  // superscript two is not Nd
                      AmountCase{"-\u06f1.\u06f5", -1.5}));                       // Extended Arabic-Indic

// Only signbit can tell these zeros apart. The sign is applied to a number that was read; without
// one, as in "-abc", the result is positive zero.
TEST(ParseAmount, NegativeZeroWhenASignMeetsZero) {
    EXPECT_TRUE(std::signbit(parse_amount("-0")));
    EXPECT_TRUE(std::signbit(parse_amount("(0,00)")));
    EXPECT_FALSE(std::signbit(parse_amount("()")));  // nothing to read: plain 0.0
    EXPECT_FALSE(std::signbit(parse_amount("-abc")));
}

// The limit is the value, not the length. 1 followed by 400 zeros would overflow to infinity and
// must give 0.0, while 300 leading zeros before "42,55" do no harm.
TEST(ParseAmount, NumbersBeyondTheRealRangeAreUnreadable) {
    std::string huge = "1" + std::string(400, '0');
    EXPECT_EQ(parse_amount(huge), 0.0);
    EXPECT_EQ(parse_amount("-" + huge), 0.0);
    std::string tiny = "0." + std::string(400, '0') + "1";
    EXPECT_EQ(parse_amount(tiny), 0.0);
    std::string long_but_fine = std::string(300, '0') + "42," + std::string(2, '5');
    EXPECT_EQ(parse_amount(long_but_fine), 42.55);
}

TEST(ParseAmount, CellsOfEachKind) {
    struct Case {
        const char* label;
        CellValue value;
        double expected;
    };
    // Numeric cells skip the text rules, so 0.004 comes through unrounded. A date-time goes
    // through its text: "2025-09-02 00:00:00" loses its punctuation and reads as 20250902000000.
    const Case cases[] = {
        {"missing", CellValue{}, 0.0},
        {"integer", int64_t{450000}, 450000.0},
        {"negative integer", int64_t{-7}, -7.0},
        {"large integer", int64_t{9007199254740993}, 9007199254740992.0},
        {"real keeps every decimal", 0.004, 0.004},
        {"real unrounded", 89400.505, 89400.505},
        {"real not a number", NAN_REAL, 0.0},
        {"true", true, 1.0},
        {"false", false, 0.0},
        {"date-time reads as its digits", date_time(2025, 9, 2), 20250902000000.0},
        {"text", std::string("1.234,56"), 1234.56},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(parse_amount(c.value), c.expected);
    }
}

// ---- parse_date --------------------------------------------------------------

struct DateCase {
    const char* text;
    std::optional<std::string> iso;
    std::string display;
};

class ParseDateText : public ::testing::TestWithParam<DateCase> {};

// A failed read is visible in both halves: the ISO date is empty and the display is the trimmed
// input, so the reader still sees what the cell held.
TEST_P(ParseDateText, ReadsTheText) {
    const DateCase& c = GetParam();
    auto [iso, display] = parse_date(c.text);
    EXPECT_EQ(iso, c.iso) << "text: \"" << c.text << "\"";
    EXPECT_EQ(display, c.display) << "text: \"" << c.text << "\"";
    EXPECT_EQ(parse_date(CellValue(std::string(c.text))), parse_date(c.text));
}

const std::optional<std::string> NO_DATE = std::nullopt;

// Day comes before month unless the year leads, so "7/1/2025" is 7 January. The display is
// DD/MM/YYYY with padding, whatever the input's separator.
INSTANTIATE_TEST_SUITE_P(
    Patterns, ParseDateText,
    ::testing::Values(DateCase{"02/09/2025", "2025-09-02", "02/09/2025"},
                      DateCase{"2/9/2025", "2025-09-02", "02/09/2025"},
                      DateCase{"2025-09-02", "2025-09-02", "02/09/2025"},
                      DateCase{"2025-9-2", "2025-09-02", "02/09/2025"},
                      DateCase{"02-09-2025", "2025-09-02", "02/09/2025"},
                      DateCase{"02/09/25", "2025-09-02", "02/09/2025"},
                      DateCase{"2025/09/02", "2025-09-02", "02/09/2025"},
                      DateCase{"02.09.2025", "2025-09-02", "02/09/2025"},
                      DateCase{"2.9.2025", "2025-09-02", "02/09/2025"},
                      DateCase{"05/09/2025", "2025-09-05", "05/09/2025"},
                      DateCase{"7/1/2025", "2025-01-07", "07/01/2025"},
                      DateCase{"31/12/2025", "2025-12-31", "31/12/2025"},
                      DateCase{"0001-01-01", "0001-01-01", "01/01/0001"}));

// 00 to 68 fall in the 2000s and 69 to 99 in the 1900s. Two-digit years need slashes, and they
// come last: "25/09/02" is 25 September 2002, not a day in 2025.
INSTANTIATE_TEST_SUITE_P(
    TwoDigitYears, ParseDateText,
    ::testing::Values(DateCase{"01/01/00", "2000-01-01", "01/01/2000"},
                      DateCase{"01/01/68", "2068-01-01", "01/01/2068"},
                      DateCase{"01/01/69", "1969-01-01", "01/01/1969"},
                      DateCase{"01/01/99", "1999-01-01", "01/01/1999"},
                      DateCase{"02-09-25", NO_DATE, "02-09-25"}, DateCase{"02.09.25", NO_DATE, "02.09.25"},
                      DateCase{"25/09/02", "2002-09-25", "25/09/2002"}));

// The text is cut at the first blank, no-break space included, or capital T, and what remains must
// be a date. A leading T leaves nothing to read, and the display then keeps the whole text.
INSTANTIATE_TEST_SUITE_P(
    TimeOfDayIgnored, ParseDateText,
    ::testing::Values(DateCase{"2025-09-02 10:30:00", "2025-09-02", "02/09/2025"},
                      DateCase{"2025-09-02T10:30:00", "2025-09-02", "02/09/2025"},
                      DateCase{"02/09/2025 10:30", "2025-09-02", "02/09/2025"},
                      DateCase{"02/09/2025\u00a0hs", "2025-09-02", "02/09/2025"},
                      DateCase{"2025-09-02T", "2025-09-02", "02/09/2025"},
                      DateCase{"02/09/2025t10", NO_DATE, "02/09/2025t10"},  // lower-case t does not cut
                      DateCase{"T02/09/2025", NO_DATE, "T02/09/2025"}));

// Each field must have the right number of digits, the separators must agree, and the day must
// exist: 1900 is no leap year but 2000 is. "09/15/2025" is refused, not retried with the month
// first. Ten digits also exceed a 32-bit int, so fields must not overflow into something
// plausible.
INSTANTIATE_TEST_SUITE_P(
    FieldRules, ParseDateText,
    ::testing::Values(DateCase{"29/02/2024", "2024-02-29", "29/02/2024"},
                      DateCase{"29/02/2025", NO_DATE, "29/02/2025"}, DateCase{"31/02/2025", NO_DATE, "31/02/2025"},
                      DateCase{"31/04/2025", NO_DATE, "31/04/2025"}, DateCase{"29/02/1900", NO_DATE, "29/02/1900"},
                      DateCase{"29/02/2000", "2000-02-29", "29/02/2000"},
                      DateCase{"00/09/2025", NO_DATE, "00/09/2025"}, DateCase{"007/09/2025", NO_DATE, "007/09/2025"},
                      DateCase{"32/01/2025", NO_DATE, "32/01/2025"}, DateCase{"01/13/2025", NO_DATE, "01/13/2025"},
                      DateCase{"01/00/2025", NO_DATE, "01/00/2025"}, DateCase{"09/15/2025", NO_DATE, "09/15/2025"},
                      DateCase{"02/09/20255", NO_DATE, "02/09/20255"}, DateCase{"02/09/025", NO_DATE, "02/09/025"},
                      DateCase{"2025-02-29", NO_DATE, "2025-02-29"}, DateCase{"0000-01-01", NO_DATE, "0000-01-01"},
                      DateCase{"02/09-2025", NO_DATE, "02/09-2025"}, DateCase{"02/09/2025x", NO_DATE, "02/09/2025x"},
                      DateCase{"/02/09/2025", NO_DATE, "/02/09/2025"}, DateCase{"02//2025", NO_DATE, "02//2025"},
                      DateCase{"2025.09.02", NO_DATE, "2025.09.02"},
                      // Ten digits in one field: a cheque number, never a date.
                      DateCase{"3700019237", NO_DATE, "3700019237"}, DateCase{"9999999999", NO_DATE, "9999999999"},
                      DateCase{"02/09/9999999", NO_DATE, "02/09/9999999"}));

// The cut at the first blank serves the date attempt only, so "Saldo anterior" is displayed in
// full. Digits of other scripts come out as ASCII in both results.
INSTANTIATE_TEST_SUITE_P(
    TextsAndBlanks, ParseDateText,
    ::testing::Values(DateCase{"  03/09/2025  ", "2025-09-03", "03/09/2025"},
                      DateCase{"\u00a003/09/2025\u3000", "2025-09-03", "03/09/2025"},
                      DateCase{"Transferencia", NO_DATE, "Transferencia"},
                      DateCase{"  Saldo anterior  ", NO_DATE, "Saldo anterior"},  // whole trimmed text
                      DateCase{"", NO_DATE, ""}, DateCase{" \t", NO_DATE, ""},
                      DateCase{"\u0660\u0662/\u0660\u0669/\u0662\u0660\u0662\u0665", "2025-09-02", "02/09/2025"},
                      DateCase{"\uff10\uff12/\uff10\uff19/\uff12\uff10\uff12\uff15", "2025-09-02", "02/09/2025"}));

TEST(ParseDate, CellsOfEachKind) {
    struct Case {
        const char* label;
        CellValue value;
        std::optional<std::string> iso;
        std::string display;
    };
    // Plain numbers are not converted to dates; their display is the clean_str form, hence
    // "45901.0" for the real. The time of day is dropped without rounding, so 23:59:59.999999
    // stays on the same day.
    const Case cases[] = {
        {"missing", CellValue{}, NO_DATE, ""},
        {"date-time", date_time(2025, 9, 2), "2025-09-02", "02/09/2025"},
        {"date-time with time of day", date_time(2025, 9, 2, 23, 59, 59, 999999), "2025-09-02", "02/09/2025"},
        {"early year padded", date_time(900, 1, 5), "0900-01-05", "05/01/0900"},
        {"integer is no date", int64_t{45901}, NO_DATE, "45901"},
        {"real is no date", 45901.0, NO_DATE, "45901.0"},
        {"real not a number", NAN_REAL, NO_DATE, ""},
        {"boolean", true, NO_DATE, "True"},
        {"text", std::string("02/09/2025"), "2025-09-02", "02/09/2025"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto [iso, display] = parse_date(c.value);
        EXPECT_EQ(iso, c.iso);
        EXPECT_EQ(display, c.display);
    }
}

// ---- normalize_ref -----------------------------------------------------------

TEST(NormalizeRef, Keys) {
    struct Case {
        const char* label;
        CellValue value;
        std::string expected;
    };
    // Digits from the whole text are joined and leading zeros removed: "A-0012/3" gives "00123"
    // and then "123". Text without digits is its own key, trimmed. "0000" does have digits, so it
    // ends as "", the same key as a missing cell. The type matters: integer 4401 gives "4401", but
    // real 4401.0 gives "44010" because its text is "4401.0".
    const Case cases[] = {
        {"receipt", std::string("REC-901"), "901"},
        {"transfer", std::string("TRF-8821"), "8821"},
        {"padded cheque", std::string("00004401"), "4401"},
        {"cheque", std::string("4401"), "4401"},
        {"adjustment", std::string("AJ-01"), "1"},
        {"lot", std::string("DEP-LOTE-88"), "88"},
        {"digits from several groups", std::string("A-0012/3"), "123"},
        {"no digits keeps the text", std::string("IMP-DEB"), "IMP-DEB"},
        {"no digits, trimmed", std::string("  MANT-CTA\u00a0"), "MANT-CTA"},
        {"only zeros", std::string("0000"), ""},
        {"blanks around digits", std::string("  00012  "), "12"},
        {"Arabic-Indic digits", std::string("\u0660\u0660\u0664\u0664\u0660\u0661"), "4401"},
        {"full-width digits", std::string("N\uff10\uff17"), "7"},
        {"empty text", std::string(), ""},
        {"blank text", std::string("   "), ""},
        {"missing", CellValue{}, ""},
        {"real keeps its point zero", 4401.0, "44010"},
        {"integer", int64_t{4401}, "4401"},
        {"zero integer", int64_t{0}, ""},
        {"negative integer", int64_t{-12}, "12"},
        {"real not a number", NAN_REAL, ""},
        {"boolean", true, "True"},
        {"date-time", date_time(2025, 9, 2), "20250902000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(normalize_ref(c.value), c.expected);
        // get_if is null for the other kinds, so text cases alone also run through the string
        // overload.
        if (const auto* s = std::get_if<std::string>(&c.value)) {
            EXPECT_EQ(normalize_ref(*s), c.expected);
        }
    }
}

}  // namespace
}  // namespace recon
