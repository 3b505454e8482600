// The example ledger and bank statement as prepared movement records (with
// their original columns), and the matches that automatic reconciliation and
// the manual 3-to-1 group of the lot deposit leave on them: M-0001 to M-0008
// pairs, M-0009 three ledger cheques against one bank deposit.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "reconciler/records.h"

namespace recon::report_test {

// Cuts by fixed positions, so day and month need two digits each: "02/09/2025" becomes
// "2025-09-02". The text is not checked for being a date.
inline std::string iso_from_display(const std::string& d) {
    return d.substr(6, 4) + "-" + d.substr(3, 2) + "-" + d.substr(0, 2);
}

// Builds the 13 ledger records in table order, so that record n has the id A1_n and sits at index
// n - 1. reconcile_sample relies on this.
inline RecordList sample_ledger() {
    struct Row {
        const char* fecha;
        int64_t asiento;
        const char* concepto;
        const char* comprobante;
        double debe, haber;
    };
    static const Row rows[] = {
        {"02/09/2025", 101, "Cobranza Factura A-0012 Cliente Orbez", "REC-901", 450000.0, 0.0},
        {"03/09/2025", 102, "Pago Proveedor Distribuidora Norte Ch. #4401", "4401", 0.0, 125000.0},
        {"04/09/2025", 103, "Pago Proveedor Aceros SA Ch. #4402", "4402", 0.0, 89400.5},
        {"05/09/2025", 104, "Transferencia Recibida Servicios Web", "TRF-8821", 320000.0, 0.0},
        {"08/09/2025", 105, "Dep\u00f3sito Cheque Cartera #1201 (Lote)", "1201", 150000.0, 0.0},
        {"08/09/2025", 106, "Dep\u00f3sito Cheque Cartera #1202 (Lote)", "1202", 250000.0, 0.0},
        {"08/09/2025", 107, "Dep\u00f3sito Cheque Cartera #1203 (Lote)", "1203", 100000.0, 0.0},
        {"10/09/2025", 108, "Pago Honorarios Profesionales Ch. #4403", "4403", 0.0, 75000.0},
        {"12/09/2025", 109, "Pago Alquiler Oficinas Ch. #4404", "4404", 0.0, 620000.0},
        {"15/09/2025", 110, "Cobranza Mostrador Efectivo/Chq", "REC-905", 185200.0, 0.0},
        {"18/09/2025", 111, "Pago Suministros Ch. #4405", "4405", 0.0, 43150.25},
        {"22/09/2025", 112, "Cheque Emitido no presentado a\u00fan Ch. #4406", "4406", 0.0, 98000.0},
        {"25/09/2025", 113, "Ajuste Contable Comisiones Pendientes", "AJ-01", 0.0, 12500.0},
    };
    // One immutable column list is shared by all records of this ledger. Its order must be that of
    // original_values below.
    auto columns = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"Fecha", "Asiento", "Concepto", "Nro_Comprobante", "Debe", "Haber"});
    RecordList out;
    int64_t n = 0;
    for (const Row& row : rows) {
        MovementRecord r;
        // Numbering starts at 1, and the increment comes before the id is built so that both use
        // the same number.
        r.row_index = ++n;
        r.id = "A1_" + std::to_string(n);
        r.date = iso_from_display(row.fecha);
        r.date_display = row.fecha;
        r.concept_ = row.concepto;
        // The entry number serves as the reference, and being plain digits it is also used as the
        // normalised form. The voucher number is kept only among the original values.
        r.ref = std::to_string(row.asiento);
        r.ref_norm = r.ref;
        r.debe = row.debe;
        r.haber = row.haber;
        // Debits count as positive and credits as negative: the second row gives 0.0 - 125000.0 =
        // -125000.0.
        r.amount = row.debe - row.haber;
        // Magnitudes are kept beside the signed amounts. Over these rows they add up to
        // 2518250.75, while the signed amounts net to 392149.25.
        r.abs_amount = std::fabs(r.amount);
        // Six names go with the six values assigned next. The debit values in the table are whole,
        // so turning them into integers loses nothing; the credits include 89400.5 and have to
        // stay reals.
        r.original_columns = columns;
        // "Asiento" and "Debe" read back as integer columns, "Haber" as reals.
        r.original_values = {std::string(row.fecha), row.asiento, std::string(row.concepto),
                             std::string(row.comprobante), static_cast<int64_t>(row.debe), row.haber};
        out.push_back(std::move(r));
    }
    return out;
}

