// The texts a grid search looks in, for a whole window at once: the fields
// that only a new reading changes (id, date as shown, reference, concept,
// the amount as shown and as typed) folded into long strings of a few
// thousand rows each, a row's fields apart by U+0001 and rows by NUL, with
// where each row starts; the match fields (status, group, notes) are looked
// at per row, since every action changes them. A window of a million
// movements is then searched in a few hundred strings instead of a million.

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
  // `pieces`: { first, text, starts } for consecutive runs of rows: the
  // folded fixed fields of rows first.. joined by NUL, and where each
  // starts in `text` (the last entry is text.length + 1). Kept in pieces,
  // never joined: one string of a million rows would be copied whole, in
  // one go, the first time it is looked into.
  constructor(pieces) {
    this.pieces = pieces;
  }

  // Builds the index of `table` in steps.
  static *buildSteps(table) {
    const n = table.length;
    const pieces = [];
    const ROWS = 2048;
    for (let first = 0; first < n; first += ROWS) {
      const end = Math.min(n, first + ROWS);
      const rows = new Array(end - first);
      for (let i = first; i < end; i++) rows[i - first] = fixedText(table, i);
      const text = foldText(rows.join(ROW));
      const starts = new Uint32Array(end - first + 1);
      let p = 0;
      for (let k = 0; k < end - first; k++) {
        starts[k] = p;
        const stop = text.indexOf(ROW, p);
        p = stop < 0 ? text.length + 1 : stop + 1;
      }
      starts[end - first] = text.length + 1;
      pieces.push({ first, text, starts });
      if (overdue()) yield;
    }
    return new SearchIndex(pieces);
  }

  // Marks in `hits` (a Uint8Array by row) the rows whose fixed fields hold
  // `term`, in steps.
  *markSteps(term, hits) {
    for (const { first, text, starts } of this.pieces) {
      const n = starts.length - 1;
      let row = 0;
      let p = text.indexOf(term, 0);
      while (p >= 0) {
        // Rows come in order: move to the one holding position p.
        while (starts[row + 1] <= p) row++;
        hits[first + row] = 1;
        if (row + 1 >= n) break;
        p = text.indexOf(term, starts[row + 1]);
      }
      if (overdue()) yield;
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
