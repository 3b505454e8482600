// Reads the binary form of GET /api/records (form=binary): the header as
// JSON, then the grid's columns (numbers as doubles, texts joined by NUL or
// as codes into a dictionary; see src/app/records_binary.h).
// Nothing here parses JSON per record, so a window of 100,000 movements is
// ready in a few milliseconds once its bytes arrived.

const MAGIC = 'CRB1';
const utf8 = new TextDecoder('utf-8');

const align8 = (p) => p + ((8 - (p % 8)) % 8);

// Returns the header's keys and `columns` (name -> array of values), like
// the JSON form (absent dates and groups come as empty texts).
export function decodeRecordsBinary(buffer) {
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
      for (let i = 0; i < codes.length; i++) values[i] = dict[codes[i]];
      columns[name] = values;
    } else if (kind === 'row_id') {
      idPrefix = String(detail ?? '');
      p = align8(p + length);
      continue;
    } else if (kind === 'json') {
      columns[name] = JSON.parse(utf8.decode(bytes.subarray(p, p + length)));
    } else {
      columns[name] = count ? utf8.decode(bytes.subarray(p, p + length)).split('\0') : [];
    }
    if (columns[name].length !== count) throw new Error(`la columna «${name}» no tiene ${count} valores`);
    p = align8(p + length);
  }
  if (idPrefix !== null) {
    // Every id is the prefix and the row number.
    const rows = columns.row_index || [];
    const ids = new Array(rows.length);
    for (let i = 0; i < rows.length; i++) ids[i] = idPrefix + rows[i];
    columns.id = ids;
  }
  delete header.sections;
  return { ...header, columns };
}
