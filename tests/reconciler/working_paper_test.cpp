// The working paper: sections and classes, signs, ages, balances and the
// unexplained difference, booked differences and carried items.
#include "reconciler/working_paper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reconciler/charge_classes.h"
#include "support/sample_pair.h"

namespace recon {
namespace {

using recon::testing::make_record;
using recon::testing::set_match;

MovementRecord rec(const std::string& id, double amount, const char* date, const char* concept_text = "",
                   const char* ref = "") {
    // The identifier given to make_record is a placeholder, replaced just below. A null date
    // becomes an absent one, which is how tests build undated items, and ref is passed for both
    // trailing arguments.
    MovementRecord r = make_record("A0_0", amount, date ? std::optional<std::string>(date) : std::nullopt, ref, ref);
    r.id = id;
    r.concept_ = concept_text;
    return r;
}

// A side passed as nullopt keeps its default, so a test can state an opening, a closing, both or
// neither. The text beside each value tells where the balance was read.
StatedBalances balances(std::optional<double> opening, std::optional<double> closing) {
    StatedBalances b;
    if (opening) b.opening = {opening, "línea «Saldo anterior»"};
    if (closing) b.closing = {closing, "línea «Saldo final»"};
    return b;
}

// Returns the first item with this identifier, or null when the paper does not list it, which
// tests use to prove an absence. The pointer leads into p.items, so the paper must outlive it.
// Booked differences are found by their match identifier.
const PaperItem* find_item(const WorkingPaper& p, const std::string& id) {
    for (const PaperItem& i : p.items)
        if (i.id == id) return &i;
    return nullptr;
}

TEST(ChargeClasses, DefaultRulesTellTheUsualWordings) {
    struct Case {
        const char* concept_text;
        ChargeClass want;
    };
    // Several wordings fit more than one class, so these cases also pin the precedence of the
    // rules: "IMP.DEB/CRED" names both sides and counts as a debit, and "IVA 21% S/COMISION" is
    // the tax on the commission, not the commission. A change in rule order can break them.
    const Case cases[] = {
        {"IMPUESTO DEBITO LEY 25413", ChargeClass::ley25413_debitos},
        {"Imp. Ley 25.413 Déb. 0,6%", ChargeClass::ley25413_debitos},
        {"IMP.DEB/CRED", ChargeClass::ley25413_debitos},
        {"REV. IMP.DEBITO", ChargeClass::ley25413_debitos},
        {"IMPUESTO CREDITO LEY 25413", ChargeClass::ley25413_creditos},
        {"IMP LEY 25413 S/CRED", ChargeClass::ley25413_creditos},
        {"REG.RECAU.SIRCREB", ChargeClass::retenciones_iibb},
        {"ING. BRUTOS S/ CRED", ChargeClass::retenciones_iibb},
        {"Retención ARBA", ChargeClass::retenciones_iibb},
        {"PERCEPCION IVA RG 2408", ChargeClass::percepciones_iva},
        {"PERC. I.V.A.", ChargeClass::retenciones_iibb},  // "i v a" is not the word "iva"
        {"IVA 21% S/COMISION", ChargeClass::iva_comisiones},
        {"COMISION TRANSFERENCIA", ChargeClass::comisiones},
        {"COMISIONES VARIAS", ChargeClass::comisiones},
        {"MANTENIMIENTO DE CUENTA", ChargeClass::comisiones},
        {"MANT-CTA", ChargeClass::comisiones},
        {"GASTOS DE CHEQUERA", ChargeClass::comisiones},
        {"IMPUESTO DE SELLOS", ChargeClass::sellos},
        {"INTERESES GANADOS PLAZO FIJO", ChargeClass::intereses},
        {"TRANSFERENCIA RECIBIDA", ChargeClass::otros},
        {"CUENTA PRIVADA", ChargeClass::otros},  // "iva" inside a word is not IVA
        {"COMPRA EN COMERCIO", ChargeClass::otros},
        {"", ChargeClass::otros},
    };
    // Compares the keys rather than the enum values so that a failure prints readable class names,
    // together with the wording that caused it.
    for (const Case& c : cases)
        EXPECT_EQ(charge_class_key(classify_concept(default_charge_rules(), c.concept_text)),
                  charge_class_key(c.want))
            << c.concept_text;
}

TEST(ChargeClasses, RuleWordsAndPatternFit) {
    // Case and accents are dropped, and a dot or comma between digits vanishes, so "25.413" and
    // "25413" become the same word. A slash separates words, as the next case shows.
    EXPECT_EQ(rule_words("Imp. Ley 25.413 Déb."), "imp ley 25413 deb");
    EXPECT_EQ(rule_words("  IVA/COMISIÓN  1,5% "), "iva comision 15");
    // A pattern word may be the beginning of a text word: "imp" fits "impuesto" and "deb" fits
    // "debito".
    EXPECT_TRUE(pattern_fits("imp deb", "impuesto debito ley 25413"));
    EXPECT_FALSE(pattern_fits("imp deb", "debito imp"));  // the words' order counts
    // An empty pattern must fit nothing; otherwise one blank rule would catch every concept.
    EXPECT_FALSE(pattern_fits("", "anything"));
    // Every word of the pattern is needed: "cred" has no counterpart here.
    EXPECT_FALSE(pattern_fits("ley 25413 cred", "ley 25413"));
}

TEST(ChargeClasses, EditedRulesComeFirstAndBadListsAreRefusedInSpanish) {
    ChargeRules rules;
    // The parser returns an error message, or nothing on success, so ASSERT_FALSE here means that
    // the list was accepted.
    ASSERT_FALSE(parse_charge_rules(
        nlohmann::ordered_json::parse(R"([{"pattern":"DEBITO AUTOMATICO","class":"comisiones"}])"), rules));
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(classify_concept(rules, "DEBITO AUTOMATICO SEGURO"), ChargeClass::comisiones);
    // Writing the rules out again gives the same text, key order included; the ordered JSON type
    // keeps that order.
    EXPECT_EQ(charge_rules_json(rules).dump(), R"([{"pattern":"DEBITO AUTOMATICO","class":"comisiones"}])");

    struct Bad {
        const char* json;
        const char* message;
    };
    // One case per kind of refusal: not a list, a pattern without words once punctuation is
    // dropped, an unknown class, a missing class, and an entry that is not an object. Rules are
    // numbered from 1 in the messages, so the bad second entry is "regla 2".
    const Bad bad[] = {
        {R"({"pattern":"X"})", "Las reglas de clasificación deben ser una lista."},
        {R"([{"pattern":"  ..  ","class":"otros"}])", "La regla 1 no tiene texto."},
        {R"([{"pattern":"A","class":"otros"},{"pattern":"B","class":"nada"}])",
         "La clase «nada» de la regla 2 no existe."},
        {R"([{"pattern":"A"}])", "La regla 1 no indica su clase."},
        {R"([3])", "La regla 1 no tiene la forma {pattern, class}."},
    };
    for (const Bad& b : bad) {
        // A fresh copy for each case. After a refusal it must still hold one rule, so a bad list
        // does not empty or extend the rules in use.
        ChargeRules kept = rules;
        auto error = parse_charge_rules(nlohmann::ordered_json::parse(b.json), kept);
        ASSERT_TRUE(error.has_value()) << b.json;
        EXPECT_EQ(*error, b.message);
        EXPECT_EQ(kept.size(), 1u);
    }
    // One byte over the limit, which is measured in bytes rather than characters.
    const std::string long_pattern(MAX_RULE_PATTERN_BYTES + 1, 'a');
    // The library reads a braced list of string-first pairs as an object, so this is an array
    // holding one rule object.
    EXPECT_TRUE(parse_charge_rules(nlohmann::ordered_json::array({{{"pattern", long_pattern}, {"class", "otros"}}}),
                                   rules));
}

// A month of a current account: opening 10.000,00 in both; the ledger has a
// deposit the bank has not credited and a cheque it has not debited; the
// bank has its charges and two credits the books lack.
struct Month : ::testing::Test {
    RecordList ledger, statement;
    // Holds pointers to the two lists above, not copies. Tests may therefore add or change records
    // after SetUp, and the next compute_working_paper call sees them.
    PaperInputs in;
    void SetUp() override {
        ledger = {
            rec("A1_1", 5000.0, "2025-01-03", "Cobranza cliente", "R-1"),
            rec("A1_2", -2000.0, "2025-01-10", "Pago proveedor Ch. 77", "77"),
            rec("A1_3", 1500.0, "2025-01-30", "Depósito en tránsito", "D-9"),
            rec("A1_4", -800.0, "2024-12-20", "Cheque 55 emitido", "55"),
        };
        statement = {
            rec("A2_1", 5000.0, "2025-01-04", "DEPOSITO"),
            rec("A2_2", -2000.0, "2025-01-12", "CHEQUE 77"),
            rec("A2_3", -12.0, "2025-01-12", "IMP LEY 25413 DEB"),
            rec("A2_4", 30.0, "2025-01-04", "IMPUESTO CREDITO LEY 25413"),
            rec("A2_5", -45.5, "2025-01-15", "REG.RECAU.SIRCREB"),
            rec("A2_6", -15.0, "2025-01-31", "PERCEPCION IVA"),
            rec("A2_7", -100.0, "2025-01-31", "COMISION MANT CTA"),
            rec("A2_8", -21.0, "2025-01-31", "IVA S/COMISION"),
            rec("A2_9", 3.25, "2025-01-31", "INTERESES"),
            rec("A2_10", 700.0, "2025-01-20", "TRANSFERENCIA RECIBIDA"),
            rec("A2_11", -4.0, "2025-01-31", "SELLOS"),
        };
        // Matches are written on both sides, each naming the other's identifier. These two pairs
        // have equal amounts, so they drop out of the paper without leaving a difference.
        set_match(ledger[0], "M-0001", {"A2_1"}, "");
        set_match(statement[0], "M-0001", {"A1_1"}, "");
        set_match(ledger[1], "M-0002", {"A2_2"}, "");
        set_match(statement[1], "M-0002", {"A1_2"}, "");
        in.ledger = &ledger;
        in.statement = &statement;
        in.cutoff_date = "2025-01-31";
        // Only openings are stated, so the closing balances have to be derived from the movements:
        // 13535.75 for the statement and 13700.00 for the ledger.
        in.statement_balances = balances(10000.0, std::nullopt);
        in.ledger_balances = balances(10000.0, std::nullopt);
    }
    // Adds up every record, matched or not, with the signs currently in the list, so it gives
    // another figure once a test flips the amounts. Rounding to cents removes the noise of adding
    // doubles.
    double statement_closing() const {
        double s = 10000.0;
        for (const auto& r : statement) s += r.amount;
        return std::round(s * 100) / 100;
    }
    double ledger_closing() const {
        double s = 10000.0;
        for (const auto& r : ledger) s += r.amount;
        return std::round(s * 100) / 100;
    }
};

TEST_F(Month, EveryItemIsSignedClassedAndAgedAndThePaperCloses) {
    const WorkingPaper p = compute_working_paper(in);
    struct Want {
        const char* id;
        PaperSection section;
        ChargeClass cls;
        // The amount keeps the record's own sign; the effect is what the item adds to the
        // statement's balance on the way to the books. Ledger items keep their sign, while bank
        // items are reversed: a charge of -12 has to be added back as +12.
        double amount, effect;
        int64_t age;
    };
    // Listed by section and then by class, not by record order: A2_11 (stamp tax) precedes A2_9
    // (interest). Ages count days up to the cut-off, so 20 December to 31 January is 11 + 31 = 42.
    const Want want[] = {
        {"A1_3", PaperSection::deposits_in_transit, ChargeClass::otros, 1500.0, 1500.0, 1},
        {"A1_4", PaperSection::payments_pending, ChargeClass::otros, -800.0, -800.0, 42},
        {"A2_3", PaperSection::bank_items, ChargeClass::ley25413_debitos, -12.0, 12.0, 19},
        {"A2_4", PaperSection::bank_items, ChargeClass::ley25413_creditos, 30.0, -30.0, 27},
        {"A2_5", PaperSection::bank_items, ChargeClass::retenciones_iibb, -45.5, 45.5, 16},
        {"A2_6", PaperSection::bank_items, ChargeClass::percepciones_iva, -15.0, 15.0, 0},
        {"A2_7", PaperSection::bank_items, ChargeClass::comisiones, -100.0, 100.0, 0},
        {"A2_8", PaperSection::bank_items, ChargeClass::iva_comisiones, -21.0, 21.0, 0},
        {"A2_11", PaperSection::bank_items, ChargeClass::sellos, -4.0, 4.0, 0},
        {"A2_9", PaperSection::bank_items, ChargeClass::intereses, 3.25, -3.25, 0},
        {"A2_10", PaperSection::bank_items, ChargeClass::otros, 700.0, -700.0, 11},
    };
    // Must stop the test on a mismatch, since the loop indexes both lists together.
    ASSERT_EQ(p.items.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(want[i].id);
        const PaperItem& got = p.items[i];  // in paper order
        EXPECT_EQ(got.id, want[i].id);
        EXPECT_EQ(got.section, want[i].section);
        // The class matters only in the bank's section; the value in the table for the other rows
        // is a filler and is not checked.
        if (got.section == PaperSection::bank_items) {
            EXPECT_EQ(got.cls, want[i].cls);
        }
        EXPECT_DOUBLE_EQ(got.amount, want[i].amount);
        EXPECT_DOUBLE_EQ(got.effect, want[i].effect);
        ASSERT_TRUE(got.age_days.has_value());
        EXPECT_EQ(*got.age_days, want[i].age);
    }
    EXPECT_EQ(p.cutoff_date, "2025-01-31");
    EXPECT_DOUBLE_EQ(p.statement_balance.value, statement_closing());
    EXPECT_DOUBLE_EQ(p.books_balance.value, ledger_closing());
    EXPECT_FALSE(p.statement_balance.assumed);
    // The whole paper in numbers: 13535.75 + 1500 - 800 - 535.75 = 13700.00, the ledger's closing
    // balance. The comparison is exact, so the result must already be rounded to cents.
    EXPECT_EQ(p.unexplained, 0.0);
    EXPECT_TRUE(p.closes());
    EXPECT_EQ(p.statement_sign, 1);

    // Subtotals: each section, then each class of the bank's items.
    ASSERT_GE(p.subtotals.size(), 3u);
    EXPECT_EQ(p.subtotals[0].section, PaperSection::deposits_in_transit);
    EXPECT_DOUBLE_EQ(p.subtotals[0].effect, 1500.0);
    EXPECT_EQ(p.subtotals[1].section, PaperSection::payments_pending);
    EXPECT_DOUBLE_EQ(p.subtotals[1].effect, -800.0);
    EXPECT_EQ(p.subtotals[2].section, PaperSection::bank_items);
    // A missing class marks the row as the total of its section rather than of one class.
    EXPECT_FALSE(p.subtotals[2].cls.has_value());
    EXPECT_EQ(p.subtotals[2].count, 9u);
    EXPECT_DOUBLE_EQ(p.subtotals[2].effect, 12.0 - 30.0 + 45.5 + 15.0 + 100.0 + 21.0 + 4.0 - 3.25 - 700.0);
    // The nine bank items fall into nine different classes, so there is one class row for each
    // after the three section rows.
    EXPECT_EQ(p.subtotals.size(), 3u + 9u);
    double classes = 0.0;
    for (size_t i = 3; i < p.subtotals.size(); ++i) {
        ASSERT_TRUE(p.subtotals[i].cls.has_value());
        classes += p.subtotals[i].effect;
    }
    // Guards against an item counted in the section but in no class, or in two. Both sides come to
    // -535.75; the tolerance absorbs the different order of addition.
    EXPECT_NEAR(classes, p.subtotals[2].effect, 1e-9);
}

TEST_F(Month, ADebitPositiveStatementGivesTheSamePaper) {
    // Has to be computed before the amounts are flipped, because the inputs point to the same
    // list.
    const WorkingPaper plain = compute_working_paper(in);
    for (auto& r : statement) r.amount = -r.amount;
    // The sign is told by the stated balances (10.000,00 plus the credits
    // minus the debits), not by the amounts.
    in.statement_balances = balances(10000.0, statement_closing() == 0 ? 0 : plain.statement_balance.value);
    const WorkingPaper flipped = compute_working_paper(in);
    // The flipped movements add up to -3535.75. Added to 10000 they give 6464.25, subtracted they
    // give the stated 13535.75, so only the reversed sign fits.
    EXPECT_EQ(flipped.statement_sign, -1);
    ASSERT_EQ(flipped.items.size(), plain.items.size());
    for (size_t i = 0; i < plain.items.size(); ++i) {
        EXPECT_EQ(flipped.items[i].id, plain.items[i].id);
        // Only the effects have to agree, as the effect is the figure already corrected for the
        // statement's sign.
        EXPECT_DOUBLE_EQ(flipped.items[i].effect, plain.items[i].effect);
    }
    EXPECT_EQ(flipped.unexplained, 0.0);
}

TEST(WorkingPaperSign, FromBalancesOnlyWhenExactlyOneSignFits) {
    struct Case {
        std::optional<double> opening, closing;
        double sum;
        std::optional<int> want;
    };
    // Opening plus or minus the sum must reach the closing: 100 + 50 = 150 gives 1, and 100 - 50 =
    // 50 gives -1. With a sum of 0 both signs fit, with 170 neither does, and without an opening
    // nothing can be tested; all three give no answer.
    const Case cases[] = {
        {100.0, 150.0, 50.0, 1},   {100.0, 50.0, 50.0, -1},   {100.0, 100.0, 0.0, std::nullopt},
        {100.0, 170.0, 50.0, std::nullopt}, {std::nullopt, 150.0, 50.0, std::nullopt},
        {100.0, 100.01, 0.01, 1},
        {0.1, 0.3, 0.2, 1},  // 0.1 + 0.2 carries noise beyond the cents
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sum);
        EXPECT_EQ(sign_from_balances(balances(c.opening, c.closing), c.sum), c.want);
    }
}

TEST_F(Month, BalancesStatedAssumedOrDisagreeing) {
    struct Case {
        const char* name;
        StatedBalances bank, books;
        bool bank_assumed, books_assumed;
        // The stated books balance minus the one the paper arrives at: books 250 short give 13450
        // - 13700 = -250.
        double unexplained;
        const char* remark;  // the start of the first remark, "" for none
    };
    const double sc = statement_closing(), lc = ledger_closing();
    // When a side states no balance, the paper marks that balance as assumed and shows no
    // difference. The zero then says nothing about agreement, which is why a remark is expected in
    // those cases and in no other.
    const Case cases[] = {
        {"both openings", balances(10000.0, std::nullopt), balances(10000.0, std::nullopt), false, false, 0.0, ""},
        {"both closings", balances(std::nullopt, sc), balances(std::nullopt, lc), false, false, 0.0, ""},
        {"books 250 short", balances(10000.0, std::nullopt), balances(std::nullopt, lc - 250.0), false, false,
         -250.0, ""},
        {"books unknown", balances(10000.0, std::nullopt), {}, false, true, 0.0, "El mayor no indica saldo"},
        {"bank unknown", {}, balances(10000.0, std::nullopt), true, false, 0.0, "El extracto no indica saldo"},
        {"none known", {}, {}, true, true, 0.0, "Ninguna ventana indica"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in.statement_balances = c.bank;
        in.ledger_balances = c.books;
        // Fixed by hand because some cases state no balance from which the sign could be told.
        in.statement_sign = 1;
        const WorkingPaper p = compute_working_paper(in);
        EXPECT_EQ(p.statement_balance.assumed, c.bank_assumed);
        EXPECT_EQ(p.books_balance.assumed, c.books_assumed);
        EXPECT_DOUBLE_EQ(p.unexplained, c.unexplained);
        EXPECT_EQ(p.closes(), c.unexplained == 0.0);
        // Tests the first character, so an empty string means that no remark is expected.
        if (*c.remark) {
            ASSERT_FALSE(p.remarks.empty());
            EXPECT_TRUE(p.remarks[0].starts_with(c.remark)) << p.remarks[0];
        } else {
            // The streamed text is evaluated only when the check fails, that is, when there is a
            // first remark to print.
            EXPECT_TRUE(p.remarks.empty()) << p.remarks[0];
        }
    }
}

TEST_F(Month, ABookedDifferenceClosesThePaperByItsReason) {
    // The commission was booked in the ledger at 90,00 and matched with the
    // bank's 100,00 with a difference of -10,00 (the bank shows less money).
    ledger.push_back(rec("A1_5", -90.0, "2025-01-31", "Comisión bancaria"));
    set_match(ledger.back(), "M-0003", {"A2_7"}, "");
    // Index 6 is A2_7, the commission of 100,00. Inserting a record earlier in the fixture's
    // statement would shift it.
    set_match(statement[6], "M-0003", {"A1_5"}, "");
    // Tied to its group by the match identifier. The reason "gastos bancarios" is what puts it in
    // the commissions class.
    in.differences = {{"M-0003", -10.0, "gastos bancarios", "IVA no discriminado", "2025-01-31"}};
    const WorkingPaper p = compute_working_paper(in);
    const PaperItem* d = find_item(p, "M-0003");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->section, PaperSection::booked_differences);
    EXPECT_EQ(d->cls, ChargeClass::comisiones);
    EXPECT_DOUBLE_EQ(d->amount, -10.0);
    // Reversed like a bank item. The books now close at 13610 and the pending items lead to 13600,
    // so +10 closes the gap.
    EXPECT_DOUBLE_EQ(d->effect, 10.0);
    EXPECT_EQ(d->note, "IVA no discriminado");
    EXPECT_EQ(find_item(p, "A2_7"), nullptr);  // matched now
    EXPECT_EQ(p.unexplained, 0.0);

    // Without the difference the same groups leave exactly it unexplained.
    in.differences.clear();
    // The match alone does not hide the gap: 13610 - 13600 = 10 shows up as unexplained.
    EXPECT_DOUBLE_EQ(compute_working_paper(in).unexplained, 10.0);
}

TEST_F(Month, CarriedItemsKeepTheirDateAndAgeAndStayOutOfTheBalance) {
    // A cheque of the previous month, already in the ledger's opening
    // balance, carried as an opening item.
    ledger.push_back(rec("A1_P1", -300.0, "2024-12-15", "Cheque 40 (del período anterior)", "40"));
    std::unordered_map<std::string, ItemAnnotation> notes;
    // The flag marks the record as carried, followed by its origin and a free note. A2_10 below
    // has a note without being carried.
    notes["A1_P1"] = {true, "del período anterior (mayor_diciembre.xlsx)", ""};
    notes["A2_10"] = {false, "", "Cobro de cliente a identificar"};
    // Only the address is stored, so the map must stay alive until the paper has been computed.
    in.annotations = &notes;
    // Since 9700 already includes the cheque, adding the record again would give 13100 instead of
    // 13400 and leave a false difference of 300.
    in.ledger_balances = balances(9700.0, std::nullopt);  // December's close: the cheque already out
    const WorkingPaper p = compute_working_paper(in);
    const PaperItem* c = find_item(p, "A1_P1");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->carried);
    EXPECT_EQ(c->origin, "del período anterior (mayor_diciembre.xlsx)");
    EXPECT_EQ(c->section, PaperSection::payments_pending);
    ASSERT_TRUE(c->age_days.has_value());
    // Counted from the cheque's own date, not from the start of the period: 16 days of December
    // plus 31 of January.
    EXPECT_EQ(*c->age_days, 47);
    EXPECT_EQ(find_item(p, "A2_10")->note, "Cobro de cliente a identificar");
    // The ledger's balance is 9.700,00 plus this month's movements only:
    // 10.000,00 plus every ledger record, the carried cheque included.
    EXPECT_DOUBLE_EQ(p.books_balance.value, ledger_closing());
    EXPECT_EQ(p.unexplained, 0.0);
}

