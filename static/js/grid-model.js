// The data side of a movements grid: which records are visible (status
// filter, free-text search, sort order) and which are selected. No DOM here,
// so that it can be exercised on its own.

import { accurateSum, roundCents } from './format.js';
import { SearchIndex, foldText, matchSteps } from './search-index.js';
import { RecordTable } from './record-table.js';
import { overdue, runInSlices, runSync, sortSteps } from './steps.js';

export const STATUS_MATCHED = 'Conciliado';
export const STATUS_PENDING = 'Pendiente';

const collator = new Intl.Collator('es', { numeric: true, sensitivity: 'base' });

// Sort keys per sortable column: numbers, or texts compared with the
// collator; equal values keep the row order, so that sorting is stable and
// repeatable. Undated rows and rows without a group go last.
const SORT_KEYS = {
  id: 'row',
  date: 'date',
  ref: 'ref',
  concept: 'concept',
  amount: 'amount',
  status: 'status',
  match_id: 'match',
  notes: 'notes',
};

export const SORTABLE = Object.keys(SORT_KEYS);

// Ranks of a dictionary column's values in collator order.
function dictRanks(dict) {
  const order = dict.values.map((v, c) => c).sort((a, b) => collator.compare(dict.values[a] || '', dict.values[b] || ''));
  const ranks = new Float64Array(dict.values.length);
  order.forEach((c, r) => { ranks[c] = r; });
  return ranks;
}

// The rank of every value of a text column in collator order (equal texts
// share a rank), worked out once per column: every later order by it, of
// any rows and either way, compares numbers.
function* textRanksSteps(col) {
  if (col.ranks) return col.ranks;
  const texts = yield* col.allSteps();
  const n = texts.length;
  const idx = new Uint32Array(n);
  for (let i = 0; i < n; i++) idx[i] = i;
  const cmp = (a, b) => collator.compare(texts[a] || '', texts[b] || '');
  yield* sortSteps(idx, (a, b) => cmp(a, b) || (a - b));
  const ranks = new Float64Array(n);
  let rank = 0;
  for (let k = 1; k < n; k++) {
    if (cmp(idx[k - 1], idx[k]) !== 0) rank++;
    ranks[idx[k]] = rank;
    if ((k & 4095) === 0 && overdue()) yield;
  }
  col.ranks = ranks;
  return ranks;
}

// The comparison of two record indices by the values of sort key `key` (0
// for equal values), made in steps (texts are cut out of their column once).
function* comparerSteps(table, key) {
  const byNumbers = (keys) => (a, b) => keys[a] - keys[b];
  switch (SORT_KEYS[key]) {
    case 'row': return byNumbers(table.rowIndex);
    case 'amount': return byNumbers(table.amount);
    case 'status':
    case 'notes': {
      const dict = key === 'status' ? table.status : table.notes;
      const ranks = dictRanks(dict);
      const codes = dict.codes;
      return (a, b) => ranks[codes[a]] - ranks[codes[b]];
    }
    case 'date': {
      const dates = yield* table.date.allSteps();
      return (a, b) => {
        const x = dates[a] || '';
        const y = dates[b] || '';
        if (x === y) return 0;
        if (!x) return 1;
        if (!y) return -1;
        return x < y ? -1 : 1;
      };
    }
    case 'match': {
      const ids = table.matchIds;
      return (a, b) => {
        const x = ids[a];
        const y = ids[b];
        if (x === y) return 0;
        if (!x) return 1;
        if (!y) return -1;
        return collator.compare(x, y);
      };
    }
    default: {
      const ranks = yield* textRanksSteps(table[key]);
      return byNumbers(ranks);
    }
  }
}

export { foldText };

// Windows up to this size are filtered and sorted at once; larger ones a
// slice at a time (`busy` meanwhile).
export const SYNC_ROWS = 20_000;

export class GridModel {
  constructor() {
    this.table = RecordTable.fromRecords([]);
    this.view = new Uint32Array(0);   // record indices, in display order
    this.filter = 'all';       // 'all' | 'pending' | 'matched'
    this.query = '';
    this.sortKey = null;
    this.sortDir = 1;          // 1 ascending, -1 descending
    this.selected = new Set(); // record indices
    this.anchor = null;        // record index where a shift range starts
    this.active = -1;          // position in view of the keyboard cursor
    // Range filters: absolute amount between min and max, ISO date between
    // from and to (each end optional); `exact` an absolute amount in cents.
    this.range = { min: null, max: null, from: null, to: null };
    this.exact = null;
    this.busy = false;         // a large window is being filtered or sorted
    this._job = 0;
    this._done = Promise.resolve();
    this.onRecomputed = null;  // called when a recomputation in slices ends
  }

  get records() { return this.table; }
  get length() { return this.table.length; }

  setRange(range) {
    this.range = { min: null, max: null, from: null, to: null, ...range };
    return this.recompute();
  }

