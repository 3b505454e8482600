// The text-line reader of PDF reports: glyph repair, amount texts, the
// patterns, the line rules and the table they build.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "pdf_extractor/pdf_document.h"
#include "pdf_extractor/pdf_layout.h"
#include "pdf_extractor/pdf_patterns.h"
#include "pdf_extractor/pdf_text_lines.h"
#include "support/pdf_test_builder.h"

using namespace recon;

namespace {

// Encodes one code point as UTF-8 in one to three bytes. There is no four-byte branch, so it holds
// only for code points up to 0xFFFF, which covers the private-use values used here. For 0xF030 the
// last branch gives EF 80 B0.
std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// The text shifted into the private-use range, as symbol fonts report it.
std::string shifted(std::string_view ascii) {
    std::string out;
    // The cast to unsigned char matters where char is signed: a byte of 0x80 or more would
    // otherwise be negative and land below 0xF000. Each byte is shifted alone, so a multi-byte
    // UTF-8 character would come out as several symbols; pass ASCII.
    for (char c : ascii) out += utf8(0xF000 + static_cast<unsigned char>(c));
    return out;
}

// Runs the line parser over page texts the way a whole document is read. One state goes through
// all pages, so a movement read on one page is still known on the next. Pages are numbered from 1,
// and finish_statement must come after the last page and before the movements are collected.
std::vector<LineMovement> movements_of(const std::vector<std::string>& pages) {
    LineParserState state;
    for (size_t i = 0; i < pages.size(); ++i) parse_page_lines(state, pages[i], static_cast<int64_t>(i + 1));
    finish_statement(state);
    return all_movements(state);
}

// A match is turned into text by way of its subject, so the subject given here must be the same
// text that was searched. The results are copied into strings of their own.
std::vector<std::string> texts_of(const std::vector<RegexMatch>& matches, std::string_view subject) {
    std::vector<std::string> out;
    for (const RegexMatch& m : matches) out.emplace_back(m.text(subject));
    return out;
}

}  // namespace

// ---- decode_f000 ----------------------------------------------------------

TEST(DecodeF000, ShiftsOnlyThePrivateUseBlockDown) {
    // The expected values follow from subtracting 0xF000 inside the block 0xF000 to 0xF0FF and
    // encoding the result again: U+F0E1 becomes U+00E1, the bytes C3 A1. The neighbours U+EFFF and
    // U+F100 mark both edges and must stay as they are.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {utf8(0xF030) + utf8(0xF031) + utf8(0xF02C) + utf8(0xF035), "01,5"},
        {utf8(0xEFFF) + utf8(0xF100), utf8(0xEFFF) + utf8(0xF100)},
        {"a" + utf8(0xF041) + "b", "aAb"},
        {utf8(0xF0FF), utf8(0xFF)},                     // the top of the block: ÿ
        {utf8(0xF0E1), "\xC3\xA1"},                     // á
        {utf8(0xF000), std::string(1, '\0')},           // the bottom of the block
        {"Débito \xE2\x82\xAC 5", "Débito \xE2\x82\xAC 5"},  // other characters stay
        {"x\xFFy", "x\xFFy"},                           // malformed bytes pass unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(decode_f000(c.in), c.out);
    }
}

// ---- parse_num_str --------------------------------------------------------

TEST(ParseNumStr, ReadsEitherConvention) {
    // A minus at either end or a pair of parentheses makes the amount negative. When both
    // separators occur, the later one is the decimal mark: "1.234,56" and "1,234.56" give the same
    // value. Empty and unreadable texts give 0.0, so the result alone does not tell "abc" from
    // "0,00".
    struct Case {
        const char* in;
        double out;
    } cases[] = {
        {"", 0.0},
        {"   ", 0.0},
        {"$ 1.500,00", 1500.0},
        {"(1.234,56)", -1234.56},
        {"( 5,00 )", -5.0},
        {"-125.000,00", -125000.0},
        {"620.000,00-", -620000.0},
        {"12-34", 1234.0},  // a "-" inside does not make it negative
        {"1.2.3", 0.0},
        {".", 0.0},
        {",", 0.0},
        {"abc", 0.0},
        {"1.234,56", 1234.56},
        {"1,234.56", 1234.56},
        {"12,345,678.90", 12345678.9},
        {"12,5", 12.5},
        {"1234,56", 1234.56},
        {"1,2345", 12345.0},  // not a two-digit decimal: the commas go
        {"1,2,3", 123.0},
        {"5,", 5.0},
        {",5", 0.5},
        {"1.5", 1.5},
        {"1.", 1.0},
        {" 1.234,56 ", 1234.56},
        {"\xC2\xA0" "7,25", 7.25},          // no-break space is white space
        {"\xD9\xA1\xD9\xA2\xD9\xA3,\xD9\xA4\xD9\xA5", 123.45},  // Arabic-Indic digits
        {"\xEF\xBC\x94\xEF\xBC\x92", 42.0},                   // fullwidth digits
        {"USD 1.000", 1.0},  // only a point: read as a decimal point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // The comparison is exact, with no tolerance: the parser has to return the very double the
        // compiler makes of the literal. Adding digits up in steps that each round could miss it.
        EXPECT_EQ(parse_num_str(c.in), c.out);
    }
}

