/*
 * Tests whether a statement's balance column bears out the amounts read from it, and in which row
 * order and with which sign. check_balances merges the movements and the skipped rows into one
 * list of points in table order, then counts for each order and sign how many steps between
 * neighbouring points agree. The reading with the most agreeing steps wins, and a second pass over
 * it collects the rows that fail. The merge relies on both inputs being in ascending row order.
 * Money is compared in whole cents, so no tolerance is needed.
 */
#include "intake/balance_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "intake/folded_key.h"
#include "intake/normalize.h"

namespace recon {

namespace {

// One row of the chain. A point with a balance but no movement can start a step but is not itself
// checked; a point without a balance drops the steps on both its sides.
struct Point {
    size_t row = 0;
    bool movement = false;
    bool has_balance = false;
    bool breaks_chain = false;  // a total line: no step across it
    int64_t balance = 0;        // cents
    int64_t amount = 0;         // cents
};

// Rounds rather than truncates: 0.29 * 100 gives 28.999999999999996 in a double, which must become
// 29.
int64_t cents(double x) { return static_cast<int64_t>(std::llround(x * 100.0)); }

bool mapped_to(const nlohmann::ordered_json& mapping, const char* key, const std::string& name) {
    auto it = mapping.find(key);
    return it != mapping.end() && it->is_string() && it->get_ref<const std::string&>() == name;
}

struct Tally {
    size_t checked = 0, confirmed = 0;
};

// One hypothesis over the points; `breaks` collects failures when given.
Tally run(const std::vector<Point>& points, bool newest_first, int sign, std::vector<BalanceBreak>* breaks,
          size_t max_breaks) {
    Tally t;
    for (size_t i = 1; i < points.size(); ++i) {
        const Point& p = points[i - 1];
        const Point& q = points[i];
        // A step needs two printed balances side by side. Where one is lacking, the movement
        // counts as neither checked nor confirmed.
        if (p.breaks_chain || q.breaks_chain || !p.has_balance || !q.has_balance) continue;
        // Oldest first: q's balance is p's plus q's amount. Newest first:
        // p's balance is q's plus p's amount.
        const Point& mover = newest_first ? p : q;
        const Point& before = newest_first ? q : p;
        if (!mover.movement) continue;
        ++t.checked;
        // With sign +1, a previous balance of 100.00 and an amount of 20.00 give 10000 + 2000 =
        // 12000 cents, so a printed 120.00 confirms the movement. With sign -1 the expected
        // balance would be 80.00.
        int64_t expected = before.balance + sign * mover.amount;
        if (expected == mover.balance) {
            ++t.confirmed;
        } else if (breaks && breaks->size() < max_breaks) {
            breaks->push_back({mover.row, static_cast<double>(expected) / 100.0,
                               static_cast<double>(mover.balance) / 100.0});
        }
    }
    return t;
}

// Both signs of one order in a single pass: [0] for +1, [1] for -1.
std::array<Tally, 2> run_both_signs(const std::vector<Point>& points, bool newest_first) {
    std::array<Tally, 2> t{};
    for (size_t i = 1; i < points.size(); ++i) {
        const Point& p = points[i - 1];
        const Point& q = points[i];
        if (p.breaks_chain || q.breaks_chain || !p.has_balance || !q.has_balance) continue;
        const Point& mover = newest_first ? p : q;
        const Point& before = newest_first ? q : p;
        if (!mover.movement) continue;
        ++t[0].checked;
        ++t[1].checked;
        const int64_t step = mover.balance - before.balance;
        if (step == mover.amount) ++t[0].confirmed;
        if (step == -mover.amount) ++t[1].confirmed;
    }
    return t;
}

}  // namespace

std::optional<bool> dates_newest_first(const RecordList& records) {
    size_t up = 0, down = 0;
    const std::string* last = nullptr;
    for (const MovementRecord& r : records) {
        if (!r.date) continue;
        if (last) {
            // Dates are compared as text, which follows the calendar for the YYYY-MM-DD form.
            // Equal neighbours count for neither direction.
            if (*r.date > *last) ++up;
            else if (*r.date < *last) ++down;
        }
        last = &*r.date;
    }
    constexpr size_t AGAINST_SHARE = 10;  // one step in ten against the rest still shows the order
    // With 10 steps down and 1 up, 1 * 10 <= 10 holds and the order is newest first. With 9 down
    // and 1 up neither test holds, and the caller tries both orders.
    if (down > 0 && up * AGAINST_SHARE <= down) return true;
    if (up > 0 && down * AGAINST_SHARE <= up) return false;
    return std::nullopt;
}

std::optional<size_t> find_balance_column(const CellTable& table, const nlohmann::ordered_json& mapping) {
    for (size_t c = 0; c < table.column_count(); ++c) {
        const std::string& name = table.columns[c];
        // A column already mapped as an amount is passed over even if its name looks like a
        // balance, since checking amounts against themselves would prove nothing.
        if (mapped_to(mapping, "amount_col", name) || mapped_to(mapping, "debe_col", name) ||
            mapped_to(mapping, "haber_col", name))
            continue;
        std::string key = folded_key(name);
        if (key.rfind("saldo", 0) == 0 || key.find("balance") != std::string::npos) return c;
    }
    return std::nullopt;
}

std::optional<BalanceCheck> check_balances(const CellTable& table, const nlohmann::ordered_json& mapping,
                                           const RecordList& records, const PreparationNotes& notes,
                                           size_t max_breaks) {
    auto col = find_balance_column(table, mapping);
    if (!col) return std::nullopt;

    // Rows in file order: movements, balance lines and total lines; blank
    // rows are passed over.
    std::vector<Point> points;
    points.reserve(records.size() + notes.skipped.size());
    size_t ri = 0, si = 0;
    size_t with_balance = 0;
    // Leaves the point without a balance when the cell is missing, blank text or not a finite
    // number, so that an unreadable cell is not taken for a balance of zero.
    auto balance_of = [&](size_t row, Point& p) {
        const CellValue& v = table.raw_cell(row, *col);
        if (is_missing(v)) return;
        if (const auto* s = std::get_if<std::string>(&v); s && clean_str(std::string_view(*s)).empty()) return;
        double b = parse_amount(v);
        if (!std::isfinite(b)) return;
        p.has_balance = true;
        p.balance = cents(b);
        ++with_balance;
    };
    // The rows and amounts preparation noted side by side, when it did: the
    // records themselves are large and scattered.
    const bool compact = notes.movements.size() == records.size();
    auto row_of = [&](size_t i) {
        return compact ? notes.movements[i].row : static_cast<size_t>(records[i].row_index - 1);
    };
    auto amount_of = [&](size_t i) { return compact ? notes.movements[i].amount : records[i].amount; };
    while (ri < records.size() || si < notes.skipped.size()) {
        // SIZE_MAX stands for a list that has run out, so the other list's rows are taken until it
        // ends too.
        const size_t rrow = ri < records.size() ? row_of(ri) : SIZE_MAX;
        const size_t srow = si < notes.skipped.size() ? notes.skipped[si].row : SIZE_MAX;
        Point p;
        if (rrow < srow) {
            p.row = rrow;
            p.movement = true;
            p.amount = cents(amount_of(ri));
            balance_of(rrow, p);
            ++ri;
        } else {
            const SkippedRow& s = notes.skipped[si++];
            // No point is added for a blank row, so the movements above and below it become
            // neighbours and the chain continues across it.
            if (s.kind == RowKind::blank) continue;
            p.row = s.row;
            // A total closes a block and a heading opens another account's.
            if (s.kind == RowKind::total || s.kind == RowKind::heading) p.breaks_chain = true;
            else balance_of(s.row, p);
        }
        points.push_back(p);
    }

    // An opening balance the reader found outside the table (a PDF's
    // "Saldo anterior") stands before the oldest movement.
    std::vector<Point> newest_points;
    // The opening balance must be the point before the oldest movement: at the front when reading
    // oldest first, at the back when reading newest first. Hence the second list. It is not a
    // movement, so its SIZE_MAX row cannot turn up in a break.
    if (table.notes.opening_balance && std::isfinite(*table.notes.opening_balance)) {
        Point opening;
        opening.row = SIZE_MAX;
        opening.has_balance = true;
        opening.balance = cents(*table.notes.opening_balance);
        newest_points = points;
        newest_points.push_back(opening);
        points.insert(points.begin(), opening);
        ++with_balance;
    }
    // Two balances are the least that can form a step. They may still not be neighbours, so a
    // returned result can have checked at 0.
    if (with_balance < 2) return std::nullopt;
    auto points_for = [&](bool newest) -> const std::vector<Point>& {
        return newest && !newest_points.empty() ? newest_points : points;
    };

    BalanceCheck best;
    best.column = table.columns[*col];
    best.dates_newest_first = dates_newest_first(records);
    Tally best_tally;
    bool first = true;
    // Indexed by order, then sign: [0] is oldest first and [1] newest first; within each, [0] is
    // +1 and [1] is -1.
    std::array<std::array<Tally, 2>, 2> tallies{};
    for (bool newest : {false, true}) tallies[newest ? 1 : 0] = run_both_signs(points_for(newest), newest);
    // The sign +1 first, each in the oldest-first order first: a tie keeps them.
    for (int sign : {1, -1})
        for (bool newest : {false, true}) {
            if (best.dates_newest_first && *best.dates_newest_first != newest) continue;
            const Tally& t = tallies[newest ? 1 : 0][sign > 0 ? 0 : 1];
            // The strict comparison keeps the earlier candidate on a tie, and `first` lets the
            // first permitted one in even when it confirms nothing.
            if (first || t.confirmed > best_tally.confirmed) {
                best_tally = t;
                best.newest_first = newest;
                best.sign = sign;
                first = false;
            }
        }
    // The tallies hold counts alone, so the failing rows are gathered by running the chosen
    // reading again, which is skipped when every step agreed.
    if (best_tally.confirmed < best_tally.checked)
        run(points_for(best.newest_first), best.newest_first, best.sign, &best.breaks, max_breaks);
    best.checked = best_tally.checked;
    best.confirmed = best_tally.confirmed;
    // The sign index is the reverse of the one used in the loop above, which picks the opposite
    // sign in the same order.
    best.confirmed_other_sign = tallies[best.newest_first ? 1 : 0][best.sign > 0 ? 1 : 0].confirmed;
    const auto& other = tallies[best.newest_first ? 0 : 1];
    best.confirmed_other_order = std::max(other[0].confirmed, other[1].confirmed);
    best.other_order_sign = other[0].confirmed >= other[1].confirmed ? 1 : -1;
    return best;
}

}  // namespace recon
