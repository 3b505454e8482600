// Bytes of text files into UTF-8: the Windows-1252 bytes that differ from
// ISO-8859-1 (the euro sign, quotes, dashes), a declared ISO-8859-1 read as
// Windows-1252 as browsers do, byte-order marks and valid UTF-8.
#include <gtest/gtest.h>

#include "workbook/text_decoding.h"

using namespace recon;

TEST(TextDecoding, WindowsBytesAndDeclarationsGiveTheirCharacters) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string declared;
        std::string text;
        std::string charset;
    };
    const Case cases[] = {
        {"the euro sign, undeclared", "Comisi\xF3n \x80 2,50", "", "Comisión € 2,50", "windows-1252"},
        {"quotes, dashes and ellipsis", "\x93" "Dep\xF3sito\x94 \x96 \x97 \x85", "", "“Depósito” – — …", "windows-1252"},
        {"the last bytes of the range", "\x9C\x9F\xFF", "", "œŸÿ", "windows-1252"},
        {"declared ISO-8859-1 is Windows-1252", "\x80 \xD1", "iso-8859-1", "€ Ñ", "windows-1252"},
        {"declared UTF-8 that is not UTF-8", "D\xE9" "bito \x80", "utf-8", "Débito €", "windows-1252"},
        {"valid UTF-8 stays so", "Débito €", "", "Débito €", "UTF-8"},
        {"a UTF-8 byte-order mark decides", "\xEF\xBB\xBF" "Cr\xC3\xA9" "dito", "windows-1252", "Crédito", "UTF-8"},
        {"UTF-16LE with its mark", std::string("\xFF\xFE" "\xAC\x20" "1\0", 6), "", "€1", "UTF-16LE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DecodedText d = decode_to_utf8(c.bytes, c.declared);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.charset, c.charset);
    }
}
