// Small statement and ledger sheets in the layouts real exports use (title
// blocks, blank rows under the header, balance and total lines, ledger
// blocks per account, debit/credit letters, year-less dates), written as
// .xlsx files by the tests themselves.
#pragma once

#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace movement_sheets {

// A cell to write: nothing, a number or a text.
struct W {
    enum Kind { none, number, text } kind = none;
    double n = 0;
    std::string s;
    W() = default;
    W(double v) : kind(number), n(v) {}
    W(int v) : kind(number), n(v) {}
    W(const char* v) : kind(text), s(v) {}
    W(std::string v) : kind(text), s(std::move(v)) {}
};
inline const W _;
using Rows = std::vector<std::vector<W>>;

// The rows as the bytes of a one-sheet .xlsx workbook, written under `dir`.
inline std::string xlsx_bytes(const Rows& rows, const std::filesystem::path& dir, const std::string& name = "hoja.xlsx") {
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / name;
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Movimientos");
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const W& w = rows[r][c];
            const auto row = static_cast<lxw_row_t>(r);
            const auto col = static_cast<lxw_col_t>(c);
            if (w.kind == W::number) worksheet_write_number(ws, row, col, w.n, nullptr);
            if (w.kind == W::text) worksheet_write_string(ws, row, col, w.s.c_str(), nullptr);
        }
    if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error("could not write " + path.string());
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A bank statement under a title block whose second line holds a header
// word ("Fecha de generación..."), with a blank row under the real header
// (sheet row 4), an opening balance line, five movements in "Débito" and
// "Crédito" whose "Saldo" runs oldest first, and a total line.
inline Rows statement_under_title_block() {
    return {
        {"Banco Ejemplo - Extracto de cuenta corriente"},
        {"Fecha de generación del informe: 13/11/2025"},
        {},
        {"Fecha", "Descripción", "Comprobante", "Débito", "Crédito", "Saldo"},
        {},
        {_, "Saldo anterior", _, _, _, 1000.0},
        {"01/09/2025", "Depósito en efectivo", _, _, 500.0, 1500.0},
        {"02/09/2025", "Pago cheque", 19237.0, 200.0, _, 1300.0},
        {"03/09/2025", "Transferencia recibida", _, _, 250.5, 1550.5},
        {"04/09/2025", "Pago cheque", 19238.0, 50.5, _, 1500.0},
        {"05/09/2025", "Comisión", _, 10.0, _, 1490.0},
        {_, "Total", _, 260.5, 750.5, _},
    };
}

// A ledger of two accounts, each a block with an opening balance line, its
// movements, a subtotal line and a blank separator row.
inline Rows ledger_in_account_blocks() {
    return {
        {"Fecha", "Asiento", "Concepto", "Debe", "Haber", "Saldo"},
        {_, _, "SALDO ANTERIOR DE LA CUENTA", _, _, 100.0},
        {"01/09/2025", 1, "Cobro factura 1", 50.0, _, 150.0},
        {"02/09/2025", 2, "Pago proveedor", _, 30.0, 120.0},
        {_, _, "Total cuenta 1.1.01", 50.0, 30.0, 120.0},
        {},
        {_, _, "Saldo anterior", _, _, 2000.0},
        {"03/09/2025", 3, "Depósito", 1000.0, _, 3000.0},
        {"04/09/2025", 4, "Extracción", _, 500.0, 2500.0},
        {"05/09/2025", 5, "Depósito", 25.0, _, 2525.0},
        {_, _, "Totales", 1025.0, 500.0, 2525.0},
    };
}

// A ledger of several accounts, each block opened by a line that only names
// the account: in the date column, as code and name in two cells, or in
// the concept column. A dated row without amounts stays a movement.
inline Rows ledger_with_account_headings() {
    return {
        {"Fecha", "Asiento", "Concepto", "Debe", "Haber", "Saldo"},
        {"1.1.01.02 Banco Nación cuenta corriente"},
        {_, _, "Saldo anterior", _, _, 100.0},
        {"01/09/2025", 1, "Cobro factura 1", 50.0, _, 150.0},
        {"02/09/2025", 2, "Pago proveedor", _, 30.0, 120.0},
        {"1.1.01.03", _, "Banco Galicia caja de ahorro"},
        {_, _, "Saldo anterior", _, _, 2000.0},
        {"03/09/2025", 3, "Depósito", 1000.0, _, 3000.0},
        {"04/09/2025", 4, "Anulado", _, _, _},
        {_, _, "Cuenta 1.1.01.04 - Caja chica"},
        {"05/09/2025", 5, "Reposición", 25.0, _, 25.0},
    };
}

