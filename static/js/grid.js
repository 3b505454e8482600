// The movements grid of one window: a scrolling table that keeps in the
// DOM only the rows in sight (plus a few above and below), so that a file of
// 100,000 movements scrolls as lightly as one of ten.

import { cellText, formatMoney, isNegativeAmount, recordDate } from './format.js';
import { GridModel, STATUS_MATCHED } from './grid-model.js';
import { ColumnLayout, gridTemplate, MIN_WIDTH } from './grid-columns.js';

export const ROW_HEIGHT = 32;
const OVERSCAN = 6;

function setText(cell, text) {
  const t = text || '';
  cell.textContent = t;
  cell.title = t;
}

export class MovementGrid {
  // `windowNum` names the element ids; `callbacks` gets onSelectionChange(),
  // onViewChange() (the rows shown changed after a wait),
  // onRecordActivate(record) (a click on a reconciled row) and
  // extraValues(name) (the values of one of the file's own columns, by
  // record position, or null while they are not read).
  constructor(root, windowNum, callbacks = {}) {
    this.root = root;
    this.windowNum = windowNum;
    this.cb = callbacks;
    this.layout = new ColumnLayout(windowNum);
    this.available = [];       // the file's own column names
    this.columns = [];
    this.model = new GridModel();
    this.model.onRecomputed = () => this._recomputed();
    this.highlight = null;     // match id whose rows are highlighted
    this.located = null;       // id of the record a reading's proof pointed to
    this.rowEls = [];
    this._frame = 0;
    this.fit = {};             // column key -> px its contents need
    this._build();
  }

  _build() {
    const n = this.windowNum;
    this.scroller = document.createElement('div');
    this.scroller.className = 'grid';
    this.scroller.tabIndex = 0;
    this.scroller.id = `grid-${n}`;
    this.scroller.setAttribute('role', 'grid');
    this.scroller.setAttribute('aria-multiselectable', 'true');
    this.scroller.setAttribute('aria-label', `Movimientos de la Ventana ${n}. Espacio o clic selecciona un movimiento pendiente, Mayúsculas amplía el rango, Ctrl+A selecciona los pendientes visibles, Escape quita la selección; en un movimiento conciliado muestra su grupo.`);
    const head = document.createElement('div');
    head.className = 'grid-head';
    head.setAttribute('role', 'rowgroup');
    this.headRow = document.createElement('div');
    this.headRow.className = 'grid-row grid-row-head';
    this.headRow.setAttribute('role', 'row');
    this.headRow.setAttribute('aria-rowindex', '1');
    head.appendChild(this.headRow);
    const headRow = this.headRow;

    this.body = document.createElement('div');
    this.body.className = 'grid-body';
    this.body.setAttribute('role', 'rowgroup');

    this.empty = document.createElement('div');
    this.empty.className = 'grid-empty';
    this.empty.hidden = true;

    this.scroller.append(head, this.body, this.empty);
    this.root.appendChild(this.scroller);

    headRow.addEventListener('click', (e) => {
      const btn = e.target.closest('.sort-btn');
      if (!btn) return;
      this._after(this.model.toggleSort(btn.dataset.sort));
    });
    headRow.addEventListener('pointerdown', (e) => this._startResize(e));
    headRow.addEventListener('keydown', (e) => this._resizeByKey(e));
    this.applyLayout();
    this.scroller.addEventListener('scroll', () => this.schedule(), { passive: true });
    this.body.addEventListener('mousedown', (e) => { if (e.shiftKey) e.preventDefault(); });
    this.body.addEventListener('click', (e) => this._onClick(e));
    this.scroller.addEventListener('keydown', (e) => this._onKey(e));
    this.scroller.addEventListener('focus', () => {
      if (this.model.active < 0 && this.model.size) { this.model.active = 0; this.render(); }
    });
    if ('ResizeObserver' in window) new ResizeObserver(() => this.schedule()).observe(this.scroller);
  }

  // New records from the server (a RecordTable).
  setRecords(records, keepSelection) {
    const done = this.model.setRecords(records, keepSelection);
    const fit = { amount: this._amountWidth(this.model.table) };
    if (fit.amount !== this.fit.amount) {
      this.fit = fit;
      this.applyLayout();
    }
    this._after(done);
  }

