// The page: wires the two windows, the summary, the reconciling controls,
// the match groups and the downloads to the server's API.

import { ApiError, fetchDownload, post, saveBlob } from './api.js';
import { Store, yieldToPage } from './store.js';
import { buildPrintView } from './print-view.js';
import { formatCount, formatMoney, formatNumber, formatSigned, parseAmount, plural, roundCents } from './format.js';
import { WindowPanel, isAcceptedFile, ACCEPTED } from './panel.js';
import { renderSummary } from './summary.js';
import { MonthClosePanel } from './month-close.js';
import { GroupList } from './groups.js';
import { showToast, hideToast } from './toast.js';
import { confirmAction } from './dialog.js';
import { SuggestionPanel, initAutoOptions, autoOptions } from './suggestions.js';
import { SessionPanel } from './sessions.js';
import { ReadingBox, toastKind } from './reading.js';

class App {
  constructor() {
    this.busy = false;
    this.store = new Store();
    this.highlighted = null;
    this.lastGrid = 0;
    const host = document.getElementById('windows');
    this.panels = { 1: new WindowPanel(1, host, this), 2: new WindowPanel(2, host, this) };
    this.readings = { 1: new ReadingBox(this.panels[1], this), 2: new ReadingBox(this.panels[2], this) };
    this.groups = new GroupList(document.getElementById('groups-list'), {
      onSelect: (id) => this.highlightGroup(id, { from: 'groups' }),
      onUndo: (id) => this.unmatch(id),
    });
    this.suggestions = new SuggestionPanel(document.getElementById('suggestions'), this);
    this.close = new MonthClosePanel(document.getElementById('close-panel'), this);
    initAutoOptions();
    this._wire();
    this.sessions = new SessionPanel({
      run: (btn, label, fn) => this.run(btn, label, fn),
      onStateReplaced: () => { this.highlighted = null; return this.refresh({ keepSelection: false }); },
    });
  }

  _wire() {
    const byId = (id) => document.getElementById(id);
    byId('btn-sample').addEventListener('click', (e) => this.loadSample(e.currentTarget));
    byId('btn-report').addEventListener('click', (e) => this.exportReport(e.currentTarget));
    byId('btn-clear').addEventListener('click', (e) => this.clearAll(e.currentTarget));
    byId('btn-shutdown').addEventListener('click', (e) => this.shutdown(e.currentTarget));
    byId('auto-form').addEventListener('submit', (e) => { e.preventDefault(); this.autoReconcile(byId('btn-auto')); });
    byId('btn-manual').addEventListener('click', (e) => this.manualMatch(e.currentTarget));
    byId('btn-diff').addEventListener('click', (e) => this.matchWithDifference(e.currentTarget));
    byId('btn-clear-sel').addEventListener('click', () => { this.panels[1].grid.clearSelection(); this.panels[2].grid.clearSelection(); });
    byId('btn-reset').addEventListener('click', (e) => this.resetMatches(e.currentTarget));
    byId('toast-close').addEventListener('click', hideToast);
    byId('btn-help').addEventListener('click', () => this.showHelp());
    byId('btn-print').addEventListener('click', () => { this.preparePrint(); window.print(); });
    window.addEventListener('beforeprint', () => this.preparePrint());
    let exactTimer = 0;
    byId('exact-amount').addEventListener('input', () => {
      clearTimeout(exactTimer);
      exactTimer = setTimeout(() => this.applyExact(), 200);
    });
    byId('exact-amount').addEventListener('keydown', (e) => {
      if (e.key === 'Enter') { e.preventDefault(); clearTimeout(exactTimer); this.applyExact(); }
      if (e.key === 'Escape') { e.preventDefault(); this.setExact(null); }
    });
    byId('exact-clear').addEventListener('click', () => { this.setExact(null); byId('exact-amount').focus(); });
    let groupTimer = 0;
    byId('groups-search').addEventListener('input', () => {
      clearTimeout(groupTimer);
      groupTimer = setTimeout(() => this.filterGroups(), 150);
    });
    document.addEventListener('keydown', (e) => this.onShortcut(e));
    for (const n of [1, 2]) {
      this.panels[n].grid.scroller.addEventListener('focusin', () => { this.lastGrid = n; });
    }
    byId('gf-undo').addEventListener('click', () => { if (this.highlighted) this.unmatch(this.highlighted); });
    byId('gf-close').addEventListener('click', () => this.highlightGroup(null));
    // A file dropped outside both windows must not make the browser leave the page.
    window.addEventListener('dragover', (e) => e.preventDefault());
    window.addEventListener('drop', (e) => {
      e.preventDefault();
      if (!e.target.closest || !e.target.closest('.win')) {
        showToast('Suelte el archivo sobre la Ventana 1 o la Ventana 2.', 'info');
      }
    });
  }

