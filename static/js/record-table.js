// A window's records as columns: amounts and row numbers in typed arrays,
// texts kept as one string per column and cut out only for the rows asked
// for, repeated texts (dates, status, notes) as codes into a dictionary.
// A window of a million movements is then a few dozen large values instead
// of a million objects, so reading a new one, or dropping the old one,
// leaves the garbage collector almost nothing to do.

const NUL = '\0';

const utf8 = new TextDecoder('utf-8');
const PIECE_BYTES = 1 << 20;

// Texts joined by NUL, kept as pieces of about a megabyte of whole values
// (each decoded on its own, so that no single step decodes or copies a
// whole column) and where each value ends in its piece; a value becomes a
// string of its own only when asked for.
export class TextColumn {
  constructor(pieces, rowPiece, ends) {
    this.pieces = pieces;     // strings of whole values joined by NUL
    this.rowPiece = rowPiece; // Uint32Array: the piece of each value
    this.ends = ends;         // Uint32Array: where each value ends in its piece
    this.length = ends.length;
    this.ranks = null;        // collator ranks, once this column was sorted by
  }

  get(i) {
    const c = this.rowPiece[i];
    const start = i === 0 || this.rowPiece[i - 1] !== c ? 0 : this.ends[i - 1] + 1;
    return this.pieces[c].slice(start, this.ends[i]);
  }

  // Every value as an array of strings (for sorting by this column).
  *allSteps(step = 100_000) {
    const out = new Array(this.length);
    for (let i = 0; i < this.length; i++) {
      if (i && i % step === 0) yield;
      out[i] = this.get(i);
    }
    return out;
  }

  // Reads `count` NUL-joined values from UTF-8 bytes, a piece a step; null
  // when the bytes hold another number of values.
  static *fromBytesSteps(bytes, count) {
    const rowPiece = new Uint32Array(count);
    const ends = new Uint32Array(count);
    const pieces = [];
    if (!count) return bytes.length === 0 ? new TextColumn(pieces, rowPiece, ends) : null;
    let p = 0;
    let row = 0;
    for (;;) {
      // A piece ends before a NUL byte (never inside a character), or at the end.
      let cut = bytes.length;
      if (p + PIECE_BYTES < bytes.length) {
        cut = bytes.lastIndexOf(0, p + PIECE_BYTES);
        if (cut < p) cut = bytes.indexOf(0, p + PIECE_BYTES);  // one value longer than a piece
        if (cut < 0) cut = bytes.length;
      }
      const text = utf8.decode(bytes.subarray(p, cut));
      const c = pieces.length;
      pieces.push(text);
      let q = 0;
      for (;;) {
        if (row >= count) return null;
        const stop = text.indexOf(NUL, q);
        rowPiece[row] = c;
        ends[row] = stop < 0 ? text.length : stop;
        row++;
        if (stop < 0) break;
        q = stop + 1;
      }
      if (cut >= bytes.length) break;
      p = cut + 1;
      yield;
    }
    return row === count ? new TextColumn(pieces, rowPiece, ends) : null;
  }

  // The same from a JavaScript string of NUL-joined values.
  static *fromJoinedSteps(text, count) {
    return yield* TextColumn.fromBytesSteps(new TextEncoder().encode(text), count);
  }

  static fromArray(values) {
    const parts = values.map((v) => (v === null || v === undefined ? '' : String(v)));
    if (parts.some((v) => v.includes(NUL))) return new ArrayColumn(parts);
    const steps = TextColumn.fromJoinedSteps(parts.join(NUL), parts.length);
    for (;;) {
      const { value, done } = steps.next();
      if (done) return value;
    }
  }
}

// A plain array of values (the JSON form, or texts that hold a NUL).
export class ArrayColumn {
  constructor(values) { this.values = values; this.length = values.length; }
  get(i) { return this.values[i]; }
  *allSteps() { return this.values; }
}

