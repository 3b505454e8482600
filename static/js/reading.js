// The reading report of a window: what the server read from the file, shown
// right after the upload. A calm line when the table looks right; a visible
// warning, with the way out, when it does not. From here the user picks
// the row that names the columns, gives the year of dates written without
// one, and chooses the column of debit/credit letters.

import { post, requestJson } from './api.js';
import { confirmAction } from './dialog.js';
import { formatMoney } from './format.js';
import { showToast } from './toast.js';

const STATUS_TITLE = {
  ok: 'Lectura correcta',
  'sin verificación': 'Lectura sin verificación',
  warning: 'Lectura con observaciones',
  unusable: 'La tabla no parece bien leída',
};
// The class of the box for each status.
const STATUS_CLASS = { ok: 'ok', 'sin verificación': 'unverified', warning: 'warning', unusable: 'unusable' };

function el(tag, attrs = {}, ...children) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'class') node.className = v;
    else if (k === 'text') node.textContent = v;
    else node.setAttribute(k, v);
  }
  for (const c of children) if (c !== null && c !== undefined) node.append(c);
  return node;
}

function list(items) {
  const ul = el('ul');
  for (const t of items) ul.append(el('li', { text: t }));
  return ul;
}

// What the report says about skipped lines, in a few words.
export function skippedText(reading) {
  const s = reading && reading.skipped ? reading.skipped : {};
  const parts = [];
  if (s.blank) parts.push(`${s.blank} ${s.blank === 1 ? 'fila en blanco' : 'filas en blanco'}`);
  if (s.balance) parts.push(`${s.balance} ${s.balance === 1 ? 'línea de saldo' : 'líneas de saldo'}`);
  if (s.total) parts.push(`${s.total} ${s.total === 1 ? 'línea de total' : 'líneas de total'}`);
  return parts.join(', ');
}

// The toast kind that fits a report: never a green success for a table
// that looks unusable.
export function toastKind(reading) {
  const status = reading && reading.status;
  if (status === 'unusable') return 'error';
  if (status === 'warning') return 'info';
  return 'success';
}

export class ReadingBox {
  constructor(panel, app) {
    this.panel = panel;
    this.app = app;
    this.reading = null;
    this.box = el('section', {
      class: 'reading', 'data-role': 'reading', id: `reading-${panel.n}`,
      'aria-label': `Lectura del archivo de la Ventana ${panel.n}`,
    });
    this.box.hidden = true;
    panel.$.config.after(this.box);
    // A file that reads well takes no room: a small mark beside the window's
    // title opens the details over the page.
    this.chip = el('details', { class: 'reading-chip', id: `reading-chip-${panel.n}`, 'data-role': 'reading-chip' });
    this.chip.hidden = true;
    (panel.el.querySelector('.win-titles h2') || panel.$.config).append(this.chip);
  }

  // Follows the window's state: hidden when nothing is loaded; fetched again
  // when another file is loaded or no report is known (a reload of the
  // page). Left as it is otherwise, so that matching keeps its open parts.
  async sync() {
    if (!this.panel.loaded) {
      this.reading = null;
      this.box.hidden = true;
      this.box.replaceChildren();
      return;
    }
    if (!this.reading || this.filename !== this.panel.state.filename) await this.reload();
  }

  async reload() {
    try {
      this.show(await requestJson('GET', `/api/reading?file_num=${this.panel.n}`));
    } catch {
      this.show(null);
    }
  }

  show(reading) {
    this.reading = reading && typeof reading === 'object' ? reading : null;
    this.filename = this.panel.state.filename;
    this.render();
  }

