// The "Sugerencias" panel: asks the server for suggested matches of what is
// still pending, shows them by kind with their totals, dates and
// explanation, selects a suggestion's rows in both windows, accepts one or
// every unique one (as manual matches) and dismisses one. The two precision
// options of the automatic reconciliation live here too, remembered in the
// browser.

import { post, requestJson } from './api.js';
import { formatCount, formatIsoDate, formatMoney, plural } from './format.js';
import { showToast } from './toast.js';

const KIND_TITLES = {
  combinacion: 'Combinaciones',
  cargos_del_mes: 'Cargos del mes',
  grupo_con_signo: 'Grupos con signo',
  mismo_numero: 'Mismo número',
  mismo_importe: 'Mismo importe',
  error_de_importe: 'Importes con un dígito distinto',
};
const CONVENTIONS = {
  debe_es_credito: 'El Debe del mayor va con los créditos del extracto.',
  debe_es_debito: 'El Debe del mayor va con los débitos del extracto (signos opuestos).',
  desconocida: 'No se pudo saber cómo van los signos: no se controla el sentido de los importes.',
};

// ---- precision options of the automatic reconciliation --------------------

const OPTION_KEYS = {
  respect_sign: 'conciliador.respect_sign',
  date_window_only: 'conciliador.date_window_only',
  charges_first: 'conciliador.charges_first',
  round_guard: 'conciliador.round_guard',
};
const OPTION_INPUTS = {
  respect_sign: 'respect-sign',
  date_window_only: 'date-window-only',
  charges_first: 'charges-first',
  round_guard: 'round-guard',
};

function storage() {
  try { return window.localStorage; } catch { return null; }
}

// Checks the boxes as the user left them (on by default) and remembers changes.
export function initAutoOptions() {
  const store = storage();
  for (const [field, id] of Object.entries(OPTION_INPUTS)) {
    const input = document.getElementById(id);
    if (!input) continue;
    const saved = store ? store.getItem(OPTION_KEYS[field]) : null;
    input.checked = saved === null ? true : saved === '1';
    input.addEventListener('change', () => { if (store) store.setItem(OPTION_KEYS[field], input.checked ? '1' : '0'); });
  }
}

// The options as request fields of POST /api/auto_reconcile.
export function autoOptions() {
  const out = {};
  for (const [field, id] of Object.entries(OPTION_INPUTS)) {
    const input = document.getElementById(id);
    if (input) out[field] = input.checked;
  }
  return out;
}

// ---- suggestions -----------------------------------------------------------

// What a suggestion is, whatever its number in one reply: its two lists.
export function suggestionKey(s) {
  return `${s.selected_ids_1.join(',')}|${s.selected_ids_2.join(',')}`;
}

// Suggestions still worth showing: none dismissed (by key, so that a new
// search does not bring them back), every record still pending in both
// windows.
export function liveSuggestions(suggestions, dismissed, isPending) {
  return suggestions.filter((s) => !dismissed.has(suggestionKey(s))
    && s.selected_ids_1.every((id) => isPending(1, id))
    && s.selected_ids_2.every((id) => isPending(2, id)));
}

// The manual match that accepts a suggestion: signed groups by the signed rule.
export function matchRequest(s) {
  const body = { selected_ids_1: s.selected_ids_1, selected_ids_2: s.selected_ids_2 };
  if (s.kind === 'grupo_con_signo') body.respect_sign = true;
  return body;
}

// Suggestions by kind, in the server's order within each kind.
export function groupByKind(suggestions) {
  const groups = new Map();
  for (const s of suggestions) {
    if (!groups.has(s.kind)) groups.set(s.kind, []);
    groups.get(s.kind).push(s);
  }
  return groups;
}

function dateRange(s) {
  if (!s.first_date) return 'sin fecha';
  const a = formatIsoDate(s.first_date);
  const b = formatIsoDate(s.last_date || s.first_date);
  return a === b ? a : `${a} – ${b}`;
}

export class SuggestionPanel {
  // `app` gives run(), refresh(), panels and store.
  constructor(host, app) {
    this.host = host;
    this.app = app;
    this.suggestions = [];
    this.offers = [];
    this.dismissed = new Set();
    this.selected = null;
    this.reply = null;
    this._build();
    document.addEventListener('app:refreshed', () => this.render());
  }