  // Keyboard shortcuts of the whole page (listed in the help dialog). They
  // stay out of the way of text fields, open dialogs and menus.
  onShortcut(e) {
    if (e.defaultPrevented || e.ctrlKey || e.metaKey || e.altKey) return;
    const t = e.target;
    if (t && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName))) return;
    if (document.querySelector('dialog[open]')) return;
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    const act = {
      1: () => this.focusGrid(1),
      2: () => this.focusGrid(2),
      c: () => { if (this.canMatch() && !this.busy) this.manualMatch(document.getElementById('btn-manual')); },
      d: () => { if (this.highlighted && !this.busy) this.unmatch(this.highlighted); },
      x: () => { for (const n of [1, 2]) this.panels[n].grid.clearSelection(); },
      a: () => { const b = document.getElementById('btn-auto'); if (!b.disabled) this.autoReconcile(b); },
      i: () => {
        const grid = this.panels[this.lastGrid || 1].grid;
        const r = grid.model.activeRecord();
        if (r) this.setExact(Math.abs(Number(r.amount)));
      },
      '/': () => { const p = this.panels[this.lastGrid || 1]; if (!p.$.tools.hidden) p.$.search.focus(); },
      g: () => this.groups.focus(),
      '?': () => this.showHelp(),
    }[key];
    if (!act) return;
    e.preventDefault();
    act();
  }

  // "Importe exacto": both windows show only the movements of that absolute
  // amount, so that the counterpart of a movement is found at once.
  applyExact() {
    const input = document.getElementById('exact-amount');
    const raw = input.value.trim();
    const amount = raw ? parseAmount(raw) : null;
    input.classList.toggle('is-invalid', Boolean(raw) && amount === null);
    input.setAttribute('aria-invalid', Boolean(raw) && amount === null ? 'true' : 'false');
    if (raw && amount === null) return;
    for (const n of [1, 2]) {
      this.panels[n].grid.setExact(amount === null ? null : Math.abs(amount));
      this.panels[n].updateFooter();
    }
    document.getElementById('exact-clear').hidden = amount === null;
  }

  setExact(amount) {
    const input = document.getElementById('exact-amount');
    input.value = amount === null ? '' : formatNumber(amount);
    this.applyExact();
  }

  filterGroups() {
    const q = document.getElementById('groups-search').value;
    this.groups.setQuery(q);
    this.updateGroupCount();
  }

  updateGroupCount() {
    const total = this.store.groups.length;
    const shown = this.groups.view.length;
    const el = document.getElementById('groups-count');
    el.textContent = shown === total ? `(${formatCount(total)})` : `(${formatCount(shown)} de ${formatCount(total)})`;
    el.title = plural(total, 'grupo', 'grupos');
    document.getElementById('groups-empty').hidden = total > 0;
    document.getElementById('groups-nomatch').hidden = !(total > 0 && shown === 0);
  }

  focusGrid(n) {
    const grid = this.panels[n].grid;
    if (grid.scroller.offsetParent === null) return false;  // an empty window has no grid
    grid.scroller.focus();
    return true;
  }

  preparePrint() {
    buildPrintView(document.getElementById('print-view'), this.store);
  }

  showHelp() {
    const dialog = document.getElementById('help-dialog');
    if (dialog.open) return;
    const opener = document.activeElement;
    dialog.addEventListener('close', () => {
      if (opener && opener !== document.body && document.contains(opener)) opener.focus();
    }, { once: true });
    dialog.showModal();
    document.getElementById('help-close').focus();
  }

  // After an action, focus goes back where the user was: the same control
  // when it can still act, otherwise the grid last used.
  restoreFocus(before) {
    const now = document.activeElement;
    if (now && now !== document.body && !now.disabled && document.contains(now) && !(now.closest && now.closest('.group-row'))) return;
    if (document.querySelector('dialog[open]')) return;
    // A row of the group list may show another group once redrawn.
    const recycled = before && before.closest && before.closest('.group-row');
    if (recycled && this.groups.focus()) return;
    if (!recycled && before && before !== document.body && document.contains(before) && !before.disabled && before.offsetParent !== null) {
      before.focus();
      return;
    }
    if (this.lastGrid && this.focusGrid(this.lastGrid)) return;
    this.focusGrid(1) || this.focusGrid(2);
  }

  // One request that changes the state, in the one shape every action has:
  // busy, the request, `done(reply)`, the refresh (with `refresh` as its
  // options), then the message (`message(reply)` gives [text, kind]; by
  // default the reply's own, as a success).
  runAction(button, busyLabel, { path, body, done, refresh = {}, message }) {
    return this.run(button, busyLabel, async () => {
      const reply = await post(path, body);
      markReply();
      if (done) done(reply);
      await this.refresh(refresh);
      const [text, kind] = message ? message(reply) : [reply.message, 'success'];
      showToast(text, kind);
      return reply;
    });
  }

  // Runs one server action: marks the button busy, disables every action
  // control meanwhile and shows any failure as a message.
  async run(button, busyLabel, fn) {
    if (this.busy) return undefined;
    const focusBefore = document.activeElement;
    this.busy = true;
    document.body.classList.add('is-busy');
    const restore = button ? markBusy(button, busyLabel) : () => {};
    this.syncControls();
    try {
      return await fn();
    } catch (err) {
      showToast(err instanceof ApiError ? err.message : `Error inesperado: ${err && err.message ? err.message : err}`, 'error');
      return undefined;
    } finally {
      restore();
      this.busy = false;
      document.body.classList.remove('is-busy');
      this.syncControls();
      if (button || focusBefore !== document.body) this.restoreFocus(focusBefore);
    }
  }

  // The state in the shape of GET /api/state, for code that reads it whole.
  get state() {
    const st = this.store;
    const file = (n) => ({
      filename: st.windows[n].filename, sheet: st.windows[n].sheet, mapping: st.windows[n].mapping, records: st.windows[n].records,
    });
    return {
      file1: file(1),
      file2: file(2),
      summary: st.summary,
      next_match_id: st.nextMatchId,
      get match_groups() { return Object.fromEntries(st.groups.map((g) => [g.match_id, g])); },
    };
  }

  // Asks the server what changed since the last reading and redraws only
  // that: windows whose records were replaced are read whole (and lose their
  // selection when listed in `windows` or when `keepSelection` is false);
  // elsewhere only the changed rows, the counts and the group list.
  async refresh({ keepSelection = true, windows = null } = {}) {
    const changes = await this.store.sync();
    performance.mark('conciliador:synced');
    for (const n of [1, 2]) {
      if (changes.reloaded.includes(n) || changes.rewritten[n].length) {
        // A window read again is drawn in a task of its own.
        if (changes.reloaded.includes(n)) await yieldToPage();
        const keep = keepSelection && !(windows && windows.includes(n));
        this.panels[n].update(this.store.windows[n], { keepSelection: keep });
      } else if (changes.matchesReset) {
        this.panels[n].recordsChanged(null);
      } else if (changes.changed[n].length) {
        // Many changed rows: each window is redrawn in a task of its own.
        if (changes.changed[n].length > 20_000) await yieldToPage();
        this.panels[n].recordsChanged(changes.changed[n]);
      }
    }
    // Large windows are filtered and sorted a slice at a time: shown once done.
    await Promise.all([1, 2].map((n) => this.panels[n].grid.settled()));
    if (this.store.groups.length > 20_000 && changes.groupsChanged) await yieldToPage();
    await Promise.all([1, 2].map((n) => this.readings[n].sync()));
    renderSummary(this.store.summary, { file1: this.store.windows[1], file2: this.store.windows[2] });
    await this.close.refresh();
    const groups = this.store.groups;
    if (this.highlighted && !this.store.groupIndex.has(this.highlighted)) this.highlighted = null;
    if (changes.groupsChanged || changes.reloaded.length) this.groups.setGroups(groups, this.highlighted);
    else this.groups.setActive(this.highlighted, false);
    this.updateGroupCount();
    for (const n of [1, 2]) this.panels[n].grid.setHighlight(this.highlighted);
    this.renderGroupFocus();
    this.selectionChanged();
    this.syncControls();
    performance.mark('conciliador:shown');
    document.dispatchEvent(new CustomEvent('app:refreshed', { detail: changes }));
  }

  hasRecords(n) { return this.panels[n].state.records.length > 0; }

  syncControls() {
    const any = this.panels[1].loaded || this.panels[2].loaded;
    const anyRecords = this.hasRecords(1) || this.hasRecords(2);
    const both = this.hasRecords(1) && this.hasRecords(2);
    const groups = this.store.groups.length;
    document.querySelectorAll('[data-action]').forEach((el) => {
      let ok = !this.busy;
      const need = el.dataset.needs;
      if (need === 'any') ok = ok && (el.id === 'btn-report' ? anyRecords : any);
      if (need === 'both') ok = ok && both;
      if (need === 'groups') ok = ok && groups > 0;
      if (need === 'records') ok = ok && anyRecords;
      if (need === 'window') {
        const win = el.closest('.win');
        ok = ok && Boolean(win) && this.hasRecords(Number(win.dataset.window));
      }
      if (el.dataset.role === 'apply-mapping') ok = ok && el.dataset.dirty === '1';
      if (el.dataset.role === 'sheet') ok = ok && el.options.length > 1;
      if (el.id === 'btn-manual') ok = ok && this.canMatch();
      if (el.id === 'btn-diff') ok = ok && this.canMatchWithDifference();
      if (el.id === 'gf-undo') ok = ok && Boolean(this.highlighted);
      if (el.tagName === 'LABEL') el.classList.toggle('is-disabled', !ok);
      else el.disabled = !ok;
    });
    document.querySelectorAll('input[type=file]').forEach((input) => { input.disabled = this.busy; });
    document.querySelectorAll('[data-upload-label]').forEach((l) => l.classList.toggle('is-disabled', this.busy));
  }

  selectionCount(n) { return this.panels[n].grid.model.selected.size; }

  // Live totals of both selections: the absolute total (what the server
  // compares), the signed net, their difference, and a warning when one
  // selection mixes money in and money out.
  selectionChanged() {
    const t1 = this.panels[1].grid.model.selectedTotal();
    const t2 = this.panels[2].grid.model.selectedTotal();
    const c1 = this.selectionCount(1);
    const c2 = this.selectionCount(2);
    const signed = this.signedSelection();
    const diff = signed ? this.netDifference() : roundCents(Math.abs(t1 - t2));
    const mixed = [];
    for (const [n, t, c] of [[1, t1, c1], [2, t2, c2]]) {
      const f = this.panels[n].grid.model.selectedFigures();
      document.getElementById(`sel-total-${n}`).innerHTML = `${formatMoney(t)} <small>(${formatCount(c)})</small>`;
      const net = document.getElementById(`sel-net-${n}`);
      net.textContent = `neto ${formatSigned(f.net)}`;
      net.classList.toggle('is-negative', f.net < 0);
      if (f.countIn && f.countOut) mixed.push(`la Ventana ${n} suma ${plural(f.countIn, 'ingreso', 'ingresos')} (${formatMoney(f.inflow)}) y ${plural(f.countOut, 'egreso', 'egresos')} (${formatMoney(-f.outflow)})`);
    }
    const d = document.getElementById('sel-diff');
    d.textContent = formatMoney(diff);
    const both = c1 > 0 && c2 > 0;
    d.classList.toggle('is-ok', both && diff <= 0.01);
    d.classList.toggle('is-bad', both && diff > 0.01);
    const warn = document.getElementById('sel-warn');
    warn.hidden = mixed.length === 0;
    warn.textContent = !mixed.length ? ''
      : signed ? `Direcciones mezcladas: ${mixed.join('; ')}. Con «Respetar el sentido» se comparan los netos.`
        : `Direcciones mezcladas: ${mixed.join('; ')}. El total que se compara es absoluto; revise el neto.`;
    const hint = document.getElementById('sel-hint');
    if (!both) hint.textContent = c1 + c2 === 0 ? 'Seleccione movimientos pendientes en ambas ventanas.' : `Falta seleccionar en la Ventana ${c1 ? 2 : 1}.`;
    else if (diff > 0.01) hint.textContent = `Los ${signed ? 'netos' : 'totales'} difieren en ${formatMoney(diff)}: deben coincidir para conciliar.`;
    else hint.textContent = signed ? 'Los netos coinciden.' : 'Los totales coinciden.';
    document.getElementById('btn-clear-sel').disabled = c1 + c2 === 0;
    document.getElementById('btn-diff').hidden = !(both && diff > 0.01);
    this.syncControls();
  }

  // Whether the selections can form a group: both sides, equal totals.
  // With «Respetar el sentido» on, a selection that mixes money in and out
  // on one side (a settlement booked gross with its fees) is matched by the
  // signed rule: nets are compared, not absolute totals.
  signedSelection() {
    const box = document.getElementById('respect-sign');
    if (!box || !box.checked) return false;
    return [1, 2].some((n) => {
      const f = this.panels[n].grid.model.selectedFigures();
      return f.countIn > 0 && f.countOut > 0;
    });
  }

  // How far apart the two nets are, whichever way each window writes its signs
  // (the server reads the convention from the data).
  netDifference() {
    const n1 = this.panels[1].grid.model.selectedFigures().net;
    const n2 = this.panels[2].grid.model.selectedFigures().net;
    return roundCents(Math.abs(Math.abs(n1) - Math.abs(n2)));
  }

  canMatch() {
    const c1 = this.selectionCount(1);
    const c2 = this.selectionCount(2);
    if (!c1 || !c2) return false;
    if (this.signedSelection()) return this.netDifference() <= 0.01;
    const diff = roundCents(Math.abs(this.panels[1].grid.model.selectedTotal() - this.panels[2].grid.model.selectedTotal()));
    return diff <= 0.01;
  }

  highlightGroup(matchId, { from } = {}) {
    this.highlighted = matchId || null;
    this.renderGroupFocus();
    this.groups.setActive(this.highlighted, from !== 'groups');
    for (const n of [1, 2]) {
      const grid = this.panels[n].grid;
      grid.setHighlight(this.highlighted);
      if (from !== n) grid.revealHighlight();
    }
  }

  // The highlighted group, with the one-click undo.
  renderGroupFocus() {
    const g = this.highlighted ? this.store.groupIndex.get(this.highlighted) : null;
    const byId = (id) => document.getElementById(id);
    byId('gf-empty').hidden = Boolean(g);
    for (const id of ['gf-id', 'gf-text', 'gf-undo', 'gf-close']) byId(id).hidden = !g;
    if (!g) return;
    const items = (list) => (Array.isArray(list) && list.length ? list.join(', ') : '—');
    byId('gf-id').textContent = g.match_id;
    byId('gf-text').textContent = `${g.reason || ''} · ${items(g.items_1)} ↔ ${items(g.items_2)} · ${formatMoney(g.total_1)} / ${formatMoney(g.total_2)}`;
    byId('gf-text').title = byId('gf-text').textContent;
    byId('gf-undo').setAttribute('aria-label', `Deshacer el grupo ${g.match_id}`);
    this.syncControls();
  }

  // ---- actions -----------------------------------------------------------

  async loadSample(btn) {
    if (this.hasGroups() && !(await confirmAction('Cargar los archivos de ejemplo',
      'Los archivos de ejemplo reemplazan lo cargado en ambas ventanas y deshacen todas las conciliaciones.', 'Cargar ejemplo'))) return;
    await this.runAction(btn, 'Cargando…', {
      path: '/api/load_sample',
      done: () => { this.highlighted = null; },
      refresh: { keepSelection: false, windows: [1, 2] },
      message: (reply) => [reply.message || 'Archivos de ejemplo cargados.', 'success'],
    });
  }

  async uploadInto(panel, file) {
    if (this.busy) { showToast('Espere a que termine la operación en curso.', 'info'); return; }
    if (!isAcceptedFile(file.name)) {
      showToast(`«${file.name}» no es un formato admitido. Use ${ACCEPTED.join(', ')}.`, 'error');
      return;
    }
    if (this.hasGroups() && !(await confirmAction(`Cargar en la Ventana ${panel.n}`,
      `Cargar «${file.name}» deshace las conciliaciones de ambas ventanas.`, 'Cargar archivo'))) return;
    await this.run(panel.$.uploadLabel, 'Cargando…', async () => {
      const reply = await panel.upload(file);
      markReply();
      this.store.prefetchWindow(panel.n);
      this.highlighted = null;
      await this.refresh({ keepSelection: true, windows: [1, 2] });
      panel.showSection('preview', true);
      const rows = Number(reply.records_count ?? reply.total_rows ?? 0);
      const sheets = Array.isArray(reply.sheet_names) && reply.sheet_names.length > 1 ? ` (${reply.sheet_names.length} hojas)` : '';
      this.readings[panel.n].show(reply.reading);
      const doubt = reply.reading && reply.reading.status === 'unusable' ? ' La tabla no parece bien leída: revise la fila de encabezado o las columnas.' : '';
      showToast(`«${reply.filename}» cargado en la Ventana ${panel.n}: ${plural(rows, 'movimiento', 'movimientos')}${sheets}.${doubt}`, toastKind(reply.reading));
    });
  }

  async applyMapping(panel, { sheetName } = {}) {
    if (this.hasGroups() && !(await confirmAction('Cambiar hoja o columnas',
      'Volver a leer los movimientos deshace las conciliaciones de ambas ventanas.', 'Continuar'))) {
      panel.render();
      return;
    }
    const body = { file_num: panel.n, mapping: panel.editedMapping() };
    if (sheetName !== undefined) body.sheet_name = sheetName;
    const btn = sheetName !== undefined ? panel.$.sheet : panel.$.applyMapping;
    await this.run(btn, 'Aplicando…', async () => {
      panel.setBusy('Leyendo movimientos…');
      try {
        const reply = await post('/api/set_mapping', body);
        markReply();
        // Another sheet is read whole; a new mapping of the same sheet
        // usually rewrites only the columns it names differently.
        if (sheetName !== undefined && sheetName !== panel.state.sheet) this.store.prefetchWindow(panel.n);
        else {
          const guess = rewrittenByMapping(panel.state.mapping, body.mapping);
          if (guess.length) this.store.prefetchColumns(panel.n, guess);
        }
        this.highlighted = null;
        await this.refresh({ keepSelection: true, windows: [1, 2] });
        // The reading report is asked for once the rows are shown, so that
        // the server answers what the grid needs first.
        await this.readings[panel.n].reload();
        showToast(`Ventana ${panel.n}: ${plural(Number(reply.records_count), 'movimiento', 'movimientos')} por ${formatMoney(reply.total_amount)}.`, 'success');
      } finally {
        panel.setBusy('');
      }
    });
    if (!this.busy) panel.render();
  }

  async autoReconcile(btn) {
    const raw = document.getElementById('tolerance').value.trim();
    const tolerance = raw === '' ? 3 : Number(raw);
    if (!Number.isInteger(tolerance) || tolerance < 0) {
      showToast('La tolerancia debe ser un número entero de días, cero o mayor.', 'error');
      document.getElementById('tolerance').focus();
      return;
    }
    const byRef = document.getElementById('match-by-ref').checked;
    await this.runAction(btn, 'Conciliando…', {
      path: '/api/auto_reconcile',
      body: { tolerance_days: tolerance, match_by_ref: byRef, ...autoOptions() },
      message: (reply) => [reply.message, reply.groups_created > 0 ? 'success' : 'info'],
    });
  }

  // Both sides chosen and their totals differ: the difference may be booked.
  canMatchWithDifference() {
    const c1 = this.selectionCount(1);
    const c2 = this.selectionCount(2);
    if (!c1 || !c2) return false;
    return roundCents(Math.abs(this.panels[1].grid.model.selectedTotal() - this.panels[2].grid.model.selectedTotal())) > 0.01;
  }

  // "Conciliar con diferencia…": a reason, a note and the limit, then the
  // match; the server refuses a difference beyond the limit.
  async matchWithDifference(btn) {
    const data = this.close.data;
    const dialog = document.getElementById('diff-dialog');
    const reason = document.getElementById('diff-reason');
    const reasons = (data && data.difference_reasons) || [];
    reason.innerHTML = reasons.map((r) => `<option value="${r.replace(/"/g, '&quot;')}">${r.replace(/</g, '&lt;')}</option>`).join('');
    const limit = (data && data.settings && data.settings.difference_limit) || { max_amount: 1000, max_percent: 1 };
    const maxAmount = document.getElementById('diff-max-amount');
    const maxPercent = document.getElementById('diff-max-percent');
    maxAmount.value = formatNumber(limit.max_amount);
    maxPercent.value = formatNumber(limit.max_percent);
    document.getElementById('diff-note').value = '';
    const t1 = this.panels[1].grid.model.selectedTotal();
    const t2 = this.panels[2].grid.model.selectedTotal();
    document.getElementById('diff-text').textContent =
      `Ventana 1 ${formatMoney(t1)}, Ventana 2 ${formatMoney(t2)}: la diferencia de ${formatMoney(roundCents(Math.abs(t1 - t2)))} queda registrada en el grupo y en la conciliación bancaria.`;
    dialog.returnValue = '';
    dialog.showModal();
    reason.focus();
    const answer = await new Promise((resolve) => dialog.addEventListener('close', () => resolve(dialog.returnValue), { once: true }));
    if (answer !== 'ok') return;
    const amount = parseAmount(maxAmount.value);
    const percent = parseAmount(maxPercent.value);
    if (amount === null || percent === null) {
      showToast('El límite debe ser un importe y un porcentaje.', 'error');
      return;
    }
    const ids1 = this.panels[1].grid.model.selectedIds();
    const ids2 = this.panels[2].grid.model.selectedIds();
    await this.run(btn, 'Conciliando…', async () => {
      if (amount !== limit.max_amount || percent !== limit.max_percent) {
        await post('/api/month_close/settings', { difference_limit: { max_amount: amount, max_percent: percent } });
      }
      const reply = await post('/api/match_with_difference', {
        selected_ids_1: ids1, selected_ids_2: ids2, reason: reason.value, note: document.getElementById('diff-note').value,
      });
      markReply();
      this.panels[1].grid.model.clearSelection();
      this.panels[2].grid.model.clearSelection();
      this.highlighted = reply.group_info && reply.group_info.match_id ? reply.group_info.match_id : null;
      await this.refresh();
      showToast(reply.message, 'success');
    });
  }

  async manualMatch(btn) {
    const ids1 = this.panels[1].grid.model.selectedIds();
    const ids2 = this.panels[2].grid.model.selectedIds();
    const body = { selected_ids_1: ids1, selected_ids_2: ids2 };
    if (this.signedSelection()) body.respect_sign = true;
    await this.runAction(btn, 'Conciliando…', {
      path: '/api/manual_match',
      body,
      done: (reply) => {
        this.panels[1].grid.model.clearSelection();
        this.panels[2].grid.model.clearSelection();
        this.highlighted = reply.group_info && reply.group_info.match_id ? reply.group_info.match_id : null;
      },
    });
  }

  async unmatch(matchId) {
    const btn = this.highlighted === matchId ? document.getElementById('gf-undo') : document.querySelector(`[data-undo="${CSS.escape(matchId)}"]`);
    await this.runAction(btn, 'Deshaciendo…', {
      path: '/api/unmatch',
      body: { match_id: matchId },
      done: () => { if (this.highlighted === matchId) this.highlighted = null; },
    });
  }

  async resetMatches(btn) {
    if (!(await confirmAction('Deshacer todas las conciliaciones',
      'Todos los movimientos de ambas ventanas vuelven a quedar pendientes.', 'Deshacer todas'))) return;
    await this.runAction(btn, 'Deshaciendo…', { path: '/api/reset_matches', done: () => { this.highlighted = null; } });
  }

  async clearAll(btn) {
    if (!(await confirmAction('Limpiar todo',
      'Se quitan los archivos, los movimientos y las conciliaciones de ambas ventanas. Esta acción no se puede deshacer.', 'Limpiar todo'))) return;
    await this.runAction(btn, 'Limpiando…', {
      path: '/api/clear_all',
      done: () => { this.highlighted = null; },
      refresh: { keepSelection: false, windows: [1, 2] },
    });
  }

  async exportReport(btn) {
    await this.run(btn, 'Generando…', async () => {
      const { blob, filename } = await fetchDownload('/api/export_excel', 'Conciliacion_Contable_Bancaria.xlsx');
      saveBlob(blob, filename);
      showToast(`Informe descargado: ${filename}`, 'success');
    });
  }

  async exportSingle(panel) {
    await this.run(panel.$.exportBtn, 'Exportando…', async () => {
      const { blob, filename } = await fetchDownload(`/api/export_single?file_num=${panel.n}`, `Ventana_${panel.n}_Exportado.xlsx`);
      saveBlob(blob, filename);
      showToast(`Ventana ${panel.n} exportada: ${filename}`, 'success');
    });
  }

  async shutdown(btn) {
    // With saving on, the work is kept and offered again at the next start.
    const saved = document.getElementById('session-mode')?.dataset.mode === 'disco';
    const text = saved
      ? 'El servidor local se detiene. La conciliación queda guardada y se puede continuar al volver a abrir la aplicación.'
      : 'El servidor local se detiene y los datos cargados se pierden. Descargue antes los informes que necesite.';
    if (!(await confirmAction('Cerrar la aplicación', text, 'Cerrar aplicación'))) return;
    await this.run(btn, 'Cerrando…', async () => {
      const reply = await post('/api/shutdown');
      markReply();
      showClosedPage(reply.message);
    });
  }

  hasGroups() {
    return this.store.groups.length > 0;
  }
}

