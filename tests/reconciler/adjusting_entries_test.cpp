// Proposed adjusting entries: one per class and month, two-sided, the Ley
// 25.413 split, reversals netted, the accounts of each class.
#include "reconciler/adjusting_entries.h"

#include <gtest/gtest.h>

#include <cmath>

namespace recon {
namespace {

// Builds an item as the bank's statement shows it: a negative amount is money taken out, and the
// effect gets the opposite sign, so a charge of -100 has an effect of 100. The default section is
// the one for bank items; a case that needs another names it.
PaperItem bank_item(ChargeClass cls, double amount, const char* date, PaperSection s = PaperSection::bank_items) {
    PaperItem i;
    i.section = s;
    i.cls = cls;
    i.amount = amount;
    i.effect = -amount;
    // A null pointer cannot be made into a string, so nullptr leaves the date at its default. That
    // is how a case asks for an undated item.
    if (date) i.date = date;
    return i;
}

// Checks what every entry must keep: debits equal credits, and both equal the size of the amount.
// The amount is signed and the lines are not, hence fabs. The tolerance only absorbs the rounding
// of summed doubles and is far below a cent.
void expect_balanced(const AdjustingEntry& e) {
    double debe = 0, haber = 0;
    for (const auto& l : e.lines) {
        debe += l.debe;
        haber += l.haber;
    }
    EXPECT_NEAR(debe, haber, 1e-9) << e.concept_;
    EXPECT_NEAR(debe, std::fabs(e.amount), 1e-9) << e.concept_;
}

TEST(AdjustingEntries, Ley25413IsSplitAtTheComputablePercent) {
    struct Case {
        double percent;
        double amount;
        // Both parts are positive debits that add up to the size of the charge. For 8340 at 33 %
        // the computable part is 2752.20 and the expense is the rest, 5587.80.
        double expense, computable;
    };
    const Case cases[] = {
        {33.0, -1000.0, 670.0, 330.0},
        {33.0, -8340.0, 5587.8, 2752.2},
        {33.0, -0.01, 0.01, 0.0},  // 0,0033 rounds to 0,00: the whole cent is expense
        {100.0, -500.0, 0.0, 500.0},  // micro and small firms: no expense line
        {0.0, -500.0, 500.0, 0.0},    // nothing computable: one line, no split
        {60.0, -12.5, 5.0, 7.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        SCOPED_TRACE(c.amount);
        WorkingPaper p;
        p.cutoff_date = "2025-01-31";
        p.items = {bank_item(ChargeClass::ley25413_debitos, c.amount, "2025-01-15")};
        EntrySettings s;
        s.ley25413_computable_percent = c.percent;
        const auto entries = propose_adjusting_entries(p, s);
        ASSERT_EQ(entries.size(), 1u);
        const AdjustingEntry& e = entries[0];
        expect_balanced(e);
        double expense = 0, computable = 0;
        for (const auto& l : e.lines) {
            // The accounts are indexed by class, so index 0 has to be the account of
            // ley25413_debitos. Lines are told apart by account name, which works only while this
            // name and that of the ganancias account differ.
            if (l.account.name == s.class_accounts[0].name) expense += l.debe;
            if (l.account.name == s.ganancias.name) computable += l.debe;
        }
        EXPECT_DOUBLE_EQ(expense, c.expense);
        EXPECT_DOUBLE_EQ(computable, c.computable);
        // Debits come before credits, so for money out the bank is the last line and takes the
        // whole amount, however many lines the split gives.
        EXPECT_EQ(e.lines.back().account.name, s.bank.name);
        EXPECT_DOUBLE_EQ(e.lines.back().haber, std::fabs(c.amount));
        size_t zero_lines = 0;
        for (const auto& l : e.lines) zero_lines += l.debe == 0.0 && l.haber == 0.0;
        EXPECT_EQ(zero_lines, 0u);
        // One line for the bank and one for each part that is not zero: 33 % of 1000 gives three
        // lines, while 100 %, 0 % and the charge of one cent give two.
        EXPECT_EQ(e.lines.size(), 1u + (c.expense != 0.0) + (c.computable != 0.0));
    }
}

TEST(AdjustingEntries, OnePerClassAndMonthWithReversalsNetted) {
    WorkingPaper p;
    p.cutoff_date = "2025-02-20";
    p.items = {
        bank_item(ChargeClass::ley25413_debitos, -100.0, "2025-01-05"),
        bank_item(ChargeClass::ley25413_debitos, 40.0, "2025-01-20"),  // a reversal
        bank_item(ChargeClass::ley25413_creditos, -30.0, "2025-01-05"),
        bank_item(ChargeClass::comisiones, -200.0, "2025-01-31"),
        bank_item(ChargeClass::comisiones, -50.0, "2025-02-03"),
        bank_item(ChargeClass::intereses, 12.5, "2025-02-10"),
        bank_item(ChargeClass::otros, 10.0, "2025-02-11"),
        bank_item(ChargeClass::otros, -10.0, "2025-02-12"),  // nets to nothing: no entry
        bank_item(ChargeClass::redondeo, -0.5, "2025-02-12", PaperSection::booked_differences),
        bank_item(ChargeClass::percepciones_iva, -7.0, nullptr),  // undated: the cut-off's month
    };
    PaperItem pending;  // the books' own items get no entry
    pending.section = PaperSection::payments_pending;
    pending.amount = -999.0;
    p.items.push_back(pending);
    EntrySettings s;
    // With nothing computable the Ley 25.413 entries are not split, which leaves this test to
    // grouping, order and dates.
    s.ley25413_computable_percent = 0.0;
    const auto entries = propose_adjusting_entries(p, s);
    struct Want {
        const char* month;
        ChargeClass cls;
        double amount;
        const char* date;
        size_t count;
    };
    // Sorted by month and then by a class order that does not follow the input: the undated
    // percepciones_iva item comes last among the bank items but leads February. The date is the
    // end of the month, held back to the cut-off when that is earlier, so January gets the 31st
    // and February the 20th. In the first row -100 and a reversal of 40 give -60, and both items
    // count.
    const Want want[] = {
        {"2025-01", ChargeClass::ley25413_debitos, -60.0, "2025-01-31", 2},
        {"2025-01", ChargeClass::ley25413_creditos, -30.0, "2025-01-31", 1},
        {"2025-01", ChargeClass::comisiones, -200.0, "2025-01-31", 1},
        {"2025-02", ChargeClass::percepciones_iva, -7.0, "2025-02-20", 1},
        {"2025-02", ChargeClass::comisiones, -50.0, "2025-02-20", 1},
        {"2025-02", ChargeClass::intereses, 12.5, "2025-02-20", 1},
        {"2025-02", ChargeClass::redondeo, -0.5, "2025-02-20", 1},
    };
    // Has to stop the test on a mismatch, because the loop runs over the entries and reads the
    // expected row at the same index.
    ASSERT_EQ(entries.size(), std::size(want));
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        const AdjustingEntry& e = entries[i];
        // Numbers run from 1 through all months without a gap: the otros group that nets to zero
        // uses up no number.
        EXPECT_EQ(e.number, static_cast<int>(i) + 1);
        EXPECT_EQ(e.month, want[i].month);
        EXPECT_EQ(e.cls, want[i].cls);
        EXPECT_DOUBLE_EQ(e.amount, want[i].amount);
        EXPECT_EQ(e.date, want[i].date);
        EXPECT_EQ(e.item_count, want[i].count);
        expect_balanced(e);
    }
    EXPECT_EQ(entries[0].concept_, "Impuesto Ley 25.413 s/débitos, enero de 2025 (2 partidas)");
    // Money in: the bank debited, the class credited.
    const AdjustingEntry& interest = entries[5];
    ASSERT_EQ(interest.lines.size(), 2u);
    EXPECT_EQ(interest.lines[0].account.name, s.bank.name);
    EXPECT_DOUBLE_EQ(interest.lines[0].debe, 12.5);
    EXPECT_EQ(interest.lines[1].account.name, "Intereses bancarios");
    EXPECT_DOUBLE_EQ(interest.lines[1].haber, 12.5);
}

TEST(AdjustingEntries, AccountsPerClassAreConfigurable) {
    EntrySettings s;
    // The parser returns an error text, or nothing on success, so ASSERT_FALSE means accepted. It
    // fills in a settings object that already has the defaults, and what the JSON leaves out keeps
    // its value.
    ASSERT_FALSE(parse_entry_settings(nlohmann::ordered_json::parse(R"({
        "bank": {"code": "1.1.02", "name": "Banco Nación cta. cte."},
        "ley25413_computable_percent": 100,
        "class_accounts": {"comisiones": {"code": "5.2.10", "name": "Gastos bancarios"},
                           "iva_comisiones": {"code": "1.1.5.01"}}
    })"),
                                      s));
    EXPECT_EQ(s.bank.text(), "1.1.02 Banco Nación cta. cte.");
    EXPECT_EQ(s.class_accounts[static_cast<size_t>(ChargeClass::comisiones)].text(), "5.2.10 Gastos bancarios");
    // A code alone keeps the class's default name.
    EXPECT_EQ(s.class_accounts[static_cast<size_t>(ChargeClass::iva_comisiones)].text(), "1.1.5.01 IVA crédito fiscal");
    EXPECT_DOUBLE_EQ(s.ley25413_computable_percent, 100.0);