  render() {
    const r = this.reading;
    const status = r ? (STATUS_TITLE[r.status] ? r.status : 'warning') : null;
    // A reading that is proved, that the file gives no means to prove, or
    // that the user accepted takes no room: a small mark beside the title,
    // which tells them apart. Any other stays in sight until accepted.
    const accepted = Boolean(r && r.accepted) && status !== 'unusable';
    const quiet = status === 'ok' || status === 'sin verificación' || accepted;
    this.box.hidden = !r || quiet;
    this.chip.hidden = !quiet;
    if (!r) { this.box.replaceChildren(); this.chip.replaceChildren(); return; }
    if (quiet) {
      this.box.replaceChildren();
      this.box.className = 'reading';
      const head = el('div', { class: 'reading-head' },
        el('strong', { class: 'reading-title', text: STATUS_TITLE[status] }),
        el('span', { class: 'reading-summary', 'data-role': 'reading-summary', text: r.summary || '' }));
      const wasOpen = this.chip.open;
      this.chip.className = `reading-chip is-${STATUS_CLASS[status]}${accepted ? ' is-accepted' : ''}`;
      const mark = status === 'ok' ? ' Lectura' : accepted ? ' Lectura aceptada' : ' Sin verificación';
      this.chip.replaceChildren(
        el('summary', { title: r.summary || '' },
          el('span', { class: 'reading-icon', 'aria-hidden': 'true', text: status === 'ok' ? '✓' : '?' }), mark),
        el('div', { class: 'reading-pop', role: 'status' }, head, this._proofs(r), this._acceptForm(r, status),
          this._facts(r), this._headerForm(r), this._signForm()));
      this.chip.open = wasOpen;
      return;
    }
    this.chip.replaceChildren();
    this.box.className = `reading is-${STATUS_CLASS[status]}`;
    this.box.setAttribute('role', status === 'unusable' ? 'alert' : 'status');

    const head = el('div', { class: 'reading-head' },
      el('span', { class: 'reading-icon', 'aria-hidden': 'true', text: status === 'ok' ? '✓' : '!' }),
      el('strong', { class: 'reading-title', text: STATUS_TITLE[status] }),
      el('span', { class: 'reading-summary', 'data-role': 'reading-summary', text: r.summary || '' }));
    const parts = [head];

    const warnings = Array.isArray(r.warnings) ? r.warnings : [];
    if (warnings.length) parts.push(el('div', { class: 'reading-warnings', 'data-role': 'reading-warnings' }, list(warnings)));
    parts.push(this._proofs(r));
    if (status !== 'unusable') parts.push(this._acceptForm(r, status));

    if (r.year && r.year.value === null) parts.push(this._yearForm());

    const fix = this._headerForm(r);
    const details = el('details', { class: 'reading-details' }, el('summary', { text: 'Detalles de la lectura' }));
    details.append(this._facts(r), fix, this._signForm());
    if (status === 'unusable') {
      // The way out stays in sight: the header row and the columns.
      details.open = true;
      const columns = el('button', { type: 'button', class: 'btn btn-small', 'data-role': 'reading-columns', text: 'Revisar columnas' });
      columns.addEventListener('click', () => this.panel.showSection('mapping', true));
      parts.push(el('p', { class: 'reading-way-out' },
        'Elija abajo la fila que tiene los nombres de las columnas, o ', columns, '.'));
    }
    parts.push(details);
    this.box.replaceChildren(...parts);
  }

