// Suggested matches: combinations (N:1, 1:N, two against two), monthly
// charges by concept (one concept, a commission and its VAT), ambiguity,
// direction, the edges of the date windows, the time budget and
// determinism.
#include "reconciler/suggest_matches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "reconciler/concept_key.h"
#include "support/sample_pair.h"
#include "workbook/cell_value.h"

namespace recon {
namespace {

using testing::make_record;

// The cases fill this by position, so the order of the fields matters; a row such as {100,
// "2025-09-02"} is pending, with no concept and no reference.
struct Row {
    double amount;
    const char* date;  // YYYY-MM-DD, nullptr for none
    const char* concept_text = "";
    bool matched = false;
    const char* ref = "";  // also its key
};

// Rows become A1_1, A1_2, ... or A2_1, ...
RecordList build(const char* prefix, const std::vector<Row>& rows) {
    RecordList out;
    // The id is the position plus one, so the ids a case expects depend on the order of its rows.
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        auto rec = make_record(std::string(prefix) + "_" + std::to_string(i + 1), r.amount,
                               r.date ? std::optional<std::string>(r.date) : std::nullopt);
        rec.concept_ = r.concept_text;
        // The reference is stored as its own key without any normalising, so rows must give it in
        // the form the search compares, as "55501" is.
        rec.ref = rec.ref_norm = r.ref;
        if (r.matched) {
            // A reconciled record gets a match id along with its status, and stays out of the
            // search while still showing the sign convention.
            rec.status = STATUS_MATCHED;
            rec.match_id = "M-0001";
        }
        out.push_back(std::move(rec));
    }
    return out;
}

// A suggestion as the tests name it.
struct Want {
    std::string kind;
    std::vector<std::string> ids1, ids2;
    // The total is a magnitude, without the direction: charges adding up to -2145.10 are expected
    // as 214510.
    int64_t total_cents;
    bool unique;
};

// Suggestions hold positions in the two lists, and this turns them into ids while keeping their
// order. The lists must be the same ones that were searched; at() throws on a position outside
// them instead of reading past the end.
std::vector<Want> described(const SuggestResult& r, const RecordList& w1, const RecordList& w2) {
    std::vector<Want> out;
    for (const auto& s : r.suggestions) {
        Want d{std::string(suggestion_kind_name(s.kind)), {}, {}, s.total_cents, s.unique};
        for (size_t p : s.items_1) d.ids1.push_back(w1.at(p).id);
        for (size_t p : s.items_2) d.ids2.push_back(w2.at(p).id);
        out.push_back(d);
    }
    return out;
}

// Results are compared as text so that a failure prints both lists in full. The order of
// suggestions, and of ids within each one, is therefore part of what is checked.
std::string text_of(const std::vector<Want>& v) {
    std::string out;
    for (const auto& w : v) {
        out += w.kind + " [";
        for (const auto& id : w.ids1) out += id + " ";
        out += "] [";
        for (const auto& id : w.ids2) out += id + " ";
        out += "] " + std::to_string(w.total_cents) + (w.unique ? " unique" : " ambiguous") + "\n";
    }
    return out;
}

// Same-day pairs that tell the convention: equal signs (debe es crédito),
// or opposite ones when `flipped`. They are matched already, so that they
// take no part in the search.
void add_evidence(std::vector<Row>& w1, std::vector<Row>& w2, bool flipped = false) {
    // These rows go after the rows of the case, never before, because ids follow position: in
    // front they would turn A1_1 into A1_3. One positive and one negative amount are given on each
    // side.
    w1.push_back({777.77, "2025-08-01", "evidencia", true});
    w1.push_back({-555.55, "2025-08-02", "evidencia", true});
    w2.push_back({flipped ? -777.77 : 777.77, "2025-08-01", "evidencia", true});
    w2.push_back({flipped ? 555.55 : -555.55, "2025-08-02", "evidencia", true});
}

// The last three fields are also given by position. A trailing {}, true, true means default
// options, evidence added and signs flipped; {}, false means no evidence, which leaves the
// convention unknown.
struct Case {
    const char* name;
    std::vector<Row> w1, w2;
    std::vector<Want> want;
    SuggestOptions options = {};
    bool evidence = true;
    bool flipped = false;
};

std::vector<Case> cases() {
    std::vector<Case> c;
    // 150000.50 + 249999.50 + 100000 makes 500000, so the fourth cheque of 99000 has to stay out.
    c.push_back({"N:1: three cheques deposited together",
                 {{150000.50, "2025-09-08", "Cheque 1201"}, {249999.50, "2025-09-08", "Cheque 1202"},
                  {100000, "2025-09-07", "Cheque 1203"}, {99000, "2025-09-08", "Cheque 1204"}},
                 {{500000, "2025-09-09", "DEPOSITO 3 VALORES"}},
                 {{"combinacion", {"A1_1", "A1_2", "A1_3"}, {"A2_1"}, 50000000, true}}});
    c.push_back({"1:N: a week of card sales paid out in three credits",
                 {{300000.50, "2025-09-01", "Liquidación tarjetas semana 35"}},
                 {{120000, "2025-09-03", "ACRED LIQ VISA"}, {100000.25, "2025-09-04", "ACRED LIQ VISA"},
                  {80000.25, "2025-09-05", "ACRED LIQ VISA"}},
                 {{"combinacion", {"A1_1"}, {"A2_1", "A2_2", "A2_3"}, 30000050, true}}});
    // Both sides add up to 1000, while no single amount of 600, 400, 700 or 300 equals a sum of
    // the other side, so the group of four is the one answer.
    c.push_back({"2x2: two against two when no one-sided sum exists",
                 {{-600, "2025-09-03", "Pago a"}, {-400, "2025-09-04", "Pago b"}},
                 {{-700, "2025-09-04", "DEB 1"}, {-300, "2025-09-05", "DEB 2"}},
                 {{"combinacion", {"A1_1", "A1_2"}, {"A2_1", "A2_2"}, 100000, true}}});
    // The five September lines add up to 2145.10. The line of October 2 is also 300.00 and could
    // replace either September line of that amount, so it is the month that keeps it out. One line
    // is spelled with dots and an accent, yet belongs to the same concept.
    c.push_back({"monthly charges: one concept over the month against one ledger entry",
                 {{-2145.10, "2025-09-30", "Impuesto Ley 25.413 septiembre"}},
                 {{-300.00, "2025-09-01", "IMP LEY 25413 DEB 0,6%"}, {-420.50, "2025-09-08", "IMP LEY 25413 DEB 0,6%"},
                  {-600.00, "2025-09-15", "Imp. Ley 25.413 Déb. 0,6%"}, {-524.60, "2025-09-22", "IMP LEY 25413 DEB 0,6%"},
                  {-300.00, "2025-09-29", "IMP LEY 25413 DEB 0,6%"}, {-300.00, "2025-10-02", "IMP LEY 25413 DEB 0,6%"}},
                 {{"cargos_del_mes", {"A1_1"}, {"A2_1", "A2_2", "A2_3", "A2_4", "A2_5"}, 214510, true}}});
    // 15600 + 3276 makes 18876. The two lines have different concepts, so a sum over one concept
    // would not find this, and the entry is dated nine days into the following month.
    c.push_back({"commission and its VAT against one ledger entry booked in the next month",
                 {{-18876.00, "2025-10-09", "Comisiones bancarias e IVA septiembre"}},
                 {{-15600.00, "2025-09-30", "COMISION MANTENIMIENTO CTA CTE"},
                  {-3276.00, "2025-09-30", "IVA 21% S/COMISION"}},
                 {{"cargos_del_mes", {"A1_1"}, {"A2_1", "A2_2"}, 1887600, true}}});
    // 100 + 200 and 150 + 150 both reach 300. The bank record can be used in one of them at most,
    // so neither may be marked unique.
    c.push_back({"two combinations for one target: both offered, neither unique",
                 {{100, "2025-09-02"}, {200, "2025-09-02"}, {150, "2025-09-03"}, {150, "2025-09-04"}},
                 {{300, "2025-09-03"}},
                 {{"combinacion", {"A1_1", "A1_2"}, {"A2_1"}, 30000, false},
                  {"combinacion", {"A1_3", "A1_4"}, {"A2_1"}, 30000, false}}});
    // Large round amounts meet by chance too easily, so a sum made of them alone is shown without
    // being marked unique, although no other combination competes with it.
    c.push_back({"round figures only: offered, never unique",
                 {{50000, "2025-09-02"}, {100000, "2025-09-03"}}, {{150000, "2025-09-03"}},
                 {{"combinacion", {"A1_1", "A1_2"}, {"A2_1"}, 15000000, false}}});
    c.push_back({"one part that is not round is enough evidence",
                 {{50000, "2025-09-02"}, {99999.99, "2025-09-03"}}, {{149999.99, "2025-09-03"}},
                 {{"combinacion", {"A1_1", "A1_2"}, {"A2_1"}, 14999999, true}}});
    // The sums are 100 + 200 = 300 and 200 + 50 = 250. Each target has a single combination, but
    // both need A1_2, so accepting one rules out the other.
    c.push_back({"a record in two suggestions makes both not unique",
                 {{100, "2025-09-02"}, {200, "2025-09-02"}, {50, "2025-09-02"}},
                 {{300, "2025-09-03"}, {250, "2025-09-04"}},
                 {{"combinacion", {"A1_1", "A1_2"}, {"A2_1"}, 30000, false},
                  {"combinacion", {"A1_2", "A1_3"}, {"A2_2"}, 25000, false}}});
    c.push_back({"direction: payments do not add up to a deposit",
                 {{-200, "2025-09-02"}, {-300, "2025-09-02"}}, {{500, "2025-09-03"}}, {}});
    // Without their signs, 200 and 300 would add up to 500; a search on magnitudes alone would
    // offer this pair.
    c.push_back({"direction: the parts must share one direction",
                 {{200, "2025-09-02"}, {-300, "2025-09-02"}}, {{500, "2025-09-03"}}, {}});
    c.push_back({"direction: flipped convention, a Debe against a negative bank amount",
                 {{200, "2025-09-02"}, {300, "2025-09-02"}}, {{-500, "2025-09-03"}},
                 {{"combinacion", {"A1_1", "A1_2"}, {"A2_1"}, 50000, true}}, {}, true, true});
    // With no evidence, the two payments may stand against the deposit because they agree with
    // each other. The ledger records of 500 and -500 equal the target in size, yet neither is
    // offered beside the combination.
    c.push_back({"direction unknown: the parts still share one direction",
                 {{-200, "2025-09-02"}, {-300, "2025-09-02"}, {500, "2025-09-02"}, {-500, "2025-09-02"}},
                 {{500, "2025-09-03"}},
                 {{"combinacion", {"A1_1", "A1_2"}, {"A2_1"}, 50000, true}}, {}, false});
    // The limit is measured from each part to the target, not between parts: these two are
    // fourteen days apart and still qualify.
    c.push_back({"window edge: parts exactly seven days away count",
                 {{200, "2025-09-03"}, {300, "2025-09-17"}}, {{500, "2025-09-10"}},
                 {{"combinacion", {"A1_1", "A1_2"}, {"A2_1"}, 50000, true}}});
    c.push_back({"window edge: eight days away is too far",
                 {{200, "2025-09-02"}, {300, "2025-09-10"}}, {{500, "2025-09-10"}}, {}});
    SuggestOptions narrow;
    narrow.window_days = 2;
    // September 7 is three days before the target, inside the default window but outside the two
    // days asked for, so the option alone removes this match.
    c.push_back({"window edge: a narrower window, as asked",
                 {{200, "2025-09-07"}, {300, "2025-09-10"}}, {{500, "2025-09-10"}}, {}, narrow});
    c.push_back({"monthly edge: the tenth day of the next month still counts",
                 {{-600, "2025-10-10", "Impuesto"}},
                 {{-250, "2025-09-01", "IMP DEB"}, {-350, "2025-09-20", "IMP DEB"}},
                 {{"cargos_del_mes", {"A1_1"}, {"A2_1", "A2_2"}, 60000, true}}});
    // 250 + 350 equals 600 in both rows, so the dates alone refuse them: October 11 is one day
    // past the limit, and August 31 comes before the month of the charges.
    c.push_back({"monthly edge: the eleventh does not, nor the month before",
                 {{-600, "2025-10-11", "Impuesto"}, {-600, "2025-08-31", "Impuesto"}},
                 {{-250, "2025-09-01", "IMP DEB"}, {-350, "2025-09-20", "IMP DEB"}}, {}});
    // Either of the two rows of 200 would complete 300 to 500; one is already reconciled and the
    // other has no date.
    c.push_back({"reconciled, undated and zero records take no part",
                 {{200, "2025-09-02", "", true}, {300, "2025-09-02"}, {200, nullptr}, {0, "2025-09-02"}},
                 {{500, "2025-09-03"}}, {}});
    SuggestOptions two_items;
    two_items.max_items = 2;
    // Reaching 500 takes all three parts. The pairs give 250, 350 and 400, so a limit of two
    // leaves nothing to offer.
    c.push_back({"no more parts than max_items",
                 {{100, "2025-09-02"}, {150, "2025-09-02"}, {250, "2025-09-02"}}, {{500, "2025-09-03"}}, {},
                 two_items});
    SuggestOptions only_monthly;
    only_monthly.combinations = false;
    // 150000 + 350000 does make 500000 within the window, so the empty result comes from the
    // switched-off kind and not from the amounts.
    c.push_back({"kinds: only monthly charges asked for",
                 {{150000, "2025-09-08"}, {350000, "2025-09-08"}}, {{500000, "2025-09-09"}}, {}, only_monthly});
    return c;
}

// The month's charges, pairs of one amount or one number, linked records
// and blocks, and the false pairs they must not make.
std::vector<Case> charge_and_pair_cases() {
    std::vector<Case> c;
    // 1500.00 + 315.00 + 45.29 + 442.50 makes 2302.79. No single concept reaches the entry, so the
    // sum has to run across all four.
    c.push_back({"charges: a union of four charge concepts against one «Gastos bancarios» entry",
                 {{-2302.79, "2025-10-03", "Gastos bancarios septiembre"}},
                 {{-1500.00, "2025-09-30", "COMISION MANTENIMIENTO"}, {-315.00, "2025-09-30", "IVA 21% S/COMISION"},
                  {-45.29, "2025-09-30", "PERCEPCION IVA RG 2408"}, {-442.50, "2025-09-30", "COMISION TRANSFERENCIAS"}},
                 {{"cargos_del_mes", {"A1_1"}, {"A2_1", "A2_2", "A2_3", "A2_4"}, 230279, true}}});
    // The lines add up to exactly 3000.00. A round total is weak evidence, so the ledger text must
    // support it, and «Pago proveedor» names no charge. The next case changes that text, and the
    // match is made.
    c.push_back({"charges: a round sum of charges needs a ledger text that names a charge",
                 {{-3000.00, "2025-10-02", "Pago proveedor"}},
                 {{-1000.00, "2025-09-03", "IMP LEY 25413 DEB 0,6%"}, {-1200.00, "2025-09-12", "IMP LEY 25413 DEB 0,6%"},
                  {-800.00, "2025-09-20", "IMP LEY 25413 DEB 0,6%"}},
                 {}});
    c.push_back({"charges: the same round sum against an entry that names the tax",
                 {{-3000.00, "2025-10-02", "Impuesto ley 25413 s/débitos"}},
                 {{-1000.00, "2025-09-03", "IMP LEY 25413 DEB 0,6%"}, {-1200.00, "2025-09-12", "IMP LEY 25413 DEB 0,6%"},
                  {-800.00, "2025-09-20", "IMP LEY 25413 DEB 0,6%"}},
                 {{"cargos_del_mes", {"A1_1"}, {"A2_1", "A2_2", "A2_3"}, 300000, true}}});
    // 100.10 + 200.20 equals the entry of 300.30, but the month's lines of this concept come to
    // 350.35. Such lines count as a whole month or not at all, so the partial sum is not offered.
    c.push_back({"charges: lines taken per movement never enter a combination",
                 {{-300.30, "2025-09-05", "Pago"}},
                 {{-100.10, "2025-09-04", "IMP LEY 25413 DEB 0,6%"}, {-200.20, "2025-09-05", "IMP LEY 25413 DEB 0,6%"},
                  {-50.05, "2025-09-06", "IMP LEY 25413 DEB 0,6%"}},
                 {}});
    // Nine days is beyond the seven allowed to a combination. A pair of equal amounts may lie
    // further apart because the amount is pending once on each side.
    c.push_back({"same amount: pending once on each side, 9 days later",
                 {{-12345.67, "2025-09-03", "Débito automático seguro"}, {-500.00, "2025-09-04"}},
                 {{-12345.67, "2025-09-12", "DEBITO AUTOMATICO"}},
                 {{"mismo_importe", {"A1_1"}, {"A2_1"}, 1234567, true}}});
    c.push_back({"same amount: not when the amount is pending twice on one side",
                 {{-12345.67, "2025-09-03"}, {-12345.67, "2025-09-20"}}, {{-12345.67, "2025-09-12"}}, {}});
    c.push_back({"same amount: nor when it is pending twice in the bank",
                 {{-12345.67, "2025-09-03"}}, {{-12345.67, "2025-09-12"}, {-12345.67, "2025-09-25"}}, {}});
    c.push_back({"same amount: never a whole thousand",
                 {{-50000.00, "2025-09-03"}}, {{-50000.00, "2025-09-15"}}, {}});
    c.push_back({"same amount: never against the other direction",
                 {{-12345.67, "2025-09-03"}}, {{12345.67, "2025-09-12"}}, {}});
    // Both ledger rows have the bank's amount, and 50000 is a whole thousand, which rules out a
    // pair by amount alone. The cheque number decides, once the leading zeros of 0030012345 are
    // set aside.
    c.push_back({"same number: a cheque number in both texts, cleared weeks later, round or not",
                 {{-50000.00, "2025-09-03", "Pago proveedor Ch. 30012345"}, {-50000.00, "2025-09-05", "Pago alquiler"}},
                 {{-50000.00, "2025-09-29", "DEBITO CHEQUE 0030012345"}},
                 {{"mismo_numero", {"A1_1"}, {"A2_1"}, 5000000, true}}});
    // The number and the amount agree, so direction is the one thing that keeps the deposit from
    // being paired with its own rejection.
    c.push_back({"same number: a rejected cheque does not pair with its deposit (other direction)",
                 {{1234.56, "2025-09-03", "Depósito cheque 77712345"}},
                 {{-1234.56, "2025-09-10", "CHEQUE RECHAZADO 77712345"}}, {}});
    // Twenty small collections on the target's day fill the nearest
    // candidates; the two that carry the lot number are a week away.
    {
        Case k{"links first: the records that carry the target's number are tried before the nearest", {}, {}, {}};
        k.w2 = {{1000.00, "2025-09-10", "ACRED LIQUIDACION LOTE 55555"}};
        // All twenty together reach just 164.70, so they cannot form the 1000.00 themselves. They
        // can only crowd out the two useful records, 600.50 + 399.50, if candidates are taken by
        // nearness alone.
        for (int i = 0; i < 20; ++i) k.w1.push_back({7.0 + i * 0.13, "2025-09-10"});
        k.w1.push_back({600.50, "2025-09-16", "Liquidación tarjeta lote 55555 parte 1"});
        k.w1.push_back({399.50, "2025-09-17", "Liquidación tarjeta lote 55555 parte 2"});
        // The twenty rows take the ids A1_1 to A1_20, so the lot's two records are A1_21 and
        // A1_22.
        k.want = {{"combinacion", {"A1_21", "A1_22"}, {"A2_1"}, 100000, true}};
        c.push_back(k);
    }
    {
        Case k{"blocks: eight cheques of one deposit slip, consecutive on one day, as one part", {}, {}, {}};
        // The total is built up from the same products as the rows, 1000.11 times 1 to 8, which
        // comes to 36003.96. A sum of doubles may miss the exact cent by a hair, so the expected
        // 3600396 is rounded, not truncated.
        double total = 0;
        for (int i = 0; i < 8; ++i) {
            k.w1.push_back({1000.11 * (i + 1), "2025-09-08", "Depósito cheque cartera"});
            total += 1000.11 * (i + 1);
        }
        k.w2 = {{total, "2025-09-09", "DEPOSITO 8 VALORES"}};
        k.want = {{"combinacion", {"A1_1", "A1_2", "A1_3", "A1_4", "A1_5", "A1_6", "A1_7", "A1_8"}, {"A2_1"},
                   std::llround(total * 100), true}};
        c.push_back(k);
    }
    // Both sides add up to 1000.35, but each amount also has its equal across the table, ten and
    // eleven days later. Two separate pairs say more than one group of four.
    c.push_back({"two against two that is two pairs of equal amounts: offered as the two pairs",
                 {{-600.25, "2025-09-03"}, {-400.10, "2025-09-04"}},
                 {{-600.25, "2025-09-13"}, {-400.10, "2025-09-15"}},
                 {{"mismo_importe", {"A1_1"}, {"A2_1"}, 60025, true},
                  {"mismo_importe", {"A1_2"}, {"A2_2"}, 40010, true}}});
    // The December copies leave each amount pending twice in the bank, so no pair by amount can be
    // offered. The September records still add up two against two, and the group must not come
    // back as a substitute for the pairs.
    c.push_back({"two against two that is two equal-amount pairs is never a group of four",
                 {{-600.25, "2025-09-03"}, {-400.10, "2025-09-04"}},
                 {{-600.25, "2025-09-05"}, {-400.10, "2025-09-06"}, {-600.25, "2025-12-20"}, {-400.10, "2025-12-21"}},
                 {}});
    // 100.10 + 150.10 + 200.10 and 200.20 + 250.10 both make 450.30. The count in the bank's text
    // picks the three, which also makes the suggestion unique; the next case drops the count and
    // keeps both sums.
    c.push_back({"stated count: «DEPOSITO 3 VALORES» takes the three that add up, not the two",
                 {{100.10, "2025-09-02"}, {200.20, "2025-09-02"}, {150.10, "2025-09-03"}, {250.10, "2025-09-03"},
                  {200.10, "2025-09-04"}},
                 {{450.30, "2025-09-05", "DEPOSITO 3 VALORES"}},
                 {{"combinacion", {"A1_1", "A1_3", "A1_5"}, {"A2_1"}, 45030, true}}});
    c.push_back({"stated count: without it, both sums are offered and neither is unique",
                 {{100.10, "2025-09-02"}, {200.20, "2025-09-02"}, {150.10, "2025-09-03"}, {250.10, "2025-09-03"},
                  {200.10, "2025-09-04"}},
                 {{450.30, "2025-09-05", "DEPOSITO"}},
                 {{"combinacion", {"A1_1", "A1_3", "A1_5"}, {"A2_1"}, 45030, false},
                  {"combinacion", {"A1_2", "A1_4"}, {"A2_1"}, 45030, false}}});
    // 12435 and 12345 differ by the neighbouring 4 and 3 changing places, and the cheque number
    // ties the records. The total is the bank's amount, and as the two sides differ the suggestion
    // is never unique.
    c.push_back({"typo: two adjacent digits swapped between tied records, offered but never unique",
                 {{-12435.00, "2025-09-03", "Pago proveedor Ch. 30012345"}},
                 {{-12345.00, "2025-09-20", "DEBITO CHEQUE 0030012345"}},
                 {{"error_de_importe", {"A1_1"}, {"A2_1"}, 1234500, false}}});
    c.push_back({"typo: one wrong digit", {{-12395.00, "2025-09-03", "Pago proveedor Ch. 30012345"}},
                 {{-12345.00, "2025-09-20", "DEBITO CHEQUE 0030012345"}},
                 {{"error_de_importe", {"A1_1"}, {"A2_1"}, 1234500, false}}});
    // 12543 becomes 12345 by swapping the 5 and the 3, but these are not neighbours, so it is
    // neither an adjacent swap nor one wrong digit, even though the cheque number ties the
    // records.
    c.push_back({"typo: two digits apart is no typo", {{-12543.00, "2025-09-03", "Pago proveedor Ch. 30012345"}},
                 {{-12345.00, "2025-09-20", "DEBITO CHEQUE 0030012345"}}, {}});
    c.push_back({"typo: nor between records nothing ties", {{-12435.00, "2025-09-03", "Pago proveedor"}},
                 {{-12345.00, "2025-09-20", "DEBITO CHEQUE 0030012345"}}, {}});
    // 1000.00 - 35.50 makes 964.50. The shared reference 55501 is what allows records of opposite
    // directions to be added; an ordinary combination refuses mixed signs.
    c.push_back({"signed: a card settlement booked gross with its fees, one reference, one net credit",
                 {{1000.00, "2025-09-10", "Liquidación tarjeta", false, "55501"},
                  {-35.50, "2025-09-10", "Arancel, IVA y retenciones", false, "55501"}},
                 {{964.50, "2025-09-11", "ACRED LIQ VISA"}},
                 {{"grupo_con_signo", {"A1_1", "A1_2"}, {"A2_1"}, 96450, true}}});
    // There is no reference here, so the same concept on the same day holds the group together:
    // -300 - 200 + 50 makes -450.
    c.push_back({"signed: a supplier batch with a credit note, a run of one concept on one day",
                 {{-300.00, "2025-09-10", "Lote pagos proveedores"}, {-200.00, "2025-09-10", "Lote pagos proveedores"},
                  {50.00, "2025-09-10", "Lote pagos proveedores"}},
                 {{-450.00, "2025-09-10", "DEBITO LOTE PROVEEDORES"}},
                 {{"grupo_con_signo", {"A1_1", "A1_2", "A1_3"}, {"A2_1"}, 45000, true}}});
    c.push_back({"signed: the net going the other way is no match",
                 {{1000.00, "2025-09-10", "Liquidación tarjeta", false, "55501"},
                  {-35.50, "2025-09-10", "Arancel, IVA y retenciones", false, "55501"}},
                 {{-964.50, "2025-09-11", "DEBITO"}}, {}});
    // The amounts agree, but September 18 is eight days after the group, one more than the default
    // window allows.
    c.push_back({"signed: beyond the date window is no match",
                 {{1000.00, "2025-09-10", "Liquidación tarjeta", false, "55501"},
                  {-35.50, "2025-09-10", "Arancel, IVA y retenciones", false, "55501"}},
                 {{964.50, "2025-09-18", "ACRED LIQ VISA"}}, {}});
    return c;
}

// Evidence is added to every case here without looking at the evidence field, so a case that needs
// an unknown convention belongs in cases() instead.
TEST(SuggestMatches, ChargesPairsAndLinks) {
    for (const auto& c : charge_and_pair_cases()) {
        SCOPED_TRACE(c.name);
        // The rows are copied because the case is const and add_evidence appends to them.
        std::vector<Row> r1 = c.w1, r2 = c.w2;
        add_evidence(r1, r2, c.flipped);
        RecordList w1 = build("A1", r1), w2 = build("A2", r2);
        SuggestResult got = suggest_matches(w1, w2, c.options);
        EXPECT_TRUE(got.complete);
        EXPECT_EQ(text_of(described(got, w1, w2)), text_of(c.want));
    }
}

TEST(SuggestMatches, Cases) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<Row> r1 = c.w1, r2 = c.w2;
        if (c.evidence) add_evidence(r1, r2, c.flipped);
        RecordList w1 = build("A1", r1), w2 = build("A2", r2);
        SuggestResult got = suggest_matches(w1, w2, c.options);
        // A search cut short by its time budget could lack suggestions, so completeness is checked
        // as well as the result.
        EXPECT_TRUE(got.complete);
        // Equal signs on the matched pairs must read as DebeIsCredit and opposite signs as
        // DebeIsDebit; with no matched pairs at all the answer must be Unknown, not a default.
        EXPECT_EQ(got.sign_convention, !c.evidence ? SignConvention::Unknown
                                       : c.flipped ? SignConvention::DebeIsDebit
                                                   : SignConvention::DebeIsCredit);
        EXPECT_EQ(text_of(described(got, w1, w2)), text_of(c.want));
    }
}

