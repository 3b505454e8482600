// Counting elements and nesting before a part is parsed as one document.
#include "workbook/xml_limits.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace recon;

namespace {

// Builds depth elements, each inside the last, so the element count equals the depth: nested(3) is
// three opening tags followed by three closing ones.
std::string nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<a>";
    for (int i = 0; i < depth; ++i) s += "</a>";
    return s;
}

// The root counts as an element too, so the result holds n + 1 elements, nested only two deep.
std::string siblings(size_t n) {
    std::string s = "<r>";
    for (size_t i = 0; i < n; ++i) s += "<x v=\"1\"/>";
    return s + "</r>";
}

}  // namespace

TEST(XmlLimits, CountsOnlyElementsAndNesting) {
    // At most five elements and three levels. Each refused case breaks just one limit: nested(4)
    // has four elements but four levels, while six_elements has a root and five children on two
    // levels.
    const XmlLimits limits{5, 3};
    struct Case {
        const char* label;
        std::string xml;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {"three_deep", nested(3), nullptr},
        {"four_deep", nested(4), "anida elementos a más de 3 niveles"},
        {"empty_elements_do_not_nest", "<a><b><c/><c/><c/></b></a>", nullptr},
        {"six_elements", "<a><b/><b/><b/><b/><b/></a>", "demasiados elementos (más de 5)"},
        {"comments_cdata_and_declarations_are_not_elements",
         "<?xml version=\"1.0\"?><!DOCTYPE a><a><!-- <b><b><b><b> --><![CDATA[<b><b><b>]]><?pi <b>?></a>", nullptr},
        {"quoted_brackets", "<a t=\"x>y\" u='<b>'><b/></a>", nullptr},
        {"closing_tags_lower_the_depth", "<a><b><c></c></b><b><c></c></b></a>", nullptr},
        {"unterminated_text_is_left_to_the_parser", "<a><b", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            check_xml_limits(c.xml, "xl/workbook.xml", limits);
            EXPECT_EQ(c.error, nullptr) << "accepted";
        } catch (const std::runtime_error& e) {
            // Stops here on an unexpected refusal, because the find below must not be given a null
            // pointer.
            ASSERT_NE(c.error, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("xl/workbook.xml"), std::string::npos) << e.what();
        }
    }
}

TEST(XmlLimits, LargeInputsStopAtTheLimit) {
    // 100000 elements stay below the limit of 1000000, so only the depth can cause this refusal.
    EXPECT_THROW(check_xml_limits(nested(100000), "p", XmlLimits{1000000, 64}), std::runtime_error);
    EXPECT_THROW(check_xml_limits(siblings(300000), "p", XmlLimits{200000, 64}), std::runtime_error);
    // With the root this makes exactly 200000 elements, which shows that the limit itself is still
    // accepted.
    EXPECT_NO_THROW(check_xml_limits(siblings(199999), "p", XmlLimits{200000, 64}));
}
