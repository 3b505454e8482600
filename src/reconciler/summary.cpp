/*
 * Adds up the absolute amounts of two record lists and derives the reconciliation figures from
 * them, and also writes match ids and amounts as text. compute_summary runs window_totals once for
 * each list, takes differences and percentages from the rounded totals, then counts the distinct
 * match ids across both lists. The sums go through NeumaierSum, which carries the rounding error
 * of each addition along, so long lists do not drift by cents.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

#include "reconciler/records.h"

namespace recon {

// Whichever of sum and x is smaller in magnitude loses low bits in t, and comp collects them.
// Adding 1 to 1e16 leaves t at 1e16, and comp gains the missing 1. Compiler options that reorder
// floating-point arithmetic would cancel this correction.
void NeumaierSum::add(double x) {
    double t = sum + x;
    if (std::fabs(sum) >= std::fabs(x))
        comp += (sum - t) + x;
    else
        comp += (x - t) + sum;
    // Replaced last, because both branches above need the sum as it was before x.
    sum = t;
    ++count;
}

SumValue NeumaierSum::rounded(int decimals) const {
    // The count tells a sum with no amounts, which gives a default SumValue, from one whose
    // amounts come to zero.
    if (count == 0) return SumValue{};
    return SumValue{round_to(value(), decimals), false};
}

SumValue rounded_difference(SumValue a, SumValue b) {
    // Whole numbers subtract without rounding. With a non-integer on either side the result is
    // rounded to cents, which removes binary residue: 0.3 - 0.1 gives 0.19999999999999998, then
    // 0.2.
    if (a.is_int && b.is_int) return SumValue{a.value - b.value, true};
    return SumValue{round_to(a.value - b.value, 2), false};
}

std::string format_match_id(int64_t number) {
    char buf[32];
    // printf counts the minus sign in the width, so -7 gives "M--007". The padding below would put
    // its zeros before the sign, hence the separate path.
    if (number < 0) {
        std::snprintf(buf, sizeof buf, "M-%04lld", static_cast<long long>(number));
        return buf;
    }
    // "M-" and at least four digits, as "M-%04lld" writes them.
    char digits[24];
    // to_chars writes no terminator, so the length comes from the end pointer. For 7, n is 1 and
    // three zeros make "M-0007"; 12345 gets none.
    const size_t n = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
    const size_t zeros = n < 4 ? 4 - n : 0;
    std::string out;
    out.reserve(2 + zeros + n);
    out += "M-";
    out.append(zeros, '0');
    out.append(digits, n);
    return out;
}

std::string format_amount_en(double x) {
    // The largest double has 309 digits before the point, so sign, point and two decimals fit as
    // well.
    char buf[512];
    std::string_view s;
    // Most amounts are whole cents: when x * 100 comes out a whole number N
    // below 2^50, the exact value of x lies well within half a cent of
    // N / 100, so its correctly rounded form is N's digits with the point
    // before the last two.
    const double cents = x * 100.0;
    // 1.005 * 100 comes out as 100.49999999999999, so it fails this test and takes the to_chars
    // path. NaN and the infinities fail it too; their three letters pass through the grouping
    // below without a comma.
    if (std::fabs(cents) < 1125899906842624.0 && cents == std::trunc(cents)) {
        const int64_t n = static_cast<int64_t>(cents);
        const uint64_t m = n < 0 ? static_cast<uint64_t>(-n) : static_cast<uint64_t>(n);
        // The digits of m, at least three: "005" for five cents.
        char digits[24] = {'0', '0', '0'};
        char raw[24];
        const size_t len = static_cast<size_t>(std::to_chars(raw, raw + sizeof raw, m).ptr - raw);
        const size_t width = len < 3 ? 3 : len;
        std::copy(raw, raw + len, digits + (width - len));
        size_t pos = 0;
        // A negative zero prints "-0.00", as to_chars writes it.
        if (std::signbit(x)) buf[pos++] = '-';
        for (size_t k = 0; k < width; ++k) {
            if (k == width - 2) buf[pos++] = '.';
            buf[pos++] = digits[k];
        }
        s = std::string_view(buf, pos);
    } else {
        // to_chars rounds the exact binary value correctly, like printf, but faster.
        auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
        s = std::string_view(buf, static_cast<size_t>(res.ptr - buf));
    }
    std::string out;
    // The sign is set aside before grouping, which counts characters: with it left in, "-123"
    // would become "-,123".
    if (!s.empty() && s[0] == '-') { out += '-'; s.remove_prefix(1); }
    size_t dot = s.find('.');
    std::string_view whole = s.substr(0, dot);
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    if (dot != std::string_view::npos) out += s.substr(dot);
    return out;
}

namespace {
struct WindowTotals {
    int64_t count = 0, matched = 0, pending = 0;
    SumValue total, matched_amount, pending_amount;
};

WindowTotals window_totals(const RecordList& records) {
    WindowTotals w;
    NeumaierSum all, matched, pending;
    for (const auto& r : records) {
        // A record of any status enters the count and the total, but one that is neither matched
        // nor pending enters neither share, so the two shares need not add up to the total.
        ++w.count;
        all.add(r.abs_amount);
        if (r.status == STATUS_MATCHED) {
            ++w.matched;
            matched.add(r.abs_amount);
        } else if (r.status == STATUS_PENDING) {
            ++w.pending;
            pending.add(r.abs_amount);
        }
    }
    w.total = all.rounded(2);
    w.matched_amount = matched.rounded(2);
    w.pending_amount = pending.rounded(2);
    return w;
}

double percentage(SumValue matched, SumValue total) {
    // The share is of amounts, not of records: 50 matched out of 200 gives 25.0. A zero total
    // returns 0.0 instead of dividing by zero.
    if (total.value > 0) return round_to(matched.value / total.value * 100.0, 1);
    return 0.0;
}
}  // namespace

ReconciliationSummary compute_summary(const RecordList& records1, const RecordList& records2,
                                      const std::string& label1, const std::string& label2) {
    ReconciliationSummary s;
    s.label1 = label1;
    s.label2 = label2;
    WindowTotals w1 = window_totals(records1), w2 = window_totals(records2);
    s.total_records_1 = w1.count;
    s.total_records_2 = w2.count;
    s.total_amount_1 = w1.total;
    s.total_amount_2 = w2.total;
    // Window 1 minus window 2, so it is negative when window 2 holds more. Using the rounded
    // totals keeps it consistent with the two figures in the summary.
    s.gross_difference = rounded_difference(w1.total, w2.total);
    s.matched_records_1 = w1.matched;
    s.matched_records_2 = w2.matched;
    s.matched_amount_1 = w1.matched_amount;
    s.matched_amount_2 = w2.matched_amount;
    s.percentage_matched_1 = percentage(w1.matched_amount, w1.total);
    s.percentage_matched_2 = percentage(w2.matched_amount, w2.total);
    s.pending_records_1 = w1.pending;
    s.pending_records_2 = w2.pending;
    s.pending_amount_1 = w1.pending_amount;
    s.pending_amount_2 = w2.pending_amount;
    s.pending_difference = rounded_difference(w1.pending_amount, w2.pending_amount);

    // One set serves both lists, so a group with records on each side counts once. Its views point
    // into the records' own strings, which must stay unchanged while the set is in use.
    std::unordered_set<std::string_view> ids;
    for (const RecordList* list : {&records1, &records2})
        for (const auto& r : *list)
            if (r.status == STATUS_MATCHED && r.match_id && !r.match_id->empty()) ids.insert(*r.match_id);
    s.total_groups = static_cast<int64_t>(ids.size());
    return s;
}

}  // namespace recon
