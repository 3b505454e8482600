// Conversions of request fields and the lenient Base64 decoder.
#include <gtest/gtest.h>

#include <random>

#include "api/request_fields.h"
#include "support/reference_base64.h"

using namespace recon;
using Json = nlohmann::ordered_json;

// JSON numbers are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. Strings may carry blanks
// around the number, a sign and leading zeros, and booleans count as 1 and 0.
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
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, c.value);
    }
}

// A string must hold one whole integer: "2.5" is refused although the bare number 2.9 is accepted
// above. Values beyond 64 bits, such as 1e300 or twenty nines, give no value instead of a clamped
// one.
TEST(JsonToInt, RejectedForms) {
    for (const char* json : {"null", "[]", "[1]", "{}", "\"dos\"", "\"1.0\"", "\"2.5\"", "\"\"", "\" \"",
                             "\"1 2\"", "1e300", "\"99999999999999999999\""}) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(json_to_int(Json::parse(json)).has_value());
    }
}

// Strings and containers are judged by being empty or not, never by their content, so "false", "0"
// and [0] are all true while 0.0 is false.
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

// Four data characters give three bytes: aGVs is "hel", and bG8= is "lo" because one pad drops one
// byte. In bA== two pads leave a single byte, "l".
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
    // After whole groups of four are taken, the three unpadded texts leave 3, 1 and 1 characters
    // over, and each of these remainders must throw.
    EXPECT_THROW(decode_base64("a"), std::runtime_error);
    EXPECT_THROW(decode_base64("aGVsb"), std::runtime_error);
    // Non-ASCII text.
    EXPECT_THROW(decode_base64("aGVs\xC3\xB1"), std::runtime_error);
}

// The fast decoder against the byte-by-byte one it replaced: same bytes, or
// the same error, on texts mixing whole groups, blanks, line breaks, stray
// characters, pads in and out of place and non-ASCII bytes.
TEST(Base64, SameAsPlainDecoderOnRandomTexts) {
    static const std::string ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The fixed seed lets a failing text be produced again by the same build.
    std::mt19937_64 rng(16);
    // Folds result and failure into one string so that both decoders compare with a single
    // equality. The prefixes keep decoded bytes from passing for an error message, and the message
    // itself must match too. An exception of another type is not caught here and fails the test.
    auto outcome = [](auto decode, const std::string& text) {
        try {
            return "ok:" + decode(text);
        } catch (const std::runtime_error& e) {
            return std::string("error:") + e.what();
        }
    };
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        // About one text in eight may reach 399 characters; the others stay below 24, where
        // incomplete groups weigh more.
        const size_t length = rng() % (rng() % 8 == 0 ? 400 : 24);
        const unsigned noise = static_cast<unsigned>(rng() % 4);  // how often a character is not data
        for (size_t k = 0; k < length; ++k) {
            // With noise 0 the text is pure alphabet; with 3, about 3 characters in 16 are drawn
            // from OTHER.
            if (rng() % 16 < noise) {
                // The pad is listed twice to be drawn twice as often. This is a plain array with
                // no terminator, so sizeof counts exactly its entries, the NUL among them.
                static const char OTHER[] = {'=', '=', '\n', '\r', ' ', '-', '_', '.', '\0', '\x7f', '\xc3', '\xb1'};
                char c = OTHER[rng() % sizeof OTHER];
                // A non-ASCII byte makes decoding fail, so seven in eight become pads; otherwise
                // many noisy texts would test only that error. The cast is needed because char may
                // be signed.
                if (static_cast<unsigned char>(c) >= 0x80 && rng() % 8 != 0) c = '=';
                text += c;
            } else {
                text += ALPHABET[rng() % ALPHABET.size()];
            }
        }
        ASSERT_EQ(outcome([](const std::string& t) { return decode_base64(t); }, text),
                  outcome([](const std::string& t) { return reference::decode_base64(t); }, text))
            << text;
    }
}

// The lengths cover the three remainders by 3: "f" takes two pads, "fo" one and "foo" none. Bytes
// 00 FF FE split into the six-bit values 0, 15, 63 and 62, hence "AP/+", which reaches the last
// two symbols of the alphabet.
TEST(Base64, EncodesWithPaddingAndDecodesBack) {
    struct Case {
        std::string in, out;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
                 {std::string("\0\xff\xfe", 3), "AP/+"}};
    for (const auto& c : cases) {
        EXPECT_EQ(encode_base64(c.in), c.out);
        EXPECT_EQ(decode_base64(encode_base64(c.in)), c.in);
    }
    std::mt19937_64 rng(7);
    for (int i = 0; i < 2000; ++i) {
        // Lengths run from 0 to 69, and the cast keeps the low eight bits, so zero and high bytes
        // occur too.
        std::string bytes(rng() % 70, '\0');
        for (char& b : bytes) b = static_cast<char>(rng());
        ASSERT_EQ(decode_base64(encode_base64(bytes)), bytes);
    }
}

// Both ends of the 64-bit range are accepted and one past the maximum is refused. The minimum's
// magnitude does not fit as a positive number, so parsing the digits first and negating afterwards
// would lose it. An underscore is allowed between digits but not in front, and a sign needs
// digits.
TEST(ParseDecimalInt, Bounds) {
    EXPECT_EQ(parse_decimal_int("9223372036854775807").value(), INT64_MAX);
    EXPECT_EQ(parse_decimal_int("-9223372036854775808").value(), INT64_MIN);
    EXPECT_FALSE(parse_decimal_int("9223372036854775808").has_value());
    EXPECT_EQ(parse_decimal_int("1_000").value(), 1000);
    EXPECT_FALSE(parse_decimal_int("_1").has_value());
    EXPECT_FALSE(parse_decimal_int("-").has_value());
}
