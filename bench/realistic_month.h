// Realistic months of an Argentine company's bank account, as the ledger
// and the bank statement would hold them, with the truth kept: which
// records of the two windows are the same money. Cheques with their numbers
// on both sides, transfers without a shared reference, deposits of 2 to 5
// cheques, card settlements paid out in 2 to 4 credits, a tax line per bank
// movement and monthly fees with one ledger entry per concept (commission
// and its VAT in one), recurring equal amounts, round figures going opposite
// ways, and items that are truly pending on one side.
//
// With `rich` set, a month shaped like a real company account (about 1,500
// ledger and 3,300 bank lines at 1,000 events a month): a SIRCREB perception
// on each credit besides the two taxes, card settlements booked gross with a
// line of their fees under the lot number, a card acquirer's lots paid out
// in 2 to 4 credits that carry the lot number, deposit slips of 7 to 10
// cheques, payrolls, the month's bank charges of 3 to 7 concepts against one
// "Gastos bancarios" entry, cheques whose number is only in the texts and
// that clear weeks later, automatic debits booked days late, and rejected
// cheques (the same number and amount going both ways).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "intake/records.h"
#include "workbook/cell_value.h"

namespace bench_month {

using recon::MovementRecord;
using recon::RecordList;

struct Generated {
    RecordList ledger, bank;
    // Per record, its true group (-1: truly pending, no counterpart).
    std::vector<int64_t> truth_ledger, truth_bank;
};

class Generator {
public:
    // `trap_percent` of the events are round-figure traps: a round amount
    // in the ledger and the same amount going the other way in the bank,
    // days apart, unrelated and both pending.
    Generator(uint64_t seed, int64_t first_day, int trap_percent = 4, bool rich = false)
        : rng_(seed), first_day_(first_day), trap_percent_(trap_percent), rich_(rich) {}

    // `events` money events per month over `months` calendar months.
    Generated months(int months, int events) {
        int32_t y;
        unsigned m, d;
        recon::civil_from_days(first_day_, y, m, d);
        for (int k = 0; k < months; ++k) {
            const int64_t start = recon::days_from_civil(y + (m - 1 + k) / 12, (m - 1 + k) % 12 + 1, 1);
            const int64_t next = recon::days_from_civil(y + (m + k) / 12, (m + k) % 12 + 1, 1);
            month(start, next, events);
        }
        tax_entries();
        return std::move(out_);
    }

private:
    std::mt19937_64 rng_;
    int64_t first_day_;
    int trap_percent_;
    bool rich_;
    Generated out_;
    int64_t next_lot_ = 55001;
    int64_t next_slip_ = 310001;
    int64_t next_text_cheque_ = 30012001;
    int64_t next_group_ = 0;
    int64_t next_cheque_ = 4401;
    int64_t next_received_ = 1201;

    static constexpr int64_t TAX_DEBITS = -2, TAX_CREDITS = -3, SIRCREB = -4;

    // One ledger entry per tax concept and calendar month of the bank's tax
    // lines, booked in the first days of the next month.
    void tax_entries() {
        struct Key {
            int64_t kind, month;
            bool operator<(const Key& o) const { return kind != o.kind ? kind < o.kind : month < o.month; }
        };
        std::vector<std::pair<Key, size_t>> lines;
        for (size_t i = 0; i < out_.bank.size(); ++i) {
            if (out_.truth_bank[i] != TAX_DEBITS && out_.truth_bank[i] != TAX_CREDITS && out_.truth_bank[i] != SIRCREB)
                continue;
            const std::string& date = *out_.bank[i].date;
            lines.push_back({{out_.truth_bank[i], std::stoll(date.substr(0, 4)) * 12 + std::stoll(date.substr(5, 2)) - 1}, i});
        }
        std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < lines.size();) {
            size_t j = i;
            int64_t cents = 0;
            const int64_t g = next_group_++;
            for (; j < lines.size() && !(lines[i].first < lines[j].first); ++j) {
                cents += std::llround(out_.bank[lines[j].second].abs_amount * 100.0);
                out_.truth_bank[lines[j].second] = g;
            }
            const int64_t month = lines[i].first.month + 1;
            const int64_t booked = recon::days_from_civil(month / 12, static_cast<unsigned>(month % 12 + 1), 1) + pick(0, 6);
            add(true, -static_cast<double>(cents) / 100.0, booked,
                lines[i].first.kind == TAX_DEBITS    ? "Impuesto ley 25413 s/débitos"
                : lines[i].first.kind == TAX_CREDITS ? "Impuesto ley 25413 s/créditos"
                                                     : "Percepción IIBB SIRCREB",
                "", g);
            i = j;
        }
    }

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    double cents_amount(double lo, double hi) {
        return std::round(std::uniform_real_distribution<double>(lo, hi)(rng_) * 100.0) / 100.0;
    }
    double round_amount() { return 5000.0 * pick(2, 60); }

