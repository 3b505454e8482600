// Amount texts of CSV and HTML exports: their plain point-decimal form under
// each decimal mark, and the mark a sheet's texts vote for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbook/amount_text.h"

using namespace recon;

namespace {

// Each text gets its own row, in order. A cell holds the index that add_text returns, not the
// text, so a test has to go through the sheet's texts to read it back.
RawSheet sheet_of(const std::vector<std::string>& texts) {
    RawSheet s;
    uint32_t row = 0;
    for (const std::string& t : texts) {
        RawCell c;
        c.row = row++;
        c.kind = RawKind::text;
        c.text = s.add_text(t);
        s.cells.push_back(c);
    }
    return s;
}

}  // namespace

TEST(PlainAmount, UnderEachDecimalMark) {
    struct Case {
        const char* text;
        char mark;
        const char* plain;  // "" when the text is no amount
    };
    // The mark decides what a separator means. Under ',' the points group thousands, so "1.500"
    // gives "1500" and "12.5" is refused because its group has one digit. Under '.' the same
    // "12.5" is a plain fraction.
    const Case cases[] = {
        {"1.500,00EUR", ',', "1500.00"},
        {"1.500,00 EUR", ',', "1500.00"},
        {"$ -12.340,00", ',', "-12340.00"},
        {"-$ 12.340,00", ',', "-12340.00"},
        {"12.340,00-", ',', "-12340.00"},
        {"(1.234,56)", ',', "-1234.56"},
        {"( $ 1.234,56 )", ',', "-1234.56"},
        {"U$S 1.000", ',', "1000"},
        {"\xE2\x82\xAC\xC2\xA0" "3,5", ',', "3.5"},  // € and a no-break space
        {"1.500", ',', "1500"},
        {"1.234.567,89", ',', "1234567.89"},
        {"+45,10", ',', "45.10"},
        {"1,234.56", '.', "1234.56"},
        {"USD 1,000.00", '.', "1000.00"},
        {"-1,234,567", '.', "-1234567"},
        {"12.5", '.', "12.5"},
        // Separators that do not fit the mark, and texts that are no amounts.
        {"1.234,56", '.', ""},
        {"12.5", ',', ""},
        {"1.23.456", ',', ""},
        {"1,5,0", ',', ""},
        {"--5", ',', ""},
        {"02/09/2025", ',', ""},
        {"02.09.2025", ',', ""},
        {"20-12345678-9", ',', ""},
        {"REC-901", ',', ""},
        {"12,5%", ',', ""},
        {"$", ',', ""},
        {"", ',', ""},
        {"1.500,", ',', ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " with '" + c.mark + "'");
        std::optional<std::string> got = plain_amount(c.text, c.mark);
        // A refused text has no value and is compared as "", the table's sign for no amount.
        EXPECT_EQ(got.value_or(""), c.plain);
    }
}

TEST(PlainAmount, SheetsVoteForTheirDecimalMark) {
    struct Case {
        const char* what;
        std::vector<std::string> texts;
        char mark;
    };
    // "1.500" fits both marks and settles nothing. With only such texts, or with no amounts, the
    // answer is ','. In the last case two point amounts outvote one comma amount.
    const Case cases[] = {
        {"Argentine amounts", {"1.234,56", "12,50", "1.500"}, ','},
        {"English amounts", {"1,234.56", "12.50", "1.500"}, '.'},
        {"only ambiguous thousands", {"1.500", "2.000"}, ','},
        {"no amounts at all", {"Fecha", "Concepto"}, ','},
        {"more English than Argentine", {"1,234.56", "9.99", "3,50"}, '.'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sniff_decimal_mark(sheet_of(c.texts)), c.mark);
    }
}

TEST(PlainAmount, SheetTextsRewrittenOnlyWhenTheReadingRulesWouldMissThem) {
    // The first two texts settle on ',', so "1.500" becomes "1500" instead of being read as one
    // and a half. Digit texts keep their spelling, leading zeros included, and a text with words
    // around the amount stays whole.
    RawSheet s = sheet_of({"1.500,00EUR", "$ -12.340,00", "0012", "45902", "Pago 1.500", "1.500", "-7"});
    plain_amount_texts(s);
    std::vector<std::string> got;
    // Reading through the cell's index works whether the rewrite changes the pooled text or points
    // the cell at another one.
    for (const RawCell& c : s.cells) got.push_back(s.texts[c.text]);
    EXPECT_EQ(got, (std::vector<std::string>{"1500.00", "-12340.00", "0012", "45902", "Pago 1.500", "1500", "-7"}));
}
