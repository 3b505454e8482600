// Which columns a movements grid shows and how wide: the built-in columns,
// any of the file's own columns the user asks for, widths dragged by the
// user, all remembered per window in the browser's storage. The concept
// column takes whatever width is left.

export const BUILTIN = [
  { key: 'check', label: '', cls: 'c-check', width: 28, fixed: true },
  { key: 'id', label: 'ID', cls: 'c-id', width: 66, sort: 'id' },
  { key: 'date', label: 'Fecha', cls: 'c-date', width: 90, sort: 'date' },
  { key: 'ref', label: 'Ref.', cls: 'c-ref', width: 66, sort: 'ref', title: 'Referencia / N° de comprobante' },
  { key: 'concept', label: 'Concepto', cls: 'c-concept', width: 120, flex: true, sort: 'concept', required: true },
  { key: 'amount', label: 'Importe', cls: 'c-amount', width: 122, sort: 'amount', required: true },
  { key: 'status', label: 'Est.', cls: 'c-status', width: 46, sort: 'status', title: 'Estado: conciliado (✓) o pendiente (○)' },
  { key: 'match_id', label: 'Grupo', cls: 'c-match', width: 68, sort: 'match_id' },
  { key: 'notes', label: 'Notas', cls: 'c-notes', width: 200, sort: 'notes', hiddenByDefault: true },
];

export const MIN_WIDTH = 36;
export const EXTRA_WIDTH = 120;
const FLEX_FLOOR = 48;
const STORE_KEY = 'conciliador.columnas.v1.';

function storage() {
  try { return window.localStorage; } catch { return null; }
}

export class ColumnLayout {
  constructor(windowNum) {
    this.key = STORE_KEY + windowNum;
    this.widths = {};          // column key -> px chosen by the user
    this.shown = {};           // built-in key -> boolean chosen by the user
    this.extra = [];           // names of the file's own columns shown, in order
    this.load();
  }

  load() {
    const s = storage();
    if (!s) return;
    try {
      const saved = JSON.parse(s.getItem(this.key) || '{}');
      if (saved && typeof saved === 'object') {
        this.widths = saved.widths && typeof saved.widths === 'object' ? saved.widths : {};
        this.shown = saved.shown && typeof saved.shown === 'object' ? saved.shown : {};
        this.extra = Array.isArray(saved.extra) ? saved.extra.map(String) : [];
      }
    } catch { /* a damaged entry is ignored */ }
  }

  save() {
    const s = storage();
    if (!s) return;
    try { s.setItem(this.key, JSON.stringify({ widths: this.widths, shown: this.shown, extra: this.extra })); } catch { /* storage full or refused */ }
  }

  reset() {
    this.widths = {};
    this.shown = {};
    this.extra = [];
    this.save();
  }

  isShown(col) {
    if (col.fixed || col.required) return true;
    if (col.key in this.shown) return Boolean(this.shown[col.key]);
    return !col.hiddenByDefault;
  }

  setShown(key, on) {
    this.shown[key] = Boolean(on);
    this.save();
  }

  // Shows or hides one of the file's own columns; kept in the order chosen.
  setExtra(name, on) {
    this.extra = this.extra.filter((x) => x !== name);
    if (on) this.extra.push(name);
    this.save();
  }

  width(key, fallback) {
    const w = Number(this.widths[key]);
    return Number.isFinite(w) && w >= MIN_WIDTH ? w : fallback;
  }

  clearWidth(key) {
    delete this.widths[key];
    this.save();
  }

  setWidth(key, px) {
    this.widths[key] = Math.max(MIN_WIDTH, Math.round(px));
    this.save();
  }

  // The columns on screen, in order: built-in ones, then the file's own
  // (those of `available` names only). Each: { key, cls, width, flex, ... }.
  // `fit` widens the usual width of a column to what its contents need
  // (key -> px); a width the user chose stays as chosen.
  visible(available = [], fit = {}) {
    let grown = 0;
    const out = BUILTIN.filter((c) => this.isShown(c)).map((c) => {
      const usual = Math.max(c.width, Number(fit[c.key]) || 0);
      if (!c.flex && !(c.key in this.widths)) grown += usual - c.width;
      return { ...c, width: this.width(c.key, usual) };
    });
    // What a column widened for its contents takes, the flexible column
    // gives up from its least width, down to a floor.
    for (const c of out) if (c.flex && !(c.key in this.widths)) c.width = Math.max(FLEX_FLOOR, c.width - grown);
    const names = new Set(available);
    for (const name of this.extra) {
      if (!names.has(name)) continue;
      const key = `x:${name}`;
      out.push({ key, label: name, cls: 'c-extra', width: this.width(key, EXTRA_WIDTH), extra: name, title: `Columna del archivo: ${name}` });
    }
    return out;
  }
}

// CSS grid tracks for the visible columns, and the least width of a row.
export function gridTemplate(columns) {
  let total = 0;
  const tracks = columns.map((c) => {
    total += c.width;
    return c.flex ? `minmax(${c.width}px, 1fr)` : `${c.width}px`;
  });
  return { template: tracks.join(' '), minWidth: total };
}
