// The page's copy of the server state. A window's records are read once
// (GET /api/records, parsed in a worker); after each action only what
// changed is asked for (GET /api/changes?since=version) and applied here.

import { ApiError, interpretReply, requestJson } from './api.js';
import { roundCents } from './format.js';
import { decodeRecordsBinaryInSteps } from './records-binary.js';
import { changedColumns, groupsAdded } from './changes-packed.js';
import { RecordTable } from './record-table.js';

export function emptyWindow() {
  return {
    filename: '', sheet: '', sheetNames: [], mapping: {}, records: RecordTable.fromRecords([]), originalColumns: [], preview: [], balance: windowBalance([]),
    extra: new Map(),  // the file's own columns read so far: name -> values by record position
  };
}

// Every sheet of the window's file, as the server holds it.
const sheetNamesOf = (reply) => (Array.isArray(reply.sheet_names) ? reply.sheet_names.map(String) : []);

// The signed balance of a window (a RecordTable, or record objects): money
// in (positive amounts) minus money out (negative amounts).
export function windowBalance(records) {
  const amounts = records instanceof RecordTable ? records.amount : records.map((r) => r.amount);
  // Two compensated sums, as accurateSum does, without copying the amounts.
  let inSum = 0; let inComp = 0; let outSum = 0; let outComp = 0;
  for (let i = 0; i < amounts.length; i++) {
    const a = Number(amounts[i]) || 0;
    if (a > 0) {
      const t = inSum + a;
      inComp += Math.abs(inSum) >= a ? (inSum - t) + a : (a - t) + inSum;
      inSum = t;
    } else if (a < 0) {
      const t = outSum + a;
      outComp += Math.abs(outSum) >= -a ? (outSum - t) + a : (a - t) + outSum;
      outSum = t;
    }
  }
  const inflow = roundCents(inSum + inComp);
  const outflow = roundCents(-(outSum + outComp));
  return { inflow, outflow, net: roundCents(inflow - outflow) };
}

// Record objects from the column form of GET /api/records, JSON or binary
// (where absent dates and groups are empty texts and abs_amount is left
// out); the page itself keeps the columns (RecordTable).
export function recordsFromColumns(cols) {
  return RecordTable.fromColumns(cols).rows();
}

// Lets the page paint and answer before the next step of a long piece of work.
export function yieldToPage() {
  return new Promise((resolve) => { setTimeout(resolve, 0); });
}

// GET of the binary form of a window's records, read without blocking the
// page (the body arrives off the main thread; decoding takes milliseconds).
async function readRecordsBinary(url) {
  let res;
  try {
    res = await fetch(url, { cache: 'no-store' });
  } catch {
    throw new ApiError('No se pudo conectar con el servidor. Verifique que la aplicación siga abierta.');
  }
  if (!res.ok) {
    interpretReply(res.status, res.statusText, await res.text());
    throw new ApiError(`Error del servidor (HTTP ${res.status}).`, res.status);
  }
  try {
    const buffer = await res.arrayBuffer();
    // A small window is read at once; a large one in steps.
    return await decodeRecordsBinaryInSteps(buffer, buffer.byteLength > 8 << 20 ? yieldToPage : () => undefined);
  } catch (err) {
    throw new ApiError(`La respuesta del servidor no se pudo leer: ${err.message}.`);
  }
}

// Applies the match fields of one window's part of a changes reply to its
// RecordTable; returns the positions changed, or null when the reply names
// records this copy does not hold (the window must then be read again).
export function applyMatchChanges(table, changed) {
  if (!changed || !changed.pos || typeof changed.pos.length !== 'number') return [];
  if (!matchChangesFit(table, changed, 0, changed.pos.length)) return null;
  writeMatchChanges(table, changed, 0, changed.pos.length);
  return Array.from(changed.pos);
}

function matchChangesFit(table, changed, begin, end) {
  for (let i = begin; i < end; i++) {
    const p = changed.pos[i];
    if (!(p >= 0 && p < table.length) || table.id(p) !== changed.id[i]) return false;
  }
  return true;
}

function writeMatchChanges(table, changed, begin, end) {
  for (let i = begin; i < end; i++) table.setMatch(changed.pos[i], changed.status[i], changed.match_id[i], changed.match_notes[i]);
}

// The same for many changes, a slice at a time: every record is checked
// before any is written, so a reply that does not fit changes nothing.
export async function applyMatchChangesInSlices(table, changed, slice = 25_000) {
  if (!changed || !changed.pos || typeof changed.pos.length !== 'number') return [];
  const n = changed.pos.length;
  if (n <= slice) return applyMatchChanges(table, changed);
  for (let start = 0; start < n; start += slice) {
    if (start) await yieldToPage();
    if (!matchChangesFit(table, changed, start, Math.min(n, start + slice))) return null;
  }
  for (let start = 0; start < n; start += slice) {
    await yieldToPage();
    writeMatchChanges(table, changed, start, Math.min(n, start + slice));
  }
  return Array.from(changed.pos);
}