  // Only the movements of this absolute amount (to the cent); null for all.
  setExact(amount) {
    this.exact = amount === null || amount === undefined || !Number.isFinite(Number(amount))
      ? null : Math.round(Math.abs(Number(amount)) * 100);
    return this.recompute();
  }

  hasRangeFilter() {
    const r = this.range;
    return r.min !== null || r.max !== null || Boolean(r.from) || Boolean(r.to) || this.exact !== null;
  }

  _inRange(i) {
    const r = this.range;
    const abs = Math.abs(this.table.amount[i] || 0);
    if (this.exact !== null && Math.round(abs * 100) !== this.exact) return false;
    if (r.min !== null && abs < r.min - 0.005) return false;
    if (r.max !== null && abs > r.max + 0.005) return false;
    if (r.from || r.to) {
      const date = this.table.date.get(i);
      const d = date ? String(date).slice(0, 10) : '';
      if (!d) return false;
      if (r.from && d < r.from) return false;
      if (r.to && d > r.to) return false;
    }
    return true;
  }

  // New records from the server (a RecordTable, or record objects).
  // Selection survives for ids that still exist unless `keepSelection` is
  // false (a new file or mapping).
  setRecords(records, keepSelection = true) {
    const table = records instanceof RecordTable ? records : RecordTable.fromRecords(records || []);
    const old = this.table;
    const activeId = keepSelection ? this.activeRecord()?.id ?? null : null;
    const kept = new Set();
    let anchor = null;
    if (keepSelection) {
      for (const i of this.selected) {
        const j = table === old ? i : table.indexOf(old.id(i));
        if (j >= 0) kept.add(j);
      }
      if (this.anchor !== null) {
        const j = table === old ? this.anchor : table.indexOf(old.id(this.anchor));
        anchor = j >= 0 ? j : null;
      }
    }
    this.table = table;
    this.selected = kept;
    this.anchor = anchor;
    // The same rows (some columns rewritten) stay shown while a large
    // window's list is worked out again; other rows are not shown until then.
    if (table !== old) {
      this.view = new Uint32Array(0);
      this.active = -1;
    }
    const done = this.recompute();
    const restore = () => { this.active = activeId !== null ? this.positionOf(activeId) : -1; };
    if (done) return done.then(restore);
    restore();
    return null;
  }

  // The match fields of some records changed in place (`positions` are
  // record indices; null means any of them). The visible list is worked out
  // again only when the filter, search or order depends on them.
  recordsUpdated(positions) {
    const dependsOnMatch = this.filter !== 'all' || this.query !== ''
      || this.sortKey === 'status' || this.sortKey === 'match_id' || this.sortKey === 'notes';
    return dependsOnMatch ? this.recompute() : null;
  }

  setFilter(filter) { this.filter = filter; return this.recompute(); }
  setQuery(query) { this.query = foldText(query).trim(); return this.recompute(); }

  // Clicking the same column again reverses the order; a third time restores
  // the file's order.
  toggleSort(key) {
    if (!SORT_KEYS[key]) return null;
    if (this.sortKey !== key) { this.sortKey = key; this.sortDir = 1; }
    else if (this.sortDir === 1) this.sortDir = -1;
    else { this.sortKey = null; this.sortDir = 1; }
    return this.recompute();
  }

  // Works out the visible list: at once for a small window (returns null),
  // a slice at a time for a large one (returns a promise that resolves when
  // done, or when a later recomputation took its place).
  recompute() {
    const job = ++this._job;
    const activeId = this.activeRecord()?.id ?? null;
    const finish = (view) => {
      this.view = view;
      this.active = activeId !== null ? this.positionOf(activeId) : -1;
    };
    const steps = this._viewSteps();
    if (this.table.length <= SYNC_ROWS) {
      finish(runSync(steps));
      this.busy = false;
      this._done = Promise.resolve();
      return null;
    }
    this.busy = true;
    this._done = runInSlices(steps, () => job !== this._job).then(({ value, cancelled }) => {
      if (cancelled || job !== this._job) return;
      finish(value);
      this.busy = false;
      if (this.onRecomputed) this.onRecomputed();
    });
    return this._done;
  }

  // Resolves when the visible list is up to date.
  async settled() {
    for (;;) {
      const job = this._job;
      await this._done;
      if (job === this._job) return;
    }
  }