  _build() {
    this.host.innerHTML = `
      <div class="sug-head">
        <h2 id="sug-title">Sugerencias <span class="count" data-role="count"></span></h2>
        <div class="sug-hint">
          <p>Entre lo pendiente: combinaciones, cargos del mes, grupos con signo y pares del mismo número o importe.</p>
          <p class="sug-options">Al conciliar automáticamente:
            <label class="check-inline" for="charges-first" title="Antes que nada, los cargos e impuestos del mes por concepto contra un asiento; los impuestos de cada movimiento no se cruzan por importe"><input type="checkbox" id="charges-first" checked> cargos del mes primero</label>
            <label class="check-inline" for="round-guard" title="Un importe redondo con más de una contrapartida dentro de la tolerancia queda para revisar"><input type="checkbox" id="round-guard" checked> redondos dudosos aparte</label>
          </p>
        </div>
        <button type="button" class="btn" data-role="run" data-action data-needs="both">Buscar sugerencias</button>
        <button type="button" class="btn btn-primary" data-role="accept-unique" disabled>Aceptar las únicas</button>
      </div>
      <p class="sug-status" data-role="status" aria-live="polite"></p>
      <div class="sug-list" data-role="list" role="list" aria-label="Sugerencias"></div>`;
    this.$ = {};
    for (const el of this.host.querySelectorAll('[data-role]')) this.$[el.dataset.role] = el;
    this.$.run.addEventListener('click', (e) => this.search(e.currentTarget));
    this.$['accept-unique'].addEventListener('click', (e) => this.acceptUnique(e.currentTarget));
    this.$.list.addEventListener('click', (e) => this._onListClick(e));
    this.$.list.addEventListener('keydown', (e) => {
      if ((e.key === 'Enter' || e.key === ' ') && e.target.classList.contains('sug-item')) {
        e.preventDefault();
        this.select(e.target.dataset.id);
      }
    });
  }

  _isPending() {
    const tables = { 1: this.app.store.windows[1].records, 2: this.app.store.windows[2].records };
    return (n, id) => {
      const i = tables[n].indexOf(id);
      return i >= 0 && tables[n].statusOf(i) === 'Pendiente';
    };
  }

  visible() {
    if (!this.suggestions.length) return [];
    return liveSuggestions(this.suggestions, this.dismissed, this._isPending());
  }

  async search(button, { quiet = false } = {}) {
    const run = async () => {
      const reply = await post('/api/suggest', {});
      // Columns that share clearly more numbers with the other window than
      // the reference column mapped now.
      try {
        const offers = await requestJson('GET', '/api/reference_offers');
        this.offers = Array.isArray(offers.offers) ? offers.offers : [];
      } catch {
        this.offers = [];
      }
      this.reply = reply;
      this.suggestions = Array.isArray(reply.suggestions) ? reply.suggestions : [];
      this.selected = null;
      this.render();
      if (!quiet) {
        const n = this.suggestions.length;
        const unique = this.suggestions.filter((s) => s.unique).length;
        showToast(n ? `${plural(n, 'sugerencia', 'sugerencias')}, ${plural(unique, 'única', 'únicas')}.`
          : 'No hay sugerencias para lo pendiente.', n ? 'success' : 'info');
      }
    };
    if (button === null) return run();
    return this.app.run(button, 'Buscando…', run);
  }

  render() {
    const list = this.visible();
    this.$.count.textContent = this.reply ? `(${formatCount(list.length)})` : '';
    const unique = list.filter((s) => s.unique).length;
    this.$['accept-unique'].disabled = unique === 0;
    this.$['accept-unique'].textContent = unique ? `Aceptar las ${formatCount(unique)} únicas` : 'Aceptar las únicas';
    if (!this.reply) {
      this.$.status.textContent = '';
    } else {
      const parts = [CONVENTIONS[this.reply.sign_convention] || ''];
      if (this.reply.complete === false) parts.push('La búsqueda se detuvo por tiempo: puede haber más sugerencias.');
      this.$.status.textContent = parts.filter(Boolean).join(' ');
    }
    const frag = document.createDocumentFragment();
    this.offers.forEach((offer, i) => {
      const el = document.createElement('div');
      el.className = 'sug-offer';
      el.setAttribute('role', 'listitem');
      el.innerHTML = `<p class="sug-text"></p>
        <button type="button" class="btn btn-small btn-primary" data-offer="${i}">Usar como referencia</button>`;
      el.querySelector('.sug-text').textContent = `Ventana ${offer.file_num}: ${offer.message}`;
      frag.appendChild(el);
    });
    if (this.reply && !list.length) {
      const p = document.createElement('p');
      p.className = 'sug-empty';
      p.textContent = 'No hay sugerencias pendientes.';
      frag.appendChild(p);
    }
    for (const [kind, items] of groupByKind(list)) {
      const h = document.createElement('h3');
      h.className = 'sug-kind';
      h.textContent = `${KIND_TITLES[kind] || kind} (${formatCount(items.length)})`;
      frag.appendChild(h);
      for (const s of items) frag.appendChild(this._item(s));
    }
    this.$.list.replaceChildren(frag);
  }

