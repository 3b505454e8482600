// A window of 100,000 movements: the upload shows its progress, and the
// grid keeps only the rows in sight in the page however far it scrolls,
// filters or sorts. With 100,000 in each window the run also measures how
// soon the page shows what each reply changed, and its longest main-thread
// task meanwhile; the figures are printed, not asserted (speed goals belong
// to measurements, not to pass/fail).

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { startServer } from './lib/server.mjs';
import { launch, screenshot } from './lib/browser.mjs';
import { openApp, messageOf, confirm, field, shownRows, setFilter, search, sortBy, footer, waitIdle } from './lib/page.mjs';
import { buildXlsx, movementRows } from './lib/xlsx.mjs';

const ROWS = 100_000;
// Visible rows plus the few drawn above and below: far below the total.
const MAX_DOM_ROWS = 80;

describe('100,000 movements in one window', () => {
  let server;
  let browser;
  let page;
  let dir;

  const domRows = () => page.$$eval('#grid-1 .grid-body .grid-row', (r) => r.length);
  const timings = [];

  // Runs `action` and records the time from the server's reply to the page
  // showing it (the page marks both), and the longest main-thread task.
  async function measured(name, action) {
    await page.evaluate(() => { performance.clearMarks(); window.__longTasks.length = 0; });
    const result = await action();
    const t = await page.evaluate(() => {
      const reply = performance.getEntriesByName('conciliador:reply').at(-1);
      const shown = performance.getEntriesByName('conciliador:shown').at(-1);
      const synced = performance.getEntriesByName('conciliador:synced').at(-1);
      const changes = performance.getEntriesByName('conciliador:changes').at(-1);
      return {
        shown: reply && shown ? shown.startTime - reply.startTime : NaN,
        read: reply && synced ? synced.startTime - reply.startTime : NaN,
        asked: reply && changes ? changes.startTime - reply.startTime : NaN,
        longest: Math.max(0, ...window.__longTasks),
      };
    });
    timings.push({ name, ...t });
    return result;
  }

  // The same for a change of what a window shows (search, filter, order),
  // from the user's action to the grid showing its result.
  async function measuredView(name, action) {
    await page.evaluate(() => { window.__longTasks.length = 0; window.__viewStart = performance.now(); });
    const result = await action();
    const t = await page.evaluate(() => new Promise((resolve) => {
      // Long tasks are reported after they end: one more turn to collect them.
      setTimeout(() => resolve({ shown: performance.now() - window.__viewStart, longest: Math.max(0, ...window.__longTasks) }), 20);
    }));
    timings.push({ name, from: 'la acción', ...t });
    return result;
  }

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'conciliador-large-'));
    fs.writeFileSync(path.join(dir, 'mayor_grande.xlsx'), buildXlsx([{ name: 'Mayor', rows: movementRows(ROWS) }]));
    server = await startServer();
    browser = await launch();
    page = browser.page;
    await browser.context.addInitScript(() => {
      window.__longTasks = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.__longTasks.push(e.duration);
      }).observe({ type: 'longtask', buffered: true });
    });
    await openApp(page, server.url);
  });

  after(async () => {
    if (browser) await browser.close();
    if (server) await server.stop();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  test('the upload reports progress and ends with every movement loaded', { timeout: 300_000 }, async () => {
    const sawProgress = page.waitForSelector('#win-1 [data-role=progress]:not([hidden])', { timeout: 120_000 }).then(() => true, () => false);
    const msg = await measured('subir 100.000 movimientos (Ventana 1)',
      () => messageOf(page, () => page.setInputFiles('#file-1', path.join(dir, 'mayor_grande.xlsx')), { timeout: 240_000 }));
    assert.deepEqual(msg, { text: '«mayor_grande.xlsx» cargado en la Ventana 1: 100.000 movimientos.', kind: 'success' });
    assert.equal(await sawProgress, true);
    assert.equal(await page.isVisible('#win-1 [data-role=progress]'), false, 'the progress bar goes away when done');
    assert.equal(await field(page, 'total_records_1'), '100.000');
    assert.equal(await footer(page, 1), '100.000 movimientos');
    assert.equal(await page.getAttribute('#grid-1', 'aria-rowcount'), String(ROWS + 1));
  });

  test('only the rows in sight are in the page, at the top and at the very end', async () => {
    const atTop = await domRows();
    assert.ok(atTop > 5 && atTop <= MAX_DOM_ROWS, `${atTop} rows drawn at the top`);
    assert.equal((await shownRows(page, 1))[0].id, 'A1_1');

    await page.focus('#grid-1');
    await page.keyboard.press('End');
    await page.waitForSelector('#grid-1 .grid-row[data-id="A1_100000"]');
    const last = (await shownRows(page, 1)).find((r) => r.id === 'A1_100000');
    assert.equal(last.amount, '($ 1.000.000,50)');
    assert.ok(await domRows() <= MAX_DOM_ROWS);
    assert.equal(await page.$('#grid-1 .grid-row[data-id="A1_1"]'), null, 'the first rows left the page');

    // Scrolling by the scroll bar, to the middle.
    await page.$eval('#grid-1', (g) => { g.scrollTop = g.scrollHeight / 2; });
    await page.waitForSelector('#grid-1 .grid-row[data-id="A1_50000"]');
    assert.ok(await domRows() <= MAX_DOM_ROWS);
    await screenshot(page, '06-cien-mil-movimientos');
  });

  test('search, status filter and sorting work over all rows and still draw only a few', async () => {
    await measuredView('buscar en 100.000 (primera vez)', () => search(page, 1, 'movimiento 99999'));
    assert.deepEqual((await shownRows(page, 1)).map((r) => r.id), ['A1_99999']);
    assert.equal(await footer(page, 1), 'Mostrando 1 de 100.000');
    await measuredView('buscar otra vez', () => search(page, 1, '09/2025 c-5000'));
    assert.equal(await footer(page, 1), 'Mostrando 11 de 100.000');
    await search(page, 1, '');
    await measuredView('filtrar conciliados', () => setFilter(page, 1, 'matched'));
    assert.equal(await domRows(), 0);
    assert.equal(await page.isVisible('#grid-1 .grid-empty'), true);
    await setFilter(page, 1, 'pending');
    assert.equal(await footer(page, 1), '100.000 movimientos');
    await measuredView('ordenar por concepto', () => sortBy(page, 1, 'concept'));
    assert.deepEqual((await shownRows(page, 1)).slice(0, 3).map((r) => r.id), ['A1_1', 'A1_2', 'A1_3'], 'numbers in texts in numeric order');
    await measuredView('ordenar por importe', () => sortBy(page, 1, 'amount'));
    await sortBy(page, 1, 'amount');
    const top = await shownRows(page, 1);
    assert.equal(top[0].id, 'A1_99999', 'largest credit first when sorted descending');
    assert.equal(top[0].amount, '$ 999.990,50');
    assert.ok(top.length <= MAX_DOM_ROWS);
  });

  test('a range over every row selects 100,000 movements with their total', async () => {
    await page.click('#grid-1 .grid-row[data-id="A1_99999"]');
    await page.focus('#grid-1');
    await page.keyboard.press('Shift+End');
    assert.match(await footer(page, 1), /^100\.000 movimientos · 100\.000 seleccionados por /);
    // Odd rows are credits i*10+0.5, even rows debits: absolute total is
    // 10 * (1 + ... + 100000) + 0.5 * 100000.
    assert.equal((await page.textContent('#sel-total-1')).trim(), '$ 50.000.550.000,00 (100.000)');
    await page.keyboard.press('Escape');
    assert.equal((await page.textContent('#sel-total-1')).trim(), '$ 0,00 (0)');
  });

  test('the same file in the other window pairs every movement; the group list draws only a few rows', { timeout: 300_000 }, async () => {
    await setFilter(page, 1, 'all');
    const up = await measured('subir 100.000 movimientos (Ventana 2)',
      () => messageOf(page, () => page.setInputFiles('#file-2', path.join(dir, 'mayor_grande.xlsx')), { timeout: 240_000 }));
    assert.equal(up.kind, 'success');
    const auto = await measured('conciliación automática: 100.000 grupos',
      () => messageOf(page, () => page.click('#btn-auto'), { timeout: 240_000 }));
    assert.equal(auto.text, 'Conciliación automática ejecutada: se crearon 100000 grupos de cruce.');
    assert.equal(await field(page, 'total_groups'), '100.000');
    assert.equal(await field(page, 'percentage_matched_1'), '100,0 %');
    assert.equal((await page.textContent('#groups-count')).trim(), '(100.000)');
    const drawn = await page.$$eval('#groups-list .group-row', (r) => r.length);
    assert.ok(drawn > 3 && drawn <= 40, `${drawn} group rows drawn`);
    await page.$eval('#groups-list', (l) => { l.scrollTop = l.scrollHeight; });
    await page.waitForSelector('#groups-list .group-row[data-group="M-100000"]');
    assert.ok(await page.$$eval('#groups-list .group-row', (r) => r.length) <= 40);
    // Picking the last group highlights its rows in both windows, scrolled into view.
    const items = (await page.textContent('#groups-list .group-row[data-group="M-100000"] .group-items')).trim();
    const m = /^(A1_\d+) ↔ (A2_\d+)$/.exec(items);
    assert.ok(m, `one pair per group: ${items}`);
    await page.click('#groups-list .group-row[data-group="M-100000"] .group-pick');
    await page.waitForSelector('#grid-1 .grid-row.is-highlight');
    await page.waitForSelector('#grid-2 .grid-row.is-highlight');
    const lit = await page.$$eval('.grid-row.is-highlight', (r) => r.map((x) => x.dataset.id).sort());
    assert.deepEqual(lit, [m[1], m[2]]);
    assert.ok(await domRows() <= MAX_DOM_ROWS);
    assert.deepEqual(browser.problems, []);
  });

  test('undo, match and mapping change at 100,000 per window touch only what changed; reload reads it all', { timeout: 300_000 }, async (t) => {
    // Undo the last group from its row in the list.
    const items = (await page.textContent('#groups-list .group-row[data-group="M-100000"] .group-items')).trim();
    const [, a1, a2] = /^(A1_\d+) ↔ (A2_\d+)$/.exec(items);
    const undo = await measured('deshacer un grupo', () => messageOf(page, () => page.click('#groups-list .group-row[data-group="M-100000"] .group-undo')));
    assert.deepEqual(undo, { text: 'Grupo M-100000 desvinculado.', kind: 'success' });
    assert.equal((await page.textContent('#groups-count')).trim(), '(99.999)');
    assert.equal(await field(page, 'pending_records_1'), '1');

    // Match the same pair again by hand, found through the pending filter.
    for (const [n, id] of [[1, a1], [2, a2]]) {
      await setFilter(page, n, 'pending');
      await page.click(`#grid-${n} .grid-row[data-id="${id}"]`);
    }
    const match = await measured('conciliar una selección', () => messageOf(page, () => page.click('#btn-manual')));
    assert.equal(match.kind, 'success');
    assert.equal((await page.textContent('#groups-count')).trim(), '(100.000)');
    assert.equal(await field(page, 'pending_records_2'), '0');
    assert.equal(await page.$$eval('#grid-1 .grid-body .grid-row', (r) => r.length), 0, 'nothing pending is left to show');
    for (const n of [1, 2]) await setFilter(page, n, 'all');

    // A mapping change reads window 2 again and undoes every group.
    await page.click('#win-2 [data-role=toggle-mapping]');
    await page.selectOption('#map-2-concept_col', '');
    const remap = await measured('cambiar columnas (Ventana 2)', async () => {
      const msg = messageOf(page, async () => { await page.click('#win-2 [data-role=apply-mapping]'); await confirm(page); }, { timeout: 120_000 });
      return msg;
    });
    assert.equal(remap.kind, 'success');
    assert.equal((await page.textContent('#groups-count')).trim(), '(0)');
    assert.equal(await field(page, 'matched_records_1'), '0');
    assert.equal((await shownRows(page, 2))[0].status, 'Pendiente');

    // Reloading the page reads both windows whole.
    await page.reload();
    await page.waitForSelector('#grid-2 .grid-row[data-id="A2_1"]', { timeout: 120_000 });
    await waitIdle(page);
    const reload = await page.evaluate(() => ({
      shown: performance.getEntriesByName('conciliador:shown')[0].startTime,
      longest: Math.max(0, ...window.__longTasks),
    }));
    timings.push({ name: 'recargar la página', from: 'la navegación', ...reload });
    assert.equal(await field(page, 'total_records_2'), '100.000');

    const width = Math.max(...timings.map((x) => x.name.length));
    const lines = timings.map((x) => `${x.name.padEnd(width)}  ${x.shown.toFixed(0).padStart(6)} ms desde ${x.from || 'la respuesta'}`
      + (Number.isFinite(x.read) ? ` (cambios leídos en ${x.read.toFixed(0)} ms, respuesta de /api/changes en ${x.asked.toFixed(0)} ms)` : '')
      + ` · tarea más larga ${x.longest.toFixed(0).padStart(5)} ms`);
    for (const line of ['Tiempos con 100.000 movimientos por ventana (hasta que la página lo muestra):', ...lines]) t.diagnostic(line);
    assert.ok(timings.every((x) => Number.isFinite(x.shown)), 'every action was measured');
    assert.deepEqual(browser.problems, []);
  });
});
