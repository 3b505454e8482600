// The summary strip: per window totals, reconciled and pending figures with
// a bar for the reconciled share, and the differences between the windows.

import { formatCount, formatMoney, formatPercent, formatSigned, isNegativeAmount } from './format.js';

function esc(text) {
  return String(text ?? '').replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[c]));
}

// A file name may wrap after its separators ("Extracto_Bancario_" / "Mayo.xlsx").
function breakable(escaped) {
  return escaped.replace(/([_.\-])/g, '$1<wbr>');
}

function money(value) {
  return `<span class="amount${isNegativeAmount(value) ? ' is-negative' : ''}">${esc(formatMoney(value))}</span>`;
}

function balanceTitle(b) {
  if (!b) return '';
  return `Ingresos ${formatMoney(b.inflow)} − egresos ${formatMoney(b.outflow)}`;
}

function windowCard(s, n, fileState) {
  const loaded = fileState && (fileState.sheet || (fileState.records && fileState.records.length));
  const pct = Number(s[`percentage_matched_${n}`]) || 0;
  const label = loaded ? (s[`label${n}`] || `Archivo ${n}`) : 'Sin archivo';
  return `
    <div class="sum-head">
      <span class="win-badge">${n}</span>
      <div class="sum-titles">
        <h3>Ventana ${n}</h3>
        <p class="sum-label" title="${esc(label)}">${breakable(esc(label))}</p>
      </div>
      <div class="sum-total">
        <span class="sum-total-amount" data-field="total_amount_${n}">${money(s[`total_amount_${n}`])}</span>
        <span class="sum-total-count"><span data-field="total_records_${n}">${formatCount(s[`total_records_${n}`])}</span> ${Number(s[`total_records_${n}`]) === 1 ? 'movimiento' : 'movimientos'}</span>
      </div>
    </div>
    <div class="meter" role="meter" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${pct}"
         aria-label="Conciliado en la Ventana ${n}" aria-valuetext="${esc(formatPercent(pct))} conciliado">
      <span class="meter-fill"></span>
    </div>
    <dl class="sum-rows">
      <div class="sum-row ok">
        <dt><span class="dot" aria-hidden="true"></span>Conciliado <b data-field="percentage_matched_${n}">${esc(formatPercent(pct))}</b></dt>
        <dd><span data-field="matched_records_${n}">${formatCount(s[`matched_records_${n}`])}</span> · <span data-field="matched_amount_${n}">${money(s[`matched_amount_${n}`])}</span></dd>
      </div>
      <div class="sum-row wait">
        <dt><span class="dot" aria-hidden="true"></span>Pendiente</dt>
        <dd><span data-field="pending_records_${n}">${formatCount(s[`pending_records_${n}`])}</span> · <span data-field="pending_amount_${n}">${money(s[`pending_amount_${n}`])}</span></dd>
      </div>
      <div class="sum-row bal" title="${esc(balanceTitle(fileState && fileState.balance))}">
        <dt><span class="dot" aria-hidden="true"></span>Saldo <small>(ingresos − egresos)</small></dt>
        <dd><span data-field="balance_${n}" class="amount${fileState && fileState.balance && fileState.balance.net < 0 ? ' is-negative' : ''}">${esc(formatSigned(fileState && fileState.balance ? fileState.balance.net : 0))}</span></dd>
      </div>
    </dl>`;
}

export function renderSummary(summary, state) {
  const s = summary || {};
  for (const n of [1, 2]) {
    const card = document.getElementById(`sum-${n}`);
    card.innerHTML = windowCard(s, n, state && state[`file${n}`]);
    // Set through the style object: the page's security policy refuses
    // inline style attributes.
    const pct = Number(card.querySelector('.meter').getAttribute('aria-valuenow')) || 0;
    card.querySelector('.meter-fill').style.width = `${Math.max(0, Math.min(100, pct))}%`;
  }
  document.getElementById('sum-diff').innerHTML = `
    <h3>Diferencias</h3>
    <dl class="sum-rows">
      <div class="sum-row"><dt>No explicada <small>(conciliación bancaria)</small></dt><dd id="sum-unexplained" data-field="unexplained">—</dd></div>
      <div class="sum-row"><dt>Bruta <small>(Ventana 1 − Ventana 2)</small></dt><dd data-field="gross_difference">${money(s.gross_difference)}</dd></div>
      <div class="sum-row"><dt>Pendiente <small>(partidas sin conciliar)</small></dt><dd data-field="pending_difference">${money(s.pending_difference)}</dd></div>
      <div class="sum-row"><dt>Grupos conciliados</dt><dd data-field="total_groups">${formatCount(s.total_groups ?? 0)}</dd></div>
    </dl>`;
}