// Codes into a list of texts; values can be written, new texts join the list.
export class DictColumn {
  constructor(codes, values) {
    this.codes = codes;
    this.values = values;
    this.length = codes.length;
    this._index = null;
  }

  get(i) { return this.values[this.codes[i]]; }

  code(value) {
    if (!this._index) this._index = new Map(this.values.map((v, c) => [v, c]));
    let c = this._index.get(value);
    if (c === undefined) {
      c = this.values.length;
      this.values.push(value);
      this._index.set(value, c);
      if (c > 0xff && !(this.codes instanceof Uint32Array)) this.codes = Uint32Array.from(this.codes);
    }
    return c;
  }

  set(i, value) { this.codes[i] = this.code(value); }
  fill(value) { this.codes.fill(this.code(value)); }

  *allSteps(step = 200_000) {
    const out = new Array(this.length);
    for (let i = 0; i < this.length; i++) {
      if (i && i % step === 0) yield;
      out[i] = this.values[this.codes[i]];
    }
    return out;
  }

  static fromArray(values) {
    const d = new DictColumn(new Uint8Array(values.length), []);
    for (let i = 0; i < values.length; i++) d.set(i, values[i]);
    return d;
  }
}

const isNumbers = (x) => x instanceof Float64Array || x instanceof Float32Array || x instanceof Int32Array || x instanceof Uint32Array;

// Any column as it came (array, typed array, column object) as a column.
function asColumn(x, n) {
  if (x && typeof x.get === 'function') return x;
  if (Array.isArray(x)) return new ArrayColumn(x);
  if (isNumbers(x)) return new ArrayColumn(Array.from(x));
  return new ArrayColumn(new Array(n).fill(''));
}

function asNumbers(x, n) {
  if (x instanceof Float64Array) return x;
  if (!x) return new Float64Array(n);
  const out = new Float64Array(n);
  for (let i = 0; i < n; i++) { const v = typeof x.get === 'function' ? x.get(i) : x[i]; out[i] = v === null || v === undefined ? NaN : Number(v); }
  return out;
}

// A column as a writable dictionary column (status, notes).
function asDict(x, n) {
  // A copy: the codes of a binary reply are a view into its bytes.
  if (x instanceof DictColumn) return new DictColumn(x.values.length > 0xff ? Uint32Array.from(x.codes) : Uint8Array.from(x.codes), [...x.values]);
  const col = asColumn(x, n);
  const d = new DictColumn(new Uint8Array(n), []);
  for (let i = 0; i < n; i++) d.set(i, col.get(i) ?? '');
  return d;
}

export const PENDING = 'Pendiente';

export class RecordTable {
  // `cols`: row_index, amount (numbers), date, date_display, concept, ref,
  // status, match_id, match_notes (columns or arrays), and either `id` or
  // `idPrefix` (every id is the prefix and the row number).
  constructor(cols) {
    const n = cols.length ?? (cols.row_index ? cols.row_index.length : 0);
    this.length = n;
    this.rowIndex = asNumbers(cols.row_index, n);
    this.amount = asNumbers(cols.amount, n);
    this.idPrefix = cols.id ? null : String(cols.idPrefix ?? '');  // without ids nor prefix, ids are the row numbers
    this.ids = cols.id ? asColumn(cols.id, n) : null;
    for (const name of ['date', 'date_display', 'concept', 'ref']) this[name] = asColumn(cols[name], n);
    this.status = asDict(cols.status, n);
    this.notes = asDict(cols.match_notes, n);
    this.matchIds = new Array(n).fill(null);
    if (cols.match_id) {
      const m = asColumn(cols.match_id, n);
      for (let i = 0; i < n; i++) { const v = m.get(i); if (v) this.matchIds[i] = v; }
    }
    this._byId = null;
    this._sortedRows = null;
    this.searchIndex = null;  // search-index.js, made when first searched
  }

