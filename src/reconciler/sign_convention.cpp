/*
 * Finds out whether the two windows write the same money with equal or opposite signs. Window-2
 * records are indexed by reference and amount and by day and amount, each key gathering the signs
 * seen under it; window-1 records then look themselves up and vote.
 */
#include "reconciler/sign_convention.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "reconciler/pair_linking.h"

namespace recon {

namespace {

// Amounts as whole cents; nullopt for zero, non-finite or absurd amounts.
std::optional<int64_t> cents_key(double abs_amount) {
    // The upper bound keeps the cents below 1e17, well inside int64_t. Rounding makes 0.1 + 0.2
    // and 0.3 share key 30, while 0.004 rounds to 0 and gives no key.
    if (!std::isfinite(abs_amount) || abs_amount <= 0 || abs_amount >= 1e15) return std::nullopt;
    const int64_t c = std::llround(abs_amount * 100.0);
    return c > 0 ? std::optional<int64_t>(c) : std::nullopt;
}

// The signs seen under one key: bit 0 positive, bit 1 negative.
using SignSet = unsigned;
// Zero would count as negative here, so callers first drop records for which cents_key gives
// nothing.
SignSet sign_bit(double amount) { return amount > 0 ? 1u : 2u; }

struct KeyHash {
    size_t operator()(const std::pair<std::string, int64_t>& k) const {
        return std::hash<std::string>()(k.first) * 31 + std::hash<int64_t>()(k.second);
    }
    size_t operator()(const std::pair<int64_t, int64_t>& k) const {
        return std::hash<int64_t>()(k.first) * 1000003 + std::hash<int64_t>()(k.second);
    }
};

}  // namespace

std::string_view sign_convention_name(SignConvention c) {
    switch (c) {
        case SignConvention::DebeIsCredit: return "debe_es_credito";
        case SignConvention::DebeIsDebit: return "debe_es_debito";
        default: return "desconocida";
    }
}

SignConvention detect_sign_convention(const RecordList& records1, const RecordList& records2) {
    std::unordered_map<std::pair<std::string, int64_t>, SignSet, KeyHash> by_ref;
    std::unordered_map<std::pair<int64_t, int64_t>, SignSet, KeyHash> by_day;
    for (const auto& r2 : records2) {
        auto cents = cents_key(r2.abs_amount);
        if (!cents) continue;
        // Signs are merged with OR, so a key seen with both holds 3 and cannot vote.
        if (utf8_length(r2.ref_norm) >= MIN_REF_KEY_CHARS) by_ref[{r2.ref_norm, *cents}] |= sign_bit(r2.amount);
        if (auto day = day_number(r2.date)) by_day[{*day, *cents}] |= sign_bit(r2.amount);
    }
    int64_t same = 0, opposite = 0;
    auto vote = [&](double amount1, SignSet seen) {
        // Returning false lets an ambiguous reference fall through to the day lookup.
        if (seen != 1u && seen != 2u) return false;  // none, or both signs
        if (seen == sign_bit(amount1)) ++same; else ++opposite;
        return true;
    };
    for (const auto& r1 : records1) {
        auto cents = cents_key(r1.abs_amount);
        if (!cents) continue;
        if (utf8_length(r1.ref_norm) >= MIN_REF_KEY_CHARS) {
            auto it = by_ref.find({r1.ref_norm, *cents});
            // A reference vote ends the record's turn, so no record votes twice.
            if (it != by_ref.end() && vote(r1.amount, it->second)) continue;
        }
        if (auto day = day_number(r1.date)) {
            auto it = by_day.find({*day, *cents});
            if (it != by_day.end()) vote(r1.amount, it->second);
        }
    }
    if (same > opposite) return SignConvention::DebeIsCredit;
    if (opposite > same) return SignConvention::DebeIsDebit;
    return SignConvention::Unknown;
}

}  // namespace recon
