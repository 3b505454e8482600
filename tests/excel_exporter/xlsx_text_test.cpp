// Texts for XLSX cells and sheet titles, and the Unicode helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/utf8.h>

#include "excel_exporter/xlsx_text.h"
#include "workbook/unicode_text.h"

using namespace recon;

// Two outputs are checked per input: `stored` is the UTF-8 text to be written, `length` the code
// points a reader will see. An escape therefore counts as the one underscore it stands for:
// "_x0041_" is stored in 13 characters but has length 7. Only a lower-case x, four hex digits of
// either case and a closing underscore call for the escape. Some literals are split in two because
// a hex escape would otherwise swallow a following hex digit such as "b".
TEST(CellText, CleansEscapesAndCounts) {
    struct Case {
        std::string input, stored;
        size_t length;
    } cases[] = {
        {"plain", "plain", 5},
        {"", "", 0},
        {"=SUM(A1)", "=SUM(A1)", 8},
        {"\u00f1and\u00fa", "\u00f1and\u00fa", 5},
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r", 10},
        {std::string("a\x00" "b\x01\x1f" "c", 6), "abc", 3},
        {"a\xEF\xBF\xBE" "b\xEF\xBF\xBF", "ab", 2},                // U+FFFE, U+FFFF
        {"_x0041_", "_x005F_x0041_", 7},                           // shown as written
        {"_x00e9_ and _X0041_ and _x12_", "_x005F_x00e9_ and _X0041_ and _x12_", 29},
        {"__x0041__", "__x005F_x0041__", 9},
        {"A1_23 M_0001", "A1_23 M_0001", 12},                     // underscores that start nothing
        {"_x004G_ _x0041 x_0041_ _", "_x004G_ _x0041 x_0041_ _", 24},
        {"\u00f1_x0041_", "\u00f1_x005F_x0041_", 8},
        {"_x00\x01" "41_", "_x005F_x0041_", 7},                    // escaped after cleaning
        {"bad \xC3\x28", "bad \xEF\xBF\xBD(", 6},                  // ill-formed: U+FFFD
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},  // an encoded surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", 1},               // outside the BMP
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", 2},               // overlong form
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const CellText t = make_cell_text(c.input);
        EXPECT_EQ(t.stored, c.stored);
        EXPECT_EQ(t.length, c.length);
    }
}

// Plain ASCII is looked at eight bytes at a time: a character that needs a
// look is found at every position within and across those words.
TEST(CellText, EveryPositionWithinPlainRuns) {
    // `stored` and `length` are what the piece alone contributes. The filler around it is added in
    // the loop below.
    struct Case {
        std::string piece, stored;
        size_t length;
    } cases[] = {
        {"_", "_", 1},
        {"_x0041_", "_x005F_x0041_", 7},
        {std::string("\x01", 1), "", 0},
        {std::string("\0", 1), "", 0},
        {"\x7f", "\x7f", 1},
        {"\u00e9", "\u00e9", 1},
        {"\xFF", "\xEF\xBF\xBD", 1},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", 1},
    };
    // Heads of 0 to 16 bytes put the piece at every offset of two eight-byte words and at the
    // start of a third. The tails end the text right after the piece, within a word, after a full
    // word's worth of bytes, and after a word and five bytes more.
    for (const auto& c : cases)
        for (size_t before = 0; before < 17; ++before)
            for (size_t after : {0u, 3u, 8u, 13u}) {
                SCOPED_TRACE(c.piece + " after " + std::to_string(before) + ", before " + std::to_string(after));
                // The filler must not alter the piece's meaning: "z" is no hex digit, so a lone
                // "_" followed by the tail cannot begin an escape.
                const std::string head(before, 'a'), tail(after, 'z');
                const CellText t = make_cell_text(head + c.piece + tail);
                EXPECT_EQ(t.stored, head + c.stored + tail);
                EXPECT_EQ(t.length, before + c.length + after);
            }
}

