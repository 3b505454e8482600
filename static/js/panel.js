// One window ("Ventana 1" or "Ventana 2"): upload by button or drag and
// drop, sheet and column mapping, the five-row preview, filters and the grid.

import { MovementGrid } from './grid.js';
import { BUILTIN } from './grid-columns.js';
import { cellText, formatCount, formatMoney, parseAmount, parseDayFirstDate, plural } from './format.js';
import { uploadBody, uploadFile } from './api.js';

export const ACCEPTED = ['.xlsx', '.xlsm', '.xls', '.xlsb', '.ods', '.csv', '.txt', '.tsv', '.htm', '.html', '.xml', '.pdf'];
const MAPPING_KEYS = ['date_col', 'concept_col', 'ref_col', 'amount_mode', 'amount_col', 'debe_col', 'haber_col'];
const COLUMN_KEYS = ['date_col', 'concept_col', 'ref_col', 'amount_col', 'debe_col', 'haber_col'];
const KIND = { 1: '· Mayor contable', 2: '· Extracto bancario' };

export function isAcceptedFile(name) {
  const lower = String(name || '').toLowerCase();
  return ACCEPTED.some((ext) => lower.endsWith(ext));
}

// The mapping to send: the stored object (unknown keys kept), with the seven
// known keys taken from the editor; columns that the chosen amount mode does
// not use are sent as null.
export function buildMapping(stored, edited) {
  const out = { ...(stored && typeof stored === 'object' ? stored : {}) };
  for (const key of MAPPING_KEYS) out[key] = edited[key] === '' || edited[key] === undefined ? null : edited[key];
  if (out.amount_mode !== 'debe_haber') out.amount_mode = 'single';
  if (out.amount_mode === 'single') { out.debe_col = null; out.haber_col = null; } else { out.amount_col = null; }
  return out;
}

export class WindowPanel {
  constructor(n, host, app) {
    this.n = n;
    this.app = app;
    this.state = { filename: '', sheet: '', mapping: {}, records: [], originalColumns: [], preview: [] };  // records: a RecordTable once read
    this.info = { filename: null, sheetNames: [], columns: new Map(), preview: new Map() };

    const tpl = document.getElementById('window-template').innerHTML.replaceAll('{n}', String(n));
    const wrap = document.createElement('div');
    wrap.innerHTML = tpl.trim();
    this.el = wrap.firstElementChild;
    this.el.id = `win-${n}`;
    this.el.dataset.window = String(n);
    host.appendChild(this.el);

    const q = (sel) => this.el.querySelector(sel);
    this.$ = {
      kind: q('.win-kind'), file: q('.win-file'), input: q('input[type=file]'),
      uploadLabel: q('[data-upload-label]'), exportBtn: q('[data-role=export]'),
      progress: q('[data-role=progress]'), progressBar: q('.progress-bar'), progressFill: q('.progress-bar span'),
      progressText: q('.progress-text'), config: q('[data-role=config]'), sheet: q('[data-role=sheet]'),
      mapping: q('[data-role=mapping]'), mapBrief: q('[data-role=map-brief]'),
      toggleMapping: q('[data-role=toggle-mapping]'), togglePreview: q('[data-role=toggle-preview]'),
      applyMapping: q('[data-role=apply-mapping]'), preview: q('[data-role=preview]'),
      tools: q('[data-role=tools]'), search: q('[data-role=search]'), gridWrap: q('[data-role=grid-wrap]'),
      dropzone: q('[data-role=dropzone]'), busy: q('[data-role=busy]'), busyText: q('[data-role=busy-text]'),
      foot: q('[data-role=foot]'), viewInfo: q('[data-role=view-info]'),
    };
    this.$.kind.textContent = KIND[n] || '';
    this.selects = Object.fromEntries(MAPPING_KEYS.map((k) => [k, q(`select[data-key=${k}]`)]));
    for (const [key, sel] of Object.entries(this.selects)) {
      sel.id = `map-${n}-${key}`;
      sel.dataset.action = '';
    }

    this.grid = new MovementGrid(this.$.gridWrap, n, {
      onSelectionChange: () => { this.updateFooter(); app.selectionChanged(); },
      onViewChange: () => { this.updateCounts(); this.updateFooter(); app.selectionChanged(); },
      onRecordActivate: (r) => app.highlightGroup(r.match_id, { from: n }),
      extraValues: (name) => (app.store ? app.store.windows[n].extra.get(name) || null : null),
    });
    this.colMenu = q('[data-role=col-menu]');
    this.filterMenu = q('[data-role=filter-menu]');
    this._wire();
  }

