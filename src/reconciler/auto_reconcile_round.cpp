/*
 * Finds whole-thousand amounts that could pair with more than one record and flags them on both
 * sides. Each list is first indexed by direction and cents, with the days sorted, so that counting
 * counterparts within the tolerance takes two binary searches. Keys present in both lists are then
 * examined in two stages: records with several counterparts, then records whose single counterpart
 * is already held. The records themselves are not changed; the outcome is in the two flag vectors.
 */
#include "reconciler/auto_reconcile_round.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "reconciler/pair_linking.h"

namespace recon {

namespace {

constexpr int64_t ROUND_CENTS = 100000;  // $ 1.000,00

struct Dated {
    int64_t day;
    size_t position;
};

// Pending dated records with a whole-thousand amount, by (direction, cents).
std::map<std::pair<int, int64_t>, std::vector<Dated>> round_records(const RecordList& records, bool bank,
                                                                    SignConvention direction) {
    std::map<std::pair<int, int64_t>, std::vector<Dated>> out;
    for (size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        // The upper bound keeps the amount times 100 below 1e15, which fits int64_t and stays
        // exact to the cent in a double.
        if (r.is_matched() || !std::isfinite(r.abs_amount) || r.abs_amount >= 1e13) continue;
        const int64_t cents = std::llround(r.abs_amount * 100.0);
        // 5000.00 gives 500000 cents, remainder 0, and is kept; 1500.00 gives 150000, remainder
        // 50000, and is skipped.
        if (cents == 0 || cents % ROUND_CENTS != 0) continue;
        const auto day = day_number(r.date);
        if (!day) continue;
        // With the convention unknown every record gets class 0, so amounts meet whatever their
        // sign. Otherwise the bank side goes through bank_direction, which makes its class
        // comparable with the plain sign of the ledger.
        int cls = 0;
        if (direction != SignConvention::Unknown) cls = bank ? bank_direction(r.amount, direction) : sign_of(r.amount);
        out[{cls, cents}].push_back({*day, i});
    }
    for (auto& [key, v] : out)
        std::sort(v.begin(), v.end(), [](const Dated& a, const Dated& b) { return a.day < b.day; });
    return out;
}

// How many of `v` (sorted by day) lie within `tol` days of `day`.
size_t within(const std::vector<Dated>& v, int64_t day, int64_t tol) {
    // Both ends count: for day 10 and tolerance 3, the days 6, 7, 13, 14 give lo at 7 and hi at
    // 14, so the result is 2. The order by day is a precondition of both searches.
    auto lo = std::lower_bound(v.begin(), v.end(), day - tol, [](const Dated& d, int64_t x) { return d.day < x; });
    auto hi = std::upper_bound(v.begin(), v.end(), day + tol, [](int64_t x, const Dated& d) { return x < d.day; });
    return static_cast<size_t>(hi - lo);
}

}  // namespace

void hold_ambiguous_round_figures(const RecordList& records1, const RecordList& records2, int64_t tolerance_days,
                                  SignConvention direction, std::vector<char>& held1, std::vector<char>& held2) {
    if (tolerance_days < 0) return;
    const auto one = round_records(records1, false, direction);
    const auto two = round_records(records2, true, direction);
    for (const auto& [key, ledger] : one) {
        auto it = two.find(key);
        if (it == two.end()) continue;
        const auto& bank = it->second;
        for (const auto& a : ledger)
            if (within(bank, a.day, tolerance_days) > 1) held1[a.position] = 1;
        for (const auto& b : bank)
            if (within(ledger, b.day, tolerance_days) > 1) held2[b.position] = 1;
        // A record whose only counterpart is itself contested is held too.
        for (const auto& a : ledger) {
            // One round is enough. A record marked here has a single counterpart, already held, so
            // its mark can reach no further record.
            if (held1[a.position] || within(bank, a.day, tolerance_days) != 1) continue;
            for (const auto& b : bank)
                if (std::llabs(b.day - a.day) <= tolerance_days && held2[b.position]) held1[a.position] = 1;
        }
        // One ledger record on day 11 and bank lines on days 10 and 12, tolerance 3: the ledger
        // record sees two and is held above, and each bank line, seeing only that record, is held
        // here.
        for (const auto& b : bank) {
            if (held2[b.position] || within(ledger, b.day, tolerance_days) != 1) continue;
            for (const auto& a : ledger)
                if (std::llabs(b.day - a.day) <= tolerance_days && held1[a.position]) held2[b.position] = 1;
        }
    }
}

}  // namespace recon