// Writes the grid columns of a partial binary read (the same rows, some
// columns rewritten) into the table; false when the read does not fit this
// copy (another number of rows).
export function applyColumns(table, cols, names) {
  for (const name of names) {
    const values = cols[name];
    if (!values || values.length !== table.length) return false;
  }
  for (const name of names) table.setColumn(name, cols[name]);
  return true;
}

const GROUP_SLICE = 25_000;
// Grid columns in their order of the binary form.
const COLUMN_ORDER = ['date', 'date_display', 'concept', 'ref', 'amount'];
const columnsUrl = (n, names) => `/api/records?file_num=${n}&form=binary&columns=${COLUMN_ORDER.filter((x) => names.includes(x)).join(',')}`;
const REWRITABLE = new Set(['date', 'date_display', 'concept', 'ref', 'amount']);

export function resetMatches(table) { table.resetMatches(); }

// Reads through a worker when the browser has one; on the main thread otherwise.
class Reader {
  constructor() {
    this.pending = new Map();
    this.seq = 0;
    try {
      this.worker = new Worker(new URL('./read-worker.js', import.meta.url), { type: 'module' });
      this.worker.onmessage = (e) => this._done(e.data);
      // A worker that cannot run leaves its reads to the page itself.
      this.worker.onerror = () => {
        this.worker = null;
        for (const p of this.pending.values()) requestJson('GET', p.url).then(p.resolve, p.reject);
        this.pending.clear();
      };
    } catch {
      this.worker = null;
    }
  }

  _done({ id, data, error }) {
    const p = this.pending.get(id);
    if (!p) return;
    this.pending.delete(id);
    if (!error) { p.resolve(data); return; }
    if (error.network) { p.reject(new ApiError('No se pudo conectar con el servidor. Verifique que la aplicación siga abierta.')); return; }
    try {
      interpretReply(error.status, error.statusText, error.text);
      p.reject(new ApiError(`Error del servidor (HTTP ${error.status}).`, error.status));
    } catch (err) {
      p.reject(err);
    }
  }

  // `pack`: 'changes' to receive a changes reply packed (changes-packed.js).
  read(url, pack = '') {
    if (!this.worker) return requestJson('GET', url);
    const id = ++this.seq;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, url });
      this.worker.postMessage({ id, url: new URL(url, location.href).href, pack });
    });
  }
}

export class Store {
  constructor() {
    this.reader = new Reader();
    this.version = 0;
    this.instance = '';
    this.windows = { 1: emptyWindow(), 2: emptyWindow() };
    this.groups = [];
    this.groupIndex = new Map();
    this.summary = null;
    this.nextMatchId = 1;
    this.prefetched = {};
  }

  read(url) { return this.reader.read(url); }

  // Starts reading window n at once, when the caller knows that the next
  // sync will ask for it (after an upload or a mapping change): the read
  // then goes beside the question of what changed instead of after it.
  prefetchWindow(n) {
    this.prefetched[n] = { url: '', reply: readRecordsBinary(`/api/records?file_num=${n}&form=binary&head=5`).catch(() => null) };
  }

  // Reads window n; a prefetched read is used when it holds the state of
  // `version` of the run `instance`.
  async loadWindow(n, version = null, instance = null) {
    const early = this.prefetched[n] && !this.prefetched[n].url ? this.prefetched[n].reply : null;
    delete this.prefetched[n];
    let reply = early ? await early : null;
    if (!reply || reply.version !== version || reply.instance !== instance) {
      // With the first rows as the file has them, for the preview.
      reply = await readRecordsBinary(`/api/records?file_num=${n}&form=binary&head=5`);
    }
    const w = emptyWindow();
    w.filename = reply.filename || '';
    w.sheet = reply.sheet || '';
    w.sheetNames = sheetNamesOf(reply);
    w.mapping = reply.mapping && typeof reply.mapping === 'object' ? reply.mapping : {};
    w.originalColumns = Array.isArray(reply.original_columns) ? reply.original_columns : [];
    await yieldToPage();
    w.records = RecordTable.fromColumns(reply.columns);
    w.balance = windowBalance(w.records);
    const head = reply.original_head && typeof reply.original_head === 'object' ? reply.original_head : {};
    const rows = Math.min(5, w.records.length);
    for (let i = 0; i < rows && w.originalColumns.length; i++) {
      const row = {};
      w.originalColumns.forEach((name, c) => {
        if (!(name in row)) row[name] = Array.isArray(head[String(c)]) ? head[String(c)][i] : null;
      });
      w.preview.push(row);
    }
    this.windows[n] = w;
  }

  // Starts reading the listed grid columns of window n at once, when the
  // caller expects the next sync to name them (a new mapping of the same
  // sheet): the read then goes beside the question of what changed.
  prefetchColumns(n, names) {
    const url = columnsUrl(n, names);
    this.prefetched[n] = { url, reply: readRecordsBinary(url).catch(() => null) };
  }