  // The width the amount column needs for the window's largest amount, as
  // the grid shows it (with parentheses, which every amount leaves room for).
  _amountWidth(table) {
    let max = 0;
    const amounts = table.amount;
    for (let i = 0; i < amounts.length; i++) {
      const a = Math.abs(amounts[i]);
      if (a > max && Number.isFinite(a)) max = a;
    }
    if (max < 1e7) return 0;  // the usual width holds it
    if (!this._measure) this._measure = document.createElement('canvas').getContext('2d');
    const ctx = this._measure;
    if (!ctx) return 0;
    const style = getComputedStyle(this.scroller);
    ctx.font = `650 12.5px ${style.fontFamily}`;
    return Math.ceil(ctx.measureText(formatMoney(-max)).width) + 14;
  }

  // After the model changed what is shown: a small window is drawn at once;
  // a large one is marked busy and drawn when its list is worked out (a
  // slice at a time), then onViewChange() tells the window.
  _after(done, resetScroll = false) {
    if (!done) {
      this._setBusy(false);
      this.refresh(resetScroll);
      return;
    }
    this._resetScroll = this._resetScroll || resetScroll;
    this._setBusy(true);
    this.refresh(false);
  }

  _recomputed() {
    const reset = this._resetScroll;
    this._resetScroll = false;
    this._setBusy(false);
    this.refresh(reset);
    if (this.cb.onViewChange) this.cb.onViewChange();
  }

  _setBusy(on) {
    if (on) this.scroller.setAttribute('aria-busy', 'true');
    else this.scroller.removeAttribute('aria-busy');
    this.scroller.classList.toggle('is-working', on);
  }

  // Resolves when what the grid shows is up to date.
  settled() { return this.model.settled(); }

  // Match fields changed in place: redraw, and work out the visible list
  // again only when it depends on them.
  recordsUpdated(positions) {
    const before = this.model.size;
    const done = this.model.recordsUpdated(positions);
    if (this.model.dropUnselectable()) this._selectionChanged();
    if (done) this._after(done);
    else if (this.model.size !== before) this.refresh();
    else this.render();
  }

  setRange(r) { this._after(this.model.setRange(r), true); }
  setExact(amount) { this._after(this.model.setExact(amount), true); }

  setFilter(f) { this._after(this.model.setFilter(f), true); }
  setQuery(q) { this._after(this.model.setQuery(q), true); }

  setHighlight(matchId) {
    this.highlight = matchId || null;
    this.render();
  }

  // Scrolls the first highlighted row into view; false when none is shown.
  revealHighlight() {
    if (!this.highlight) return false;
    const { view, table } = this.model;
    const ids = table.matchIds;
    for (let p = 0; p < view.length; p++) {
      if (ids[view[p]] === this.highlight) { this.scrollToPosition(p, true); return true; }
    }
    return false;
  }

  // Scrolls the record with this id into view, makes it the active row and
  // marks it; false when the record is not among the rows shown.
  revealRecord(id) {
    const p = this.model.positionOf(id);
    if (p < 0) return false;
    this.located = id;
    this.model.active = p;
    this.scrollToPosition(p, true);
    this.scroller.focus({ preventScroll: true });
    return true;
  }

  clearSelection() { this.model.clearSelection(); this.render(); this._selectionChanged(); }
  selectAllVisible() { this.model.selectAllVisible(); this.render(); this._selectionChanged(); }

  refresh(resetScroll = false) {
    const total = this.model.size;
    this.body.style.height = `${total * ROW_HEIGHT}px`;
    this.scroller.setAttribute('aria-rowcount', String(total + 1));
    for (const [key, cell] of this.headCells) {
      const on = this.model.sortKey === key;
      cell.setAttribute('aria-sort', on ? (this.model.sortDir === 1 ? 'ascending' : 'descending') : 'none');
      cell.querySelector('.sort-ind').textContent = on ? (this.model.sortDir === 1 ? '▲' : '▼') : '';
    }
    if (resetScroll) this.scroller.scrollTop = 0;
    this.render();
  }

  schedule() {
    if (this._frame) return;
    this._frame = requestAnimationFrame(() => { this._frame = 0; this.render(); });
  }

