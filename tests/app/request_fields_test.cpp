// Conversions of request fields and the lenient Base64 decoder.
#include <gtest/gtest.h>

#include "app/request_fields.h"

using namespace recon;
using Json = nlohmann::ordered_json;

// Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. Strings may carry outer blanks,
// a sign and leading zeros.
TEST(JsonToInt, AcceptedForms) {
    struct Case {
        const char* json;
        int64_t value;
    } cases[] = {
        {"2", 2},       {"2.9", 2},     {"-2.9", -2},  {"\"5\"", 5}, {"\" 2 \"", 2},
        {"\"-1\"", -1}, {"\"+3\"", 3},  {"\"02\"", 2}, {"true", 1},  {"false", 0},
        {"0", 0},       {"-1", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto v = json_to_int(Json::parse(c.json));
        // Ends the test before an empty optional is dereferenced.
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, c.value);
    }
}

// A string must spell a whole number, so "2.5" is refused although the bare number 2.9 is
// accepted. 1e300 and the twenty-digit string do not fit in 64 bits.
TEST(JsonToInt, RejectedForms) {
    for (const char* json : {"null", "[]", "[1]", "{}", "\"dos\"", "\"1.0\"", "\"2.5\"", "\"\"", "\" \"",
                             "\"1 2\"", "1e300", "\"99999999999999999999\""}) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(json_to_int(Json::parse(json)).has_value());
    }
}

// Strings and containers count by being empty or not, whatever they hold: "false", "0" and [0] are
// all true.
TEST(JsonTruthy, PythonRules) {
    for (const char* json : {"false", "null", "0", "0.0", "\"\"", "[]", "{}"}) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(json_truthy(Json::parse(json)));
    }
    for (const char* json : {"true", "1", "-1", "0.5", "\"false\"", "\"0\"", "[0]", "{\"a\": null}"}) {
        SCOPED_TRACE(json);
        EXPECT_TRUE(json_truthy(Json::parse(json)));
    }
}

TEST(Base64, DecodesLeniently) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"aGVsbG8=", "hello"},
        {"aGVs\nbG8=", "hello"},           // line breaks skipped
        {"aG Vs-bG8=", "hello"},           // blanks and "-" skipped
        {"aGVsbA==", "hell"},
        {"aGVsbA==trailing", "hell"},      // stops at the completing padding
        {"=aGVsbG8=", "hello"},            // a pad that cannot complete a group is skipped
        {"", ""},
        {"UEsDBA==", std::string("PK\x03\x04", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(decode_base64(c.in), c.out);
    }
}

TEST(Base64, Failures) {
    // Leftover data characters that make no whole group.
    EXPECT_THROW(decode_base64("aGVsbG8"), std::runtime_error);
    // One character carries only six bits, less than a byte.
    EXPECT_THROW(decode_base64("a"), std::runtime_error);
    // A complete group before the leftover does not help: "aGVs" alone would give "hel", but the
    // extra "b" fails the whole input.
    EXPECT_THROW(decode_base64("aGVsb"), std::runtime_error);
    // Non-ASCII text.
    EXPECT_THROW(decode_base64("aGVs\xC3\xB1"), std::runtime_error);
}

// The negative range reaches one further than the positive one, so 9223372036854775808 fits only
// with a minus sign. An underscore is accepted between digits but not in front, and a sign needs
// at least one digit.
TEST(ParseDecimalInt, Bounds) {
    EXPECT_EQ(parse_decimal_int("9223372036854775807").value(), INT64_MAX);
    EXPECT_EQ(parse_decimal_int("-9223372036854775808").value(), INT64_MIN);
    EXPECT_FALSE(parse_decimal_int("9223372036854775808").has_value());
    EXPECT_EQ(parse_decimal_int("1_000").value(), 1000);
    EXPECT_FALSE(parse_decimal_int("_1").has_value());
    EXPECT_FALSE(parse_decimal_int("-").has_value());
}