TEST(SuggestMatches, DatesAndExplanation) {
    std::vector<Row> r1 = {{150000, "2025-03-10"}, {250000, "2025-03-11"}, {112300, "2025-03-11"}};
    std::vector<Row> r2 = {{512300, "2025-03-12", "DEPOSITO"}};
    add_evidence(r1, r2);
    RecordList w1 = build("A1", r1), w2 = build("A2", r2);
    auto got = suggest_matches(w1, w2);
    // The size is asserted, not just expected, because the next line indexes the first suggestion.
    ASSERT_EQ(got.suggestions.size(), 1u);
    const auto& s = got.suggestions[0];
    // The range covers both sides: the first date comes from the ledger and the last from the
    // bank. In the explanation, 11/03 is named once although two of the three records fall on it.
    EXPECT_EQ(s.first_date, "2025-03-10");
    EXPECT_EQ(s.last_date, "2025-03-12");
    EXPECT_EQ(s.explanation,
              "El crédito del extracto del 12/03/2025 por $ 512.300,00 suma 3 movimientos del mayor del 10/03 y 11/03.");

    // A sum of round amounts adds a closing remark that asks the user to check before accepting;
    // the sentence before it keeps its usual form.
    std::vector<Row> round1 = {{50000, "2025-09-02"}, {100000, "2025-09-03"}};
    std::vector<Row> round2 = {{150000, "2025-09-03"}};
    add_evidence(round1, round2);
    RecordList x1 = build("A1", round1), x2 = build("A2", round2);
    auto rounded = suggest_matches(x1, x2);
    ASSERT_EQ(rounded.suggestions.size(), 1u);
    EXPECT_EQ(rounded.suggestions[0].explanation,
              "El crédito del extracto del 03/09/2025 por $ 150.000,00 suma 2 movimientos del mayor del 02/09 y "
              "03/09; son importes redondos, revíselos antes de aceptar.");

    // A monthly suggestion has wording of its own: it quotes the concepts and names the month of
    // the charges, while the ledger entry, dated in October, gets its full date.
    std::vector<Row> m1 = {{-18876.00, "2025-10-08", "Comisiones e IVA"}};
    std::vector<Row> m2 = {{-15600.00, "2025-09-30", "COMISION MANT"}, {-3276.00, "2025-09-30", "IVA 21% S/COMISION"}};
    add_evidence(m1, m2);
    RecordList v1 = build("A1", m1), v2 = build("A2", m2);
    auto monthly = suggest_matches(v1, v2);
    ASSERT_EQ(monthly.suggestions.size(), 1u);
    EXPECT_EQ(monthly.suggestions[0].explanation,
              "Los 2 débitos «COMISION MANT» y «IVA 21% S/COMISION» del extracto de septiembre de 2025 suman "
              "$ 18.876,00, lo mismo que el movimiento del mayor del 08/10/2025.");
}