// The largest double is near 1.8e308, so an integer part of 400 nines overflows to infinity in a
// plain conversion. The case pins that this ends in 0.0 like any other unreadable text.
TEST(ParseNumStr, NumbersBeyondTheDoubleRangeGiveZero) {
    // A non-finite amount could not travel as JSON; it reads as no amount.
    EXPECT_EQ(parse_num_str(std::string(400, '9') + ",00"), 0.0);
}

// ---- patterns -------------------------------------------------------------

TEST(PdfPatterns, Dates) {
    // The search takes the first place where the pattern fits, even inside a longer run of digits.
    // In "123/45/6789" the start at "1" fails because "12" is followed by "3" and not by a
    // separator; the start at "2" then succeeds. The last row shows that digits of other scripts
    // count as digits too.
    struct Case {
        const char* line;
        const char* match;  // nullptr: none
    } cases[] = {
        {"03/09/2025 Pago", "03/09/2025"},
        {"x 03-09-25 y", "03-09-25"},
        {"03.09.2025", "03.09.2025"},
        {"123/45/6789", "23/45/6789"},  // no word boundary, no calendar check
        {"03/09/202", "03/09/20"},      // a two-digit year when four do not follow
        {"3/9/2025", nullptr},
        {"03/09", nullptr},
        {"03:09:2025", nullptr},
        {"\xD9\xA0\xD9\xA3/\xD9\xA0\xD9\xA9/\xD9\xA2\xD9\xA5", "\xD9\xA0\xD9\xA3/\xD9\xA0\xD9\xA9/\xD9\xA2\xD9\xA5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto m = date_pattern().search(c.line);
        if (!c.match) {
            EXPECT_FALSE(m);
        } else {
            // Must be an ASSERT: it leaves the test when nothing matched, before the next line
            // reads through the empty result.
            ASSERT_TRUE(m);
            EXPECT_EQ(m->text(c.line), c.match);
        }
    }
}

// The matched text includes the blank before an amount, which is why many expected strings begin
// with a space. An amount needs its decimals, so "Cheque 4401" gives none; that keeps voucher
// numbers from being read as money. Matches come in the order of the line, on which the meaning of
// debit, credit and balance depends.
TEST(PdfPatterns, Amounts) {
    struct Case {
        const char* line;
        std::vector<std::string> matches;
    } cases[] = {
        {"Pago 1.234,56", {" 1.234,56"}},
        {"1234,56", {"1234,56"}},
        {"(125.000,00)", {"(125.000,00)"}},
        {"-$ 1.500,00", {"-$ 1.500,00"}},
        {"Alquiler 620.000,00-", {" 620.000,00-"}},  // a trailing minus is part of it
        {"Cheque 4401", {}},
        {"0,00 125.000,00 75.000,00", {"0,00", " 125.000,00", " 75.000,00"}},
        // Comma thousands with a point decimal are taken whole.
        {"USD 1,234.56", {" 1,234.56"}},
        {"12,345,678.90", {"12,345,678.90"}},
        {"(1,234.56)", {"(1,234.56)"}},
        {"123.45", {"123.45"}},
        // Argentine amounts never reach the comma-grouped form.
        {"1.234,56 12,50", {"1.234,56", " 12,50"}},
        // Not a clean amount: no piece of it is taken as one.
        {"1,234.567", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(texts_of(amount_pattern().find_all(c.line), c.line), c.matches);
    }
}

TEST(PdfPatterns, ReferencesChequesAndPortfolioCheques) {
    struct Case {
        // The row keeps the address of the pattern, so one table can mix three of them. This
        // relies on the pattern functions returning a reference to an object that outlives the
        // table.
        const Regex* re;
        const char* line;
        const char* group;  // nullptr: no match
    } cases[] = {
        {&reference_pattern(), "Nro 123", "123"},
        {&reference_pattern(), "Nro.123", "123"},
        {&reference_pattern(), "Ch.4401", "4401"},
        {&reference_pattern(), "Cheque 4401", "4401"},
        {&reference_pattern(), "Asiento: 15", "15"},
        {&reference_pattern(), "OP 123", "123"},
        {&reference_pattern(), "RECIBO R-12/3", "R-12/3"},
        // Abbreviations closed by a point and followed by a blank count.
        {&reference_pattern(), "Nro. 123", "123"},
        {&reference_pattern(), "Comp. 55", "55"},
        {&reference_pattern(), "Chq. 4401", "4401"},
        {&reference_pattern(), "Ch. #4402", "4402"},
        {&reference_pattern(), "Op. 9", "9"},
        // Whole words only, and never before "de".
        {&reference_pattern(), "Nro de cuenta 55", nullptr},
        {&reference_pattern(), "Nro. de cuenta 55", nullptr},
        {&reference_pattern(), "compra 55", nullptr},
        {&reference_pattern(), "Comprobante 55", nullptr},
        {&reference_pattern(), "Coop. 12", nullptr},
        {&reference_pattern(), "Ch 12", nullptr},
        {&cheque_pattern(), "Ch. 4401 Distribuidora Norte", "4401"},
        {&cheque_pattern(), "CHEQUE: 12", "12"},
        // "\b" before "#" needs a word character right before it.
        {&cheque_pattern(), "pago#77", "77"},
        {&cheque_pattern(), "pago #77", nullptr},
        {&cheque_pattern(), "chq 5", "5"},
        {&cheque_pattern(), "Cheque Nro 4405", nullptr},
        {&cheque_pattern(), "Recibo REC-905", nullptr},
        {&portfolio_cheque_pattern(), "Deposito Valor de Terceros (1201) 150.000,00", "(1201)"},
        {&portfolio_cheque_pattern(), "VALOR PROPIO 55-A", "55-A"},
        {&portfolio_cheque_pattern(), "Valor Propio", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto m = c.re->search(c.line);
        if (!c.group) {
            EXPECT_FALSE(m);
        } else {
            ASSERT_TRUE(m);
            // Here the captured group is compared, not the whole match: "Nro 123" must yield
            // "123". For portfolio cheques the group still has its parentheses, "(1201)"; the line
            // rules further down expect the voucher as "1201", so they are taken off after the
            // match.
            EXPECT_EQ(m->group(c.line), c.group);
        }
    }
}

// ---- lines to movements ---------------------------------------------------

struct LineCase {
    // Becomes the last part of the test's name, so it has to be unique in the list and made of
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::vector<std::string> pages;  // page texts
    size_t index;                    // which movement is checked
    size_t count;                    // how many movements there are
    // The date is kept as the text of the line, not normalised: "02.09.2025" keeps its points.
    const char* fecha;
    // The voucher, or "-" when the line has none. A portfolio cheque made of digits or a reference
    // in the text wins over the prefix before the date: "105 ... (1201)" gives 1201, while "106
    // ... A-77" stays 106. A cheque on a continuation line replaces "-" or a prefix of letters
    // such as "ABC", but leaves "102" and "FC A" alone.
    const char* comprobante;
    // The text between the date and the first amount. Continuation lines are appended with " | ",
    // whether or not they supply a voucher number. If nothing is left, a fixed default text takes
    // its place, so the concept is not empty.
    const char* concepto;
    // How many amounts a line has decides their roles. One is the importe. Two are debit and
    // credit if one of them is zero, otherwise importe and balance; a second amount of 1,00 is
    // dropped, so "1.500,00 1,00" gives a saldo of 0. Three are debit, credit and balance, with
    // importe = debe - haber: 0,00 and 125.000,00 give -125000. If that difference is zero, the
    // importe is the debit, so 5,00 and 5,00 give 5.
    double debe, haber, importe, saldo;
    // Counted from 1, with pages that have no text included: in the case "page_numbers" the second
    // page is empty and the movement after it is on page 3.
    int64_t page;
};

// The fixture holds no state; it only ties the parameter type to the test, so each case builds its
// own parser state through movements_of.
class LineRules : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRules, GiveTheMovement) {
    const LineCase& c = GetParam();
    std::vector<LineMovement> mv = movements_of(c.pages);
    // The count is checked first because a failed ASSERT ends the test here; a missing movement is
    // then reported as a wrong count and not as an exception from at().
    ASSERT_EQ(mv.size(), c.count);
    const LineMovement& m = mv.at(c.index);
    EXPECT_EQ(m.fecha, c.fecha);
    EXPECT_EQ(m.comprobante, c.comprobante);
    EXPECT_EQ(m.concepto, c.concepto);
    EXPECT_EQ(m.debe, c.debe);
    EXPECT_EQ(m.haber, c.haber);
    // Exact equality also checks the rounding of the difference: 0.3 - 0.1 in doubles is
    // 0.19999999999999998, while the case "three_amounts_difference_rounded" expects 0.2.
    EXPECT_EQ(m.importe, c.importe);
    EXPECT_EQ(m.saldo, c.saldo);
    EXPECT_EQ(m.page, c.page);
}

// The ledger form: a voucher before the date and three amounts after the text. The cases that
// build on it check that a later cheque line does not replace the 102.
const std::string LEDGER = "102 03/09/2025 Pago Proveedor Distribuidora Norte 0,00 125.000,00 75.000,00";
// The bank form: no voucher and a single amount. Its voucher is "-", which makes it the base for
// the cases where a continuation line may fill the number in, and for those where it must not.
const std::string BANK = "05/09/2025 CREDITO TRANSFERENCIA INMEDIATA 320.000,00";

// Each case shows one rule on an input small enough to follow by hand. In
// "dated_line_without_amount" the line "18/09/2025 Anulado" neither starts a movement nor joins
// the concept, and it does not close the movement before it: the cheque 4403 on the next line
// still goes to the transfer. In "skipped_lines" a date or an amount alone is not enough either,
// since printing notes, page marks, totals and balances carried over are passed by.
INSTANTIATE_TEST_SUITE_P(
    PdfTextLines, LineRules,
    ::testing::Values(
        LineCase{"ledger_three_amounts", {LEDGER}, 0, 1, "03/09/2025", "102",
                 "Pago Proveedor Distribuidora Norte", 0.0, 125000.0, -125000.0, 75000.0, 1},
        LineCase{"bank_one_amount", {BANK}, 0, 1, "05/09/2025", "-", "CREDITO TRANSFERENCIA INMEDIATA", 0.0, 0.0,
                 320000.0, 0.0, 1},
        LineCase{"cheque_continuation_fills_dash", {BANK + "\nCh. 4401 Distribuidora Norte"}, 0, 1, "05/09/2025",
                 "4401", "CREDITO TRANSFERENCIA INMEDIATA | Ch. 4401 Distribuidora Norte", 0.0, 0.0, 320000.0,
                 0.0, 1},
        LineCase{"cheque_continuation_keeps_number", {LEDGER + "\nCh. 4401 Distribuidora Norte"}, 0, 1,
                 "03/09/2025", "102", "Pago Proveedor Distribuidora Norte | Ch. 4401 Distribuidora Norte", 0.0,
                 125000.0, -125000.0, 75000.0, 1},
        LineCase{"reference_in_line", {"04/09/2025 DEBITO CHEQUE 4401 (125.000,00)"}, 0, 1, "04/09/2025", "4401",
                 "DEBITO CHEQUE 4401", 0.0, 0.0, -125000.0, 0.0, 1},
        LineCase{"portfolio_cheque_beats_prefix",
                 {"105 08/09/2025 Deposito Valor de Terceros (1201) 150.000,00 0,00 135.599,50"}, 0, 1,
                 "08/09/2025", "1201", "Deposito Valor de Terceros (1201)", 150000.0, 0.0, 150000.0, 135599.5, 1},
        LineCase{"portfolio_cheque_not_digits",
                 {"106 08/09/2025 Valor Propio A-77 1.000,00"}, 0, 1, "08/09/2025", "106",
                 "Valor Propio A-77", 0.0, 0.0, 1000.0, 0.0, 1},
        LineCase{"two_amounts_balance", {"10/09/2025 Pago Honorarios 75.000,00 1.250.000,00"}, 0, 1, "10/09/2025",
                 "-", "Pago Honorarios", 0.0, 0.0, 75000.0, 1250000.0, 1},
        LineCase{"two_amounts_debit_credit", {"10/09/2025 Pago Honorarios 0,00 75.000,00"}, 0, 1, "10/09/2025",
                 "-", "Pago Honorarios", 0.0, 75000.0, -75000.0, 0.0, 1},
        LineCase{"two_amounts_debit_first", {"10/09/2025 Cobro 75.000,00 0,00"}, 0, 1, "10/09/2025", "-", "Cobro",
                 75000.0, 0.0, 75000.0, 0.0, 1},
        LineCase{"two_amounts_rate_of_one", {"11/09/2025 Cotizacion 1.500,00 1,00"}, 0, 1, "11/09/2025", "-",
                 "Cotizacion", 0.0, 0.0, 1500.0, 0.0, 1},
        LineCase{"trailing_minus_read", {"12/09/2025 Alquiler 620.000,00-"}, 0, 1, "12/09/2025", "-", "Alquiler",
                 0.0, 0.0, -620000.0, 0.0, 1},
        LineCase{"three_amounts_difference_rounded", {"13/09/2025 Ajuste 0,30 0,10 5,00"}, 0, 1, "13/09/2025", "-",
                 "Ajuste", 0.3, 0.1, 0.2, 5.0, 1},
        LineCase{"zero_difference_takes_debit", {"13/09/2025 Ajuste 5,00 5,00 100,00"}, 0, 1, "13/09/2025", "-",
                 "Ajuste", 5.0, 5.0, 5.0, 100.0, 1},
        LineCase{"fourth_amount_ignored", {"13/09/2025 Varios 1,00 2,00 3,00 4,00"}, 0, 1, "13/09/2025", "-",
                 "Varios", 1.0, 2.0, -1.0, 3.0, 1},
        LineCase{"continuations_that_rescue_nothing",
                 {BANK + "\nCheque Nro 4405\nRecibo REC-905"}, 0, 1, "05/09/2025", "-",
                 "CREDITO TRANSFERENCIA INMEDIATA | Cheque Nro 4405 | Recibo REC-905", 0.0, 0.0, 320000.0, 0.0, 1},
        LineCase{"letters_voucher_replaced",
                 {"ABC 05/09/2025 Pago 10,00\nchq: 77"}, 0, 1, "05/09/2025", "77", "Pago | chq: 77", 0.0, 0.0, 10.0,
                 0.0, 1},
        LineCase{"mixed_voucher_kept", {"FC A 05/09/2025 Pago 10,00\nchq: 77"}, 0, 1, "05/09/2025", "FC A",
                 "Pago | chq: 77", 0.0, 0.0, 10.0, 0.0, 1},
        LineCase{"skipped_lines",
                 {BANK + "\nImpreso el 30/09/2025\nSaldo anterior 200.000,00\nPÁGINA 2 de 3\nHoja 4\n"
                         "Total General 1.000,00\nSALDO TRANSPORTE 5,00\nPowered by X\n--- fin ---\nOk\n   \n"},
                 0, 1, "05/09/2025", "-", "CREDITO TRANSFERENCIA INMEDIATA", 0.0, 0.0, 320000.0, 0.0, 1},
        LineCase{"dated_line_without_amount",
                 {BANK + "\n18/09/2025 Anulado\nCh. 4403 Proveedor"}, 0, 1, "05/09/2025", "4403",
                 "CREDITO TRANSFERENCIA INMEDIATA | Ch. 4403 Proveedor", 0.0, 0.0, 320000.0, 0.0, 1},
        // A column header is no description, on whichever page it comes.
        LineCase{"header_on_next_page_skipped",
                 {BANK, "Fecha Concepto Importe\n06/09/2025 Debito 10,00"}, 0, 2, "05/09/2025", "-",
                 "CREDITO TRANSFERENCIA INMEDIATA", 0.0, 0.0, 320000.0, 0.0, 1},
        LineCase{"page_numbers", {BANK, "", "06/09/2025 Debito (10,00)"}, 1, 2, "06/09/2025", "-", "Debito", 0.0,
                 0.0, -10.0, 0.0, 3},
        LineCase{"empty_concept_default", {"07/09/2025 1.000,00"}, 0, 1, "07/09/2025", "-",
                 "Movimiento bancario / contable", 0.0, 0.0, 1000.0, 0.0, 1},
        LineCase{"amount_before_date", {"1.234,56 07/09/2025 Pago"}, 0, 1, "07/09/2025", "1.234,56",
                 "Movimiento bancario / contable", 0.0, 0.0, 1234.56, 0.0, 1},
        // Comma thousands with a point decimal: one amount, not 1.23 and 4.56.
        LineCase{"english_amount_whole", {"15/09/2025 Transferencia USD 1,234.56"}, 0, 1, "15/09/2025", "-",
                 "Transferencia USD", 0.0, 0.0, 1234.56, 0.0, 1},
        // The date's text is no amount: "02.09" is not read as 2.09.
        LineCase{"point_date_excluded", {"02.09.2025 Deposito 1.234,56"}, 0, 1, "02.09.2025", "-", "Deposito", 0.0,
                 0.0, 1234.56, 0.0, 1},
        // "Ch. #4402" is a reference and wins over the prefix "103".
        LineCase{"abbreviated_reference",
                 {"103 04/09/2025 Pago Proveedor Aceros SA Ch. #4402 0,00 89.400,50 (14.400,50)"}, 0, 1,
                 "04/09/2025", "4402", "Pago Proveedor Aceros SA Ch. #4402", 0.0, 89400.5, -89400.5, -14400.5, 1},
        LineCase{"private_use_glyphs", {shifted("03/09/2025 Pago 1.234,56")}, 0, 1, "03/09/2025", "-", "Pago", 0.0,
                 0.0, 1234.56, 0.0, 1},
        LineCase{"carriage_returns_and_blanks", {"\t 05/09/2025  Pago   10,00 \r\n"}, 0, 1, "05/09/2025", "-",
                 "Pago", 0.0, 0.0, 10.0, 0.0, 1}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(PdfTextLines, LinesBeforeAnyMovementAreDropped) {
    auto mv = movements_of({"Extracto de cuenta\nCh. 4401 suelto\n" + BANK});
    ASSERT_EQ(mv.size(), 1u);
    EXPECT_EQ(mv[0].concepto, "CREDITO TRANSFERENCIA INMEDIATA");
    // The cheque line stands before the movement, so its 4401 must not be held back and given to
    // the next one. The dash shows that a continuation only works backwards.
    EXPECT_EQ(mv[0].comprobante, "-");
}

// ---- the table ------------------------------------------------------------

namespace {

// Makes n one-line movements of which the first with_debe carry a debit and credit pair and the
// first with_saldo a balance. The counter in the text has no decimals, so it is not taken for an
// amount.
std::vector<std::string> bank_lines(size_t n, size_t with_debe, size_t with_saldo) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < n; ++i) {
        std::string amounts = i < with_debe ? "100,00 0,00" : "100,00";
        // Replaces the text chosen above, so it has to ask about the debit again; otherwise a line
        // in both groups would lose its pair.
        if (i < with_saldo) amounts = i < with_debe ? "100,00 0,00 50,00" : "100,00 50,00";
        lines.push_back("05/09/2025 Movimiento " + std::to_string(i) + " " + amounts);
    }
    return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

}  // namespace

TEST(PdfTextLines, TableColumnsKindsAndValues) {
    // The list holds one text per page. The first gives two rows, the ledger and the bank
    // movement, and the second gives one whose three amounts are -10, 5 and 1.
    auto table = lines_table_from_texts({LEDGER + "\n" + BANK, "06/09/2025 Debito (10,00) 5,00 1,00"});
    ASSERT_TRUE(table);
    EXPECT_EQ(table->columns, (std::vector<std::string>{"Fecha", "Comprobante", "Concepto", "Debe", "Haber",
                                                        "Importe", "Saldo", "Pagina_PDF"}));
    // The kinds run parallel to the columns, position by position, so a change to one list needs
    // the same change in the other.
    EXPECT_EQ(table->kinds, (std::vector<ColumnKind>{ColumnKind::mixed, ColumnKind::mixed, ColumnKind::mixed,
                                                     ColumnKind::real, ColumnKind::real, ColumnKind::real,
                                                     ColumnKind::real, ColumnKind::integer}));
    ASSERT_EQ(table->row_count(), 3u);
    // Cells are addressed by row and then column. These column numbers hold only while all eight
    // columns are present; once debit, credit or balance is dropped, the later ones move to the
    // left.
    EXPECT_EQ(table->raw_cell(0, 1), CellValue(std::string("102")));
    EXPECT_EQ(table->raw_cell(1, 2), CellValue(std::string("CREDITO TRANSFERENCIA INMEDIATA")));
    EXPECT_EQ(table->raw_cell(0, 4), CellValue(125000.0));
    EXPECT_EQ(table->raw_cell(2, 5), CellValue(-15.0));  // -10 - 5
    EXPECT_EQ(table->raw_cell(2, 6), CellValue(1.0));
    EXPECT_EQ(table->raw_cell(2, 7), CellValue(int64_t{2}));
    EXPECT_FALSE(table->is_numeric_column(0));
    EXPECT_TRUE(table->is_numeric_column(5));
}

TEST(PdfTextLines, DropsColumnsThatCarryTooFewAmounts) {
    struct Case {
        const char* name;
        // The rule is a share for debit and credit but a single value for the balance: 1 of 20
        // rows is exactly 5 % and fails, 2 of 20 is 10 % and passes, while one balance in 20 rows
        // keeps Saldo. Debe and Haber stay or go together: with two debits Haber is kept although
        // every credit is zero.
        size_t rows, with_debe, with_saldo;
        std::vector<std::string> columns;
    } cases[] = {
        // One debit in 20 rows is not more than 5 % of them: both columns go.
        {"one_in_twenty", 20, 1, 0, {"Fecha", "Comprobante", "Concepto", "Importe", "Pagina_PDF"}},
        {"two_in_twenty", 20, 2, 0, {"Fecha", "Comprobante", "Concepto", "Debe", "Haber", "Importe", "Pagina_PDF"}},
        {"single_amounts", 5, 0, 0, {"Fecha", "Comprobante", "Concepto", "Importe", "Pagina_PDF"}},
        {"one_balance_keeps_saldo", 20, 0, 1, {"Fecha", "Comprobante", "Concepto", "Importe", "Saldo", "Pagina_PDF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = lines_table_from_texts({join_lines(bank_lines(c.rows, c.with_debe, c.with_saldo))});
        ASSERT_TRUE(table);
        // Dropping columns must not drop rows: the movements without a debit or a balance are all
        // still there.
        EXPECT_EQ(table->row_count(), c.rows);
        EXPECT_EQ(table->columns, c.columns);
    }
}

TEST(PdfTextLines, NoMovementGivesNoTable) {
    EXPECT_FALSE(lines_table_from_texts({}));
    // The last line has both a date and an amount, so only its wording, "Saldo anterior", keeps it
    // from becoming a movement. The one before has a date but no amount.
    EXPECT_FALSE(lines_table_from_texts({"", "Resumen\n18/09/2025 Anulado\nSaldo anterior 01/09/2025 5,00"}));
}

// ---- from a PDF -----------------------------------------------------------

TEST(PdfTextLines, ReadsTheLinesOfAGeneratedStatement) {
    using pdftest::PageBuilder;
    // Pieces drawn at the same height form one line, in order from left to right: the three at 100
    // come back as one text with single blanks between them. The cheque line at 112 is a line of
    // its own and so can act as a continuation.
    PageBuilder p1;
    p1.text(40, 60, "Banco Ejemplo - Extracto")
        .text(40, 100, "05/09/2025").text(110, 100, "CREDITO TRANSFERENCIA").text(400, 100, "320.000,00")
        .text(60, 112, "Ch. 4401 Distribuidora Norte")
        .text(40, 124, "06/09/2025").text(110, 124, "DEBITO CHEQUE 4402").text(400, 124, "(1.500,50)")
        .text(40, 800, "Página 1 de 2");
    PageBuilder p2;
    p2.text(40, 60, "Fecha").text(110, 60, "Concepto").text(400, 60, "Importe")
        // The same movement in the private-use range of a symbol font.
        .text(40, 100, "07/09/2025", 9, "F2").text(110, 100, "Comisión", 9, "F2").text(400, 100, "12,10", 9, "F2");
    auto doc = open_pdf(pdftest::build_pdf({p1.done(), p2.done()}));
    // Both pages are read by index below, so the test stops here if the count is wrong. Page
    // indexes start at 0, while the page numbers in the table start at 1.
    ASSERT_EQ(doc.page_count, 2);
    EXPECT_EQ(pdf_page_text(doc, 0),
              "Banco Ejemplo - Extracto\n05/09/2025 CREDITO TRANSFERENCIA 320.000,00\nCh. 4401 Distribuidora Norte\n"
              "06/09/2025 DEBITO CHEQUE 4402 (1.500,50)\nPágina 1 de 2");
    // The page text still has the raw private-use glyphs, here the "07" that begins the date. The
    // repair belongs to the line reader, so the table further down has the plain text.
    EXPECT_NE(pdf_page_text(doc, 1).find(utf8(0xF030) + utf8(0xF037)), std::string::npos);

    auto table = extract_lines_mode(doc);
    ASSERT_TRUE(table);
    // No line has more than one amount, so Debe, Haber and Saldo are all dropped. That puts
    // Importe at index 3 and Pagina_PDF at 4 for the checks below.
    EXPECT_EQ(table->columns, (std::vector<std::string>{"Fecha", "Comprobante", "Concepto", "Importe", "Pagina_PDF"}));
    ASSERT_EQ(table->row_count(), 3u);
    EXPECT_EQ(table->raw_cell(0, 1), CellValue(std::string("4401")));
    EXPECT_EQ(table->raw_cell(0, 2), CellValue(std::string("CREDITO TRANSFERENCIA | Ch. 4401 Distribuidora Norte")));
    EXPECT_EQ(table->raw_cell(1, 2), CellValue(std::string("DEBITO CHEQUE 4402")));  // page 2's header is skipped
    EXPECT_EQ(table->raw_cell(1, 3), CellValue(-1500.5));
    EXPECT_EQ(table->raw_cell(2, 0), CellValue(std::string("07/09/2025")));
    EXPECT_EQ(table->raw_cell(2, 2), CellValue(std::string("Comisión")));
    EXPECT_EQ(table->raw_cell(2, 3), CellValue(12.1));
    EXPECT_EQ(table->raw_cell(2, 4), CellValue(int64_t{2}));
}

TEST(PdfTextLines, ScrambledStatementTextGivesConsistentTables) {
    // Lines made of the pieces statements print, in random order: whatever
    // comes of them, every section's table has one row per movement and a
    // date on every row.
    const std::vector<std::string> pieces = {
        "05/09/2025", "22/08", "12 de febrero de 2026", "02/ENE/26", "1st Feb", "Saldo", "anterior", "Total",
        "Fecha", "Concepto", "Débitos", "Créditos", "Saldo", "Importe", "Cuenta Corriente en Pesos", "U$S",
        "1.234,56", "-45000.00", "6.227,00-", "(12,50)", "4000.000,00", "1,234.56", "0,00", "D", "Cr", "Ch. 44",
        "PERIODO 01/12/2025 AL 31/01/2026", "Tasa", "Límite", "Desde", "Hasta", "Pago", "$", "-", "(", ")", "/"};
    // A fixed seed makes every run draw the same texts, so a failure can be repeated. It is not
    // reset between documents: document 17 depends on all the draws before it, and a change to the
    // pieces or the loops changes everything that follows.
    uint32_t seed = 2024;
    auto next = [&seed] {
        // Unsigned arithmetic wraps at 32 bits by definition, which the generator relies on. The
        // low bits of such a sequence repeat after very few steps, so the next line shifts eight
        // of them away before the value is used with %.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFFFF;
    };
    for (int doc = 0; doc < 40; ++doc) {
        SCOPED_TRACE(doc);
        // A fresh state for each document, so sections and movements of one do not count in the
        // next. Within a document the three pages share it.
        LineParserState state;
        for (int page = 1; page <= 3; ++page) {
            std::string text;
            for (int line = 0; line < 30; ++line) {
                int words = 1 + static_cast<int>(next() % 7);
                for (int w = 0; w < words; ++w) text += pieces[next() % pieces.size()] + " ";
                text += "\n";
            }
            parse_page_lines(state, text, page);
        }
        finish_statement(state);
        size_t movements = 0;
        // Counted only after finish_statement, and over all sections, because random headings may
        // split a document into several.
        for (const StatementSection& s : state.sections) movements += s.movements.size();
        size_t rows = 0;
        for (const auto& [name, table] : build_section_tables(state)) {
            EXPECT_FALSE(name.empty());
            rows += table.row_count();
            ptrdiff_t fecha = table.column_index("Fecha");
            // The index is signed so that a missing column can be told by a negative value. The
            // check has to stop the test, since the cast to size_t below would turn a negative
            // index into a huge one.
            ASSERT_GE(fecha, 0);
            for (size_t r = 0; r < table.row_count(); ++r)
                EXPECT_FALSE(text_form(table.raw_cell(r, static_cast<size_t>(fecha))).empty());
        }
        // The totals over all sections are compared, so a movement that is lost or listed twice
        // shows up here. A document without movements passes with 0 on both sides.
        EXPECT_EQ(rows, movements);
    }
}
