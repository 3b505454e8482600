// Statement pages in the layouts banks and wallets print, for the PDF
// reader's tests and the upload tests: each reproduces one way of printing
// dates, amounts, columns, balances or sections. Helvetica 9 pt; amounts are
// right-aligned at the x given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/pdf_test_builder.h"

namespace statement_pdfs {

using pdftest::Page;
using pdftest::PageBuilder;

// Width of a text in Helvetica at `size` points (the characters amounts,
// markers and short words use).
inline double helvetica_width(std::string_view text, double size = 9) {
    double units = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') units += 556;
        else if (c == '.' || c == ',' || c == ' ') units += 278;
        else if (c == '-' || c == '(' || c == ')' || c == 'r') units += 333;
        else if (c == '$') units += 556;
        else if (c == 'D' || c == 'C') units += 722;
        else units += 556;
    }
    return units * size / 1000.0;
}

inline PageBuilder& right(PageBuilder& pb, double x_right, double baseline, std::string_view text) {
    return pb.text(x_right - helvetica_width(text), baseline, text);
}

// Lines written as single text runs from x = 40, one every 14 points.
inline Page plain_lines(const std::vector<std::string>& lines, double first = 80) {
    PageBuilder pb;
    for (size_t i = 0; i < lines.size(); ++i) pb.text(40, first + 14.0 * static_cast<double>(i), lines[i]);
    return pb.done();
}

inline Page zero_balance_debit() {
    return plain_lines({"Banco Ejemplo - Resumen de cuenta", "Saldo anterior 412.530,40",
                        "05/09/2025 PAGO TARJETA VISA -412.530,40 0,00",
                        "08/09/2025 TRANSFERENCIA RECIBIDA 1.000,00 1.000,00",
                        "09/09/2025 DEBITO AUTOMATICO -1.000,00 0,00"});
}

// The same with no opening balance: nothing before the first line tells
// which of its two amounts is the balance.
inline Page zero_balance_debit_first() {
    return plain_lines({"Banco Ejemplo - Resumen de cuenta", "05/09/2025 PAGO TARJETA VISA -412.530,40 0,00",
                        "08/09/2025 TRANSFERENCIA RECIBIDA 1.000,00 1.000,00",
                        "09/09/2025 DEBITO AUTOMATICO -1.000,00 0,00"});
}

inline Page point_decimals() {
    return plain_lines({"Estado de cuenta", "05/09/2025 Pago proveedor -45000.00 18342277.19",
                        "06/09/2025 Cobro cliente 1500.50 18343777.69"});
}

inline Page trailing_minus_and_millions() {
    return plain_lines({"Resumen de cuenta", "Saldo inicial 4000.000,00", "05/09/2025 Compra 6.227,00- 3993.773,00",
                        "06/09/2025 Deposito 133138.000,00 137131.773,00", "Saldo final 137131.773,00"});
}

inline Page year_less_dates() {
    return plain_lines({"Resumen de cuenta", "PERIODO 14/12/2025 AL 13/01/2026", "22/12 Compra supermercado -100,00",
                        "31/12 Acreditacion haberes 250,00", "05/01 Debito automatico -50,00"});
}

inline Page month_names_es() {
    return plain_lines({"Resumen de cuenta", "Período: 01/01/2026 al 28/02/2026", "02/ENE/2026 Transferencia 100,00",
                        "02-ene-26 Comision -20,00", "12 de febrero de 2026 Deposito 30,00",
                        "12 feb Debito -40,00"});
}

inline Page month_names_en() {
    return plain_lines({"Statement period 01/02/2026 to 28/02/2026", "12th Feb Deposit 1,234.56",
                        "1 February Card payment (7.50)"});
}

// English dates written month first, in the movements and in the period.
inline Page month_first_en() {
    return plain_lines({"Account statement", "Statement period Feb 1, 2026 to Feb 28, 2026",
                        "Feb 12, 2026 Card payment -45.10", "February 13, 2026 Deposit 1,500.00",
                        "Feb 14 Transfer fee (2.50)", "Feb. 20th, 2026 Refund 10.00"});
}

