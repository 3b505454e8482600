// Movement records for engine tests: a small builder, and the records that
// the example ledger and bank statement workbooks give once prepared (the
// ledger's entry number "Asiento" as reference, the bank without one), or
// with "Nro_Comprobante" and "Referencia_Bancaria" chosen as references.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "reconciler/records.h"

namespace recon::testing_support {

// "2025-09-02" -> "02/09/2025"
inline std::string display_date(const std::string& iso) {
    // Works by position and expects the full ten characters; a text shorter than eight makes
    // substr throw.
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

// Fills identity, date, references and amounts. Concept, debe and haber are left to the caller, as
// is any match state.
inline MovementRecord make_record(const std::string& id, double amount,
                                  std::optional<std::string> date = std::nullopt,
                                  const std::string& ref = "", const std::string& ref_norm = "") {
    MovementRecord r;
    r.id = id;
    auto sep = id.find('_');
    // The row number is the part after the first underscore, so "A1_12" gives 12. An id without an
    // underscore gives 0, and one with no number after it makes stoll throw.
    r.row_index = sep == std::string::npos ? 0 : std::stoll(id.substr(sep + 1));
    r.date = std::move(date);
    // Reads the record's own date, since the parameter has just been moved from. Without a date
    // the display text stays unset.
    if (r.date) r.date_display = display_date(*r.date);
    r.ref = ref;
    r.ref_norm = ref_norm;
    r.amount = amount;
    // The magnitude is derived here so that it can't disagree with the signed amount.
    r.abs_amount = std::fabs(amount);
    return r;
}

// One ledger line, with either debe or haber at zero in each row of the table.
struct SampleLedgerRow {
    const char* date;  // YYYY-MM-DD
    const char* concept_text;
    const char* voucher;      // Nro_Comprobante
    // Written out by hand so that tests do not depend on the code that derives keys. In the table
    // "REC-901" goes with "901" and "AJ-01" with "1", without its leading zero.
    const char* voucher_key;  // its reference key
    double debe, haber;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
inline const std::vector<SampleLedgerRow>& sample_ledger_rows() {
    static const std::vector<SampleLedgerRow> rows = {
        {"2025-09-02", "Cobranza Factura A-0012 Cliente Orbez", "REC-901", "901", 450000.0, 0.0},
        {"2025-09-03", "Pago Proveedor Distribuidora Norte Ch. #4401", "4401", "4401", 0.0, 125000.0},
        {"2025-09-04", "Pago Proveedor Aceros SA Ch. #4402", "4402", "4402", 0.0, 89400.5},
        {"2025-09-05", "Transferencia Recibida Servicios Web", "TRF-8821", "8821", 320000.0, 0.0},
        {"2025-09-08", "Dep\u00f3sito Cheque Cartera #1201 (Lote)", "1201", "1201", 150000.0, 0.0},
        {"2025-09-08", "Dep\u00f3sito Cheque Cartera #1202 (Lote)", "1202", "1202", 250000.0, 0.0},
        {"2025-09-08", "Dep\u00f3sito Cheque Cartera #1203 (Lote)", "1203", "1203", 100000.0, 0.0},
        {"2025-09-10", "Pago Honorarios Profesionales Ch. #4403", "4403", "4403", 0.0, 75000.0},
        {"2025-09-12", "Pago Alquiler Oficinas Ch. #4404", "4404", "4404", 0.0, 620000.0},
        {"2025-09-15", "Cobranza Mostrador Efectivo/Chq", "REC-905", "905", 185200.0, 0.0},
        {"2025-09-18", "Pago Suministros Ch. #4405", "4405", "4405", 0.0, 43150.25},
        {"2025-09-22", "Cheque Emitido no presentado a\u00fan Ch. #4406", "4406", "4406", 0.0, 98000.0},
        {"2025-09-25", "Ajuste Contable Comisiones Pendientes", "AJ-01", "1", 0.0, 12500.0},
    };
    return rows;
}

// One statement line; the amount is signed, with money leaving the account negative.
struct SampleBankRow {
    const char* date;
    const char* reference;      // Referencia_Bancaria
    // Agrees with the ledger's voucher key where both sides name the same document, such as "901".
    // A reference without digits, such as "IMP-DEB", is its own key.
    const char* reference_key;  // its reference key
    const char* description;    // Descripcion_Movimiento
    double amount;
};

// Eleven rows in date order; like the ledger table, built once and shared by later calls.
inline const std::vector<SampleBankRow>& sample_bank_rows() {
    static const std::vector<SampleBankRow> rows = {
        {"2025-09-02", "REC-901", "901", "DEPOSITO EN EFECTIVO TICKET 7712", 450000.0},
        {"2025-09-04", "4401", "4401", "PAGO CHEQUE CAMARA 00004401", -125000.0},
        {"2025-09-05", "4402", "4402", "PAGO CHEQUE CLEARING 00004402", -89400.5},
        {"2025-09-05", "TRF-8821", "8821", "CREDITO TRANSFERENCIA INMEDIATA COELSA", 320000.0},
        {"2025-09-09", "DEP-LOTE-88", "88", "DEPOSITO TOTAL LOTE 3 VALORES (150k + 250k + 100k)", 500000.0},
        {"2025-09-11", "4403", "4403", "DEBITO CHEQUE 00004403", -75000.0},
        {"2025-09-14", "4404", "4404", "DEBITO CHEQUE 00004404", -620000.0},
        {"2025-09-16", "REC-905", "905", "DEPOSITO SUCURSAL TIK 9941", 185200.0},
        {"2025-09-19", "4405", "4405", "PAGO CHEQUE 00004405", -43150.25},
        {"2025-09-28", "IMP-DEB", "IMP-DEB", "IMPUESTO LEY 25413 DEB.CRED.", -8340.0},
        {"2025-09-30", "MANT-CTA", "MANT-CTA", "COMISION MANTENIMIENTO CUENTA CORRIENTE", -15600.0},
    };
    return rows;
}

// The ledger as loaded with the detected mapping: the entry numbers 101 to
// 113 are the references. With `voucher_refs`, "Nro_Comprobante" is.
inline RecordList sample_ledger(bool voucher_refs = false) {
    RecordList out;
    const auto& rows = sample_ledger_rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        // Runs from "101" for the first row to "113" for the last, following the position in the
        // table.
        std::string entry = std::to_string(101 + i);
        // Ids count from 1, from which make_record takes the row number. The amount is debit minus
        // credit, so payments come out negative. The choice of reference affects only the last two
        // arguments.
        MovementRecord r = voucher_refs
                               ? make_record("A1_" + std::to_string(i + 1), row.debe - row.haber, row.date,
                                             row.voucher, row.voucher_key)
                               : make_record("A1_" + std::to_string(i + 1), row.debe - row.haber, row.date,
                                             entry, entry);
        // The builder knows nothing of these three fields, so they are added afterwards. debe and
        // haber keep the unsigned column values behind the net amount.
        r.concept_ = row.concept_text;
        r.debe = row.debe;
        r.haber = row.haber;
        out.push_back(std::move(r));
    }
    return out;
}

// The bank statement as loaded: no reference column, the bank reference is
// the concept. With `bank_refs`, "Referencia_Bancaria" is the reference.
inline RecordList sample_bank(bool bank_refs = false) {
    RecordList out;
    const auto& rows = sample_bank_rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        // Without bank_refs both reference fields are empty strings. To compare references across
        // the two samples, set both this flag and voucher_refs; otherwise the ledger carries entry
        // numbers.
        MovementRecord r = bank_refs ? make_record("A2_" + std::to_string(i + 1), row.amount, row.date,
                                                   row.reference, row.reference_key)
                                     : make_record("A2_" + std::to_string(i + 1), row.amount, row.date);
        // The bank reference is the concept in both modes; the description is not carried into the
        // record.
        r.concept_ = row.reference;
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace recon::testing_support
