// Saved work on the page: where the reconciliation is kept (or that nothing
// is saved), a lasting warning while saving fails, the offer to continue the
// last reconciliation at start, the list of saved reconciliations, session
// files ("Guardar conciliación como…" / "Abrir conciliación…") and the log
// panel ("Bitácora").

import { ApiError, fetchDownload, post, readAsBase64, requestJson, saveBlob } from './api.js';
import { confirmAction } from './dialog.js';
import { showToast } from './toast.js';

const LOG_PAGE = 100;
const RETRY_MS = 5000;

// "15/12/2026 10:45" in the browser's time zone, from a UTC ISO text.
export function formatSavedDate(iso) {
  const d = new Date(iso);
  if (!iso || Number.isNaN(d.getTime())) return iso || '';
  const pad = (n) => String(n).padStart(2, '0');
  return `${pad(d.getDate())}/${pad(d.getMonth() + 1)}/${d.getFullYear()} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

// The two file names as "a / b", with a dash for an empty window.
export function filesText(files) {
  const names = (Array.isArray(files) ? files : []).map((f) => (f ? String(f) : '—'));
  while (names.length < 2) names.push('—');
  return `${names[0]} / ${names[1]}`;
}

// Reconciled share of both windows together, as "37 %", or "" when empty.
export function progressText(records, matched) {
  const total = (records?.[0] || 0) + (records?.[1] || 0);
  if (!total) return '';
  const done = (matched?.[0] || 0) + (matched?.[1] || 0);
  return `${Math.round((100 * done) / total)} % conciliado`;
}

const KEY_LABELS = {
  ventana: 'ventana', archivo: 'archivo', bytes: 'bytes', hoja: 'hoja', mapeo: 'columnas',
  tolerancia_dias: 'tolerancia (días)', por_comprobante: 'por comprobante', respetar_signo: 'respetar signo',
  solo_dentro_de_la_tolerancia: 'solo dentro de la tolerancia', ids_1: 'Ventana 1', ids_2: 'Ventana 2',
  grupo: 'grupo', grupos_creados: 'grupos creados', grupos_deshechos: 'grupos deshechos',
  conciliados_1: 'conciliados V1', conciliados_2: 'conciliados V2', pendientes_1: 'pendientes V1',
  pendientes_2: 'pendientes V2', importe_conciliado_1: 'importe conciliado V1',
  importe_conciliado_2: 'importe conciliado V2', grupos: 'grupos', sha256: 'SHA-256',
};

function valueText(v) {
  if (v === null || v === undefined) return '—';
  if (typeof v === 'boolean') return v ? 'sí' : 'no';
  if (typeof v === 'number') return v.toLocaleString('es-AR', { maximumFractionDigits: 2 });
  if (Array.isArray(v)) return v.length > 8 ? `${v.slice(0, 8).map(valueText).join(', ')}… (${v.length})` : v.map(valueText).join(', ');
  if (typeof v === 'object') return Object.entries(v).filter(([, x]) => x !== null).map(([k, x]) => `${k}=${valueText(x)}`).join(', ');
  return String(v);
}

// "ventana: 1 · archivo: Mayor.xlsx" from a log entry's parameters or result.
export function detailsText(obj) {
  if (!obj || typeof obj !== 'object') return obj ? String(obj) : '';
  return Object.entries(obj).map(([k, v]) => `${KEY_LABELS[k] || k}: ${valueText(v)}`).join(' · ');
}

function el(tag, attrs = {}, text) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (v === true) node.setAttribute(k, '');
    else if (v !== false && v !== undefined && v !== null) node.setAttribute(k, v);
  }
  if (text !== undefined) node.textContent = text;
  return node;
}

export class SessionPanel {
  // `run(button, busyLabel, fn)` runs a server action the way the page does;
  // `onStateReplaced()` redraws everything after another session was opened.
  constructor({ run, onStateReplaced }) {
    this.run = run;
    this.onStateReplaced = onStateReplaced;
    this.status = null;
    this.logShown = 0;
    this.retryTimer = null;
    this._injectStyles();
    this._build();
    // Every redraw of the state follows an action: saving status and log follow it.
    document.addEventListener('app:refreshed', () => this.changed());
    this.refreshStatus();
  }

  _injectStyles() {
    if (document.querySelector('link[data-sessions-css]')) return;
    const link = el('link', { rel: 'stylesheet', href: '/static/sessions.css', 'data-sessions-css': true });
    document.head.appendChild(link);
  }

  _build() {
    // Messages that need the user's attention go on top, under the top bar;
    // they take no room while there is nothing to say.
    const alerts = el('section', { class: 'session-alerts', id: 'session-alerts', 'aria-label': 'Avisos de la conciliación guardada', hidden: true });
    alerts.innerHTML = `
      <div class="session-warning" id="session-warning" role="alert" hidden></div>
      <div class="session-notice" id="session-notice" role="status" hidden>
        <p id="session-notice-text"></p>
        <button type="button" class="btn btn-quiet btn-small" id="session-notice-close">Entendido</button>
      </div>
      <div class="session-offer" id="session-offer" role="alert" hidden>
        <p id="session-offer-text"></p>
        <button type="button" class="btn btn-primary" id="btn-offer-open">Abrir esta conciliación</button>
        <button type="button" class="btn" id="btn-offer-dismiss">No abrirla</button>
      </div>
      <div class="session-resume" id="session-resume" hidden>
        <button type="button" class="btn btn-primary" id="btn-resume-continue"></button>
        <button type="button" class="btn" id="btn-resume-new">Empezar una nueva</button>
      </div>`;
    document.querySelector('header.topbar').insertAdjacentElement('afterend', alerts);

    // Where the work is kept and the session commands, at the foot of the page.
    const bar = el('footer', { class: 'session-bar', id: 'session-bar', 'aria-label': 'Conciliación guardada' });
    bar.innerHTML = `
      <p class="session-mode" id="session-mode"></p>
      <p class="session-version" id="session-version"></p>
      <div class="session-actions">
        <button type="button" class="btn btn-small" id="btn-sessions" data-action>Conciliaciones…</button>
        <button type="button" class="btn btn-small" id="btn-session-save" data-action>Guardar conciliación como…</button>
        <input type="file" id="session-file" class="visually-hidden" accept=".conciliacion">
        <label for="session-file" class="btn btn-small" id="session-open-label" data-action>Abrir conciliación…</label>
        <button type="button" class="btn btn-small" id="btn-log" aria-expanded="false" aria-controls="log-panel">Bitácora</button>
      </div>`;
    document.getElementById('app').insertAdjacentElement('afterend', bar);

    const dialog = el('dialog', { id: 'sessions-dialog', 'aria-labelledby': 'sessions-title', class: 'sessions-dialog' });
    dialog.innerHTML = `
      <form method="dialog">
        <h2 id="sessions-title">Conciliaciones guardadas</h2>
        <p class="hint" id="sessions-where"></p>
        <div class="sessions-scroll"><table class="sessions-table">
          <thead><tr><th scope="col">Última modificación</th><th scope="col">Archivos</th><th scope="col">Avance</th><th scope="col"><span class="visually-hidden">Acciones</span></th></tr></thead>
          <tbody id="sessions-rows"></tbody>
        </table></div>
        <div class="dialog-actions">
          <button type="button" class="btn" id="btn-sessions-new">Empezar una nueva</button>
          <button type="submit" class="btn btn-primary" value="close">Cerrar</button>
        </div>
      </form>`;
    document.body.appendChild(dialog);

    const panel = el('section', { class: 'log-panel', id: 'log-panel', 'aria-labelledby': 'log-title', hidden: true });
    panel.innerHTML = `
      <div class="log-head">
        <h2 id="log-title">Bitácora <span class="count" id="log-count"></span></h2>
        <p class="hint">Cada acción que cambió la conciliación, con su hora (UTC), sus datos y las huellas de los archivos.</p>
        <button type="button" class="btn btn-small" id="btn-log-export" data-action>Descargar bitácora (XLSX)</button>
      </div>
      <div class="log-scroll"><table class="log-table">
        <thead><tr><th scope="col">N°</th><th scope="col">Fecha y hora (UTC)</th><th scope="col">Acción</th><th scope="col">Datos</th><th scope="col">Resultado</th></tr></thead>
        <tbody id="log-rows"></tbody>
      </table></div>
      <button type="button" class="link-btn" id="btn-log-more" hidden>Mostrar más</button>`;
    document.getElementById('app').appendChild(panel);

    const byId = (id) => document.getElementById(id);
    byId('btn-sessions').addEventListener('click', () => this.openList());
    byId('btn-session-save').addEventListener('click', (e) => this.download(e.currentTarget));
    byId('session-file').addEventListener('change', (e) => {
      const file = e.target.files && e.target.files[0];
      e.target.value = '';
      if (file) this.openFile(file);
    });
    byId('btn-log').addEventListener('click', () => this.toggleLog());
    byId('btn-log-export').addEventListener('click', (e) => this.exportLog(e.currentTarget));
    byId('btn-log-more').addEventListener('click', () => this.loadLog({ more: true }));
    byId('session-notice-close').addEventListener('click', () => { byId('session-notice').hidden = true; this.syncAlerts(); });
    byId('btn-offer-open').addEventListener('click', (e) => this.openOffered(e.currentTarget));
    byId('btn-offer-dismiss').addEventListener('click', (e) => this.dismissOffered(e.currentTarget));
    // A session file opened from outside the page (a double click on it
    // while the program runs) is offered here when the user comes back.
    window.addEventListener('focus', () => this.refreshStatus());
    byId('btn-resume-continue').addEventListener('click', () => this.continueSaved());
    byId('btn-resume-new').addEventListener('click', (e) => this.startNew(e.currentTarget));
    byId('btn-sessions-new').addEventListener('click', (e) => this.startNew(e.currentTarget, { fromList: true }));
    byId('sessions-rows').addEventListener('click', (e) => {
      const btn = e.target.closest('button[data-session]');
      if (btn) this.listAction(btn.dataset.op, btn.dataset.session, btn);
    });
  }

  changed() {
    this.refreshStatus();
    if (!document.getElementById('log-panel').hidden) this.loadLog();
  }

  async refreshStatus() {
    let status;
    try {
      status = await requestJson('GET', '/api/session');
    } catch {
      return;  // the page reports a server that went away elsewhere
    }
    this.status = status;
    this.render();
  }

  render() {
    const s = this.status;
    if (!s) return;
    const mode = document.getElementById('session-mode');
    mode.replaceChildren();
    if (s.mode === 'disco') {
      mode.append('Se guarda automáticamente en ', el('code', { title: s.location }, s.location));
    } else {
      mode.textContent = 'Modo solo memoria: no se guarda nada en el disco.';
    }
    mode.dataset.mode = s.mode;
    document.getElementById('btn-sessions').hidden = s.mode !== 'disco';

    const warning = document.getElementById('session-warning');
    warning.hidden = Boolean(s.saving_ok);
    warning.textContent = s.saving_ok ? ''
      : `No se pudo guardar la conciliación (${s.save_error || 'error desconocido'}). Lo hecho sigue en memoria y se vuelve a intentar guardar solo; no cierre el programa hasta que este aviso desaparezca.`;
    clearTimeout(this.retryTimer);
    if (!s.saving_ok) this.retryTimer = setTimeout(() => this.refreshStatus(), RETRY_MS);

    const notice = document.getElementById('session-notice');
    const noticeText = document.getElementById('session-notice-text');
    if (s.notice && noticeText.textContent !== s.notice) {
      noticeText.textContent = s.notice;
      notice.hidden = false;
    }

    document.getElementById('session-version').textContent = s.program_version ? `Versión ${s.program_version}` : '';

    const offer = document.getElementById('session-offer');
    offer.hidden = !s.file_offer;
    if (s.file_offer) {
      document.getElementById('session-offer-text').textContent =
        `Se pidió abrir la conciliación guardada «${s.file_offer.filename}». Se abre como una conciliación nueva; la actual queda guardada.`;
    }

    const resume = document.getElementById('session-resume');
    resume.hidden = !s.resume;
    if (s.resume) {
      document.getElementById('btn-resume-continue').textContent =
        `Continuar la conciliación del ${formatSavedDate(s.resume.updated)} (${filesText(s.resume.files)})`;
    }
    this.syncAlerts();
  }

  syncAlerts() {
    const alerts = document.getElementById('session-alerts');
    alerts.hidden = [...alerts.children].every((c) => c.hidden);
  }

  async continueSaved() {
    await this.run(document.getElementById('btn-resume-continue'), 'Continuando…', async () => {
      await post('/api/session/continue');
      await this.refreshStatus();
    });
  }

  async openOffered(btn) {
    await this.run(btn, 'Abriendo…', async () => {
      try {
        const reply = await post('/api/session/open_offer');
        await this.onStateReplaced();
        showToast(reply.message, 'success');
      } finally {
        await this.refreshStatus();
      }
    });
  }

  async dismissOffered(btn) {
    await this.run(btn, 'Cerrando…', async () => {
      await post('/api/session/dismiss_offer');
      await this.refreshStatus();
    });
  }

  async startNew(btn, { fromList = false } = {}) {
    const ok = await confirmAction('Empezar una conciliación nueva',
      'La conciliación actual queda guardada y se puede volver a abrir desde «Conciliaciones…».', 'Empezar una nueva');
    if (!ok) return;
    await this.run(btn, 'Empezando…', async () => {
      const reply = await post('/api/session/new');
      if (fromList) document.getElementById('sessions-dialog').close();
      await this.onStateReplaced();
      showToast(reply.message, 'success');
    });
  }

  async openList() {
    await this.run(document.getElementById('btn-sessions'), 'Leyendo…', async () => {
      await this.fillList();
      const dialog = document.getElementById('sessions-dialog');
      if (!dialog.open) dialog.showModal();
    });
  }

  async fillList() {
    const { sessions } = await requestJson('GET', '/api/sessions');
    document.getElementById('sessions-where').textContent = this.status && this.status.data_dir
      ? `Carpeta: ${this.status.data_dir}` : '';
    const rows = document.getElementById('sessions-rows');
    rows.replaceChildren();
    let group = null;
    const dmy = (iso) => (iso ? `${iso.slice(8, 10)}/${iso.slice(5, 7)}/${iso.slice(0, 4)}` : '');
    for (const s of sessions) {
      // Sessions of one company's account under one heading, latest period first.
      const id = s.identity || {};
      const key = s.account_key || '';
      if (key && key !== group) {
        const head = [id.empresa, id.cuit && `CUIT ${id.cuit}`, id.banco, id.cuenta_numero && `Nº ${id.cuenta_numero}`].filter(Boolean).join(' · ');
        rows.append(el('tr', { class: 'sessions-group' }, el('th', { colspan: '4', scope: 'colgroup' }, head)));
      } else if (!key && group) {
        rows.append(el('tr', { class: 'sessions-group' }, el('th', { colspan: '4', scope: 'colgroup' }, 'Sin empresa indicada')));
      }
      group = key;
      const tr = el('tr', { 'data-id': s.id });
      if (s.current) tr.classList.add('is-current');
      const period = id.periodo_desde || id.periodo_hasta ? ` · período ${dmy(id.periodo_desde)}–${dmy(id.periodo_hasta)}` : '';
      tr.append(el('td', {}, s.readable ? `${formatSavedDate(s.updated)}${period}` : 'ilegible'));
      const files = el('td', {}, filesText(s.files));
      if (s.current) files.append(' ', el('span', { class: 'tag' }, 'abierta'));
      if (s.in_use) files.append(' ', el('span', { class: 'tag' }, 'en uso en otro programa'));
      tr.append(files);
      tr.append(el('td', {}, s.readable ? `${progressText(s.records, s.matched)}${s.groups ? ` · ${s.groups} grupos` : ''}` : ''));
      const actions = el('td', { class: 'row-actions' });
      if (!s.current && !s.in_use) {
        actions.append(el('button', { type: 'button', class: 'btn btn-small', 'data-op': 'open', 'data-session': s.id,
          'aria-label': `Abrir la conciliación del ${formatSavedDate(s.updated)}` }, 'Abrir'));
        actions.append(el('button', { type: 'button', class: 'btn btn-small btn-quiet', 'data-op': 'delete', 'data-session': s.id,
          'aria-label': `Borrar la conciliación del ${formatSavedDate(s.updated)}` }, 'Borrar'));
      }
      tr.append(actions);
      rows.append(tr);
    }
  }

  async listAction(op, id, btn) {
    if (op === 'delete') {
      const ok = await confirmAction('Borrar conciliación guardada', 'Se borra del disco con su bitácora. No se puede deshacer.', 'Borrar');
      if (!ok) return;
      await this.run(btn, 'Borrando…', async () => {
        const reply = await post('/api/session/delete', { id });
        await this.fillList();
        showToast(reply.message, 'success');
      });
      return;
    }
    await this.run(btn, 'Abriendo…', async () => {
      const reply = await post('/api/session/open', { id });
      document.getElementById('sessions-dialog').close();
      await this.onStateReplaced();
      showToast(reply.message, 'success');
    });
  }

  async download(btn) {
    await this.run(btn, 'Preparando…', async () => {
      if (!this.status) await this.refreshStatus();
      const token = encodeURIComponent(this.status?.download_token || '');
      const { blob, filename } = await fetchDownload(`/api/session/download?token=${token}`, 'Conciliacion.conciliacion');
      saveBlob(blob, filename);
      showToast(`Conciliación guardada como ${filename}. Ábrala en otra computadora con «Abrir conciliación…».`, 'success');
    });
  }

  async openFile(file) {
    const ok = await confirmAction('Abrir conciliación',
      `Se abre «${file.name}» como una conciliación nueva; la actual queda guardada.`, 'Abrir');
    if (!ok) return;
    await this.run(document.getElementById('session-open-label'), 'Abriendo…', async () => {
      const base64 = await readAsBase64(file);
      const reply = await post('/api/session/open_file', { filename: file.name, content_b64: base64 });
      await this.onStateReplaced();
      showToast(reply.message, 'success');
    });
  }

  async toggleLog() {
    const panel = document.getElementById('log-panel');
    const btn = document.getElementById('btn-log');
    panel.hidden = !panel.hidden;
    btn.setAttribute('aria-expanded', String(!panel.hidden));
    if (!panel.hidden) {
      await this.loadLog();
      panel.scrollIntoView({ block: 'nearest' });
    }
  }

  async loadLog({ more = false } = {}) {
    const offset = more ? this.logShown : 0;
    let reply;
    try {
      reply = await requestJson('GET', `/api/log?offset=${offset}&limit=${LOG_PAGE}`);
    } catch (err) {
      showToast(err instanceof ApiError ? err.message : String(err), 'error');
      return;
    }
    const rows = document.getElementById('log-rows');
    if (!more) rows.replaceChildren();
    for (const e of reply.entries) {
      const tr = el('tr');
      if (!e.saved) tr.classList.add('is-unsaved');
      if (e.imported_from) tr.classList.add('is-imported');
      const seq = e.saved ? String(e.seq) : 'sin guardar';
      tr.append(e.imported_from
        ? el('td', { title: `Importada de un archivo de conciliación (SHA-256 ${e.imported_from})` }, `${seq} (importada)`)
        : el('td', {}, seq));
      tr.append(el('td', {}, String(e.time).replace('T', ' ').replace('Z', '')));
      tr.append(el('td', { class: 'log-action' }, e.action));
      tr.append(el('td', {}, detailsText(e.params)));
      tr.append(el('td', {}, detailsText(e.result)));
      rows.append(tr);
    }
    this.logShown = offset + reply.entries.length;
    document.getElementById('log-count').textContent = `(${reply.total})`;
    document.getElementById('btn-log-more').hidden = this.logShown >= reply.total;
  }

  async exportLog(btn) {
    await this.run(btn, 'Generando…', async () => {
      const { blob, filename } = await fetchDownload('/api/log/export', 'Bitacora_Conciliacion.xlsx');
      saveBlob(blob, filename);
      showToast(`Bitácora descargada: ${filename}`, 'success');
    });
  }
}
