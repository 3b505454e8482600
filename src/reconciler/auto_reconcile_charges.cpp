/*
 * Turns the results of suggest_matches into match groups where a suggestion is unique and its
 * summed side holds nothing but charges, then flags the lines the amount passes must skip. Links
 * are written straight into the records and into the shared result, whose running match number
 * continues from the value it arrives with. The flags come last because their pool is built from
 * the records after the links have changed their status.
 */
#include "reconciler/auto_reconcile_charges.h"

#include <string>

#include "reconciler/concept_key.h"
#include "reconciler/suggest_matches.h"
#include "reconciler/suggest_pool.h"

namespace recon {

namespace {

// Large enough that a month's search always ends: the result must not
// depend on the machine's speed.
constexpr int64_t CHARGES_BUDGET_MS = 600000;

// One line that names_charge rejects is enough to refuse the whole suggestion.
bool all_name_charges(const RecordList& records, const std::vector<size_t>& items) {
    for (size_t p : items)
        if (!names_charge(records[p].concept_)) return false;
    return true;
}

}  // namespace

void link_monthly_charges(RecordList& records1, RecordList& records2, AutoReconcileResult& result,
                          std::vector<char>& held1, std::vector<char>& held2) {
    SuggestOptions options;
    options.combinations = false;
    options.pairs = false;
    options.monthly_charges = true;
    options.time_budget_ms = CHARGES_BUDGET_MS;
    // The search runs once, before any record changes. Its positions index the two lists, which
    // keep their size and order throughout.
    const SuggestResult found = suggest_matches(records1, records2, options);
    for (const auto& s : found.suggestions) {
        if (!s.unique) continue;
        // The summed side holds the many lines; each of them must be a charge.
        const bool summed_ledger = s.items_1.size() > 1;
        // With one ledger record against twelve bank lines, items_1 has size 1, so the twelve
        // lines in records2 are tested and the ledger record is not.
        if (!all_name_charges(summed_ledger ? records1 : records2, summed_ledger ? s.items_1 : s.items_2)) continue;
        MatchGroup& g = result.groups.emplace_back();
        g.match_id = format_match_id(result.next_match_id++);
        std::vector<Json> ids1, ids2;
        for (size_t p : s.items_1) ids1.push_back(records1[p].id);
        for (size_t p : s.items_2) ids2.push_back(records2[p].id);
        // Both id lists and the reason must be set before the loops below, which assign them from
        // the group to each linked record.
        g.items_1 = IdList(ids1);
        g.items_2 = IdList(ids2);
        g.reason = SharedText("Cargos del mes por concepto (" + std::to_string(ids1.size()) + " a " +
                              std::to_string(ids2.size()) + " partidas): " + s.explanation);
        NeumaierSum t1, t2;
        for (size_t p : s.items_1) {
            auto& r = records1[p];
            t1.add(r.abs_amount);
            r.status = STATUS_MATCHED;
            r.match_id = g.match_id;
            r.matched_with = g.items_2;
            r.match_notes = g.reason;
        }
        for (size_t p : s.items_2) {
            auto& r = records2[p];
            t2.add(r.abs_amount);
            r.status = STATUS_MATCHED;
            r.match_id = g.match_id;
            r.matched_with = g.items_1;
            r.match_notes = g.reason;
        }
        g.total_1 = t1.rounded(2).value;
        g.total_2 = t2.rounded(2).value;
        g.difference = 0.0;
    }
    const suggest::Pool pool = suggest::build_pool(records1, records2);
    std::vector<char>* held[2] = {&held1, &held2};
    // Entry e of the pool is not list position e, so the mark goes through the entry's own
    // position. Marks already set are kept.
    for (int w = 0; w < 2; ++w)
        for (size_t e = 0; e < pool.entries[w].size(); ++e)
            if (pool.per_movement[w][e]) (*held[w])[pool.entries[w][e].position] = 1;
}

}  // namespace recon
