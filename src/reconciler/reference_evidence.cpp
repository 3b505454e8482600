/*
 * Counts, column by column, how many references of one window's table also turn up in the other
 * window, and proposes another reference column when the difference is clear. The other window is
 * first reduced to a set of normalised keys. Each candidate column then goes through the same
 * normalisation and key test, so both sides are compared in the same form. The offer rests on
 * those counts alone, and the mapping itself is only read.
 */
#include "reconciler/reference_evidence.h"

#include <cmath>
#include <string_view>
#include <unordered_set>

#include "intake/normalize.h"

namespace recon {

namespace {

constexpr size_t MIN_KEY_CHARS = 3;
constexpr size_t MAX_REF_CHARS = 24;

// Applied to both sides after normalising. Length is in bytes and only ASCII digits count, so
// plain words and very short numbers cannot produce chance matches.
bool key_worth(const std::string& key) {
    if (key.size() < MIN_KEY_CHARS) return false;
    for (char c : key)
        if (c >= '0' && c <= '9') return true;
    return false;
}

// The other window's keys: its reference keys, and each word of its
// concepts and references that holds a digit, normalised the same way.
std::unordered_set<std::string> other_keys(const RecordList& other) {
    std::unordered_set<std::string> keys;
    for (const auto& r : other) {
        if (key_worth(r.ref_norm)) keys.insert(r.ref_norm);
        for (const std::string* text : {&r.concept_, &r.ref}) {
            const std::string& t = *text;
            // "CH 1234/567" is cut into CH, 1234 and 567, each normalised and tested on its own.
            // Trailing separators leave j equal to i, so no empty piece is looked up and the loop
            // ends.
            for (size_t i = 0; i < t.size();) {
                while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '#' || t[i] == ':' || t[i] == '/'))
                    ++i;
                size_t j = i;
                while (j < t.size() && t[j] != ' ' && t[j] != '\t' && t[j] != '#' && t[j] != ':' && t[j] != '/') ++j;
                if (j > i) {
                    std::string key = normalize_ref(std::string_view(t).substr(i, j - i));
                    if (key_worth(key)) keys.insert(std::move(key));
                }
                i = j;
            }
        }
    }
    return keys;
}

bool mapped_elsewhere(const nlohmann::ordered_json& mapping, const std::string& column) {
    // ref_col is not in this list, so the current reference column is measured as well;
    // reference_offer needs its count for the comparison.
    for (const char* k : {"date_col", "amount_col", "debe_col", "haber_col", "sign_col"}) {
        auto it = mapping.find(k);
        if (it != mapping.end() && it->is_string() && it->get<std::string>() == column) return true;
    }
    return false;
}

// A number with a fraction is an amount, not a reference.
bool amount_like(const CellValue& v) {
    // 1234.5 differs from its floor and is an amount; 1234.0 does not and can still be a reference
    // number.
    if (const double* d = std::get_if<double>(&v)) return std::floor(*d) != *d;
    return false;
}

}  // namespace

std::vector<ColumnEvidence> reference_evidence(const CellTable& table, const nlohmann::ordered_json& mapping,
                                               const RecordList& other) {
    std::vector<ColumnEvidence> out;
    const auto keys = other_keys(other);
    for (size_t c = 0; c < table.column_count(); ++c) {
        const std::string& name = table.columns[c];
        if (mapped_elsewhere(mapping, name)) continue;
        // A set, so a reference repeated on many rows counts once.
        std::unordered_set<std::string> shared;
        // Empty cells enter neither counter, and cells that are not text count as short. Of 10
        // values, 5 short ones keep the column and 4 drop it; a column without values stays, with
        // 0 shared.
        size_t values = 0, short_values = 0;
        for (size_t k = 0; k < table.stored_row_count(); ++k) {
            const CellValue& v = table.stored_cell(k, c);
            if (std::holds_alternative<std::monostate>(v)) continue;
            ++values;
            if (const std::string* t = std::get_if<std::string>(&v)) {
                const std::string trimmed = clean_str(*t);
                if (trimmed.size() <= MAX_REF_CHARS && trimmed.find(' ') == std::string::npos) ++short_values;
            } else {
                ++short_values;
            }
            if (amount_like(v)) continue;
            std::string key = normalize_ref(v);
            if (key_worth(key) && keys.count(key)) shared.insert(std::move(key));
        }
        // Texts of several words (descriptions) are no reference column.
        if (2 * short_values < values) continue;
        out.push_back({name, shared.size()});
    }
    return out;
}

std::optional<ReferenceOffer> reference_offer(const CellTable& table, const nlohmann::ordered_json& mapping,
                                              const RecordList& other, int window) {
    std::string current;
    if (auto it = mapping.find("ref_col"); it != mapping.end() && it->is_string()) current = it->get<std::string>();
    const auto evidence = reference_evidence(table, mapping, other);
    ReferenceOffer offer;
    offer.current = current;
    const ColumnEvidence* best = nullptr;
    for (const auto& e : evidence) {
        // The current column never competes with itself. If the evidence left it out, its count
        // stays 0. On a tie the earlier column wins, because only a larger count replaces the
        // best.
        if (e.column == current) offer.current_shared = e.shared;
        else if (!best || e.shared > best->shared) best = &e;
    }
    // With 4 shared by the current column, 8 is not enough and 9 is. With 0, the minimum of 5
    // decides.
    if (!best || best->shared < MIN_SHARED || best->shared <= 2 * offer.current_shared) return std::nullopt;
    offer.column = best->column;
    offer.shared = best->shared;
    offer.message = "La columna " + offer.column + " comparte " + std::to_string(offer.shared) +
                    (offer.shared == 1 ? " número con " : " números con ") +
                    (window == 1 ? "el extracto" : "el mayor") + "; \u00bfusarla como referencia?";
    return offer;
}

}  // namespace recon
