/*
 * Checks the movements read from a statement against its printed balances and totals, and uses the
 * running balance to choose between alternative readings of a line. repair_balance_chain fixes the
 * order the balance runs in, evaluates the proofs, walks the chain changing lines where exactly
 * one alternative fits, and evaluates again. If the new readings break a closing balance or total
 * that held before, all of them are undone. The movements are changed in place, and the outcome
 * goes both into the result and, as Spanish warnings, into the notes.
 */
#include "pdf_extractor/pdf_balance.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "workbook/rounding.h"

namespace recon {

namespace {

// Half a cent: amounts are rounded to two decimals before comparing, so a smaller gap is
// floating-point noise and a real one-cent difference still fails.
constexpr double CENT = 0.005;
constexpr size_t MAX_LISTED = 5;

bool chains(double previous, double amount, double balance) {
    return std::fabs(round_to(previous + amount, 2) - balance) < CENT;
}

std::string where(const LineMovement& m) { return m.fecha + " (pág. " + std::to_string(m.page) + ")"; }

// `items` may be a capped list while `total` is the full count: five items with a total of 8 end
// in "y 3 más".
std::string listed(const std::vector<std::string>& items, size_t total) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    if (total > items.size()) out += " y " + std::to_string(total - items.size()) + " más";
    return out;
}

// Replaces amount and balance together, as an alternative is a pair of both.
void set_reading(LineMovement& m, double amount, double balance) {
    m.importe = amount;
    m.saldo = balance;
    m.has_saldo = true;
    // The debit and credit columns are rewritten only if the line already used one of them;
    // otherwise both stay at zero. An amount of -150 becomes debe 0 and haber 150.
    if (m.debe != 0.0 || m.haber != 0.0) {
        m.debe = amount > 0 ? amount : 0.0;
        m.haber = amount < 0 ? -amount : 0.0;
    }
}

// yyyymmdd of a "dd/mm/yyyy" text, or -1.
int date_key(const std::string& fecha) {
    // The key makes dates comparable as integers: "05/09/2025" gives 20250905. It does not check
    // that the day exists.
    int d = 0, m = 0, y = 0;
    if (std::sscanf(fecha.c_str(), "%2d/%2d/%4d", &d, &m, &y) != 3) return -1;
    return y * 10000 + m * 100 + d;
}

// The positions of the movements in the order the balance runs.
std::vector<size_t> chain_order(size_t n, bool newest_first) {
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = newest_first ? n - 1 - i : i;
    return order;
}

// Lines whose balance does not follow from the one before (in chain order).
size_t chain_breaks(const std::vector<LineMovement>& movements, const std::vector<size_t>& order,
                    std::optional<double> opening) {
    size_t broken = 0;
    std::optional<double> previous = opening;
    for (size_t i : order) {
        const LineMovement& m = movements[i];
        // A line is compared only when both it and the line before it have a balance; the first
        // line is compared with the opening balance, if there is one.
        if (previous && m.has_saldo && !chains(*previous, m.importe, m.saldo)) ++broken;
        // Continues from the printed balance even after a break, so one wrong amount counts once
        // instead of spoiling every later line.
        previous = m.has_saldo ? std::optional<double>(m.saldo) : std::nullopt;
    }
    return broken;
}

std::optional<bool> closing_holds(const std::vector<LineMovement>& movements, const ReadingNotes& notes) {
    // No value means the statement gives nothing to test, which callers must keep apart from a
    // test that failed.
    if (!notes.opening_balance || !notes.closing_balance) return std::nullopt;
    double sum = 0.0;
    for (const LineMovement& m : movements) sum += m.importe;
    return std::fabs(round_to(*notes.opening_balance + sum, 2) - *notes.closing_balance) < CENT;
}

struct Proofs {
    size_t chain_broken = 0;
    std::optional<bool> closing;
    std::vector<bool> totals;
};

// The order is passed in so that the proofs before and after a repair are taken over the same
// chain.
Proofs evaluate(const std::vector<LineMovement>& movements, const ReadingNotes& notes,
                const std::vector<size_t>& order) {
    return {chain_breaks(movements, order, notes.opening_balance), closing_holds(movements, notes),
            totals_hold(movements, notes)};
}

// The proofs that held before and fail after, named for the user.
std::vector<std::string> newly_broken(const Proofs& before, const Proofs& after, const ReadingNotes& notes) {
    std::vector<std::string> out;
    // Only a closing balance that was tested and held before can count as broken, so a missing one
    // or one that already failed never causes a revert.
    if (before.closing.value_or(false) && !after.closing.value_or(false)) out.push_back("el saldo final impreso");
    for (size_t k = 0; k < before.totals.size() && k < after.totals.size(); ++k)
        if (before.totals[k] && !after.totals[k]) out.push_back("«" + notes.printed_totals[k].label + "»");
    return out;
}

bool all_hold(const Proofs& p) {
    // A missing closing balance does not count against the statement here. With nothing to test at
    // all the result is true, so the caller separately asks whether any proof was offered.
    if (p.chain_broken > 0 || !p.closing.value_or(true)) return false;
    for (bool t : p.totals)
        if (!t) return false;
    return true;
}

}  // namespace