  // The statement's own arithmetic: opening + movements = closing, the
  // printed totals against the movements read, each proof with its mark, the
  // first lines where one breaks (a click goes to the row) and the lines
  // left out by hand.
  _proofs(r) {
    const proofs = Array.isArray(r.proofs) ? r.proofs : [];
    const out = el('div', { class: 'reading-proofs', 'data-role': 'reading-proofs' });
    const mark = (holds) => el('span', { class: holds ? 'proof-holds' : 'proof-breaks', text: holds ? ' ✓' : ' ✗' });
    const b = r.balances || {};
    const opening = b.opening && b.opening.value !== null && b.opening.value !== undefined ? b.opening.value : null;
    const closing = b.closing && b.closing.value !== null && b.closing.value !== undefined ? b.closing.value : null;
    const net = r.totals ? r.totals.net : null;
    const oc = proofs.find((p) => p.kind === 'opening_closing');
    if (opening !== null && closing !== null && net !== null && net !== undefined) {
      const line = el('p', { class: 'reading-balance-line', 'data-role': 'reading-balance-line' });
      if (!oc || oc.holds) {
        line.append(`Saldo inicial ${formatMoney(opening)} + movimientos ${formatMoney(net)} = saldo final ${formatMoney(closing)}`);
        if (oc) line.append(mark(true));
        else line.append(' (el saldo inicial no figura en el archivo: se calculó de la primera línea)');
      } else {
        line.append(`Saldo inicial ${formatMoney(opening)} + movimientos ${formatMoney(net)} = ${formatMoney(oc.found)}, pero el saldo final es ${formatMoney(oc.expected)}`, mark(false));
      }
      out.append(line);
    }
    if (r.totals) {
      out.append(el('p', { class: 'reading-totals', 'data-role': 'reading-totals',
        text: `Movimientos leídos: débitos ${formatMoney(r.totals.money_out)}, créditos ${formatMoney(r.totals.money_in)}.` }));
    }
    if (!proofs.length) {
      out.append(el('p', { class: 'hint', text: 'El archivo no trae saldos ni totales con que comprobar la lectura: revísela y acéptela.' }));
    } else {
      const ul = el('ul');
      for (const p of proofs) {
        const li = el('li', { 'data-role': 'reading-proof', 'data-kind': p.kind });
        if (p.kind === 'running_balance') li.append(`${p.label}: confirma ${p.found} de ${p.expected}`);
        else if (p.kind === 'printed_count') li.append(`${p.label}: ${p.expected}, leídos ${p.found}`);
        else li.append(`${p.label}: impreso ${formatMoney(p.expected)}, leído ${formatMoney(p.found)}`);
        li.append(mark(p.holds));
        if (!p.covers_all) li.append(' (no abarca todos los movimientos)');
        const rows = Array.isArray(p.break_rows) ? p.break_rows : [];
        if (rows.length) {
          const links = el('span', { class: 'reading-break-rows' }, ' no cierra en:');
          for (const rowIndex of rows) {
            const go = el('button', { type: 'button', class: 'btn btn-small btn-quiet', 'data-role': 'reading-break',
              'data-row-index': String(rowIndex), text: `fila ${rowIndex}` });
            go.addEventListener('click', () => this.goToRow(rowIndex));
            const drop = el('button', { type: 'button', class: 'btn btn-small', 'data-role': 'reading-exclude',
              'data-row-index': String(rowIndex), title: `Excluir la fila ${rowIndex}: no es un movimiento`, text: 'Excluir' });
            drop.addEventListener('click', () => this.excludeRow(rowIndex, true, drop));
            links.append(go, drop);
          }
          li.append(links);
        }
        ul.append(li);
      }
      out.append(ul);
    }
    const excluded = Array.isArray(r.excluded) ? r.excluded : [];
    if (excluded.length) {
      const ul = el('ul', { 'data-role': 'reading-excluded' });
      for (const x of excluded) {
        const back = el('button', { type: 'button', class: 'btn btn-small', 'data-role': 'reading-include',
          'data-row-index': String(x.row_index), text: 'Volver a incluir' });
        back.addEventListener('click', () => this.excludeRow(x.row_index, false, back));
        ul.append(el('li', {}, `Excluida a mano: fila ${x.row_index}${x.text ? ` «${x.text}»` : ''} `, back));
      }
      out.append(ul);
    }
    return out;
  }

  // Accepting the reading as it stands, or withdrawing the acceptance.
  _acceptForm(r, status) {
    if (status === 'ok' || status === 'unusable') return null;
    const button = el('button', { type: 'button', class: 'btn btn-small', 'data-role': 'reading-accept' });
    if (r.accepted) {
      button.textContent = 'Retirar la aceptación';
      button.addEventListener('click', () => this.accept(false, button));
      return el('div', { class: 'reading-accept' }, el('span', { text: 'Lectura aceptada por el usuario, sin comprobación completa.' }), button);
    }
    button.textContent = 'Aceptar la lectura';
    button.classList.add('btn-primary');
    button.addEventListener('click', () => this.accept(true, button));
    return el('div', { class: 'reading-accept' },
      el('span', { text: 'Esta lectura no está comprobada. Revísela y, si es correcta, acéptela.' }), button);
  }

