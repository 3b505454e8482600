// A changes reply (GET /api/changes) in a packed form for the trip from the
// reading worker to the page: each column of the changed records and of the
// groups added becomes one joined text or one typed array, so the page
// receives a few large values instead of hundreds of thousands of small
// objects, and unpacks them a slice at a time (unpackChanges).

const SEP = '\u0000';   // between values
const ITEM = '\u0001';  // between the items of one group

const joinable = (values) => values.every((v) => typeof v === 'string' && !v.includes(SEP) && !v.includes(ITEM));

// Packs `data` in place when every text can be joined; returns it. Buffers
// of the typed arrays are added to `transfer`.
export function packChanges(data, transfer = []) {
  if (!data || typeof data !== 'object') return data;
  const changed = data.changed && typeof data.changed === 'object' ? data.changed : {};
  const packedChanged = {};
  for (const [key, c] of Object.entries(changed)) {
    if (!c || !Array.isArray(c.pos)) return data;
    const matchIds = (c.match_id || []).map((v) => (v === null ? '' : v));
    if (!joinable(c.id) || !joinable(c.status) || !joinable(matchIds) || !joinable(c.match_notes)) return data;
    const pos = Int32Array.from(c.pos);
    transfer.push(pos.buffer);
    packedChanged[key] = {
      count: pos.length, pos, id: c.id.join(SEP), status: c.status.join(SEP), match_id: matchIds.join(SEP), match_notes: c.match_notes.join(SEP),
    };
  }
  const groups = Array.isArray(data.groups_added) ? data.groups_added : [];
  // An empty item could not be told from an empty list once joined.
  const items = (list) => (Array.isArray(list) && joinable(list) && !list.includes('') ? list.join(ITEM) : null);
  const g = { count: groups.length, match_id: [], reason: [], items_1: [], items_2: [] };
  const totals = { total_1: new Float64Array(groups.length), total_2: new Float64Array(groups.length), difference: new Float64Array(groups.length) };
  for (let i = 0; i < groups.length; i++) {
    const x = groups[i];
    const i1 = items(x.items_1);
    const i2 = items(x.items_2);
    if (i1 === null || i2 === null || typeof x.match_id !== 'string' || typeof (x.reason ?? '') !== 'string') return data;
    g.match_id.push(x.match_id);
    g.reason.push(x.reason ?? '');
    g.items_1.push(i1);
    g.items_2.push(i2);
    for (const k of Object.keys(totals)) {
      if (typeof x[k] !== 'number') return data;
      totals[k][i] = x[k];
    }
  }
  if (!joinable(g.match_id) || !joinable(g.reason)) return data;
  // Groups of only those keys travel packed; any other key keeps the reply as it is.
  const KEYS = new Set(['match_id', 'reason', 'items_1', 'items_2', 'total_1', 'total_2', 'difference']);
  if (groups.some((x) => Object.keys(x).some((k) => !KEYS.has(k)))) return data;
  for (const k of Object.keys(totals)) transfer.push(totals[k].buffer);
  data.changed = packedChanged;
  data.groups_added = {
    packed: true,
    count: groups.length,
    match_id: g.match_id.join(SEP),
    reason: g.reason.join(SEP),
    items_1: g.items_1.join(SEP),
    items_2: g.items_2.join(SEP),
    ...totals,
  };
  data.packed = true;
  return data;
}

const split = (text, count) => (count ? text.split(SEP) : []);
const itemList = (text) => (text ? text.split(ITEM) : []);

const nothing = () => undefined;

// Splits the listed texts of `packed`, awaiting `pause` between large ones.
async function splitAll(packed, keys, n, pause) {
  const out = {};
  for (const k of keys) {
    if (n > 20_000) await pause();
    out[k] = split(packed[k], n);
  }
  return out;
}

// The changed records of one window as columns (pos, id, status, match_id,
// match_notes), packed or not; `pause` is awaited between large pieces.
export async function changedColumns(c, { pause = nothing } = {}) {
  if (!c || !c.pos) return null;
  if (!(c.pos instanceof Int32Array)) return c;
  const n = c.count;
  const t = await splitAll(c, ['id', 'status', 'match_id', 'match_notes'], n, pause);
  if (n > 20_000) await pause();
  const matchIds = t.match_id;
  for (let i = 0; i < matchIds.length; i++) if (!matchIds[i]) matchIds[i] = null;
  return { pos: c.pos, id: t.id, status: t.status, match_id: matchIds, match_notes: t.match_notes };
}

// The groups added, as objects, built `slice` at a time; `pause` is awaited
// between slices.
export async function groupsAdded(added, { slice = 20_000, pause = nothing } = {}) {
  if (Array.isArray(added)) return added;
  if (!added || !added.packed) return [];
  const n = added.count;
  const t = await splitAll(added, ['match_id', 'reason', 'items_1', 'items_2'], n, pause);
  const ids = t.match_id;
  const reasons = t.reason;
  const items1 = t.items_1;
  const items2 = t.items_2;
  const out = new Array(n);
  for (let start = 0; start < n; start += slice) {
    if (start) await pause();
    const end = Math.min(n, start + slice);
    for (let i = start; i < end; i++) {
      out[i] = {
        match_id: ids[i],
        reason: reasons[i],
        items_1: itemList(items1[i]),
        items_2: itemList(items2[i]),
        total_1: added.total_1[i],
        total_2: added.total_2[i],
        difference: added.difference[i],
      };
    }
  }
  return out;
}
