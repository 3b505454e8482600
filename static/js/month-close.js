// The month close on the page: the session's identity, each window's
// "Saldo inicial · Movimientos · Saldo final" (typed balances too), the
// working paper with every pending item signed and aged, its unexplained
// difference (also in the summary's "Diferencias" card), the proposed
// adjusting entries and their downloads, notes on pending items.

import { fetchDownload, post, requestJson, saveBlob } from './api.js';
import { formatMoney, formatSigned, parseAmount } from './format.js';
import { showToast } from './toast.js';

function esc(text) {
  return String(text ?? '').replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[c]));
}

function signed(value) {
  const v = Number(value) || 0;
  return `<span class="amount${v < 0 ? ' is-negative' : ''}">${esc(formatSigned(v))}</span>`;
}

function isoToDisplay(iso) {
  return iso && /^\d{4}-\d{2}-\d{2}$/.test(iso) ? `${iso.slice(8, 10)}/${iso.slice(5, 7)}/${iso.slice(0, 4)}` : (iso || '');
}

const IDENTITY_FIELDS = [
  ['empresa', 'Empresa (razón social)'], ['cuit', 'CUIT'], ['banco', 'Banco'], ['cuenta_tipo', 'Tipo de cuenta'],
  ['cuenta_numero', 'Número de cuenta'], ['moneda', 'Moneda'], ['periodo_desde', 'Período desde'],
  ['periodo_hasta', 'Período hasta'], ['fecha_corte', 'Fecha de corte'], ['preparo', 'Preparó'], ['reviso', 'Revisó'],
];
const DATE_FIELDS = new Set(['periodo_desde', 'periodo_hasta', 'fecha_corte']);

export class MonthClosePanel {
  constructor(root, app) {
    this.root = root;
    this.app = app;
    this.data = null;
    this.body = root.querySelector('#close-body');
    this.details = root.querySelector('#close-details');
    this.details.addEventListener('toggle', () => { if (this.details.open) this.render(); });
    this.body.addEventListener('click', (e) => this.onClick(e));
    this.body.addEventListener('change', (e) => this.onChange(e));
    this.pending = null;
  }

  // Fetches the paper again after any change of the state.
  async refresh() {
    if (this.pending) return this.pending;
    this.pending = (async () => {
      try {
        this.data = await requestJson('GET', '/api/working_paper');
      } catch {
        this.data = null;
      }
      this.pending = null;
      this.showFigure();
      if (this.details.open) this.render();
    })();
    return this.pending;
  }

  hasRecords() {
    const b = this.data && this.data.balances;
    return Boolean(this.app.hasRecords(1) || this.app.hasRecords(2)) && Boolean(b);
  }

  // The unexplained difference: in the panel's heading and in the card.
  showFigure() {
    const fig = this.root.querySelector('#close-figure');
    const card = document.getElementById('sum-unexplained');
    const p = this.data && this.data.paper;
    const has = this.hasRecords() && p;
    const text = has ? formatMoney(p.unexplained) : '—';
    fig.textContent = has ? `Diferencia no explicada ${text}` : '';
    fig.classList.toggle('is-bad', Boolean(has && !p.closes));
    fig.classList.toggle('is-ok', Boolean(has && p.closes));
    if (card) {
      card.textContent = text;
      card.classList.toggle('is-bad', Boolean(has && !p.closes));
      card.classList.toggle('is-ok', Boolean(has && p.closes));
      card.title = has ? `${p.title}: saldo según extracto ± partidas pendientes − saldo según libros` : '';
    }
  }

  render() {
    const d = this.data;
    if (!d || !this.hasRecords()) {
      this.body.innerHTML = '<p class="close-empty">Cargue el mayor y el extracto para ver la conciliación bancaria.</p>';
      return;
    }
    this.body.innerHTML = `
      ${this.identityHtml(d)}
      ${this.balancesHtml(d)}
      ${this.paperHtml(d.paper)}
      ${this.entriesHtml(d.entries)}`;
  }

  identityHtml(d) {
    const id = d.identity || {};
    const proposed = d.proposed_identity || {};
    const inputs = IDENTITY_FIELDS.map(([key, label]) => {
      const value = DATE_FIELDS.has(key) ? isoToDisplay(id[key]) : (id[key] || '');
      const hint = !id[key] && proposed[key] ? (DATE_FIELDS.has(key) ? isoToDisplay(proposed[key]) : proposed[key]) : '';
      return `<label class="close-field">${esc(label)}
        <input type="text" data-identity="${key}" value="${esc(value)}" placeholder="${esc(hint || (DATE_FIELDS.has(key) ? 'dd/mm/aaaa' : ''))}" autocomplete="off"></label>`;
    }).join('');
    const canPropose = Object.keys(proposed).some((k) => proposed[k] && !id[k]);
    return `<fieldset class="close-identity"><legend>Datos de la conciliación</legend>
      <div class="close-grid">${inputs}</div>
      <div class="close-actions">
        <button type="button" class="btn btn-small btn-primary" data-close-action="save-identity">Guardar datos</button>
        ${canPropose ? '<button type="button" class="btn btn-small" data-close-action="use-proposed">Usar lo que muestran los archivos</button>' : ''}
      </div></fieldset>`;
  }