  // Goes to the movement of that row in the window's grid.
  goToRow(rowIndex) {
    const id = `A${this.panel.n}_${rowIndex}`;
    if (!this.panel.grid.revealRecord(id)) {
      showToast(`La fila ${rowIndex} no está a la vista en la Ventana ${this.panel.n}: quite los filtros o la búsqueda.`, 'info');
    }
  }

  async excludeRow(rowIndex, excluded, button) {
    if (!(await this._confirmReread())) return;
    const panel = this.panel;
    await this.app.run(button, 'Aplicando…', async () => {
      await post('/api/exclude_row', { file_num: panel.n, row_index: rowIndex, excluded });
      await this.app.refresh({ keepSelection: false, windows: [panel.n] });
      await this.reload();
      const what = excluded ? `fila ${rowIndex} excluida` : `fila ${rowIndex} incluida de nuevo`;
      showToast(`Ventana ${panel.n}: ${what}. ${this.reading ? this.reading.summary : ''}`.trim(), toastKind(this.reading));
    });
  }

  async accept(accepted, button) {
    const panel = this.panel;
    await this.app.run(button, 'Aplicando…', async () => {
      const reply = await post('/api/accept_reading', { file_num: panel.n, accepted });
      this.show(reply.reading);
      showToast(`Ventana ${panel.n}: ${accepted ? 'lectura aceptada' : 'aceptación retirada'}.`, 'success');
    });
  }

  _facts(r) {
    const facts = [];
    facts.push(`Filas leídas: ${r.rows_read ?? 0}; movimientos: ${r.movements ?? 0}.`);
    const skipped = skippedText(r);
    if (skipped) facts.push(`No son movimientos: ${skipped}.`);
    if (r.without_date) facts.push(`Sin fecha: ${r.without_date}.`);
    if (r.zero_amount) facts.push(`Con importe 0: ${r.zero_amount}.`);
    if (r.header) facts.push(`Encabezado en la fila ${r.header.row} (${r.header.chosen_by}). ${r.header.reason || ''}`);
    const b = r.balance_check;
    if (b) {
      let t = `Saldo («${b.column}», ${b.order}): confirma ${b.confirmed} de ${b.checked} movimientos.`;
      if (Array.isArray(b.breaks) && b.breaks.length) {
        t += ' No coincide en: ' + b.breaks.map((k) => `fila ${k.row} (esperado ${formatMoney(k.expected)}, figura ${formatMoney(k.found)})`).join('; ') + '.';
      }
      facts.push(t);
    }
    if (r.year && r.year.value) facts.push(`Año de las fechas sin año: ${r.year.value} (${r.year.source}).`);
    const reader = r.reader || {};
    for (const s of Array.isArray(reader.skipped) ? reader.skipped : []) facts.push(`El lector omitió ${s.count}: ${s.reason}.`);
    if (reader.opening_balance !== null && reader.opening_balance !== undefined) facts.push(`Saldo inicial impreso: ${formatMoney(reader.opening_balance)}.`);
    if (reader.closing_balance !== null && reader.closing_balance !== undefined) facts.push(`Saldo final impreso: ${formatMoney(reader.closing_balance)}.`);
    for (const n of Array.isArray(r.notes) ? r.notes : []) facts.push(n);
    const skippedRows = Array.isArray(r.skipped_rows) ? r.skipped_rows.filter((s) => s.text) : [];
    const out = el('div', { class: 'reading-facts' }, list(facts));
    if (skippedRows.length) {
      out.append(el('p', { class: 'hint', text: 'Líneas omitidas: ' + skippedRows.map((s) => `fila ${s.row} «${s.text}»`).join(', ') + '.' }));
    }
    return out;
  }