  // Draws the rows between the top and bottom of the visible area.
  render() {
    const m = this.model;
    const total = m.size;
    const headH = this.scroller.querySelector('.grid-head').offsetHeight;
    const viewH = Math.max(this.scroller.clientHeight - headH, ROW_HEIGHT);
    const top = Math.max(0, this.scroller.scrollTop);
    const first = Math.max(0, Math.floor(top / ROW_HEIGHT) - OVERSCAN);
    const last = Math.min(total, Math.ceil((top + viewH) / ROW_HEIGHT) + OVERSCAN);
    const count = Math.max(0, last - first);

    while (this.rowEls.length < count) this.rowEls.push(this._makeRow());
    while (this.rowEls.length > count) this.rowEls.pop().remove();

    for (let i = 0; i < count; i++) this._fillRow(this.rowEls[i], first + i);

    const active = m.active >= first && m.active < last ? `grid-${this.windowNum}-row-${m.active}` : '';
    if (active) this.scroller.setAttribute('aria-activedescendant', active);
    else this.scroller.removeAttribute('aria-activedescendant');

    this.empty.hidden = total > 0 || m.length === 0 || m.busy;
    if (!this.empty.hidden) this.empty.textContent = 'Ningún movimiento coincide con el filtro o la búsqueda.';
  }

  // Builds the header for the visible columns and sizes every row.
  applyLayout() {
    this.columns = this.layout.visible(this.available, this.fit);
    const { template, minWidth } = gridTemplate(this.columns);
    this.scroller.style.setProperty('--grid-cols', template);
    this.scroller.style.setProperty('--grid-min', `${minWidth}px`);
    this.scroller.setAttribute('aria-colcount', String(this.columns.length));
    this.headCells = new Map();
    const cells = this.columns.map((col) => {
      const cell = document.createElement('div');
      cell.className = `gc ${col.cls}`;
      cell.dataset.col = col.key;
      cell.setAttribute('role', 'columnheader');
      if (col.key === 'check') {
        cell.innerHTML = '<span class="visually-hidden">Selección</span>';
        return cell;
      }
      if (col.sort) {
        const btn = document.createElement('button');
        btn.type = 'button';
        btn.className = 'sort-btn';
        btn.dataset.sort = col.sort;
        btn.innerHTML = '<span class="sort-label"></span><span class="sort-ind" aria-hidden="true"></span>';
        btn.querySelector('.sort-label').textContent = col.label;
        btn.title = `Ordenar por ${col.title || col.label}`;
        cell.appendChild(btn);
        cell.setAttribute('aria-sort', 'none');
        this.headCells.set(col.sort, cell);
      } else {
        const label = document.createElement('span');
        label.className = 'head-label';
        label.textContent = col.label;
        label.title = col.title || col.label;
        cell.appendChild(label);
      }
      // The column's right border: dragged with the mouse, or focused and
      // moved with the arrow keys.
      const grip = document.createElement('span');
      grip.className = 'col-resize';
      grip.dataset.resize = col.key;
      grip.tabIndex = 0;
      grip.title = 'Arrastre, o use las flechas izquierda y derecha, para cambiar el ancho';
      grip.setAttribute('role', 'separator');
      grip.setAttribute('aria-orientation', 'vertical');
      grip.setAttribute('aria-label', `Ancho de la columna ${col.title || col.label}`);
      grip.setAttribute('aria-valuemin', String(MIN_WIDTH));
      grip.setAttribute('aria-valuenow', String(Math.round(col.width)));
      cell.appendChild(grip);
      return cell;
    });
    this.headRow.replaceChildren(...cells);
    for (const row of this.rowEls) row.remove();
    this.rowEls = [];
    if (this.model) this.refresh();
  }

  // The file's own columns that the chooser can offer.
  setAvailableColumns(names) {
    this.available = Array.isArray(names) ? names.map(String) : [];
    this.applyLayout();
  }