inline std::vector<Page> balance_in_page_headers() {
    return {plain_lines({"Banco Ejemplo", "Saldo : 10,000.00", "01/09/2025 Deposito 1,000.00",
                         "02/09/2025 Pago servicio -345.33"}),
            plain_lines({"Banco Ejemplo", "Saldo : 10,654.67", "03/09/2025 Transferencia 2,000.00",
                         "04/09/2025 Retiro -500.00", "Total debitos 845.33", "Saldo final 12,154.67"})};
}

// Balance lines that carry a date of their own, the opening one with a
// currency sign.
inline Page dated_balance_lines() {
    return plain_lines({"Resumen de cuenta", "31/08/2025 Saldo inicial $ 10.000,00", "01/09/2025 Deposito 1.000,00",
                        "02/09/2025 Pago servicio -345,33", "02/09/2025 Saldo al 02/09/2025 10.654,67"});
}

// A row of a Débitos / Créditos / Saldo table; a missing amount is null.
struct DebitCreditRow {
    const char* fecha;
    const char* concepto;
    const char* out;
    const char* in;
    const char* saldo;
};

// Columns: Fecha 40, Concepto 100, debit 330, credit 410, Saldo 490 (left
// out, with the opening balance, when `saldo` is false).
inline Page debit_credit_balance_columns(std::string_view debit, std::string_view credit, bool saldo = true) {
    PageBuilder pb;
    pb.text(40, 50, "Cuenta 123-456789/0");
    pb.text(40, 80, "Fecha").text(100, 80, "Concepto").text(330, 80, debit).text(410, 80, credit);
    if (saldo) {
        pb.text(490, 80, "Saldo");
        pb.text(100, 96, "SALDO ANTERIOR");
        right(pb, 515, 96, "1.000.000,00");
    }
    const DebitCreditRow rows[] = {{"01/09/2025", "PAGO TARJETA VISA", "412.530,40", nullptr, "587.469,60"},
                                   {"02/09/2025", "TRANSFERENCIA RECIBIDA", nullptr, "12.000,00", "599.469,60"},
                                   {"03/09/2025", "COMISION MANTENIMIENTO", "69,60", nullptr, "599.400,00"}};
    double y = 112;
    for (const DebitCreditRow& r : rows) {
        pb.text(40, y, r.fecha).text(100, y, r.concepto);
        if (r.out) right(pb, 365, y, r.out);
        if (r.in) right(pb, 450, y, r.in);
        if (saldo) right(pb, 515, y, r.saldo);
        y += 14;
    }
    return pb.done();
}

// One amount column (right edge 410) with a D/C marker at 420, Saldo at 490.
inline Page debit_credit_marker() {
    PageBuilder pb;
    pb.text(40, 80, "Fecha").text(100, 80, "Concepto").text(380, 80, "Importe").text(420, 80, "D/C").text(490, 80,
                                                                                                      "Saldo");
    pb.text(100, 96, "Saldo anterior");
    right(pb, 515, 96, "1.000,00");
    struct R {
        const char* fecha;
        const char* concepto;
        const char* importe;
        const char* marker;
        const char* saldo;
    } rows[] = {{"01/09/2025", "Compra", "250,00", "D", "750,00"},
                {"02/09/2025", "Deposito", "1.250,00", "C", "2.000,00"},
                {"03/09/2025", "Transferencia", "2.000,00", "D", "0,00"}};
    double y = 112;
    for (const R& r : rows) {
        pb.text(40, y, r.fecha).text(100, y, r.concepto).text(422, y, r.marker);
        right(pb, 410, y, r.importe);
        right(pb, 515, y, r.saldo);
        y += 14;
    }
    return pb.done();
}