  balancesHtml(d) {
    const rows = d.balances.map((b) => {
      const name = b.file_num === 1 ? 'Mayor (Ventana 1)' : 'Extracto (Ventana 2)';
      const cell = (x) => (x ? `${signed(x.value)} <small>${esc(x.source)}</small>` : '<small>sin dato</small>');
      const typed = (key) => `<input type="text" inputmode="decimal" class="close-balance-input" data-balance="${key}" data-window="${b.file_num}"
        value="${b.typed[key] === null || b.typed[key] === undefined ? '' : esc(formatMoney(b.typed[key]).replace('$ ', ''))}"
        placeholder="indicar" aria-label="Saldo ${key === 'opening' ? 'inicial' : 'final'} de ${name}">`;
      return `<tr><th scope="row">${esc(name)}</th>
        <td>${cell(b.opening)}<br>${typed('opening')}</td>
        <td>${signed(b.movements)}</td>
        <td>${cell(b.closing)}<br>${typed('closing')}</td></tr>`;
    }).join('');
    return `<table class="close-balances"><caption>Saldos</caption>
      <thead><tr><th></th><th>Saldo inicial</th><th>Movimientos</th><th>Saldo final</th></tr></thead>
      <tbody>${rows}</tbody></table>`;
  }

  paperHtml(p) {
    const rows = [];
    rows.push(`<tr class="cp-balance"><th colspan="6">Saldo según extracto bancario (${esc(p.statement_balance.source)})</th><td>${signed(p.statement_balance.value)}</td></tr>`);
    let i = 0;
    const items = p.items;
    for (let s = 0; s < p.subtotals.length; s++) {
      const sub = p.subtotals[s];
      if (sub.class) continue;
      rows.push(`<tr class="cp-section"><th colspan="7">${esc(sub.label)}</th></tr>`);
      let next = s + 1;
      while (i < items.length && items[i].section === sub.section) {
        const cls = items[i].class;
        const classed = cls !== null;
        if (classed && next < p.subtotals.length && p.subtotals[next].class) rows.push(`<tr class="cp-class"><th colspan="7">${esc(p.subtotals[next].label)}</th></tr>`);
        while (i < items.length && items[i].section === sub.section && (!classed || items[i].class === cls)) {
          const it = items[i++];
          const noteEditable = it.section !== 'booked_differences';
          rows.push(`<tr class="cp-item" data-item="${esc(it.id)}">
            <td>${esc(it.date_display || '-')}</td>
            <td class="num">${it.age_days === null ? '-' : esc(`${it.age_days} ${it.age_days === 1 ? 'día' : 'días'}`)}</td>
            <td>${esc(it.ref || '-')}</td>
            <td>${esc(it.concept || '-')}${it.carried ? ` <small class="cp-carried">${esc(it.origin)}</small>` : ''}</td>
            <td>${noteEditable ? `<input type="text" class="cp-note" data-note="${esc(it.id)}" value="${esc(it.note)}" placeholder="nota" aria-label="Nota de ${esc(it.id)}">` : esc(it.note)}</td>
            <td class="num">${signed(it.effect)}</td><td></td></tr>`);
        }
        if (classed && next < p.subtotals.length && p.subtotals[next].class) {
          const cs = p.subtotals[next++];
          rows.push(`<tr class="cp-subtotal"><th colspan="5">Subtotal ${esc(cs.label)}</th><td class="num">${signed(cs.effect)}</td><td></td></tr>`);
        }
      }
      rows.push(`<tr class="cp-subtotal"><th colspan="6">Subtotal (${sub.count} ${sub.count === 1 ? 'partida' : 'partidas'})</th><td class="num">${signed(sub.effect)}</td></tr>`);
    }
    rows.push(`<tr class="cp-balance"><th colspan="6">Saldo según libros conciliado</th><td>${signed(p.reconciled_books)}</td></tr>`);
    rows.push(`<tr class="cp-balance"><th colspan="6">Saldo según libros (${esc(p.books_balance.source)})</th><td>${signed(p.books_balance.value)}</td></tr>`);
    rows.push(`<tr class="cp-diff ${p.closes ? 'is-ok' : 'is-bad'}"><th colspan="6">Diferencia no explicada</th><td data-field="paper_unexplained">${esc(formatMoney(p.unexplained))}</td></tr>`);
    const remarks = p.remarks.map((r) => `<li>${esc(r)}</li>`).join('');
    return `<div class="close-paper">
      <div class="close-paper-head"><h3>${esc(p.title)}</h3>
        <button type="button" class="btn btn-small" data-close-action="download-paper">Descargar papel de trabajo</button></div>
      ${remarks ? `<ul class="close-remarks">${remarks}</ul>` : ''}
      <table class="close-table" id="close-table">
        <thead><tr><th>Fecha</th><th>Días al corte</th><th>Referencia</th><th>Concepto</th><th>Nota</th><th>Importe (±)</th><th>Subtotal</th></tr></thead>
        <tbody>${rows.join('')}</tbody></table></div>`;
  }