// Records are grouped by this key, so two spellings of one charge must give the same key. A text
// made of digits alone gives an empty key, the same as no text.
TEST(SuggestMatches, ConceptKeysFoldCaseAccentsDigitsAndPunctuation) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"IMP LEY 25413 DEB 0,6%", "imp ley deb"},
        {"Imp. Ley 25.413 Déb.", "imp ley deb"},
        {"  IVA 21% S/COMISION ", "iva s comision"},
        {"Percepción IIBB Nº 123", "percepcion iibb no"},
        {"12345", ""},
        {"", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(concept_key(in), want) << in;
}

// Random months: pending records of both windows with few distinct amounts,
// so that sums meet often.
RecordList random_window(std::mt19937_64& rng, const char* prefix, size_t n) {
    static const char* CONCEPTS[] = {"IMP LEY 25413 DEB", "COMISION", "IVA S/COMISION", "Cobranza", "Pago", ""};
    // Both bounds are included, so pick(0, 5) reaches all six concepts. The distribution is left
    // to the standard library: one seed may give other records elsewhere, and the tests using it
    // check rules, not exact results.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int64_t base = days_from_civil(2025, 9, 1);
    RecordList out;
    for (size_t i = 0; i < n; ++i) {
        // Amounts are multiples of 25 from 25 to 1000, and about one in four gets cents on top.
        // With just forty base values, many sums coincide and ambiguity is common.
        double amount = pick(1, 40) * 25.0 + (pick(0, 3) == 0 ? pick(1, 99) / 100.0 : 0.0);
        if (pick(0, 2) == 0) amount = -amount;
        int32_t y;
        unsigned m, d;
        // The offsets run from August 27 to October 11, so the records cross both ends of
        // September and the edge of the following month.
        civil_from_days(base + pick(-5, 40), y, m, d);
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02u-%02u", static_cast<int>(y), m, d);
        // About one record in twenty has no date, and below about one in ten is already matched;
        // both kinds must stay out of the suggestions.
        auto r = make_record(std::string(prefix) + "_" + std::to_string(i + 1), amount,
                             pick(0, 19) == 0 ? std::nullopt : std::optional<std::string>(date));
        r.concept_ = CONCEPTS[pick(0, 5)];
        if (pick(0, 9) == 0) {
            r.status = STATUS_MATCHED;
            r.match_id = "M-0001";
        }
        out.push_back(std::move(r));
    }
    return out;
}