// A Débitos / Créditos / Saldo table over three pages: the header on page
// 1, none on page 2 (its rows stand under page 1's columns; a debit there
// prints no balance), and the header back on page 3 at other positions.
inline std::vector<Page> columns_across_pages() {
    using R = DebitCreditRow;
    // x of Fecha, Concepto, debits, credits and Saldo; right edges of the three amounts.
    struct Layout {
        double fecha, concepto, debit, credit, saldo, debit_right, credit_right, saldo_right;
    };
    auto page = [](const Layout& at, bool header, const std::vector<R>& rows, const char* closing) {
        PageBuilder pb;
        pb.text(40, 40, "Banco Ejemplo S.A. - Resumen de cuenta");
        double y = 80;
        if (header) {
            pb.text(at.fecha, 64, "Fecha").text(at.concepto, 64, "Concepto").text(at.debit, 64, "Débitos");
            pb.text(at.credit, 64, "Créditos").text(at.saldo, 64, "Saldo");
        }
        for (const R& r : rows) {
            if (r.fecha) pb.text(at.fecha, y, r.fecha);
            pb.text(at.concepto, y, r.concepto);
            if (r.out) right(pb, at.debit_right, y, r.out);
            if (r.in) right(pb, at.credit_right, y, r.in);
            if (r.saldo) right(pb, at.saldo_right, y, r.saldo);
            y += 14;
        }
        if (closing) {
            pb.text(at.concepto, y, "SALDO FINAL");
            right(pb, at.saldo_right, y, closing);
        }
        return pb.done();
    };
    const Layout wide{40, 100, 330, 410, 490, 365, 450, 515};
    const Layout narrow{40, 90, 270, 350, 440, 305, 390, 475};
    return {page(wide, true,
                 {{nullptr, "SALDO ANTERIOR", nullptr, nullptr, "1.000.000,00"},
                  {"01/09/2025", "PAGO TARJETA VISA", "412.530,40", nullptr, "587.469,60"},
                  {"02/09/2025", "TRANSFERENCIA RECIBIDA", nullptr, "12.000,00", "599.469,60"}},
                 nullptr),
            page(wide, false,
                 {{"03/09/2025", "COMISION MANTENIMIENTO", "69,60", nullptr, nullptr},
                  {"03/09/2025", "IMPUESTO LEY 25413", "0,42", nullptr, "599.399,58"},
                  {"04/09/2025", "DEPOSITO EFECTIVO", nullptr, "5.000,00", "604.399,58"}},
                 nullptr),
            page(narrow, true,
                 {{"05/09/2025", "DEBITO AUTOMATICO", "4.399,58", nullptr, "600.000,00"},
                  {"06/09/2025", "ACREDITACION", nullptr, "250,00", "600.250,00"}},
                 "600.250,00")};
}

// Currency signs and codes before or after the amount, with the sign
// printed before the currency, after the amount or as parentheses.
inline Page currency_forms() {
    return plain_lines({"Resumen de cuenta", "01/09/2025 Compra en comercio -$ 12.340,00",
                        "02/09/2025 Transferencia recibida 1.500,00 EUR", "03/09/2025 Pago servicio -U$S 35,50",
                        "04/09/2025 Reintegro anulado (US$ 20,00)", "05/09/2025 Cuota $ 1.000,00-",
                        "06/09/2025 Deposito U$S 250,00"});
}

// Opening and closing balances that the movements read do not join: one
// is missing.
inline Page closing_balance_disagrees() {
    return plain_lines({"Resumen de cuenta", "Saldo anterior 1.000,00", "01/09/2025 Compra -100,00",
                        "02/09/2025 Deposito 50,00", "Saldo final 1.000,00"});
}

// One amount column and a "Db"/"Cr" marker column, no balance: only the
// marker gives the sign.
inline Page db_cr_marker_without_balance() {
    PageBuilder pb;
    pb.text(40, 80, "Fecha").text(100, 80, "Concepto").text(380, 80, "Importe").text(420, 80, "Db/Cr");
    struct R {
        const char* fecha;
        const char* concepto;
        const char* importe;
        const char* marker;
    } rows[] = {{"01/09/2025", "Compra", "250,00", "Db"},
                {"02/09/2025", "Deposito", "1.250,00", "Cr"},
                {"03/09/2025", "Transferencia", "2.000,00", "Db"}};
    double y = 96;
    for (const R& r : rows) {
        pb.text(40, y, r.fecha).text(100, y, r.concepto).text(422, y, r.marker);
        right(pb, 410, y, r.importe);
        y += 14;
    }
    return pb.done();
}

