// The example ledger and bank statement in the forms the tests need: as cell
// tables with the column kinds the workbook reading rules give them, and as
// prepared movement records (with their original columns), plus the matches
// that automatic reconciliation and the manual 3-to-1 group of the lot deposit
// leave on them. One set of rows feeds every form. Also small builders for
// tables and records.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "intake/records.h"
#include "workbook/cell_table.h"

namespace recon::testing {

// ---- building tables ----

struct TestColumn {
    std::string name;
    ColumnKind kind;
    std::vector<CellValue> values;
};

inline CellTable make_table(std::vector<TestColumn> columns) {
    CellTable t;
    for (auto& c : columns) t.add_column(std::move(c.name), c.kind, std::move(c.values));
    return t;
}

inline std::vector<CellValue> texts(std::initializer_list<const char*> items) {
    std::vector<CellValue> out;
    for (const char* s : items) out.emplace_back(std::string(s));
    return out;
}

inline std::vector<CellValue> integers(std::initializer_list<int64_t> items) {
    std::vector<CellValue> out;
    for (int64_t v : items) out.emplace_back(v);
    return out;
}

inline std::vector<CellValue> reals(std::initializer_list<double> items) {
    std::vector<CellValue> out;
    for (double v : items) out.emplace_back(v);
    return out;
}

// ---- building records ----

// "2025-09-02" -> "02/09/2025"
inline std::string display_date(const std::string& iso) {
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

inline MovementRecord make_record(const std::string& id, double amount,
                                  std::optional<std::string> date = std::nullopt,
                                  const std::string& ref = "", const std::string& ref_norm = "") {
    MovementRecord r;
    r.id = id;
    auto sep = id.find('_');
    r.row_index = sep == std::string::npos ? 0 : std::stoll(id.substr(sep + 1));
    r.date = std::move(date);
    if (r.date) r.date_display = display_date(*r.date);
    r.ref = ref;
    r.ref_norm = ref_norm;
    r.amount = amount;
    r.abs_amount = std::fabs(amount);
    return r;
}

inline void set_match(MovementRecord& r, const std::string& id, std::vector<std::string> partners,
                      const std::string& notes) {
    r.status = STATUS_MATCHED;
    r.match_id = id;
    r.matched_with.clear();
    for (auto& p : partners) r.matched_with.emplace_back(p);
    r.match_notes = notes;
}

// ---- the example pair ----

struct SampleLedgerRow {
    const char* date;  // YYYY-MM-DD
    const char* concept_text;
    const char* voucher;      // Nro_Comprobante
    const char* voucher_key;  // its reference key
    double debe, haber;
};

// The ledger's entry numbers "Asiento" run from 101 in row order.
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

struct SampleBankRow {
    const char* date;
    const char* reference;      // Referencia_Bancaria
    const char* reference_key;  // its reference key
    const char* description;    // Descripcion_Movimiento
    double amount;
};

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

// The example ledger as read: dates and references are texts, "Asiento" and
// "Debe" hold whole numbers only (integer columns), "Haber" holds 89400.5 and
// 43150.25 (a real column).
inline CellTable sample_ledger_table() {
    std::vector<CellValue> fecha, asiento, concepto, comprobante, debe, haber;
    int64_t entry = 100;
    for (const auto& row : sample_ledger_rows()) {
        fecha.emplace_back(display_date(row.date));
        asiento.emplace_back(++entry);
        concepto.emplace_back(std::string(row.concept_text));
        comprobante.emplace_back(std::string(row.voucher));
        debe.emplace_back(static_cast<int64_t>(row.debe));
        haber.emplace_back(row.haber);
    }
    return make_table({
        {"Fecha", ColumnKind::mixed, std::move(fecha)},
        {"Asiento", ColumnKind::integer, std::move(asiento)},
        {"Concepto", ColumnKind::mixed, std::move(concepto)},
        {"Nro_Comprobante", ColumnKind::mixed, std::move(comprobante)},
        {"Debe", ColumnKind::integer, std::move(debe)},
        {"Haber", ColumnKind::real, std::move(haber)},
    });
}

// The example bank statement as read: three text columns and a real "Importe".
inline CellTable sample_bank_table() {
    std::vector<CellValue> fecha, referencia, descripcion, importe;
    for (const auto& row : sample_bank_rows()) {
        fecha.emplace_back(display_date(row.date));
        referencia.emplace_back(std::string(row.reference));
        descripcion.emplace_back(std::string(row.description));
        importe.emplace_back(row.amount);
    }
    return make_table({
        {"Fecha_Operacion", ColumnKind::mixed, std::move(fecha)},
        {"Referencia_Bancaria", ColumnKind::mixed, std::move(referencia)},
        {"Descripcion_Movimiento", ColumnKind::mixed, std::move(descripcion)},
        {"Importe", ColumnKind::real, std::move(importe)},
    });
}

// The ledger as loaded with the detected mapping: the entry numbers 101 to
// 113 are the references. With `voucher_refs`, "Nro_Comprobante" is. Their
// original data is their row of sample_ledger_table().
inline RecordList sample_ledger(bool voucher_refs = false) {
    RecordList out;
    const auto& rows = sample_ledger_rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const int64_t asiento = 101 + static_cast<int64_t>(i);
        const std::string entry = std::to_string(asiento);
        MovementRecord r = voucher_refs
                               ? make_record("A1_" + std::to_string(i + 1), row.debe - row.haber, row.date,
                                             row.voucher, row.voucher_key)
                               : make_record("A1_" + std::to_string(i + 1), row.debe - row.haber, row.date,
                                             entry, entry);
        r.concept_ = row.concept_text;
        r.debe = row.debe;
        r.haber = row.haber;
        out.push_back(std::move(r));
    }
    return out;
}

// The bank statement as loaded: no reference column, the bank reference is
// the concept. With `bank_refs`, "Referencia_Bancaria" is the reference.
// Their original data is their row of sample_bank_table().
inline RecordList sample_bank(bool bank_refs = false) {
    RecordList out;
    const auto& rows = sample_bank_rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        MovementRecord r = bank_refs ? make_record("A2_" + std::to_string(i + 1), row.amount, row.date,
                                                   row.reference, row.reference_key)
                                     : make_record("A2_" + std::to_string(i + 1), row.amount, row.date);
        r.concept_ = row.reference;
        out.push_back(std::move(r));
    }
    return out;
}

// Automatic reconciliation (tolerance 3 days) followed by the manual group:
// M-0001 to M-0008 pairs, M-0009 three ledger cheques against one deposit.
inline void reconcile_sample(RecordList& ledger, RecordList& bank) {
    struct Pair {
        int ledger, bank;
        const char* notes;
    };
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
        MovementRecord& a = ledger[static_cast<size_t>(p.ledger - 1)];
        MovementRecord& b = bank[static_cast<size_t>(p.bank - 1)];
        set_match(a, id, {b.id}, p.notes);
        set_match(b, id, {a.id}, p.notes);
    }
    const std::string manual = "Conciliaci\u00f3n manual de grupo (3 a 1 partidas)";
    for (int i : {5, 6, 7}) set_match(ledger[static_cast<size_t>(i - 1)], "M-0009", {"A2_5"}, manual);
    set_match(bank[4], "M-0009", {"A1_5", "A1_6", "A1_7"}, manual);
}

}  // namespace recon::testing