TEST_F(Month, CutOffDateAndAges) {
    // Three odd records: one dated after the cut-off, one without a date and one with amount zero.
    statement.push_back(rec("A2_12", -1.0, "2025-02-03", "COMISION"));
    statement.push_back(rec("A2_13", -2.0, nullptr, "COMISION"));
    statement.push_back(rec("A2_14", 0.0, "2025-01-31", "COMISION"));
    in.statement_sign = 1;
    in.statement_balances = balances(10000.0, std::nullopt);
    // An empty cut-off asks the paper to choose one itself.
    in.cutoff_date = "";
    WorkingPaper p = compute_working_paper(in);
    EXPECT_EQ(p.cutoff_date, "2025-02-03");  // the latest date of the statement
    in.cutoff_date = "2025-01-31";
    p = compute_working_paper(in);
    // An item later than the cut-off stays listed with a negative age instead of being dropped or
    // set to zero.
    EXPECT_EQ(*find_item(p, "A2_12")->age_days, -3);
    EXPECT_FALSE(find_item(p, "A2_13")->age_days.has_value());
    // A zero amount cannot change the balance, so the record is left out of the items but still
    // counted and mentioned in a remark.
    EXPECT_EQ(find_item(p, "A2_14"), nullptr);
    EXPECT_EQ(p.zero_items, 1u);
    ASSERT_EQ(p.remarks.size(), 2u);
    EXPECT_EQ(p.remarks[0], "1 partida pendiente tiene fecha posterior a la fecha de corte.");
    EXPECT_EQ(p.remarks[1], "1 partida pendiente de importe $ 0,00 no se lista.");
    // Undated items come last in their class.
    const PaperItem* last_commission = nullptr;
    // Runs to the end without stopping, so it keeps the last commission. The expected order is
    // A2_7, A2_12 and then the undated A2_13.
    for (const PaperItem& i : p.items)
        if (i.section == PaperSection::bank_items && i.cls == ChargeClass::comisiones) last_commission = &i;
    EXPECT_EQ(last_commission->id, "A2_13");

    // Well formed but not a real day. The paper falls back to the statement's latest date, as for
    // an empty cut-off, and says so in its first remark.
    in.cutoff_date = "2025-02-30";
    p = compute_working_paper(in);
    EXPECT_EQ(p.cutoff_date, "2025-02-03");
    EXPECT_TRUE(p.remarks[0].starts_with("La fecha de corte «2025-02-30» no es una fecha válida"));
}

