// Display formats: Argentine amounts ("$ 1.234,56", negatives in parentheses
// like the XLSX report), day-first dates and percentages.

const GROUP = '.';
const DECIMAL = ',';

function groupDigits(intPart) {
  let out = '';
  for (let i = intPart.length; i > 0; i -= 3) {
    const start = Math.max(0, i - 3);
    out = intPart.slice(start, i) + (out ? GROUP + out : '');
  }
  return out;
}

// "1.234,56" for 1234.56; no sign (the caller decides how negatives look).
export function formatNumber(value, decimals = 2) {
  const n = Math.abs(Number(value));
  if (!Number.isFinite(n)) return '';
  // toFixed switches to exponent notation from 1e21 on; an amount must
  // still read as an amount.
  let fixed = n.toFixed(decimals);
  if (/e/i.test(fixed)) {
    fixed = n.toLocaleString('en-US', { useGrouping: false, minimumFractionDigits: decimals, maximumFractionDigits: decimals });
  }
  const [intPart, frac] = fixed.split('.');
  return groupDigits(intPart) + (frac ? DECIMAL + frac : '');
}

// True when the amount shows as negative once rounded to cents (so -0.001
// shows as "$ 0,00", never "($ 0,00)").
export function isNegativeAmount(value) {
  const n = Number(value);
  return Number.isFinite(n) && n < 0 && Number(Math.abs(n).toFixed(2)) !== 0;
}

// "$ 1.234,56"; negatives "($ 1.234,56)"; anything that is not a number "—".
export function formatMoney(value) {
  const n = Number(value);
  if (value === null || value === undefined || value === '' || !Number.isFinite(n)) return '—';
  const body = '$ ' + formatNumber(n, 2);
  return isNegativeAmount(n) ? '(' + body + ')' : body;
}

// "+$ 1.234,56" / "−$ 1.234,56": a signed figure (a net or a balance),
// where the direction matters more than the size.
export function formatSigned(value) {
  const n = Number(value);
  if (value === null || value === undefined || value === '' || !Number.isFinite(n)) return '—';
  const body = '$ ' + formatNumber(n, 2);
  if (Number(Math.abs(n).toFixed(2)) === 0) return body;
  return (n < 0 ? '−' : '+') + body;
}

// "75,8 %"
export function formatPercent(value) {
  const n = Number(value);
  if (!Number.isFinite(n)) return '—';
  return formatNumber(n, 1) + ' %';
}

// "1.234" for counts.
export function formatCount(value) {
  const n = Math.trunc(Number(value));
  if (!Number.isFinite(n)) return '—';
  return (n < 0 ? '-' : '') + groupDigits(String(Math.abs(n)));
}

// YYYY-MM-DD (optionally followed by a time) → DD/MM/YYYY; other texts unchanged.
export function formatIsoDate(text) {
  if (typeof text !== 'string') return '';
  const m = /^(\d{4})-(\d{2})-(\d{2})(?:[ T].*)?$/.exec(text.trim());
  return m ? `${m[3]}/${m[2]}/${m[1]}` : text;
}

// What a record shows in its date column: the server's day-first text, or
// its ISO date turned around when the display text is missing.
export function recordDate(record) {
  if (record.date_display) return record.date_display;
  return record.date ? formatIsoDate(record.date) : '';
}

// Text form of a cell of the source table (preview and original data).
export function cellText(value) {
  if (value === null || value === undefined) return '';
  if (typeof value === 'boolean') return value ? 'VERDADERO' : 'FALSO';
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

// Sum of amounts in list order with Neumaier's compensation, so that totals
// shown for a selection agree with the server's to the cent.
export function accurateSum(values) {
  let sum = 0;
  let comp = 0;
  for (const v of values) {
    const x = Number(v) || 0;
    const t = sum + x;
    if (Math.abs(sum) >= Math.abs(x)) comp += (sum - t) + x;
    else comp += (x - t) + sum;
    sum = t;
  }
  return sum + comp;
}

export function roundCents(value) {
  return Number(Number(value).toFixed(2));
}

// "1 movimiento" / "13 movimientos"
export function plural(n, one, many) {
  return `${formatCount(n)} ${n === 1 ? one : many}`;
}

// An amount typed by the user: "1.234,56", "1234,56", "1234.56", "$ 150.000"
// or "-98.000". A single point followed by exactly three digits groups
// thousands, as in "150.000". Anything else that is not a number gives null.
export function parseAmount(text) {
  let t = String(text ?? '').replace(/[$\s\u00a0]/g, '');
  if (!t) return null;
  let sign = 1;
  if (t.startsWith('(') && t.endsWith(')')) { sign = -1; t = t.slice(1, -1); }
  if (t.startsWith('-') || t.startsWith('−')) { sign = -sign; t = t.slice(1); } else if (t.startsWith('+')) t = t.slice(1);
  if (t.includes(',')) {
    t = t.replace(/\./g, '').replace(',', '.');
  } else {
    const points = (t.match(/\./g) || []).length;
    if (points > 1 || /^\d{1,3}\.\d{3}$/.test(t)) t = t.replace(/\./g, '');
  }
  if (!/^\d+(\.\d+)?$/.test(t) && !/^\.\d+$/.test(t)) return null;
  const n = sign * Number(t);
  return Number.isFinite(n) ? n : null;
}

// A date typed day first ("8/9/2025", "08-09-2025", "08.09.25") or as ISO
// ("2025-09-08"); gives "YYYY-MM-DD", or null when it is no real date.
export function parseDayFirstDate(text) {
  const t = String(text ?? '').trim();
  let y; let m; let d;
  let k = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(t);
  if (k) [y, m, d] = [Number(k[1]), Number(k[2]), Number(k[3])];
  else {
    k = /^(\d{1,2})[/.-](\d{1,2})[/.-](\d{2}|\d{4})$/.exec(t);
    if (!k) return null;
    [d, m, y] = [Number(k[1]), Number(k[2]), Number(k[3])];
    if (k[3].length === 2) y += 2000;
  }
  const date = new Date(Date.UTC(y, m - 1, d));
  if (date.getUTCFullYear() !== y || date.getUTCMonth() !== m - 1 || date.getUTCDate() !== d) return null;
  return `${String(y).padStart(4, '0')}-${String(m).padStart(2, '0')}-${String(d).padStart(2, '0')}`;
}