inline Page sign_from_balance() {
    return plain_lines({"Resumen", "Saldo anterior 1.000,00", "01/09/2025 Compra 100,00 900,00",
                        "02/09/2025 Deposito 300,00 1.200,00", "03/09/2025 Pago tarjeta 1.200,00 0,00"});
}

// Débitos, Créditos and Saldo as plain text, no header and no opening
// balance: read as a ledger's Debe and Haber, every sign comes out wrong.
inline Page debit_credit_without_header() {
    return plain_lines({"Resumen de cuenta", "01/09/2025 Compra 100,00 0,00 900,00",
                        "02/09/2025 Deposito 0,00 300,00 1.200,00", "03/09/2025 Pago 1.200,00 0,00 0,00"});
}

inline Page side_tables() {
    PageBuilder pb;
    pb.text(40, 80, "Fecha").text(100, 80, "Concepto").text(400, 80, "Importe");
    pb.text(40, 96, "01/09/2025").text(100, 96, "Comision");
    right(pb, 440, 96, "-150,00");
    pb.text(40, 110, "02/09/2025").text(100, 110, "Transferencia");
    right(pb, 440, 110, "2.000,00");
    // A credit facility and a tax summary.
    pb.text(40, 150, "Acuerdo").text(120, 150, "Límite").text(200, 150, "Tasa").text(260, 150, "Desde").text(330, 150,
                                                                                                          "Hasta");
    pb.text(40, 164, "Descubierto").text(120, 164, "100.000,00").text(200, 164, "55,00").text(260, 164, "01/09/2025")
        .text(330, 164, "30/09/2025");
    pb.text(40, 200, "Impuesto").text(120, 200, "Base").text(200, 200, "Alícuota").text(300, 200, "Importe");
    pb.text(40, 214, "IVA").text(120, 214, "1.000,00").text(200, 214, "21,00").text(300, 214, "210,00");
    pb.text(40, 228, "Percepción").text(120, 228, "1.000,00").text(200, 228, "3,00").text(300, 228, "30,00");
    return pb.done();
}

inline Page two_currencies() {
    return plain_lines({"Banco Ejemplo - Resumen", "Cuenta Corriente en Pesos", "01/09/2025 Cheque pagado -1.500,00",
                        "02/09/2025 Deposito 20.000,00", "Caja de Ahorro en Dólares",
                        "03/09/2025 Transferencia U$S 100,00", "04/09/2025 Comision USD -35,50"});
}

inline Page two_columns_per_page() {
    PageBuilder pb;
    pb.text(40, 50, "Movimientos del mes");
    struct Half {
        const char* fecha;
        const char* concepto;
        const char* importe;
    };
    const Half left[] = {{"01/09/2025", "Cafe", "-10,00"}, {"01/09/2025", "Taxi", "-20,00"},
                         {"02/09/2025", "Libros", "-40,00"}};
    const Half right_half[] = {{"01/09/2025", "Reintegro", "30,00"}, {"02/09/2025", "Cine", "-50,00"},
                               {"02/09/2025", "Venta", "60,00"}};
    for (int i = 0; i < 3; ++i) {
        double y = 80 + 14.0 * i;
        pb.text(40, y, left[i].fecha).text(100, y, left[i].concepto);
        right(pb, 260, y, left[i].importe);
        pb.text(320, y, right_half[i].fecha).text(380, y, right_half[i].concepto);
        right(pb, 540, y, right_half[i].importe);
    }
    return pb.done();
}

inline Page descriptions_above() {
    PageBuilder pb;
    pb.text(40, 60, "Billetera Ejemplo - Movimientos");
    struct M {
        double y;
        const char* above;
        const char* fecha;
        const char* importe;
        const char* below;
    } rows[] = {{110, "Transferencia recibida", "01/09/2025", "500,00", "de Ana Gomez"},
                {155, "Pago con QR", "02/09/2025", "-120,00", "Almacen Don Jose"},
                {200, "Recarga celular", "03/09/2025", "-80,00", "Linea 11-5555-0000"}};
    for (const M& m : rows) {
        pb.text(100, m.y - 10, m.above);
        pb.text(40, m.y, m.fecha);
        right(pb, 540, m.y, m.importe);
        pb.text(100, m.y + 10, m.below);
    }
    return pb.done();
}