std::string amount_text(double v) {
    // Argentine form: thousands with points, two decimals with a comma.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", std::fabs(v));
    std::string digits(buf);
    size_t point = digits.find('.');
    std::string whole = digits.substr(0, point), grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A point goes in wherever a multiple of three digits remains: 1234567 becomes 1.234.567.
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += '.';
        grouped += whole[i];
    }
    // The sign is dropped below half a cent, so a tiny negative remainder is not shown as "-0,00".
    return (v < 0 && std::fabs(v) >= CENT ? "-" : "") + grouped + "," + digits.substr(point + 1);
}

// Compares each readable date with the previous readable one and takes the majority direction, so
// a few dates out of place do not flip the order. Equal counts, or a single day throughout, mean
// oldest first.
bool dates_run_newest_first(const std::vector<LineMovement>& movements) {
    size_t up = 0, down = 0;
    int previous = -1;
    for (const LineMovement& m : movements) {
        int k = date_key(m.fecha);
        if (k < 0) continue;
        if (previous >= 0) {
            if (k > previous) ++up;
            else if (k < previous) ++down;
        }
        previous = k;
    }
    return down > up;
}

std::vector<bool> totals_hold(const std::vector<LineMovement>& movements, const ReadingNotes& notes) {
    std::vector<bool> out;
    for (const PrintedTotal& t : notes.printed_totals) {
        // Without bounds a total covers every movement. last_row is inclusive, hence the + 1, and
        // the end is clamped to the list; a range starting past it sums to zero.
        size_t first = t.first_row.value_or(0);
        size_t last = t.last_row ? *t.last_row + 1 : movements.size();
        if (last > movements.size()) last = movements.size();
        double sum = 0.0;
        for (size_t i = first; i < last; ++i) {
            double v = movements[i].importe;
            // Negative direction adds up outflows as a positive figure, positive direction adds
            // inflows, and zero takes the net of both.
            if (t.direction < 0 && v < 0) sum -= v;
            else if (t.direction > 0 && v > 0) sum += v;
            else if (t.direction == 0) sum += v;
        }
        // The sum's sign is dropped, so a net of -500 agrees with a printed 500.
        out.push_back(std::fabs(round_to(std::fabs(sum), 2) - t.amount) < CENT);
    }
    return out;
}

// A score rather than a verdict: one point for each line that follows from the balance before it,
// one for the closing balance and one for each printed total that agrees. It changes nothing in
// the movements or the notes.
size_t proofs_held(const std::vector<LineMovement>& movements, const ReadingNotes& notes) {
    const std::vector<size_t> order = chain_order(movements.size(), dates_run_newest_first(movements));
    size_t held = 0;
    std::optional<double> previous = notes.opening_balance;
    for (size_t i : order) {
        const LineMovement& m = movements[i];
        if (previous && m.has_saldo && chains(*previous, m.importe, m.saldo)) ++held;
        previous = m.has_saldo ? std::optional<double>(m.saldo) : std::nullopt;
    }
    if (closing_holds(movements, notes).value_or(false)) ++held;
    for (bool t : totals_hold(movements, notes)) held += t ? 1 : 0;
    return held;
}