  _headerForm(r) {
    const id = `reading-header-${this.panel.n}`;
    const select = el('select', { id, 'data-role': 'reading-header-row' });
    const candidates = r.header && Array.isArray(r.header.candidates) ? r.header.candidates : [];
    for (const c of candidates) {
      const text = c.text ? `Fila ${c.row}: ${c.text}` : `Fila ${c.row}: (vacía)`;
      select.append(new Option(text, String(c.row), false, r.header && c.row === r.header.row));
    }
    const button = el('button', { type: 'button', class: 'btn btn-small', 'data-role': 'reading-apply-header', text: 'Usar esta fila' });
    button.addEventListener('click', () => this.chooseHeaderRow(Number(select.value), button));
    return el('div', { class: 'reading-form' },
      el('label', { for: id, text: 'Fila con los nombres de las columnas' }), select, button);
  }

  _yearForm() {
    const id = `reading-year-${this.panel.n}`;
    const input = el('input', { id, type: 'number', min: '1990', max: '2099', step: '1', inputmode: 'numeric', 'data-role': 'reading-year' });
    input.value = String(new Date().getFullYear());
    const button = el('button', { type: 'button', class: 'btn btn-small btn-primary', 'data-role': 'reading-apply-year', text: 'Aplicar año' });
    button.addEventListener('click', () => {
      const year = Number(input.value);
      if (!Number.isInteger(year) || year < 1990 || year > 2099) {
        showToast('Indique un año de cuatro cifras, por ejemplo 2025.', 'error');
        input.focus();
        return;
      }
      this.changeMapping({ date_year: year }, button, `Fechas leídas con el año ${year}`);
    });
    return el('div', { class: 'reading-form reading-year' },
      el('label', { for: id, text: 'Las fechas no traen el año. Año de los movimientos' }), input, button);
  }

  _signForm() {
    const m = this.panel.state.mapping || {};
    if (m.amount_mode === 'debe_haber') return null;
    const id = `reading-sign-${this.panel.n}`;
    const select = el('select', { id, 'data-role': 'reading-sign-col' });
    select.append(new Option('— ninguna —', ''));
    for (const c of new Set(this.panel.columnsOfSheet())) select.append(new Option(c, c, false, c === m.sign_col));
    select.value = m.sign_col || '';
    const button = el('button', { type: 'button', class: 'btn btn-small', text: 'Aplicar' });
    button.addEventListener('click', () => this.changeMapping({ sign_col: select.value || null }, button, 'Signo de los importes actualizado'));
    return el('div', { class: 'reading-form' },
      el('label', { for: id, text: 'Columna D/C que da el signo del importe' }), select, button);
  }

  async _confirmReread() {
    if (!this.app.hasGroups()) return true;
    return confirmAction('Volver a leer el archivo',
      'Volver a leer los movimientos deshace las conciliaciones de ambas ventanas.', 'Continuar');
  }

  // Sends the chosen header row; the columns, mapping and preview of the
  // reply replace what the upload gave.
  async chooseHeaderRow(row, button) {
    if (!Number.isInteger(row) || row < 1) return;
    if (!(await this._confirmReread())) return;
    const panel = this.panel;
    await this.app.run(button, 'Aplicando…', async () => {
      const reply = await post('/api/set_mapping', { file_num: panel.n, header_row: row });
      const sheet = panel.state.sheet;
      if (Array.isArray(reply.columns)) panel.info.columns.set(sheet, reply.columns.map(String));
      if (Array.isArray(reply.preview)) panel.info.preview.set(sheet, reply.preview);
      await this.app.refresh({ keepSelection: false, windows: [panel.n] });
      this.show(reply.reading);
      showToast(`Ventana ${panel.n}: encabezado en la fila ${row}. ${reply.reading ? reply.reading.summary : ''}`.trim(), toastKind(reply.reading));
    });
  }

  async changeMapping(change, button, message) {
    if (!(await this._confirmReread())) return;
    const panel = this.panel;
    await this.app.run(button, 'Aplicando…', async () => {
      const mapping = { ...(panel.state.mapping || {}), ...change };
      await post('/api/set_mapping', { file_num: panel.n, mapping });
      await this.app.refresh({ keepSelection: false, windows: [panel.n] });
      await this.reload();
      showToast(`Ventana ${panel.n}: ${message}. ${this.reading ? this.reading.summary : ''}`.trim(), toastKind(this.reading));
    });
  }
}