// The bank's title and the column header on top of both pages, a footer
// at the bottom of each, and a description that runs over to page 2.
inline std::vector<Page> repeated_page_furniture() {
    auto page = [](int n, std::vector<std::string> lines) {
        PageBuilder pb;
        pb.text(40, 40, "Banco Ejemplo S.A. - CUIT 30-12345678-9");
        pb.text(40, 54, "Resumen de cuenta " + std::to_string(n) + "/2");
        pb.text(40, 70, "Fecha").text(100, 70, "Concepto").text(400, 70, "Importe");
        double y = 86;
        for (const std::string& l : lines) {
            size_t cut = l.rfind(' ');
            bool dated = l.size() > 10 && l[2] == '/';
            if (dated) {
                pb.text(40, y, l.substr(0, 10)).text(100, y, l.substr(11, cut - 11));
                right(pb, 440, y, l.substr(cut + 1));
            } else {
                pb.text(100, y, l);
            }
            y += 12;
        }
        pb.text(40, 800, "Hoja " + std::to_string(n) + " de 2");
        return pb.done();
    };
    return {page(1, {"01/09/2025 Transferencia 1.000,00", "02/09/2025 Pago proveedor -250,00", "Factura A 0001"}),
            page(2, {"Remito 0002", "03/09/2025 Comision -10,00"})};
}

// Three pages whose foot holds the bank's address and a legal note in words
// no list knows, at the same height on every page; the last movement of
// each page has a second description line.
inline std::vector<Page> footers_in_any_words() {
    auto page = [](std::vector<std::pair<std::string, std::string>> rows) {
        PageBuilder pb;
        pb.text(40, 40, "Fecha").text(100, 40, "Concepto").text(400, 40, "Importe");
        double y = 56;
        for (const auto& [line, more] : rows) {
            size_t cut = line.rfind(' ');
            pb.text(40, y, line.substr(0, 10)).text(100, y, line.substr(11, cut - 11));
            right(pb, 440, y, line.substr(cut + 1));
            y += 12;
            if (!more.empty()) {
                pb.text(100, y, more);
                y += 12;
            }
        }
        pb.text(40, 790, "Banco Ejemplo S.A. - Casa Central, Reconquista y Bartolome Mitre");
        pb.text(40, 802, "Los depositos cuentan con la garantia que fija la ley");
        return pb.done();
    };
    return {page({{"01/09/2025 Transferencia 1.000,00", ""}, {"02/09/2025 Pago -250,00", "Factura A 0001"}}),
            page({{"03/09/2025 Comision -10,00", ""}, {"04/09/2025 Deposito 500,00", "Cliente Gomez"}}),
            page({{"05/09/2025 Impuesto -1,20", "Ley 25413"}})};
}


// Dates whose day has no leading zero, right-aligned under "Fecha" (so
// "1/09/2023" starts one character later than "15/09/2023").
inline Page day_without_leading_zero() {
    PageBuilder pb;
    pb.text(40, 80, "Fecha").text(100, 80, "Concepto").text(380, 80, "Importe");
    const char* rows[][3] = {{"1/09/2023", "Deposito", "1.000,00"},
                             {"15/09/2023", "Comision", "-10,00"},
                             {"3/9/2023", "Transferencia", "250,00"}};
    double y = 96;
    for (const auto& r : rows) {
        right(pb, 88, y, r[0]);
        pb.text(100, y, r[1]);
        right(pb, 420, y, r[2]);
        y += 14;
    }
    return pb.done();
}

// Month abbreviations: "03-ABR" without a year, "03/Oct/2025" and the
// English "Jan-08-2023".
inline Page month_abbreviations() {
    return plain_lines({"Resumen de cuenta", "PERIODO 01/04/2023 AL 30/04/2023", "03-ABR Deposito 100,00",
                        "28-ABR Comision -1,50", "03/Oct/2025 Transferencia 20,00", "Jan-08-2023 Card payment -5,00"});
}

