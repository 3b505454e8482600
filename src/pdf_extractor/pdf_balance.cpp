/*
 * Walks the movements in order, carrying the last known balance, and tests whether it plus the
 * next amount gives the balance read on that line. A line that fails is tried with its alternative
 * readings and rewritten in place when exactly one fits; its new balance then feeds the next test.
 * Lines with no balance before them are set aside and, after the walk, may take the same
 * alternative that the repairs took. The warnings are written last, and the opening and closing
 * balances are compared using the corrected amounts.
 */
#include "pdf_extractor/pdf_balance.h"

#include <cmath>
#include <optional>
#include <string>

#include "workbook/rounding.h"

namespace recon {

namespace {

// Half a cent. The sum is rounded to two decimals first, so for balances in whole cents a real
// difference is at least 0.01 and what falls below this is binary noise.
constexpr double CENT = 0.005;
constexpr size_t MAX_LISTED = 5;

bool chains(double previous, double amount, double balance) {
    return std::fabs(round_to(previous + amount, 2) - balance) < CENT;
}

std::string amount_text(double v) {
    // Argentine form: thousands with points, two decimals with a comma.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", std::fabs(v));
    std::string digits(buf);
    size_t point = digits.find('.');
    std::string whole = digits.substr(0, point), grouped;
    // A point goes in where a multiple of three digits remains: 1234567.5 prints as "1234567.50"
    // and becomes "1.234.567,50".
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += '.';
        grouped += whole[i];
    }
    return (v < 0 ? "-" : "") + grouped + "," + digits.substr(point + 1);
}

std::string where(const LineMovement& m) { return m.fecha + " (pág. " + std::to_string(m.page) + ")"; }

std::string listed(const std::vector<std::string>& items, size_t total) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    // The list stops growing at MAX_LISTED while total goes on: 7 lines with 5 listed end in " y 2
    // más".
    if (total > items.size()) out += " y " + std::to_string(total - items.size()) + " más";
    return out;
}

void set_reading(LineMovement& m, double amount, double balance) {
    m.importe = amount;
    m.saldo = balance;
    m.has_saldo = true;
    // When both are zero they stay so; otherwise the sign picks the side: -50 gives debe 0 and
    // haber 50.
    if (m.debe != 0.0 || m.haber != 0.0) {
        m.debe = amount > 0 ? amount : 0.0;
        m.haber = amount < 0 ? -amount : 0.0;
    }
}

}  // namespace

BalanceChainResult repair_balance_chain(std::vector<LineMovement>& movements, ReadingNotes& notes) {
    BalanceChainResult r;
    std::optional<double> previous = notes.opening_balance;
    std::vector<std::string> repaired, broken;
    size_t broken_count = 0;
    // Which reading the repairs took, and whether any line with other
    // readings kept its first one: a layout read the wrong way throughout
    // (debit and credit columns swapped, unsigned debits) repairs every line
    // the same way.
    std::optional<size_t> repair_kind;
    bool mixed_repairs = false, first_readings_hold = false;
    std::vector<LineMovement*> unchecked;
    for (LineMovement& m : movements) {
        if (!previous && m.has_saldo && !m.alternatives.empty()) unchecked.push_back(&m);
        if (previous) {
            bool ok = m.has_saldo && chains(*previous, m.importe, m.saldo);
            if (ok && !m.alternatives.empty()) first_readings_hold = true;
            if (!ok) {
                const std::pair<double, double>* only = nullptr;
                size_t fits = 0, kind = 0;
                for (size_t k = 0; k < m.alternatives.size(); ++k) {
                    if (chains(*previous, m.alternatives[k].first, m.alternatives[k].second)) {
                        ++fits;
                        only = &m.alternatives[k];
                        kind = k;
                    }
                }
                // With two fitting readings the choice would be a guess, so the line keeps its
                // first one, as it does when none fits.
                if (fits == 1) {
                    if (repair_kind && *repair_kind != kind) mixed_repairs = true;
                    repair_kind = kind;
                    // This also sets has_saldo, so a repaired line that had no balance is counted
                    // as checked below.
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
        // The chain goes on from this line's balance even when it did not fit, so one misread
        // amount does not break the lines that follow; a line with no balance leaves the next one
        // untested.
        previous = m.has_saldo ? std::optional<double>(m.saldo) : std::nullopt;
    }
    // Lines without a balance before them (the first, or the first after a
    // line without one) follow the way every other line was repaired.
    size_t inferred = 0;
    // One repair is too little to show a pattern, and a first reading that held contradicts it.
    // Lines changed here stay out of the counts in r, since no balance confirmed them.
    if (r.repaired >= 2 && repair_kind && !mixed_repairs && !first_readings_hold) {
        for (LineMovement* m : unchecked) {
            // Lines can differ in how many alternatives they have, so the index is checked before
            // it is used.
            if (m->alternatives.size() <= *repair_kind) continue;
            const auto& alt = m->alternatives[*repair_kind];
            set_reading(*m, alt.first, alt.second);
            ++inferred;
        }
    }
    if (inferred > 0)
        notes.warnings.push_back("Sin saldo anterior para comprobarlos, " + std::to_string(inferred) +
                                 (inferred == 1 ? " movimiento se leyó" : " movimientos se leyeron") +
                                 " como los corregidos con el saldo (la misma columna o el mismo signo).");
    if (r.repaired > 0)
        notes.warnings.push_back("Se corrigió la lectura de " + std::to_string(r.repaired) +
                                 (r.repaired == 1 ? " movimiento" : " movimientos") +
                                 " con el saldo impreso (era la única lectura que cerraba con el saldo "
                                 "anterior): " + listed(repaired, r.repaired) + ".");
    if (broken_count > 0)
        notes.warnings.push_back("El saldo impreso no cierra en " + std::to_string(broken_count) +
                                 (broken_count == 1 ? " movimiento" : " movimientos") + ": " +
                                 listed(broken, broken_count) + ". Revise esos importes.");
    if (notes.opening_balance && notes.closing_balance) {
        double sum = 0.0;
        for (const LineMovement& m : movements) sum += m.importe;
        // Rounded once after adding, which drops the binary error gathered in sum. Opening 1000
        // with movements of -200 and 50 gives 850, so a printed closing of 900 is reported even
        // when the chain found no break.
        double expected = round_to(*notes.opening_balance + sum, 2);
        if (std::fabs(expected - *notes.closing_balance) >= CENT)
            notes.warnings.push_back("El saldo inicial (" + amount_text(*notes.opening_balance) +
                                     ") más los movimientos leídos da " + amount_text(expected) +
                                     ", pero el saldo final impreso es " + amount_text(*notes.closing_balance) +
                                     ": falta o sobra algún movimiento.");
    }
    return r;
}

}  // namespace recon