  _item(s) {
    const el = document.createElement('div');
    el.className = `sug-item${s.unique ? ' is-unique' : ''}${this.selected === s.id ? ' is-active' : ''}`;
    el.setAttribute('role', 'listitem');
    el.tabIndex = 0;
    el.dataset.id = s.id;
    el.innerHTML = `
      <div class="sug-main">
        <span class="sug-total"></span>
        <span class="sug-dates"></span>
        <span class="sug-badge"></span>
        <span class="sug-count"></span>
      </div>
      <p class="sug-text"></p>
      <div class="sug-actions">
        <button type="button" class="btn btn-small btn-primary" data-do="accept">Aceptar</button>
        <button type="button" class="btn btn-small btn-quiet" data-do="dismiss">Descartar</button>
      </div>`;
    el.querySelector('.sug-total').textContent = formatMoney(Number(s.total));
    el.querySelector('.sug-dates').textContent = dateRange(s);
    el.querySelector('.sug-badge').textContent = s.unique ? 'única' : 'revisar';
    el.querySelector('.sug-count').textContent = `${s.selected_ids_1.length} a ${s.selected_ids_2.length}`;
    el.querySelector('.sug-text').textContent = s.explanation;
    // Amounts a digit apart are matched only with a difference, through the
    // dialog that asks for its reason.
    if (s.kind === 'error_de_importe') {
      const accept = el.querySelector('[data-do=accept]');
      accept.dataset.do = 'with-difference';
      accept.textContent = 'Conciliar con diferencia…';
    }
    return el;
  }

  _onListClick(e) {
    const offerButton = e.target.closest('[data-offer]');
    if (offerButton) {
      this.takeOffer(this.offers[Number(offerButton.dataset.offer)], offerButton);
      return;
    }
    const item = e.target.closest('.sug-item');
    if (!item) return;
    const action = e.target.closest('[data-do]');
    const s = this.suggestions.find((x) => x.id === item.dataset.id);
    if (!s) return;
    if (action && action.dataset.do === 'accept') this.accept(s, action);
    else if (action && action.dataset.do === 'with-difference') this.acceptWithDifference(s);
    else if (action && action.dataset.do === 'dismiss') this.dismiss(s);
    else this.select(s.id);
  }

  // Selects the suggestion's rows in both windows (the selection bar then
  // shows their totals, nets and directions) and brings them into view.
  select(id) {
    const s = this.suggestions.find((x) => x.id === id);
    if (!s) return;
    this.selected = id;
    for (const n of [1, 2]) {
      const grid = this.app.panels[n].grid;
      grid.model.clearSelection();
      const ids = n === 1 ? s.selected_ids_1 : s.selected_ids_2;
      grid.model.selectIds(ids);
      const pos = ids.length ? grid.model.positionOf(ids[0]) : -1;
      if (pos >= 0) grid.scrollToPosition(pos, true);
      grid.render();
      grid._selectionChanged();
    }
    for (const el of this.$.list.querySelectorAll('.sug-item')) el.classList.toggle('is-active', el.dataset.id === id);
  }

  // Selects the suggestion's rows and opens «Conciliar con diferencia…».
  async acceptWithDifference(s) {
    this.select(s.id);
    await this.app.matchWithDifference(document.getElementById('btn-diff'));
    await this.search(null, { quiet: true });
  }

  // Maps the offered column as the window's reference (reading the file's
  // movements again, as the mapping panel does), then searches again.
  async takeOffer(offer, button) {
    if (!offer || this.app.busy) return;
    await this.app.readings[offer.file_num].changeMapping({ ref_col: offer.column }, button,
      `referencia en la columna ${offer.column}`);
    this.offers = [];
    await this.search(null, { quiet: true });
  }

  dismiss(s) {
    this.dismissed.add(suggestionKey(s));
    if (this.selected === s.id) this.selected = null;
    this.render();
  }

  async _match(s) {
    return post('/api/manual_match', matchRequest(s));
  }

  _clearSelections() {
    for (const n of [1, 2]) this.app.panels[n].grid.model.clearSelection();
  }

  // Accepts one, then asks again: what it took may have made others unique
  // or left them without records, and the count must say so.
  async accept(s, button) {
    await this.app.run(button, 'Aceptando…', async () => {
      const reply = await this._match(s);
      this._clearSelections();
      await this.app.refresh();
      await this.search(null, { quiet: true });
      showToast(reply.message, 'success');
    });
    // The busy state put the buttons back as they were: drawn again from what is left.
    this.render();
  }

  // Accepts exactly the unique suggestions the button counts (those still
  // shown once the windows are read again), then searches again, so that the
  // list and the count are those of what is left. Ambiguous ones are never
  // accepted; ones that become unique are counted anew for the next click.
  async acceptUnique(button) {
    await this.app.run(button, 'Aceptando…', async () => {
      await this.app.refresh();
      const unique = this.visible().filter((s) => s.unique);
      let accepted = 0;
      for (const s of unique) {
        await this._match(s);
        accepted++;
      }
      this._clearSelections();
      await this.app.refresh();
      await this.search(null, { quiet: true });
      const left = this.visible().filter((s) => s.unique).length;
      showToast(`Sugerencias aceptadas: ${formatCount(accepted)}.`
        + (left ? ` Hay ${plural(left, 'nueva única', 'nuevas únicas')} para revisar.` : ''), 'success');
    });
    this.render();
  }
}