// The limit is measured in UTF-16 units, the reported length in code points and `stored.size()` in
// bytes, so the three numbers differ as soon as the text leaves ASCII.
TEST(CellText, CutAtTheCellLimitInUtf16Units) {
    EXPECT_EQ(make_cell_text(std::string(40000, 'x')).stored, std::string(32767, 'x'));
    EXPECT_EQ(make_cell_text(std::string(32767, 'x')).length, 32767u);

    std::string faces;
    for (int i = 0; i < 20000; ++i) faces += "\xF0\x9F\x98\x80";  // two UTF-16 units each
    const CellText t = make_cell_text(faces);
    // 16383 faces take 32766 units. The one unit left cannot hold another face, and the cut must
    // not split a surrogate pair, so it stays unused.
    EXPECT_EQ(t.length, 16383u);
    EXPECT_EQ(t.stored.size(), 16383u * 4);

    // Well-formed text that fits is stored whole, to the last unit.
    std::string enyes;
    for (int i = 0; i < 32767; ++i) enyes += "\u00f1";
    EXPECT_EQ(make_cell_text(enyes).stored, enyes);
    EXPECT_EQ(make_cell_text(enyes).length, 32767u);
    EXPECT_EQ(make_cell_text(enyes + "\u00f1").stored, enyes);
    std::string fits;
    for (int i = 0; i < 16383; ++i) fits += "\xF0\x9F\x98\x80";
    EXPECT_EQ(make_cell_text(fits + "x").stored, fits + "x");
    EXPECT_EQ(make_cell_text(fits + "x").length, 16384u);
    EXPECT_EQ(make_cell_text(fits + "\u00f1x").stored, fits + "\u00f1");

    // An escaped underscore counts with its stored length: 2520 sequences
    // take 32760 units, the next escaped "_" the last 7.
    std::string escapes;
    for (int i = 0; i < 5000; ++i) escapes += "_x0041_";
    const CellText e = make_cell_text(escapes);
    // The stored text is pure ASCII here, so its byte count equals its UTF-16 units.
    EXPECT_EQ(e.stored.size(), MAX_CELL_TEXT);
    EXPECT_EQ(e.length, 2520u * 7 + 1);
    // The last 20 characters are one whole escaped sequence (13) and the next escape (7). The cut
    // may separate an escape from the "x0041_" after it, but never falls inside the escape itself.
    EXPECT_EQ(e.stored.substr(e.stored.size() - 20), "_x005F_x0041__x005F_");
}