BalanceChainResult repair_balance_chain(std::vector<LineMovement>& movements, ReadingNotes& notes) {
    BalanceChainResult r;
    r.newest_first = dates_run_newest_first(movements);
    const std::vector<size_t> order = chain_order(movements.size(), r.newest_first);
    // A full copy, because the whole set of changes may have to be undone once the other proofs
    // are known.
    const std::vector<LineMovement> as_read = movements;
    const Proofs before = evaluate(movements, notes, order);

    std::optional<double> previous = notes.opening_balance;
    std::vector<std::string> repaired, broken;
    size_t broken_count = 0;
    // Which reading the repairs took, and whether any line with other
    // readings kept its first one: a layout read the wrong way throughout
    // (debit and credit columns swapped, unsigned debits) repairs every line
    // the same way.
    std::optional<size_t> repair_kind;
    bool mixed_repairs = false, first_readings_hold = false;
    // These pointers into `movements` stay valid because no element is added or removed before
    // their last use, and the revert comes after it.
    std::vector<LineMovement*> unchecked;
    for (size_t i : order) {
        LineMovement& m = movements[i];
        // With no balance before it, the line cannot be tested, so it is kept for the inference
        // after the walk.
        if (!previous && m.has_saldo && !m.alternatives.empty()) unchecked.push_back(&m);
        if (previous) {
            // A line without a printed balance also counts as not ok, so its alternatives are
            // tried; choosing one gives it a balance.
            bool ok = m.has_saldo && chains(*previous, m.importe, m.saldo);
            // One first reading that holds on a line with alternatives shows the layout was not
            // misread throughout, which rules out the inference below.
            if (ok && !m.alternatives.empty()) first_readings_hold = true;
            if (!ok) {
                const std::pair<double, double>* only = nullptr;
                size_t fits = 0, kind = 0;
                for (size_t k = 0; k < m.alternatives.size(); ++k) {
                    // Each alternative is tested as an amount and balance pair. With 1.000 before,
                    // a line read as 200 with balance 800 fails, while the alternative -200 with
                    // 800 fits.
                    if (chains(*previous, m.alternatives[k].first, m.alternatives[k].second)) {
                        ++fits;
                        only = &m.alternatives[k];
                        kind = k;
                    }
                }
                // Two or more fitting alternatives would make the choice a guess, so the line then
                // stays as read and counts as broken if it has a balance.
                if (fits == 1) {
                    // The position in `alternatives` identifies the kind of reading, so it must
                    // mean the same thing on every line for the inference to work.
                    if (repair_kind && *repair_kind != kind) mixed_repairs = true;
                    repair_kind = kind;
                    set_reading(m, only->first, only->second);
                    ok = true;
                    ++r.repaired;
                    if (repaired.size() < MAX_LISTED)
                        repaired.push_back(where(m) + ": importe " + amount_text(m.importe) + ", saldo " +
                                           amount_text(m.saldo));
                }
            }
            if (m.has_saldo) {
                ++r.checked;
                if (ok) {
                    ++r.confirmed;
                } else {
                    ++broken_count;
                    if (broken.size() < MAX_LISTED) broken.push_back(where(m));
                }
            }
        }
        // Taken after any repair, so the next line is tested against the corrected balance. A line
        // still without one leaves its successor unchecked.
        previous = m.has_saldo ? std::optional<double>(m.saldo) : std::nullopt;
    }
    // Lines without a balance before them (the first, or the first after a
    // line without one) follow the way every other line was repaired.
    size_t inferred = 0;
    // Needs at least two repairs, all of the same kind, and no first reading that held; anything
    // less is too little evidence to change a line that has no check of its own.
    if (r.repaired >= 2 && repair_kind && !mixed_repairs && !first_readings_hold) {
        for (LineMovement* m : unchecked) {
            // A line may have fewer alternatives than the chosen position; it then keeps its first
            // reading.
            if (m->alternatives.size() <= *repair_kind) continue;
            const auto& alt = m->alternatives[*repair_kind];
            set_reading(*m, alt.first, alt.second);
            ++inferred;
        }
    }

    // Evaluated only after the inferred lines have changed too, since they also move the closing
    // balance and the totals.
    Proofs after = evaluate(movements, notes, order);
    const std::vector<std::string> broken_by_change = newly_broken(before, after, notes);
    if ((r.repaired > 0 || inferred > 0) && !broken_by_change.empty()) {
        // The chain's choice contradicts what the statement prints elsewhere:
        // the lines stay as printed.
        movements = as_read;
        r.reverted = true;
        notes.warnings.push_back("El saldo impreso pedía otra lectura de " + std::to_string(r.repaired + inferred) +
                                 (r.repaired + inferred == 1 ? " movimiento" : " movimientos") +
                                 ", pero con ella no cerraría " + listed(broken_by_change, broken_by_change.size()) +
                                 ": se dejaron como están impresos.");
        // The movements are again those read at the start, so the earlier proofs describe them
        // exactly.
        after = before;
        r.repaired = 0;
        inferred = 0;
        // The walk counted confirmations under the undone readings, so they are derived again from
        // the original breaks. std::min keeps the unsigned subtraction from wrapping.
        r.confirmed = r.checked - std::min(r.checked, before.chain_broken);
        broken_count = before.chain_broken;
        // The list was gathered with the repairs in place, so it is rebuilt from the restored
        // lines with the same chain rule.
        broken.clear();
        std::optional<double> prev = notes.opening_balance;
        for (size_t i : order) {
            const LineMovement& m = movements[i];
            if (prev && m.has_saldo && !chains(*prev, m.importe, m.saldo) && broken.size() < MAX_LISTED)
                broken.push_back(where(m));
            prev = m.has_saldo ? std::optional<double>(m.saldo) : std::nullopt;
        }
    }
    const bool hold = all_hold(after);
    // Keeps a statement with no usable balance or total from being reported as proven just because
    // nothing failed.
    const bool offers_proof = r.checked > 0 || after.closing.has_value() || !after.totals.empty();
    r.proofs_hold = hold && offers_proof;

    const size_t changed = r.repaired + inferred;
    if (changed > 0) {
        std::string count = std::to_string(changed) + (changed == 1 ? " movimiento" : " movimientos");
        // Names only lines repaired through the chain; inferred ones are part of `count` and get a
        // warning of their own below.
        std::string which = listed(repaired, r.repaired);
        // The wording depends on every proof, not just the chain: a repair is called a correction
        // only if the whole statement closes with it.
        if (hold)
            notes.warnings.push_back("Se corrigió la lectura de " + count +
                                     " con el saldo impreso (era la única lectura que cerraba con el saldo "
                                     "anterior y el extracto cierra con ella): " + which + ".");
        else
            notes.warnings.push_back("Se cambió la lectura de " + count +
                                     " para seguir el saldo impreso, pero el extracto no cierra del todo: " +
                                     which + ". Revise esos importes.");
    }
    if (inferred > 0)
        notes.warnings.push_back("Sin saldo anterior para comprobarlos, " + std::to_string(inferred) +
                                 (inferred == 1 ? " movimiento se leyó" : " movimientos se leyeron") +
                                 " como los corregidos con el saldo (la misma columna o el mismo signo).");
    if (broken_count > 0)
        notes.warnings.push_back("El saldo impreso no cierra en " + std::to_string(broken_count) +
                                 (broken_count == 1 ? " movimiento" : " movimientos") + ": " +
                                 listed(broken, broken_count) + ". Revise esos importes.");
    // A closing result exists only when both the opening and closing balances do, so dereferencing
    // them below is valid.
    if (after.closing && !*after.closing) {
        double sum = 0.0;
        for (const LineMovement& m : movements) sum += m.importe;
        double expected = round_to(*notes.opening_balance + sum, 2);
        notes.warnings.push_back("El saldo inicial (" + amount_text(*notes.opening_balance) +
                                 ") más los movimientos leídos da " + amount_text(expected) +
                                 ", pero el saldo final impreso es " + amount_text(*notes.closing_balance) +
                                 ": falta o sobra algún movimiento.");
    }
    // Totals are evaluated in the order of notes.printed_totals, so k names the same total in both
    // lists.
    for (size_t k = 0; k < after.totals.size(); ++k) {
        if (after.totals[k]) continue;
        notes.warnings.push_back("El total impreso «" + notes.printed_totals[k].label + "» (" +
                                 amount_text(notes.printed_totals[k].amount) +
                                 ") no coincide con los movimientos leídos.");
    }
    return r;
}

}  // namespace recon
