/*
 * Links hand-picked records of two lists into one group when their totals agree, and takes such
 * groups apart again. Matching resolves ids to positions, compares either absolute or signed
 * totals, and only then writes the shared match id into the records and the returned group. That
 * id is the tie undoing relies on: a record is reset only while it still carries the group's id.
 * The caller keeps the id counter and passes it in for each match.
 */
#include "reconciler/manual_match.h"

#include "reconciler/sign_convention.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <unordered_map>

#include "intake/record_position.h"

namespace recon {

namespace {

// Selections longer than this mark each record once (see mark).
constexpr size_t SCAN_LOOKUP_MAX = 8;

const std::string MSG_EMPTY_SELECTION = "Debe seleccionar al menos un comprobante en cada ventana.";

// The records named by the selection, in its order, repetitions kept;
// entries that are not texts or name no record are passed over. When two
// records share an identifier the first one is taken.
std::vector<size_t> look_up(const RecordList& records, const std::vector<Json>& selection) {
    // Positions follow the selection, so an id sent twice yields two entries and its amount enters
    // the total twice.
    std::vector<size_t> found;
    found.reserve(selection.size());
    for (const auto& item : selection) {
        if (!item.is_string()) continue;
        if (const auto at = record_position(records, item.get_ref<const std::string&>())) found.push_back(*at);
    }
    return found;
}

// Compensated summation, rounded once at the end, keeps the rounding errors of many small amounts
// from building up into a false cent of difference.
double rounded_total(const RecordList& records, const std::vector<size_t>& chosen) {
    NeumaierSum sum;
    for (size_t i : chosen) sum.add(records[i].abs_amount);
    return sum.rounded(2).value;
}

// The signed sum of the chosen records, each amount times `factor`.
double rounded_signed_total(const RecordList& records, const std::vector<size_t>& chosen, double factor) {
    NeumaierSum sum;
    for (size_t i : chosen) sum.add(factor * records[i].amount);
    return sum.rounded(2).value;
}

// The closing parenthesis belongs to the callers, which open it in their own text: "(" + "2 a 1
// partidas)", or "(con signo, 2 a 1 partidas)" under the signed rule.
std::string group_counts(size_t count1, size_t count2) {
    return std::to_string(count1) + " a " + std::to_string(count2) + " partidas)";
}

// Writes the match fields of every chosen record. A record chosen twice gets
// the same values twice; in long selections it is written once only, as the
// other side's list may be long too.
void mark(RecordList& records, const std::vector<size_t>& chosen, const std::string& match_id,
          const IdList& other_side, const SharedText& notes) {
    // An empty vector means "do not track". When used, it has one flag per record of the whole
    // window, because it is indexed by record position and not by place in the selection.
    std::vector<char> done(chosen.size() > SCAN_LOOKUP_MAX ? records.size() : 0);
    for (size_t i : chosen) {
        if (!done.empty()) {
            if (done[i]) continue;
            done[i] = 1;
        }
        auto& r = records[i];
        r.status = STATUS_MATCHED;
        r.match_id = match_id;
        r.matched_with = other_side;
        r.match_notes = notes;
    }
}

}  // namespace

// Both lists stay unchanged on any refusal, and the result then carries the id it was given. On
// success the id is used up and next_match_id is one higher, which the caller must pass to the
// next match.
ManualMatchResult manual_match(RecordList& records1, RecordList& records2,
                               const std::vector<Json>& selected_ids1,
                               const std::vector<Json>& selected_ids2, int64_t next_match_id,
                               const ManualMatchOptions& options) {
    ManualMatchResult result;
    result.next_match_id = next_match_id;

    std::vector<size_t> chosen1 = look_up(records1, selected_ids1);
    std::vector<size_t> chosen2 = look_up(records2, selected_ids2);
    if (chosen1.empty() || chosen2.empty()) {
        result.message = MSG_EMPTY_SELECTION;
        return result;
    }

    double total1, total2, difference;
    if (!options.respect_sign) {
        total1 = rounded_total(records1, chosen1);
        total2 = rounded_total(records2, chosen2);
        // Rounding the subtraction matters at the edge: 100.01 - 100.00 is slightly more than 0.01
        // in binary and would fail the test below, but rounds to 0.01 and passes.
        difference = round_to(std::fabs(total1 - total2), 2);
        // Written so that a difference that is not a number (from infinite
        // amounts) is refused too.
        if (!(difference <= 0.01)) {
            result.message = "Los importes totales no coinciden: Archivo 1 = $" + format_amount_en(total1) +
                             " vs Archivo 2 = $" + format_amount_en(total2) + " (Diferencia: $" +
                             format_amount_en(difference) + "). La condici\u00f3n exige coincidencia exacta.";
            return result;
        }
    } else {
        // The convention is read from the two whole lists, not from the selection, so the same
        // selection can be judged differently once other records are loaded.
        const SignConvention convention = detect_sign_convention(records1, records2);
        // The ledger side keeps its own signs; only the statement side is ever turned round.
        total1 = rounded_signed_total(records1, chosen1, 1.0);
        // The statement's amounts in the ledger's terms: money in positive.
        double factor = convention == SignConvention::DebeIsDebit ? -1.0 : 1.0;
        total2 = rounded_signed_total(records2, chosen2, factor);
        // With no known convention, the statement total is flipped when that brings it closer to
        // the ledger's. For 500 and -500 the distances are 0 flipped and 1000 as it stands, so the
        // sum is taken again with -1 and becomes 500. The flip covers the whole side; single
        // amounts cannot be turned separately to force agreement.
        if (convention == SignConvention::Unknown &&
            round_to(std::fabs(total1 + total2), 2) < round_to(std::fabs(total1 - total2), 2))
            total2 = rounded_signed_total(records2, chosen2, -1.0);
        difference = round_to(std::fabs(total1 - total2), 2);
        if (!(difference <= 0.01)) {
            result.message = "Los importes netos no coinciden: Archivo 1 = $" + format_amount_en(total1) +
                             " vs Archivo 2 = $" + format_amount_en(total2) + " (Diferencia: $" +
                             format_amount_en(difference) +
                             "). Con \u00abrespetar el sentido\u00bb se compara el Debe menos el Haber del mayor con "
                             "los cr\u00e9ditos menos los d\u00e9bitos del extracto" +
                             (convention == SignConvention::Unknown
                                  ? " (no se pudo saber c\u00f3mo van los signos: se aceptan los dos sentidos)."
                                  : ".");
            return result;
        }
    }

    std::string match_id = format_match_id(next_match_id);
    std::string counts = group_counts(chosen1.size(), chosen2.size());
    if (options.respect_sign) counts = "con signo, " + counts;
    // The records of each side share one list of the other side and one text.
    const IdList items1(selected_ids1), items2(selected_ids2);
    const SharedText notes("Conciliaci\u00f3n manual de grupo (" + counts);
    // The lists go crosswise: records of the first window receive the ids of the second, and the
    // other way round.
    mark(records1, chosen1, match_id, items2, notes);
    mark(records2, chosen2, match_id, items1, notes);

    MatchGroup group;
    group.match_id = match_id;
    group.reason = "Conciliaci\u00f3n manual (" + counts;
    group.items_1 = items1;
    group.items_2 = items2;
    group.total_1 = total1;
    group.total_2 = total2;
    group.difference = 0.0;
    // Tells readers of the group that its totals are net and may be negative, not sums of absolute
    // amounts.
    group.signed_totals = options.respect_sign;

    result.success = true;
    result.message = "Partidas conciliadas exitosamente con identificador " + match_id + ".";
    result.next_match_id = next_match_id + 1;
    result.group = std::move(group);
    // The positions are moved out last, since the counts and both mark calls above still need
    // them.
    result.rows_1 = std::move(chosen1);
    result.rows_2 = std::move(chosen2);
    return result;
}

// Positions come back in the order of the group's lists. Ids that no longer name a record are
// skipped, so a group can be undone after records have gone.
std::array<std::vector<size_t>, 2> undo_group_records(RecordList& records1, RecordList& records2,
                                                      const MatchGroup& group) {
    std::array<std::vector<size_t>, 2> undone;
    RecordList* lists[2] = {&records1, &records2};
    const IdList* items[2] = {&group.items_1, &group.items_2};
    for (size_t w = 0; w < 2; ++w) {
        RecordList& records = *lists[w];
        // The first callback receives the text entries; the second takes the other JSON values,
        // which cannot name a record and are ignored.
        items[w]->visit(
            [&](std::string_view id) {
                const auto at = record_position(records, id);
                if (!at) return;
                MovementRecord& r = records[*at];
                // Without this test, a group with outdated lists would reset records that have
                // since joined another group.
                if (!r.match_id || *r.match_id != group.match_id) return;  // undone already, or of another group
                r.reset_match();
                undone[w].push_back(*at);
            },
            [](const Json&) {});
    }
    return undone;
}

// Walks both windows in full, so it needs no group object and finds records by the id they carry;
// positions come back in ascending order. Prefer the form taking a group when one is at hand and
// the windows are long.
std::array<std::vector<size_t>, 2> undo_group_records(RecordList& records1, RecordList& records2,
                                                      const std::string& match_id) {
    std::array<std::vector<size_t>, 2> undone;
    RecordList* lists[2] = {&records1, &records2};
    for (size_t w = 0; w < 2; ++w)
        for (size_t i = 0; i < lists[w]->size(); ++i) {
            MovementRecord& r = (*lists[w])[i];
            if (r.match_id && *r.match_id == match_id) {
                r.reset_match();
                undone[w].push_back(i);
            }
        }
    return undone;
}

// False means that no record in either window carried the id, in which case nothing was changed.
bool unmatch_group(RecordList& records1, RecordList& records2, const std::string& match_id) {
    const auto undone = undo_group_records(records1, records2, match_id);
    return !undone[0].empty() || !undone[1].empty();
}

}  // namespace recon