  // From the column form of GET /api/records (JSON, or binary as decoded by
  // records-binary.js).
  static fromColumns(cols) {
    const n = cols.row_index ? cols.row_index.length : (cols.id ? cols.id.length : 0);
    return new RecordTable({ ...cols, length: n, idPrefix: cols.id_prefix });
  }

  // From record objects (tests and small callers).
  static fromRecords(records) {
    const col = (k) => records.map((r) => r[k]);
    return new RecordTable({
      length: records.length, id: col('id'), row_index: col('row_index'), amount: col('amount'),
      date: col('date').map((d) => d || ''), date_display: col('date_display'), concept: TextColumn.fromArray(col('concept')),
      ref: TextColumn.fromArray(col('ref')), status: col('status'), match_id: col('match_id'), match_notes: col('match_notes'),
    });
  }

  id(i) { return this.ids ? this.ids.get(i) : this.idPrefix + this.rowIndex[i]; }
  dateOf(i) { return this.date.get(i) || null; }
  statusOf(i) { return this.status.get(i); }
  matchIdOf(i) { return this.matchIds[i]; }
  notesOf(i) { return this.notes.get(i); }

  // One record as an object, for the few rows drawn or printed.
  row(i) {
    const amount = this.amount[i];
    return {
      id: this.id(i), pos: i, row_index: this.rowIndex[i], date: this.dateOf(i), date_display: this.date_display.get(i) ?? '',
      concept: this.concept.get(i) ?? '', ref: this.ref.get(i) ?? '', amount, abs_amount: Math.abs(amount),
      status: this.status.get(i), match_id: this.matchIds[i], match_notes: this.notes.get(i) ?? '',
    };
  }

  rows() { return Array.from({ length: this.length }, (_, i) => this.row(i)); }

  // Index of a record id, or -1. Ids made of the prefix and the row number
  // are found by the row number (rows come in file order); others through
  // an index built when first needed.
  indexOf(id) {
    if (typeof id !== 'string') return -1;
    if (!this.ids) {
      if (!id.startsWith(this.idPrefix)) return -1;
      const digits = id.slice(this.idPrefix.length);
      if (!/^\d+$/.test(digits)) return -1;
      const row = Number(digits);
      const r = this.rowIndex;
      if (this._sortedRows === null) {
        let sorted = true;
        for (let i = 1; i < r.length && sorted; i++) if (!(r[i - 1] < r[i])) sorted = false;
        this._sortedRows = sorted;
      }
      if (this._sortedRows) {
        let lo = 0;
        let hi = r.length - 1;
        while (lo <= hi) {
          const mid = (lo + hi) >> 1;
          if (r[mid] === row) return String(row) === digits ? mid : -1;
          if (r[mid] < row) lo = mid + 1; else hi = mid - 1;
        }
        return -1;
      }
    }
    if (!this._byId) {
      this._byId = new Map();
      for (let i = 0; i < this.length; i++) this._byId.set(this.id(i), i);
    }
    return this._byId.get(id) ?? -1;
  }

  setMatch(i, status, matchId, notes) {
    this.status.set(i, status);
    this.matchIds[i] = matchId || null;
    this.notes.set(i, notes ?? '');
  }

  resetMatches() {
    this.status.fill(PENDING);
    this.matchIds.fill(null);
    this.notes.fill('');
  }

  // A grid column rewritten over the same rows (a new mapping).
  setColumn(name, values) {
    this.searchIndex = null;
    if (name === 'amount') this.amount = asNumbers(values, this.length);
    else if (['date', 'date_display', 'concept', 'ref'].includes(name)) this[name] = asColumn(values, this.length);
    else throw new Error(`columna desconocida: ${name}`);
  }

  matchedCount() {
    const matchedCode = this.status.values.indexOf('Conciliado');
    if (matchedCode < 0) return 0;
    let c = 0;
    const codes = this.status.codes;
    for (let i = 0; i < codes.length; i++) if (codes[i] === matchedCode) c++;
    return c;
  }
}
