// A window of 100,000 movements: the upload shows its progress, and the
// grid keeps only the rows in sight in the page however far it scrolls,
// filters or sorts.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { startServer } from './lib/server.mjs';
import { launch, screenshot } from './lib/browser.mjs';
import { openApp, messageOf, field, shownRows, setFilter, search, footer } from './lib/page.mjs';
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

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'conciliador-large-'));
    fs.writeFileSync(path.join(dir, 'mayor_grande.xlsx'), buildXlsx([{ name: 'Mayor', rows: movementRows(ROWS) }]));
    server = await startServer();
    browser = await launch();
    page = browser.page;
    await openApp(page, server.url);
  });

  after(async () => {
    if (browser) await browser.close();
    if (server) await server.stop();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  test('the upload reports progress and ends with every movement loaded', { timeout: 300_000 }, async () => {
    const sawProgress = page.waitForSelector('#win-1 [data-role=progress]:not([hidden])', { timeout: 120_000 }).then(() => true, () => false);
    const msg = await messageOf(page, () => page.setInputFiles('#file-1', path.join(dir, 'mayor_grande.xlsx')), { timeout: 240_000 });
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
    await search(page, 1, 'movimiento 99999');
    assert.deepEqual((await shownRows(page, 1)).map((r) => r.id), ['A1_99999']);
    assert.equal(await footer(page, 1), 'Mostrando 1 de 100.000');
    await search(page, 1, '');
    await setFilter(page, 1, 'matched');
    assert.equal(await domRows(), 0);
    assert.equal(await page.isVisible('#grid-1 .grid-empty'), true);
    await setFilter(page, 1, 'pending');
    assert.equal(await footer(page, 1), '100.000 movimientos');
    await page.click('#grid-1 .sort-btn[data-sort=amount]');
    await page.click('#grid-1 .sort-btn[data-sort=amount]');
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
    const up = await messageOf(page, () => page.setInputFiles('#file-2', path.join(dir, 'mayor_grande.xlsx')), { timeout: 240_000 });
    assert.equal(up.kind, 'success');
    const auto = await messageOf(page, () => page.click('#btn-auto'), { timeout: 240_000 });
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
});
