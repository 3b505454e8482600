// The printable summary: the figures of both windows and the pending
// movements of each, laid out for paper. The browser's own print (the
// "Imprimir" button or Ctrl+P) prints this instead of the working screen.

import { formatCount, formatMoney, formatPercent, formatSigned, plural, recordDate } from './format.js';

// Beyond this many pending movements per window the list stops and points
// to the XLSX report, which holds them all.
export const PRINT_ROWS = 1000;

function el(tag, attrs = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  for (const c of children) e.append(c instanceof Node ? c : document.createTextNode(String(c)));
  return e;
}

function table(head, rows, cls) {
  const t = el('table', { class: cls });
  t.append(el('thead', {}, el('tr', {}, ...head.map(([text, c]) => el('th', c ? { class: c } : {}, text)))));
  const body = el('tbody');
  for (const r of rows) body.append(el('tr', {}, ...r.map(([text, c]) => el('td', c ? { class: c } : {}, text))));
  t.append(body);
  return t;
}

// Fills `root` from the store's windows and summary.
export function buildPrintView(root, store, now = new Date()) {
  const s = store.summary || {};
  const w = store.windows;
  const label = (n) => w[n].filename || `Ventana ${n}`;
  const stamp = `${String(now.getDate()).padStart(2, '0')}/${String(now.getMonth() + 1).padStart(2, '0')}/${now.getFullYear()} ${String(now.getHours()).padStart(2, '0')}:${String(now.getMinutes()).padStart(2, '0')}`;
  const row = (name, f) => [[name], [f(1), 'num'], [f(2), 'num']];
  const parts = [
    el('h1', {}, 'Conciliación contable–bancaria'),
    el('p', { class: 'p-meta' }, `Resumen impreso el ${stamp}`),
    table([['', ''], [`Ventana 1 · ${label(1)}`, 'num'], [`Ventana 2 · ${label(2)}`, 'num']], [
      row('Movimientos', (n) => formatCount(s[`total_records_${n}`] ?? 0)),
      row('Total (importes sin signo)', (n) => formatMoney(s[`total_amount_${n}`] ?? 0)),
      row('Saldo (ingresos − egresos)', (n) => formatSigned(w[n].balance ? w[n].balance.net : 0)),
      row('Conciliado', (n) => `${formatCount(s[`matched_records_${n}`] ?? 0)} · ${formatMoney(s[`matched_amount_${n}`] ?? 0)} · ${formatPercent(s[`percentage_matched_${n}`] ?? 0)}`),
      row('Pendiente', (n) => `${formatCount(s[`pending_records_${n}`] ?? 0)} · ${formatMoney(s[`pending_amount_${n}`] ?? 0)}`),
    ], 'p-summary'),
    table([['Diferencias'], ['', 'num']], [
      [['Bruta (Ventana 1 − Ventana 2)'], [formatMoney(s.gross_difference ?? 0), 'num']],
      [['Pendiente (partidas sin conciliar)'], [formatMoney(s.pending_difference ?? 0), 'num']],
      [['Grupos conciliados'], [formatCount(s.total_groups ?? 0), 'num']],
    ], 'p-diff'),
  ];
  for (const n of [1, 2]) {
    const recs = w[n].records;
    const pending = [];
    for (let i = 0; i < recs.length; i++) if (recs.statusOf(i) !== 'Conciliado') pending.push(i);
    parts.push(el('h2', {}, `Pendientes de la Ventana ${n} · ${label(n)} (${plural(pending.length, 'movimiento', 'movimientos')})`));
    if (!pending.length) {
      parts.push(el('p', { class: 'p-none' }, 'Sin movimientos pendientes.'));
      continue;
    }
    const shown = pending.slice(0, PRINT_ROWS).map((i) => recs.row(i));
    parts.push(table([['ID'], ['Fecha'], ['Ref.'], ['Concepto'], ['Importe', 'num']],
      shown.map((r) => [[r.id], [recordDate(r)], [r.ref || ''], [r.concept || ''], [formatMoney(r.amount), 'num']]), 'p-list'));
    if (pending.length > shown.length) {
      parts.push(el('p', { class: 'p-more' }, `Y ${plural(pending.length - shown.length, 'movimiento pendiente más', 'movimientos pendientes más')}: el informe de conciliación (XLSX) los lista todos.`));
    }
  }
  root.replaceChildren(...parts);
}