  _wire() {
    const $ = this.$;
    $.input.addEventListener('change', () => {
      const file = $.input.files && $.input.files[0];
      $.input.value = '';
      if (file) this.app.uploadInto(this, file);
    });
    $.exportBtn.addEventListener('click', () => this.app.exportSingle(this));
    $.toggleMapping.addEventListener('click', () => this.showSection('mapping', $.toggleMapping.getAttribute('aria-expanded') !== 'true'));
    $.togglePreview.addEventListener('click', () => this.showSection('preview', $.togglePreview.getAttribute('aria-expanded') !== 'true'));
    $.sheet.addEventListener('change', () => this.app.applyMapping(this, { sheetName: $.sheet.value }));
    $.applyMapping.addEventListener('click', () => this.app.applyMapping(this, {}));
    for (const sel of Object.values(this.selects)) sel.addEventListener('change', () => this._mappingEdited());

    this.el.querySelectorAll(`input[name=filter-${this.n}]`).forEach((radio) => {
      radio.addEventListener('change', () => { if (radio.checked) { this.grid.setFilter(radio.value); this.updateFooter(); } });
    });
    let timer = 0;
    $.search.addEventListener('input', () => {
      clearTimeout(timer);
      timer = setTimeout(() => { this.grid.setQuery($.search.value); this.updateFooter(); }, 120);
    });
    $.search.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') { clearTimeout(timer); this.grid.setQuery($.search.value); this.updateFooter(); }
    });
    this.colMenu.addEventListener('change', (e) => {
      const box = e.target.closest('input[type=checkbox]');
      if (!box) return;
      if (box.dataset.builtin) {
        this.grid.layout.setShown(box.dataset.builtin, box.checked);
        this.grid.applyLayout();
      } else if (box.dataset.file) {
        this.grid.layout.setExtra(box.dataset.file, box.checked);
        this.grid.applyLayout();
        if (box.checked) this.loadExtraColumns();
      }
    });
    this.colMenu.querySelector('[data-role=col-reset]').addEventListener('click', () => {
      this.grid.layout.reset();
      this.grid.applyLayout();
      this.renderColumnMenu();
    });
    let filterTimer = 0;
    this.filterMenu.addEventListener('input', () => {
      clearTimeout(filterTimer);
      filterTimer = setTimeout(() => this.applyFilters(), 200);
    });
    this.filterMenu.addEventListener('change', () => { clearTimeout(filterTimer); this.applyFilters(); });
    this.filterMenu.querySelector('[data-role=filter-clear]').addEventListener('click', () => {
      this.filterMenu.querySelectorAll('[data-filter]').forEach((i) => { i.value = ''; });
      this.applyFilters();
    });
    for (const menu of [this.colMenu, this.filterMenu]) {
      menu.addEventListener('keydown', (e) => {
        if (e.key === 'Escape' && menu.open) {
          e.stopPropagation();
          menu.open = false;
          menu.querySelector('summary').focus();
        }
      });
    }
    this.filterMenu.addEventListener('toggle', () => this._placeMenu(this.filterMenu));
    this.colMenu.addEventListener('toggle', () => {
      if (!this.colMenu.open) return;
      // Opens towards where there is room.
      const body = this.colMenu.querySelector('.col-menu-body');
      body.classList.remove('to-right');
      if (body.getBoundingClientRect().left < 8) body.classList.add('to-right');
    });
    this.el.querySelector('[data-role=select-visible]').addEventListener('click', () => this.grid.selectAllVisible());
    this.el.querySelector('[data-role=clear-selection]').addEventListener('click', () => this.grid.clearSelection());

    // Drag and drop anywhere on the window.
    let depth = 0;
    const hasFiles = (e) => e.dataTransfer && [...e.dataTransfer.types].includes('Files');
    this.el.addEventListener('dragenter', (e) => {
      if (!hasFiles(e)) return;
      e.preventDefault();
      depth++;
      this.el.classList.add('is-dragover');
    });
    this.el.addEventListener('dragover', (e) => {
      if (!hasFiles(e)) return;
      e.preventDefault();
      e.dataTransfer.dropEffect = 'copy';
    });
    this.el.addEventListener('dragleave', () => {
      depth = Math.max(0, depth - 1);
      if (!depth) this.el.classList.remove('is-dragover');
    });
    this.el.addEventListener('drop', (e) => {
      if (!hasFiles(e)) return;
      e.preventDefault();
      depth = 0;
      this.el.classList.remove('is-dragover');
      const file = e.dataTransfer.files && e.dataTransfer.files[0];
      if (file) this.app.uploadInto(this, file);
    });
  }

  // Opens or closes the mapping editor or the preview.
  showSection(which, open) {
    const $ = this.$;
    const [toggle, section] = which === 'mapping' ? [$.toggleMapping, $.mapping] : [$.togglePreview, $.preview];
    toggle.setAttribute('aria-expanded', open ? 'true' : 'false');
    section.hidden = !open;
  }

  get loaded() { return Boolean(this.state.filename) || this.state.records.length > 0 || Boolean(this.state.sheet); }

  // Remembers what an upload reply carries and the state cannot give back:
  // all sheet names, the exact column list and the preview cells.
  rememberUpload(reply) {
    this.info = {
      filename: reply.filename,
      sheetNames: Array.isArray(reply.sheet_names) ? reply.sheet_names.map(String) : [],
      columns: new Map([[reply.current_sheet, Array.isArray(reply.columns) ? reply.columns.map(String) : []]]),
      preview: new Map([[reply.current_sheet, Array.isArray(reply.preview) ? reply.preview : []]]),
    };
  }

  // The window as the store holds it after reading it whole.
  update(fileState, { keepSelection = true } = {}) {
    const st = {
      filename: fileState?.filename || '',
      sheet: fileState?.sheet || '',
      mapping: fileState?.mapping && typeof fileState.mapping === 'object' ? fileState.mapping : {},
      sheetNames: Array.isArray(fileState?.sheetNames) ? fileState.sheetNames : [],
      records: fileState?.records && typeof fileState.records.length === 'number' ? fileState.records : [],
      originalColumns: Array.isArray(fileState?.originalColumns) ? fileState.originalColumns : [],
      preview: Array.isArray(fileState?.preview) ? fileState.preview : [],
    };
    if (this.info.filename !== st.filename) {
      this.info = { filename: st.filename, sheetNames: [], columns: new Map(), preview: new Map() };
    }
    this.state = st;
    this.grid.setRecords(st.records, keepSelection);
    this.grid.setAvailableColumns(st.originalColumns);
    this.loadExtraColumns();
    this.render();
  }

  _placeMenu(menu) {
    if (!menu.open) return;
    const body = menu.querySelector('.col-menu-body');
    body.classList.remove('to-right');
    if (body.getBoundingClientRect().left < 8) body.classList.add('to-right');
  }

  // Amount and date range from the filter menu; a value that is not an
  // amount is said so and leaves that end open.
  applyFilters() {
    const get = (k) => this.filterMenu.querySelector(`[data-filter=${k}]`).value.trim();
    const bad = [];
    const amount = (k, label) => {
      const raw = get(k);
      if (!raw) return null;
      const v = parseAmount(raw);
      if (v === null) { bad.push(`«${raw}» no es un importe (${label})`); return null; }
      return Math.abs(v);
    };
    const date = (k, label) => {
      const raw = get(k);
      if (!raw) return null;
      const v = parseDayFirstDate(raw);
      if (v === null) bad.push(`«${raw}» no es una fecha (${label})`);
      return v;
    };
    const range = { min: amount('min', 'desde'), max: amount('max', 'hasta'), from: date('from', 'desde'), to: date('to', 'hasta') };
    const err = this.filterMenu.querySelector('[data-role=filter-error]');
    err.hidden = bad.length === 0;
    err.textContent = bad.length ? `${bad.join('; ')}. Use, por ejemplo, 1.234,56 y 31/12/2025.` : '';
    this.grid.setRange(range);
    const count = [range.min !== null || range.max !== null, Boolean(range.from || range.to)].filter(Boolean).length;
    const badge = this.filterMenu.querySelector('[data-role=filter-count]');
    badge.hidden = count === 0;
    badge.textContent = String(count);
    this.filterMenu.classList.toggle('is-on', count > 0);
    this.updateFooter();
  }

  // Reads the file's own columns the user chose to see, then redraws.
  async loadExtraColumns() {
    const names = this.grid.layout.extra.filter((x) => this.state.originalColumns.includes(x));
    if (!names.length || !this.app.store) return;
    try {
      for (const name of names) await this.app.store.loadExtra(this.n, name);
    } catch {
      return;  // the cells keep showing "…"; the next reading tries again
    }
    this.grid.render();
  }

  // The column chooser: the grid's optional columns and the file's own.
  renderColumnMenu() {
    const layout = this.grid.layout;
    const box = (attrs, label, checked, disabled = false) => {
      const l = document.createElement('label');
      l.className = 'check-inline';
      const input = document.createElement('input');
      input.type = 'checkbox';
      Object.assign(input.dataset, attrs);
      input.checked = checked;
      input.disabled = disabled;
      l.append(input, document.createTextNode(` ${label}`));
      return l;
    };
    const builtin = this.colMenu.querySelector('[data-role=col-builtin]');
    const legend1 = builtin.querySelector('legend');
    builtin.replaceChildren(legend1, ...BUILTIN.filter((c) => !c.fixed).map((c) =>
      box({ builtin: c.key }, c.key === 'status' ? 'Estado' : c.label, layout.isShown(c), Boolean(c.required))));
    const file = this.colMenu.querySelector('[data-role=col-file]');
    const legend2 = file.querySelector('legend');
    const names = [...new Set(this.state.originalColumns)];
    file.replaceChildren(legend2, ...(names.length
      ? names.map((name) => box({ file: name }, name, layout.extra.includes(name)))
      : [Object.assign(document.createElement('p'), { className: 'hint', textContent: 'Sin columnas: cargue un archivo.' })]));
  }

  // Match fields of some records changed in place (null: possibly all).
  recordsChanged(positions) {
    this.grid.recordsUpdated(positions);
    this.updateCounts();
    this.updateFooter();
  }

  columnsOfSheet() {
    const known = this.info.columns.get(this.state.sheet);
    if (known && known.length) return known;
    return this.state.originalColumns;
  }

  render() {
    const $ = this.$;
    const st = this.state;
    const loaded = this.loaded;
    this.el.classList.toggle('is-empty', !loaded);
    $.file.textContent = loaded ? (st.filename || `Archivo ${this.n}`) : 'Sin archivo';
    $.file.title = $.file.textContent;
    $.config.hidden = !loaded;
    if (!loaded) { this.showSection('mapping', false); this.showSection('preview', false); }
    $.tools.hidden = !loaded;
    $.foot.hidden = !loaded;
    $.dropzone.hidden = loaded;

    // Sheets: every sheet of the file as the server holds it (also after a
    // reload or a resumed session), else those the upload named.
    const names = [...(st.sheetNames?.length ? st.sheetNames : this.info.sheetNames)];
    if (st.sheet && !names.includes(st.sheet)) names.unshift(st.sheet);
    $.sheet.replaceChildren(...names.map((name) => new Option(name, name, false, name === st.sheet)));
    $.sheet.disabled = names.length < 2;
    $.sheet.title = names.length < 2 ? 'El archivo tiene una sola hoja' : 'Elegir otra hoja del archivo';

    this.renderMapping();
    this.renderPreview();
    this.renderColumnMenu();
    this.updateCounts();
    this.updateFooter();
  }

  renderMapping() {
    const cols = this.columnsOfSheet();
    const m = this.state.mapping || {};
    for (const key of COLUMN_KEYS) {
      const sel = this.selects[key];
      const current = m[key] === null || m[key] === undefined ? '' : String(m[key]);
      const options = [new Option('— ninguna —', '')];
      const seen = new Set();
      for (const c of cols) {
        if (seen.has(c)) continue;
        seen.add(c);
        options.push(new Option(c, c));
      }
      if (current && !seen.has(current)) options.push(new Option(`${current} (no está en la hoja)`, current));
      sel.replaceChildren(...options);
      sel.value = current;
    }
    this.selects.amount_mode.value = m.amount_mode === 'debe_haber' ? 'debe_haber' : 'single';
    this._syncModeFields();
    this.$.applyMapping.disabled = true;
    this.$.applyMapping.dataset.dirty = '';
    this.$.mapBrief.textContent = this._mappingBrief(m);
    this.$.mapBrief.title = this.$.mapBrief.textContent;
  }

  _mappingBrief(m) {
    const parts = [];
    if (m.date_col) parts.push(`Fecha: ${m.date_col}`);
    if (m.amount_mode === 'debe_haber') parts.push(`Debe: ${m.debe_col ?? '—'}`, `Haber: ${m.haber_col ?? '—'}`);
    else if (m.amount_col) parts.push(`Importe: ${m.amount_col}`);
    return parts.length ? parts.join(' · ') : 'Columnas sin detectar';
  }

  _syncModeFields() {
    const mode = this.selects.amount_mode.value;
    this.el.querySelectorAll('[data-mode]').forEach((label) => { label.hidden = label.dataset.mode !== mode; });
  }

  editedMapping() {
    const edited = {};
    for (const key of MAPPING_KEYS) edited[key] = this.selects[key].value;
    return buildMapping(this.state.mapping, edited);
  }

  _mappingEdited() {
    this._syncModeFields();
    const now = this.editedMapping();
    const before = this.state.mapping || {};
    const norm = (v) => (v === undefined || v === '' ? null : v);
    const dirty = MAPPING_KEYS.some((k) => norm(now[k]) !== norm(before[k]));
    this.$.applyMapping.disabled = !dirty || this.app.busy;
    this.$.applyMapping.dataset.dirty = dirty ? '1' : '';
  }

  renderPreview() {
    const table = this.$.preview.querySelector('table');
    const thead = table.tHead;
    const tbody = table.tBodies[0];
    let cols = this.columnsOfSheet();
    let rows = this.info.preview.get(this.state.sheet);
    if (!rows) {
      rows = this.state.preview.map((r) => {
        const o = {};
        for (const [k, v] of Object.entries(r)) o[k] = cellText(v);
        return o;
      });
    }
    const unique = [...new Set(cols)];
    cols = unique.length ? unique : Object.keys(rows[0] || {});
    const tr = document.createElement('tr');
    for (const c of cols) {
      const th = document.createElement('th');
      th.scope = 'col';
      th.textContent = c;
      tr.appendChild(th);
    }
    thead.replaceChildren(tr);
    tbody.replaceChildren(...rows.slice(0, 5).map((row) => {
      const r = document.createElement('tr');
      for (const c of cols) {
        const td = document.createElement('td');
        td.textContent = cellText(row[c]);
        r.appendChild(td);
      }
      return r;
    }));
    if (!rows.length) {
      const r = document.createElement('tr');
      const td = document.createElement('td');
      td.colSpan = Math.max(1, cols.length);
      td.className = 'muted';
      td.textContent = 'La hoja no tiene filas de datos.';
      r.appendChild(td);
      tbody.replaceChildren(r);
    }
  }

  updateCounts() {
    const c = this.grid.model.counts();
    for (const key of ['all', 'pending', 'matched']) {
      this.el.querySelector(`[data-count=${key}]`).textContent = formatCount(c[key]);
    }
  }

  updateFooter() {
    const m = this.grid.model;
    const shown = m.size;
    const all = m.length;
    const sel = m.selected.size;
    let text = shown === all ? `${plural(all, 'movimiento', 'movimientos')}` : `Mostrando ${formatCount(shown)} de ${formatCount(all)}`;
    if (m.hasRangeFilter && m.hasRangeFilter()) text += ' (con filtros)';
    if (sel) text += ` · ${formatCount(sel)} seleccionado${sel === 1 ? '' : 's'} por ${formatMoney(m.selectedTotal())}`;
    this.$.viewInfo.textContent = text;
  }

  setBusy(text) {
    this.$.busy.hidden = !text;
    this.$.busyText.textContent = text || '';
    this.el.setAttribute('aria-busy', text ? 'true' : 'false');
  }

  setProgress(fraction, text) {
    const $ = this.$;
    if (fraction === null) { $.progress.hidden = true; return; }
    $.progress.hidden = false;
    const indeterminate = fraction === undefined;
    $.progress.classList.toggle('is-indeterminate', indeterminate);
    const pct = indeterminate ? 0 : Math.round(Math.max(0, Math.min(1, fraction)) * 100);
    $.progressFill.style.width = indeterminate ? '' : `${pct}%`;
    if (indeterminate) $.progressBar.removeAttribute('aria-valuenow');
    else $.progressBar.setAttribute('aria-valuenow', String(pct));
    $.progressText.textContent = text || '';
  }

  // Reads the file and posts it with progress; resolves to the reply.
  async upload(file) {
    this.setProgress(0, `Leyendo «${file.name}»…`);
    this.setBusy('Cargando archivo…');
    try {
      const body = await uploadBody({
        fileNum: this.n,
        file,
        onProgress: (f) => this.setProgress(f * 0.2, `Leyendo «${file.name}»… ${Math.round(f * 100)} %`),
      });
      this.setProgress(0.2, `Enviando «${file.name}»…`);
      const reply = await uploadFile({
        body,
        onProgress: (f) => this.setProgress(0.2 + f * 0.8, `Enviando «${file.name}»… ${Math.round(f * 100)} %`),
        onSent: () => { this.setProgress(undefined, 'El servidor está leyendo el archivo…'); this.setBusy('Leyendo movimientos…'); },
      });
      this.rememberUpload(reply);
      return reply;
    } finally {
      this.setProgress(null);
      this.setBusy('');
    }
  }
}
