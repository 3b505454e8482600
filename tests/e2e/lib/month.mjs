// A generated month of a company's bank account, written as a ledger and a
// bank statement workbook: transfers that pair one to one, lot deposits of
// several cheques, card settlements paid out in parts, a tax line per bank
// debit with one ledger entry for the month, a commission and its VAT with
// one ledger entry, a deposit that two pairs of lines add up to (ambiguous),
// a card settlement booked gross with its fees (a signed group), and a few
// truly pending items. Amounts carry cents so
// that sums do not meet by chance.

import { buildXlsx } from './xlsx.mjs';

function lcg(seed) {
  let x = seed >>> 0;
  return () => {
    x = (Math.imul(x, 1664525) + 1013904223) >>> 0;
    return x / 2 ** 32;
  };
}

const date = (day, month = 9) => `${String(day).padStart(2, '0')}/${String(month).padStart(2, '0')}/2025`;
const cents = (x) => Math.round(x * 100) / 100;

export function generatedMonth(seed = 7) {
  const rnd = lcg(seed);
  const amount = (lo, hi) => cents(lo + rnd() * (hi - lo));
  const ledger = [['Fecha', 'Comprobante', 'Concepto', 'Debe', 'Haber']];
  const bank = [['Fecha', 'Concepto', 'Importe']];
  const taxes = [];
  let voucher = 100;
  const book = (day, concept, debe, haber, month = 9) => ledger.push([date(day, month), `C-${voucher++}`, concept, debe, haber]);
  const bankLine = (day, concept, x) => {
    bank.push([date(day), concept, x]);
    if (x < 0) {
      const tax = cents(Math.round(-x * 0.6) / 100);
      bank.push([date(day), 'IMP LEY 25413 DEB 0,6%', -tax]);
      taxes.push(tax);
    }
  };
  // Transfers paired one to one.
  for (let i = 0; i < 8; i++) {
    const x = amount(1000, 90000);
    const day = 2 + i * 3;
    if (i % 2) { book(day, `Pago proveedor ${i}`, 0, x); bankLine(day + 1, 'DEBITO TRANSF HB', -x); }
    else { book(day, `Cobranza cliente ${i}`, x, 0); bankLine(day, 'CREDITO TRANSF INMEDIATA', x); }
  }
  const expected = { combinations: 0, monthly: 0 };
  // Lot deposits of 2 to 4 cheques.
  for (const [day, parts] of [[5, 3], [14, 2], [23, 4]]) {
    let total = 0;
    for (let k = 0; k < parts; k++) {
      const x = amount(5000, 150000);
      total = cents(total + x);
      book(day - 1, `Depósito cheque cartera #${1200 + voucher}`, x, 0);
    }
    bankLine(day, `DEPOSITO ${parts} VALORES`, total);
    expected.combinations++;
  }
  // Card settlements paid out in parts.
  for (const [day, parts] of [[8, 3], [19, 2]]) {
    const payouts = Array.from({ length: parts }, () => amount(20000, 200000));
    book(day, 'Liquidación ventas tarjeta', cents(payouts.reduce((a, b) => a + b, 0)), 0);
    payouts.forEach((x, k) => bankLine(day + 1 + k, 'ACRED LIQ TARJETA', x));
    expected.combinations++;
  }
  // A deposit of two cheques that two pairs of ledger lines add up to: both
  // offered, neither unique.
  for (const x of [100.11, 200.22, 150.16, 150.17]) book(11, 'Depósito cheque suelto', x, 0);
  bankLine(12, 'DEPOSITO 2 VALORES', 300.33);
  expected.ambiguous = 2;
  // A card settlement booked gross with its fees under one lot number, one
  // net credit in the bank: a signed group.
  ledger.push([date(16), 'L-55501', 'Liquidación Visa lote 55501', 1000, 0]);
  ledger.push([date(16), 'L-55501', 'Arancel, IVA y retenciones lote 55501', 0, 35.5]);
  bankLine(17, 'ACRED LIQ VISA', 964.5);
  expected.signed = 1;
  // Commission and its VAT, one ledger entry in the next month.
  const commission = amount(9000, 20000);
  const vat = cents(commission * 0.21);
  bank.push([date(30), 'COMISION MANTENIMIENTO CTA CTE', -commission]);
  bank.push([date(30), 'IVA 21% S/COMISION', -vat]);
  book(8, 'Comisiones bancarias e IVA septiembre', 0, cents(commission + vat), 10);
  expected.monthly++;
  // The month's tax on debits, one ledger entry in the next month.
  book(3, 'Impuesto ley 25413 septiembre', 0, cents(taxes.reduce((a, b) => a + b, 0)), 10);
  expected.monthly++;
  // Truly pending: a cheque not yet presented, a credit not yet booked.
  book(27, 'Cheque emitido no presentado', 0, 98000.37);
  bank.push([date(29), 'CREDITO VARIOS', 1234.56]);
  return {
    ledger: buildXlsx([{ name: 'Mayor', rows: ledger }]),
    bank: buildXlsx([{ name: 'Extracto', rows: bank }]),
    ledgerRows: ledger.length - 1,
    bankRows: bank.length - 1,
    expected,
  };
}
