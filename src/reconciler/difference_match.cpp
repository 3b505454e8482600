/*
 * Matches a selection whose two sides disagree, keeping the disagreement as a signed adjustment on
 * the new group. The selections are resolved to record positions, then checked, summed and held
 * against the limit; records are written only after the last check has passed. A refusal therefore
 * leaves both lists untouched and hands back the same next id with a Spanish message. The limit
 * arithmetic is shared by the check and its refusal text, so the figures the user reads are the
 * ones applied.
 */
#include "reconciler/difference_match.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "intake/charge_class.h"
#include "reconciler/suggestion_texts.h"
#include "workbook/rounding.h"

namespace recon {

namespace {

// Amounts are brought to the cent before they are compared, so binary residue from sums and
// products cannot tip a difference over the limit.
double cents(double x) { return round_to(x, 2); }

// The text helper takes whole cents, hence the factor of 100: 12.34 is passed as 1234.
std::string money(double x) { return suggest::money_text(std::llround(x * 100.0)); }

// "1 %" or "0,5 %".
std::string percent_text(double fraction) {
    const double p = round_to(fraction * 100.0, 2);
    char buf[32];
    // Two fixed decimals guarantee a point that stops the stripping of zeros: 0.1 gives "10.00"
    // and then "10", not "1"; 0.005 gives "0.50" and then "0,5 %".
    std::snprintf(buf, sizeof buf, "%.2f", p);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    for (char& c : s)
        if (c == '.') c = ',';
    return s + " %";
}

// The records named by the selection, each once, in the selection's order;
// entries that are not texts or name no record are passed over.
std::vector<size_t> look_up(const RecordList& records, const std::vector<Json>& selection) {
    std::unordered_map<std::string_view, size_t> by_id;
    by_id.reserve(records.size());
    // try_emplace keeps the first record when two share an id. The keys are views into the
    // records, so the list must not change while the map is in use.
    for (size_t i = 0; i < records.size(); ++i) by_id.try_emplace(records[i].id, i);
    std::vector<size_t> found;
    std::unordered_set<size_t> seen;
    for (const auto& item : selection) {
        if (!item.is_string()) continue;
        auto it = by_id.find(item.get_ref<const std::string&>());
        // Repetitions are dropped by position, so an id sent twice adds its amount to the total
        // once.
        if (it != by_id.end() && seen.insert(it->second).second) found.push_back(it->second);
    }
    return found;
}

}  // namespace

// With the default limit, totals of 50,000 and 50,400 allow min(1000, 0.01 * 50,400) = 504.00;
// from a larger total of 100,000 upwards the fixed amount decides.
double allowed_difference(const DifferenceLimit& limit, double total1, double total2) {
    const double larger = std::max(std::fabs(total1), std::fabs(total2));
    return cents(std::min(limit.max_amount, limit.max_fraction * larger));
}

// The sign of the difference is ignored, and a difference equal to the limit passes. The refusal
// spells out both candidate limits, so the user can see which one was the smaller.
std::optional<std::string> difference_refusal(const DifferenceLimit& limit, double total1, double total2,
                                              double difference) {
    const double allowed = allowed_difference(limit, total1, total2);
    const double size = cents(std::fabs(difference));
    if (size <= allowed) return std::nullopt;
    const double larger = std::max(std::fabs(total1), std::fabs(total2));
    return "La diferencia de " + money(size) + " supera el límite de " + money(allowed) + " (el menor entre " +
           money(limit.max_amount) + " y el " + percent_text(limit.max_fraction) + " del grupo, " +
           money(cents(limit.max_fraction * larger)) + "). Revise la selección o cambie el límite.";
}

std::optional<std::string> parse_difference_limit(const Json& value, DifferenceLimit& out) {
    if (!value.is_object()) return "El límite de diferencia debe indicar importe y porcentaje.";
    // Work happens on a copy, so a valid amount followed by a bad percentage changes nothing. A
    // key that is absent keeps the value `out` came with: {"max_percent": 2} sets the fraction to
    // 0.02 and leaves the amount.
    DifferenceLimit l = out;
    if (auto it = value.find("max_amount"); it != value.end()) {
        // The comparison is negated so that NaN, for which every ordering test is false, is
        // refused as well.
        if (!it->is_number() || !(it->get<double>() >= 0.0) || !std::isfinite(it->get<double>()))
            return "El importe máximo de la diferencia debe ser un número no negativo.";
        l.max_amount = it->get<double>();
    }
    if (auto it = value.find("max_percent"); it != value.end()) {
        if (!it->is_number() || !(it->get<double>() >= 0.0 && it->get<double>() <= 100.0))
            return "El porcentaje máximo de la diferencia debe estar entre 0 y 100.";
        l.max_fraction = it->get<double>() / 100.0;
    }
    out = l;
    return std::nullopt;
}

// The checks run from selection to records, reason, note, amounts and limit, and the first failure
// supplies the message. The id is consumed only on success, when next_match_id goes up by one.
ManualMatchResult match_with_difference(RecordList& records1, RecordList& records2,
                                        const DifferenceMatchRequest& request, int64_t next_match_id) {
    ManualMatchResult result;
    result.next_match_id = next_match_id;
    const std::vector<size_t> chosen1 = look_up(records1, request.selected_ids1);
    const std::vector<size_t> chosen2 = look_up(records2, request.selected_ids2);
    if (chosen1.empty() || chosen2.empty()) {
        result.message = "Debe seleccionar al menos un comprobante en cada ventana.";
        return result;
    }
    for (const auto* side : {&chosen1, &chosen2})
        for (size_t i : *side) {
            const MovementRecord& r = (side == &chosen1 ? records1 : records2)[i];
            // Writing a new id over a matched record would leave its old group listing a record
            // that no longer belongs to it, so one such record refuses the whole selection.
            if (r.is_matched()) {
                result.message = "La partida " + r.id + " ya está conciliada (grupo " + r.match_id.value_or("") +
                                 "): desconcílie ese grupo primero.";
                return result;
            }
        }
    if (!is_difference_reason(request.reason)) {
        result.message = "Elija el motivo de la diferencia de la lista.";
        return result;
    }
    if (request.note.size() > MAX_DIFFERENCE_NOTE_BYTES) {
        result.message = "La nota es demasiado larga (hasta " + std::to_string(MAX_DIFFERENCE_NOTE_BYTES) +
                         " caracteres).";
        return result;
    }
    // Two pairs of sums are kept: the absolute ones feed the limit and the group's totals, the
    // signed ones give the adjustment. Compensated summation keeps long selections accurate to the
    // cent.
    NeumaierSum abs1, abs2, signed1, signed2;
    for (size_t i : chosen1) {
        abs1.add(records1[i].abs_amount);
        signed1.add(records1[i].amount);
    }
    for (size_t i : chosen2) {
        abs2.add(records2[i].abs_amount);
        // The sign brings the statement to the ledger's terms, money in positive; without it a
        // statement that lists money out as positive would add to the difference instead of
        // cancelling.
        signed2.add(request.statement_sign < 0 ? -records2[i].amount : records2[i].amount);
    }
    const double total1 = abs1.rounded(2).value, total2 = abs2.rounded(2).value;
    if (!std::isfinite(total1) || !std::isfinite(total2)) {
        result.message = "Los importes seleccionados no son números válidos.";
        return result;
    }
    // Statement minus ledger: a ledger sum of 1000.00 against 990.00 on the statement gives
    // -10.00.
    double adjustment = cents(signed2.value() - signed1.value());
    if (adjustment == 0.0) adjustment = 0.0;
    if (adjustment == 0.0) {
        result.message = "Los totales coinciden: use «Conciliar selección».";
        return result;
    }
    if (auto refusal = difference_refusal(request.limit, total1, total2, adjustment)) {
        result.message = *refusal;
        return result;
    }

    const std::string match_id = format_match_id(next_match_id);
    const std::string counts = std::to_string(chosen1.size()) + " a " + std::to_string(chosen2.size()) + " partidas";
    // The lists are built from the records found, not from the raw selection, so they hold only
    // ids that exist, each position once.
    const IdList items1 = [&] {
        IdList l;
        for (size_t i : chosen1) l.emplace_back(records1[i].id);
        return l;
    }();
    const IdList items2 = [&] {
        IdList l;
        for (size_t i : chosen2) l.emplace_back(records2[i].id);
        return l;
    }();
    const SharedText notes("Conciliación con diferencia (" + counts + "; " + money(adjustment) + ", " +
                           request.reason + ")");
    for (size_t i : chosen1) {
        auto& r = records1[i];
        r.status = STATUS_MATCHED;
        r.match_id = match_id;
        r.matched_with = items2;
        r.match_notes = notes;
    }
    for (size_t i : chosen2) {
        auto& r = records2[i];
        r.status = STATUS_MATCHED;
        r.match_id = match_id;
        r.matched_with = items1;
        r.match_notes = notes;
    }
    MatchGroup g;
    g.match_id = match_id;
    g.reason = "Conciliación con diferencia (" + counts + ")";
    g.items_1 = items1;
    g.items_2 = items2;
    g.total_1 = total1;
    g.total_2 = total2;
    // This compares absolute totals and can differ from the adjustment. Ledger amounts 100 and -10
    // with absolute values 100 and 10 total 110 but net 90; against 95 the difference is 15 and
    // the adjustment 5.
    g.difference = cents(std::fabs(total1 - total2));
    g.adjustment = adjustment;
    g.adjustment_reason = request.reason;
    g.adjustment_note = request.note;
    result.success = true;
    result.message = "Partidas conciliadas con una diferencia de " + money(adjustment) + " (" + request.reason +
                     ") con identificador " + match_id + ".";
    result.next_match_id = next_match_id + 1;
    result.group = std::move(g);
    return result;
}

}  // namespace recon