// Rounding matters, since 0.29 * 100 is slightly under 29 as a double and truncation would lose a
// cent. The sign is dropped here, so signed groups cannot use this for the ledger side.
int64_t cents_of(const MovementRecord& r) { return std::llround(r.abs_amount * 100); }

TEST(SuggestMatches, EverySuggestionAddsUpAndRepeatsExactly) {
    std::mt19937_64 rng(14);
    for (int c = 0; c < 40; ++c) {
        SCOPED_TRACE(c);
        // The generator carries on from round to round, so each of the forty rounds gets different
        // records, while a failing round number can be repeated from the fixed seed.
        RecordList w1 = random_window(rng, "A1", 150), w2 = random_window(rng, "A2", 150);
        auto a = suggest_matches(w1, w2);
        auto b = suggest_matches(w1, w2);
        // Two runs can be compared only if neither was stopped by the clock. The equal sizes
        // asserted next keep the index into b valid.
        ASSERT_TRUE(a.complete);
        ASSERT_EQ(a.suggestions.size(), b.suggestions.size());
        for (size_t i = 0; i < a.suggestions.size(); ++i) {
            const auto& s = a.suggestions[i];
            EXPECT_EQ(s.items_1, b.suggestions[i].items_1);
            EXPECT_EQ(s.items_2, b.suggestions[i].items_2);
            EXPECT_EQ(s.unique, b.suggestions[i].unique);
            EXPECT_EQ(s.explanation, b.suggestions[i].explanation);
            // Signed groups add up with their signs.
            const bool signed_sum = s.kind == SuggestionKind::SignedGroup;
            int64_t t1 = 0, t2 = 0;
            for (size_t p : s.items_1) {
                EXPECT_FALSE(w1[p].is_matched());
                EXPECT_TRUE(w1[p].date.has_value());
                t1 += signed_sum ? std::llround(w1[p].amount * 100) : cents_of(w1[p]);
            }
            // The sign is removed after adding, not before: 1000.00 and -35.50 must give 964.50,
            // not 1035.50, and a batch of payments with a negative net still compares with a
            // positive total.
            if (signed_sum) t1 = std::abs(t1);
            for (size_t p : s.items_2) {
                EXPECT_FALSE(w2[p].is_matched());
                t2 += cents_of(w2[p]);
            }
            if (s.kind == SuggestionKind::AmountTypo) {
                // The bank's amount, the ledger's a digit away: never to be taken as it is.
                EXPECT_EQ(t2, s.total_cents);
                EXPECT_NE(t1, t2);
                EXPECT_FALSE(s.unique);
            } else {
                EXPECT_EQ(t1, s.total_cents);
                EXPECT_EQ(t2, s.total_cents);
            }
            // These three kinds tie one record to one record. The others need at least three
            // records, or they would be a plain pair under another name.
            if (s.kind == SuggestionKind::AmountTypo || s.kind == SuggestionKind::SameAmount || s.kind == SuggestionKind::SameNumber)
                EXPECT_EQ(s.items_1.size() + s.items_2.size(), 2u);
            else
                EXPECT_GE(s.items_1.size() + s.items_2.size(), 3u);
            // Suggestions of one kind come in order of their first date, with equal dates allowed.
            // Where the kind changes, the dates may start again from an earlier one.
            if (i > 0 && s.kind == a.suggestions[i - 1].kind) {
                EXPECT_LE(*a.suggestions[i - 1].first_date, *s.first_date);
            }
        }
    }
}

