/*
 * Checks how detect_column_mappings proposes, from column names and cell contents, which columns
 * hold the date, the concept, the reference and the amount. Tables are built in memory by
 * text_col, amount_col or literal cell lists and passed through make_table; the JSON that comes
 * back is compared whole by expect_mapping or key by key. The amount is either one signed column
 * (mode "single") or a debit and credit pair ("debe_haber"), and many cases settle when one beats
 * the other.
 */
#include "intake/column_mapping.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/sample_pair.h"

namespace recon {
namespace {

using recon::testing::integers;
using recon::testing::make_table;
using recon::testing::reals;
using recon::testing::TestColumn;
using recon::testing::texts;
using Json = nlohmann::ordered_json;

using Name = std::optional<std::string>;
// expected_mapping turns this into JSON null, so in a whole-object comparison a role without a
// column must appear as a null key, not be left out.
const Name NONE = std::nullopt;

// The insertion order is part of the expectation, because ordered_json keeps it. There is no
// sign_col here, so a whole-object comparison also demands that no sign column is proposed.
Json expected_mapping(Name date, Name concept_col, Name ref, const char* mode, Name amount, Name debe, Name haber) {
    auto name = [](const Name& n) { return n ? Json(*n) : Json(nullptr); };
    Json m = Json::object();
    m["date_col"] = name(date);
    m["concept_col"] = name(concept_col);
    m["ref_col"] = name(ref);
    m["amount_mode"] = mode;
    m["amount_col"] = name(amount);
    m["debe_col"] = name(debe);
    m["haber_col"] = name(haber);
    return m;
}

// A text column whose values play no part in the detection.
TestColumn text_col(std::string name, size_t rows) {
    // The filler "x" is not blank, so the column counts as filled, yet it reads as no amount and
    // is no debit or credit letter.
    return {std::move(name), ColumnKind::mixed, std::vector<CellValue>(rows, CellValue(std::string("x")))};
}

// A real column holding `nonzero` amounts and then zeros, `rows` in all.
TestColumn amount_col(std::string name, size_t rows, size_t nonzero) {
    // Amounts run 100, 101, 102 and so on, far above the 0.001 threshold, so the detector's count
    // equals `nonzero`. With 12 rows and 3 amounts the column holds 100, 101, 102 and nine zeros.
    std::vector<CellValue> v;
    for (size_t i = 0; i < rows; ++i) v.emplace_back(i < nonzero ? 100.0 + static_cast<double>(i) : 0.0);
    return {std::move(name), ColumnKind::real, std::move(v)};
}

// Fits tables that fix the whole proposal: an extra key fails it just as a wrong name does.
void expect_mapping(const CellTable& table, const Json& expected) {
    Json got = detect_column_mappings(table);
    // dump() also compares the key order.
    EXPECT_EQ(got.dump(), expected.dump());
}

TEST(DetectColumnMappings, SampleLedger) {
    expect_mapping(recon::testing::sample_ledger_table(),
                   expected_mapping("Fecha", "Concepto", "Asiento", "debe_haber", NONE, "Debe", "Haber"));
}

// "Referencia_Bancaria" becomes the concept and the reference stays null, because "referencia" is
// a concept keyword.
TEST(DetectColumnMappings, SampleBank) {
    expect_mapping(recon::testing::sample_bank_table(), expected_mapping("Fecha_Operacion", "Referencia_Bancaria", NONE,
                                                                  "single", "Importe", NONE, NONE));
}

TEST(DetectColumnMappings, TableWithoutColumnsGivesTheDefaults) {
    expect_mapping(CellTable{}, expected_mapping(NONE, NONE, NONE, "single", NONE, NONE, NONE));
}

TEST(DetectColumnMappings, RolesByName) {
    struct Case {
        const char* label;
        std::vector<std::string> names;
        Name date, concept_col, ref;
    };
    // Strength of keyword goes before position: {"Cliente", "Concepto"} gives "Concepto", since a
    // name keyword such as "cliente" counts only when no column holds a concept keyword. Between
    // equally strong matches the leftmost wins, so "Fec. Valor" comes before "Fecha". Case,
    // accents and outer blanks are ignored in matching, but the mapping returns the header as
    // written, blanks included.
    const Case cases[] = {
        {"one column fills two roles", {"Fecha Comprobante", "Detalle"}, "Fecha Comprobante", "Detalle",
         "Fecha Comprobante"},
        {"first matching column wins", {"Fec. Valor", "Fecha", "Leyenda", "Motivo", "Cheque", "Nro"}, "Fec. Valor",
         "Leyenda", "Cheque"},
        {"date keywords", {"F.Emision", "Glosa", "Num"}, "F.Emision", "Glosa", "Num"},
        {"english date", {"Posting Date", "Descripción", "Recibo"}, "Posting Date", "Descripción", "Recibo"},
        {"concept falls back to name keywords", {"Fecha", "Proveedor", "Razon Social"}, "Fecha", "Proveedor",
         NONE},
        {"concept keyword beats an earlier name keyword", {"Cliente", "Concepto"}, NONE, "Concepto", NONE},
        {"referencia is a concept keyword, not a reference", {"Referencia"}, NONE, "Referencia", NONE},
        {"comp is a reference keyword", {"Tipo Comp."}, NONE, NONE, "Tipo Comp."},
        {"numero within a longer name", {"Numeración"}, NONE, NONE, "Numeración"},
        {"upper case", {"FECHA", "CONCEPTO", "NRO"}, "FECHA", "CONCEPTO", "NRO"},
        {"non-ASCII upper case", {"FECHA DE EMISIÓN", "DESCRIPCIÓN", "NÚMERO"}, "FECHA DE EMISIÓN", "DESCRIPCIÓN",
         "NÚMERO"},  // folded, "número" reads "numero"
        {"blanks around names", {"\u00a0 Fecha ", " Detalle\t"}, "\u00a0 Fecha ", " Detalle\t", NONE},
        {"accents are folded", {"Fécha", "Détalle"}, "Fécha", "Détalle", NONE},
        {"date synonyms", {"Concertación", "Liquidación", "Descripción"}, "Concertación", "Descripción", NONE},
        {"value date", {"F. Valor", "Movimiento"}, "F. Valor", NONE, NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<TestColumn> cols;
        for (const auto& n : c.names) cols.push_back(text_col(n, 1));
        Json got = detect_column_mappings(make_table(std::move(cols)));
        auto name = [](const Name& n) { return n ? Json(*n) : Json(nullptr); };
        // The amount keys are not compared, so a case may use names that also hold amount words,
        // as "F. Valor" does.
        EXPECT_EQ(got["date_col"], name(c.date));
        EXPECT_EQ(got["concept_col"], name(c.concept_col));
        EXPECT_EQ(got["ref_col"], name(c.ref));
    }
}

// The first two tables each offer two candidates, so the winner shows how the first name was
// folded. Were "ΣALDO" read as "saldo", it would win by standing first.
TEST(DetectColumnMappings, FullUnicodeLowerCasing) {
    // "İ" lower-cases to "i" followed by a combining dot, which folding
    // drops: "İMPORTE" reads "importe" and comes first.
    expect_mapping(make_table({amount_col("İMPORTE", 2, 2), amount_col("MONTO", 2, 2)}),
                   expected_mapping(NONE, NONE, NONE, "single", "İMPORTE", NONE, NONE));
    // Greek capital sigma lower-cases to a sigma, never to "s".
    expect_mapping(make_table({amount_col("ΣALDO", 2, 2), amount_col("SALDO", 2, 2)}),
                   expected_mapping(NONE, NONE, NONE, "single", "SALDO", NONE, NONE));
    expect_mapping(make_table({amount_col("IMPORTE TOTAL", 2, 2)}),
                   expected_mapping(NONE, NONE, NONE, "single", "IMPORTE TOTAL", NONE, NONE));
}

// With D, H and S the non-zero amounts in debit, credit and single column, the pair wins when D +
// H >= S. So 3 + 4 = 7 beats 6, 5 + 5 ties with 10 and still wins, and 3 + 2 = 5 loses to 10. With
// zeros everywhere 0 >= 0 also keeps the pair.
TEST(DetectColumnMappings, AmountColumnsByCounts) {
    struct Case {
        const char* label;
        size_t debe, haber;     // non-zero amounts in each column
        // nullopt leaves the column out of the table, while 0 adds it filled with zeros; the two
        // cases reach the pair by different routes.
        std::optional<size_t> single;  // an "Importe" column and its non-zero amounts
        const char* mode;
    };
    const Case cases[] = {
        {"pair beats a smaller single", 3, 4, size_t{6}, "debe_haber"},
        {"tie goes to the pair", 5, 5, size_t{10}, "debe_haber"},
        {"single beats a smaller pair", 3, 2, size_t{10}, "single"},
        {"all zero beside a single with amounts", 0, 0, size_t{4}, "single"},
        {"all zero without a single", 0, 0, std::nullopt, "debe_haber"},
        {"all zero beside an all-zero single", 0, 0, size_t{0}, "debe_haber"},
        {"pair without a single", 1, 0, std::nullopt, "debe_haber"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<TestColumn> cols = {text_col("Fecha", 12), amount_col("Debe", 12, c.debe),
                                        amount_col("Haber", 12, c.haber)};
        if (c.single) cols.push_back(amount_col("Importe", 12, *c.single));
        Json got = detect_column_mappings(make_table(std::move(cols)));
        EXPECT_EQ(got["amount_mode"], c.mode);
        if (std::string(c.mode) == "single") {
            // The losing side must be null, so the mapping never names a single column and a pair
            // together.
            EXPECT_EQ(got["amount_col"], "Importe");
            EXPECT_TRUE(got["debe_col"].is_null());
            EXPECT_TRUE(got["haber_col"].is_null());
        } else {
            EXPECT_TRUE(got["amount_col"].is_null());
            EXPECT_EQ(got["debe_col"], "Debe");
            EXPECT_EQ(got["haber_col"], "Haber");
        }
    }
}

// "0,001" counts because a lone comma before exactly three digits groups thousands. "0.0011" just
// passes the threshold, while "(0,0005)" reads as -0.0005 and does not. The margin is one: a
// further counted text in either column would make D + H = 3, and the tie would go to the pair.
TEST(DetectColumnMappings, AmountsCountedByParsedValue) {
    // Texts count by their parsed amount; |v| must exceed 0.001.
    CellTable t = make_table({
        {"Debe", ColumnKind::mixed, texts({"0,001", "$ 0,00", "abc", "0.0011"})},  // 0,001 reads as 1.0
        {"Haber", ColumnKind::mixed, texts({"-", "0", "", "(0,0005)"})},
        {"Importe", ColumnKind::real, reals({5.0, 6.0, 7.0, 0.0})},
    });
    // D = 2 ("0,001" and "0.0011"), H = 0, S = 3: the single column wins.
    expect_mapping(t, expected_mapping(NONE, NONE, NONE, "single", "Importe", NONE, NONE));
}

TEST(DetectColumnMappings, OnlyTheFirst300ValuesAreSampled) {
    // Builds `leading` fillers and then 500, so the column has leading + 1 rows; the other columns
    // are given that same length.
    auto debit_after = [](size_t leading, CellValue filler) {
        std::vector<CellValue> v(leading, filler);
        v.emplace_back(500.0);
        return TestColumn{"Debe", ColumnKind::real, std::move(v)};
    };
    auto zeros = [](const char* name, size_t n) {
        return TestColumn{name, ColumnKind::real, std::vector<CellValue>(n, CellValue(0.0))};
    };
    // The amount sits in row 0, so it is within the sample whatever n is, and S = 1. n must be at
    // least 1, or v[0] would write outside the vector.
    auto one_amount = [](size_t n) {
        std::vector<CellValue> v(n, CellValue(0.0));
        v[0] = 25.0;
        return TestColumn{"Importe", ColumnKind::real, std::move(v)};
    };
    {
        // The 500 is value number 301 and goes unseen: D + H = 0 is less than S = 1.
        SCOPED_TRACE("300 zeros hide a later amount");
        expect_mapping(make_table({debit_after(300, 0.0), zeros("Haber", 301), one_amount(301)}),
                       expected_mapping(NONE, NONE, NONE, "single", "Importe", NONE, NONE));
    }
    {
        // Now the 500 is value number 300, the last one sampled: D + H = 1 ties with S = 1 and the
        // pair wins.
        SCOPED_TRACE("299 zeros do not");
        expect_mapping(make_table({debit_after(299, 0.0), zeros("Haber", 300), one_amount(300)}),
                       expected_mapping(NONE, NONE, NONE, "debe_haber", NONE, "Debe", "Haber"));
    }
    {
        // The limit counts values, not rows: after 400 missing cells the 500 is the first value
        // sampled, so D = 1.
        SCOPED_TRACE("missing cells are not sampled");
        expect_mapping(make_table({debit_after(400, CellValue{}), zeros("Haber", 401), one_amount(401)}),
                       expected_mapping(NONE, NONE, NONE, "debe_haber", NONE, "Debe", "Haber"));
    }
}

// Every column holds four amounts, so a complete pair counts 8 against 4 for a single column and
// wins. The result therefore depends on which names qualify as debit, credit or single.
TEST(DetectColumnMappings, AmountCandidatesByName) {
    struct Case {
        const char* label;
        std::vector<std::string> names;  // all real columns with amounts
        const char* mode;
        Name amount, debe, haber;
    };
    // The last match wins among columns of the same word, as with "Debe ARS" and "Debe USD". It
    // yields when another debit word goes better with the credit: beside "Haber", "Debe" is kept
    // over a later "Débito", and beside "Abono", "Cargo" is kept over "Débitos". "Debe/Haber"
    // matches both sides but is taken as debit, leaving "Credito" as the last credit.
    const Case cases[] = {
        {"last debit-like column wins", {"Debe ARS", "Debe USD", "Haber"}, "debe_haber", NONE, "Debe USD", "Haber"},
        {"last credit-like column wins", {"Debito", "Credito 1", "Haber 2"}, "debe_haber", NONE, "Debito",
         "Haber 2"},
        {"the debit test comes first", {"Debe/Haber", "Crédito", "Credito"}, "debe_haber", NONE, "Debe/Haber",
         "Credito"},
        {"date-like columns are skipped", {"Fecha Debe", "Fecha Importe", "Monto", "Haber"}, "single", "Monto",
         NONE, NONE},
        {"a lone debit is not used", {"Debe", "Importe"}, "single", "Importe", NONE, NONE},
        {"a lone credit is not used", {"Total", "Haber"}, "single", "Total", NONE, NONE},
        {"importe beats an earlier precio", {"Precio", "Importe"}, "single", "Importe", NONE, NONE},
        {"monto beats an earlier total", {"Total", "Monto"}, "single", "Monto", NONE, NONE},
        {"first of the weaker words", {"Precio", "Subtotal"}, "single", "Precio", NONE, NONE},
        {"accented names are candidates", {"Fecha", "Débito", "Crédito", "Saldo"}, "debe_haber", NONE, "Débito",
         "Crédito"},
        {"balance keywords skip date-like names", {"Fecha Valor", "Neto"}, "single", "Neto", NONE, NONE},
        {"a tax on debits is no debit of its own", {"Debe", "Haber", "Impuesto Débito"}, "debe_haber", NONE, "Debe",
         "Haber"},
        {"a lone Débito does not win over a Debe beside Haber", {"Debe", "Haber", "Débito"}, "debe_haber", NONE,
         "Debe", "Haber"},
        {"the debit of the credit's own pair of words", {"Cargo", "Débitos", "Abono"}, "debe_haber", NONE, "Cargo",
         "Abono"},
        {"pdf ledger columns",
         {"Fecha", "Comprobante", "Concepto", "Debe", "Haber", "Importe", "Saldo", "Pagina_PDF"},
         "debe_haber", NONE, "Debe", "Haber"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<TestColumn> cols;
        for (const auto& n : c.names) cols.push_back(amount_col(n, 4, 4));
        Json got = detect_column_mappings(make_table(std::move(cols)));
        auto name = [](const Name& n) { return n ? Json(*n) : Json(nullptr); };
        EXPECT_EQ(got["amount_mode"], c.mode);
        EXPECT_EQ(got["amount_col"], name(c.amount));
        EXPECT_EQ(got["debe_col"], name(c.debe));
        EXPECT_EQ(got["haber_col"], name(c.haber));
    }
}

// In each case the first name is the date column and the others hold amounts. The last case adds
// "Saldo" as a rival: the pair counts 2 + 2 = 4 against its 2. Expected names keep their accents
// and capitals.
TEST(DetectColumnMappings, DebitCreditSynonyms) {
    struct Case {
        std::vector<std::string> names;
        const char *debe, *haber;
    };
    const Case cases[] = {
        {{"Fecha", "Débito", "Crédito"}, "Débito", "Crédito"},
        {{"Fecha", "DÉBITOS", "CRÉDITOS"}, "DÉBITOS", "CRÉDITOS"},
        {{"Fecha", "Cargo", "Abono"}, "Cargo", "Abono"},
        {{"Fecha", "Egresos", "Ingresos"}, "Egresos", "Ingresos"},
        {{"Fecha", "Salida", "Entrada"}, "Salida", "Entrada"},
        {{"Date", "Debit", "Credit"}, "Debit", "Credit"},
        {{"Date", "Money out", "Money in"}, "Money out", "Money in"},
        {{"F. Valor", "Cargos", "Abonos", "Saldo"}, "Cargos", "Abonos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names[1]);
        std::vector<TestColumn> cols = {text_col(c.names[0], 4)};
        for (size_t i = 1; i < c.names.size(); ++i) cols.push_back(amount_col(c.names[i], 4, 2));
        Json got = detect_column_mappings(make_table(std::move(cols)));
        EXPECT_EQ(got["date_col"], c.names[0]);
        EXPECT_EQ(got["amount_mode"], "debe_haber");
        EXPECT_EQ(got["debe_col"], c.debe);
        EXPECT_EQ(got["haber_col"], c.haber);
    }
}

// A keyword match on a column without content is passed over, for missing cells and blank texts
// alike: "Fecha" gives way to "Fecha Valor" and "Importe" to "Monto". The date has a last resort
// that the amount lacks: a lone empty "Fecha" is still proposed, but no empty column becomes the
// amount.
TEST(DetectColumnMappings, EmptyColumnsAreNeverDateOrAmount) {
    const std::vector<CellValue> none(3, CellValue{});
    CellTable t = make_table({
        {"Fecha", ColumnKind::real, none},
        {"Fecha Valor", ColumnKind::mixed, texts({"01/09/2025", "02/09/2025", "03/09/2025"})},
        {"Importe", ColumnKind::mixed, texts({" ", "", " "})},
        {"Monto", ColumnKind::real, reals({1.0, 2.0, 3.0})},
    });
    Json got = detect_column_mappings(t);
    EXPECT_EQ(got["date_col"], "Fecha Valor");
    EXPECT_EQ(got["amount_col"], "Monto");
    // A date keyword on empty columns only: the first one is kept.
    expect_mapping(make_table({{"Fecha", ColumnKind::real, none}}),
                   expected_mapping("Fecha", NONE, NONE, "single", NONE, NONE, NONE));
}

TEST(DetectColumnMappings, SignLetterColumns) {
    struct Case {
        const char* label;
        std::vector<CellValue> letters;
        bool proposed;
    };
    // One foreign text is enough to reject the column, even with three letters out of four. Blank
    // and missing cells do not count against it, but a lone "D" among missing cells is too little
    // evidence.
    const Case cases[] = {
        {"D and C", texts({"D", "C", "D", "C"}), true},
        {"Db and Cr with a dot and blanks", texts({" Db.", "Cr", "cr", "DB"}), true},
        {"words", texts({"Débito", "Crédito", "DEBITO", "credito"}), true},
        {"a blank cell is passed over", {CellValue(std::string("D")), CellValue{}, CellValue(std::string("C")),
                                         CellValue(std::string(" "))}, true},
        {"other texts", texts({"D", "C", "Transferencia", "C"}), false},
        {"a single value", {CellValue(std::string("D")), CellValue{}, CellValue{}, CellValue{}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CellTable t = make_table({text_col("Fecha", 4), amount_col("Importe", 4, 4),
                                  {"Tipo", ColumnKind::mixed, c.letters}});
        Json got = detect_column_mappings(t);
        EXPECT_EQ(got["amount_col"], "Importe");
        // `contains` is needed for the absent case: operator[] on a non-const Json would insert
        // sign_col as null.
        if (c.proposed)
            EXPECT_EQ(got["sign_col"], "Tipo");
        else
            EXPECT_FALSE(got.contains("sign_col"));
    }
    // A letters column named like a debit column is no debit candidate.
    CellTable named = make_table({text_col("Fecha", 2), amount_col("Importe", 2, 2),
                                  {"Débito/Crédito", ColumnKind::mixed, texts({"D", "C"})},
                                  amount_col("Haber", 2, 2)});
    // The counts make a mistake visible. Were "Débito/Crédito" taken as the debit, it would pair
    // with "Haber" at D + H = 0 + 2, tie with S = 2, and turn the mode into "debe_haber".
    Json got = detect_column_mappings(named);
    EXPECT_EQ(got["amount_mode"], "single");
    EXPECT_EQ(got["sign_col"], "Débito/Crédito");

    // The column of the concept, the date or the reference never gives the
    // sign, however many of its texts read as letters.
    for (const char* role : {"Concepto", "Fecha", "Comprobante"}) {
        SCOPED_TRACE(role);
        std::vector<TestColumn> cols = {text_col("Fecha", 3), text_col("Concepto", 3), text_col("Comprobante", 3),
                                        amount_col("Importe", 3, 3)};
        // Only the column playing the role under test gets the letter words; the other text
        // columns keep "x", so nothing else could supply a sign.
        for (TestColumn& col : cols)
            if (col.name == role) col.values = texts({"Débito", "Crédito", "Débito"});
        Json m = detect_column_mappings(make_table(std::move(cols)));
        EXPECT_FALSE(m.contains("sign_col")) << m.dump();
    }
}

TEST(DetectColumnMappings, PdfLedgerTableEveryLineDebitOrCredit) {
    // Each line has either a debit or a credit, and "Importe" their signed
    // value: D + H equals S and the pair is chosen.
    CellTable t = make_table({
        {"Fecha", ColumnKind::mixed, texts({"01/09/2025", "02/09/2025", "03/09/2025"})},
        {"Comprobante", ColumnKind::mixed, texts({"A-1", "A-2", "A-3"})},
        {"Concepto", ColumnKind::mixed, texts({"x", "y", "z"})},
        {"Debe", ColumnKind::mixed, texts({"1.000,00", "", "250,00"})},
        {"Haber", ColumnKind::mixed, texts({"", "500,00", ""})},
        {"Importe", ColumnKind::mixed, texts({"1.000,00", "-500,00", "250,00"})},
        {"Saldo", ColumnKind::mixed, texts({"1.000,00", "500,00", "750,00"})},
        {"Pagina_PDF", ColumnKind::integer, integers({1, 1, 2})},
    });
    // D = 2, H = 1 and S = 3, since the empty texts count as no amount. The tie rule alone keeps
    // the pair here; a strict comparison would choose "Importe".
    expect_mapping(t, expected_mapping("Fecha", "Concepto", "Comprobante", "debe_haber", NONE, "Debe", "Haber"));

    // Without the debit and credit columns "Importe" is the amount.
    CellTable single = make_table({
        {"Fecha", ColumnKind::mixed, texts({"01/09/2025"})},
        {"Comprobante", ColumnKind::mixed, texts({"A-1"})},
        {"Concepto", ColumnKind::mixed, texts({"x"})},
        {"Importe", ColumnKind::mixed, texts({"1.000,00"})},
        {"Saldo", ColumnKind::mixed, texts({"1.000,00"})},
        {"Pagina_PDF", ColumnKind::integer, integers({1})},
    });
    expect_mapping(single, expected_mapping("Fecha", "Concepto", "Comprobante", "single", "Importe", NONE, NONE));
}

// When no name holds an amount keyword, the first column of a numeric kind with at least one value
// is taken, unless its name contains an excluded word. The kind decides, not the texts: "1" and
// "2" in a mixed column do not qualify. A keyword needs no numeric kind, so "Valor" wins even with
// the texts "a" and "b".
TEST(DetectColumnMappings, NumericColumnFallback) {
    struct Case {
        const char* label;
        std::vector<TestColumn> columns;
        Name amount;
    };
    // Both values are non-zero, so a column using them is turned down for its name and not for
    // lack of amounts.
    const std::vector<CellValue> two_ints = integers({1, 2});
    const std::vector<CellValue> two_texts = texts({"a", "b"});
    Case cases[] = {
        {"skips excluded names and non-numeric columns",
         {{"Fecha", ColumnKind::integer, two_ints},
          {"Detalle", ColumnKind::mixed, two_texts},
          {"Nro", ColumnKind::integer, two_ints},
          {"Cantidad", ColumnKind::integer, two_ints},  // contains "id"
          {"Pesos", ColumnKind::real, reals({1.5, 2.5})}},
         "Pesos"},
        {"every excluded word",
         {{"Orden", ColumnKind::integer, two_ints},    {"ID", ColumnKind::integer, two_ints},
          {"Cuenta", ColumnKind::integer, two_ints},   {"CUIT", ColumnKind::integer, two_ints},
          {"CBU", ColumnKind::integer, two_ints},      {"Codigo", ColumnKind::integer, two_ints},
          {"Sucursal", ColumnKind::integer, two_ints}, {"Pagina", ColumnKind::integer, two_ints},
          {"tmp1", ColumnKind::integer, two_ints},     {"Cod", ColumnKind::integer, two_ints},
          {"Asiento", ColumnKind::integer, two_ints},  {"Numero", ColumnKind::integer, two_ints},
          {"Date", ColumnKind::integer, two_ints},     {"Fec", ColumnKind::integer, two_ints}},
         NONE},
        {"date-time columns are not numeric",
         {{"Vencimiento", ColumnKind::datetime, {CellValue(DateTime{}), CellValue(DateTime{})}},
          {"Pesos", ColumnKind::integer, two_ints}},
         "Pesos"},
        {"boolean columns are numeric",
         {{"Activo", ColumnKind::boolean, {CellValue(true), CellValue(false)}}, {"Pesos", ColumnKind::integer, two_ints}},
         "Activo"},
        {"a column of missing cells is never the amount",
         {{"Vacia", ColumnKind::real, {CellValue{}, CellValue{}}}, {"Pesos", ColumnKind::integer, two_ints}},
         "Pesos"},
        {"a mixed column of number texts is not numeric",
         {{"Pesos", ColumnKind::mixed, texts({"1", "2"})}},
         NONE},
        {"balance keyword comes before the numeric fallback",
         {{"Pesos", ColumnKind::integer, two_ints}, {"Valor", ColumnKind::mixed, two_texts}},
         "Valor"},
    };
    // Taken by non-const reference because the columns are moved out of the case; each case can be
    // used once.
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        Json got = detect_column_mappings(make_table(std::move(c.columns)));
        EXPECT_EQ(got["amount_mode"], "single");
        EXPECT_EQ(got["amount_col"], c.amount ? Json(*c.amount) : Json(nullptr));
        EXPECT_TRUE(got["debe_col"].is_null());
        EXPECT_TRUE(got["haber_col"].is_null());
    }
}

}  // namespace
}  // namespace recon