// Dates without a year in a statement whose period is a month's name: the
// period's last day stays in its year, "31/12" is the year before.
inline Page period_by_month_name() {
    return plain_lines({"Resumen de cuenta", "ENERO 2023", "31/12 Comision -1,00", "15/01 Deposito 500,00",
                        "31/01 Debito automatico -20,00"});
}

// The period printed after the table.
inline Page period_after_the_table() {
    return plain_lines({"Resumen de cuenta", "05/01 Deposito 500,00", "20/01 Comision -2,00",
                        "Período: Enero 2023"});
}

// A concept that holds a full date of its own.
inline Page concept_with_a_date() {
    return plain_lines({"Resumen de cuenta", "PERIODO 01/09/2025 AL 30/09/2025",
                        "05/09 PAGO FACTURA VTO 01/08/2025 1.000,00", "06/09 Comision -3,00"});
}

// Amounts below one without their zero.
inline Page amounts_below_one() {
    return plain_lines({"Resumen de cuenta", "01/09/2025 Intereses .02", "02/09/2025 Impuesto -.05",
                        "03/09/2025 Deposito 10,00"});
}

// Débitos and Créditos columns holding "$ 1.234,56" and "-$ 500,00" (a
// credit reversed), and a concept that ends in "-" beside a credit.
inline Page currency_signs_in_columns() {
    PageBuilder pb;
    pb.text(40, 80, "Fecha").text(100, 80, "Concepto").text(330, 80, "Débitos").text(410, 80, "Créditos");
    struct R {
        const char* fecha;
        const char* concepto;
        const char* out;
        const char* in;
    } rows[] = {{"01/09/2025", "Pago proveedor", "$ 1.234,56", nullptr},
                {"02/09/2025", "Reversa acreditacion", nullptr, "-$ 500,00"},
                {"03/09/2025", "TRANSF CUIT 20-12345678-", nullptr, "1.000,00"}};
    double y = 96;
    for (const R& r : rows) {
        pb.text(40, y, r.fecha).text(100, y, r.concepto);
        if (r.out) right(pb, 370, y, r.out);
        if (r.in) right(pb, 450, y, r.in);
        y += 14;
    }
    return pb.done();
}

// Debe / Haber / Saldo columns: a bank's statement (Haber is money in), or
// with `ledger` a company's ledger, whose balance rises with the Debe.
inline Page debe_haber_columns(bool ledger, bool saldo = true) {
    PageBuilder pb;
    pb.text(40, 50, ledger ? "Mayor de la cuenta 1.1.02 Banco" : "Banco Ejemplo - Resumen de cuenta");
    pb.text(40, 80, "Fecha").text(100, 80, "Concepto").text(330, 80, "Debe").text(410, 80, "Haber");
    if (saldo) {
        pb.text(490, 80, "Saldo");
        pb.text(100, 96, "SALDO ANTERIOR");
        right(pb, 515, 96, "1.000,00");
    }
    struct R {
        const char* fecha;
        const char* concepto;
        const char* debe;
        const char* haber;
        const char* saldo;
    } rows[] = {{"01/09/2025", "Deposito", nullptr, "500,00", ledger ? "500,00" : "1.500,00"},
                {"02/09/2025", "Comision", "10,00", nullptr, ledger ? "510,00" : "1.490,00"}};
    double y = 112;
    for (const R& r : rows) {
        pb.text(40, y, r.fecha).text(100, y, r.concepto);
        if (r.debe) right(pb, 355, y, r.debe);
        if (r.haber) right(pb, 435, y, r.haber);
        if (saldo) right(pb, 515, y, r.saldo);
        y += 14;
    }
    return pb.done();
}