  entriesHtml(entries) {
    const rows = [];
    for (const e of entries) {
      e.lines.forEach((l, k) => {
        rows.push(`<tr${k === 0 ? ' class="ce-first"' : ''}><td>${k === 0 ? e.number : ''}</td><td>${k === 0 ? esc(isoToDisplay(e.date)) : ''}</td>
          <td>${esc(l.account)}</td><td class="num">${l.debe ? esc(formatMoney(l.debe)) : ''}</td>
          <td class="num">${l.haber ? esc(formatMoney(l.haber)) : ''}</td><td>${k === 0 ? esc(e.concept) : ''}</td></tr>`);
      });
    }
    return `<div class="close-entries">
      <div class="close-paper-head"><h3>Asientos de ajuste propuestos</h3>
        <button type="button" class="btn btn-small" data-close-action="download-entries" ${entries.length ? '' : 'disabled'}>XLSX</button>
        <button type="button" class="btn btn-small" data-close-action="download-entries-csv" ${entries.length ? '' : 'disabled'}>CSV</button></div>
      ${entries.length ? `<table class="close-table"><thead><tr><th>Asiento</th><th>Fecha</th><th>Cuenta</th><th>Debe</th><th>Haber</th><th>Concepto</th></tr></thead>
        <tbody>${rows.join('')}</tbody></table>` : '<p class="close-empty">No hay movimientos del banco sin registrar ni diferencias registradas.</p>'}</div>`;
  }

  async onClick(e) {
    const btn = e.target.closest('[data-close-action]');
    if (!btn) return;
    const action = btn.dataset.closeAction;
    if (action === 'use-proposed') {
      const proposed = this.data.proposed_identity || {};
      for (const input of this.body.querySelectorAll('[data-identity]')) {
        const key = input.dataset.identity;
        if (!input.value && proposed[key]) input.value = DATE_FIELDS.has(key) ? isoToDisplay(proposed[key]) : proposed[key];
      }
      return;
    }
    if (action === 'save-identity') {
      const identity = {};
      for (const input of this.body.querySelectorAll('[data-identity]')) identity[input.dataset.identity] = input.value;
      await this.app.run(btn, 'Guardando…', async () => {
        const reply = await post('/api/month_close/identity', { identity });
        await this.refresh();
        showToast(reply.message, 'success');
      });
      return;
    }
    const downloads = {
      'download-paper': ['/api/export_working_paper', 'Conciliacion_Bancaria_Papel_de_Trabajo.xlsx'],
      'download-entries': ['/api/export_entries?format=xlsx', 'Asientos_de_ajuste.xlsx'],
      'download-entries-csv': ['/api/export_entries?format=csv', 'Asientos_de_ajuste.csv'],
    };
    if (downloads[action]) {
      const [path, name] = downloads[action];
      await this.app.run(btn, 'Generando…', async () => {
        const { blob, filename } = await fetchDownload(path, name);
        saveBlob(blob, filename);
        showToast(`Descargado: ${filename}`, 'success');
      });
    }
  }

  async onChange(e) {
    const input = e.target;
    if (input.dataset.balance) {
      const raw = input.value.trim();
      const value = raw === '' ? null : parseAmount(raw);
      if (raw !== '' && (value === null || Number.isNaN(value))) {
        showToast(`«${raw}» no es un importe.`, 'error');
        return;
      }
      await this.app.run(null, 'Guardando…', async () => {
        await post('/api/month_close/balance', { file_num: Number(input.dataset.window), [input.dataset.balance]: value });
        await this.refresh();
        showToast('Saldo guardado.', 'success');
      });
    } else if (input.dataset.note) {
      await this.app.run(null, 'Guardando…', async () => {
        await post('/api/month_close/note', { record_id: input.dataset.note, note: input.value });
        await this.refresh();
      });
    }
  }
}