    WorkingPaper p;
    p.cutoff_date = "2025-01-31";
    p.items = {bank_item(ChargeClass::comisiones, -100.0, "2025-01-31"),
               bank_item(ChargeClass::iva_comisiones, -21.0, "2025-01-31")};
    const auto entries = propose_adjusting_entries(p, s);
    ASSERT_EQ(entries.size(), 2u);
    // For a charge the class account is debited first and the bank credited second, so these lines
    // show that both configured accounts reach the entries.
    EXPECT_EQ(entries[0].lines[0].account.text(), "5.2.10 Gastos bancarios");
    EXPECT_EQ(entries[0].lines[1].account.text(), "1.1.02 Banco Nación cta. cte.");
    EXPECT_EQ(entries[1].lines[0].account.text(), "1.1.5.01 IVA crédito fiscal");

    // The settings travel as JSON and come back the same.
    EntrySettings back;
    ASSERT_FALSE(parse_entry_settings(entry_settings_json(s), back));
    // Comparing the dumped text covers all the settings that are written out. It works because
    // ordered_json keeps keys in the order of insertion, so equal settings give equal text.
    EXPECT_EQ(entry_settings_json(back).dump(), entry_settings_json(s).dump());

    struct Bad {
        const char* json;
        const char* message;
    };
    const Bad bad[] = {
        {R"({"ley25413_computable_percent": 120})", "El porcentaje computable de la Ley 25.413 debe estar entre 0 y 100."},
        {R"({"ley25413_computable_percent": "33"})", "El porcentaje computable de la Ley 25.413 debe ser un número."},
        {R"({"class_accounts": {"viajes": {"name": "x"}}})", "La clase «viajes» no existe."},
        {R"({"bank": {"code": "", "name": ""}})", "La cuenta de banco no puede quedar vacía."},
        {R"({"bank": {"name": 5}})", "La cuenta de banco tiene un nombre que no es texto."},
        {R"([])", "La configuración de los asientos debe ser un objeto."},
    };
    for (const Bad& b : bad) {
        // Starts each case from the valid settings, so that the last check can show that a refused
        // input leaves the bank account as it was, also in the rows that try to change it.
        EntrySettings kept = s;
        auto error = parse_entry_settings(nlohmann::ordered_json::parse(b.json), kept);
        // Stops before the error is read, since an input accepted by mistake would leave nothing
        // to dereference.
        ASSERT_TRUE(error.has_value()) << b.json;
        EXPECT_EQ(*error, b.message);
        EXPECT_EQ(kept.bank.text(), s.bank.text());
    }
}

}  // namespace
}  // namespace recon
