// HTML pages read through read_excel_file: the "Excel" exports of home
// banking sites, in UTF-8 or Latin-1, with or without a meta charset, often
// saved with an .xls name.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/workbook_files.h"
#include "workbook/html_reader.h"
#include "workbook/workbook_reader.h"

using namespace recon;
using namespace workbook_files;
using Texts = std::vector<std::string>;

namespace {

// A statement page: the header and two movements, the words with accents
// written as given (UTF-8 or Latin-1 bytes).
std::string statement(const std::string& head, const std::string& debito, const std::string& deposito) {
    // Everything here outside the arguments is ASCII, so the whole page is in whichever encoding
    // the two words bring. head goes in ahead of the title, which lets a case add a meta tag or
    // nothing. The second movement holds only &nbsp; in the third column, the cell that must come
    // out as missing.
    return "<html><head>" + head + "<title>Extracto</title></head><body>\n"
           "<table border=1>\n<tr><th>Fecha</th><th>Concepto</th><th>" + debito + "</th><th>Saldo</th></tr>\n"
           "<tr><td>02/09/2025</td><td>" + deposito + "</td><td>-1.500,00</td><td>$ 10.000,00</td></tr>\n"
           "<tr><td>03/09/2025</td><td>Pago &amp; cobro</td><td>&nbsp;</td><td>$ 8.500,00</td></tr>\n"
           "</table></body></html>";
}

}  // namespace

// All cases share one expected grid, so a case differs only in its bytes and in what the page says
// of them. The last two put the declaration and the bytes at odds: bytes that form valid UTF-8 are
// read as such despite a Latin-1 meta, and bytes that don't are read as Latin-1 despite a UTF-8
// one.
TEST(HtmlReader, CharsetsDeclaredOrSniffed) {
    // The literals are split before "bito" because a hex escape takes in every hex digit that
    // follows, and b is one: unsplit, the escape would run on and no longer fit a char. "sito"
    // needs no split, as s is not a hex digit.
    const std::string utf8_debito = "D\xC3\xA9" "bito", utf8_deposito = "Dep\xC3\xB3sito";
    const std::string latin_debito = "D\xE9" "bito", latin_deposito = "Dep\xF3sito";
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"UTF-8 with meta charset", statement("<meta charset=\"utf-8\">", utf8_debito, utf8_deposito)},
        {"UTF-8 without meta", statement("", utf8_debito, utf8_deposito)},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + statement("", utf8_debito, utf8_deposito)},
        {"ISO-8859-1 declared the old way",
         statement("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=ISO-8859-1\">", latin_debito,
                   latin_deposito)},
        {"Windows-1252 declared", statement("<meta charset='windows-1252'>", latin_debito, latin_deposito)},
        {"Latin-1 without meta", statement("", latin_debito, latin_deposito)},
        {"Latin-1 bytes under a UTF-8 meta", statement("<meta charset=utf-8>", latin_debito, latin_deposito)},
        {"UTF-8 bytes under a Latin-1 meta", statement("<meta charset=iso-8859-1>", utf8_debito, utf8_deposito)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The outcome must not hang on the name: the same bytes have to be taken as HTML under
        // .xls, under .html and with no name at all.
        for (const char* name : {"extracto.xls", "extracto.html", ""}) {
            SCOPED_TRACE(name);
            SheetSet set = read_excel_file(c.bytes, name);
            // This one is an ASSERT because the next line indexes the first sheet without a check.
            ASSERT_EQ(set.names(), (Texts{"Tabla 1"}));
            const CellTable& t = set.sheets[0].second;
            EXPECT_EQ(t.columns, (Texts{"Fecha", "Concepto", "Débito", "Saldo"}));
            EXPECT_EQ(column_texts(t, 1), (Texts{"Depósito", "Pago & cobro"}));
            // Dots group thousands and the comma marks decimals, so "-1.500,00" gives -1500.0. The
            // &nbsp; cell reads as missing, shown as "~".
            EXPECT_EQ(column_texts(t, 2), (Texts{"-1500.0", "~"}));
            EXPECT_EQ(column_texts(t, 3), (Texts{"10000.0", "8500.0"}));
        }
    }
}