// A value date ("dd-mm") printed between the amount and the balance.
inline Page value_date_column() {
    PageBuilder pb;
    pb.text(40, 80, "Fecha").text(100, 80, "Concepto").text(300, 80, "Importe").text(350, 80, "Fecha Valor")
        .text(450, 80, "Saldo");
    pb.text(100, 96, "Saldo anterior");
    right(pb, 480, 96, "5.000,00");
    const char* rows[][5] = {{"01/09/2025", "Transferencia", "1.000,00", "01-09", "6.000,00"},
                             {"02/09/2025", "Comision", "-10,00", "02-09", "5.990,00"},
                             {"03/09/2025", "Deposito", "10,00", "04-09", "6.000,00"}};
    double y = 112;
    for (const auto& r : rows) {
        pb.text(40, y, r[0]).text(100, y, r[1]);
        right(pb, 335, y, r[2]);
        pb.text(360, y, r[3]);
        right(pb, 480, y, r[4]);
        y += 14;
    }
    return pb.done();
}

// The date printed only on the day's first movement; the others open with
// "- " and carry their voucher, amount and balance.
inline Page date_once_a_day() {
    return plain_lines({"Resumen de cuenta", "Saldo anterior 1.000,00", "01/09/2025 Deposito 111 500,00 1.500,00",
                        "- Comision 112 -10,00 1.490,00", "- Impuesto 113 -0,06 1.489,94",
                        "02/09/2025 Transferencia 114 -89,94 1.400,00", "- Deposito 115 100,00 1.500,00"});
}

// The day's date on a line of its own above its movements, under a header
// that names no date column; with `twice`, two such tables side by side
// (the header printed twice on one line).
inline Page date_on_its_own_line(bool twice) {
    PageBuilder pb;
    pb.text(20, 40, "Banco Ejemplo - Movimientos");
    struct M {
        const char* fecha;  // a date line when not null
        const char* codigo;
        const char* concepto;
        const char* debito;
        const char* credito;
    };
    const std::vector<M> left = {{"01/09/2025", nullptr, nullptr, nullptr, nullptr},
                                 {nullptr, "101", "TRANSFERENCIA", nullptr, "1.000,00"},
                                 {nullptr, "102", "COMISION", "10,00", nullptr},
                                 {"02/09/2025", nullptr, nullptr, nullptr, nullptr},
                                 {nullptr, "103", "PAGO SERVICIO", "250,00", nullptr}};
    const std::vector<M> right_side = {{"03/09/2025", nullptr, nullptr, nullptr, nullptr},
                                       {nullptr, "104", "DEPOSITO", nullptr, "75,50"},
                                       {nullptr, "105", "IMPUESTO", "0,45", nullptr}};
    auto table = [&pb](double x, const std::vector<M>& rows) {
        pb.text(x, 64, "CODIGO").text(x + 45, 64, "CONCEPTO").text(x + 150, 64, "DEBITOS").text(x + 210, 64, "CREDITOS");
        double y = 80;
        for (const M& m : rows) {
            if (m.fecha) {
                pb.text(x, y, m.fecha);
            } else {
                pb.text(x, y, m.codigo).text(x + 45, y, m.concepto);
                if (m.debito) right(pb, x + 185, y, m.debito);
                if (m.credito) right(pb, x + 250, y, m.credito);
            }
            y += 14;
        }
    };
    table(20, left);
    if (twice) table(310, right_side);
    return pb.done();
}

// A movement whose date and concept close page 1 and whose amounts open
// page 2, under page 1's Débitos / Créditos / Saldo columns.
inline std::vector<Page> movement_across_a_page_break() {
    PageBuilder p1, p2;
    p1.text(40, 40, "Banco Ejemplo S.A. - Resumen de cuenta");
    p1.text(40, 64, "Fecha").text(100, 64, "Concepto").text(330, 64, "Débitos").text(410, 64, "Créditos")
        .text(490, 64, "Saldo");
    p1.text(100, 80, "SALDO ANTERIOR");
    right(p1, 515, 80, "5.000,00");
    p1.text(40, 94, "29/09/2025").text(100, 94, "COMISION");
    right(p1, 365, 94, "10,00");
    right(p1, 515, 94, "4.990,00");
    p1.text(40, 108, "30/09/2025").text(100, 108, "TRANSFERENCIA RECIBIDA");
    p2.text(40, 40, "Banco Ejemplo S.A. - Resumen de cuenta");
    right(p2, 450, 64, "5.010,00");
    right(p2, 515, 64, "10.000,00");
    p2.text(40, 78, "01/10/2025").text(100, 78, "DEBITO AUTOMATICO");
    right(p2, 365, 78, "100,00");
    right(p2, 515, 78, "9.900,00");
    return {p1.done(), p2.done()};
}