// The example pair, reconciled: the figures agree with the windows' own
// totals, computed here apart from the paper.
TEST(WorkingPaperSample, ClosesAndAgreesWithTheWindows) {
    // Inside recon, the name testing finds recon::testing before GoogleTest's namespace, which is
    // why the fixture above derives from ::testing::Test with leading colons.
    RecordList ledger = testing::sample_ledger(), bank = testing::sample_bank();
    testing::reconcile_sample(ledger, bank);
    // No balances, sign or cut-off are given, so the paper has to work all of them out from the
    // two lists.
    PaperInputs in;
    in.ledger = &ledger;
    in.statement = &bank;
    const WorkingPaper p = compute_working_paper(in);

    double bank_total = 0, ledger_total = 0, ledger_pending = 0, bank_pending = 0;
    for (const auto& r : bank) {
        bank_total += r.amount;
        if (!r.is_matched()) bank_pending += r.amount;
    }
    for (const auto& r : ledger) {
        ledger_total += r.amount;
        if (!r.is_matched()) ledger_pending += r.amount;
    }
    EXPECT_EQ(p.statement_sign, 1);
    EXPECT_EQ(p.cutoff_date, "2025-09-30");
    // No opening is stated, so the balance equals the plain sum of the movements. Half a cent of
    // tolerance covers the unrounded additions made here.
    EXPECT_NEAR(p.statement_balance.value, bank_total, 0.005);
    EXPECT_NEAR(p.books_balance.value, ledger_total, 0.005);
    // The same path in one formula: start from the bank, add what only the ledger has, take away
    // what only the bank has. For the sample that is 2431690.75 + 110500 - 23940 = 2518250.75, the
    // ledger's total.
    EXPECT_NEAR(p.reconciled_books, bank_total + ledger_pending - bank_pending, 0.005);
    EXPECT_EQ(p.unexplained, 0.0);
    // Cheque 4406 and the ledger's adjustment; the bank's tax and commission.
    ASSERT_EQ(p.items.size(), 4u);
    EXPECT_EQ(p.items[0].id, "A1_12");
    // Eight days before 30 September, so the cheque is dated 22 September.
    EXPECT_EQ(*p.items[0].age_days, 8);
    EXPECT_EQ(p.items[1].id, "A1_13");
    EXPECT_EQ(p.items[2].id, "A2_10");
    EXPECT_EQ(p.items[2].cls, ChargeClass::ley25413_debitos);
    EXPECT_EQ(p.items[3].id, "A2_11");
    EXPECT_EQ(p.items[3].cls, ChargeClass::comisiones);
}

}  // namespace
}  // namespace recon