// Builds the 11 bank records, ids A2_1 to A2_11, in table order. The statement has one signed
// amount column, so debe and haber are not set here.
inline RecordList sample_bank() {
    struct Row {
        const char* fecha;
        const char* referencia;
        const char* descripcion;
        double importe;
    };
    static const Row rows[] = {
        {"02/09/2025", "REC-901", "DEPOSITO EN EFECTIVO TICKET 7712", 450000.0},
        {"04/09/2025", "4401", "PAGO CHEQUE CAMARA 00004401", -125000.0},
        {"05/09/2025", "4402", "PAGO CHEQUE CLEARING 00004402", -89400.5},
        {"05/09/2025", "TRF-8821", "CREDITO TRANSFERENCIA INMEDIATA COELSA", 320000.0},
        {"09/09/2025", "DEP-LOTE-88", "DEPOSITO TOTAL LOTE 3 VALORES (150k + 250k + 100k)", 500000.0},
        {"11/09/2025", "4403", "DEBITO CHEQUE 00004403", -75000.0},
        {"14/09/2025", "4404", "DEBITO CHEQUE 00004404", -620000.0},
        {"16/09/2025", "REC-905", "DEPOSITO SUCURSAL TIK 9941", 185200.0},
        {"19/09/2025", "4405", "PAGO CHEQUE 00004405", -43150.25},
        {"28/09/2025", "IMP-DEB", "IMPUESTO LEY 25413 DEB.CRED.", -8340.0},
        {"30/09/2025", "MANT-CTA", "COMISION MANTENIMIENTO CUENTA CORRIENTE", -15600.0},
    };
    auto columns = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{
        "Fecha_Operacion", "Referencia_Bancaria", "Descripcion_Movimiento", "Importe"});
    RecordList out;
    int64_t n = 0;
    for (const Row& row : rows) {
        MovementRecord r;
        r.row_index = ++n;
        r.id = "A2_" + std::to_string(n);
        r.date = iso_from_display(row.fecha);
        r.date_display = row.fecha;
        // The bank reference becomes the concept and ref is left unset; the longer description
        // survives only in the original values.
        r.concept_ = row.referencia;
        r.amount = row.importe;
        r.abs_amount = std::fabs(row.importe);
        r.original_columns = columns;
        r.original_values = {std::string(row.fecha), std::string(row.referencia), std::string(row.descripcion),
                             row.importe};
        out.push_back(std::move(r));
    }
    return out;
}

// Makes a record look matched, replacing any earlier partners. It changes one side only, so the
// caller has to call it for each record of the group for the links to be mutual.
inline void set_match(MovementRecord& r, const std::string& id, std::vector<std::string> partners,
                      const std::string& notes) {
    r.status = STATUS_MATCHED;
    r.match_id = id;
    r.matched_with.clear();
    for (auto& p : partners) r.matched_with.emplace_back(p);
    r.match_notes = notes;
}

// Automatic reconciliation (tolerance 3 days) followed by the manual group.
inline void reconcile_sample(RecordList& ledger, RecordList& bank) {
    // Both numbers are 1-based and equal the suffix of the record ids, so {8, 6} means A1_8 with
    // A2_6.
    struct Pair {
        int ledger, bank;
        const char* notes;
    };
    // The order sets the identifiers: {8, 6} is the fifth entry and becomes M-0005. The notes show
    // magnitudes and the days between the two dates, for example 12 to 14 September for {9, 7}.
    // Ledger rows 12 and 13 and bank rows 10 and 11 appear nowhere and stay pending.
    static const Pair pairs[] = {
        {1, 1, "Coincidencia por Importe ($450,000.00) (misma fecha)"},
        {2, 2, "Coincidencia por Importe ($125,000.00) (dif. fecha: 1 d\u00edas)"},
        {3, 3, "Coincidencia por Importe ($89,400.50) (dif. fecha: 1 d\u00edas)"},
        {4, 4, "Coincidencia por Importe ($320,000.00) (misma fecha)"},
        {8, 6, "Coincidencia por Importe ($75,000.00) (dif. fecha: 1 d\u00edas)"},
        {9, 7, "Coincidencia por Importe ($620,000.00) (dif. fecha: 2 d\u00edas)"},
        {10, 8, "Coincidencia por Importe ($185,200.00) (dif. fecha: 1 d\u00edas)"},
        {11, 9, "Coincidencia por Importe ($43,150.25) (dif. fecha: 1 d\u00edas)"},
    };
    int64_t number = 0;
    for (const Pair& p : pairs) {
        const std::string id = format_match_id(++number);
        // References, so that the changes reach the caller's lists. The index is not checked: the
        // lists must be the complete samples in their original order.
        MovementRecord& a = ledger[static_cast<size_t>(p.ledger - 1)];
        MovementRecord& b = bank[static_cast<size_t>(p.bank - 1)];
        // Each side names the other as its partner, under the same identifier and note.
        set_match(a, id, {b.id}, p.notes);
        set_match(b, id, {a.id}, p.notes);
    }
    const std::string manual = "Conciliaci\u00f3n manual de grupo (3 a 1 partidas)";
    // The three cheques of 150000, 250000 and 100000 make up the deposit of 500000. Each names
    // only the deposit as partner, not the other two cheques.
    for (int i : {5, 6, 7}) set_match(ledger[static_cast<size_t>(i - 1)], "M-0009", {"A2_5"}, manual);
    // Index 4 is A2_5, the lot deposit, which lists all three cheques.
    set_match(bank[4], "M-0009", {"A1_5", "A1_6", "A1_7"}, manual);
}

}  // namespace recon::report_test
