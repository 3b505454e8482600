// Cutting UTF-8 at a whole character, Latin-1 for header lines, and the
// calendar's month lengths.
#include <gtest/gtest.h>

#include "workbook/calendar.h"
#include "workbook/unicode_text.h"

using namespace recon;

TEST(UnicodeText, CutsAtAWholeCharacter) {
    struct Case {
        std::string text;
        size_t max;
        std::string expected;
    } cases[] = {
        {"abc", 5, "abc"},
        {"abc", 3, "abc"},
        {"abc", 0, ""},
        {"añb", 2, "a"},  // inside the two bytes of ñ
        {"añb", 3, "añ"},
        {"a€", 3, "a"},                 // inside the three bytes of €
        {"a\xF0\x9F\x98\x80", 4, "a"},  // inside a four-byte emoji
        {"a\xF0\x9F\x98\x80z", 5, "a\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.max));
        EXPECT_EQ(utf8_prefix(c.text, c.max), c.expected);
    }
}

TEST(UnicodeText, Latin1HasOneReplacement) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"Año «2025»",
         "A\xF1o \xAB"
         "2025\xBB"},
        {"Łódź",
         "_\xF3"
         "d_"},
        {"línea\r\nInyectada: sí", "l\xEDnea__Inyectada: s\xED"},
        {"a\x80"
         "b",
         "a_b"},                // a stray continuation byte
        {"\xEF\xBF\xBD", "_"},  // U+FFFD itself
        {"fin…", "fin_"},
        {"con \"comillas\"", "con \"comillas\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(latin1_text(c.text), c.expected);
    }
}

TEST(Calendar, MonthLengthsFollowTheLeapYearRule) {
    struct Case {
        int year, month, days;
    } cases[] = {{2024, 2, 29}, {2025, 2, 28}, {1900, 2, 28},  {2000, 2, 29},
                 {2100, 2, 28}, {2025, 4, 30}, {2025, 12, 31}, {2025, 1, 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
        EXPECT_EQ(days_in_month(c.year, c.month), c.days);
    }
}
