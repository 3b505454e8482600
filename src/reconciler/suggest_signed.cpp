// Signed groups: what the ledger books as several lines of both signs and
// the bank as one, such as a card settlement booked gross with a line of
// "arancel, IVA y retenciones", a supplier batch with a credit note, a
// deposit slip or a payroll. The lines are tied by a shared reference key
// or by being a run of consecutive lines of one concept on one day; their
// signed sum (Debe - Haber) is looked for among the bank lines going that
// way (money in - money out in the ledger's terms), within window_days of
// the lines' dates. Without a known convention the bank line may go either
// way.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "reconciler/pair_linking.h"
#include "reconciler/suggest_pool.h"
#include "reconciler/suggestion_texts.h"

namespace recon::suggest {

namespace {

constexpr size_t MAX_TARGETS = 2;  // per group: enough to show it is ambiguous

struct LineGroup {
    std::vector<size_t> members;  // ledger pool entries, ascending
    std::string label;            // how the sentence names what ties them
};

}  // namespace

void find_signed_groups(const Pool& pool, const RecordList& records1, const SuggestOptions& options, Budget& budget,
                        std::vector<Found>& found) {
    const bool known = pool.convention != SignConvention::Unknown;
    const auto& ledger = pool.entries[0];
    std::vector<LineGroup> groups;
    // By reference key.
    std::map<std::string, std::vector<size_t>> by_ref;
    for (size_t e = 0; e < ledger.size(); ++e) {
        if (pool.per_movement[0][e]) continue;
        const auto& r = records1[ledger[e].position];
        if (utf8_length(r.ref_norm) >= MIN_REF_KEY_CHARS) by_ref[r.ref_norm].push_back(e);
    }
    for (auto& [key, members] : by_ref) {
        if (members.size() < 2 || members.size() > MAX_SIGNED_LINES) continue;
        std::string label = "con la referencia «" + records1[ledger[members.front()].position].ref + "»";
        groups.push_back({std::move(members), std::move(label)});
    }
    // Runs of one concept on one day.
    for (size_t i = 0; i < ledger.size();) {
        size_t j = i + 1;
        const std::string& key = pool.concept_keys[0][i];
        if (!key.empty() && !pool.per_movement[0][i])
            while (j < ledger.size() && j - i < MAX_SIGNED_LINES && !pool.per_movement[0][j] &&
                   ledger[j].day == ledger[i].day && pool.concept_keys[0][j] == key)
                ++j;
        if (j - i >= 2) {
            LineGroup g;
            for (size_t k = i; k < j; ++k) g.members.push_back(k);
            g.label = "«" + records1[ledger[i].position].concept_ + "»";
            groups.push_back(std::move(g));
        }
        i = j;
    }

    // Bank lines by signed cents in the ledger's terms (by absolute cents
    // while the convention is unknown).
    std::unordered_map<int64_t, std::vector<size_t>> bank;
    for (size_t e = 0; e < pool.entries[1].size(); ++e) {
        if (pool.per_movement[1][e]) continue;
        const Entry& x = pool.entries[1][e];
        bank[known ? x.cls * x.cents : x.cents].push_back(e);
    }

    int64_t next_key = int64_t{3} << 50;  // target keys apart from the other kinds
    for (const auto& g : groups) {
        if (budget.exhausted()) return;
        int64_t sum = 0, lo = INT64_MAX, hi = INT64_MIN;
        std::vector<int64_t> days;
        for (size_t e : g.members) {
            sum += ledger[e].cls * ledger[e].cents;
            lo = std::min(lo, ledger[e].day);
            hi = std::max(hi, ledger[e].day);
            days.push_back(ledger[e].day);
        }
        if (sum == 0) continue;
        auto it = bank.find(known ? sum : (sum < 0 ? -sum : sum));
        if (it == bank.end()) continue;
        const int64_t key = next_key++;
        size_t offered = 0;
        for (size_t t : it->second) {
            const Entry& b = pool.entries[1][t];
            if (b.day < lo - options.window_days || b.day > hi + options.window_days) continue;
            if (offered++ >= MAX_TARGETS) break;
            Found f;
            f.kind = SuggestionKind::SignedGroup;
            f.cents = b.cents;
            f.target_key = key;
            f.side[0] = g.members;
            f.side[1] = {t};
            f.explanation = "Los " + std::to_string(g.members.size()) + " " + record_noun(0, 0, known, true) + " " +
                            g.label + " " + day_list_text(days) + " suman, con su signo, " + money_text(b.cents) +
                            ", lo mismo que el " + record_noun(1, b.cls, known, false) + " del " +
                            full_date_text(b.day) + ". Se acepta respetando el sentido de los importes.";
            found.push_back(std::move(f));
        }
    }
}

}  // namespace recon::suggest
