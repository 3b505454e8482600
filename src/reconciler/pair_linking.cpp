/*
 * Supplies the pieces for linking one record with one other: day numbers for measuring date
 * distance, the Spanish reason texts, and the step that writes the link. The append forms extend a
 * caller's string, and the plain forms wrap them. Linking changes both records and the running
 * result together.
 */
#include "reconciler/pair_linking.h"

#include <charconv>
#include <utility>

#include "workbook/cell_value.h"
#include "workbook/calendar.h"

namespace recon {

namespace {
// An empty text would pass as 0 and long ones could overflow; day_number only passes slices of two
// or four characters.
bool digits(std::string_view s, int64_t& out) {
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}
}  // namespace

std::optional<int64_t> day_number(const std::optional<std::string>& date) {
    if (!date) return std::nullopt;
    std::string_view s = *date;
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    int64_t y, m, d;
    if (!digits(s.substr(0, 4), y) || !digits(s.substr(5, 2), m) || !digits(s.substr(8, 2), d))
        return std::nullopt;
    // The month is tested first because days_in_month depends on it. "2024-02-30" gives no day
    // number, since that February has 29 days.
    if (m < 1 || m > 12 || d < 1 || d > days_in_month(y, static_cast<int>(m))) return std::nullopt;
    return days_from_civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
}

size_t utf8_length(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

void append_reference_reason(std::string& out, std::string_view ref) {
    out += "Coincidencia exacta por N\u00b0 Comprobante/Cheque (";
    out += ref;
    out += ") e Importe";
}

std::string reference_reason(std::string_view ref) {
    std::string out;
    append_reference_reason(out, ref);
    return out;
}

// A distance of 3 gives "(dif. fecha: 3 días)", with ", sin filtro" added under any_date. At zero
// or below, any_date chooses "(sin fecha)" over "(misma fecha)".
void append_amount_reason(std::string& out, double amount, int64_t distance, bool any_date) {
    out += "Coincidencia por Importe ($";
    out += format_amount_en(amount);
    out += ')';
    if (distance > 0) {
        char days[24];
        auto end = std::to_chars(days, days + sizeof days, distance).ptr;
        out += " (dif. fecha: ";
        out.append(days, end);
        out += any_date ? " d\u00edas, sin filtro)" : " d\u00edas)";
    } else {
        out += any_date ? " (sin fecha)" : " (misma fecha)";
    }
}

std::string amount_reason(double amount, int64_t distance, bool any_date) {
    std::string out;
    append_amount_reason(out, amount, distance, any_date);
    return out;
}

// The difference is set to zero without comparing amounts, so the caller must pass records whose
// amounts agree, neither of them already matched.
void link_pair(MovementRecord& r1, MovementRecord& r2, const SharedText& reason,
               AutoReconcileResult& result) {
    // `g` refers into result.groups; adding another group before the last use could reallocate the
    // vector and leave it dangling.
    MatchGroup& g = result.groups.emplace_back();
    g.match_id = format_match_id(result.next_match_id);
    ++result.next_match_id;

    r1.status = STATUS_MATCHED;
    r1.match_id = g.match_id;
    r1.matched_with = IdList::of_text(r2.id);
    r1.match_notes = reason;

    r2.status = STATUS_MATCHED;
    r2.match_id = g.match_id;
    r2.matched_with = IdList::of_text(r1.id);
    r2.match_notes = reason;

    g.reason = reason;
    g.items_1 = IdList::of_text(r1.id);
    g.items_2 = IdList::of_text(r2.id);
    g.total_1 = r1.abs_amount;
    g.total_2 = r2.abs_amount;
    g.difference = 0.0;
}

}  // namespace recon
