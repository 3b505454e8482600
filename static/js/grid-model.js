// The data side of a movements grid: which records are visible (status
// filter, free-text search, sort order) and which are selected. No DOM here,
// so that it can be exercised on its own.

import { formatMoney, formatNumber, recordDate, accurateSum, roundCents } from './format.js';

export const STATUS_MATCHED = 'Conciliado';
export const STATUS_PENDING = 'Pendiente';

const collator = new Intl.Collator('es', { numeric: true, sensitivity: 'base' });

// Comparison per sortable column; every one falls back to the row order so
// that sorting is stable and repeatable.
const SORTERS = {
  id: (a, b) => a.row_index - b.row_index,
  date: (a, b) => {
    if (a.date === b.date) return 0;
    if (!a.date) return 1;          // undated rows go last
    if (!b.date) return -1;
    return a.date < b.date ? -1 : 1;
  },
  ref: (a, b) => collator.compare(a.ref || '', b.ref || ''),
  concept: (a, b) => collator.compare(a.concept || '', b.concept || ''),
  amount: (a, b) => a.amount - b.amount,
  status: (a, b) => collator.compare(a.status || '', b.status || ''),
  match_id: (a, b) => {
    if (a.match_id === b.match_id) return 0;
    if (!a.match_id) return 1;
    if (!b.match_id) return -1;
    return collator.compare(a.match_id, b.match_id);
  },
  notes: (a, b) => collator.compare(a.match_notes || '', b.match_notes || ''),
};

export const SORTABLE = Object.keys(SORTERS);

// Lower-case text without accents, so "deposito" finds "Depósito".
export function foldText(text) {
  return String(text ?? '')
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase();
}

function searchText(r) {
  const amount = Number(r.amount);
  return foldText([
    r.id, recordDate(r), r.ref, r.concept, r.status, r.match_id || '', r.match_notes,
    formatMoney(amount), formatNumber(amount), String(Math.abs(amount)),
  ].join('\u0001'));
}

export class GridModel {
  constructor() {
    this.records = [];
    this._byId = null;         // record id -> index, built when first asked for
    this.view = [];            // indices into records, in display order
    this.filter = 'all';       // 'all' | 'pending' | 'matched'
    this.query = '';
    this.sortKey = null;
    this.sortDir = 1;          // 1 ascending, -1 descending
    this.selected = new Set(); // record ids
    this.anchor = null;        // record id where a shift range starts
    this.active = -1;          // position in view of the keyboard cursor
    this._search = null;       // lazily built folded texts
    // Range filters: absolute amount between min and max, ISO date between
    // from and to (each end optional); `exact` an absolute amount in cents.
    this.range = { min: null, max: null, from: null, to: null };
    this.exact = null;
  }

  // Record id -> index into records. A window just read has no selection
  // and no cursor to look up, so the index waits until something needs it.
  get byId() {
    if (!this._byId) {
      const byId = new Map();
      for (let i = 0; i < this.records.length; i++) byId.set(this.records[i].id, i);
      this._byId = byId;
    }
    return this._byId;
  }

  setRange(range) {
    this.range = { min: null, max: null, from: null, to: null, ...range };
    this.recompute();
  }

  // Only the movements of this absolute amount (to the cent); null for all.
  setExact(amount) {
    this.exact = amount === null || amount === undefined || !Number.isFinite(Number(amount))
      ? null : Math.round(Math.abs(Number(amount)) * 100);
    this.recompute();
  }

  hasRangeFilter() {
    const r = this.range;
    return r.min !== null || r.max !== null || Boolean(r.from) || Boolean(r.to) || this.exact !== null;
  }

  _inRange(rec) {
    const r = this.range;
    const abs = Math.abs(Number(rec.amount) || 0);
    if (this.exact !== null && Math.round(abs * 100) !== this.exact) return false;
    if (r.min !== null && abs < r.min - 0.005) return false;
    if (r.max !== null && abs > r.max + 0.005) return false;
    if (r.from || r.to) {
      const d = rec.date ? String(rec.date).slice(0, 10) : '';
      if (!d) return false;
      if (r.from && d < r.from) return false;
      if (r.to && d > r.to) return false;
    }
    return true;
  }

  // New records from the server. Selection survives for ids that still
  // exist unless `keepSelection` is false (a new file or mapping).
  setRecords(records, keepSelection = true) {
    const activeId = this.activeRecord()?.id ?? null;
    this.records = records || [];
    this._byId = null;
    this._search = null;
    if (keepSelection) {
      if (this.selected.size > 8) {
        for (const id of [...this.selected]) if (!this.byId.has(id)) this.selected.delete(id);
      } else {
        for (const id of [...this.selected]) if (this._indexOf(id) < 0) this.selected.delete(id);
      }
      if (this.anchor !== null && this._indexOf(this.anchor) < 0) this.anchor = null;
    } else {
      this.selected.clear();
      this.anchor = null;
    }
    this.recompute();
    this.active = activeId !== null && keepSelection ? this.positionOf(activeId) : -1;
  }

  // The match fields of some records changed in place (`positions` are
  // indices into `records`; null means any of them). The visible list is
  // worked out again only when the filter, search or order depends on them.
  recordsUpdated(positions) {
    if (this._search) {
      // Many changes: the texts are worked out again when next searched.
      if (positions === null || positions.length > 2_000) this._search = null;
      else for (const i of positions) this._search[i] = searchText(this.records[i]);
    }
    const dependsOnMatch = this.filter !== 'all' || this.query !== ''
      || this.sortKey === 'status' || this.sortKey === 'match_id' || this.sortKey === 'notes';
    if (dependsOnMatch) this.recompute();
  }

