// The list of match groups, newest last. Like the grids it keeps only the
// rows in sight in the DOM: an automatic run over large files can create
// tens of thousands of groups.

import { formatMoney, formatNumber } from './format.js';
import { foldText } from './grid-model.js';

export const GROUP_ROW_HEIGHT = 44;
const OVERSCAN = 4;

function itemsText(items) {
  const list = Array.isArray(items) ? items.map(String) : [];
  return list.length ? list.join(', ') : '—';
}

export class GroupList {
  constructor(root, { onSelect, onUndo }) {
    this.root = root;
    this.onSelect = onSelect;
    this.onUndo = onUndo;
    this.groups = [];
    this.view = [];            // the groups shown: all, or those the search finds
    this.query = '';
    this.active = null;
    this.rows = [];
    this.spacer = document.createElement('div');
    this.spacer.className = 'groups-spacer';
    root.appendChild(this.spacer);
    this._frame = 0;
    root.addEventListener('scroll', () => {
      if (this._frame) return;
      this._frame = requestAnimationFrame(() => { this._frame = 0; this.render(); });
    }, { passive: true });
    root.addEventListener('click', (e) => {
      const undo = e.target.closest('[data-undo]');
      if (undo) { this.onUndo(undo.dataset.undo); return; }
      const pick = e.target.closest('[data-pick]');
      if (pick) this.onSelect(this.active === pick.dataset.pick ? null : pick.dataset.pick);
    });
  }

  setGroups(groups, active) {
    this.groups = groups;
    this.active = active || null;
    this._filter();
  }

  // Search over identifier, reason, movements and totals (as shown or typed).
  setQuery(query) {
    this.query = foldText(query).trim();
    this.root.scrollTop = 0;
    this._filter();
  }

  _filter() {
    const terms = this.query ? this.query.split(/\s+/) : [];
    if (!terms.length) this.view = this.groups;
    else {
      this.view = this.groups.filter((g) => {
        const text = foldText([
          g.match_id, g.reason, itemsText(g.items_1), itemsText(g.items_2),
          formatMoney(g.total_1), formatNumber(g.total_1), String(g.total_1), formatMoney(g.total_2), formatNumber(g.total_2), String(g.total_2),
        ].join('\u0001'));
        return terms.every((t) => text.includes(t));
      });
    }
    this.spacer.style.height = `${this.view.length * GROUP_ROW_HEIGHT}px`;
    this.root.hidden = this.view.length === 0;
    this.render();
  }

  // Keyboard focus into the list: the highlighted group, else the first shown.
  focus() {
    if (!this.view.length) return false;
    const sel = this.active ? `[data-pick="${CSS.escape(this.active)}"]` : '[data-pick]';
    if (this.active) this.setActive(this.active, true);
    const btn = this.root.querySelector(sel) || this.root.querySelector('[data-pick]');
    if (btn) btn.focus();
    return Boolean(btn);
  }

  setActive(id, reveal) {
    this.active = id || null;
    if (reveal && this.active) {
      const i = this.view.findIndex((g) => g.match_id === this.active);
      if (i >= 0) {
        const y = i * GROUP_ROW_HEIGHT;
        const h = this.root.clientHeight;
        if (y < this.root.scrollTop || y + GROUP_ROW_HEIGHT > this.root.scrollTop + h) {
          this.root.scrollTop = Math.max(0, y - (h - GROUP_ROW_HEIGHT) / 2);
        }
      }
    }
    this.render();
  }

  render() {
    const total = this.view.length;
    const top = this.root.scrollTop;
    const h = this.root.clientHeight || GROUP_ROW_HEIGHT * 6;
    const first = Math.max(0, Math.floor(top / GROUP_ROW_HEIGHT) - OVERSCAN);
    const last = Math.min(total, Math.ceil((top + h) / GROUP_ROW_HEIGHT) + OVERSCAN);
    const count = Math.max(0, last - first);
    while (this.rows.length < count) this.rows.push(this._makeRow());
    while (this.rows.length > count) this.rows.pop().remove();
    for (let i = 0; i < count; i++) this._fill(this.rows[i], first + i);
  }

  _makeRow() {
    const row = document.createElement('div');
    row.className = 'group-row';
    row.setAttribute('role', 'listitem');
    row.innerHTML = `
      <button type="button" class="group-pick" data-pick>
        <span class="group-id"></span>
        <span class="group-reason"></span>
        <span class="group-items"></span>
        <span class="group-totals"></span>
      </button>
      <button type="button" class="btn btn-small btn-quiet group-undo" data-action>Deshacer</button>`;
    this.spacer.appendChild(row);
    return row;
  }

  _fill(row, i) {
    const g = this.view[i];
    const id = String(g.match_id);
    const on = id === this.active;
    row.style.transform = `translateY(${i * GROUP_ROW_HEIGHT}px)`;
    row.classList.toggle('is-active', on);
    row.dataset.group = id;
    row.setAttribute('aria-posinset', String(i + 1));
    row.setAttribute('aria-setsize', String(this.view.length));
    const pick = row.querySelector('.group-pick');
    pick.dataset.pick = id;
    pick.setAttribute('aria-pressed', on ? 'true' : 'false');
    pick.title = `${id}: resaltar sus movimientos`;
    row.querySelector('.group-id').textContent = id;
    const reason = row.querySelector('.group-reason');
    reason.textContent = g.reason || '';
    reason.title = g.reason || '';
    const items = row.querySelector('.group-items');
    items.textContent = `${itemsText(g.items_1)} ↔ ${itemsText(g.items_2)}`;
    items.title = items.textContent;
    row.querySelector('.group-totals').textContent = `${formatMoney(g.total_1)} / ${formatMoney(g.total_2)}`;
    const undo = row.querySelector('.group-undo');
    undo.dataset.undo = id;
    undo.setAttribute('aria-label', `Deshacer el grupo ${id}`);
    undo.disabled = document.body.classList.contains('is-busy');
  }
}