  *_viewSteps() {
    const table = this.table;
    const n = table.length;
    const wantStatus = this.filter === 'matched' ? STATUS_MATCHED
      : this.filter === 'pending' ? STATUS_PENDING : null;
    const terms = this.query ? this.query.split(/\s+/).filter(Boolean) : [];
    const ranged = this.hasRangeFilter();
    let matched = null;
    if (terms.length) {
      // The fixed texts are indexed once per reading of the window.
      if (!table.searchIndex) table.searchIndex = yield* SearchIndex.buildSteps(table);
      matched = yield* matchSteps(table, table.searchIndex, terms);
    }
    let view;
    if (!wantStatus && !ranged && !terms.length) {
      view = new Uint32Array(n);
      for (let i = 0; i < n; i++) view[i] = i;
    } else {
      const statusCode = wantStatus ? table.status.values.indexOf(wantStatus) : -1;
      const codes = table.status.codes;
      const out = new Uint32Array(n);
      let k = 0;
      for (let i = 0; i < n; i++) {
        if ((i & 4095) === 4095 && overdue()) yield;
        if (wantStatus && codes[i] !== statusCode) continue;
        if (ranged && !this._inRange(i)) continue;
        if (matched && !matched[i]) continue;
        out[k++] = i;
      }
      view = out.slice(0, k);
    }
    if (this.sortKey) {
      const cmp = yield* comparerSteps(table, this.sortKey);
      const dir = this.sortDir;
      yield* sortSteps(view, (a, b) => (dir * cmp(a, b)) || (a - b));
    }
    return view;
  }

  get size() { return this.view.length; }
  indexAt(pos) { return this.view[pos]; }
  recordAt(pos) { return pos >= 0 && pos < this.view.length ? this.table.row(this.view[pos]) : undefined; }
  activeRecord() { return this.active >= 0 && this.active < this.view.length ? this.recordAt(this.active) : null; }
  positionOf(id) {
    const idx = this.table.indexOf(id);
    if (idx < 0) return -1;
    return this.view.indexOf(idx);
  }

  isSelected(record) { return this.selected.has(record.pos); }
  isSelectedIndex(i) { return this.selected.has(i); }

  // Only pending records take part in a new match: a reconciled one is
  // undone first.
  static selectable(record) { return record.status !== STATUS_MATCHED; }
  _selectableIndex(i) { return this.table.statusOf(i) !== STATUS_MATCHED; }

  // Plain click or Space: flip one row and make it the start of a range.
  // A reconciled row only takes the cursor.
  toggleAt(pos) {
    if (pos < 0 || pos >= this.view.length) return;
    const i = this.view[pos];
    if (!this._selectableIndex(i)) { this.active = pos; return; }
    if (this.selected.has(i)) this.selected.delete(i);
    else this.selected.add(i);
    this.anchor = i;
    this.active = pos;
  }

  // Shift-click or Shift+arrow: select every visible row between the anchor
  // and `pos`, both included. Without an anchor it behaves like a toggle.
  selectRangeTo(pos) {
    if (pos < 0 || pos >= this.view.length) return;
    const from = this.anchor !== null ? this.view.indexOf(this.anchor) : -1;
    if (from < 0) { this.toggleAt(pos); return; }
    const [lo, hi] = from <= pos ? [from, pos] : [pos, from];
    for (let p = lo; p <= hi; p++) {
      const i = this.view[p];
      if (this._selectableIndex(i)) this.selected.add(i);
    }
    this.active = pos;
  }

  // Starts a range at the keyboard cursor (Shift+arrow without an anchor).
  anchorAtActive() {
    if (this.active < 0 || this.active >= this.view.length) return;
    const i = this.view[this.active];
    this.anchor = i;
    if (this._selectableIndex(i)) this.selected.add(i);
  }

  // Adds the records of these ids (those that exist) to the selection.
  selectIds(ids) {
    for (const id of ids) {
      const i = this.table.indexOf(id);
      if (i >= 0) this.selected.add(i);
    }
  }

  selectAllVisible() {
    for (const i of this.view) if (this._selectableIndex(i)) this.selected.add(i);
  }

  // Drops from the selection the records that got reconciled meanwhile.
  dropUnselectable() {
    let dropped = false;
    for (const i of [...this.selected]) {
      if (i >= this.table.length || !this._selectableIndex(i)) { this.selected.delete(i); dropped = true; }
    }
    return dropped;
  }

  clearSelection() { this.selected.clear(); this.anchor = null; }

  _selectedIndices() { return [...this.selected].sort((a, b) => a - b); }

  // Selected ids in the window's row order (the order sent to the server).
  selectedIds() { return this._selectedIndices().map((i) => this.table.id(i)); }

  // Total of the selection as the server computes it: absolute amounts,
  // summed accurately, rounded to cents.
  selectedTotal() {
    const amounts = this._selectedIndices().map((i) => Math.abs(this.table.amount[i]));
    return roundCents(accurateSum(amounts));
  }

  // Signed figures of the selection: the net (money in minus money out), the
  // money in and out, and how many movements go each way.
  selectedFigures() {
    const ins = [];
    const outs = [];
    for (const i of this._selectedIndices()) {
      const a = Number(this.table.amount[i]) || 0;
      if (a > 0) ins.push(a); else if (a < 0) outs.push(a);
    }
    const inflow = roundCents(accurateSum(ins));
    const outflow = roundCents(accurateSum(outs));
    return { net: roundCents(inflow + outflow), inflow, outflow, countIn: ins.length, countOut: outs.length };
  }

  counts() {
    const matched = this.table.matchedCount();
    return { all: this.table.length, matched, pending: this.table.length - matched };
  }
}