  _startResize(e) {
    const grip = e.target.closest('[data-resize]');
    if (!grip) return;
    e.preventDefault();
    const key = grip.dataset.resize;
    const cell = grip.parentElement;
    const startX = e.clientX;
    const startW = cell.getBoundingClientRect().width;
    let width = startW;
    grip.setPointerCapture(e.pointerId);
    document.body.classList.add('is-resizing');
    const move = (ev) => {
      width = Math.max(MIN_WIDTH, startW + ev.clientX - startX);
      const cols = this.columns.map((c) => (c.key === key ? { ...c, width } : c));
      const { template, minWidth } = gridTemplate(cols);
      this.scroller.style.setProperty('--grid-cols', template);
      this.scroller.style.setProperty('--grid-min', `${minWidth}px`);
    };
    const up = () => {
      grip.removeEventListener('pointermove', move);
      grip.removeEventListener('pointerup', up);
      grip.removeEventListener('pointercancel', up);
      document.body.classList.remove('is-resizing');
      this.layout.setWidth(key, width);
      this.columns = this.layout.visible(this.available, this.fit);
      grip.setAttribute('aria-valuenow', String(Math.round(width)));
    };
    grip.addEventListener('pointermove', move);
    grip.addEventListener('pointerup', up);
    grip.addEventListener('pointercancel', up);
  }

  // Arrow keys on a focused column border: 8 px a press, 32 with Shift;
  // Home gives the column back its usual width. Remembered like a drag.
  _resizeByKey(e) {
    const grip = e.target.closest('[data-resize]');
    if (!grip || e.ctrlKey || e.metaKey || e.altKey) return;
    const key = grip.dataset.resize;
    const step = e.shiftKey ? 32 : 8;
    const now = grip.parentElement.getBoundingClientRect().width;
    let width;
    if (e.key === 'ArrowRight') width = now + step;
    else if (e.key === 'ArrowLeft') width = now - step;
    else if (e.key === 'Home') width = null;
    else return;
    e.preventDefault();
    e.stopPropagation();
    if (width === null) this.layout.clearWidth(key);
    else this.layout.setWidth(key, Math.max(MIN_WIDTH, width));
    this.applyLayout();
    const again = this.headRow.querySelector(`[data-resize="${CSS.escape(key)}"]`);
    if (again) again.focus({ preventScroll: true });
  }

  _makeRow() {
    const row = document.createElement('div');
    row.className = 'grid-row';
    row.setAttribute('role', 'row');
    for (const col of this.columns) {
      const cell = document.createElement('div');
      cell.className = `gc ${col.cls}`;
      cell.setAttribute('role', 'gridcell');
      if (col.key === 'check') cell.innerHTML = '<span class="check" aria-hidden="true"></span>';
      if (col.key === 'status') cell.innerHTML = '<span class="pill"><span class="pill-icon" aria-hidden="true"></span><span class="pill-text"></span></span>';
      row.appendChild(cell);
    }
    this.body.appendChild(row);
    return row;
  }

  _fillRow(row, pos) {
    const m = this.model;
    const r = m.recordAt(pos);
    const cells = row.children;
    const selected = m.isSelected(r);
    const matched = r.status === STATUS_MATCHED;
    row.id = `grid-${this.windowNum}-row-${pos}`;
    row.style.transform = `translateY(${pos * ROW_HEIGHT}px)`;
    row.dataset.pos = String(pos);
    row.dataset.id = r.id;
    row.setAttribute('aria-rowindex', String(pos + 2));
    row.setAttribute('aria-selected', selected ? 'true' : 'false');
    row.className = 'grid-row'
      + (matched ? ' is-matched' : ' is-pending')
      + (selected ? ' is-selected' : '')
      + (pos === m.active ? ' is-active' : '')
      + (this.highlight && r.match_id === this.highlight ? ' is-highlight' : '')
      + (this.located && r.id === this.located ? ' is-located' : '');
    for (let c = 0; c < this.columns.length; c++) {
      const col = this.columns[c];
      const cell = cells[c];
      switch (col.key) {
        case 'check': break;
        case 'id': cell.textContent = r.id; break;
        case 'date': cell.textContent = recordDate(r); break;
        case 'ref': setText(cell, r.ref); break;
        case 'concept': setText(cell, r.concept); break;
        case 'amount':
          cell.textContent = formatMoney(r.amount);
          cell.classList.toggle('is-negative', isNegativeAmount(r.amount));
          break;
        case 'status': {
          const pill = cell.firstChild;
          pill.className = matched ? 'pill pill-ok' : 'pill pill-wait';
          pill.title = r.status || '';
          pill.firstChild.textContent = matched ? '✓' : '○';
          pill.lastChild.textContent = r.status || '';
          break;
        }
        case 'match_id': cell.textContent = r.match_id || ''; break;
        case 'notes': setText(cell, r.match_notes); break;
        default: {
          const values = this.cb.extraValues ? this.cb.extraValues(col.extra) : null;
          setText(cell, values ? cellText(values[r.pos ?? pos]) : '…');
        }
      }
    }
  }