    static std::string iso(int64_t day) {
        int32_t y;
        unsigned m, d;
        recon::civil_from_days(day, y, m, d);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(y), m, d);
        return buf;
    }

    void add(bool to_ledger, double amount, int64_t day, std::string concept_text, std::string ref, int64_t group) {
        RecordList& list = to_ledger ? out_.ledger : out_.bank;
        MovementRecord r;
        r.id = std::string(to_ledger ? "A1_" : "A2_") + std::to_string(list.size() + 1);
        r.row_index = static_cast<int64_t>(list.size() + 1);
        r.date = iso(day);
        r.concept_ = std::move(concept_text);
        r.ref = ref;
        std::string digits;
        for (char c : ref)
            if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
        r.ref_norm = digits.empty() ? ref : digits;
        r.amount = std::round(amount * 100.0) / 100.0;
        r.abs_amount = std::fabs(r.amount);
        if (to_ledger) {
            r.debe = r.amount > 0 ? r.amount : 0.0;
            r.haber = r.amount < 0 ? -r.amount : 0.0;
        }
        list.push_back(std::move(r));
        (to_ledger ? out_.truth_ledger : out_.truth_bank).push_back(group);
    }

    // A bank movement with its tax line (debits and credits are taxed).
    void bank_movement(double amount, int64_t day, const std::string& concept_text, const std::string& ref,
                       int64_t group) {
        add(false, amount, day, concept_text, ref, group);
        const double tax = std::round(std::fabs(amount) * 0.6) / 100.0;
        if (tax <= 0) return;
        // Their groups are set once all months are written (tax_entries).
        add(false, -tax, day, amount < 0 ? "IMP LEY 25413 DEB 0,6%" : "IMP LEY 25413 CRED 0,6%", "",
            amount < 0 ? TAX_DEBITS : TAX_CREDITS);
        if (rich_ && amount > 0) {
            const double perception = std::round(amount * 0.9) / 100.0;  // SIRCREB 0,9 %
            if (perception > 0) add(false, -perception, day, "PERCEPCION IIBB SIRCREB", "", SIRCREB);
        }
    }

    // The patterns of a real month (see the top of this file), one event.
    void rich_event(int64_t start, int64_t next) {
        const int64_t days = next - start;
        auto day_in = [&](int lo_margin = 0, int hi_margin = 0) {
            return start + pick(lo_margin, static_cast<int>(days) - 1 - hi_margin);
        };
        const int kind = pick(0, 99);
        const int64_t g = next_group_++;
        if (kind < 25) {  // card settlement booked gross plus its fees, one net credit
            const double gross = cents_amount(20000, 900000);
            const double fees = std::round(gross * (2.5 + pick(0, 30) / 10.0)) / 100.0;
            const int64_t lot = next_lot_++;
            const int64_t d = day_in(0, 3);
            add(true, gross, d, "Liquidación Visa lote " + std::to_string(lot), std::to_string(lot), g);
            add(true, -fees, d, "Arancel, IVA y retenciones lote " + std::to_string(lot), std::to_string(lot), g);
            bank_movement(gross - fees, d + pick(1, 3), "ACRED LIQ VISA", "", g);
        } else if (kind < 45) {  // acquirer's lot paid out in 2-4 credits carrying the lot number
            const int k = pick(2, 4);
            const int64_t lot = next_lot_++;
            const int64_t d = day_in(0, 5);
            double total = 0;
            std::vector<double> parts;
            for (int i = 0; i < k; ++i) {
                parts.push_back(cents_amount(3000, 300000));
                total += parts.back();
            }
            add(true, total, d, "Liquidación Cabal lote " + std::to_string(lot), "", g);
            for (double p : parts)
                bank_movement(p, d + pick(0, 4), "ACRED CABAL LOTE " + std::to_string(lot), "", g);
        } else if (kind < 53) {  // deposit slip of 7-10 cheques, consecutive ledger lines of one day
            const int k = pick(7, 10);
            const int64_t slip = next_slip_++;
            const int64_t d = day_in(0, 2);
            double total = 0;
            for (int i = 0; i < k; ++i) {
                const double x = cents_amount(3000, 250000);
                total += x;
                add(true, x, d, "Depósito boleta " + std::to_string(slip), "", g);
            }
            bank_movement(total, d + pick(0, 2), "DEPOSITO BOLETA " + std::to_string(slip), "", g);
        } else if (kind < 56) {  // payroll: one line per employee, one bank debit
            const int k = pick(8, 40);
            const int64_t d = day_in(0, 2);
            double total = 0;
            for (int i = 0; i < k; ++i) {
                const double x = cents_amount(300000, 1500000);
                total += x;
                add(true, -x, d, "Sueldos y jornales a pagar", "", g);
            }
            bank_movement(-total, d + pick(0, 1), "ACREDITACION HABERES", "", g);
        } else if (kind < 76) {  // cheque whose number is only in the texts, cleared weeks later
            const double x = cents_amount(5000, 600000);
            const int64_t n = next_text_cheque_++;
            const int64_t d = day_in(0, 25);
            add(true, -x, d, "Pago proveedor Ch. " + std::to_string(n), "", g);
            bank_movement(-x, d + pick(5, 25), "DEBITO CHEQUE CLEARING 00" + std::to_string(n), "", g);
        } else if (kind < 92) {  // automatic debit booked days late in the ledger
            const double x = cents_amount(800, 90000);
            const int64_t d = day_in(0, 12);
            bank_movement(-x, d, "DEBITO AUTOMATICO", "", g);
            add(true, -x, d + pick(4, 12), "Débito automático servicio", "", g);
        } else {  // a cheque deposited and rejected: one number, one amount, both ways
            const double x = cents_amount(10000, 400000);
            const int64_t n = next_text_cheque_++;
            const int64_t d = day_in(0, 10);
            const int64_t back = next_group_++;
            add(true, x, d, "Depósito cheque " + std::to_string(n), std::to_string(n), g);
            bank_movement(x, d + 1, "DEPOSITO CHEQUE " + std::to_string(n), std::to_string(n), g);
            add(true, -x, d + 6, "Cheque rechazado " + std::to_string(n), std::to_string(n), back);
            bank_movement(-x, d + 5, "CHEQUE RECHAZADO " + std::to_string(n), std::to_string(n), back);
        }
    }

    void month(int64_t start, int64_t next, int events) {
        const int64_t days = next - start;
        auto day_in = [&](int lo_margin = 0, int hi_margin = 0) {
            return start + pick(lo_margin, static_cast<int>(days) - 1 - hi_margin);
        };
        for (int e = 0; e < events; ++e) {
            if (rich_ && pick(0, 99) < 30) {
                rich_event(start, next);
                continue;
            }
            if (pick(0, 99) < trap_percent_) {  // round figures going opposite ways, both truly pending
                const double x = round_amount();
                const int64_t d = day_in();
                if (pick(0, 1)) {
                    add(true, -x, d, "Anticipo a proveedor", "", -1);  // not yet paid by the bank
                    bank_movement(x, std::min(next - 1, d + pick(3, 20)), "DEPOSITO EFECTIVO", "", -1);
                } else {
                    add(true, x, d, "Aporte de socio", "", -1);
                    bank_movement(-x, std::min(next - 1, d + pick(3, 20)), "DEBITO AUTOMATICO SEGURO", "", -1);
                }
                continue;
            }
            const int kind = pick(0, 99);
            const int64_t g = next_group_++;
            if (kind < 22) {  // cheque issued, numbers on both sides
                const double x = cents_amount(5000, 900000);
                const int64_t n = next_cheque_++;
                const int64_t d = day_in(0, 8);
                add(true, -x, d, "Pago proveedor Ch. #" + std::to_string(n), std::to_string(n), g);
                bank_movement(-x, d + pick(1, 8), "PAGO CHEQUE CAMARA " + std::to_string(100000000 + n),
                              std::to_string(n), g);
            } else if (kind < 44) {  // transfer, no shared reference
                const bool in = pick(0, 1);
                const double x = cents_amount(2000, 1500000);
                const int64_t d = day_in(0, 2);
                add(true, in ? x : -x, d, in ? "Cobranza cliente transferencia" : "Pago proveedor transferencia",
                    "REC-" + std::to_string(pick(100, 999)), g);
                bank_movement(in ? x : -x, d + pick(0, 2), in ? "CREDITO TRANSF INMEDIATA" : "DEBITO TRANSF HB", "", g);
            } else if (kind < 54) {  // deposit of 2-5 cheques received
                const int k = pick(2, 5);
                const int64_t d = day_in(3, 0);
                double total = 0;
                for (int i = 0; i < k; ++i) {
                    const double x = cents_amount(3000, 400000);
                    total += x;
                    add(true, x, d - pick(0, 3), "Depósito cheque cartera #" + std::to_string(next_received_++), "",
                        g);
                }
                bank_movement(total, d, "DEPOSITO CHEQUES " + std::to_string(k) + " VALORES", "", g);
            } else if (kind < 62) {  // card settlement paid out in 2-4 credits
                const int k = pick(2, 4);
                const int64_t d = day_in(0, 7);
                double total = 0;
                std::vector<double> parts;
                for (int i = 0; i < k; ++i) {
                    parts.push_back(cents_amount(20000, 600000));
                    total += parts.back();
                }
                add(true, total, d, "Liquidación ventas tarjeta semana", "", g);
                for (double p : parts) bank_movement(p, d + pick(1, 6), "ACRED LIQ TARJETA", "", g);
            } else if (kind < 70) {  // more cheques issued
                const double x = cents_amount(1000, 300000);
                const int64_t n = next_cheque_++;
                const int64_t d = day_in(0, 8);
                add(true, -x, d, "Pago Ch. #" + std::to_string(n), std::to_string(n), g);
                bank_movement(-x, d + pick(1, 8), "DEBITO CHEQUE " + std::to_string(n), std::to_string(n), g);
            } else if (kind < 78) {  // more transfers
                const bool in = pick(0, 1);
                const double x = cents_amount(500, 250000);
                const int64_t d = day_in(0, 2);
                add(true, in ? x : -x, d, in ? "Cobranza cliente" : "Pago servicios", "", g);
                bank_movement(in ? x : -x, d + pick(0, 2), in ? "CREDITO TRANSF" : "DEBITO DEBIN", "", g);
            } else if (kind < 86) {  // issued cheque not yet presented
                const int64_t n = next_cheque_++;
                add(true, -cents_amount(5000, 500000), day_in(), "Pago Ch. #" + std::to_string(n), std::to_string(n),
                    -1);
            } else if (kind < 92) {  // bank credit not yet booked
                bank_movement(cents_amount(1000, 300000), day_in(), "CREDITO VARIOS", "", -1);
            } else {  // ledger entry with a round amount matched in the same days
                const double x = round_amount();
                const int64_t d = day_in(0, 2);
                const bool in = pick(0, 1);
                add(true, in ? x : -x, d, in ? "Cobranza" : "Pago", "", g);
                bank_movement(in ? x : -x, d + pick(0, 2), in ? "CREDITO TRANSF" : "DEBITO TRANSF", "", g);
            }
        }
        // Recurring equal amounts: the same services every month, on about
        // the same day.
        for (int k = 0; k < 3; ++k) {
            static const double FEES[] = {85000.0, 132450.5, 47800.0};
            static const int DAYS[] = {4, 9, 19};
            const int64_t d = start + DAYS[k] + pick(-1, 1);
            const int64_t g = next_group_++;
            add(true, -FEES[k], d, "Abono servicio mensual", "", g);
            bank_movement(-FEES[k], d + pick(0, 2), "DEBITO AUTOMATICO SERVICIO", "", g);
        }
        // Monthly charges: commission and its VAT (one ledger entry for both),
        // and the two tax concepts (one ledger entry each), booked after the
        // month closes.
        const int64_t last = next - 1;
        const int64_t fee = next_group_++;
        const double commission = cents_amount(9000, 20000);
        const double vat = std::round(commission * 21.0) / 100.0;
        add(false, -commission, last, "COMISION MANTENIMIENTO CTA CTE", "", fee);
        add(false, -vat, last, "IVA 21% S/COMISION", "", fee);
        add(true, -(commission + vat), next + pick(2, 9), "Comisiones bancarias e IVA", "", fee);
        if (rich_) {  // the month's other charges, 3 to 7 concepts, one entry
            static const char* CHARGES[] = {"COMISION TRANSFERENCIAS", "IVA 21% S/COMISION TRANSF",
                                            "PERCEPCION IVA RG 2408", "COMISION CHEQUES DEPOSITADOS",
                                            "SELLOS PROVINCIA", "COMISION PAQUETE EMPRESA",
                                            "CARGO SEGURO CUENTA"};
            const int k = pick(3, 7);
            const int64_t charges = next_group_++;
            double total = 0;
            for (int i = 0; i < k; ++i) {
                const double x = cents_amount(150, 9000);
                total += x;
                add(false, -x, last - pick(0, 2), CHARGES[i], "", charges);
            }
            add(true, -total, next + pick(1, 8), "Gastos bancarios del mes", "", charges);
        }
    }
};

}  // namespace bench_month