// Each forbidden character becomes one underscore, so replacing never changes the length. An
// apostrophe is refused only as first or last character, and the last one has to be judged after
// the cut to 31.
TEST(SheetTitle, ValidForAWorkbook) {
    struct Case {
        std::string input, title;
    } cases[] = {
        {"Detalle Banco", "Detalle Banco"},
        {"a\\b/c?d*e[f]g:h", "a_b_c_d_e_f_g_h"},
        {"'quoted'", "_quoted_"},
        {"it's", "it's"},
        {"tab\there", "tab_here"},
        {"", "_"},
        {std::string(40, 'x'), std::string(31, 'x')},
        {"Detalle \u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1"
         "\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1",
         "Detalle \u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1"
         "\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1"},  // 31 code points
        {"Detalle abcdefghijklmnopqrstuv'", "Detalle abcdefghijklmnopqrstuv_"},
        {"Detalle abcdefghijklmnopqrstuv'xy", "Detalle abcdefghijklmnopqrstuv_"},  // apostrophe left last by the cut
        {"x\xFFy", "x\xEF\xBF\xBDy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(clean_sheet_title(c.input), c.title);
    }
}

TEST(UnicodeHelpers, CodePointsAndCase) {
    EXPECT_EQ(code_point_count("\u00f1and\u00fa"), 5u);
    EXPECT_EQ(code_point_count(""), 0u);
    EXPECT_EQ(first_code_points("\u00f1and\u00fa", 2), "\u00f1a");
    EXPECT_EQ(first_code_points("abc", 10), "abc");
    EXPECT_EQ(first_code_points("abc", 0), "");

    struct Case {
        const char* text;
        const char* upper;
    } cases[] = {
        {"Mayor Contable", "MAYOR CONTABLE"},
        {"Stra\u00dfe", "STRASSE"},
        {"\u00f1and\u00fa 2025", "\u00d1AND\u00da 2025"},
        {"Mayor_Contable_Ejemplo", "MAYOR_CONTABLE_EJEMPLO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utf8_upper(c.text), c.upper);
    }
    EXPECT_EQ(utf8_lower("D\u00c9BITO \u0130VA"), "d\u00e9bito i\u0307va");

    EXPECT_TRUE(equal_ignoring_case("Detalle Banco", "detalle BANCO"));
    EXPECT_TRUE(equal_ignoring_case("Detalle \u00d1and\u00fa", "DETALLE \u00f1AND\u00da"));
    EXPECT_FALSE(equal_ignoring_case("Detalle Banco", "Detalle Banco1"));
}

namespace {

// Code points of well-formed UTF-8, or -1 when the text is ill-formed.
std::vector<UChar32> decode_strict(const std::string& s) {
    std::vector<UChar32> out;
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    for (int32_t i = 0; i < static_cast<int32_t>(s.size());) {
        UChar32 c;
        // U8_NEXT moves `i` past the sequence it read, which is why the loop has no increment. An
        // ill-formed sequence adds a negative entry and decoding goes on, so callers must check
        // each element.
        U8_NEXT(p, i, static_cast<int32_t>(s.size()), c);
        out.push_back(c);
    }
    return out;
}

}  // namespace

TEST(CellText, ArbitraryBytesGiveStorableTexts) {
    // The fixed seed makes a failing round repeatable with the same standard library. Lengths
    // start at 0, so empty inputs occur too.
    std::mt19937 rng(20250901);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 64), pick(0, 9);
    const char* pieces[] = {"_x0041_", "_x00", "\xC3\xB1", "\xF0\x9F\x98\x80", "'", "[", ":", "\r\n", "\xEF\xBF\xBE"};
    for (int round = 0; round < 3000; ++round) {
        std::string input;
        for (int n = length(rng); n > 0; --n) {
            // Picks 0 to 8 index `pieces` and 9 means one random byte, so the bounds of `pick` and
            // this test must follow any change to the array's size.
            const int k = pick(rng);
            if (k < 9)
                input += pieces[k];
            else
                input += static_cast<char>(byte(rng));
        }
        SCOPED_TRACE(round);
        const CellText t = make_cell_text(input);
        const auto cps = decode_strict(t.stored);
        size_t units = 0;
        for (UChar32 c : cps) {
            ASSERT_GE(c, 0) << "ill-formed output";
            EXPECT_FALSE((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF);
            units += static_cast<size_t>(U16_LENGTH(c));
        }
        EXPECT_LE(units, MAX_CELL_TEXT);
        // Any underscore might start an escape and make the stored text differ, so such inputs are
        // left out of the exact comparison. At most 64 pieces of up to 7 bytes stay far below the
        // cell limit, so no cut interferes with it either.
        bool storable = input.find('_') == std::string::npos;
        for (UChar32 c : decode_strict(input))
            storable = storable && c >= 0 && !((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE ||
                                               c == 0xFFFF);
        if (storable) {  // stored whole, every code point counted
            EXPECT_EQ(t.stored, input);
            EXPECT_EQ(t.length, cps.size());
        }

        const std::string title = clean_sheet_title(input);
        const auto tcps = decode_strict(title);
        size_t title_units = 0;
        for (UChar32 c : tcps) {
            ASSERT_GE(c, 0) << "ill-formed title";
            EXPECT_TRUE(c >= 0x20 && std::u32string_view(U"\\/?*[]:").find(static_cast<char32_t>(c)) ==
                                         std::u32string_view::npos);
            title_units += static_cast<size_t>(U16_LENGTH(c));
        }
        // Even an empty input, or one made only of refused characters, has to yield a title.
        EXPECT_GE(title_units, 1u);
        EXPECT_LE(title_units, MAX_SHEET_TITLE);
        EXPECT_NE(tcps.front(), U'\'');
        EXPECT_NE(tcps.back(), U'\'');
    }
}
