// The upload body read with its content left in place: whenever it is read
// that way, the result is the same as parsing the whole body.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "api/upload_body.h"

using namespace recon;
using Json = nlohmann::ordered_json;

namespace {

// The split, put back together: the fields with the content restored.
Json rejoined(const UploadBody& u) {
    Json j = u.fields;
    j["content_b64"] = std::string(u.content_b64);
    return j;
}

void expect_same_as_whole(const std::string& body) {
    SCOPED_TRACE(body);
    const Json whole = Json::parse(body, nullptr, false);
    const auto split = split_upload_body(body);
    if (!split) return;  // the caller parses the whole body
    ASSERT_FALSE(whole.is_discarded());
    EXPECT_EQ(rejoined(*split), whole);
    EXPECT_EQ(rejoined(*split).dump(), whole.dump());  // same member order
}

}  // namespace

TEST(UploadBody, ContentLeftInPlace) {
    const std::string body = R"({"file_num": 2, "filename": "Banco.xlsx", "content_b64": "UEsDBA=="})";
    const auto split = split_upload_body(body);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->content_b64, "UEsDBA==");
    EXPECT_EQ(split->content_b64.data(), body.data() + body.find("UEsDBA=="));  // not a copy
    EXPECT_EQ(split->fields, Json::parse(R"({"file_num": 2, "filename": "Banco.xlsx", "content_b64": ""})"));
}

TEST(UploadBody, WholeBodyParsedWhenTheContentIsNotPlain) {
    const char* cases[] = {
        R"({"content_b64": "UEsD\/BA=="})",                        // an escape
        R"({"content_b64": ""})",                                   // empty
        R"({"content_b64": 12})",                                   // not a text
        R"({"content_b64": "UEsD", "content_b64": "QUJD"})",        // twice: the last one counts
        R"({"content\u005fb64": "UEsD"})",                          // key written with an escape
        "{\"content_b64\": \"UEs\xC3\xB1\"}",                        // non-ASCII
        "{\"content_b64\": \"UE\nsD\"}",                            // raw line break: invalid JSON
        R"({"filename": "a.xlsx"})",                                // no content
        R"(["content_b64", "UEsD"])",                               // not an object
        R"({"content_b64": "UEsD"} trailing)",                      // invalid after the object
        R"({"content_b64": "UEsD",})",                              // trailing comma
        R"({"content_b64": "UEsD")",                                // unterminated
        R"({"file_num": [1, {"a": "}"}], "content_b64": "UEsD", "x": {"content_b64": "QQ=="})",
        "",
    };
    for (const char* body : cases) expect_same_as_whole(body);
    for (const char* body : {R"({"content_b64": "UEsD\/BA=="})", R"({"content_b64": ""})",
                             R"({"content_b64": "UEsD", "content_b64": "QUJD"})", R"({"content\u005fb64": "UEsD"})",
                             "{\"content_b64\": \"UE\nsD\"}", R"({"content_b64": "UEsD",})",
                             R"({"content_b64": "UEsD"} trailing)"})
        EXPECT_FALSE(split_upload_body(body)) << body;
    // Nested members of the same name are other members' values.
    const auto nested =
        split_upload_body(R"({"file_num": [1, {"a": "}"}], "content_b64": "UEsD", "x": {"content_b64": "QQ=="}})");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->content_b64, "UEsD");
    EXPECT_EQ(nested->fields["x"]["content_b64"], "QQ==");
}

TEST(UploadBody, RandomBodiesReadAsTheWholeParserReadsThem) {
    std::mt19937_64 rng(2025);
    static const char* const VALUES[] = {
        "1", "2.5", "-0", "true", "false", "null", R"("Ventana")", R"("a\"b\\c")", R"("\u00f1")", "[]", "{}",
        R"([1, "x", {"k": [null]}])", R"({"content_b64": "QQ=="})", R"("}")", R"("]")", R"(",")", "[1,]", "tru",
    };
    static const char* const KEYS[] = {"file_num", "filename", "mapping", "x", "content", "content_b6"};
    static const char* const BLANKS[] = {"", " ", "\n", "\t ", "\r\n"};
    auto blank = [&] { return std::string(BLANKS[rng() % std::size(BLANKS)]); };
    for (int i = 0; i < 20000; ++i) {
        std::string body = blank() + "{";
        const size_t members = rng() % 5;
        const size_t content_at = rng() % (members + 1);
        size_t content_length = 0;
        for (size_t m = 0; m <= members; ++m) {
            if (m > 0) body += blank() + "," ;
            body += blank();
            if (m == content_at) {
                body += R"("content_b64")" + blank() + ":" + blank() + "\"";
                content_length = rng() % 40;
                for (size_t k = content_length; k > 0; --k) body += "ABCxyz019+/= "[rng() % 13];
                body += "\"";
            } else {
                body += "\"" + std::string(KEYS[rng() % std::size(KEYS)]) + "\"" + blank() + ":" + blank() +
                        VALUES[rng() % std::size(VALUES)];
            }
        }
        body += blank() + "}" + blank();
        const bool broken = rng() % 10 == 0;
        if (broken) body.erase(rng() % body.size(), 1);
        expect_same_as_whole(body);
        // A valid body with a plain, non-empty content is always read in place.
        if (!broken && content_length > 0 && !Json::parse(body, nullptr, false).is_discarded()) {
            ASSERT_TRUE(split_upload_body(body)) << body;
        }
        if (HasFatalFailure()) return;
    }
}