  scrollToPosition(pos, center = false) {
    const headH = this.scroller.querySelector('.grid-head').offsetHeight;
    const viewH = this.scroller.clientHeight - headH;
    const y = pos * ROW_HEIGHT;
    if (center) {
      this.scroller.scrollTop = Math.max(0, y - (viewH - ROW_HEIGHT) / 2);
    } else if (y < this.scroller.scrollTop) {
      this.scroller.scrollTop = y;
    } else if (y + ROW_HEIGHT > this.scroller.scrollTop + viewH) {
      this.scroller.scrollTop = y + ROW_HEIGHT - viewH;
    }
    this.render();
  }

  _onClick(e) {
    const row = e.target.closest('.grid-row');
    if (!row || row.dataset.pos === undefined) return;
    const pos = Number(row.dataset.pos);
    const r = this.model.recordAt(pos);
    this.scroller.focus({ preventScroll: true });
    if (r && !GridModel.selectable(r)) {
      // A reconciled row shows its group; it is not picked for a new match.
      this.model.active = pos;
      this.render();
      if (r.match_id && this.cb.onRecordActivate) this.cb.onRecordActivate(r);
      return;
    }
    if (e.shiftKey) this.model.selectRangeTo(pos);
    else this.model.toggleAt(pos);
    this.render();
    this._selectionChanged();
  }

  _onKey(e) {
    // Keys on the header's own controls (sort buttons, column borders) are theirs.
    if (e.target !== this.scroller) return;
    const m = this.model;
    if (!m.size) return;
    const page = Math.max(1, Math.floor((this.scroller.clientHeight - 40) / ROW_HEIGHT) - 1);
    let target = null;
    switch (e.key) {
      case 'ArrowDown': target = Math.min(m.size - 1, m.active + 1); break;
      case 'ArrowUp': target = Math.max(0, m.active < 0 ? 0 : m.active - 1); break;
      case 'PageDown': target = Math.min(m.size - 1, Math.max(0, m.active) + page); break;
      case 'PageUp': target = Math.max(0, m.active - page); break;
      case 'Home': target = 0; break;
      case 'End': target = m.size - 1; break;
      case ' ':
      case 'Spacebar':
        e.preventDefault();
        if (m.active < 0) m.active = 0;
        if (!GridModel.selectable(m.recordAt(m.active))) {
          const r = m.recordAt(m.active);
          if (r.match_id && this.cb.onRecordActivate) this.cb.onRecordActivate(r);
          return;
        }
        if (e.shiftKey) m.selectRangeTo(m.active); else m.toggleAt(m.active);
        this.render();
        this._selectionChanged();
        return;
      case 'Enter': {
        const r = m.activeRecord();
        if (r && r.match_id && this.cb.onRecordActivate) { e.preventDefault(); this.cb.onRecordActivate(r); }
        return;
      }
      case 'Escape':
        if (m.selected.size) { e.preventDefault(); this.clearSelection(); }
        return;
      case 'a':
      case 'A':
        if (e.ctrlKey || e.metaKey) { e.preventDefault(); this.selectAllVisible(); }
        return;
      default:
        return;
    }
    e.preventDefault();
    if (e.shiftKey) {
      if (m.anchor === null && m.active >= 0) m.anchorAtActive();
      m.selectRangeTo(target);
      this._selectionChanged();
    } else {
      m.active = target;
    }
    this.scrollToPosition(target);
  }

  _selectionChanged() {
    if (this.cb.onSelectionChange) this.cb.onSelectionChange();
  }
}