// Bytes that read as Windows-1252 too: only the page's declaration tells
// which letters they are.
TEST(HtmlReader, DeclaredCharsetDecidesWhatSniffingCannot) {
    struct Case {
        const char* what;
        const char* meta;
        std::string concept_bytes;
        const char* concept_text;
    };
    // Byte A4 is the euro sign in ISO-8859-15 but ¤ in Windows-1252, while F3 is ó in both. The
    // first and last cases therefore have the same cell bytes and differ only in the meta tag. The
    // six bytes of the Cyrillic word would also read as accented Latin letters in Windows-1252.
    const Case cases[] = {
        {"ISO-8859-15: the euro sign", "<meta charset=\"ISO-8859-15\">", "Comisi\xF3n \xA4 2,50", "Comisión € 2,50"},
        {"Windows-1251", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">",
         "\xCF\xEB\xE0\xF2\xE5\xE6", "Платеж"},
        {"no declaration: Windows-1252", "", "Comisi\xF3n \xA4 2,50", "Comisión ¤ 2,50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The std::string around the first literal is needed: c.meta is a plain pointer, and two
        // pointers cannot be added.
        const std::string html = std::string("<html><head>") + c.meta +
                                 "</head><body><table><tr><th>Fecha</th><th>Concepto</th><th>Importe</th></tr>"
                                 "<tr><td>02/09/2025</td><td>" + c.concept_bytes +
                                 "</td><td>-2,50</td></tr></table></body></html>";
        SheetSet set = read_excel_file(html, "extracto.xls");
        const CellTable& t = set.sheets.at(0).second;
        EXPECT_EQ(column_texts(t, 1), (Texts{c.concept_text}));
        EXPECT_EQ(column_texts(t, 2), (Texts{"-2.5"}));
    }
}

TEST(HtmlReader, CellsSpansAndTables) {
    struct Case {
        const char* what;
        std::string html;
        // Sheet names in the order expected from the reader, largest table first. The number
        // follows the place of the opening tag in the page, so a table nested in the second one is
        // "Tabla 3" and still leads the list when it has the most rows.
        Texts sheets;
        // A column's numbers show its kind as well: whole numbers alone give "1", but one "2,50"
        // among them makes the column real and the same cell gives "1.0".
        std::vector<Texts> columns;  // texts of the first sheet, column by column; header first
        const char* warning;         // part of the first sheet's warning, "" for none
    };
    // The second case, traced: s covers columns A and B for three rows and t covers C for two, so
    // q, alone in its row, lands in D. In the next row C is free again and takes u, while r takes
    // D and reaches one row further down. That is why v, w and x fill A to C there and D stays
    // missing.
    const Case cases[] = {
        {"colspan and rowspan leave covered cells empty",
         "<table><tr><td colspan=2>Fecha</td><td>Importe</td></tr>"
         "<tr><td rowspan=2>A</td><td>x</td><td>1</td></tr>"
         "<tr><td>y</td><td>2</td></tr></table>",
         {"Tabla 1"},
         {{"Fecha", "A", "~"}, {"Unnamed: 1", "x", "y"}, {"Importe", "1", "2"}},
         ""},
        {"spans of several rows and columns, one reaching below another",
         "<table><tr><td>A</td><td>B</td><td>C</td><td>D</td></tr>"
         "<tr><td rowspan=3 colspan=2>s</td><td rowspan=2>t</td><td>p</td></tr>"
         "<tr><td>q</td></tr>"
         "<tr><td>u</td><td rowspan=2>r</td></tr>"
         "<tr><td>v</td><td>w</td><td>x</td></tr>"
         "<tr><td>y</td><td>z</td><td>o</td><td>n</td></tr></table>",
         {"Tabla 1"},
         {{"A", "s", "~", "~", "v", "y"}, {"B", "~", "~", "~", "w", "z"}, {"C", "t", "~", "u", "x", "o"},
          {"D", "p", "q", "r", "~", "n"}},
         ""},
        {"white space collapses; line breaks and entities",
         "<TABLE><TR><TD>Con\n  cepto</TD><TD>Importe</TD></TR>"
         "<TR><TD> Pago<br>cuota &aacute;&#241;&#x41; </TD><TD>\xC2\xA0 12,50 \xC2\xA0</TD></TR></TABLE>",
         {"Tabla 1"},
         {{"Con cepto", "Pago cuota áñA"}, {"Importe", "12.5"}},
         ""},
        {"thead, tbody and tfoot rows in order, without a closing tag",
         "<table><thead><tr><th>Fecha<th>Importe</thead><tbody><tr><td>02/09/2025<td>5"
         "<tr><td>03/09/2025<td>6</tbody><tfoot><tr><td>Total<td>11</tfoot></table>",
         {"Tabla 1"},
         {{"Fecha", "02/09/2025", "03/09/2025", "Total"}, {"Importe", "5", "6", "11"}},
         ""},
        {"a layout table around the data: the largest table comes first",
         "<table><tr><td>Banco</td><td>Cuenta 123</td></tr></table>"
         "<table><tr><td>Logo</td><td><table><tr><td>Fecha</td><td>Importe</td></tr>"
         "<tr><td>02/09/2025</td><td>1</td></tr><tr><td>03/09/2025</td><td>2</td></tr></table></td></tr></table>"
         "<table></table>",
         {"Tabla 3", "Tabla 1", "Tabla 2"},
         {{"Fecha", "02/09/2025", "03/09/2025"}, {"Importe", "1", "2"}},
         "La página tiene 3 tablas con datos; se usa «Tabla 3»"},
        {"a table split in two, the second going on without the header, is one table",
         "<table><tr><td>Fecha</td><td>Importe</td></tr><tr><td>02/09/2025</td><td>1</td></tr></table>"
         "<table><tr><td>03/09/2025</td><td>$ 2,50</td></tr><tr><td>04/09/2025</td><td>3</td></tr></table>"
         "<table><tr><td>05/09/2025</td><td>4</td></tr></table>",
         {"Tabla 1"},
         {{"Fecha", "02/09/2025", "03/09/2025", "04/09/2025", "05/09/2025"}, {"Importe", "1.0", "2.5", "3.0", "4.0"}},
         ""},
        {"a second table with names of its own, or of another width, stays apart",
         "<table><tr><td>Fecha</td><td>Importe</td></tr><tr><td>02/09/2025</td><td>1</td></tr>"
         "<tr><td>03/09/2025</td><td>2</td></tr></table>"
         "<table><tr><td>Fecha</td><td>Importe</td></tr><tr><td>04/09/2025</td><td>3</td></tr></table>"
         "<table><tr><td>05/09/2025</td><td>4</td><td>x</td></tr></table>",
         {"Tabla 1", "Tabla 2", "Tabla 3"},
         {{"Fecha", "02/09/2025", "03/09/2025"}, {"Importe", "1", "2"}},
         "La página tiene 3 tablas con datos"},
        {"thousands that could be decimals are read as thousands, and said so",
         "<table><tr><td>Fecha</td><td>Importe</td></tr><tr><td>02/09/2025</td><td>$ 1.500</td></tr></table>",
         {"Tabla 1"},
         {{"Fecha", "02/09/2025"}, {"Importe", "1500"}},
         "«$ 1.500» se leyó como 1500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SheetSet set = read_excel_file(c.html, "pagina.xls");
        EXPECT_EQ(set.names(), c.sheets);
        const CellTable& t = set.sheets.at(0).second;
        // Stops the test on a mismatch, since the loop below indexes the table's columns by the
        // expected count.
        ASSERT_EQ(t.column_count(), c.columns.size());
        for (size_t col = 0; col < c.columns.size(); ++col) {
            Texts got{t.columns[col]};
            for (const std::string& s : column_texts(t, col)) got.push_back(s);
            EXPECT_EQ(got, c.columns[col]) << "column " << col;
        }
        const auto& warnings = t.notes.warnings;
        // With no warning expected, the list must be empty, and front() is evaluated only once
        // that check has failed, when there is an element to show. Otherwise exactly one warning
        // is required, and the case gives just a part of its text.
        if (std::string(c.warning).empty()) {
            EXPECT_TRUE(warnings.empty()) << warnings.front();
        } else {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
        }
    }
}

TEST(HtmlReader, PagesWithoutDataSayWhatTheyAre) {
    struct Case {
        const char* what;
        std::string html;
        const char* name;
        Texts parts;
    };
    // A cell with only blanks and &nbsp; does not count as data, so the second page fails with a
    // message of its own, different from that of a page without tables.
    const Case cases[] = {
        {"login page saved as .xls", "<html><body><form>Usuario <input name=u></form></body></html>", "extracto.xls",
         {"tiene extensión .xls pero es una página HTML", "no contiene ninguna tabla", "Excel o CSV"}},
        {"empty tables", "<html><table><tr><td> &nbsp; </td></tr></table></html>", "extracto.htm",
         {"tablas de la página están vacías"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            read_excel_file(c.html, c.name);
            // Reached only when the read returns normally. An exception not derived from
            // std::runtime_error is not caught here and fails the test too.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            for (const std::string& part : c.parts) EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
        }
    }
}

TEST(HtmlReader, DeclaredCharset) {
    struct Case {
        const char* html;
        const char* charset;
    };
    // The charset comes back spelled as in the page, upper or lower case. The order, quoting and
    // case of the attributes make no difference, and the word charset counts only inside a meta
    // tag. With none declared the result is empty.
    const Case cases[] = {
        {"<meta charset=\"UTF-8\">", "UTF-8"},
        {"<meta http-equiv=Content-Type content='text/html;charset=iso-8859-1'>", "iso-8859-1"},
        {"<META CONTENT=\"text/html; charset=windows-1252\" HTTP-EQUIV=\"Content-Type\">", "windows-1252"},
        {"<meta name=viewport content=width>", ""},
        {"<p>charset=utf-8</p>", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(declared_html_charset(c.html), c.charset) << c.html;
}