TEST(SuggestMatches, BudgetCutSaysSoAndOffersOnlySoundSuggestions) {
    std::mt19937_64 rng(99);
    RecordList w1 = random_window(rng, "A1", 3000), w2 = random_window(rng, "A2", 3000);
    SuggestOptions none;
    // A budget of zero is used up at once, so the cut does not depend on how fast the machine is.
    none.time_budget_ms = 0;
    auto cut = suggest_matches(w1, w2, none);
    EXPECT_FALSE(cut.complete);
    // Running out of time may shorten the list but not loosen it. Both sides are added as
    // magnitudes here, so a typo suggestion, whose sides differ, would fail this check.
    for (const auto& s : cut.suggestions) {
        int64_t t1 = 0, t2 = 0;
        for (size_t p : s.items_1) t1 += cents_of(w1[p]);
        for (size_t p : s.items_2) t2 += cents_of(w2[p]);
        EXPECT_EQ(t1, s.total_cents);
        EXPECT_EQ(t2, s.total_cents);
    }
    SuggestOptions ample;
    // Ten minutes is a ceiling, not a wait: the search returns when it is done. It is set high so
    // that a slow machine still finishes all 3000 records a side.
    ample.time_budget_ms = 600000;
    auto full = suggest_matches(w1, w2, ample);
    EXPECT_TRUE(full.complete);
    // Strictly more suggestions than in the cut run shows that the zero budget really stopped
    // work, and did not merely clear the complete flag.
    EXPECT_GT(full.suggestions.size(), cut.suggestions.size());
}

}  // namespace
}  // namespace recon