// A converted statement: "Débito" already holds negative numbers beside a
// positive "Crédito"; the balance runs newest first.
inline Rows statement_with_negative_debits_newest_first() {
    return {
        {"Fecha", "Concepto", "Débito", "Crédito", "Saldo"},
        {"05/09/2025", "Comisión", -10.0, _, 1490.0},
        {"04/09/2025", "Pago", -50.5, _, 1500.0},
        {"03/09/2025", "Transferencia", _, 250.5, 1550.5},
        {"02/09/2025", "Pago cheque", -200.0, _, 1300.0},
        {"01/09/2025", "Depósito", _, 500.0, 1500.0},
    };
}

// One amount column whose sign a "D"/"C" column gives.
inline Rows statement_with_sign_letters() {
    return {
        {"Fecha", "Concepto", "Importe", "D/C"},
        {"01/09/2025", "Depósito", 500.0, "C"},
        {"02/09/2025", "Pago", 200.0, "D"},
        {"03/09/2025", "Transferencia", 250.5, "Cr"},
        {"04/09/2025", "Débito automático", 40.0, "Db"},
    };
}

// One amount column with debit/credit letters beside a running balance:
// on a statement the debits take money out of the balance, on a ledger's
// bank account the Debe adds to it.
inline Rows letters_with_balance(bool debit_adds) {
    const double d = debit_adds ? 1.0 : -1.0;
    return {
        {"Fecha", "Concepto", "Importe", "D/C", "Saldo"},
        {_, "Saldo anterior", _, _, 1000.0},
        {"01/09/2025", "Depósito", 500.0, "C", 1000.0 - d * 500.0},
        {"02/09/2025", "Pago", 200.0, "D", 1000.0 - d * 300.0},
        {"03/09/2025", "Débito automático", 40.0, "Db", 1000.0 - d * 260.0},
    };
}

// Dates written "dd/mm"; the title block names the period.
inline Rows yearless_dates_with_period() {
    return {
        {"Resumen de cuenta"},
        {"Período: 01/09/2024 al 30/09/2024"},
        {"Fecha", "Concepto", "Importe"},
        {"02/09", "Depósito", 500.0},
        {"15/09", "Pago", -200.0},
        {"29/02", "Ajuste", 10.0},
    };
}

// Dates written "dd/mm" on a statement whose period runs from December
// into January; `split` writes the period's words and dates in cells of
// their own.
inline Rows yearless_dates_over_new_year(bool split) {
    Rows rows = {{"Banco Ejemplo - Resumen de cuenta"}};
    if (split) rows.push_back({"Período", "15/12/2025", "al", "14/01/2026"});
    else rows.push_back({"PERIODO 15/12/2025 AL 14/01/2026"});
    rows.push_back({"Fecha", "Concepto", "Importe"});
    rows.push_back({"10/12", "Cheque depositado antes del período", 80.0});
    rows.push_back({"28/12", "Depósito", 500.0});
    rows.push_back({"31/12", "Comisión", -12.0});
    rows.push_back({"03/01", "Pago", -200.0});
    rows.push_back({"14/01", "Transferencia", 45.0});
    return rows;
}

// Dates written "dd/mm" and nothing in the sheet that names the year.
inline Rows yearless_dates_alone() {
    return {
        {"Fecha", "Concepto", "Importe"},
        {"02/09", "Depósito", 500.0},
        {"15/09", "Pago", -200.0},
    };
}

}  // namespace movement_sheets

namespace movement_sheets {

// A cheque column with blank cells, which the reading rules make a real
// column ("19237" reads 19237.0).
inline Rows cheques_with_blank_cells() {
    return {
        {"Fecha", "Concepto", "Cheque", "Importe"},
        {"01/09/2025", "Pago cheque", 19237, -200.0},
        {"02/09/2025", "Depósito", _, 500.0},
        {"03/09/2025", "Pago cheque", 237, -50.0},
    };
}

// "Precio" (a unit price) before the real "Importe", and an empty column
// named "Monto".
inline Rows price_before_amount() {
    return {
        {"Fecha", "Detalle", "Monto", "Precio", "Cantidad", "Importe"},
        {"01/09/2025", "Artículo A", _, 10.0, 3, 30.0},
        {"02/09/2025", "Artículo B", _, 2.5, 4, 10.0},
    };
}

}  // namespace movement_sheets