// An overdraft agreement's box above the movements, the agreement's line
// repeated on the page, and a tax's period line: no movements.
inline Page agreement_box_and_tax_period() {
    return plain_lines({"Banco Ejemplo - Cuenta Corriente", "Monto Asignado / Vencimiento Acuerdo / Promedio Utilizado / T.N.A",
                        "100.000,00 30/11/2025 25.000,00 0,00 1.250,00 45,00", "Fecha Concepto Importe",
                        "01/09/2025 Deposito 1.000,00", "Acuerdo: $ 4.000,00 Vencimiento 30/11/2025",
                        "02/09/2025 Comision -10,00",
                        "PERIODO 01/09/2025 AL 30/09/2025 TOTAL DEL IMPORTE DEBITADO 0,45"});
}

// Lists printed after the closing balance, with headers of their own that
// name a date and an amount.
inline Page annexes_after_the_closing_balance() {
    return plain_lines({"Resumen de cuenta", "Saldo anterior 500,00", "01/09/2025 Deposito 1.000,00",
                        "02/09/2025 Comision -10,00", "Saldo final 1.490,00", "Transferencias enviadas",
                        "Fecha Destinatario Importe", "03/09/2025 Juan Perez 100,00",
                        "Pagos directos realizados en el período", "Fecha Empresa Importe",
                        "04/09/2025 Servicio electrico 50,00"});
}

// A note printed up the left margin, across the rows.
inline Page text_up_the_margin() {
    PageBuilder pb;
    pb.text(60, 60, "Banco Ejemplo - Resumen de cuenta");
    pb.raw("BT /F1 7 Tf 0 1 -1 0 30 700 Tm (Original para el cliente 30-12345678-9 05/09/2025 1.000,00 "
           "Reconquista 123) Tj ET");
    const char* rows[][3] = {{"01/09/2025", "Deposito", "1.000,00"},
                             {"02/09/2025", "Comision", "-10,00"},
                             {"03/09/2025", "Transferencia", "250,00"}};
    double y = 120;
    for (const auto& r : rows) {
        pb.text(40, y, r[0]).text(100, y, r[1]);
        right(pb, 420, y, r[2]);
        y += 40;
    }
    return pb.done();
}

// A card summary of one line, then three accounts; the current account's
// balance closes.
inline Page card_summary_and_accounts() {
    return plain_lines({"Banco Ejemplo - Resumen consolidado", "Tarjeta de Credito Visa",
                        "05/09/2025 Consumos del periodo -12.345,67", "Caja de Ahorro en Dolares",
                        "03/09/2025 Transferencia U$S 100,00", "04/09/2025 Comision USD -2,50",
                        "Cuenta Corriente en Pesos", "Saldo anterior 1.000,00",
                        "01/09/2025 Deposito 500,00 1.500,00", "02/09/2025 Comision -10,00 1.490,00",
                        "Saldo final 1.490,00", "Caja de Ahorro en Pesos", "06/09/2025 Deposito 20,00"});
}

// A merchant's card settlement: sales, charges and the net paid into the
// bank on each payment date.
inline Page card_settlement() {
    return plain_lines({"Liquidación de ventas con tarjeta - Establecimiento 12345678", "Fecha de pago: 10/09/2025",
                        "01/09/2025 Cupon 0001 Venta 1.000,00", "02/09/2025 Cupon 0002 Venta 500,00",
                        "Arancel -22,50", "IVA s/arancel -4,73", "Retencion IIBB -15,00", "Neto a cobrar 1.457,77",
                        "Fecha de pago: 17/09/2025", "08/09/2025 Cupon 0003 Venta 200,00", "Arancel -3,00",
                        "Neto a cobrar 197,00"});
}

}  // namespace statement_pdfs
