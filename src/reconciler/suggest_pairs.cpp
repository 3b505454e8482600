// One against one, for what the amount passes leave: a record whose amount
// and direction are pending exactly once in each window, whatever the days
// between them (a debit booked late, a cheque cleared after the tolerance),
// unless the amount is a whole thousand; and two records of equal amount
// tied by a number of five or more digits or a reference key, or whose
// amounts differ by a typing error (one digit, or two adjacent ones swapped). Charges
// taken per movement take no part.
#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "reconciler/suggest_pool.h"
#include "reconciler/suggestion_texts.h"

namespace recon::suggest {

namespace {

constexpr int64_t ROUND_CENTS = 100000;   // $ 1.000,00
constexpr int64_t MAX_PAIR_DAYS = 62;     // same amount: at most about two months apart
constexpr int64_t MIN_TYPO_CENTS = 10000; // typos are looked for from $ 100,00 up

// "9 días después", "1 día antes", "el mismo día": the bank's day against the ledger's.
std::string distance_text(int64_t ledger_day, int64_t bank_day) {
    const int64_t d = bank_day - ledger_day;
    if (d == 0) return "el mismo día";
    const int64_t a = d < 0 ? -d : d;
    return std::to_string(a) + (a == 1 ? " día " : " días ") + (d > 0 ? "después" : "antes");
}

// Whether two amounts in cents differ by one wrong digit or by two adjacent
// digits swapped (as typed), written with the same number of digits.
bool typo_of(int64_t a, int64_t b) {
    const std::string x = std::to_string(a), y = std::to_string(b);
    if (x.size() != y.size() || x == y) return false;
    std::vector<size_t> diff;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != y[i]) diff.push_back(i);
    if (diff.size() == 1) return true;
    return diff.size() == 2 && diff[1] == diff[0] + 1 && x[diff[0]] == y[diff[1]] && x[diff[1]] == y[diff[0]];
}

std::string shared_tie(const MovementRecord& a, const MovementRecord& b) {
    const auto na = long_numbers(a), nb = long_numbers(b);
    for (const auto& n : na)
        if (std::find(nb.begin(), nb.end(), n) != nb.end()) return "El número " + n + " figura en ambos textos";
    return "Misma referencia «" + a.ref + "»";
}

}  // namespace

void find_pairs(const Pool& pool, const Links& links, const RecordList& records1, const RecordList& records2,
                const SuggestOptions&, Budget& budget, std::vector<Found>& found) {
    const bool known = pool.convention != SignConvention::Unknown;
    // Same amount and direction, pending once in each window.
    std::map<std::pair<int, int64_t>, std::vector<size_t>> by_amount[2];
    for (int w = 0; w < 2; ++w)
        for (size_t e = 0; e < pool.entries[w].size(); ++e) {
            if (pool.per_movement[w][e]) continue;
            const Entry& x = pool.entries[w][e];
            by_amount[w][{known ? x.cls : 0, x.cents}].push_back(e);
        }
    for (const auto& [key, ledger] : by_amount[0]) {
        if (budget.exhausted()) return;
        if (ledger.size() != 1 || key.second % ROUND_CENTS == 0) continue;
        auto it = by_amount[1].find(key);
        if (it == by_amount[1].end() || it->second.size() != 1) continue;
        const Entry& a = pool.entries[0][ledger.front()];
        const Entry& b = pool.entries[1][it->second.front()];
        if (std::abs(a.day - b.day) > MAX_PAIR_DAYS) continue;
        Found f;
        f.kind = SuggestionKind::SameAmount;
        f.cents = key.second;
        f.side[0] = {ledger.front()};
        f.side[1] = {it->second.front()};
        f.explanation = "Mismo importe, " + distance_text(a.day, b.day) + ": el " +
                        record_noun(0, a.cls, known, false) + " del " + full_date_text(a.day) + " y el " +
                        record_noun(1, b.cls, known, false) + " del " + full_date_text(b.day) + " son los únicos " +
                        "pendientes por " + money_text(key.second) + ".";
        found.push_back(std::move(f));
    }
    // Equal amounts tied by a number or a reference, directions agreeing.
    for (size_t e = 0; e < pool.entries[0].size(); ++e) {
        if (budget.exhausted()) return;
        const Entry& a = pool.entries[0][e];
        for (size_t o : links.linked[0][e]) {
            const Entry& b = pool.entries[1][o];
            if (!pool.classes_agree(a.cls, b.cls)) continue;
            if (b.cents != a.cents) {
                if (b.cents < MIN_TYPO_CENTS || !typo_of(a.cents, b.cents)) continue;
                Found f;
                f.kind = SuggestionKind::AmountTypo;
                f.cents = b.cents;
                f.side[0] = {e};
                f.side[1] = {o};
                f.explanation = shared_tie(records1[a.position], records2[b.position]) + ": el " +
                                record_noun(0, a.cls, known, false) + " del " + full_date_text(a.day) + " por " +
                                money_text(a.cents) + " y el " + record_noun(1, b.cls, known, false) + " del " +
                                full_date_text(b.day) + " por " + money_text(b.cents) +
                                " difieren en un dígito (¿error de tipeo?): diferencia de " +
                                money_text(a.cents > b.cents ? a.cents - b.cents : b.cents - a.cents) +
                                ". Solo se concilia con diferencia.";
                found.push_back(std::move(f));
                continue;
            }
            Found f;
            f.kind = SuggestionKind::SameNumber;
            f.cents = a.cents;
            f.side[0] = {e};
            f.side[1] = {o};
            f.explanation = shared_tie(records1[a.position], records2[b.position]) + ": el " +
                            record_noun(0, a.cls, known, false) + " del " + full_date_text(a.day) + " y el " +
                            record_noun(1, b.cls, known, false) + " del " + full_date_text(b.day) + ", por " +
                            money_text(a.cents) + ".";
            found.push_back(std::move(f));
        }
    }
}

}  // namespace recon::suggest
