// The texts a grid search looks in, for a whole window at once: the fields
// that only a new reading changes (id, date as shown, reference, concept,
// the amount as shown and as typed) folded into one long string, a row's
// fields apart by U+0001 and rows by NUL, with where each row starts; the
// match fields (status, group, notes) are looked at per row, since every
// action changes them. A window of a million movements is then searched in
// one long string instead of a million short ones.

import { formatMoney, recordDate } from './format.js';
import { overdue } from './steps.js';

const FIELD = '\u0001';
const ROW = '\0';
const NOT_ASCII = /[^\x00-\x7f]/;

// Lower-case text without accents, so "deposito" finds "Depósito".
export function foldText(text) {
  const s = String(text ?? '');
  // Most texts are plain ASCII: nothing to take apart.
  if (!NOT_ASCII.test(s)) return s.toLowerCase();
  return s
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase();
}

function fixedText(table, i) {
  const amount = table.amount[i];
  return [
    table.id(i), recordDate({ date: table.dateOf(i), date_display: table.date_display.get(i) }), table.ref.get(i),
    table.concept.get(i), formatMoney(amount), String(Math.abs(amount)),
  ].join(FIELD).replaceAll(ROW, ' ');
}

export class SearchIndex {
  constructor(text, starts) {
    this.text = text;       // folded fixed fields of every row
    this.starts = starts;   // Uint32Array: where row i starts; the last is text.length + 1
  }

  // Builds the index of `table` in steps.
  static *buildSteps(table) {
    const n = table.length;
    const chunks = [];
    const CHUNK = 2048;
    for (let start = 0; start < n; start += CHUNK) {
      const end = Math.min(n, start + CHUNK);
      const rows = new Array(end - start);
      for (let i = start; i < end; i++) rows[i - start] = fixedText(table, i);
      chunks.push(foldText(rows.join(ROW)));
      if (overdue()) yield;
    }
    const text = chunks.join(ROW);
    const starts = new Uint32Array(n + 1);
    let p = 0;
    for (let i = 0; i < n; i++) {
      starts[i] = p;
      const end = text.indexOf(ROW, p);
      p = end < 0 ? text.length + 1 : end + 1;
      if ((i & 8191) === 8191 && overdue()) yield;
    }
    starts[n] = text.length + 1;
    return new SearchIndex(text, starts);
  }

  // Marks in `hits` (a Uint8Array by row) the rows whose fixed fields hold
  // `term`, in steps.
  *markSteps(term, hits) {
    const { text, starts } = this;
    const n = starts.length - 1;
    let row = 0;
    let p = text.indexOf(term, 0);
    let seen = 0;
    while (p >= 0) {
      // Rows come in order: move to the one holding position p.
      let lo = row;
      let hi = n - 1;
      while (lo < hi) {
        const mid = (lo + hi + 1) >> 1;
        if (starts[mid] <= p) lo = mid; else hi = mid - 1;
      }
      row = lo;
      hits[row] = 1;
      if (row + 1 >= n) break;
      p = text.indexOf(term, starts[row + 1]);
      if ((++seen & 4095) === 0 && overdue()) yield;
    }
  }
}

// The rows (a Uint8Array by row, 1 for a match) whose texts hold every one
// of `terms`: the fixed fields through the index, the match fields per row.
export function* matchSteps(table, index, terms) {
  const n = table.length;
  let all = null;
  for (const term of terms) {
    const hits = new Uint8Array(n);
    yield* index.markSteps(term, hits);
    // Status and notes: each distinct text is looked at once.
    for (const dict of [table.status, table.notes]) {
      const holds = dict.values.map((v) => foldText(v).includes(term));
      if (!holds.some(Boolean)) continue;
      const codes = dict.codes;
      for (let i = 0; i < n; i++) if (holds[codes[i]]) hits[i] = 1;
    }
    const ids = table.matchIds;
    for (let i = 0; i < n; i++) {
      const id = ids[i];
      if (id && !hits[i] && foldText(id).includes(term)) hits[i] = 1;
      if ((i & 65535) === 65535 && overdue()) yield;
    }
    if (all) for (let i = 0; i < n; i++) all[i] &= hits[i];
    else all = hits;
  }
  return all;
}
