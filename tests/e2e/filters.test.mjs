// Finding movements and groups on the sample pair: amount and date ranges
// per window, the exact amount in both windows (typed, or the current
// row's with "I"), the search of the group list; and the printable summary.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';

import fs from 'node:fs';
import path from 'node:path';

import { startApp, stopApp } from './lib/app.mjs';
import { SCREENSHOT_DIR } from './lib/server.mjs';
import { screenshot } from './lib/browser.mjs';
import { messageOf, shownRows, footer, groupIds } from './lib/page.mjs';

describe('filters, search and print', () => {
  let server;
  let browser;
  let page;
  const ids = async (n) => (await shownRows(page, n)).map((r) => r.id);
  const setRange = async (n, values) => {
    await page.click(`#win-${n} .filter-menu summary`);
    for (const [key, value] of Object.entries(values)) await page.fill(`#win-${n} [data-filter=${key}]`, value);
    await page.press(`#win-${n} [data-filter=${Object.keys(values).at(-1)}]`, 'Tab');
    await page.waitForFunction((n) => !document.querySelector(`#win-${n} [data-role=view-info]`).textContent.startsWith('13 movimientos')
      || document.querySelector(`#win-${n} [data-role=filter-error]`).textContent, n, { timeout: 5000 }).catch(() => {});
  };

  before(async () => {
    ({ server, browser, page } = await startApp({ viewport: { width: 1366, height: 768 } }));
    await messageOf(page, () => page.click('#btn-sample'));
    await messageOf(page, () => page.click('#btn-auto'));
  });

  after(() => stopApp({ server, browser }));

  test('amount and date ranges narrow one window, combine, and are cleared in one click', async () => {
    await setRange(1, { min: '100.000', max: '300000' });
    assert.deepEqual(await ids(1), ['A1_2', 'A1_5', 'A1_6', 'A1_7', 'A1_10'], 'absolute amounts from 100.000 to 300.000, both included');
    assert.equal(await footer(page, 1), 'Mostrando 5 de 13 (con filtros)');
    assert.equal((await page.textContent('#win-1 [data-role=filter-count]')).trim(), '1');
    assert.equal((await ids(2)).length, 11, 'the other window is untouched');

    await page.fill('#win-1 [data-filter=from]', '8/9/2025');
    await page.fill('#win-1 [data-filter=to]', '12-09-2025');
    await page.press('#win-1 [data-filter=to]', 'Tab');
    await page.waitForFunction(() => document.querySelector('#win-1 [data-role=filter-count]').textContent === '2');
    assert.deepEqual(await ids(1), ['A1_5', 'A1_6', 'A1_7']);
    await screenshot(page, '16-filtros-1366');

    // Limits are inclusive, to the cent.
    await page.fill('#win-1 [data-filter=from]', '');
    await page.fill('#win-1 [data-filter=to]', '');
    await page.fill('#win-1 [data-filter=min]', '89.400,50');
    await page.fill('#win-1 [data-filter=max]', '89400.5');
    await page.press('#win-1 [data-filter=max]', 'Tab');
    await page.waitForFunction(() => document.querySelector('#win-1 [data-role=view-info]').textContent.startsWith('Mostrando 1 '));
    assert.deepEqual(await ids(1), ['A1_3']);

    await page.fill('#win-1 [data-filter=min]', 'mucho');
    await page.fill('#win-1 [data-filter=to]', '31/02/2025');
    await page.press('#win-1 [data-filter=to]', 'Tab');
    await page.waitForSelector('#win-1 [data-role=filter-error]:not([hidden])');
    assert.match(await page.textContent('#win-1 [data-role=filter-error]'), /«mucho» no es un importe \(desde\); «31\/02\/2025» no es una fecha \(hasta\)/);

    await page.click('#win-1 [data-role=filter-clear]');
    assert.equal((await ids(1)).length, 13);
    assert.equal(await footer(page, 1), '13 movimientos');
    assert.equal(await page.isVisible('#win-1 [data-role=filter-count]'), false);
    await page.keyboard.press('Escape');
  });

  test('"importe exacto" shows the same amount in both windows; "I" takes it from the current row', async () => {
    await page.fill('#exact-amount', '$ 89.400,50');
    await page.press('#exact-amount', 'Enter');
    assert.deepEqual(await ids(1), ['A1_3']);
    assert.deepEqual(await ids(2), ['A2_3']);
    assert.equal(await page.isVisible('#exact-clear'), true);

    await page.fill('#exact-amount', '500000');
    await page.press('#exact-amount', 'Enter');
    assert.deepEqual(await ids(1), [], 'the lot deposit is three movements in the ledger');
    assert.deepEqual(await ids(2), ['A2_5']);
    assert.equal(await footer(page, 1), 'Mostrando 0 de 13 (con filtros)');

    await page.fill('#exact-amount', 'quinientos');
    await page.press('#exact-amount', 'Enter');
    assert.equal(await page.getAttribute('#exact-amount', 'aria-invalid'), 'true');
    await page.click('#exact-clear');
    assert.equal((await ids(1)).length, 13);
    assert.equal((await ids(2)).length, 11);

    // From the keyboard: the ledger's rent payment, found in the bank.
    await page.focus('#grid-1');
    await page.keyboard.press('Home');
    for (let i = 0; i < 8; i++) await page.keyboard.press('ArrowDown');   // A1_9
    await page.keyboard.press('i');
    assert.equal(await page.inputValue('#exact-amount'), '620.000,00');
    assert.deepEqual(await ids(2), ['A2_7']);
    await page.click('#exact-clear');
  });

  test('the group list searches identifiers, reasons, movements and amounts', async () => {
    await page.fill('#groups-search', '620.000');
    await page.waitForFunction(() => document.getElementById('groups-count').textContent.includes('de'));
    assert.deepEqual(await groupIds(page), ['M-0006']);
    assert.equal((await page.textContent('#groups-count')).trim(), '(1 de 8)');
    await page.fill('#groups-search', 'a2_9');
    await page.waitForFunction(() => !document.querySelector('#groups-list .group-row[data-group="M-0006"]'));
    assert.deepEqual(await groupIds(page), ['M-0008']);
    await page.fill('#groups-search', 'ninguno así');
    await page.waitForSelector('#groups-nomatch:not([hidden])');
    assert.equal(await page.isVisible('#groups-empty'), false);
    await page.fill('#groups-search', '');
    await page.waitForFunction(() => document.getElementById('groups-count').textContent === '(8)');
    assert.equal((await groupIds(page)).length, 8);
  });

  test('the print view: figures of both windows and the pending movements, nothing of the working screen', async () => {
    await page.evaluate(() => { window.print = () => { window.__printed = true; }; });
    await page.click('#btn-print');
    assert.equal(await page.evaluate(() => window.__printed), true);
    await page.emulateMedia({ media: 'print' });
    assert.equal(await page.isVisible('#print-view'), true);
    for (const sel of ['.topbar', '#app', '.toast-region']) assert.equal(await page.isVisible(sel), false, sel);
    const text = (await page.textContent('#print-view')).replace(/\s+/g, ' ');
    assert.match(text, /Ventana 1 · Mayor_Contable_Ejemplo\.xlsx/);
    assert.match(text, /Saldo \(ingresos − egresos\)\+\$ 392\.149,25\+\$ 478\.709,25/);
    assert.match(text, /Pendientes de la Ventana 1 · Mayor_Contable_Ejemplo\.xlsx \(5 movimientos\)/);
    assert.match(text, /Pendientes de la Ventana 2 · Extracto_Bancario_Ejemplo\.xlsx \(3 movimientos\)/);
    const listed = await page.$$eval('#print-view .p-list tbody tr td:first-child', (c) => c.map((x) => x.textContent));
    assert.deepEqual(listed, ['A1_5', 'A1_6', 'A1_7', 'A1_12', 'A1_13', 'A2_5', 'A2_10', 'A2_11']);
    fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
    await page.screenshot({ path: path.join(SCREENSHOT_DIR, '17-vista-de-impresion.png'), fullPage: true });
    await page.emulateMedia({ media: 'screen' });
    assert.equal(await page.isVisible('#print-view'), false);
    assert.deepEqual(browser.problems, []);
  });
});
