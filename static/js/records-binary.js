// Reads the binary form of GET /api/records (form=binary): the header as
// JSON, then the grid's columns (numbers as doubles, texts joined by NUL or
// as codes into a dictionary; see src/app/records_binary.h).
// Nothing here parses JSON per record, so a window of 100,000 movements is
// ready in a few milliseconds once its bytes arrived; a window of millions
// is read in steps (decodeRecordsBinaryInSteps) so the page keeps answering.

const MAGIC = 'CRB1';
const utf8 = new TextDecoder('utf-8');
const STEP = 200_000;  // values handled between two pauses

const align8 = (p) => p + ((8 - (p % 8)) % 8);

// NUL-joined texts as an array of `count` values, a step at a time.
function* splitTexts(text, count) {
  if (!count) return [];
  if (count <= STEP) return text.split('\0');
  const out = new Array(count);
  let start = 0;
  for (let i = 0; i < count; i++) {
    if (i && i % STEP === 0) yield;
    const last = i === count - 1;
    const end = text.indexOf('\0', start);
    if (last ? end >= 0 : end < 0) return out.slice(0, i);  // a count that does not fit
    out[i] = text.slice(start, last ? text.length : end);
    start = end + 1;
  }
  return out;
}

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
  let idPrefix = null;
  let p = align8(8 + headerLength);
  for (const [name, kind, detail] of header.sections || []) {
    if (p + 8 > bytes.length) throw new Error('la respuesta binaria está cortada');
    const length = Number(view.getBigUint64(p, true));
    p += 8;
    if (p + length > bytes.length) throw new Error('la respuesta binaria está cortada');
    if (kind === 'f64') {
      columns[name] = new Float64Array(buffer, p, length / 8);
    } else if (kind === 'dict8' || kind === 'dict16') {
      const codes = kind === 'dict8' ? bytes.subarray(p, p + length) : new Uint16Array(buffer, p, length / 2);
      const dict = Array.isArray(detail) ? detail : [];
      const values = new Array(codes.length);
      for (let i = 0; i < codes.length; i++) {
        if (i && i % STEP === 0) yield;
        values[i] = dict[codes[i]];
      }
      columns[name] = values;
    } else if (kind === 'row_id') {
      idPrefix = String(detail ?? '');
      p = align8(p + length);
      continue;
    } else if (kind === 'json') {
      columns[name] = JSON.parse(utf8.decode(bytes.subarray(p, p + length)));
    } else {
      const text = utf8.decode(bytes.subarray(p, p + length));
      yield;
      columns[name] = yield* splitTexts(text, count);
    }
    if (columns[name].length !== count) throw new Error(`la columna «${name}» no tiene ${count} valores`);
    p = align8(p + length);
    yield;
  }
  if (idPrefix !== null) {
    // Every id is the prefix and the row number.
    const rows = columns.row_index || [];
    const ids = new Array(rows.length);
    for (let i = 0; i < rows.length; i++) {
      if (i && i % STEP === 0) yield;
      ids[i] = idPrefix + rows[i];
    }
    columns.id = ids;
  }
  delete header.sections;
  return { ...header, columns };
}

// Returns the header's keys and `columns` (name -> array of values), like
// the JSON form (absent dates and groups come as empty texts).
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
