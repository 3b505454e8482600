// Building cell tables in tests, and the two example tables (ledger and bank
// statement) with the column kinds the workbook reading rules give them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reconciler/cell_table.h"

namespace recon::testing {

// One column of a test table. A row exists only by position: value i of each column belongs to row
// i, so the lists of one table need equal lengths and the same order.
struct TestColumn {
    std::string name;
    ColumnKind kind;
    std::vector<CellValue> values;
};

// Takes the columns by value so that their names and values can be moved on into the table. They
// are added in the order given, which becomes the column order.
inline CellTable make_table(std::vector<TestColumn> columns) {
    CellTable t;
    for (auto& c : columns) t.add_column(std::move(c.name), c.kind, std::move(c.values));
    return t;
}

// The explicit std::string selects the text alternative of the variant. A bare const char* would
// leave the choice to the variant's converting constructor, which under older language rules could
// take the pointer for a bool.
inline std::vector<CellValue> texts(std::initializer_list<const char*> items) {
    std::vector<CellValue> out;
    for (const char* s : items) out.emplace_back(std::string(s));
    return out;
}

// The int64_t element type makes each cell an integer one, so 0 here differs from the 0.0 that
// reals() stores.
inline std::vector<CellValue> integers(std::initializer_list<int64_t> items) {
    std::vector<CellValue> out;
    for (int64_t v : items) out.emplace_back(v);
    return out;
}

// Whole amounts such as 125000.0 stay doubles too, as a column of kind real needs.
inline std::vector<CellValue> reals(std::initializer_list<double> items) {
    std::vector<CellValue> out;
    for (double v : items) out.emplace_back(v);
    return out;
}

// The example ledger: dates and references are texts, "Asiento" and "Debe"
// hold whole numbers only (integer columns), "Haber" holds 89400.5 and
// 43150.25 (a real column).
inline CellTable sample_ledger_table() {
    // Thirteen rows, read across the lists. Each has an amount in either "Debe" or "Haber" and
    // zero in the other. Rows 5 to 7 are the cheques of one lot: 150000 + 250000 + 100000 =
    // 500000, the single deposit in row 5 of the bank table. Rows 12 and 13 have no counterpart in
    // the bank table. "4401" and its like are texts although they look like numbers.
    return make_table({
        {"Fecha", ColumnKind::mixed,
         texts({"02/09/2025", "03/09/2025", "04/09/2025", "05/09/2025", "08/09/2025", "08/09/2025", "08/09/2025",
                "10/09/2025", "12/09/2025", "15/09/2025", "18/09/2025", "22/09/2025", "25/09/2025"})},
        {"Asiento", ColumnKind::integer,
         integers({101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113})},
        {"Concepto", ColumnKind::mixed,
         texts({"Cobranza Factura A-0012 Cliente Orbez", "Pago Proveedor Distribuidora Norte Ch. #4401",
                "Pago Proveedor Aceros SA Ch. #4402", "Transferencia Recibida Servicios Web",
                "Depósito Cheque Cartera #1201 (Lote)", "Depósito Cheque Cartera #1202 (Lote)",
                "Depósito Cheque Cartera #1203 (Lote)", "Pago Honorarios Profesionales Ch. #4403",
                "Pago Alquiler Oficinas Ch. #4404", "Cobranza Mostrador Efectivo/Chq",
                "Pago Suministros Ch. #4405", "Cheque Emitido no presentado aún Ch. #4406",
                "Ajuste Contable Comisiones Pendientes"})},
        {"Nro_Comprobante", ColumnKind::mixed,
         texts({"REC-901", "4401", "4402", "TRF-8821", "1201", "1202", "1203", "4403", "4404", "REC-905", "4405",
                "4406", "AJ-01"})},
        {"Debe", ColumnKind::integer,
         integers({450000, 0, 0, 320000, 150000, 250000, 100000, 0, 0, 185200, 0, 0, 0})},
        {"Haber", ColumnKind::real,
         reals({0.0, 125000.0, 89400.5, 0.0, 0.0, 0.0, 0.0, 75000.0, 620000.0, 0.0, 43150.25, 98000.0, 12500.0})},
    });
}

// The example bank statement: three text columns and a real "Importe".
inline CellTable sample_bank_table() {
    // Eleven rows. The sign carries the direction, so a ledger row compares as "Debe" minus
    // "Haber": 125000 in "Haber" meets -125000 here. The last two rows, -8340 and -15600, have no
    // counterpart in the ledger. Changing an amount or a date here means checking the ledger table
    // too.
    return make_table({
        {"Fecha_Operacion", ColumnKind::mixed,
         texts({"02/09/2025", "04/09/2025", "05/09/2025", "05/09/2025", "09/09/2025", "11/09/2025", "14/09/2025",
                "16/09/2025", "19/09/2025", "28/09/2025", "30/09/2025"})},
        {"Referencia_Bancaria", ColumnKind::mixed,
         texts({"REC-901", "4401", "4402", "TRF-8821", "DEP-LOTE-88", "4403", "4404", "REC-905", "4405", "IMP-DEB",
                "MANT-CTA"})},
        {"Descripcion_Movimiento", ColumnKind::mixed,
         texts({"DEPOSITO EN EFECTIVO TICKET 7712", "PAGO CHEQUE CAMARA 00004401", "PAGO CHEQUE CLEARING 00004402",
                "CREDITO TRANSFERENCIA INMEDIATA COELSA", "DEPOSITO TOTAL LOTE 3 VALORES (150k + 250k + 100k)",
                "DEBITO CHEQUE 00004403", "DEBITO CHEQUE 00004404", "DEPOSITO SUCURSAL TIK 9941",
                "PAGO CHEQUE 00004405", "IMPUESTO LEY 25413 DEB.CRED.", "COMISION MANTENIMIENTO CUENTA CORRIENTE"})},
        {"Importe", ColumnKind::real,
         reals({450000.0, -125000.0, -89400.5, 320000.0, 500000.0, -75000.0, -620000.0, 185200.0, -43150.25, -8340.0,
                -15600.0})},
    });
}

}  // namespace recon::testing
