// Reads the binary form of GET /api/records (form=binary): the header as
// JSON, then the grid's columns (numbers as doubles, texts joined by NUL or
// as codes into a dictionary; see src/api/records_binary.h).
// Nothing here parses JSON or makes a string per record: each text column
// stays a few long strings, cut per row when a row is drawn. A window of millions is
// read in steps (decodeRecordsBinaryInSteps) so the page keeps answering.

import { ArrayColumn, DictColumn, TextColumn } from './record-table.js';

const MAGIC = 'CRB1';
const utf8 = new TextDecoder('utf-8');
const STEP = 200_000;  // values handled between two pauses

const align8 = (p) => p + ((8 - (p % 8)) % 8);

// The decoding itself; it yields where a pause may go.
function* decodeSteps(buffer) {
  const bytes = new Uint8Array(buffer);
  if (bytes.length < 8 || utf8.decode(bytes.subarray(0, 4)) !== MAGIC) {
    throw new Error('la respuesta no tiene la forma binaria esperada');
  }
  const view = new DataView(buffer);
  const headerLength = view.getUint32(4, true);
  if (8 + headerLength > bytes.length) throw new Error('la respuesta binaria está cortada');
  const header = JSON.parse(utf8.decode(bytes.subarray(8, 8 + headerLength)));
  const count = Number(header.count) || 0;
  const columns = {};
  let p = align8(8 + headerLength);
  for (const [name, kind, detail] of header.sections || []) {
    if (p + 8 > bytes.length) throw new Error('la respuesta binaria está cortada');
    const length = Number(view.getBigUint64(p, true));
    p += 8;
    if (p + length > bytes.length) throw new Error('la respuesta binaria está cortada');
    if (kind === 'f64') {
      // A copy, so that the reply's bytes can go once read.
      columns[name] = new Float64Array(buffer, p, length / 8).slice();
    } else if (kind === 'dict8' || kind === 'dict16') {
      const codes = kind === 'dict8' ? bytes.slice(p, p + length) : new Uint16Array(buffer, p, length / 2).slice();
      const dict = Array.isArray(detail) ? detail.map(String) : [];
      for (let i = 0; i < codes.length; i++) {
        if (i && i % STEP === 0) yield;
        if (codes[i] >= dict.length) throw new Error(`la columna «${name}» usa un código fuera de su diccionario`);
      }
      columns[name] = new DictColumn(codes, dict);
    } else if (kind === 'row_id') {
      columns.id_prefix = String(detail ?? '');
      p = align8(p + length);
      continue;
    } else if (kind === 'json') {
      columns[name] = new ArrayColumn(JSON.parse(utf8.decode(bytes.subarray(p, p + length))));
    } else {
      const col = yield* TextColumn.fromBytesSteps(bytes.subarray(p, p + length), count);
      if (!col) throw new Error(`la columna «${name}» no tiene ${count} valores`);
      columns[name] = col;
    }
    if (columns[name].length !== count) throw new Error(`la columna «${name}» no tiene ${count} valores`);
    p = align8(p + length);
    yield;
  }
  delete header.sections;
  return { ...header, columns };
}

// Returns the header's keys and `columns`: name -> Float64Array for numbers,
// TextColumn or DictColumn for texts (record-table.js), and `id_prefix`
// when every id is a prefix and the row number (absent dates and groups
// come as empty texts).
export function decodeRecordsBinary(buffer) {
  const steps = decodeSteps(buffer);
  for (;;) {
    const { value, done } = steps.next();
    if (done) return value;
  }
}

// The same, awaiting `pause` between steps.
export async function decodeRecordsBinaryInSteps(buffer, pause) {
  const steps = decodeSteps(buffer);
  for (;;) {
    const { value, done } = steps.next();
    if (done) return value;
    await pause();
  }
}