  // Reads again only the listed grid columns of window n, whose rows stayed
  // the same (a new mapping over the same table). False when the window
  // must be read whole instead.
  async rewriteColumns(n, names, version, instance) {
    const wanted = names.filter((x) => REWRITABLE.has(x));
    if (wanted.length !== names.length) return false;
    const w = this.windows[n];
    if (wanted.length) {
      const url = columnsUrl(n, wanted);
      const early = this.prefetched[n] && this.prefetched[n].url === url ? await this.prefetched[n].reply : null;
      const fits = (r) => r && r.version === version && r.instance === instance;
      const reply = fits(early) ? early : await readRecordsBinary(url);
      if (reply.version !== version || reply.instance !== instance || Number(reply.count) !== w.records.length) return false;
      if (!applyColumns(w.records, reply.columns, wanted)) return false;
      w.mapping = reply.mapping && typeof reply.mapping === 'object' ? reply.mapping : {};
      w.sheet = reply.sheet || '';
      w.sheetNames = sheetNamesOf(reply);
    } else {
      // Nothing to read but the mapping, which the changes reply lacks.
      const reply = await readRecordsBinary(`/api/records?file_num=${n}&form=binary&columns=row_index&limit=0`);
      if (reply.version !== version || reply.instance !== instance) return false;
      w.mapping = reply.mapping && typeof reply.mapping === 'object' ? reply.mapping : {};
    }
    if (wanted.includes('amount')) w.balance = windowBalance(w.records);
    return true;
  }

  // Reads one of the file's own columns of window n (once per reading of
  // the window); resolves to the values by record position.
  async loadExtra(n, name) {
    const w = this.windows[n];
    if (w.extra.has(name)) return w.extra.get(name);
    const index = w.originalColumns.indexOf(name);
    if (index < 0) return null;
    const reply = await this.read(`/api/records?file_num=${n}&base=0&extra=${index}`);
    if (this.windows[n] !== w) return null;  // read again meanwhile
    const values = reply.original && Array.isArray(reply.original[String(index)]) ? reply.original[String(index)] : [];
    w.extra.set(name, values);
    return values;
  }

  // Brings the copy up to date. Returns what changed: the windows read
  // again, the positions changed in each other window, whether every match
  // was undone, and whether the group list changed.
  async sync() {
    const c = await this.reader.read(`/api/changes?since=${this.version}&instance=${encodeURIComponent(this.instance)}`, 'changes');
    if (globalThis.performance && performance.mark) performance.mark('conciliador:changes');
    const out = {
      reloaded: [], rewritten: { 1: [], 2: [] }, changed: { 1: [], 2: [] }, matchesReset: Boolean(c.matches_reset), groupsChanged: false,
    };
    const reload = new Set(Array.isArray(c.reload) ? c.reload.map(Number) : []);
    for (const n of [1, 2]) {
      if (reload.has(n)) continue;
      const recs = this.windows[n].records;
      if (c.matches_reset) resetMatches(recs);
      const positions = await applyMatchChangesInSlices(recs, await changedColumns(c.changed && c.changed[String(n)], { pause: yieldToPage }));
      if (positions === null) reload.add(n);
      else out.changed[n] = positions;
    }
    const instance = c.instance || '';
    await Promise.all([1, 2].map(async (n) => {
      const names = c.columns && Array.isArray(c.columns[String(n)]) ? c.columns[String(n)].map(String) : null;
      if (reload.has(n) || !names) return;
      if (await this.rewriteColumns(n, names, c.version, instance)) out.rewritten[n] = names.length ? names : ['mapping'];
      else reload.add(n);
    }));
    const reading = [1, 2].filter((n) => reload.has(n));
    await Promise.all(reading.map((n) => this.loadWindow(n, c.version, instance)));
    this.prefetched = {};
    out.reloaded.push(...reading);
    if (c.groups_reset) {
      this.groups = [];
      this.groupIndex.clear();
      out.groupsChanged = true;
    }
    const removed = Array.isArray(c.groups_removed) ? c.groups_removed : [];
    if (removed.length) {
      const gone = new Set(removed);
      this.groups = this.groups.filter((g) => !gone.has(g.match_id));
      for (const id of removed) this.groupIndex.delete(id);
      out.groupsChanged = true;
    }
    const added = await groupsAdded(c.groups_added, { pause: yieldToPage });
    for (let start = 0; start < added.length; start += GROUP_SLICE) {
      if (start) await yieldToPage();
      for (let i = start; i < Math.min(added.length, start + GROUP_SLICE); i++) {
        const g = added[i];
        if (this.groupIndex.has(g.match_id)) continue;
        this.groups.push(g);
        this.groupIndex.set(g.match_id, g);
        out.groupsChanged = true;
      }
    }
    this.summary = c.summary || null;
    this.nextMatchId = c.next_match_id;
    this.version = c.version;
    this.instance = c.instance || '';
    return out;
  }
}