  setFilter(filter) { this.filter = filter; this.recompute(); }
  setQuery(query) { this.query = foldText(query).trim(); this.recompute(); }

  // Clicking the same column again reverses the order; a third time restores
  // the file's order.
  toggleSort(key) {
    if (!SORTERS[key]) return;
    if (this.sortKey !== key) { this.sortKey = key; this.sortDir = 1; }
    else if (this.sortDir === 1) this.sortDir = -1;
    else { this.sortKey = null; this.sortDir = 1; }
    this.recompute();
  }

  recompute() {
    const activeId = this.activeRecord()?.id ?? null;
    const recs = this.records;
    const wantStatus = this.filter === 'matched' ? STATUS_MATCHED
      : this.filter === 'pending' ? STATUS_PENDING : null;
    const terms = this.query ? this.query.split(/\s+/).filter(Boolean) : [];
    const ranged = this.hasRangeFilter();
    if (terms.length && !this._search) this._search = recs.map(searchText);
    const view = [];
    for (let i = 0; i < recs.length; i++) {
      const r = recs[i];
      if (wantStatus && r.status !== wantStatus) continue;
      if (ranged && !this._inRange(r)) continue;
      if (terms.length) {
        const text = this._search[i];
        let ok = true;
        for (const t of terms) if (!text.includes(t)) { ok = false; break; }
        if (!ok) continue;
      }
      view.push(i);
    }
    if (this.sortKey) {
      const cmp = SORTERS[this.sortKey];
      const dir = this.sortDir;
      view.sort((a, b) => (dir * cmp(recs[a], recs[b])) || (a - b));
    }
    this.view = view;
    this.active = activeId !== null ? this.positionOf(activeId) : -1;
  }

  get size() { return this.view.length; }
  recordAt(pos) { return this.records[this.view[pos]]; }
  activeRecord() { return this.active >= 0 && this.active < this.view.length ? this.recordAt(this.active) : null; }
  positionOf(id) {
    const idx = this._indexOf(id);
    if (idx < 0) return -1;
    return this.view.indexOf(idx);
  }

  // Index of one record id: through the index when it is built, otherwise
  // by a scan, cheaper than building the index of a large window for a
  // single look-up.
  _indexOf(id) {
    if (this._byId) return this._byId.get(id) ?? -1;
    const recs = this.records;
    for (let i = 0; i < recs.length; i++) if (recs[i].id === id) return i;
    return -1;
  }
  isSelected(record) { return this.selected.has(record.id); }

  // Only pending records take part in a new match: a reconciled one is
  // undone first.
  static selectable(record) { return record.status !== STATUS_MATCHED; }

  // Plain click or Space: flip one row and make it the start of a range.
  // A reconciled row only takes the cursor.
  toggleAt(pos) {
    const r = this.recordAt(pos);
    if (!r) return;
    if (!GridModel.selectable(r)) { this.active = pos; return; }
    if (this.selected.has(r.id)) this.selected.delete(r.id);
    else this.selected.add(r.id);
    this.anchor = r.id;
    this.active = pos;
  }

  // Shift-click or Shift+arrow: select every visible row between the anchor
  // and `pos`, both included. Without an anchor it behaves like a toggle.
  selectRangeTo(pos) {
    const target = this.recordAt(pos);
    if (!target) return;
    const from = this.anchor !== null ? this.positionOf(this.anchor) : -1;
    if (from < 0) { this.toggleAt(pos); return; }
    const [lo, hi] = from <= pos ? [from, pos] : [pos, from];
    for (let p = lo; p <= hi; p++) {
      const r = this.recordAt(p);
      if (GridModel.selectable(r)) this.selected.add(r.id);
    }
    this.active = pos;
  }

  selectAllVisible() {
    for (const idx of this.view) {
      const r = this.records[idx];
      if (GridModel.selectable(r)) this.selected.add(r.id);
    }
  }

  // Drops from the selection the records that got reconciled meanwhile.
  dropUnselectable() {
    let dropped = false;
    for (const id of [...this.selected]) {
      const i = this.byId.get(id);
      if (i === undefined || !GridModel.selectable(this.records[i])) { this.selected.delete(id); dropped = true; }
    }
    return dropped;
  }

  clearSelection() { this.selected.clear(); this.anchor = null; }

  // Selected ids in the window's row order (the order sent to the server).
  selectedIds() {
    return [...this.selected]
      .map((id) => this.byId.get(id))
      .filter((i) => i !== undefined)
      .sort((a, b) => a - b)
      .map((i) => this.records[i].id);
  }

  // Total of the selection as the server computes it: absolute amounts,
  // summed accurately, rounded to cents.
  selectedTotal() {
    const amounts = this.selectedIds().map((id) => this.records[this.byId.get(id)].abs_amount);
    return roundCents(accurateSum(amounts));
  }

  // Signed figures of the selection: the net (money in minus money out), the
  // money in and out, and how many movements go each way.
  selectedFigures() {
    const ins = [];
    const outs = [];
    for (const id of this.selectedIds()) {
      const a = Number(this.records[this.byId.get(id)].amount) || 0;
      if (a > 0) ins.push(a); else if (a < 0) outs.push(a);
    }
    const inflow = roundCents(accurateSum(ins));
    const outflow = roundCents(accurateSum(outs));
    return { net: roundCents(inflow + outflow), inflow, outflow, countIn: ins.length, countOut: outs.length };
  }

  counts() {
    let matched = 0;
    for (const r of this.records) if (r.status === STATUS_MATCHED) matched++;
    return { all: this.records.length, matched, pending: this.records.length - matched };
  }
}