// The grid columns that a new mapping of the same sheet most likely
// rewrites (the server's changes reply says which it did).
function rewrittenByMapping(before, after) {
  const differs = (keys) => keys.some((k) => (before?.[k] ?? null) !== (after?.[k] ?? null));
  const out = [];
  if (differs(['date_col'])) out.push('date', 'date_display');
  if (differs(['concept_col'])) out.push('concept');
  if (differs(['ref_col'])) out.push('ref');
  if (differs(['amount_mode', 'amount_col', 'debe_col', 'haber_col'])) out.push('amount');
  return out;
}

// Marks for measuring how soon the page shows what a reply changed.
function markReply() { performance.mark('conciliador:reply'); }

function markBusy(el, label) {
  const wasDisabled = el.disabled;
  const original = el.innerHTML;
  el.classList.add('is-busy');
  el.setAttribute('aria-busy', 'true');
  if (el.tagName === 'BUTTON' && label) el.innerHTML = `<span class="spinner spinner-sm" aria-hidden="true"></span> ${label}`;
  return () => {
    el.classList.remove('is-busy');
    el.removeAttribute('aria-busy');
    if (el.tagName === 'BUTTON' && label) el.innerHTML = original;
    el.disabled = wasDisabled;
  };
}

function showClosedPage(message) {
  document.title = 'Aplicación cerrada';
  const main = document.createElement('main');
  main.className = 'closed';
  main.innerHTML = `
    <div class="closed-card">
      <svg viewBox="0 0 32 32" width="56" height="56" aria-hidden="true"><rect x="1" y="1" width="30" height="30" rx="7" fill="#1F4E79"/><path d="M10 16.5l4 4 8-9" fill="none" stroke="#8FD694" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/></svg>
      <h1>La aplicación se cerró</h1>
      <p>Ya puede cerrar esta pestaña. Para volver a usarla, inicie de nuevo el programa.</p>
      <p class="server-note"></p>
    </div>`;
  main.querySelector('.server-note').textContent = `Servidor: ${message || 'Cerrando aplicación...'}`;
  document.body.replaceChildren(main);
}

const app = new App();
app.run(null, null, () => app.refresh({ keepSelection: false }));
